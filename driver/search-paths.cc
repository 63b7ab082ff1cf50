/* The driver's search lists.  Entries are never removed; the walk over
   them and the prefix-key translation of stored texts build on this.  */
#include "driver/search-paths.h"

#include <cstring>
#include <sys/stat.h>

#include "tav-config.h"
#include "utility/alloc.h"

search_path_list program_search_list = { nullptr, 0, "exec" };
search_path_list library_search_list = { nullptr, 0, "startfile" };
search_path_list include_search_list = { nullptr, 0, "include" };
char *standard_prefix = const_cast<char *> (TAV_PREFIX);

search_path_entry *
insert_search_prefix (search_path_list *list, const char *prefix,
                      const char *key, int priority, int machine_suffix_mode,
                      int os_multilib)
{
  (void) key;
  search_path_entry **link = &list->first;
  while (*link && (*link)->priority <= priority)
    link = &(*link)->next;
  search_path_entry *entry
    = static_cast<search_path_entry *> (malloc_or_exit (sizeof *entry));
  entry->directory = strdup_or_exit (prefix);
  entry->next = *link;
  entry->machine_suffix_mode = machine_suffix_mode;
  entry->priority = priority;
  entry->os_multilib = os_multilib;
  *link = entry;
  int length = (int) strlen (entry->directory);
  if (length > list->longest_length)
    list->longest_length = length;
  return entry;
}

bool
path_is_directory (const char *path, bool linker_directories)
{
  (void) linker_directories;
  struct stat st;
  return stat (path, &st) == 0 && S_ISDIR (st.st_mode);
}

void
set_standard_prefix (const char *text, size_t length)
{
  standard_prefix = strndup_or_exit (text, length);
}
