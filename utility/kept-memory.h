/* Memory a store keeps for its own reuse (a free list, a spare chunk, slots
   given back) is marked unusable while it waits and usable again when it
   is handed out, so that under AddressSanitizer a stale pointer into it is
   reported as a use after free would be.  Without that sanitizer both
   calls compile to nothing.  Which stores do so, and where the marks are
   cleared: see the memory map in utility/utility.h.  */
#ifndef TAV_UTILITY_KEPT_MEMORY_H
#define TAV_UTILITY_KEPT_MEMORY_H

#include <cstddef>

#include "utility/sanitized-build.h"

#ifdef TAV_SANITIZED_BUILD
#define TAV_KEPT_MEMORY_CHECKED 1
#endif

#ifdef TAV_KEPT_MEMORY_CHECKED
#include <sanitizer/asan_interface.h>
#endif

/* The SIZE bytes at ADDRESS wait for reuse: nothing may touch them.  */
inline void
memory_kept (const volatile void *address, size_t size)
{
#ifdef TAV_KEPT_MEMORY_CHECKED
  __asan_poison_memory_region (address, size);
#else
  (void) address;
  (void) size;
#endif
}

/* The SIZE bytes at ADDRESS are handed out again.  */
inline void
memory_reused (const volatile void *address, size_t size)
{
#ifdef TAV_KEPT_MEMORY_CHECKED
  __asan_unpoison_memory_region (address, size);
#else
  (void) address;
  (void) size;
#endif
}

#endif
