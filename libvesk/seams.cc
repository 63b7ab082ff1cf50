/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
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
