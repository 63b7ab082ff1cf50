/* Which code points may stand in identifiers of each language, how far
   an identifier is from the normalization forms, and the reading of UTF-8
   characters written directly in identifiers.  */
#include "libvesk/identifier-chars.h"

#include "libvesk/charset.h"
#include "libvesk/errors.h"
#include "libvesk/internal.h"

#include <algorithm>

namespace {

// Lookups assume the table is sorted by SECOND and then by FIRST: the search by SECOND alone and
// the search by the pair both depend on that order.
struct canonical_composition
{
  uint32_t second;
  uint32_t first;
  uint32_t composite;
};

#include "libvesk/identifier-chars.inc"

// Every lookup in identifier_char_range_of depends on this count being the table's real length.
static_assert (sizeof identifier_char_table / sizeof identifier_char_table[0]
                   == IDENTIFIER_CHAR_RANGE_COUNT,
               "the generated identifier table has the expected size");

// Hangul jamo and syllable bounds. A syllable with no trailing consonant lies at a multiple of 28
// from the first syllable.
enum
{
  HANGUL_SYLLABLE_FIRST = 0xAC00,
  HANGUL_SYLLABLE_LAST = 0xD7A3,
  HANGUL_LEADING_FIRST = 0x1100,
  HANGUL_LEADING_LAST = 0x1112,
  HANGUL_VOWEL_FIRST = 0x1161,
  HANGUL_VOWEL_LAST = 0x1175,
  HANGUL_TRAILING_FIRST = 0x11A8,
  HANGUL_TRAILING_LAST = 0x11C2,
  HANGUL_TRAILING_COUNT = 28
};

bool
composition_second_p (uint32_t c)
{
  const canonical_composition *end
      = canonical_compositions
        + sizeof canonical_compositions / sizeof canonical_compositions[0];
  // The comparator gets the entry first and the code point second, so it finds the first entry
  // whose SECOND is at least C.
  const canonical_composition *found = std::lower_bound (
      canonical_compositions, end, c,
      [] (const canonical_composition &entry, uint32_t second) {
        return entry.second < second;
      });
  return found != end && found->second == c;
}

bool
composes_p (uint32_t first, uint32_t second)
{
  // A trailing consonant composes only with a syllable that has none yet. For example, 0xAC00 is
  // at offset 0, and 0 % 28 is 0, so it composes; 0xAC01 is at offset 1 and does not.
  if (second >= HANGUL_TRAILING_FIRST && second <= HANGUL_TRAILING_LAST)
    return first >= HANGUL_SYLLABLE_FIRST && first <= HANGUL_SYLLABLE_LAST
           && (first - HANGUL_SYLLABLE_FIRST) % HANGUL_TRAILING_COUNT == 0;
  const canonical_composition *end
      = canonical_compositions
        + sizeof canonical_compositions / sizeof canonical_compositions[0];
  // The probe's composite is unused, because the comparator orders by (SECOND, FIRST) only.
  const canonical_composition *found = std::lower_bound (
      canonical_compositions, end, canonical_composition{ second, first, 0 },
      [] (const canonical_composition &a, const canonical_composition &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
      });
  return found != end && found->second == second && found->first == first;
}

/* A character that can be the second of a canonical composition.  */
void
track_composition (preprocessor_state *state, normalization_tracker *tracker,
                   uint32_t c)
{
  // A vowel after a leading consonant gives at least 2. A real composition with the last starter
  // gives 3. Anything outside the vowel-to-trailing range that the table does not list as a second
  // draws an internal-error diagnostic.
  if (c >= HANGUL_VOWEL_FIRST && c <= HANGUL_VOWEL_LAST
      && tracker->last_starter >= HANGUL_LEADING_FIRST
      && tracker->last_starter <= HANGUL_LEADING_LAST)
    tracker->level = std::max (tracker->level, 2);
  else if (composes_p (tracker->last_starter, c))
    tracker->level = 3;
  else if (!(c >= HANGUL_VOWEL_FIRST && c <= HANGUL_TRAILING_LAST)
           && !composition_second_p (c))
    issue_diagnostic (state, DL_ICE, "Character %x might not be NFKC", c);
}

// The level only rises. A character stable under NFKC leaves it unchanged, and one that is in none
// of the stable groups sets it to 3.
void
grade_normalization (normalization_tracker *tracker, unsigned flags)
{
  if (flags & IDCHAR_NFKC_STABLE)
    return;
  if (flags & IDCHAR_NFC_STABLE)
    tracker->level = std::max (tracker->level, 1);
  else if (flags & IDCHAR_NFC_OR_ASCII)
    tracker->level = std::max (tracker->level, 2);
  else
    tracker->level = 3;
}

// 0x02D, the "any language" mask, combines the C99, C++98, C11 and XID bits. So unless the mode is
// pedantic, a character allowed by any one language passes. Pedantic mode tests only the first set
// that applies: XID, then C11, then C99.
unsigned
allowed_mask (const preprocessor_settings &settings)
{
  if (!settings.pedantic)
    return IDCHAR_ANY_LANGUAGE;
  if (settings.xid_identifier_chars)
    return IDCHAR_XID_CONTINUE;
  if (settings.c11_identifier_chars)
    return IDCHAR_C11;
  if (settings.c99_features)
    return IDCHAR_C99;
  return IDCHAR_ANY_LANGUAGE;
}

int
start_rule (const preprocessor_settings &settings, unsigned flags)
{
  if (settings.pedantic)
    {
      if (settings.xid_identifier_chars)
        return flags & IDCHAR_XID_CONTINUE_ONLY ? 2 : 1;
      if (settings.c11_identifier_chars)
        return flags & IDCHAR_C11_NOT_START ? 2 : 1;
      if (settings.c99_features)
        return flags & IDCHAR_C99_DIGIT ? 2 : 1;
      return 1;
    }
  // Outside pedantic mode, a character may start an identifier if any language's set allows it at
  // the start.
  bool may_start
      = ((flags & IDCHAR_C99) && !(flags & IDCHAR_C99_DIGIT))
        || (flags & IDCHAR_CXX98)
        || ((flags & IDCHAR_C11) && !(flags & IDCHAR_C11_NOT_START))
        || ((flags & IDCHAR_XID_CONTINUE)
            && !(flags & IDCHAR_XID_CONTINUE_ONLY));
  return may_start ? 1 : 2;
}

} // namespace

const identifier_char_range *
identifier_char_range_of (uint32_t c)
{
  // Each range ends at LAST, so the first range whose LAST is at least C holds C. A code point
  // beyond the table gets the last range.
  const identifier_char_range *end
      = identifier_char_table + IDENTIFIER_CHAR_RANGE_COUNT;
  const identifier_char_range *found = std::lower_bound (
      identifier_char_table, end, c,
      [] (const identifier_char_range &range, uint32_t value) {
        return range.last < value;
      });
  return found != end ? found : end - 1;
}

int
check_identifier_code_point (preprocessor_state *state, uint32_t c,
                             normalization_tracker *tracker)
{
  const preprocessor_settings &settings = state->settings;
  const identifier_char_range *range = identifier_char_range_of (c);
  unsigned flags = range->flags;
  // A character that is not allowed returns before the tracker changes, so it does not affect the
  // normalization grade.
  if (!(flags & allowed_mask (settings)))
    return 0;

  uint8_t k = range->combining_class;
  // A nonzero combining class lower than the previous character's class is out of canonical order,
  // which means not NFC.
  if (k != 0 && k < tracker->last_class)
    tracker->level = 3;
  else if (flags & IDCHAR_NFC_MAYBE)
    track_composition (state, tracker, c);
  else
    grade_normalization (tracker, flags);
  // Starters are recorded so that later characters can be checked for composition with them.
  if (k == 0)
    tracker->last_starter = c;
  tracker->last_class = k;

  return start_rule (settings, flags);
}

int
identifier_char_kind (uint32_t c)
{
  // Underscore and digits return 2, the same as characters that may only continue an identifier.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    return 3;
  if (c == '_' || (c >= '0' && c <= '9'))
    return 2;
  if (c > 0x10FFFF)
    return 0;
  unsigned flags = identifier_char_range_of (c)->flags;
  if (!(flags & IDCHAR_XID_CONTINUE))
    return 0;
  return flags & IDCHAR_XID_CONTINUE_ONLY ? 2 : 3;
}

int
decode_identifier_char (preprocessor_state *state,
                        const unsigned char **cursor,
                        const unsigned char *limit, int position,
                        normalization_tracker *tracker, uint32_t *code_point)
{
  const unsigned char *start = *cursor;
  uint32_t c = 0;
  if (start >= limit
      || !utf8_read_code_point (cursor, (size_t) (limit - start), &c))
    {
      *code_point = 0;
      return 0;
    }
  *code_point = c;
  // Inside a literal the character is only decoded. It is not checked and the tracker is not
  // touched.
  if (position == ESCAPE_IN_LITERAL)
    return 1;

  int length = (int) (*cursor - start);
  // Code points above 0x10FFFF are disallowed before the table lookup.
  int allowed
      = c > 0x10FFFF ? 0 : check_identifier_code_point (state, c, tracker);
  if (allowed == 2 && position == ESCAPE_IDENTIFIER_START)
    issue_diagnostic (
        state, DL_ERROR,
        "extended character %.*s is not valid at the start of an identifier",
        length, (const char *) start);
  else if (allowed == 0)
    {
      // In C a disallowed character ends the identifier, and the cursor is put back. In C++ it is
      // taken with an error.
      if (!state->settings.is_cxx)
        {
          *cursor = start;
          return 0;
        }
      issue_diagnostic (state, DL_ERROR,
                        "extended character %.*s is not valid in an "
                        "identifier",
                        length, (const char *) start);
    }
  return 1;
}
