/* Interfaces that the diagnostic engine calls in libraries and parts of
   this library that are built later: the demangler (for the internal-error
   backtrace), and the JSON and SARIF output formats.  seams.cc holds stand-ins that do nothing; each
   group goes when its real implementation arrives.  */
#ifndef TAV_DIAGNOSTICS_SEAMS_H
#define TAV_DIAGNOSTICS_SEAMS_H

#include <cstdint>

#include "stacktrace/stacktrace.h"

struct diagnostics_state;
struct ranged_location;
struct source_cache;
struct text_art_diagram;
class text_formatter;
class report_sink;
class fixit_workspace;
class drawing_theme;

/* Demangler.  */
char *demangle_to_text (const char *mangled, unsigned int options);

/* JSON (formats 1 and 2) and SARIF (3 and 4) output formats.  */
report_sink *create_structured_sink (diagnostics_state *state,
                                     const char *base_file_name, int format,
                                     bool json_formatted);

#endif
