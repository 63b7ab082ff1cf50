/* The three directory lists the driver searches, the walk that tries each
   prefix with its target, version and multilib subdirectories, the file
   and program lookups built on the walk, and the prefix keys that let a
   relocated installation still find its configured directories.  */
#ifndef TAV_DRIVER_SEARCH_PATHS_H
#define TAV_DRIVER_SEARCH_PATHS_H

#include <cstddef>

struct search_path_entry
{
  char *directory;
  search_path_entry *next;
  /* 0: the plain directory, also with multilib and multiarch
     subdirectories; 1: only below the target-and-version subdirectory;
     2: below that, then below the target subdirectory.  */
  int machine_suffix_mode;
  int priority;
  int os_multilib;
};

struct search_path_list
{
  search_path_entry *first;
  int longest_length;
  const char *name;
};

extern search_path_list program_search_list;
extern search_path_list library_search_list;
extern search_path_list include_search_list;
extern char *standard_prefix;
/* "TARGET/VERSION/" and "TARGET/", tried below each prefix.  */
extern const char *target_version_subdir;
extern const char *target_subdir;
/* The chosen multilib directories; null (or ".") for none.  */
extern char *multilib_subdir;
extern char *os_multilib_subdir;
extern char *multiarch_subdir;
/* Put between a sysroot and the start-file prefixes below it.  */
extern char *sysroot_suffix;

/* Called with each candidate directory in a buffer that has room for the
   walk's extra space; a non-null result stops the walk.  */
typedef void *prefix_walk_callback (char *buffer, void *data);

search_path_entry *insert_search_prefix (search_path_list *list,
                                         const char *prefix, const char *key,
                                         int priority, int machine_suffix_mode,
                                         int os_multilib);
/* Inserts COUNT prefixes as insert_search_prefix does one by one, in
   order, in time linear in COUNT.  */
void insert_search_prefixes (search_path_list *list,
                             const char *const *prefixes, size_t count,
                             const char *key, int priority,
                             int machine_suffix_mode, int os_multilib);
void add_sysroot_prefix (const char *prefix, const char *key);
/* When the result is the buffer itself, the caller owns and frees it.  */
void *walk_prefix_dirs (search_path_list *list, bool use_multilib,
                        size_t extra_space, prefix_walk_callback *callback,
                        void *data);
/* A new text naming the first NAME along LIST that access () allows with
   MODE, or null.  */
char *search_prefix_list (search_path_list *list, const char *name, int mode,
                          bool use_multilib);
/* A new text, or null when no prefix holds an executable NAME.  */
char *locate_program (const char *name);
/* "VARIABLE=dir:dir..." as a finished object of `env_text_obstack`.  */
char *prefix_list_to_path_variable (search_path_list *list,
                                    const char *variable,
                                    bool check_directories, bool use_multilib);
bool path_is_directory (const char *path, bool linker_directories);
/* Takes NAME; a "@KEY" or "$VAR" head is replaced by its value.  */
char *translate_prefixed_path (char *name);
char *rewrite_to_prefix_key (const char *path, const char *key);
void set_standard_prefix (const char *text, size_t length);

#endif
