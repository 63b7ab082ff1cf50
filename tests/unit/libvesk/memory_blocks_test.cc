// Lexer memory blocks: sizes, reuse from the free list, extension of an
// object under construction, and the two chains.
#include "host.h"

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

} // namespace
