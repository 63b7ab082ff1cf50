/* String and character literal interpretation: escapes applied, text
   converted to the execution character set of the literal's kind,
   character constants valued, and per-character source ranges kept for
   diagnostics that point inside a string.  */
#include "libvesk/literals.h"

#include "libvesk/charset-conversion.h"
#include "libvesk/errors.h"
#include "libvesk/identifier-chars.h"
#include "libvesk/internal.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

/* A macro, not a helper, so that a failed check is raised by the function
   that made it and an internal error's backtrace starts there.  */
#define consistency_failure(line, function) \
  report_internal_assertion_failure ("libvesk/charset", line, function)

namespace {

// OUTPUT_MINIMUM is the smallest size of an interpretation's output buffer and also the step by
// which emit_numeric_unit grows it; SPAN_LIST_INITIAL is a span list's first capacity, which push
// then doubles.
enum
{
  OUTPUT_MINIMUM = 256,
  SPAN_LIST_INITIAL = 8
};

} // namespace

/* Per-character ranges.  */

void
literal_span_list_init (literal_span_list *list)
{
  // The list must be set up here before any push, because push grows it by doubling a capacity
  // that starts at eight.
  list->count = 0;
  list->capacity = SPAN_LIST_INITIAL;
  list->ranges = static_cast<location_extent *> (
      malloc_or_exit (SPAN_LIST_INITIAL * sizeof (location_extent)));
}

void
literal_span_list_release (literal_span_list *list)
{
  // Pointer and counts are zeroed along with the free, so a released list holds no ranges.
  free (list->ranges);
  list->ranges = nullptr;
  list->count = list->capacity = 0;
}

void
literal_span_list_push (literal_span_list *list, location_extent range)
{
  // Growth is geometric, 8 then 16 then 32 ranges, so a long literal costs few reallocations.
  if (list->count == list->capacity)
    {
      list->capacity *= 2;
      list->ranges = static_cast<location_extent *> (realloc_or_exit (
          list->ranges, list->capacity * sizeof (location_extent)));
    }
  list->ranges[list->count++] = range;
}

void
literal_span_list_push_run (literal_span_list *list, int n,
                            literal_location_cursor *cursor)
{
  // Each pushed range is a single location (start equals finish), taken from the cursor, which
  // then moves one character on.
  for (int i = 0; i < n; i++)
    literal_span_list_push (list, literal_location_cursor_step (cursor));
}

void
literal_location_cursor_init (literal_location_cursor *cursor,
                              location_id token_location, line_map_set *set)
{
  const line_map *map = nullptr;
  // The token's spelling location is used, so a literal that came out of a macro is still mapped
  // to the characters of its own text.
  cursor->current = linemap_resolve_location (
      set, token_location, RESOLVE_SPELLING_LOCATION, &map);
  // Consecutive columns of a file map lie 1 << range_bits locations apart; with range_bits 5, each
  // character moves the cursor by 32. Without a map the step is 1.
  cursor->step = map ? 1u << as_file_map (map)->range_bits : 1;
}

location_extent
literal_location_cursor_step (literal_location_cursor *cursor)
{
  // The range is taken before the cursor moves, so the first call gives the token's own first
  // location.
  location_extent range = { cursor->current, cursor->current };
  /* Past the last location with columns, one location covers a line.  */
  if (cursor->current <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    cursor->current += cursor->step;
  return range;
}

/* Numeric code units.  */

void
emit_numeric_unit (preprocessor_state *state, uint32_t value,
                   conversion_output *output, int width)
{
  // A value is written as n units of char_bits each: with width 32 and 8-bit chars, n is 4; when
  // width equals char_bits, n is 1.
  size_t char_bits = state->settings.char_bits;
  size_t n = (size_t) width == char_bits ? 1 : (size_t) width / char_bits;
  // Growing by OUTPUT_MINIMUM once leaves room for n units whenever n is at most 256.
  if (output->allocated - output->length < n)
    {
      output->allocated += OUTPUT_MINIMUM;
      output->text = static_cast<unsigned char *> (
          realloc_or_exit (output->text, output->allocated));
    }
  // A single unit as wide as a char is stored as one byte, with no masking or ordering.
  if (n == 1 && (size_t) width == char_bits)
    {
      output->text[output->length++] = (unsigned char) value;
      return;
    }
  // The shift that builds the mask would be undefined for units of 32 bits or more, so those take
  // every bit.
  uint32_t mask = char_bits >= 32 ? 0xFFFFFFFFu : (1u << char_bits) - 1;
  for (size_t i = 0; i < n; i++)
    {
      unsigned char byte = (unsigned char) (value & mask);
      /* A unit as wide as the value needs no shift, and a shift by the
         value's own width is not defined.  */
      value = char_bits >= 32 ? 0 : value >> char_bits;
      // Unit i holds the value's i-th lowest char_bits. For 0x12345678 in 8-bit units,
      // little-endian order stores 78 56 34 12 and big-endian stores 12 34 56 78.
      size_t position = state->settings.big_endian_units ? n - 1 - i : i;
      output->text[output->length + position] = byte;
    }
  output->length += n;
}

namespace {

/* One literal being interpreted.  */
struct interpretation
{
  // The interpretation state shared by every token of one literal. cursor belongs to the current
  // token and is null when no spans are gathered; spans is null in the same case; buffer
  // accumulates the converted output across tokens.
  preprocessor_state *state;
  const charset_converter *converter;
  int kind;
  conversion_output buffer;
  literal_location_cursor *cursor;
  literal_span_list *spans;

  // Repeats one range n times, one copy per output byte that a single source escape produced.
  void push_ranges (int n, location_extent range)
  {
    if (spans)
      for (int i = 0; i < n; i++)
        literal_span_list_push (spans, range);
  }
  /* Steps over source characters that produce nothing.  */
  void skip (int n)
  {
    // Used for prefixes, quotes and raw delimiters, which take up source columns but add nothing
    // to the output or to the span list.
    if (cursor)
      for (int i = 0; i < n; i++)
        literal_location_cursor_step (cursor);
  }
  // Without a cursor the returned range is {0, 0} and is never stored, because push_ranges stores
  // only when spans exist.
  location_extent step ()
  {
    return cursor ? literal_location_cursor_step (cursor)
                  : location_extent{ 0, 0 };
  }
  bool convert (const unsigned char *text, size_t length,
                const char *failure);
};

bool
interpretation::convert (const unsigned char *text, size_t length,
                         const char *failure)
{
  // The converter appends to buffer. On failure the message reports errno together with FAILURE,
  // and the false result stops the whole interpretation.
  if (converter->function (converter->handle, text, length, &buffer))
    return true;
  issue_errno (state, DL_ERROR, failure);
  return false;
}

bool
identity_p (const charset_converter *converter)
{
  // A converter counts as identity only when its function is convert_identity itself; the handle
  // and the width are not compared.
  return converter->function == convert_identity;
}

/* A run of plain source text: one converter call, and with spans one
   range per byte.  */
bool
plain_run (interpretation &it, const unsigned char *text, size_t length)
{
  // Spans map each source byte to one output byte, which holds only when nothing is transcoded;
  // gather_literal_spans checks for identity before it gets this far.
  if (it.spans)
    {
      if (!identity_p (it.converter))
        consistency_failure (__LINE__, "cpp_interpret_string_1");
      literal_span_list_push_run (it.spans, (int) length, it.cursor);
    }
  return it.convert (text, length, "converting to execution character set");
}

/* The body of a raw string, P at its opening quote, passed on unchanged.
   The cursor ends on the closing quote.  */
bool
raw_body (interpretation &it, const unsigned char *p, const unsigned char *end)
{
  /* A user-defined literal's suffix follows the closing quote.  */
  const unsigned char *after_quote = end;
  // For R"x(ab)x"_s, with P on the opening quote, after_quote stops on '_', just past the closing
  // quote.
  while (after_quote > p + 1 && after_quote[-1] != '"')
    after_quote--;
  const unsigned char *open = static_cast<const unsigned char *> (
      memchr (p, '(', after_quote - p));
  if (!open)
    open = after_quote;
  // In that example the delimiter is "x", so its length is 1, and the skip covers the opening
  // quote, 'x' and '(', three columns.
  size_t delimiter = (size_t) (open - p - 1);
  it.skip ((int) (open + 1 - p));
  // The std::min calls keep BODY and CLOSE inside the token when '(' is missing or the delimiter
  // is too long. In the example CLOSE falls on ')' and the body is "ab".
  const unsigned char *body = std::min (open + 1, after_quote);
  /* The body ends before ')', the delimiter and the closing quote.  */
  const unsigned char *close
      = after_quote - std::min ((size_t) (after_quote - body), delimiter + 2);
  if (!plain_run (it, body, close - body))
    return false;
  // Skips ')' and the delimiter, 2 columns in the example, which leaves the cursor on the closing
  // quote for the final span.
  it.skip ((int) (delimiter + 1));
  return true;
}

// One escape being read. CURSOR is the next unread byte, LIMIT is the end of the body, and RANGE
// runs from the backslash's location to the last character taken. length() is the bytes read so
// far, which diagnostics quote.
struct escape_text
{
  const unsigned char *backslash;
  const unsigned char *cursor;
  const unsigned char *limit;
  location_extent range;

  int length () const { return (int) (cursor - backslash); }
};

// Every byte of an escape goes through here, so the range's finish always follows the last byte
// consumed.
void
take_escape_char (interpretation &it, escape_text &e)
{
  e.range.finish = it.step ().finish;
  e.cursor++;
}

bool
octal_digit_p (unsigned char c)
{
  return c >= '0' && c <= '7';
}

void
pedantic_delimited (interpretation &it)
{
  const preprocessor_settings &s = it.state->settings;
  if (s.pedantic && !s.delimited_escapes)
    issue_pedwarn (it.state, WC_PEDANTIC,
                   "delimited escape sequences are only valid in C++23");
}

/* Reads the digits of a delimited escape from its '{', reporting a
   missing '}' or an empty pair of braces.  */
template <typename Digit>
void
delimited_digits (interpretation &it, escape_text &e, char letter,
                  Digit digit_value, unsigned shift, uint32_t *value,
                  bool *overflow)
{
  // Takes the '{'. The overflow test runs before each shift: with shift 4 and value 0x10000000,
  // the next digit would push bits out. Digits are still read after an overflow is flagged.
  take_escape_char (it, e);
  int digits = 0;
  for (; e.cursor < e.limit && digit_value (*e.cursor) >= 0; digits++)
    {
      if (*value >> (32 - shift))
        *overflow = true;
      *value = *value << shift | (uint32_t) digit_value (*e.cursor);
      take_escape_char (it, e);
    }
  // When the '}' is missing it is left unconsumed, and the message quotes only what was read.
  // Empty braces are still consumed once reported.
  if (e.cursor >= e.limit || *e.cursor != '}')
    issue_diagnostic (it.state, DL_ERROR,
                      "'\\%c{' not terminated with '}' after %.*s", letter,
                      e.length (), (const char *) e.backslash);
  else
    {
      if (digits == 0)
        issue_diagnostic (it.state, DL_ERROR,
                          "empty delimited escape sequence");
      else
        pedantic_delimited (it);
      take_escape_char (it, e);
    }
}

// The -1 result is what ends the delimited digit loop, for octal and for hex alike.
int
octal_value (unsigned char c)
{
  return octal_digit_p (c) ? c - '0' : -1;
}

int
hex_value (unsigned char c)
{
  return char_class_p (c, CC_XDIGIT) ? hex_digit_values[c] : -1;
}

void
read_octal (interpretation &it, escape_text &e, uint32_t *value,
            bool *overflow)
{
  // After '\o' with no '{', the error is reported and reading falls through to plain octal digits,
  // of which there may be none.
  if (*e.cursor == 'o')
    {
      take_escape_char (it, e);
      if (e.cursor < e.limit && *e.cursor == '{')
        {
          delimited_digits (it, e, 'o', octal_value, 3, value, overflow);
          return;
        }
      issue_diagnostic (it.state, DL_ERROR, "'\\o' not followed by '{'");
    }
  // At most three digits are taken: "\1234" gives 0123 (83), and '4' stays in the body as plain
  // text. Three octal digits reach at most 511, so no overflow flag is needed.
  for (int count = 0; count < 3 && e.cursor < e.limit
                      && octal_digit_p (*e.cursor);
       count++)
    {
      *value = *value << 3 | (uint32_t) (*e.cursor - '0');
      take_escape_char (it, e);
    }
}

void
read_hex (interpretation &it, escape_text &e, uint32_t *value, bool *overflow)
{
  // Takes the 'x'; the cursor sits on it on entry.
  take_escape_char (it, e);
  if (it.state->settings.warn_traditional_diffs)
    issue_warning (it.state, WC_TRADITIONAL,
                   "the meaning of '\\x' is different in traditional C");
  if (e.cursor < e.limit && *e.cursor == '{')
    {
      delimited_digits (it, e, 'x', hex_value, 4, value, overflow);
      return;
    }
  int digits = 0;
  // Undelimited hex has no digit limit. The top-nibble test flags overflow before the ninth
  // significant digit is shifted in, as in \x123456789.
  for (; e.cursor < e.limit && char_class_p (*e.cursor, CC_XDIGIT); digits++)
    {
      if (*value >> 28)
        *overflow = true;
      *value = *value << 4 | hex_digit_values[*e.cursor];
      take_escape_char (it, e);
    }
  if (digits == 0)
    issue_diagnostic (it.state, DL_ERROR,
                      "\\x used with no following hex digits");
}

bool
numeric_escape (interpretation &it, escape_text &e)
{
  // The cursor is on 'x', on 'o' or on the first octal digit, and read_octal handles the last two
  // cases.
  unsigned char letter = *e.cursor;
  const preprocessor_settings &s = it.state->settings;
  if (it.kind == TOKEN_UNEVAL_STRING && s.pedantic)
    issue_pedwarn (it.state, WC_PEDANTIC,
                   "numeric escape sequence in unevaluated string: '\\%c'",
                   letter);
  uint32_t value = 0;
  bool overflow = false;
  if (letter == 'x')
    read_hex (it, e, &value, &overflow);
  else
    read_octal (it, e, &value, &overflow);

  // WIDTH is the converter's code-unit width. For "\x1FF" with width 8, 0x1FF >> 8 is 1, so the
  // pedwarn is issued and the value is cut to 0xFF.
  int width = it.converter->width;
  if (overflow || (width < 32 && (value >> width) != 0))
    {
      issue_pedwarn (it.state, WC_PEDANTIC,
                     letter == 'x' ? "hex escape sequence out of range"
                                   : "octal escape sequence out of range");
      if (width < 32)
        value &= (1u << width) - 1;
    }
  // A numeric escape names a code unit directly, so it bypasses the converter and is written raw
  // at the literal's width.
  emit_numeric_unit (it.state, value, &it.buffer, width);
  it.push_ranges (1, e.range);
  return true;
}

bool
ucn_escape (interpretation &it, escape_text &e)
{
  // Takes the letter; _cpp_valid_ucn gets the rest of the escape, and the range only when a cursor
  // is present.
  take_escape_char (it, e);
  normalization_tracker tracker = {};
  uint32_t c;
  _cpp_valid_ucn (it.state, &e.cursor, e.limit, ESCAPE_IN_LITERAL, &tracker,
                  &c, it.cursor ? &e.range : nullptr, it.cursor);
  unsigned char encoded[8];
  // Code points above 0x7FFFFFFF do not fit the six-byte UTF-8 form. After the error the result is
  // true, so interpretation goes on without output for this escape.
  if (c > 0x7FFFFFFF)
    {
      errno = E2BIG;
      issue_errno (it.state, DL_ERROR,
                   "converting UCN to source character set");
      return true;
    }
  // The code point goes to UTF-8 first and through the converter after, with one span per UTF-8
  // byte so that spans stay aligned with bytes.
  int n = utf8_write_code_point (c, encoded);
  it.push_ranges (n, e.range);
  return it.convert (encoded, n, "converting UCN to execution character set");
}

/* The value of a one-character escape, or -1 for an unknown one.  */
int
simple_escape_value (preprocessor_state *state, unsigned char c)
{
  const preprocessor_settings &s = state->settings;
  // Values are source characters, which single_char_escape then passes through the converter like
  // plain text.
  switch (c)
    {
    case '\\': case '\'': case '"': case '?':
      return c;
    case 'a':
      if (s.warn_traditional_diffs)
        issue_warning (state, WC_TRADITIONAL,
                       "the meaning of '\\a' is different in traditional C");
      return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    // '\e' and '\E' give 27, with a pedwarn only when pedantic.
    case 'e': case 'E':
      if (s.pedantic)
        issue_pedwarn (state, WC_PEDANTIC,
                       "non-ISO-standard escape sequence, '\\%c'", c);
      return 27;
    // These four stand for themselves unless pedantic, where they count as unknown and draw the
    // pedwarn.
    case '(': case '[': case '{': case '%':
      return s.pedantic ? -1 : c;
    default:
      return -1;
    }
}

void
unknown_escape (preprocessor_state *state, unsigned char c)
{
  // A printable non-space byte is quoted as itself. Any other byte is shown as three octal digits,
  // so byte 1 appears as '\001'.
  if (char_class_p (c, CC_PRINT) && c != ' ')
    {
      issue_pedwarn (state, WC_PEDANTIC, "unknown escape sequence: '\\%c'",
                     c);
      return;
    }
  char octal[8];
  snprintf (octal, sizeof octal, "%03o", c);
  ranged_location rl;
  ranged_location_init (&rl, state->location_maps,
                        diagnostic_anchor_location (state), nullptr);
  rl.escape_source = true;
  issue_pedwarn_at (state, WC_PEDANTIC, &rl,
                    "unknown escape sequence: '\\%s'", octal);
  ranged_location_release (&rl);
}

bool
single_char_escape (interpretation &it, escape_text &e)
{
  unsigned char c = *e.cursor;
  // The range takes in the escape letter before the value is known, so unknown escapes also get a
  // full range.
  take_escape_char (it, e);
  int value = simple_escape_value (it.state, c);
  if (value < 0)
    {
      unknown_escape (it.state, c);
      // An unknown escape keeps its letter: "\q" becomes 'q' after the pedwarn.
      value = c;
    }
  unsigned char source = (unsigned char) value;
  it.push_ranges (1, e.range);
  return it.convert (&source, 1,
                     "converting escape sequence to execution character set");
}

/* The escape at *P (a backslash); moves *P past it.  */
bool
escape (interpretation &it, const unsigned char **p, const unsigned char *limit)
{
  // The range starts with the backslash's own location. A backslash that ends the body emits
  // nothing, and *P moves just past it.
  escape_text e = { *p, *p + 1, limit, it.step () };
  bool ok;
  if (e.cursor >= limit)
    ok = true;
  else if (*e.cursor == 'u' || *e.cursor == 'U' || *e.cursor == 'N')
    ok = ucn_escape (it, e);
  else if (*e.cursor == 'x' || *e.cursor == 'o' || octal_digit_p (*e.cursor))
    ok = numeric_escape (it, e);
  else
    ok = single_char_escape (it, e);
  *p = e.cursor;
  return ok;
}

bool
ordinary_body (interpretation &it, const unsigned char *p,
               const unsigned char *limit)
{
  // Text between backslashes goes to the converter as one run, and each escape is then handled
  // alone, so the converter is called once per run rather than once per byte.
  while (p < limit)
    {
      const unsigned char *run = p;
      while (p < limit && *p != '\\')
        p++;
      if (p > run && !plain_run (it, run, p - run))
        return false;
      if (p < limit && !escape (it, &p, limit))
        return false;
    }
  return true;
}

/* One token: prefix, quotes and body.  */
bool
interpret_token (interpretation &it, const literal_token_text &token)
{
  // Prefixes u, u8, U and L are skipped as columns. For u8R"(x)" that is two columns, then one
  // more for the R.
  const unsigned char *p = token.text;
  const unsigned char *end = token.text + token.length;
  const unsigned char *prefix = p;
  if (p < end && *p == 'u')
    {
      p++;
      if (p < end && *p == '8')
        p++;
    }
  else if (p < end && (*p == 'U' || *p == 'L'))
    p++;
  it.skip ((int) (p - prefix));

  if (p < end && *p == 'R')
    {
      it.skip (1);
      return raw_body (it, p + 1, end);
    }
  // Without spans a missing quote is an internal failure. When spans are gathered, the error goes
  // through the diagnostic hook, which gather_literal_spans silences.
  if (p >= end || (*p != '"' && *p != '\''))
    {
      if (!it.spans)
        consistency_failure (__LINE__, "cpp_interpret_string_1");
      issue_diagnostic (it.state, DL_ERROR, "missing open quote");
      return false;
    }
  unsigned char quote = *p++;
  it.skip (1);
  /* A user-defined literal's suffix follows the closing quote.  */
  const unsigned char *limit = end;
  // For "ab"_x, LIMIT stops just past the closing quote and the body ends before it. With no
  // closing quote LIMIT reaches P and the body is empty.
  while (limit > p && limit[-1] != quote)
    limit--;
  return ordinary_body (it, p, limit > p ? limit - 1 : p);
}

} // namespace

bool
cpp_interpret_string_1 (preprocessor_state *state,
                        const literal_token_text *tokens, size_t count,
                        interpreted_string *output, int kind,
                        literal_location_cursor *cursors,
                        literal_span_list *spans)
{
  // Cursors and spans are given together or not at all, because each span comes from stepping a
  // cursor.
  if ((cursors == nullptr) != (spans == nullptr))
    consistency_failure (__LINE__, "cpp_interpret_string_1");
  interpretation it = { state, literal_converter (state, kind), kind, {},
                        nullptr, spans };
  // Starting at the first token's length, and at least 256 bytes, usually leaves room for that
  // token's output without growing the buffer.
  it.buffer.allocated
      = std::max<size_t> (count ? tokens[0].length : 0, OUTPUT_MINIMUM);
  it.buffer.text
      = static_cast<unsigned char *> (malloc_or_exit (it.buffer.allocated));

  for (size_t i = 0; i < count; i++)
    {
      it.cursor = cursors ? &cursors[i] : nullptr;
      if (!interpret_token (it, tokens[i]))
        {
          free (it.buffer.text);
          return false;
        }
    }
  // Every token leaves its cursor on its closing quote, and the last token's quote gets one extra
  // span.
  if (spans && count)
    literal_span_list_push (spans, literal_location_cursor_step (it.cursor));
  // With no output only the spans were wanted, so the converted text is dropped.
  if (!output)
    {
      free (it.buffer.text);
      return true;
    }
  // The terminator is one zero code unit at the converter's width and is counted in
  // output->length, so callers see length one unit past the text.
  emit_numeric_unit (state, 0, &it.buffer, it.converter->width);
  output->length = it.buffer.length;
  // Shrinks the buffer to its length, keeping at least one byte, and hands ownership to the
  // caller.
  output->text = static_cast<unsigned char *> (
      realloc_or_exit (it.buffer.text, std::max<size_t> (it.buffer.length, 1)));
  return true;
}

bool
literal_to_execution_charset (preprocessor_state *state,
                              const literal_token_text *tokens, size_t count,
                              interpreted_string *output, int kind)
{
  return cpp_interpret_string_1 (state, tokens, count, output, kind, nullptr,
                                 nullptr);
}

bool
literal_to_source_charset (preprocessor_state *state,
                           const literal_token_text *tokens, size_t count,
                           interpreted_string *output, int kind)
{
  // The narrow converter is swapped for an identity one of char width, and every kind except an
  // unevaluated string is read as a plain string. The result is the source bytes with escapes
  // applied. The original converter is restored whatever the result.
  charset_converter saved = state->converters[CONVERTER_NARROW];
  charset_converter &narrow = state->converters[CONVERTER_NARROW];
  narrow.function = convert_identity;
  narrow.handle = -1;
  narrow.width = (int) state->settings.char_bits;
  bool ok = cpp_interpret_string_1 (
      state, tokens, count, output,
      kind == TOKEN_UNEVAL_STRING ? TOKEN_UNEVAL_STRING : TOKEN_STRING,
      nullptr, nullptr);
  state->converters[CONVERTER_NARROW] = saved;
  return ok;
}

namespace {

bool
silent_diagnostic (preprocessor_state *, int, int, ranged_location *,
                   const char *, va_list *)
{
  // Reports every diagnostic as handled and shows none of them, for interpretations that only
  // measure.
  return true;
}

} // namespace

size_t
literal_char_count (preprocessor_state *state, size_t length,
                    const unsigned char *spelling, int kind)
{
  // Both the converter and the diagnostic hook are restored before returning. The count includes
  // the terminating unit, and a failed interpretation gives 0.
  charset_converter saved = state->converters[CONVERTER_NARROW];
  auto saved_hook = state->hooks.emit_diagnostic;
  state->converters[CONVERTER_NARROW].function = count_only_converter;
  state->hooks.emit_diagnostic = silent_diagnostic;
  literal_token_text token = { (uint32_t) length, spelling };
  interpreted_string output = {};
  bool ok = cpp_interpret_string_1 (state, &token, 1, &output, kind, nullptr,
                                    nullptr);
  state->converters[CONVERTER_NARROW] = saved;
  state->hooks.emit_diagnostic = saved_hook;
  if (!ok)
    return 0;
  free (output.text);
  return output.length;
}

const char *
gather_literal_spans (preprocessor_state *state,
                      const literal_token_text *tokens,
                      literal_location_cursor *cursors, size_t count,
                      literal_span_list *spans, int kind)
{
  // Spans need a one-to-one byte mapping, so a transcoding converter ends the call at once with
  // the reason as the result; null means success.
  if (!identity_p (literal_converter (state, kind)))
    return "execution character set != source character set";
  auto saved_hook = state->hooks.emit_diagnostic;
  state->hooks.emit_diagnostic = silent_diagnostic;
  bool ok
      = cpp_interpret_string_1 (state, tokens, count, nullptr, kind, cursors,
                                spans);
  state->hooks.emit_diagnostic = saved_hook;
  return ok ? nullptr : "cpp_interpret_string_1 failed";
}

/* Character constants.  */

namespace {

bool
wide_char_kind_p (int kind)
{
  return kind == TOKEN_WCHAR || kind == TOKEN_CHAR16 || kind == TOKEN_CHAR32;
}

// The spelling length of an empty constant with its prefix: '' is 2 bytes, L'' u'' U'' are 3, and
// u8'' is 4.
size_t
empty_constant_length (int kind)
{
  if (kind == TOKEN_CHAR)
    return 2;
  return kind == TOKEN_UTF8CHAR ? 4 : 3;
}

uint32_t
cut_to_width (uint32_t value, size_t width, bool is_unsigned)
{
  // Widths of 32 or more keep every bit.
  if (width >= 32)
    return value;
  uint32_t mask = (1u << width) - 1;
  value &= mask;
  // Sign extension comes from the top kept bit: 0xFF at width 8 becomes 0xFFFFFFFF (-1) when
  // signed and stays 0xFF when unsigned.
  if (!is_unsigned && (value >> (width - 1)) & 1)
    value |= ~mask;
  return value;
}

/* The message for a prefixed constant of several code units.  */
const char *
prefixed_multichar_message (preprocessor_state *state,
                            const preprocessing_token *token)
{
  size_t m = literal_char_count (state, token->value.literal.length,
                                 token->value.literal.text, TOKEN_CHAR);
  // A count below 3 is taken to mean a single source character that needed several code units.
  return m < 3 ? "character not encodable in a single code unit"
               : "multi-character literal cannot have an encoding prefix";
}

uint32_t
wide_constant_value (preprocessor_state *state,
                     const preprocessing_token *token,
                     const interpreted_string &str, unsigned *char_count,
                     int *is_unsigned)
{
  const preprocessor_settings &s = state->settings;
  int kind = token->kind;
  size_t width = (size_t) literal_converter (state, kind)->width;
  // N is the chars per code unit, and UNITS counts the terminator, so UNITS of 1 or less means the
  // constant converted to nothing.
  size_t n = std::max<size_t> (width / s.char_bits, 1);
  size_t units = str.length / n;
  if (units <= 1)
    {
      *char_count = 0;
      *is_unsigned = 0;
      return 0;
    }
  uint32_t value = 0;
  // The value comes from the last code unit before the terminator, most significant char first.
  // For char16 with 8-bit chars, little-endian bytes 34 12 give 0x1234.
  const unsigned char *unit = str.text + (units - 2) * n;
  uint32_t mask = s.char_bits >= 32 ? 0xFFFFFFFFu : (1u << s.char_bits) - 1;
  for (size_t i = 0; i < n; i++)
    {
      unsigned char byte = unit[s.big_endian_units ? i : n - 1 - i];
      value = s.char_bits >= 32 ? byte : value << s.char_bits | (byte & mask);
    }
  if (units > 2)
    {
      const char *message = prefixed_multichar_message (state, token);
      // More than one code unit is an error in C++ for char16 and char32, and for wchar when
      // size_t_suffixes is set; in every other case it is a warning.
      if (s.is_cxx
          && (kind != TOKEN_WCHAR || s.size_t_suffixes))
        issue_diagnostic (state, DL_ERROR, "%s", message);
      else
        issue_warning (state, WC_NONE, "%s", message);
    }
  // Only wchar follows a signedness setting; char16 and char32 constants are always unsigned.
  bool unsigned_result
      = kind == TOKEN_WCHAR ? s.wchar_is_unsigned : true;
  *is_unsigned = unsigned_result;
  *char_count = 1;
  return cut_to_width (value, width, unsigned_result);
}

/* A plain constant of C bytes, C above 1: warns and cuts the count.  */
size_t
multichar_count (preprocessor_state *state, const preprocessing_token *token,
                 size_t c, size_t converted_length)
{
  const preprocessor_settings &s = state->settings;
  // MAX is how many chars fit in an int: 32-bit ints with 8-bit chars give 4, so 'abcde' warns and
  // counts 4.
  size_t max = s.int_bits / s.char_bits;
  // Once a pedwarn has been issued, the later warnings stay silent, so each constant gets at most
  // one report here.
  bool reported = false;
  if (s.is_cxx && s.pedantic)
    {
      size_t m = literal_char_count (state, token->value.literal.length,
                                     token->value.literal.text, TOKEN_CHAR);
      if (m != 0 && m < converted_length)
        reported = issue_pedwarn (
            state, WC_PEDANTIC,
            m <= 2 ? "character not encodable in a single execution "
                     "character code unit"
                   : "at least one character in a multi-character literal "
                     "not encodable in a single execution character code "
                     "unit");
    }
  if (c > max)
    {
      if (!reported)
        issue_warning (state, WC_NONE,
                       "multi-character literal with %ld characters exceeds "
                       "'int' size of %ld bytes",
                       (long) c, (long) max);
      return max;
    }
  if (!reported && s.warn_multichar_constants)
    issue_warning (state, WC_MULTICHAR, "multi-character character constant");
  return c;
}

uint32_t
narrow_constant_value (preprocessor_state *state,
                       const preprocessing_token *token,
                       const interpreted_string &str, unsigned *char_count,
                       int *is_unsigned)
{
  const preprocessor_settings &s = state->settings;
  int kind = token->kind;
  // C leaves out the terminating byte that interpretation appended.
  size_t c = str.length - 1;
  *is_unsigned = 0;
  *char_count = 0;
  if (c == 0)
    return 0;

  uint32_t mask = s.char_bits >= 32 ? 0xFFFFFFFFu : (1u << s.char_bits) - 1;
  uint32_t value = 0;
  // The first char ends up highest: bytes 0x61 and 0x62 give 0x6162. Shifting a uint32_t drops
  // earlier chars once more than four are read.
  for (size_t i = 0; i < c; i++)
    value = s.char_bits >= 32 ? str.text[i]
                              : value << s.char_bits | (str.text[i] & mask);

  if (kind == TOKEN_UTF8CHAR && c > 1)
    {
      issue_diagnostic (state, DL_ERROR, "%s",
                        prefixed_multichar_message (state, token));
      // Only the count is cut; the value is still cut to char width below, so the last byte is
      // what remains.
      c = 1;
    }
  else if (kind != TOKEN_UTF8CHAR && c > 1)
    {
      c = multichar_count (state, token, c, str.length);
      if (c > 1)
        {
          *char_count = (unsigned) c;
          // The value is cut to a signed int, keeping the last chars that fit. For 'abcde' those
          // are the last four.
          return cut_to_width (value, s.int_bits, false);
        }
    }
  else if (s.int_bits < s.char_bits)
    {
      issue_warning (state, WC_NONE,
                     "multi-character literal with %ld characters exceeds "
                     "'int' size of %ld bytes",
                     (long) c, 0L);
      c = 0;
    }

  // A u8 constant has its own signedness setting, and any other narrow constant follows the plain
  // char setting.
  bool unsigned_result = kind == TOKEN_UTF8CHAR ? s.u8char_is_unsigned
                                                : s.char_is_unsigned;
  *is_unsigned = unsigned_result;
  *char_count = (unsigned) c;
  return cut_to_width (value, s.char_bits, unsigned_result);
}

} // namespace

uint32_t
char_constant_value (preprocessor_state *state,
                     const preprocessing_token *token, unsigned *char_count,
                     int *is_unsigned)
{
  int kind = token->kind;
  literal_token_text text
      = { token->value.literal.length, token->value.literal.text };
  *char_count = 0;
  *is_unsigned = 0;
  // The emptiness test is on the spelling, before any conversion, so '' is reported even when the
  // conversion would fail.
  if (text.length == empty_constant_length (kind))
    {
      issue_diagnostic (state, DL_ERROR, "empty character constant");
      return 0;
    }
  interpreted_string str = {};
  if (!literal_to_execution_charset (state, &text, 1, &str, kind))
    return 0;
  // Both paths set *char_count and *is_unsigned themselves; a failed conversion leaves the zeros
  // set above.
  uint32_t value
      = wide_char_kind_p (kind)
            ? wide_constant_value (state, token, str, char_count, is_unsigned)
            : narrow_constant_value (state, token, str, char_count,
                                     is_unsigned);
  free (str.text);
  return value;
}

/* The locations library's road to substring locations.  */

namespace {

int
macro_tracking_level (const preprocessor_state *state)
{
  return state->settings.macro_expansion_tracking;
}

const char *
gather_spans_for_locations (preprocessor_state *state,
                            const literal_piece *pieces, int count,
                            int token_kind, substring_range **ranges,
                            int *range_count)
{
  // Each piece becomes a token whose cursor starts at that piece's first location, so concatenated
  // pieces keep their own columns.
  literal_token_text *tokens = static_cast<literal_token_text *> (
      calloc_or_exit (count, sizeof (literal_token_text)));
  literal_location_cursor *cursors = static_cast<literal_location_cursor *> (
      calloc_or_exit (count, sizeof (literal_location_cursor)));
  for (int i = 0; i < count; i++)
    {
      tokens[i] = { (uint32_t) pieces[i].length,
                    (const unsigned char *) pieces[i].text };
      literal_location_cursor_init (&cursors[i], pieces[i].first_location,
                                    state->location_maps);
    }
  literal_span_list spans;
  literal_span_list_init (&spans);
  const char *failure = gather_literal_spans (state, tokens, cursors, count,
                                              &spans, token_kind);
  free (tokens);
  free (cursors);
  // On failure *ranges and *range_count are left unchanged and only the reason is returned. The
  // array has at least one slot even when there are no spans.
  if (!failure)
    {
      *ranges = static_cast<substring_range *> (
          calloc_or_exit (std::max (spans.count, 1), sizeof (substring_range)));
      for (int i = 0; i < spans.count; i++)
        (*ranges)[i] = { spans.ranges[i].start, spans.ranges[i].finish };
      *range_count = spans.count;
    }
  literal_span_list_release (&spans);
  return failure;
}

// The callback table the locations library reaches through string_literal_interpreter_hook.
const string_literal_interpreter literal_interpreter
    = { macro_tracking_level, gather_spans_for_locations };

} // namespace

void
install_string_literal_interpreter (void)
{
  // The hook points at a table with static storage, so it stays valid for the rest of the run.
  string_literal_interpreter_hook = &literal_interpreter;
}
