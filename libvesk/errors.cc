/* Reports of the preprocessor: pick the location, wrap it in a ranged
   location on the stack, hand everything to the host's hook.  */
#include "libvesk/errors.h"

#include "libvesk/internal.h"
#include "locations/line-map.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cerrno>

// Picks the location for a report that names none. In traditional mode it is the directive's
// location while a directive is being read, and otherwise the highest line of the location maps,
// or 0 when there are no maps. In other modes it is the location of the token just before
// current_token in the current run.
location_id
diagnostic_anchor_location (preprocessor_state *state)
{
  if (state->settings.traditional_mode)
    {
      if (state->directive_mode)
        return state->directive_location;
      return state->location_maps ? state->location_maps->highest_line : 0;
    }
  // With no run, or with current_token still at the run's base, no earlier token exists, so 0 is
  // returned instead of reading before the start of the run.
  if (!state->current_run || state->current_token == state->current_run->base)
    return 0;
  return state->current_token[-1].location;
}

// Every path reaches the hook through this check. A missing emit_diagnostic hook goes to the
// internal assertion report, which names the public entry point given as FUNCTION_NAME, before any
// call through the null pointer.
static void
require_hook (preprocessor_state *state, const char *function_name)
{
  if (!state->hooks.emit_diagnostic)
    report_internal_assertion_failure ("libvesk/errors", __LINE__,
                                       function_name);
}

// The one place the hook is called. Its result goes back unchanged through every issue_ function.
// ARGS is passed as a pointer, so the va_list stays with the variadic caller that started it.
static bool
emit_through_hook (preprocessor_state *state, int level, int cause,
                   ranged_location *location, const char *format,
                   va_list *args)
{
  return state->hooks.emit_diagnostic (state, level, cause, location, format,
                                       args);
}

/* The anchor and explicit-location families: a ranged location of their
   own, released once the hook is done with it.  */
static bool
emit_at_location (preprocessor_state *state, int level, int cause,
                  location_id location, unsigned column,
                  const char *function_name, const char *format,
                  va_list *args)
{
  require_hook (state, function_name);
  // The ranged location lives on this stack frame. Init and release must pair, and release comes
  // only after the hook has returned, so the hook must not keep the pointer.
  ranged_location rl;
  ranged_location_init (&rl, state->location_maps, location, nullptr);
  // A zero column keeps the column the location already carries. A nonzero one, such as 7, is
  // forced onto the report.
  if (column)
    ranged_location_force_column (&rl, column);
  bool result = emit_through_hook (state, level, cause, &rl, format, args);
  ranged_location_release (&rl);
  return result;
}

// Reports with no location of their own attach to the anchor. A missing hook is reported under the
// name cpp_diagnostic_at.
static bool
emit_at_anchor (preprocessor_state *state, int level, int cause,
                const char *format, va_list *args)
{
  return emit_at_location (state, level, cause,
                           diagnostic_anchor_location (state), 0,
                           "cpp_diagnostic_at", format, args);
}

// The caller owns LOCATION, so nothing is initialised or released here.
static bool
emit_at_rich (preprocessor_state *state, int level, int cause,
              ranged_location *location, const char *format, va_list *args)
{
  require_hook (state, "cpp_diagnostic_at");
  return emit_through_hook (state, level, cause, location, format, args);
}

// Forms the whole body of a variadic entry point, since it ends with a return. It requires the
// last named parameter to be called format, and it closes the va_list after the call but before
// returning the call's result.
#define FORWARD(call)                                                        \
  va_list args;                                                              \
  va_start (args, format);                                                   \
  bool result = call;                                                        \
  va_end (args);                                                             \
  return result

bool
issue_diagnostic (preprocessor_state *state, int level, const char *format,
                  ...)
{
  FORWARD (emit_at_anchor (state, level, WC_NONE, format, &args));
}

bool
issue_warning (preprocessor_state *state, int cause, const char *format, ...)
{
  FORWARD (emit_at_anchor (state, DL_WARNING, cause, format, &args));
}

bool
issue_pedwarn (preprocessor_state *state, int cause, const char *format, ...)
{
  FORWARD (emit_at_anchor (state, DL_PEDWARN, cause, format, &args));
}

bool
issue_warning_syshdr (preprocessor_state *state, int cause,
                      const char *format, ...)
{
  FORWARD (emit_at_anchor (state, DL_WARNING_SYSHDR, cause, format, &args));
}

bool
issue_warning_at (preprocessor_state *state, int cause,
                  ranged_location *location, const char *format, ...)
{
  FORWARD (emit_at_rich (state, DL_WARNING, cause, location, format, &args));
}

bool
issue_pedwarn_at (preprocessor_state *state, int cause,
                  ranged_location *location, const char *format, ...)
{
  FORWARD (emit_at_rich (state, DL_PEDWARN, cause, location, format, &args));
}

bool
issue_diagnostic_at_rich (preprocessor_state *state, int level,
                          ranged_location *location, const char *format, ...)
{
  FORWARD (emit_at_rich (state, level, WC_NONE, location, format, &args));
}

bool
issue_diagnostic_at_location (preprocessor_state *state, int level,
                              location_id location, const char *format, ...)
{
  FORWARD (emit_at_location (state, level, WC_NONE, location, 0,
                             "cpp_diagnostic_at", format, &args));
}

bool
cpp_diagnostic_with_line (preprocessor_state *state, int level, int cause,
                          location_id location, unsigned column,
                          const char *format, va_list *args)
{
  return emit_at_location (state, level, cause, location, column,
                           "cpp_diagnostic_with_line", format, args);
}

bool
issue_diagnostic_with_line (preprocessor_state *state, int level,
                            location_id location, unsigned column,
                            const char *format, ...)
{
  FORWARD (cpp_diagnostic_with_line (state, level, WC_NONE, location, column,
                                     format, &args));
}

bool
issue_warning_with_line (preprocessor_state *state, int cause,
                         location_id location, unsigned column,
                         const char *format, ...)
{
  FORWARD (cpp_diagnostic_with_line (state, DL_WARNING, cause, location,
                                     column, format, &args));
}

bool
issue_pedwarn_with_line (preprocessor_state *state, int cause,
                         location_id location, unsigned column,
                         const char *format, ...)
{
  FORWARD (cpp_diagnostic_with_line (state, DL_PEDWARN, cause, location,
                                     column, format, &args));
}

bool
issue_warning_syshdr_with_line (preprocessor_state *state, int cause,
                                location_id location, unsigned column,
                                const char *format, ...)
{
  FORWARD (cpp_diagnostic_with_line (state, DL_WARNING_SYSHDR, cause,
                                     location, column, format, &args));
}

#undef FORWARD

bool
issue_errno (preprocessor_state *state, int level, const char *text)
{
  // errno is read before any other call can change it. The report reads "TEXT: reason" at the
  // anchor location.
  const char *reason = errno_text (errno);
  return issue_diagnostic (state, level, "%s: %s", text, reason);
}

bool
issue_errno_for_file (preprocessor_state *state, int level,
                      const char *file_name, location_id location)
{
  const char *reason = errno_text (errno);
  // An empty name stands for standard output, so "" becomes "stdout: reason".
  if (!*file_name)
    file_name = "stdout";
  return issue_diagnostic_at_location (state, level, location, "%s: %s",
                                       file_name, reason);
}
