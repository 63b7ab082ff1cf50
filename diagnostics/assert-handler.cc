/* The assertion handler, in the form it takes before the diagnostics state
   exists: the report goes straight to standard error and the process aborts,
   since nothing can be trusted once a container's invariant is broken.  */
#include "utility/assert-handler.h"

#include <cstdio>
#include <cstdlib>

void
report_internal_assertion_failure (const char *source_name, int line,
                                   const char *function_name)
{
  fprintf (stderr, "internal compiler error: in %s, at %s:%d\n",
           function_name, source_name, line);
  fflush (stderr);
  abort ();
}
