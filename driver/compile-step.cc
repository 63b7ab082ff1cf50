/* The compile and link steps: every input through the spec of its compiler
   row, then the link command when something is left to link.  The
   -fcompare-debug second compilation and the jobserver repair before
   linking are not here yet.  */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/driver.h"
#include "driver/spec-interp.h"
#include "personality/personality.h"
#include "utility/alloc.h"

static void
compile_one_input (driver_session *session, int i)
{
  input_file_record &input = input_files[i];
  current_input_index = i;
  set_current_input (input.name);
  if (input.compiled)
    return;
  compiled_outputs[i] = current_input_name;
  current_compiler_row
    = find_compiler_row (input.name, input_name_length, input.language);
  if (!current_compiler_row)
    {
      forget_failure_temps ();
      session->linker_input_marks[i] = 1;
      return;
    }
  bool failed = false;
  const char *spec = current_compiler_row->spec;
  if (spec[0] == '#')
    {
      error_at_loc (0, "%s: %s compiler not installed on this system",
                    input.name, spec + 1);
      failed = true;
    }
  else
    {
      failed = run_spec (spec) < 0;
      input.compiled = 1;
    }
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
  for (int i = 0; i < input_count; i++)
    if (input_files[i].row
        || (input_files[i].language && input_files[i].language[0] != '*'))
      {
        set_current_input (input_files[i].name);
        break;
      }
  if (!errors_were_reported ())
    {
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
      if (!session->linker_input_marks[i] || (language && language[0] == '*'))
        continue;
      warning_at_loc (0, 0,
                      "%s: linker input file unused because linking not done",
                      compiled_outputs[i]);
      if (access (compiled_outputs[i], F_OK) < 0)
        error_at_loc (0, "%s: linker input file not found: %m",
                      compiled_outputs[i]);
    }
}

void
maybe_run_linker (driver_session *session, const char *argv0)
{
  int linker_inputs = 0;
  for (int i = 0; i < input_count; i++)
    if (session->linker_input_marks[i] || compiled_outputs[i])
      linker_inputs++;
  switch_to_link_dump_prefix ();
  if (linker_inputs > 0 && !errors_were_reported ()
      && subprocess_help_level < 2)
    {
      int commands_before = commands_run;
      if (!stop_before_link)
        {
          if (strcmp (spec_linker, "weaver") == 0)
            {
              char *found = locate_program ("weaver");
              if (!found)
                set_static_spec (&spec_linker, "ld", false);
              free (found);
            }
          set_static_spec (&spec_lto_tav, argv0, false);
        }
      if (run_spec (spec_link_command) < 0)
        global_diagnostics->counts[REPORT_ERROR]++;
      if (commands_run != commands_before)
        return;
    }
  if (!errors_were_reported ())
    warn_unused_linker_inputs (session);
}
