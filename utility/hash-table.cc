/* Out-of-line support of the typed table: its failure report.  */
#include "utility/hash-table.h"

#include <cstdio>
#include <cstdlib>

void
hashtab_chk_error ()
{
  fprintf (stderr, "hash table checking failed: equal operator returns true "
                   "for a pair of values with a different hash value\n");
  report_internal_assertion_failure ("hash-table", 137, "hashtab_chk_error");
}
