/* The stack trace library's allocator, free list, buffers and file views. */
#include "stacktrace/stacktrace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// Layout of the entries on state.free_list, which live inside the freed memory itself: a next
// pointer, then the entry's size.
struct free_entry
{
  free_entry *next;
  size_t size;
};

// Page size of the running system; the expected offsets depend on it.
const size_t page = static_cast<size_t> (getpagesize ());

// Walks the list from its head, recording each entry's address and size in list order.
std::vector<std::pair<char *, size_t>>
free_list (const stackscan_state &state)
{
  std::vector<std::pair<char *, size_t>> entries;
  for (auto *entry = static_cast<free_entry *> (state.free_list); entry;
       entry = entry->next)
    entries.emplace_back (reinterpret_cast<char *> (entry), entry->size);
  return entries;
}

struct error_log
{
  std::string message;
  int errnum = 0;
  // Counts callback calls, since message and errnum keep only the last one.
  int calls = 0;
};

void
record_error (void *data, const char *message, int errnum)
{
  auto *log = static_cast<error_log *> (data);
  log->message = message;
  log->errnum = errnum;
  ++log->calls;
}

char *
alloc (stackscan_state &state, size_t size)
{
  return static_cast<char *> (
      stackscan_alloc (&state, size, record_error, nullptr));
}

TEST (StackscanAlloc, SmallRequestMapsPageAndKeepsTheRest)
{
  stackscan_state state {};
  // A first request of 1 byte maps a fresh page-aligned region and returns its start. The request
  // rounds up to 8, and the rest of the page, page - 8 bytes at first + 8, becomes a free entry.
  char *first = alloc (state, 1);
  ASSERT_NE (first, nullptr);
  EXPECT_EQ (reinterpret_cast<uintptr_t> (first) % page, 0u);
  auto entries = free_list (state);
  ASSERT_EQ (entries.size (), 1u);
  EXPECT_EQ (entries[0].first, first + 8);
  EXPECT_EQ (entries[0].second, page - 8);

  // 20 rounds up to 24 and is cut from the front of that entry, so the remainder starts at first +
  // 32.
  char *second = alloc (state, 20);
  EXPECT_EQ (second, first + 8);
  entries = free_list (state);
  ASSERT_EQ (entries.size (), 1u);
  EXPECT_EQ (entries[0].first, first + 32);
  EXPECT_EQ (entries[0].second, page - 32);
}

TEST (StackscanAlloc, NearFitIsHandedOutWhole)
{
  stackscan_state state {};
  char *block = alloc (state, page);
  // Lists a 40-byte block at the page's start.
  stackscan_free (&state, block, 40, nullptr, nullptr);
  ASSERT_EQ (free_list (state).size (), 1u);
  /* 25 rounds to 32; the 8 bytes left over are too few to keep.  */
  EXPECT_EQ (alloc (state, 25), block);
  EXPECT_TRUE (free_list (state).empty ());
}

// Even zero-byte requests return distinct non-null pointers, and the block just handed out is not
// left on the list.
TEST (StackscanAlloc, EmptyRequestGetsItsOwnBlock)
{
  stackscan_state state {};
  char *a = alloc (state, 0);
  char *b = alloc (state, 0);
  ASSERT_NE (a, nullptr);
  EXPECT_NE (a, b);
  for (auto &entry : free_list (state))
    EXPECT_NE (entry.first, b);
}

TEST (StackscanAlloc, SizesThatCannotBeRoundedFail)
{
  // SIZE_MAX and SIZE_MAX - 3 overflow when rounded up to 8, and SIZE_MAX - page + 2 overflows
  // when rounded up to a page. Each fails with "mmap" and ENOMEM.
  for (size_t size : {SIZE_MAX, SIZE_MAX - 3, SIZE_MAX - page + 2})
    {
      stackscan_state state {};
      error_log log;
      EXPECT_EQ (stackscan_alloc (&state, size, record_error, &log), nullptr);
      EXPECT_EQ (log.message, "mmap");
      EXPECT_EQ (log.errnum, ENOMEM);
    }
  /* Without a callback the failure is silent.  */
  stackscan_state state {};
  EXPECT_EQ (stackscan_alloc (&state, SIZE_MAX, nullptr, nullptr), nullptr);
}

TEST (StackscanAlloc, UnmappableSizeReportsMmap)
{
  stackscan_state state {};
  error_log log;
  // SIZE_MAX / 2 rounds without overflow, so the failure comes from mmap itself; only the sign of
  // its errno is checked.
  EXPECT_EQ (stackscan_alloc (&state, SIZE_MAX / 2, record_error, &log),
             nullptr);
  EXPECT_EQ (log.message, "mmap");
  EXPECT_GT (log.errnum, 0);
}

TEST (StackscanFree, LargePageAlignedBlocksAreUnmapped)
{
  stackscan_state state {};
  char *block = alloc (state, 3 * 65536);
  // A 65536-byte block freed from the mapping's page-aligned start is unmapped rather than listed.
  stackscan_free (&state, block, 65536, nullptr, nullptr);
  EXPECT_TRUE (free_list (state).empty ());

  // 65535 bytes are kept on the list instead.
  stackscan_free (&state, block + 65536, 65535, nullptr, nullptr);
  ASSERT_EQ (free_list (state).size (), 1u);
  EXPECT_EQ (free_list (state)[0].second, 65535u);

  // A start 8 bytes past a page boundary is also listed.
  stackscan_free (&state, block + 2 * 65536 + 8, 65536 - 8, nullptr, nullptr);
  EXPECT_EQ (free_list (state).size (), 2u);
}

TEST (StackscanFree, SmallBlocksAreDropped)
{
  stackscan_state state {};
  char *block = alloc (state, page);
  // 15 bytes are dropped but 16 are kept, so the smallest block worth listing is 16 bytes.
  stackscan_free (&state, block, 15, nullptr, nullptr);
  EXPECT_TRUE (free_list (state).empty ());
  stackscan_free (&state, block, 16, nullptr, nullptr);
  EXPECT_EQ (free_list (state).size (), 1u);
}

TEST (StackscanFree, FullListKeepsTheLongerBlocks)
{
  stackscan_state state {};
  char *block = alloc (state, 64 * page);
  // Sixteen blocks of 32, 40, … 152 bytes, each 256 bytes apart, fill the list; the list holds at
  // most 16.
  for (int i = 0; i < 16; ++i)
    stackscan_free (&state, block + i * 256, 32 + i * 8, nullptr, nullptr);
  ASSERT_EQ (free_list (state).size (), 16u);

  /* No longer than the smallest (32): dropped.  */
  stackscan_free (&state, block + 8192, 32, nullptr, nullptr);
  auto entries = free_list (state);
  ASSERT_EQ (entries.size (), 16u);
  // New entries go to the head, so the head is still the last one freed: the 152-byte block at
  // block + 15 * 256.
  EXPECT_EQ (entries[0].first, block + 15 * 256);

  /* Longer: the smallest entry makes room.  */
  stackscan_free (&state, block + 8192, 33, nullptr, nullptr);
  entries = free_list (state);
  ASSERT_EQ (entries.size (), 16u);
  EXPECT_EQ (entries[0].first, block + 8192);
  for (auto &entry : entries)
    EXPECT_NE (entry.first, block);
}

TEST (StackscanAlloc, BusyLockMapsAndDrops)
{
  stackscan_state state {};
  // threaded is set so that alloc_lock is honoured.
  state.threaded = 1;
  char *block = alloc (state, 1);
  ASSERT_EQ (free_list (state).size (), 1u);
  // While the lock is held, alloc maps new memory instead of using the listed entry.
  state.alloc_lock = 1;
  char *other = alloc (state, 1);
  EXPECT_NE (other, block + 8);
  // free cannot list the block while the lock is held, so it is dropped.
  stackscan_free (&state, other, 64, nullptr, nullptr);
  EXPECT_EQ (free_list (state).size (), 1u);
  state.alloc_lock = 0;
  // Once the lock is released, the kept entry is used again.
  EXPECT_EQ (alloc (state, 1), block + 8);
}

size_t
block_length (const stackscan_buffer &buffer)
{
  // A buffer's block spans its used size plus its spare room.
  return buffer.size + buffer.spare;
}

TEST (StackscanBuffer, GrowthSizes)
{
  stackscan_state state {};
  stackscan_buffer buffer {};
  char *bytes = static_cast<char *> (
      stackscan_buffer_grow (&state, 10, record_error, nullptr, &buffer));
  ASSERT_NE (bytes, nullptr);
  EXPECT_EQ (bytes, buffer.base);
  EXPECT_EQ (block_length (buffer), 160u);
  memcpy (bytes, "0123456789", 10);

  // With page = 4096, the totals 10, 100, 200, 3000 and 5000 give blocks of 160, 160, 400, one
  // page and three pages. The existing bytes are copied into each new block.
  stackscan_buffer_grow (&state, 90, record_error, nullptr, &buffer);
  EXPECT_EQ (block_length (buffer), 160u);
  stackscan_buffer_grow (&state, 100, record_error, nullptr, &buffer);
  EXPECT_EQ (block_length (buffer), 400u);
  EXPECT_EQ (memcmp (buffer.base, "0123456789", 10), 0);
  stackscan_buffer_grow (&state, 2800, record_error, nullptr, &buffer);
  EXPECT_EQ (block_length (buffer), page);
  stackscan_buffer_grow (&state, 2000, record_error, nullptr, &buffer);
  EXPECT_EQ (block_length (buffer), 3 * page);
  EXPECT_EQ (buffer.size, 5000u);
  EXPECT_EQ (memcmp (buffer.base, "0123456789", 10), 0);
}

TEST (StackscanBuffer, FinishStartsTheNextTableBehind)
{
  stackscan_state state {};
  stackscan_buffer buffer {};
  stackscan_buffer_grow (&state, 16, record_error, nullptr, &buffer);
  // finish returns the filled table and leaves the buffer starting just after it in the same
  // 256-byte block, with 240 bytes spare, so the next grow continues there.
  char *first = static_cast<char *> (stackscan_buffer_finish (&state, &buffer));
  EXPECT_EQ (buffer.base, first + 16);
  EXPECT_EQ (buffer.size, 0u);
  EXPECT_EQ (buffer.spare, 256u - 16);
  EXPECT_EQ (stackscan_buffer_grow (&state, 8, record_error, nullptr, &buffer),
             first + 16);
}

TEST (StackscanBuffer, ReleaseGivesBackFromTheRoundedSize)
{
  stackscan_state state {};
  stackscan_buffer buffer {};
  // 13 bytes give a 208-byte block (13 * 16).
  stackscan_buffer_grow (&state, 13, record_error, nullptr, &buffer);
  char *base = static_cast<char *> (buffer.base);
  // The list is cleared so that only what release gives back is seen.
  state.free_list = nullptr;
  EXPECT_EQ (stackscan_buffer_release (&state, &buffer, record_error, nullptr),
             1);
  auto entries = free_list (state);
  ASSERT_EQ (entries.size (), 1u);
  // Release keeps the size rounded up to 16 and lists the rest: 208 - 16 = 192 bytes at base + 16.
  // spare drops to 0, and base is kept.
  EXPECT_EQ (entries[0].first, base + 16);
  EXPECT_EQ (entries[0].second, 13u * 16 - 16);
  EXPECT_EQ (buffer.spare, 0u);
  EXPECT_EQ (buffer.base, base);
}

TEST (StackscanBuffer, ReleaseNeverReachesPastTheBlock)
{
  stackscan_state state {};
  stackscan_buffer buffer {};
  stackscan_buffer_grow (&state, 160, record_error, nullptr, &buffer);
  // 157 rounds up to 160, the block's end, so there is nothing left to give back.
  buffer.size = 157;
  buffer.spare = 3;
  state.free_list = nullptr;
  stackscan_buffer_release (&state, &buffer, record_error, nullptr);
  EXPECT_TRUE (free_list (state).empty ());

  stackscan_buffer empty {};
  stackscan_buffer_grow (&state, 8, record_error, nullptr, &empty);
  stackscan_buffer_finish (&state, &empty);
  // Releasing a finished, empty buffer clears its base.
  stackscan_buffer_release (&state, &empty, record_error, nullptr);
  EXPECT_EQ (empty.base, nullptr);
}

TEST (StackscanView, MapsAnUnalignedRange)
{
  char name[] = "/tmp/stackscan-view-XXXXXX";
  int fd = mkstemp (name);
  ASSERT_GE (fd, 0);
  std::string contents (3 * page, 'x');
  for (size_t i = 0; i < contents.size (); ++i)
    contents[i] = static_cast<char> ('a' + i % 26);
  ASSERT_EQ (write (fd, contents.data (), contents.size ()),
             static_cast<ssize_t> (contents.size ()));

  stackscan_state state {};
  stackscan_view view {};
  // Maps one page of data starting 100 bytes into the second file page.
  ASSERT_EQ (stackscan_map_view (&state, fd, page + 100, page, record_error,
                                 nullptr, &view),
             1);
  EXPECT_EQ (memcmp (view.data, contents.data () + page + 100, page), 0);
  // data points at the requested byte, while length covers whole mapped pages: from offset page to
  // past page + 100 + page, which is two pages.
  EXPECT_EQ (view.length, 2 * page);
  stackscan_unmap_view (&state, &view, record_error, nullptr);

  error_log log;
  // A bad descriptor reports mmap's EBADF.
  EXPECT_EQ (stackscan_map_view (&state, -1, 0, 10, record_error, &log, &view),
             0);
  EXPECT_EQ (log.message, "mmap");
  EXPECT_EQ (log.errnum, EBADF);
  // A length of UINT64_MAX also fails and is reported as "mmap".
  EXPECT_EQ (stackscan_map_view (&state, fd, 1, UINT64_MAX, record_error, &log,
                                 &view),
             0);
  EXPECT_EQ (log.message, "mmap");
  close (fd);
  unlink (name);
}

TEST (StackscanView, UnmapFailureIsReported)
{
  stackscan_state state {};
  // The address 1 is not page-aligned, so munmap rejects it with EINVAL.
  stackscan_view view {nullptr, reinterpret_cast<void *> (1), page};
  error_log log;
  stackscan_unmap_view (&state, &view, record_error, &log);
  EXPECT_EQ (log.message, "munmap");
  EXPECT_EQ (log.errnum, EINVAL);
}

} // namespace
