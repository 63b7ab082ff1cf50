/* The compile and link steps: every input through the spec of its compiler
   row, with the -fcompare-debug second compilation and dump comparison, then
   the link command when something is left to link.  */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/driver.h"
#include "driver/spec-functions.h"
#include "driver/spec-interp.h"
#include "options/options.h"
#include "personality/personality.h"
#include "utility/alloc.h"
#include "utility/paths.h"

// Frees each recorded dump name and clears its slot, so a repeated call frees nothing twice and
// recompile_and_compare reads an empty first slot as no dump to compare.
static void
forget_compare_dump_names (void)
{
  for (char *&name : compare_dump_names)
    {
      free (name);
      name = nullptr;
    }
}

/* Byte comparison through streams, for dumps that cannot be mapped (an
   empty file, for one).  True when they are equal; reports otherwise.  */
static bool
compare_dumps_by_stream (const char *input_name)
{
  FILE *streams[2] = {nullptr, nullptr};
  bool equal = true;
  // Stops at the first file that fails to open; a stream left null is skipped when the streams are
  // closed.
  for (int i = 0; i < 2 && equal; i++)
    {
      streams[i] = fopen (compare_dump_names[i], "r");
      if (!streams[i])
        {
          error_at_loc (0, "%s: could not open compare-debug file %s",
                        input_name, compare_dump_names[i]);
          equal = false;
        }
    }
  // Reads both dumps a byte at a time until the first difference or a shared EOF. A shorter file
  // gives EOF against a byte, which counts as a difference.
  while (equal)
    {
      int a = getc (streams[0]);
      int b = getc (streams[1]);
      if (a != b)
        {
          error_at_loc (0, "%s: %<-fcompare-debug%> failure", input_name);
          equal = false;
        }
      else if (a == EOF)
        break;
    }
  for (FILE *stream : streams)
    if (stream)
      fclose (stream);
  return equal;
}

/* True when the two final-insns dumps hold the same bytes; every way they
   can differ or be unreadable is reported here.  */
static bool
compare_final_insns_dumps (const char *input_name)
{
  // Lengths are compared first: a different length fails at once and gets its own "(length)"
  // report, with no file opened.
  off_t lengths[2];
  for (int i = 0; i < 2; i++)
    {
      struct stat st;
      if (stat (compare_dump_names[i], &st) < 0 || !S_ISREG (st.st_mode))
        {
          error_at_loc (0,
                        "%s: could not determine length of compare-debug "
                        "file %s",
                        input_name, compare_dump_names[i]);
          return false;
        }
      lengths[i] = st.st_size;
    }
  if (lengths[0] != lengths[1])
    {
      error_at_loc (0, "%s: %<-fcompare-debug%> failure (length)",
                    input_name);
      return false;
    }

  // Both maps start as MAP_FAILED, so an empty dump (never mapped) and a failed mmap look the same
  // and both fall through to the stream comparison.
  void *maps[2] = {MAP_FAILED, MAP_FAILED};
  for (int i = 0; i < 2; i++)
    {
      int fd = open (compare_dump_names[i], O_RDONLY);
      if (fd < 0)
        {
          error_at_loc (0, "%s: could not open compare-debug file %s",
                        input_name, compare_dump_names[i]);
          // Only the second open can find a map already held; when the first open fails, maps[0]
          // is still MAP_FAILED.
          if (maps[0] != MAP_FAILED)
            munmap (maps[0], lengths[0]);
          return false;
        }
      if (lengths[i] > 0)
        maps[i] = mmap (nullptr, lengths[i], PROT_READ, MAP_PRIVATE, fd, 0);
      // A mapping stays valid after its descriptor is closed, so the descriptor is not kept.
      close (fd);
    }
  if (maps[0] != MAP_FAILED && maps[1] != MAP_FAILED)
    {
      // The lengths are equal by now, so lengths[0] covers both maps.
      bool equal = memcmp (maps[0], maps[1], lengths[0]) == 0;
      munmap (maps[0], lengths[0]);
      munmap (maps[1], lengths[1]);
      if (!equal)
        error_at_loc (0, "%s: %<-fcompare-debug%> failure", input_name);
      return equal;
    }
  // For example, two empty dumps have length 0, are never mapped, and reach the stream comparison,
  // where both give EOF at once and count as equal.
  for (int i = 0; i < 2; i++)
    if (maps[i] != MAP_FAILED)
      munmap (maps[i], lengths[i]);
  return compare_dumps_by_stream (input_name);
}

/* The second compilation of the -fcompare-debug road and the comparison of
   its dump with the first one's; true when the input succeeded.  */
static bool
recompile_and_compare (const char *input_name)
{
  // No first dump name means the first compilation recorded no dump, so there is nothing to
  // compare and the input succeeds.
  if (!compare_dump_names[0])
    {
      forget_compare_dump_names ();
      return true;
    }
  if (global_option_settings.opt_v)
    inform_at_loc (0, "recompiling with %<-fcompare-debug%>");

  // The sign of compare_debug_state flips for the second run only and flips back afterwards, so
  // its magnitude is kept; for example, 2 becomes -2 and then 2 again.
  compare_debug_state = -compare_debug_state;
  // The second-run switch table is swapped in for this run_spec and swapped back right after, even
  // when the run fails, so both exchanges always pair up.
  exchange_switch_table (&second_run_switches, &second_run_switch_count,
                         &second_run_switch_capacity);
  int value = run_spec (current_compiler_row->spec);
  exchange_switch_table (&second_run_switches, &second_run_switch_count,
                         &second_run_switch_capacity);
  compare_debug_state = -compare_debug_state;

  // A failed recompilation is reported, yet the dumps are still compared; the result is false
  // through value >= 0 either way.
  if (value < 0)
    error_at_loc (0, "during %<-fcompare-debug%> recompilation");
  // The second run must have recorded its own dump name, different from the first, or the
  // comparison would read one file against itself.
  driver_check (compare_dump_names[1]
                  && path_compare (compare_dump_names[0],
                                   compare_dump_names[1])
                       != 0,
                __LINE__, __func__);
  if (global_option_settings.opt_v)
    inform_at_loc (0, "comparing final insns dumps");
  bool equal = compare_final_insns_dumps (input_name);
  // The names are freed whatever the outcome, so the next input starts with empty slots.
  forget_compare_dump_names ();
  return equal && value >= 0;
}

static void
compile_one_input (driver_session *session, int i)
{
  input_file_record &input = input_files[i];
  current_input_index = i;
  set_current_input (input.name);
  // The index and the current input are set even for an input compiled before, which is then
  // skipped.
  if (input.compiled)
    return;
  compiled_outputs[i] = current_input_name;
  current_compiler_row
    = find_compiler_row (input.name, input_name_length, input.language);
  // An input with no compiler row is marked for the linker, and its failure temps are forgotten
  // rather than deleted.
  if (!current_compiler_row)
    {
      forget_failure_temps ();
      session->linker_input_marks[i] = 1;
      return;
    }
  bool failed;
  const char *spec = current_compiler_row->spec;
  // A spec starting with '#' stands for a compiler that is not installed; the text after the '#'
  // names it in the error.
  if (spec[0] == '#')
    {
      error_at_loc (0, "%s: %s compiler not installed on this system",
                    input.name, spec + 1);
      failed = true;
    }
  else
    {
      // Dump names left over from an earlier input are cleared before the first run.
      if (compare_debug_state != 0)
        forget_compare_dump_names ();
      failed = run_spec (spec) < 0;
      // The input is marked compiled even on failure, so it is never run again.
      input.compiled = 1;
      if (failed)
        {
          if (compare_debug_state != 0)
            forget_compare_dump_names ();
        }
      else if (compare_debug_state != 0)
        failed = !recompile_and_compare (input.name);
    }
  // On failure the temporary files are deleted and the error count is raised for this input.
  if (failed)
    {
      delete_failure_temps ();
      forget_failure_temps ();
      global_diagnostics->counts[REPORT_ERROR]++;
    }
  else
    forget_failure_temps ();
}

void
do_spec_on_infiles (driver_session *session)
{
  for (int i = 0; i < input_count; i++)
    compile_one_input (session, i);
  // After all inputs are compiled, the current input becomes the first one with a row or with a
  // language not starting with '*'.
  for (int i = 0; i < input_count; i++)
    if (input_files[i].row
        || (input_files[i].language && input_files[i].language[0] != '*'))
      {
        set_current_input (input_files[i].name);
        break;
      }
  if (!errors_were_reported ())
    {
      // The index is set one past the last input while the before-link step runs.
      current_input_index = input_count;
      if (personality_before_link () != 0)
        global_diagnostics->counts[REPORT_ERROR]++;
    }
}

static void
warn_unused_linker_inputs (driver_session *session)
{
  for (int i = 0; i < input_count; i++)
    {
      const char *language = input_files[i].language;
      // Only inputs marked for the linker are warned about, except those whose language starts
      // with '*'.
      if (!session->linker_input_marks[i] || (language && language[0] == '*'))
        continue;
      warning_at_loc (0, 0,
                      "%s: linker input file unused because linking not done",
                      compiled_outputs[i]);
      // access with F_OK only tests that the file exists; %m reports the errno it left.
      if (access (compiled_outputs[i], F_OK) < 0)
        error_at_loc (0, "%s: linker input file not found: %m",
                      compiled_outputs[i]);
    }
}

/* Whether the switch spelled exactly TEXT (without its dash) is live, as
   the link command's own selectors decide it.  */
static bool
exact_switch_is_live (const char *text)
{
  return switch_test_matches (text, strlen (text), false);
}

/* The link command passes the plug-in only when neither switch turns it
   off, so only then must it exist.  */
static void
choose_linker_plugin (void)
{
  // Either live switch turns the plug-in off, so no search is done then.
  if (exact_switch_is_live ("fno-use-linker-plugin")
      || exact_switch_is_live ("fno-lto"))
    return;
  const char *plugin = "libweldplug.so";
  // The plug-in must be a readable file on the program search list; when it is not found, the
  // driver stops with a fatal error.
  char *found = search_prefix_list (&program_search_list, plugin, R_OK,
                                    false);
  if (!found)
    fatal_error (0, "%<-fuse-linker-plugin%>, but %s not found", plugin);
  // The escaped copy goes into the spec, and the unescaped search result is freed.
  char *escaped = escape_blanks (found);
  free (found);
  set_static_spec (&spec_linker_plugin_file, escaped, true);
}

void
maybe_run_linker (driver_session *session, const char *argv0)
{
  int linker_inputs = 0;
  for (int i = 0; i < input_count; i++)
    if (session->linker_input_marks[i] || compiled_outputs[i])
      linker_inputs++;
  switch_to_link_dump_prefix ();
  // The link runs only when there is at least one linker input, no error has been reported and
  // subprocess_help_level is below 2.
  if (linker_inputs > 0 && !errors_were_reported ()
      && subprocess_help_level < 2)
    {
      int commands_before = commands_run;
      drop_stale_jobserver ();
      if (!stop_before_link)
        {
          // When the linker spec is "weaver" but no such program is found, the spec falls back to
          // "ld".
          if (strcmp (spec_linker, "weaver") == 0)
            {
              char *found = locate_program ("weaver");
              if (!found)
                set_static_spec (&spec_linker, "ld", false);
              free (found);
            }
          choose_linker_plugin ();
          set_static_spec (&spec_lto_tav, argv0, false);
        }
      // The search lists go into the environment as COMPILER_PATH and LIBRARY_PATH before the link
      // command runs.
      env.xput (prefix_list_to_path_variable (&program_search_list,
                                              "COMPILER_PATH", true, false));
      env.xput (prefix_list_to_path_variable (&library_search_list,
                                              "LIBRARY_PATH", true, true));
      if (subprocess_help_level == 1)
        {
          printf ("%s\n", "\nLinker options\n==============\n");
          printf ("%s\n",
                  "Use \"-Wl,OPTION\" to pass \"OPTION\" to the linker.\n");
          fflush (stdout);
        }
      if (run_spec (spec_link_command) < 0)
        global_diagnostics->counts[REPORT_ERROR]++;
      // If the link spec ran any command, the function returns here; if it ran none, the inputs
      // are still checked and warned about below.
      if (commands_run != commands_before)
        return;
    }
  if (!errors_were_reported ())
    warn_unused_linker_inputs (session);
}

void
drop_stale_jobserver (void)
{
  // When no jobserver is active but a non-empty cleaned MAKEFLAGS text exists, that text goes into
  // the environment through env.xput.
  jobserver_client client;
  /* The environment keeps the text it is given, so it gets a copy that
     outlives the client.  */
  if (!client.is_active && client.cleaned_makeflags
      && *client.cleaned_makeflags)
    env.xput (strdup_or_exit (client.cleaned_makeflags));
}
