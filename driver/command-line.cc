/* Command-line processing.  `process_command` keeps its steps in the order
   they must run: prefixes from the driver's location and the environment,
   the personality hook, the options themselves, then everything derived
   from the whole command line.  */
#include "driver/command-line.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/driver-options.h"
#include "driver/driver-state.h"
#include "driver/dump-names.h"
#include "driver/env-manager.h"
#include "driver/search-paths.h"
#include "options/options.h"
#include "personality/personality.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/paths.h"
#include "utility/vec.h"

/* The argument vector with its @files expanded.  The decoded options and
   the switches point into it, so it lives until exit like them, held here
   so that the memory stays reachable on every way out.  */
static char **expanded_argument_vector;

void
expand_response_files_in_argv (driver_session *session, int *argc,
                               char ***argv)
{
  (void) session;
  // A changed vector pointer is taken to mean that at least one @file was expanded.
  char **before = *argv;
  argvec_expand_at_files (argc, argv);
  if (*argv != before)
    {
      response_file_given = true;
      expanded_argument_vector = *argv;
    }
}

void
decode_command_line (driver_session *session, int argc, char **argv)
{
  prepare_option_obstack ();
  init_options_struct (&global_option_settings, &explicit_option_settings);
  // The options struct is reset before decoding, so the handlers applied later start from default
  // settings.
  decode_argument_vector (argc, argv, option_class_driver, &session->options,
                          &session->option_count);
}

void
store_decoded_switch (const parsed_option *decoded, bool validated,
                      bool known)
{
  // The first canonical word is the switch text. The remaining count-1 words are its arguments.
  store_switch (decoded->canonical_words[0],
                (int) decoded->canonical_count - 1,
                decoded->canonical_words + 1, validated, known);
}

bool
keep_unknown_option (const parsed_option *decoded)
{
  const char *text = decoded->canonical_words[0];
  // text+1 skips the leading '-', so "-Wno-foo" is compared as "Wno-foo". A form flagged with
  // OPTION_ERROR_NEGATIVE is not stored on this path.
  if (strncmp (text + 1, "Wno-", 4) == 0
      && !(decoded->error_bits & OPTION_ERROR_NEGATIVE))
    {
      /* The compilers proper judge unknown -Wno- forms themselves.  */
      store_decoded_switch (decoded, false, true);
      return false;
    }
  if (decoded->option_index == option_index_unknown)
    {
      /* A specs file may still claim it; otherwise it is reported once
         the specs are read.  */
      store_decoded_switch (decoded, false, false);
      return false;
    }
  // false means the option is now held as a switch. true leaves it to the decoder.
  return true;
}

void
keep_other_language_option (const parsed_option *decoded,
                            unsigned language_mask)
{
  (void) language_mask;
  // An option of another language is kept as a known but not yet validated switch, unless the
  // driver rejects it outright.
  if (option_table[decoded->option_index].attributes
      & option_attr_driver_rejects)
    error_at_loc (0, "unrecognized command-line option %qs",
                  decoded->given_text);
  else
    store_decoded_switch (decoded, false, true);
}

void
report_unused_switches (driver_session *session)
{
  for (int i = 0; i < switch_count; i++)
    {
      // A switch still not validated when this runs was claimed by no option handler or spec, so
      // it is reported, with a spelling suggestion when one is found.
      if (switch_table[i].validated)
        continue;
      const char *text = switch_table[i].text;
      const char *hint = suggest_option (&session->suggester, text);
      if (hint)
        error_at_loc (0, "unrecognized command-line option %<-%s%>; "
                         "did you mean %<-%s%>?", text, hint);
      else
        error_at_loc (0, "unrecognized command-line option %<-%s%>", text);
    }
}

static bool
any_option_p (unsigned count, const parsed_option *options, unsigned index)
{
  // Index 0 holds the program name, not an option.
  for (unsigned i = 1; i < count; i++)
    if (options[i].option_index == index)
      return true;
  return false;
}

static void
set_exec_prefixes (const char *argv0, bool resolve_links)
{
  // The configured directory stays the default whenever relocation finds nothing.
  libexec_prefix = const_cast<char *> (TAV_LIBEXEC_DIR);
  if (exec_prefix)
    {
      // With TAV_EXEC_PREFIX set, only the libexec prefix is relocated. exec_prefix is kept as
      // given, and the early return skips exporting it again.
      char *base = join_strings (exec_prefix, "tav", nullptr);
      char *found = resolve_links
                      ? path_relocate (base, TAV_LIB_DIR, TAV_LIBEXEC_DIR)
                      : path_relocate_keep_links (base, TAV_LIB_DIR,
                                                  TAV_LIBEXEC_DIR);
      if (found)
        libexec_prefix = found;
      free (base);
      return;
    }
  /* Both directories are relocated from one lookup of the program: finding
     it along PATH and resolving its links costs a system call a step.  */
  char *full = argv0 ? path_program_full_name (argv0, resolve_links) : nullptr;
  if (full)
    {
      exec_prefix = path_relocate_full_name (full, TAV_BIN_DIR, TAV_LIB_DIR);
      // Either relocation may fail. In that case exec_prefix stays null, or the libexec prefix
      // stays the configured one.
      if (char *found
          = path_relocate_full_name (full, TAV_BIN_DIR, TAV_LIBEXEC_DIR))
        libexec_prefix = found;
      free (full);
    }
  if (exec_prefix)
    env.xput (join_strings ("TAV_EXEC_PREFIX=", exec_prefix, nullptr));
}

/* An installed driver's library prefix ends in "/lib/tav/"; the prefix
   that translation rewrites is what comes before that.  */
static void
add_exec_prefix_directories (void)
{
  size_t length = strlen (exec_prefix);
  // 9 is the length of "/lib/tav/". For example, "/opt/x/lib/tav/" (15 characters) gives the
  // standard prefix "/opt/x". A prefix of exactly "/lib/tav/" is not trimmed to nothing.
  if (length > 9 && strcmp (exec_prefix + length - 9, "/lib/tav/") == 0)
    length -= 9;
  set_standard_prefix (exec_prefix, length);
  insert_search_prefix (&program_search_list, libexec_prefix, "TAV", 1, 0, 0);
  insert_search_prefix (&library_search_list, exec_prefix, "TAV", 1, 0, 0);
}

/* The ':'-separated elements of VALUE as directories, each ending in '/';
   an empty element is "./".  */
static vec<char *> *
path_elements (const char *value)
{
  vec<char *> *elements = nullptr;
  for (const char *p = value;;)
    {
      const char *colon = strchr (p, ':');
      size_t n = colon ? (size_t) (colon - p) : strlen (p);
      char *element;
      // For example, "a:b/::c" gives "a/", "b/", "./" and "c/", and "" gives the single element
      // "./". At least one element is always pushed.
      if (n == 0)
        element = strdup_or_exit ("./");
      else if (p[n - 1] != '/')
        {
          char *piece = strndup_or_exit (p, n);
          element = join_strings (piece, "/", nullptr);
          free (piece);
        }
      else
        element = strndup_or_exit (p, n);
      vec_safe_push (elements, element);
      if (!colon)
        return elements;
      p = colon + 1;
    }
}

/* Adds the elements of the path in VALUE to LIST and, unless null, to
   ALSO, all at once, so that a path of many elements costs time in
   proportion to their number.  */
static void
add_path_elements (const char *value, search_path_list *list,
                   search_path_list *also, int os_multilib)
{
  vec<char *> *elements = path_elements (value);
  const char *const *texts = elements->address ();
  size_t count = vec_safe_length (elements);
  insert_search_prefixes (list, texts, count, nullptr, 1, 0, os_multilib);
  if (also)
    insert_search_prefixes (also, texts, count, nullptr, 1, 0, os_multilib);
  // The element texts are freed right after both insertions.
  for (char *element : *elements)
    free (element);
  vec_free (elements);
}

static void
add_environment_paths (void)
{
  // COMPILER_PATH feeds the program list and the include list.
  if (const char *value = env.getenv ("COMPILER_PATH"))
    add_path_elements (value, &program_search_list, &include_search_list, 0);
  // LIBRARY_PATH and LPATH are read only when the cross-compile spec starts with '0'.
  if (spec_cross_compile[0] != '0')
    return;
  if (const char *value = env.getenv ("LIBRARY_PATH"))
    add_path_elements (value, &library_search_list, nullptr, 1);
  if (const char *value = env.getenv ("LPATH"))
    add_path_elements (value, &library_search_list, nullptr, 1);
}

void
init_driver_handler_set (option_handler_set *handlers)
{
  *handlers = {};
  // An unknown option is stored as a switch by keep_unknown_option, so it can be checked after the
  // specs are read. An option of another language goes to keep_other_language_option.
  handlers->unknown_option_callback = keep_unknown_option;
  handlers->wrong_language_callback = keep_other_language_option;
  handlers->extra_hook = nullptr;
  handlers->entry_count = 3;
  handlers->entries[0] = { driver_handle_option, option_class_driver };
  handlers->entries[1] = { common_handle_option, option_class_common };
  handlers->entries[2] = { target_handle_option, option_class_target };
}

static void
apply_options (unsigned count, const parsed_option *options)
{
  option_handler_set handlers;
  init_driver_handler_set (&handlers);

  for (unsigned i = 1; i < count; i++)
    if (options[i].option_index == option_index_input_file)
      append_input_file (options[i].argument, current_x_language);
    else
      read_cmdline_option (&global_option_settings, &explicit_option_settings,
                           &options[i], 0, option_class_driver, &handlers,
                           global_diagnostics);
}

static void
add_hardening_link_options (void)
{
  if (!global_option_settings.flag_hardened)
    return;
  // -fhardened adds nothing when link options or -static were given, and warns instead.
  if (link_options_given || static_given)
    {
      warning_at_loc (0, 0, "linker hardening options not enabled by "
                            "%<-fhardened%> because other link options were "
                            "specified on the command line");
      return;
    }
  store_switch ("-pie", 0, nullptr, true, false);
  static const char *const words[] = { "-z", "now", "-z", "relro" };
  // These words go in as linker inputs with language "*", so find_compiler_row gives them no
  // compiler.
  for (const char *word : words)
    append_input_file (word, "*");
}

static void
check_output_name (void)
{
  if (!output_given)
    return;
  // Writing to "-" or /dev/null never clashes with an input, and linker words ('*' language) are
  // skipped. An empty name is still fatal.
  if (strcmp (output_name, "-") != 0 && strcmp (output_name, "/dev/null") != 0)
    for (int i = 0; i < input_count; i++)
      {
        const char *language = input_files[i].language;
        if ((!language || language[0] != '*')
            && path_same_resolved (input_files[i].name, output_name))
          fatal_error (0, "input file %qs is the same as output file",
                       output_name);
      }
  if (!*output_name)
    fatal_error (0, "output filename may not be empty");
}

static void
read_compare_debug_environment (void)
{
  if (compare_debug_state == 0)
    {
      const char *value = env.getenv ("TAV_COMPARE_DEBUG");
      // A value starting with '-' gives state 2 and is used as the option itself. Any other
      // non-empty value except "0" gives state 3 with -gtoggle.
      if (value && value[0] == '-')
        {
          compare_debug_state = 2;
          compare_debug_option = value;
        }
      else if (value && *value && strcmp (value, "0") != 0)
        {
          compare_debug_state = 3;
          compare_debug_option = "-gtoggle";
        }
    }
  else if (compare_debug_state < 0)
    {
      // A negative state must come with no option; it is reset to 0.
      driver_check (compare_debug_option == nullptr, __LINE__, __func__);
      compare_debug_state = 0;
    }
}

static void
add_configured_prefixes (void)
{
  if (!exec_prefix)
    {
      insert_search_prefix (&program_search_list, TAV_LIBEXEC_DIR, "TAV", 1,
                            1, 0);
      insert_search_prefix (&program_search_list, TAV_LIBEXEC_DIR, "ORVEX",
                            1, 2, 0);
      insert_search_prefix (&program_search_list, TAV_LIB_DIR, "ORVEX", 1, 2,
                            0);
      insert_search_prefix (&library_search_list, TAV_LIB_DIR, "ORVEX", 1, 1,
                            0);
    }
  // The tool directory is the base prefix joined with the target, the version, five parent steps
  // and the target machine name. Its bin/ is added to the program list and its lib/ to the library
  // list.
  char *tool_dir
    = join_strings (exec_prefix ? exec_prefix : TAV_LIB_DIR, TAV_TARGET, "/",
                    TAV_VERSION_NUMBER, "/", "../../../../../",
                    target_machine_name, "/", nullptr);
  char *bin = join_strings (tool_dir, "bin/", nullptr);
  char *lib = join_strings (tool_dir, "lib/", nullptr);
  insert_search_prefix (&program_search_list, bin, "ORVEX", 1, 0, 0);
  insert_search_prefix (&library_search_list, lib, "ORVEX", 1, 0, 1);
  free (bin);
  free (lib);
  free (tool_dir);
}

/* An array the personality rebuilt lives as long as the run; kept here it
   stays reachable, so leak checkers do not count it.  */
parsed_option *personality_options;

void
process_command (unsigned option_count, parsed_option *options)
{
  // exec_prefix is read from the environment before set_exec_prefixes, which uses it to choose
  // between its two relocation paths.
  exec_prefix = const_cast<char *> (env.getenv ("TAV_EXEC_PREFIX"));
  input_count = switch_count = added_library_count = 0;
  version_number = strndup_or_exit (TAV_VERSION,
                                    strcspn (TAV_VERSION, " "));
  // Links are resolved unless -no-canonical-prefixes appears anywhere on the line.
  set_exec_prefixes (options[0].argument,
                     !any_option_p (option_count, options,
                                    OPT_no_canonical_prefixes));

  // The personality may replace the option array and its count, so everything after this uses the
  // new ones.
  lang_specific_driver (&options, &option_count, &added_library_count);
  personality_options = options;

  if (exec_prefix)
    add_exec_prefix_directories ();
  add_environment_paths ();

  // -1 matches no input count, so the warning below fires only once an -x handler has set this.
  inputs_at_last_x = -1;
  // The whole list is scanned before any handler runs, so -E, -S or -c take effect wherever they
  // appear.
  if (any_option_p (option_count, options, OPT_E)
      || any_option_p (option_count, options, OPT_S)
      || any_option_p (option_count, options, OPT_c))
    stop_before_link = true;
  apply_options (option_count, options);

  add_hardening_link_options ();
  // The toggle swaps the debug level: any nonzero level becomes 0, and 0 becomes 2.
  if (global_option_settings.debug_opt_toggle)
    global_option_settings.debug_level
      = global_option_settings.debug_level ? 0 : 2;
  check_output_name ();
  derive_dump_names ();
  if (save_temps_mode != SAVE_TEMPS_NONE && global_option_settings.opt_pipe)
    {
      warning_at_loc (0, 0, "%<-pipe%> ignored because %<-save-temps%> "
                            "specified");
      global_option_settings.opt_pipe = 0;
    }
  read_compare_debug_environment ();
  add_configured_prefixes ();
  if (input_count > 0 && input_count == inputs_at_last_x
      && current_x_language)
    warning_at_loc (0, 0, "%<-x %s%> after last input file has no effect",
                    current_x_language);
  // The switch is built here, after the options and the environment have both been read, and state
  // 1 marks it as added.
  if (compare_debug_state == 2 || compare_debug_state == 3)
    {
      store_switch (join_strings ("-fcompare-debug=", compare_debug_option,
                                  nullptr),
                    0, nullptr, false, true);
      compare_debug_state = 1;
    }
  // A dummy C input makes sure a compiler runs to print help or the version when no file was
  // given.
  if (input_count == 0
      && (help_requested || version_requested || subprocess_help_level))
    append_input_file ("help-dummy", "c");
  int asked = (int) version_requested + (int) help_requested;
  // The program name counts as one option. So "tav -v" gives 2, and "tav --help" gives 1 option
  // besides the name, equal to the 1 request, which allows undefined variables.
  undefined_env_allowed
    = (global_option_settings.opt_v && option_count == 2)
      || (int) option_count - 1 == asked;

  /* Both tables already carry their terminating row; a table never
     stored into gets one here.  */
  grow_switch_array ();
  memset (&switch_table[switch_count], 0, sizeof (switch_record));
  grow_input_array ();
  memset (&input_files[input_count], 0, sizeof (input_file_record));
}
