/* The -imacros and -include files of pp-host's command line, read the
   same way whichever mode writes the result.  */
#include "host-input.h"

#include "host-options.h"

#include "libvesk/buffer.h"
#include "libvesk/files.h"
#include "libvesk/internal.h"
#include "libvesk/macro.h"

void
begin_forced_files (host_input *input)
{
  for (const std::string &name : input->line->imacros)
    if (push_command_line_include (input->state, name.c_str ()))
      scan_without_output (input->state);
  begin_next_include (input);
}

void
begin_next_include (host_input *input)
{
  const std::vector<std::string> &includes = input->line->includes;
  while (input->next_include < includes.size ())
    if (push_command_line_include (
          input->state, includes[input->next_include++].c_str ()))
      {
        /* The file's end comes back as an end of file, so that the next
           one begins before the main file goes on.  */
        input->state->current_buffer->return_at_eof = true;
        return;
      }
}

const preprocessing_token *
next_input_token_at_eof (host_input *input, const preprocessing_token *token,
                         location_id *location)
{
  while (token->kind == TOKEN_EOF && input->state->current_buffer)
    {
      begin_next_include (input);
      token = next_expanded_token_at (input->state, location);
    }
  return token;
}
