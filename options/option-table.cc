/* Read-only lookups over the generated option tables: options by text, enum
   values, prefix rules and settings fields, and the integer-argument parser
   that decoding shares with the level defaults.  */
#include "options/option-table.h"

#include <cerrno>
#include <cstring>

#include "utility/assert-handler.h"
#include "utility/char-class.h"

// The settings record that option processing fills.
option_settings global_option_settings;
// Settings record for the options given explicitly, kept apart from the global one.
option_settings explicit_option_settings;

// Example: a row flagged target plus one language does not fit a mask holding only the target
// class, but it does fit a mask holding that language.
bool
option_fits_mask (uint32_t flags, uint32_t mask)
{
  if ((flags & mask) == 0)
    return false;
  /* A target option of some language must match through that language (or
     the driver class), not merely through the target or common class.  */
  if ((flags & option_class_target)
      && (flags & (option_language_mask | option_class_driver))
      && (flags & mask & ~(uint32_t) (option_class_target
                                       | option_class_common)) == 0)
    return false;
  return true;
}

/* The placeholder row ends a back-chain walk: joined and undocumented, of
   no language and none of the driver, target and common classes.  */
bool
placeholder_row_p (const option_descriptor *row)
{
  uint32_t wanted = option_takes_joined | option_undocumented;
  uint32_t excluded = option_language_mask | option_class_driver
                      | option_class_target | option_class_common;
  return (row->flags & wanted) == wanted && (row->flags & excluded) == 0;
}

/* The row's text after its '-' compared with INPUT over the row's length.  */
static int
compare_row_prefix (const option_descriptor *row, const char *input)
{
  // Compares only over the row's own length, so zero means the row's text is a prefix of INPUT; a
  // negative result means INPUT sorts first.
  return strncmp (input, row->text () + 1, row->text_length);
}

// The rows after LO that start with INPUT are consecutive in sorted order. The abbreviation stands
// only for a single non-joined row, or for a non-joined row followed by a joined row one character
// longer that shares its text. A joined first row, or any other run, gives option_index_unknown.
static size_t
unique_abbreviation (size_t lo, const char *input)
{
  size_t n = strlen (input);
  size_t match = option_index_unknown;
  for (size_t i = lo + 1; i < option_row_count; i++)
    {
      const option_descriptor *row = &option_table[i];
      if (strncmp (row->text () + 1, input, n) != 0)
        break;
      if (i == lo + 1)
        {
          if (row->flags & option_takes_joined)
            return option_index_unknown;
          match = i;
          continue;
        }
      const option_descriptor *first = &option_table[lo + 1];
      bool equals_variant
        = i == lo + 2 && match == lo + 1
          && (row->flags & option_takes_joined)
          && row->text_length == first->text_length + 1
          && strncmp (row->text (), first->text (),
                      first->text_length + 1) == 0;
      if (!equals_variant)
        return option_index_unknown;
    }
  return match;
}

size_t
lookup_option_text (const char *text, uint32_t language_mask)
{
  // LO ends at the last row whose text does not sort above TEXT; the rows that are prefixes of
  // TEXT are reached from there by the back chain.
  size_t lo = 0, hi = option_row_count;
  while (hi - lo > 1)
    {
      size_t mid = (lo + hi) / 2;
      if (compare_row_prefix (&option_table[mid], text) < 0)
        hi = mid;
      else
        lo = mid;
    }

  size_t wrong_language = option_index_unknown;
  // The walk follows the back chain to shorter texts. A row must match TEXT exactly, or be joined.
  // The first row of a mask language wins, the placeholder row stops the walk, and the first row
  // of another language is kept as the fallback.
  for (size_t i = lo; i != option_index_count; i = option_table[i].back_chain)
    {
      const option_descriptor *row = &option_table[i];
      if (compare_row_prefix (row, text) != 0)
        continue;
      if (text[row->text_length] != '\0'
          && !(row->flags & option_takes_joined))
        continue;
      if (row->flags & language_mask)
        return i;
      if (placeholder_row_p (row))
        return option_index_unknown;
      if (wrong_language == option_index_unknown)
        wrong_language = i;
    }
  if (wrong_language != option_index_unknown)
    return wrong_language;
  // TEXT lacks the option's first '-', so only options written with two dashes may be abbreviated.
  if (text[0] != '-')
    return option_index_unknown;
  return unique_abbreviation (lo, text);
}

/* Accumulates one digit, reporting whether the result still fits.  */
static bool
accumulate_digit (uint64_t *number, unsigned base, unsigned digit)
{
  // On overflow NUMBER holds a wrapped value; the false return is what callers use.
  if (__builtin_mul_overflow (*number, (uint64_t) base, number))
    return false;
  return !__builtin_add_overflow (*number, (uint64_t) digit, number);
}

/* Longest prefix of TEXT in BASE; END gets the first unread character and
   FITS whether the digits fit 64 bits.  */
static uint64_t
parse_digits (const char *text, unsigned base, const char **end, bool *fits)
{
  // Reading stops at the first character that is not a digit of BASE. It continues past an
  // overflow, so END always lands after all the digits. For example, "1F" in base 16 gives 31.
  uint64_t number = 0;
  *fits = true;
  const char *p = text;
  for (;; p++)
    {
      unsigned char c = (unsigned char) *p;
      unsigned digit;
      if (char_class_p (c, CC_DIGIT))
        digit = c - '0';
      else if (base == 16 && char_class_p (c, CC_XDIGIT))
        digit = hex_digit_values[c];
      else
        break;
      if (digit >= base)
        break;
      if (!accumulate_digit (&number, base, digit))
        *fits = false;
    }
  *end = p;
  return number;
}

/* The whole text as a C integer constant: "0x" hexadecimal, a leading zero
   octal, decimal otherwise.  The text starts with a digit.  */
static uint64_t
parse_base_zero (const char *text, const char **end, bool *fits)
{
  // "0x" counts as a prefix only when a hex digit follows; otherwise the octal reading stops at
  // the 'x'.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')
      && char_class_p ((unsigned char) text[2], CC_XDIGIT))
    return parse_digits (text + 2, 16, end, fits);
  if (text[0] == '0')
    return parse_digits (text, 8, end, fits);
  return parse_digits (text, 10, end, fits);
}

struct size_unit
{
  const char *name;
  bool any_case;
  uint64_t factor;
};

// kB, KB and MB must match exactly; the other units match in any case. "4KiB" gives 4096, "4kB"
// gives 4000, "4gb" gives 4000000000, and "4mb" is rejected.
static const size_unit size_units[] = {
  { "kB", false, 1000ULL },
  { "KiB", true, 1024ULL },
  { "KB", false, 1024ULL },
  { "MB", false, 1000000ULL },
  { "MiB", true, 1ULL << 20 },
  { "GB", true, 1000000000ULL },
  { "GiB", true, 1ULL << 30 },
  { "TB", true, 1000000000000ULL },
  { "TiB", true, 1ULL << 40 },
  { "PB", true, 1000000000000000ULL },
  { "PiB", true, 1ULL << 50 },
  { "EB", true, 1000000000000000000ULL },
  { "EiB", true, 1ULL << 60 },
};

static bool
unit_matches (const size_unit *unit, const char *text)
{
  // The any-case match compares lower-case maps over the unit's length and then requires the text
  // to end there, so "KiBx" does not match.
  if (!unit->any_case)
    return strcmp (unit->name, text) == 0;
  size_t i = 0;
  for (; unit->name[i]; i++)
    if (char_lower_map[(unsigned char) text[i]]
        != char_lower_map[(unsigned char) unit->name[i]])
      return false;
  return text[i] == '\0';
}

static int64_t
integer_error (int *error, int code)
{
  *error = code;
  return -1;
}

int64_t
parse_integer_argument (const char *text, int *error, bool size_units_allowed)
{
  // With no ERROR pointer, errors go to errno.
  if (!error)
    error = &errno;
  // The text must start with a digit, so "-5", "+5" and "" fail with EINVAL.
  if (!char_class_p ((unsigned char) text[0], CC_DIGIT))
    return integer_error (error, EINVAL);
  *error = 0;

  const char *end;
  bool fits;
  // All-digit text is read as decimal: "12" gives 12, and twenty nines give ERANGE.
  uint64_t number = parse_digits (text, 10, &end, &fits);
  /* A number that does not fit 64 bits is an error, never a wrapped or
     saturated value.  */
  if (*end == '\0')
    return fits ? (int64_t) number : integer_error (error, ERANGE);

  if (!size_units_allowed)
    {
      // Without units, the text is read again as a C constant that must be consumed entirely; for
      // example, "0x10" gives 16.
      number = parse_base_zero (text, &end, &fits);
      if (*end != '\0')
        return integer_error (error, EINVAL);
      return fits ? (int64_t) number : integer_error (error, ERANGE);
    }

  // With units, the digits must fit and the unit must be the whole rest, so "2 MiB" with a space
  // is rejected.
  if (!fits)
    return integer_error (error, ERANGE);
  for (const size_unit &unit : size_units)
    if (unit_matches (&unit, end))
      {
        uint64_t product;
        /* An overflowing product stands for "larger than any size": the
           negative aliases of the size warnings rely on it.  */
        if (__builtin_mul_overflow (number, unit.factor, &product))
          product = UINT64_MAX;
        return (int64_t) product;
      }
  return integer_error (error, EINVAL);
}

static bool
enum_row_allowed (const option_enum_value *row, uint32_t language_mask)
{
  // Values flagged driver-only are accepted only when the mask includes the driver class.
  return !(row->flags & ENUM_VALUE_DRIVER_ONLY)
         || (language_mask & option_class_driver);
}

int
lookup_enum_value (const option_enum_value *values, const char *text,
                   size_t length, int64_t *value, uint32_t language_mask)
{
  // A LENGTH of zero compares the whole of TEXT; otherwise exactly LENGTH bytes must equal the
  // entry. Returns the index of the first allowed match and stores its value.
  for (int i = 0; values[i].text (); i++)
    {
      const char *row_text = values[i].text ();
      bool equal = length == 0
                     ? strcmp (row_text, text) == 0
                     : strlen (row_text) == length
                         && strncmp (row_text, text, length) == 0;
      if (equal && enum_row_allowed (&values[i], language_mask))
        {
          *value = values[i].value;
          return i;
        }
    }
  return -1;
}

bool
canonical_enum_text (const option_enum_value *values, const char **text,
                     int value, uint32_t language_mask)
{
  // True only when an allowed canonical entry has VALUE. A non-canonical match still sets TEXT but
  // returns false, which append_joined_value shows as "[default]".
  if (!values[0].text ())
    {
      *text = nullptr;
      return false;
    }
  for (int i = 0; values[i].text (); i++)
    if (values[i].value == value
        && (values[i].flags & ENUM_VALUE_CANONICAL)
        && enum_row_allowed (&values[i], language_mask))
      {
        *text = values[i].text ();
        return true;
      }
  for (int i = 0; values[i].text (); i++)
    if (values[i].value == value
        && enum_row_allowed (&values[i], language_mask))
      {
        *text = values[i].text ();
        return false;
      }
  *text = nullptr;
  return false;
}

bool
opt_enum_arg_to_value (size_t option_index, const char *text, int *value,
                       uint32_t language_mask)
{
  const option_descriptor *row = &option_table[option_index];
  // The row must be an enum option; its argument must equal an allowed value text in full.
  if (row->variable_kind != option_var_enum)
    report_internal_assertion_failure ("opts-common", 329, __func__);
  const option_enum_descriptor *e = &option_enum_descriptors[row->enum_index];
  int64_t found;
  if (lookup_enum_value (e->values (), text, 0, &found, language_mask) < 0)
    return false;
  *value = (int) found;
  return true;
}

const char *
remap_option_prefix (const char *text, size_t length,
                     const char **replacement)
{
  // The first rule whose prefix fits within LENGTH and starts TEXT wins, so the rule order decides
  // between overlapping prefixes.
  for (unsigned i = 0; i < option_prefix_rule_count; i++)
    {
      const option_prefix_rule *rule = &option_prefix_rules[i];
      const char *prefix = rule->prefix ();
      size_t n = strlen (prefix);
      if (n <= length && strncmp (text, prefix, n) == 0)
        {
          *replacement = rule->replacement ();
          return prefix;
        }
    }
  return nullptr;
}

void *
option_field_address (int option_index, option_settings *settings)
{
  // An offset of 0xffff marks a row with no settings field.
  uint16_t offset = option_table[option_index].settings_offset;
  if (offset == 0xffff)
    return nullptr;
  return (char *) settings + offset;
}

void
enum_variable_setter (void *variable, int value)
{
  // Copies int-sized bytes, so the variable must be at least as wide as an int; memcpy allows any
  // alignment.
  memcpy (variable, &value, sizeof value);
}

int
enum_variable_getter (const void *variable)
{
  int value;
  memcpy (&value, variable, sizeof value);
  return value;
}

// Every enum descriptor uses the same int-width setter.
void
option_enum_descriptor::setter (void *variable, int value) const
{
  enum_variable_setter (variable, value);
}

// Every enum descriptor uses the same int-width getter as well.
int
option_enum_descriptor::getter (const void *variable) const
{
  return enum_variable_getter (variable);
}
