// Big blocks: usable and zeroed at every size, released by the one call,
// and failing with the allocation failure message.
#include "utility/alloc.h"
#include "utility/big-block.h"
#include "utility/kept-memory.h"
#include "utility/obstack.h"

#include "fresh-mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Malloc'ed below a page and just past one, then mapped: a whole chunk
// and one over two chunks that ends part-way into a page.
const size_t sizes[] = { 1, 4097, BIG_BLOCK_CHUNK, BIG_BLOCK_CHUNK * 2 + 100 };

TEST (BigBlockTest, ZeroedBlocksReadZeroAndTakeWritesToTheEnd)
{
  for (size_t size : sizes)
    {
      SCOPED_TRACE (size);
      auto *block = static_cast<unsigned char *> (big_block_get_zeroed (size));
      EXPECT_EQ ((uintptr_t) block % 16, 0u);
      size_t nonzero = 0;
      for (size_t i = 0; i < size; i++)
        nonzero += block[i] != 0;
      EXPECT_EQ (nonzero, 0u);
      memset (block, 0xa5, size);
      big_block_put (block);
    }
}

TEST (BigBlockTest, PlainBlocksHoldWhatIsWritten)
{
  for (size_t size : sizes)
    {
      SCOPED_TRACE (size);
      auto *block = static_cast<unsigned char *> (big_block_get (size));
      for (size_t i = 0; i < size; i++)
        block[i] = (unsigned char) (i * 7);
      size_t wrong = 0;
      for (size_t i = 0; i < size; i++)
        wrong += block[i] != (unsigned char) (i * 7);
      EXPECT_EQ (wrong, 0u);
      big_block_put (block);
    }
  big_block_put (nullptr);
}

// Past the largest chunk, so the stack has grown through every size.
TEST (BigBlockTest, ObjectStackKeepsEveryObjectAsItsChunksGrow)
{
  obstack o;
  big_block_obstack_setup (&o, 0);
  std::vector<uint32_t *> objects;
  for (uint32_t i = 0; i < 200000; i++)
    {
      auto *object = static_cast<uint32_t *> (obstack_allocate (&o, 32));
      EXPECT_EQ ((uintptr_t) object % 16, 0u);
      object[0] = i;
      object[7] = ~i;
      objects.push_back (object);
    }
  size_t wrong = 0;
  for (uint32_t i = 0; i < objects.size (); i++)
    wrong += objects[i][0] != i || objects[i][7] != ~i;
  EXPECT_EQ (wrong, 0u);
  EXPECT_GE (obstack_total_bytes (&o), (size_t) 200000 * 32);
  obstack_release_to (&o, nullptr);
}

// Growing from nothing through malloc'ed sizes, a first mapping and past
// several chunks, then shrinking: every byte written so far survives each
// step, wherever the block goes.
TEST (BigBlockTest, ResizingKeepsTheContentsUpToTheSmallerSize)
{
  const size_t steps[] = { 100,
                           4097,
                           BIG_BLOCK_SMALLEST_MAPPED + 1,
                           BIG_BLOCK_CHUNK - 100,
                           BIG_BLOCK_CHUNK * 3 + 5,
                           BIG_BLOCK_CHUNK * 8,
                           BIG_BLOCK_CHUNK + 1,
                           10 };
  unsigned char *block = nullptr;
  size_t written = 0;
  for (size_t size : steps)
    {
      SCOPED_TRACE (size);
      block = static_cast<unsigned char *> (big_block_resize (block, size));
      size_t kept = written < size ? written : size;
      size_t wrong = 0;
      for (size_t i = 0; i < kept; i++)
        wrong += block[i] != (unsigned char) (i * 13);
      EXPECT_EQ (wrong, 0u);
      for (size_t i = kept; i < size; i++)
        block[i] = (unsigned char) (i * 13);
      written = size;
    }
  big_block_put (block);
}

// A store may give a block back with what it kept for reuse still marked
// (kept-memory.h).  The marks go with the mapping: a file or block mapped
// where it lay reads without a report, whether the block was put back or
// moved away by growing.
TEST (BigBlockTest, KeptMarksLeaveWithTheMapping)
{
  const size_t size = BIG_BLOCK_SMALLEST_MAPPED;
  const size_t page = system_page_size ();
  for (bool grown : { false, true })
    {
      SCOPED_TRACE (grown ? "moved by growing" : "put back");
      auto *block = static_cast<char *> (big_block_get (size));
      char *start = block - (uintptr_t) block % page;
      char *end = start + (block - start + size + page - 1) / page * page;
      memory_kept (block, size);
      void *wall = MAP_FAILED;
      if (grown)
        {
          // A page mapped just past the block keeps it from growing in
          // place; when the place is taken already, that does it too.
          wall = mmap (end, page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1,
                       0);
          block = static_cast<char *> (big_block_resize (block, 2 * size));
          EXPECT_TRUE (block < start || block >= end);
        }
      else
        big_block_put (block);
      EXPECT_TRUE (read_fresh_mapping_at (start, (size_t) (end - start)));
      if (grown)
        big_block_put (block);
      if (wall != MAP_FAILED)
        munmap (wall, page);
    }
}

TEST (BigBlockDeathTest, FailureReportsTheRequestedSize)
{
  set_alloc_failure_name ("tav");
  // More than the machine has, so neither a mapping nor malloc can give it.
  EXPECT_EXIT (big_block_get ((size_t) 1 << 46), testing::ExitedWithCode (1),
               "\ntav: out of memory allocating 70368744177664 bytes\n$");
  EXPECT_EXIT (big_block_get (SIZE_MAX - 8), testing::ExitedWithCode (1),
               "\ntav: out of memory allocating "
                 + std::to_string (SIZE_MAX - 8) + " bytes\n$");
  set_alloc_failure_name ("");
}

} // namespace
