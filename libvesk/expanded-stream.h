/* The expanded stream's pass-through rule: when the stream, asked for a
   token, hands over the innermost context's next one exactly as the
   context holds it, at the location the context holds for it.
   next_stream_token applies it; the argument gatherer's shortcuts use it
   to take such tokens, nearly every token of an argument list, straight
   from the context at a fraction of the cost of the whole stream.  In a
   header, inline, because the shortcuts test every token of an argument
   list with it: out of line, the calls added a twentieth to the
   instructions that preprocessing nested macro invocations takes.  */
#ifndef TAV_LIBVESK_EXPANDED_STREAM_H
#define TAV_LIBVESK_EXPANDED_STREAM_H

#include "libvesk/internal.h"
#include "libvesk/macro.h"
#include "utility/assert-handler.h"

inline bool
context_exhausted (const expansion_context *context)
{
  return context->kind == CONTEXT_TOKENS
           ? context->cursor.token >= context->limit.token
           : context->cursor.pointer >= context->limit.pointer;
}

inline tracked_macro_record *
tracked_record (const expansion_context *context)
{
  return static_cast<tracked_macro_record *> (context->owner);
}

/* The next token of a context that is not exhausted, left in place.  */
inline const preprocessing_token *
peek_context_token (const expansion_context *context)
{
  return context->kind == CONTEXT_TOKENS ? context->cursor.token
                                         : *context->cursor.pointer;
}

/* The next token of a context that is not exhausted, with its virtual
   location when the context has one.  */
inline const preprocessing_token *
take_context_token (expansion_context *context, location_id *virtual_location)
{
  switch (context->kind)
    {
    case CONTEXT_TOKENS:
      return context->cursor.token++;
    case CONTEXT_POINTERS:
      return *context->cursor.pointer++;
    case CONTEXT_TRACKED:
      {
        tracked_macro_record *record = tracked_record (context);
        if (record && record->locations)
          *virtual_location = *record->location_cursor++;
        return *context->cursor.pointer++;
      }
    default:
      report_internal_assertion_failure ("libvesk/macro", __LINE__,
                                         "reached_end_of_context");
    }
}

/* Whether the stream counts the tokens it hands over, to find the
   header name of a header unit's import; an invocation's arguments read
   meanwhile are not counted.  */
inline bool
counting_header_unit_tokens (const preprocessor_state *state)
{
  return state->header_unit_countdown && !state->reading_macro_args;
}

/* Whether the stream, asked for the next token, would only pass the
   innermost context's tokens on: it does more at the top level, in
   traditional mode and while a header unit's import is being read.  */
inline bool
stream_passes_tokens_on (const preprocessor_state *state)
{
  return state->fetch_depth && !state->settings.traditional_mode
         && !counting_header_unit_tokens (state);
}

/* A comment is dropped inside a directive.  */
inline bool
stream_skips_token (const preprocessor_state *state,
                    const preprocessing_token *token)
{
  return token->kind == TOKEN_COMMENT && state->directive_mode;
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

/* Whether the stream would hand TOKEN, the innermost context's next one,
   over as it is: it does not start a paste, is not dropped, and is not a
   macro name the stream has more to do with.  */
inline bool
stream_passes_untouched (const preprocessor_state *state,
                         const preprocessing_token *token)
{
  if (token->flags & TF_PASTE_WITH_NEXT)
    return false;
  if (token->kind == TOKEN_NAME)
    return !stream_acts_on_name (state, token);
  return !stream_skips_token (state, token);
}

/* Whether the stream says each token of the innermost context stands at
   the expansion point: without tracking, a token of a macro's expansion
   does.  */
inline bool
stream_locations_at_expansion_point (const preprocessor_state *state)
{
  return !state->settings.macro_expansion_tracking
         && context_macro (state->current_context);
}

/* Where the stream says TOKEN, taken with VIRTUAL_LOCATION (0 when its
   context holds none), stands.  */
inline location_id
stream_token_location (const preprocessor_state *state,
                       location_id virtual_location,
                       const preprocessing_token *token)
{
  if (stream_locations_at_expansion_point (state))
    return state->expansion_point_location;
  return virtual_location ? virtual_location : token->location;
}

/* The innermost context's next token and its LOCATION, taken as the
   stream would hand it over untouched; null when the stream must serve
   the read, or when the settings turn the shortcuts off.  The token is
   handed out to no caller: only a reader serving another request of the
   stream may take it.  */
inline __attribute__ ((always_inline)) const preprocessing_token *
take_untouched_token (preprocessor_state *state, location_id *location)
{
  expansion_context *context = state->current_context;
  if (!state->settings.stream_shortcuts || !context->previous
      || !stream_passes_tokens_on (state) || context_exhausted (context))
    return nullptr;
  const preprocessing_token *token = peek_context_token (context);
  if (!stream_passes_untouched (state, token))
    return nullptr;
  location_id virtual_location = 0;
  take_context_token (context, &virtual_location);
  *location = stream_token_location (state, virtual_location, token);
  return token;
}

/* Up to ROOM of the innermost context's next tokens, taken as
   take_untouched_token would take them one by one, into TOKENS and, when
   LOCATIONS is not null, their locations; the count taken.  The run stops
   before the end of an argument (the end-of-input token) as well.  A
   context of whole tokens, which holds one or a macro's few, gives one
   token at most.  */
inline __attribute__ ((always_inline)) uint32_t
take_untouched_run (preprocessor_state *state,
                    const preprocessing_token **__restrict tokens,
                    location_id *__restrict locations, uint32_t room)
{
  expansion_context *context = state->current_context;
  if (!room)
    return 0;
  if (context->kind == CONTEXT_TOKENS)
    {
      /* A context the stream has just emptied is left for it to pop, and
         the slot past its end may be one nobody wrote.  */
      location_id location;
      const preprocessing_token *token
        = (context_exhausted (context)
           || context->cursor.token->kind == TOKEN_EOF)
            ? nullptr
            : take_untouched_token (state, &location);
      if (!token)
        return 0;
      if (locations)
        *locations = location;
      *tokens = token;
      return 1;
    }
  if (!state->settings.stream_shortcuts || !context->previous
      || !stream_passes_tokens_on (state))
    return 0;
  /* Nothing the rule reads of the state changes while the run is taken,
     so the cursors are walked here rather than through the context.  */
  const preprocessing_token **cursor = context->cursor.pointer;
  const preprocessing_token **limit = context->limit.pointer;
  if (static_cast<size_t> (limit - cursor) > room)
    limit = cursor + room;
  tracked_macro_record *record
    = context->kind == CONTEXT_TRACKED ? tracked_record (context) : nullptr;
  const location_id *virtual_locations
    = record ? record->location_cursor : nullptr;
  bool at_expansion_point = stream_locations_at_expansion_point (state);
  location_id expansion_point = state->expansion_point_location;
  uint32_t n = 0;
  for (; cursor + n < limit; n++)
    {
      const preprocessing_token *token = cursor[n];
      if (token->kind == TOKEN_EOF || !stream_passes_untouched (state, token))
        break;
      if (locations)
        {
          location_id virtual_location
            = virtual_locations ? virtual_locations[n] : 0;
          locations[n] = at_expansion_point ? expansion_point
                         : virtual_location ? virtual_location
                                            : token->location;
        }
      tokens[n] = token;
    }
  context->cursor.pointer = cursor + n;
  if (virtual_locations)
    record->location_cursor += n;
  return n;
}

#endif
