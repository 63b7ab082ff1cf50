/* What the test hosts share of a compiler proper's start-up: the
   diagnostics state with the option table's initial values and option
   callbacks, the option handlers' callbacks for unknown and other-language
   options, and the exit status.  */
#ifndef TAV_TESTS_TOOLS_PROPER_HOST_H
#define TAV_TESTS_TOOLS_PROPER_HOST_H

#include <cstdint>

struct diagnostics_state;
struct parsed_option;

/* Needs the option settings initialised.  */
void start_proper_diagnostics (uint32_t language_mask);
bool report_unknown_option (const parsed_option *decoded);
void report_other_language_option (const parsed_option *decoded,
                                   uint32_t language_mask);
/* 1 after errors, or when a JSON or SARIF document could not be written;
   else 0.  */
int proper_exit_status (const diagnostics_state *state);

#endif
