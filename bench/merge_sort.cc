// Merge sort against the standard library's sorts on the same random data,
// stable and unstable, registered size by size so that each size's four
// results print together.  Every iteration copies the unsorted data back
// first; the copy costs the same for all four.
#include "utility/merge-sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct keyed
{
  uint32_t key;
  uint32_t payload;
};

int
compare_keyed (const void *a, const void *b)
{
  uint32_t x = static_cast<const keyed *> (a)->key;
  uint32_t y = static_cast<const keyed *> (b)->key;
  return (x > y) - (x < y);
}

bool
keyed_less (const keyed &a, const keyed &b)
{
  return a.key < b.key;
}

std::vector<keyed>
random_data (size_t n)
{
  std::mt19937 rng (12345);
  std::vector<keyed> data (n);
  // Keys repeat, as sort keys of the program's tables often do.
  for (size_t i = 0; i < n; i++)
    data[i] = { (uint32_t) (rng () % (n / 2 + 1)), (uint32_t) i };
  return data;
}

enum sort_kind
{
  MERGE_SORT_STABLE,
  MERGE_SORT_ELEMENTS,
  STD_STABLE_SORT,
  STD_SORT
};

void
run_sort (benchmark::State &state, sort_kind kind)
{
  size_t n = state.range (0);
  const std::vector<keyed> input = random_data (n);
  std::vector<keyed> work (n);
  for (auto _ : state)
    {
      memcpy (work.data (), input.data (), n * sizeof (keyed));
      switch (kind)
        {
        case MERGE_SORT_STABLE:
          merge_sort_stable (work.data (), n, sizeof (keyed), compare_keyed);
          break;
        case MERGE_SORT_ELEMENTS:
          merge_sort_elements (work.data (), n, sizeof (keyed),
                               compare_keyed);
          break;
        case STD_STABLE_SORT:
          std::stable_sort (work.begin (), work.end (), keyed_less);
          break;
        case STD_SORT:
          std::sort (work.begin (), work.end (), keyed_less);
          break;
        }
      benchmark::DoNotOptimize (work.data ());
      benchmark::ClobberMemory ();
    }
  state.SetItemsProcessed (state.iterations () * n);
}

const struct
{
  sort_kind kind;
  const char *name;
} sorts[] = { { MERGE_SORT_STABLE, "merge_sort_stable" },
              { MERGE_SORT_ELEMENTS, "merge_sort_elements" },
              { STD_STABLE_SORT, "std_stable_sort" },
              { STD_SORT, "std_sort" } };

int
register_all ()
{
  for (long n : { 8L, 64L, 65L, 66L, 512L, 4096L, 65536L, 1048576L })
    for (auto &s : sorts)
      benchmark::RegisterBenchmark (s.name, run_sort, s.kind)->Arg (n);
  return 0;
}

int registered = register_all ();

} // namespace
