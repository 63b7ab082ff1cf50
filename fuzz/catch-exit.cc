/* The way back from exit: targets whose libraries end the process on bad
   input link with --wrap=exit, so that exit(1) inside an input returns to
   the harness and the next input runs.  What the abandoned call had
   allocated can be given back: the sanitizer's allocation hooks record
   every block made during the call in a fixed table (the hooks may not
   allocate), and blocks still live after the exit are freed.  A build
   without a sanitizer runtime has no hooks to install; its replays keep
   the abandoned blocks, which nothing there checks for.  */
#include "fuzz/fuzz-support.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <sanitizer/allocator_interface.h>

/* Defined only by a sanitizer runtime.  */
#pragma weak __sanitizer_install_malloc_and_free_hooks

extern "C" [[noreturn]] void __real_exit (int status);

namespace {

jmp_buf *landing;

/* Open addressing on the block's address; a deleted slot holds 1.  */
const size_t slot_count = 1 << 20;
uintptr_t slots[slot_count];
/* The slots filled since recording began, so that clearing is cheap.  */
uint32_t filled[slot_count / 2];
size_t used;
bool recording;
bool overflowed;

size_t
slot_of (uintptr_t block)
{
  return (block >> 4) * 0x9e3779b97f4a7c15ull >> 44;
}

void
on_malloc (const volatile void *pointer, size_t)
{
  uintptr_t block = reinterpret_cast<uintptr_t> (pointer);
  if (!recording || !block)
    return;
  if (used >= slot_count / 2)
    {
      overflowed = true;
      return;
    }
  size_t i = slot_of (block);
  while (slots[i] > 1)
    i = (i + 1) % slot_count;
  if (slots[i] == 0)
    filled[used++] = (uint32_t) i;
  slots[i] = block;
}

void
on_free (const volatile void *pointer)
{
  uintptr_t block = reinterpret_cast<uintptr_t> (pointer);
  if (!recording || !block)
    return;
  for (size_t i = slot_of (block); slots[i]; i = (i + 1) % slot_count)
    if (slots[i] == block)
      {
        slots[i] = 1;
        return;
      }
}

void
stop_recording (bool free_leftovers)
{
  recording = false;
  for (size_t k = 0; k < used; k++)
    {
      uintptr_t &slot = slots[filled[k]];
      if (free_leftovers && slot > 1)
        free (reinterpret_cast<void *> (slot));
      slot = 0;
    }
  used = 0;
  overflowed = false;
}

} // namespace

extern "C" [[noreturn]] void
__wrap_exit (int status)
{
  if (!landing)
    __real_exit (status);
  if (status != 1)
    {
      fprintf (stderr, "tav fuzz: exit status %d inside an input\n", status);
      abort ();
    }
  jmp_buf *target = landing;
  landing = nullptr;
  longjmp (*target, 1);
}

bool
fuzz_run_catching_exit (void (*body) (void *), void *arg, bool free_leftovers)
{
  static bool hooked;
  if (!hooked && free_leftovers && &__sanitizer_install_malloc_and_free_hooks)
    hooked = __sanitizer_install_malloc_and_free_hooks (on_malloc, on_free);
  jmp_buf here;
  if (setjmp (here))
    {
      stop_recording (free_leftovers && !overflowed);
      return true;
    }
  landing = &here;
  recording = hooked && free_leftovers;
  body (arg);
  landing = nullptr;
  stop_recording (false);
  return false;
}
