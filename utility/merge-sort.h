/* Merge sort with small sorting networks, used in place of the C
   library's qsort so that the order of equal elements is the same on every
   host.  */
#ifndef TAV_UTILITY_MERGE_SORT_H
#define TAV_UTILITY_MERGE_SORT_H

#include <cstddef>

typedef int (*sort_cmp_fn) (const void *a, const void *b);
typedef int (*sort_cmp_ctx_fn) (const void *a, const void *b, void *context);

/* Sorts COUNT elements of SIZE bytes at BASE in place.  Equal elements
   never swap in a network, but the order of equal elements is not kept
   across the networks of up to five elements.  */
void merge_sort_elements (void *base, size_t count, size_t size,
                          sort_cmp_fn cmp);
void merge_sort_elements_ctx (void *base, size_t count, size_t size,
                              sort_cmp_ctx_fn cmp, void *context);
/* The same, keeping equal elements in their input order.  */
void merge_sort_stable (void *base, size_t count, size_t size,
                        sort_cmp_fn cmp);
void merge_sort_stable_ctx (void *base, size_t count, size_t size,
                            sort_cmp_ctx_fn cmp, void *context);

#endif
