/* The files pp-host reads around the main file: the -imacros files for
   their definitions, then the -include files, each begun when the one
   before it ends.  Every mode that reads tokens reads them here, so the
   token stream and the text see the same input.  */
#ifndef TAV_TESTS_TOOLS_PP_HOST_HOST_INPUT_H
#define TAV_TESTS_TOOLS_PP_HOST_HOST_INPUT_H

#include "libvesk/macro.h"
#include "libvesk/token.h"
#include "locations/line-map.h"

#include <cstddef>

struct host_command_line;

struct host_input
{
  preprocessor_state *state;
  const host_command_line *line;
  /* The first -include file not begun yet.  */
  size_t next_include;
};

/* Reads the -imacros files and begins the first -include file; called
   once the main file is begun.  */
void begin_forced_files (host_input *input);
/* At the end of an -include file: begins the next one, if any.  */
void begin_next_include (host_input *input);
/* What next_input_token does at an end of file: the next -include
   file's first token, or TOKEN once the main file ends.  */
const preprocessing_token *
next_input_token_at_eof (host_input *input, const preprocessing_token *token,
                         location_id *location);
/* The next macro-expanded token, the -include files' tokens before the
   main file's; the end of file only once the main file ends.  Inline, as
   every token of the output passes here and only an end of file needs
   more than the stream's own call.  */
inline const preprocessing_token *
next_input_token (host_input *input, location_id *location)
{
  const preprocessing_token *token
    = next_expanded_token_at (input->state, location);
  if (__builtin_expect (token->kind == TOKEN_EOF, 0))
    return next_input_token_at_eof (input, token, location);
  return token;
}

#endif
