/* Out-of-line support of the typed table: its failure report and the
   storage of tables whose entries live in the tgc heap.  */
#include "utility/hash-table.h"

#include <cstdio>
#include <cstdlib>

/* The tgc heap's zeroed allocation and release.  Until the tgc interface
   is wired in here, tgc-heap tables take plain zeroed heap blocks.  */
void *
hash_table_tgc_cleared_alloc (size_t size)
{
  return calloc (1, size ? size : 1);
}

void
hash_table_tgc_release (void *block)
{
  free (block);
}

void
hashtab_chk_error ()
{
  fprintf (stderr, "hash table checking failed: equal operator returns true "
                   "for a pair of values with a different hash value\n");
  report_internal_assertion_failure ("hash-table", 137, "hashtab_chk_error");
}
