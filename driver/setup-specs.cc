/* Spec set-up.  The order matters: self specs see the switches of the
   command line and of each other, the sysroot suffix must exist before the
   start-file directories below the sysroot are added, user specs files may
   add self specs of their own, and the switches are validated and the
   multilib chosen only once every switch is in the table.  */
#include "driver/setup-specs.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/command-line.h"
#include "driver/driver-state.h"
#include "driver/multilib.h"
#include "driver/search-paths.h"
#include "driver/spec-interp.h"
#include "driver/spec-list.h"
#include "options/options.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"

/* The driver's own self specs, applied in this order.  The target's
   defaults come second: aarch64 FreeBSD is little-endian with the LP64
   ABI, and "native" processor options are resolved on the host.  */
static const char *const driver_self_specs[] = {
  "%{fdump-final-insns:-fdump-final-insns=.} %<fdump-final-insns",
  " %{!mbig-endian:%{!mlittle-endian:-mlittle-endian}} %{!mabi=*:-mabi=lp64}"
  " %{march=native:%<march=native %:local_cpu_detect(%{mcpu=*|mtune=*:arch;"
  ":cpu})} %{mcpu=native:%<mcpu=native %:local_cpu_detect(cpu)}"
  " %{mtune=native:%<mtune=native %:local_cpu_detect(tune)}",
  "",
  "%{fopenacc|fopenmp|%:gt(%{ftree-parallelize-loops=*:%*} 1): -pthread}",
  "%{fzil-tm: -pthread}",
  "%<fmultiflags",
};

static const char compare_debug_self_spec[] = "%:compare-debug-self-opt()";

/* Options that the driver keeps for the specs rather than acting on them
   again: a self spec that adds them means them for the compilations.  */
static bool
kept_unapplied_p (uint64_t index)
{
  return index == OPT_fcompare_debug || index == OPT_fcompare_debug_second
         || index == OPT_fcompare_debug_ || index == OPT_o;
}

static void
apply_self_spec_words (void)
{
  unsigned word_count = vec_safe_length (command_words);
  char **words = static_cast<char **> (
    malloc_or_exit ((word_count + 2) * sizeof (char *)));
  words[0] = const_cast<char *> ("");
  for (unsigned i = 0; i < word_count; i++)
    words[i + 1] = const_cast<char *> ((*command_words)[i]);
  words[word_count + 1] = nullptr;

  parsed_option *decoded;
  unsigned count;
  decode_argument_vector ((int) word_count + 1, words, option_class_driver,
                          &decoded, &count);
  option_handler_set handlers;
  init_driver_handler_set (&handlers);
  for (unsigned i = 1; i < count; i++)
    {
      const parsed_option *option = &decoded[i];
      if (option->option_index == option_index_input_file)
        {
          if (strcmp (option->argument, "-") == 0)
            fatal_error (0, "spec-generated switch is just %<-%>");
          fatal_error (0, "switch %qs does not start with %<-%>",
                       option->argument);
        }
      if (kept_unapplied_p (option->option_index))
        store_decoded_switch (option, false, true);
      else
        read_cmdline_option (&global_option_settings,
                             &explicit_option_settings, option, 0,
                             option_class_driver, &handlers,
                             global_diagnostics);
    }
  free (decoded);
  free (words);
}

void
apply_self_spec (const char *spec)
{
  expand_spec_text (spec, nullptr);
  do_spec_1 (" ", 0, nullptr);
  /* What a self spec removes stays removed for every later spec.  */
  for (int i = 0; i < switch_count; i++)
    if (switch_table[i].state & SWITCH_REMOVED)
      switch_table[i].state |= SWITCH_REMOVED_FOR_GOOD;
  if (vec_safe_is_empty (command_words))
    return;
  apply_self_spec_words ();
  grow_switch_array ();
  memset (&switch_table[switch_count], 0, sizeof (switch_record));
}

static void
load_main_specs_files (void)
{
  char *found = search_prefix_list (&library_search_list, "specs", R_OK, true);
  if (found && strcmp (found, "specs") != 0)
    load_specs_file (found, true, false);
  else if (!spec_list_head)
    load_builtin_specs ();
  free (found);

  char *target_specs
    = join_strings (TAV_LIB_DIR, target_subdir, "specs", nullptr);
  if (access (target_specs, R_OK) == 0)
    load_specs_file (target_specs, true, false);
  free (target_specs);
}

static void
load_user_specs_files (void)
{
  for (user_spec_file *file = user_spec_files; file; file = file->next)
    {
      char *found
        = search_prefix_list (&library_search_list, file->name, R_OK, true);
      load_specs_file (found ? found : file->name, false, true);
      free (found);
    }
}

static bool
cross_compiling_p (void)
{
  return spec_cross_compile[0] != '0';
}

/* A sysroot suffix spec must give at most one word; a failed expansion
   leaves the suffix unset without a word.  */
static char *
expand_suffix_spec (const char *spec, const char *spec_macro)
{
  if (!*spec || global_option_settings.opt_no_sysroot_suffix
      || expand_spec_text (spec, nullptr) != 0)
    return nullptr;
  unsigned count = vec_safe_length (command_words);
  if (count > 1)
    {
      error_at_loc (0, "spec failure: more than one argument to %<%s%>",
                    spec_macro);
      return nullptr;
    }
  return count == 1 ? strdup_or_exit ((*command_words)[0]) : nullptr;
}

static void
add_startfile_prefixes (void)
{
  if (*spec_startfile_prefix_spec
      && expand_spec_text (spec_startfile_prefix_spec, nullptr) == 0
      && do_spec_1 (" ", 0, nullptr) == 0)
    {
      for (unsigned i = 0; i < vec_safe_length (command_words); i++)
        add_sysroot_prefix ((*command_words)[i], "ORVEX");
      return;
    }
  if (cross_compiling_p () && !target_sysroot)
    return;
  if (*spec_md_startfile_prefix)
    add_sysroot_prefix (spec_md_startfile_prefix, "TAV");
  if (*spec_md_startfile_prefix_1)
    add_sysroot_prefix (spec_md_startfile_prefix_1, "TAV");
  if (!cross_compiling_p ())
    {
      char *directory = join_strings (exec_prefix ? exec_prefix : TAV_LIB_DIR,
                                      target_version_subdir, "../../../",
                                      nullptr);
      insert_search_prefix (&library_search_list, directory, nullptr, 1, 0,
                            1);
      free (directory);
    }
  add_sysroot_prefix ("/lib/", "ORVEX");
  add_sysroot_prefix ("/usr/lib/", "ORVEX");
}

/* The second compilation of -fcompare-debug runs with its own switch
   table: the main one plus the options the spec function gives for the
   second run.  With -fcompare-debug-second this run is that second
   compilation, so its options go into the only table.  */
static void
prepare_compare_debug_tables (void)
{
  switch_record *other = nullptr;
  int other_count = 0;
  int other_capacity = 0;
  if (!compare_debug_second_given)
    {
      other = static_cast<switch_record *> (
        memdup_padded_or_exit (switch_table,
                               switch_capacity * sizeof (switch_record),
                               switch_capacity * sizeof (switch_record)));
      other_count = switch_count;
      other_capacity = switch_capacity;
      apply_self_spec (compare_debug_self_spec);
      exchange_switch_table (&other, &other_count, &other_capacity);
    }

  int saved_save_temps_mode = save_temps_mode;
  save_temps_mode = SAVE_TEMPS_NONE;
  compare_debug_state = -compare_debug_state;
  apply_self_spec (compare_debug_self_spec);
  save_temps_mode = saved_save_temps_mode;

  if (!compare_debug_second_given)
    {
      exchange_switch_table (&other, &other_count, &other_capacity);
      second_run_switches = other;
      second_run_switch_count = other_count;
      second_run_switch_capacity = other_capacity;
      compare_debug_state = -compare_debug_state;
    }
}

void
setup_specs (driver_session *session)
{
  process_command (session->option_count, session->options);
  copy_builtin_compilers ();
  target_version_subdir = TAV_TARGET "/" TAV_VERSION_NUMBER "/";
  target_subdir = join_strings (target_machine_name, "/", nullptr);
  load_main_specs_files ();

  for (const char *spec : driver_self_specs)
    apply_self_spec (spec);

  if (!cross_compiling_p () && *spec_md_exec_prefix)
    insert_search_prefix (&program_search_list, spec_md_exec_prefix, "TAV",
                          1, 0, 0);
  sysroot_suffix
    = expand_suffix_spec (spec_sysroot_suffix_spec, "SYSROOT_SUFFIX_SPEC");
  if (target_sysroot)
    {
      char *link = join_strings ("%(sysroot_spec) ", spec_link, nullptr);
      define_named_spec ("link", link, false);
      free (link);
    }
  sysroot_headers_suffix = expand_suffix_spec (spec_sysroot_hdrs_suffix_spec,
                                               "SYSROOT_HEADERS_SUFFIX_SPEC");
  add_startfile_prefixes ();

  load_user_specs_files ();
  for (static_spec_row *row = spec_list_head; row; row = row->next)
    if (strcmp (row->name, "self_spec") == 0)
      apply_self_spec (*row->value_ref);

  if (compare_debug_state != 0)
    prepare_compare_debug_tables ();
  if (exec_prefix)
    {
      /* The prefix may be the environment's own text; either way it stays
         reachable for the run.  */
      static char *exec_prefix_before_completion;
      exec_prefix_before_completion = exec_prefix;
      exec_prefix = join_strings (exec_prefix_before_completion,
                                  TAV_TARGET "/", TAV_VERSION_NUMBER "/",
                                  nullptr);
    }
  mark_switches_used_by_all_specs ();
  select_multilib ();
}
