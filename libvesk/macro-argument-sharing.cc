/* Arguments that share the arrays of the context they are read from:
   copying them when the sharing ends, and taking a run of shared tokens
   at once.  */
#include "libvesk/macro-argument-sharing.h"

#include "libvesk/expanded-stream.h"
#include "utility/alloc.h"

#include <cstdlib>
#include <cstring>

typedef const preprocessing_token *token_ptr;

uint32_t
copy_shared_arguments (preprocessor_state *state, memory_block **tail,
                       macro_argument *first, macro_argument *current,
                       argument_sharing *sharing)
{
  sharing->context = nullptr;
  uint32_t capacity = 0;
  for (macro_argument *argument = first; argument <= current; argument++)
    {
      if (argument->owner != gathered_tokens_owner::context)
        continue;
      token_ptr *tokens = argument->first;
      const location_id *locations = argument->locations;
      argument->owner = gathered_tokens_owner::invocation;
      argument->first = reinterpret_cast<token_ptr *> ((*tail)->cursor);
      make_argument_room (state, tail, argument);
      if (argument->count)
        memcpy (argument->first, tokens, argument->count * sizeof (token_ptr));
      argument->locations = nullptr;
      if (tracks_expansions (state))
        {
          capacity = argument->count + ARGUMENT_START_TOKENS;
          argument->locations = static_cast<location_id *> (
            malloc_or_exit (capacity * sizeof (location_id)));
          if (argument->count)
            memcpy (argument->locations, locations,
                    argument->count * sizeof (location_id));
        }
      if (argument != current)
        (*tail)->cursor = reinterpret_cast<unsigned char *> (
          argument->first + argument->count + 1);
    }
  return capacity;
}

void
skim_shared_run (preprocessor_state *state, const argument_sharing *sharing,
                 macro_argument *argument, unsigned *depth, bool comma_ends)
{
  expansion_context *context = state->current_context;
  if (context != sharing->context || !shareable_context (state, context)
      || (argument->count
          && context->cursor.pointer != argument->first + argument->count)
      || !stream_passes_tokens_on (state))
    return;
  token_ptr *const from = context->cursor.pointer;
  token_ptr *const limit = context->limit.pointer;
  location_id *const locations
    = context->kind == CONTEXT_TRACKED ? context->tracked.location_cursor
                                       : nullptr;
  token_ptr *cursor = from;
  for (; cursor < limit; cursor++)
    {
      token_ptr token = *cursor;
      /* Leading padding first, and the stream's rule after the location:
         in this order the loop runs an eighth fewer instructions on
         nested invocations.  */
      if (!argument->count && token->kind == TOKEN_PADDING)
        {
          if (!stream_passes_untouched (state, token))
            break;
          continue;
        }
      if (locations && !locations[cursor - from] && token->location)
        break;
      if (!stream_passes_untouched (state, token))
        break;
      if (token->kind == TOKEN_OPEN_PAREN)
        ++*depth;
      else if (token->kind == TOKEN_CLOSE_PAREN)
        {
          if (*depth == 0)
            break;
          --*depth;
        }
      else if (token->kind == TOKEN_COMMA)
        {
          if (*depth == 0 && comma_ends)
            break;
        }
      else if (token->kind == TOKEN_PRAGMA || ends_argument_list (token))
        break;
      if (!argument->count)
        {
          argument->first = cursor;
          argument->locations
            = locations ? locations + (cursor - from) : nullptr;
        }
      argument->count++;
    }
  uint32_t taken = (uint32_t) (cursor - from);
  context->cursor.pointer = cursor;
  if (locations)
    context->tracked.location_cursor += taken;
}
