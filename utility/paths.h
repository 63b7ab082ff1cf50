/* File names, the working directory, relocation of configured directories to
   where the running program really is, the temporary directory and unique
   temporary files.  '/' is the only separator on this host and names compare
   byte for byte.  */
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
