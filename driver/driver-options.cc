/* The driver option handler.  One case per option that has a driver
   action; every option falls through to being kept as a switch unless its
   case consumes it.  */
#include "driver/driver-options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "diagnostics/diagnostic.h"
#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "driver/spec-list.h"
#include "options/option-table.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"

// Turns each decoded driver option into driver state before the specs run. apply_driver_option
// sets the shared flags and names, fills the preprocessor and assembler option vectors or the
// input table, and returns how the option should be kept. driver_handle_option then stores every
// kept option in the switch table under its canonical spelling, marking KEEP_VALIDATED options as
// validated. The -foffload helpers check target names against the configured ','-separated list
// and build a ':'-separated list in offload_target_list. The -dump options print and exit at once,
// and -fcompare-debug also fixes SOURCE_DATE_EPOCH.
vec<char *> *preprocessor_options;
vec<char *> *assembler_options;
vec<char *> *linker_options;

// Copies only the first LENGTH characters, so callers can pass a slice of a longer argument.
// OPTIONS is taken by reference because the global vectors start out null.
static void
push_option (vec<char *> *&options, const char *text, size_t length)
{
  vec_safe_push (options, strndup_or_exit (text, length));
}

void
push_preprocessor_option (const char *text, size_t length)
{
  push_option (preprocessor_options, text, length);
}

void
push_assembler_option (const char *text, size_t length)
{
  push_option (assembler_options, text, length);
}

void
push_linker_option (const char *text, size_t length)
{
  push_option (linker_options, text, length);
}

/* Calls PUSH with every ','-separated piece of TEXT, empty ones too.  */
static void
push_comma_pieces (const char *text, void (*push) (const char *, size_t))
{
  // Example: "a,,b" pushes "a" (length 1), "" (length 0) and "b" (length 1). A trailing comma
  // pushes a final empty piece.
  for (;;)
    {
      const char *comma = strchr (text, ',');
      if (!comma)
        {
          push (text, strlen (text));
          return;
        }
      push (text, comma - text);
      text = comma + 1;
    }
}

/* -Wl, pieces become linker inputs in command-line position; the last
   piece ends the argument itself, so it needs no copy.  */
static void
append_linker_piece (const char *text, size_t length)
{
  // text[length] is nonzero only when a comma ends the piece, so only those pieces need their own
  // terminated copy. The input table keeps the pointer.
  append_input_file (text[length] ? strndup_or_exit (text, length) : text,
                     "*");
}

// Shown only as extra suggestions after an invalid name; handle_foffload tests these two words
// itself before it calls validate_offload_target.
static const char *const offload_extra_candidates[] = { "default", "disable" };

/* The end of the SEP-separated piece that starts at P, before END.  */
static const char *
piece_end (const char *p, const char *end, char sep)
{
  // memchr is bounded by END, so a separator past END, such as one after the '=' of -foffload, is
  // not seen.
  const char *found = static_cast<const char *> (memchr (p, sep, end - p));
  return found ? found : end;
}

/* True when NAME (LENGTH characters) is one of the SEP-separated pieces of
   LIST.  */
static bool
list_has_piece (const char *list, char sep, const char *name, size_t length)
{
  const char *end = list + strlen (list);
  // Each pass tests the piece from P up to the next SEP, then P steps past that SEP. Example: for
  // the list "a,bc" and the name "bc", "a" fails and the second piece matches. An empty NAME
  // matches an empty piece.
  for (const char *p = list;; p++)
    {
      const char *e = piece_end (p, end, sep);
      if ((size_t) (e - p) == length && strncmp (p, name, length) == 0)
        return true;
      if (e == end)
        return false;
      p = e;
    }
}

bool
validate_offload_target (const char *name, size_t length)
{
  const char *configured = TAV_OFFLOAD_TARGETS;
  // An empty name passes without a lookup, so an empty piece such as the one in "-foffload=a," is
  // accepted.
  if (length == 0 || list_has_piece (configured, ',', name, length))
    return true;

  // NAME is only a slice of the argument, so the diagnostics get a terminated copy.
  char *text = strndup_or_exit (name, length);
  error_at_loc (0, "TAV is not configured to support %qs as "
                   "%<-foffload=%> argument", text);
  char *copy = strdup_or_exit (configured);
  vec<const char *> *candidates = nullptr;
  // strtok writes into COPY, so the candidate pointers point into it; COPY is freed only after the
  // hint has been built and printed.
  for (char *piece = strtok (copy, ","); piece; piece = strtok (nullptr, ","))
    vec_safe_push (candidates, (const char *) piece);
  for (const char *extra : offload_extra_candidates)
    vec_safe_push (candidates, extra);
  char *list;
  const char *hint = candidates_list_and_hint (text, &list, candidates);
  if (hint)
    inform_at_loc (0, "valid %<-foffload=%> arguments are: %s; "
                      "did you mean %qs?", list, hint);
  else
    inform_at_loc (0, "valid %<-foffload=%> arguments are: %s", list);
  free (list);
  vec_free (candidates);
  free (copy);
  free (text);
  // A false result makes handle_foffload turn offloading off.
  return false;
}

// Takes ownership of LIST. "default" stores null and "disable" stores an empty text.
static void
set_offload_targets (char *list)
{
  free (offload_target_list);
  offload_target_list = list;
}

static void
store_offload_options_switch (const char *argument)
{
  // Stored as known but not validated, with the whole argument appended to the option name.
  store_switch (join_strings ("-foffload-options=", argument, nullptr), 0,
                nullptr, false, true);
}

/* Walks the target names before the first '='; "disable" and an invalid
   name end the walk with offloading off.  */
static void
handle_foffload (const char *argument)
{
  // An argument that begins with '-' is kept as options and does not touch the target list.
  if (argument[0] == '-')
    {
      store_offload_options_switch (argument);
      return;
    }
  const char *equals = strchr (argument, '=');
  const char *end = equals ? equals : argument + strlen (argument);
  // Example: for "a,b,a=-O2" the names are "a", "b" and "a"; the list becomes "a:b" because the
  // repeat is skipped, and the whole argument is also stored. The name++ in the loop header steps
  // over the comma.
  for (const char *name = argument;; name++)
    {
      const char *name_end = piece_end (name, end, ',');
      size_t length = name_end - name;
      // "disable" also stops the walk, so any names after it are ignored.
      if (length == 7 && strncmp (name, "disable", 7) == 0)
        {
          set_offload_targets (strdup_or_exit (""));
          break;
        }
      // "default" resets the list to null, so the next valid name starts a new list.
      if (length == 7 && strncmp (name, "default", 7) == 0)
        set_offload_targets (nullptr);
      else if (!validate_offload_target (name, length))
        {
          set_offload_targets (strdup_or_exit (""));
          break;
        }
      else if (!offload_target_list)
        set_offload_targets (strndup_or_exit (name, length));
      else if (!list_has_piece (offload_target_list, ':', name, length))
        {
          char *piece = strndup_or_exit (name, length);
          offload_target_list = join_strings_replacing (
            offload_target_list, ":", piece, nullptr);
          free (piece);
        }
      if (name_end == end)
        break;
      name = name_end;
    }
  if (equals)
    store_offload_options_switch (argument);
}

static void
check_foffload_options (const char *argument)
{
  // An argument that begins with '-' holds options only, so there are no target names to check.
  if (argument[0] == '-')
    return;
  const char *equals = strchr (argument, '=');
  if (!equals)
    {
      error_at_loc (0, "%<=%>options missing after "
                       "%<-foffload-options=%>target");
      return;
    }
  // Every name before '=' is checked and reported. The result is not used: the caller keeps the
  // switch either way.
  for (const char *name = argument;; name++)
    {
      const char *name_end = piece_end (name, equals, ',');
      validate_offload_target (name, name_end - name);
      if (name_end == equals)
        return;
      name = name_end;
    }
}

/* Both runs of -fcompare-debug must see one time stamp, so the first
   setting wins and later ones never overwrite it.  */
static void
set_source_date_epoch (void)
{
  // errno is cleared so that a failure of time() can be seen. A failed or negative time gives 0.
  errno = 0;
  time_t now = time (nullptr);
  unsigned long long seconds = 0;
  if (now >= 0 && errno == 0)
    seconds = (unsigned long long) now;
  // 21 bytes hold the 20 digits of the largest unsigned long long plus the terminator.
  char text[21];
  snprintf (text, sizeof text, "%llu", seconds);
  // An overwrite flag of 0 keeps any existing value, including one inherited from the environment.
  setenv ("SOURCE_DATE_EPOCH", text, 0);
}

static void
handle_compare_debug (const parsed_option *decoded)
{
  driver_check (decoded->canonical_count == 1, __LINE__, __func__);
  const char *replacement;
  if (decoded->option_index == OPT_fcompare_debug)
    {
      // A nonzero value becomes the "-gtoggle" form and a zero value becomes the empty form. State
      // 1 means compare using compare_debug_option; state -1 means off.
      if (decoded->value)
        {
          replacement = "-fcompare-debug=-gtoggle";
          compare_debug_state = 1;
          compare_debug_option = "-gtoggle";
        }
      else
        {
          replacement = "-fcompare-debug=";
          compare_debug_state = -1;
          compare_debug_option = nullptr;
        }
    }
  else
    {
      driver_check (decoded->argument != nullptr, __LINE__, __func__);
      replacement = decoded->canonical_words[0];
      // An empty argument turns comparison off, just like the zero-value form.
      if (*decoded->argument)
        {
          compare_debug_state = 1;
          compare_debug_option = decoded->argument;
        }
      else
        {
          compare_debug_state = -1;
          compare_debug_option = nullptr;
        }
    }
  // The canonical form is stored instead of the given text, and the option is consumed so it is
  // not stored a second time.
  store_switch (replacement, 0, nullptr, false, true);
  set_source_date_epoch ();
}

static void
handle_save_temps_mode (const parsed_option *decoded)
{
  const char *argument = decoded->argument;
  if (strcmp (argument, "cwd") == 0)
    save_temps_mode = SAVE_TEMPS_CWD;
  else if (strcmp (argument, "obj") == 0 || strcmp (argument, "object") == 0)
    save_temps_mode = SAVE_TEMPS_OBJ;
  else
    fatal_error (0, "%qs is an unknown %<-save-temps%> option",
                 decoded->given_text);
  // Cleared again by a later -dumpdir, so whichever of the two comes last decides.
  save_temps_beats_dumpdir = true;
}

static void
add_prefix_directory (const char *argument)
{
  // Example: "-B/usr/lib", when that path is a directory, becomes "/usr/lib/". A prefix that is
  // not a directory stays as given, so file names are appended to it directly.
  size_t length = strlen (argument);
  const char *prefix = argument;
  char *with_slash = nullptr;
  if (length > 0 && argument[length - 1] != '/'
      && path_is_directory (argument, false))
    prefix = with_slash = join_strings (argument, "/", nullptr);
  insert_search_prefix (&program_search_list, prefix, nullptr, 0, 0, 0);
  insert_search_prefix (&library_search_list, prefix, nullptr, 0, 0, 0);
  insert_search_prefix (&include_search_list, prefix, nullptr, 0, 0, 0);
  free (with_slash);
}

static void
append_user_spec_file (const char *name)
{
  // NAME is stored without a copy. Walking to the tail keeps command-line order, at the cost of
  // one full walk per append.
  user_spec_file *node
    = static_cast<user_spec_file *> (malloc_or_exit (sizeof *node));
  node->next = nullptr;
  node->name = name;
  user_spec_file **tail = &user_spec_files;
  while (*tail)
    tail = &(*tail)->next;
  *tail = node;
}

static void
replace_copy (char *&field, const char *argument)
{
  // FIELD must be null or a heap string. A repeated option keeps only the last value.
  free (field);
  field = strdup_or_exit (argument);
}

/* The -dump options answer and end the run before anything else of the
   command line is looked at.  */
[[noreturn]] static void
print_and_exit (const char *text)
{
  printf ("%s\n", text);
  exit (0);
}

// KEEP_SWITCH stores the option unvalidated and KEEP_VALIDATED stores it marked validated.
// CONSUMED makes driver_handle_option store nothing, though a case may already have stored its own
// form.
enum switch_action
{
  KEEP_SWITCH,
  KEEP_VALIDATED,
  CONSUMED
};

static switch_action
apply_driver_option (const parsed_option *decoded)
{
  const char *argument = decoded->argument;
  switch (decoded->option_index)
    {
    case OPT____:
      // Turns on verbose output and counts the option; the option itself is not kept.
      global_option_settings.opt_v = 1;
      echo_only_count++;
      return CONSUMED;
    case OPT__completion_:
      completion_text = argument;
      return KEEP_VALIDATED;
    case OPT__help:
      help_requested = true;
      // Each length argument is the length of its literal: 6 for "--help", 13 for "--target-help"
      // and 9 for "--version".
      push_assembler_option ("--help", 6);
      push_linker_option ("--help", 6);
      return KEEP_SWITCH;
    case OPT__help_:
      subprocess_help_level = 2;
      return KEEP_SWITCH;
    case OPT__target_help:
      subprocess_help_level = 1;
      push_assembler_option ("--target-help", 13);
      push_linker_option ("--target-help", 13);
      return KEEP_SWITCH;
    case OPT__version:
      version_requested = true;
      push_assembler_option ("--version", 9);
      push_linker_option ("--version", 9);
      return KEEP_SWITCH;
    case OPT__sysroot_:
      target_sysroot = argument;
      sysroot_given = true;
      return KEEP_VALIDATED;
    case OPT_B:
      add_prefix_directory (argument);
      return KEEP_VALIDATED;
    case OPT_F:
    case OPT_L:
      // Stored as a single joined word with no arguments, for example "-L" and "lib" become
      // "-Llib".
      store_switch (join_strings (decoded->option_index == OPT_F ? "-F" : "-L",
                                  argument, nullptr),
                    0, nullptr, false, true);
      return CONSUMED;
    case OPT_Wa_:
      push_comma_pieces (argument, push_assembler_option);
      return CONSUMED;
    case OPT_Wp_:
      push_comma_pieces (argument, push_preprocessor_option);
      return CONSUMED;
    case OPT_Wl_:
      // -Wl pieces go into the input table rather than linker_options, so they keep their position
      // among the input files.
      push_comma_pieces (argument, append_linker_piece);
      // The flag is set only when the whole argument is exactly one of these two texts.
      if (strcmp (argument, "-z,lazy") == 0
          || strcmp (argument, "-z,norelro") == 0)
        link_options_given = true;
      return CONSUMED;
    case OPT_Xassembler:
      push_assembler_option (argument, strlen (argument));
      return CONSUMED;
    case OPT_Xpreprocessor:
      push_preprocessor_option (argument, strlen (argument));
      return CONSUMED;
    case OPT_Xlinker:
      // Goes to the input table in command-line position, like the -Wl pieces.
      append_input_file (argument, "*");
      return CONSUMED;
    case OPT_l:
      // Rebuilt as a single word in input order, so each library follows the files named before
      // it.
      append_input_file (join_strings ("-l", argument, nullptr), "*");
      return CONSUMED;
    case OPT_z:
      if (strcmp (argument, "lazy") == 0 || strcmp (argument, "norelro") == 0)
        link_options_given = true;
      return KEEP_SWITCH;
    case OPT_no_pie:
    case OPT_pie:
    case OPT_r:
    case OPT_shared:
      link_options_given = true;
      return KEEP_SWITCH;
    case OPT_static:
      static_given = true;
      return KEEP_SWITCH;
    case OPT_gcodeview:
      append_input_file ("--pdb=", "*");
      return KEEP_SWITCH;
    case OPT_o:
      output_given = true;
      output_name = argument;
      // Stored here with its argument and then consumed, so it is not stored twice.
      store_switch ("-o", 1, &argument, false, true);
      return CONSUMED;
    case OPT_x:
      if (strcmp (argument, "none") == 0)
        current_x_language = nullptr;
      else
        {
          current_x_language = argument;
          // Records how many inputs came before this -x. inputs_at_last_x stays -1 until the first
          // -x that names a language.
          inputs_at_last_x = input_count;
        }
      return CONSUMED;
    case OPT_dumpbase:
      replace_copy (dump_base, argument);
      return KEEP_SWITCH;
    case OPT_dumpbase_ext:
      replace_copy (dump_base_ext, argument);
      return KEEP_SWITCH;
    case OPT_dumpdir:
      replace_copy (dump_dir, argument);
      save_temps_beats_dumpdir = false;
      return KEEP_SWITCH;
    case OPT_save_temps:
      // A plain -save-temps does not replace a mode already chosen, so an earlier -save-temps=cwd
      // or =obj wins.
      if (save_temps_mode == SAVE_TEMPS_NONE)
        save_temps_mode = SAVE_TEMPS_DUMP;
      return KEEP_VALIDATED;
    case OPT_save_temps_:
      handle_save_temps_mode (decoded);
      return KEEP_SWITCH;
    case OPT_specs_:
      append_user_spec_file (argument);
      return KEEP_VALIDATED;
    case OPT_time_:
      if (time_log)
        fclose (time_log);
      // Only the last -time= file stays open, opened for appending. If the open fails, time_log is
      // left null.
      time_log = fopen (argument, "a");
      return CONSUMED;
    case OPT_fcompare_debug:
    case OPT_fcompare_debug_:
      handle_compare_debug (decoded);
      return CONSUMED;
    case OPT_fcompare_debug_second:
      compare_debug_second_given = true;
      return KEEP_SWITCH;
    case OPT_fdiagnostics_color_:
      choose_color_mode (global_diagnostics, (int) decoded->value);
      return KEEP_SWITCH;
    case OPT_fdiagnostics_urls_:
      choose_url_mode (global_diagnostics, (int) decoded->value);
      return KEEP_SWITCH;
    case OPT_fdiagnostics_text_art_charset_:
      set_text_art_charset (global_diagnostics, (int) decoded->value);
      return KEEP_SWITCH;
    case OPT_foffload_:
      handle_foffload (argument);
      return CONSUMED;
    case OPT_foffload_options_:
      check_foffload_options (argument);
      return KEEP_SWITCH;
    case OPT_fuse_ld_ploc:
      linker_suffix = ".ploc";
      return KEEP_SWITCH;
    case OPT_fuse_ld_frell:
      linker_suffix = ".frell";
      return KEEP_SWITCH;
    case OPT_fuse_ld_mold:
      linker_suffix = ".mold";
      return KEEP_SWITCH;
    case OPT_fwpa:
      global_option_settings.flag_wpa_value = "";
      return KEEP_SWITCH;
    case OPT_print_libtav_file_name:
      global_option_settings.opt_print_file_name = "libtav.a";
      return CONSUMED;
    case OPT_dumpversion:
    case OPT_dumpfullversion:
      // print_and_exit never returns, so these cases need no return statement.
      print_and_exit (TAV_VERSION_NUMBER);
    case OPT_dumpmachine:
      print_and_exit (target_machine_name);
    case OPT_dumpspecs:
      dump_spec_list ();
      exit (0);
    case OPT_pipe:
    case OPT_shared_libtav:
    case OPT_static_libtav:
    case OPT_static_libtavfortran:
    case OPT_static_libtavm2:
    case OPT_static_libphobos:
    case OPT_static_libzanth:
    case OPT_static_libxorcxx:
      return KEEP_VALIDATED;
    // Consumed here, so none of these is stored as a switch.
    case OPT_no_canonical_prefixes:
    case OPT__no_sysroot_suffix:
    case OPT_pass_exit_codes:
    case OPT_time:
    case OPT_wrapper:
    case OPT_print_file_name_:
    case OPT_print_prog_name_:
    case OPT_print_multi_directory:
    case OPT_print_multi_lib:
    case OPT_print_multi_os_directory:
    case OPT_print_multiarch:
    case OPT_print_search_dirs:
    case OPT_print_sysroot:
    case OPT_print_sysroot_headers_suffix:
      return CONSUMED;
    default:
      return KEEP_SWITCH;
    }
}

bool
driver_handle_option (option_settings *settings,
                      option_settings *explicit_settings,
                      const parsed_option *decoded, uint32_t language_mask,
                      int kind, location_id location,
                      const option_handler_set *handlers,
                      diagnostics_state *state, void (*extra_hook) (void))
{
  (void) language_mask;
  (void) handlers;
  (void) extra_hook;
  // These checks tie the handler to the global settings and diagnostics, with no kind and no
  // location.
  driver_check (settings == &global_option_settings, __LINE__, __func__);
  driver_check (explicit_settings == &explicit_option_settings, __LINE__,
                __func__);
  driver_check (kind == 0, __LINE__, __func__);
  driver_check (location == 0, __LINE__, __func__);
  driver_check (state == global_diagnostics, __LINE__, __func__);

  // Example: with canonical_count 2, the first word is the option and the single word after it
  // becomes its argument.
  switch_action action = apply_driver_option (decoded);
  if (action != CONSUMED)
    store_switch (decoded->canonical_words[0],
                  (int) decoded->canonical_count - 1,
                  decoded->canonical_words + 1, action == KEEP_VALIDATED,
                  true);
  // Always true. Cases report their own errors, and fatal_error or exit ends the run.
  return true;
}
