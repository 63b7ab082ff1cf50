/* The expanded-token stream: a stack of expansion contexts over the lexer,
   the step that turns a macro name into a pushed context, token pasting,
   the padding tokens that carry white space across expansions, virtual
   locations when expansion tracking is on, and stepping back.  */
#include "libvesk/macro.h"

#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/expanded-stream.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/kept-memory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>


/* A macro, not a helper, so that a failed check is raised by the function
   that made it and an internal error's backtrace starts there.  */
#define internal_failure(line, function) \
  report_internal_assertion_failure ("libvesk/macro", line, function)

namespace {

expansion_context *
push_context (preprocessor_state *state, uint32_t kind, void *owner,
              memory_block *buffer)
{
  expansion_context *context = state->current_context->next;
  if (context)
    {
      memory_reused (context, sizeof *context);
      expansion_context *spare = context->next;
      memset (static_cast<void *> (context), 0, sizeof *context);
      context->next = spare;
    }
  else
    {
      context = static_cast<expansion_context *> (
        calloc_or_exit (1, sizeof (expansion_context)));
      state->current_context->next = context;
    }
  context->previous = state->current_context;
  state->current_context = context;
  context->kind = kind;
  context->owner = owner;
  context->token_buffer = buffer;
  context->pushed_run = state->current_run;
  context->pushed_token = state->current_token;
  return context;
}

/* Pastes the token LHS, just taken from the innermost context, with the
   tokens after it, and pushes the result as a context of its own.  */
void
paste_all_tokens (preprocessor_state *state, const preprocessing_token *lhs)
{
  expansion_context *context = state->current_context;
  ident_node *macro = context_macro (context);
  if (!macro)
    internal_failure (__LINE__, "paste_all_tokens");
  location_id paste_location = state->expansion_point_location;
  tracked_macro_record *record = nullptr;
  if (context->kind == CONTEXT_TRACKED)
    {
      record = tracked_record (context);
      if (record && record->locations)
        paste_location = record->location_cursor[-1];
    }

  const preprocessing_token *rhs;
  do
    {
      if (context_exhausted (context))
        break;
      location_id ignored = 0;
      rhs = take_context_token (context, &ignored);
      if (rhs->kind == TOKEN_PADDING)
        {
          if (rhs->value.source)
            internal_failure (__LINE__, "paste_all_tokens");
          break;
        }
      if (!join_token_pair (state, paste_location, &lhs, rhs))
        {
          _cpp_backup_tokens (state, 1);
          break;
        }
    }
  while (rhs->flags & TF_PASTE_WITH_NEXT);

  if (lhs->flags & TF_PASTE_WITH_NEXT)
    {
      preprocessing_token *copy = insert_token_slot (state);
      *copy = *lhs;
      copy->flags &= ~TF_PASTE_WITH_NEXT;
      lhs = copy;
    }

  if (context->kind == CONTEXT_TRACKED)
    {
      location_id *locations;
      memory_block *buffer = tracked_token_buffer (state, 1, &locations);
      tokens_buff_add_token (buffer, locations, lhs, paste_location,
                             paste_location, nullptr, 0);
      push_tracked_context (state, record ? record->macro : nullptr, buffer,
                            locations,
                            reinterpret_cast<const preprocessing_token **> (
                              buffer->base),
                            1);
    }
  else
    enter_token_context (state, nullptr, lhs, 1);
}

/* A name whose macro is being expanded: a copy that never expands.  */
const preprocessing_token *
never_expand_copy (preprocessor_state *state,
                   const preprocessing_token *token)
{
  preprocessing_token *copy = insert_token_slot (state);
  *copy = *token;
  copy->flags |= TF_NEVER_EXPAND;
  return copy;
}

/* A conditional macro: the host says which node to expand, or null.  */
ident_node *
resolve_conditional_macro (preprocessor_state *state,
                           const preprocessing_token *token)
{
  if (!state->hooks.expand_conditional_macro)
    return nullptr;
  const preprocessing_token *next = peek_token_ahead (state, 0);
  bool white = next->kind == TOKEN_PADDING
               || (next->flags & TF_SPACE_BEFORE);
  ident_node *answer = state->hooks.expand_conditional_macro (state, token);
  if (!answer && white)
    {
      next = peek_token_ahead (state, 0);
      if (next->kind != TOKEN_PADDING && !(next->flags & TF_SPACE_BEFORE))
        enter_token_context (state, nullptr, new_padding_token (state, next),
                             1);
    }
  return answer;
}

/* Pushes the expansion of a macro without parameters.  */
void
push_object_like (preprocessor_state *state, ident_node *node,
                  macro_def *definition, location_id location)
{
  uint32_t count = macro_real_token_count (definition);
  if (!expansion_budget_allows (state, count))
    count = 0;
  const preprocessing_token *tokens = definition->replacement.tokens;
  if (state->settings.macro_expansion_tracking && count)
    {
      location_id *locations;
      memory_block *buffer = tracked_token_buffer (state, count, &locations);
      const expansion_map *map = line_map_set_open_expansion (
        state->location_maps, node, location, count);
      for (uint32_t i = 0; i < count; i++)
        {
          location_id location = tokens[i].location;
          if (map)
            location = expansion_map_record_token_call (map, i, location,
                                                        location);
          tokens_buff_add_token (buffer, locations, &tokens[i], location,
                                 location, nullptr, i);
        }
      line_map_set_close_expansion (state->location_maps, map);
      push_tracked_context (state, node, buffer, locations,
                            reinterpret_cast<const preprocessing_token **> (
                              buffer->base),
                            count);
    }
  else
    {
      expansion_context *context
        = push_context (state, CONTEXT_TOKENS, node, nullptr);
      context->cursor.token = tokens;
      context->limit.token = tokens + count;
    }
  macro_token_count += count;
}

/* Pragma lines met inside an argument list come out before the
   expansion, in the order they were read.  */
void
push_pragma_runs (preprocessor_state *state, memory_block *runs,
                  const preprocessing_token *name)
{
  if (!state->directive_mode)
    enter_token_context (state, nullptr, new_padding_token (state, name), 1);
  while (runs)
    {
      memory_block *next = runs->next;
      runs->next = nullptr;
      const preprocessing_token **first
        = reinterpret_cast<const preprocessing_token **> (runs->base);
      uint32_t count = (uint32_t) (reinterpret_cast<const preprocessing_token **> (
                                     runs->cursor)
                                   - first);
      push_pointer_context (state, nullptr, runs, first, count);
      if (!state->settings.macro_expansion_tracking)
        macro_token_count += count;
      runs = next;
    }
}

/* Reads the arguments of a function-like macro and pushes its expansion;
   false when no argument list followed or it was refused.  */
bool
expand_function_like (preprocessor_state *state, ident_node *node,
                      macro_def *definition, location_id location,
                      memory_block **pragma_runs)
{
  state->expansion_blocked++;
  keep_token_slots (state, 1);
  state->reading_macro_args = 1;
  unsigned argument_count = 0;
  macro_argument *arguments
    = collect_macro_arguments (state, node, pragma_runs, &argument_count);
  state->reading_macro_args = 0;
  state->expansion_blocked--;
  keep_token_slots (state, -1);
  if (!arguments)
    {
      if (state->settings.warn_traditional_diffs
          && !definition->system_header)
        issue_warning (state, WC_TRADITIONAL,
                       "function-like macro \"%s\" must be used with "
                       "arguments in traditional C",
                       node_name (node));
      if (*pragma_runs)
        pool_block_release (state, *pragma_runs);
      *pragma_runs = nullptr;
      return false;
    }
  if (definition->param_count > 0)
    replace_args (state, node, definition, arguments, location);
  free_macro_arguments (state, definition, arguments);
  return true;
}

/* A module directive's operand becomes a header name: "./" keeps a
   relative name from being taken for a module name.  */
const preprocessing_token *
module_header_name (preprocessor_state *state,
                    const preprocessing_token *result)
{
  state->angled_header_mode = 0;
  preprocessing_token *copy = insert_token_slot (state);
  *copy = *result;
  copy->kind = TOKEN_HEADER_NAME;
  bool search = state->header_unit_countdown == 0;
  set_slot_holder (state, &state->header_unit_countdown, 0);

  char *name = nullptr;
  const char *text = reinterpret_cast<const char *> (result->value.literal.text);
  if (result->kind == TOKEN_HEADER_NAME
      || (result->kind == TOKEN_STRING && text[0] != 'R'))
    name = strndup_or_exit (text + 1, result->value.literal.length - 2);
  else if (result->kind == TOKEN_LESS)
    name = read_header_name_tokens (state);
  if (!name)
    return result;

  const char *chosen = name;
  if (search)
    {
      chosen = probe_header_unit (state, name, result->kind != TOKEN_STRING,
                                  copy->location);
      if (!chosen)
        chosen = "";
    }
  bool prefix = chosen[0] && chosen[0] != '/'
                && !(chosen[0] == '.' && chosen[1] == '/');
  size_t length = strlen (chosen);
  unsigned char *out = scratch_reserve (state, length + 3);
  size_t written = 0;
  if (prefix)
    {
      memcpy (out, "./", 2);
      written = 2;
    }
  memcpy (out + written, chosen, length);
  written += length;
  out[written] = '\0';
  copy->value.literal.text = out;
  copy->value.literal.length = (uint32_t) written;
  free (name);
  return copy;
}

enum : uintptr_t
{
  /* The room stays this whatever a higher limit allows: each level of
     nesting keeps what the levels within it expanded to, and under
     expansion tracking their maps, so that time and memory grow with the
     square of the depth, and a driver that raises its stack limit would
     let an input nest deep enough to exhaust memory instead.  */
  EXPANSION_STACK_CAP = 6u << 20,
  /* Below the deepest check: one more level and a report.  */
  EXPANSION_STACK_SLACK = 256u << 10
};

/* The stack that expansions nested in arguments may take below the
   outermost one's frame: the limit, less what the arguments and
   the environment may take above the first frame (a quarter of the
   limit at most) and the slack; never 0.  */
uintptr_t
expansion_stack_room ()
{
  uintptr_t size = EXPANSION_STACK_CAP * 2;
  rlimit limit;
  if (getrlimit (RLIMIT_STACK, &limit) == 0
      && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size)
    size = (uintptr_t) limit.rlim_cur;
  uintptr_t reserved = size / 4 + EXPANSION_STACK_SLACK;
  uintptr_t room = size > reserved ? size - reserved : 1;
  return room < EXPANSION_STACK_CAP ? room : EXPANSION_STACK_CAP;
}

} // namespace

bool
stack_room_exhausted (preprocessor_state *state, const ident_node *node,
                      location_id location)
{
  if (!state->expansion_stack_room)
    {
      /* The floor was the outermost frame itself.  */
      uintptr_t top = state->expansion_floor;
      state->expansion_stack_room = expansion_stack_room ();
      state->expansion_floor = top - state->expansion_stack_room;
      if ((uintptr_t) __builtin_frame_address (0) >= state->expansion_floor)
        return false;
    }
  /* Fatal, since what stays unexpanded is not what the input means; once,
     since every name after it at that depth is refused too.  */
  if (!state->expansion_too_deep_reported)
    {
      state->expansion_too_deep_reported = true;
      issue_diagnostic_at_location (state, DL_FATAL, location,
                                    "macro \"%s\" nested too deeply in "
                                    "other macro expansions",
                                    node_name (node));
    }
  return true;
}

ident_node *
context_macro (const expansion_context *context)
{
  if (context->kind == CONTEXT_TRACKED)
    {
      const tracked_macro_record *record = tracked_record (context);
      return record ? record->macro : nullptr;
    }
  return static_cast<ident_node *> (context->owner);
}

const preprocessing_token *
new_padding_token (preprocessor_state *state,
                   const preprocessing_token *source)
{
  preprocessing_token *padding = insert_token_slot (state);
  padding->kind = TOKEN_PADDING;
  padding->flags = 0;
  padding->value.source = source;
  if (source)
    padding->location = source->location;
  return padding;
}

void
enter_token_context (preprocessor_state *state, ident_node *macro,
                     const preprocessing_token *first, uint32_t count)
{
  if (!macro)
    macro = context_macro (state->current_context);
  expansion_context *context
    = push_context (state, CONTEXT_TOKENS, macro, nullptr);
  context->cursor.token = first;
  context->limit.token = first + count;
}

void
push_tracked_context (preprocessor_state *state, ident_node *macro,
                      memory_block *buffer, location_id *locations,
                      const preprocessing_token **first, uint32_t count)
{
  if (!macro)
    macro = context_macro (state->current_context);
  expansion_context *context
    = push_context (state, CONTEXT_TRACKED, nullptr, buffer);
  tracked_macro_record *record = &context->tracked;
  record->macro = macro;
  record->locations = locations;
  record->location_cursor = locations;
  context->owner = record;
  context->cursor.pointer = first;
  context->limit.pointer = first + count;
}

void
push_pointer_context (preprocessor_state *state, ident_node *macro,
                      memory_block *buffer, const preprocessing_token **first,
                      uint32_t count)
{
  expansion_context *context
    = push_context (state, CONTEXT_POINTERS, macro, buffer);
  context->cursor.pointer = first;
  context->limit.pointer = first + count;
}

memory_block *
tracked_token_buffer (preprocessor_state *state, size_t count,
                      location_id **locations)
{
  size_t pointers = count * sizeof (const preprocessing_token *);
  memory_block *buffer
    = context_block_get (state, pointers + count * sizeof (location_id));
  *locations = reinterpret_cast<location_id *> (buffer->base + pointers);
  return buffer;
}

void
_cpp_pop_context (preprocessor_state *state)
{
  expansion_context *context = state->current_context;
  if (!context->previous)
    internal_failure (__LINE__, "_cpp_pop_context");
  ident_node *macro = context_macro (context);
  if (macro && context_macro (context->previous) != macro)
    macro->flags &= ~IDF_EXPANDING;
  if (context->token_buffer)
    context_block_release (state, context->token_buffer);
  state->current_context = context->previous;
  reclaim_context_slots (state, context);
  /* Only the link to the spares after it stays readable (see the memory
     map in utility/utility.h).  */
  static_assert (offsetof (expansion_context, next) == 0, "link first");
  memory_kept (&context->previous,
               sizeof *context - offsetof (expansion_context, previous));
}

bool
expansion_budget_allows (preprocessor_state *state, size_t count)
{
  size_t budget = state->settings.expansion_budget;
  if (!budget)
    return true;
  size_t cost = count ? count : 1;
  if (cost > budget - state->expansion_spent)
    {
      state->expansion_spent = budget;
      return false;
    }
  state->expansion_spent += cost;
  return true;
}

void
free_spare_contexts (expansion_context *first)
{
  while (first)
    {
      expansion_context *next = first->next;
      free (first);
      first = next;
    }
}

void
_cpp_backup_tokens (preprocessor_state *state, unsigned count)
{
  expansion_context *context = state->current_context;
  if (!context->previous)
    {
      backup_lexer_tokens (state, count);
      return;
    }
  if (count != 1)
    internal_failure (__LINE__, "_cpp_backup_tokens");
  switch (context->kind)
    {
    case CONTEXT_TOKENS:
      context->cursor.token--;
      break;
    case CONTEXT_POINTERS:
      context->cursor.pointer--;
      break;
    case CONTEXT_TRACKED:
      {
        tracked_macro_record *record = tracked_record (context);
        if (!record)
          internal_failure (__LINE__, "_cpp_backup_tokens");
        context->cursor.pointer--;
        if (record->locations)
          record->location_cursor--;
        break;
      }
    default:
      internal_failure (__LINE__, "_cpp_backup_tokens");
    }
}

bool
join_token_pair (preprocessor_state *state, location_id location,
                 const preprocessing_token **left,
                 const preprocessing_token *right)
{
  const preprocessing_token *lhs = *left;
  size_t room = token_spelling_length (lhs) + token_spelling_length (right)
                + 1 + BUFFER_PADDING;
  unsigned char *text = static_cast<unsigned char *> (malloc_or_exit (room));
  unsigned char *end = token_spell_into (state, lhs, text, true);
  size_t left_length = (size_t) (end - text);
  if (lhs->kind == TOKEN_DIV && right->kind != TOKEN_EQ)
    *end++ = ' ';
  unsigned char *right_start = end;
  if (right->kind != TOKEN_PADDING)
    end = token_spell_into (state, right, end, true);
  *end = '\n';

  open_buffer (state, text, (size_t) (end - text), true);
  prepare_logical_line (state);
  /* The lexer fills the slot at the current token and steps past it,
     which is where inserting the slot left the pointer.  */
  state->current_token = insert_token_slot (state);
  preprocessing_token *pasted = lex_token_from_buffer (state);
  /* An OTHER token from a left operand that was not one is a literal
     the lexer could not finish, such as an unterminated raw string.  */
  bool whole = state->current_buffer->cursor == state->current_buffer->limit
               && (pasted->kind != TOKEN_OTHER || lhs->kind == TOKEN_OTHER);
  leave_buffer (state);

  if (whole)
    {
      pasted->flags |= lhs->flags & (TF_SPACE_BEFORE | TF_FALLTHROUGH_BEFORE);
      *left = pasted;
      free (text);
      return true;
    }
  location_id pasted_location = pasted->location;
  *pasted = *lhs;
  pasted->location = pasted_location;
  pasted->flags &= ~TF_PASTE_WITH_NEXT;
  *left = pasted;
  if (state->settings.language != lang_asm)
    issue_diagnostic_with_line (state, DL_ERROR, location, 0,
                                "pasting \"%.*s\" and \"%.*s\" does not give "
                                "a valid preprocessing token",
                                (int) left_length, text,
                                (int) (end - right_start), right_start);
  free (text);
  return false;
}

int
begin_macro_expansion (preprocessor_state *state, ident_node *node,
                       const preprocessing_token *name, location_id location)
{
  /* The expansion that serves the caller's own request is the outermost,
     and so is the first of all, which no floor bounds yet; the floor it
     sets also bounds the expansions of directives read before the next
     one.  Traditional mode sets its floor for each line.  */
  if (state->fetch_depth > 1 && state->expansion_floor)
    {
      if (expansion_too_deep (state, node, location))
        return 0;
    }
  else if (!state->settings.traditional_mode)
    set_expansion_floor (state);
  state->guard_candidate_open = false;
  state->angled_header_mode = 0;
  set_slot_holder (state, &state->about_to_expand, 1);

  if (node_type (node) == NODE_BUILTIN_MACRO)
    {
      set_slot_holder (state, &state->about_to_expand, 0);
      const ident_node *first = state->first_expanding_macro;
      location_id expansion
        = first && macro_is_function_like (first)
              && state->settings.macro_expansion_tracking
            ? location
            : state->expansion_point_location;
      return expand_builtin_macro (state, node, location, expansion);
    }

  macro_def *definition = node->value.macro;
  memory_block *pragma_runs = nullptr;
  if (definition->function_like
      && !expand_function_like (state, node, definition, location,
                                &pragma_runs))
    {
      set_slot_holder (state, &state->about_to_expand, 0);
      return 0;
    }

  node->flags |= IDF_EXPANDING;
  if (!(node->flags & IDF_MACRO_USED))
    _cpp_notify_macro_use (state, node, location);
  if (state->hooks.on_macro_tested)
    state->hooks.on_macro_tested (state, location, node);
  definition->used = 1;

  if (definition->param_count == 0)
    push_object_like (state, node, definition, location);

  set_slot_holder (state, &state->about_to_expand, 0);
  if (pragma_runs)
    {
      push_pragma_runs (state, pragma_runs, name);
      return 2;
    }
  return 1;
}

/* next_stream_token applies the pass-through rule of
   libvesk/expanded-stream.h, which the argument gatherer's shortcuts
   share.  */
namespace {

const preprocessing_token *
next_stream_token (preprocessor_state *state, location_id *location)
{
  unsigned char saved_about_to_expand = state->about_to_expand;
  const preprocessing_token *result;
  location_id virtual_location = 0;

  /* Traditional mode reads lines as text (trad_fetch_line); its tokens
     exist only in a directive line or a text the scanner has laid over
     the buffer, and its macros hold text the token expander cannot
     walk.  */
  if (state->settings.traditional_mode && !state->directive_mode
      && !state->overlaid_buffer)
    report_internal_assertion_failure ("libvesk/macro", __LINE__,
                                       "next_pasted_token");

  for (;;)
    {
      expansion_context *context = state->current_context;
      virtual_location = 0;
      if (!context->previous)
        {
          result = _cpp_lex_token (state);
          virtual_location = result->location;
        }
      else if (!context_exhausted (context))
        {
          result = take_context_token (context, &virtual_location);
          if (result->flags & TF_PASTE_WITH_NEXT)
            {
              paste_all_tokens (state, result);
              if (state->directive_mode)
                continue;
              result = new_padding_token (state, result);
              break;
            }
        }
      else
        {
          bool quiet = context->quiet_end;
          if (context->owner && !quiet)
            expanded_macro_count++;
          _cpp_pop_context (state);
          if (state->directive_mode || quiet)
            continue;
          result = &state->padding_template;
          break;
        }

      if (stream_skips_token (state, result))
        continue;
      if (result->kind != TOKEN_NAME || !stream_acts_on_name (state, result))
        break;
      ident_node *node = result->value.identifier.node;
      if (node_type (node) == NODE_USER_MACRO && !node->value.macro
          && !(node->flags & IDF_MACRO_USED)
          && !macro_fetch_deferred (state, node, result->location))
        break;
      if (node->flags & IDF_EXPANDING)
        {
          result = never_expand_copy (state, result);
          break;
        }
      if (!state->about_to_expand && !context_macro (state->current_context))
        {
          state->expansion_point_location
            = virtual_location ? virtual_location : result->location;
          state->first_expanding_macro = node;
        }
      if (state->expansion_blocked)
        break;
      if (node->flags & IDF_CONDITIONAL_EXPANSION)
        {
          node = resolve_conditional_macro (state, result);
          if (!node)
            break;
        }
      int begun = begin_macro_expansion (
        state, node, result,
        virtual_location ? virtual_location : result->location);
      if (!begun)
        break;
      if (state->directive_mode || begun == 2)
        continue;
      result = new_padding_token (state, result);
      break;
    }

  if (location)
    {
      location_id where
        = stream_token_location (state, virtual_location, result);
      if (state->settings.traditional_mode && state->directive_mode)
        where = state->directive_location;
      *location = where;
    }
  set_slot_holder (state, &state->about_to_expand, saved_about_to_expand);
  if (counting_header_unit_tokens (state) && result->kind != TOKEN_PADDING
      && result->kind != TOKEN_COMMENT)
    {
      set_slot_holder (state, &state->header_unit_countdown,
                       state->header_unit_countdown - 1u);
      if (!(state->header_unit_countdown & 0xf))
        result = module_header_name (state, result);
    }
  return result;
}

} // namespace

/* The depth tells the caller's own requests from those made while one is
   served (arguments, their expansion, operands of built-in macros), so that
   only what the caller was handed counts as held.  Serving the caller's
   own request drops the state's idle pin on the token slots; a request
   made while one is served takes one.  */
const preprocessing_token *
next_pasted_token (preprocessor_state *state, location_id *location)
{
  state->slot_pins += state->fetch_depth++ ? 1 : -1;
  const preprocessing_token *result = next_stream_token (state, location);
  note_tokens_handed_out (state, result);
  state->slot_pins += --state->fetch_depth ? -1 : 1;
  return result;
}

const preprocessing_token *
next_expanded_token (preprocessor_state *state)
{
  return next_pasted_token (state, nullptr);
}

const preprocessing_token *
next_expanded_token_at (preprocessor_state *state, location_id *location)
{
  return next_pasted_token (state, location);
}

void
scan_without_output (preprocessor_state *state)
{
  state->current_buffer->return_at_eof = true;
  state->output_discarded++;
  state->expansion_blocked++;
  if (state->settings.traditional_mode)
    {
      while (trad_fetch_line (state))
        ;
    }
  else
    while (next_expanded_token (state)->kind != TOKEN_EOF)
      ;
  state->output_discarded--;
  state->expansion_blocked--;
}

bool
in_system_or_builtin_macro (preprocessor_state *state)
{
  ident_node *macro = context_macro (state->current_context);
  if (!macro)
    return false;
  if (node_type (macro) == NODE_BUILTIN_MACRO)
    return true;
  return node_type (macro) == NODE_USER_MACRO && macro->value.macro
         && macro->value.macro->system_header;
}

void
enter_text_context (preprocessor_state *state, ident_node *macro,
                    const unsigned char *text, size_t length,
                    memory_block *storage)
{
  expansion_context *context
    = push_context (state, CONTEXT_TOKENS, macro, storage);
  context->cursor.text = text;
  context->limit.text = text + length;
  if (macro)
    macro->flags |= IDF_EXPANDING;
}
