/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
#include "libvesk/directives.h"
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
#include "libvesk/numbers.h"

#include "utility/alloc.h"

/* Dependency output comes with its own stage: nothing is recorded yet.  */
void
deps_push_dependency (preprocessor_state *, const char *)
{
}
