/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/directives.h"
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/numbers.h"

#include "utility/alloc.h"

/* Definitions made before the directives stage exists are dropped.  */
void
define_macro_from_text (preprocessor_state *, const char *)
{
}

/* Before the macro stage exists, no macro has a definition to check.  */
bool
_cpp_notify_macro_use (preprocessor_state *, ident_node *node, location_id)
{
  node->flags |= IDF_MACRO_USED;
  return true;
}

bool
macro_is_function_like (const ident_node *)
{
  return false;
}

/* No expansion contexts exist before the expansion stage.  */
bool
in_system_or_builtin_macro (preprocessor_state *)
{
  return false;
}

/* Until the expansion stage exists the expanded stream is the fetched
   one.  */
const preprocessing_token *
next_expanded_token_at (preprocessor_state *state, location_id *location)
{
  const preprocessing_token *token = _cpp_lex_token (state);
  if (location)
    *location = token->location;
  return token;
}

void
_cpp_backup_tokens (preprocessor_state *state, unsigned count)
{
  backup_lexer_tokens (state, count);
}

/* Assertions come with the pragma stage.  */
bool
test_assertion_in_if (preprocessor_state *, int *value)
{
  *value = 0;
  return true;
}

/* Dependency output comes with its own stage: nothing is recorded yet.  */
void
deps_push_dependency (preprocessor_state *, const char *)
{
}

/* Until the macro stage exists a definition only makes its name a macro,
   so that conditionals and include guards see it; the replacement list
   is skipped.  */
bool
macro_parse_definition (preprocessor_state *state, ident_node *node,
                        location_id)
{
  while (_cpp_lex_token (state)->kind != TOKEN_EOF)
    ;
  set_node_type (node, NODE_USER_MACRO);
  node->value.macro = nullptr;
  return true;
}

void
macro_clear_definition (ident_node *node)
{
  set_node_type (node, NODE_PLAIN);
  node->value.macro = nullptr;
  node->flags &= ~(IDF_EXPANDING | IDF_MACRO_USED);
}

/* Without definitions there is nothing to report as unused.  */
int
report_unused_macro (preprocessor_state *, ident_node *, void *)
{
  return 1;
}

/* No expansion contexts are pushed before the expansion stage.  */
void
_cpp_pop_context (preprocessor_state *state)
{
  state->current_context = state->current_context->previous;
}

/* Pragmas and assertions come with their own stage: the line is consumed
   without effect.  */
void
directive_pragma (preprocessor_state *)
{
}

void
directive_assert (preprocessor_state *)
{
}

void
directive_unassert (preprocessor_state *)
{
}
