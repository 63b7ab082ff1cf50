// Object stacks: growth, chunk moves, closing, release, exhaustion and the
// chunk pool.
#include "utility/alloc.h"
#include "utility/obstack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Chunk functions that remember which chunks are live, reached through the
// opaque argument.
struct chunk_tracker
{
  // live holds chunks allocated and not yet freed; sizes records every request in order and is
  // never trimmed, so back() is the newest request.
  std::vector<void *> live;
  std::vector<size_t> sizes;

  bool live_p (const void *chunk) const
  {
    return std::find (live.begin (), live.end (), chunk) != live.end ();
  }
};

void *
tracked_alloc (void *arg, size_t size)
{
  auto *tracker = static_cast<chunk_tracker *> (arg);
  void *chunk = malloc_or_exit (size);
  tracker->live.push_back (chunk);
  tracker->sizes.push_back (size);
  return chunk;
}

void
tracked_free (void *arg, void *chunk)
{
  auto *tracker = static_cast<chunk_tracker *> (arg);
  auto it = std::find (tracker->live.begin (), tracker->live.end (), chunk);
  // If a chunk is freed twice or was never allocated, the test fails and the function returns
  // before free.
  ASSERT_NE (it, tracker->live.end ()) << "freed a chunk that is not live";
  tracker->live.erase (it);
  free (chunk);
}

class ObstackTest : public testing::Test
{
protected:
  // Chunk size 0 and alignment 0 take the defaults, which the first test shows to be 4064 and 16.
  void setup (size_t chunk_size, size_t alignment = 0)
  {
    EXPECT_EQ (obstack_setup_with_arg (&o, chunk_size, alignment,
                                       tracked_alloc, tracked_free, &tracker),
               1);
  }
  // Releasing to null frees every chunk through tracked_free, which fails the test on any bad
  // free.
  void TearDown () override { obstack_release_to (&o, nullptr); }

  char *first_object () const
  {
    // Used with the default alignment, where the first object sits right after the header.
    return reinterpret_cast<char *> (o.chunk) + sizeof (obstack_chunk);
  }

  // Zero-initializing gives known contents before setup; the first test puts stale flags there on
  // purpose.
  obstack o = {};
  chunk_tracker tracker;
};

TEST_F (ObstackTest, DefaultsGiveChunksOf4064AndAlignmentOf16)
{
  // Setup must replace these stale flags, leaving only OBSTACK_USES_ARG.
  o.flags = OBSTACK_MAYBE_EMPTY | OBSTACK_ALLOC_FAILED;
  setup (0);
  EXPECT_EQ (o.chunk_size, 4064u);
  EXPECT_EQ (o.alignment_mask, 15u);
  EXPECT_EQ (o.flags, (unsigned) OBSTACK_USES_ARG);
  ASSERT_EQ (tracker.live.size (), 1u);
  char *start = static_cast<char *> (tracker.live[0]);
  // The first object starts 16 bytes into the chunk, the limit is the chunk's end, and the total
  // counts the whole 4064-byte chunk.
  EXPECT_EQ (o.object_base, start + 16);
  EXPECT_EQ (o.next_free, start + 16);
  EXPECT_EQ (o.chunk_limit, start + 4064);
  EXPECT_EQ (o.chunk->limit, start + 4064);
  EXPECT_EQ (o.chunk->prev, nullptr);
  EXPECT_EQ (obstack_total_bytes (&o), 4064u);
}

TEST_F (ObstackTest, ChunkTooSmallForItsHeaderIsEnlarged)
{
  // Eight bytes with 64-byte alignment cannot hold the header, so setup grows the chunk to at
  // least the header plus 63 bytes of alignment slack.
  setup (8, 64);
  EXPECT_GE (o.chunk_size, sizeof (obstack_chunk) + 63);
  EXPECT_LE ((uintptr_t) o.next_free, (uintptr_t) o.chunk_limit);
  obstack_append (&o, "abcdefghijklmnopqrstuvwxyz", 26);
  EXPECT_EQ (memcmp (obstack_close_object (&o), "abcdefghijklmnopqrstuvwxyz",
                     26),
             0);
}

TEST_F (ObstackTest, ObjectsAreBuiltClosedAndAligned)
{
  setup (0, 8);
  obstack_append (&o, "ab", 2);
  obstack_append_byte (&o, 'c');
  obstack_append_terminated (&o, "de", 2);
  // "ab", "c", "de" and the terminator that append_terminated adds make 6 bytes.
  EXPECT_EQ (obstack_object_size (&o), 6u);
  char *text = static_cast<char *> (obstack_close_object (&o));
  EXPECT_STREQ (text, "abcde");
  EXPECT_EQ ((uintptr_t) o.next_free % 8, 0u);
  // Closing rounds next_free up to the alignment: 6 bytes from an aligned start lead to text + 8.
  EXPECT_EQ (o.next_free, text + 8);
  EXPECT_EQ (o.object_base, o.next_free);

  char *copy = static_cast<char *> (obstack_copy_object (&o, "xyz", 4));
  EXPECT_EQ (copy, text + 8);
  EXPECT_STREQ (copy, "xyz");
  // A 9-byte block placed at copy + 8 is rounded up to 16, so it ends at block + 16.
  char *block = static_cast<char *> (obstack_allocate (&o, 9));
  EXPECT_EQ (block, copy + 8);
  EXPECT_EQ (o.next_free, block + 16);
  EXPECT_FALSE (o.flags & OBSTACK_MAYBE_EMPTY);
}

TEST_F (ObstackTest, ClosingAnEmptyObjectMarksTheStack)
{
  setup (0);
  char *here = o.next_free;
  EXPECT_EQ (obstack_close_object (&o), here);
  EXPECT_EQ (o.next_free, here);
  EXPECT_TRUE (o.flags & OBSTACK_MAYBE_EMPTY);

  // The empty object shares its address with the one about to move, so the
  // old chunk must stay even though the moving object starts it.
  void *old_chunk = o.chunk;
  // 5000 bytes do not fit in a 4064-byte chunk, so a new chunk is linked in front of the old one;
  // moving the object clears the flag.
  obstack_reserve (&o, 5000);
  EXPECT_EQ (tracker.live.size (), 2u);
  EXPECT_TRUE (tracker.live_p (old_chunk));
  EXPECT_EQ ((void *) o.chunk->prev, old_chunk);
  EXPECT_FALSE (o.flags & OBSTACK_MAYBE_EMPTY);
}

TEST_F (ObstackTest, ObjectAloneInItsChunkMovesAndFreesIt)
{
  setup (0);
  std::string text (3000, 'q');
  obstack_append (&o, text.data (), text.size ());
  void *old_chunk = o.chunk;
  obstack_append (&o, text.data (), text.size ());

  // 3000 + 3000 + 15 + 3000 / 8 + 100 exceeds the chunk size.
  ASSERT_EQ (tracker.sizes.size (), 2u);
  // The request is 6490 bytes: the old object, the new bytes, the alignment mask, an eighth of the
  // old size and 100.
  EXPECT_EQ (tracker.sizes[1], 3000u + 3000 + 15 + 375 + 100);
  EXPECT_FALSE (tracker.live_p (old_chunk));
  EXPECT_EQ (tracker.live.size (), 1u);
  // The old chunk held only the moving object and was freed, so the new chunk is the only one.
  EXPECT_EQ (o.chunk->prev, nullptr);
  EXPECT_EQ (o.object_base, first_object ());
  EXPECT_EQ (obstack_object_size (&o), 6000u);
  EXPECT_EQ (std::string (o.object_base, 6000), text + text);
}

TEST_F (ObstackTest, ObjectBehindOthersMovesAndKeepsTheChunk)
{
  setup (0);
  // "keep" is closed first, so the growing object starts behind it in the same chunk, and the move
  // must leave that chunk in place.
  char *kept = static_cast<char *> (obstack_copy_object (&o, "keep", 5));
  void *old_chunk = o.chunk;
  obstack_append (&o, "grow", 4);
  obstack_reserve (&o, 5000);
  EXPECT_TRUE (tracker.live_p (old_chunk));
  EXPECT_EQ ((void *) o.chunk->prev, old_chunk);
  EXPECT_EQ (memcmp (o.object_base, "grow", 4), 0);
  EXPECT_STREQ (kept, "keep");
  // A small move still takes a whole normal chunk.
  obstack_close_object (&o);
  // One byte more than the room forces a move of an empty object; a small move gets a full default
  // chunk rather than a chunk sized to the request.
  obstack_reserve (&o, obstack_room (&o) + 1);
  EXPECT_EQ (tracker.sizes.back (), 4064u);
}

TEST_F (ObstackTest, CloseNeverPadsPastTheChunkLimit)
{
  // A limit that is not a multiple of the alignment.
  setup (1000);
  ASSERT_NE ((uintptr_t) o.chunk_limit % 16, 0u);
  // This fills the chunk to 3 bytes short of a limit that is not aligned; rounding up on close
  // would pass the limit, so next_free stops at it.
  obstack_reserve (&o, obstack_room (&o) - 3);
  obstack_close_object (&o);
  EXPECT_EQ (o.next_free, o.chunk_limit);
  EXPECT_EQ (obstack_room (&o), 0u);
  // The empty object at the very end still belongs to the chunk.
  EXPECT_TRUE (obstack_owns (&o, o.next_free));
}

TEST_F (ObstackTest, ReleaseFreesNewerChunks)
{
  setup (0);
  // Two 3000-byte allocations cannot share a 4064-byte chunk, so each of the four allocations
  // starts its own chunk.
  obstack_allocate (&o, 3000);
  char *second_first = static_cast<char *> (obstack_allocate (&o, 3000));
  void *second_chunk = o.chunk;
  ASSERT_EQ (second_first, first_object ());
  obstack_allocate (&o, 3000);
  obstack_allocate (&o, 3000);
  ASSERT_EQ (tracker.live.size (), 4u);
  EXPECT_EQ (obstack_total_bytes (&o), 4u * 4064);

  // Releasing to the first object of the second chunk frees the third and fourth chunks and leaves
  // an empty object at that address, which is why the flag is set.
  obstack_release_to (&o, second_first);
  EXPECT_EQ (tracker.live.size (), 2u);
  EXPECT_EQ ((void *) o.chunk, second_chunk);
  EXPECT_EQ (o.object_base, second_first);
  EXPECT_EQ (o.next_free, second_first);
  EXPECT_EQ (o.chunk_limit, o.chunk->limit);
  EXPECT_TRUE (o.flags & OBSTACK_MAYBE_EMPTY);

  // Releasing to null frees every chunk and leaves the stack with no chunk.
  obstack_release_to (&o, nullptr);
  EXPECT_TRUE (tracker.live.empty ());
  EXPECT_EQ (o.chunk, nullptr);
  EXPECT_EQ (obstack_total_bytes (&o), 0u);
}

TEST_F (ObstackTest, OwnsCoversContentsUpToTheLimit)
{
  setup (0);
  char *start = reinterpret_cast<char *> (o.chunk);
  char local;
  // The rows show that ownership runs from just past the chunk start up to and including the
  // limit: the start address itself is not owned, and neither is a stack local.
  struct case_row
  {
    const void *address;
    int owned;
  } cases[] = {
    { start, 0 }, { start + 1, 1 }, { o.chunk_limit, 1 },
    { o.chunk_limit + 1, 0 }, { &local, 0 },
  };
  for (const case_row &c : cases)
    EXPECT_EQ (obstack_owns (&o, c.address), c.owned) << c.address;
}

TEST_F (ObstackTest, PlainFunctionsClearTheArgumentFlag)
{
  // The plain setup must clear this flag, so chunks are freed by calling free on the chunk alone.
  o.flags = OBSTACK_USES_ARG;
  ASSERT_EQ (obstack_setup (&o, 0, 0, malloc_or_exit, free), 1);
  EXPECT_FALSE (o.flags & OBSTACK_USES_ARG);
  // 10000 bytes force an oversized chunk from malloc_or_exit, which release then frees through
  // free.
  obstack_reserve (&o, 10000);
  obstack_release_to (&o, nullptr);
  EXPECT_EQ (o.chunk, nullptr);
}

void
release_to_foreign_address ()
{
  obstack o;
  obstack_setup (&o, 0, 0, malloc_or_exit, free);
  // A static array lies in no chunk, so releasing to it aborts and the child dies with SIGABRT.
  static char elsewhere[16];
  obstack_release_to (&o, elsewhere + 1);
}

TEST (ObstackDeathTest, ReleaseToAnAddressInNoChunkAborts)
{
  EXPECT_EXIT (release_to_foreign_address (),
               testing::KilledBySignal (SIGABRT), "");
}

void *
refuse (size_t)
{
  // This allocator refuses every request, so setup cannot get its first chunk.
  return nullptr;
}

void
setup_without_memory ()
{
  obstack o;
  obstack_setup (&o, 0, 0, refuse, free);
}

void
grow_beyond_address_space ()
{
  obstack o;
  obstack_setup (&o, 0, 0, malloc_or_exit, free);
  obstack_append_byte (&o, 'x');
  // With one byte held, the size needed for SIZE_MAX - 8 more bytes overflows size_t; this is
  // reported the same way as a failed allocation, exit code 1 and "memory exhausted".
  obstack_reserve (&o, SIZE_MAX - 8);
}

TEST (ObstackDeathTest, MemoryExhausted)
{
  EXPECT_EXIT (setup_without_memory (), testing::ExitedWithCode (1),
               "^memory exhausted\n$");
  EXPECT_EXIT (grow_beyond_address_space (), testing::ExitedWithCode (1),
               "^memory exhausted\n$");
}

// The pool is process-wide; each test starts from an empty one.
class ChunkPoolTest : public testing::Test
{
protected:
  // Trimming to 0 empties the process-wide pool on both sides of each test.
  void SetUp () override { chunk_block_trim (0); }
  void TearDown () override { chunk_block_trim (0); }

  static int pool_length ()
  {
    int n = 0;
    // Pooled blocks are linked through their first word, which the walk follows to null.
    for (void *b = chunk_block_pool; b; b = *static_cast<void **> (b))
      ++n;
    return n;
  }

  // What an obstack writes into a chunk it takes: the limit, in the same
  // word that links the chunk while it is pooled.
  static void *mark_chunk (void *chunk, size_t size)
  {
    static_cast<obstack_chunk *> (chunk)->limit
        = static_cast<char *> (chunk) + size;
    return chunk;
  }
  static void *make_chunk (size_t size)
  {
    return mark_chunk (malloc_or_exit (size), size);
  }
};

TEST_F (ChunkPoolTest, OnlyFullSizeChunksArePooled)
{
  // A 4064-byte chunk is not kept, and the pool stays null.
  chunk_block_put (make_chunk (4064));
  EXPECT_EQ (chunk_block_pool, nullptr);

  void *chunk = make_chunk (65536);
  chunk_block_put (chunk);
  EXPECT_EQ (chunk_block_pool, chunk);
  EXPECT_EQ (chunk_block_get (65536), chunk);
  EXPECT_EQ (chunk_block_pool, nullptr);
  // While pooled, the chunk's limit word held the link, so the limit is written again before the
  // chunk goes back.
  chunk_block_put (mark_chunk (chunk, 65536));

  // Other sizes never take from the pool.
  void *other = chunk_block_get (4064);
  EXPECT_NE (other, chunk);
  // The get for 4064 left the pooled chunk in place.
  EXPECT_EQ (pool_length (), 1);
  free (other);
}

TEST_F (ChunkPoolTest, PooledChunksAreReusedLastInFirstOut)
{
  void *a = make_chunk (65536);
  void *b = make_chunk (65536);
  chunk_block_put (a);
  chunk_block_put (b);
  // The most recent put comes out first.
  EXPECT_EQ (chunk_block_get (65536), b);
  EXPECT_EQ (chunk_block_get (65536), a);
  // The pool is empty, so this comes from the heap.
  void *fresh = chunk_block_get (65536);
  EXPECT_NE (fresh, a);
  EXPECT_NE (fresh, b);
  free (a);
  free (b);
  free (fresh);
}

TEST_F (ChunkPoolTest, ObstackOfFullSizeChunksReusesThem)
{
  obstack o;
  // With chunk_block_get and chunk_block_put as the chunk functions, full-size chunks go through
  // the pool.
  obstack_setup (&o, 65536, 0, chunk_block_get, chunk_block_put);
  void *first = o.chunk;
  // 65000 bytes fit in the first chunk; the second 65000 need a new full-size chunk.
  obstack_allocate (&o, 65000);
  obstack_allocate (&o, 65000);
  void *second = o.chunk;
  // An oversized chunk goes back to the heap, not the pool.
  obstack_allocate (&o, 100000);
  obstack_release_to (&o, nullptr);
  // Release pools the chunks newest first: the oversized one goes to the heap, then the second
  // chunk, then the first, which ends up on top.
  EXPECT_EQ (pool_length (), 2);

  obstack_setup (&o, 65536, 0, chunk_block_get, chunk_block_put);
  // The last one pooled is taken first, so setup gets the original first chunk back, and the next
  // new chunk is the second.
  EXPECT_EQ ((void *) o.chunk, first);
  obstack_allocate (&o, 65000);
  obstack_allocate (&o, 65000);
  EXPECT_EQ ((void *) o.chunk, second);
  EXPECT_EQ (pool_length (), 0);
  obstack_release_to (&o, nullptr);
}

TEST_F (ChunkPoolTest, TrimKeepsTheFirstBlocks)
{
  struct trim_case
  {
    int keep;
    int left;
  } cases[] = { { 2, 2 }, { 5, 5 }, { 7, 5 }, { 0, 0 }, { -1, 0 } };
  for (const trim_case &c : cases)
    {
      void *list = nullptr;
      void *blocks[5];
      // Each new block is pushed at the head, so the list runs from blocks[4] down to blocks[0].
      for (void *&block : blocks)
        {
          block = malloc_or_exit (64);
          *static_cast<void **> (block) = list;
          list = block;
        }
      chunk_block_trim_list (&list, c.keep);
      int left = 0;
      void *last = nullptr;
      for (void *b = list; b; b = *static_cast<void **> (b))
        {
          // The blocks kept are the ones at the head, in list order.
          EXPECT_EQ (b, blocks[4 - left]) << "keep " << c.keep;
          last = b;
          ++left;
        }
      EXPECT_EQ (left, c.left) << "keep " << c.keep;
      // The last kept block's link is null, so the freed tail is cut off.
      if (last)
        EXPECT_EQ (*static_cast<void **> (last), nullptr);
      // Trimming to 0 frees what is left and nulls the head.
      chunk_block_trim_list (&list, 0);
      EXPECT_EQ (list, nullptr);
    }
}

TEST_F (ChunkPoolTest, ResetForgetsWithoutFreeing)
{
  void *chunk = make_chunk (65536);
  chunk_block_put (chunk);
  // Reset drops the list head without freeing anything, so the test frees the chunk itself.
  chunk_block_pool_reset ();
  EXPECT_EQ (chunk_block_pool, nullptr);
  free (chunk);
}

} // namespace
