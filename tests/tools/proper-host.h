/* What the test hosts share of a compiler proper's start-up: the
   diagnostics state with the option table's initial values and option
   callbacks, the option handlers' callbacks for unknown and other-language
   options, and the exit status.  */
#ifndef TAV_TESTS_TOOLS_PROPER_HOST_H
#define TAV_TESTS_TOOLS_PROPER_HOST_H

#include "options/options.h"

#include <cstdint>
#include <initializer_list>

struct diagnostics_state;

/* Needs the option settings initialised.  */
void start_proper_diagnostics (uint32_t language_mask);
bool report_unknown_option (const parsed_option *decoded);
void report_other_language_option (const parsed_option *decoded,
                                   uint32_t language_mask);
/* Whether -fdiagnostics-format= reads OPTION when it chooses its output
   (the file's base name, the document's layout).  */
bool read_by_output_format (const parsed_option &option);

/* Calls APPLY on each decoded option after the program name, first those
   -fdiagnostics-format= reads, then the others, each in command-line
   order: the format is set up when it is met, and their place on the
   command line must not matter.  */
template <typename Apply>
void
apply_format_readers_first (const parsed_option *decoded, unsigned count,
                            Apply apply)
{
  for (bool early : { true, false })
    for (unsigned i = 1; i < count; i++)
      if (read_by_output_format (decoded[i]) == early)
        apply (decoded[i]);
}

/* 1 after errors, or when a JSON or SARIF document could not be written;
   else 0.  */
int proper_exit_status (const diagnostics_state *state);

#endif
