/* Blocks for the large, long-lived stores that grow as the input does
   (see the memory map in utility/utility.h).  On this kind of machine the
   first write to each page costs more than most of the work done with
   it, so the blocks come straight from the system's mappings, aligned so
   that whole huge pages fit, and the system is told to back them with
   huge pages where it has a way to be told.  Elsewhere, or when no
   mapping can be had, they come from malloc.  */
#ifndef TAV_UTILITY_BIG_BLOCK_H
#define TAV_UTILITY_BIG_BLOCK_H

#include <cstddef>

struct obstack;

enum : size_t
{
  /* Bookkeeping in front of every block; a multiple of any alignment the
     stores need.  */
  BIG_BLOCK_HEADER = 64,
  /* The huge-page size the blocks are laid out for.  */
  BIG_BLOCK_UNIT = (size_t) 2 << 20,
  /* A chunk size for an object stack whose blocks should fill whole
     units, header included.  */
  BIG_BLOCK_CHUNK = BIG_BLOCK_UNIT - BIG_BLOCK_HEADER,
  /* Smaller blocks come from malloc: a mapping of their own would cost
     more than it saves.  */
  BIG_BLOCK_SMALLEST_MAPPED = (size_t) 256 << 10
};

/* SIZE usable bytes of unspecified contents; never null: failure ends the
   program with the out-of-memory message for SIZE.  */
void *big_block_get (size_t size);
/* The same, all zero.  */
void *big_block_get_zeroed (size_t size);
/* BLOCK (null for none) resized to SIZE usable bytes, its contents kept up
   to the smaller size, as realloc would; it may move, and then loses its
   kept-memory marks (kept-memory.h).  Never null.  */
void *big_block_resize (void *block, size_t size);
/* Gives back a block from any of the above; null is ignored.  Its
   kept-memory marks go with it, so that none falls on what is mapped
   there next: the store that marked them need not clear them.  */
void big_block_put (void *block);

/* Sets up O on big blocks: its first chunk is a page, and each new chunk
   twice the last up to BIG_BLOCK_CHUNK, so a small run keeps a small
   store and a large one soon fills whole huge pages.  */
void big_block_obstack_setup (obstack *o, size_t alignment);

#endif
