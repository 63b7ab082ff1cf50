/* The library's public face: the state record, the stack walk through the
   language runtime's unwinder, the two lookup entry points and the lazy
   first-time search for the running executable.  */
#include "stacktrace/stacktrace.h"
#include "stacktrace/elf-reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

/* Kernels that keep the program's path under a sysctl name; Linux has
   dropped the call and its C library the header.  */
#if __has_include(<sys/sysctl.h>) && !defined(__linux__)
#include <sys/sysctl.h>
#define STACKSCAN_HAVE_SYSCTL 1
#endif

/* The walk's own record, alive for one walk on the walker's stack.  */
struct walk_record
{
  int skip;
  stackscan_state *state;
  stackscan_frame_fn frame_callback;
  stackscan_error_fn error_callback;
  void *data;
  int result;
  int lookups_allowed;
};

stackscan_state *
stackscan_state_create (const char *file_name, int threaded,
                        stackscan_error_fn error_callback, void *data)
{
  /* The allocator keeps its free list in the state, so the first state
     lives on the stack until it has allocated its own home.  */
  stackscan_state initial;
  memset (&initial, 0, sizeof initial);
  initial.file_name = file_name;
  initial.threaded = threaded;
  void *memory = stackscan_alloc (&initial, sizeof initial, error_callback,
                                  data);
  if (!memory)
    return nullptr;
  memcpy (memory, &initial, sizeof initial);
  return static_cast<stackscan_state *> (memory);
}

/* Only a regular file is read: a FIFO or a device named by a debug link
   would block the walk or never end, so anything else counts as absent,
   like a missing file.  O_NONBLOCK keeps the open itself from waiting on a
   FIFO; it means nothing for the regular file that is kept.  */
int
stackscan_open_file (const char *file_name, stackscan_error_fn error_callback,
                     void *data, int *does_not_exist)
{
  if (does_not_exist)
    *does_not_exist = 0;
  int descriptor = open (file_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  int error = errno;
  struct stat status;
  if (descriptor >= 0)
    {
      if (fstat (descriptor, &status) < 0)
        error = errno;
      else if (!S_ISREG (status.st_mode))
        error = ENOENT;
      else
        error = 0;
      if (error)
        {
          close (descriptor);
          descriptor = -1;
        }
    }
  if (descriptor < 0)
    {
      if (does_not_exist && (error == ENOENT || error == EACCES))
        *does_not_exist = 1;
      else
        error_callback (data, file_name, error);
      return -1;
    }
  /* Kernels that ignore O_CLOEXEC must not leak the descriptor into the
     programs a driver starts.  */
  fcntl (descriptor, F_SETFD, FD_CLOEXEC);
  return descriptor;
}

int
stackscan_close_file (int descriptor, stackscan_error_fn error_callback,
                      void *data)
{
  if (close (descriptor) < 0)
    {
      error_callback (data, "close", errno);
      return 0;
    }
  return 1;
}

#ifdef STACKSCAN_HAVE_SYSCTL
/* The kernel's own record of the program's path; null when the name is
   not known to this kernel.  The block is kept for good: the state may
   refer to the name later.  */
static char *
sysctl_executable_name (stackscan_state *state, int *name, unsigned count,
                        stackscan_error_fn error_callback, void *data)
{
  size_t length = 0;
  if (sysctl (name, count, nullptr, &length, nullptr, 0) < 0 || length == 0)
    return nullptr;
  char *block = static_cast<char *> (
      stackscan_alloc (state, length, error_callback, data));
  if (!block)
    return nullptr;
  size_t got = length;
  if (sysctl (name, count, block, &got, nullptr, 0) < 0)
    {
      stackscan_free (state, block, length, error_callback, data);
      return nullptr;
    }
  return block;
}
#endif

/* The I-th candidate name of the executable, or null when that route
   gives none.  */
static const char *
executable_candidate (stackscan_state *state, int i, char *pid_buffer,
                      stackscan_error_fn error_callback, void *data)
{
  switch (i)
    {
    case 0:
      return state->file_name;
    case 1:
      return "/proc/self/exe";
    case 2:
      return "/proc/curproc/file";
    case 3:
      snprintf (pid_buffer, 64, "/proc/%ld/object/a.out", (long) getpid ());
      return pid_buffer;
#ifdef STACKSCAN_HAVE_SYSCTL
    case 4:
      {
        int name[] = { 1, 7, -1, 12 };
        return sysctl_executable_name (state, name, 4, error_callback, data);
      }
    case 5:
      {
        int name[] = { 1, 14, 12, -1 };
        return sysctl_executable_name (state, name, 4, error_callback, data);
      }
#endif
    default:
      (void) error_callback;
      (void) data;
      return nullptr;
    }
}

static const int executable_candidate_count = 6;

static int
fail_initialisation (stackscan_state *state)
{
  stackscan_store (state, &state->init_failed, 1);
  return 0;
}

int
stackscan_find_executable (stackscan_state *state,
                           stackscan_error_fn error_callback, void *data)
{
  if (stackscan_load (state, &state->init_failed))
    {
      error_callback (data, "failed to read executable information", -1);
      return 0;
    }
  if (stackscan_load (state, &state->pc_lookup))
    return 1;

  char pid_buffer[64];
  const char *name = nullptr;
  int descriptor = -1;
  for (int i = 0; i < executable_candidate_count && descriptor < 0; ++i)
    {
      name = executable_candidate (state, i, pid_buffer, error_callback,
                                   data);
      if (!name)
        continue;
      int does_not_exist;
      descriptor = stackscan_open_file (name, error_callback, data,
                                        &does_not_exist);
      if (descriptor < 0 && !does_not_exist)
        return fail_initialisation (state);
    }
  if (descriptor < 0)
    {
      if (state->file_name)
        error_callback (data, state->file_name, ENOENT);
      else
        error_callback (data, "libstackscan could not find executable to open",
                        0);
      return fail_initialisation (state);
    }

  stackscan_pc_lookup_fn pc_lookup = nullptr;
  if (!stackscan_read_executable (state, name, descriptor, error_callback,
                                  data, &pc_lookup))
    return fail_initialisation (state);
  stackscan_store (state, &state->pc_lookup, pc_lookup);
  return 1;
}

/* Initialises the state on first use; true when lookups can go on.  */
static bool
state_ready (stackscan_state *state, stackscan_error_fn error_callback,
             void *data)
{
  return stackscan_find_executable (state, error_callback, data)
         && !stackscan_load (state, &state->init_failed);
}

int
stackscan_lookup_pc (stackscan_state *state, uint64_t pc,
                     stackscan_frame_fn frame_callback,
                     stackscan_error_fn error_callback, void *data)
{
  if (!state_ready (state, error_callback, data))
    return 0;
  return stackscan_load (state, &state->pc_lookup) (
      state, pc, frame_callback, error_callback, data);
}

int
stackscan_lookup_symbol (stackscan_state *state, uint64_t address,
                         stackscan_symbol_fn symbol_callback,
                         stackscan_error_fn error_callback, void *data)
{
  if (!state_ready (state, error_callback, data))
    return 0;
  stackscan_load (state, &state->symbol_lookup) (
      state, address, symbol_callback, error_callback, data);
  return 1;
}

static _Unwind_Reason_Code
walk_step (struct _Unwind_Context *context, void *argument)
{
  walk_record *walk = static_cast<walk_record *> (argument);
  int signal_frame = 0;
  uintptr_t address = _Unwind_GetIPInfo (context, &signal_frame);
  /* The unwinder marks the end of the stack with a frame at address 0,
     which holds no code.  */
  if (address == 0)
    return _URC_NO_REASON;
  if (walk->skip > 0)
    {
      --walk->skip;
      return _URC_NO_REASON;
    }
  /* A return address points behind the call; the call itself is what
     the frame was executing, unless a signal interrupted it right there.  */
  uint64_t pc = signal_frame ? address : address - 1;
  int result;
  if (walk->lookups_allowed)
    result = stackscan_lookup_pc (walk->state, pc, walk->frame_callback,
                                  walk->error_callback, walk->data);
  else
    result = walk->frame_callback (walk->data, pc, nullptr, 0, nullptr);
  walk->result = result;
  return result ? _URC_END_OF_STACK : _URC_NO_REASON;
}

/* Never inlined, so that its frame is the first the unwinder shows and
   the skip count stays exact.  */
[[gnu::noinline]] int
stackscan_walk (stackscan_state *state, int skip,
                stackscan_frame_fn frame_callback,
                stackscan_error_fn error_callback, void *data)
{
  walk_record walk;
  walk.skip = skip + 1;
  walk.state = state;
  walk.frame_callback = frame_callback;
  walk.error_callback = error_callback;
  walk.data = data;
  walk.result = 0;
  /* A process that cannot map a page any more must not start reading
     debug information: it would fail half-way.  */
  void *trial = stackscan_alloc (state, 4096, nullptr, nullptr);
  walk.lookups_allowed = trial != nullptr;
  if (trial)
    stackscan_free (state, trial, 4096, nullptr, nullptr);
  _Unwind_Backtrace (walk_step, &walk);
  return walk.result;
}
