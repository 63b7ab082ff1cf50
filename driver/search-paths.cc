/* The driver's search lists.  Entries are never removed; the walk over
   them and the prefix-key translation of stored texts build on this.  */
#include "driver/search-paths.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"

search_path_list program_search_list = { nullptr, 0, "exec" };
search_path_list library_search_list = { nullptr, 0, "startfile" };
search_path_list include_search_list = { nullptr, 0, "include" };
char *standard_prefix = const_cast<char *> (TAV_PREFIX);
const char *target_version_subdir = TAV_TARGET "/" TAV_VERSION_NUMBER "/";
const char *target_subdir = TAV_TARGET "/";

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

static bool
executable_file_p (const char *path)
{
  struct stat st;
  return stat (path, &st) == 0 && !S_ISDIR (st.st_mode)
         && access (path, X_OK) == 0;
}

/* Takes CANDIDATE; gives it back when it names an executable.  */
static char *
keep_if_executable (char *candidate)
{
  if (executable_file_p (candidate))
    return candidate;
  free (candidate);
  return nullptr;
}

/* Programs are never looked up in multilib subdirectories, so each prefix
   offers at most three places: below the target-and-version directory,
   below the target directory (mode 2 only) and the prefix itself (mode 0
   only).  */
char *
locate_program (const char *name)
{
  static const char *const fixed[] = { "as", "ld" };
  for (const char *tool : fixed)
    if (strcmp (name, tool) == 0)
      {
        char *path = join_strings ("/usr/local/bin/", name, nullptr);
        if (access (path, X_OK) == 0)
          return path;
        free (path);
      }
  if (name[0] == '/')
    return access (name, X_OK) == 0 ? strdup_or_exit (name) : nullptr;
  for (search_path_entry *entry = program_search_list.first; entry;
       entry = entry->next)
    {
      const char *dir = entry->directory;
      char *found = keep_if_executable (
        join_strings (dir, target_version_subdir, name, nullptr));
      if (!found && entry->machine_suffix_mode == 2)
        found = keep_if_executable (
          join_strings (dir, target_subdir, name, nullptr));
      if (!found && entry->machine_suffix_mode == 0)
        found = keep_if_executable (join_strings (dir, name, nullptr));
      if (found)
        return found;
    }
  return nullptr;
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
