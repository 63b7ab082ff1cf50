/* The identifier table: open addressing over a power-of-two slot array with
   an odd probe step, spellings packed into one string pool.  */
#include "libvesk/symtab.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/big-block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

/* A deleted slot holds the all-ones pointer.  */
static ident_node *const DELETED_SLOT
  = reinterpret_cast<ident_node *> (~(uintptr_t) 0);

// A null slot is empty and the all-ones pointer marks a deleted one; anything else points to a
// node.
static bool
slot_is_live (const ident_node *slot)
{
  return slot && slot != DELETED_SLOT;
}

enum : uint8_t
{
  TAG_EMPTY = 0,
  TAG_DELETED = 1
};

// Rebuilds the tag of an existing slot, for slot arrays that arrive without tags.
static uint8_t
slot_tag (const ident_node *slot)
{
  if (!slot)
    return TAG_EMPTY;
  return slot == DELETED_SLOT ? TAG_DELETED : hash_tag (slot->hash);
}

static uint8_t *
new_tags (uint32_t count)
{
  // calloc leaves every tag at TAG_EMPTY, matching a zeroed slot array.
  return static_cast<uint8_t *> (calloc_or_exit (count, 1));
}

uint32_t
ident_hash (const unsigned char *text, size_t length)
{
  // Runs the same step and finish as the lexer's inline hashing, so a hash computed while lexing
  // and one computed here agree for the same spelling.
  uint32_t hash = 0;
  for (size_t i = 0; i < length; i++)
    hash = ident_hash_step (hash, text[i]);
  return ident_hash_finish (hash, length);
}

/* Slot arrays the table makes are big blocks; a host's come from malloc.  */
static ident_node **
new_slots (uint32_t count)
{
  return static_cast<ident_node **> (
    big_block_get_zeroed ((size_t) count * sizeof (ident_node *)));
}

static void
release_slots (ident_table *table)
{
  // A slot array the table does not own belongs to the host and is left alone.
  if (!table->slots_owned)
    return;
  if (table->slots_are_big_block)
    big_block_put (table->slots);
  else
    free (table->slots);
}

ident_table *
ident_table_create (unsigned order)
{
  ident_table *table
    = static_cast<ident_table *> (calloc_or_exit (1, sizeof *table));
  // The count must stay a power of two because slots are chosen by masking the hash: order 10
  // gives 1024 slots and mask 1023.
  table->slot_count = 1u << order;
  table->slots = new_slots (table->slot_count);
  table->tags = new_tags (table->slot_count);
  table->slots_owned = true;
  table->slots_are_big_block = true;
  big_block_obstack_setup (&table->string_pool, 1);
  return table;
}

void
ident_table_destroy (ident_table *table)
{
  // Releasing to null frees every spelling in the pool at once.
  obstack_release_to (&table->string_pool, nullptr);
  release_slots (table);
  free (table->tags);
  free (table);
}

static uint32_t
probe_step (uint32_t hash, uint32_t mask)
{
  // An odd step over a power-of-two count visits every slot before it repeats. For hash 5 and mask
  // 15: 85 & 15 = 5, already odd, so step 5.
  return ((hash * 17) & mask) | 1;
}

/* Places a live node into a slot array that holds no deleted markers,
   and its tag beside it.  */
static void
place_node (ident_node **slots, uint8_t *tags, uint32_t mask,
            ident_node *node)
{
  // The target array has no deleted markers, so the first null slot ends the probe.
  uint32_t index = node->hash & mask;
  if (slots[index])
    {
      uint32_t step = probe_step (node->hash, mask);
      do
        index = (index + step) & mask;
      while (slots[index]);
    }
  slots[index] = node;
  tags[index] = hash_tag (node->hash);
}

static void
grow_table (ident_table *table)
{
  uint32_t size = table->slot_count * 2;
  ident_node **slots = new_slots (size);
  uint8_t *tags = new_tags (size);
  // Only live nodes move, so rehashing also drops every deleted marker; element_count is kept as
  // it was.
  for (uint32_t i = 0; i < table->slot_count; i++)
    if (slot_is_live (table->slots[i]))
      place_node (slots, tags, size - 1, table->slots[i]);
  release_slots (table);
  free (table->tags);
  table->slots = slots;
  table->tags = tags;
  table->slot_count = size;
  table->slots_owned = true;
  table->slots_are_big_block = true;
}

static const unsigned char *
store_spelling (ident_table *table, const unsigned char *text, size_t length)
{
  if (table->text_allocator)
    {
      // The host allocator is asked for one extra byte so the spelling ends in a NUL, as node_name
      // expects.
      unsigned char *copy = static_cast<unsigned char *> (
        table->text_allocator (length + 1, table));
      if (length)
        memcpy (copy, text, length);
      copy[length] = '\0';
      return copy;
    }
  // The obstack path also appends a NUL, and closing the object yields the finished spelling's
  // address.
  obstack_append_terminated (&table->string_pool, text, length);
  return static_cast<const unsigned char *> (
    obstack_close_object (&table->string_pool));
}

ident_node *
ident_table_find_hashed (ident_table *table, const unsigned char *text,
                         size_t length, uint32_t hash, bool insert)
{
  table->searches++;
  uint32_t mask = table->slot_count - 1;
  uint32_t index = hash & mask;
  uint32_t step = 0;
  ident_node **first_deleted = nullptr;
  uint8_t tag = hash_tag (hash);
  // The probe reads only tags until one matches this hash's tag, and ends at the first empty slot.
  // Deleted slots do not end it, because a node placed before a purge may lie beyond them.
  for (;;)
    {
      uint8_t found = table->tags[index];
      if (found == TAG_EMPTY)
        break;
      if (found == TAG_DELETED)
        {
          if (!first_deleted)
            first_deleted = &table->slots[index];
        }
      else if (found == tag
               && ident_node_matches (table->slots[index], text, length,
                                      hash))
        return table->slots[index];
      // The step is computed only after the first miss, so a hit in the home slot never pays for
      // it.
      if (!step)
        step = probe_step (hash, mask);
      table->collisions++;
      index = (index + step) & mask;
    }
  if (!insert)
    return nullptr;

  // node_allocator must be set by the owner before the first insert, since ident_table_create
  // leaves it null.
  ident_node *node = table->node_allocator (table);
  node->length = (uint32_t) length;
  node->hash = hash;
  node->text = store_spelling (table, text, length);
  // Reusing the first deleted slot on the probe path keeps the new node as early in its chain as
  // possible. Otherwise it takes the empty slot that ended the search.
  if (first_deleted)
    index = (uint32_t) (first_deleted - table->slots);
  table->slots[index] = node;
  table->tags[index] = tag;
  table->element_count++;
  // The table grows at three-quarters full; with 1024 slots the 768th element doubles it to 2048.
  // The 64-bit products avoid overflow when slot_count is near 2^32.
  if ((uint64_t) table->element_count * 4 >= (uint64_t) table->slot_count * 3)
    grow_table (table);
  return node;
}

ident_node *
ident_table_find (ident_table *table, const unsigned char *text,
                  size_t length, bool insert)
{
  return ident_table_find_hashed (table, text, length,
                                  ident_hash (text, length), insert);
}

void
ident_table_each (ident_table *table, ident_walk_fn callback, void *argument)
{
  // Nodes are visited in slot order, which depends on hashes and on the history of insertions and
  // growth.
  for (uint32_t i = 0; i < table->slot_count; i++)
    if (slot_is_live (table->slots[i])
        && !callback (table->owner, table->slots[i], argument))
      return;
}

void
ident_table_purge (ident_table *table, ident_walk_fn predicate,
                   void *argument)
{
  for (uint32_t i = 0; i < table->slot_count; i++)
    if (slot_is_live (table->slots[i])
        && predicate (table->owner, table->slots[i], argument))
      {
        // The slot becomes a deleted marker, not empty, so that probe chains running through it
        // still reach the nodes placed beyond it.
        table->slots[i] = DELETED_SLOT;
        table->tags[i] = TAG_DELETED;
      }
}

void
ident_table_load (ident_table *table, ident_node **slots, uint32_t slot_count,
                  uint32_t element_count, bool owned)
{
  // slot_count must be a power of two for the masking in searches to work. The array is never
  // treated as a big block, so an owned one is released with free.
  release_slots (table);
  table->slots = slots;
  free (table->tags);
  // The host's array brings no tags, so they are rebuilt from its slots.
  table->tags = new_tags (slot_count);
  for (uint32_t i = 0; i < slot_count; i++)
    table->tags[i] = slot_tag (slots[i]);
  table->slot_count = slot_count;
  table->element_count = element_count;
  table->slots_owned = owned;
  table->slots_are_big_block = false;
}

double
approx_sqrt (double x)
{
  // Negative input reports an internal assertion failure instead of iterating.
  if (x < 0)
    report_internal_assertion_failure ("libvesk/symtab", __LINE__, __func__);
  if (x == 0)
    return 0;
  double root = x;
  double d;
  // Newton's iteration starting from x: for 4 it gives 2.5, 2.05, about 2.0006, then about 2.0000.
  // It stops once a step shrinks the root by no more than 0.0001.
  do
    {
      d = (root * root - x) / (2 * root);
      root -= d;
    }
  while (d > 0.0001);
  return root;
}

/* Byte counts as the statistics print them: small counts as they are,
   larger ones in kibibytes or mebibytes.  */
static unsigned long
scaled_count (size_t bytes)
{
  // Below 10240 bytes the count is printed as is; below 10 MiB in kibibytes (20000 gives 19k);
  // above that in mebibytes.
  if (bytes < 10240)
    return bytes;
  if (bytes < 10485760)
    return bytes / 1024;
  return bytes / 1048576;
}

static char
scale_unit (size_t bytes)
{
  return bytes < 10240 ? ' ' : bytes < 10485760 ? 'k' : 'M';
}

void
ident_table_report (ident_table *table)
{
  size_t deleted = 0, live = 0, total = 0, longest = 0;
  double squares = 0;
  for (uint32_t i = 0; i < table->slot_count; i++)
    {
      ident_node *slot = table->slots[i];
      if (slot == DELETED_SLOT)
        deleted++;
      else if (slot)
        {
          live++;
          total += slot->length;
          squares += (double) slot->length * slot->length;
          if (slot->length > longest)
            longest = slot->length;
        }
    }
  unsigned long elements = table->element_count;
  // The mean and variance divide by element_count, not by the live slots counted above. The
  // variance is taken as the mean of squares minus the squared mean.
  double mean = elements ? (double) total / elements : 0;
  double variance = elements ? squares / elements - mean * mean : 0;
  /* Rounding may leave a tiny negative for equal lengths.  */
  if (variance < 0 && variance > -1e-9)
    variance = 0;

  fprintf (stderr, "\nString pool\n%-32s%lu\n", "entries:", elements);
  fprintf (stderr, "%-32s%lu (%.2f%%)\n", "identifiers:", (unsigned long) live,
           elements ? live * 100.0 / elements : 0.0);
  fprintf (stderr, "%-32s%lu\n", "slots:", (unsigned long) table->slot_count);
  fprintf (stderr, "%-32s%lu\n", "deleted:", (unsigned long) deleted);
  if (table->text_allocator)
    fprintf (stderr, "%-32s%lu%c\n", "TGC bytes:", scaled_count (total),
             scale_unit (total));
  else
    {
      size_t pool = obstack_total_bytes (&table->string_pool);
      // Overhead is pool space beyond the spelling bytes, such as terminators and unused chunk
      // space, and is clamped at zero.
      size_t overhead = pool > total ? pool - total : 0;
      fprintf (stderr, "%-32s%lu%c (%lu%c overhead)\n", "obstack bytes:",
               scaled_count (total), scale_unit (total),
               scaled_count (overhead), scale_unit (overhead));
    }
  size_t table_bytes = table->slot_count * sizeof (ident_node *);
  fprintf (stderr, "%-32s%lu%c\n", "table size:", scaled_count (table_bytes),
           scale_unit (table_bytes));
  // The ratio shows how many extra probe steps an average search took.
  fprintf (stderr, "%-32s%.4f\n", "coll/search:",
           table->searches ? (double) table->collisions / table->searches
                           : 0.0);
  fprintf (stderr, "%-32s%.4f\n", "ins/search:",
           table->searches ? (double) elements / table->searches : 0.0);
  fprintf (stderr, "%-32s%.2f bytes (+/- %.2f)\n", "avg. entry:", mean,
           approx_sqrt (variance));
  fprintf (stderr, "%-32s%lu\n", "longest entry:", (unsigned long) longest);
}
