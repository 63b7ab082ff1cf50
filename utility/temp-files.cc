/* The temporary directory and unique temporary files.  Files are created
   exclusively so that no other process can slip a file of its own under a
   name this program is about to write.  */
#include "utility/paths.h"

#include "utility/alloc.h"
#include "utility/argvec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static char *temp_directory_text;

static bool
usable_temp_directory_p (const char *dir)
{
  struct stat st;
  return dir && stat (dir, &st) == 0
         && access (dir, R_OK | W_OK | X_OK) == 0 && S_ISDIR (st.st_mode);
}

const char *
temp_directory (void)
{
  if (temp_directory_text)
    return temp_directory_text;
  const char *candidates[] = {
    getenv ("TMPDIR"), getenv ("TMP"), getenv ("TEMP"),
    "/tmp/",           "/var/tmp",     "/tmp",
  };
  const char *chosen = ".";
  for (const char *dir : candidates)
    if (usable_temp_directory_p (dir))
      {
        chosen = dir;
        break;
      }
  temp_directory_text = join_strings (chosen, "/", nullptr);
  return temp_directory_text;
}

char *
temp_file_create_prefixed (const char *prefix, const char *suffix)
{
  const char *dir = temp_directory ();
  if (!prefix)
    prefix = "cc";
  if (!suffix)
    suffix = "";
  char *name = join_strings (dir, prefix, "XXXXXX", suffix, nullptr);
  int fd = mkstemps (name, (int) strlen (suffix));
  if (fd == -1)
    {
      fprintf (stderr, "Cannot create temporary file in %s: %s\n", dir,
               errno_text (errno));
      abort ();
    }
  if (close (fd) != 0)
    abort ();
  return name;
}

char *
temp_file_create (const char *suffix)
{
  return temp_file_create_prefixed (nullptr, suffix);
}
