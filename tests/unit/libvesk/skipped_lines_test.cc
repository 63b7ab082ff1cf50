// Lines of skipped groups: what they can still do (start a directive after
// blanks and comments in every spelling of '#', hide one in a comment or a
// raw string that spans lines, give the lexer's reports, end an include
// guard's chance) and where the lines after them are, whatever their bytes
// and wherever the scan for those bytes crosses a block of the buffer.  The
// scan is checked against the lexer reading every line, with the scan
// switched off.
#include "host.h"

#include "libvesk/lex-skipped.h"
#include "libvesk/lex.h"
#include "libvesk/symtab.h"

#include <functional>
#include <string>

namespace {

// What the scan writes into the state by hand, as the lexer and the
// dispatch of a directive would have left it: the include guard's
// candidate, the padding after a directive, the blocking of expansions,
// the open bidirectional contexts and the last directive's location.
std::string
written_state (const preprocessor_state *state)
{
  std::string guard = "-";
  if (state->guard_candidate_open)
    guard = state->guard_candidate
              ? reinterpret_cast<const char *> (
                node_name (state->guard_candidate))
              : "open";
  return "[" + guard + " " + std::to_string (state->pad_after_directive) + " "
         + std::to_string (state->expansion_blocked) + " "
         + std::to_string (bidi_stack_depth ()) + " "
         + std::to_string (state->directive_location) + "]";
}

// The written state at every report and every token.
std::string &
written_states ()
{
  static std::string states;
  return states;
}

bool
record_report_and_state (preprocessor_state *state, int level, int cause,
                         ranged_location *location, const char *format,
                         va_list *args)
{
  written_states () += written_state (state);
  return record_report (state, level, cause, location, format, args);
}

class SkippedLines : public SourceHost
{
protected:
  std::string position (location_id location, uint32_t column_override = 0)
  {
    location_id caret = location_caret_of (&maps, location);
    auto where = linemap_expand_location (
      &maps, line_map_set_find (&maps, caret), caret);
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
        written_states () += written_state (state);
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

public:
  // What reading a text leaves: its tokens and reports, where the line map
  // stands and how many names the table holds.
  struct outcome
  {
    std::string tokens;
    std::string reports;
    std::string states;
    location_id highest_line;
    location_id highest_location;
    uint32_t maps_used;
    uint32_t narrow_run_column;
    uint32_t narrow_run_waste;
    uint32_t names;
  };
  // Whether the text is read as a file whose output is dropped (as the
  // -imacros files are), where directives leave expansions blocked.
  bool without_output = false;
  // Reads TEXT; with BY_LEXER every skipped line is lexed token by token.
  outcome read (int language, const std::string &text,
                const std::function<void (preprocessor_settings &)> &tweak,
                bool by_lexer)
  {
    // The bidirectional contexts outlive a state.
    bidi_stack_clear ();
    start (language, text, [&] (preprocessor_settings &s) {
      if (tweak)
        tweak (s);
      if (by_lexer)
        s.skipped_line_scan = false;
    });
    get_preprocessor_hooks (state)->emit_diagnostic = record_report_and_state;
    written_states ().clear ();
    // As entering a file does: nothing has ended an include guard's
    // chance yet.
    state->guard_candidate = nullptr;
    state->guard_candidate_open = true;
    if (without_output)
      {
        state->output_discarded++;
        state->expansion_blocked++;
      }
    outcome o;
    o.tokens = tokens ();
    o.states = written_states ();
    o.reports = report_list ();
    o.highest_line = maps.highest_line;
    o.highest_location = maps.highest_location;
    o.maps_used = maps.ordinary.used;
    o.narrow_run_column = maps.narrow_run_column;
    o.narrow_run_waste = maps.narrow_run_waste;
    o.names = state->identifiers->element_count;
    return o;
  }
  // Reads TEXT by the lexer and by the scan, with the names of skipped
  // lines interned and without, which must agree in every respect but the
  // names the table holds without them, and checks the tokens and reports.
  void check (int language, const std::string &text, const std::string &want_tokens,
              const std::string &want_reports,
              const std::function<void (preprocessor_settings &)> &tweak
              = nullptr)
  {
    outcome lexed = read (language, text, tweak, true);
    for (bool intern : { true, false })
      {
        SCOPED_TRACE (intern ? "names interned" : "names not interned");
        outcome scanned = read (
          language, text,
          [&] (preprocessor_settings &s) {
            if (tweak)
              tweak (s);
            s.intern_skipped_names = intern;
          },
          false);
        EXPECT_EQ (scanned.tokens, want_tokens) << text;
        EXPECT_EQ (scanned.reports, want_reports) << text;
        EXPECT_EQ (scanned.tokens, lexed.tokens) << text;
        EXPECT_EQ (scanned.reports, lexed.reports) << text;
        EXPECT_EQ (scanned.states, lexed.states) << text;
        EXPECT_EQ (scanned.highest_line, lexed.highest_line) << text;
        EXPECT_EQ (scanned.highest_location, lexed.highest_location) << text;
        EXPECT_EQ (scanned.maps_used, lexed.maps_used) << text;
        EXPECT_EQ (scanned.narrow_run_column, lexed.narrow_run_column) << text;
        EXPECT_EQ (scanned.narrow_run_waste, lexed.narrow_run_waste) << text;
        if (intern)
          EXPECT_EQ (scanned.names, lexed.names) << text;
        else
          EXPECT_LE (scanned.names, lexed.names) << text;
      }
  }
};

struct skipped_case
{
  const char *what;
  int language;
  std::string text;
  std::string tokens;
  std::string reports;
  std::function<void (preprocessor_settings &)> tweak = nullptr;
  bool without_output = false;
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
    { "blanks over splices", lang_c17,
      "#if 0\n#define X \\\n   \\\n\t\\\n  y;\\\n  \\\nz\n#endif\nz x\n",
      "z@9:1 x@9:3", "" },
    { "splices under a wide layout", lang_c17,
      wide + "\n#if 0\n#define X a, \f \\\n  b, \\\n\t\\\n  c;\\\nd\n"
      "/* e\nf */ g\n#endif\nz x\n",
      wide + "@1:1 z@11:1 x@11:3", "" },
    { "splice in code", lang_c17,
      "#if 0\nf (a, \\\n   b);\n#endif\nz x\n", "z@5:1 x@5:3", "" },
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
    { "suffix of a literal on a wide line", lang_cxx20,
      "#if 0\n'c'" + std::string (125, 's') + "\n\"d\"" + wide
      + "\n#endif\nz x\n", "z@5:1 x@5:3", "" },
    { "directive after a wide comment", lang_c17,
      "#if 0\n/*" + wide + "*/#if A\n\n", "",
      "unterminated #if@2:0; unterminated #if@1:0" },
    { "very wide comment line", lang_c17,
      "#if 0\n/* a\n" + std::string (5000, 'c') + " */ b\n#endif\nz x\n",
      "z@5:1 x@5:3", "" },
    { "literals after names and numbers", lang_c17,
      "#if 0\na'b' 1e+'c' 0x1p-'d' 1.'e' y+'f' 'g' u8\"h\" .'i'\n#endif\nz\n",
      "z@4:1", "" },
    { "literals after numbers with separators", lang_cxx14,
      "#if 0\n1e+'c' 1.'e' 1'0'\n#endif\nz\n", "z@4:1",
      "missing terminating ' character@2:17" },
    { "line comments", lang_c17,
      "#if 0\na;\n// c'\n  // d\nb; // e\"\n#endif\nz\n", "z@7:1", "" },
    { "no line comments in C90", lang_c89,
      "#if 0\na;\n// c'\nb // d\n#endif\nz\n", "z@6:1",
      "missing terminating ' character@3:5" },
    { "conditionals inside the group", lang_c17,
      "#if 0\n#ifdef A\n# if B /* c\n d */ e\n#elif C\n#else // f\n#endif g\n"
      "#ifndef D\n#endif\n#endif\n#else\nz\n#endif\n",
      "z@12:1", "" },
    { "#else after #else inside the group", lang_c17,
      "#if 0\n#if A\n#else\n#else\n#endif\n#endif\nz\n", "z@7:1",
      "#else after #else@4:2; the conditional began here@2:0" },
    { "#elif after #else inside the group", lang_c17,
      "#if 0\n#if A\n#else\n#elif B\n#endif\n#endif\nz\n", "z@7:1",
      "#elif after #else@4:2; the conditional began here@2:0" },
    { "#elifdef inside the group", lang_c23,
      "#if 0\n#if A\n#elifdef B\n#elifndef C\n#endif\n#endif\nz\n", "z@7:1",
      "" },
    { "group inside the group left open", lang_c17,
      "#if 0\n#if A\n#ifdef B\n#endif\nb\n", "",
      "unterminated #if@2:0; unterminated #if@1:0" },
    { "closing the group, then more", lang_c17,
      "#if 0\n#if A\n#endif\n#elif 1\nz\n#endif\n", "z@5:1", "" },
    { "group at the end of the file", lang_c17, "a\n#if 0\nb\nc", "a@1:1",
      "unterminated #if@2:0" },
    { "comment at the end of the file", lang_c17, "#if 0\n/* a\nb\n",
      "", "unterminated comment@2:1; unterminated #if@1:0" },
    // What a group left open at the end of a file leaves is seen where
    // the end reports it; the last line is the lexer's, so an empty one
    // follows the lines that matter.
    { "include guard kept by comment lines", lang_c17,
      "#ifndef G\n#define G\n#endif\n#if 0\n// a\n  /* b */\n\n", "",
      "unterminated #if@4:0" },
    { "include guard ended by a token", lang_c17,
      "#ifndef G\n#define G\n#endif\n#if 0\n// a\nb;\n\n", "",
      "unterminated #if@4:0" },
    { "include guard ended by a directive", lang_c17,
      "#ifndef G\n#define G\n#endif\n#if 0\n#define A\n\n", "",
      "unterminated #if@4:0" },
    { "include guard ended by a nested #endif", lang_c17,
      "#ifndef G\n#define G\n#endif\n#if 0\n#ifdef A\n# endif\n\n", "",
      "unterminated #if@4:0" },
    { "padding after a skipped #include", lang_c17,
      "#if 0\n#include <a.h>\n\n", "", "unterminated #if@1:0" },
    { "expansions blocked after a skipped directive", lang_c17,
      "#if 0\n#define A 1\n#undef B\n\n", "", "unterminated #if@1:0",
      nullptr, true },
  };
  for (const skipped_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      without_output = c.without_output;
      check (c.language, c.text, c.tokens, c.reports, c.tweak);
    }
}

// A bidirectional control in a literal left open on its line leaves its
// context open; the end of the next comment or literal reports it (an
// escape only with "ucn") and closes it, also on a skipped line.
TEST_F (SkippedLines, OpenBidirectionalContexts)
{
  const std::string rlo = "\xe2\x80\xae", lri = "\xe2\x81\xa6";
  const std::string missing = "missing terminating \" character@";
  const std::string unpaired
    = "unpaired UTF-8 bidirectional control character detected@";
  const std::vector<skipped_case> cases = {
    { "opened before the group", lang_c17,
      "\"" + rlo + "\n#if 0\n/**/\n#endif\n/**/\n", "\"" + rlo + "@1:1",
      missing + "1:1; " + unpaired + "3:4" },
    { "opened in the group", lang_c17, "#if 0\n\"" + rlo + "\n/**/\n#endif\nz\n",
      "z@5:1", missing + "2:1; " + unpaired + "3:4" },
    { "closed by a line comment", lang_c17,
      "\"" + rlo + "\n#if 0\na; // b\n#endif\nz\n", "\"" + rlo + "@1:1 z@5:1",
      missing + "1:1; " + unpaired + "3:7" },
    { "closed by a literal", lang_c17,
      "\"" + rlo + "\n#if 0\na = 'b';\n#endif\nz\n", "\"" + rlo + "@1:1 z@5:1",
      missing + "1:1; " + unpaired + "3:6" },
    { "closed by a header name", lang_c17,
      "\"" + rlo + "\n#if 0\n#include <a.h>\n#endif\nz\n",
      "\"" + rlo + "@1:1 z@5:1", missing + "1:1; " + unpaired + "3:13" },
    { "no line comments in C90", lang_c89,
      "'\\ // " + lri + " iso\n#if 0\n/**/\n#endif\nz\n",
      "'\\ // " + lri + " iso@1:1 z@5:1",
      "missing terminating ' character@1:1; " + unpaired + "3:4" },
    { "an escape, closed without a report", lang_c17,
      "\"\\u202e\n#if 0\n/**/\n#endif\nz\n", "\"\\u202e@1:1 z@5:1",
      missing + "1:1" },
    { "an escape, reported with ucn", lang_c17,
      "\"\\u202e\n#if 0\n/**/\n#endif\nz\n", "\"\\u202e@1:1 z@5:1",
      missing + "1:1; " + unpaired + "3:4",
      [] (preprocessor_settings &s) { s.bidi_warning_mode = 5; } },
    { "left open through the group", lang_c17,
      "\"" + rlo + "\n#if 0\na b\n#else\nz\n#endif\n",
      "\"" + rlo + "@1:1 z@5:1", missing + "1:1" },
  };
  for (const skipped_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      check (c.language, c.text, c.tokens, c.reports, c.tweak);
    }
}

// A line wider than the layout starts its line again at the first column
// the lexer locates past the layout's room (a step's start or a token's
// end), and again past the room that gave: the scan finds those columns
// wherever a token, a run of blanks, a comment or a run of punctuators
// crosses the room's end, or leaves the line to the lexer.
TEST_F (SkippedLines, WideLinesStartAgainWhereTheLexerWould)
{
  const std::string probes[] = {
    "name_that_crosses",  "12345.5e+12",       "\"a literal \\\" x\"",
    "'c'",                "/* a comment */ x", "        blanks",
    "\f \t \v x",          "+= -> ... .5 ..5",  "...5 x",
    "a->*b<<=c",          "#define x",         "// to the end",
    "x/*c*/y",            ".",                 "1.e-'",
    "-1",                 "<:",
  };
  for (size_t width : { 100, 120, 124, 126, 127, 128, 129, 130, 200, 250,
                        253, 255, 256, 500, 1020, 4000 })
    for (const std::string &probe : probes)
      for (const char *lead : { "", "#define W " })
        {
          std::string line = lead;
          while (line.size () < width)
            line += line.size () % 7 == 3 ? ' ' : 'w';
          line += probe;
          // Short lines after it narrow the layout again in time.
          std::string shorter;
          for (int i = 0; i < 40; i++)
            shorter += std::string ((size_t) (i * 7 % 150), 'v') + "\n";
          std::string text = "#if 0\n" + line + " tail\n" + line
                             + "\nshort\n" + shorter + "#endif\nz x\n";
          SCOPED_TRACE (std::to_string (width) + ": " + probe + " " + lead);
          outcome lexed = read (lang_cxx20, text, nullptr, true);
          check (lang_cxx20, text, "z@46:1 x@46:3", lexed.reports);
        }
}

// A token that crosses several rooms at once starts its line again at its
// end alone, for the room the line map's rule gives that column: at each
// edge of the rule, up to the column limit and past it, the scan starts the
// line where the lexer would or leaves it to the lexer.
TEST_F (SkippedLines, OneTokenAcrossRooms)
{
  for (size_t end : { 127, 128, 205, 206, 461, 462, 2047, 2048, 4045, 4046,
                      4047, 4096, 4097 })
    for (const char *after : { "", " x", " /* c */ y;" })
      {
        std::string line = std::string (end, 'n') + after;
        SCOPED_TRACE (std::to_string (end) + after);
        check (lang_c17,
               "#if 0\n" + line + "\n" + line + "\nshort\n#endif\nz x\n",
               "z@6:1 x@6:3", "");
      }
}

// A group long enough that the lines waiting to be started fill all the
// room packed ranges leave, under the range bits a compiler proper gives
// its maps: the lines after that are started as the lexer starts them.
TEST_F (SkippedLines, GroupPastThePackedRanges)
{
  range_bits = 5;
  // A wide line and the short ones that narrow its layout again start the
  // group's map at a location of its own, and the group's lines end near
  // the layout's room: past the last of the room, the next line's end lies
  // beyond the packed ranges, and the lexer lays the map out anew there.
  std::string text = std::string (200, 'w') + "\n";
  std::string tokens = std::string (200, 'w') + "@1:1";
  for (int i = 0; i < 20; i++)
    {
      text += "s\n";
      tokens += " s@" + std::to_string (i + 2) + ":1";
    }
  text += "#if 0\n";
  const std::string line = std::string (125, 'a') + ";\n";
  for (int i = 0; i < 330000; i++)
    text += line;
  text += "#endif\nz x\n";
  tokens += " z@330024:1 x@330024:3";
  check (lang_c17, text, tokens, "");
}

// The scan looks at the bytes of a line a block at a time: a byte that
// matters at every place around a block's edge, and a line that ends at
// one, must be found where the lexer finds it.  Both ways of finding the
// next byte to look at agree on every byte.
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
        check (lang_c17, c.text, c.tokens, c.reports);
    }
}

TEST (SkippedLineScan, BothWaysFindTheSameByte)
{
  // A run of passed bytes with each byte value at each place of a block,
  // then a line end and the padding a buffer has; without names, their
  // bytes and those of numbers are passed too.
  for (bool names : { true, false })
    {
      const std::string passed
        = std::string (" \t!&()*+,-:;=>@[]^`{|}~")
          + (names ? "" : "_.#%azAZ09gG");
      for (int c = 0; c < 256; c++)
        for (size_t at = 0; at < 40; at++)
          {
            std::string text;
            for (size_t i = 0; i < at; i++)
              text += passed[i % passed.size ()];
            text += (char) c;
            text += '\n';
            text += std::string (BUFFER_PADDING, '\0');
            const unsigned char *base = ubytes (text);
            const unsigned char *found
              = next_skipped_byte_by_bytes (base, names);
            bool passed_byte
              = passed.find ((char) c) != std::string::npos
                || (c >= 1 && c <= 8) || (c >= 0x0e && c <= 0x1f) || c == 0x7f
                || (!names && isalnum (c));
            EXPECT_EQ (found - base, (ptrdiff_t) (passed_byte ? at + 1 : at))
              << c << " at " << at << (names ? "" : " without names");
#if defined(__SSE2__)
            EXPECT_EQ (next_skipped_byte_by_blocks (base, names), found)
              << c << " at " << at << (names ? "" : " without names");
#endif
          }
    }
}

// Inside a comment, the bytes that stop the scan are the ones the byte
// rule names, in a line or a block comment, with or without a look at the
// bytes above 0x7F; the block form finds the same one at each place of a
// block, and the byte form is the rule itself.
TEST (SkippedLineScan, CommentScanBothWays)
{
  for (bool block : { true, false })
    for (bool extended : { true, false })
      for (int c = 0; c < 256; c++)
        {
          bool stops = c == '\n' || c == '\\' || c == '?' || c == '\r'
                       || (c == '/' && block) || (c >= 0x80 && extended);
          EXPECT_EQ (stops_comment_scan ((unsigned char) c, block, extended),
                     stops)
            << c;
          for (size_t at = 0; at < 36; at++)
            {
              std::string text (at, 'a');
              text += (char) c;
              text += "x\n";
              text += std::string (BUFFER_PADDING, '\0');
              const unsigned char *base = ubytes (text);
              const unsigned char *found
                = next_comment_byte_by_bytes (base, block, extended);
              EXPECT_EQ (found - base,
                         (ptrdiff_t) (stops ? at : at + 2))
                << c << " at " << at;
#if defined(__SSE2__)
              EXPECT_EQ (next_comment_byte_by_blocks (base, block, extended),
                         found)
                << c << " at " << at;
#endif
            }
        }
}

// Whole lines with nothing to look at are passed up to the first byte that
// needs a look, a line too wide, the count asked for or the text's last
// line; both ways agree on every byte value at every place of a block.
TEST (SkippedLineScan, PlainLinesBothWays)
{
  auto check_both = [] (const std::string &body, uint32_t width,
                        uint32_t count, size_t want_line, uint32_t want_passed,
                        const std::string &what) {
    std::string text = body + std::string (BUFFER_PADDING, '\0');
    const unsigned char *base = ubytes (text);
    plain_lines_scan scan = { base + body.size (), width, count };
    uint32_t passed = 99;
    const unsigned char *last = nullptr;
    const unsigned char *line
      = pass_plain_lines_by_bytes (base, scan, &passed, &last);
    EXPECT_EQ (line - base, (ptrdiff_t) want_line) << what;
    EXPECT_EQ (passed, want_passed) << what;
#if defined(__SSE2__)
    uint32_t passed_blocks = 99;
    const unsigned char *last_blocks = nullptr;
    EXPECT_EQ (pass_plain_lines_by_blocks (base, scan, &passed_blocks,
                                           &last_blocks),
               line)
      << what;
    EXPECT_EQ (passed_blocks, passed) << what;
    EXPECT_EQ (last_blocks, last) << what;
#else
    (void) last;
#endif
  };
  const std::string passed = " \tazAZ_09.<!&()*+,-:;=>@[]^`{|}~";
  const std::string three = "aaaa\nbbbbbbbbbb\ncc\nlast\n";
  check_both (three, 6, 100, 5, 1, "second line too wide");
  check_both (three, 12, 100, 19, 3, "lines of 5, 11 and 3 columns");
  check_both (three, 12, 2, 16, 2, "two asked for");
  check_both (three, 12, 0, 0, 0, "none asked for");
  for (int c = 0; c < 256; c++)
    for (size_t at = 0; at < 36; at++)
      {
        // Three lines of 12 bytes, one with C at AT, and a last line.
        if (at % 12 == 11)
          continue;
        std::string body;
        for (size_t i = 0; i < 36; i++)
          body += i == at        ? (char) c
                  : i % 12 == 11 ? '\n'
                                 : passed[i % passed.size ()];
        body += "end\n";
        std::string what = std::to_string (c) + " at " + std::to_string (at);
        if (c == '\n')
          check_both (body, 128, 100, 36, 4, what);
        else if (passed.find ((char) c) != std::string::npos || isalnum (c)
                 || (c >= 1 && c <= 8) || (c >= 0x0e && c <= 0x1f) || c == 0x7f)
          check_both (body, 128, 100, 36, 3, what);
        else
          check_both (body, 128, 100, at / 12 * 12, (uint32_t) (at / 12), what);
      }
}

// The names of a skipped group go into the identifier table as the lexer
// would put them there (its order is what a dump of the macros follows),
// but not the prefix of a literal nor the letters of a number; a host
// that never walks the table may have them left out, and the report of
// unused macros, which walks it, keeps them in.
TEST_F (SkippedLines, NamesAreInterned)
{
  const std::string text
    = "#if 0\nplain_name (1, 2);\nskipped_name 0x1fbad_suffix u8\"s\" L'c' R\"(r)\""
      " // comment_word\n#define X spliced_\\\nname\n#endif\n";
  auto known = [this] (const char *name) {
    return ident_table_find (state->identifiers,
                             reinterpret_cast<const unsigned char *> (name),
                             strlen (name), false)
           != nullptr;
  };
  const struct
  {
    bool intern;
    bool unused_macros;
  } settings[] = { { true, false }, { false, false }, { false, true } };
  for (const auto &setting : settings)
    {
      start (lang_cxx17, text, [&] (preprocessor_settings &s) {
        s.intern_skipped_names = setting.intern;
        s.warn_unused_macro_defs = setting.unused_macros;
      });
      tokens ();
      bool interned = setting.intern || setting.unused_macros;
      EXPECT_EQ (known ("plain_name"), interned);
      if (interned)
        EXPECT_TRUE (known ("skipped_name"));
      EXPECT_FALSE (known ("x1fbad_suffix"));
      EXPECT_FALSE (known ("fbad_suffix"));
      EXPECT_FALSE (known ("u8"));
      EXPECT_FALSE (known ("comment_word"));
      if (interned)
        EXPECT_TRUE (known ("spliced_name"));
      EXPECT_FALSE (known ("spliced_"));
    }
}

} // namespace
