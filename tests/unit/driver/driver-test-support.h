// Puts the driver's process-wide state back to its start-up values, so
// that one test process can run the command-line steps many times.
#ifndef TAV_TESTS_DRIVER_TEST_SUPPORT_H
#define TAV_TESTS_DRIVER_TEST_SUPPORT_H

#include "diagnostics/diagnostic.h"
#include "driver/driver.h"
#include "options/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The one diagnostics state, set up once per test process, with no
// errors counted.
inline void
prepare_driver_diagnostics ()
{
  static bool ready;
  if (!ready)
    init_diagnostics_state (global_diagnostics, 0);
  ready = true;
  set_program_name ("tav");
  memset (global_diagnostics->counts, 0, sizeof global_diagnostics->counts);
}

inline void
reset_driver_state ()
{
  switch_count = 0;
  input_count = 0;
  added_library_count = 0;
  stop_before_link = false;
  output_given = false;
  output_name = nullptr;
  current_x_language = nullptr;
  inputs_at_last_x = -1;
  save_temps_mode = SAVE_TEMPS_NONE;
  save_temps_beats_dumpdir = false;
  free (dump_dir);
  dump_dir = nullptr;
  free (dump_base);
  dump_base = nullptr;
  free (dump_base_ext);
  dump_base_ext = nullptr;
  free (output_base);
  output_base = nullptr;
  output_base_length = 0;
  dump_dir_length = 0;
  dump_dir_dash_added = false;
  compare_debug_state = 0;
  compare_debug_option = nullptr;
  help_requested = false;
  version_requested = false;
  subprocess_help_level = 0;
  link_options_given = false;
  static_given = false;
  free (offload_target_list);
  offload_target_list = nullptr;
  completion_text = nullptr;
  vec_safe_truncate (assembler_options, 0);
  vec_safe_truncate (preprocessor_options, 0);
  vec_safe_truncate (linker_options, 0);
}

// A fresh directory under /tmp, removed with everything in it at the end
// of the test.
struct scratch_directory
{
  std::string path;

  scratch_directory ()
  {
    char pattern[] = "/tmp/tav-test-XXXXXX";
    if (mkdtemp (pattern))
      path = pattern;
  }
  ~scratch_directory ()
  {
    std::string command = "rm -rf '" + path + "'";
    if (!path.empty ())
      (void) system (command.c_str ());
  }

  // Writes TEXT to NAME (directories made as needed); gives its path.
  std::string write (const std::string &name, const std::string &text = "",
                     mode_t mode = 0644)
  {
    std::string file = path + "/" + name;
    std::string command = "mkdir -p \"$(dirname '" + file + "')\"";
    if (system (command.c_str ()) != 0)
      return "";
    FILE *f = fopen (file.c_str (), "w");
    if (!f)
      return "";
    fwrite (text.data (), 1, text.size (), f);
    fclose (f);
    chmod (file.c_str (), mode);
    return file;
  }
};

#endif
