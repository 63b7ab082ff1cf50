/* Macros: the definition record and its parser, the expanded-token stream
   with its contexts, function-like invocation with argument substitution,
   and the built-in macros.  The directives, the #if evaluator and the host
   read tokens only through next_expanded_token and its relatives.  */
#ifndef TAV_LIBVESK_MACRO_H
#define TAV_LIBVESK_MACRO_H

#include "libvesk/internal.h"
#include "locations/line-map.h"
#include "utility/assert-handler.h"

#include <cstddef>
#include <cstdint>

struct expansion_map;

enum macro_kind : uint8_t
{
  MACRO_KIND_ISO = 0,
  MACRO_KIND_ASSERTION = 1,
  MACRO_KIND_TRADITIONAL = 2
};

struct macro_def
{
  union
  {
    ident_node **params;
    /* Assertion answers link to the next answer of their predicate.  */
    macro_def *next_answer;
  } first;
  location_id line;
  uint32_t count;
  uint16_t param_count;
  uint8_t lazy;
  uint8_t kind : 2;
  uint8_t function_like : 1;
  uint8_t variadic : 1;
  uint8_t system_header : 1;
  uint8_t used : 1;
  uint8_t extra_pastes : 1;
  union
  {
    preprocessing_token tokens[1];
    const unsigned char *text;
  } replacement;
};

/* The most parameters that param_count can hold; a longer list is
   refused.  */
enum
{
  MACRO_PARAMETER_LIMIT = UINT16_MAX
};

/* Bytes of a record holding COUNT tokens.  */
inline size_t
macro_def_size (uint32_t count)
{
  return offsetof (macro_def, replacement)
         + (count ? count : 1) * sizeof (preprocessing_token);
}

/* The replacement tokens without the surplus '##' moved behind them.  */
uint32_t macro_real_token_count (const macro_def *definition);

/* Who owns the token pointers and locations an argument was gathered
   into, which says what freeing the invocation's arguments gives back.  */
enum class gathered_tokens_owner : uint8_t
{
  /* The invocation: the pointers are in its blocks, the locations on the
     heap.  */
  invocation,
  /* The context the tokens were read from, which outlives the invocation:
     the pointers and locations are a run of its arrays.  */
  context
};

/* One argument of a function-like macro invocation.  */
struct macro_argument
{
  const preprocessing_token **first;
  const preprocessing_token **expanded;
  const preprocessing_token *stringified;
  uint32_t count;
  uint32_t expanded_count;
  location_id *locations;
  location_id *expanded_locations;
  gathered_tokens_owner owner;
  /* The last block of the invocation's arguments: EXPANDED is carved from
     it when it fits, and then goes back to the pool with it.  */
  memory_block *room;
};

/* The __VA_OPT__ recogniser.  */
enum va_opt_result
{
  VA_OPT_ERROR = 0,
  VA_OPT_DROP = 1,
  VA_OPT_INCLUDE = 2,
  VA_OPT_BEGIN = 3,
  VA_OPT_END = 4
};

struct va_opt_tracker
{
  preprocessor_state *state;
  macro_argument *argument;
  bool variadic;
  bool last_was_paste;
  bool stringify;
  int state_number;
  location_id paste_location;
  location_id va_opt_location;
  va_opt_result decision;
};

/* Definitions.  */
bool macro_parse_definition (preprocessor_state *state, ident_node *node,
                             location_id location);
macro_def *macro_def_init (preprocessor_state *state, int kind,
                           void *storage);
bool macro_save_parameter (preprocessor_state *state, unsigned index,
                           ident_node *node, ident_node *spelling);
void macro_restore_parameters (preprocessor_state *state, unsigned count);
bool macro_defs_differ (const macro_def *a, const macro_def *b);
void macro_clear_definition (ident_node *node);
void macro_define_lazily (preprocessor_state *state, ident_node *node,
                          unsigned n);
macro_def *macro_fetch_deferred (preprocessor_state *state, ident_node *node,
                                 location_id location);
bool _cpp_notify_macro_use (preprocessor_state *state, ident_node *node,
                            location_id location);
int report_unused_macro (preprocessor_state *state, ident_node *node,
                         void *unused);
void mark_macro_definition_used (ident_node *node);
const unsigned char *macro_as_text (preprocessor_state *state,
                                    const ident_node *node,
                                    const macro_def *definition);
const unsigned char *definition_of_macro_node (preprocessor_state *state,
                                               ident_node *node);
void va_opt_tracker_init (va_opt_tracker *tracker,
                          preprocessor_state *state, bool variadic,
                          macro_argument *argument);
va_opt_result va_opt_step_in_group (va_opt_tracker *tracker,
                                    const preprocessing_token *token);
/* What to do with TOKEN, the next token of a replacement list, as to
   __VA_OPT__; outside a group only the name itself counts, and that
   test is in the header because a substitution asks for every token.  */
inline va_opt_result
va_opt_step (va_opt_tracker *tracker, const preprocessing_token *token)
{
  if (!tracker->variadic
      || (tracker->state_number == 0
          && (token->kind != TOKEN_NAME
              || token->value.identifier.node
                   != tracker->state->node_va_opt)))
    return VA_OPT_INCLUDE;
  return va_opt_step_in_group (tracker, token);
}
bool va_opt_complete (va_opt_tracker *tracker);

/* Traditional mode's own definition parser and comparison; the
   traditional stage provides them.  */
macro_def *trad_parse_definition (preprocessor_state *state,
                                  ident_node *node);
bool trad_definitions_differ (const macro_def *a, const macro_def *b);
/* The replacement of a traditional macro with its parameter names put
   back: its length, and the text written at DESTINATION (returns the end).  */
size_t trad_replacement_size (const macro_def *macro);
unsigned char *trad_emit_replacement (const macro_def *macro,
                                      unsigned char *destination);
bool trad_fetch_line (preprocessor_state *state);
bool trad_expand_line (preprocessor_state *state, macro_def *defining,
                       bool continuing);
void trad_overlay_text (preprocessor_state *state, const unsigned char *text,
                        size_t length);
void trad_restore_buffer (preprocessor_state *state);
/* Starts the source line after a directive line that ended just before
   AFTER.  */
void trad_next_source_line (preprocessor_state *state,
                            const unsigned char *after);
/* A directive line is scanned without passing its line notes: each splice
   in the line that ends just before the buffer's cursor still starts a
   source line of its own.  */
void trad_pass_line_notes (preprocessor_state *state);
/* Passes over whatever a #define left of its line.  */
void trad_finish_definition_line (preprocessor_state *state);
/* Closes the block of the definition being parsed at the output cursor;
   ARGUMENT_INDEX names the parameter that follows it (0 ends the list).  */
void trad_save_replacement_block (preprocessor_state *state, macro_def *macro,
                                  unsigned argument_index);
/* A text context of traditional mode: LENGTH bytes ending in '\n';
   STORAGE (may be null) is released with the context.  */
void enter_text_context (preprocessor_state *state, ident_node *macro,
                         const unsigned char *text, size_t length,
                         memory_block *storage);

/* The expanded-token stream.  */
const preprocessing_token *next_expanded_token (preprocessor_state *state);
const preprocessing_token *next_expanded_token_at (preprocessor_state *state,
                                                   location_id *location);
const preprocessing_token *next_pasted_token (preprocessor_state *state,
                                              location_id *location);
int begin_macro_expansion (preprocessor_state *state, ident_node *node,
                           const preprocessing_token *name,
                           location_id location);
void enter_token_context (preprocessor_state *state, ident_node *macro,
                          const preprocessing_token *first, uint32_t count);
void push_tracked_context (preprocessor_state *state, ident_node *macro,
                           memory_block *buffer, location_id *locations,
                           const preprocessing_token **first, uint32_t count);
void push_pointer_context (preprocessor_state *state, ident_node *macro,
                           memory_block *buffer,
                           const preprocessing_token **first, uint32_t count);
void _cpp_pop_context (preprocessor_state *state);
/* Expansions nested in arguments and operands recurse.  The stack they
   may take is measured down from the frame of the outermost expansion (in
   traditional mode, of the line being read); what they hold besides their
   frames raises the floor.  The frame address measures it, not a local's,
   which AddressSanitizer may place on a heap of its own.  */
inline __attribute__ ((always_inline)) void
set_expansion_floor (preprocessor_state *state)
{
  state->expansion_floor
    = (uintptr_t) __builtin_frame_address (0) - state->expansion_stack_room;
}
bool stack_room_exhausted (preprocessor_state *state, const ident_node *node,
                           location_id location);
/* Whether the expansion of NODE at LOCATION, nested in others, is refused
   as the stack runs short; the first refusal is reported as fatal.  */
inline __attribute__ ((always_inline)) bool
expansion_too_deep (preprocessor_state *state, const ident_node *node,
                    location_id location)
{
  return (uintptr_t) __builtin_frame_address (0) < state->expansion_floor
         && stack_room_exhausted (state, node, location);
}
/* Charges an expansion that produces COUNT tokens (bytes of text in
   traditional mode) to the host's expansion budget; false when the budget
   cannot pay for it, and then for nothing after it.  */
bool expansion_budget_allows (preprocessor_state *state, size_t count);
/* Frees FIRST and the popped contexts kept after it.  */
void free_spare_contexts (expansion_context *first);

/* Runs BODY on a base context of its own, leaving every context of the
   expansion in progress as it stands (traditional mode's innermost one
   may be a macro's text, which the token reader would take for tokens);
   whatever BODY pushed is popped and freed after it.  */
template <typename Body>
void
run_in_base_context (preprocessor_state *state, Body body)
{
  expansion_context *innermost = state->current_context;
  expansion_context *base = &state->outermost_context;
  expansion_context saved = *base;
  state->current_context = base;
  base->next = nullptr;
  body ();
  while (state->current_context != base)
    _cpp_pop_context (state);
  free_spare_contexts (base->next);
  *base = saved;
  state->current_context = innermost;
}
void _cpp_backup_tokens (preprocessor_state *state, unsigned count);
/* A token buffer with room for COUNT token pointers followed by their
   COUNT locations, which go back with the buffer when its context is
   popped: a tracked expansion takes one block instead of a block and an
   allocation of its own.  */
memory_block *tracked_token_buffer (preprocessor_state *state, size_t count,
                                    location_id **locations);
/* Appends TOKEN to BUFFER and, when LOCATIONS is given, its location:
   under MAP, the virtual location of entry INDEX, which records LOCATION
   and DEFINITION.  In the header because a substitution calls it for
   every token it writes.  */
inline const preprocessing_token **
tokens_buff_add_token (memory_block *buffer, location_id *locations,
                       const preprocessing_token *token, location_id location,
                       location_id definition, const expansion_map *map,
                       uint32_t index)
{
  const preprocessing_token **front
    = reinterpret_cast<const preprocessing_token **> (buffer->cursor);
  if (reinterpret_cast<unsigned char *> (front + 1) > buffer->limit)
    report_internal_assertion_failure ("libvesk/macro", __LINE__,
                                       "tokens_buff_add_token");
  if (locations)
    {
      if (map)
        location = expansion_map_record_token (map, index, location,
                                               definition);
      locations[front - reinterpret_cast<const preprocessing_token **> (
                          buffer->base)]
        = location;
    }
  *front++ = token;
  buffer->cursor = reinterpret_cast<unsigned char *> (front);
  return front;
}
/* Appends the COUNT tokens at FROM to BUFFER as tokens_buff_add_token
   would one by one, with FROM_LOCATIONS as their locations or, without
   them, each token's own; entry INDEX + j under MAP records the j-th, or
   entry INDEX records them all when SAME_INDEX.  */
inline void
tokens_buff_add_tokens (memory_block *buffer, location_id *locations,
                        const preprocessing_token *const *from,
                        const location_id *from_locations, uint32_t count,
                        location_id definition, const expansion_map *map,
                        uint32_t index, bool same_index)
{
  const preprocessing_token **front
    = reinterpret_cast<const preprocessing_token **> (buffer->cursor);
  if (count > static_cast<size_t> (buffer->limit - buffer->cursor)
                / sizeof (const preprocessing_token *))
    report_internal_assertion_failure ("libvesk/macro", __LINE__,
                                       "tokens_buff_add_tokens");
  buffer->cursor = reinterpret_cast<unsigned char *> (front + count);
  /* Copied forward one by one, as the tokens of a substitution whose
     source lies in its own buffer were.  */
  if (!locations)
    {
      for (uint32_t j = 0; j < count; j++)
        front[j] = from[j];
      return;
    }
  location_id *at
    = locations
      + (front
         - reinterpret_cast<const preprocessing_token **> (buffer->base));
  /* The branches on what stays the same for every token are taken once,
     outside the loops.  */
  if (!map)
    for (uint32_t j = 0; j < count; j++)
      {
        at[j] = from_locations ? from_locations[j] : from[j]->location;
        front[j] = from[j];
      }
  else if (same_index)
    for (uint32_t j = 0; j < count; j++)
      {
        at[j] = expansion_map_record_token (
          map, index, from_locations ? from_locations[j] : from[j]->location,
          definition);
        front[j] = from[j];
      }
  else if (from_locations)
    {
      /* The locations are recorded before the pointers are copied: the
         pass that records them reads no pointer.  */
      expansion_map_record_tokens (map, index, count, from_locations,
                                   definition, at);
      for (uint32_t j = 0; j < count; j++)
        front[j] = from[j];
    }
  else
    for (uint32_t j = 0; j < count; j++)
      {
        at[j] = expansion_map_record_token (map, index + j, from[j]->location,
                                            definition);
        front[j] = from[j];
      }
}
bool join_token_pair (preprocessor_state *state, location_id location,
                      const preprocessing_token **left,
                      const preprocessing_token *right);
void scan_without_output (preprocessor_state *state);
bool in_system_or_builtin_macro (preprocessor_state *state);
bool macro_is_function_like (const ident_node *node);
ident_node *context_macro (const expansion_context *context);
/* A temporary padding token whose source is SOURCE.  */
const preprocessing_token *new_padding_token (preprocessor_state *state,
                                              const preprocessing_token *source);

/* Function-like invocation.  */
/* Whether TOKEN ends an argument list unfinished: the end of the input,
   or a directive's '#'.  */
inline bool
ends_argument_list (const preprocessing_token *token)
{
  return token->kind == TOKEN_EOF
         || (token->kind == TOKEN_HASH && (token->flags & TF_LINE_START));
}
/* What a token read inside an argument list does to the argument.  */
enum argument_token_role : uint8_t
{
  /* It belongs to the argument.  */
  ARGUMENT_TOKEN_PART,
  /* It ends the argument (',' or ')') or the list (unfinished).  */
  ARGUMENT_TOKEN_ENDS,
  /* It starts a #pragma line, which leaves the argument list.  */
  ARGUMENT_TOKEN_PRAGMA_LINE
};
/* The role of TOKEN, read at parenthesis DEPTH within an argument that a
   ',' at depth 0 ends when COMMA_ENDS; DEPTH follows the parentheses that
   belong to the argument.  The gatherer and its shortcut over shared runs
   both ask it, so that they cannot end an argument in different places.
   Padding belongs to the argument; only the callers know whether it
   leads.  */
inline argument_token_role
argument_token_role_of (const preprocessing_token *token, unsigned *depth,
                        bool comma_ends)
{
  if (token->kind == TOKEN_OPEN_PAREN)
    {
      ++*depth;
      return ARGUMENT_TOKEN_PART;
    }
  if (token->kind == TOKEN_CLOSE_PAREN)
    {
      if (*depth == 0)
        return ARGUMENT_TOKEN_ENDS;
      --*depth;
      return ARGUMENT_TOKEN_PART;
    }
  if (token->kind == TOKEN_COMMA)
    {
      if (*depth != 0 || !comma_ends)
        return ARGUMENT_TOKEN_PART;
      return ARGUMENT_TOKEN_ENDS;
    }
  if (token->kind == TOKEN_PRAGMA)
    {
      if (token->flags & TF_FROM_PRAGMA_OPERATOR)
        return ARGUMENT_TOKEN_PART;
      return ARGUMENT_TOKEN_PRAGMA_LINE;
    }
  if (ends_argument_list (token))
    return ARGUMENT_TOKEN_ENDS;
  return ARGUMENT_TOKEN_PART;
}
macro_argument *collect_macro_arguments (preprocessor_state *state,
                                         ident_node *node,
                                         memory_block **pragma_runs,
                                         unsigned *argument_count);
bool check_argument_count (preprocessor_state *state,
                           const macro_def *definition, ident_node *node,
                           unsigned argument_count);
void preexpand_argument (preprocessor_state *state, macro_argument *argument);
const preprocessing_token *
spell_argument_as_string (preprocessor_state *state,
                          const preprocessing_token **first, uint32_t count);
unsigned char *quote_string_into (unsigned char *destination,
                                  const unsigned char *text, size_t length);
void replace_args (preprocessor_state *state, ident_node *node,
                   macro_def *definition, macro_argument *arguments,
                   location_id expansion_point);
/* DEFINITION is the one the arguments were collected for: a directive
   among the arguments may have redefined or removed the macro since.  */
void free_macro_arguments (preprocessor_state *state,
                           const macro_def *definition,
                           macro_argument *arguments);

/* Built-in macros.  */
int expand_builtin_macro (preprocessor_state *state, ident_node *node,
                          location_id location, location_id expansion);
const unsigned char *_cpp_builtin_macro_text (preprocessor_state *state,
                                              ident_node *node,
                                              location_id location);
int read_build_time (preprocessor_state *state, int64_t *time);

/* Pragmas (the pragma stage).  */
/* LOCATION is the operator's own, which a deferred pragma's tokens carry;
   POINT is where the pragma line stands in the text, the expansion point
   of the outermost macro when the operator came from one.  */
int pragma_operator (preprocessor_state *state, location_id location,
                     location_id point);

#endif
