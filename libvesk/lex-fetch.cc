/* Token fetching: the one place the rest of the library gets unexpanded
   tokens.  Tokens come from the lookahead queue or the direct lexer; a '#'
   that starts a line runs a directive, a module keyword that starts one is
   checked for a module control line, the host hears of each new line, and
   the tokens of skipped groups are thrown away.  Around it sit the runs of
   token slots, the insertion of a fresh slot before the lookaheads, and
   peeking any number of tokens ahead.  */
#include "libvesk/buffer.h"
#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/big-block.h"
#include "utility/kept-memory.h"

#include <algorithm>
#include <cstring>

namespace {

enum
{
  MODULE_EXPORT,
  MODULE_MODULE,
  MODULE_IMPORT,
  MODULE_UNDERSCORE_IMPORT
};

enum
{
  /* Added to a header-name countdown for preprocessed input, whose header
     name comes later.  */
  HEADER_COUNT_PREPROCESSED = 16
};

bool
keyword_is (const preprocessor_state *state, const ident_node *node, int row)
{
  return node == state->module_keywords[row].keyword;
}

/* The tokens of a module keyword cannot be object-like macros.  */
void
check_module_keyword_token (preprocessor_state *state,
                            preprocessing_token *token)
{
  ident_node *node = token->value.identifier.node;
  token->flags |= TF_NEVER_EXPAND;
  if (!node_is_macro_p (node) || (node->flags & IDF_CONDITIONAL_EXPANSION))
    return;
  bool used = (node->flags & IDF_MACRO_USED)
              || _cpp_notify_macro_use (state, node, token->location);
  if (used && !macro_is_function_like (node))
    issue_diagnostic_with_line (state, DL_ERROR, token->location, 0,
                                "module control-line \"%s\" cannot be an "
                                "object-like macro",
                                node_name (node));
}

bool
in_included_file (preprocessor_state *state)
{
  const file_line_map *map = last_file_map (state->location_maps);
  return map && map->included_from;
}

/* A line that starts with the module keyword T0: either a module control
   line, read by the host up to its PRAGMA_EOL as a deferred pragma, or an
   ordinary line starting with the name T0.  */
void
recognise_module_line (preprocessor_state *state, preprocessing_token *t0)
{
  set_slot_holder (state, &state->in_pragma_deferral, 1);
  state->pragma_expansion_saved = 1;
  state->keep_comments_now = 0;
  state->directive_location = t0->location;

  unsigned read = 0;
  preprocessing_token *keyword = t0;
  preprocessing_token *peek = t0;
  ident_node *node = t0->value.identifier.node;
  bool accepted = false;
  int header_count = 0;

  if (keyword_is (state, node, MODULE_EXPORT))
    {
      peek = keyword = lex_token_from_buffer (state);
      read++;
      node = keyword->kind == TOKEN_NAME ? keyword->value.identifier.node
                                         : nullptr;
      if (node && !(node->flags & IDF_MODULE_WORD))
        node = nullptr;
    }
  bool preprocessed = state->settings.input_preprocessed;
  bool is_module = false;
  if (node && keyword_is (state, node, MODULE_UNDERSCORE_IMPORT))
    header_count = (int) read + 2 + HEADER_COUNT_PREPROCESSED;
  else if (node && keyword_is (state, node, MODULE_IMPORT))
    header_count
      = (int) read + 2 + (preprocessed ? HEADER_COUNT_PREPROCESSED : 0);
  else if (node && keyword_is (state, node, MODULE_MODULE))
    is_module = true;

  if (header_count || is_module)
    {
      if (header_count)
        state->angled_header_mode = 1;
      peek = lex_token_from_buffer (state);
      read++;
      uint8_t kind = peek->kind;
      accepted = kind == TOKEN_NAME || kind == TOKEN_COLON
                 || (header_count
                       ? kind == TOKEN_LESS || kind == TOKEN_HEADER_NAME
                           || (kind == TOKEN_STRING
                               && peek->value.literal.text[0] != 'R')
                       : kind == TOKEN_SEMICOLON);
    }

  if (accepted)
    {
      state->pragma_expansion_saved = !preprocessed;
      if (preprocessed)
        state->expansion_blocked++;
      if (is_module && in_included_file (state))
        issue_diagnostic_with_line (state, DL_ERROR, keyword->location, 0,
                                    "module control-line cannot be in "
                                    "included file");
      if (read > 1)
        check_module_keyword_token (state, keyword);
      check_module_keyword_token (state, t0);
      keyword->value.identifier.node
        = state->module_keywords[header_count ? MODULE_IMPORT : MODULE_MODULE]
            .internal;
      if (read > 1)
        t0->value.identifier.node
          = state->module_keywords[MODULE_EXPORT].internal;
      set_slot_holder (state, &state->header_unit_countdown,
                       (unsigned) header_count);
    }
  else
    {
      state->keep_comments_now = !state->settings.drop_comments;
      set_slot_holder (state, &state->in_pragma_deferral, 0);
      state->angled_header_mode = 0;
    }

  if (read)
    {
      bool line_ended = peek->kind == TOKEN_PRAGMA_EOL;
      if (!line_ended || read > 1)
        {
          backup_lexer_tokens (state, read);
          if (line_ended)
            state->lookahead_count--;
        }
    }
}

} // namespace

preprocessing_token *
_cpp_lex_token (preprocessor_state *state)
{
  for (;;)
    {
      token_chunk *run = state->current_run;
      if (state->current_token == run->limit)
        {
          state->current_run = next_token_run (state, run);
          state->current_token = state->current_run->base;
        }
      else if (state->current_token < run->base
               || state->current_token > run->limit)
        report_internal_assertion_failure ("libvesk/lex", __LINE__,
                                           "_cpp_lex_token");

      preprocessing_token *result;
      if (state->lookahead_count)
        {
          result = state->current_token++;
          state->lookahead_count--;
        }
      else if (state->skipping_block && !state->directive_mode
               && !state->in_pragma_deferral)
        result = lex_token_past_skipped (state);
      else
        result = lex_token_from_buffer (state);

      if (result->flags & TF_LINE_START)
        {
          if (result->kind == TOKEN_HASH && state->reading_macro_args != 1)
            {
              if (dispatch_directive (state, result->flags & TF_SPACE_BEFORE))
                {
                  if (state->pending_directive_token.kind == TOKEN_PADDING)
                    continue;
                  result = &state->pending_directive_token;
                }
            }
          else if (state->in_pragma_deferral)
            result = &state->pending_directive_token;
          else if (result->kind == TOKEN_NAME
                   && (result->value.identifier.node->flags & IDF_MODULE_WORD)
                   && !state->skipping_block && !state->reading_macro_args)
            recognise_module_line (state, result);

          if (state->hooks.on_new_line && !state->skipping_block)
            state->hooks.on_new_line (state, result,
                                      state->reading_macro_args);
        }

      if (state->directive_mode || state->in_pragma_deferral)
        return result;
      state->guard_candidate_open = false;
      if (!state->skipping_block || result->kind == TOKEN_EOF)
        return result;
    }
}

token_chunk *
next_token_run (preprocessor_state *state, token_chunk *run)
{
  if (!run->next)
    {
      /* Runs pile up while a long line's expansions hold their tokens, to
         tens of megabytes; big blocks give them room that grows in place
         at a fault per page written, not a chain of the allocator's
         chunks.  */
      obstack *store = &state->token_run_store;
      if (!store->chunk)
        big_block_obstack_setup (store, alignof (token_chunk));
      token_chunk *fresh = static_cast<token_chunk *> (obstack_allocate (
        store, sizeof (token_chunk)
                 + TOKEN_RUN_SIZE * sizeof (preprocessing_token)));
      fresh->next = nullptr;
      fresh->base = reinterpret_cast<preprocessing_token *> (fresh + 1);
      fresh->limit = fresh->base + TOKEN_RUN_SIZE;
      fresh->prev = run;
      fresh->ordinal = run->ordinal + 1;
      run->next = fresh;
      index_token_run (state, fresh);
    }
  return run->next;
}

void
index_token_run (preprocessor_state *state, token_chunk *run)
{
  if (state->run_index_count == state->run_index_size)
    {
      state->run_index_size = state->run_index_size ? 2 * state->run_index_size
                                                    : 16;
      state->run_index = static_cast<token_chunk **> (realloc_or_exit (
        state->run_index, state->run_index_size * sizeof (token_chunk *)));
    }
  /* Runs are carved upward within a block, but a later block may lie
     below every earlier one, so a new run can belong anywhere.  */
  token_chunk **first = state->run_index;
  token_chunk **end = first + state->run_index_count++;
  token_chunk **at = std::upper_bound (
    first, end, run, [] (const token_chunk *a, const token_chunk *b) {
      return a->base < b->base;
    });
  memmove (at + 1, at, (size_t) (end - at) * sizeof *at);
  *at = run;
}

namespace {

/* A slot's place among all slots: runs in chain order, slots in run order.
   The limit of a run and the base of the next have the same place.  */
uint64_t
slot_place (const token_chunk *run, const preprocessing_token *slot)
{
  return (uint64_t) run->ordinal * TOKEN_RUN_SIZE
         + (uint64_t) (slot - run->base);
}

/* The run that holds TOKEN, or null when TOKEN is no slot.  */
const token_chunk *
run_holding (const preprocessor_state *state, const preprocessing_token *token)
{
  const token_chunk *run = state->current_run;
  if (token >= run->base && token < run->limit)
    return run;
  uint32_t low = 0, high = state->run_index_count;
  while (low < high)
    {
      uint32_t middle = low + (high - low) / 2;
      if (state->run_index[middle]->base <= token)
        low = middle + 1;
      else
        high = middle;
    }
  if (low == 0)
    return nullptr;
  run = state->run_index[low - 1];
  return token < run->limit ? run : nullptr;
}

/* The place just after TOKEN when it is a slot, else 0.  */
uint64_t
place_after (const preprocessor_state *state, const preprocessing_token *token)
{
  const token_chunk *run = token ? run_holding (state, token) : nullptr;
  return run ? slot_place (run, token) + 1 : 0;
}

/* The slots from FROM in RUN up to END in END_RUN wait to be lexed into
   again (see the memory map in utility/utility.h).  */
void
keep_slots (token_chunk *run, preprocessing_token *from,
            const token_chunk *end_run, const preprocessing_token *end)
{
  for (;;)
    {
      const preprocessing_token *stop = run == end_run ? end : run->limit;
      memory_kept (from, (size_t) (stop - from) * sizeof *from);
      if (run == end_run)
        return;
      run = run->next;
      from = run->base;
    }
}

} // namespace

void
note_tokens_handed_out (preprocessor_state *state,
                        const preprocessing_token *result)
{
  if (state->fetch_depth != 1)
    return;
  /* The caller lets go of what it held once it is given a real token; a
     padding token adds itself and its source to what it may hold.  */
  if (result->kind != TOKEN_PADDING)
    {
      state->held_slots_end = place_after (state, result);
      return;
    }
  state->held_slots_end = std::max (
    { state->held_slots_end, place_after (state, result),
      place_after (state, result->value.source) });
}

void
reclaim_context_slots (preprocessor_state *state,
                       const expansion_context *context)
{
  /* Only with no pin held (the stream serves its caller's own request and
     nothing else holds token pointers; see set_slot_holder): then the
     slots made while the context was on the stack are referred to by
     nothing but the caller's holdings.  Looked-ahead tokens lie past the
     current slot, where moving it back would overwrite them.  */
  if (state->slot_pins || state->lookahead_count || !context->pushed_run)
    return;
  uint64_t current = slot_place (state->current_run, state->current_token);
  uint64_t start = std::max (
    slot_place (context->pushed_run, context->pushed_token),
    state->held_slots_end);
  if (current < start + 2)
    return;
  /* START lies between the push and the current slot: find its run walking
     back, no further than the slots given back.  */
  token_chunk *run = state->current_run;
  while ((uint64_t) run->ordinal * TOKEN_RUN_SIZE > start)
    run = run->prev;
  preprocessing_token *slot
    = run->base + (start - (uint64_t) run->ordinal * TOKEN_RUN_SIZE);
  /* The last slot made is kept, moved down, so that what the library reads
     of the token before the next slot stays as it was.  */
  const preprocessing_token *last
    = state->current_token != state->current_run->base
        ? state->current_token - 1
        : state->current_run->prev->limit - 1;
  *slot = *last;
  keep_slots (run, slot + 1, state->current_run, state->current_token);
  state->current_run = run;
  state->current_token = slot + 1;
}

void
backup_lexer_tokens (preprocessor_state *state, unsigned count)
{
  state->lookahead_count += count;
  while (count--)
    {
      state->current_token--;
      token_chunk *run = state->current_run;
      if (state->current_token == run->base && run->prev)
        {
          state->current_run = run->prev;
          state->current_token = state->current_run->limit;
        }
    }
}

bool
rewind_token_run (preprocessor_state *state)
{
  if (state->keep_tokens)
    return false;
  state->current_run = &state->first_token_run;
  state->current_token = state->current_run->base;
  return true;
}

preprocessing_token *
insert_token_slot (preprocessor_state *state)
{
  token_chunk *run = state->current_run;
  preprocessing_token *current = state->current_token;
  /* The token before the slot gives it its location; at the start of a
     run that is the last token of the previous run.  */
  const preprocessing_token *before
    = current != run->base ? current - 1
      : run->prev         ? run->prev->limit - 1
                          : nullptr;
  location_id location = before ? before->location : 0;
  ptrdiff_t room = run->limit - current;
  ptrdiff_t lookaheads = (ptrdiff_t) state->lookahead_count;
  /* The slot and the one each lookahead token moves into may have been
     given back.  */
  const size_t slot_size = sizeof (preprocessing_token);
  if (room == 0)
    {
      /* The slot and every lookahead token lie in the next run: shift the
         lookahead there, or the slot would be written past this run.  */
      token_chunk *next = next_token_run (state, run);
      memory_reused (next->base, (size_t) (lookaheads + 1) * slot_size);
      if (lookaheads)
        memmove (next->base + 1, next->base, (size_t) lookaheads * slot_size);
      state->current_run = next;
      state->current_token = next->base;
    }
  else
    {
      memory_reused (current,
                     (size_t) std::min (lookaheads + 1, room) * slot_size);
      if (lookaheads && room <= lookaheads)
        {
          token_chunk *next = next_token_run (state, run);
          memory_reused (next->base,
                         (size_t) (lookaheads - room + 1) * slot_size);
          if (room < lookaheads)
            memmove (next->base + 1, next->base,
                     (size_t) (lookaheads - room) * slot_size);
          next->base[0] = run->limit[-1];
        }
      if (lookaheads && room > 1)
        memmove (current + 1, current,
                 (size_t) std::min (lookaheads, room - 1) * slot_size);
    }
  preprocessing_token *slot = state->current_token++;
  slot->location = location;
  return slot;
}

unsigned
_cpp_remaining_tokens_num_in_context (const expansion_context *context)
{
  switch (context->kind)
    {
    case CONTEXT_TOKENS:
      return (unsigned) (context->limit.token - context->cursor.token);
    case CONTEXT_POINTERS:
    case CONTEXT_TRACKED:
      return (unsigned) (context->limit.pointer - context->cursor.pointer);
    default:
      report_internal_assertion_failure ("libvesk/lex", __LINE__,
                                         "_cpp_remaining_tokens_num_in_context");
      return 0;
    }
}

const preprocessing_token *
peek_token_ahead (preprocessor_state *state, unsigned index)
{
  for (expansion_context *context = state->current_context;
       context->previous; context = context->previous)
    {
      unsigned count = _cpp_remaining_tokens_num_in_context (context);
      if (index < count)
        return context->kind == CONTEXT_TOKENS
                 ? context->cursor.token + index
                 : context->cursor.pointer[index];
      index -= count;
    }

  auto saved_hook = state->hooks.on_new_line;
  state->hooks.on_new_line = nullptr;
  keep_token_slots (state, 1);
  unsigned read = 0;
  const preprocessing_token *token;
  for (;;)
    {
      token = _cpp_lex_token (state);
      if (token == &state->pending_directive_token)
        {
          preprocessing_token *copy = insert_token_slot (state);
          *copy = *token;
          token = copy;
        }
      read++;
      if (token->kind == TOKEN_EOF || token->kind == TOKEN_PRAGMA
          || read > index)
        break;
    }
  backup_lexer_tokens (state, read);
  keep_token_slots (state, -1);
  state->hooks.on_new_line = saved_hook;
  return token;
}
