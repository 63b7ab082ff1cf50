/* The stack trace library's quicksort.  */
#include "stacktrace/stacktrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Counts comparator calls so tests can check how many comparisons a sort makes.
int compare_calls;

int
compare_ints (const void *a, const void *b)
{
  ++compare_calls;
  int x = *static_cast<const int *> (a);
  int y = *static_cast<const int *> (b);
  // Returns -1, 0 or 1 by comparison rather than subtraction, so large values cannot overflow.
  return x < y ? -1 : x > y;
}

// An element wider than an int, with a tag that must travel with its key.
struct record
{
  uint64_t key;
  uint32_t tag;
};

int
compare_records (const void *a, const void *b)
{
  uint64_t x = static_cast<const record *> (a)->key;
  uint64_t y = static_cast<const record *> (b)->key;
  return x < y ? -1 : x > y;
}

TEST (StackscanSort, TinyArraysAreLeftAlone)
{
  int one = 5;
  compare_calls = 0;
  // Zero elements with a null base, or a single element, must make no comparisons.
  stackscan_sort (nullptr, 0, sizeof (int), compare_ints);
  stackscan_sort (&one, 1, sizeof (int), compare_ints);
  EXPECT_EQ (compare_calls, 0);
  EXPECT_EQ (one, 5);
}

TEST (StackscanSort, SortsLikeTheStandardSort)
{
  // A fixed seed keeps every run the same. A range of 3 gives many duplicates, and 1000000 gives
  // mostly distinct values.
  std::mt19937 random (42);
  for (size_t count : {2u, 3u, 7u, 100u, 1000u, 4096u})
    for (int range : {3, 1000000})
      {
        std::vector<int> values (count);
        for (int &value : values)
          value = static_cast<int> (random () % range);
        std::vector<int> expected = values;
        std::sort (expected.begin (), expected.end ());
        stackscan_sort (values.data (), values.size (), sizeof (int),
                        compare_ints);
        EXPECT_EQ (values, expected) << count << " values below " << range;
      }
}

TEST (StackscanSort, SortedAndReversedInput)
{
  std::vector<int> values (2000);
  for (size_t i = 0; i < values.size (); ++i)
    values[i] = static_cast<int> (values.size () - i);
  std::vector<int> expected = values;
  std::sort (expected.begin (), expected.end ());
  stackscan_sort (values.data (), values.size (), sizeof (int), compare_ints);
  EXPECT_EQ (values, expected);
  stackscan_sort (values.data (), values.size (), sizeof (int), compare_ints);
  EXPECT_EQ (values, expected);
}

TEST (StackscanSort, WideRecordsKeepTheirPayload)
{
  std::vector<record> records;
  for (uint32_t i = 0; i < 500; ++i)
    records.push_back ({(i * 7919u) % 501u, i});
  stackscan_sort (records.data (), records.size (), sizeof (record),
                  compare_records);
  for (size_t i = 1; i < records.size (); ++i)
    EXPECT_LE (records[i - 1].key, records[i].key);
  // Recomputing each key from its tag shows that whole records moved together.
  for (const record &r : records)
    EXPECT_EQ (r.key, (r.tag * 7919u) % 501u);
}

TEST (StackscanSort, AllEqualElements)
{
  std::vector<int> values (300, 9);
  compare_calls = 0;
  stackscan_sort (values.data (), values.size (), sizeof (int), compare_ints);
  EXPECT_EQ (values, std::vector<int> (300, 9));
  /* Every pass splits off only its pivot.  */
  EXPECT_EQ (compare_calls, 299 * 300 / 2);
}

} // namespace
