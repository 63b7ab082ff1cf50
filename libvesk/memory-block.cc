/* Lexer memory blocks: chunks of at least 8,000 bytes kept on a free list in
   the state instead of going back to the allocator, the two chains
   (definition pool and scratch texts) carved from them, and the token
   buffers of expansion contexts; see the memory map in utility/utility.h.  */
#include "libvesk/internal.h"

#include "utility/alloc.h"
#include "utility/kept-memory.h"

#include <bit>
#include <cstdlib>
#include <cstring>

/* A block of exactly SIZE bytes, a multiple of 8.  */
static memory_block *
block_of_size (size_t size)
{
  unsigned char *bytes = static_cast<unsigned char *> (
    malloc_or_exit (size + sizeof (memory_block)));
  memory_block *block = reinterpret_cast<memory_block *> (bytes + size);
  block->next = nullptr;
  block->base = bytes;
  block->cursor = bytes;
  block->limit = bytes + size;
  return block;
}

static size_t
block_size (const memory_block *block)
{
  return (size_t) (block->limit - block->base);
}

memory_block *
pool_block_new (size_t minimum)
{
  size_t size = minimum < MEMORY_BLOCK_MINIMUM ? MEMORY_BLOCK_MINIMUM
                                               : minimum;
  return block_of_size ((size + 7) & ~(size_t) 7);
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
      size_t size = block_size (block);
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
  memory_kept (last->base, block_size (last));
  while (last->next)
    {
      last = last->next;
      memory_kept (last->base, block_size (last));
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

/* Token buffers of expansion contexts.  A context holds its buffer for as
   long as it is open, and a chain of macros each naming the next keeps one
   context open per macro, so a buffer takes about the room it needs
   rather than a pool block: a small one has the least power of two that
   holds it and comes from, and goes back to, the free list of that size;
   a larger one is a pool block.  */

/* The free list of the least size that holds BYTES.  */
static unsigned
context_block_index (size_t bytes)
{
  if (bytes <= CONTEXT_BLOCK_SMALLEST)
    return 0;
  return (unsigned) (std::bit_width (bytes - 1)
                     - std::bit_width ((size_t) CONTEXT_BLOCK_SMALLEST - 1));
}

memory_block *
context_block_get (preprocessor_state *state, size_t bytes)
{
  if (bytes > CONTEXT_BLOCK_LARGEST)
    return pool_block_get (state, bytes);
  unsigned index = context_block_index (bytes);
  memory_block *block = state->context_blocks[index];
  if (block)
    {
      state->context_blocks[index] = block->next;
      block->next = nullptr;
      block->cursor = block->base;
    }
  else
    block = block_of_size ((size_t) CONTEXT_BLOCK_SMALLEST << index);
  /* Only the bytes asked for may be touched: a buffer sized too small is
     then reported by AddressSanitizer where the rounding up would have
     hidden it.  */
  memory_kept (block->base, block_size (block));
  memory_reused (block->base, bytes);
  return block;
}

/* Pool blocks of the usual size go back to the free list, where the next
   expansion finds one at once instead of asking the allocator; a block
   made larger for a long expansion is freed, so that the list stays short
   and memory follows the nesting depth.  */
void
context_block_release (preprocessor_state *state, memory_block *first)
{
  while (first)
    {
      memory_block *next = first->next;
      first->next = nullptr;
      size_t size = block_size (first);
      if (size <= CONTEXT_BLOCK_LARGEST)
        {
          memory_block **list
            = &state->context_blocks[context_block_index (size)];
          memory_kept (first->base, size);
          first->next = *list;
          *list = first;
        }
      else if (size <= MEMORY_BLOCK_MINIMUM)
        pool_block_release (state, first);
      else
        pool_block_free_chain (first);
      first = next;
    }
}
