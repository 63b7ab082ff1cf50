/* Stand-ins for the interfaces of seams.h until their implementations
   arrive: plain text output where SARIF is asked for.  */
#include "diagnostics/seams.h"

#include "diagnostics/diagnostic-format-json.h"

#include <cstddef>

report_sink *
create_structured_sink (diagnostics_state *state, const char *base_file_name,
                        int format, bool json_formatted)
{
  if (format == 1 || format == 2)
    return create_json_sink (state, base_file_name, format, json_formatted);
  return nullptr;
}
