/* File names and the working directory.  Everything that compares, hashes or
   splits a name goes through here so that the separator and case rules of
   the host live in one place.  */
#include "utility/paths.h"

#include "utility/alloc.h"
#include "utility/char-class.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int
path_compare (const char *a, const char *b)
{
  return strcmp (a, b);
}

int
path_compare_n (const char *a, const char *b, size_t n)
{
  return strncmp (a, b, n);
}

int
path_equal (const char *a, const char *b)
{
  return path_compare (a, b) == 0;
}

int
path_same_resolved (const char *a, const char *b)
{
  char *ra = path_resolve_copy (a);
  char *rb = path_resolve_copy (b);
  int same = ra && rb && path_equal (ra, rb);
  free (ra);
  free (rb);
  return same;
}

uint32_t
path_hash (const char *name)
{
  uint32_t r = 0;
  for (const unsigned char *p = (const unsigned char *) name; *p; p++)
    {
      unsigned char b = *p == '\\' ? '/' : *p;
      r = r * 67 + char_lower_map[b] - 113;
    }
  return r;
}

const char *
path_basename_posix (const char *path)
{
  const char *slash = strrchr (path, '/');
  return slash ? slash + 1 : path;
}

const char *
path_basename (const char *path)
{
  return path_basename_posix (path);
}

const char *
path_basename_dos (const char *path)
{
  if (char_class_p ((unsigned char) path[0], CC_LOWER | CC_UPPER)
      && path[1] == ':')
    path += 2;
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  return base;
}

/* realpath allocates the result itself: a fixed buffer would overflow on
   names longer than it, and names here reach PATH_MAX.  */
char *
path_resolve_copy (const char *path)
{
  char *resolved = realpath (path, nullptr);
  return resolved ? resolved : strdup (path);
}

/* Length of the run of separators at P.  */
static size_t
separator_run (const char *p)
{
  return strspn (p, "/");
}

char **
path_components (const char *path, int *count)
{
  if (!*path)
    return nullptr;
  int runs = 0;
  for (const char *p = path; *p;)
    {
      size_t run = separator_run (p);
      if (run)
        {
          runs++;
          p += run;
        }
      else
        p++;
    }
  char **components
    = static_cast<char **> (malloc ((runs + 2) * sizeof (char *)));
  if (!components)
    return nullptr;
  int n = 0;
  for (const char *p = path; *p;)
    {
      size_t length = strcspn (p, "/");
      length += separator_run (p + length);
      components[n] = strndup (p, length);
      if (!components[n])
        {
          while (n > 0)
            free (components[--n]);
          free (components);
          return nullptr;
        }
      n++;
      p += length;
    }
  components[n] = nullptr;
  if (count)
    *count = n;
  return components;
}

int
fd_is_open (int fd)
{
  return fcntl (fd, F_GETFD) != -1;
}

int
open_regular_file (const char *path, struct stat *status, unsigned accept)
{
  int fd = open (path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    {
      if (errno == ENOTDIR)
        errno = ENOENT;
      return -1;
    }
  int flags;
  int refusal
      = fstat (fd, status) != 0 ? errno
        : S_ISDIR (status->st_mode) ? ENOENT
        : !S_ISREG (status->st_mode)
                && !((accept & OPEN_BLOCK_DEVICES_TOO)
                     && S_ISBLK (status->st_mode))
            ? EINVAL
        : (flags = fcntl (fd, F_GETFL)) < 0
                || fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0
            ? errno
            : 0;
  if (refusal)
    {
      close (fd);
      errno = refusal;
      return -1;
    }
  return fd;
}

/* Streams need no locking in a single-threaded program; this host's stdio
   offers no cheaper unlocked mode, so these are the plain calls.  */
FILE *
stream_open_unlocked (const char *path, const char *mode)
{
  return fopen (path, mode);
}

FILE *
stream_from_fd_unlocked (int fd, const char *mode)
{
  return fdopen (fd, mode);
}

FILE *
stream_reopen_unlocked (const char *path, const char *mode, FILE *stream)
{
  return freopen (path, mode, stream);
}

void
stream_skip_locking (FILE *)
{
}

void
stdio_skip_locking (void)
{
}

/* The working directory text once found; a failure is remembered because
   whatever made getcwd fail will not mend itself during a run.  */
static char *cwd_text;
static int cwd_errno;

/* PWD keeps the name the user knows (through symbolic links) when it still
   names the working directory.  */
static char *
cwd_from_pwd (void)
{
  const char *pwd = getenv ("PWD");
  struct stat pwd_st, dot_st;
  if (pwd && pwd[0] == '/' && stat (pwd, &pwd_st) == 0
      && stat (".", &dot_st) == 0 && pwd_st.st_dev == dot_st.st_dev
      && pwd_st.st_ino == dot_st.st_ino)
    return strdup_or_exit (pwd);
  return nullptr;
}

static char *
cwd_from_getcwd (void)
{
  size_t size = 1025;
  for (;;)
    {
      char *buffer = static_cast<char *> (malloc_or_exit (size));
      if (getcwd (buffer, size))
        return buffer;
      int error = errno;
      free (buffer);
      if (error != ERANGE)
        {
          errno = error;
          return nullptr;
        }
      size *= 2;
    }
}

const char *
current_directory (void)
{
  if (cwd_text)
    return cwd_text;
  errno = cwd_errno;
  if (cwd_errno)
    return nullptr;
  cwd_text = cwd_from_pwd ();
  if (!cwd_text)
    cwd_text = cwd_from_getcwd ();
  if (!cwd_text)
    cwd_errno = errno;
  return cwd_text;
}
