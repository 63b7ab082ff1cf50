// Lines of skipped groups: what they can still do (start a directive after
// blanks and comments in every spelling of '#', hide one in a comment or a
// raw string that spans lines, give the lexer's reports) and where the
// lines after them are, whatever their bytes and wherever the scan for
// those bytes crosses a block of the buffer.
#include "host.h"

#include "libvesk/lex.h"
#include "libvesk/symtab.h"

#include <functional>
#include <string>

namespace {

class SkippedLines : public SourceHost
{
protected:
  std::string position (location_id location, uint32_t column_override = 0)
  {
    auto where = linemap_expand_location (
      &maps, last_file_map (&maps), location_caret_of (&maps, location));
    return std::to_string (where.line) + ":"
           + std::to_string (column_override ? column_override
                                             : (uint32_t) where.column);
  }
  // The tokens the fetcher gives up to the end of the file, each with its
  // line and column.
  std::string tokens ()
  {
    std::string all;
    for (;;)
      {
        const preprocessing_token *token = _cpp_lex_token (state);
        if (token->kind == TOKEN_EOF)
          return all;
        all += (all.empty () ? "" : " ") + token_text (state, token) + "@"
               + position (token->location);
      }
  }
  // Every report as "message@line:column", separated by "; ".
  std::string report_list ()
  {
    std::string all;
    for (const recorded_report &report : reports ())
      all += (all.empty () ? "" : "; ") + report.message + "@"
             + position (report.location, report.column_override);
    return all;
  }
};

struct skipped_case
{
  const char *what;
  int language;
  std::string text;
  const char *tokens;
  const char *reports;
  std::function<void (preprocessor_settings &)> tweak = nullptr;
};

TEST_F (SkippedLines, WhatASkippedLineCanStillDo)
{
  auto trigraph_warnings = [] (preprocessor_settings &s) {
    s.warn_trigraph_use = true;
  };
  auto nesting = [] (preprocessor_settings &s) {
    s.warn_comment_nesting = true;
  };
  const std::string wide (200, 'w');
  const std::vector<skipped_case> cases = {
    { "plain code", lang_c17,
      "#if 0\nint a = b + 'c' * \"d\" / 1.5e+3; // e\n/* f */ g;\n#endif\nz\n",
      "z@5:1", "" },
    { "directive after a comment", lang_c17,
      "#if 0\na\n  /* b */ # else\nz\n#endif\n", "z@4:1", "" },
    { "directive after a comment over lines", lang_c17,
      "#if 0\n/* b\n c */ #else\nz\n#endif\n", "z@4:1", "" },
    { "'#' after a token starts nothing", lang_c17,
      "#if 0\na # endif\n#else\nz\n#endif\n", "z@4:1", "" },
    { "digraph", lang_c17, "#if 0\na\n %:else\nz\n#endif\n", "z@4:1", "" },
    { "trigraph", lang_c17, "#if 0\na\n?\?=else\nz\n#endif\n", "z@4:1",
      "trigraph ?\?= converted to #@3:1", trigraph_warnings },
    { "trigraph ignored", lang_c17_ext, "#if 0\n?\?=else\nz\n#endif\n", "",
      "trigraph ?\?= ignored, use -trigraphs to enable@2:1",
      trigraph_warnings },
    { "spliced directive name", lang_c17,
      "#if 0\n#el\\\nse\nz\n#endif\n", "z@4:1", "" },
    { "splice with blanks", lang_c17, "#if 0\na \\  \n#else\n#endif\nz\n",
      "z@5:1", "backslash and newline separated by space@2:3" },
    { "spliced '#' is no line start", lang_c17,
      "#if 0\na \\\n#else\nz\n#endif\nafter\n", "after@6:1", "" },
    { "comment hides a directive", lang_c17,
      "#if 0\n/* a\n#else\n*/\n#endif\nz\n", "z@6:1", "" },
    { "line comment continued", lang_c17,
      "#if 0\n// a \\\n#else\n#endif\nz\n", "z@5:1", "" },
    { "comment within comment", lang_c17, "#if 0\n/* a /* b */\n#endif\nz\n",
      "z@4:1", "\"/*\" within comment@2:6", nesting },
    { "raw string hides a directive", lang_cxx17,
      "#if 0\nR\"x(a\n#else\n)x\" b\n#endif\nz\n", "z@6:1", "" },
    { "no raw strings in C90", lang_c89,
      "#if 0\nR\"x(a\n#else\nz\n#endif\n", "z@4:1",
      "missing terminating \" character@2:2" },
    { "apostrophe", lang_c17, "#if 0\ndon't\n#endif\nz\n", "z@4:1",
      "missing terminating ' character@2:4" },
    { "quote", lang_c17, "#if 0\nx = \"a;\n#endif\nz\n", "z@4:1",
      "missing terminating \" character@2:5" },
    { "digit separator", lang_cxx14, "#if 0\n1''0 'a'\n#endif\nz\n", "z@4:1",
      "adjacent digit separators@2:1" },
    { "no separators in C", lang_c17, "#if 0\n1'0'\n#endif\nz\n", "z@4:1",
      "" },
    { "escaped quote", lang_c17, "#if 0\n'\\'' \"\\\"\" don\\'t\n#endif\nz\n",
      "z@4:1", "missing terminating ' character@2:15" },
    { "carriage returns", lang_c17,
      "#if 0\r\na\r\n#endif\r\nz\r\n#if 0\rb\r#endif\ry\n", "z@4:1 y@8:1",
      "" },
    { "null byte", lang_c17, std::string ("#if 0\na \0 b\n#endif\nz\n", 20),
      "z@4:1", "null character(s) ignored@2:2" },
    { "wide line", lang_c17, "#if 0\n" + wide + " a\n#endif\nz x\n",
      "z@4:1 x@4:3", "" },
    { "wide comment line", lang_c17,
      "#if 0\n/* " + wide + "\n*/\n#endif\nz x\n", "z@5:1 x@5:3", "" },
    { "skipped definition over lines", lang_c17,
      "#if 0\n#define X(a) \\\n  foo(a); \\\n\tbar(a);\\\n  baz\n#endif\nz\n",
      "z@7:1", "" },
    { "splice within a token", lang_c17,
      "#if 0\n#define X(a) fo\\\no(a)\n#endif\nz x\n", "z@5:1 x@5:3", "" },
    { "directive with a comment over lines", lang_c17,
      "#if 0\n#define X /* a\n b */ y\n#endif\nz\n", "z@5:1", "" },
    { "header names have no escapes", lang_c17,
      "#if 0\n#include <a\\b.h> x\n#include \"a\\\" y\n#endif\nz\n",
      "z@5:1", "" },
    { "header name without its end", lang_c17,
      "#if 0\n#include <a.h\n#endif\nz\n", "z@4:1", "" },
    { "form feed in a directive", lang_c17,
      "#if 0\n#define X \f 1\n#endif\nz\n", "z@4:1",
      "form feed in preprocessing directive@2:11",
      [] (preprocessor_settings &s) { s.pedantic = true; } },
    { "unknown directive", lang_c17, "#if 0\n#frobnicate\n# 33\n#\n#endif\nz\n",
      "z@6:1", "" },
    { "wide line after a comment over lines", lang_c17,
      "#if 0\n/* a\n*/ " + wide + "\n#endif\nz x\n", "z@5:1 x@5:3", "" },
    { "very wide comment line", lang_c17,
      "#if 0\n/* a\n" + std::string (5000, 'c') + " */ b\n#endif\nz x\n",
      "z@5:1 x@5:3", "" },
    { "group at the end of the file", lang_c17, "a\n#if 0\nb\nc", "a@1:1",
      "unterminated #if@2:0" },
    { "comment at the end of the file", lang_c17, "#if 0\n/* a\nb\n",
      "", "unterminated comment@2:1; unterminated #if@1:0" },
  };
  for (const skipped_case &c : cases)
    {
      start (c.language, c.text, c.tweak);
      EXPECT_EQ (tokens (), c.tokens) << c.what;
      EXPECT_EQ (report_list (), c.reports) << c.what;
    }
}

// The scan looks at the bytes of a line a block at a time: a byte that
// matters at every place around a block's edge, and a line that ends at
// one, must be found where the lexer finds it.
TEST_F (SkippedLines, BytesAtTheEdgesOfABlock)
{
  for (size_t n : { 6, 7, 8, 9, 14, 15, 16, 17, 30, 31, 32, 33 })
    {
      std::string lead (n, 'a'), blanks (n, ' ');
      std::string column = std::to_string (n + 1);
      const struct
      {
        std::string text;
        std::string tokens;
        std::string reports;
      } cases[] = {
        { "#if 0\n" + lead + "'\n#endif\nz\n", "z@4:1",
          "missing terminating ' character@2:" + column },
        { "#if 0\n" + blanks + "#else\nz\n#endif\n", "z@3:1", "" },
        { "#if 0\n/*" + lead + "*/#else\nz\n#endif\n", "z@3:1", "" },
        { "#if 0\n/*" + lead + "\n*/#else\nz\n#endif\n", "z@4:1", "" },
        { "#if 0\n" + lead + "/*\n#else\n*/\n#endif\nz\n", "z@6:1", "" },
        { "#if 0\n\"" + lead + "\\\"\" x\n#endif\nz\n", "z@4:1", "" },
        { "#if 0\n" + lead + "\n" + lead + "\n#endif\nz\n", "z@5:1", "" },
        { "#if 0\n" + lead, "", "unterminated #if@1:0" },
        { "#if 0\n" + lead + "\n", "", "unterminated #if@1:0" },
      };
      for (const auto &c : cases)
        {
          start (lang_c17, c.text);
          EXPECT_EQ (tokens (), c.tokens) << c.text;
          EXPECT_EQ (report_list (), c.reports) << c.text;
        }
    }
}

// The names of a skipped group go into the identifier table as the lexer
// would put them there (its order is what a dump of the macros follows),
// but not the prefix of a literal nor the letters of a number.
TEST_F (SkippedLines, NamesAreInterned)
{
  start (lang_cxx17,
         "#if 0\nskipped_name 0x1fbad_suffix u8\"s\" L'c' R\"(r)\""
         " // comment_word\n#define X spliced_\\\nname\n#endif\n");
  tokens ();
  auto known = [this] (const char *name) {
    return ident_table_find (state->identifiers,
                             reinterpret_cast<const unsigned char *> (name),
                             strlen (name), false)
           != nullptr;
  };
  EXPECT_TRUE (known ("skipped_name"));
  EXPECT_FALSE (known ("x1fbad_suffix"));
  EXPECT_FALSE (known ("fbad_suffix"));
  EXPECT_FALSE (known ("u8"));
  EXPECT_FALSE (known ("comment_word"));
  EXPECT_TRUE (known ("spliced_name"));
  EXPECT_FALSE (known ("spliced_"));
}

} // namespace
