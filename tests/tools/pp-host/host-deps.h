/* pp-host's dependency output, arranged as a compiler proper arranges it:
   the targets of -MT and -MQ, the primary output of the module JSON, and
   the files that the rules and the JSON go to.  */
#ifndef TAV_TESTS_TOOLS_PP_HOST_HOST_DEPS_H
#define TAV_TESTS_TOOLS_PP_HOST_HOST_DEPS_H

#include <cstdio>

struct preprocessor_state;
struct host_command_line;

/* Whether only the rules are wanted (-M or -MM): the text is dropped.  */
bool dependencies_only (const host_command_line &line);
/* Records the given targets and outputs; before the main file is read.  */
void start_dependency_output (preprocessor_state *state,
                              const host_command_line &line);
/* Writes the rules and the module JSON where the command line asks.  */
void finish_dependency_output (preprocessor_state *state,
                               const host_command_line &line);

#endif
