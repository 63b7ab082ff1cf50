// Character-class tables against the C library's classification in the "C"
// locale, and the combined masks that the rest of the program relies on.
#include "utility/char-class.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

namespace {

// Checks every byte, including 128 to 255, so the classes, case maps and hex values are all tested
// beyond the ASCII range.
TEST (CharClass, AgreesWithCLocaleForEveryByte)
{
  // Pins the C library to the "C" locale, so its ASCII answers serve as the reference whatever
  // locale an earlier test left behind.
  setlocale (LC_ALL, "C");
  for (int c = 0; c < 256; c++)
    {
      SCOPED_TRACE (c);
      // The c < 128 guard states the rule for every class: a byte at or above 128 belongs to none,
      // whatever the C library says of it.
      EXPECT_EQ (char_class_p (c, CC_BLANK), c < 128 && isblank (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_CONTROL), c < 128 && iscntrl (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_DIGIT), c < 128 && isdigit (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_LOWER), c < 128 && islower (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_UPPER), c < 128 && isupper (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_PRINT), c < 128 && isprint (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_PUNCT), c < 128 && ispunct (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_SPACE), c < 128 && isspace (c) != 0);
      EXPECT_EQ (char_class_p (c, CC_XDIGIT), c < 128 && isxdigit (c) != 0);
      // Identifier starts are letters plus '_', so '_' is in while '5' and '$' are out.
      EXPECT_EQ (char_class_p (c, CC_IDSTART),
                 c < 128 && (isalpha (c) || c == '_'));
      // Case maps change only ASCII letters and give every other byte back as is, so 0xe9 maps to
      // 0xe9.
      EXPECT_EQ (char_lower_map[c], c < 128 ? tolower (c) : c);
      EXPECT_EQ (char_upper_map[c], c < 128 ? toupper (c) : c);
      // Non-hex bytes must hold 99 in the table; for example 'F' gives tolower 'f' - 'a' + 10 =
      // 15, and '7' gives 7.
      int hex = c < 128 && isxdigit (c)
                    ? (isdigit (c) ? c - '0' : tolower (c) - 'a' + 10)
                    : 99;
      EXPECT_EQ (hex_digit_values[c], hex);
    }
}

TEST (CharClass, CombinedMasks)
{
  // Whole expected masks for chosen bytes, so a stray extra bit fails even where the single-class
  // test above passes; 0x80 and 0xe9 must be 0.
  struct { int c; uint16_t mask; } cases[] = {
    { 0, 0x802 },   { 1, 0x002 },    { 8, 0x002 },    { '\t', 0x843 },
    { '\n', 0x442 }, { '\r', 0x442 }, { '\v', 0x842 }, { '\f', 0x842 },
    { 0x1f, 0x002 }, { ' ', 0x851 },  { '!', 0x030 },  { '_', 0x230 },
    { '5', 0x114 },  { 'B', 0x390 },  { 'Q', 0x290 },  { 'c', 0x318 },
    { 'z', 0x218 },  { 0x7f, 0x002 }, { 0xe9, 0 },     { 0x80, 0 },
  };
  // Indexes the table directly by byte value, so every index here must be below 256.
  for (auto &k : cases)
    EXPECT_EQ (char_class_table[k.c], k.mask) << k.c;
}

} // namespace
