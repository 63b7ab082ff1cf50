// The managed-heap allocation interface without a collector.
#include "utility/tgc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// With no collector, allocation and resize keep their bytes, while collect, root registration,
// pointer notes and a null release all return normally.
TEST (Tgc, CallsMapOntoTheExitingAllocation)
{
  // No finaliser and two zero counts; the death test below shows that passing a finaliser stops
  // the process.
  char *block = static_cast<char *> (tgc_internal_alloc (16, nullptr, 0, 0));
  memcpy (block, "fifteen bytes..", 16);
  // Growing from 16 to 4096 bytes must keep the 15 characters and their terminator, which the next
  // check reads.
  block = static_cast<char *> (tgc_resize (block, 4096));
  EXPECT_STREQ (block, "fifteen bytes..");
  tgc_collect ();
  tgc_register_root (&block, sizeof block);
  tgc_note_pointer (block);
  tgc_release (block);

  unsigned char *cleared = static_cast<unsigned char *> (
      tgc_internal_cleared_alloc (64, nullptr, 8, 8));
  // Streaming the index on failure names the first byte that is not zero.
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ (cleared[i], 0) << i;
  tgc_release (cleared);
  tgc_release (nullptr);
}

// The body does nothing; only a non-null finaliser address is needed to reach the failure.
void
finalise (void *)
{
}

// Both allocation calls must fail their consistency check when they are given a finaliser.
TEST (TgcDeathTest, FinalisersAreConsistencyFailures)
{
  EXPECT_DEATH (tgc_internal_alloc (16, finalise, 16, 1),
                "in tgc_internal_alloc, at tgc-none:47");
  EXPECT_DEATH (tgc_internal_cleared_alloc (16, finalise, 16, 1),
                "in tgc_internal_cleared_alloc, at tgc-none:55");
}

} // namespace
