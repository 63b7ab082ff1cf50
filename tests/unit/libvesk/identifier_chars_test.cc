// Character names, identifier characters per dialect and normalization
// tracking.
#include "host.h"
#include "libvesk/identifier-chars.h"

#include <cstring>

namespace {

// A null output buffer asks for an exact match of the full name, as ExactLookup's cases show.
int
exact (const char *name)
{
  return lookup_unicode_name (name, strlen (name), nullptr);
}

TEST (UnicodeNames, ExactLookup)
{
  // Aliases are found but abbreviations are not, and case matters except in a hexadecimal suffix.
  // Hangul names follow Unicode's formula, 0xAC00 + L index × 588 + V index × 28 + T index;
  // GGWAELH gives 1, 10 and 15. The hex suffix of an ideograph name may have five digits with a
  // leading zero, but four digits are required, and a code point outside the named block gives -1.
  struct { const char *name; int code_point; } cases[] = {
    { "LATIN SMALL LETTER A", 0x61 },
    { "LINE FEED", 0x0A },           // control alias
    { "NULL", 0x00 },
    { "BYTE ORDER MARK", 0xFEFF },   // alternate alias
    { "LF", -1 },                    // abbreviations are not names
    { "latin small letter a", -1 },  // case matters
    { "LATIN SMALL LETTER", -1 },    // a prefix of names only
    { "HANGUL SYLLABLE GAG", 0xAC01 },
    { "HANGUL SYLLABLE GAGX", -1 },
    { "HANGUL SYLLABLE A", 0xC544 },
    { "HANGUL SYLLABLE GGWAELH", 0xAC00 + 1 * 588 + 10 * 28 + 15 },
    { "HANGUL SYLLABLE ", -1 },
    { "CJK UNIFIED IDEOGRAPH-4E00", 0x4E00 },
    { "CJK UNIFIED IDEOGRAPH-4e00", 0x4E00 },
    { "CJK UNIFIED IDEOGRAPH-4DC0", -1 },
    { "CJK UNIFIED IDEOGRAPH-04E00", 0x4E00 },  // five digits
    { "CJK UNIFIED IDEOGRAPH-2EE5D", 0x2EE5D },
    { "CJK UNIFIED IDEOGRAPH-", -1 },
    { "CJK UNIFIED IDEOGRAPH-4E0", -1 },
    { "TANGUT IDEOGRAPH-18D08", 0x18D08 },
    { "KHITAN SMALL SCRIPT CHARACTER-18B00", 0x18B00 },
    { "NUSHU CHARACTER-1B2FB", 0x1B2FB },
    { "NUSHU CHARACTER-1B2FC", -1 },
    { "CJK COMPATIBILITY IDEOGRAPH-FA6E", -1 },
    { "CJK COMPATIBILITY IDEOGRAPH-2F800", 0x2F800 },
    { "IDEOGRAPHIC DESCRIPTION CHARACTER ROTATION", 0x2FFF },
    { "CJK STROKE HXG", 0x31EF },
    { "HANGUL JUNGSEONG O-E", 0x1180 },
    { "TIBETAN MARK TSA -PHRU", 0xF39 },
  };
  for (auto &k : cases)
    EXPECT_EQ (exact (k.name), k.code_point) << k.name;

  // This 88-character name is the longest one tested. Adding one letter must fail rather than
  // match a prefix.
  const char *longest = "BOX DRAWINGS LIGHT DIAGONAL UPPER CENTRE TO MIDDLE "
                        "RIGHT AND MIDDLE LEFT TO LOWER CENTRE";
  ASSERT_EQ (strlen (longest), 88u);
  EXPECT_EQ (exact (longest), 0x1FBA9);
  std::string too_long = std::string (longest) + "E";
  EXPECT_EQ (lookup_unicode_name (too_long.data (), too_long.size (),
                                  nullptr),
             -1);
}

TEST (UnicodeNames, LooseLookup)
{
  // A non-null buffer selects loose matching: spaces can be left out, and a hyphen between letters
  // can too. The hyphen in "TSA -PHRU" follows a space, so it must be kept. On a match the
  // canonical name is written back.
  struct { const char *reduced; int code_point; const char *canonical; }
  cases[] = {
    { "LATINSMALLLETTERA", 0x61, "LATIN SMALL LETTER A" },
    { "HANGULJUNGSEONGOE", 0x1180, "HANGUL JUNGSEONG O-E" },
    { "TIBETANMARKTSA-PHRU", 0xF39, "TIBETAN MARK TSA -PHRU" },
    { "TIBETANMARKTSAPHRU", -1, "" },
    { "CJKUNIFIEDIDEOGRAPH4E00", 0x4E00, "CJK UNIFIED IDEOGRAPH-4E00" },
    { "HANGULSYLLABLEGAG", 0xAC01, "HANGUL SYLLABLE GAG" },
    { "LINEFEED", 0x0A, "LINE FEED" },
    { "NOSUCHNAME", -1, "" },
  };
  for (auto &k : cases)
    {
      // One byte more than the longest name, for the terminator.
      char out[UNICODE_NAME_MAX + 1] = "";
      EXPECT_EQ (lookup_unicode_name (k.reduced, strlen (k.reduced), out),
                 k.code_point)
          << k.reduced;
      // The buffer is compared only on success; its contents after a miss are not pinned.
      if (k.code_point >= 0)
        EXPECT_STREQ (out, k.canonical);
    }
}

// The range table reaches U+10FFFF. U+EFFFD carries the C11 flag while U+EFFFE has none, and
// U+0301 has combining class 230.
TEST (IdentifierChars, TableShape)
{
  EXPECT_EQ (identifier_char_range_of (0x10FFFF)->last, 0x10FFFFu);
  EXPECT_EQ (identifier_char_range_of (0xEFFFE)->flags, 0);
  EXPECT_NE (identifier_char_range_of (0xEFFFD)->flags & IDCHAR_C11, 0);
  EXPECT_EQ (identifier_char_range_of (0x301)->combining_class, 230);
}

TEST (IdentifierChars, Kind)
{
  // The expected kinds are 3 for ASCII and other letters and for ideographs; 2 for '_', digits,
  // combining marks, U+200D and U+30FB; and 0 for '$', '@', the no-break space and values above
  // U+10FFFF.
  struct { uint32_t c; int kind; } cases[] = {
    { 'a', 3 }, { 'Z', 3 }, { '_', 2 }, { '7', 2 }, { '$', 0 }, { '@', 0 },
    { 0x300, 2 }, { 0xE9, 3 }, { 0xA0, 0 }, { 0x4E00, 3 }, { 0x2EBF0, 3 },
    { 0x200D, 2 }, { 0x30FB, 2 }, { 0x110000, 0 },
  };
  for (auto &k : cases)
    EXPECT_EQ (identifier_char_kind (k.c), k.kind) << std::hex << k.c;
}

class IdentifierCheck : public PreprocessorHost
{
protected:
  // A fresh state per call, so the language and the pedantic flag apply to this one code point.
  // The result means 1 admitted, 2 admitted but not at the start, 0 rejected.
  int check (int language, bool pedantic, uint32_t c)
  {
    create (language);
    state->settings.pedantic = pedantic;
    normalization_tracker tracker = {};
    return check_identifier_code_point (state, c, &tracker);
  }
  // Feeds one identifier's characters through a single tracker in C11 and returns the level it
  // ends at.
  int level_of (const std::vector<uint32_t> &chars)
  {
    create (lang_c11);
    normalization_tracker tracker = {};
    // The lexer itself notes ASCII characters as starters.
    for (uint32_t c : chars)
      if (c < 0x80)
        tracker = { c, 0, tracker.level };
      else
        check_identifier_code_point (state, c, &tracker);
    return tracker.level;
  }
};

// Each dialect's own set decides once -pedantic asks for it; otherwise
// any set admits a character.
TEST_F (IdentifierCheck, DialectRules)
{
  // Without pedantic, any set admits a character, yet U+0300 still returns 2 in C++98, because it
  // continues an identifier in every set.
  struct { int language; bool pedantic; uint32_t c; int result; } cases[] = {
    { lang_c99, true, 0xE9, 1 },     // C99 Latin
    { lang_c99, true, 0x660, 2 },    // C99 digit: not at the start
    { lang_c99, true, 0x2070, 0 },   // C11 only
    { lang_c99, false, 0x2070, 1 },  // any set without -pedantic
    { lang_c11, true, 0x2070, 1 },
    { lang_c11, true, 0x300, 2 },    // C11 combining: not at the start
    { lang_c11, true, 0xA0, 0 },
    { lang_c11, true, 0xFFFE, 0 },
    { lang_c11, true, 0x10000, 1 },
    { lang_c23, true, 0x2070, 0 },   // XID rules
    { lang_c23, true, 0x300, 2 },
    { lang_c23, true, 0xE9, 1 },
    { lang_cxx98, true, 0x660, 2 },  // C99's set under -pedantic
    { lang_cxx98, false, 0x300, 2 }, // continuing only in every set
    { lang_cxx23, true, 0x200D, 2 },
    { lang_cxx23, true, 0x1F600, 0 },
    { lang_c89, true, 0x1F600, 1 },  // C11's planes
  };
  for (auto &k : cases)
    EXPECT_EQ (check (k.language, k.pedantic, k.c), k.result)
        << "language " << k.language << " U+" << std::hex << k.c;
}

TEST_F (IdentifierCheck, NormalizationLevels)
{
  EXPECT_EQ (level_of ({ 'e', 0x301 }), 3);      // composes to U+00E9
  EXPECT_EQ (level_of ({ 0xE9 }), 0);
  EXPECT_EQ (level_of ({ 0xAA }), 1);            // NFKC folds it
  EXPECT_EQ (level_of ({ 0x1100, 0x1161 }), 2);  // Hangul L + V
  EXPECT_EQ (level_of ({ 0xAC00, 0x11A8 }), 3);  // LV + T
  EXPECT_EQ (level_of ({ 0x301, 0x316 }), 3);    // classes out of order
  // The reverse of the line above, with the lower class first, is in canonical order and leaves
  // the level at 0.
  EXPECT_EQ (level_of ({ 0x316, 0x301 }), 0);
  EXPECT_EQ (level_of ({ 0x212A }), 2);          // KELVIN SIGN
  EXPECT_EQ (level_of ({ 0x2126 }), 3);          // OHM SIGN
  // Tracking normalization raises no report by itself.
  EXPECT_TRUE (reports ().empty ());
}

class DecodeIdentifierChar : public PreprocessorHost
{
protected:
  std::string text;
  const unsigned char *cursor = nullptr;
  // The input is copied into a member so the cursor still points at it after the call. The cursor
  // moves past whatever was decoded, which consumed() measures. position says whether the
  // character starts an identifier, continues one, or sits in a literal.
  int decode (int language, const std::string &input, int position)
  {
    create (language);
    text = input;
    cursor = ubytes (text);
    normalization_tracker tracker = {};
    uint32_t c;
    return decode_identifier_char (state, &cursor, ubytes (text) + text.size (),
                                   position, &tracker, &c);
  }
  size_t consumed () { return cursor - ubytes (text); }
};

TEST_F (DecodeIdentifierChar, NoBreakSpaceEndsACIdentifier)
{
  // In C, a no-break space ends the identifier quietly: nothing is consumed and nothing is
  // reported.
  EXPECT_EQ (decode (lang_c11, "\xC2\xA0", ESCAPE_IDENTIFIER_REST), 0);
  EXPECT_EQ (consumed (), 0u);
  EXPECT_TRUE (reports ().empty ());
}

TEST_F (DecodeIdentifierChar, NoBreakSpaceIsReportedAndKeptInCxx)
{
  // C++ instead takes both bytes into the identifier and reports an error.
  EXPECT_EQ (decode (lang_cxx17, "\xC2\xA0", ESCAPE_IDENTIFIER_REST), 1);
  EXPECT_EQ (consumed (), 2u);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_ERROR);
  EXPECT_EQ (reports ()[0].message,
             "extended character \xC2\xA0 is not valid in an identifier");
}

TEST_F (DecodeIdentifierChar, CombiningMarkAtTheStart)
{
  EXPECT_EQ (decode (lang_c11, "\xCC\x81", ESCAPE_IDENTIFIER_START), 1);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].message, "extended character \xCC\x81 is not "
                                    "valid at the start of an identifier");
}

TEST_F (DecodeIdentifierChar, LiteralsAndMalformedBytes)
{
  // Inside a literal the same character is accepted. A lone UTF-8 lead byte or empty input returns
  // 0, consumes nothing and stays silent.
  EXPECT_EQ (decode (lang_c11, "\xC2\xA0", ESCAPE_IN_LITERAL), 1);
  EXPECT_EQ (consumed (), 2u);
  EXPECT_EQ (decode (lang_c11, "\xC2", ESCAPE_IDENTIFIER_REST), 0);
  EXPECT_EQ (consumed (), 0u);
  EXPECT_EQ (decode (lang_c11, "", ESCAPE_IDENTIFIER_REST), 0);
  EXPECT_TRUE (reports ().empty ());
}

} // namespace
