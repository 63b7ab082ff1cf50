// The byte-level recognisers of directives-only scanning: splices in both
// directions, words across splices, digit separators against character
// literals, raw strings, comments, literals and module control lines.
#include "libvesk/directives-only.h"
#include "libvesk/preprocessor-settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Points at offset i of s; the pointer stays valid only while s lives and is unchanged, and end_of
// gives the position one past its last byte.
const unsigned char *
at (const std::string &s, size_t i = 0)
{
  return reinterpret_cast<const unsigned char *> (s.data ()) + i;
}

const unsigned char *
end_of (const std::string &s)
{
  return at (s, s.size ());
}

// The result is the first byte after a run of backslash-newline splices, where a newline is "\n",
// "\r\n" or a lone "\r": in the fourth row 2 + 2 + 3 = 7, and a backslash followed by anything
// else skips nothing.
TEST (Splices, Forward)
{
  struct { std::string text; size_t skipped; } cases[] = {
    { "\\\nx", 2 },       { "\\\r\nx", 3 },   { "\\\rx", 2 },
    { "\\\n\\\r\\\r\nx", 7 }, { "\\x", 0 },  { "\\", 0 },
    { "\\\n\\x", 2 },
  };
  for (auto &k : cases)
    EXPECT_EQ (skip_splices_forward (at (k.text), end_of (k.text)),
               at (k.text, k.skipped))
        << k.text;
  // The newline must lie below the limit.
  std::string s = "\\\n";
  // With the limit at 1 the newline lies outside the range, so the backslash is not a splice and
  // the pointer is unchanged.
  EXPECT_EQ (skip_splices_forward (at (s), at (s, 1)), at (s));
}

// The result is the last byte before the given position that is not part of a splice: "a\\\n" goes
// back to the 'a' at 0, while a newline with no backslash in "a\n" is an ordinary byte at 1.
TEST (Splices, Backward)
{
  struct { std::string text; size_t before; } cases[] = {
    { "ab", 1 },          { "a\\\n", 0 },    { "a\\\r\n", 0 },
    { "a\\\r", 0 },       { "a\\\n\\\r", 0 }, { "a\n", 1 },
    { "a\\b", 2 },
  };
  for (auto &k : cases)
    EXPECT_EQ (skip_splices_backward (end_of (k.text), at (k.text)),
               at (k.text, k.before))
        << k.text;
  std::string s = "\\\nx";
  // When nothing but splices, or nothing at all, lies before the position, the result is null.
  EXPECT_EQ (skip_splices_backward (at (s, 2), at (s)), nullptr);
  EXPECT_EQ (skip_splices_backward (at (s), at (s)), nullptr);
}

// Scanning starts at offset 1, one past the word's first letter; on a match the result points past
// the blanks and splices that follow, e.g. index 13 in the second row, and it is null when the
// word is cut short or an identifier character such as 'x' or '_' follows.
TEST (Splices, WordsAcrossSplices)
{
  struct { std::string text; long next; } cases[] = {
    { "import x", 7 },        { "im\\\nport  \\\n x", 13 },
    { "importx", -1 },        { "impor\\\nt_", -1 },
    { "impo", -1 },           { "import\t;", 7 },
    { "import", 6 },
  };
  for (auto &k : cases)
    {
      const unsigned char *next = match_word_across_splices (
          "import", at (k.text, 1), end_of (k.text));
      if (k.next < 0)
        EXPECT_EQ (next, nullptr) << k.text;
      else
        EXPECT_EQ (next, at (k.text, k.next)) << k.text;
    }
}

preprocessor_settings
separators (bool prefixed)
{
  // Digit separators and raw strings are on; only prefixed_unicode_literals varies between
  // callers.
  preprocessor_settings s;
  s.quote_digit_separators = true;
  s.prefixed_unicode_literals = prefixed;
  s.raw_string_literals = true;
  return s;
}

// TEXT's first apostrophe at or after FROM, with LOWER as the lower bound.
bool
separator_in (const std::string &text, const preprocessor_settings &s,
              size_t from = 0, size_t lower = 0)
{
  // Searching from from lets a test skip an earlier literal and classify a later apostrophe.
  size_t quote = text.find ('\'', from);
  return apostrophe_is_digit_separator (s, at (text, quote), end_of (text),
                                        at (text, lower));
}

// A separator needs a number before it and a digit or letter after it: "1e+'5" and "0x1'f"
// qualify, an apostrophe after an identifier such as "x.5" or "_1" does not, "1'+" has no digit
// after it, and a splice between the digit and the apostrophe is looked through.
TEST (QuoteClassification, DigitSeparatorsAndCharacterLiterals)
{
  struct { const char *text; bool separator; } cases[] = {
    { "1'000", true },   { "x'0'", false }, { "0x1'f", true },
    { "1e+'5", true },   { "x.5'0", false }, { "1'+", false },
    { "1\\\n'0", true }, { "'0'", false },  { "_1'0", false },
    { "1.e-3'4", true },
  };
  for (auto &k : cases)
    EXPECT_EQ (separator_in (k.text, separators (false)), k.separator)
        << k.text;
  preprocessor_settings off;
  // Default settings leave digit separators off, so even "1'000" is not a separator.
  EXPECT_FALSE (separator_in ("1'000", off));
}

// The lower bound is the closing quote of the literal 'a' just before.
TEST (QuoteClassification, ApostropheAtTheLowerBound)
{
  // A letter right after the closing quote at the lower bound changes the answer with
  // prefixed_unicode_literals, while a digit there gives a separator either way.
  EXPECT_FALSE (separator_in ("'a'x'1", separators (true), 3, 2));
  EXPECT_TRUE (separator_in ("'a'x'1", separators (false), 3, 2));
  EXPECT_TRUE (separator_in ("'a'1'2", separators (true), 3, 2));
  EXPECT_TRUE (separator_in ("'a'1'2", separators (false), 3, 2));
}

// R counts as a raw-string prefix only when it starts a token, alone or after u8 or L: in "0e+R"
// the sign still belongs to the number so R continues it, but in "ae+R" and "0x+R" the '+' ends
// the previous token and R starts a new one.
TEST (QuoteClassification, RawStrings)
{
  struct { const char *text; bool raw; } cases[] = {
    { "R\"x(a)x\"", true },  { "u8R\"(a)\"", true }, { "LR\"(a)\"", true },
    { "aR\"(a)\"", false },  { "0e+R\"(a)\"", false },
    { "ae+R\"(a)\"", true }, { "0x+R\"(a)\"", true },
    { "x\"a\"", false },     { "8R\"(a)\"", false }, { "a8R\"(a)\"", false },
    { "1.R\"(a)\"", false }, { "R\\\n\"(a)\"", true },
  };
  preprocessor_settings s = separators (false);
  for (auto &k : cases)
    {
      std::string text = k.text;
      size_t quote = text.find ('"');
      EXPECT_EQ (double_quote_opens_raw_string (s, at (text, quote), at (text)),
                 k.raw)
          << k.text;
    }
  preprocessor_settings off;
  std::string text = "R\"(a)\"";
  // Without raw_string_literals even a plain R prefix does not open a raw string.
  EXPECT_FALSE (double_quote_opens_raw_string (off, at (text, 1), at (text)));
}

TEST (CommentScans, BlockComments)
{
  struct { std::string text; size_t end; unsigned breaks; bool unterminated; }
  cases[] = {
    { "/* a */b", 7, 0, false },       { "/*/ x */", 8, 0, false },
    { "/* a\n#x\n */b", 11, 2, false }, { "/* a *\\\n/b", 9, 1, false },
    { "/* a\n", 5, 1, true },           { "/**/", 4, 0, false },
    { "/* a *\\\r/b", 9, 1, false },
  };
  for (auto &k : cases)
    {
      scan_extent e = scan_block_comment (at (k.text, 1), end_of (k.text));
      EXPECT_EQ (e.end, at (k.text, k.end)) << k.text;
      EXPECT_EQ (e.line_breaks, k.breaks) << k.text;
      EXPECT_EQ (e.unterminated, k.unterminated) << k.text;
    }
}

// end is one past the newline that closes the comment; a splice carries the comment onto the next
// line, so "// a\\\r\\\nb\nc" ends at 10 after three line breaks.
TEST (CommentScans, LineComments)
{
  struct { std::string text; size_t end; unsigned breaks; } cases[] = {
    { "// a\nb", 5, 1 },           { "// a\\\n#b\nc", 9, 2 },
    { "// a\r\nb", 6, 1 },         { "// a", 4, 0 },
    { "// a\\\r\\\nb\nc", 10, 3 },
  };
  for (auto &k : cases)
    {
      scan_extent e = scan_line_comment (at (k.text, 1), end_of (k.text));
      EXPECT_EQ (e.end, at (k.text, k.end)) << k.text;
      EXPECT_EQ (e.line_breaks, k.breaks) << k.text;
      EXPECT_FALSE (e.unterminated);
    }
}

// The scan starts at the opening quote and ends one past the closing one; an escaped quote does
// not close an ordinary literal, a raw string closes only on ')' plus the same delimiter and a
// quote, a space or ')' in the delimiter gives RAW_DELIMITER_BAD_BYTE, and 17 delimiter characters
// are too many while 16 are accepted.
TEST (LiteralScans, OrdinaryAndRaw)
{
  struct
  {
    std::string text;
    bool raw;
    size_t end;
    unsigned breaks;
    bool unterminated;
    raw_delimiter_fault fault;
  } cases[] = {
    { "\"a\\\"b\"c", false, 6, 0, false, RAW_DELIMITER_OK },
    { "'\\''x", false, 4, 0, false, RAW_DELIMITER_OK },
    { "\"a\\\n#b\"", false, 7, 1, false, RAW_DELIMITER_OK },
    { "\"a'b\"", false, 5, 0, false, RAW_DELIMITER_OK },
    { "\"ab", false, 3, 0, true, RAW_DELIMITER_OK },
    { "\"x(a\"b)x\"c", true, 9, 0, false, RAW_DELIMITER_OK },
    { "\"(a\n#b)\"", true, 8, 1, false, RAW_DELIMITER_OK },
    { "\"x(a)y\"", true, 7, 0, true, RAW_DELIMITER_OK },
    { "\"a b(x)a b\"", true, 11, 0, false, RAW_DELIMITER_BAD_BYTE },
    { "\"0123456789abcdefg(x)0123456789abcdefg\"", true, 39, 0, false,
      RAW_DELIMITER_TOO_LONG },
    { "\"0123456789abcdef(x)0123456789abcdef\"", true, 37, 0, false,
      RAW_DELIMITER_OK },
    { "\"a)", true, 3, 0, true, RAW_DELIMITER_BAD_BYTE },
  };
  for (auto &k : cases)
    {
      scan_extent e = scan_literal (at (k.text), end_of (k.text), k.raw);
      EXPECT_EQ (e.end, at (k.text, k.end)) << k.text;
      EXPECT_EQ (e.line_breaks, k.breaks) << k.text;
      EXPECT_EQ (e.unterminated, k.unterminated) << k.text;
      EXPECT_EQ (e.delimiter_fault, k.fault) << k.text;
    }
  std::string text = "\"a b(x)a b\"";
  // bad_byte records the offending delimiter byte, here the space.
  EXPECT_EQ (scan_literal (at (text), end_of (text), true).bad_byte, ' ');
}

// A line qualifies when import or module starts a module declaration: "::", "<<", "<=", prefixed
// or raw strings and "(" after import rule it out, "import;" fails while "module;" passes, module
// takes neither header names nor strings, export only qualifies before module or import, and a
// spliced keyword still counts.
TEST (ModuleLineStarts, WhichLinesQualify)
{
  struct { const char *text; bool qualifies; } cases[] = {
    { "import foo;", true },       { "import <x.h>;", true },
    { "import \"x.h\";", true },   { "import :part;", true },
    { "import ::x;", false },      { "import <<x;", false },
    { "import <=x;", false },      { "import u8\"x\";", false },
    { "import U'x';", false },     { "import R\"(x)\";", false },
    { "import Rx;", true },        { "import;", false },
    { "module;", true },           { "module foo;", true },
    { "module <x.h>;", false },    { "module \"x\";", false },
    { "export module foo;", true }, { "export import foo;", true },
    { "export int x;", false },    { "export __import foo;", false },
    { "__import foo;", true },     { "importfoo;", false },
    { "modul\\\ne foo;", true },   { "imports x;", false },
    { "import (x);", false },      { "module :private;", true },
  };
  preprocessor_settings s;
  s.raw_string_literals = true;
  for (auto &k : cases)
    {
      std::string text = k.text;
      EXPECT_EQ (starts_module_control_line (s, at (text), end_of (text)),
                 k.qualifies)
          << k.text;
    }
}

TEST (ModuleLineStarts, DigraphsChangeTheAnswer)
{
  preprocessor_settings s;
  std::string colon_greater = "import :>;", less_colon = "import <:x;";
  EXPECT_TRUE (starts_module_control_line (s, at (colon_greater),
                                           end_of (colon_greater)));
  EXPECT_TRUE (
      starts_module_control_line (s, at (less_colon), end_of (less_colon)));
  // With digraphs accepted, ":>" and "<:" read as digraphs, and both lines stop qualifying.
  s.accept_digraphs = true;
  EXPECT_FALSE (starts_module_control_line (s, at (colon_greater),
                                            end_of (colon_greater)));
  EXPECT_FALSE (
      starts_module_control_line (s, at (less_colon), end_of (less_colon)));
}

} // namespace
