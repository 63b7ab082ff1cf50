/* Scratch directory and input splitting of the fuzz targets.  */
#include "fuzz/fuzz-support.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

std::string scratch;

void
remove_scratch ()
{
  fuzz_clear_scratch ();
  rmdir (scratch.c_str ());
}

} // namespace

const std::string &
fuzz_scratch_dir ()
{
  if (!scratch.empty ())
    return scratch;
  /* Targets that write their inputs as files each run go faster on a
     file system in memory, where there is one.  */
  const char *tmp = getenv ("TMPDIR");
  if (!tmp || !*tmp)
    tmp = access ("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string (tmp) + "/tav-fuzz-XXXXXX";
  std::vector<char> buffer (pattern.begin (), pattern.end ());
  buffer.push_back ('\0');
  if (!mkdtemp (buffer.data ()))
    {
      perror ("tav fuzz: cannot make a scratch directory");
      abort ();
    }
  scratch = std::string (buffer.data ()) + "/";
  atexit (remove_scratch);
  return scratch;
}

bool
fuzz_path_in_scratch (const char *path)
{
  const std::string &dir = fuzz_scratch_dir ();
  if (strncmp (path, dir.c_str (), dir.size ()) != 0)
    return false;
  for (const char *p = path; (p = strstr (p, "..")); p += 2)
    if ((p == path || p[-1] == '/') && (p[2] == '/' || p[2] == '\0'))
      return false;
  return true;
}

void
fuzz_clear_scratch ()
{
  DIR *dir = opendir (scratch.c_str ());
  if (!dir)
    return;
  std::vector<std::string> names;
  while (dirent *entry = readdir (dir))
    if (strcmp (entry->d_name, ".") != 0 && strcmp (entry->d_name, "..") != 0)
      names.push_back (scratch + entry->d_name);
  closedir (dir);
  for (const std::string &name : names)
    unlink (name.c_str ());
}

std::vector<std::string>
fuzz_split (const uint8_t *data, size_t size, char separator, size_t limit)
{
  /* Found with memchr and copied whole: a loop over the bytes, with
     coverage callbacks on each, cost the preprocessor target a twentieth
     of its time.  */
  std::vector<std::string> pieces;
  const char *at = reinterpret_cast<const char *> (data);
  const char *end = at + size;
  for (;;)
    {
      const char *stop = pieces.size () + 1 < limit && at < end
                           ? static_cast<const char *> (
                               memchr (at, separator, (size_t) (end - at)))
                           : nullptr;
      pieces.emplace_back (at, stop ? stop : end);
      if (!stop)
        return pieces;
      at = stop + 1;
    }
}
