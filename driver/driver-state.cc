/* The driver's process-wide state and the two tables the command line
   fills.  Both tables keep a terminating row after their last entry once
   the command line is processed, so each grows with one row to spare.  */
#include "driver/driver-state.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

// Holds the driver's process-wide state and manages its two growable tables, the switches and the
// inputs. store_switch and append_input_file first grow their array, then fill the next row and
// zero the row after it. exchange_switch_table swaps the whole current switch table with the
// caller's, so a second run can fill a separate table and the caller can swap back afterwards.
switch_record *switch_table;
int switch_count;
int switch_capacity;
switch_record *second_run_switches;
int second_run_switch_count;
int second_run_switch_capacity;
input_file_record *input_files;
int input_count;
static int input_capacity;
int added_library_count;
bool response_file_given;
const char *version_number;
char *exec_prefix;
char *libexec_prefix;
bool stop_before_link;
bool output_given;
const char *output_name;
const char *current_x_language;
int inputs_at_last_x = -1;
int save_temps_mode;
bool save_temps_beats_dumpdir;
char *dump_dir;
char *dump_base;
char *dump_base_ext;
char *output_base;
size_t output_base_length;
size_t dump_dir_length;
bool dump_dir_dash_added;
int compare_debug_state;
const char *compare_debug_option;
bool compare_debug_second_given;
bool help_requested;
bool version_requested;
int subprocess_help_level;
int echo_only_count;
bool link_options_given;
bool static_given;
const char *linker_suffix;
char *offload_target_list;
user_spec_file *user_spec_files;
FILE *time_log;
bool undefined_env_allowed;
bool sysroot_given;
const char *target_sysroot;
const char *completion_text;
const char *target_machine_name = TAV_TARGET;
unsigned signalled_children;
int greatest_child_status = 1;

void
exchange_switch_table (switch_record **table, int *count, int *capacity)
{
  std::swap (switch_table, *table);
  std::swap (switch_count, *count);
  std::swap (switch_capacity, *capacity);
}

/* Room for one more row besides the terminating one.  */
void
grow_switch_array (void)
{
  // Grows when the count plus the terminating row would reach capacity. Example: with count 15 and
  // capacity 16 the test fails, so capacity doubles to 32 before row 15 is written and row 16 is
  // zeroed. An empty table starts at 16 rows.
  if (switch_count + 1 < switch_capacity)
    return;
  switch_capacity = switch_capacity ? switch_capacity * 2 : 16;
  switch_table = static_cast<switch_record *> (
    realloc_or_exit (switch_table, switch_capacity * sizeof (switch_record)));
}

void
store_switch (const char *text, int argument_count,
              const char *const *arguments, bool validated, bool known)
{
  grow_switch_array ();
  switch_record *row = &switch_table[switch_count++];
  // Drops the leading '-', so TEXT must begin with one. The text itself is not copied.
  row->text = text + 1;
  row->arguments = nullptr;
  if (argument_count > 0)
    {
      // The argument pointers are copied into a fresh null-terminated array, so the caller's array
      // may be temporary, but the argument texts are shared.
      row->arguments = static_cast<const char **> (
        malloc_or_exit ((argument_count + 1) * sizeof (const char *)));
      memcpy (row->arguments, arguments,
              argument_count * sizeof (const char *));
      row->arguments[argument_count] = nullptr;
    }
  row->state = 0;
  row->known = known;
  row->validated = validated;
  row->ordering = 0;
  // This is the spare row that grow_switch_array reserved.
  memset (&switch_table[switch_count], 0, sizeof (switch_record));
}

void
grow_input_array (void)
{
  if (input_count + 1 < input_capacity)
    return;
  input_capacity = input_capacity ? input_capacity * 2 : 16;
  input_files = static_cast<input_file_record *> (realloc_or_exit (
    input_files, input_capacity * sizeof (input_file_record)));
}

void
append_input_file (const char *name, const char *language)
{
  grow_input_array ();
  // NAME and LANGUAGE are stored as given, without copies.
  input_file_record *row = &input_files[input_count++];
  row->name = name;
  row->language = language;
  row->row = nullptr;
  row->compiled = 0;
  memset (&input_files[input_count], 0, sizeof (input_file_record));
}
