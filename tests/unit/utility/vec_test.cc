// The vector growth rule and the growable vector's storage moves.
#include "utility/vec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Cases are (allocated, desired, expected). They fit doubling below 16 and growth by half from 16,
// never below the desired count, with at least 4 from zero: 15,16→30; 16,17→24; 16,40→40; 0,1→4.
TEST (Vec, AllocationRule)
{
  struct
  {
    unsigned allocated, desired, result;
  } cases[] = { { 0, 1, 4 },    { 0, 9, 9 },    { 4, 5, 8 },
                { 15, 16, 30 }, { 16, 17, 24 }, { 16, 40, 40 },
                { 1, 2, 2 },    { 100, 101, 150 } };
  for (auto &c : cases)
    EXPECT_EQ (calculate_allocation_1 (c.allocated, c.desired), c.result)
      << c.allocated << ", " << c.desired;
}

TEST (VecDeathTest, AllocationRuleNeedsGrowth)
{
  // The desired count must exceed the allocated count; an equal or smaller request fails the
  // check.
  EXPECT_DEATH (calculate_allocation_1 (5, 5),
                "internal compiler error: in calculate_allocation_1, at "
                "vec:153");
  EXPECT_DEATH (calculate_allocation_1 (6, 5),
                "internal compiler error: in calculate_allocation_1, at "
                "vec:153");
}

// A null vector is valid input for the safe calls and counts as empty; the first push allocates
// it.
TEST (Vec, PushesGrowAnAbsentVector)
{
  vec<int> *v = nullptr;
  EXPECT_EQ (vec_safe_length (v), 0u);
  EXPECT_TRUE (vec_safe_is_empty (v));
  std::vector<unsigned> allocated;
  for (int i = 0; i < 5; i++)
    {
      vec_safe_push (v, i * 10);
      allocated.push_back (v->allocated ());
    }
  // Four pushes fit the first 4 slots, and the fifth doubles the capacity to 8, as in the rule
  // above.
  EXPECT_EQ (allocated, (std::vector<unsigned>{ 4, 4, 4, 4, 8 }));
  EXPECT_FALSE (v->embedded_p ());
  EXPECT_EQ (v->length (), 5u);
  EXPECT_EQ ((*v)[3], 30);
  EXPECT_EQ (v->last (), 40);
  // pop returns the last element and shortens the vector to 4; truncate then cuts it to 2.
  EXPECT_EQ (v->pop (), 40);
  v->truncate (2);
  EXPECT_EQ (v->length (), 2u);
  vec_free (v);
  // vec_free clears the caller's pointer as well as freeing the storage.
  EXPECT_EQ (v, nullptr);
}

TEST (Vec, ReserveOnAnAbsentVectorTakesAtLeastFour)
{
  vec<long> *v = nullptr;
  // Even a request for 0 on an absent vector takes 4 slots; a request for 9 takes exactly 9, as in
  // the 0,9→9 case.
  vec_safe_reserve (v, 0);
  EXPECT_EQ (v->allocated (), 4u);
  EXPECT_EQ (v->length (), 0u);
  vec_free (v);
  vec_safe_reserve (v, 9);
  EXPECT_EQ (v->allocated (), 9u);
  vec_free (v);
}

TEST (Vec, FullEmbeddedStorageMovesToTheHeap)
{
  // The owner keeps two slots in place, and the vector seen through get() marks itself as
  // embedded.
  embedded_vec<int, 2> owner;
  vec<int> *v = owner.get ();
  EXPECT_TRUE (v->embedded_p ());
  EXPECT_EQ (v->allocated (), 2u);
  vec_safe_push (v, 1);
  vec_safe_push (v, 2);
  EXPECT_EQ (v, owner.get ());
  // The third push finds both slots full, so the elements move to a fresh heap vector of 4 and v
  // no longer points at the owner.
  vec_safe_push (v, 3);
  EXPECT_NE (v, owner.get ());
  EXPECT_FALSE (v->embedded_p ());
  EXPECT_EQ (v->allocated (), 4u);
  EXPECT_EQ (v->length (), 3u);
  EXPECT_EQ ((*v)[0], 1);
  EXPECT_EQ ((*v)[2], 3);
  // The buffer stays with its owner, untouched.
  EXPECT_EQ (owner.storage[1], 2);
  vec_free (v);

  // A larger request sizes the heap vector to it.
  vec<int> *w = owner.get ();
  vec_safe_reserve (w, 7);
  // 9 equals the 2 embedded slots plus the 7 reserved.
  EXPECT_EQ (w->allocated (), 9u);
  vec_free (w);
  // Freeing embedded storage only forgets it.
  vec<int> *u = owner.get ();
  vec_free (u);
  EXPECT_EQ (u, nullptr);
}

int
compare_ints (const void *a, const void *b)
{
  // Returning (x > y) - (x < y) gives -1, 0 or 1 without the overflow that x - y could hit at
  // extreme values.
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  return (x > y) - (x < y);
}

TEST (Vec, SpliceAndSort)
{
  vec<int> *a = nullptr, *b = nullptr;
  for (int i : { 5, 1, 4 })
    vec_safe_push (a, i);
  for (int i : { 3, 2 })
    vec_safe_push (b, i);
  // Splicing appends b's elements to a and leaves b alone, so both are freed afterwards; splicing
  // a null vector adds nothing.
  vec_safe_splice (a, b);
  vec_safe_splice (a, (vec<int> *) nullptr);
  a->qsort (compare_ints);
  EXPECT_EQ (std::vector<int> (a->begin (), a->end ()),
             (std::vector<int>{ 1, 2, 3, 4, 5 }));
  vec_free (a);
  vec_free (b);
}

TEST (Vec, InsertAndRemove)
{
  vec<int> *v = nullptr;
  for (int i : { 1, 2, 4 })
    vec_safe_push (v, i);
  // Inserting at index 4, which is the length at that point, appends; inserting at 0 shifts every
  // element up.
  vec_safe_insert (v, 2, 3);
  vec_safe_insert (v, 4, 5);
  vec_safe_insert (v, 0, 0);
  EXPECT_EQ (std::vector<int> (v->begin (), v->end ()),
             (std::vector<int>{ 0, 1, 2, 3, 4, 5 }));
  // ordered_remove(1) keeps the order, giving 0,2,3,4,5; unordered_remove(0) then moves the last
  // element into slot 0, giving 5,2,3,4.
  v->ordered_remove (1);
  v->unordered_remove (0);
  EXPECT_EQ (std::vector<int> (v->begin (), v->end ()),
             (std::vector<int>{ 5, 2, 3, 4 }));
  vec_free (v);
}

} // namespace
