/* The stack trace library keeps what it reads in anonymous mappings that
   live as long as the process, which a fuzzer running millions of inputs
   cannot afford.  Targets of that library link with --wrap=mmap and
   --wrap=munmap; every anonymous mapping made is recorded and the harness
   unmaps what is left after each input.  */
#include "fuzz/fuzz-support.h"

#include <cstdint>
#include <sys/mman.h>
#include <vector>

extern "C" {
void *__real_mmap (void *address, size_t length, int protection, int flags,
                   int descriptor, off_t offset);
int __real_munmap (void *address, size_t length);
}

namespace {

bool watching;

struct mapping
{
  uintptr_t start;
  uintptr_t end;
};

std::vector<mapping> &
live ()
{
  static std::vector<mapping> list;
  return list;
}

/* Takes [START, END) out of the record, splitting a mapping when needed.  */
void
forget (uintptr_t start, uintptr_t end)
{
  std::vector<mapping> kept;
  for (const mapping &m : live ())
    {
      if (m.end <= start || m.start >= end)
        {
          kept.push_back (m);
          continue;
        }
      if (m.start < start)
        kept.push_back ({ m.start, start });
      if (m.end > end)
        kept.push_back ({ end, m.end });
    }
  live ().swap (kept);
}

} // namespace

extern "C" void *
__wrap_mmap (void *address, size_t length, int protection, int flags,
             int descriptor, off_t offset)
{
  void *result
      = __real_mmap (address, length, protection, flags, descriptor, offset);
  if (watching && result != MAP_FAILED && (flags & MAP_ANONYMOUS))
    {
      uintptr_t start = reinterpret_cast<uintptr_t> (result);
      live ().push_back ({ start, start + length });
    }
  return result;
}

extern "C" int
__wrap_munmap (void *address, size_t length)
{
  int result = __real_munmap (address, length);
  if (watching && result == 0)
    {
      uintptr_t start = reinterpret_cast<uintptr_t> (address);
      forget (start, start + length);
    }
  return result;
}

void
fuzz_watch_mappings ()
{
  watching = true;
}

void
fuzz_sweep_mappings ()
{
  watching = false;
  for (const mapping &m : live ())
    __real_munmap (reinterpret_cast<void *> (m.start), m.end - m.start);
  live ().clear ();
}
