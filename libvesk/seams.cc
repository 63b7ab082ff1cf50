/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/internal.h"

/* Definitions made before the directives stage exists are dropped.  */
void
define_macro_from_text (preprocessor_state *, const char *)
{
}
