/* Decoding of command-line words into parsed options: the option word and
   its argument words, prefix rules, aliases, integer and enum arguments,
   canonical spellings, and the pruning of options that later ones cancel.
   Nothing here reports; problems become error bits of the records.  */
#include "options/decode.h"

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "options/option-table.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"
#include "utility/obstack.h"

// The single obstack on which option_text_concat, lower_case_copy and given_text_of build their
// texts. prepare_option_obstack must set it up before any decoding that builds text. Each text is
// closed as its own object, so a pointer returned earlier stays valid while later texts are built.
obstack option_obstack;

// The line numbers are fixed labels passed explicitly rather than __LINE__, so a failed check
// names the same spot even after the code moves.
#define option_assert(condition, line, function) \
  check_internal_consistency (condition, "opts-common", line, function)

void
prepare_option_obstack (void)
{
  // Must run before decode_argument_vector, decode_cmdline_option or generate_option, because all
  // of them append to option_obstack.
  obstack_setup (&option_obstack, CHUNK_BLOCK_SIZE, 0, chunk_block_get,
                 chunk_block_put);
}

char *
option_text_concat (const char *text, ...)
{
  va_list args;
  va_start (args, text);
  // Pieces are appended up to the null pointer that ends the argument list, with no separators. A
  // single '\0' then ends the whole object. For example, ("-W", "no-", "foo", null) gives
  // "-Wno-foo".
  for (const char *piece = text; piece; piece = va_arg (args, const char *))
    obstack_append (&option_obstack, piece, strlen (piece));
  va_end (args);
  obstack_append_byte (&option_obstack, '\0');
  return (char *) obstack_close_object (&option_obstack);
}

static const option_descriptor *
row_of (size_t index)
{
  // There is no bounds check. Callers pass only indexes below option_index_count, never the
  // unknown, ignored, removed or input-file markers.
  return &option_table[index];
}

static unsigned
separate_count_of (const option_descriptor *row, uint32_t mask)
{
  // A row that takes a separate argument takes none when option_attr_no_driver_argument is set and
  // the mask includes the driver class.
  bool separate = (row->flags & option_takes_separate)
                  && !((row->attributes & option_attr_no_driver_argument)
                       && (mask & option_class_driver));
  if (!separate)
    return 0;
  // One word, plus the option_attr_extra_separate bits shifted down by one. With none of those
  // bits set, the count is 1.
  return ((row->attributes & option_attr_extra_separate) >> 1) + 1;
}

/* Step 2: the prefix rules rewrite a word (or a word and the next one)
   into a table option.  */
struct prefix_match
{
  // The table option that the rewritten text names. When no rule applied, this is the direct
  // lookup's result.
  size_t index;
  // 1 when a next-word rule took the option text from words[1], else 0. Later steps index words by
  // this amount, so words[extra] is the word that holds the option text.
  size_t extra;
  /* How much longer the written prefix is than its replacement; negative
     for the next-word rules, whose written part may be empty.  */
  ptrdiff_t adjust;
  // 0 when the matching rule is negated, otherwise 1. decode_cmdline_option starts with 1 for a
  // plain lookup.
  int64_t value;
};

static bool
try_prefix_rules (char **words, uint32_t mask, prefix_match *match)
{
  // Rules are tried in table order, and the first one whose rewritten text names an option wins. A
  // rule whose text matches but names no option lets the search continue.
  for (unsigned r = 0; r < option_prefix_rule_count; r++)
    {
      const option_prefix_rule *rule = &option_prefix_rules[r];
      size_t prefix_length = strlen (rule->prefix ());
      if (strncmp (words[0], rule->prefix (), prefix_length) != 0)
        continue;
      const char *word = words[0];
      size_t matched = prefix_length;
      size_t extra = 0;
      // A next-word rule needs words[1] to exist and start with next_word_start. The option text
      // then comes from words[1], after that start.
      if (const char *start = rule->next_word_start ())
        {
          size_t start_length = strlen (start);
          if (!words[1] || strncmp (words[1], start, start_length) != 0)
            continue;
          word = words[1];
          matched = start_length;
          extra = 1;
        }
      // With more_text_required, a word that ends right after the matched part does not match, so
      // the replacement alone is never looked up.
      if (rule->more_text_required && word[matched] == '\0')
        continue;
      char *built = join_strings (rule->replacement (), word + matched,
                                  (char *) nullptr);
      // The first character of the built text is skipped, just as the direct lookup skips the
      // first character of words[0]. The built string is freed right after the lookup.
      size_t index = lookup_option_text (built + 1, mask);
      free (built);
      if (index != option_index_unknown)
        {
          match->index = index;
          match->extra = extra;
          // This lets take_argument find the joined argument in the written word rather than in
          // the built text. If a five-character written prefix becomes a two-character
          // replacement, adjust is 3, and the argument starts three characters further into
          // words[extra].
          match->adjust
            = (ptrdiff_t) matched - (ptrdiff_t) strlen (rule->replacement ());
          match->value = rule->negated ? 0 : 1;
          return true;
        }
    }
  return false;
}

/* The record of a word that names no option, or a refused "no-" form.  */
static size_t
unknown_record (char **words, int64_t value, int error_bits,
                parsed_option *decoded)
{
  // Always consumes exactly one word. given_text and the canonical words are filled in later by
  // fill_words and given_text_of.
  decoded->option_index = option_index_unknown;
  decoded->argument = words[0];
  decoded->warning_message = nullptr;
  decoded->value = value;
  decoded->mask = 0;
  decoded->error_bits = error_bits;
  return 1;
}

struct argument_state
{
  // Null when the option got no argument. Otherwise it points into a command-line word or at a
  // fixed alias argument.
  const char *argument;
  // True only when the argument came from a following word. follow_alias relies on this for
  // separate-alias rows.
  bool separate_word;
  // The number of words consumed, counted from words[0]. The caller presets it to extra + 1,
  // because a non-empty joined argument leaves it unchanged.
  size_t result;
  unsigned separate_count;
  // Bits only accumulate here. The caller may have set OPTION_ERROR_DISABLED beforehand.
  int error_bits;
};

/* Step 7: the joined or separate argument.  */
static void
take_argument (char **words, const option_descriptor *row, size_t extra,
               ptrdiff_t adjust, uint32_t mask, argument_state *state)
{
  unsigned count = separate_count_of (row, mask);
  bool joined = row->flags & option_takes_joined;
  state->separate_count = count;
  state->separate_word = false;
  state->argument = nullptr;
  if (joined)
    {
      // The joined argument starts after the option text and its leading character, shifted by the
      // prefix rule's adjust.
      const char *rest
        = words[extra] + ((ptrdiff_t) row->text_length + 1 + adjust);
      state->argument = rest;
      // An empty joined argument is refused unless option_attr_empty_ok is set. If the row also
      // takes separate words, the next word becomes the argument and two words past extra are
      // consumed. Only that one word is taken, even if separate_count_of gave more.
      if (*rest == '\0' && !(row->attributes & option_attr_empty_ok))
        {
          state->argument = nullptr;
          if (count && words[extra + 1])
            {
              state->argument = words[extra + 1];
              state->result = extra + 2;
              state->separate_word = true;
            }
        }
    }
  else if (count)
    {
      state->argument = words[extra + 1];
      state->separate_word = true;
      // All count words are required. If count is 2 and words[extra + 2] is null, result stops at
      // extra + 2 and the argument is reported missing.
      state->result = extra + 1 + count;
      for (unsigned i = 0; i < count; i++)
        if (!words[extra + 1 + i])
          {
            state->error_bits |= OPTION_ERROR_MISSING_ARGUMENT;
            state->result = extra + 1 + i;
            break;
          }
    }
  // This covers a refused empty joined argument with no usable next word, and a separate form
  // whose first word is null.
  if (!state->argument && (joined || count))
    state->error_bits |= OPTION_ERROR_MISSING_ARGUMENT;
}

/* Step 8: follow an alias to its target.  */
static void
follow_alias (size_t *index, const char **warning, int64_t *value,
              uint32_t mask, argument_state *state)
{
  const option_descriptor *row = row_of (*index);
  size_t target = row->alias_target;
  // option_index_count in alias_target means the row is not an alias.
  if (target == option_index_count)
    return;
  // A separate-alias row is followed only when its argument was a separate word. A joined spelling
  // keeps its own row.
  if ((row->attributes & option_attr_separate_alias) && !state->separate_word)
    return;

  // An alias to the ignored or removed marker carries no argument, so any argument is dropped.
  // decode_cmdline_option then checks the mask against the original row, because the marker has no
  // row.
  if (target == option_index_ignored || target == option_index_removed)
    {
      option_assert (!row->alias_positive_argument (), 712, __func__);
      option_assert (!row->alias_negative_argument (), 713, __func__);
      *index = target;
      state->argument = nullptr;
      return;
    }

  const option_descriptor *t = row_of (target);
  // Aliases resolve in one step. A target may itself be an alias only when it is a separate-alias
  // row.
  option_assert (t->alias_target == option_index_count
                   || (t->attributes & option_attr_separate_alias),
                 722, __func__);
  // When a row has both fixed arguments, the value picks one and is then reset to 1. A negated
  // spelling (value 0) takes the negative argument, and any other value takes the positive one.
  if (row->alias_negative_argument ())
    {
      option_assert (row->alias_positive_argument (), 727, __func__);
      option_assert (!state->argument, 728, __func__);
      option_assert (!(row->attributes & option_attr_negative_alias), 729,
                     __func__);
      state->argument = *value ? row->alias_positive_argument ()
                               : row->alias_negative_argument ();
      *value = 1;
    }
  else if (row->alias_positive_argument ())
    {
      // A positive-only alias cannot be negated, and it replaces the absent argument with its
      // fixed one.
      option_assert (*value == 1, 738, __func__);
      option_assert (!state->argument, 739, __func__);
      option_assert (!(row->attributes & option_attr_negative_alias), 740,
                     __func__);
      state->argument = row->alias_positive_argument ();
    }
  // A negative alias flips the value, so 1 becomes 0 and 0 becomes 1.
  if (row->attributes & option_attr_negative_alias)
    *value = !*value;
  *index = target;
  // A resulting value of 0 is allowed only if the target accepts a negative form.
  option_assert (*value != 0 || !(t->attributes & option_attr_no_negative),
                 751, __func__);

  unsigned count = separate_count_of (t, mask);
  // When more than one separate word is involved, alias and target must take the same number of
  // words, because the words were already consumed by the alias row's count.
  if (state->separate_count > 1 || (t->attributes & option_attr_extra_separate))
    option_assert (count == state->separate_count, 760, __func__);
  state->separate_count = count;
  bool joined = t->flags & option_takes_joined;
  // After a missing argument nothing more is checked. Otherwise an argument-taking target must now
  // hold an argument (option_attr_empty_ok supplies ""), and any other target must hold none.
  if (!(state->error_bits & OPTION_ERROR_MISSING_ARGUMENT))
    {
      if (count || joined)
        {
          if (!state->argument && (t->attributes & option_attr_empty_ok))
            state->argument = "";
          option_assert (state->argument, 769, __func__);
        }
      else
        option_assert (!state->argument, 772, __func__);
    }
  /* The target's warning wins only when it has one, so that an alias keeps
     its own (a renamed option says so).  */
  if (t->warning_message ())
    {
      // An alias and its target never both carry a warning.
      option_assert (!row->warning_message (), 778, __func__);
      *warning = t->warning_message ();
    }
  // The original row's disabled bit was set by the caller. This adds the target's.
  if (t->attributes & option_attr_disabled)
    state->error_bits |= OPTION_ERROR_DISABLED;
}

/* Step 9's second half: "-Werror=" names a warning that must fit the mask.
   The warning is taken from the rewritten option (its argument), so that a
   prefix-rewritten or aliased spelling checks the warning it names.  */
static bool
werror_names_other_language (const char *argument, uint32_t mask)
{
  // A missing argument or a comma-separated list is never checked, so the result is false.
  if (!argument || strchr (argument, ','))
    return false;
  // The lookup text omits the leading '-', like decode_cmdline_option's own lookup. The argument
  // "foo" is looked up as "Wfoo". An unknown name gives false.
  char *copy = join_strings ("W", argument, (char *) nullptr);
  size_t found = lookup_option_text (copy, mask);
  free (copy);
  return found < option_index_count
         && !option_fits_mask (row_of (found)->flags, mask);
}

static const char *
lower_case_copy (const char *text)
{
  size_t n = strlen (text);
  obstack_reserve (&option_obstack, n + 1);
  char *copy = option_obstack.object_base;
  // Each byte is mapped through char_lower_map into obstack space and the object is closed, so the
  // copy lasts and the original word stays unchanged.
  for (size_t i = 0; i < n; i++)
    copy[i] = (char) char_lower_map[(unsigned char) text[i]];
  copy[n] = '\0';
  return (const char *) obstack_close_object (&option_obstack);
}

/* Step 10.4: the comma-separated elements of an enum-set argument.  */
static void
convert_enum_set (const option_descriptor *row, const char *argument,
                  uint32_t mask, int64_t *value, int64_t *set_mask,
                  int *error_bits)
{
  const option_enum_value *values
    = option_enum_descriptors[row->enum_index].values ();
  uint64_t used_sets = 0;
  int64_t sum = 0;
  const char *p = argument;
  // Each pass handles one element of the comma-separated list. The first bad element sets
  // OPTION_ERROR_BAD_ENUM_SET and stops the scan, keeping what earlier elements contributed.
  for (;;)
    {
      // An element starting with a comma is empty, as in a leading or doubled comma.
      if (*p == ',')
        {
          *error_bits |= OPTION_ERROR_BAD_ENUM_SET;
          break;
        }
      const char *comma = strchr (p, ',');
      // The last element is passed with length 0, the same way convert_argument passes 0 for a
      // whole argument.
      size_t length = comma ? (size_t) (comma - p) : 0;
      int64_t element;
      int found = lookup_enum_value (values, p, length, &element, mask);
      if (found < 0)
        {
          *error_bits |= OPTION_ERROR_BAD_ENUM_SET;
          break;
        }
      // The bits of the enum value's flags above the low two give its set number.
      int set = values[found].flags >> 2;
      int64_t element_mask;
      // With row value 1, each set may be named only once, and the set mask covers every value in
      // that set. Sets numbered 64 or more are not tracked for duplicates.
      if (row->value == 1)
        {
          if (set < 64 && (used_sets & (1ULL << set)))
            {
              *error_bits |= OPTION_ERROR_BAD_ENUM_SET;
              break;
            }
          used_sets |= set < 64 ? 1ULL << set : 0;
          element_mask = 0;
          for (int i = 0; values[i].text (); i++)
            if ((values[i].flags >> 2) == set)
              element_mask |= values[i].value;
        }
      else
        {
          // Otherwise the row value must be 2 with all values in set 0, and each element masks
          // only itself.
          option_assert (set == 0 && row->value == 2, 882, __func__);
          element_mask = element;
        }
      sum |= element;
      *set_mask |= element_mask;
      if (!comma)
        break;
      p = comma + 1;
    }
  // The value becomes the OR of the elements only when it is still 1. With elements of value 1 and
  // 4 it becomes 5.
  if (*value == 1)
    *value = sum;
}

/* Step 10: integer and enum arguments.  */
static void
convert_argument (const option_descriptor *row, const char **argument,
                  uint32_t mask, int64_t *value, int64_t *set_mask,
                  int *error_bits)
{
  if (!*argument)
    return;
  // Lowering happens before parsing, so integer and enum lookups both see the lower-cased text,
  // which also becomes the record's argument.
  if (row->attributes & option_attr_lower_case)
    *argument = lower_case_copy (*argument);
  if (row->attributes & (option_attr_unsigned | option_attr_wide))
    {
      // An empty integer argument becomes 0 without an error bit.
      if (**argument == '\0')
        *value = 0;
      else
        {
          int error;
          *value = parse_integer_argument (
            *argument, &error, row->attributes & option_attr_size_units);
          if (error)
            *error_bits |= OPTION_ERROR_BAD_INTEGER;
        }
      // range_max of -1 disables the range check. With range 0 to 10, an argument of 11 sets
      // OPTION_ERROR_OUT_OF_RANGE. The check also runs on the value of a failed parse.
      if (row->range_max != -1
          && (*value < row->range_min || *value > row->range_max))
        *error_bits |= OPTION_ERROR_OUT_OF_RANGE;
    }
  if (row->variable_kind != option_var_enum)
    return;
  // Row value 0 is a plain enum. The whole argument must be a single value, and the option must
  // not be negated.
  if (row->value == 0)
    {
      option_assert (*value == 1, 840, __func__);
      const option_enum_value *values
        = option_enum_descriptors[row->enum_index].values ();
      int64_t found_value;
      if (lookup_enum_value (values, *argument, 0, &found_value, mask) < 0)
        {
          *error_bits |= OPTION_ERROR_BAD_ENUM;
          return;
        }
      *value = found_value;
      const char *canonical;
      // When canonical_enum_text succeeds, the argument becomes the canonical spelling of the
      // found value, so equal values are reported alike.
      if (canonical_enum_text (values, &canonical, (int) found_value, mask))
        {
          option_assert (canonical, 906, __func__);
          *argument = canonical;
        }
      return;
    }
  convert_enum_set (row, *argument, mask, value, set_mask, error_bits);
}

/* Step 13: the words as given, an empty word written as two quotes.  */
static const char *
given_text_of (char **words, size_t count)
{
  for (size_t i = 0; i < count; i++)
    {
      if (i)
        obstack_append_byte (&option_obstack, ' ');
      // An empty word is written as two quotes so it stays visible. The words "-o" and "" give -o
      // "".
      if (words[i][0] == '\0')
        obstack_append (&option_obstack, "\"\"", 2);
      else
        obstack_append (&option_obstack, words[i], strlen (words[i]));
    }
  obstack_append_byte (&option_obstack, '\0');
  return (const char *) obstack_close_object (&option_obstack);
}

static void
fill_words (char **words, size_t extra, size_t result,
            unsigned separate_count, parsed_option *decoded)
{
  size_t index = decoded->option_index;
  // An unknown record always took exactly one word. Every other record took one to four, matching
  // the four canonical slots.
  if (index == option_index_unknown)
    option_assert (result == 1, 921, __func__);
  else
    option_assert (result >= 1 && result <= 4, 923, __func__);
  // An unknown record keeps the words as given. For the markers between unknown and removed, the
  // slots stay null while the count stays the number of words consumed.
  decoded->canonical_count = result;
  for (size_t i = 0; i < 4; i++)
    decoded->canonical_words[i]
      = index == option_index_unknown && i < result ? words[i] : nullptr;
  if (index >= option_index_unknown && index <= option_index_removed)
    return;
  generate_canonical_option (index, decoded->argument, decoded->value,
                             decoded);
  // generate_canonical_option puts at most one argument word in the slots, so for options taking
  // several separate words, all of them are copied in order and the count is set back to the words
  // consumed.
  if (separate_count > 1)
    {
      size_t i = 0;
      for (; i < separate_count && words[extra + 1 + i]; i++)
        decoded->canonical_words[1 + i] = words[extra + 1 + i];
      option_assert (1 + i == result, 956, __func__);
      decoded->canonical_count = result;
    }
}

size_t
decode_cmdline_option (char **words, uint32_t mask, parsed_option *decoded)
{
  // The leading character of words[0] is skipped for the lookup. The prefix rules are tried only
  // when this direct lookup finds nothing.
  size_t index = lookup_option_text (words[0] + 1, mask);
  prefix_match match = { index, 0, 0, 1 };
  bool negated_rule = false;
  if (index == option_index_unknown && try_prefix_rules (words, mask, &match))
    negated_rule = match.value == 0;
  index = match.index;

  size_t result = 1;
  unsigned separate_count = 0;
  // A negated rule that rewrites to an option refusing negation gives an unknown record with value
  // 0 and OPTION_ERROR_NEGATIVE.
  if (index == option_index_unknown)
    result = unknown_record (words, 1, 0, decoded);
  else if (negated_rule
           && (row_of (index)->attributes & option_attr_no_negative))
    result = unknown_record (words, 0, OPTION_ERROR_NEGATIVE, decoded);
  else
    {
      const option_descriptor *row = row_of (index);
      int64_t value = match.value;
      // Rows of kind option_var_size start from value 0, whatever the rule's value was.
      if (row->variable_kind == option_var_size)
        value = 0;
      const char *warning = row->warning_message ();
      argument_state state = {};
      state.result = match.extra + 1;
      state.error_bits
        = (row->attributes & option_attr_disabled) ? OPTION_ERROR_DISABLED : 0;
      // The argument must be taken before the alias is followed, because follow_alias tests
      // whether it came from a separate word and supplies fixed arguments only when none was
      // taken.
      take_argument (words, row, match.extra, match.adjust, mask, &state);
      follow_alias (&index, &warning, &value, mask, &state);
      // After an alias to the ignored or removed marker, the index names no row, so the original
      // row stands in for the language check.
      const option_descriptor *final_row
        = index < option_index_count ? row_of (index) : row;

      if (!option_fits_mask (final_row->flags, mask))
        state.error_bits |= OPTION_ERROR_WRONG_LANGUAGE;
      else if (index == OPT_Werror_
               && werror_names_other_language (state.argument, mask))
        state.error_bits |= OPTION_ERROR_WRONG_LANGUAGE;

      int64_t set_mask = 0;
      // Conversion uses the final row, so an alias gets its target's integer, range and enum
      // rules.
      if (index < option_index_count)
        convert_argument (final_row, &state.argument, mask, &value, &set_mask,
                          &state.error_bits);

      decoded->option_index = index;
      decoded->warning_message = warning;
      decoded->argument = state.argument;
      decoded->value = value;
      decoded->mask = set_mask;
      decoded->error_bits = state.error_bits;
      result = state.result;
      separate_count = state.separate_count;
    }

  // Runs for all three record kinds. The return value is the number of words consumed, and it is
  // always at least 1.
  fill_words (words, match.extra, result, separate_count, decoded);
  decoded->given_text = given_text_of (words, result);
  return result;
}

void
generate_canonical_option (size_t option_index, const char *argument,
                           int64_t value, parsed_option *decoded)
{
  const option_descriptor *row = row_of (option_index);
  const char *text = row->text ();
  // A value of 0 spells the negative form of an option beginning "-W", "-f" or "-m" by inserting
  // "no-" after those two characters, so "-Wfoo" becomes "-Wno-foo". Other options keep their
  // text.
  if (value == 0 && !(row->attributes & option_attr_no_negative)
      && text[0] == '-' && (text[1] == 'W' || text[1] == 'f' || text[1] == 'm'))
    {
      char head[3] = { '-', text[1], '\0' };
      text = option_text_concat (head, "no-", text + 2, (char *) nullptr);
    }
  decoded->canonical_words[2] = nullptr;
  decoded->canonical_words[3] = nullptr;
  if (!argument)
    {
      decoded->canonical_words[0] = text;
      decoded->canonical_words[1] = nullptr;
      decoded->canonical_count = 1;
      return;
    }
  // Options taking separate words (but not separate-alias rows) are written as two words: option
  // text, then argument.
  if ((row->flags & option_takes_separate)
      && !(row->attributes & option_attr_separate_alias))
    {
      decoded->canonical_words[0] = text;
      decoded->canonical_words[1] = argument;
      decoded->canonical_count = 2;
      return;
    }
  // Otherwise the argument is appended to the text, so "-x" with argument "y" becomes "-xy".
  option_assert (row->flags & option_takes_joined, 416, __func__);
  decoded->canonical_words[0]
    = option_text_concat (text, argument, (char *) nullptr);
  decoded->canonical_words[1] = nullptr;
  decoded->canonical_count = 1;
}

const char *
generate_option (size_t option_index, const char *argument, int64_t value,
                 uint32_t mask, parsed_option *decoded)
{
  // Builds a record as if the option had been written, with no warning and mask 0. The only error
  // bit it can get is OPTION_ERROR_WRONG_LANGUAGE.
  const option_descriptor *row = row_of (option_index);
  decoded->option_index = option_index;
  decoded->warning_message = nullptr;
  decoded->argument = argument;
  decoded->value = value;
  decoded->mask = 0;
  decoded->error_bits
    = option_fits_mask (row->flags, mask) ? 0 : OPTION_ERROR_WRONG_LANGUAGE;
  generate_canonical_option (option_index, argument, value, decoded);
  // given_text is either the single canonical word or the two words joined by one space.
  if (decoded->canonical_count == 1)
    decoded->given_text = decoded->canonical_words[0];
  else
    {
      option_assert (decoded->canonical_count == 2, 1377, __func__);
      decoded->given_text
        = option_text_concat (decoded->canonical_words[0], " ",
                              decoded->canonical_words[1], (char *) nullptr);
    }
  return decoded->given_text;
}

/* A record that is not an option: the program name or an input word.  */
static void
make_word_record (size_t index, const char *word, parsed_option *decoded)
{
  decoded->option_index = index;
  decoded->warning_message = nullptr;
  decoded->argument = word;
  decoded->given_text = word;
  decoded->canonical_words[0] = word;
  for (int i = 1; i < 4; i++)
    decoded->canonical_words[i] = nullptr;
  decoded->canonical_count = 1;
  // Word records always have value 1, no error bits and one canonical word, namely the word
  // itself.
  decoded->value = 1;
  decoded->mask = 0;
  decoded->error_bits = 0;
}

void
make_input_file_record (const char *word, parsed_option *decoded)
{
  make_word_record (option_index_input_file, word, decoded);
}

/* The six options that -fdiagnostics-plain-output stands for.  */
static const char *const plain_output_words[] = {
  "-fno-diagnostics-show-caret",
  "-fno-diagnostics-show-line-numbers",
  "-fdiagnostics-color=never",
  "-fdiagnostics-urls=never",
  "-fdiagnostics-path-format=separate-events",
  "-fdiagnostics-text-art-charset=none",
  nullptr
};
enum : unsigned
{
  // Must equal the number of entries before the null in plain_output_words. It sets both the
  // buffer growth and the expansion loop bound.
  plain_output_word_count = 6
};

static bool
plain_output_word_p (const char *w)
{
  // The caller has already checked the leading '-', so both "--diagnostics-plain-output" and
  // "-fdiagnostics-plain-output" match.
  return (w[1] == '-' || w[1] == 'f')
         && strcmp (w + 2, "diagnostics-plain-output") == 0;
}

void
decode_argument_vector (int word_count, char **words, uint32_t mask,
                        parsed_option **decoded_result, unsigned *count_result)
{
  // One record per word is enough, because each word gives at most one record. The plain-output
  // expansion grows the buffer itself.
  size_t capacity = word_count > 0 ? (size_t) word_count : 1;
  parsed_option *decoded
    = (parsed_option *) malloc_or_exit (capacity * sizeof *decoded);
  make_word_record (option_index_program_name, words[0], &decoded[0]);
  unsigned count = 1;

  for (int i = 1; i < word_count;)
    {
      const char *w = words[i];
      // A word not starting with '-', or the word "-" alone, is an input file.
      if (w[0] != '-' || w[1] == '\0')
        {
          make_input_file_record (w, &decoded[count++]);
          i++;
          continue;
        }
      // "--param" followed by a word is joined into the next word as "--param=value", and only
      // that rewritten word is decoded. "--param" as the last word is decoded unchanged.
      if (strcmp (w, "--param") == 0 && i + 1 < word_count)
        {
          words[i + 1]
            = option_text_concat ("--param", "=", words[i + 1], (char *) nullptr);
          i++;
        }
      if (plain_output_word_p (w))
        {
          // One word becomes six records, so the buffer grows by five.
          capacity += plain_output_word_count - 1;
          decoded = (parsed_option *) realloc_or_exit (
            decoded, capacity * sizeof *decoded);
          char **list = (char **) plain_output_words;
          for (unsigned k = 0; k < plain_output_word_count; k++)
            decode_cmdline_option (list + k, mask, &decoded[count++]);
          i++;
          continue;
        }
      // decode_cmdline_option returns at least 1, so the loop always advances.
      i += (int) decode_cmdline_option (words + i, mask, &decoded[count++]);
    }
  prune_options (&decoded, &count);
  *decoded_result = decoded;
  *count_result = count;
}

/* A row that a later use can cancel, and that can cancel: it has a ring,
   and a joined argument only when it is its own ring without "no-" form.  */
static bool
ring_member_p (size_t index)
{
  const option_descriptor *row = row_of (index);
  // A ring value of -1 means the row has none.
  if (row->negation_ring == -1)
    return false;
  if (!(row->flags & option_takes_joined))
    return true;
  // A joined row counts only if it has no negative form and its ring is itself, so it cancels only
  // earlier uses of the same option.
  return (row->attributes & option_attr_no_negative)
         && row->negation_ring == (int32_t) index;
}

static bool
only_wrong_language_p (const parsed_option *p)
{
  // Records whose only error is a wrong language still take part in pruning. Any other error keeps
  // a record out of it.
  return (p->error_bits & ~OPTION_ERROR_WRONG_LANGUAGE) == 0;
}

/* True when the option at K cancels row R: walking K's ring reaches R, at
   the latest when the walk comes back to K (so a later use of the same
   option cancels an earlier one).  */
static bool
ring_cancels (size_t k, size_t r)
{
  // The walk starts at K's successor and stops either at R or on returning to K. If K's ring is K
  // itself, it cancels only itself.
  for (int32_t x = row_of (k)->negation_ring;;
       x = row_of ((size_t) x)->negation_ring)
    {
      if (x == (int32_t) r)
        return true;
      if (x == (int32_t) k)
        return false;
    }
}

static bool
cancelled_later (const parsed_option *records, unsigned from, unsigned count,
                 size_t r)
{
  for (unsigned j = from; j < count; j++)
    {
      const parsed_option *later = &records[j];
      // Later records with other errors, non-table indexes or no ring cannot cancel anything.
      if (!only_wrong_language_p (later)
          || later->option_index >= option_index_count
          || !ring_member_p (later->option_index))
        continue;
      if (ring_cancels (later->option_index, r))
        return true;
    }
  return false;
}

void
prune_options (parsed_option **decoded, unsigned *count)
{
  parsed_option *old = *decoded;
  unsigned old_count = *count;
  // Pruning only drops or moves records, so the old count, at least 1, is enough. The front
  // records were not counted in n, so inserting them stays within this size.
  parsed_option *kept
    = (parsed_option *) malloc_or_exit ((old_count ? old_count : 1)
                                        * sizeof *kept);
  /* The last -Wcomplain-wrong-lang, -fdiagnostics-color= and
     -fdiagnostics-urls=, applied before everything else.  */
  static const size_t front_options[3]
    = { OPT_Wcomplain_wrong_lang, OPT_fdiagnostics_color_,
        OPT_fdiagnostics_urls_ };
  // For each front option this is the position in old of its last use. Earlier uses are
  // overwritten and so dropped.
  int front[3] = { -1, -1, -1 };
  unsigned n = 0;

  for (unsigned i = 0; i < old_count; i++)
    {
      const parsed_option *p = &old[i];
      size_t index = p->option_index;
      // Records with other errors stay in place and are never pruned or moved.
      if (!only_wrong_language_p (p))
        {
          kept[n++] = *p;
          continue;
        }
      bool moved = false;
      for (int f = 0; f < 3; f++)
        if (index == front_options[f])
          {
            front[f] = (int) i;
            moved = true;
          }
      if (moved)
        continue;
      if (index >= option_index_count)
        {
          // The only non-table records here are the markers from unknown through input file, and
          // they are always kept.
          option_assert (index >= option_index_unknown
                           && index <= option_index_input_file,
                         1201, __func__);
          kept[n++] = *p;
          continue;
        }
      // A record is dropped only if a later cancelling record reaches its row.
      if (!ring_member_p (index) || !cancelled_later (old, i + 1, old_count, index))
        kept[n++] = *p;
    }

  unsigned moved = 0;
  for (int f = 0; f < 3; f++)
    moved += front[f] >= 0;
  if (moved && n > 0)
    {
      // The front records go right after slot 0 (the program name record), in the order
      // Wcomplain-wrong-lang, diagnostics colour, diagnostics URLs.
      memmove (&kept[1 + moved], &kept[1], (n - 1) * sizeof *kept);
      unsigned at = 1;
      for (int f = 0; f < 3; f++)
        if (front[f] >= 0)
          kept[at++] = old[front[f]];
      n += moved;
    }
  // The old array is freed and replaced, so the caller's array must come from malloc. The kept
  // array is shrunk to n records, or to one slot when n is 0.
  free (old);
  *decoded = (parsed_option *) realloc_or_exit (kept, (n ? n : 1) * sizeof *kept);
  *count = n;
}
