/* Applying decoded options to the settings through handler sets, and the
   reports of decoding errors, which decoding itself never makes.  */
#include "options/opts-common.h"

#include <climits>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "options/spellcheck.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/obstack.h"

// Every consistency check in this file goes through here with the fixed "opts-common" tag; each
// caller supplies a number and a function name for the report.
#define opts_common_assert(condition, line, function) \
  check_internal_consistency (condition, "opts-common", line, function)

// Joins CANDIDATES into one space-separated text in a fresh buffer returned through LIST, which
// the caller must free, and returns the candidate closest to TEXT (callers handle a null hint). An
// empty candidate vector fails the check.
const char *
candidates_list_and_hint (const char *text, char **list,
                          const vec<const char *> *candidates)
{
  opts_common_assert (!vec_safe_is_empty (candidates), 1418, __func__);
  // Each candidate adds its length plus one: for n words that covers n-1 separating spaces and the
  // final NUL, so "a" and "bc" need 2 + 3 = 5 bytes for "a bc".
  size_t length = 0;
  for (unsigned i = 0; i < candidates->length (); i++)
    length += strlen ((*candidates)[i]) + 1;
  char *out = static_cast<char *> (malloc_or_exit (length));
  *list = out;
  for (unsigned i = 0; i < candidates->length (); i++)
    {
      if (i)
        *out++ = ' ';
      size_t n = strlen ((*candidates)[i]);
      memcpy (out, (*candidates)[i], n);
      out += n;
    }
  *out = '\0';
  return find_closest_string (text, candidates);
}

static void
report_bad_enum (location_id location, const option_descriptor *row,
                 const char *given_text, const char *argument,
                 uint32_t language_mask)
{
  const option_enum_descriptor *descriptor
    = &option_enum_descriptors[row->enum_index];
  // The error and the following list of valid values are kept together as one report group.
  open_report_group ();
  // A descriptor's own message is a format taking the bad value; the generic one names the whole
  // option as given.
  if (descriptor->unknown_value_message ())
    error_at_loc (location, descriptor->unknown_value_message (), argument);
  else
    error_at_loc (location, "unrecognized argument in option %qs",
                  given_text);
  vec<const char *> *candidates = nullptr;
  // Driver-only values are offered only when the driver class is in the language mask, so
  // compilers never suggest them.
  for (const option_enum_value *v = descriptor->values (); v->text (); v++)
    if (!(v->flags & ENUM_VALUE_DRIVER_ONLY)
        || (language_mask & option_class_driver))
      vec_safe_push (candidates, v->text ());
  char *list;
  const char *hint = candidates_list_and_hint (argument, &list, candidates);
  if (hint)
    inform_at_loc (location,
                   "valid arguments to %qs are: %s; did you mean %qs?",
                   row->text (), list, hint);
  else
    inform_at_loc (location, "valid arguments to %qs are: %s", row->text (),
                   list);
  // The list buffer comes from candidates_list_and_hint and the vector from vec_safe_push; both
  // are released once both messages are out.
  free (list);
  vec_free (candidates);
  close_report_group ();
}

/* One element of an enum-set argument: its text and length (without the
   comma) and the value row it names, or -1.  */
struct enum_set_element
{
  const char *text;
  size_t length;
  // An index into the descriptor's value rows, as returned by lookup_enum_value, or -1 for an
  // empty element or an unknown one.
  int found;
};

static enum_set_element
read_enum_set_element (const option_enum_value *values, const char *p,
                       uint32_t language_mask)
{
  const char *comma = strchr (p, ',');
  enum_set_element e;
  e.text = p;
  // The element runs up to the next comma, or to the end of the text when it is the last.
  e.length = comma ? (size_t) (comma - p) : strlen (p);
  int64_t value;
  // An empty element is reported unknown without a lookup; a length is passed only when a comma
  // ends the element, otherwise 0, as the whole-argument lookup in implied_warning_value does.
  e.found = e.length == 0 ? -1
                          : lookup_enum_value (values, p, comma ? e.length : 0,
                                               &value, language_mask);
  return e;
}

static int
set_number (const option_enum_value *values, const enum_set_element &e)
{
  // Bits 0 and 1 of a value row's flags are ENUM_VALUE_CANONICAL and ENUM_VALUE_DRIVER_ONLY; the
  // bits above hold the set number, so flags 0x9 means set 2, canonical.
  return values[e.found].flags >> 2;
}

/* The first element of SET in ARGUMENT.  */
static enum_set_element
first_of_set (const option_enum_value *values, const char *argument, int set,
              uint32_t language_mask)
{
  // Only called after a later element of SET has been seen, so the scan finds an earlier one
  // before running past the last element; the check asserts a comma follows each element skipped.
  const char *p = argument;
  for (;;)
    {
      enum_set_element e = read_enum_set_element (values, p, language_mask);
      if (e.found >= 0 && set_number (values, e) == set)
        return e;
      p = e.text + e.length;
      opts_common_assert (*p == ',', 0, "report_option_errors");
      p++;
    }
}

static void
report_enum_set_conflict (location_id location, const char *given_text,
                          const enum_set_element &first,
                          const enum_set_element &second)
{
  // The elements point into the full argument and are not NUL-ended, so copies are made for the
  // messages.
  char *first_text = strndup_or_exit (first.text, first.length);
  char *second_text = strndup_or_exit (second.text, second.length);
  error_at_loc (location, "invalid argument in option %qs", given_text);
  // Identical texts mean the same value was repeated; otherwise two different values share one
  // set.
  if (strcmp (first_text, second_text) == 0)
    inform_at_loc (location, "%qs specified multiple times in the same option",
                   first_text);
  else
    inform_at_loc (location,
                   "%qs is mutually exclusive with %qs and cannot be "
                   "specified together",
                   first_text, second_text);
  free (first_text);
  free (second_text);
}

// Walks the comma-separated elements and reports the first problem found, returning true; false
// means every element was known and no set was used twice.
static bool
report_bad_enum_set (location_id location, const option_descriptor *row,
                     const char *given_text, const char *argument,
                     uint32_t language_mask)
{
  const option_enum_value *values
    = option_enum_descriptors[row->enum_index].values ();
  uint64_t used_sets = 0;
  const char *p = argument;
  for (;;)
    {
      enum_set_element e = read_enum_set_element (values, p, language_mask);
      if (e.found < 0)
        {
          // Only the bad element, not the whole argument, is named and matched against the valid
          // values.
          char *element = strndup_or_exit (e.text, e.length);
          report_bad_enum (location, row, given_text, element, language_mask);
          free (element);
          return true;
        }
      // Set conflicts are checked only for rows whose value column is 1; other enum-set rows only
      // need every element to be known.
      if (row->value == 1)
        {
          int set = set_number (values, e);
          // Sets numbered 64 or more get no bit and are never found in conflict.
          uint64_t bit = set < 64 ? 1ULL << set : 0;
          if (used_sets & bit)
            {
              // For "a,b" with a and b both in set 1, the conflict is detected at b and the
              // earlier a is found again by rescanning from the start.
              enum_set_element first
                = first_of_set (values, argument, set, language_mask);
              report_enum_set_conflict (location, given_text, first, e);
              return true;
            }
          used_sets |= bit;
        }
      p = e.text + e.length;
      if (*p != ',')
        return false;
      p++;
    }
}

// Reports the first error present, in the order disabled, missing argument, bad integer, out of
// range, bad enum set, bad enum, and returns true once one is reported; false leaves other bits,
// such as a wrong language, to the caller.
bool
report_option_errors (location_id location, const option_descriptor *row,
                      const char *given_text, const char *argument,
                      int error_bits, uint32_t language_mask)
{
  if (error_bits & OPTION_ERROR_DISABLED)
    {
      error_at_loc (location,
                    "command-line option %qs is not supported by this "
                    "configuration",
                    given_text);
      return true;
    }
  if (error_bits & OPTION_ERROR_MISSING_ARGUMENT)
    {
      if (row->missing_argument_message ())
        error_at_loc (location, row->missing_argument_message (), given_text);
      else
        error_at_loc (location, "missing argument to %qs", given_text);
      return true;
    }
  if (error_bits & OPTION_ERROR_BAD_INTEGER)
    {
      if (row->attributes & option_attr_size_units)
        error_at_loc (location,
                      "argument to %qs should be a non-negative integer "
                      "optionally followed by a size unit",
                      row->text ());
      else
        error_at_loc (location,
                      "argument to %qs should be a non-negative integer",
                      row->text ());
      return true;
    }
  if (error_bits & OPTION_ERROR_OUT_OF_RANGE)
    {
      error_at_loc (location, "argument to %qs is not between %d and %d",
                    row->text (), row->range_min, row->range_max);
      return true;
    }
  // An enum-set error may turn out to have nothing to report, in which case false is passed back.
  if (error_bits & OPTION_ERROR_BAD_ENUM_SET)
    return report_bad_enum_set (location, row, given_text, argument,
                                language_mask);
  if (error_bits & OPTION_ERROR_BAD_ENUM)
    {
      report_bad_enum (location, row, given_text, argument, language_mask);
      return true;
    }
  return false;
}

void
read_cmdline_option (option_settings *settings,
                     option_settings *explicit_settings,
                     const parsed_option *decoded, location_id location,
                     uint32_t language_mask,
                     const option_handler_set *handlers,
                     diagnostics_state *state)
{
  size_t index = decoded->option_index;
  // A row's warning is given whatever else happens to the option.
  if (decoded->warning_message)
    warning_at_loc (location, 0, decoded->warning_message,
                    decoded->given_text);
  if (index == option_index_unknown)
    {
      // The callback decides whether an unknown option is reported now; the message shows the
      // decoded argument.
      if (handlers->unknown_option_callback (decoded))
        error_at_loc (location, "unrecognized command-line option %qs",
                      decoded->argument);
      return;
    }
  if (index == option_index_ignored)
    return;
  if (index == option_index_removed)
    {
      // Only a non-zero value warns, so the negated form of a removed switch is dropped silently.
      if (decoded->value)
        warning_at_loc (location, 0, "switch %qs is no longer supported",
                        decoded->given_text);
      return;
    }
  if (decoded->error_bits)
    {
      // Errors are reported instead of applying the option; any error left unreported must be the
      // wrong-language bit, which goes to its own callback.
      if (report_option_errors (location, &option_table[index],
                                decoded->given_text, decoded->argument,
                                decoded->error_bits, language_mask))
        return;
      opts_common_assert (decoded->error_bits & OPTION_ERROR_WRONG_LANGUAGE,
                          1642, __func__);
      handlers->wrong_language_callback (decoded, language_mask);
      return;
    }
  // A false result from the store and handler run means some handler refused the option.
  if (!run_option_handlers (settings, explicit_settings, decoded,
                            language_mask, 0, location, handlers, false,
                            state))
    error_at_loc (location, "unrecognized command-line option %qs",
                  decoded->given_text);
}

/* Integer-like fields are 64 bits wide for wide rows, else 32.  */
static int64_t
read_field (const void *field, bool wide)
{
  if (wide)
    return *static_cast<const int64_t *> (field);
  // A narrow field holds an int32_t, so write_field truncates 64-bit values to 32 bits there.
  return *static_cast<const int32_t *> (field);
}

static void
write_field (void *field, bool wide, int64_t value)
{
  if (wide)
    *static_cast<int64_t *> (field) = value;
  else
    *static_cast<int32_t *> (field) = (int32_t) value;
}

// Presence only is given for strings and deferred lists (1 when set, 0 when null); enums are read
// through their descriptor and other kinds as the plain integer.
int64_t
option_field_value (option_settings *settings, size_t option_index)
{
  const option_descriptor *row = &option_table[option_index];
  void *field = option_field_address ((int) option_index, settings);
  opts_common_assert (field != nullptr, 0, __func__);
  switch (row->variable_kind)
    {
    case option_var_string:
      return *static_cast<const char **> (field) != nullptr;
    case option_var_enum:
      return option_enum_descriptors[row->enum_index].getter (field);
    case option_var_deferred:
      return *static_cast<deferred_option_list **> (field) != nullptr;
    default:
      return read_field (field, row->attributes & option_attr_wide);
    }
}

void
set_option_field (option_settings *settings, size_t option_index,
                  int64_t value)
{
  const option_descriptor *row = &option_table[option_index];
  void *field = option_field_address ((int) option_index, settings);
  // Strings and deferred lists have no integer form to write, so they are refused here.
  opts_common_assert (field != nullptr
                        && row->variable_kind != option_var_string
                        && row->variable_kind != option_var_deferred,
                      0, __func__);
  if (row->variable_kind == option_var_enum)
    option_enum_descriptors[row->enum_index].setter (field, (int) value);
  else
    write_field (field, row->attributes & option_attr_wide, value);
}

static void
store_integer (const option_descriptor *row, void *field, void *twin,
               int64_t value, location_id location)
{
  bool wide = row->attributes & option_attr_wide;
  // Narrow integer fields reject values above INT_MAX with an error, and neither the field nor the
  // explicit marker is written.
  if (!wide && value > INT_MAX)
    {
      error_at_loc (location, "argument to %qs is bigger than %d", row->text (),
                    INT_MAX);
      return;
    }
  write_field (field, wide, value);
  if (twin)
    write_field (twin, wide, 1);
}

static void
store_deferred (size_t option_index, void *field, void *twin,
                int64_t value, const char *argument)
{
  // The field holds the list as a vector pointer; pushing may move the vector, so the new pointer
  // is written back to the field.
  deferred_option_list *&list = *static_cast<deferred_option_list **> (field);
  vec<deferred_option> *entries = list;
  deferred_option entry = { option_index, argument, (int32_t) value };
  vec_safe_push (entries, entry);
  list = static_cast<deferred_option_list *> (entries);
  // The explicit record receives the same list pointer, so both records share one list.
  if (twin)
    *static_cast<deferred_option_list **> (twin) = list;
}

void
store_option_value (option_settings *settings,
                    option_settings *explicit_settings, size_t option_index,
                    int64_t value, const char *argument, int kind,
                    location_id location, diagnostics_state *state,
                    int64_t mask)
{
  const option_descriptor *row = &option_table[option_index];
  void *field = option_field_address ((int) option_index, settings);
  // Options with no field in the settings are left entirely alone, reclassification included.
  if (!field)
    return;
  if (kind != 0 && state)
    reclassify_option (&state->classification, state, (int) option_index,
                       kind, location);
  // The twin is the same option's field in the explicit record, used to mark what was set by hand.
  void *twin = explicit_settings
                 ? option_field_address ((int) option_index,
                                         explicit_settings)
                 : nullptr;
  bool wide = row->attributes & option_attr_wide;
  switch (row->variable_kind)
    {
    case option_var_integer:
      store_integer (row, field, twin, value, location);
      break;
    case option_var_equals:
      // A non-zero value stores the row's value; a zero (negated) value stores 0, or 1 when the
      // row's value is itself 0, so negation always leaves a value different from the row's.
      write_field (field, wide,
                   value ? row->value : row->value == 0 ? 1 : 0);
      if (twin)
        write_field (twin, wide, 1);
      break;
    case option_var_clear_bits:
    case option_var_set_bits:
      {
        int64_t bits = read_field (field, wide);
        // Setting a set-bits row or negating a clear-bits row turns the row's bits on; otherwise
        // they are turned off. For a clear-bits row with value 0x4, a value of 1 clears bit 2 and
        // 0 sets it.
        if ((value != 0) == (row->variable_kind == option_var_set_bits))
          bits |= row->value;
        else
          bits &= ~row->value;
        write_field (field, wide, bits);
        if (twin)
          write_field (twin, wide, read_field (twin, wide) | row->value);
        break;
      }
    case option_var_size:
      write_field (field, wide, value);
      if (twin)
        write_field (twin, wide, value);
      break;
    case option_var_string:
      *static_cast<const char **> (field) = argument;
      // The empty string, being non-null, marks an explicitly given string option.
      if (twin)
        *static_cast<const char **> (twin) = "";
      break;
    case option_var_enum:
      {
        const option_enum_descriptor *descriptor
          = &option_enum_descriptors[row->enum_index];
        // With a mask only the masked bits are replaced: old 0b1010, mask 0b0011 and value 0b0001
        // give 0b1001.
        if (mask)
          descriptor->setter (field, (int) ((descriptor->getter (field)
                                             & ~(int32_t) mask)
                                            | (int32_t) value));
        else
          descriptor->setter (field, (int) value);
        if (twin)
          descriptor->setter (twin, 1);
        break;
      }
    case option_var_deferred:
      store_deferred (option_index, field, twin, value, argument);
      break;
    }
}

// The value is stored before any handler runs, so handlers see the new setting.
bool
run_option_handlers (option_settings *settings,
                     option_settings *explicit_settings,
                     const parsed_option *decoded, uint32_t language_mask,
                     int kind, location_id location,
                     const option_handler_set *handlers, bool generated,
                     diagnostics_state *state)
{
  size_t index = decoded->option_index;
  const option_descriptor *row = &option_table[index];
  // Generated options do not mark the explicit record, though the handlers still receive it.
  if (option_field_address ((int) index, settings))
    store_option_value (settings, generated ? nullptr : explicit_settings,
                        index, decoded->value, decoded->argument, kind,
                        location, state, decoded->mask);
  // Handlers run in table order, each only when its mask shares a bit with the row's flags; the
  // first one that returns false stops the run.
  for (uint64_t i = 0; i < handlers->entry_count; i++)
    {
      const option_handler_entry *entry = &handlers->entries[i];
      if (!(entry->mask & row->flags))
        continue;
      if (!entry->handler (settings, explicit_settings, decoded,
                           language_mask, kind, location, handlers, state,
                           handlers->extra_hook))
        return false;
    }
  return true;
}

bool
apply_generated_option (option_settings *settings,
                        option_settings *explicit_settings,
                        size_t option_index, const char *argument,
                        int64_t value, uint32_t language_mask, int kind,
                        location_id location,
                        const option_handler_set *handlers, bool generated,
                        diagnostics_state *state)
{
  parsed_option decoded;
  // A generated option is turned into a parsed_option and then goes through the same path as one
  // from the command line.
  generate_option (option_index, argument, value, language_mask, &decoded);
  return run_option_handlers (settings, explicit_settings, &decoded,
                              language_mask, kind, location, handlers,
                              generated, state);
}

/* The value and argument that -Werror= and its relatives give an option
   they also switch on; false after reporting a bad argument.  */
static bool
implied_warning_value (const option_descriptor *row, const char **argument,
                       int64_t *value, location_id location,
                       uint32_t language_mask)
{
  *value = 1;
  // Only integer, size and enum options take their value from the argument; all others are set to
  // 1 and keep the argument unchanged.
  int kind = row->variable_kind;
  if (kind != option_var_integer && kind != option_var_size
      && kind != option_var_enum)
    return true;
  bool joined = row->flags & option_takes_joined;
  // An argument that is absent, or empty where the row does not accept empty text, is an error for
  // joined options; otherwise the option is set to 1 with no argument.
  if (!*argument
      || (**argument == '\0' && !(row->attributes & option_attr_empty_ok)))
    {
      if (joined)
        {
          report_option_errors (location, row, row->text (), nullptr,
                                OPTION_ERROR_MISSING_ARGUMENT, language_mask);
          return false;
        }
      *argument = nullptr;
      return true;
    }
  // Unsigned and wide rows parse the argument as a number; an empty argument reaching here is one
  // the row accepts and gives 0. Other integer rows keep the value 1.
  if (row->attributes & (option_attr_unsigned | option_attr_wide))
    {
      if (**argument == '\0')
        *value = 0;
      else
        {
          int error;
          *value = parse_integer_argument (
            *argument, &error, row->attributes & option_attr_size_units);
          if (error)
            {
              report_option_errors (location, row, row->text (), *argument,
                                    OPTION_ERROR_BAD_INTEGER, language_mask);
              return false;
            }
        }
    }
  if (kind != option_var_enum)
    return true;
  const option_enum_value *values
    = option_enum_descriptors[row->enum_index].values ();
  int64_t found;
  // The lookup is over the whole argument, and a matching value row's value becomes the option's
  // value.
  if (lookup_enum_value (values, *argument, 0, &found, language_mask) < 0)
    {
      report_option_errors (location, row, row->text (), *argument,
                            OPTION_ERROR_BAD_ENUM, language_mask);
      return false;
    }
  *value = found;
  const char *canonical;
  // Where the value has a canonical spelling, that text replaces the one given, so the generated
  // option carries it.
  if (canonical_enum_text (values, &canonical, (int) found, language_mask))
    {
      opts_common_assert (canonical != nullptr, 1994,
                          "control_warning_option");
      *argument = canonical;
    }
  return true;
}

void
control_warning_option (size_t option_index, int kind, const char *argument,
                        bool imply, location_id location,
                        uint32_t language_mask,
                        const option_handler_set *handlers,
                        option_settings *settings,
                        option_settings *explicit_settings,
                        diagnostics_state *state)
{
  const option_descriptor *row = &option_table[option_index];
  // An alias_target of option_index_count means the row is no alias; otherwise the alias is
  // followed one step, and only plain aliases are allowed.
  if (row->alias_target != option_index_count)
    {
      opts_common_assert (!(row->attributes & (option_attr_separate_alias
                                               | option_attr_negative_alias)),
                          1937, __func__);
      if (row->alias_positive_argument ())
        argument = row->alias_positive_argument ();
      option_index = row->alias_target;
    }
  if (option_index == option_index_ignored
      || option_index == option_index_removed)
    return;
  // The diagnostic kind is changed whether or not the option itself is switched on as well.
  if (state)
    reclassify_option (&state->classification, state, (int) option_index,
                       kind, location);
  if (!imply)
    return;
  row = &option_table[option_index];
  int64_t value;
  if (!implied_warning_value (row, &argument, &value, location,
                              language_mask))
    return;
  // Passing false for generated makes the implied setting count as explicit.
  apply_generated_option (settings, explicit_settings, option_index, argument,
                          value, language_mask, kind, location, handlers,
                          false, state);
}

int
option_flag_state (size_t option_index, uint32_t language_mask,
                   option_settings *settings)
{
  const option_descriptor *row = &option_table[option_index];
  // A row tied to languages, none of them in the mask and not common, reads as off.
  if ((row->flags & option_language_mask)
      && !(row->flags & (language_mask | option_class_common)))
    return 0;
  const void *field = option_field_address ((int) option_index, settings);
  // -1 means the state cannot be told: no field, or a kind with no on/off reading.
  if (!field)
    return -1;
  bool wide = row->attributes & option_attr_wide;
  switch (row->variable_kind)
    {
    case option_var_integer:
      {
        int64_t v = read_field (field, wide);
        // Integers give their sign, so 5 reads as 1 and -2 as -1.
        return v > 0 ? 1 : v < 0 ? -1 : 0;
      }
    case option_var_equals:
      return read_field (field, wide) == row->value;
    case option_var_clear_bits:
      // A clear-bits option counts as on only when none of its bits is set.
      return (read_field (field, wide) & row->value) == 0;
    case option_var_set_bits:
      return (read_field (field, wide) & row->value) != 0;
    case option_var_size:
      // A size option is on unless it still holds -1.
      return read_field (field, wide) != -1;
    default:
      return -1;
    }
}

// Fills SNAPSHOT with a pointer and byte count describing the option's current value; false for
// options without a field and for deferred lists.
bool
capture_option_value (option_settings *settings, size_t option_index,
                      option_value_snapshot *snapshot)
{
  const option_descriptor *row = &option_table[option_index];
  void *field = option_field_address ((int) option_index, settings);
  if (!field)
    return false;
  bool wide = row->attributes & option_attr_wide;
  switch (row->variable_kind)
    {
    case option_var_integer:
    case option_var_equals:
    case option_var_size:
      // The snapshot points at the field itself rather than a copy.
      snapshot->data = field;
      snapshot->size = wide ? 8 : 4;
      return true;
    case option_var_clear_bits:
    case option_var_set_bits:
      // Bit options are kept as their on/off state in the snapshot's own byte; the all-ones mask
      // lets any language pass the check in option_flag_state.
      snapshot->state = (unsigned char) option_flag_state (
        option_index, 0xffffffffu, settings);
      snapshot->data = &snapshot->state;
      snapshot->size = 1;
      return true;
    case option_var_string:
      {
        const char *text = *static_cast<const char **> (field);
        // A null string is recorded as the empty string, and the size includes the terminating
        // NUL.
        snapshot->data = text ? text : "";
        snapshot->size = strlen (static_cast<const char *> (snapshot->data))
                         + 1;
        return true;
      }
    case option_var_enum:
      snapshot->data = field;
      // Enum variables take the descriptor's variable_size bytes.
      snapshot->size = option_enum_descriptors[row->enum_index].variable_size;
      return true;
    default:
      return false;
    }
}

// Splits TEXT into the words written between single quotes, ignores everything outside them, and
// appends to O one pointer per word, then a null pointer; COUNT excludes the null.
void
split_quoted_options (const char *text, obstack *o, int *count)
{
  /* The words are made in place inside this copy, which the vector keeps
     pointing into.  */
  char *copy = strdup_or_exit (text);
  char *in = copy;
  char *out = copy;
  int words = 0;
  // Words never grow while being unquoted, so the output can overwrite the copy behind the read
  // position.
  while (*in)
    {
      if (*in != '\'')
        {
          in++;
          continue;
        }
      in++;
      char *start = out;
      obstack_append (o, &start, sizeof start);
      words++;
      for (;;)
        {
          // A quote left open up to the end of the text is fatal.
          if (*in == '\0')
            fatal_error (current_input_location,
                         "malformed %<WEAVER_TAV_OPTIONS%>");
          // Inside a word the sequence '\'' stands for one quote, so 'a'\''b' gives a'b.
          if (in[0] == '\'' && in[1] == '\\' && in[2] == '\'' && in[3] == '\'')
            {
              *out++ = '\'';
              in += 4;
              continue;
            }
          if (*in == '\'')
            {
              in++;
              break;
            }
          *out++ = *in++;
        }
      *out++ = '\0';
    }
  // The null pointer ends the vector for readers that do not use the count.
  char *end = nullptr;
  obstack_append (o, &end, sizeof end);
  *count = words;
}

void
prepend_assembler_words (const char *text, obstack *o)
{
  // The static obstack is set up afresh on each call before the words are split into it.
  static obstack words;
  obstack_setup (&words, 0, 0, chunk_block_get, chunk_block_put);
  int count;
  split_quoted_options (text, &words, &count);
  // Closing the object yields the vector of word pointers built by split_quoted_options.
  char **vector = static_cast<char **> (obstack_close_object (&words));
  for (int i = 0; i < count; i++)
    {
      // Each word goes out as " '-Xassembler' '<word>'"; 15 is the length of the first quoted
      // piece including its spaces.
      obstack_append (o, " '-Xassembler' ", 15);
      obstack_append_byte (o, '\'');
      obstack_append (o, vector[i], strlen (vector[i]));
      obstack_append_byte (o, '\'');
    }
}
