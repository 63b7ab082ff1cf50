/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/numbers.h"

/* Definitions made before the directives stage exists are dropped.  */
void
define_macro_from_text (preprocessor_state *, const char *)
{
}

/* Before the directives stage exists, a '#' line is ordinary text.  */
int
dispatch_directive (preprocessor_state *, bool)
{
  return 0;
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

/* Character constants are valued by the literal stage; until it lands
   a one-character constant is its byte.  */
uint32_t
char_constant_value (preprocessor_state *, const preprocessing_token *token,
                     unsigned *count, int *is_unsigned)
{
  *count = 1;
  *is_unsigned = 0;
  const unsigned char *text = token->value.literal.text;
  uint32_t length = token->value.literal.length;
  if (length == 3 && text[0] == '\'')
    return (uint32_t) (int32_t) (signed char) text[1];
  *count = 0;
  return 0;
}

/* Assertions come with the pragma stage.  */
bool
test_assertion_in_if (preprocessor_state *, int *value)
{
  *value = 0;
  return true;
}
