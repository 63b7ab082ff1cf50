// The typed table: pointer and integer keys, marker-filled storage, the
// shared probe and growth rule, iteration order and its failure reports.
#include "utility/hash-table.h"
#include "utility/open-hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// As IntegerKeysMayBeZero checks, -1 fills empty slots and -2 marks removed ones, so neither value
// can be stored as a key.
typedef hash_table<int_hash<int, -1, -2>> int_set;

// Integers hashed by value, with 0 and 1 as markers, to compare layouts
// with the open table.
struct small_int_hash : int_hash<long, 0, 1>
{
};

// The open table sees each integer cast to a pointer, so hashing the pointer bits as a number
// gives it the same hashes as small_int_hash.
hashval_t
value_of (const void *element)
{
  return (hashval_t) (uintptr_t) element;
}

// Comparing the cast pointers compares the integers they carry.
int
same_value (const void *element, const void *key)
{
  return element == key;
}

TEST (HashTable, SizesFollowThePrimeTable)
{
  // A request for 10 gets row 1's 13 slots; 0 gets row 0's 7, and with no searches done yet the
  // collision ratio reads 0.
  int_set a (10);
  EXPECT_EQ (a.size, 13u);
  int_set b (0);
  EXPECT_EQ (b.size, 7u);
  EXPECT_EQ (b.collision_ratio (), 0.0);
}

TEST (HashTable, IntegerKeysMayBeZero)
{
  int_set set (13);
  // The empty marker is -1, so fresh storage holds it, not 0.
  for (size_t i = 0; i < set.size; i++)
    ASSERT_EQ (set.entries[i], -1);
  // 0 is an ordinary key here, because the markers are -1 and -2.
  EXPECT_EQ (set.find (0), nullptr);
  *set.find_slot (0, INSERT) = 0;
  *set.find_slot (13, INSERT) = 13;
  EXPECT_NE (set.find (0), nullptr);
  EXPECT_EQ (set.live_count (), 2u);
  // 0 and 13 both hash to slot 0 of 13, so 13 was placed further along the probe. Removing 0
  // leaves the -2 marker in slot 0, which keeps that probe path alive, so 13 is still found.
  set.remove_elt (0);
  EXPECT_EQ (set.entries[0], -2);
  EXPECT_EQ (set.find (0), nullptr);
  EXPECT_NE (set.find (13), nullptr);
  // Growth refills fresh storage with the empty marker too.
  for (int v = 100; v < 200; v++)
    *set.find_slot (v, INSERT) = v;
  // Growth rebuilds the table without deleted markers, so the count returns to 0.
  EXPECT_EQ (set.deleted, 0u);
  size_t empty = 0;
  for (size_t i = 0; i < set.size; i++)
    empty += set.entries[i] == -1;
  // After growth, every slot that is not live holds -1 and none holds -2.
  EXPECT_EQ (empty, set.size - set.live_count ());
  set.empty ();
  EXPECT_EQ (set.live_count (), 0u);
  EXPECT_EQ (set.find (150), nullptr);
}

TEST (HashTable, PointerKeys)
{
  std::vector<int> objects (50);
  hash_table<pointer_hash<int>> set;
  for (int &o : objects)
    *set.find_slot (&o, INSERT) = &o;
  EXPECT_EQ (set.live_count (), 50u);
  for (int &o : objects)
    ASSERT_NE (set.find (&o), nullptr);
  int other;
  EXPECT_EQ (set.find (&other), nullptr);
  // find returns the slot itself, and clear_slot empties that slot directly, so the live count
  // drops by one without a second search.
  int **slot = set.find (&objects[7]);
  set.clear_slot (slot);
  EXPECT_EQ (set.find (&objects[7]), nullptr);
  EXPECT_EQ (set.live_count (), 49u);
}

TEST (HashTable, TextKeysCompareByContent)
{
  hash_table<text_key_hash> set;
  char first[] = "line-map";
  *set.find_slot (first, INSERT) = first;
  // The lookup passes a different pointer with the same text and gets back the stored pointer; the
  // prefix "line" finds nothing.
  EXPECT_EQ (*set.find ("line-map"), first);
  EXPECT_EQ (set.find ("line"), nullptr);
}

TEST (HashTable, SameLayoutAsTheOpenTable)
{
  // With the same hashes and insertion order, both tables put every key
  // in the same slot, through growth, deletion and reuse.
  hash_table<small_int_hash> typed (13);
  // The open table starts at the same requested size and uses the same hashes and comparisons as
  // the typed one.
  open_hash_table *open
    = open_hash_create (13, value_of, same_value, nullptr);
  auto insert_both = [&] (long v) {
    *typed.find_slot (v, INSERT) = v;
    *open_hash_slot (open, (void *) v, INSERT) = (void *) v;
  };
  for (long v = 2; v < 40; v += 3)
    insert_both (v);
  for (long v = 2; v < 20; v += 6)
    {
      typed.remove_elt (v);
      open_hash_remove (open, (void *) v);
    }
  for (long v = 41; v < 70; v += 2)
    insert_both (v);
  ASSERT_EQ (typed.size, open->size);
  EXPECT_EQ (typed.elements, open->elements);
  EXPECT_EQ (typed.deleted, open->deleted);
  // Matching search and collision counters show both tables probed the same slots the same number
  // of times, not just that they ended in the same layout.
  EXPECT_EQ (typed.searches, open->searches);
  EXPECT_EQ (typed.collisions, open->collisions);
  // The slot-by-slot compare includes empty and deleted markers, which look the same in both
  // tables because of the cast.
  for (size_t i = 0; i < typed.size; i++)
    ASSERT_EQ ((void *) typed.entries[i], open->slots[i]) << i;
  open_hash_destroy (open);
}

TEST (HashTable, RegrowFollowsTheThirteenSlotExample)
{
  hash_table<small_int_hash> t (13);
  for (long v = 2; v < 12; v++)
    *t.find_slot (v, INSERT) = v;
  EXPECT_EQ (t.size, 13u); // the tenth insertion saw 9 in use
  *t.find_slot (12, INSERT) = 12;
  // The eleventh insertion saw 10 in use, and the rehash rule sends 10 live of 13 to row 2, which
  // has 31 slots.
  EXPECT_EQ (t.size, 31u);
  EXPECT_EQ (t.prime_index, 2u);
}

// With hashing by value mod 13, keys 12, 3, 5 and 2 land in their own slots. After 5 is removed,
// walking slots 0 to 12 yields 2, 3, 12, skipping empty and deleted slots.
TEST (HashTable, IterationIsInSlotOrder)
{
  hash_table<small_int_hash> t (13);
  for (long v : { 12, 3, 5, 2 })
    *t.find_slot (v, INSERT) = v;
  t.remove_elt (5);
  std::vector<long> seen;
  for (long v : t)
    seen.push_back (v);
  EXPECT_EQ (seen, (std::vector<long>{ 2, 3, 12 }));
}

TEST (HashTable, TgcHeapTables)
{
  // The second argument true places the storage on the tgc heap, which shows in flags.
  hash_table<pointer_hash<int>> t (13, true);
  EXPECT_EQ (t.flags, (uint32_t) HASH_TABLE_TGC_HEAP);
  std::vector<int> objects (40);
  for (int &o : objects)
    *t.find_slot (&o, INSERT) = &o;
  EXPECT_EQ (t.live_count (), 40u);
  // Forty entries take the table from 13 slots past 31 to 61.
  EXPECT_EQ (t.size, 61u);
}

TEST (HashTable, Maps)
{
  hash_map<int_hash<int, -1, -2>, const char *> map;
  // put returns whether the key was already present, so the second put of 5 returns true and
  // replaces the value.
  EXPECT_FALSE (map.put (0, "zero"));
  EXPECT_FALSE (map.put (5, "five"));
  EXPECT_TRUE (map.put (5, "FIVE"));
  EXPECT_STREQ (*map.get (0), "zero");
  EXPECT_STREQ (*map.get (5), "FIVE");
  EXPECT_EQ (map.get (6), nullptr);
  bool existed = true;
  // get_or_insert adds key 6 with an empty value and sets existed to false; the live count of 2
  // after removing 0 confirms that 6 was kept.
  EXPECT_EQ (map.get_or_insert (6, &existed), nullptr);
  EXPECT_FALSE (existed);
  map.remove (0);
  EXPECT_EQ (map.get (0), nullptr);
  EXPECT_EQ (map.live_count (), 2u);
  int count = 0;
  for (auto &entry : map)
    count += entry.key == 5 || entry.key == 6;
  EXPECT_EQ (count, 2);
}

// A value of about 4 KiB per entry makes a table of 4294967291 entries ask for terabytes.
struct page
{
  char bytes[4088];
};

TEST (HashTableDeathTest, FailedTgcAllocationExitsWithTheAllocationMessage)
{
  // Terabytes of entries: the tgc heap's allocation never hands back null,
  // it ends the process itself.
  typedef hash_map<int_hash<long, 0, 1>, page> page_map;
  // EXPECT_EXIT runs this in a child process, so the allocator's own exit with code 1 and its
  // byte-count message can be observed without ending the test run.
  EXPECT_EXIT (page_map (4294967291ul, true), testing::ExitedWithCode (1),
               "out of memory allocating [0-9]+ bytes");
}

TEST (HashTableDeathTest, CheckingFailureReport)
{
  // The anchored pattern requires exactly the checking message followed by the internal-error
  // line, with nothing more.
  EXPECT_DEATH (hashtab_chk_error (),
                "^hash table checking failed: equal operator returns true "
                "for a pair of values with a different hash value\n"
                "internal compiler error: in hashtab_chk_error, at "
                "hash-table:137\n");
}

} // namespace
