/* Function-like macro invocation: finding the argument list, gathering
   and counting the arguments, and substituting them into the replacement
   list (expanded, stringified, or raw beside '##'), with __VA_OPT__
   groups resolved and padding placed so white space survives.  */
#include "libvesk/macro.h"

#include "libvesk/errors.h"
#include "libvesk/expanded-stream.h"
#include "libvesk/macro-argument-sharing.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/kept-memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

enum
{
  /* An argument the invocation owns starts with room for this many
     pointers (and under tracking locations) and grows by the second.  */
  ARGUMENT_START_TOKENS = 50,
  ARGUMENT_GROWTH_TOKENS = 1000,
  PRAGMA_RUN_START = 32,
  /* Most arguments expand to a handful of tokens; the array doubles
     when one does not, so a small start costs little and keeps each
     pre-expansion within the allocator's fast small sizes.  */
  PREEXPANDED_START = 16,
  /* An argument up to this long gets room for its whole length at once,
     as most expand to about as many tokens as they hold.  A longer one
     starts here and doubles: nested invocations pre-expand every level's
     argument at the same time, and room for each whole argument would
     cost the square of the nesting depth when each expands to little.  */
  PREEXPANDED_PRESIZE_LIMIT = 256
};

typedef const preprocessing_token *token_ptr;

/* Looks past padding for the '(' of an invocation; the first padding
   token seen (or a better one) is kept to be given back.  */
bool
find_open_paren (preprocessor_state *state)
{
  const preprocessing_token *padding = nullptr;
  const preprocessing_token *token;
  for (;;)
    {
      location_id ignored;
      token = take_untouched_token (state, &ignored);
      if (!token)
        token = next_expanded_token (state);
      if (token->kind != TOKEN_PADDING)
        break;
      if (!padding || !padding->value.source
          || (!(padding->value.source->flags & TF_SPACE_BEFORE)
              && !token->value.source))
        padding = token;
    }
  if (token->kind == TOKEN_OPEN_PAREN)
    return true;
  if (token->kind != TOKEN_EOF || token == &state->eof_template)
    {
      _cpp_backup_tokens (state, 1);
      if (padding)
        enter_token_context (state, nullptr, padding, 1);
    }
  return false;
}

/* The pointer storage of the argument being gathered: room for two more
   pointers, moving the argument to a fresh block when full.  */
void
make_argument_room (preprocessor_state *state, memory_block **tail,
                    macro_argument *argument)
{
  memory_block *block = *tail;
  if (reinterpret_cast<unsigned char *> (argument->first + argument->count
                                         + 2)
      <= block->limit)
    return;
  size_t used = (size_t) argument->count * sizeof (token_ptr);
  block->cursor = reinterpret_cast<unsigned char *> (argument->first);
  memory_block *fresh = pool_block_append (
    state, block, used + ARGUMENT_GROWTH_TOKENS * sizeof (token_ptr));
  *tail = fresh;
  argument->first = reinterpret_cast<token_ptr *> (fresh->base);
}

void
grow_argument_locations (macro_argument *argument, uint32_t *capacity)
{
  if (argument->count + 2 <= *capacity)
    return;
  *capacity += ARGUMENT_GROWTH_TOKENS;
  argument->locations = static_cast<location_id *> (realloc_or_exit (
    argument->locations, *capacity * sizeof (location_id)));
}

/* Moves a #pragma line met inside an argument list into the pragma
   runs; false when the end of the input came first.  */
bool
take_pragma_line (preprocessor_state *state, const preprocessing_token *token,
                  memory_block **runs)
{
  preprocessing_token *copy = insert_token_slot (state);
  *copy = *token;
  token = copy;
  for (;;)
    {
      memory_block *run = *runs;
      if (!run || block_room (run) < sizeof (token_ptr))
        {
          size_t used = run ? (size_t) (run->cursor - run->base) : 0;
          size_t size = run ? 2 * used : PRAGMA_RUN_START * sizeof (token_ptr);
          memory_block *fresh = pool_block_get (state, size);
          fresh->next = run;
          *runs = run = fresh;
        }
      *reinterpret_cast<token_ptr *> (run->cursor) = token;
      run->cursor += sizeof (token_ptr);
      if (token->kind == TOKEN_PRAGMA_EOL)
        break;
      token = next_pasted_token (state, nullptr);
      if (token->kind == TOKEN_EOF)
        return false;
    }
  state->reading_macro_args = 2;
  state->expansion_blocked = 1;
  return true;
}

/* The ISO C and C++ texts of the variadic-argument warning.  */
void
warn_missing_variable_argument (preprocessor_state *state,
                                const macro_def *definition)
{
  const preprocessor_settings &s = state->settings;
  if (!s.pedantic || definition->system_header || s.va_opt_support)
    return;
  issue_pedwarn (state, WC_PEDANTIC,
                 s.is_cxx ? "ISO C++11 requires at least one argument for the "
                            "\"...\" in a variadic macro"
                          : "ISO C99 requires at least one argument for the "
                            "\"...\" in a variadic macro");
}

} // namespace

bool
check_argument_count (preprocessor_state *state, const macro_def *definition,
                      ident_node *node, unsigned argument_count)
{
  unsigned params = definition->param_count;
  if (argument_count == params)
    return true;
  if (argument_count + 1 == params && definition->variadic)
    {
      warn_missing_variable_argument (state, definition);
      return true;
    }
  if (argument_count < params)
    issue_diagnostic (state, DL_ERROR,
                      "macro \"%s\" requires %u arguments, but only %u given",
                      node_name (node), params, argument_count);
  else
    issue_diagnostic (state, DL_ERROR,
                      "macro \"%s\" passed %u arguments, but takes just %u",
                      node_name (node), argument_count, params);
  if (definition->line > 2)
    issue_diagnostic_at_location (state, DL_NOTE, definition->line,
                                  "macro \"%s\" defined here", node_name (node));
  return false;
}

namespace {

/* An invocation's arguments while they are gathered.  */
struct argument_gathering
{
  preprocessor_state *state;
  const macro_def *definition;
  memory_block **pragma_runs;
  /* One record a parameter, or one when there are none; arguments past
     the last record are gathered into it, each replacing the one before,
     only to be counted.  */
  macro_argument *arguments;
  unsigned records;
  /* The block the next pointers that the invocation owns go into.  */
  memory_block *tail;
  argument_sharing sharing;
  /* The arguments read so far, the one being read included.  */
  unsigned count;
  /* Room in the location array of the argument being read, while the
     invocation owns it.  */
  uint32_t location_capacity;
};

/* The records and the first pointers in one block, whose descriptor is
   kept just before the records so that freeing needs only the
   records (see the memory map in utility/utility.h).  */
argument_gathering
start_gathering (preprocessor_state *state, const macro_def *definition,
                 memory_block **pragma_runs)
{
  unsigned n = definition->param_count ? definition->param_count : 1;
  size_t records = n * sizeof (macro_argument);
  size_t header = sizeof (memory_block *);
  /* A block of about the size asked for, not a whole pool block: each
     level of invocations nested in arguments holds its block until the
     level ends.  The arguments grow up to the block's limit, so all of it
     is open to them.  */
  memory_block *base = context_block_get (
    state, header + records + n * ARGUMENT_START_TOKENS * sizeof (token_ptr));
  memory_reused (base->base, (size_t) (base->limit - base->base));
  *reinterpret_cast<memory_block **> (base->base) = base;
  /* Each record is cleared as its argument begins, and those left
     without one when the list ends: a macro with many parameters is
     mostly invoked with as many arguments, which fill its records.  */
  macro_argument *arguments
    = reinterpret_cast<macro_argument *> (base->base + header);
  base->cursor += header + records;
  argument_gathering g = {};
  g.state = state;
  g.definition = definition;
  g.pragma_runs = pragma_runs;
  g.arguments = arguments;
  g.records = n;
  g.tail = base;
  g.sharing = start_sharing (state);
  return g;
}

/* Readies ARGUMENT's record for the argument about to be read.  */
void
begin_argument (argument_gathering *g, macro_argument *argument)
{
  if (g->count <= g->records)
    *argument = {};
  else if (argument->owner == gathered_tokens_owner::invocation)
    free (argument->locations);
  argument->locations = nullptr;
  argument->owner = g->sharing.context ? gathered_tokens_owner::context
                                       : gathered_tokens_owner::invocation;
  argument->first = reinterpret_cast<token_ptr *> (g->tail->cursor);
  argument->count = 0;
  g->location_capacity = 0;
  if (tracks_expansions (g->state)
      && argument->owner == gathered_tokens_owner::invocation)
    {
      g->location_capacity = ARGUMENT_START_TOKENS;
      argument->locations = static_cast<location_id *> (
        malloc_or_exit (g->location_capacity * sizeof (location_id)));
    }
}

/* The arguments so far, CURRENT (still being gathered) included, are
   copied into the invocation's blocks in order and become its own, and
   the rest are gathered as its own.  */
void
stop_sharing (argument_gathering *g, macro_argument *current)
{
  preprocessor_state *state = g->state;
  g->sharing.context = nullptr;
  forget_run_parens (state, g->arguments, g->records);
  uint32_t capacity = 0;
  for (macro_argument *argument = g->arguments; argument <= current;
       argument++)
    {
      if (argument->owner != gathered_tokens_owner::context)
        continue;
      token_ptr *tokens = argument->first;
      const location_id *locations = argument->locations;
      argument->owner = gathered_tokens_owner::invocation;
      argument->first = reinterpret_cast<token_ptr *> (g->tail->cursor);
      make_argument_room (state, &g->tail, argument);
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
        g->tail->cursor = reinterpret_cast<unsigned char *> (
          argument->first + argument->count + 1);
    }
  g->location_capacity = capacity;
}

/* Readies the next read: a shared argument takes the run of tokens it
   can at once, the sharing ends before a read that could come from
   elsewhere, and an argument the invocation owns has room for one more
   token.  */
inline void
prepare_read (argument_gathering *g, macro_argument *argument,
              unsigned *depth, bool comma_ends)
{
  if (argument->owner == gathered_tokens_owner::context)
    skim_shared_run (g->state, &g->sharing, argument, depth, comma_ends);
  if (g->sharing.context && !still_sharing (g->state, &g->sharing))
    stop_sharing (g, argument);
  if (argument->owner == gathered_tokens_owner::invocation)
    {
      make_argument_room (g->state, &g->tail, argument);
      if (tracks_expansions (g->state))
        grow_argument_locations (argument, &g->location_capacity);
    }
}

/* Adds TOKEN, read at LOCATION (UNTOUCHED when taken straight from the
   innermost context), to ARGUMENT: a shared argument goes on sharing when
   the token came straight from the shared context's cursor.  */
inline void
append_token (argument_gathering *g, macro_argument *argument,
              token_ptr token, location_id location, bool untouched)
{
  if (argument->owner == gathered_tokens_owner::context)
    {
      const argument_sharing &sharing = g->sharing;
      if (came_straight (g->state, &sharing, token, location, untouched)
          && (argument->count == 0
              || sharing.slot == argument->first + argument->count))
        {
          if (argument->count == 0)
            {
              argument->first = sharing.slot;
              argument->locations = sharing.location_slot;
            }
          argument->count++;
          return;
        }
      stop_sharing (g, argument);
    }
  if (argument->locations)
    argument->locations[argument->count] = location;
  argument->first[argument->count++] = token;
}

/* Reads one argument into ARGUMENT, up to the ',' or ')' that ends it or
   what ends the list unfinished, and returns that token.  Padding before
   the argument's first token and after its last is left out; a #pragma
   line goes to the pragma runs.  */
token_ptr
gather_argument (argument_gathering *g, macro_argument *argument)
{
  preprocessor_state *state = g->state;
  const macro_def *definition = g->definition;
  begin_argument (g, argument);
  bool comma_ends
    = !(definition->variadic && g->count == definition->param_count);
  unsigned depth = 0;
  token_ptr token;
  for (;;)
    {
      prepare_read (g, argument, &depth, comma_ends);
      /* The argument list is read while another request of the stream is
         served, so a token taken straight from the context is what the
         stream would give and is handed out to no caller.  */
      location_id location = 0;
      token = take_untouched_token (state, &location);
      bool untouched = token != nullptr;
      if (!untouched)
        token = next_pasted_token (state, &location);
      if (token->kind == TOKEN_PADDING && argument->count == 0)
        continue;
      argument_token_role role
        = argument_token_role_of (token, &depth, comma_ends);
      if (role == ARGUMENT_TOKEN_ENDS)
        break;
      if (role == ARGUMENT_TOKEN_PRAGMA_LINE)
        {
          if (!take_pragma_line (state, token, g->pragma_runs))
            {
              token = &state->eof_template;
              break;
            }
          continue;
        }
      append_token (g, argument, token, location, untouched);
    }
  while (argument->count
         && argument->first[argument->count - 1]->kind == TOKEN_PADDING)
    argument->count--;
  return token;
}

/* Whether the list ended with its ')' and holds as many arguments as the
   macro takes, reporting why not; an empty list of a macro without
   parameters holds none.  */
bool
argument_list_accepted (argument_gathering *g, ident_node *node,
                        token_ptr end)
{
  preprocessor_state *state = g->state;
  if (ends_argument_list (end))
    {
      if (end == &state->eof_template)
        _cpp_backup_tokens (state, 1);
      issue_diagnostic (state, DL_ERROR,
                        "unterminated argument list invoking macro \"%s\"",
                        node_name (node));
      return false;
    }
  if (g->count == 1 && g->definition->param_count == 0
      && g->arguments[0].count == 0)
    g->count = 0;
  return check_argument_count (state, g->definition, node, g->count);
}

/* A variable argument left out, or outside strict ISO mode given as the
   only argument and empty, has no tokens at all, which pasting after a
   comma tells from an empty one; pre-expansions may be carved from the
   last block.  */
void
finish_arguments (argument_gathering *g)
{
  const macro_def *definition = g->definition;
  macro_argument *arguments = g->arguments;
  if (definition->variadic
      && (g->count < definition->param_count
          || (g->count == 1 && arguments[0].count == 0
              && !g->state->settings.strict_iso)))
    arguments[definition->param_count - 1].first = nullptr;
  for (unsigned i = 0; i < g->records; i++)
    arguments[i].room = g->tail;
}

/* Whether ARGUMENT's pre-expansion was carved from the last block of the
   invocation's arguments, which takes it back.  */
bool
preexpansion_in_room (const macro_argument *argument)
{
  const memory_block *room = argument->room;
  uintptr_t at = reinterpret_cast<uintptr_t> (argument->expanded);
  return room && at >= reinterpret_cast<uintptr_t> (room->base)
         && at < reinterpret_cast<uintptr_t> (room->limit);
}

} // namespace

macro_argument *
collect_macro_arguments (preprocessor_state *state, ident_node *node,
                         memory_block **pragma_runs, unsigned *argument_count)
{
  if (!find_open_paren (state))
    return nullptr;
  state->reading_macro_args = 2;
  argument_gathering g
    = start_gathering (state, node->value.macro, pragma_runs);
  macro_argument *argument = g.arguments;
  token_ptr end;
  do
    {
      g.count++;
      end = gather_argument (&g, argument);
      if (g.count > g.records)
        continue;
      /* The owned pointers end with a spare slot.  */
      if (argument->owner == gathered_tokens_owner::invocation)
        g.tail->cursor = reinterpret_cast<unsigned char *> (
          argument->first + argument->count + 1);
      else
        note_shared_argument (state, argument);
      if (g.count < g.records)
        argument++;
    }
  while (end->kind != TOKEN_CLOSE_PAREN && !ends_argument_list (end));
  if (g.count < g.records)
    memset (&g.arguments[g.count], 0,
            (g.records - g.count) * sizeof (macro_argument));

  if (!argument_list_accepted (&g, node, end))
    {
      free_macro_arguments (state, g.definition, g.arguments);
      return nullptr;
    }
  finish_arguments (&g);
  *argument_count = g.count;
  return g.arguments;
}

void
free_macro_arguments (preprocessor_state *state, const macro_def *definition,
                      macro_argument *arguments)
{
  unsigned n = definition && definition->param_count
                 ? definition->param_count
                 : 1;
  for (unsigned i = 0; i < n; i++)
    {
      /* The pre-expanded locations share the tokens' array.  */
      if (!preexpansion_in_room (&arguments[i]))
        free (arguments[i].expanded);
      if (arguments[i].owner == gathered_tokens_owner::invocation)
        free (arguments[i].locations);
    }
  forget_run_parens (state, arguments, n);
  context_block_release (state,
                         reinterpret_cast<memory_block **> (arguments)[-1]);
}

unsigned char *
quote_string_into (unsigned char *destination, const unsigned char *text,
                   size_t length)
{
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = text[i];
      if (c == '\\' || c == '"')
        {
          *destination++ = '\\';
          *destination++ = c;
        }
      else if (c == '\n')
        {
          *destination++ = '\\';
          *destination++ = 'n';
        }
      else
        *destination++ = c;
    }
  return destination;
}

namespace {

bool
is_literal_kind (int kind)
{
  return (kind >= TOKEN_CHAR && kind <= TOKEN_UTF8CHAR)
         || (kind >= TOKEN_STRING && kind <= TOKEN_UTF8STRING)
         || (kind >= TOKEN_CHAR_USERDEF && kind <= TOKEN_UTF8STRING_USERDEF);
}

} // namespace

const preprocessing_token *
spell_argument_as_string (preprocessor_state *state, token_ptr *first,
                          uint32_t count)
{
  std::vector<unsigned char> text;
  text.push_back ('"');
  const preprocessing_token *source = nullptr;
  unsigned backslashes = 0;
  for (uint32_t i = 0; i < count; i++)
    {
      const preprocessing_token *token = first[i];
      if (token->kind == TOKEN_PADDING)
        {
          if (!source
              || (!(source->flags & TF_SPACE_BEFORE) && !token->value.source))
            source = token->value.source;
          continue;
        }
      if (text.size () > 1)
        {
          if (!source)
            source = token;
          if (source->flags & TF_SPACE_BEFORE)
            text.push_back (' ');
        }
      source = nullptr;

      size_t length = token_spelling_length (token);
      size_t at = text.size ();
      if (is_literal_kind (token->kind))
        {
          std::vector<unsigned char> spelled (length + 1);
          size_t n = (size_t) (token_spell_into (state, token, spelled.data (),
                                                 true)
                               - spelled.data ());
          text.resize (at + 2 * n);
          unsigned char *end
            = quote_string_into (text.data () + at, spelled.data (), n);
          text.resize ((size_t) (end - text.data ()));
        }
      else
        {
          text.resize (at + length + 1);
          unsigned char *end
            = token_spell_into (state, token, text.data () + at, true);
          text.resize ((size_t) (end - text.data ()));
        }
      if (token->kind == TOKEN_OTHER && token->value.literal.text[0] == '\\')
        backslashes++;
      else
        backslashes = 0;
    }
  if (backslashes & 1)
    {
      issue_diagnostic (state, DL_WARNING,
                        "invalid string literal, ignoring final '\\'");
      text.pop_back ();
    }
  text.push_back ('"');
  preprocessing_token *result = insert_token_slot (state);
  result->kind = TOKEN_STRING;
  result->flags = 0;
  result->value.literal.text = scratch_copy (state, text.data (), text.size ());
  result->value.literal.length = (uint32_t) text.size ();
  return result;
}

/* Room for CAPACITY pre-expanded tokens and, when TRACKED, their
   locations, both in one array that the token array heads.  An argument
   is pre-expanded for nearly every use of a parameter, and the block its
   invocation's arguments were gathered in mostly has room left, as
   arguments share their tokens: the array is carved from there when it
   fits, so most pre-expansions cost the allocator nothing.  */
static void
grow_preexpanded (macro_argument *argument, uint32_t capacity, bool tracked)
{
  size_t entry = sizeof (token_ptr) + (tracked ? sizeof (location_id) : 0);
  size_t bytes = ((size_t) capacity * entry + 7) & ~(size_t) 7;
  memory_block *room = argument->room;
  bool in_block = room && block_room (room) >= bytes;
  token_ptr *tokens;
  if (in_block)
    {
      tokens = reinterpret_cast<token_ptr *> (room->cursor);
      room->cursor += bytes;
    }
  else
    tokens = static_cast<token_ptr *> (malloc_or_exit (capacity * entry));
  location_id *locations
    = tracked ? reinterpret_cast<location_id *> (tokens + capacity) : nullptr;
  /* Most pre-expansions fit in their first array, which has nothing to
     take over or free.  */
  if (argument->expanded)
    {
      uint32_t count = argument->expanded_count;
      memcpy (tokens, argument->expanded, count * sizeof (token_ptr));
      if (argument->expanded_locations)
        memcpy (locations, argument->expanded_locations,
                count * sizeof (location_id));
      if (!preexpansion_in_room (argument))
        free (argument->expanded);
    }
  argument->expanded = tokens;
  argument->expanded_locations = locations;
}

void
preexpand_argument (preprocessor_state *state, macro_argument *argument)
{
  if (!argument->first || argument->expanded)
    return;
  bool saved_traditional = state->settings.warn_traditional_diffs;
  state->settings.warn_traditional_diffs = false;
  uint32_t capacity = argument->count + 1;
  if (capacity < PREEXPANDED_START)
    capacity = PREEXPANDED_START;
  else if (capacity > PREEXPANDED_PRESIZE_LIMIT)
    capacity = PREEXPANDED_PRESIZE_LIMIT;
  bool tracked = tracks_expansions (state);
  grow_preexpanded (argument, capacity, tracked);

  /* The end of the argument is a context of its own below the argument's,
     which is left without a padding token: a shared argument's tokens are
     followed by those of the context they came from.  */
  enter_token_context (state, nullptr, &state->eof_template, 1);
  if (tracked)
    push_tracked_context (state, nullptr, nullptr, argument->locations,
                          argument->first, argument->count);
  else
    push_pointer_context (state, nullptr, nullptr, argument->first,
                          argument->count);
  state->current_context->quiet_end = true;
  unsigned char saved_ignore = state->ignore_pragma_operator;
  state->ignore_pragma_operator = 1;
  for (;;)
    {
      if (argument->expanded_count + 1 > capacity)
        {
          capacity = 2 * (argument->expanded_count + 1);
          grow_preexpanded (argument, capacity, tracked);
        }
      /* The argument is expanded while the stream serves another
         request, so the tokens the stream would pass on untouched are
         taken straight from the innermost context, a run at a time.  */
      uint32_t count = argument->expanded_count;
      argument->expanded_count += take_untouched_run (
        state, argument->expanded + count,
        argument->expanded_locations ? argument->expanded_locations + count
                                     : nullptr,
        capacity - 1 - count);
      location_id location = 0;
      const preprocessing_token *token = next_pasted_token (state, &location);
      if (token->kind == TOKEN_EOF)
        break;
      if (argument->expanded_locations)
        argument->expanded_locations[argument->expanded_count] = location;
      argument->expanded[argument->expanded_count++] = token;
    }
  _cpp_pop_context (state);
  state->ignore_pragma_operator = saved_ignore;
  state->settings.warn_traditional_diffs = saved_traditional;
}

void
retag_paste_flag (preprocessor_state *state, token_ptr *slot,
                  const preprocessing_token *source)
{
  preprocessing_token *copy = insert_token_slot (state);
  *copy = **slot;
  copy->flags = (uint16_t) ((copy->flags & ~TF_PASTE_WITH_NEXT)
                            | (source->flags & TF_PASTE_WITH_NEXT));
  *slot = copy;
}

namespace {

/* The expansion being built: a block of token pointers with, under
   tracking, a parallel location array and the expansion map.  */
struct substitution
{
  preprocessor_state *state;
  memory_block *block;
  location_id *locations;
  /* The map is found again by its index at every use: deciding a
     __VA_OPT__ group pre-expands the variable arguments, whose own
     expansions may move the set's array of maps.  */
  long map_index;

  const expansion_map *map () const
  {
    return map_index < 0 ? nullptr
                         : &state->location_maps->expansion.maps[map_index];
  }

  token_ptr *base () const
  {
    return reinterpret_cast<token_ptr *> (block->base);
  }
  long size () const
  {
    return reinterpret_cast<token_ptr *> (block->cursor) - base ();
  }
  token_ptr *slot (long index) const { return base () + index; }
  void add (const preprocessing_token *token, location_id location,
            location_id definition, uint32_t index, bool mapped)
  {
    tokens_buff_add_token (block, locations, token, location, definition,
                           mapped ? map () : nullptr, index);
  }
  void add_padding (const preprocessing_token *padding, uint32_t index)
  {
    add (padding, padding->location, padding->location, index, false);
  }
  void remove_last ()
  {
    block->cursor -= sizeof (token_ptr);
  }
};

/* The sizing pass: an upper bound of the output, and the entries the
   expansion map needs at tracking level 1.  */
void
size_substitution (preprocessor_state *state, const macro_def *definition,
                   macro_argument *arguments, uint32_t real, long *total,
                   long *map_size)
{
  const preprocessing_token *tokens = definition->replacement.tokens;
  *total = real;
  *map_size = real;
  for (uint32_t k = 0; k < real; k++)
    {
      const preprocessing_token &t = tokens[k];
      if (t.kind != TOKEN_MACRO_ARG)
        continue;
      macro_argument *a = &arguments[t.value.macro_arg.index - 1];
      *total += 2;
      *map_size += 2;
      if (t.flags & TF_HASH_OPERAND)
        {
          if (!a->stringified)
            a->stringified = spell_argument_as_string (
              state, a->first, a->first ? a->count : 0);
        }
      else if ((t.flags & TF_PASTE_WITH_NEXT)
               || (k && (tokens[k - 1].flags & TF_PASTE_WITH_NEXT)))
        *total += (long) a->count - 1;
      else
        {
          preexpand_argument (state, a);
          *total += (long) a->expanded_count - 1;
        }
    }
}

/* The end of a stringified __VA_OPT__ group: its tokens after START are
   pasted where flagged, then replaced by their string.  */
void
stringify_va_opt_group (substitution *out, long start,
                        const preprocessing_token *t)
{
  preprocessor_state *state = out->state;
  long first = start + 1;
  long count = out->size () - first;
  token_ptr *group = out->slot (first);
  long i = 0, j = 0;
  for (; i < count; i++, j++)
    {
      const preprocessing_token *token = group[i];
      if (token->flags & TF_PASTE_WITH_NEXT)
        {
          const preprocessing_token *rhs;
          do
            {
              if (i + 1 >= count)
                report_internal_assertion_failure ("libvesk/macro", __LINE__,
                                                   "replace_args");
              rhs = group[++i];
              if (!join_token_pair (state, state->expansion_point_location,
                                    &token, rhs))
                {
                  --i;
                  break;
                }
            }
          while (rhs->flags & TF_PASTE_WITH_NEXT);
        }
      group[j] = token;
    }
  for (; i > j; i--)
    out->remove_last ();
  const preprocessing_token *string
    = spell_argument_as_string (state, group, (uint32_t) j);
  for (; j > 0; j--)
    out->remove_last ();
  out->add (string, string->location, string->location, 0, false);
  if (t->flags & TF_PASTE_WITH_NEXT)
    retag_paste_flag (state, out->slot (out->size () - 1), t);
}

void
end_va_opt_group (substitution *out, long start, bool stringify,
                  const preprocessing_token *t, uint32_t index)
{
  preprocessor_state *state = out->state;
  if (stringify)
    {
      stringify_va_opt_group (out, start, t);
      return;
    }
  long last = out->size () - 1;
  if (start >= 0 && last == start
      && ((*out->slot (start))->flags & TF_PASTE_WITH_NEXT))
    retag_paste_flag (state, out->slot (start), &state->padding_template);
  if (t->flags & TF_PASTE_WITH_NEXT)
    {
      while (out->size () > start + 1
             && *out->slot (out->size () - 1) == &state->padding_template)
        out->remove_last ();
      if (out->size () > 0
          && (*out->slot (out->size () - 1))->kind != TOKEN_PADDING)
        retag_paste_flag (state, out->slot (out->size () - 1), t);
    }
  else
    out->add_padding (&state->padding_template, index);
}

void
warn_empty_argument (preprocessor_state *state, const ident_node *node,
                     const macro_def *definition, unsigned index)
{
  const preprocessor_settings &s = state->settings;
  bool system = definition->system_header || buffer_in_system_header (state);
  const char *name = node_name (node);
  if (s.pedantic && !s.c99_features && !system)
    {
      if (s.is_cxx)
        issue_pedwarn (state, WC_PEDANTIC,
                       "invoking macro %s argument %d: empty macro arguments "
                       "are undefined in ISO C++98",
                       name, (int) index);
      else if (s.compat_c90_warnings)
        issue_pedwarn (state,
                       s.compat_c90_warnings > 0 ? WC_C90_C99_COMPAT
                                                 : WC_PEDANTIC,
                       "invoking macro %s argument %d: empty macro arguments "
                       "are undefined in ISO C90",
                       name, (int) index);
    }
  else if (s.compat_c90_warnings > 0 && !s.is_cxx && !system)
    issue_warning (state, WC_C90_C99_COMPAT,
                   "invoking macro %s argument %d: empty macro arguments are "
                   "undefined in ISO C90",
                   name, (int) index);
}

} // namespace

void
replace_args (preprocessor_state *state, ident_node *node,
              macro_def *definition, macro_argument *arguments,
              location_id expansion_point)
{
  const preprocessing_token *tokens = definition->replacement.tokens;
  uint32_t real = macro_real_token_count (definition);
  long total, map_size;
  size_substitution (state, definition, arguments, real, &total, &map_size);
  if (total < 1)
    total = 1;
  if (!expansion_budget_allows (state, (size_t) total))
    {
      push_pointer_context (state, node, nullptr, nullptr, 0);
      return;
    }

  int level = state->settings.macro_expansion_tracking;
  substitution out = { state, nullptr, nullptr, -1 };
  if (level)
    {
      out.block = tracked_token_buffer (state, (size_t) total, &out.locations);
      if (line_map_set_open_expansion (
            state->location_maps, node, expansion_point,
            (uint32_t) (level == 1 ? map_size : total)))
        out.map_index = (long) state->location_maps->expansion.used - 1;
    }
  else
    out.block
      = context_block_get (state, (size_t) total * sizeof (token_ptr));

  va_opt_tracker tracker;
  va_opt_tracker_init (&tracker, state, definition->variadic,
                       &arguments[definition->param_count - 1]);
  long group_start = -1;
  uint32_t i = 0;
  bool padding_wanted
    = !state->directive_mode || state->pad_after_directive;

  for (uint32_t k = 0; k < real; k++)
    {
      const preprocessing_token *t = &tokens[k];
      bool after_paste = k && (tokens[k - 1].flags & TF_PASTE_WITH_NEXT);
      uint32_t map_index = level == 1 ? k : i;
      switch (va_opt_step (&tracker, t))
        {
        case VA_OPT_BEGIN:
          if (k && !after_paste)
            out.add_padding (new_padding_token (state, t), map_index);
          group_start = out.size () - 1;
          continue;
        case VA_OPT_END:
          {
            long start = group_start;
            group_start = -1;
            end_va_opt_group (&out, start, tracker.stringify, t, map_index);
            continue;
          }
        case VA_OPT_DROP:
        case VA_OPT_ERROR:
          continue;
        case VA_OPT_INCLUDE:
          break;
        }

      if (t->kind != TOKEN_MACRO_ARG)
        {
          out.add (t, t->location, t->location, map_index, true);
          i++;
          continue;
        }

      unsigned index = t->value.macro_arg.index;
      macro_argument *a = &arguments[index - 1];
      token_ptr *from = nullptr;
      const location_id *from_locations = nullptr;
      uint32_t count = 0;
      long retag = -1;
      if (t->flags & TF_HASH_OPERAND)
        {
          from = &a->stringified;
          count = 1;
        }
      else if (t->flags & TF_PASTE_WITH_NEXT)
        {
          from = a->first;
          count = a->first ? a->count : 0;
          from_locations = a->locations;
        }
      else if (after_paste)
        {
          from = a->first;
          count = a->first ? a->count : 0;
          from_locations = a->locations;
          if (out.size () > 0)
            {
              long last = out.size () - 1;
              if ((*out.slot (last))->kind == TOKEN_COMMA
                  && definition->variadic
                  && index == definition->param_count)
                {
                  if (!a->first)
                    out.remove_last ();
                  else
                    retag = last;
                }
              else if (count == 0)
                retag = last;
            }
        }
      else
        {
          preexpand_argument (state, a);
          from = a->expanded;
          count = a->expanded_count;
          from_locations = a->expanded_locations;
          if (group_start >= 0 && group_start == out.size () - 1)
            while (count && (*from)->kind == TOKEN_PADDING)
              {
                from++;
                if (from_locations)
                  from_locations++;
                count--;
              }
        }

      if (padding_wanted && k && !after_paste
          && (group_start < 0 || group_start != out.size () - 1))
        out.add_padding (new_padding_token (state, t), map_index);

      /* Nothing in this loop can move the set's maps.  */
      tokens_buff_add_tokens (out.block, out.locations, from, from_locations,
                              count, t->location, out.map (),
                              level == 1 ? k : i, level == 1);
      if ((t->flags & TF_PASTE_WITH_NEXT) && count)
        retag = out.size () - 1;
      if (!count)
        warn_empty_argument (state, node, definition, index);

      if (!state->directive_mode && !(t->flags & TF_PASTE_WITH_NEXT))
        out.add_padding (&state->padding_template, map_index);
      if (retag >= 0)
        retag_paste_flag (state, out.slot (retag), t);
      i += count;
    }

  line_map_set_close_expansion (state->location_maps, out.map ());
  token_ptr *first = out.base ();
  uint32_t size = (uint32_t) out.size ();
  if (level)
    push_tracked_context (state, node, out.block, out.locations, first, size);
  else
    push_pointer_context (state, node, out.block, first, size);
  macro_token_count += size;
}
