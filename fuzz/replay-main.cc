/* Replays fuzz inputs without the fuzzing engine: every file named on the
   command line, and every file in a directory named there, is handed once
   to the target's entry point.  A fault ends the run through the
   sanitizers, so reaching the end means every input passed.  */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int *argc,
                                                            char ***argv);

static bool
read_file (const std::string &name, std::vector<uint8_t> &bytes)
{
  FILE *in = fopen (name.c_str (), "rb");
  if (!in)
    return false;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread (chunk, 1, sizeof chunk, in)) > 0)
    bytes.insert (bytes.end (), chunk, chunk + got);
  bool ok = !ferror (in);
  fclose (in);
  return ok;
}

/* The files to replay under NAME, in a stable order.  */
static void
collect (const std::string &name, std::vector<std::string> &files)
{
  struct stat st;
  if (stat (name.c_str (), &st) != 0 || !S_ISDIR (st.st_mode))
    {
      files.push_back (name);
      return;
    }
  DIR *dir = opendir (name.c_str ());
  if (!dir)
    {
      files.push_back (name);
      return;
    }
  std::vector<std::string> found;
  while (dirent *entry = readdir (dir))
    if (entry->d_name[0] != '.')
      found.push_back (name + "/" + entry->d_name);
  closedir (dir);
  std::sort (found.begin (), found.end ());
  for (const std::string &f : found)
    collect (f, files);
}

int
main (int argc, char **argv)
{
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize (&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++)
    collect (argv[i], files);
  if (files.empty ())
    {
      fprintf (stderr, "%s: no inputs to replay\n", argv[0]);
      return 1;
    }
  for (const std::string &name : files)
    {
      std::vector<uint8_t> bytes;
      if (!read_file (name, bytes))
        {
          fprintf (stderr, "%s: cannot read %s\n", argv[0], name.c_str ());
          return 1;
        }
      fprintf (stderr, "replaying %s\n", name.c_str ());
      /* A copy of exactly the input's size, so that a read past its end
         is caught as the engine would catch it.  */
      uint8_t *copy = new uint8_t[bytes.size () ? bytes.size () : 1];
      std::copy (bytes.begin (), bytes.end (), copy);
      LLVMFuzzerTestOneInput (copy, bytes.size ());
      delete[] copy;
    }
  fprintf (stderr, "%zu inputs replayed\n", files.size ());
  return 0;
}
