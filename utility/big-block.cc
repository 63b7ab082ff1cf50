/* Big blocks: a mapping per block, or a malloc'ed one where mappings fail
   or the system has none.  The header records which, so one release call
   serves both.  */
#include "utility/big-block.h"

#include "utility/alloc.h"
#include "utility/kept-memory.h"
#include "utility/obstack.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

/* The mapping's length, or 0 for a malloc'ed block (the mapping starts at
   the header), and the size asked for, which a resize copies.  */
struct big_block_header
{
  size_t mapped_length;
  size_t size;
};

static_assert (sizeof (big_block_header) <= BIG_BLOCK_HEADER,
               "the header fits its room");

size_t
round_up (size_t n, size_t unit)
{
  return (n + unit - 1) / unit * unit;
}

#ifdef MAP_ANONYMOUS
/* The length of a mapping that holds SIZE usable bytes after the header.  */
size_t
mapping_length (size_t size)
{
  return round_up (size + BIG_BLOCK_HEADER, system_page_size ());
}

/* A mapping of LENGTH bytes (a multiple of the page size), or null.  */
char *
map_block (size_t length)
{
  void *block = mmap (nullptr, length, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<char *> (block);
}
#endif

/* The stores on big blocks mark what they keep for reuse (see the memory
   map in utility/utility.h), and AddressSanitizer holds such marks by
   address, not by mapping: left on a range given back to the system they
   would fall on whatever is mapped there next, an included file or
   another block, whose first read would be reported.  So every range a
   mapped block leaves is cleared here, whoever marked it.  */
void
forget_kept_marks (void *start, size_t length)
{
  memory_reused (start, length);
}

void *
finish_block (char *start, size_t mapped_length, size_t size)
{
  auto *header = reinterpret_cast<big_block_header *> (start);
  header->mapped_length = mapped_length;
  header->size = size;
  return start + BIG_BLOCK_HEADER;
}

big_block_header *
header_of (void *block)
{
  return reinterpret_cast<big_block_header *> (static_cast<char *> (block)
                                               - BIG_BLOCK_HEADER);
}

void *
get_block (size_t size, bool zeroed)
{
  /* So that no length below wraps around.  */
  if (size > SIZE_MAX / 2)
    report_alloc_failure (size);
#ifdef MAP_ANONYMOUS
  if (size >= BIG_BLOCK_SMALLEST_MAPPED)
    {
      size_t length = mapping_length (size);
      /* Fresh mappings read as zero.  */
      if (char *start = map_block (length))
        return finish_block (start, length, size);
    }
#endif
  char *start = static_cast<char *> (
    zeroed ? calloc (1, size + BIG_BLOCK_HEADER)
           : malloc (size + BIG_BLOCK_HEADER));
  if (!start)
    report_alloc_failure (size);
  return finish_block (start, 0, size);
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
  obstack_setup_with_arg (o, system_page_size () - BIG_BLOCK_HEADER, alignment,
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

void *
big_block_resize (void *block, size_t size)
{
  if (size == 0)
    size = 1;
  if (!block)
    return get_block (size, false);
  big_block_header *header = header_of (block);
  /* Growing within its mapping keeps the block where it is.  */
  if (header->mapped_length
      && size <= header->mapped_length - BIG_BLOCK_HEADER)
    {
      header->size = size;
      return block;
    }
#ifdef MREMAP_MAYMOVE
  /* A mapping grows without a copy, which would hold the old and the new
     block at once: for the largest arrays that is the run's peak.  */
  if (header->mapped_length && size >= BIG_BLOCK_SMALLEST_MAPPED)
    {
      size_t length = mapping_length (size);
      size_t old_length = header->mapped_length;
      void *moved = mremap (header, old_length, length, MREMAP_MAYMOVE);
      if (moved != MAP_FAILED)
        {
          /* Marks do not follow a block that moves: its old place is
             cleared, and the new one has none.  */
          if (moved != header)
            forget_kept_marks (header, old_length);
          return finish_block (static_cast<char *> (moved), length, size);
        }
    }
#endif
  void *fresh = get_block (size, false);
  memcpy (fresh, block, header->size < size ? header->size : size);
  big_block_put (block);
  return fresh;
}

void
big_block_put (void *block)
{
  if (!block)
    return;
  big_block_header *header = header_of (block);
  size_t length = header->mapped_length;
  if (length)
    {
      forget_kept_marks (header, length);
      munmap (header, length);
    }
  else
    free (header);
}
