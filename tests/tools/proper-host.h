/* What the test hosts share of a compiler proper's start-up: the
   diagnostics state with the option table's initial values and option
   callbacks, the option handlers' callbacks for unknown and other-language
   options, and the exit status.  */
#ifndef TAV_TESTS_TOOLS_PROPER_HOST_H
#define TAV_TESTS_TOOLS_PROPER_HOST_H

#include "options/options.h"

#include <cstdint>

struct diagnostics_state;

/* Needs the option settings initialised.  */
void start_proper_diagnostics (uint32_t language_mask);
bool report_unknown_option (const parsed_option *decoded);
void report_other_language_option (const parsed_option *decoded,
                                   uint32_t language_mask);
/* When an option is applied, relative to -fdiagnostics-format=: what the
   format reads when it chooses its output (the file's base name, the
   document's layout) comes first; then the format, together with the
   options that shape a report's text (the tab stop, colour, option names,
   CWE and rules after the message), in command-line order among
   themselves, so that the options' own reports are shaped as the rest
   whatever the order; then every other option, and every option that is
   reported when it is applied.  A JSON or SARIF document takes the plain
   message, and the run's tab stop and column origin, whatever the
   order.  */
enum output_format_pass
{
  PASS_FORMAT_READERS,
  PASS_FORMAT,
  PASS_OTHERS,
  OUTPUT_FORMAT_PASS_COUNT
};
int output_format_pass (const parsed_option &option);

/* Calls APPLY on each decoded option after the program name, pass by
   pass, each pass in command-line order: the output is set up before any
   option is reported, so every report of the run reaches it wherever the
   format stands among the other options.  */
template <typename Apply>
void
apply_output_format_first (const parsed_option *decoded, unsigned count,
                           Apply apply)
{
  for (int pass = 0; pass < OUTPUT_FORMAT_PASS_COUNT; pass++)
    for (unsigned i = 1; i < count; i++)
      if (output_format_pass (decoded[i]) == pass)
        apply (decoded[i]);
}

/* 1 after errors, or when a JSON or SARIF document could not be written;
   else 0.  */
int proper_exit_status (const diagnostics_state *state);

#endif
