/* Reading whole source files into memory, converted to UTF-8 and followed
   by the sentinel bytes the lexer relies on.  */
#include "libvesk/internal.h"

#include "utility/alloc.h"
#include "utility/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum
{
  SENTINEL_ROOM = 16,
  UNSIZED_FIRST_READ = 8192
};

/* Opens PATH for reading, refusing directories as if they did not exist;
   -1 with errno set on failure.  */
int
open_source_file (const char *path, struct stat *status)
{
  int fd = *path ? open (path, O_RDONLY | O_NOCTTY, 0666) : 0;
  if (fd < 0)
    {
      if (errno == ENOTDIR)
        errno = ENOENT;
      return -1;
    }
  if (fstat (fd, status) != 0)
    {
      int saved = errno;
      close (fd);
      errno = saved;
      return -1;
    }
  if (S_ISDIR (status->st_mode))
    {
      close (fd);
      errno = ENOENT;
      return -1;
    }
  return fd;
}

/* Reads a descriptor to its end (a regular file only up to the size it
   had when opened).  Null on a read error or for a block device.  */
unsigned char *
read_descriptor (int fd, const struct stat &status, size_t *allocated,
                 size_t *length)
{
  if (S_ISBLK (status.st_mode))
    return nullptr;
  bool regular = S_ISREG (status.st_mode);
  size_t limit = regular ? (size_t) status.st_size : UNSIZED_FIRST_READ;
  size_t size = limit + SENTINEL_ROOM;
  unsigned char *buffer
    = static_cast<unsigned char *> (malloc_or_exit (size));
  size_t total = 0;
  for (;;)
    {
      if (total == limit)
        {
          if (regular)
            break;
          limit *= 2;
          size = limit + SENTINEL_ROOM;
          buffer = static_cast<unsigned char *> (
            realloc_or_exit (buffer, size));
        }
      ssize_t count = read (fd, buffer + total, limit - total);
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0)
        {
          free (buffer);
          return nullptr;
        }
      if (count == 0)
        break;
      total += (size_t) count;
    }
  *allocated = size;
  *length = total;
  return buffer;
}

} // namespace

decoded_file_text
read_file_as_utf8 (const char *path, const char *charset)
{
  decoded_file_text result = { nullptr, nullptr, 0 };
  struct stat status;
  int fd = open_source_file (path, &status);
  if (fd < 0)
    return result;
  size_t allocated = 0, length = 0;
  unsigned char *buffer = read_descriptor (fd, status, &allocated, &length);
  if (fd != 0)
    close (fd);
  if (!buffer)
    return result;

  unsigned char *allocation;
  size_t text_length;
  const unsigned char *text
    = transcode_input_buffer (nullptr, charset, buffer, allocated, length,
                              &allocation, &text_length);
  if (!text)
    return result;
  result.allocation = allocation;
  result.text = reinterpret_cast<const char *> (text);
  result.length = text_length;
  return result;
}
