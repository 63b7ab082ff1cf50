/* The chunk pool: a process-wide free list of 65,536-byte obstack chunks, so
   that stacks built and released over and over stop going to the heap (see
   the memory map in utility/utility.h).  */
#include "utility/obstack.h"

#include "utility/alloc.h"

#include <cstdlib>

/* Constant-initialised, so it is empty before any other static initialiser
   can put a block on it.  */
void *chunk_block_pool = nullptr;

static void **
next_block (void *block)
{
  return static_cast<void **> (block);
}

void
chunk_block_pool_reset (void)
{
  chunk_block_pool = nullptr;
}

void *
chunk_block_get (size_t size)
{
  if (size == CHUNK_BLOCK_SIZE && chunk_block_pool)
    {
      void *block = chunk_block_pool;
      chunk_block_pool = *next_block (block);
      return block;
    }
  return malloc_or_exit (size);
}

void
chunk_block_put (void *chunk)
{
  /* Only the chunk's own limit tells its size.  */
  const char *limit = static_cast<obstack_chunk *> (chunk)->limit;
  if ((uintptr_t) limit - (uintptr_t) chunk == CHUNK_BLOCK_SIZE)
    {
      *next_block (chunk) = chunk_block_pool;
      chunk_block_pool = chunk;
    }
  else
    free (chunk);
}

void
chunk_block_trim_list (void **head, int n)
{
  void **link = head;
  for (int kept = 0; kept < n && *link; ++kept)
    link = next_block (*link);
  void *block = *link;
  *link = nullptr;
  while (block)
    {
      void *next = *next_block (block);
      free (block);
      block = next;
    }
}

void
chunk_block_trim (int n)
{
  chunk_block_trim_list (&chunk_block_pool, n);
}
