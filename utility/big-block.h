/* Blocks for the large, long-lived stores that grow as the input does
   (see the memory map in utility/utility.h).  They come straight from the
   system's mappings, so that a store's growth costs a fault per page it
   writes and nothing more, and a large array grows in place or moves
   without a copy.  Elsewhere, or when no mapping can be had, they come
   from malloc.

   The system is not asked for huge pages.  Where it grants them only on
   request, clearing and compacting 2 MiB at a fault made the system time
   of a 265 MB run swing from 0.1 to 0.8 s, and to 0.7 s on a machine
   kept busy by a parallel build, while the small pages' 67,000 faults
   cost 0.12 to 0.15 s quiet or busy and the user time stayed the same.
   Filling the pages ahead of use (a populating mapping or advice) cut
   neither.  */
#ifndef TAV_UTILITY_BIG_BLOCK_H
#define TAV_UTILITY_BIG_BLOCK_H

#include <cstddef>

struct obstack;

enum : size_t
{
  /* Bookkeeping in front of every block; a multiple of any alignment the
     stores need.  */
  BIG_BLOCK_HEADER = 64,
  /* The largest chunk of an object stack on big blocks, so that its
     mapping, header included, is 2 MiB: large enough that the calls to
     map are few beside the faults on what is written, and a chunk only
     part-filled costs only the pages written to it.  */
  BIG_BLOCK_CHUNK = ((size_t) 2 << 20) - BIG_BLOCK_HEADER,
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
   store and a large one soon takes few, large mappings.  */
void big_block_obstack_setup (obstack *o, size_t alignment);

#endif
