/* The driver's main sequence and the per-run session.  The order of the
   steps matters: exports happen after the command line is processed and
   before any command runs, and the exit status is decided last.  */
#include "driver/driver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "options/options.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/obstack.h"
#include "utility/paths.h"

// Set up only in init_driver_globals, so nothing may allocate from it before run_driver has
// reached that step.
obstack driver_text_obstack;

// Both pointers start null, so the destructor's free calls do nothing when prepare_inputs never
// ran.
driver_session::driver_session (bool can_restore, bool debug_trace)
  : linker_input_marks (nullptr), options (nullptr), option_count (0)
{
  env.set_modes (can_restore, debug_trace);
}

driver_session::~driver_session ()
{
  free (linker_input_marks);
  free (options);
}

void
init_driver_globals (driver_session *session)
{
  (void) session;
  stdio_skip_locking ();
  init_diagnostics_state (global_diagnostics, 0);
  choose_color_mode (global_diagnostics, -1);
  choose_url_mode (global_diagnostics, -1);
  install_url_provider (global_diagnostics, create_quoted_text_urlifier (0));
  // Registered so that the always list is removed even when a fatal error ends the process;
  // failure to register is itself fatal.
  if (atexit (delete_always_temps) != 0)
    fatal_error (0, "atexit failed");
  install_fatal_signal_handlers ();
  // A SIGCHLD left ignored by the parent would make the system reap children on its own, and the
  // driver could not wait for them.
  signal (SIGCHLD, SIG_DFL);
  // 64ul * 1024 * 1024 is 67108864 bytes.
  raise_stack_limit (64ul * 1024 * 1024);
  obstack_setup (&driver_text_obstack, 0, 0, chunk_block_get,
                 chunk_block_put);
}

/* Gives every input its compiler row and the compiled-output slot the
   specs fill; false when the compilations are to run.  */
bool
prepare_inputs (driver_session *session)
{
  // Fatal when the inputs number only as many as added_library_count.
  if (input_count == added_library_count)
    fatal_error (0, "no input files");
  // True tells run_driver to skip compiling, linking and final_cleanup, and no arrays are
  // allocated.
  if (errors_were_reported ())
    return true;
  compiled_outputs = static_cast<const char **> (
    calloc_or_exit (input_count, sizeof (const char *)));
  session->linker_input_marks
    = static_cast<unsigned char *> (calloc_or_exit (input_count, 1));
  // Combining starts on with an output name or a non-empty flag_wpa_value; any row whose
  // combinable is 0 turns it off.
  combine_all_inputs = output_given
                       || (global_option_settings.flag_wpa_value
                           && *global_option_settings.flag_wpa_value);
  int language_inputs = 0;
  for (int i = 0; i < input_count; i++)
    {
      input_file_record &input = input_files[i];
      const compiler_row *row = find_compiler_row (
        input.name, strlen (input.name), input.language);
      if (row && row->combinable == 0)
        combine_all_inputs = false;
      // Trace with rows C, C, F: the first C is counted and becomes current, the second C matches
      // and is counted, and F only gets its row, so language_inputs is 2.
      if (language_inputs > 0 && row != current_compiler_row
          && !(input.language && input.language[0] == '*'))
        input.row = row;
      else if (row)
        {
          language_inputs++;
          current_compiler_row = row;
          input.row = row;
        }
      else
        {
          // Row-less inputs reaching this branch are marked for the linker.
          session->linker_input_marks[i] = 1;
          input.row = nullptr;
        }
      input.compiled = 0;
    }
  // Two counted inputs with an output name, stopping before the link and no combining, cannot
  // share one output file.
  if (!combine_all_inputs && stop_before_link && output_given
      && language_inputs > 1)
    fatal_error (0, "cannot specify %<-o%> with %<-c%>, %<-S%> or %<-E%> "
                    "with multiple files");
  return false;
}

void
final_cleanup (void)
{
  if (errors_were_reported ())
    delete_failure_temps ();
  // Also registered with atexit; this call empties the list, so the later one finds nothing.
  delete_always_temps ();
  if (help_requested)
    printf ("\nFor bug reporting instructions, please see:\n%s\n",
            TAV_BUGURL);
}

int
compute_exit_code (void)
{
  // Children's signals come first, then reported errors; with opt_pass_exit_codes errors return
  // greatest_child_status instead of 1.
  if (signalled_children != 0)
    return 2;
  if (errors_were_reported ())
    return global_option_settings.opt_pass_exit_codes ? greatest_child_status
                                                      : 1;
  return 0;
}

int
run_driver (driver_session *session, int argc, char **argv)
{
  set_program_name (argv[0]);
  set_alloc_failure_name (program_name);
  // Response files are expanded before decoding, so their words are decoded like any others.
  expand_response_files_in_argv (session, &argc, &argv);
  decode_command_line (session, argc, argv);
  init_driver_globals (session);
  build_multilib_strings ();
  setup_specs (session);
  export_assembler_options ();
  export_driver_name (argv[0]);
  export_weldrun_path ();
  export_offload_targets ();
  // After setup_specs, which marks every switch some spec names, so those switches are not
  // reported.
  report_unused_switches (session);
  // Completion returns 0 before inputs are checked, so no input files are needed.
  if (completion_text)
    {
      print_option_completions (&session->suggester, completion_text);
      return 0;
    }
  // A zero result means a print option was handled and the run ends with status 0.
  if (handle_print_options () == 0)
    return 0;
  if (!prepare_inputs (session))
    {
      do_spec_on_infiles (session);
      maybe_run_linker (session, argv[0]);
      final_cleanup ();
    }
  return compute_exit_code ();
}
