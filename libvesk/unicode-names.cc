/* Lookup of Unicode character names, exact and loose (UAX #44 rule LM2),
   over the generated prefix tree and the algorithmic names.  Kept apart
   from the identifier checks because only named escapes need it.  */
#include "libvesk/identifier-chars.h"

#include "utility/char-class.h"

#include <cstring>

namespace {

/* One edge of the name tree: a fragment of the pool, the value of the
   name ending here (a code point, -1 for none, or -2 - i for algorithmic
   prefix i) and the sorted edges below.  */
struct unicode_name_edge
{
  uint32_t fragment;
  uint8_t length;
  int32_t value;
  uint32_t first_child;
  uint16_t child_count;
};

#include "libvesk/unicode-names.inc"

struct code_range
{
  uint32_t first;
  uint32_t last;
};

/* The hexadecimal algorithmic names in the order of the generator's
   prefixes after "HANGUL SYLLABLE ".  */
const code_range cjk_unified_ranges[]
    = { { 0x3400, 0x4DBF },   { 0x4E00, 0x9FFF },   { 0x20000, 0x2A6DF },
        { 0x2A700, 0x2B739 }, { 0x2B740, 0x2B81D }, { 0x2B820, 0x2CEA1 },
        { 0x2CEB0, 0x2EBE0 }, { 0x2EBF0, 0x2EE5D }, { 0x30000, 0x3134A },
        { 0x31350, 0x323AF } };
const code_range tangut_ranges[]
    = { { 0x17000, 0x187F7 }, { 0x18D00, 0x18D08 } };
const code_range khitan_ranges[] = { { 0x18B00, 0x18CD5 } };
const code_range nushu_ranges[] = { { 0x1B170, 0x1B2FB } };
const code_range cjk_compatibility_ranges[]
    = { { 0xF900, 0xFA6D }, { 0xFA70, 0xFAD9 }, { 0x2F800, 0x2FA1D } };

struct hex_name_family
{
  const code_range *ranges;
  size_t count;
};

const hex_name_family hex_families[] = {
  { cjk_unified_ranges, sizeof cjk_unified_ranges / sizeof (code_range) },
  { tangut_ranges, sizeof tangut_ranges / sizeof (code_range) },
  { khitan_ranges, sizeof khitan_ranges / sizeof (code_range) },
  { nushu_ranges, sizeof nushu_ranges / sizeof (code_range) },
  { cjk_compatibility_ranges,
    sizeof cjk_compatibility_ranges / sizeof (code_range) },
};

const char *const hangul_leading[19]
    = { "G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
        "SS", "",  "J", "JJ", "C", "K", "T", "P", "H" };
const char *const hangul_vowels[21]
    = { "A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O", "WA", "WAE",
        "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I" };
const char *const hangul_trailing[28]
    = { "",  "G",  "GG", "GS", "N", "NJ", "NH", "D",  "L", "LG",
        "LM", "LB", "LS", "LT", "LP", "LH", "M", "B", "BS", "S",
        "SS", "NG", "J", "C",  "K", "T", "P", "H" };

/* The index of the longest of NAMES that starts TEXT (the first of equally
   long ones), advancing *POS past it; -1 when none does.  */
int
longest_jamo (const char *const *names, int count, const char *text,
              size_t length, size_t *pos)
{
  int best = -1;
  size_t best_length = 0;
  for (int i = 0; i < count; i++)
    {
      size_t n = strlen (names[i]);
      if (n <= length - *pos && memcmp (text + *pos, names[i], n) == 0
          && (best < 0 || n > best_length))
        {
          best = i;
          best_length = n;
        }
    }
  if (best >= 0)
    *pos += best_length;
  return best;
}

int
hangul_syllable (const char *text, size_t length)
{
  size_t pos = 0;
  int leading = longest_jamo (hangul_leading, 19, text, length, &pos);
  int vowel = longest_jamo (hangul_vowels, 21, text, length, &pos);
  int trailing = longest_jamo (hangul_trailing, 28, text, length, &pos);
  if (leading < 0 || vowel < 0 || trailing < 0 || pos != length)
    return -1;
  return 0xAC00 + leading * 588 + vowel * 28 + trailing;
}

int
hex_named (const hex_name_family &family, const char *text, size_t length)
{
  if (length != 4 && length != 5)
    return -1;
  uint32_t value = 0;
  for (size_t i = 0; i < length; i++)
    {
      unsigned char digit = (unsigned char) text[i];
      if (!char_class_p (digit, CC_XDIGIT))
        return -1;
      value = value << 4 | hex_digit_values[digit];
    }
  for (size_t i = 0; i < family.count; i++)
    if (value >= family.ranges[i].first && value <= family.ranges[i].last)
      return (int) value;
  return -1;
}

/* The character named by prefix MARKER followed by SUFFIX, or -1.  */
int
algorithmic_name (int32_t marker, const char *suffix, size_t length)
{
  int prefix = -2 - marker;
  if (length == 0)
    return -1;
  if (prefix == 0)
    return hangul_syllable (suffix, length);
  return hex_named (hex_families[prefix - 1], suffix, length);
}

int
exact_lookup (const char *text, size_t length)
{
  uint32_t first = unicode_name_root_first;
  uint32_t count = unicode_name_root_count;
  size_t pos = 0;
  for (;;)
    {
      const unicode_name_edge *taken = nullptr;
      for (uint32_t i = 0; i < count && pos < length; i++)
        {
          const unicode_name_edge &edge = unicode_name_edges[first + i];
          const char *label = unicode_name_fragments + edge.fragment;
          if ((unsigned char) label[0] < (unsigned char) text[pos])
            continue;
          if (label[0] == text[pos] && edge.length <= length - pos
              && memcmp (label, text + pos, edge.length) == 0)
            taken = &edge;
          break;
        }
      if (!taken)
        return -1;
      pos += taken->length;
      if (taken->value <= -2 && pos < length)
        {
          int c = algorithmic_name (taken->value, text + pos, length - pos);
          if (c >= 0)
            return c;
        }
      if (pos == length)
        return taken->value >= 0 ? taken->value : -1;
      first = taken->first_child;
      count = taken->child_count;
    }
}

bool
alnum_p (char c)
{
  return char_class_p ((unsigned char) c, CC_UPPER | CC_LOWER | CC_DIGIT);
}

/* A depth-first walk comparing the reduced text with the names in the
   same reduced form, remembering the real spelling on the way.  */
struct loose_walk
{
  const char *text;
  size_t length;
  char *output;
  size_t output_length;
  int result;

  bool edges (uint32_t first, uint32_t count, size_t pos, char previous,
              bool hyphen_pending);
  bool edge (const unicode_name_edge &edge, size_t pos, char previous,
             bool hyphen_pending);
  bool name_end (const unicode_name_edge &edge, size_t pos,
                 bool hyphen_pending);
  void append (const char *bytes, size_t n);
};

void
loose_walk::append (const char *bytes, size_t n)
{
  if (output_length + n > UNICODE_NAME_MAX)
    n = UNICODE_NAME_MAX - output_length;
  memcpy (output + output_length, bytes, n);
  output_length += n;
}

bool
loose_walk::edges (uint32_t first, uint32_t count, size_t pos, char previous,
                   bool hyphen_pending)
{
  for (uint32_t i = 0; i < count; i++)
    if (edge (unicode_name_edges[first + i], pos, previous, hyphen_pending))
      return true;
  return false;
}

/* A hyphen of a name is dropped only between two letters or digits, so
   one met after a letter or digit waits for the next character.  */
bool
loose_walk::edge (const unicode_name_edge &edge, size_t pos, char previous,
                  bool hyphen_pending)
{
  const char *label = unicode_name_fragments + edge.fragment;
  size_t saved_output = output_length;
  for (size_t i = 0; i < edge.length; i++)
    {
      char c = label[i];
      if (hyphen_pending)
        {
          hyphen_pending = false;
          if (!alnum_p (c))
            {
              if (pos >= length || text[pos] != '-')
                goto fail;
              pos++;
            }
        }
      if (c == ' ')
        ;
      else if (c == '-' && alnum_p (previous))
        hyphen_pending = true;
      else if (pos < length && text[pos] == c)
        pos++;
      else
        goto fail;
      previous = c;
    }
  append (label, edge.length);
  if (name_end (edge, pos, hyphen_pending)
      || edges (edge.first_child, edge.child_count, pos, previous,
                hyphen_pending))
    return true;
fail:
  output_length = saved_output;
  return false;
}

bool
loose_walk::name_end (const unicode_name_edge &edge, size_t pos,
                      bool hyphen_pending)
{
  if (edge.value >= 0)
    {
      if (hyphen_pending && pos < length && text[pos] == '-')
        pos++;
      if (pos != length)
        return false;
      result = edge.value;
      return true;
    }
  if (edge.value == -1 || pos >= length)
    return false;
  /* The suffix starts with a letter or digit, so a pending hyphen of the
     prefix is dropped.  */
  int c = algorithmic_name (edge.value, text + pos, length - pos);
  if (c < 0)
    return false;
  append (text + pos, length - pos);
  result = c;
  return true;
}

} // namespace

int
lookup_unicode_name (const char *text, size_t length, char *loose_output)
{
  if (length > UNICODE_NAME_MAX || length == 0)
    return -1;
  if (!loose_output)
    return exact_lookup (text, length);
  loose_walk walk = { text, length, loose_output, 0, -1 };
  if (!walk.edges (unicode_name_root_first, unicode_name_root_count, 0, ' ',
                   false))
    return -1;
  loose_output[walk.output_length] = '\0';
  return walk.result;
}
