/* Display widths, character properties and UTF-8 checks.  The caret display
   calls the walker for every character of every line it shows, so a step is
   kept to a few comparisons and nothing here allocates.  */
#include "libvesk/charset.h"

#include "utility/assert-handler.h"

#include <cstring>

namespace {

#include "libvesk/unicode-tables.inc"

/* Lower-bound bisection over entries 1 to COUNT-1 (entry 0 is the sentinel
   for the code points below the table's threshold); DEFAULT_VALUE past the
   last end.  */
int
range_lookup (const uint32_t *ends, const uint8_t *values, size_t count,
              uint32_t c, int default_value)
{
  size_t lo = 1;
  size_t len = count - 1;
  while (len != 0)
    {
      size_t half = len / 2;
      if (c <= ends[lo + half])
        len = half;
      else
        {
          lo += half + 1;
          len -= half + 1;
        }
    }
  // With ends {sentinel, 0x5ff, 0x6ff, 0x7ff} and C = 0x650, the loop tests ends[2] (len drops to
  // 1), then ends[1] (lo moves to 2), and returns values[2]; a C above 0x7ff leaves lo at 4, equal
  // to COUNT.
  return lo == count ? default_value : values[lo];
}

// N is deduced from the array types, so the count passed on matches both tables.
template <size_t N>
int
table_lookup (const uint32_t (&ends)[N], const uint8_t (&values)[N],
              uint32_t c, int default_value)
{
  return range_lookup (ends, values, N, c, default_value);
}

} // namespace

int
code_point_width (uint32_t c)
{
  // Code points below 0x300 get one column without a lookup, and code points past the table's last
  // range also default to one.
  if (c < 0x300)
    return 1;
  return table_lookup (width_ranges_ends, width_ranges_values, c, 1);
}

bool
code_point_is_combining (uint32_t c)
{
  if (c < 0x300)
    return false;
  return table_lookup (combining_ranges_ends, combining_ranges_values, c, 0);
}

bool
code_point_is_printable (uint32_t c)
{
  // Code points below 0x20 are control characters and are never printable.
  if (c < 0x20)
    return false;
  return table_lookup (printable_ranges_ends, printable_ranges_values, c, 0);
}

bool
utf8_read_code_point (const unsigned char **input, size_t available,
                      uint32_t *value)
{
  static const uint32_t smallest[7]
      = { 0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000 };
  const unsigned char *p = *input;
  unsigned char lead = p[0];
  if (lead < 0x80)
    {
      *value = lead;
      *input = p + 1;
      return true;
    }
  // N counts the leading one bits of LEAD: 0xe2 (1110 0010) stops at its clear 0x10 bit with N =
  // 3.
  size_t n = 2;
  while (n <= 6 && (lead & (0x80u >> n)) != 0)
    n++;
  /* 10xxxxxx, 11111110 and 11111111 start no sequence.  */
  if ((lead & 0x40) == 0 || n > 6 || n > available)
    return false;
  // Keeps the 7-N low payload bits of the lead byte, four of them for N = 3.
  uint32_t c = lead & ((1u << (7 - n)) - 1);
  for (size_t i = 1; i < n; i++)
    {
      if ((p[i] & 0xc0) != 0x80)
        return false;
      c = (c << 6) | (p[i] & 0x3f);
    }
  // smallest[N] is the least value that needs N bytes, so an overlong form such as C0 80 (value 0,
  // below 0x80) fails, as do the UTF-16 surrogate values.
  if (c < smallest[n] || (c >= 0xd800 && c <= 0xdfff))
    return false;
  *value = c;
  *input = p + n;
  return true;
}

bool
utf8_text_is_valid (const unsigned char *bytes, size_t length)
{
  const unsigned char *p = bytes;
  const unsigned char *end = bytes + length;
  while (p < end)
    {
      // ASCII bytes are stepped over without calling the decoder.
      if (*p < 0x80)
        {
          p++;
          continue;
        }
      const unsigned char *seq = p;
      uint32_t c;
      // Narrows the decoder's rule to sequences of at most four bytes whose value is at most
      // 0x10ffff.
      if (!utf8_read_code_point (&p, end - p, &c) || p - seq > 4
          || c > 0x10ffff)
        return false;
    }
  return true;
}

int
utf8_bom_length (const unsigned char *bytes, size_t length)
{
  // Requires at least three bytes before reading any of them.
  if (length > 2 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    return 3;
  return 0;
}

cpp_display_width_computation::cpp_display_width_computation (
    const unsigned char *text, int length, const display_width_policy &policy)
  : start (text), next (text), bytes_remaining (length), policy (&policy),
    column (0)
{
  // tab_stop is the divisor in the tab step, and width_function is called on every decoded
  // character.
  if (policy.tab_stop <= 0 || policy.width_function == nullptr)
    report_internal_assertion_failure ("libvesk/charset", __LINE__,
                                       "cpp_display_width_computation");
}

int
cpp_display_width_computation::take_next_code_point (width_step_result *result)
{
  const unsigned char *char_start = next;
  int width;
  bool valid = true;
  uint32_t c = 0;
  if (bytes_remaining != 0 && *next == '\t')
    {
      // Moves to the next tab stop: with tab_stop 8 the tab is 3 columns wide at column 5, and a
      // full 8 at column 8.
      width = policy->tab_stop - column % policy->tab_stop;
      c = '\t';
      next++;
    }
  else if (bytes_remaining == 0
           || !utf8_read_code_point (&next, bytes_remaining, &c))
    {
      // A byte that does not start a valid sequence is consumed on its own and given the policy's
      // width, so each step advances.
      width = policy->undecodable_width;
      valid = false;
      next++;
    }
  else
    width = policy->width_function (c);
  if (result)
    {
      result->start = char_start;
      result->end = next;
      result->valid = valid;
      // code_point is written only for a valid step.
      if (valid)
        result->code_point = c;
    }
  size_t consumed = next - char_start;
  // Clamped at zero so the unsigned count cannot wrap.
  bytes_remaining = consumed > bytes_remaining ? 0 : bytes_remaining - consumed;
  column += width;
  return width;
}

int
cpp_display_width_computation::skip_display_columns (int n)
{
  int entry_column = column;
  int target = entry_column + n;
  // Stops at the first step that reaches or passes the target, so a wide character straddling it
  // is taken whole: asking for 1 column at a 2-column character returns 2. At the end of the text
  // it returns fewer than N.
  while (column < target && bytes_remaining != 0)
    take_next_code_point ();
  return column - entry_column;
}

int
display_column_at_byte (const unsigned char *text, int length, int byte_count,
                        const display_width_policy &policy)
{
  // Bytes past LENGTH count one column each: with LENGTH 3 and BYTE_COUNT 5 the walk covers 3
  // bytes and adds 2.
  int excess = byte_count > length ? byte_count - length : 0;
  // Limiting the walk to BYTE_COUNT makes a character cut by that limit undecodable, so its bytes
  // count at undecodable_width each.
  int walked = byte_count < length ? byte_count : length;
  cpp_display_width_computation walker (text, walked, policy);
  while (!walker.done ())
    walker.take_next_code_point ();
  return excess + walker.display_column ();
}

int
byte_at_display_column (const unsigned char *text, int length, int columns,
                        const display_width_policy &policy)
{
  cpp_display_width_computation walker (text, length, policy);
  int consumed = walker.skip_display_columns (columns);
  // Columns beyond the end of the text count one byte each, and the result includes the whole of
  // any character that overshot COLUMNS.
  int missing = columns > consumed ? columns - consumed : 0;
  return missing + walker.bytes_consumed ();
}
