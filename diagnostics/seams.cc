/* Stand-ins for the interfaces of seams.h until their implementations
   arrive: no backtrace frames, no demangling, no caret display, no edit
   context, no text-art theme, and plain text output where SARIF is asked
   for.  */
#include "diagnostics/seams.h"

#include "diagnostics/diagnostic-format-json.h"

#include <cstddef>

stackscan_state *
stackscan_state_create (const char *, int, stackscan_error_fn, void *)
{
  return nullptr;
}

int
stackscan_walk (stackscan_state *, int, stackscan_frame_fn,
                stackscan_error_fn, void *)
{
  return 0;
}

char *
demangle_to_text (const char *, unsigned int)
{
  return nullptr;
}

void
print_source_excerpt (diagnostics_state *, ranged_location *, int,
                      text_formatter *)
{
}

fixit_workspace *
fixit_workspace_create (source_cache *)
{
  return nullptr;
}

void
fixit_workspace_destroy (fixit_workspace *)
{
}

void
fixit_workspace_add_hints (fixit_workspace *, ranged_location *)
{
}

char *
fixit_workspace_diff (fixit_workspace *, bool)
{
  return nullptr;
}

report_sink *
create_structured_sink (diagnostics_state *state, const char *base_file_name,
                        int format, bool json_formatted)
{
  if (format == 1 || format == 2)
    return create_json_sink (state, base_file_name, format, json_formatted);
  return nullptr;
}
