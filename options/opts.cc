/* The common option handler: what each language-independent option does
   beyond the plain store of its value (diagnostics settings, sanitizer
   sets, debug formats, derived settings), then the options it implies.
   Also the target entry of a handler set, settings initialisation and the
   option text that reports can show.  */
#include "options/opts.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include "diagnostics/diagnostic.h"
#include "options/hooks.h"
#include "options/implied-options.h"
#include "options/opt-suggestions.h"
#include "options/option-help.h"
#include "options/opts-common.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/assert-handler.h"
#include "utility/obstack.h"

// Applies the side effects of each language-independent option after its value is stored, and sets
// up option state. common_handle_option runs handle_common_option_step, which first offers the
// option to handle_diagnostics_option and then switches on its index; common_handle_option_auto
// runs only when that step succeeds. Many cases write through set_unless_explicit, which changes a
// field of settings only when the same field of explicit_settings is zero, so one option's implied
// defaults never overwrite a field the user set. Diagnostic choices go into the diagnostics_state
// and everything else into settings. deferred_help_arguments collects --help= arguments, and
// canon_prefix_map_flag holds -fcanon-prefix-map.
vec<const char *> *deferred_help_arguments;
bool canon_prefix_map_flag;

// Passes the given line and function to check_internal_consistency with the fixed tag "opts".
#define opts_assert(condition, line, function) \
  check_internal_consistency (condition, "opts", line, function)

// A field counts as explicit when its slot in explicit_settings, read by the same index as in
// settings, is nonzero.
static bool
explicit_p (option_settings *explicit_settings, size_t index)
{
  return option_field_value (explicit_settings, index) != 0;
}

// If the explicit slot for OPT_funroll_loops is 1, a call with value 0 leaves settings unchanged,
// so the user's own -funroll-loops survives.
static void
set_unless_explicit (option_settings *settings,
                     option_settings *explicit_settings, size_t index,
                     int64_t value)
{
  if (!explicit_p (explicit_settings, index))
    set_option_field (settings, index, value);
}

// Returns a reference to the string-pointer slot at index, so callers can assign a string in
// place. The slot address is cast without any check, so the index must name a field that holds a
// const char *.
static const char *&
text_field (option_settings *settings, size_t index)
{
  return *static_cast<const char **> (
    option_field_address ((int) index, settings));
}

/* No language fixes any of the -ffast-math members in this system.  */
static bool
language_fixed_p (size_t)
{
  return false;
}

// Because language_fixed_p is false for every index, this always writes. Most of the fast-math
// writes go through it.
static void
set_unless_fixed (option_settings *settings, size_t index, int64_t value)
{
  if (!language_fixed_p (index))
    set_option_field (settings, index, value);
}

/* A part's first character never ends it, so a comma right after a
   comma starts the next part.  */
void
split_escaped_comma_list (void **holder, const char *text)
{
  // The list is created on first use. calloc zeroes it, so items starts out null before the first
  // push.
  if (!*holder)
    *holder = calloc_or_exit (1, sizeof (string_list));
  string_list *list = static_cast<string_list *> (*holder);
  // The parts are compacted into a private copy in place. out never passes in, because an escape
  // only drops characters.
  char *copy = strdup_or_exit (text);
  const char *in = copy;
  char *out = copy;
  for (;;)
    {
      char *part = out;
      // A part ends at an unescaped comma, unless that comma would be the part's first character.
      while (*in && (*in != ',' || out == part))
        {
          // A backslash directly before a comma is dropped, and the comma is kept. For example,
          // "a\,b,c" yields "a,b" and "c".
          if (in[0] == '\\' && in[1] == ',')
            in++;
          *out++ = *in++;
        }
      bool end = *in == '\0';
      *out++ = '\0';
      // An empty final part is not pushed. So "a," yields only "a", and an empty text yields
      // nothing. "a,,b" yields "a" and ",b".
      if (!end || *part)
        vec_safe_push (list->items, strdup_or_exit (part));
      if (end)
        break;
      in++;
    }
  // Each pushed part is its own strdup copy, so the working buffer can be freed.
  free (copy);
}

// Writes value into each option of the three groups unless that option is explicit. It is shared
// by the -fauto-profile and -fprofile-use handlers.
void
apply_profile_feedback_defaults (option_settings *settings,
                                 option_settings *explicit_settings,
                                 int64_t value)
{
  static const unsigned first_group[]
    = { OPT_fbranch_probabilities, OPT_fprofile_values, OPT_funroll_loops,
        OPT_fpeel_loops,           OPT_ftracer,         OPT_fvpt,
        OPT_finline_functions,     OPT_fipa_cp };
  static const unsigned second_group[]
    = { OPT_fpredictive_commoning, OPT_fsplit_loops,
        OPT_funswitch_loops,       OPT_fgcse_after_reload,
        OPT_ftree_loop_vectorize,  OPT_ftree_slp_vectorize,
        OPT_fversion_loops_for_strides };
  static const unsigned third_group[]
    = { OPT_ftree_loop_distribute_patterns, OPT_floop_interchange,
        OPT_floop_unroll_and_jam, OPT_ftree_loop_distribution };
  for (unsigned index : first_group)
    set_unless_explicit (settings, explicit_settings, index, value);
  // Only an enabling value turns on ipa-cp-clone and ipa-bit-cp. A value of zero leaves both as
  // they are.
  if (value)
    {
      set_unless_explicit (settings, explicit_settings, OPT_fipa_cp_clone, 1);
      set_unless_explicit (settings, explicit_settings, OPT_fipa_bit_cp, 1);
    }
  for (unsigned index : second_group)
    set_unless_explicit (settings, explicit_settings, index, value);
  // -fvect-cost-model= gets -1 whether value is zero or not, unless it was given explicitly.
  set_unless_explicit (settings, explicit_settings, OPT_fvect_cost_model_,
                       -1);
  for (unsigned index : third_group)
    set_unless_explicit (settings, explicit_settings, index, value);
}

/* --help under a language mask: a section per language, one of the
   options of no language, then one per class.  */
static void
print_help (option_settings *settings, uint32_t language_mask,
            void (*extra_hook) (void))
{
  if (extra_hook)
    extra_hook ();
  // With -v or -Wextra the undocumented class is not excluded, so undocumented options are listed
  // too.
  uint32_t undocumented = (option_field_value (settings, OPT_v)
                           || option_field_value (settings, OPT_Wextra))
                            ? 0
                            : option_undocumented;
  // Each language gets a section that excludes every other language bit and the undocumented
  // class. With three languages, bit 1 gives language 2 and excludes bits 0 and 2.
  for (unsigned bit = 0; bit < option_language_count; bit++)
    {
      uint32_t language = 1u << bit;
      print_specific_help (language,
                           (option_language_mask & ~language) | undocumented,
                           0, settings, language_mask);
    }
  print_specific_help (0, undocumented, option_language_mask, settings,
                       language_mask);
  static const uint32_t sections[]
    = { option_class_params, option_class_warnings, option_class_optimizers,
        option_class_target, option_class_common };
  for (uint32_t section : sections)
    print_specific_help (section, undocumented, 0, settings, language_mask);
  // Sets exit_after_options, as --help= and --version also do.
  settings->exit_after_options = 1;
}

// Runs the optional hook and then lists only the target class, with nothing excluded.
static void
print_target_help (option_settings *settings, uint32_t language_mask,
                   void (*extra_hook) (void))
{
  if (extra_hook)
    extra_hook ();
  print_specific_help (option_class_target, 0, 0, settings, language_mask);
  settings->exit_after_options = 1;
}

// Turns -Werror=NAME into a lookup of "W" followed by NAME. For example, -Werror=unused looks up
// "Wunused".
static void
handle_werror_equals (option_settings *settings,
                      option_settings *explicit_settings,
                      const parsed_option *decoded, uint32_t language_mask,
                      location_id location,
                      const option_handler_set *handlers,
                      diagnostics_state *state)
{
  const char *argument = decoded->argument;
  // The "no-" prefix is used only in the messages, so they echo -Wno-error= when value is zero.
  const char *negative = decoded->value ? "" : "no-";
  char *built = join_strings ("W", argument, (const char *) nullptr);
  size_t index = lookup_option_text (built, language_mask);
  // Any index at or beyond option_index_count means the lookup failed. The error then offers the
  // suggester's closest match when it has one.
  if (index >= option_index_count)
    {
      option_suggester suggester;
      const char *hint = suggest_option (&suggester, built);
      if (hint)
        error_at_loc (location,
                      "%<-W%serror=%s%>: no option %<-%s%>; did you mean "
                      "%<-%s%>?",
                      negative, argument, built, hint);
      else
        error_at_loc (location, "%<-W%serror=%s%>: no option %<-%s%>",
                      negative, argument, built);
    }
  else if (!(option_table[index].flags & option_class_warnings))
    error_at_loc (location,
                  "%<-Werror=%s%>: %<-%s%> is not an option that controls "
                  "warnings",
                  argument, built);
  else
    {
      const option_descriptor *row = &option_table[index];
      // For an option that takes a joined argument, that argument is read from built, starting
      // after the option's text length.
      const char *joined = (row->flags & option_takes_joined)
                             ? built + row->text_length
                             : nullptr;
      // Raises the warning with kind 4 for -Werror= and kind 6 for -Wno-error=.
      control_warning_option (index, decoded->value ? 4 : 6, joined, true,
                              location, language_mask, handlers, settings,
                              explicit_settings, state);
    }
  free (built);
}

// Only the negative form is accepted. -Wattributes=foo is an error, while -Wno-attributes=foo is
// split into no_attributes_list.
static void
handle_no_attributes (option_settings *settings, const parsed_option *decoded,
                      location_id location)
{
  const char *argument = decoded->argument;
  if (decoded->value)
    {
      error_at_loc (location, "arguments ignored for %<-Wattributes=%>; use "
                              "%<-Wno-attributes=%> instead");
      return;
    }
  size_t length = strlen (argument);
  // A trailing comma is rejected before splitting. For example, "a::b," reports an error and adds
  // nothing to the list.
  if (length && argument[length - 1] == ',')
    {
      error_at_loc (location, "trailing %<,%> in arguments for "
                              "%<-Wno-attributes=%>");
      return;
    }
  split_escaped_comma_list (&settings->no_attributes_list, argument);
}

// Restores the default SIGABRT action and raises the core-file soft limit to the hard limit, so an
// abort can leave a core file. If getrlimit or setrlimit fails, the error is fatal and %m gives
// the errno text.
static void
abort_on_error_setup (diagnostics_state *state)
{
  signal (SIGABRT, SIG_DFL);
  rlimit limit;
  if (getrlimit (RLIMIT_CORE, &limit) != 0)
    fatal_error (current_input_location,
                 "getting core file size maximum limit: %m");
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit (RLIMIT_CORE, &limit) != 0)
    fatal_error (current_input_location,
                 "setting core file size limit to maximum: %m");
  state->abort_on_error = true;
}

static void
handle_d_letters (option_settings *settings, const char *letters,
                  diagnostics_state *state)
{
  // Each letter is handled on its own. -dAp sets d_letter_A and d_letter_p, and an unknown letter
  // only warns, so the letters after it still take effect.
  for (const char *p = letters; *p; p++)
    switch (*p)
      {
      case 'A':
        settings->d_letter_A = 1;
        break;
      // These letters are accepted but change nothing here.
      case 'D':
      case 'I':
      case 'M':
      case 'N':
      case 'U':
        break;
      case 'H':
        abort_on_error_setup (state);
        break;
      // P also implies p.
      case 'P':
        settings->d_letter_P = 1;
        settings->d_letter_p = 1;
        break;
      case 'p':
        settings->d_letter_p = 1;
        break;
      case 'x':
        settings->d_letter_x = 1;
        break;
      case 'a':
        settings->d_letter_a = 1;
        break;
      default:
        warning_here (0, "unrecognized tav debugging option: %c", *p);
        break;
      }
}

// Only versions 2 to 5 are stored. Any other version is an error and leaves the stored -gdwarf-
// value unchanged. set_debug_level runs for DWARF with an empty level string in both cases.
static void
handle_dwarf_version (option_settings *settings,
                      option_settings *explicit_settings, int64_t value,
                      location_id location)
{
  if (value < 2 || value > 5)
    error_at_loc (location, "dwarf version %wu is not supported",
                  (uint64_t) value);
  else
    set_option_field (settings, OPT_gdwarf_, value);
  set_debug_level (DEBUG_FORMAT_DWARF2, "", settings, explicit_settings,
                   location);
}

static void
handle_sanitize (option_settings *settings,
                 option_settings *explicit_settings,
                 const parsed_option *decoded, location_id location)
{
  static const unsigned kernel_address_params[]
    = { OPT__param_asan_instrumentation_with_call_threshold_,
        OPT__param_asan_globals_, OPT__param_asan_stack_,
        OPT__param_asan_instrument_allocas_,
        OPT__param_asan_use_after_return_ };
  static const unsigned kernel_hwaddress_params[]
    = { OPT__param_hwasan_instrument_stack_,
        OPT__param_hwasan_random_frame_tag_,
        OPT__param_hwasan_instrument_allocas_ };
  // Marks the sanitizer set as explicit, then merges the listed sanitizers into the current set,
  // adding or removing them according to value.
  explicit_settings->sanitize_flags = 1;
  settings->sanitize_flags = parse_sanitizer_list (
    decoded->argument, location, OPT_fsanitize_, settings->sanitize_flags,
    decoded->value, true);
  // Kernel-address sanitizing sets each listed asan parameter to zero unless the user gave it.
  if (settings->sanitize_flags & SANITIZE_KERNEL_ADDRESS)
    for (unsigned index : kernel_address_params)
      set_unless_explicit (settings, explicit_settings, index, 0);
  if (settings->sanitize_flags & SANITIZE_KERNEL_HWADDRESS_ONLY)
    for (unsigned index : kernel_hwaddress_params)
      set_unless_explicit (settings, explicit_settings, index, 0);
}

// When enabled, sets the four unsafe-math parts as handle_unsafe_math does, with finite-math-only
// on and math-errno off. The four extra settings are written only when value is nonzero.
// -fno-fast-math sets trapping-math, signed-zeros and math-errno to 1 and leaves excess precision,
// signaling-nans, rounding-math and cx-limited-range untouched.
static void
handle_fast_math (option_settings *settings, int64_t value)
{
  if (!language_fixed_p (OPT_funsafe_math_optimizations))
    {
      set_option_field (settings, OPT_funsafe_math_optimizations, value);
      set_unless_fixed (settings, OPT_ftrapping_math, !value);
      set_unless_fixed (settings, OPT_fsigned_zeros, !value);
      set_unless_fixed (settings, OPT_fassociative_math, value);
      set_unless_fixed (settings, OPT_freciprocal_math, value);
    }
  set_unless_fixed (settings, OPT_ffinite_math_only, value);
  set_unless_fixed (settings, OPT_fmath_errno, !value);
  if (value)
    {
      set_unless_fixed (settings, OPT_fexcess_precision_, 1);
      set_unless_fixed (settings, OPT_fsignaling_nans, 0);
      set_unless_fixed (settings, OPT_frounding_math, 0);
      set_unless_fixed (settings, OPT_fcx_limited_range, 1);
    }
}

// Sets the four parts of -funsafe-math-optimizations, whose own field is already stored. Enabling
// it turns trapping-math and signed-zeros off and associative-math and reciprocal-math on.
static void
handle_unsafe_math (option_settings *settings, int64_t value)
{
  set_unless_fixed (settings, OPT_ftrapping_math, !value);
  set_unless_fixed (settings, OPT_fsigned_zeros, !value);
  set_unless_fixed (settings, OPT_fassociative_math, value);
  set_unless_fixed (settings, OPT_freciprocal_math, value);
}

/* False for a word other than "su" and "da"; earlier words keep their
   effect.  */
static bool
handle_callgraph_info (option_settings *settings, const char *argument)
{
  char *copy = strdup_or_exit (argument);
  bool known = true;
  // Splits a copy at commas and applies each word in turn. "su,da" ORs 2 and then 4 into the field
  // and sets stack_usage_wanted. With "su,x,da", su is applied, x stops the loop, da is never
  // read, and the result is false.
  for (char *word = copy; known;)
    {
      char *comma = strchr (word, ',');
      if (comma)
        *comma = '\0';
      if (strcmp (word, "su") == 0)
        {
          settings->stack_usage_wanted = 1;
          set_option_field (settings, OPT_fcallgraph_info,
                            option_field_value (settings, OPT_fcallgraph_info)
                              | 2);
        }
      else if (strcmp (word, "da") == 0)
        set_option_field (settings, OPT_fcallgraph_info,
                          option_field_value (settings, OPT_fcallgraph_info)
                            | 4);
      else
        known = false;
      if (!comma)
        break;
      word = comma + 1;
    }
  free (copy);
  return known;
}

static void
handle_stack_check (option_settings *settings, const char *argument)
{
  // "generic" and "specific" both store 1. An unknown word only warns and leaves stack_check
  // unchanged.
  if (strcmp (argument, "no") == 0)
    settings->stack_check = 0;
  else if (strcmp (argument, "generic") == 0
           || strcmp (argument, "specific") == 0)
    settings->stack_check = 1;
  else
    warning_here (0, "unknown stack check parameter %qs", argument);
}

static void
handle_profile_use (option_settings *settings,
                    option_settings *explicit_settings, int64_t value)
{
  apply_profile_feedback_defaults (settings, explicit_settings, value);
  set_unless_explicit (settings, explicit_settings,
                       OPT_fprofile_reorder_functions, value);
  // This runs after the defaults, so fvpt may already be the newly implied value. With nothing
  // explicit, -fprofile-use turns fvpt on and therefore turns speculative devirtualization off.
  if (option_field_value (settings, OPT_fvpt)
      && !explicit_p (explicit_settings, OPT_fdevirtualize_speculatively))
    set_option_field (settings, OPT_fdevirtualize_speculatively, 0);
}

static void
handle_profile_generate (option_settings *settings,
                         option_settings *explicit_settings, int64_t value)
{
  // These four options follow value unless they are explicit. -fno-profile-generate clears them in
  // the same way.
  static const unsigned implied[] = { OPT_fprofile_arcs, OPT_fprofile_values,
                                      OPT_finline_functions, OPT_fipa_bit_cp };
  for (unsigned index : implied)
    set_unless_explicit (settings, explicit_settings, index, value);
}

// Passes check_align_argument two things: the int field of the -falign-X flag and the string slot
// of its -falign-X= form.
static void
handle_align (option_settings *settings, size_t flag_index,
              size_t text_index, const char *name, const char *argument,
              location_id location)
{
  check_align_argument (
    location, argument, name,
    static_cast<int *> (option_field_address ((int) flag_index, settings)),
    &text_field (settings, text_index));
}

/* The diagnostics settings that the options write as plain members.  */
static bool
handle_diagnostics_option (size_t index, int64_t value,
                           option_settings *settings,
                           diagnostics_state *state)
{
  // A true result means the option is fully handled here, and the step goes no further.
  bool on = value != 0;
  switch (index)
    {
    case OPT_Werror:
      state->warnings_are_errors = on;
      return true;
    case OPT_Wfatal_errors:
      state->fatal_errors = on;
      return true;
    case OPT_Wsystem_headers:
      state->warn_system_headers = on;
      return true;
    // -w inhibits warnings whatever its value.
    case OPT_w:
      state->inhibit_warnings = true;
      return true;
    case OPT_fdiagnostics_color_:
      choose_color_mode (state, (int) value);
      return true;
    case OPT_fdiagnostics_urls_:
      choose_url_mode (state, (int) value);
      return true;
    case OPT_fdiagnostics_text_art_charset_:
      set_text_art_charset (state, (int) value);
      return true;
    case OPT_fdiagnostics_format_:
      {
        // The output name uses -dumpbase when it is set, and the main input's base name otherwise.
        // JSON formatting is read as it stands at this point.
        const char *base = text_field (settings, OPT_dumpbase);
        diagnostic_output_format_init (
          state, base ? base : settings->main_input_base_name, (int) value,
          option_field_value (settings, OPT_fdiagnostics_json_formatting)
            != 0);
        return true;
      }
    case OPT_fdiagnostics_column_origin_:
      state->column_origin = (int) value;
      return true;
    case OPT_fdiagnostics_column_unit_:
      state->column_unit = (int) value;
      return true;
    case OPT_fdiagnostics_escape_format_:
      state->escape_format = (int) value;
      return true;
    case OPT_fdiagnostics_minimum_margin_width_:
      state->caret.min_margin_width = (int) value;
      return true;
    case OPT_fdiagnostics_parseable_fixits:
      state->extra_output = on ? 1 : 0;
      return true;
    case OPT_fdiagnostics_path_format_:
      state->path_format = (int) value;
      return true;
    case OPT_fdiagnostics_show_caret:
      state->caret.show_caret = on;
      return true;
    case OPT_fdiagnostics_show_cwe:
      state->show_cwe = on;
      return true;
    case OPT_fdiagnostics_show_labels:
      state->caret.show_labels = on;
      return true;
    case OPT_fdiagnostics_show_line_numbers:
      state->caret.show_line_numbers = on;
      return true;
    case OPT_fdiagnostics_show_location_:
      state->formatter->prefixing_rule = (int) value;
      return true;
    case OPT_fdiagnostics_show_option:
      state->show_option = on;
      return true;
    case OPT_fdiagnostics_show_path_depths:
      state->show_path_depths = on;
      return true;
    case OPT_fdiagnostics_show_rules:
      state->show_rules = on;
      return true;
    case OPT_fmax_errors_:
      state->max_errors = (int) value;
      return true;
    case OPT_fmessage_length_:
      // The message length sets both the line cutoff and the caret width.
      pp_set_line_cutoff (state->formatter, (int) value);
      choose_caret_width (state, (int) value);
      return true;
    case OPT_freport_bug:
      state->report_bug = on;
      return true;
    case OPT_fshow_column:
      state->show_column = on;
      return true;
    case OPT_ftabstop_:
      // A tab stop outside 1 to 100 is ignored but still counts as handled.
      if (value >= 1 && value <= 100)
        state->tab_stop = (int) value;
      return true;
    default:
      return false;
    }
}

/* Options whose value, stored already, is all there is to them.  */
static bool
no_effect_option_p (size_t index)
{
  static const unsigned rows[] = {
    OPT__completion_, OPT_gcodeview, OPT_gz, OPT_gz_, OPT_O, OPT_Ofast,
    OPT_Og, OPT_Os, OPT_Oz, OPT_fasan_shadow_offset_, OPT_fcall_saved_,
    OPT_fcall_used_, OPT_fdbg_cnt_, OPT_fdebug_prefix_map_, OPT_fdump_,
    OPT_ffile_prefix_map_, OPT_ffixed_, OPT_fmultiflags,
    OPT_foffload_options_, OPT_fopt_info, OPT_fopt_info_, OPT_fplugin_arg_,
    OPT_fplugin_, OPT_fprofile_prefix_map_, OPT_frandom_seed_,
    OPT_fsched_verbose_, OPT_fstack_limit_register_,
    OPT_fstack_limit_symbol_, OPT_ftree_vectorize, OPT_fuse_ld_ploc,
    OPT_fuse_ld_frell, OPT_fuse_ld_lld, OPT_fuse_ld_mold,
    OPT_fuse_linker_plugin,
    /* Driver options of the common class that no rule names; the driver
       acts on them, and a driver run must not stop on them here.  */
    OPT_foffload_, OPT_gant, OPT_gen_decls,
    /* Statistics requests of the compiler proper, with no variable here.  */
    OPT_tree_stats, OPT_type_stats,
  };
  // A linear scan of the fixed list.
  for (unsigned row : rows)
    if (index == row)
      return true;
  return false;
}

/* The option's own step; false when the option is to be reported as
   unrecognised.  */
static bool
handle_common_option_step (option_settings *settings,
                           option_settings *explicit_settings,
                           const parsed_option *decoded,
                           uint32_t language_mask, location_id location,
                           const option_handler_set *handlers,
                           diagnostics_state *state,
                           void (*extra_hook) (void))
{
  size_t index = decoded->option_index;
  const char *argument = decoded->argument;
  int64_t value = decoded->value;
  // When the mask is exactly the driver class, the help, version, -Werror= and -Wattributes=
  // actions are skipped.
  bool driver_mask = language_mask == option_class_driver;

  if (handle_diagnostics_option (index, value, settings, state))
    return true;
  switch (index)
    {
    case OPT__help:
      if (!driver_mask)
        print_help (settings, language_mask, extra_hook);
      return true;
    case OPT__help_:
      // Only the pointer is kept, not a copy, and the help is deferred until later.
      vec_safe_push (deferred_help_arguments, argument);
      settings->exit_after_options = 1;
      return true;
    case OPT__target_help:
      if (!driver_mask)
        print_target_help (settings, language_mask, extra_hook);
      return true;
    case OPT__version:
      if (!driver_mask)
        settings->exit_after_options = 1;
      return true;
    case OPT_Werror_:
      if (!driver_mask)
        handle_werror_equals (settings, explicit_settings, decoded,
                              language_mask, location, handlers, state);
      return true;
    case OPT_pedantic_errors:
      // Sets pedantic_errors and raises -Wpedantic with kind 4, passing on whether the option is
      // on.
      state->pedantic_errors = true;
      control_warning_option (OPT_Wpedantic, 4, nullptr, value != 0,
                              location, language_mask, handlers, settings,
                              explicit_settings, state);
      return true;
    case OPT_Wattributes_:
      if (!driver_mask)
        handle_no_attributes (settings, decoded, location);
      return true;
    case OPT_Wstrict_aliasing:
      // The value must be 0 or 1. -Wstrict-aliasing stores level 3 and -Wno-strict-aliasing stores
      // 0.
      opts_assert (value <= 1, 3380, "set_Wstrict_aliasing");
      set_option_field (settings, OPT_Wstrict_aliasing_, value == 1 ? 3 : 0);
      return true;
    case OPT_Wstrict_overflow:
      set_option_field (settings, OPT_Wstrict_overflow_, value ? 2 : 0);
      return true;
    case OPT_Wstack_usage_:
      // A stack-usage limit of -1 turns stack_usage_wanted off, and any other value turns it on.
      settings->stack_usage_wanted = value != -1;
      return true;
    case OPT_d:
      handle_d_letters (settings, argument, state);
      return true;
    case OPT_g:
    case OPT_gqiv:
      // A missing argument is passed as an empty level string.
      set_debug_level (DEBUG_FORMAT_NONE, argument ? argument : "", settings,
                       explicit_settings, location);
      return true;
    case OPT_gvms:
      set_debug_level (DEBUG_FORMAT_VMS, argument ? argument : "", settings,
                       explicit_settings, location);
      return true;
    case OPT_gbtf:
      set_debug_level (DEBUG_FORMAT_BTF, argument ? argument : "", settings,
                       explicit_settings, location);
      // BTF raises the debug level to at least 2.
      if (settings->debug_level <= 1)
        settings->debug_level = 2;
      return true;
    case OPT_gctf:
      set_debug_level (DEBUG_FORMAT_CTF, argument ? argument : "", settings,
                       explicit_settings, location);
      // CTF raises the level to 2 only when ctf_level is positive.
      if (settings->debug_level <= 1 && settings->ctf_level > 0)
        settings->debug_level = 2;
      return true;
    case OPT_gdwarf:
      // A joined text such as -gdwarf4 is rejected as ambiguous. Plain -gdwarf reapplies the
      // stored -gdwarf- value.
      if (argument && *argument)
        {
          error_at_loc (location,
                        "%<-gdwarf%s%> is ambiguous; use %<-gdwarf-%s%> for "
                        "DWARF version or %<-gdwarf%> %<-g%s%> for debug "
                        "level",
                        argument, argument, argument);
          return true;
        }
      handle_dwarf_version (settings, explicit_settings,
                            option_field_value (settings, OPT_gdwarf_),
                            location);
      return true;
    case OPT_gdwarf_:
      handle_dwarf_version (settings, explicit_settings, value, location);
      return true;
    case OPT_fsanitize_:
      handle_sanitize (settings, explicit_settings, decoded, location);
      return true;
    case OPT_fsanitize_recover_:
      settings->sanitize_recover_flags = parse_sanitizer_list (
        argument, location, index, settings->sanitize_recover_flags, value,
        true);
      return true;
    case OPT_fsanitize_trap_:
      settings->sanitize_trap_flags = parse_sanitizer_list (
        argument, location, index, settings->sanitize_trap_flags, value,
        true);
      return true;
    case OPT_fsanitize_recover:
      if (value)
        settings->sanitize_recover_flags |= 0x3fff6e0;
      else
        settings->sanitize_recover_flags &= 0xfc00001f;
      return true;
    case OPT_fsanitize_trap:
      if (value)
        settings->sanitize_trap_flags |= 0x3ffffe0;
      else
        settings->sanitize_trap_flags &= 0xfc00001f;
      return true;
    case OPT_fsanitize_address_use_after_scope:
      set_option_field (settings, index, value);
      return true;
    case OPT_ffast_math:
      handle_fast_math (settings, value);
      return true;
    case OPT_funsafe_math_optimizations:
      handle_unsafe_math (settings, value);
      return true;
    case OPT_fstrict_overflow:
      // -fno-strict-overflow sets wrapv and wrapv-pointer and clears trapv. -fstrict-overflow
      // clears both wrap flags.
      set_option_field (settings, OPT_fwrapv, !value);
      set_option_field (settings, OPT_fwrapv_pointer, !value);
      if (!value)
        set_option_field (settings, OPT_ftrapv, 0);
      return true;
    case OPT_ftrapv:
      // -ftrapv and -fwrapv exclude each other. Enabling one clears the other, so the last one
      // enabled wins.
      if (value)
        set_option_field (settings, OPT_fwrapv, 0);
      return true;
    case OPT_fwrapv:
      if (value)
        set_option_field (settings, OPT_ftrapv, 0);
      return true;
    case OPT_fipa_icf:
      // -fipa-icf sets both its function and variable parts to the same value.
      set_option_field (settings, OPT_fipa_icf_functions, value);
      set_option_field (settings, OPT_fipa_icf_variables, value);
      return true;
    case OPT_finline_limit_:
      // -finline-limit=600 gives each inline-size parameter 300, unless that parameter was
      // explicit.
      set_unless_explicit (settings, explicit_settings,
                           OPT__param_max_inline_insns_single_, value / 2);
      set_unless_explicit (settings, explicit_settings,
                           OPT__param_max_inline_insns_auto_, value / 2);
      return true;
    case OPT_fpack_struct_:
      // Only 1, 2, 4, 8 and 16 are stored. Any other value is an error and leaves
      // pack_struct_alignment unchanged.
      if (value != 1 && value != 2 && value != 4 && value != 8 && value != 16)
        error_at_loc (location,
                      "structure alignment must be a small power of two, "
                      "not %wu",
                      (uint64_t) value);
      else
        settings->pack_struct_alignment = (int) value;
      return true;
    case OPT_fsched_stalled_insns_:
      // A value of 0 is stored as -1, and any other value is stored as given.
      set_option_field (settings, OPT_fsched_stalled_insns,
                        value == 0 ? -1 : value);
      return true;
    case OPT_fsched_stalled_insns_dep_:
      set_option_field (settings, OPT_fsched_stalled_insns_dep, value);
      return true;
    case OPT_fstack_check_:
      handle_stack_check (settings, argument);
      return true;
    case OPT_fstack_usage:
      set_option_field (settings, index, value);
      settings->stack_usage_wanted = value != 0;
      return true;
    case OPT_fcallgraph_info:
      // The bare form stores 1. The -fcallgraph-info= form instead ORs its bits into the existing
      // value.
      set_option_field (settings, index, 1);
      return true;
    case OPT_fcallgraph_info_:
      // An unknown word makes the step fail, so the option is reported as unrecognised.
      return handle_callgraph_info (settings, argument);
    case OPT_fzero_call_used_regs_:
      settings->zero_call_used_regs = parse_zero_call_used_regs (argument);
      return true;
    case OPT_falign_functions_:
      handle_align (settings, OPT_falign_functions, index, "functions",
                    argument, location);
      return true;
    case OPT_falign_jumps_:
      handle_align (settings, OPT_falign_jumps, index, "jumps", argument,
                    location);
      return true;
    case OPT_falign_labels_:
      handle_align (settings, OPT_falign_labels, index, "labels", argument,
                    location);
      return true;
    case OPT_falign_loops_:
      handle_align (settings, OPT_falign_loops, index, "loops", argument,
                    location);
      return true;
    case OPT_fpatchable_function_entry_:
      {
        uint64_t first, second;
        parse_patch_area (argument, true, &first, &second);
        return true;
      }
    case OPT_flto:
      text_field (settings, OPT_flto_) = value ? "" : nullptr;
      return true;
    case OPT_flto_:
      // none, jobserver and auto are accepted, as is any text whose atoi is nonzero, such as "8".
      // Anything else is an error.
      if (strcmp (argument, "none") != 0 && strcmp (argument, "jobserver") != 0
          && strcmp (argument, "auto") != 0 && atoi (argument) == 0)
        error_at_loc (location,
                      "unrecognized argument to %<-flto=%> option: %qs",
                      argument);
      return true;
    case OPT_foffload_abi_:
      // This option always reports an error here.
      error_at_loc (location, "%<-foffload-abi%> option can be specified "
                              "only for offload compiler");
      return true;
    case OPT_fauto_profile_:
      // Keeps a copy of the path, turns on -fauto-profile and forces value to 1, then falls
      // through so the shared profile defaults apply.
      text_field (settings, index) = strdup_or_exit (argument);
      set_option_field (settings, OPT_fauto_profile, 1);
      value = 1;
      [[fallthrough]];
    case OPT_fauto_profile:
      apply_profile_feedback_defaults (settings, explicit_settings, value);
      set_unless_explicit (settings, explicit_settings,
                           OPT_fprofile_correction, value);
      return true;
    case OPT_fprofile_use_:
      // The -fprofile-use= argument is stored as the profile directory before falling through with
      // value 1.
      text_field (settings, OPT_fprofile_dir_) = strdup_or_exit (argument);
      set_option_field (settings, OPT_fprofile_use, 1);
      value = 1;
      [[fallthrough]];
    case OPT_fprofile_use:
      handle_profile_use (settings, explicit_settings, value);
      return true;
    case OPT_fprofile_generate_:
      // The path goes to the profile directory, and the profile-generate defaults apply with value
      // 1.
      text_field (settings, OPT_fprofile_dir_) = strdup_or_exit (argument);
      value = 1;
      [[fallthrough]];
    case OPT_fprofile_generate:
      handle_profile_generate (settings, explicit_settings, value);
      return true;
    case OPT_fprofile_info_section:
      // Without an argument, a fixed section name is stored.
      text_field (settings, OPT_fprofile_info_section_) = ".tavcov_info";
      return true;
    case OPT_finstrument_functions_exclude_file_list_:
      split_escaped_comma_list (&settings->exclude_file_list, argument);
      return true;
    case OPT_finstrument_functions_exclude_function_list_:
      split_escaped_comma_list (&settings->exclude_function_list, argument);
      return true;
    case OPT_aux_info:
      settings->aux_info_wanted = 1;
      return true;
    case OPT_fcanon_prefix_map:
      canon_prefix_map_flag = value != 0;
      return true;
    case OPT_frandom_seed:
    case OPT_fstack_limit:
      // Only the negative forms, with value zero, are accepted. The positive forms are reported as
      // unrecognised.
      return value == 0;
    default:
      // Every other option must either be on the no-effect list or have a field in settings;
      // otherwise the assertion fails.
      opts_assert (no_effect_option_p (index)
                     || option_field_address ((int) index, settings),
                   3362, "common_handle_option");
      return true;
    }
}

// Asserts at most two canonical option words. The implied options run only when the option's own
// step succeeds, and a failed step returns false.
bool
common_handle_option (option_settings *settings,
                      option_settings *explicit_settings,
                      const parsed_option *decoded, uint32_t language_mask,
                      int kind, location_id location,
                      const option_handler_set *handlers,
                      diagnostics_state *state, void (*extra_hook) (void))
{
  opts_assert (decoded->canonical_count <= 2, 2682, __func__);
  if (!handle_common_option_step (settings, explicit_settings, decoded,
                                  language_mask, location, handlers, state,
                                  extra_hook))
    return false;
  common_handle_option_auto (settings, explicit_settings, decoded,
                             language_mask, kind, location, handlers, state);
  return true;
}

// Asserts that the state is the global diagnostics state and that kind is 0, then hands the option
// to the target's handler hook. The unnamed parameters are ignored.
bool
target_handle_option (option_settings *settings,
                      option_settings *explicit_settings,
                      const parsed_option *decoded, uint32_t, int kind,
                      location_id location, const option_handler_set *,
                      diagnostics_state *state, void (*) (void))
{
  opts_assert (state == global_diagnostics, 363, __func__);
  opts_assert (kind == 0, 364, __func__);
  return target_option_hooks.option_handler (settings, explicit_settings,
                                             decoded, location);
}

void
init_options_struct (option_settings *settings,
                     option_settings *explicit_settings)
{
  // Requires option_obstack to have a chunk already. It then copies the settings image and zeroes
  // explicit_settings when one is given.
  opts_assert (option_obstack.chunk != nullptr, 428, __func__);
  *settings = option_settings_image;
  if (explicit_settings)
    memset ((void *) explicit_settings, 0, sizeof *explicit_settings);
  // Sets short-enums to 2, signed-char to 0, and the target flags and unwind tables from the
  // target hooks.
  set_option_field (settings, OPT_fshort_enums, 2);
  set_option_field (settings, OPT_fsigned_char, 0);
  settings->target_flags = (int) target_option_hooks.default_target_flags;
  set_option_field (settings, OPT_funwind_tables,
                    target_option_hooks.unwind_tables_default);
  // The target's init runs last, so any field it writes overrides the defaults set above.
  target_option_hooks.settings_init (settings);
}

char *
diagnostic_option_text (diagnostics_state *state, int option_index,
                        int raised_kind, int final_kind)
{
  // Raised kinds 6 and 11 are treated alike here. Each non-null result is a fresh heap string.
  bool raised_warning = raised_kind == 6 || raised_kind == 11;
  // With no option index, "-Werror" is returned only when warnings are errors and either kind
  // matches. Otherwise the result is null.
  if (option_index == 0)
    {
      if ((raised_warning || final_kind == 6) && state->warnings_are_errors)
        return strdup_or_exit ("-Werror");
      return nullptr;
    }
  const char *text = option_table[option_index].text ();
  // A warning kept at final kind 4 is shown with its -Werror= form: the option's text minus its
  // first two characters. For example, "-Wunused" becomes "-Werror=unused".
  if (raised_warning && final_kind == 4)
    return join_strings ("-Werror=", text + 2, (const char *) nullptr);
  return strdup_or_exit (text);
}
