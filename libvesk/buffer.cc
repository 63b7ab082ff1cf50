/* Pushing and leaving input buffers.  Records live on the state's buffer
   obstack, which frees them in the stack order they are left in.  */
#include "libvesk/buffer.h"

#include "libvesk/internal.h"

#include <cstdlib>
#include <cstring>

input_buffer *
open_buffer (preprocessor_state *state, unsigned char *text, size_t length,
             bool already_clean)
{
  input_buffer *buffer = static_cast<input_buffer *> (
    obstack_allocate (&state->buffer_obstack, sizeof (input_buffer)));
  memset (buffer, 0, sizeof *buffer);
  buffer->text_start = buffer->next_line = text;
  buffer->limit = text + length;
  buffer->need_line = true;
  buffer->already_clean = already_clean;
  buffer->enclosing = state->current_buffer;
  state->current_buffer = buffer;
  return buffer;
}

void
leave_buffer (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  state->current_buffer = buffer->enclosing;
  free (buffer->notes);
  free (buffer->text_to_free);
  obstack_release_to (&state->buffer_obstack, buffer);
}
