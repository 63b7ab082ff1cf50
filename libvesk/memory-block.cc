/* Lexer memory blocks: chunks of at least 8,000 bytes kept on a free list in
   the state instead of going back to the allocator, and the two chains
   (definition pool and scratch texts) carved from them.  */
#include "libvesk/internal.h"

#include "utility/alloc.h"
#include "utility/kept-memory.h"

#include <cstdlib>
#include <cstring>

memory_block *
pool_block_new (size_t minimum)
{
  size_t size = minimum < MEMORY_BLOCK_MINIMUM ? MEMORY_BLOCK_MINIMUM
                                               : minimum;
  size = (size + 7) & ~(size_t) 7;
  unsigned char *bytes = static_cast<unsigned char *> (
    malloc_or_exit (size + sizeof (memory_block)));
  memory_block *block = reinterpret_cast<memory_block *> (bytes + size);
  block->next = nullptr;
  block->base = bytes;
  block->cursor = bytes;
  block->limit = bytes + size;
  return block;
}

/* A free block is reused only when it is not much larger than asked, so a
   small request does not pin a large block.  */
memory_block *
pool_block_get (preprocessor_state *state, size_t minimum)
{
  size_t ceiling = MEMORY_BLOCK_MINIMUM + 3 * minimum / 2;
  for (memory_block **link = &state->scratch_pool_c; *link;
       link = &(*link)->next)
    {
      memory_block *block = *link;
      size_t size = (size_t) (block->limit - block->base);
      if (size >= minimum && size <= ceiling)
        {
          *link = block->next;
          block->next = nullptr;
          block->cursor = block->base;
          memory_reused (block->base, size);
          return block;
        }
    }
  return pool_block_new (minimum);
}

void
pool_block_release (preprocessor_state *state, memory_block *first)
{
  memory_block *last = first;
  memory_kept (last->base, (size_t) (last->limit - last->base));
  while (last->next)
    {
      last = last->next;
      memory_kept (last->base, (size_t) (last->limit - last->base));
    }
  last->next = state->scratch_pool_c;
  state->scratch_pool_c = first;
}

void
pool_block_free_chain (memory_block *first)
{
  while (first)
    {
      memory_block *next = first->next;
      free (first->base);
      first = next;
    }
}

/* A fresh block that begins with the object under construction in the
   room of OLD.  */
static memory_block *
block_with_object_of (preprocessor_state *state, const memory_block *old,
                      size_t minimum)
{
  size_t room = block_room (old);
  memory_block *block = pool_block_get (state, minimum + 2 * room);
  if (room)
    memcpy (block->base, old->cursor, room);
  return block;
}

unsigned char *
pool_block_extend (preprocessor_state *state, memory_block **head,
                   size_t minimum)
{
  memory_block *block = block_with_object_of (state, *head, minimum);
  block->next = *head;
  *head = block;
  return block->base;
}

memory_block *
pool_block_append (preprocessor_state *state, memory_block *block,
                   size_t minimum)
{
  memory_block *fresh = block_with_object_of (state, block, minimum);
  block->next = fresh;
  return fresh;
}

static unsigned char *
chain_reserve (preprocessor_state *state, memory_block **head, size_t n)
{
  if (block_room (*head) < n)
    {
      memory_block *block = pool_block_get (state, n);
      block->next = *head;
      *head = block;
    }
  unsigned char *result = (*head)->cursor;
  (*head)->cursor += n;
  return result;
}

unsigned char *
scratch_reserve (preprocessor_state *state, size_t n)
{
  unsigned char *room = chain_reserve (state, &state->scratch_pool_b, n);
  /* The room may be what a dropped token of a skipped group gave back.  */
  memory_reused (room, n);
  return room;
}

unsigned char *
scratch_copy (preprocessor_state *state, const unsigned char *text, size_t n)
{
  unsigned char *copy = scratch_reserve (state, n + 1);
  if (n)
    memcpy (copy, text, n);
  copy[n] = '\0';
  return copy;
}

unsigned char *
pool_aligned_reserve (preprocessor_state *state, size_t n)
{
  return chain_reserve (state, &state->scratch_pool_a, n);
}

unsigned char *
pool_commit_copy (preprocessor_state *state, size_t n)
{
  memory_block *head = state->scratch_pool_a;
  ident_table *table = state->identifiers;
  if (table && table->text_allocator)
    {
      unsigned char *copy
        = static_cast<unsigned char *> (table->text_allocator (n, table));
      if (n)
        memcpy (copy, head->cursor, n);
      return copy;
    }
  unsigned char *result = head->cursor;
  head->cursor += n;
  return result;
}
