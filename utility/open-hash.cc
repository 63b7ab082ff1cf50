/* The open-addressing table of element pointers.  Everything that varies
   between users (hash, equality, deletion, allocation) comes through the
   record's function pointers.  */
#include "utility/open-hash.h"

#include "utility/alloc.h"

#include <cstdlib>
#include <cstring>

namespace {

/* Clear-on-reset keeps arrays up to this many slots (1 MiB of pointers);
   bigger ones are swapped for a small fresh array.  */
const size_t clear_keep_limit = 1024 * 1024 / sizeof (void *);

// Gives calloc_or_exit the open_hash_alloc_fn signature so that open_hash_create can store it as
// the allocator for both the record and the slot arrays.
void *
calloc_or_exit_fn (size_t count, size_t size)
{
  return calloc_or_exit (count, size);
}

// Slot arrays come from the with-arg allocator whenever one is set, else from alloc_fn. Both
// open_hash_clear and open_hash_rehash keep the old array when this returns null.
void *
alloc_slots (open_hash_table *table, size_t count)
{
  if (table->alloc_with_arg_fn)
    return table->alloc_with_arg_fn (table->alloc_arg, count,
                                     sizeof (void *));
  return table->alloc_fn (count, sizeof (void *));
}

// free_fn wins when both are set, so a with-arg free function installed later by
// open_hash_set_functions is not used on a table that still has free_fn. With neither set, the
// block is not freed.
void
free_block (open_hash_table *table, void *block)
{
  if (table->free_fn)
    table->free_fn (block);
  else if (table->free_with_arg_fn)
    table->free_with_arg_fn (table->alloc_arg, block);
}

// The values 0 and 1 are the empty and deleted markers, so those two pointer values can never be
// stored as elements.
bool
live_p (void *element)
{
  return element != OPEN_HASH_EMPTY && element != OPEN_HASH_DELETED;
}

/* Fills the fields a create function owns once the record and slots are
   allocated.  */
open_hash_table *
setup_table (open_hash_table *table, void **slots, unsigned prime_index,
             open_hash_hash_fn hash_fn, open_hash_eq_fn eq_fn,
             open_hash_del_fn del_fn)
{
  // The counters (elements, deleted, searches, collisions) and whichever allocator fields the
  // caller leaves unset keep the values the record allocator returned, so that allocator must hand
  // back zeroed memory.
  table->slots = static_cast<void **> (slots);
  // size and prime_index are always set together here, in clear and in rehash, since probing
  // receives both.
  table->size = hash_prime_table[prime_index].prime;
  table->prime_index = prime_index;
  table->hash_fn = hash_fn;
  table->eq_fn = eq_fn;
  table->del_fn = del_fn;
  return table;
}

/* Deletes every live element, last slot first.  */
void
delete_elements (open_hash_table *table)
{
  // Without del_fn the elements stay the caller's, and the slots are left as they are; clear and
  // destroy then only drop the pointers.
  if (!table->del_fn)
    return;
  for (size_t i = table->size; i-- > 0;)
    if (live_p (table->slots[i]))
      table->del_fn (table->slots[i]);
}

} // namespace

open_hash_table *
open_hash_create_split_alloc (size_t size, open_hash_hash_fn hash_fn,
                              open_hash_eq_fn eq_fn, open_hash_del_fn del_fn,
                              open_hash_alloc_fn record_alloc_fn,
                              open_hash_alloc_fn slot_alloc_fn,
                              open_hash_free_fn free_fn)
{
  // The requested size is replaced by the prime that open_hash_prime_index picks, so the capacity
  // may differ from the request.
  unsigned index = open_hash_prime_index (size);
  size = hash_prime_table[index].prime;
  open_hash_table *table = static_cast<open_hash_table *> (
    record_alloc_fn (1, sizeof (open_hash_table)));
  if (!table)
    return nullptr;
  // The record and the slot array may come from different allocators, but free_block later
  // releases both through the one free_fn.
  void **slots = static_cast<void **> (slot_alloc_fn (size, sizeof (void *)));
  if (!slots)
    {
      if (free_fn)
        free_fn (table);
      return nullptr;
    }
  table->alloc_fn = slot_alloc_fn;
  table->free_fn = free_fn;
  return setup_table (table, slots, index, hash_fn, eq_fn, del_fn);
}

open_hash_table *
open_hash_create_with_alloc (size_t size, open_hash_hash_fn hash_fn,
                             open_hash_eq_fn eq_fn, open_hash_del_fn del_fn,
                             open_hash_alloc_fn alloc_fn,
                             open_hash_free_fn free_fn)
{
  return open_hash_create_split_alloc (size, hash_fn, eq_fn, del_fn, alloc_fn,
                                       alloc_fn, free_fn);
}

open_hash_table *
open_hash_create (size_t size, open_hash_hash_fn hash_fn,
                  open_hash_eq_fn eq_fn, open_hash_del_fn del_fn)
{
  return open_hash_create_with_alloc (size, hash_fn, eq_fn, del_fn,
                                      calloc_or_exit_fn, free);
}

open_hash_table *
open_hash_create_plain (size_t size, open_hash_hash_fn hash_fn,
                        open_hash_eq_fn eq_fn, open_hash_del_fn del_fn)
{
  // calloc returns null when memory runs out, so creating this table can return null and its
  // rehash can return 0.
  return open_hash_create_with_alloc (size, hash_fn, eq_fn, del_fn, calloc,
                                      free);
}

open_hash_table *
open_hash_create_with_arg_alloc (size_t size, open_hash_hash_fn hash_fn,
                                 open_hash_eq_fn eq_fn,
                                 open_hash_del_fn del_fn, void *alloc_arg,
                                 open_hash_alloc_arg_fn alloc_with_arg_fn,
                                 open_hash_free_arg_fn free_with_arg_fn)
{
  // The sizing is the same as in the split-alloc create; the record and the slots both come from
  // alloc_with_arg_fn, with alloc_arg passed first.
  unsigned index = open_hash_prime_index (size);
  size = hash_prime_table[index].prime;
  open_hash_table *table = static_cast<open_hash_table *> (
    alloc_with_arg_fn (alloc_arg, 1, sizeof (open_hash_table)));
  if (!table)
    return nullptr;
  void **slots = static_cast<void **> (
    alloc_with_arg_fn (alloc_arg, size, sizeof (void *)));
  if (!slots)
    {
      if (free_with_arg_fn)
        free_with_arg_fn (alloc_arg, table);
      return nullptr;
    }
  // alloc_fn and free_fn stay zero from the zeroed record, so alloc_slots and free_block take the
  // with-arg paths.
  table->alloc_arg = alloc_arg;
  table->alloc_with_arg_fn = alloc_with_arg_fn;
  table->free_with_arg_fn = free_with_arg_fn;
  return setup_table (table, slots, index, hash_fn, eq_fn, del_fn);
}

void
open_hash_set_functions (open_hash_table *table, open_hash_hash_fn hash_fn,
                         open_hash_eq_fn eq_fn, open_hash_del_fn del_fn,
                         void *alloc_arg,
                         open_hash_alloc_arg_fn alloc_with_arg_fn,
                         open_hash_free_arg_fn free_with_arg_fn)
{
  // No rehash happens here, so the new hash_fn must agree with the old one on every stored
  // element, whose positions the old one chose.
  table->hash_fn = hash_fn;
  table->eq_fn = eq_fn;
  table->del_fn = del_fn;
  // alloc_fn and free_fn are left untouched, and free_block still prefers a non-null free_fn.
  table->alloc_arg = alloc_arg;
  table->alloc_with_arg_fn = alloc_with_arg_fn;
  table->free_with_arg_fn = free_with_arg_fn;
}

void
open_hash_destroy (open_hash_table *table)
{
  // Elements go first, then the slot array, which is read through the record, and the record last,
  // because free_block reads its fields before freeing.
  delete_elements (table);
  free_block (table, table->slots);
  free_block (table, table);
}

void
open_hash_clear (open_hash_table *table)
{
  // Live elements go through del_fn first, since their pointers are wiped next.
  delete_elements (table);
  void **fresh = nullptr;
  unsigned index = 0;
  // With 8-byte pointers the limit is 131072 slots, and a larger array is swapped for the one
  // sized by open_hash_prime_index (128).
  if (table->size > clear_keep_limit)
    {
      /* The fresh array is had before the old one goes, so that a failing
         allocator leaves a usable (zeroed) table behind.  */
      index = open_hash_prime_index (1024 / sizeof (void *));
      fresh = static_cast<void **> (alloc_slots (table,
                                                 hash_prime_table[index].prime));
    }
  // When the table is within the limit, or the small array could not be had, the old array is
  // zeroed in place, which makes every slot OPEN_HASH_EMPTY.
  if (fresh)
    {
      free_block (table, table->slots);
      table->slots = fresh;
      table->prime_index = index;
      table->size = hash_prime_table[index].prime;
    }
  else
    memset (table->slots, 0, table->size * sizeof (void *));
  // Both occupancy counters restart at zero; searches and collisions are kept.
  table->elements = 0;
  table->deleted = 0;
}

void **
open_hash_slot_hashed (open_hash_table *table, const void *key,
                       hashval_t hash, hash_insert_option insert)
{
  // Growing happens before the probe, so the returned slot lies in the array that stays. A failed
  // rehash makes an insert return null with the table unchanged.
  if (insert == INSERT && hash_needs_rehash_p (table->elements, table->size)
      && !open_hash_rehash (table))
    return nullptr;
  // Every call counts as a search, including those made by find and remove.
  table->searches++;
  void **first_deleted;
  // The callback classifies each visited slot for hash_probe, and eq_fn is only ever called on
  // live elements, never on the markers.
  void **slot = hash_probe (
    table->slots, table->size, table->prime_index, hash, table->collisions,
    [table, key] (void *e) {
      if (e == OPEN_HASH_EMPTY)
        return HASH_PROBE_EMPTY;
      if (e == OPEN_HASH_DELETED)
        return HASH_PROBE_DELETED;
      return table->eq_fn (e, key) ? HASH_PROBE_MATCH : HASH_PROBE_OTHER;
    },
    &first_deleted);
  // A slot that is not empty is returned as found, with no count change.
  if (*slot != OPEN_HASH_EMPTY)
    return slot;
  // On a miss, NO_INSERT yields null, which open_hash_find turns into a null element and
  // open_hash_remove into no action.
  if (insert == NO_INSERT)
    return nullptr;
  // A reused deleted slot was already counted in elements, so only deleted drops: elements 10 and
  // deleted 3 become 10 and 2, and the live count goes from 7 to 8. It is reset to empty so the
  // caller sees the same value as for a fresh slot.
  if (first_deleted)
    {
      *first_deleted = OPEN_HASH_EMPTY;
      table->deleted--;
      return first_deleted;
    }
  // A fresh slot is counted at once, before the caller stores the element in it.
  table->elements++;
  return slot;
}

void **
open_hash_slot (open_hash_table *table, const void *key,
                hash_insert_option insert)
{
  // The key is hashed on every call; callers that already hold the hash can call
  // open_hash_slot_hashed directly.
  return open_hash_slot_hashed (table, key, table->hash_fn (key), insert);
}

void *
open_hash_find_hashed (open_hash_table *table, const void *key,
                       hashval_t hash)
{
  void **slot = open_hash_slot_hashed (table, key, hash, NO_INSERT);
  return slot ? *slot : nullptr;
}

void *
open_hash_find (open_hash_table *table, const void *key)
{
  return open_hash_find_hashed (table, key, table->hash_fn (key));
}

void
open_hash_remove_hashed (open_hash_table *table, const void *key,
                         hashval_t hash)
{
  void **slot = open_hash_slot_hashed (table, key, hash, NO_INSERT);
  if (!slot)
    return;
  // del_fn sees the element while it is still in the slot. The slot then becomes a deleted marker
  // rather than empty, and elements is unchanged, so the live count drops through deleted.
  if (table->del_fn)
    table->del_fn (*slot);
  *slot = OPEN_HASH_DELETED;
  table->deleted++;
}

void
open_hash_remove (open_hash_table *table, const void *key)
{
  open_hash_remove_hashed (table, key, table->hash_fn (key));
}

void
open_hash_vacate_slot (open_hash_table *table, void **slot)
{
  // Aborts for a slot pointer outside the current array, such as one kept across a rehash, or for
  // one that holds no element.
  if (slot < table->slots || slot >= table->slots + table->size
      || !live_p (*slot))
    abort ();
  if (table->del_fn)
    table->del_fn (*slot);
  *slot = OPEN_HASH_DELETED;
  table->deleted++;
}

void
open_hash_walk (open_hash_table *table, open_hash_walk_fn callback, void *arg)
{
  // Slots are visited in index order, and the walk stops at the first callback that returns 0.
  for (size_t i = 0; i < table->size; i++)
    if (live_p (table->slots[i]) && !callback (&table->slots[i], arg))
      break;
}

void
open_hash_walk_compacted (open_hash_table *table, open_hash_walk_fn callback,
                          void *arg)
{
  // Rehashes when the array has more than 32 slots and more than eight per live element, for
  // example 1031 slots with 100 live. A failed rehash is ignored, and the walk runs on the old
  // array.
  size_t live = open_hash_live_count (table);
  if (table->size > 32 && table->size > live * 8)
    open_hash_rehash (table);
  open_hash_walk (table, callback, arg);
}

size_t
open_hash_live_count (const open_hash_table *table)
{
  return table->elements - table->deleted;
}

size_t
open_hash_capacity (const open_hash_table *table)
{
  return table->size;
}

double
open_hash_collision_ratio (const open_hash_table *table)
{
  // A table with no searches yet gives 0 rather than dividing by zero.
  if (table->searches == 0)
    return 0;
  return (double) table->collisions / table->searches;
}

int
open_hash_rehash (open_hash_table *table)
{
  size_t live = open_hash_live_count (table);
  // The new size is chosen from the live count, the current size and the current index; deleted
  // slots are not carried over.
  unsigned index = hash_rehash_prime_index (live, table->size,
                                            table->prime_index,
                                            open_hash_prime_index);
  size_t size = hash_prime_table[index].prime;
  void **slots = static_cast<void **> (alloc_slots (table, size));
  // On failure the old array and all counters stay as they were.
  if (!slots)
    return 0;
  for (size_t i = 0; i < table->size; i++)
    {
      void *element = table->slots[i];
      if (!live_p (element))
        continue;
      /* Placement in the fresh array is not a search: no counting.  */
      void **first_deleted;
      uint32_t uncounted = 0;
      void **slot = hash_probe (
        slots, size, index, table->hash_fn (element), uncounted,
        [] (void *e) {
          // The fresh array comes from a zeroed allocator and holds no deleted markers, so meeting
          // one aborts instead of overwriting it.
          if (e == OPEN_HASH_DELETED)
            abort ();
          return e == OPEN_HASH_EMPTY ? HASH_PROBE_EMPTY : HASH_PROBE_OTHER;
        },
        &first_deleted);
      *slot = element;
    }
  // The old array is freed only after every live element has been placed in the new one.
  free_block (table, table->slots);
  table->slots = slots;
  table->size = size;
  table->prime_index = index;
  // Only live elements were moved, so elements equals live and deleted is zero.
  table->elements = live;
  table->deleted = 0;
  return 1;
}
