/* Relocation of configured directories.  An installed tree may be moved as a
   whole; the programs then find their companions by walking from where they
   really run to where the configured layout puts the directory they want.  */
#include "utility/paths.h"

#include "utility/alloc.h"
#include "utility/argvec.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

/* Scratch names shorter than this are built on the stack.  */
static const size_t path_scratch_stack_size = 4032;

static bool
runnable_file_p (const char *name)
{
  struct stat st;
  return access (name, X_OK) == 0 && stat (name, &st) == 0
         && S_ISREG (st.st_mode);
}

/* The first runnable file named PROGRAM along PATH, as a new string, or null
   when PROGRAM has a directory part, PATH is unset or nothing qualifies.  */
static char *
find_on_path (const char *program)
{
  const char *path = getenv ("PATH");
  if (!path || path_basename (program) != program)
    return nullptr;
  size_t dir_room = strlen (path) + 1;
  if (dir_room < 2)
    dir_room = 2;
  size_t size = dir_room + strlen (program) + 1;
  char local[path_scratch_stack_size];
  char *scratch
    = size < sizeof local ? local : static_cast<char *> (malloc_or_exit (size));
  char *found = nullptr;
  for (const char *element = path;; element++)
    {
      size_t length = strcspn (element, ":");
      if (length == 0)
        {
          memcpy (scratch, "./", 2);
          length = 2;
        }
      else
        {
          memcpy (scratch, element, length);
          if (scratch[length - 1] != '/')
            scratch[length++] = '/';
        }
      strcpy (scratch + length, program);
      if (runnable_file_p (scratch))
        {
          found = strdup_or_exit (scratch);
          break;
        }
      element += strcspn (element, ":");
      if (!*element)
        break;
    }
  if (scratch != local)
    free (scratch);
  return found;
}

/* Number of leading components that A and B share, stopping at the end of
   the shorter.  */
static int
shared_prefix_count (char *const *a, int a_count, char *const *b, int b_count)
{
  int shared = 0;
  while (shared < a_count && shared < b_count
         && path_equal (a[shared], b[shared]))
    shared++;
  return shared;
}

/* PROGRAM_DIR, then "../" for each bin-directory component after SHARED,
   then the target's components after SHARED.  */
static char *
relocated_name (char *const *program_dir, int ups, char *const *target_rest)
{
  size_t length = 3 * (size_t) ups + 1;
  for (char *const *c = program_dir; *c; c++)
    length += strlen (*c);
  for (char *const *c = target_rest; *c; c++)
    length += strlen (*c);
  char *result = static_cast<char *> (malloc_or_exit (length));
  char *end = result;
  for (char *const *c = program_dir; *c; c++)
    end = stpcpy (end, *c);
  for (int i = 0; i < ups; i++)
    end = stpcpy (end, "../");
  for (char *const *c = target_rest; *c; c++)
    end = stpcpy (end, *c);
  return result;
}

char *
path_program_full_name (const char *program, bool resolve_links)
{
  char *found = find_on_path (program);
  const char *name = found ? found : program;
  char *full = resolve_links ? path_resolve_copy (name) : strdup (name);
  free (found);
  return full;
}

char *
path_relocate_full_name (const char *full_name, const char *bin_dir,
                         const char *target_dir)
{
  char *result = nullptr;
  int program_count = 0, bin_count = 0, target_count = 0;
  char **program_dir = path_components (full_name, &program_count);
  char **bin = path_components (bin_dir, &bin_count);
  char **target = path_components (target_dir, &target_count);
  if (program_dir && bin && target)
    {
      free (program_dir[--program_count]);
      program_dir[program_count] = nullptr;
      bool runs_in_place
        = program_count == bin_count
          && shared_prefix_count (program_dir, program_count, bin, bin_count)
               == bin_count;
      int shared
        = shared_prefix_count (bin, bin_count, target, target_count);
      if (program_count != 0 && !runs_in_place && shared != 0)
        result = relocated_name (program_dir, bin_count - shared,
                                 target + shared);
    }
  argvec_free (program_dir);
  argvec_free (bin);
  argvec_free (target);
  return result;
}

static char *
path_relocate_common (const char *program, const char *bin_dir,
                      const char *target_dir, bool resolve_links)
{
  if (!program || !bin_dir || !target_dir)
    return nullptr;
  char *full = path_program_full_name (program, resolve_links);
  if (!full)
    return nullptr;
  char *result = path_relocate_full_name (full, bin_dir, target_dir);
  free (full);
  return result;
}

char *
path_relocate (const char *program, const char *bin_dir,
               const char *target_dir)
{
  return path_relocate_common (program, bin_dir, target_dir, true);
}

char *
path_relocate_keep_links (const char *program, const char *bin_dir,
                          const char *target_dir)
{
  return path_relocate_common (program, bin_dir, target_dir, false);
}
