/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/internal.h"
#include "libvesk/lex.h"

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
