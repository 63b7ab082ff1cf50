/* Interfaces that the diagnostic engine calls in libraries and parts of
   this library that are built later: the stack trace library and the
   demangler (for the internal-error backtrace), the caret display, the
   fix-it edit context, the text-art themes and canvas printing, and the
   JSON and SARIF output formats.  seams.cc holds stand-ins that do
   nothing; each group goes when its real implementation arrives.  */
#ifndef TAV_DIAGNOSTICS_SEAMS_H
#define TAV_DIAGNOSTICS_SEAMS_H

#include <cstdint>

struct diagnostics_state;
struct ranged_location;
struct source_cache;
struct text_art_diagram;
class text_formatter;
class report_sink;
class fixit_workspace;
class drawing_theme;

/* Stack trace library.  */
struct stackscan_state;
typedef int (*stackscan_frame_fn) (void *data, uint64_t pc,
                                   const char *file_name, int line,
                                   const char *function_name);
typedef void (*stackscan_error_fn) (void *data, const char *message,
                                    int errnum);
stackscan_state *stackscan_state_create (const char *file_name, int threaded,
                                         stackscan_error_fn error_callback,
                                         void *data);
int stackscan_walk (stackscan_state *state, int skip,
                    stackscan_frame_fn frame_callback,
                    stackscan_error_fn error_callback, void *data);

/* Demangler.  */
char *demangle_to_text (const char *mangled, unsigned int options);

/* Caret display.  */
void print_source_excerpt (diagnostics_state *state,
                           ranged_location *location, int kind,
                           text_formatter *formatter);

/* Fix-it edit context.  */
fixit_workspace *fixit_workspace_create (source_cache *cache);
void fixit_workspace_destroy (fixit_workspace *workspace);
void fixit_workspace_add_hints (fixit_workspace *workspace,
                                ranged_location *location);
/* The unified diff of the edits, a new text, or null when there is
   none.  */
char *fixit_workspace_diff (fixit_workspace *workspace, bool show_file_names);

/* JSON (formats 1 and 2) and SARIF (3 and 4) output formats.  */
report_sink *create_structured_sink (diagnostics_state *state,
                                     const char *base_file_name, int format,
                                     bool json_formatted);

#endif
