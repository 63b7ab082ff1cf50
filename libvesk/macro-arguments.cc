/* Function-like macro invocation: finding the argument list, gathering
   and counting the arguments, and substituting them into the replacement
   list (expanded, stringified, or raw beside '##'), with __VA_OPT__
   groups resolved and padding placed so white space survives.  */
#include "libvesk/macro.h"

#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

enum
{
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

bool
tracking (const preprocessor_state *state)
{
  return state->settings.macro_expansion_tracking != 0;
}

/* Whether the stream, asked for the next token, would only pass the
   innermost context's tokens on: it does more at the top level, in
   traditional mode and while a header unit's import is being read.  */
inline bool
stream_passes_tokens_on (const preprocessor_state *state)
{
  return state->fetch_depth && !state->settings.traditional_mode
         && !(state->header_unit_countdown && !state->reading_macro_args);
}

/* Whether NAME is a macro name the stream has more to do with than pass
   on: expansion is not blocked for an invocation's arguments, or the
   macro is being expanded already or has lost its definition.  */
inline bool
stream_acts_on_name (const preprocessor_state *state,
                     const preprocessing_token *name)
{
  if (name->flags & TF_NEVER_EXPAND)
    return false;
  const ident_node *node = name->value.identifier.node;
  return node_is_macro_p (node)
         && (!state->expansion_blocked || !state->about_to_expand
             || (node->flags & IDF_EXPANDING)
             || (node_type (node) == NODE_USER_MACRO && !node->value.macro));
}

/* The next token of the innermost expansion context when the stream
   would hand it over untouched, read the way the stream reads it; null
   when the stream must serve the read: the context is the lexer's or is
   exhausted, the token starts a paste, or it is a macro name the stream
   has more to do with than pass on while expansion is blocked.  Nearly
   every token of an argument list comes this way, at a fraction of the
   cost of the whole stream.  */
inline token_ptr
take_untouched_token (preprocessor_state *state, location_id *location)
{
  expansion_context *context = state->current_context;
  if (!context->previous || !stream_passes_tokens_on (state))
    return nullptr;
  token_ptr token;
  switch (context->kind)
    {
    case CONTEXT_TOKENS:
      if (context->cursor.token >= context->limit.token)
        return nullptr;
      token = context->cursor.token;
      break;
    case CONTEXT_POINTERS:
    case CONTEXT_TRACKED:
      if (context->cursor.pointer >= context->limit.pointer)
        return nullptr;
      token = *context->cursor.pointer;
      break;
    default:
      return nullptr;
    }
  if (token->flags & TF_PASTE_WITH_NEXT)
    return nullptr;
  if (token->kind == TOKEN_COMMENT && state->directive_mode)
    return nullptr;
  if (token->kind == TOKEN_NAME && stream_acts_on_name (state, token))
    return nullptr;
  location_id virtual_location = 0;
  if (context->kind == CONTEXT_TOKENS)
    context->cursor.token++;
  else
    {
      if (context->kind == CONTEXT_TRACKED)
        {
          tracked_macro_record *record
            = static_cast<tracked_macro_record *> (context->owner);
          if (record && record->locations)
            virtual_location = *record->location_cursor++;
        }
      context->cursor.pointer++;
    }
  location_id where = virtual_location ? virtual_location : token->location;
  if (!tracking (state) && context_macro (context))
    where = state->expansion_point_location;
  *location = where;
  return token;
}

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

/* Arguments that share the arrays of the context they are read from.
   Sharing lasts while every token of every argument so far came straight
   from that one context, in order; before a read that could leave the
   context, or when a token did not come straight from it, the arguments
   are copied into the invocation's blocks and the invocation goes on as
   one that never shared.  */
struct argument_sharing
{
  /* Null once the arguments are copies.  */
  expansion_context *context;
  /* The pointer, and under tracking the location, the next read takes
     when it comes straight from the context.  */
  token_ptr *slot;
  location_id *location_slot;
};

/* Whether the next token read from CONTEXT comes from arrays that an
   argument can share: under tracking its locations must be there too.  */
bool
shareable_context (const preprocessor_state *state,
                   const expansion_context *context)
{
  uint32_t kind = tracking (state) ? CONTEXT_TRACKED : CONTEXT_POINTERS;
  if (!context->previous || context->kind != kind
      || context->cursor.pointer >= context->limit.pointer)
    return false;
  return kind == CONTEXT_POINTERS
         || (context->owner == &context->tracked && context->tracked.locations);
}

/* Notes where the next read would take its token from, or stops sharing
   when it could come from elsewhere.  */
bool
still_sharing (preprocessor_state *state, argument_sharing *sharing)
{
  expansion_context *context = state->current_context;
  if (context != sharing->context || !shareable_context (state, context))
    return false;
  sharing->slot = context->cursor.pointer;
  sharing->location_slot
    = context->kind == CONTEXT_TRACKED ? context->tracked.location_cursor
                                       : nullptr;
  return true;
}

/* Whether TOKEN, just read at LOCATION, is the one the sharing noted.  */
bool
came_straight (const preprocessor_state *state,
               const argument_sharing *sharing,
               const preprocessing_token *token, location_id location)
{
  const expansion_context *context = sharing->context;
  if (!context || state->current_context != context
      || context->cursor.pointer != sharing->slot + 1
      || token != *sharing->slot)
    return false;
  return !sharing->location_slot
         || (context->tracked.location_cursor == sharing->location_slot + 1
             && location == *sharing->location_slot);
}

/* Copies the shared arguments from FIRST up to CURRENT (which is still
   being gathered) into the blocks, in order, and ends the sharing; the
   capacity of CURRENT's location array is returned.  */
uint32_t
copy_shared_arguments (preprocessor_state *state, memory_block **tail,
                       macro_argument *first, macro_argument *current,
                       argument_sharing *sharing)
{
  sharing->context = nullptr;
  uint32_t capacity = 0;
  for (macro_argument *argument = first; argument <= current; argument++)
    {
      if (!argument->shared)
        continue;
      token_ptr *tokens = argument->first;
      const location_id *locations = argument->locations;
      argument->shared = false;
      argument->first = reinterpret_cast<token_ptr *> ((*tail)->cursor);
      make_argument_room (state, tail, argument);
      if (argument->count)
        memcpy (argument->first, tokens, argument->count * sizeof (token_ptr));
      argument->locations = nullptr;
      if (tracking (state))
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

/* Adds to ARGUMENT, which shares the arrays of the innermost context, the
   run of tokens there that the gathering loop would take one at a time:
   each one the stream would hand over untouched, at the location the
   context holds for it, and neither ending the argument nor needing the
   loop's other cases; padding before the argument's first token is passed
   over as the loop passes over it.  DEPTH is the parenthesis depth within
   the argument; COMMA_ENDS whether a comma at depth 0 ends it.  */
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
      if (token->flags & TF_PASTE_WITH_NEXT)
        break;
      if (!argument->count && token->kind == TOKEN_PADDING)
        continue;
      if (locations && !locations[cursor - from] && token->location)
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
      else if (token->kind == TOKEN_NAME)
        {
          if (stream_acts_on_name (state, token))
            break;
        }
      else if (token->kind == TOKEN_EOF || token->kind == TOKEN_PRAGMA
               || (token->kind == TOKEN_HASH
                   && (token->flags & TF_LINE_START))
               || (token->kind == TOKEN_COMMENT && state->directive_mode))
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

macro_argument *
collect_macro_arguments (preprocessor_state *state, ident_node *node,
                         memory_block **pragma_runs, unsigned *argument_count)
{
  if (!find_open_paren (state))
    return nullptr;
  state->reading_macro_args = 2;

  macro_def *definition = node->value.macro;
  unsigned n = definition->param_count ? definition->param_count : 1;
  size_t records = n * sizeof (macro_argument);
  /* The block's descriptor is kept just before the records so that
     freeing needs only the records.  */
  size_t header = sizeof (memory_block *);
  memory_block *base = pool_block_get (
    state, header + records + n * ARGUMENT_START_TOKENS * sizeof (token_ptr));
  *reinterpret_cast<memory_block **> (base->base) = base;
  macro_argument *arguments
    = reinterpret_cast<macro_argument *> (base->base + header);
  memset (arguments, 0, records);
  base->cursor += header + records;
  memory_block *tail = base;

  unsigned argc = 0;
  const preprocessing_token *token;
  macro_argument *argument = arguments;
  argument_sharing sharing = {};
  if (shareable_context (state, state->current_context))
    sharing.context = state->current_context;
  do
    {
      unsigned depth = 0;
      argc++;
      if (!argument->shared)
        free (argument->locations);
      argument->locations = nullptr;
      argument->shared = sharing.context != nullptr;
      argument->first = reinterpret_cast<token_ptr *> (tail->cursor);
      argument->count = 0;
      uint32_t location_capacity = 0;
      if (tracking (state) && !argument->shared)
        {
          location_capacity = ARGUMENT_START_TOKENS;
          argument->locations = static_cast<location_id *> (
            malloc_or_exit (location_capacity * sizeof (location_id)));
        }
      location_id location = 0;
      for (;;)
        {
          if (argument->shared)
            skim_shared_run (state, &sharing, argument, &depth,
                             !(definition->variadic
                               && argc == definition->param_count));
          if (sharing.context && !still_sharing (state, &sharing))
            location_capacity = copy_shared_arguments (
              state, &tail, arguments, argument, &sharing);
          if (!argument->shared)
            {
              make_argument_room (state, &tail, argument);
              if (tracking (state))
                grow_argument_locations (argument, &location_capacity);
            }
          /* The argument list is read while another request of the stream
             is served, so a token taken straight from the context is what
             the stream would give and is handed out to no caller.  */
          token = take_untouched_token (state, &location);
          bool untouched = token != nullptr;
          if (!untouched)
            token = next_pasted_token (state, &location);
          if (token->kind == TOKEN_PADDING)
            {
              if (argument->count == 0)
                continue;
            }
          else if (token->kind == TOKEN_OPEN_PAREN)
            depth++;
          else if (token->kind == TOKEN_CLOSE_PAREN)
            {
              if (depth-- == 0)
                break;
            }
          else if (token->kind == TOKEN_COMMA)
            {
              if (depth == 0
                  && !(definition->variadic
                       && argc == definition->param_count))
                break;
            }
          else if (token->kind == TOKEN_EOF
                   || (token->kind == TOKEN_HASH
                       && (token->flags & TF_LINE_START)))
            break;
          else if (token->kind == TOKEN_PRAGMA
                   && !(token->flags & TF_FROM_PRAGMA_OPERATOR))
            {
              if (!take_pragma_line (state, token, pragma_runs))
                {
                  token = &state->eof_template;
                  break;
                }
              continue;
            }
          if (argument->shared)
            {
              /* A sharing that lasted to this read took its token from
                 the shared context's cursor.  */
              if ((untouched ? !sharing.location_slot
                                 || location == *sharing.location_slot
                             : came_straight (state, &sharing, token,
                                              location))
                  && (argument->count == 0
                      || sharing.slot == argument->first + argument->count))
                {
                  if (argument->count == 0)
                    {
                      argument->first = sharing.slot;
                      argument->locations = sharing.location_slot;
                    }
                  argument->count++;
                  continue;
                }
              location_capacity = copy_shared_arguments (
                state, &tail, arguments, argument, &sharing);
            }
          if (argument->locations)
            argument->locations[argument->count] = location;
          argument->first[argument->count++] = token;
        }

      while (argument->count
             && argument->first[argument->count - 1]->kind == TOKEN_PADDING)
        argument->count--;
      if (argc <= n)
        {
          if (!argument->shared)
            tail->cursor = reinterpret_cast<unsigned char *> (
              argument->first + argument->count + 1);
          if (argc < n)
            argument++;
        }
    }
  while (token->kind != TOKEN_CLOSE_PAREN && token->kind != TOKEN_EOF
         && !(token->kind == TOKEN_HASH && (token->flags & TF_LINE_START)));

  bool refused = false;
  if (token->kind == TOKEN_EOF
      || (token->kind == TOKEN_HASH && (token->flags & TF_LINE_START)))
    {
      if (token == &state->eof_template)
        _cpp_backup_tokens (state, 1);
      issue_diagnostic (state, DL_ERROR,
                        "unterminated argument list invoking macro \"%s\"",
                        node_name (node));
      refused = true;
    }
  else
    {
      if (argc == 1 && definition->param_count == 0 && arguments[0].count == 0)
        argc = 0;
      refused = !check_argument_count (state, definition, node, argc);
    }
  if (refused)
    {
      free_macro_arguments (state, definition, arguments);
      return nullptr;
    }
  if (definition->variadic
      && (argc < definition->param_count
          || (argc == 1 && arguments[0].count == 0
              && !state->settings.strict_iso)))
    arguments[definition->param_count - 1].first = nullptr;
  for (unsigned i = 0; i < n; i++)
    arguments[i].room = tail;
  *argument_count = argc;
  return arguments;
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
      if (!arguments[i].expanded_in_block)
        free (arguments[i].expanded);
      if (!arguments[i].shared)
        free (arguments[i].locations);
    }
  pool_block_release (state, reinterpret_cast<memory_block **> (arguments)[-1]);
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
  uint32_t count = argument->expanded_count;
  if (argument->expanded)
    memcpy (tokens, argument->expanded, count * sizeof (token_ptr));
  if (argument->expanded_locations)
    memcpy (locations, argument->expanded_locations,
            count * sizeof (location_id));
  if (!argument->expanded_in_block)
    free (argument->expanded);
  argument->expanded = tokens;
  argument->expanded_in_block = in_block;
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
  bool tracked = tracking (state);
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
      /* Only a variadic macro can hold __VA_OPT__.  */
      switch (tracker.variadic ? va_opt_step (&tracker, t) : VA_OPT_INCLUDE)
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
      const expansion_map *map = out.map ();
      for (uint32_t j = 0; j < count; j++)
        {
          location_id location = level && from_locations
                                    ? from_locations[j]
                                    : from[j]->location;
          tokens_buff_add_token (out.block, out.locations, from[j], location,
                                 t->location, map, level == 1 ? k : i + j);
        }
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
