/* Confinement of the targets that reach files and programs: linked with
   --wrap for the calls below, so that a specs file naming any path for
   reading or deletion cannot leave the scratch directory, and nothing is
   ever started (fuzzing often runs as root).  */
#include "fuzz/fuzz-support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

extern "C" {
int __real_open (const char *path, int flags, ...);
FILE *__real_fopen (const char *path, const char *mode);
int __real_unlink (const char *path);
int __real_remove (const char *path);
}

namespace {

bool confined;

bool
may_open (const char *path, bool writing)
{
  if (!confined || fuzz_path_in_scratch (path))
    return true;
  return !writing
         && (strcmp (path, "/dev/null") == 0
             || strcmp (path, "/dev/urandom") == 0);
}

bool
may_delete (const char *path)
{
  if (!confined || fuzz_path_in_scratch (path))
    return true;
  errno = EACCES;
  return false;
}

[[noreturn]] void
refuse_start (const char *path)
{
  fprintf (stderr, "tav fuzz: an input tried to start %s\n", path);
  abort ();
}

} // namespace

void
fuzz_confine (bool on)
{
  confined = on;
}

extern "C" int
__wrap_open (const char *path, int flags, ...)
{
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
    {
      va_list ap;
      va_start (ap, flags);
      mode = va_arg (ap, mode_t);
      va_end (ap);
    }
  if (!may_open (path, (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT)))
    {
      errno = ENOENT;
      return -1;
    }
  return __real_open (path, flags, mode);
}

extern "C" FILE *
__wrap_fopen (const char *path, const char *mode)
{
  if (!may_open (path, strpbrk (mode, "wa+") != nullptr))
    {
      errno = ENOENT;
      return nullptr;
    }
  return __real_fopen (path, mode);
}

extern "C" int
__wrap_unlink (const char *path)
{
  return may_delete (path) ? __real_unlink (path) : -1;
}

extern "C" int
__wrap_remove (const char *path)
{
  return may_delete (path) ? __real_remove (path) : -1;
}

extern "C" int
__wrap_posix_spawn (pid_t *, const char *path,
                    const posix_spawn_file_actions_t *,
                    const posix_spawnattr_t *, char *const[], char *const[])
{
  refuse_start (path);
}

extern "C" int
__wrap_posix_spawnp (pid_t *, const char *file,
                     const posix_spawn_file_actions_t *,
                     const posix_spawnattr_t *, char *const[], char *const[])
{
  refuse_start (file);
}
