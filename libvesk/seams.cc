/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/directives.h"
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
#include "libvesk/numbers.h"

#include "utility/alloc.h"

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

/* Dependency output comes with its own stage: nothing is recorded yet.  */
void
deps_push_dependency (preprocessor_state *, const char *)
{
}

/* Until literals are interpreted, a plain string's text between its
   quotes, without escapes resolved.  */
char *
literal_to_source_text (preprocessor_state *,
                        const preprocessing_token *token)
{
  const char *text
    = reinterpret_cast<const char *> (token->value.literal.text);
  uint32_t length = token->value.literal.length;
  if (length < 2 || text[0] != '"')
    return nullptr;
  return strndup_or_exit (text + 1, length - 2);
}
