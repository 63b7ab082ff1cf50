/* The reporting entry points of the preprocessor.  The library never prints
   a report itself: each of these builds a ranged location and hands the
   report to the host's emit_diagnostic hook, returning what the hook
   returns (whether something was reported).  */
#ifndef TAV_LIBVESK_ERRORS_H
#define TAV_LIBVESK_ERRORS_H

#include "libvesk/preprocessor.h"

#include <cstdarg>

/* Marks argument N as a printf-style format with the variadic arguments starting at N + 1, so the
   compiler checks them. For example, PP_FORMAT (3) fits (state, level, format, ...). It is
   undefined again at the end of this header. */
#define PP_FORMAT(n) __attribute__ ((format (printf, n, n + 1)))

/* Entry points that take LEVEL report with cause WC_NONE. Those that take CAUSE fix the level by
   their name: warning, pedwarn or a warning with the syshdr level. */
bool issue_diagnostic (preprocessor_state *state, int level,
                       const char *format, ...) PP_FORMAT (3);
bool issue_warning (preprocessor_state *state, int cause, const char *format,
                    ...) PP_FORMAT (3);
bool issue_pedwarn (preprocessor_state *state, int cause, const char *format,
                    ...) PP_FORMAT (3);
bool issue_warning_syshdr (preprocessor_state *state, int cause,
                           const char *format, ...) PP_FORMAT (3);
/* The _at forms report at a ranged location that the caller builds and keeps ownership of. */
bool issue_warning_at (preprocessor_state *state, int cause,
                       ranged_location *location, const char *format, ...)
  PP_FORMAT (4);
bool issue_pedwarn_at (preprocessor_state *state, int cause,
                       ranged_location *location, const char *format, ...)
  PP_FORMAT (4);
bool issue_diagnostic_at_rich (preprocessor_state *state, int level,
                               ranged_location *location, const char *format,
                               ...) PP_FORMAT (4);
/* Takes a plain location_id and builds and releases a ranged location of its own for the report. */
bool issue_diagnostic_at_location (preprocessor_state *state, int level,
                                   location_id location, const char *format,
                                   ...) PP_FORMAT (4);
/* The va_list form, for callers that already hold their own argument list. A nonzero COLUMN
   overrides the location's column, and this form needs a cause as well as a level. */
bool cpp_diagnostic_with_line (preprocessor_state *state, int level, int cause,
                               location_id location, unsigned column,
                               const char *format, va_list *args);
/* The _with_line forms all go through cpp_diagnostic_with_line. A column of 0 leaves the
   location's own column in place. */
bool issue_diagnostic_with_line (preprocessor_state *state, int level,
                                 location_id location, unsigned column,
                                 const char *format, ...) PP_FORMAT (5);
bool issue_warning_with_line (preprocessor_state *state, int cause,
                              location_id location, unsigned column,
                              const char *format, ...) PP_FORMAT (5);
bool issue_pedwarn_with_line (preprocessor_state *state, int cause,
                              location_id location, unsigned column,
                              const char *format, ...) PP_FORMAT (5);
bool issue_warning_syshdr_with_line (preprocessor_state *state, int cause,
                                     location_id location, unsigned column,
                                     const char *format, ...) PP_FORMAT (5);
/* Appends the text for the current errno after TEXT. The _for_file form reports FILE_NAME at
   LOCATION instead, and an empty FILE_NAME is shown as stdout. */
bool issue_errno (preprocessor_state *state, int level, const char *text);
bool issue_errno_for_file (preprocessor_state *state, int level,
                           const char *file_name, location_id location);

#undef PP_FORMAT

#endif
