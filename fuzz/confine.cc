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
#include <string>
#include <sys/types.h>

extern "C" {
// With --wrap, the linker binds these names to the real functions, and every other call reaches
// the wrappers below, including the fopen calls made in this file.
int __real_open (const char *path, int flags, ...);
FILE *__real_fopen (const char *path, const char *mode);
int __real_unlink (const char *path);
int __real_remove (const char *path);
}

namespace {

// False lets every path through until fuzz_confine(true).
bool confined;

/* The engine writes the input of a crash or timeout while the target is
   still confined: those files, named by the engine's own arguments, stay
   writable.  */
std::string artifact_prefix;
// When set, it is the only allowed artifact and the prefix is not consulted.
std::string exact_artifact_path;

// Runs once, and before confined is set, so its own fopen of /proc/self/cmdline passes the
// wrapper.
void
read_artifact_options ()
{
  static bool read;
  if (read)
    return;
  read = true;
  FILE *in = fopen ("/proc/self/cmdline", "rb");
  if (!in)
    return;
  std::string words;
  char chunk[4096];
  size_t got;
  while ((got = fread (chunk, 1, sizeof chunk, in)) > 0)
    words.append (chunk, got);
  fclose (in);
  // The arguments are NUL-separated; for "a\0b" the word starts are 0, then 2, then the loop
  // stops.
  for (size_t at = 0; at < words.size (); at = words.find ('\0', at) + 1)
    {
      const char *word = words.c_str () + at;
      // 17 and 21 are the lengths of the two option prefixes.
      if (strncmp (word, "-artifact_prefix=", 17) == 0)
        artifact_prefix = word + 17;
      else if (strncmp (word, "-exact_artifact_path=", 21) == 0)
        exact_artifact_path = word + 21;
      // Without this break, npos + 1 would wrap to 0 and restart the scan.
      if (words.find ('\0', at) == std::string::npos)
        break;
    }
}

bool
is_artifact (const char *path)
{
  if (!exact_artifact_path.empty ())
    return exact_artifact_path == path;
  // An empty prefix matches every path, leaving only the name test; with prefix "out/",
  // "out/crash-1" passes and "out/crash-1/x" does not.
  if (strncmp (path, artifact_prefix.c_str (), artifact_prefix.size ()) != 0)
    return false;
  const char *name = path + artifact_prefix.size ();
  for (const char *kind : { "crash-", "leak-", "timeout-", "oom-",
                            "slow-unit-", "minimized-from-" })
    if (strncmp (name, kind, strlen (kind)) == 0)
      return !strchr (name, '/');
  return false;
}

bool
may_open (const char *path, bool writing)
{
  if (!confined || fuzz_path_in_scratch (path))
    return true;
  if (writing)
    return is_artifact (path);
  // Reads outside the scratch directory are refused except these two device paths.
  return strcmp (path, "/dev/null") == 0
         || strcmp (path, "/dev/urandom") == 0;
}

bool
may_delete (const char *path)
{
  if (!confined || fuzz_path_in_scratch (path))
    return true;
  // Unlike open refusals, which report ENOENT, deletions report EACCES.
  errno = EACCES;
  return false;
}

[[noreturn]] void
refuse_start (const char *path)
{
  // Aborts whether or not confinement is on, so the engine records the input as a crash.
  fprintf (stderr, "tav fuzz: an input tried to start %s\n", path);
  abort ();
}

} // namespace

void
fuzz_confine (bool on)
{
  // Must precede setting confined, so the command line is read while files are still unrestricted.
  if (on)
    read_artifact_options ();
  confined = on;
}

extern "C" int
__wrap_open (const char *path, int flags, ...)
{
  mode_t mode = 0;
  // The mode argument exists only with O_CREAT or O_TMPFILE; O_TMPFILE spans more than one bit, so
  // it is compared whole.
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
    {
      va_list ap;
      va_start (ap, flags);
      mode = va_arg (ap, mode_t);
      va_end (ap);
    }
  // Any access mode but read-only, or creation, counts as writing.
  if (!may_open (path, (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT)))
    {
      // A refused path looks as if it does not exist.
      errno = ENOENT;
      return -1;
    }
  return __real_open (path, flags, mode);
}

extern "C" FILE *
__wrap_fopen (const char *path, const char *mode)
{
  // A mode holding w, a or + counts as writing.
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
