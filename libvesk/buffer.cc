/* Pushing and leaving input buffers.  Records live on the state's buffer
   obstack, which frees them in the stack order they are left in; a file's
   buffer hands its text back to the file layer and returns the line maps
   to the includer.  */
#include "libvesk/buffer.h"

#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/internal.h"

#include "locations/line-map.h"
#include "utility/alloc.h"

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

unsigned char *
padded_copy (const void *text, size_t length)
{
  unsigned char *copy = static_cast<unsigned char *> (
    calloc_or_exit (length + BUFFER_PADDING, 1));
  memcpy (copy, text, length);
  copy[length] = '\n';
  return copy;
}

void
leave_buffer (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  for (conditional_frame *frame = buffer->conditionals; frame;
       frame = frame->next)
    issue_diagnostic_at_location (state, DL_ERROR, frame->location,
                                  "unterminated #%s",
                                  directive_table[frame->kind].name);
  state->skipping_block = 0;
  state->current_buffer = buffer->enclosing;
  free (buffer->notes);
  include_file *file = buffer->file;
  void *text_to_free = buffer->text_to_free;
  file_mapping mapping = buffer->text_mapping;
  obstack_release_to (&state->buffer_obstack, buffer);
  if (file)
    {
      finish_file_buffer (state, file, text_to_free, &mapping);
      announce_file_change (state, LC_LEAVE, nullptr, 0, 0);
    }
  else
    free (text_to_free);
}
