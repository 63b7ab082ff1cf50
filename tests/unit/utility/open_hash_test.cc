// The open-addressing table of element pointers: probing, deleted-slot
// reuse, growth and shrinking, clearing, and the allocator variants.
#include "utility/open-hash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Elements are ints hashed by value, so tests can place collisions.
hashval_t
int_value_hash (const void *element)
{
  // The hash is the int itself, so in a table of 13 slots the value v starts at slot v mod 13, and
  // tests can pick values that collide.
  return (hashval_t) *static_cast<const int *> (element);
}

int
int_value_equal (const void *element, const void *key)
{
  return *static_cast<const int *> (element)
         == *static_cast<const int *> (key);
}

// Shared by every test that installs record_delete; each such test clears it first, and the
// callback appends values in the order it is called.
std::vector<int> deleted_values;

void
record_delete (void *element)
{
  deleted_values.push_back (*static_cast<int *> (element));
}

// Owns one table whose elements are pointers into values, where values[i] == i; tests pass
// indices, and the table sees only addresses.
struct int_table
{
  open_hash_table *table;
  std::vector<int> values;

  // The vector is sized once and never grows, so the addresses stored in the table stay valid for
  // the table's whole life.
  explicit int_table (size_t hint, open_hash_del_fn del = nullptr)
    : table (open_hash_create (hint, int_value_hash, int_value_equal, del)),
      values (100000)
  {
    for (size_t i = 0; i < values.size (); i++)
      values[i] = (int) i;
  }
  // The body runs before the members are destroyed, so a delete callback called by
  // open_hash_destroy can still read the ints in values.
  ~int_table () { open_hash_destroy (table); }

  // Fills the slot only when it is empty, so inserting a value already present hands back its
  // existing slot and stores nothing new.
  void **insert (int v)
  {
    void **slot = open_hash_slot (table, &values[v], INSERT);
    if (*slot == OPEN_HASH_EMPTY)
      *slot = &values[v];
    return slot;
  }
  // Pointer difference into the current slot array; it means something only until a rehash swaps
  // that array.
  size_t index_of (void **slot) const { return slot - table->slots; }
};

// The requested size is raised to a listed prime: 10 becomes 13 at list index 1, and 0 becomes 7.
TEST (OpenHash, CreateRaisesTheSizeToAPrime)
{
  int_table ten (10);
  EXPECT_EQ (open_hash_capacity (ten.table), 13u);
  EXPECT_EQ (ten.table->prime_index, 1u);
  int_table zero (0);
  EXPECT_EQ (open_hash_capacity (zero.table), 7u);
  EXPECT_EQ (open_hash_collision_ratio (zero.table), 0.0);
  EXPECT_EQ (open_hash_live_count (zero.table), 0u);
}

TEST (OpenHash, ProbeSequenceAndDeletedSlotReuse)
{
  int_table t (13);
  // 1, 14 and 27 all start at slot 1; the steps are 1 + h mod 11.
  EXPECT_EQ (t.index_of (t.insert (1)), 1u);
  // 14 mod 13 is 1, a slot taken by 1, so the probe steps by 1 + 14 mod 11 = 4 to slot 5; that is
  // one collision, and each of the two slot calls counts as one search.
  EXPECT_EQ (t.index_of (t.insert (14)), 1u + 4u);
  EXPECT_EQ (t.table->collisions, 1u);
  EXPECT_EQ (t.table->searches, 2u);
  EXPECT_EQ (*(int *) open_hash_find (t.table, &t.values[14]), 14);
  // 27 also starts at slot 1, which holds 1, then steps by 1 + 27 mod 11 = 6 to slot 7, which is
  // empty, so the search ends without a match.
  EXPECT_EQ (open_hash_find (t.table, &t.values[27]), nullptr);

  open_hash_remove (t.table, &t.values[1]);
  // The slot gets the deleted marker rather than the empty one; an empty slot would end the probe
  // for 14 at slot 1 before it reached slot 5.
  EXPECT_EQ (t.table->slots[1], OPEN_HASH_DELETED);
  EXPECT_EQ (t.table->deleted, 1u);
  EXPECT_EQ (open_hash_live_count (t.table), 1u);
  // A lookup passes over the deleted slot.
  EXPECT_EQ (*(int *) open_hash_find (t.table, &t.values[14]), 14);

  // 27 walks 1 (deleted), 7 (empty): the deleted slot is reused.
  void **slot = open_hash_slot (t.table, &t.values[27], INSERT);
  // The slot comes back with its marker already cleared to empty and the counts already moved:
  // elements counts the new entry and deleted drops to 0 before the caller stores anything.
  EXPECT_EQ (t.index_of (slot), 1u);
  EXPECT_EQ (*slot, OPEN_HASH_EMPTY);
  EXPECT_EQ (t.table->elements, 2u);
  EXPECT_EQ (t.table->deleted, 0u);
  *slot = &t.values[27];
  // Inserting a present key returns its slot and changes no counts.
  EXPECT_EQ (t.insert (27), slot);
  EXPECT_EQ (t.table->elements, 2u);
  // Removing an absent key does nothing.
  open_hash_remove (t.table, &t.values[40]);
  EXPECT_EQ (t.table->deleted, 0u);
  // With NO_INSERT, an absent key yields null instead of a free slot.
  EXPECT_EQ (open_hash_slot (t.table, &t.values[40], NO_INSERT), nullptr);
}

TEST (OpenHash, InsertionRehashesAtThreeQuartersUse)
{
  int_table t (13);
  // With 13 slots, three quarters is 9.75: before the tenth store 9 slots are in use and nothing
  // happens; before the eleventh, 10 are and the table grows. The next listed size after 13 is 31.
  for (int v = 0; v < 9; v++)
    t.insert (v);
  t.insert (9); // made with 9 in use: no rehash
  EXPECT_EQ (open_hash_capacity (t.table), 13u);
  t.insert (10); // made with 10 live: grows to the first prime >= 20
  EXPECT_EQ (open_hash_capacity (t.table), 31u);
  EXPECT_EQ (t.table->prime_index, 2u);
  EXPECT_EQ (open_hash_live_count (t.table), 11u);
  for (int v = 0; v <= 10; v++)
    EXPECT_NE (open_hash_find (t.table, &t.values[v]), nullptr) << v;
}

TEST (OpenHash, RehashWithDeletedSlotsKeepsTheSize)
{
  int_table t (13);
  for (int v = 0; v < 10; v++)
    t.insert (v);
  for (int v = 0; v < 4; v++)
    open_hash_remove (t.table, &t.values[v]);
  // 10 in use, 6 live: the rehash only drops the deleted slots.
  t.insert (50);
  EXPECT_EQ (open_hash_capacity (t.table), 13u);
  EXPECT_EQ (t.table->deleted, 0u);
  // The 6 survivors plus 50 make 7 elements.
  EXPECT_EQ (t.table->elements, 7u);
}

// Appends the visited value; returning 1 lets the walk go on.
int
collect (void **slot, void *arg)
{
  static_cast<std::vector<int> *> (arg)->push_back (*(int *) *slot);
  return 1;
}

int
stop_after_two (void **slot, void *arg)
{
  auto *seen = static_cast<std::vector<int> *> (arg);
  seen->push_back (*(int *) *slot);
  // Returns 0 once two values are collected, which ends the walk after the second element.
  return seen->size () < 2;
}

TEST (OpenHash, WalksVisitLiveElementsInSlotOrder)
{
  int_table t (13);
  // In 13 slots with no collisions these land at slots 12, 3, 5 and 1, so slot order is 1, 3, 5,
  // 12 before 5 is removed.
  for (int v : { 12, 3, 5, 1 })
    t.insert (v);
  open_hash_remove (t.table, &t.values[5]);
  std::vector<int> seen;
  open_hash_walk (t.table, collect, &seen);
  EXPECT_EQ (seen, (std::vector<int>{ 1, 3, 12 }));
  seen.clear ();
  open_hash_walk (t.table, stop_after_two, &seen);
  EXPECT_EQ (seen, (std::vector<int>{ 1, 3 }));
}

TEST (OpenHash, CompactedWalkShrinksASparseTable)
{
  // Starting from 7 slots, the growth for 1000 live elements ends at 2039 slots.
  int_table t (0);
  for (int v = 0; v < 1000; v++)
    t.insert (v);
  EXPECT_EQ (open_hash_capacity (t.table), 2039u);
  for (int v = 10; v < 1000; v++)
    open_hash_remove (t.table, &t.values[v]);
  std::vector<int> seen;
  // With 10 live out of 2039, the compacted walk rebuilds the table at 31 slots, dropping the 990
  // deleted markers, and still visits each of the 10 survivors once.
  open_hash_walk_compacted (t.table, collect, &seen);
  EXPECT_EQ (open_hash_capacity (t.table), 31u);
  EXPECT_EQ (t.table->deleted, 0u);
  EXPECT_EQ (seen.size (), 10u);
  // A table that is not sparse is left as it is.
  open_hash_walk_compacted (t.table, collect, &seen);
  EXPECT_EQ (open_hash_capacity (t.table), 31u);
}

TEST (OpenHash, ClearSwapsABigArrayForASmallOne)
{
  struct
  {
    size_t hint, size_after;
  } cases[] = { { 200000, 251 }, { 131071, 131071 }, { 13, 13 } };
  // A hint of 200000 comes back from clearing at 251 slots, while 131071 and 13 keep their size;
  // each case builds a fresh table.
  for (auto &c : cases)
    {
      int_table t (c.hint, record_delete);
      // Cleared after construction, since the global may hold values from an earlier test.
      deleted_values.clear ();
      t.insert (3);
      t.insert (7);
      open_hash_remove (t.table, &t.values[3]);
      t.insert (5);
      // At every size, 7 sits in slot 7 and 5 in slot 5, so clearing from the last slot down
      // deletes 7 before 5.
      open_hash_clear (t.table);
      EXPECT_EQ (open_hash_capacity (t.table), c.size_after) << c.hint;
      EXPECT_EQ (t.table->elements, 0u);
      EXPECT_EQ (t.table->deleted, 0u);
      for (size_t i = 0; i < t.table->size; i++)
        ASSERT_EQ (t.table->slots[i], OPEN_HASH_EMPTY);
      // Removal deleted 3; clearing deletes the rest, last slot first.
      EXPECT_EQ (deleted_values, (std::vector<int>{ 3, 7, 5 })) << c.hint;
      // The cleared table still accepts inserts.
      EXPECT_NE (t.insert (9), nullptr);
    }
}

TEST (OpenHash, DestroyDeletesLastSlotFirst)
{
  deleted_values.clear ();
  {
    int_table t (13, record_delete);
    // These sit in slots 2, 9 and 4; destruction at the end of the block walks down from slot 12,
    // giving 9, 4, 2.
    for (int v : { 2, 9, 4 })
      t.insert (v);
  }
  EXPECT_EQ (deleted_values, (std::vector<int>{ 9, 4, 2 }));
}

TEST (OpenHashDeathTest, VacatingABadSlotAborts)
{
  // Afterwards 4 is live at slot 4, and slot 6 holds the deleted marker left by removing 6.
  int_table t (13);
  void **slot = t.insert (4);
  t.insert (6);
  open_hash_remove (t.table, &t.values[6]);
  // A slot past the end, one before the start, an empty slot (0) and a deleted slot (6) each
  // abort; only a slot holding a live element may be vacated.
  EXPECT_DEATH (open_hash_vacate_slot (t.table, t.table->slots + 13), "");
  EXPECT_DEATH (open_hash_vacate_slot (t.table, t.table->slots - 1), "");
  EXPECT_DEATH (open_hash_vacate_slot (t.table, t.table->slots + 0), "");
  EXPECT_DEATH (open_hash_vacate_slot (t.table, t.table->slots + 6), "");
  // Vacating a live slot marks it deleted without looking up any key.
  open_hash_vacate_slot (t.table, slot);
  EXPECT_EQ (*slot, OPEN_HASH_DELETED);
  EXPECT_EQ (open_hash_live_count (t.table), 0u);
}

// An arena-like allocator with an argument that counts its blocks and can
// be told to fail.
struct counting_arena
{
  // Blocks allocated and not yet freed.
  int live = 0;
  // Counts every allocation call, failed ones included.
  int allocations = 0;
  // Zero-based index of the call that returns null; -1 matches no call.
  int fail_at = -1;
};

void *
arena_alloc (void *arg, size_t count, size_t size)
{
  auto *arena = static_cast<counting_arena *> (arg);
  // The post-increment compares the count from before this call, so fail_at 0 fails the very first
  // request.
  if (arena->allocations++ == arena->fail_at)
    return nullptr;
  arena->live++;
  return calloc (count, size);
}

void
arena_free (void *arg, void *block)
{
  static_cast<counting_arena *> (arg)->live--;
  free (block);
}

TEST (OpenHash, ArgumentTakingAllocatorsServeEveryArray)
{
  counting_arena arena;
  open_hash_table *table = open_hash_create_with_arg_alloc (
    0, int_value_hash, int_value_equal, nullptr, &arena, arena_alloc,
    arena_free);
  ASSERT_NE (table, nullptr);
  // Creation draws two blocks from the arena: the table record and its slot array.
  EXPECT_EQ (arena.live, 2);
  std::vector<int> values (100);
  for (int i = 0; i < 100; i++)
    {
      values[i] = i;
      *open_hash_slot (table, &values[i], INSERT) = &values[i];
    }
  EXPECT_GT (arena.allocations, 2); // the rehashes used the arena
  // Still two live blocks after several growths, so each rehash gives its old array back through
  // arena_free.
  EXPECT_EQ (arena.live, 2);
  open_hash_destroy (table);
  EXPECT_EQ (arena.live, 0);
}

TEST (OpenHash, FailedAllocationsGiveNull)
{
  for (int fail_at : { 0, 1 })
    {
      counting_arena arena;
      arena.fail_at = fail_at;
      EXPECT_EQ (open_hash_create_with_arg_alloc (10, int_value_hash,
                                                  int_value_equal, nullptr,
                                                  &arena, arena_alloc,
                                                  arena_free),
                 nullptr);
      EXPECT_EQ (arena.live, 0) << "the record is freed again";
    }

  // A rehash that cannot have its array leaves the table unchanged.
  counting_arena arena;
  // Calls 0 and 1 create the record and the 7-slot array, and call 2 is the first rehash. Six
  // stores leave 6 of 7 slots used, past three quarters, so the slot call for the seventh value
  // tries to grow.
  arena.fail_at = 2;
  open_hash_table *table = open_hash_create_with_arg_alloc (
    0, int_value_hash, int_value_equal, nullptr, &arena, arena_alloc,
    arena_free);
  std::vector<int> values (10);
  for (int i = 0; i < 6; i++)
    {
      values[i] = i;
      *open_hash_slot (table, &values[i], INSERT) = &values[i];
    }
  values[6] = 6;
  void **before = table->slots;
  EXPECT_EQ (open_hash_slot (table, &values[6], INSERT), nullptr);
  EXPECT_EQ (table->slots, before);
  EXPECT_EQ (open_hash_live_count (table), 6u);
  // The arena fails only once, so an explicit rehash now succeeds, returns 1 and sizes the table
  // to 13 for 6 live entries.
  EXPECT_EQ (open_hash_rehash (table), 1);
  EXPECT_EQ (open_hash_capacity (table), 13u);
  open_hash_destroy (table);
  EXPECT_EQ (arena.live, 0);
}

// Counts calls to record_alloc, which the split creation uses only for the table record.
int split_record_allocs;

void *
record_alloc (size_t count, size_t size)
{
  split_record_allocs++;
  return calloc (count, size);
}

void *
failing_alloc (size_t, size_t)
{
  return nullptr;
}

TEST (OpenHash, SplitAndPlainCreation)
{
  split_record_allocs = 0;
  open_hash_table *table = open_hash_create_split_alloc (
    5, int_value_hash, int_value_equal, nullptr, record_alloc, calloc, free);
  ASSERT_NE (table, nullptr);
  // One call: the slot array came from the separate calloc argument.
  EXPECT_EQ (split_record_allocs, 1);
  EXPECT_EQ (open_hash_capacity (table), 7u);
  open_hash_destroy (table);
  // Without slots, the record is freed again.
  EXPECT_EQ (open_hash_create_split_alloc (5, int_value_hash, int_value_equal,
                                           nullptr, record_alloc,
                                           failing_alloc, free),
             nullptr);

  // Pointer hashing and equality compare addresses, so x is found by its own address; the hashed
  // variants take a hash the caller computed with the same function.
  table = open_hash_create_plain (100, open_hash_ptr_hash, open_hash_ptr_equal,
                                  nullptr);
  ASSERT_NE (table, nullptr);
  int x;
  *open_hash_slot (table, &x, INSERT) = &x;
  EXPECT_EQ (open_hash_find (table, &x), &x);
  open_hash_remove_hashed (table, &x, open_hash_ptr_hash (&x));
  EXPECT_EQ (open_hash_find_hashed (table, &x, open_hash_ptr_hash (&x)),
             nullptr);
  open_hash_destroy (table);
}

TEST (OpenHash, SetFunctionsReplacesTheCallbacks)
{
  open_hash_table *table
    = open_hash_create (10, int_value_hash, int_value_equal, nullptr);
  counting_arena arena;
  // The callbacks are swapped on a table that is still empty; keys are now compared by their text,
  // so the literal "alpha" finds a at another address.
  open_hash_set_functions (table, text_hash, text_equal, nullptr, &arena,
                           arena_alloc, arena_free);
  char a[] = "alpha";
  *open_hash_slot (table, a, INSERT) = a;
  EXPECT_EQ (open_hash_find (table, "alpha"), a);
  EXPECT_EQ (open_hash_find (table, "beta"), nullptr);
  EXPECT_EQ (open_hash_rehash (table), 1);
  // Only the rehash after the swap asked the arena; the blocks made at creation came from the
  // default allocator.
  EXPECT_EQ (arena.allocations, 1); // the new array came from the arena
  EXPECT_EQ (open_hash_find (table, "alpha"), a);
  open_hash_destroy (table);
}

} // namespace
