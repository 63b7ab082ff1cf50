/* The three directory lists the driver searches and the insertion rule
   that orders them: -B prefixes first, the rest in the order inserted.  */
#ifndef TAV_DRIVER_SEARCH_PATHS_H
#define TAV_DRIVER_SEARCH_PATHS_H

#include <cstddef>

struct search_path_entry
{
  char *directory;
  search_path_entry *next;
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

search_path_entry *insert_search_prefix (search_path_list *list,
                                         const char *prefix, const char *key,
                                         int priority, int machine_suffix_mode,
                                         int os_multilib);
/* A new text, or null when no prefix holds an executable NAME.  */
char *locate_program (const char *name);
bool path_is_directory (const char *path, bool linker_directories);
void set_standard_prefix (const char *text, size_t length);

#endif
