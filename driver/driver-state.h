/* The driver's process-wide state: the switch and input tables that the
   command line fills and the specs read, and the flags, names and counters
   that the command-line, execution and link steps share.  Everything here
   lives until exit.  */
#ifndef TAV_DRIVER_DRIVER_STATE_H
#define TAV_DRIVER_DRIVER_STATE_H

#include <cstdint>
#include <cstdio>

#include "options/opt-suggestions.h"
#include "utility/assert-handler.h"

struct compiler_row;
struct parsed_option;

/* State bits of a switch.  */
enum : int32_t
{
  SWITCH_LIVE = 1,
  SWITCH_DEAD = 2,
  SWITCH_REMOVED = 4,
  SWITCH_REMOVED_FOR_GOOD = 8,
  SWITCH_STILL_EXPORTED = 16
};

/* An option kept for the specs.  */
struct switch_record
{
  const char *text;         /* the option text after its leading '-' */
  const char **arguments;   /* null-terminated, or null without any */
  int32_t state;
  unsigned char known;
  unsigned char validated;
  unsigned char ordering;
};

/* An input: a file to compile, or with the language "*" a word that goes
   to the linker unchanged.  */
struct input_file_record
{
  const char *name;
  const char *language;
  const compiler_row *row;
  unsigned char compiled;
};

/* One link of a -specs= list, in command-line order.  */
struct user_spec_file
{
  user_spec_file *next;
  const char *name;
};

/* One decoded command line and what belongs to the run that applies it;
   the only driver object with a constructor and destructor.  */
struct driver_session
{
  unsigned char *linker_input_marks;
  parsed_option *options;
  unsigned option_count;
  option_suggester suggester;

  driver_session (bool can_restore, bool debug_trace);
  driver_session (const driver_session &) = delete;
  driver_session &operator= (const driver_session &) = delete;
  ~driver_session ();
};

extern switch_record *switch_table;
extern int switch_count;
extern int switch_capacity;
/* The table of the second compilation of -fcompare-debug.  */
extern switch_record *second_run_switches;
extern int second_run_switch_count;
extern int second_run_switch_capacity;
extern input_file_record *input_files;
extern int input_count;
extern int added_library_count;
extern bool response_file_given;
extern const char *version_number;
extern char *exec_prefix;
extern char *libexec_prefix;
extern bool stop_before_link;
extern bool output_given;
extern const char *output_name;
extern const char *current_x_language;
extern int inputs_at_last_x;
extern int save_temps_mode;
extern bool save_temps_beats_dumpdir;
extern char *dump_dir;
extern char *dump_base;
extern char *dump_base_ext;
extern char *output_base;
extern size_t output_base_length;
extern size_t dump_dir_length;
extern bool dump_dir_dash_added;
extern int compare_debug_state;
extern const char *compare_debug_option;
extern bool compare_debug_second_given;
extern bool help_requested;
extern bool version_requested;
extern int subprocess_help_level;
extern int echo_only_count;
extern bool link_options_given;
extern bool static_given;
extern const char *linker_suffix;
extern char *offload_target_list;
extern user_spec_file *user_spec_files;
extern FILE *time_log;
extern bool undefined_env_allowed;
extern bool sysroot_given;
extern const char *target_sysroot;
extern const char *completion_text;
extern const char *target_machine_name;
extern unsigned signalled_children;
extern int greatest_child_status;

/* Save modes of -save-temps.  */
enum
{
  SAVE_TEMPS_NONE = 0,
  SAVE_TEMPS_CWD = 1,
  SAVE_TEMPS_DUMP = 2,
  SAVE_TEMPS_OBJ = 3
};

void grow_switch_array (void);
/* Makes TABLE the current switch table and hands back the one it replaces,
   for the -fcompare-debug second compilation.  */
void exchange_switch_table (switch_record **table, int *count, int *capacity);
void store_switch (const char *text, int argument_count,
                   const char *const *arguments, bool validated, bool known);
void grow_input_array (void);
void append_input_file (const char *name, const char *language);

/* The internal consistency checks of the driver core.  */
#define driver_check(condition, line, function)                              \
  check_internal_consistency (condition, "tav", line, function)

#endif
