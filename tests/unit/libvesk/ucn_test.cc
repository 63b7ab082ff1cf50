// Universal character name escapes per dialect and position, and the
// spelling of identifiers written with them.
#include "host.h"
#include "libvesk/identifier-chars.h"
#include "libvesk/symtab.h"

#include <cstring>

namespace {

// What one call of _cpp_valid_ucn yields: its return value, the code point it stored, and how far
// it moved the cursor past the escape's letter.
struct ucn_result
{
  int taken;
  uint32_t code_point;
  size_t consumed;
};

class UcnEscape : public PreprocessorHost
{
protected:
  // Holds the escape so that the pointers passed to _cpp_valid_ucn stay valid for the whole call.
  std::string text;
  // TEXT starts with the backslash and the letter.
  ucn_result read (int language, const std::string &escape, int position,
                   bool pedantic = false)
  {
    // A fresh state for each call, so reports and settings from an earlier case cannot carry into
    // this one.
    create (language);
    recorded_reports ().clear ();
    state->settings.pedantic = pedantic;
    text = escape;
    // Skips the backslash and the letter, so the cursor starts at the first digit or brace, and
    // consumed counts from here.
    const unsigned char *start = ubytes (text) + 2;
    const unsigned char *cursor = start;
    normalization_tracker tracker = {};
    // No expected value in the tables is 99, so any case where the call leaves c unwritten fails.
    uint32_t c = 99;
    int taken = _cpp_valid_ucn (state, &cursor, ubytes (text) + text.size (),
                                position, &tracker, &c, nullptr, nullptr);
    return { taken, c, (size_t) (cursor - start) };
  }
};

TEST_F (UcnEscape, LiteralValuesAndReports)
{
  const int L = ESCAPE_IN_LITERAL;
  // Messages are level:text lines. In a literal, the value 1 stands in for many of the failing
  // escapes. consumed counts the digits and any braces, so {0000000041} counts 12. C11 rejects a
  // basic character such as A, which C++17 accepts. Pedantic C11 and C++20 report a value past the
  // codespace, where C++17 does not. A \N name in the wrong case is matched but reported, with the
  // right spelling as a level-5 note.
  struct {
    int language; const char *escape; bool pedantic; uint32_t value;
    size_t consumed; const char *messages;
  } cases[] = {
    { lang_c11, "\\u00e9", false, 0xE9, 4, "" },
    { lang_c11, "\\u0041", false, 1, 4,
      "3:\\u0041 is not a valid universal character\n" },
    { lang_cxx17, "\\u0041", false, 0x41, 4, "" },
    { lang_c11, "\\u0024", false, '$', 4, "" },
    { lang_c11, "\\U0010FFFF", true, 0x10FFFF, 8, "" },
    { lang_c11, "\\U00110000", true, 0x110000, 8,
      "2:\\U00110000 is outside the UCS codespace\n" },
    { lang_cxx17, "\\U00110000", true, 0x110000, 8, "" },
    { lang_cxx20, "\\U00110000", true, 0x110000, 8,
      "2:\\U00110000 is outside the UCS codespace\n" },
    { lang_c11, "\\ud800", false, 1, 4,
      "3:\\ud800 is not a valid universal character\n" },
    { lang_c11, "\\u00e", false, 1, 3,
      "3:incomplete universal character name \\u00e\n" },
    { lang_cxx23, "\\u{}", false, 0, 2,
      "3:empty delimited escape sequence\n" },
    { lang_cxx23, "\\u{0000000041}", false, 0x41, 12, "" },
    { lang_cxx23, "\\u{123456789}", false, 1, 11,
      "3:\\u{123456789} is not a valid universal character\n" },
    { lang_cxx20, "\\u{e9}", true, 0xE9, 4,
      "2:delimited escape sequences are only valid in C++23\n" },
    { lang_cxx23, "\\u{e9", false, 1, 3,
      "3:'\\u{' not terminated with '}' after \\u{e9\n" },
    { lang_cxx23, "\\N{LATIN SMALL LETTER A}", false, 0x61, 22, "" },
    { lang_cxx23, "\\N{latin small letter a}", false, 0x61, 22,
      "3:\\N{latin small letter a} is not a valid universal character\n"
      "5:did you mean \\N{LATIN SMALL LETTER A}?\n" },
    // The same name in C: the value is below U+00A0.
    { lang_c23, "\\N{LATIN SMALL LETTER A}", false, 1, 22,
      "3:\\N{LATIN SMALL LETTER A} is not a valid universal character\n" },
    { lang_cxx23, "\\N{hangul jungseong o-e}", false, 0x1180, 22,
      "3:\\N{hangul jungseong o-e} is not a valid universal character\n"
      "5:did you mean \\N{HANGUL JUNGSEONG O-E}?\n" },
    { lang_cxx23, "\\N{hangul jungseong oe}", false, 0x116C, 21,
      "3:\\N{hangul jungseong oe} is not a valid universal character\n"
      "5:did you mean \\N{HANGUL JUNGSEONG OE}?\n" },
    { lang_cxx23, "\\N{NO SUCH THING}", false, 0xC0, 15,
      "3:\\N{NO SUCH THING} is not a valid universal character\n" },
    { lang_cxx23, "\\N{}", false, 0x40, 2,
      "3:empty named universal character escape sequence\n" },
    { lang_cxx23, "\\N{LATIN", false, 1, 6,
      "3:'\\N{' not terminated with '}' after \\N{LATIN\n" },
    { lang_cxx23, "\\N0041", false, 0x41, 4,
      "3:'\\N' not followed by '{'\n" },
    { lang_cxx20, "\\N{LATIN SMALL LETTER A}", true, 0x61, 22,
      "2:named universal character escapes are only valid in C++23\n" },
    { lang_c89, "\\u00e9", false, 0xE9, 4,
      "0:universal character names are only valid in C++ and C99\n" },
  };
  // Every literal case expects the escape to be taken; an error is only reported.
  for (auto &k : cases)
    {
      ucn_result r = read (k.language, k.escape, L, k.pedantic);
      EXPECT_EQ (r.taken, 1) << k.escape;
      EXPECT_EQ (r.code_point, k.value) << k.escape;
      EXPECT_EQ (r.consumed, k.consumed) << k.escape;
      EXPECT_EQ (messages (), k.messages) << k.escape;
    }
}

TEST_F (UcnEscape, IdentifierPositions)
{
  const int S = ESCAPE_IDENTIFIER_START, R = ESCAPE_IDENTIFIER_REST;
  struct {
    int language; const char *escape; int position; int taken;
    uint32_t value; const char *messages;
  } cases[] = {
    { lang_c11, "\\u00e9", S, 1, 0xE9, "" },
    { lang_c11, "\\u0301", S, 1, 0x301,
      "3:universal character \\u0301 is not valid at the start of an "
      "identifier\n" },
    { lang_c11, "\\u0301", R, 1, 0x301, "" },
    { lang_c11, "\\u00a0", R, 1, 0xA0,
      "3:universal character \\u00a0 is not valid in an identifier\n" },
    { lang_c11, "\\U00110000", R, 1, 0x110000,
      "3:universal character \\U00110000 is not valid in an identifier\n" },
    { lang_c11, "\\u00e", R, 0, 0, "" },
    { lang_cxx23, "\\u{e9", R, 0, 0,
      "0:'\\u{' not terminated with '}' after \\u{e9; treating it as "
      "separate tokens\n" },
    { lang_cxx23, "\\u{}", R, 0, 0,
      "0:empty delimited escape sequence; treating it as separate tokens\n" },
    { lang_cxx23, "\\N{LATIN SMALL LETTER E WITH ACUTE}", R, 1, 0xE9, "" },
    { lang_cxx23, "\\Nx", R, 0, 0, "" },
    { lang_cxx23, "\\N{}", R, 0, 0,
      "0:empty named universal character escape sequence; treating it as "
      "separate tokens\n" },
    { lang_cxx23, "\\N{latin small letter e with acute}", R, 0, 0,
      "0:\\N{latin small letter e with acute} is not a valid universal "
      "character; treating it as separate tokens\n"
      "5:did you mean \\N{LATIN SMALL LETTER E WITH ACUTE}?\n" },
    { lang_cxx23, "\\N{NO SUCH THING}", R, 1, 0xC0,
      "3:\\N{NO SUCH THING} is not a valid universal character\n" },
    { lang_c11, "\\u0024", R, 1, '$', "2:'$' in identifier or number\n" },
  };
  for (auto &k : cases)
    {
      ucn_result r = read (k.language, k.escape, k.position);
      EXPECT_EQ (r.taken, k.taken) << k.escape;
      EXPECT_EQ (r.code_point, k.value) << k.escape;
      // A refused escape must leave the cursor where it started.
      if (!k.taken)
        EXPECT_EQ (r.consumed, 0u) << k.escape;
      EXPECT_EQ (messages (), k.messages) << k.escape;
    }
}

// A host that records every report and shows no warning, as one with
// -Wno-unicode does.
bool
record_showing_no_warnings (preprocessor_state *state, int level, int cause,
                            ranged_location *location, const char *format,
                            va_list *args)
{
  // Records the report as usual, then returns false only for warnings, telling the caller the
  // report was not shown.
  record_report (state, level, cause, location, format, args);
  return level != DL_WARNING;
}

// The suggestion is a note of the report: after a warning the host did not
// show it is not given; after an error it is.
TEST_F (UcnEscape, SuggestionOnlyAfterAShownReport)
{
  // The identifier case's report is the one this host hides, so its suggestion note is dropped;
  // the literal case's error is shown, and its note follows it.
  struct {
    int position; const char *messages;
  } cases[] = {
    { ESCAPE_IDENTIFIER_REST,
      "0:\\N{latin small letter e with acute} is not a valid universal "
      "character; treating it as separate tokens\n" },
    { ESCAPE_IN_LITERAL,
      "3:\\N{latin small letter e with acute} is not a valid universal "
      "character\n"
      "5:did you mean \\N{LATIN SMALL LETTER E WITH ACUTE}?\n" },
  };
  for (auto &k : cases)
    {
      create (lang_cxx23);
      // Installed on each case's fresh state, after create.
      get_preprocessor_hooks (state)->emit_diagnostic
        = record_showing_no_warnings;
      recorded_reports ().clear ();
      text = "\\N{latin small letter e with acute}";
      const unsigned char *cursor = ubytes (text) + 2;
      normalization_tracker tracker = {};
      // Left unset; only the reports are checked here.
      uint32_t c;
      _cpp_valid_ucn (state, &cursor, ubytes (text) + text.size (),
                      k.position, &tracker, &c, nullptr, nullptr);
      EXPECT_EQ (messages (), k.messages) << k.position;
    }
}

TEST_F (UcnEscape, StrictIsoKeepsDelimitedFormsOutOfIdentifiers)
{
  // With strict ISO set and delimited escapes off, a named escape in the rest of an identifier is
  // refused with no report at all, unlike in IdentifierPositions, where it is taken.
  create (lang_cxx20);
  state->settings.strict_iso = true;
  state->settings.delimited_escapes = false;
  text = "\\N{LATIN SMALL LETTER E WITH ACUTE}";
  const unsigned char *cursor = ubytes (text) + 2;
  normalization_tracker tracker = {};
  uint32_t c;
  EXPECT_EQ (_cpp_valid_ucn (state, &cursor, ubytes (text) + text.size (),
                             ESCAPE_IDENTIFIER_REST, &tracker, &c, nullptr,
                             nullptr),
             0);
  EXPECT_TRUE (reports ().empty ());
}

TEST_F (UcnEscape, IdentifierSpelledWithEscapes)
{
  create (lang_cxx23);
  // One spelling mixes every escape form with plain letters and a dollar sign; converting it must
  // intern the same node that looking up its UTF-8 text finds.
  std::string spelling = "a\\u00e9\\U0001F600\\u{e9}\\N{LATIN SMALL LETTER "
                         "B}$z";
  ident_node *node
      = identifier_ucns_to_utf8 (state, ubytes (spelling), spelling.size ());
  EXPECT_EQ (node, lookup_identifier_text (
                       state, "a\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9" "b$z"));
  // A name that names nothing leaves a byte that no identifier spells.
  spelling = "x\\N{NO SUCH THING}";
  node = identifier_ucns_to_utf8 (state, ubytes (spelling), spelling.size ());
  EXPECT_EQ (node, lookup_identifier_text (state, "x\x01"));
  // Neither conversion reports anything.
  EXPECT_TRUE (reports ().empty ());
}

TEST_F (UcnEscape, IdentifierEscapeBeyondUtf8StopsTheSpelling)
{
  create (lang_c23);
  // Eight hex digits give a value past what UTF-8 can encode, so conversion stops there: the node
  // is just a, the trailing x is dropped, and the report carries a system error text.
  std::string spelling = "a\\U8001F600x";
  ident_node *node
      = identifier_ucns_to_utf8 (state, ubytes (spelling), spelling.size ());
  EXPECT_EQ (node, lookup_identifier_text (state, "a"));
  EXPECT_EQ (messages (),
             "3:converting UCN to source character set: "
             "Argument list too long\n");
}

} // namespace
