/* Universal character names: \u, \U, \u{...} and \N{...} escapes read and
   checked with each dialect's rules, in literals and in identifiers, and
   identifiers spelled with them brought to UTF-8 for interning.  */
#include "libvesk/identifier-chars.h"

#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "libvesk/literals.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The values given for an escape that was reported as an error or whose name was found by no
// lookup, so that reading goes on with a nonzero code point.
enum
{
  /* "\N{" and "}" around a name that names nothing.  */
  CODE_POINT_AFTER_ERROR = 1,
  EMPTY_NAME_CODE_POINT = 0x40,
  UNKNOWN_NAME_CODE_POINT = 0xC0,
  HANGUL_JUNGSEONG_O_E = 0x1180,
  HANGUL_JUNGSEONG_OE = 0x116C
};

/* The escape being read: its text from the backslash, and where the
   reader stands.  */
struct ucn_reader
{
  preprocessor_state *state;
  const unsigned char *base;
  const unsigned char *cursor;
  const unsigned char *limit;
  // ESCAPE_IN_LITERAL for a string or character literal; any other value means the escape is in an
  // identifier, where a malformed escape is given back as separate tokens instead of an error.
  int position;
  location_extent *char_range;
  literal_location_cursor *location_cursor;

  // Every look at the input checks limit first, so an escape cut short at the end of the buffer
  // reads as a missing digit or brace, never past the buffer.
  bool at (unsigned char c) const { return cursor < limit && *cursor == c; }
  bool at_hex_digit () const
  {
    return cursor < limit && char_class_p (*cursor, CC_XDIGIT);
  }
  int text_length () const { return (int) (cursor - base); }
  const char *text () const { return (const char *) base; }
  void take ();
  bool in_identifier () const { return position != ESCAPE_IN_LITERAL; }
};

// Moves the end of the character's source range one byte further; a no-op when no location cursor
// is tracked, and a tracked cursor with no range to extend is an internal error.
void
extend_char_range (location_extent *char_range,
                   literal_location_cursor *location_cursor)
{
  if (!location_cursor)
    return;
  if (!char_range)
    report_internal_assertion_failure ("libvesk/charset", __LINE__,
                                       "extend_char_range");
  char_range->finish = literal_location_cursor_step (location_cursor).finish;
}

void
ucn_reader::take ()
{
  extend_char_range (char_range, location_cursor);
  cursor++;
}

// At most one warning is given, checked in this order: UCNs outside C++ and C99, then C90
// compatibility, then traditional C, which applies to literals only.
void
language_checks (const ucn_reader &r, unsigned char letter)
{
  const preprocessor_settings &s = r.state->settings;
  if (!s.is_cxx && !s.c99_features)
    issue_warning (r.state, WC_NONE,
                   "universal character names are only valid in C++ and C99");
  else if (!s.is_cxx && s.compat_c90_warnings > 0)
    issue_warning (r.state, WC_C90_C99_COMPAT,
                   "C99's universal character names are incompatible with "
                   "C90");
  else if (s.warn_traditional_diffs && !r.in_identifier ())
    issue_warning (r.state, WC_TRADITIONAL,
                   "the meaning of '\\%c' is different in traditional C",
                   letter);
}

bool
delimited_allowed (const ucn_reader &r)
{
  const preprocessor_settings &s = r.state->settings;
  return !r.in_identifier () || s.delimited_escapes || !s.strict_iso;
}

void
pedantic_cxx23 (const ucn_reader &r, const char *message)
{
  const preprocessor_settings &s = r.state->settings;
  if (s.pedantic && !s.delimited_escapes)
    issue_pedwarn (r.state, WC_PEDANTIC, "%s", message);
}

enum read_outcome
{
  READ_VALUE,     /* *VALUE is to be checked.  */
  READ_FINAL,     /* *VALUE stands as it is.  */
  READ_NOT_TAKEN  /* Not an escape here.  */
};

read_outcome
read_fixed_digits (ucn_reader &r, int count, uint32_t *value)
{
  uint32_t result = 0;
  for (; count > 0 && r.at_hex_digit (); count--)
    {
      result = result << 4 | hex_digit_values[*r.cursor];
      r.take ();
    }
  if (count == 0)
    {
      *value = result;
      return READ_VALUE;
    }
  if (r.in_identifier ())
    return READ_NOT_TAKEN;
  issue_diagnostic (r.state, DL_ERROR,
                    "incomplete universal character name %.*s",
                    r.text_length (), r.text ());
  *value = CODE_POINT_AFTER_ERROR;
  return READ_FINAL;
}

read_outcome
read_delimited_digits (ucn_reader &r, uint32_t *value, bool *overflow)
{
  r.take ();
  uint32_t result = 0;
  int digits = 0, significant = 0;
  for (; r.at_hex_digit (); digits++)
    {
      unsigned digit = hex_digit_values[*r.cursor];
      if (significant > 0 || digit != 0)
        {
          if (++significant > 8)
            *overflow = true;
          else
            result = result << 4 | digit;
        }
      r.take ();
    }
  if (!r.at ('}'))
    {
      if (r.in_identifier ())
        {
          issue_warning (r.state, WC_UNICODE,
                         "'\\u{' not terminated with '}' after %.*s; "
                         "treating it as separate tokens",
                         r.text_length (), r.text ());
          return READ_NOT_TAKEN;
        }
      issue_diagnostic (r.state, DL_ERROR,
                        "'\\u{' not terminated with '}' after %.*s",
                        r.text_length (), r.text ());
      *value = CODE_POINT_AFTER_ERROR;
      return READ_FINAL;
    }
  if (digits == 0)
    {
      if (r.in_identifier ())
        {
          issue_warning (r.state, WC_UNICODE,
                         "empty delimited escape sequence; treating it as "
                         "separate tokens");
          return READ_NOT_TAKEN;
        }
      issue_diagnostic (r.state, DL_ERROR, "empty delimited escape sequence");
    }
  else
    pedantic_cxx23 (r, "delimited escape sequences are only valid in C++23");
  // Steps over the closing brace only on success, so the cursor ends just past the escape.
  r.take ();
  *value = result;
  return READ_VALUE;
}

// Bytes that may appear in a name as written; strict_name_char_p below keeps only the forms the
// exact lookup accepts, so lowercase or underscores leave a name for loose matching only.
bool
name_char_p (unsigned char c)
{
  return char_class_p (c, CC_UPPER | CC_LOWER | CC_DIGIT) || c == '_'
         || c == ' ' || c == '-';
}

bool
strict_name_char_p (unsigned char c)
{
  return char_class_p (c, CC_UPPER | CC_DIGIT) || c == ' ' || c == '-';
}

/* The name reduced for loose matching, or -1 when it reduces to more than
   the longest name.  */
int
reduce_name (const unsigned char *name, size_t length, char *out)
{
  // Spaces and underscores drop out, and a hyphen drops only between two letters or digits. "latin
  // small-letter a" gives "LATINSMALLLETTERA", but in "o -e" the hyphen follows a space and stays.
  int n = 0;
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = name[i];
      if (c == ' ' || c == '_')
        continue;
      if (c == '-' && i > 0 && i + 1 < length
          && char_class_p (name[i - 1], CC_UPPER | CC_LOWER | CC_DIGIT)
          && char_class_p (name[i + 1], CC_UPPER | CC_LOWER | CC_DIGIT))
        continue;
      // The check runs before each write, so out never holds more than UNICODE_NAME_MAX bytes.
      if (n == UNICODE_NAME_MAX)
        return -1;
      out[n++] = (char) char_upper_map[c];
    }
  return n;
}

/* The last letter of NAME before END, skipping spaces and underscores;
   END itself when there is none.  */
const unsigned char *
last_significant (const unsigned char *name, const unsigned char *end)
{
  // For "JUNGSEONG O_E" with END at the string's end, the trailing "E" is returned; called again
  // with that E as END, the underscore is skipped and "O" is returned.
  const unsigned char *p = end;
  while (p > name && (p[-1] == ' ' || p[-1] == '_'))
    p--;
  return p > name ? p - 1 : end;
}

/* U+1180 and U+116C reduce alike; which one was meant shows in whether a
   hyphen stands before the final E as written.  */
int
_cpp_uname2c_uax44_lm2 (const unsigned char *name, size_t length,
                        char *canonical)
{
  // Matches NAME loosely and writes the name it matched into CANONICAL, returning the code point
  // or a negative value when nothing matches.
  char reduced[UNICODE_NAME_MAX + 1];
  int n = reduce_name (name, length, reduced);
  if (n < 0)
    return -1;
  static const char o_e[] = "HANGULJUNGSEONGO-E";
  // A hyphen kept after a space, as in "O -E", reduces to "HANGULJUNGSEONGO-E"; the final E is
  // moved over the hyphen so that it reduces like "O-E" does.
  if ((size_t) n == sizeof o_e - 1 && memcmp (reduced, o_e, n) == 0)
    {
      memmove (reduced + n - 2, reduced + n - 1, 1);
      n--;
    }
  int c = lookup_unicode_name (reduced, n, canonical);
  if (c != HANGUL_JUNGSEONG_O_E)
    return c;
  const unsigned char *end = name + length;
  const unsigned char *e = last_significant (name, end);
  // A name that resolved to U+1180 must end in E as written; anything else is treated as an
  // internal error.
  if (e == end || char_upper_map[*e] != 'E')
    report_internal_assertion_failure ("libvesk/charset", __LINE__,
                                       "_cpp_uname2c_uax44_lm2");
  const unsigned char *before = last_significant (name, e);
  // "O-E" and "O -E" stay U+1180; "OE" or "O_E" has no hyphen before the E and becomes U+116C with
  // its own canonical name.
  if (before != e && *before == '-')
    return c;
  strcpy (canonical, "HANGUL JUNGSEONG OE");
  return HANGUL_JUNGSEONG_OE;
}

/* True when the report was given: a warning may be switched off.  */
bool
unnamed_report (ucn_reader &r, bool strict, const unsigned char *name,
                int length)
{
  // Only a name that would be taken in an identifier (delimited escapes enabled and strict
  // spelling) gets a hard error there; other identifier cases get a warning, since the escape will
  // not be taken.
  if (r.in_identifier ()
      && (!r.state->settings.delimited_escapes || !strict))
    return issue_warning (r.state, WC_UNICODE,
                          "\\N{%.*s} is not a valid universal character; "
                          "treating it as separate tokens",
                          length, (const char *) name);
  return issue_diagnostic (r.state, DL_ERROR,
                           "\\N{%.*s} is not a valid universal character",
                           length, (const char *) name);
}

read_outcome
read_named (ucn_reader &r, uint32_t *value)
{
  r.take ();
  const unsigned char *name = r.cursor;
  bool strict = true;
  while (r.cursor < r.limit && name_char_p (*r.cursor))
    {
      // strict stays true only while every character is uppercase, a digit, a space or a hyphen.
      strict = strict && strict_name_char_p (*r.cursor);
      r.take ();
    }
  int length = (int) (r.cursor - name);
  if (r.at ('}') && length == 0)
    {
      if (r.in_identifier ())
        {
          issue_warning (r.state, WC_UNICODE,
                         "empty named universal character escape sequence; "
                         "treating it as separate tokens");
          return READ_NOT_TAKEN;
        }
      // In a literal the closing brace is consumed and a fixed value is given, so the rest of the
      // literal still reads.
      issue_diagnostic (r.state, DL_ERROR,
                        "empty named universal character escape sequence");
      r.take ();
      *value = EMPTY_NAME_CODE_POINT;
      return READ_FINAL;
    }
  if (!r.at ('}'))
    {
      if (r.in_identifier ())
        {
          issue_warning (r.state, WC_UNICODE,
                         "'\\N{' not terminated with '}' after %.*s; "
                         "treating it as separate tokens",
                         r.text_length (), r.text ());
          return READ_NOT_TAKEN;
        }
      issue_diagnostic (r.state, DL_ERROR,
                        "'\\N{' not terminated with '}' after %.*s",
                        r.text_length (), r.text ());
      *value = CODE_POINT_AFTER_ERROR;
      return READ_FINAL;
    }
  pedantic_cxx23 (r, "named universal character escapes are only valid in "
                     "C++23");

  int c = -1;
  // The exact lookup runs only on strictly spelled names that fit the limit; any other spelling
  // goes straight to the report below.
  if (strict && length <= UNICODE_NAME_MAX)
    c = lookup_unicode_name ((const char *) name, length, nullptr);
  if (c < 0)
    {
      // The report comes first so the loose match can add a suggestion after it. In a literal the
      // loose match's value is still used after the error, while an identifier drops the escape
      // unless it could have been taken.
      bool reported = unnamed_report (r, strict, name, length);
      char canonical[UNICODE_NAME_MAX + 1];
      c = _cpp_uname2c_uax44_lm2 (name, length, canonical);
      /* The note is a suggestion for the report; alone it would stand for
         a report the run never made.  */
      if (c >= 0 && reported)
        issue_diagnostic (r.state, DL_NOTE, "did you mean \\N{%s}?",
                          canonical);
      if (r.in_identifier ()
          && !(r.state->settings.delimited_escapes && strict))
        return READ_NOT_TAKEN;
    }
  r.take ();
  if (c < 0)
    {
      *value = UNKNOWN_NAME_CODE_POINT;
      return READ_FINAL;
    }
  *value = (uint32_t) c;
  return READ_VALUE;
}

read_outcome
read_escape (ucn_reader &r, unsigned char letter, uint32_t *value,
             bool *overflow)
{
  // Dispatches on the letter after the backslash. \U never takes braces; \N without a brace is an
  // error in a literal, and four hex digits are still read after it so the cursor moves past them.
  switch (letter)
    {
    case 'u':
      if (r.at ('{') && delimited_allowed (r))
        return read_delimited_digits (r, value, overflow);
      return read_fixed_digits (r, 4, value);
    case 'U':
      return read_fixed_digits (r, 8, value);
    case 'N':
      if (r.at ('{') && delimited_allowed (r))
        return read_named (r, value);
      if (r.in_identifier ())
        return READ_NOT_TAKEN;
      issue_diagnostic (r.state, DL_ERROR, "'\\N' not followed by '{'");
      return read_fixed_digits (r, 4, value);
    default:
      issue_diagnostic (r.state, DL_ICE, "In _cpp_valid_ucn but not a UCN");
      return read_fixed_digits (r, 4, value);
    }
}

bool
surrogate_p (uint32_t c)
{
  return c >= 0xD800 && c <= 0xDFFF;
}

void
invalid_ucn (ucn_reader &r, uint32_t *value)
{
  issue_diagnostic (r.state, DL_ERROR, "%.*s is not a valid universal "
                                       "character",
                    r.text_length (), r.text ());
  *value = CODE_POINT_AFTER_ERROR;
}

void
check_identifier_ucn (ucn_reader &r, normalization_tracker *tracker,
                      uint32_t value)
{
  preprocessor_settings &s = r.state->settings;
  if (value == '$' && s.dollar_in_identifiers)
    {
      if (s.warn_dollar_use && !r.state->skipping_block)
        {
          s.warn_dollar_use = false;
          issue_pedwarn (r.state, WC_PEDANTIC, "'$' in identifier or number");
        }
      tracker->last_starter = '$';
      tracker->last_class = 0;
      return;
    }
  // Values above 0x10FFFF are refused before the table check; 0 means not allowed at all, and 2
  // means not allowed as the first character.
  int allowed = value > 0x10FFFF
                    ? 0
                    : check_identifier_code_point (r.state, value, tracker);
  if (allowed == 0)
    issue_diagnostic (r.state, DL_ERROR,
                      "universal character %.*s is not valid in an "
                      "identifier",
                      r.text_length (), r.text ());
  else if (allowed == 2 && r.position == ESCAPE_IDENTIFIER_START)
    issue_diagnostic (r.state, DL_ERROR,
                      "universal character %.*s is not valid at the start "
                      "of an identifier",
                      r.text_length (), r.text ());
}

void
check_value (ucn_reader &r, normalization_tracker *tracker, bool overflow,
             uint32_t *value)
{
  const preprocessor_settings &s = r.state->settings;
  uint32_t v = *value;
  // In C, a value below 0xA0 other than '$', '@' and '`' is never valid; in C++ such values pass
  // on to the later checks.
  if (v < 0xA0 && !s.is_cxx && v != '$' && v != '@' && v != '`')
    invalid_ucn (r, value);
  else if (overflow || surrogate_p (v))
    invalid_ucn (r, value);
  else if (!r.in_identifier ())
    {
      // In a literal a value above the codespace is only a pedantic warning, given in C and in C++
      // after C++17, and the value is kept.
      if (v > 0x10FFFF && (!s.is_cxx || s.language > lang_cxx17))
        issue_pedwarn (r.state, WC_PEDANTIC,
                       "%.*s is outside the UCS codespace", r.text_length (),
                       r.text ());
    }
  else
    check_identifier_ucn (r, tracker, v);
}

} // namespace

// Returns 1 with *CURSOR moved past the escape and *CODE_POINT set, even when an error was
// reported. Returns 0 with *CODE_POINT set to 0 and *CURSOR left unchanged when an identifier
// cannot take the escape. On entry *CURSOR points just after the escape letter.
int
_cpp_valid_ucn (preprocessor_state *state, const unsigned char **cursor,
                const unsigned char *limit, int position,
                normalization_tracker *tracker, uint32_t *code_point,
                location_extent *char_range,
                literal_location_cursor *location_cursor)
{
  ucn_reader r = { state,    *cursor - 2, *cursor,       limit,
                   position, char_range,  location_cursor };
  unsigned char letter = (*cursor)[-1];
  language_checks (r, letter);

  uint32_t value = 0;
  bool overflow = false;
  read_outcome outcome = read_escape (r, letter, &value, &overflow);
  if (outcome == READ_NOT_TAKEN)
    {
      *code_point = 0;
      return 0;
    }
  // Values from READ_FINAL skip the checks, so an error value is not reported a second time.
  if (outcome == READ_VALUE)
    check_value (r, tracker, overflow, &value);
  *cursor = r.cursor;
  *code_point = value;
  return 1;
}

namespace {

/* The value of the escape at TEXT (just after the backslash), already
   checked by the lexer; *LENGTH receives the bytes it spans.  */
uint32_t
validated_escape_value (const unsigned char *text, const unsigned char *end,
                        size_t *length)
{
  // The escape was checked when the identifier was lexed, so digits are read without checks; the
  // value comes from the hex digits or a name lookup, and a name found by no lookup becomes 1.
  const unsigned char *p = text + 1;
  uint32_t value = 0;
  if (*text == 'N' || (*text == 'u' && p < end && *p == '{'))
    {
      const unsigned char *close
          = (const unsigned char *) memchr (p, '}', end - p);
      if (!close)
        close = end;
      if (*text == 'N')
        {
          // The name starts after "N{", at text + 2, and runs to the brace.
          int c = lookup_unicode_name ((const char *) p + 1, close - p - 1,
                                       nullptr);
          value = c < 0 ? 1 : (uint32_t) c;
        }
      else
        for (const unsigned char *q = p + 1; q < close; q++)
          value = value << 4 | hex_digit_values[*q];
      *length = (size_t) (close - text) + (close < end);
      return value;
    }
  int digits = *text == 'U' ? 8 : 4;
  for (; digits > 0 && p < end && char_class_p (*p, CC_XDIGIT); digits--)
    value = value << 4 | hex_digit_values[*p++];
  *length = (size_t) (p - text);
  return value;
}

} // namespace

ident_node *
identifier_ucns_to_utf8 (preprocessor_state *state,
                         const unsigned char *spelling, size_t length)
{
  // An escape is never shorter than its UTF-8 form, so LENGTH bytes are enough; the bound check
  // below stops output from growing past it.
  unsigned char *buffer
      = static_cast<unsigned char *> (malloc_or_exit (length + 1));
  const unsigned char *end = spelling + length;
  size_t out = 0;
  bool full = false;
  for (const unsigned char *p = spelling; p < end && !full;)
    {
      // Bytes outside an escape are copied as they are, including UTF-8 already written directly.
      if (!(p[0] == '\\' && p + 1 < end
            && (p[1] == 'u' || p[1] == 'U' || p[1] == 'N')))
        {
          buffer[out++] = *p++;
          continue;
        }
      size_t escape_length;
      uint32_t value = validated_escape_value (p + 1, end, &escape_length);
      unsigned char encoded[8];
      /* The lexer reports a value beyond the UTF-8 range but keeps its
         escape in the identifier; it has no encoding.  */
      int n = value > 0x7FFFFFFF ? 0 : utf8_write_code_point (value, encoded);
      // Both no encoding and no room end the conversion; the identifier is still looked up with
      // the bytes written so far.
      if (n == 0 || out + (size_t) n > length)
        {
          errno = E2BIG;
          issue_errno (state, DL_ERROR,
                       "converting UCN to source character set");
          full = true;
          break;
        }
      memcpy (buffer + out, encoded, n);
      out += n;
      // Skips the backslash plus the escape's length, since escape_length counts from the letter.
      p += 1 + escape_length;
    }
  // The identifier is looked up by its UTF-8 spelling, so the same name written with escapes or
  // directly gives the same node; the buffer is freed right after the lookup.
  ident_node *node = lookup_identifier (state, buffer, out);
  free (buffer);
  return node;
}
