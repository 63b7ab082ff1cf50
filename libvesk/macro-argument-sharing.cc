/* Arguments that share the arrays of the context they are read from:
   taking a run of shared tokens at once, and keeping the parentheses of
   a long run for the invocations nested in it.  */
#include "libvesk/macro-argument-sharing.h"

#include "libvesk/expanded-stream.h"
#include "utility/alloc.h"

#include <cstdlib>

typedef const preprocessing_token *token_ptr;

namespace {

uintptr_t
address (const void *pointer)
{
  return reinterpret_cast<uintptr_t> (pointer);
}

/* The kept parentheses that the run read from CONTEXT may pass over:
   those of the run its next token lies in, when its locations are the
   run's own and a directive is being read as it was.  Each token of the
   kept run passed then and passes again now: its kind, flags and
   location are what they were, and no name in it is being expanded now
   that was not then, as an expansion begun since has ended before the
   run is read again.  */
const shared_run_parens *
parens_for (const preprocessor_state *state, const expansion_context *context)
{
  const shared_run_parens *parens = state->shared_parens;
  token_ptr *from = context->cursor.pointer;
  if (address (from) < address (parens->first)
      || address (from) >= address (parens->limit)
      || parens->directive_mode != (bool) state->directive_mode)
    return nullptr;
  const location_id *locations
    = context->kind == CONTEXT_TRACKED ? context->tracked.location_cursor
                                       : nullptr;
  const location_id *kept
    = parens->locations ? parens->locations + (from - parens->first)
                        : nullptr;
  return locations == kept ? parens : nullptr;
}

/* How many of the COUNT tokens at FIRST, with their LOCATIONS, the
   shortcut would take one after another, as take_run tests them; a
   group passed over must hold only such tokens.  */
uint32_t
passing_length (const preprocessor_state *state, token_ptr *first,
                const location_id *locations, uint32_t count)
{
  unsigned depth = 0;
  for (uint32_t i = 0; i < count; i++)
    {
      token_ptr token = first[i];
      if ((locations && !locations[i] && token->location)
          || !stream_passes_untouched (state, token)
          || argument_token_role_of (token, &depth, false)
               != ARGUMENT_TOKEN_PART)
        return i;
    }
  return count;
}

/* Notes where each '(' among the LENGTH tokens at FIRST closes: the link
   to the enclosing open '(' is kept in the entry of each until its ')'
   comes.  */
void
find_closing_parens (token_ptr *first, uint32_t length, uint32_t *closing)
{
  /* One past the innermost '(' not yet closed; 0 for none.  */
  uint32_t open_after = 0;
  for (uint32_t i = 0; i < length; i++)
    {
      int kind = first[i]->kind;
      if (kind == TOKEN_OPEN_PAREN)
        {
          closing[i] = open_after;
          open_after = i + 1;
        }
      else if (kind == TOKEN_CLOSE_PAREN && open_after)
        {
          uint32_t open = open_after - 1;
          open_after = closing[open];
          closing[open] = i - open;
        }
    }
  while (open_after)
    {
      uint32_t open = open_after - 1;
      open_after = closing[open];
      closing[open] = 0;
    }
}

/* The run of skim_shared_run, read from CONTEXT; the groups whose
   parentheses PARENS keeps are passed over when JUMPS.  */
template <bool jumps>
__attribute__ ((noinline)) void
take_run (preprocessor_state *state, expansion_context *context,
          macro_argument *argument, unsigned *depth, bool comma_ends,
          const shared_run_parens *parens)
{
  token_ptr *const from = context->cursor.pointer;
  token_ptr *const limit = context->limit.pointer;
  location_id *const locations
    = context->kind == CONTEXT_TRACKED ? context->tracked.location_cursor
                                       : nullptr;
  /* An index rather than a pointer: one induction variable serves the
     tokens and their locations.  */
  size_t length = (size_t) (limit - from);
  size_t i = 0;
  /* Leading padding first, in a loop of its own, so that the loop over
     the argument's tokens keeps the count and the depth in registers and
     stores them once.  */
  if (!argument->count)
    for (; i < length && from[i]->kind == TOKEN_PADDING; i++)
      if (!stream_passes_untouched (state, from[i]))
        {
          context->cursor.pointer = from + i;
          if (locations)
            context->tracked.location_cursor += i;
          return;
        }
  /* The tokens from FROM on that the kept run holds, and where their
     groups close.  */
  size_t kept = jumps ? (size_t) (parens->limit - from) : 0;
  const uint32_t *closing = jumps ? parens->closing + (from - parens->first)
                                  : nullptr;
  size_t start = i;
  unsigned d = *depth;
  for (; i < length; i++)
    {
      token_ptr token = from[i];
      if (locations && !locations[i] && token->location)
        break;
      if (!stream_passes_untouched (state, token))
        break;
      if (argument_token_role_of (token, &d, comma_ends)
          != ARGUMENT_TOKEN_PART)
        break;
      /* The group up to the ')' that closes this '(' is taken whole, that
         ')' included, when the kept run holds it and so does the
         context.  */
      if (jumps && token->kind == TOKEN_OPEN_PAREN && i < kept)
        {
          uint32_t distance = closing[i];
          if (distance && distance < length - i)
            {
              i += distance;
              --d;
            }
        }
    }
  *depth = d;
  if (i > start)
    {
      if (!argument->count)
        {
          argument->first = from + start;
          argument->locations = locations ? locations + start : nullptr;
        }
      argument->count += (uint32_t) (i - start);
    }
  context->cursor.pointer = from + i;
  if (locations)
    context->tracked.location_cursor += i;
}

/* skim_shared_run while parentheses are kept, passing over their groups
   when the run lies among them.  Out of line, and reached by a tail call,
   so that the common loop keeps its registers.  */
__attribute__ ((noinline)) void
skim_with_kept_parens (preprocessor_state *state, macro_argument *argument,
                       unsigned *depth, bool comma_ends)
{
  expansion_context *context = state->current_context;
  const shared_run_parens *parens = parens_for (state, context);
  if (parens)
    take_run<true> (state, context, argument, depth, comma_ends, parens);
  else
    take_run<false> (state, context, argument, depth, comma_ends, nullptr);
}

} // namespace

void
keep_argument_parens (preprocessor_state *state,
                      const macro_argument *argument)
{
  uint32_t length = passing_length (state, argument->first,
                                    argument->locations, argument->count);
  if (length < KEPT_RUN_TOKENS)
    return;
  shared_run_parens *parens = static_cast<shared_run_parens *> (
    malloc_or_exit (sizeof (shared_run_parens)));
  parens->owner = argument;
  parens->first = argument->first;
  parens->limit = argument->first + length;
  parens->locations = argument->locations;
  parens->directive_mode = state->directive_mode;
  parens->closing
    = static_cast<uint32_t *> (calloc_or_exit (length, sizeof (uint32_t)));
  find_closing_parens (argument->first, length, parens->closing);
  state->shared_parens = parens;
}

void
drop_run_parens (preprocessor_state *state)
{
  free (state->shared_parens->closing);
  free (state->shared_parens);
  state->shared_parens = nullptr;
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
  if (state->shared_parens)
    return skim_with_kept_parens (state, argument, depth, comma_ends);
  return take_run<false> (state, context, argument, depth, comma_ends,
                          nullptr);
}
