/* Test host of the stack trace library: walks its own stack from the
   innermost of three never-inlined functions, or raises an internal
   error there so that the diagnostics print their backtrace.  The tests
   copy, strip and rewrite this program's file to exercise the reader.
   Variants of the build inline the two inner functions into the outer
   one (TRACE_HOST_INLINE), or put TRACE_HOST_DEPTH recursive calls in
   front of the chain so that a backtrace runs past its frame limit.  */
#include "diagnostics/diagnostic.h"
#include "stacktrace/stacktrace.h"

#include <cstdio>
#include <cstring>
#include <link.h>

namespace {

enum class host_mode
{
  self,
  internal_error
};

/* The load address of the object whose segments hold a pc.  */
struct object_search
{
  uintptr_t pc;
  uintptr_t base;
  bool found;
};

int
find_object (dl_phdr_info *info, size_t, void *argument)
{
  object_search *search = static_cast<object_search *> (argument);
  for (int i = 0; i < info->dlpi_phnum; ++i)
    {
      const auto &segment = info->dlpi_phdr[i];
      uintptr_t start = info->dlpi_addr + segment.p_vaddr;
      if (segment.p_type == PT_LOAD && search->pc >= start
          && search->pc - start < segment.p_memsz)
        {
          search->base = info->dlpi_addr;
          search->found = true;
          return 1;
        }
    }
  return 0;
}

uintptr_t
load_address (uint64_t pc)
{
  object_search search = { (uintptr_t) pc, 0, false };
  dl_iterate_phdr (find_object, &search);
  return search.found ? search.base : 0;
}

int
print_frame (void *, uint64_t pc, const char *file, int line,
             const char *function)
{
  printf ("0x%llx +0x%llx %s %s:%d\n", (unsigned long long) pc,
          (unsigned long long) (pc - load_address (pc)),
          function ? function : "??", file ? file : "??", file ? line : 0);
  return 0;
}

void
print_error (void *, const char *message, int errnum)
{
  if (errnum > 0)
    fprintf (stderr, "trace-host: %s: %s\n", message, strerror (errnum));
  else
    fprintf (stderr, "trace-host: %s\n", message);
}

} // namespace

#ifdef TRACE_HOST_INLINE
#define TRACE_STEP [[gnu::always_inline]] inline
#else
#define TRACE_STEP [[gnu::noinline]]
#endif

extern "C" {

TRACE_STEP void
trace_inner (host_mode mode)
{
  if (mode == host_mode::internal_error)
    internal_error ("raised by %s", "trace-host");
  stackscan_state *state = stackscan_state_create (nullptr, 0, print_error,
                                                   nullptr);
  if (state)
    stackscan_walk (state, 0, print_frame, print_error, nullptr);
  /* Keeps the call from becoming a jump, which would take this frame off
     the stack before the walk.  */
  asm volatile ("" ::: "memory");
}

TRACE_STEP void
trace_middle (host_mode mode)
{
  trace_inner (mode);
  asm volatile ("" ::: "memory");
}

#ifdef TRACE_HOST_DEPTH
[[gnu::noinline]] void
trace_deep (host_mode mode, int depth)
{
  if (depth > 0)
    trace_deep (mode, depth - 1);
  else
    trace_middle (mode);
  asm volatile ("" ::: "memory");
}
#endif

[[gnu::noinline]] void
trace_outer (host_mode mode)
{
#ifdef TRACE_HOST_DEPTH
  trace_deep (mode, TRACE_HOST_DEPTH);
#else
  trace_middle (mode);
#endif
  asm volatile ("" ::: "memory");
}
}

int
main (int argc, char **argv)
{
  set_program_name (argv[0]);
  host_mode mode;
  if (argc == 2 && strcmp (argv[1], "--self") == 0)
    mode = host_mode::self;
  else if (argc == 2 && strcmp (argv[1], "--internal-error") == 0)
    mode = host_mode::internal_error;
  else
    {
      fprintf (stderr, "usage: trace-host --self | --internal-error\n");
      return 2;
    }
  init_diagnostics_state (global_diagnostics, 0);
  trace_outer (mode);
  return 0;
}
