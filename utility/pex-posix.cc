/* The POSIX host operations of process pipelines: descriptors, pipes,
   posix_spawn with file actions, and waiting with resource usage.  Every
   descriptor made here is close-on-exec, so a child only ever inherits the
   three that its file actions place at 0, 1 and 2.  */
#include "utility/pex.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// The binary flag is ignored on this host; close-on-exec keeps this descriptor out of every child
// except through the dup2 action that places it at 0.
static int
os_open_input (pex_pipeline *, const char *name, int)
{
  return open (name, O_RDONLY | O_CLOEXEC);
}

static int
os_open_output (pex_pipeline *, const char *name, int, int append,
                pex_output_kind kind)
{
  // APPEND picks O_APPEND, otherwise an existing file is truncated. A FRESH name must not exist
  // yet, so O_EXCL fails on any file already there and O_NOFOLLOW on a link. An OWN_TEMP name was
  // already made by a temporary-file call, so it gets no O_CREAT and the open fails if the file
  // has gone. Any other name is created or reused.
  int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  if (kind == PEX_OUTPUT_FRESH)
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  else if (kind == PEX_OUTPUT_OWN_TEMP)
    flags |= O_NOFOLLOW;
  else
    flags |= O_CREAT;
  // The 0666 mode is reduced by the process umask.
  return open (name, flags, 0666);
}

/* Records a failed call; the posix_spawn family returns its error.  */
static pid_t
spawn_failure (const char *what, int code, const char **step, int *errnum)
{
  *step = what;
  *errnum = code;
  // Returning -1 lets each caller end with `return spawn_failure (...)`.
  return -1;
}

/* The file actions that place IN, OUT and ERR at 0, 1 and 2.  */
static const char *
add_file_actions (posix_spawn_file_actions_t *actions, int flags, int in,
                  int out, int err, int close_in_child, int *code)
{
  // A descriptor already at its target is left alone; any other is duplicated onto the target and
  // then closed, so the child keeps exactly one copy at 0, 1 or 2.
  const int fds[3] = { in, out, err };
  for (int target = 0; target < 3; target++)
    if (fds[target] != target)
      {
        if ((*code = posix_spawn_file_actions_adddup2 (actions, fds[target],
                                                       target)))
          return "posix_spawn_file_actions_adddup2";
        if ((*code = posix_spawn_file_actions_addclose (actions,
                                                        fds[target])))
          return "posix_spawn_file_actions_addclose";
      }
  // A CLOSE_IN_CHILD of -1 means nothing extra to close.
  if (close_in_child >= 0
      && (*code = posix_spawn_file_actions_addclose (actions,
                                                     close_in_child)))
    return "posix_spawn_file_actions_addclose";
  // This comes after the other actions so that 2 copies the final descriptor at 1, whatever OUT
  // was.
  if ((flags & PEX_ERR_TO_OUT)
      && (*code = posix_spawn_file_actions_adddup2 (actions, 1, 2)))
    return "posix_spawn_file_actions_adddup2";
  return nullptr;
}

static pid_t
os_spawn_child (pex_pipeline *, int flags, const char *executable,
                char *const *argv, char *const *env, int in, int out, int err,
                int close_in_child, const char **step, int *errnum)
{
  *errnum = 0;
  pid_t pid = -1;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  int code = posix_spawnattr_init (&attr);
  if (code)
    return spawn_failure ("posix_spawnattr_init", code, step, errnum);
  code = posix_spawn_file_actions_init (&actions);
  if (code)
    {
      posix_spawnattr_destroy (&attr);
      return spawn_failure ("posix_spawn_file_actions_init", code, step,
                            errnum);
    }
  const char *failed = add_file_actions (&actions, flags, in, out, err,
                                         close_in_child, &code);
  if (!failed)
    {
      // A null ENV gives the child this process's environment.
      char *const *child_env = env ? env : environ;
      // PEX_USE_PATH makes posix_spawnp search PATH when EXECUTABLE has no slash.
      if (flags & PEX_USE_PATH)
        {
          code = posix_spawnp (&pid, executable, &actions, &attr, argv,
                               child_env);
          failed = code ? "posix_spawnp" : nullptr;
        }
      else
        {
          code = posix_spawn (&pid, executable, &actions, &attr, argv,
                              child_env);
          failed = code ? "posix_spawn" : nullptr;
        }
    }
  // Both objects are destroyed on success and on failure, once the spawn no longer needs them.
  posix_spawn_file_actions_destroy (&actions);
  posix_spawnattr_destroy (&attr);
  if (failed)
    return spawn_failure (failed, code, step, errnum);

  // The parent closes its copies of the descriptors moved into the child. The step name "close"
  // tells pex.cc that these were already closed, so it must not close them again.
  const int fds[3] = { in, out, err };
  for (int target = 0; target < 3; target++)
    if (fds[target] != target && close (fds[target]) < 0)
      return spawn_failure ("close", errno, step, errnum);
  return pid;
}

static int
os_close_fd (pex_pipeline *, int fd)
{
  return close (fd);
}

static pid_t
os_wait_child (pex_pipeline *, pid_t pid, int *status, pex_child_time *time,
               int abandon, const char **step, int *errnum)
{
  // An abandoned child is sent SIGTERM first, so the wait that follows need not last until it ends
  // on its own.
  if (abandon)
    kill (pid, SIGTERM);
  pid_t result;
  if (time)
    {
      // Usage is zeroed so the times read 0 if wait4 fails without filling it.
      struct rusage usage = {};
      result = wait4 (pid, status, 0, &usage);
      time->user_seconds = usage.ru_utime.tv_sec;
      time->user_microseconds = usage.ru_utime.tv_usec;
      time->system_seconds = usage.ru_stime.tv_sec;
      time->system_microseconds = usage.ru_stime.tv_usec;
    }
  else
    result = waitpid (pid, status, 0);
  if (result < 0)
    {
      *step = "wait";
      *errnum = errno;
      return -1;
    }
  return result;
}

static int
os_make_pipe (pex_pipeline *, int *fds, int)
{
  // Both ends are made close-on-exec in the same call; the binary flag is ignored.
  return pipe2 (fds, O_CLOEXEC);
}

static FILE *
os_reader_from_fd (pex_pipeline *, int fd, int)
{
  return fdopen (fd, "r");
}

static FILE *
os_writer_from_fd (pex_pipeline *, int fd, int)
{
  if (fcntl (fd, F_SETFD, FD_CLOEXEC) < 0)
    return nullptr;
  return fdopen (fd, "w");
}

static void
os_cleanup (pex_pipeline *)
{
}

// The members are assigned by position, so this order must match the order of the members of
// pex_operations.
const pex_operations pex_os_operations = {
  os_open_input,  os_open_output, os_spawn_child,
  os_close_fd,    os_wait_child,  os_make_pipe,
  os_reader_from_fd, os_writer_from_fd, os_cleanup,
};
