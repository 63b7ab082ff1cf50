// Merge sort: the stable forms against std::stable_sort on data full of
// equal keys, the unstable forms for order, and element sizes that take
// each copy path.
#include "utility/merge-sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A key with its original position, in sizes that exercise the 4-byte,
// 8-byte and byte-copy paths.
struct item4
{
  // Keys and positions are 16-bit here; the largest test size, 20000, still fits in pos.
  uint16_t key, pos;
};
struct item8
{
  uint32_t key, pos;
};
struct item12
{
  uint32_t key, pos, pad;
};
struct item24
{
  uint64_t key, pos, pad;
};

// Counts every comparison, including those made through the context form; tests that check it
// reset it first.
int compare_calls;

// The result is -1, 0 or 1 from two comparisons, because subtracting 64-bit keys and returning an
// int could give the wrong sign.
template <typename T>
int
compare_keys (const void *a, const void *b)
{
  compare_calls++;
  auto x = static_cast<const T *> (a)->key, y = static_cast<const T *> (b)->key;
  return (x > y) - (x < y);
}

template <typename T>
int
compare_keys_ctx (const void *a, const void *b, void *context)
{
  // Counting through the context pointer proves the sort passes its context argument through
  // unchanged.
  ++*static_cast<int *> (context);
  return compare_keys<T> (a, b);
}

// Keys are drawn from [0, distinct), and pos keeps each item's first index so any change in the
// order of equal keys is visible. T{} zeroes the padding.
template <typename T>
std::vector<T>
random_items (size_t n, unsigned distinct, unsigned seed)
{
  std::mt19937 rng (seed);
  std::vector<T> items (n);
  for (size_t i = 0; i < n; i++)
    {
      items[i] = T{};
      items[i].key = rng () % distinct;
      items[i].pos = i;
    }
  return items;
}

template <typename T>
bool
same_items (const std::vector<T> &a, const std::vector<T> &b)
{
  // Padding is ignored; only key and pos must match.
  if (a.size () != b.size ())
    return false;
  for (size_t i = 0; i < a.size (); i++)
    if (a[i].key != b[i].key || a[i].pos != b[i].pos)
      return false;
  return true;
}

// Every size from 0 to 200, then sizes at and just past 256 and 4096, and a large one.
std::vector<size_t>
test_sizes ()
{
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 200; n++)
    sizes.push_back (n);
  for (size_t n : { 255, 256, 1000, 4097, 20000 })
    sizes.push_back (n);
  return sizes;
}

template <typename T>
void
check_stable_forms ()
{
  for (size_t n : test_sizes ())
    for (unsigned distinct : { 1u, 3u, 17u })
      {
        // The seed depends on n and distinct, so every case is repeatable; with distinct 1 all
        // keys are equal and the output must keep the input order exactly.
        std::vector<T> input = random_items<T> (n, distinct, n * 31 + distinct);
        std::vector<T> expected = input;
        // A stable sort by key alone has only one correct result, so it serves as the reference.
        std::stable_sort (expected.begin (), expected.end (),
                          [] (const T &a, const T &b) { return a.key < b.key; });
        std::vector<T> plain = input;
        merge_sort_stable (plain.data (), n, sizeof (T), compare_keys<T>);
        ASSERT_TRUE (same_items (plain, expected))
          << "size " << sizeof (T) << " n " << n << " keys " << distinct;
        std::vector<T> with_context = input;
        int calls = 0;
        merge_sort_stable_ctx (with_context.data (), n, sizeof (T),
                               compare_keys_ctx<T>, &calls);
        ASSERT_TRUE (same_items (with_context, expected))
          << "size " << sizeof (T) << " n " << n << " keys " << distinct;
        // Two or more elements need at least one comparison, and it must go through the context
        // form.
        if (n >= 2)
          ASSERT_GT (calls, 0);
      }
}

template <typename T>
void
check_unstable_forms ()
{
  for (size_t n : test_sizes ())
    {
      // The unstable forms get 1000 distinct keys, but duplicates still occur, so only the keys
      // are compared with the reference, and pos is checked as a permutation.
      std::vector<T> input = random_items<T> (n, 1000, n * 7 + 1);
      std::vector<T> expected = input;
      std::stable_sort (expected.begin (), expected.end (),
                        [] (const T &a, const T &b) { return a.key < b.key; });
      std::vector<T> plain = input;
      merge_sort_elements (plain.data (), n, sizeof (T), compare_keys<T>);
      std::vector<T> with_context = input;
      int calls = 0;
      merge_sort_elements_ctx (with_context.data (), n, sizeof (T),
                               compare_keys_ctx<T>, &calls);
      for (const std::vector<T> *sorted : { &plain, &with_context })
        {
          // Sorted by key and a permutation of the input.
          for (size_t i = 0; i < n; i++)
            ASSERT_EQ ((*sorted)[i].key, expected[i].key) << "n " << n;
          std::vector<unsigned> seen (n, 0);
          for (const T &item : *sorted)
            seen[item.pos]++;
          // Each original position must appear exactly once, which means exactly n counts of 1.
          ASSERT_EQ (std::count (seen.begin (), seen.end (), 1u), (long) n);
        }
    }
}

TEST (MergeSort, StableFormsMatchStdStableSort)
{
  check_stable_forms<item4> ();
  check_stable_forms<item8> ();
  check_stable_forms<item12> ();
  check_stable_forms<item24> ();
}

TEST (MergeSort, UnstableFormsSort)
{
  check_unstable_forms<item4> ();
  check_unstable_forms<item8> ();
  check_unstable_forms<item12> ();
  check_unstable_forms<item24> ();
}

TEST (MergeSort, NetworksNeverSwapEqualKeys)
{
  for (size_t n = 2; n <= 5; n++)
    {
      // With one distinct key all items compare equal, and for 2 to 5 elements the unstable sort
      // must still leave pos equal to i.
      std::vector<item12> items = random_items<item12> (n, 1, 0);
      merge_sort_elements (items.data (), n, sizeof (item12),
                           compare_keys<item12>);
      for (size_t i = 0; i < n; i++)
        EXPECT_EQ (items[i].pos, i) << "n " << n;
    }
}

TEST (MergeSort, FewerThanTwoElementsAreNotCompared)
{
  compare_calls = 0;
  item8 one = { 1, 0 };
  merge_sort_elements (&one, 1, sizeof one, compare_keys<item8>);
  // A zero count with a null base must be accepted and make no calls.
  merge_sort_stable (nullptr, 0, sizeof one, compare_keys<item8>);
  EXPECT_EQ (compare_calls, 0);
}

TEST (MergeSort, PresortedInputMergesWithoutElementComparisons)
{
  // Each merge of runs already in order costs one comparison, so a sorted
  // input of 64 = 16 x 4 elements costs the networks' 5 x 16 comparisons
  // plus 8 + 4 + 2 + 1 merges.
  std::vector<item8> items (64);
  for (size_t i = 0; i < items.size (); i++)
    items[i] = { (uint32_t) i, (uint32_t) i };
  compare_calls = 0;
  merge_sort_elements (items.data (), items.size (), sizeof (item8),
                       compare_keys<item8>);
  EXPECT_EQ (compare_calls, 5 * 16 + 15);
  // The input was sorted with distinct keys, so nothing moves.
  for (size_t i = 0; i < items.size (); i++)
    ASSERT_EQ (items[i].pos, i);
}

} // namespace
