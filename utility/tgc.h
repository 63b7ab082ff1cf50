/* Allocation interface of the managed heap.  Nothing behind it ever reclaims
   or finalises memory: every call maps onto the exiting allocation, so a
   block lives until it is released or the process ends.  */
#ifndef TAV_UTILITY_TGC_H
#define TAV_UTILITY_TGC_H

#include <cstddef>

typedef void (*tgc_finaliser) (void *);

void *tgc_internal_alloc (size_t size, tgc_finaliser finaliser,
                          size_t element_size, size_t count);
void *tgc_internal_cleared_alloc (size_t size, tgc_finaliser finaliser,
                                  size_t element_size, size_t count);
void *tgc_resize (void *block, size_t size);
void tgc_release (void *block);

/* Collection, root registration and pointer notes have nothing to act on.  */
void tgc_collect (void);
void tgc_register_root (void *address, size_t size);
void tgc_note_pointer (const void *pointer);

#endif
