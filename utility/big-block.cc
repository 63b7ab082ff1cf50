/* Big blocks: a mapping per block, or a malloc'ed one where mappings fail
   or the system has none.  The header records which, so one release call
   serves both.  */
#include "utility/big-block.h"

#include "utility/alloc.h"
#include "utility/obstack.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

/* The mapping's length, or 0 for a malloc'ed block; the mapping starts at
   the header.  */
struct big_block_header
{
  size_t mapped_length;
};

static_assert (sizeof (big_block_header) <= BIG_BLOCK_HEADER,
               "the header fits its room");

size_t
round_up (size_t n, size_t unit)
{
  return (n + unit - 1) / unit * unit;
}

#ifdef MAP_ANONYMOUS
/* A mapping of LENGTH bytes (a multiple of the page size), starting on a
   unit boundary when it is at least a unit long, or null.  */
char *
map_block (size_t length)
{
  const int protection = PROT_READ | PROT_WRITE;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MADV_HUGEPAGE
  if (length >= BIG_BLOCK_UNIT)
    {
      /* Only whole, aligned units can become huge pages: map a unit more
         and give back what lies outside the aligned part.  */
      void *wide = mmap (nullptr, length + BIG_BLOCK_UNIT, protection, flags,
                         -1, 0);
      if (wide == MAP_FAILED)
        return nullptr;
      uintptr_t start = (uintptr_t) wide;
      uintptr_t aligned = round_up (start, BIG_BLOCK_UNIT);
      if (aligned > start)
        munmap (wide, aligned - start);
      size_t tail = start + BIG_BLOCK_UNIT - aligned;
      if (tail)
        munmap ((char *) aligned + length, tail);
      /* Advice on the whole units only: a part-filled last unit stays in
         small pages, so it costs only what is written to it.  */
      madvise ((void *) aligned, length / BIG_BLOCK_UNIT * BIG_BLOCK_UNIT,
               MADV_HUGEPAGE);
      return (char *) aligned;
    }
#endif
  void *block = mmap (nullptr, length, protection, flags, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<char *> (block);
}
#endif

void *
finish_block (char *start, size_t mapped_length)
{
  reinterpret_cast<big_block_header *> (start)->mapped_length = mapped_length;
  return start + BIG_BLOCK_HEADER;
}

void *
get_block (size_t size, bool zeroed)
{
  if (size > SIZE_MAX - BIG_BLOCK_UNIT * 2)
    report_alloc_failure (size);
#ifdef MAP_ANONYMOUS
  if (size >= BIG_BLOCK_SMALLEST_MAPPED)
    {
      size_t page = (size_t) sysconf (_SC_PAGESIZE);
      size_t length = round_up (size + BIG_BLOCK_HEADER, page);
      /* Fresh mappings read as zero.  */
      if (char *start = map_block (length))
        return finish_block (start, length);
    }
#endif
  char *start = static_cast<char *> (
    zeroed ? calloc (1, size + BIG_BLOCK_HEADER)
           : malloc (size + BIG_BLOCK_HEADER));
  if (!start)
    report_alloc_failure (size);
  return finish_block (start, 0);
}

/* The chunk function of a big-block object stack, which is its own
   argument: each chunk it makes raises the size of the next.  */
void *
get_growing_chunk (void *argument, size_t size)
{
  obstack *o = static_cast<obstack *> (argument);
  size_t next = (o->chunk_size + BIG_BLOCK_HEADER) * 2 - BIG_BLOCK_HEADER;
  o->chunk_size = next < BIG_BLOCK_CHUNK ? next : BIG_BLOCK_CHUNK;
  return get_block (size, false);
}

void
put_chunk (void *, void *chunk)
{
  big_block_put (chunk);
}

} // namespace

void
big_block_obstack_setup (obstack *o, size_t alignment)
{
  obstack_setup_with_arg (o, 4096 - BIG_BLOCK_HEADER, alignment,
                          get_growing_chunk, put_chunk, o);
}

void *
big_block_get (size_t size)
{
  return get_block (size, false);
}

void *
big_block_get_zeroed (size_t size)
{
  return get_block (size, true);
}

void
big_block_put (void *block)
{
  if (!block)
    return;
  char *start = static_cast<char *> (block) - BIG_BLOCK_HEADER;
  size_t length = reinterpret_cast<big_block_header *> (start)->mapped_length;
  if (length)
    munmap (start, length);
  else
    free (start);
}
