/* pp-host's default mode: the preprocessed text with line markers.  */
#ifndef TAV_TESTS_TOOLS_PP_HOST_TEXT_OUTPUT_H
#define TAV_TESTS_TOOLS_PP_HOST_TEXT_OUTPUT_H

#include <cstdio>

struct preprocessor_state;
struct host_command_line;

/* Installs the include search chains the command line asks for.  */
void install_host_search_chains (preprocessor_state *state,
                                 const host_command_line &line);
/* Reads the main file (and the -include files) and writes the text.  */
void write_preprocessed_text (preprocessor_state *state,
                              const host_command_line &line, FILE *out);

#endif
