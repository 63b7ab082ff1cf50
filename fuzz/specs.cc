/* Fuzz target of specs-file loading followed by spec expansion.  The input
   is cut at "\x01" bytes into the text of a specs file, read as a -specs=
   file; input file names, one a line ("x.c" when there are none); and the
   switches of the command line, one a line, each beginning with "-".  Each
   input's compiler entry is then expanded, and the link command after
   them.

   The driver runs as under -###: commands are echoed, never started (and
   a start would abort).  Temporary files go to the scratch directory, and
   a file that a spec marks for deletion (%d, %W) is deleted only when it
   lies there: the driver's deletions pass through the confinement.  */
#include "fuzz/fuzz-support.h"
#include "tests/unit/driver/spec-test-support.h"

#include "driver/builtin-specs.h"
#include "driver/spec-interp.h"
#include "driver/spec-list.h"
#include "driver/temporaries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct run
{
  std::string specs_file;
  std::vector<std::string> inputs;
  std::vector<std::string> switches;
};

void
expand_input (size_t i, const std::string &name)
{
  current_input_index = (int) i;
  set_current_input (name.c_str ());
  const compiler_row *row
      = find_compiler_row (name.c_str (), name.size (), nullptr);
  if (!row || !row->spec || row->spec[0] == '#')
    return;
  current_compiler_row = row;
  run_spec (row->spec);
}

void
load_and_expand (void *arg)
{
  auto *r = static_cast<run *> (arg);
  for (const std::string &text : r->switches)
    store_switch (text.c_str (), 0, nullptr, true, true);
  load_specs_file (r->specs_file.c_str (), false, true);
  for (const std::string &name : r->inputs)
    append_input_file (name.c_str (), nullptr);
  compiled_outputs = static_cast<const char **> (
      calloc (input_count ? input_count : 1, sizeof (const char *)));
  for (size_t i = 0; i < r->inputs.size (); i++)
    expand_input (i, r->inputs[i]);
  current_input_index = input_count;
  run_spec (spec_link_command);
}

/* What an expansion cut short by a fatal error leaves half done.  */
void
reset_expansion ()
{
  vec_safe_truncate (command_words, 0);
  vec_safe_truncate (response_words, 0);
  arg_pending = 0;
  arg_delete_mark = 0;
  arg_is_output = 0;
  arg_is_library = 0;
  arg_is_linker_script = 0;
  suffix_override = nullptr;
  current_compiler_row = nullptr;
  current_input_name = nullptr;
  free (compiled_outputs);
  compiled_outputs = nullptr;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  /* Before the temporary directory is first asked for.  */
  setenv ("TMPDIR", fuzz_scratch_dir ().c_str (), 1);
  vec_safe_reserve (command_words, 10);
  vec_safe_reserve (response_words, 10);
  echo_only_count = 1;
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static void *base;
  std::vector<std::string> pieces = fuzz_split (data, size, '\x01', 3);
  /* The switch table keeps pointers to the texts until the next input.  */
  static run r;
  r = run ();
  r.specs_file = fuzz_scratch_dir () + "user.specs";
  FILE *f = fopen (r.specs_file.c_str (), "wb");
  if (!f)
    abort ();
  fwrite (pieces[0].data (), 1, pieces[0].size (), f);
  fclose (f);
  if (pieces.size () > 1)
    r.inputs = fuzz_split (
        reinterpret_cast<const uint8_t *> (pieces[1].data ()),
        pieces[1].size (), '\n', 8);
  r.inputs.erase (std::remove (r.inputs.begin (), r.inputs.end (), ""),
                  r.inputs.end ());
  if (r.inputs.empty ())
    r.inputs.push_back ("x.c");
  if (pieces.size () > 2)
    for (const std::string &line : fuzz_split (
             reinterpret_cast<const uint8_t *> (pieces[2].data ()),
             pieces[2].size (), '\n', 32))
      if (line.size () > 1 && line[0] == '-')
        r.switches.push_back (line);

  prepare_spec_expansion ();
  if (!base)
    base = obstack_allocate (&driver_text_obstack, 1);
  echo_only_count = 1;
  fuzz_confine (true);
  if (fuzz_run_catching_exit (load_and_expand, &r, false))
    {
      /* A fatal error shuts the diagnostics down before its exit.  */
      shutdown_diagnostics (global_diagnostics);
      init_diagnostics_state (global_diagnostics, 0);
    }
  delete_failure_temps ();
  forget_failure_temps ();
  delete_always_temps ();
  fuzz_confine (false);
  reset_expansion ();
  fuzz_clear_scratch ();
  obstack_release_to (&driver_text_obstack, base);
  base = obstack_allocate (&driver_text_obstack, 1);
  return 0;
}
