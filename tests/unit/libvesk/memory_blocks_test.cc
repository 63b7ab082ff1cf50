// Lexer memory blocks: sizes, reuse from the free list, extension of an
// object under construction, the two chains, and the token buffers of
// expansion contexts.
#include "host.h"

#include "utility/kept-memory.h"

#include <cstring>

namespace {

size_t
size_of (const memory_block *block)
{
  return (size_t) (block->limit - block->base);
}

class MemoryBlocks : public PreprocessorHost
{
protected:
  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    create (lang_c17_ext);
  }
};

TEST_F (MemoryBlocks, NewBlockSizes)
{
  const struct
  {
    size_t request, size;
  } cases[] = { { 10, 8000 }, { 8000, 8000 }, { 9001, 9008 }, { 9008, 9008 } };
  for (const auto &k : cases)
    {
      memory_block *block = pool_block_get (state, k.request);
      EXPECT_EQ (size_of (block), k.size) << k.request;
      EXPECT_EQ (block->cursor, block->base);
      EXPECT_EQ (block->next, nullptr);
      pool_block_free_chain (block);
    }
}

TEST_F (MemoryBlocks, ReuseIsBoundedBySize)
{
  memory_block *large = pool_block_new (30000);
  memory_block *medium = pool_block_new (20000);
  large->next = medium;
  pool_block_release (state, large);
  // 30,000 is beyond 8,000 + 12,000; 20,000 is within it.
  memory_block *got = pool_block_get (state, 8000);
  EXPECT_EQ (got, medium);
  EXPECT_EQ (state->scratch_pool_c, large);
  EXPECT_EQ (large->next, nullptr);
  pool_block_release (state, got);
  EXPECT_EQ (state->scratch_pool_c, got);
  EXPECT_EQ (got->next, large);
  memory_block *fresh = pool_block_get (state, 100000);
  EXPECT_NE (fresh, large);
  pool_block_free_chain (fresh);
}

TEST_F (MemoryBlocks, ExtendingCarriesTheObjectAlong)
{
  memory_block *head = pool_block_new (8000);
  head->cursor = head->limit - 5000;
  memset (head->cursor, 'q', 5000);
  memory_block *old = head;
  unsigned char *base = pool_block_extend (state, &head, 100);
  EXPECT_NE (head, old);
  EXPECT_EQ (head->next, old);
  EXPECT_EQ (base, head->base);
  EXPECT_GE (size_of (head), 10100u);
  EXPECT_EQ (std::string (reinterpret_cast<char *> (base), 5000),
             std::string (5000, 'q'));

  memory_block *appended = pool_block_append (state, old, 10);
  EXPECT_EQ (old->next, appended);
  EXPECT_GE (size_of (appended), 10010u);
  EXPECT_EQ (appended->base[4999], 'q');
  pool_block_free_chain (head);
}

TEST_F (MemoryBlocks, ScratchAndDefinitionChains)
{
  memory_block *first = state->scratch_pool_b;
  unsigned char *a = scratch_copy (state, ubytes ("hello"), 5);
  EXPECT_STREQ (reinterpret_cast<char *> (a), "hello");
  EXPECT_EQ (state->scratch_pool_b, first);
  scratch_reserve (state, block_room (first) + 1);
  EXPECT_NE (state->scratch_pool_b, first);
  EXPECT_EQ (state->scratch_pool_b->next, first);
  // Texts already handed out stay where they are.
  EXPECT_STREQ (reinterpret_cast<char *> (a), "hello");

  unsigned char *building = state->scratch_pool_a->cursor;
  memcpy (building, "def", 3);
  EXPECT_EQ (pool_commit_copy (state, 3), building);
  EXPECT_EQ (state->scratch_pool_a->cursor, building + 3);
  EXPECT_EQ (pool_aligned_reserve (state, 8), building + 3);
}

// A context's token buffer has the least power of two from 32 that holds
// what is asked, up to 4,096 bytes; beyond that it is a pool block.
TEST_F (MemoryBlocks, ContextBlockSizes)
{
  const struct
  {
    size_t request, size;
  } cases[] = { { 1, 32 },       { 12, 32 },     { 32, 32 },
                { 33, 64 },      { 200, 256 },   { 4096, 4096 },
                { 4097, 8000 },  { 9001, 9008 } };
  for (const auto &k : cases)
    {
      memory_block *block = context_block_get (state, k.request);
      EXPECT_EQ (size_of (block), k.size) << k.request;
      EXPECT_EQ (block->cursor, block->base);
      EXPECT_EQ (block->next, nullptr);
      context_block_release (state, block);
    }
}

// Under AddressSanitizer the rounding up is out of bounds, so a buffer
// sized too small for what is written to it is reported.
TEST_F (MemoryBlocks, ContextBlockEndsWhereTheRequestDoes)
{
#if !defined(TAV_KEPT_MEMORY_CHECKED)
  GTEST_SKIP () << "built without AddressSanitizer";
#else
  memory_block *block = context_block_get (state, 12);
  block->base[11] = 1;
  EXPECT_DEATH (block->base[16] = 1, "use-after-poison");
  context_block_release (state, block);
#endif
}

// A released buffer waits on the free list of its size and serves the next
// request of that size; a pool block goes back to the pool's free list, a
// larger one to the allocator.
TEST_F (MemoryBlocks, ContextBlocksAreReusedBySize)
{
  memory_block *small = context_block_get (state, 12);
  memory_block *medium = context_block_get (state, 100);
  context_block_release (state, small);
  context_block_release (state, medium);
  EXPECT_EQ (state->context_blocks[0], small);
  EXPECT_EQ (state->context_blocks[2], medium);
  EXPECT_EQ (context_block_get (state, 120), medium);
  EXPECT_EQ (context_block_get (state, 20), small);
  EXPECT_EQ (state->context_blocks[0], nullptr);
  context_block_release (state, small);
  context_block_release (state, medium);

  memory_block *pooled = context_block_get (state, 5000);
  context_block_release (state, pooled);
  EXPECT_EQ (state->scratch_pool_c, pooled);
  context_block_release (state, context_block_get (state, 9001));
  EXPECT_EQ (state->scratch_pool_c, pooled);
}

} // namespace
