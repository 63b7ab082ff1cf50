/* Spec set-up as far as the driver has it: the command line, the compilers
   table and the specs files.  The self specs, sysroot suffixes, start-file
   directories, the second switch table of -fcompare-debug and the multilib
   choice need the spec interpreter and join this sequence with it.  */
#include "driver/command-line.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "driver/builtin-specs.h"
#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "driver/spec-list.h"
#include "driver/spec-interp.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"

static void
load_main_specs_files (void)
{
  char *found = search_prefix_list (&library_search_list, "specs", R_OK, true);
  if (found && strcmp (found, "specs") != 0)
    load_specs_file (found, true, false);
  else if (!spec_list_head)
    load_builtin_specs ();
  free (found);

  char *target_specs = join_strings (TAV_LIB_DIR, target_subdir, "specs",
                                     nullptr);
  if (access (target_specs, R_OK) == 0)
    load_specs_file (target_specs, true, false);
  free (target_specs);
}

static void
load_user_specs_files (void)
{
  for (user_spec_file *file = user_spec_files; file; file = file->next)
    {
      char *found
        = search_prefix_list (&library_search_list, file->name, R_OK, true);
      load_specs_file (found ? found : file->name, false, true);
      free (found);
    }
}

void
setup_specs (driver_session *session)
{
  process_command (session->option_count, session->options);
  copy_builtin_compilers ();
  load_main_specs_files ();
  load_user_specs_files ();
  validate_switches_from_specs ();
}

/* Spec set-up marks every switch some spec names.  */
void
validate_switches_from_specs (void)
{
  mark_switches_used_by_all_specs ();
}
