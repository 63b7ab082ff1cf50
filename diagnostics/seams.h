/* Interfaces that the diagnostic engine calls in libraries and parts of
   this library that are built later: the demangler (for the internal-error
   backtrace), and the text-art themes, canvas printing and a diagram's
   alternative text.  seams.cc holds stand-ins that do nothing; each group
   goes when its real implementation arrives.  */
#ifndef TAV_DIAGNOSTICS_SEAMS_H
#define TAV_DIAGNOSTICS_SEAMS_H

#include <cstdint>

#include "stacktrace/stacktrace.h"

struct diagnostics_state;
struct ranged_location;
struct source_cache;
struct text_art_diagram;
class text_formatter;
class fixit_workspace;
class drawing_theme;

/* Demangler.  */
char *demangle_to_text (const char *mangled, unsigned int options);

/* Text-art themes (charset 1 ASCII, 2 Unicode, 3 emoji) and the printing
   of a diagram's canvas with every line indented.  */
drawing_theme *drawing_theme_create (int charset);
void drawing_theme_destroy (drawing_theme *theme);
void print_diagram_canvas (text_formatter *formatter,
                           const text_art_diagram *diagram, int indent);

/* The text that stands for a diagram where it cannot be drawn.  */
const char *diagram_alternative_text (const text_art_diagram *diagram);

#endif
