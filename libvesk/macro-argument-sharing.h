/* Arguments that share the arrays of the context they are read from: a
   nested invocation's argument is a run of its enclosing argument, and a
   copy at each level would cost the square of the nesting depth.  What
   the gatherer asks of the context it reads: whether its arrays can be
   shared, whether a token came straight from them, and how far a run of
   them reaches at once.  The arguments themselves, and their copies when
   the sharing ends, are the gatherer's.  */
#ifndef TAV_LIBVESK_MACRO_ARGUMENT_SHARING_H
#define TAV_LIBVESK_MACRO_ARGUMENT_SHARING_H

#include "libvesk/internal.h"
#include "libvesk/macro.h"

#include <cstdint>

inline bool
tracks_expansions (const preprocessor_state *state)
{
  return state->settings.macro_expansion_tracking != 0;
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

/* The parentheses of a long run of shared tokens.  An invocation nested
   in an argument reads a run of the enclosing argument's tokens, so the
   invocations nested in one another read the same tokens again at every
   level, and an input nested past the expansion limit would be refused
   only after that many times its size.  The first invocation to read a
   long run notes where each '(' in it closes; those nested in it pass
   over a parenthesised group in one step.  The note is kept while that
   invocation's arguments share the run, which keeps its arrays alive and
   unchanged.  */
struct shared_run_parens
{
  /* The argument record, of the invocation that read the run, that the
     run was read into.  */
  const macro_argument *owner;
  /* The run's pointers, and under tracking the location of the first.  */
  const preprocessing_token *const *first;
  const preprocessing_token *const *limit;
  const location_id *locations;
  /* Comments are dropped inside a directive.  */
  bool directive_mode;
  /* For each pointer of the run, how far on the ')' that closes the '('
     there lies, when the run holds it; 0 for the rest.  */
  uint32_t *closing;
};

enum
{
  /* An argument at least this long has its parentheses kept: a shorter
     one costs little to read again, and most are far shorter.  */
  KEPT_RUN_TOKENS = 1024
};

void keep_argument_parens (preprocessor_state *state,
                           const macro_argument *argument);
void drop_run_parens (preprocessor_state *state);

/* Keeps the parentheses of ARGUMENT, just gathered as a run of the
   context's tokens, when it is long and none are kept yet.  */
inline void
note_shared_argument (preprocessor_state *state,
                      const macro_argument *argument)
{
  if (argument->count >= KEPT_RUN_TOKENS && !state->shared_parens)
    keep_argument_parens (state, argument);
}

/* Drops the parentheses kept for a run that the invocation of the COUNT
   records at ARGUMENTS read, when its arguments stop sharing the run or
   are freed.  */
inline void
forget_run_parens (preprocessor_state *state, const macro_argument *arguments,
                   unsigned count)
{
  if (state->shared_parens
      && reinterpret_cast<uintptr_t> (state->shared_parens->owner)
             - reinterpret_cast<uintptr_t> (arguments)
           < count * sizeof (macro_argument))
    drop_run_parens (state);
}

/* Adds to ARGUMENT, which shares the arrays of the innermost context, the
   run of tokens there that the gathering loop would take one at a time:
   each one the stream would hand over untouched, at the location the
   context holds for it, and neither ending the argument nor needing the
   loop's other cases; padding before the argument's first token is passed
   over as the loop passes over it.  DEPTH is the parenthesis depth within
   the argument; COMMA_ENDS whether a comma at depth 0 ends it.  A long
   run has its parentheses kept for the invocations nested in it, which
   pass over each group in one step.  */
void skim_shared_run (preprocessor_state *state,
                      const argument_sharing *sharing,
                      macro_argument *argument, unsigned *depth,
                      bool comma_ends);

#endif
