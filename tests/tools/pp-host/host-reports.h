/* How pp-host hands the preprocessor's reports to the diagnostics library,
   as a compiler proper does: each report with its warning switch, and in
   a JSON or SARIF document each an entry of its own with its notes under
   it.  */
#ifndef TAV_TESTS_TOOLS_PP_HOST_HOST_REPORTS_H
#define TAV_TESTS_TOOLS_PP_HOST_HOST_REPORTS_H

#include <cstdarg>
#include <cstdint>

struct preprocessor_state;
struct ranged_location;
typedef uint32_t location_id;

/* The preprocessor's emit_diagnostic hook.  */
bool emit_library_report (preprocessor_state *state, int level, int cause,
                          ranged_location *location, const char *format,
                          va_list *args);

/* Ends the entry of the preprocessor's last report, which stays open for
   the notes the preprocessor gives right after it.  The host calls it
   before the document is written.  */
void end_library_report_group ();

/* The host's own reports, all made through these: each first ends the
   preprocessor's open entry, which it would otherwise join, and is an
   entry of its own.  The formats are the diagnostics library's.  */
void host_error (location_id location, const char *format, ...);
[[noreturn]] void host_fatal_error (const char *format, ...);

#endif
