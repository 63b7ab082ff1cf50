// Traditional definitions: replacement blocks spelled back with their
// parameter names, and definitions compared up to white space outside
// quotes.
#include "host.h"
#include "libvesk/macro.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A traditional replacement with parameters, built block by block: each
// piece of text followed by the parameter of the given 1-based index, the
// last piece by 0.
struct block_builder
{
  // Blocks laid end to end, each a 4-byte length, a 2-byte argument index and then the text,
  // zero-padded to a multiple of 8 bytes.
  std::vector<unsigned char> bytes;
  void add (const std::string &text, uint16_t argument_index)
  {
    size_t start = bytes.size ();
    // The 6 header bytes plus the text, rounded up to 8: a one-byte piece takes 1 + 6 = 7 bytes,
    // so 8; a four-byte piece takes 10, so 16; the empty last piece takes 8.
    size_t size = (text.size () + 6 + 7) & ~(size_t) 7;
    // Resizing fills the new bytes with zeros, so the padding after the text is always zero.
    bytes.resize (start + size, 0);
    uint32_t length = (uint32_t) text.size ();
    // The length and the index are copied in host byte order at the block's offset.
    memcpy (&bytes[start], &length, 4);
    memcpy (&bytes[start + 4], &argument_index, 2);
    memcpy (&bytes[start + 6], text.data (), text.size ());
  }
};

class Traditional : public PreprocessorHost
{
protected:
  // The two parameter nodes, x and yy, that blocks name by 1-based index.
  ident_node *params[2] = {};
  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    // The state must exist before the parameter names can be looked up in it.
    create (lang_c89);
    params[0] = lookup_identifier (state, ubytes ("x"), 1);
    params[1] = lookup_identifier (state, ubytes ("yy"), 2);
  }
  // The definition points into B's bytes instead of holding its own, so B must outlive it and must
  // not grow after this call, since add may move the vector's storage.
  static macro_def with_blocks (block_builder &b, ident_node **params,
                                uint16_t count)
  {
    macro_def m = {};
    m.kind = MACRO_KIND_TRADITIONAL;
    m.function_like = 1;
    m.first.params = params;
    m.param_count = count;
    m.count = (uint32_t) b.bytes.size ();
    m.replacement.text = b.bytes.data ();
    return m;
  }
  // An object-like definition, with function_like left at zero, whose replacement is TEXT's
  // buffer; TEXT must outlive the result, which is why the tests keep it in a named string.
  static macro_def plain (const std::string &text)
  {
    macro_def m = {};
    m.kind = MACRO_KIND_TRADITIONAL;
    m.count = (uint32_t) text.size ();
    m.replacement.text = reinterpret_cast<const unsigned char *> (
        text.c_str ());
    return m;
  }
  // Sizes the buffer with trad_replacement_size, then checks that trad_emit_replacement returns
  // the end of exactly that many bytes, so the two agree.
  static std::string spelled (const macro_def &m)
  {
    std::string out (trad_replacement_size (&m), '\0');
    unsigned char *start = reinterpret_cast<unsigned char *> (&out[0]);
    EXPECT_EQ (trad_emit_replacement (&m, start), start + out.size ());
    return out;
  }
};

TEST_F (Traditional, ReplacementSpelledWithParameterNames)
{
  block_builder b;
  // Each block's index is spelled as that parameter's name, even inside the quotes the second
  // block opens: the result holds x, then yy, then x, and the block with index 0 ends the text.
  b.add ("(", 1);
  b.add (" + \"", 2);
  b.add ("\") * ", 1);
  b.add ("", 0);
  macro_def m = with_blocks (b, params, 2);
  EXPECT_EQ (spelled (m), "(x + \"yy\") * x");
  std::string text = "1 + 2";
  macro_def p = plain (text);
  EXPECT_EQ (spelled (p), "1 + 2");
}

TEST_F (Traditional, DefinitionsCompareUpToWhiteSpaceOutsideQuotes)
{
  // a differs from same only in runs of blanks and a tab outside the string; other keeps that
  // spacing but changes the blanks inside the quotes.
  std::string a = "a  +\t b \"s  t\"", same = "a + b \"s  t\"",
              other = "a + b \"s t\"";
  macro_def ma = plain (a), msame = plain (same), mother = plain (other);
  EXPECT_FALSE (trad_definitions_differ (&ma, &msame));
  EXPECT_TRUE (trad_definitions_differ (&ma, &mother));

  block_builder b1, b2, b3, b4;
  // b2 changes only blanks and a tab outside quotes, b3 the blanks inside the quoted pair, and b4
  // only the parameter its first block names; only b2 matches b1.
  b1.add ("( ", 1);
  b1.add ("  '  '  )", 0);
  b2.add ("(\t", 1);
  b2.add (" '  ' )", 0);
  b3.add ("( ", 1);
  b3.add (" ' ' )", 0);
  b4.add ("( ", 2);
  b4.add ("  '  '  )", 0);
  macro_def m1 = with_blocks (b1, params, 2), m2 = with_blocks (b2, params, 2),
            m3 = with_blocks (b3, params, 2), m4 = with_blocks (b4, params, 2);
  EXPECT_FALSE (trad_definitions_differ (&m1, &m2));
  EXPECT_TRUE (trad_definitions_differ (&m1, &m3));
  EXPECT_TRUE (trad_definitions_differ (&m1, &m4));
}

// A quote opened in one block stays open in the next.
TEST_F (Traditional, QuoteStateCarriesAcrossBlocks)
{
  block_builder b1, b2;
  // The double quote opened here is still open when the second block starts, so its leading blanks
  // lie inside a string, and the single blank in b2 makes the definitions differ.
  b1.add ("\"a  ", 1);
  b1.add ("  b\"", 0);
  b2.add ("\"a ", 1);
  b2.add (" b\"", 0);
  macro_def m1 = with_blocks (b1, params, 1), m2 = with_blocks (b2, params, 1);
  EXPECT_TRUE (trad_definitions_differ (&m1, &m2));
}

} // namespace

// A main file read in traditional mode, line by line.
class TraditionalScan : public SourceHost
{
protected:
  // Starts a C89 source in traditional mode and lets TWEAK change further settings after that,
  // then keeps each line trad_fetch_line produces as the bytes between the output's base and
  // current pointers.
  void run (const std::string &text,
            const std::function<void (preprocessor_settings &)> &tweak
            = nullptr)
  {
    start (lang_c89, text, [&] (preprocessor_settings &s) {
      s.traditional_mode = true;
      if (tweak)
        tweak (s);
    });
    // Cleared so that a test calling run in a loop sees only this source's lines.
    lines.clear ();
    while (trad_fetch_line (state))
      lines.emplace_back (
        reinterpret_cast<const char *> (state->traditional_output.base),
        state->traditional_output.current - state->traditional_output.base);
  }
  const macro_def *definition (const char *name)
  {
    return lookup_identifier (state, ubytes (name), strlen (name))
      ->value.macro;
  }
  std::vector<std::string> lines;
};

// Each parameter ends a block of the stored replacement; trailing white
// space is not stored.
TEST_F (TraditionalScan, DefinitionStoresBlocksPerParameter)
{
  // m's replacement ends in two blanks, and o's has blanks before and after it; both ends are
  // trimmed, while the inner pair in o is kept.
  run ("#define m(a, b) [a|b|a]  \n#define o  one  two \n");
  const macro_def *m = definition ("m");
  ASSERT_NE (m, nullptr);
  EXPECT_EQ (m->kind, MACRO_KIND_TRADITIONAL);
  EXPECT_EQ (m->param_count, 2);
  std::string spelled (trad_replacement_size (m), '\0');
  trad_emit_replacement (m, reinterpret_cast<unsigned char *> (&spelled[0]));
  EXPECT_EQ (spelled, "[a|b|a]");
  const macro_def *o = definition ("o");
  // Reads one byte past count, expecting the stored text to be followed by a newline.
  EXPECT_EQ (std::string (reinterpret_cast<const char *> (
                            o->replacement.text), o->count + 1),
             "one  two\n");
  EXPECT_EQ (messages (), "");
}

TEST_F (TraditionalScan, ExpandsByTextSubstitution)
{
  // Each source must give exactly one output line. An argument placed inside quotes gets its
  // quotes and backslashes escaped, an argument spanning lines is joined onto one line, a name
  // inside quotes is left alone, and a comment between parameters joins them. A function-like name
  // looks past its line for an opening parenthesis, carrying the next line into the same output
  // line when none comes.
  struct
  {
    const char *source;
    const char *line;
  } cases[] = {
    { "#define str(x) \"x\"\nstr(a\"b\\c\")\n", "\"a\\\"b\\\\c\\\"\"" },
    { "#define id(x) x\nid(a\"b\\c\")\n", "a\"b\\c\"" },
    { "#define id(x) <x>\nid(1\n  2) end\n", "<1   2> end" },
    { "#define N 1\n\"N\" N 'N'\n", "\"N\" 1 'N'" },
    { "#define f() one\nf()\n", "one" },
    { "#define c(a,b) a/**/b\nc(x,y)\n", "xy" },
    { "#define f(x) <x>\na f\nb\n", "a f\nb" },
    { "#define f(x) <x>\nf\n(2) c\n", "<2> c" },
  };
  for (auto &c : cases)
    {
      run (c.source);
      ASSERT_EQ (lines.size (), 1u) << c.source;
      EXPECT_EQ (lines[0], c.line) << c.source;
      EXPECT_EQ (messages (), "") << c.source;
    }
}

// Redefinitions that differ only in white space outside strings are the
// same definition; inside a string they differ.
TEST_F (TraditionalScan, RedefinitionComparesUpToWhiteSpace)
{
  run ("#define m(a) a  +  b\n#define m(a) a + b\n");
  EXPECT_EQ (messages (), "");
  // These differ in blanks inside the string, which counts as a real redefinition and is reported.
  run ("#define s \"a  b\"\n#define s \"a b\"\n");
  EXPECT_NE (messages ().find ("\"s\" redefined"), std::string::npos)
    << messages ();
}

// A function-like macro that calls itself is expanded again until it is
// found that many contexts deep; the budget bounds the text expansions
// make, after which macros expand to nothing.
TEST_F (TraditionalScan, RecursionDepthAndBudgetAreTheHostsToSet)
{
  // A budget of 0 does not limit these expansions. A budget of 6 is used up by two expansions of
  // N, and the third gives nothing, leaving the trailing blank. f doubles its argument on each
  // expansion: depth 1 yields 8 copies of a, and two more levels double that twice, to 32.
  struct
  {
    int depth;
    size_t budget;
    const char *source, *line;
  } cases[] = {
    { 20, 0, "#define N 1 2\nN N N\n", "1 2 1 2 1 2" },
    { 20, 6, "#define N 1 2\nN N N\n", "1 2 1 2 " },
    { 1, 0, "#define f(x) f(x x)\nf(a)\n", "f(a a a a a a a a)" },
    { 3, 0, "#define f(x) f(x x)\nf(a)\n",
      "f(a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a)" },
  };
  for (auto &c : cases)
    {
      // traditional_mode is already set when the tweak runs, so only depth and budget change per
      // case.
      run (c.source, [&] (preprocessor_settings &s) {
        s.traditional_recursion_depth = c.depth;
        s.expansion_budget = c.budget;
      });
      ASSERT_EQ (lines.size (), 1u) << c.source;
      EXPECT_EQ (lines[0], c.line) << c.depth << " " << c.source;
    }
}
