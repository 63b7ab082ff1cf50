/* Object stacks: set-up, chunk changes and release.  Everything that runs on
   every appended byte is inline in the header; what is here runs once per
   chunk.  */
#include "utility/obstack.h"

#include "utility/alloc.h"

#include <cstdio>
#include <cstdlib>

void (*obstack_exhausted_hook) (void) = obstack_default_exhausted;

void
obstack_default_exhausted (void)
{
  fprintf (stderr, "%s\n", "memory exhausted");
  exit (1);
}

/* The hook is not allowed to return; should a replacement do so anyway,
   carrying on would write through a null chunk.  */
[[noreturn]] static void
exhausted (void)
{
  obstack_exhausted_hook ();
  abort ();
}

static char *
align_up (uintptr_t address, size_t mask)
{
  return (char *) ((address + mask) & ~(uintptr_t) mask);
}

/* Where the first object of CHUNK starts.  */
static char *
first_object (const obstack_chunk *chunk, size_t mask)
{
  return align_up ((uintptr_t) chunk + sizeof (obstack_chunk), mask);
}

static obstack_chunk *
call_alloc (obstack *o, size_t size)
{
  void *block = (o->flags & OBSTACK_USES_ARG)
                    ? o->chunk_alloc.with_arg (o->extra_arg, size)
                    : o->chunk_alloc.plain (size);
  if (!block)
    exhausted ();
  return static_cast<obstack_chunk *> (block);
}

static void
call_free (obstack *o, obstack_chunk *chunk)
{
  if (o->flags & OBSTACK_USES_ARG)
    o->chunk_free.with_arg (o->extra_arg, chunk);
  else
    o->chunk_free.plain (chunk);
}

int
obstack_setup (obstack *o, size_t chunk_size, size_t alignment,
               obstack_alloc_fn alloc_fn, obstack_free_fn free_fn)
{
  o->chunk_alloc.plain = alloc_fn;
  o->chunk_free.plain = free_fn;
  o->flags &= ~OBSTACK_USES_ARG;
  return obstack_setup_common (o, chunk_size, alignment);
}

int
obstack_setup_with_arg (obstack *o, size_t chunk_size, size_t alignment,
                        obstack_alloc_arg_fn alloc_fn,
                        obstack_free_arg_fn free_fn, void *arg)
{
  o->chunk_alloc.with_arg = alloc_fn;
  o->chunk_free.with_arg = free_fn;
  o->extra_arg = arg;
  o->flags |= OBSTACK_USES_ARG;
  return obstack_setup_common (o, chunk_size, alignment);
}

int
obstack_setup_common (obstack *o, size_t chunk_size, size_t alignment)
{
  if (chunk_size == 0)
    chunk_size = 4064;
  if (alignment == 0)
    alignment = 16;
  /* A chunk must at least hold its header and reach its first aligned
     address, or setting it up would write past its end.  */
  if (chunk_size < sizeof (obstack_chunk) + alignment - 1)
    chunk_size = sizeof (obstack_chunk) + alignment - 1;
  o->chunk_size = chunk_size;
  o->alignment_mask = alignment - 1;

  obstack_chunk *chunk = call_alloc (o, chunk_size);
  o->chunk = chunk;
  chunk->limit = (char *) chunk + chunk_size;
  chunk->prev = nullptr;
  o->object_base = o->next_free = first_object (chunk, o->alignment_mask);
  o->chunk_limit = chunk->limit;
  o->flags &= ~(OBSTACK_MAYBE_EMPTY | OBSTACK_ALLOC_FAILED);
  return 1;
}

/* A + B into *SUM, false when it wraps.  */
static bool
add_size (size_t a, size_t b, size_t *sum)
{
  *sum = a + b;
  return *sum >= a;
}

void
obstack_move_to_new_chunk (obstack *o, size_t needed)
{
  size_t object_size = obstack_object_size (o);
  size_t with_needed, with_mask, wanted;
  if (!add_size (object_size, needed, &with_needed)
      || !add_size (with_needed, o->alignment_mask, &with_mask)
      || !add_size (with_mask, object_size / 8 + 100, &wanted))
    exhausted ();
  size_t new_size = wanted > o->chunk_size ? wanted : o->chunk_size;

  obstack_chunk *old_chunk = o->chunk;
  obstack_chunk *chunk = call_alloc (o, new_size);
  o->chunk = chunk;
  chunk->prev = old_chunk;
  o->chunk_limit = chunk->limit = (char *) chunk + new_size;

  char *object = first_object (chunk, o->alignment_mask);
  if (object_size)
    memcpy (object, o->object_base, object_size);

  /* An old chunk that held nothing but the moving object is now empty.  An
     object closed empty may sit at that same address though, so the flag
     keeps the chunk.  */
  if (!(o->flags & OBSTACK_MAYBE_EMPTY) && old_chunk
      && o->object_base == first_object (old_chunk, o->alignment_mask))
    {
      chunk->prev = old_chunk->prev;
      call_free (o, old_chunk);
    }

  o->object_base = object;
  o->next_free = object + object_size;
  o->flags &= ~OBSTACK_MAYBE_EMPTY;
}

/* Whether ADDRESS lies in CHUNK: after its start, at most its limit (an
   empty object closed at the very end of a chunk belongs to it).  */
static bool
chunk_holds (const obstack_chunk *chunk, const void *address)
{
  uintptr_t a = (uintptr_t) address;
  return a > (uintptr_t) chunk && a <= (uintptr_t) chunk->limit;
}

void
obstack_release_to (obstack *o, void *object)
{
  obstack_chunk *chunk = o->chunk;
  while (chunk && !chunk_holds (chunk, object))
    {
      obstack_chunk *prev = chunk->prev;
      call_free (o, chunk);
      chunk = prev;
      o->flags |= OBSTACK_MAYBE_EMPTY;
    }
  o->chunk = chunk;
  if (chunk)
    {
      o->object_base = o->next_free = static_cast<char *> (object);
      o->chunk_limit = chunk->limit;
    }
  else if (object)
    abort ();
  else
    /* No room anywhere, so nothing is written before a new set-up.  */
    o->object_base = o->next_free = o->chunk_limit = nullptr;
}

int
obstack_owns (const obstack *o, const void *address)
{
  for (const obstack_chunk *chunk = o->chunk; chunk; chunk = chunk->prev)
    if (chunk_holds (chunk, address))
      return 1;
  return 0;
}

size_t
obstack_total_bytes (const obstack *o)
{
  size_t total = 0;
  for (const obstack_chunk *chunk = o->chunk; chunk; chunk = chunk->prev)
    total += (size_t) (chunk->limit - (const char *) chunk);
  return total;
}
