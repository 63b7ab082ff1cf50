/* Object stacks: objects built byte by byte at the top of a chunked stack and
   freed in stack order, plus the process-wide pool of 65,536-byte chunks that
   the long-lived stacks draw from.  The append operations are inline and
   touch the fields directly; only a chunk change leaves the header.  */
#ifndef TAV_UTILITY_OBSTACK_H
#define TAV_UTILITY_OBSTACK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

/* Header at the start of every chunk; the contents follow it.  */
struct obstack_chunk
{
  char *limit;           /* first byte after the chunk */
  obstack_chunk *prev;   /* next older chunk, null for the oldest */
};

enum : unsigned
{
  OBSTACK_USES_ARG = 1,       /* chunk functions take the opaque argument */
  OBSTACK_MAYBE_EMPTY = 2,    /* the growing object may share its address
                                 with the end of another chunk */
  OBSTACK_ALLOC_FAILED = 4
};

typedef void *(*obstack_alloc_fn) (size_t);
typedef void (*obstack_free_fn) (void *);
typedef void *(*obstack_alloc_arg_fn) (void *, size_t);
typedef void (*obstack_free_arg_fn) (void *, void *);

struct obstack
{
  size_t chunk_size;
  obstack_chunk *chunk;
  char *object_base;
  char *next_free;
  char *chunk_limit;
  union
  {
    ptrdiff_t i;
    void *p;
  } scratch;
  size_t alignment_mask;
  union
  {
    obstack_alloc_fn plain;
    obstack_alloc_arg_fn with_arg;
  } chunk_alloc;
  union
  {
    obstack_free_fn plain;
    obstack_free_arg_fn with_arg;
  } chunk_free;
  void *extra_arg;
  unsigned flags;
};

/* Called when no chunk can be had; must not return.  */
extern void (*obstack_exhausted_hook) (void);
[[noreturn]] void obstack_default_exhausted (void);

int obstack_setup (obstack *o, size_t chunk_size, size_t alignment,
                   obstack_alloc_fn alloc_fn, obstack_free_fn free_fn);
int obstack_setup_with_arg (obstack *o, size_t chunk_size, size_t alignment,
                            obstack_alloc_arg_fn alloc_fn,
                            obstack_free_arg_fn free_fn, void *arg);
int obstack_setup_common (obstack *o, size_t chunk_size, size_t alignment);
void obstack_move_to_new_chunk (obstack *o, size_t needed);
void obstack_release_to (obstack *o, void *object);
int obstack_owns (const obstack *o, const void *address);
size_t obstack_total_bytes (const obstack *o);

inline size_t
obstack_object_size (const obstack *o)
{
  return (size_t) (o->next_free - o->object_base);
}

inline size_t
obstack_room (const obstack *o)
{
  return (size_t) (o->chunk_limit - o->next_free);
}

inline void
obstack_reserve (obstack *o, size_t n)
{
  if (obstack_room (o) < n)
    obstack_move_to_new_chunk (o, n);
  o->next_free += n;
}

inline void
obstack_append (obstack *o, const void *bytes, size_t n)
{
  if (obstack_room (o) < n)
    obstack_move_to_new_chunk (o, n);
  /* A null source with nothing to copy is fine for us but not for memcpy.  */
  if (n)
    memcpy (o->next_free, bytes, n);
  o->next_free += n;
}

inline void
obstack_append_byte (obstack *o, int byte)
{
  if (obstack_room (o) < 1)
    obstack_move_to_new_chunk (o, 1);
  *o->next_free++ = (char) byte;
}

inline void
obstack_append_terminated (obstack *o, const void *bytes, size_t n)
{
  /* n + 1 cannot wrap for a real source of n bytes.  */
  if (obstack_room (o) < n + 1)
    obstack_move_to_new_chunk (o, n + 1);
  if (n)
    memcpy (o->next_free, bytes, n);
  o->next_free[n] = '\0';
  o->next_free += n + 1;
}

inline void *
obstack_close_object (obstack *o)
{
  char *object = o->object_base;
  if (o->next_free == object)
    o->flags |= OBSTACK_MAYBE_EMPTY;
  /* Aligned as an address; the padding may not pass the chunk's end, so an
     object that fills the chunk leaves an empty, unaligned tail.  */
  uintptr_t aligned = ((uintptr_t) o->next_free + o->alignment_mask)
                      & ~(uintptr_t) o->alignment_mask;
  if (aligned > (uintptr_t) o->chunk_limit)
    o->next_free = o->chunk_limit;
  else
    o->next_free += aligned - (uintptr_t) o->next_free;
  o->object_base = o->next_free;
  return object;
}

inline void *
obstack_allocate (obstack *o, size_t n)
{
  obstack_reserve (o, n);
  return obstack_close_object (o);
}

inline void *
obstack_copy_object (obstack *o, const void *bytes, size_t n)
{
  obstack_append (o, bytes, n);
  return obstack_close_object (o);
}

/* The chunk pool.  Blocks are linked through their first word.  */
enum : size_t
{
  CHUNK_BLOCK_SIZE = 65536
};

extern void *chunk_block_pool;

void *chunk_block_get (size_t size);
void chunk_block_put (void *chunk);
void chunk_block_trim_list (void **head, int n);
void chunk_block_trim (int n);
void chunk_block_pool_reset (void);

#endif
