/* File names, the working directory, relocation of configured directories to
   where the running program really is, the opening of files that are read
   to their end, the temporary directory and unique temporary files.  '/' is
   the only separator on this host and names compare byte for byte.  */
#ifndef TAV_UTILITY_PATHS_H
#define TAV_UTILITY_PATHS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

int path_compare (const char *a, const char *b);
int path_compare_n (const char *a, const char *b, size_t n);
int path_equal (const char *a, const char *b);
int path_same_resolved (const char *a, const char *b);
uint32_t path_hash (const char *name);
const char *path_basename (const char *path);
const char *path_basename_posix (const char *path);
const char *path_basename_dos (const char *path);
char *path_resolve_copy (const char *path);
char **path_components (const char *path, int *count);
int fd_is_open (int fd);

/* What `open_regular_file` accepts besides a regular file.  */
enum : unsigned
{
  OPEN_REGULAR_ONLY = 0,
  /* A block device, whose reader refuses it with a message of its own.  */
  OPEN_BLOCK_DEVICES_TOO = 1
};
struct stat;
/* Opens PATH for reading as a file to read through to its end: a regular
   file, or a block device when ACCEPT says so.  The open does not wait
   for a FIFO's writer, and the descriptor is closed on exec.  Returns the
   descriptor, with its status in *STATUS, or -1 with errno set: ENOENT
   for a directory, as for a missing file or a path through a file that is
   not a directory; EINVAL for a FIFO, a character device or a socket,
   which might give bytes without end or none at all.  */
int open_regular_file (const char *path, struct stat *status,
                       unsigned accept);

FILE *stream_open_unlocked (const char *path, const char *mode);
FILE *stream_from_fd_unlocked (int fd, const char *mode);
FILE *stream_reopen_unlocked (const char *path, const char *mode,
                              FILE *stream);
void stream_skip_locking (FILE *stream);
void stdio_skip_locking (void);

/* Computed once; the text belongs to the cache.  */
const char *current_directory (void);

char *path_relocate (const char *program, const char *bin_dir,
                     const char *target_dir);
char *path_relocate_keep_links (const char *program, const char *bin_dir,
                                const char *target_dir);
/* The two steps of a relocation, for a caller that relocates one program to
   several directories and so finds it only once: the program's full name
   (found along PATH when it has no directory part, then resolved when
   RESOLVE_LINKS; null when no copy can be made), then the relocation of
   that full name.  */
char *path_program_full_name (const char *program, bool resolve_links);
char *path_relocate_full_name (const char *full_name, const char *bin_dir,
                               const char *target_dir);

/* Chosen once; always ends in '/'.  */
const char *temp_directory (void);
char *temp_file_create_prefixed (const char *prefix, const char *suffix);
char *temp_file_create (const char *suffix);

#endif
