// Display widths, the three character-property tables and UTF-8 checks.
#include "libvesk/libvesk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fields are the tab width, the columns for each undecodable byte (1 or 3) and the
// per-code-point width function.
const display_width_policy policy8 = { 8, 1, code_point_width };
const display_width_policy policy8_wide_bad = { 8, 3, code_point_width };

const unsigned char *
bytes (const std::string &s)
{
  return reinterpret_cast<const unsigned char *> (s.data ());
}

int
line_width (const std::string &s, const display_width_policy &policy)
{
  // Asking for the column at the last byte gives the width of the whole text.
  return display_column_at_byte (bytes (s), s.size (), s.size (), policy);
}

TEST (DisplayWidth, TabStops)
{
  struct { const char *text; int width; } cases[] = {
    { "\t", 8 }, { "abc\t", 8 }, { "abcdefgh\t", 16 }, { "a\tb\t", 16 },
  };
  for (auto &k : cases)
    EXPECT_EQ (line_width (k.text, policy8), k.width) << k.text;

  std::string s = "abc\t";
  cpp_display_width_computation walker (bytes (s), s.size (), policy8);
  walker.skip_display_columns (3);
  width_step_result r;
  // After the three letters, the tab takes the 5 columns up to 8, which is what the step returns.
  EXPECT_EQ (walker.take_next_code_point (&r), 5);
  EXPECT_TRUE (r.valid);
  EXPECT_EQ (r.code_point, 9u);
  EXPECT_EQ (r.end - r.start, 1);
}

TEST (DisplayWidth, WideZeroWidthAndUndecodable)
{
  struct { std::string text; int width; } cases[] = {
    { "a\xe4\xb8\xad", 3 },            // U+4E2D is wide
    { "a\xe4\xb8", 1 + 2 * 3 },        // a cut sequence: one width per byte
    { "\xc0\x80", 2 * 3 },             // overlong
    { "\xed\xa0\x80", 3 * 3 },         // surrogate
    { "e\xcc\x81", 1 },                // combining acute is zero width
    { "\xe2\x80\x8b", 0 },             // zero width space
    { "\xf0\x9f\x98\x80", 2 },         // U+1F600
    { "\xf4\x90\x80\x80", 1 },         // beyond U+10FFFF, still one character
    { "\xf8\x88\x80\x80\x80", 1 },     // five-byte U+200000
    { "\xff", 3 },
    { "\x01", 1 },                     // control characters go to the policy
  };
  // Under this policy each undecodable byte counts 3 columns.
  for (auto &k : cases)
    EXPECT_EQ (line_width (k.text, policy8_wide_bad), k.width)
        << testing::PrintToString (k.text);
}

TEST (DisplayWidth, StepResultForUndecodableByte)
{
  std::string s = "\x80z";
  cpp_display_width_computation walker (bytes (s), s.size (), policy8);
  width_step_result r;
  // The sentinel shows that a failed step leaves code_point untouched.
  r.code_point = 1234;
  // Under policy8 the undecodable byte takes one column.
  EXPECT_EQ (walker.take_next_code_point (&r), 1);
  EXPECT_FALSE (r.valid);
  EXPECT_EQ (r.start, bytes (s));
  EXPECT_EQ (r.end, bytes (s) + 1);
  EXPECT_EQ (r.code_point, 1234u);
  walker.take_next_code_point (&r);
  EXPECT_TRUE (r.valid);
  EXPECT_EQ (r.code_point, uint32_t ('z'));
  EXPECT_TRUE (walker.done ());
}

TEST (DisplayWidth, ColumnConversions)
{
  std::string abc = "abc", han = "\xe4\xb8\xad", a_han = "a\xe4\xb8\xad";
  // Past the end of the text, each byte counts one column, so byte 5 of "abc" is column 5.
  EXPECT_EQ (display_column_at_byte (bytes (abc), 3, 5, policy8), 5);
  EXPECT_EQ (display_column_at_byte (bytes (han), 3, 3, policy8), 2);
  // Stopping after one byte of the three counts 3 columns, the policy's width for an undecodable
  // byte.
  EXPECT_EQ (display_column_at_byte (bytes (han), 3, 1, policy8_wide_bad), 3);
  // Column 2 lies inside the two-column character, so the answer is the byte after it. Past the
  // three columns of text each column is one byte: 10 gives 4 + 7 = 11.
  EXPECT_EQ (byte_at_display_column (bytes (a_han), 4, 2, policy8), 4);
  EXPECT_EQ (byte_at_display_column (bytes (a_han), 4, 10, policy8), 11);
  EXPECT_EQ (byte_at_display_column (bytes (a_han), 4, 0, policy8), 0);

  cpp_display_width_computation walker (bytes (a_han), 4, policy8);
  // skip_display_columns returns the column reached. Zero and negative counts move nothing; 2 goes
  // past the wide character to column 3; at the end nothing is left and 5 gives 0.
  EXPECT_EQ (walker.skip_display_columns (0), 0);
  EXPECT_EQ (walker.skip_display_columns (-3), 0);
  EXPECT_EQ (walker.skip_display_columns (2), 3);
  EXPECT_EQ (walker.skip_display_columns (5), 0);
}

TEST (DisplayWidthDeathTest, PolicyChecked)
{
  const display_width_policy no_tab = { 0, 1, code_point_width };
  const display_width_policy no_function = { 8, 1, nullptr };
  // A zero tab width or a null width function is an internal compiler error raised by the
  // constructor.
  EXPECT_DEATH (cpp_display_width_computation (bytes ("a"), 1, no_tab),
                "internal compiler error: in cpp_display_width_computation, "
                "at libvesk/charset:[0-9]+");
  EXPECT_DEATH (cpp_display_width_computation (bytes ("a"), 1, no_function),
                "internal compiler error: in cpp_display_width_computation");
}

TEST (CodePointProperties, Tables)
{
  struct { uint32_t c; int width; bool combining; bool printable; } cases[] = {
    { 0x0041, 1, false, true },  { 0x001f, 1, false, false },
    { 0x007f, 1, false, false }, { 0x00a0, 1, false, true },
    { 0x00ad, 1, false, false }, { 0x0301, 0, true, true },
    { 0x0600, 1, false, false }, // a prepended mark prints one column
    { 0x1160, 0, false, true },  { 0x11ff, 0, false, true },
    { 0x1100, 2, false, true },  { 0x200b, 0, false, false },
    { 0x2028, 1, false, true },  { 0x3248, 2, false, true },
    { 0x4e00, 2, false, true },  { 0xd7b0, 0, false, true },
    { 0xd800, 1, false, false }, { 0xe000, 1, false, false },
    { 0xff01, 2, false, true },  { 0x1f600, 2, false, true },
    // Added after 12.1: wide, but not yet printable there.
    { 0x1f972, 2, false, false }, { 0x2ebf0, 2, false, false },
    { 0x2ebef, 1, false, false }, // unassigned inside a wide plane
    { 0xe0000, 1, false, false }, { 0xe0001, 0, false, false },
    { 0xe0020, 0, false, false }, { 0xe0080, 1, false, false },
    { 0xe0100, 0, false, true }, { 0xe01ef, 0, false, true },
    { 0xe01f0, 1, false, false }, { 0x10ffff, 1, false, false },
    { 0x7fffffff, 1, false, false },
  };
  for (auto &k : cases)
    {
      // The hex value labels any failing row.
      SCOPED_TRACE (testing::Message () << std::hex << k.c);
      EXPECT_EQ (code_point_width (k.c), k.width);
      EXPECT_EQ (code_point_is_combining (k.c), k.combining);
      EXPECT_EQ (code_point_is_printable (k.c), k.printable);
    }
}

TEST (Utf8, ReadCodePoint)
{
  struct { std::string text; size_t available; uint32_t value; int length; }
  cases[] = {
    { "A", 1, 'A', 1 },
    { "\xc3\xa9", 2, 0xe9, 2 },
    { "\xc3\xa9", 1, 0, 0 },                 // not enough bytes
    { "\xc3\x29", 2, 0, 0 },                 // bad continuation
    { "\xc1\xbf", 2, 0, 0 },                 // overlong
    { "\xe0\x9f\xbf", 3, 0, 0 },             // overlong
    { "\xed\xbf\xbf", 3, 0, 0 },             // surrogate
    { "\xef\xbf\xbf", 3, 0xffff, 3 },
    { "\xf0\x8f\xbf\xbf", 4, 0, 0 },         // overlong
    { "\xf4\x8f\xbf\xbf", 4, 0x10ffff, 4 },
    { "\xf8\x87\xbf\xbf\xbf", 5, 0, 0 },     // overlong
    { "\xfb\xbf\xbf\xbf\xbf", 5, 0x3ffffff, 5 },
    { "\xfc\x84\x80\x80\x80\x80", 6, 0x4000000, 6 },
    { "\xfd\xbf\xbf\xbf\xbf\xbf", 6, 0x7fffffff, 6 },
    { "\x80", 1, 0, 0 },
    { "\xfe", 1, 0, 0 },
    { "\xff", 1, 0, 0 },
  };
  for (auto &k : cases)
    {
      SCOPED_TRACE (testing::PrintToString (k.text));
      const unsigned char *p = bytes (k.text);
      uint32_t value = 0;
      // On failure the pointer does not move and the value stays 0, so the expected advance is 0.
      bool ok = utf8_read_code_point (&p, k.available, &value);
      EXPECT_EQ (ok, k.length != 0);
      EXPECT_EQ (p - bytes (k.text), k.length);
      EXPECT_EQ (value, k.value);
    }
}

TEST (Utf8, TextIsValid)
{
  struct { std::string text; bool valid; } cases[] = {
    { "", true },
    { std::string ("a\0b", 3), true },
    { "caf\xc3\xa9", true },
    { "\xf4\x8f\xbf\xbf", true },
    { "\xf4\x90\x80\x80", false },
    { "\xf8\x88\x80\x80\x80", false },
    { "\xc0\x80", false },
    { "\xed\xa0\x80", false },
    { "ok\xe4\xb8", false },
    { "\xbf", false },
  };
  // Validation is stricter than reading: values past 0x10ffff and five-byte forms, which
  // utf8_read_code_point accepts, make text invalid, while an embedded zero byte is allowed.
  for (auto &k : cases)
    EXPECT_EQ (utf8_text_is_valid (bytes (k.text), k.text.size ()), k.valid)
        << testing::PrintToString (k.text);
}

TEST (Utf8, ByteOrderMark)
{
  // The mark is counted only when all three bytes fit in the given length and all match; two
  // bytes, or a different third byte, give 0.
  EXPECT_EQ (utf8_bom_length (bytes ("\xef\xbb\xbf"), 3), 3);
  EXPECT_EQ (utf8_bom_length (bytes ("\xef\xbb\xbfx"), 4), 3);
  EXPECT_EQ (utf8_bom_length (bytes ("\xef\xbb"), 2), 0);
  EXPECT_EQ (utf8_bom_length (bytes ("\xef\xbb\xbe"), 3), 0);
}

} // namespace
