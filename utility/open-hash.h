/* The open-addressing table of element pointers driven entirely by function
   pointers: hash, equality, element deletion and allocation are the
   caller's.  A slot holds 0 (empty), 1 (deleted) or an element.  */
#ifndef TAV_UTILITY_OPEN_HASH_H
#define TAV_UTILITY_OPEN_HASH_H

#include "utility/hash-common.h"

/* Must give a key and the stored element it equals the same value, since lookups hash keys while
   rehash hashes the stored elements. */
typedef hashval_t (*open_hash_hash_fn) (const void *element);
/* Non-zero when the element in the table equals the key.  */
typedef int (*open_hash_eq_fn) (const void *element, const void *key);
/* Called on an element when it is removed, vacated, cleared or destroyed with its table, but never
   when a rehash moves it. */
typedef void (*open_hash_del_fn) (void *element);
/* Both allocators return zeroed memory or null.  */
typedef void *(*open_hash_alloc_fn) (size_t count, size_t size);
/* Receives both the slot array and the table record. */
typedef void (*open_hash_free_fn) (void *block);
/* Receives the table's alloc_arg as its first argument, and is subject to the same zeroing rule. */
typedef void *(*open_hash_alloc_arg_fn) (void *arg, size_t count,
                                         size_t size);
/* Receives alloc_arg first, and is called only when free_fn is null. */
typedef void (*open_hash_free_arg_fn) (void *arg, void *block);
/* Walk callback: returning 0 ends the walk.  */
typedef int (*open_hash_walk_fn) (void **slot, void *arg);

/* Zero, so that a freshly zeroed slot array is entirely empty. */
#define OPEN_HASH_EMPTY ((void *) 0)
/* A deleted slot stays marked until an insert reuses it or a rehash or clear drops it. */
#define OPEN_HASH_DELETED ((void *) 1)

struct open_hash_table
{
  open_hash_hash_fn hash_fn;
  open_hash_eq_fn eq_fn;
  open_hash_del_fn del_fn;
  /* size pointers, each one a marker or an element. */
  void **slots;
  /* A prime from hash_prime_table, always the entry at prime_index. */
  size_t size;
  /* Live elements plus deleted slots.  */
  size_t elements;
  /* Slots holding the deleted marker; the live count is elements minus deleted. */
  size_t deleted;
  /* Counts each slot lookup, which is the divisor in open_hash_collision_ratio. */
  uint32_t searches;
  /* Handed to hash_probe on each lookup, but not on the moves a rehash makes. */
  uint32_t collisions;
  /* Set only by the split-alloc and with-alloc creators, and zero in tables from the with-arg
     creator. */
  open_hash_alloc_fn alloc_fn;
  open_hash_free_fn free_fn;
  /* Passed first to the with-arg allocator and the with-arg free function. */
  void *alloc_arg;
  open_hash_alloc_arg_fn alloc_with_arg_fn;
  open_hash_free_arg_fn free_with_arg_fn;
  /* The index into hash_prime_table that matches size; probing uses it, and a rehash starts from
     it. */
  uint32_t prime_index;
};

/* Uses calloc_or_exit for allocation and free for release. */
open_hash_table *open_hash_create (size_t size, open_hash_hash_fn hash_fn,
                                   open_hash_eq_fn eq_fn,
                                   open_hash_del_fn del_fn);
open_hash_table *open_hash_create_plain (size_t size,
                                         open_hash_hash_fn hash_fn,
                                         open_hash_eq_fn eq_fn,
                                         open_hash_del_fn del_fn);
open_hash_table *open_hash_create_with_alloc (size_t size,
                                              open_hash_hash_fn hash_fn,
                                              open_hash_eq_fn eq_fn,
                                              open_hash_del_fn del_fn,
                                              open_hash_alloc_fn alloc_fn,
                                              open_hash_free_fn free_fn);
open_hash_table *open_hash_create_split_alloc (
  size_t size, open_hash_hash_fn hash_fn, open_hash_eq_fn eq_fn,
  open_hash_del_fn del_fn, open_hash_alloc_fn record_alloc_fn,
  open_hash_alloc_fn slot_alloc_fn, open_hash_free_fn free_fn);
open_hash_table *open_hash_create_with_arg_alloc (
  size_t size, open_hash_hash_fn hash_fn, open_hash_eq_fn eq_fn,
  open_hash_del_fn del_fn, void *alloc_arg,
  open_hash_alloc_arg_fn alloc_with_arg_fn,
  open_hash_free_arg_fn free_with_arg_fn);
void open_hash_set_functions (open_hash_table *table,
                              open_hash_hash_fn hash_fn,
                              open_hash_eq_fn eq_fn, open_hash_del_fn del_fn,
                              void *alloc_arg,
                              open_hash_alloc_arg_fn alloc_with_arg_fn,
                              open_hash_free_arg_fn free_with_arg_fn);
void open_hash_destroy (open_hash_table *table);
void open_hash_clear (open_hash_table *table);

void *open_hash_find_hashed (open_hash_table *table, const void *key,
                             hashval_t hash);
void *open_hash_find (open_hash_table *table, const void *key);
/* With INSERT, returns the slot holding the match, or an empty slot for the caller to fill, or
   null when growing fails. With NO_INSERT, returns null when there is no match. */
void **open_hash_slot_hashed (open_hash_table *table, const void *key,
                              hashval_t hash, hash_insert_option insert);
void **open_hash_slot (open_hash_table *table, const void *key,
                       hash_insert_option insert);
void open_hash_remove_hashed (open_hash_table *table, const void *key,
                              hashval_t hash);
void open_hash_remove (open_hash_table *table, const void *key);
/* Removes the element in a slot that a lookup returned, without searching again. */
void open_hash_vacate_slot (open_hash_table *table, void **slot);

void open_hash_walk (open_hash_table *table, open_hash_walk_fn callback,
                     void *arg);
/* May rehash first when the table is sparse, so slot pointers from earlier lookups no longer point
   into the array. */
void open_hash_walk_compacted (open_hash_table *table,
                               open_hash_walk_fn callback, void *arg);

size_t open_hash_live_count (const open_hash_table *table);
size_t open_hash_capacity (const open_hash_table *table);
double open_hash_collision_ratio (const open_hash_table *table);
/* Returns 0 with the table untouched when the new array cannot be allocated, and 1 otherwise. */
int open_hash_rehash (open_hash_table *table);

#endif
