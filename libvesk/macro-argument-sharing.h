/* Arguments that share the arrays of the context they are read from: a
   nested invocation's argument is a run of its enclosing argument, and a
   copy at each level would cost the square of the nesting depth.  Apart
   from the gatherer because it is a shortcut with rules of its own, which
   the gatherer follows without restating them.  */
#ifndef TAV_LIBVESK_MACRO_ARGUMENT_SHARING_H
#define TAV_LIBVESK_MACRO_ARGUMENT_SHARING_H

#include "libvesk/internal.h"
#include "libvesk/macro.h"

#include <cstdint>

enum
{
  ARGUMENT_START_TOKENS = 50,
  ARGUMENT_GROWTH_TOKENS = 1000
};

inline bool
tracks_expansions (const preprocessor_state *state)
{
  return state->settings.macro_expansion_tracking != 0;
}

/* Whether TOKEN ends an argument list unfinished: the end of the input,
   or a directive's '#'.  */
inline bool
ends_argument_list (const preprocessing_token *token)
{
  return token->kind == TOKEN_EOF
         || (token->kind == TOKEN_HASH && (token->flags & TF_LINE_START));
}

/* The invocation's arguments share while every token of every argument
   so far came straight from one context, in order; before a read that
   could leave the context, or when a token did not come straight from
   it, the arguments are copied into the invocation's blocks and the
   invocation goes on as one that never shared.  */
struct argument_sharing
{
  /* Null once the arguments are copies.  */
  expansion_context *context;
  /* The pointer, and under tracking the location, the next read takes
     when it comes straight from the context.  */
  const preprocessing_token **slot;
  location_id *location_slot;
};

/* Whether the next token read from CONTEXT comes from arrays that an
   argument can share: under tracking its locations must be there too.  */
inline bool
shareable_context (const preprocessor_state *state,
                   const expansion_context *context)
{
  uint32_t kind
    = tracks_expansions (state) ? CONTEXT_TRACKED : CONTEXT_POINTERS;
  if (!context->previous || context->kind != kind
      || context->cursor.pointer >= context->limit.pointer)
    return false;
  return kind == CONTEXT_POINTERS
         || (context->owner == &context->tracked && context->tracked.locations);
}

/* Sharing as the gathering starts: with the context being read when it
   can be shared and the settings allow the shortcut.  */
inline argument_sharing
start_sharing (const preprocessor_state *state)
{
  argument_sharing sharing = {};
  if (state->settings.stream_shortcuts
      && shareable_context (state, state->current_context))
    sharing.context = state->current_context;
  return sharing;
}

/* Notes where the next read would take its token from, or stops sharing
   when it could come from elsewhere.  */
inline bool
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

/* Whether TOKEN, just read at LOCATION (UNTOUCHED when taken straight
   from the innermost context), is the one the sharing noted.  */
inline bool
came_straight (const preprocessor_state *state,
               const argument_sharing *sharing,
               const preprocessing_token *token, location_id location,
               bool untouched)
{
  if (untouched)
    return !sharing->location_slot || location == *sharing->location_slot;
  const expansion_context *context = sharing->context;
  if (!context || state->current_context != context
      || context->cursor.pointer != sharing->slot + 1
      || token != *sharing->slot)
    return false;
  return !sharing->location_slot
         || (context->tracked.location_cursor == sharing->location_slot + 1
             && location == *sharing->location_slot);
}

/* The pointer storage of the argument being gathered: room for two more
   pointers, moving the argument to a fresh block when full.  The gatherer
   defines it.  */
void make_argument_room (preprocessor_state *state, memory_block **tail,
                         macro_argument *argument);

/* Copies the shared arguments from FIRST up to CURRENT (which is still
   being gathered) into the blocks, in order, and ends the sharing; the
   capacity of CURRENT's location array is returned.  */
uint32_t copy_shared_arguments (preprocessor_state *state,
                                memory_block **tail, macro_argument *first,
                                macro_argument *current,
                                argument_sharing *sharing);

/* Adds to ARGUMENT, which shares the arrays of the innermost context, the
   run of tokens there that the gathering loop would take one at a time:
   each one the stream would hand over untouched, at the location the
   context holds for it, and neither ending the argument nor needing the
   loop's other cases; padding before the argument's first token is passed
   over as the loop passes over it.  DEPTH is the parenthesis depth within
   the argument; COMMA_ENDS whether a comma at depth 0 ends it.  */
void skim_shared_run (preprocessor_state *state,
                      const argument_sharing *sharing,
                      macro_argument *argument, unsigned *depth,
                      bool comma_ends);

#endif
