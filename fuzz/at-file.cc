/* Fuzz target of @file expansion.  The input is cut at "\x01" bytes: the
   first piece holds the argument words (NUL-separated), each further piece
   is the text of the file "f1", "f2", ... in the scratch directory, which
   is the working directory.  Slashes become underscores, so that every name
   a word or file gives stays inside the scratch directory.  */
#include "fuzz/fuzz-support.h"
#include "utility/argvec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct expansion
{
  int argc;
  char **argv;
};

void
expand (void *arg)
{
  auto *e = static_cast<expansion *> (arg);
  argvec_expand_at_files (&e->argc, &e->argv);
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  if (chdir (fuzz_scratch_dir ().c_str ()) != 0)
    abort ();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string text (reinterpret_cast<const char *> (data), size);
  std::replace (text.begin (), text.end (), '/', '_');
  std::vector<std::string> pieces = fuzz_split (
      reinterpret_cast<const uint8_t *> (text.data ()), size, '\x01', 9);
  for (size_t i = 1; i < pieces.size (); i++)
    {
      std::string name = "f" + std::to_string (i);
      FILE *f = fopen (name.c_str (), "wb");
      if (!f)
        abort ();
      fwrite (pieces[i].data (), 1, pieces[i].size (), f);
      fclose (f);
    }
  std::vector<std::string> words = fuzz_split (
      reinterpret_cast<const uint8_t *> (pieces[0].data ()),
      pieces[0].size (), '\0', 64);
  words.insert (words.begin (), "tav");
  std::vector<char *> pointers;
  for (std::string &word : words)
    pointers.push_back (word.data ());
  pointers.push_back (nullptr);
  char **given = argvec_copy (pointers.data ());

  expansion e = { (int) words.size (), given };
  if (!fuzz_run_catching_exit (expand, &e, true))
    {
      if (argvec_count (e.argv) != e.argc)
        abort ();
      if (e.argv != given)
        argvec_free (e.argv);
    }
  argvec_free (given);
  fuzz_clear_scratch ();
  return 0;
}
