/* Character-class tables, computed at compile time from the class rules so
   that the rules, not 256 hand-typed masks, are what a reader checks.  */
#include "utility/char-class.h"

#include <array>

namespace {

// Builds the class mask of byte C from the rules below; bytes 0x80 to 0xFF pass none of the tests
// and get 0. For example, '_' (0x5F) gets CC_PRINT, CC_PUNCT and CC_IDSTART.
constexpr uint16_t
class_of (int c)
{
  uint16_t mask = 0;
  bool lower = c >= 'a' && c <= 'z';
  bool upper = c >= 'A' && c <= 'Z';
  bool digit = c >= '0' && c <= '9';
  if (c == ' ' || c == '\t')
    mask |= CC_BLANK;
  if (c < 0x20 || c == 0x7f)
    mask |= CC_CONTROL;
  if (digit)
    mask |= CC_DIGIT;
  if (lower)
    mask |= CC_LOWER;
  if (upper)
    mask |= CC_UPPER;
  if (c >= 0x20 && c <= 0x7e)
    mask |= CC_PRINT;
  // Starting above 0x20 keeps the space out of CC_PUNCT even though it is printable.
  if (c > 0x20 && c <= 0x7e && !lower && !upper && !digit)
    mask |= CC_PUNCT;
  // The range '\t' to '\r' covers bytes 9 to 13: tab, newline, vertical tab, form feed and
  // carriage return.
  if (c == ' ' || (c >= '\t' && c <= '\r'))
    mask |= CC_SPACE;
  if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
    mask |= CC_XDIGIT;
  if (lower || upper || c == '_')
    mask |= CC_IDSTART;
  if (c == '\n' || c == '\r')
    mask |= CC_VSPACE;
  // The NUL byte counts as non-vertical space here, while newline and carriage return do not.
  if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0)
    mask |= CC_NVSPACE;
  return mask;
}

// Runs F on every byte value from 0 to 255 and narrows each result to T.
template <typename T, typename F>
constexpr std::array<T, 256>
make_table (F f)
{
  std::array<T, 256> table{};
  for (int c = 0; c < 256; c++)
    table[c] = static_cast<T> (f (c));
  return table;
}

constexpr auto classes = make_table<uint16_t> (class_of);
constexpr auto lower = make_table<unsigned char> (
    [] (int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
constexpr auto upper = make_table<unsigned char> (
    [] (int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
constexpr auto hex = make_table<unsigned char> ([] (int c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  // 99 marks a byte that is not a hex digit; it is larger than any digit value, which runs from 0
  // to 15.
  return 99;
});

} // namespace

// Spells out all 256 elements of a constexpr table as a brace initializer, in 16 rows of 16, so
// each exported array gets constant values at compile time.
#define TAV_TABLE(type, name, source)                                        \
  const type name[256] = {                                                    \
    TAV_ROW (source, 0),   TAV_ROW (source, 16),  TAV_ROW (source, 32),      \
    TAV_ROW (source, 48),  TAV_ROW (source, 64),  TAV_ROW (source, 80),      \
    TAV_ROW (source, 96),  TAV_ROW (source, 112), TAV_ROW (source, 128),     \
    TAV_ROW (source, 144), TAV_ROW (source, 160), TAV_ROW (source, 176),     \
    TAV_ROW (source, 192), TAV_ROW (source, 208), TAV_ROW (source, 224),     \
    TAV_ROW (source, 240)                                                     \
  }
#define TAV_ROW(s, b)                                                         \
  s[b + 0], s[b + 1], s[b + 2], s[b + 3], s[b + 4], s[b + 5], s[b + 6],      \
      s[b + 7], s[b + 8], s[b + 9], s[b + 10], s[b + 11], s[b + 12],         \
      s[b + 13], s[b + 14], s[b + 15]

TAV_TABLE (uint16_t, char_class_table, classes);
TAV_TABLE (unsigned char, char_lower_map, lower);
TAV_TABLE (unsigned char, char_upper_map, upper);
TAV_TABLE (unsigned char, hex_digit_values, hex);

void
hex_digit_values_init (void)
{
}
