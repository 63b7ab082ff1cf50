/* The managed-heap allocation interface without a collector.  A finaliser
   could never run here, so asking for one is a consistency failure rather
   than a silently dropped request.  */
#include "utility/tgc.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdlib>

void *
tgc_internal_alloc (size_t size, tgc_finaliser finaliser, size_t, size_t)
{
  if (finaliser)
    report_internal_assertion_failure ("tgc-none", 47, __func__);
  return malloc_or_exit (size);
}

void *
tgc_internal_cleared_alloc (size_t size, tgc_finaliser finaliser, size_t,
                            size_t)
{
  if (finaliser)
    report_internal_assertion_failure ("tgc-none", 55, __func__);
  return calloc_or_exit (size, 1);
}

void *
tgc_resize (void *block, size_t size)
{
  return realloc_or_exit (block, size);
}

void
tgc_release (void *block)
{
  free (block);
}

void
tgc_collect (void)
{
}

void
tgc_register_root (void *, size_t)
{
}

void
tgc_note_pointer (const void *)
{
}
