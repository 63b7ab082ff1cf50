/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/directives.h"
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
#include "libvesk/numbers.h"

#include "utility/alloc.h"

/* Definitions made before the directives stage exists are dropped.  */
void
define_macro_from_text (preprocessor_state *, const char *)
{
}

/* Assertions come with the pragma stage.  */
bool
test_assertion_in_if (preprocessor_state *, int *value)
{
  *value = 0;
  return true;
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
