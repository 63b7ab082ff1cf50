// Allocation statistics: counting per block and site, the release check
// and the usage table's exact layout.
#include "utility/alloc-stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each test gets its own store, initialised before the test and destroyed after it, so counts
// never carry over between tests.
class AllocStats : public ::testing::Test
{
protected:
  void SetUp () override { alloc_stats_init (&stats); }
  void TearDown () override { alloc_stats_destroy (&stats); }

  /* Adds a site the way another container's recording would, owned by the
     store from then on.  */
  void add_site (const char *file, const char *function, uint32_t line,
                 alloc_origin origin, alloc_usage usage)
  {
    // The site and usage records are heap copies because the store keeps the pointers. The usage
    // fields are, in order: allocated, times, peak, instances, items, peak_items and element_size,
    // as RecordAndReleaseCountPerSite reads them.
    auto *site = static_cast<alloc_site *> (malloc (sizeof (alloc_site)));
    *site = { file, function, line, (uint32_t) origin };
    auto *copy = static_cast<alloc_usage *> (malloc (sizeof usage));
    *copy = usage;
    stats.sites->put (site, copy);
  }

  alloc_stats stats;
};

const alloc_site vector_site = { nullptr, nullptr, 0, ORIGIN_HEAP_VECTORS };

TEST_F (AllocStats, RecordAndReleaseCountPerSite)
{
  int block_a, block_b;
  // 10 items of 8 bytes make 80, and 4 items of 8 make 32. The site then holds 112 bytes and 14
  // items, with times and instances both 2.
  record_overhead (&stats, &block_a, 10, 8);
  record_overhead (&stats, &block_b, 4, 8);
  alloc_usage *u = *stats.sites->get (&vector_site);
  EXPECT_EQ (u->allocated, 112u);
  EXPECT_EQ (u->times, 2u);
  EXPECT_EQ (u->peak, 112u);
  EXPECT_EQ (u->instances, 2u);
  EXPECT_EQ (u->items, 14u);
  EXPECT_EQ (u->peak_items, 14u);
  EXPECT_EQ (u->element_size, 8u);
  EXPECT_EQ (stats.blocks->get (&block_a)->usage, u);

  // Releasing block_a's 80 bytes and 10 items leaves 32 bytes and 4 items; peak keeps 112. Passing
  // true drops the block's entry, while block_b, released with false, keeps its entry.
  release_overhead (&stats, &block_a, 80, 10, true);
  EXPECT_EQ (u->allocated, 32u);
  EXPECT_EQ (u->peak, 112u);
  EXPECT_EQ (u->items, 4u);
  EXPECT_EQ (stats.blocks->get (&block_a), nullptr);
  release_overhead (&stats, &block_b, 32, 4, false);
  EXPECT_EQ (u->allocated, 0u);
  EXPECT_NE (stats.blocks->get (&block_b), nullptr);
  // Both blocks share one site, so the store holds a single live site.
  EXPECT_EQ (stats.sites->live_count (), 1u);
}

TEST_F (AllocStats, ReleaseOfAnUnknownBlockRegistersIt)
{
  int known, unknown;
  record_overhead (&stats, &known, 2, 4);
  // The unknown block is registered under the same site, which makes instances 2. Its 8 bytes
  // still come off the site total: 2 items of 4 make 8 recorded, so after releasing 8 none are
  // left.
  release_overhead (&stats, &unknown, 8, 2, false);
  alloc_usage *u = *stats.sites->get (&vector_site);
  EXPECT_EQ (u->instances, 2u);
  EXPECT_EQ (u->allocated, 0u);
  EXPECT_EQ (stats.blocks->get (&unknown)->usage, u);
}

TEST_F (AllocStats, ReleasingMoreThanHeldIsAnInternalError)
{
  int block;
  record_overhead (&stats, &block, 2, 4);
  // Releasing 9 bytes against the 8 held must end the process with this message. EXPECT_DEATH runs
  // the call in a child process.
  EXPECT_DEATH (release_overhead (&stats, &block, 9, 2, true),
                "internal compiler error: in release_overhead, at "
                "mem-stats:153");
}

TEST_F (AllocStats, DumpLayout)
{
  add_site ("/src/tav/utility/foo.cc", "grow", 12, ORIGIN_HEAP_VECTORS,
            { 2048, 3, 4096, 1, 256, 512, 8 });
  add_site ("bar.cc", "push", 7, ORIGIN_HEAP_VECTORS,
            { 20480, 1, 20480, 1, 5120, 5120, 4 });
  add_site ("tav/a-very-long-directory-name/with-a-long-file-name.cc",
            "function", 1234, ORIGIN_HEAP_VECTORS,
            { 11000000, 2, 11000000, 1, 40, 40, 16 });
  add_site ("other.cc", "hash", 1, ORIGIN_HASH_TABLES,
            { 999, 9, 999, 1, 0, 0, 0 });
  // The shares follow from the totals of the heap vector sites only: 2048 + 20480 + 11000000 =
  // 11022528, so 20480 is 0.2% and 11000000 is 99.8%. Times total 6, so 3 of them is 50.0%. Leak
  // items total 256 + 5120 + 40 = 5416. The hash table site belongs to another origin and is left
  // out.
  std::string dash (140, '-');
  std::string header = "Heap vectors                                      "
                       "sizeof(T)       Leak            Peak     Times      "
                       " Leak items Peak items";
  std::string expected
    = "\n" + dash + "\n" + header + "\n" + dash + "\n"
      + "utility/foo.cc:12 (grow)                                  8      "
        "2048 : 0.0%     4096          3:50.0%       256        512 \n"
      + "bar.cc:7 (push)                                           4        "
        "20k: 0.2%       20k         1:16.7%      5120       5120 \n"
      + "a-very-long-directory-name/with-a-long-file-name         16        "
        "10M:99.8%       10M         2:33.3%        40         40 \n"
      + dash + "\n" + header + "\n" + dash + "\n"
      + "Total                                                              "
        "10M                        6             5416 \n"
      + dash + "\n\n";
  testing::internal::CaptureStderr ();
  alloc_stats_dump (&stats, ORIGIN_HEAP_VECTORS);
  EXPECT_EQ (testing::internal::GetCapturedStderr (), expected);
}

TEST_F (AllocStats, DumpOfAnEmptyOriginHasNoShares)
{
  testing::internal::CaptureStderr ();
  alloc_stats_dump (&stats, ORIGIN_BITMAPS);
  std::string out = testing::internal::GetCapturedStderr ();
  EXPECT_NE (out.find ("\nBitmaps   "), std::string::npos);
  // An origin with no sites still prints its heading and a Total row of 0.
  EXPECT_NE (out.find ("\nTotal" + std::string (63, ' ') + "0 "),
             std::string::npos);
}

TEST (AllocStatsStores, VectorAndPlainStoresExist)
{
  // plain_container_stats returns the same store on every call, and that store starts with no live
  // objects.
  EXPECT_NE (vec_stats.sites, nullptr);
  alloc_stats *plain = plain_container_stats ();
  EXPECT_EQ (plain, plain_container_stats ());
  EXPECT_NE (plain->blocks, nullptr);
  EXPECT_EQ (plain->objects->live_count (), 0u);
}

} // namespace
