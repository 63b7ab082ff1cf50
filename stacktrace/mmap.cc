/* The library's own memory: anonymous mappings, a short free list kept in
   the state, growable buffers on top of them, and read-only file views.
   The internal-error road runs this code after the general heap may have
   been corrupted, which is why nothing here calls malloc.  */
#include "stacktrace/stacktrace.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

/* Lives inside the free block itself.  */
struct free_entry
{
  free_entry *next;
  size_t size;
};

const size_t free_list_limit = 16;
const size_t unmap_threshold = 65536;

size_t
page_size ()
{
  return static_cast<size_t> (getpagesize ());
}

/* Rounds SIZE up to a multiple of UNIT (a power of two); false when the
   result would not fit, so that a size read from a file near 2^64 never
   turns into a tiny block.  */
bool
round_up (size_t size, size_t unit, size_t *result)
{
  if (size > SIZE_MAX - (unit - 1))
    return false;
  *result = (size + unit - 1) & ~(unit - 1);
  return true;
}

void
report (stackscan_error_fn error_callback, void *data, const char *what,
        int errnum)
{
  if (error_callback)
    error_callback (data, what, errnum);
}

bool
take_lock (stackscan_state *state)
{
  if (!state->threaded)
    return true;
  return __atomic_exchange_n (&state->alloc_lock, 1, __ATOMIC_ACQUIRE) == 0;
}

void
release_lock (stackscan_state *state)
{
  if (state->threaded)
    __atomic_store_n (&state->alloc_lock, 0, __ATOMIC_RELEASE);
}

/* Keeps BLOCK on the free list, or drops it when the list is full and the
   block is no longer than the smallest entry.  Caller holds the lock.  */
void
free_list_insert (stackscan_state *state, void *block, size_t size)
{
  /* An entry's two words need pointer alignment.  */
  uintptr_t address = reinterpret_cast<uintptr_t> (block);
  size_t skew = (8 - (address & 7)) & 7;
  if (size < skew + sizeof (free_entry))
    return;
  block = reinterpret_cast<void *> (address + skew);
  size -= skew;

  size_t count = 0;
  free_entry **smallest = nullptr;
  for (free_entry **link = reinterpret_cast<free_entry **> (&state->free_list);
       *link; link = &(*link)->next)
    {
      ++count;
      if (!smallest || (*link)->size < (*smallest)->size)
        smallest = link;
    }
  if (count >= free_list_limit)
    {
      if ((*smallest)->size >= size)
        return;
      *smallest = (*smallest)->next;
    }
  free_entry *entry = static_cast<free_entry *> (block);
  entry->next = static_cast<free_entry *> (state->free_list);
  entry->size = size;
  state->free_list = entry;
}

/* First fit from the free list; null when nothing fits.  Caller holds the
   lock.  */
void *
free_list_take (stackscan_state *state, size_t size, size_t rounded)
{
  for (free_entry **link = reinterpret_cast<free_entry **> (&state->free_list);
       *link; link = &(*link)->next)
    {
      free_entry *entry = *link;
      if (entry->size < size)
        continue;
      *link = entry->next;
      if (entry->size > rounded && entry->size - rounded >= sizeof (free_entry))
        free_list_insert (state, reinterpret_cast<char *> (entry) + rounded,
                          entry->size - rounded);
      return entry;
    }
  return nullptr;
}

} // namespace

void *
stackscan_alloc (stackscan_state *state, size_t size,
                 stackscan_error_fn error_callback, void *data)
{
  /* An empty request still gets a block of its own, never an address that
     stays on the free list.  */
  size_t rounded;
  size_t length;
  if (!round_up (size == 0 ? 1 : size, 8, &rounded)
      || !round_up (rounded, page_size (), &length))
    {
      report (error_callback, data, "mmap", ENOMEM);
      return nullptr;
    }

  if (take_lock (state))
    {
      void *block = free_list_take (state, size, rounded);
      release_lock (state);
      if (block)
        return block;
    }

  void *mapping = mmap (nullptr, length, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED)
    {
      report (error_callback, data, "mmap", errno);
      return nullptr;
    }
  if (length > rounded)
    stackscan_free (state, static_cast<char *> (mapping) + rounded,
                    length - rounded, error_callback, data);
  return mapping;
}

void
stackscan_free (stackscan_state *state, void *block, size_t size,
                stackscan_error_fn, void *)
{
  size_t page = page_size ();
  if (size >= unmap_threshold
      && reinterpret_cast<uintptr_t> (block) % page == 0 && size % page == 0
      && munmap (block, size) == 0)
    return;
  if (!take_lock (state))
    return;
  if (size >= sizeof (free_entry))
    free_list_insert (state, block, size);
  release_lock (state);
}

void *
stackscan_buffer_grow (stackscan_state *state, size_t count,
                       stackscan_error_fn error_callback, void *data,
                       stackscan_buffer *buffer)
{
  if (buffer->spare < count)
    {
      size_t page = page_size ();
      size_t need = buffer->size + count;
      size_t length = 0;
      bool fits = need >= buffer->size;
      if (fits && buffer->size == 0)
        {
          fits = need <= SIZE_MAX / 16;
          length = need * 16;
        }
      else if (fits && need < page)
        length = need * 2 < page ? need * 2 : page;
      else if (fits)
        fits = need <= SIZE_MAX / 2 && round_up (need * 2, page, &length);
      if (!fits)
        {
          report (error_callback, data, "mmap", ENOMEM);
          return nullptr;
        }

      void *block = stackscan_alloc (state, length, error_callback, data);
      if (!block)
        return nullptr;
      if (buffer->base)
        {
          memcpy (block, buffer->base, buffer->size);
          stackscan_free (state, buffer->base, buffer->size + buffer->spare,
                          error_callback, data);
        }
      buffer->base = block;
      buffer->spare = length - buffer->size;
    }
  void *result = static_cast<char *> (buffer->base) + buffer->size;
  buffer->size += count;
  buffer->spare -= count;
  return result;
}

void *
stackscan_buffer_finish (stackscan_state *, stackscan_buffer *buffer)
{
  void *result = buffer->base;
  if (buffer->base)
    buffer->base = static_cast<char *> (buffer->base) + buffer->size;
  buffer->size = 0;
  return result;
}

int
stackscan_buffer_release (stackscan_state *state, stackscan_buffer *buffer,
                          stackscan_error_fn error_callback, void *data)
{
  if (!buffer->base)
    return 1;
  size_t total = buffer->size + buffer->spare;
  /* A used size just below a multiple of 8 with fewer spare bytes than the
     padding gives nothing back rather than reach past the block.  */
  size_t kept = (buffer->size + 7) & ~static_cast<size_t> (7);
  if (kept < total)
    stackscan_free (state, static_cast<char *> (buffer->base) + kept,
                    total - kept, error_callback, data);
  buffer->spare = 0;
  if (buffer->size == 0)
    buffer->base = nullptr;
  return 1;
}

int
stackscan_map_view (stackscan_state *, int descriptor, off_t offset,
                    uint64_t size, stackscan_error_fn error_callback,
                    void *data, stackscan_view *view)
{
  size_t page = page_size ();
  if (offset < 0)
    {
      report (error_callback, data, "mmap", EINVAL);
      return 0;
    }
  size_t page_offset = static_cast<size_t> (offset) % page;
  size_t length;
  if (size > SIZE_MAX - page_offset
      || !round_up (size + page_offset == 0 ? 1 : size + page_offset, page,
                    &length))
    {
      report (error_callback, data, "mmap", EOVERFLOW);
      return 0;
    }
  void *mapping = mmap (nullptr, length, PROT_READ, MAP_PRIVATE, descriptor,
                        offset - static_cast<off_t> (page_offset));
  if (mapping == MAP_FAILED)
    {
      report (error_callback, data, "mmap", errno);
      return 0;
    }
  view->data = static_cast<char *> (mapping) + page_offset;
  view->base = mapping;
  view->length = length;
  return 1;
}

void
stackscan_unmap_view (stackscan_state *, stackscan_view *view,
                      stackscan_error_fn error_callback, void *data)
{
  if (munmap (view->base, view->length) < 0)
    report (error_callback, data, "munmap", errno);
  view->data = nullptr;
  view->base = nullptr;
  view->length = 0;
}
