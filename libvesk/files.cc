/* Reading whole source files into memory, converted to UTF-8 and followed
   by the sentinel bytes the lexer relies on.  Without a state nothing is
   reported: the diagnostics read source lines this way.  */
#include "libvesk/buffer.h"
#include "libvesk/charset-conversion.h"
#include "libvesk/errors.h"
#include "libvesk/files.h"
#include "libvesk/internal.h"

#include "utility/alloc.h"
#include "utility/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum
{
  UNSIZED_FIRST_READ = 8192
};

} // namespace

/* Opens PATH for reading (the empty path is standard input), refusing
   directories as if they did not exist; -1 with errno set on failure.
   A named file must be a regular file or a block device (which the reader
   refuses with its own message); standard input may be anything but a
   directory.  */
int
open_source_file (const char *path, struct stat *status)
{
  if (*path)
    return open_regular_file (path, status, OPEN_BLOCK_DEVICES_TOO);
  if (fstat (0, status) != 0)
    return -1;
  if (S_ISDIR (status->st_mode))
    {
      errno = ENOENT;
      return -1;
    }
  return 0;
}

namespace {

struct file_bytes
{
  unsigned char *buffer;
  size_t allocated;
  size_t length;
};

/* Reads a descriptor to its end; a regular file only up to the size it had
   when opened, anything else in doubling steps.  */
bool
read_descriptor (int fd, const struct stat &status, file_bytes *out)
{
  bool regular = S_ISREG (status.st_mode);
  size_t limit = regular ? (size_t) status.st_size : UNSIZED_FIRST_READ;
  unsigned char *buffer
    = static_cast<unsigned char *> (malloc_or_exit (limit + BUFFER_PADDING));
  size_t total = 0;
  for (;;)
    {
      if (total == limit)
        {
          if (regular)
            break;
          limit *= 2;
          buffer = static_cast<unsigned char *> (
            realloc_or_exit (buffer, limit + BUFFER_PADDING));
        }
      ssize_t count = read (fd, buffer + total, limit - total);
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0)
        {
          int saved = errno;
          free (buffer);
          errno = saved;
          return false;
        }
      if (count == 0)
        break;
      total += (size_t) count;
    }
  *out = { buffer, limit + BUFFER_PADDING, total };
  return true;
}

file_stamp
stamp_of (const struct stat &status)
{
  return { status.st_size, status.st_mtim };
}

bool
same_time (const struct timespec &a, const struct timespec &b)
{
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void
report_change (preprocessor_state *state, const char *path,
               location_id location)
{
  issue_diagnostic_at_location (state, DL_ERROR, location,
                                "%s changed while it was being read", path);
}

/* Whether the bytes of the file open as FD may no longer be those STAMP
   describes.  A write sets the modification and status-change times to
   one value, so the status-change time would catch only a write whose
   modification time was then set back, and would take for one every
   rename, link and change of mode, which move it alone: an editor that
   saves by renaming a copy over the file makes one to the file replaced.
   So this misses such a write, and a write in the same tick of the file
   system's clock as the file's last write before it was opened (none
   where the kernel gives a write after a look at the times a finer time
   of its own).  A file that cannot be asked counts as changed.  */
bool
file_changed (int fd, const file_stamp &stamp)
{
  struct stat now;
  return fstat (fd, &now) != 0 || now.st_size != stamp.size
         || !same_time (now.st_mtim, stamp.modified);
}

/* Maps a regular file instead of reading it: the lexer reads the text
   where it lies, where a read would copy every byte, into fresh pages
   when the file is too large for the allocator to reuse another's, and
   line cleaning's writes copy only the pages they touch (the settings'
   `map_files_from` says from which size that pays).  Pages come in as
   the lexer reaches them, so that a run that stops early (a missing
   header on the first line of a file of hundreds of megabytes) pays
   only for the pages it read: mapping every page in the one call would
   save a few per cent of a whole file's time, and a first stretch
   mapped so saves nothing that can be measured.
   The mapping is private and writable, with zeroed pages after the file
   for the sentinel.  False, with nothing mapped, when no mapping or
   descriptor can be had, the file has shrunk since STATUS was taken (so
   that reading it reports what it always reported), or it ends in a
   carriage return: a mapped text must end in a line feed, which stops
   every scan for a line end even where another process moved the one the
   scan was to stop at.  (A file cut short by another process while it is
   mapped and being lexed ends the run with SIGBUS, as any mapped input
   would.)  */
bool
map_descriptor (int fd, const struct stat &status, file_bytes *out,
                file_mapping *mapping)
{
  size_t length = (size_t) status.st_size;
  size_t page = system_page_size ();
  size_t size = (length + BUFFER_PADDING + page - 1) / page * page;
  void *room = mmap (nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED)
    return false;
  unsigned char *text = static_cast<unsigned char *> (room);
  struct stat now;
  int kept = -1;
  if (mmap (room, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
            0)
        == MAP_FAILED
      || fstat (fd, &now) != 0 || now.st_size < status.st_size
      || (length && text[length - 1] == '\r')
      || (kept = fcntl (fd, F_DUPFD_CLOEXEC, 0)) < 0)
    {
      munmap (room, size);
      return false;
    }
  *out = { text, size, length };
  *mapping = { size, kept, stamp_of (status) };
  return true;
}

/* Whether a file of STATUS read as CHARSET is better mapped: a regular
   file of at least the state's mapping size, in UTF-8 so that no
   conversion replaces the block.  */
bool
worth_mapping (const preprocessor_state *state, const struct stat &status,
               const char *charset)
{
  return S_ISREG (status.st_mode)
         && (size_t) status.st_size >= state->settings.map_files_from
         && charset && charset_is_utf8 (charset);
}

} // namespace

void
release_file_text (void *allocation, const file_mapping &mapping)
{
  if (!mapping.size)
    {
      free (allocation);
      return;
    }
  munmap (allocation, mapping.size);
  if (mapping.descriptor >= 0)
    close (mapping.descriptor);
}

/* Once is enough: the descriptor that would tell again is closed.  */
void
report_changed_file (preprocessor_state *state, const char *path,
                     file_mapping *mapping)
{
  if (mapping->descriptor < 0)
    return;
  report_change (state, path, 0);
  close (mapping->descriptor);
  mapping->descriptor = -1;
}

void
check_mapped_file (preprocessor_state *state, const char *path,
                   file_mapping *mapping)
{
  if (mapping->size && mapping->descriptor >= 0
      && file_changed (mapping->descriptor, mapping->stamp))
    report_changed_file (state, path, mapping);
}

/* Reads and converts an open file; false after a failure that a state, when
   there is one, has reported.  */
bool
read_open_file (preprocessor_state *state, const char *path, int fd,
                const struct stat &status, const char *charset,
                location_id location, decoded_file_text *result,
                file_mapping *mapping)
{
  if (S_ISBLK (status.st_mode))
    {
      if (state)
        issue_diagnostic_at_location (state, DL_ERROR, location,
                                      "%s is a block device", path);
      return false;
    }
  file_bytes bytes;
  if (mapping)
    *mapping = { 0, -1, {} };
  if (mapping && state && worth_mapping (state, status, charset)
      && map_descriptor (fd, status, &bytes, mapping))
    {
      size_t length;
      const unsigned char *text
        = terminate_input_text (bytes.buffer, bytes.length, &length);
      *result
        = { bytes.buffer, reinterpret_cast<const char *> (text), length };
      return true;
    }
  if (!read_descriptor (fd, status, &bytes))
    {
      if (state)
        issue_errno_for_file (state, DL_ERROR, path, location);
      return false;
    }
  if (state && S_ISREG (status.st_mode)
      && bytes.length < (size_t) status.st_size)
    issue_diagnostic_at_location (state, DL_WARNING, location,
                                  "%s is shorter than expected", path);
  if (state && S_ISREG (status.st_mode)
      && file_changed (fd, stamp_of (status)))
    report_change (state, path, location);

  unsigned char *allocation;
  size_t length;
  const unsigned char *text
    = transcode_input_buffer (state, charset, bytes.buffer, bytes.allocated,
                              bytes.length, &allocation, &length);
  if (!text)
    return false;
  *result = { allocation, reinterpret_cast<const char *> (text), length };
  return true;
}

decoded_file_text
read_source_file (preprocessor_state *state, const char *path,
                  const char *charset, location_id location)
{
  decoded_file_text result = { nullptr, nullptr, 0 };
  struct stat status;
  int fd = open_source_file (path, &status);
  if (fd < 0)
    {
      if (state)
        issue_errno_for_file (state, DL_FATAL, path, location);
      return result;
    }
  bool ok = read_open_file (state, path, fd, status, charset, location,
                            &result, nullptr);
  if (fd != 0)
    close (fd);
  if (!ok)
    result = { nullptr, nullptr, 0 };
  return result;
}

decoded_file_text
read_file_as_utf8 (const char *path, const char *charset)
{
  return read_source_file (nullptr, path, charset, 0);
}
