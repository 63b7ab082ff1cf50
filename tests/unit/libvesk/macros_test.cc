// Macro definitions made through the command-line entry points, their
// stored form and text, and the pragma registry's refusals.
#include "host.h"

#include "libvesk/macro.h"
#include "libvesk/pragmas.h"
#include "utility/kept-memory.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class Macros : public SourceHost
{
protected:
  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    create (lang_c23);
  }
  ident_node *node (const char *name)
  {
    return lookup_identifier (state, ubytes (name), strlen (name));
  }
  std::string text (const char *name)
  {
    const unsigned char *t = definition_of_macro_node (state, node (name));
    return t ? reinterpret_cast<const char *> (t) : "(none)";
  }
  std::string messages ()
  {
    std::string all;
    for (const recorded_report &r : reports ())
      all += r.message + "\n";
    return all;
  }
};

TEST_F (Macros, TextFormKeepsParametersPastesAndStringification)
{
  struct
  {
    const char *definition;
    const char *text;
  } cases[] = {
    { "e", "e " },
    { "o (x)", "o (x)" },
    { "g(x,...) x __VA_ARGS__", "g(x,...) x __VA_ARGS__" },
    { "h(a...) a", "h(a...) a" },
    { "c(x) #x  # x", "c(x) #x #x" },
    { "p a ## ## b", "p a ## b" },
    { "v(...) a __VA_OPT__(b ## c)", "v(...) a __VA_OPT__(b ## c)" },
  };
  for (const auto &c : cases)
    {
      define_predefined_text (state, c.definition);
      std::string name (c.definition, strcspn (c.definition, " ("));
      EXPECT_EQ (text (name.c_str ()), c.text) << c.definition;
    }
  EXPECT_EQ (messages (), "");
}

// The parameter count has 16 bits: one parameter more than it can hold
// refuses the definition instead of wrapping the count.
TEST_F (Macros, ParameterBeyondTheCountIsRefused)
{
  ident_node *p = node ("p");
  EXPECT_FALSE (macro_save_parameter (state, MACRO_PARAMETER_LIMIT, p, p));
  EXPECT_EQ (node_type (p), NODE_PLAIN);
  EXPECT_EQ (messages (), "too many macro parameters; at most 65535 are "
                          "allowed\n");
}

TEST_F (Macros, SurplusPastesMoveBehindTheReplacement)
{
  define_predefined_text (state, "p a ## ## b");
  const macro_def *definition = node ("p")->value.macro;
  ASSERT_TRUE (definition);
  EXPECT_TRUE (definition->extra_pastes);
  EXPECT_EQ (definition->count, 3u);
  EXPECT_EQ (macro_real_token_count (definition), 2u);
  EXPECT_TRUE (definition->replacement.tokens[0].flags & TF_PASTE_WITH_NEXT);
  EXPECT_EQ (definition->replacement.tokens[2].kind, TOKEN_PASTE);
}

TEST_F (Macros, OptionTextsDefineUndefineAndAssert)
{
  define_from_option (state, "X");
  define_from_option (state, "Y=");
  define_from_format (state, "Z=%d", 42);
  EXPECT_EQ (text ("X"), "X 1");
  EXPECT_EQ (text ("Y"), "Y ");
  EXPECT_EQ (text ("Z"), "Z 42");
  undefine_from_option (state, "X");
  EXPECT_FALSE (node_is_macro_p (node ("X")));
  assert_from_option (state, "p=a");
  ASSERT_TRUE (node ("#p")->value.macro);
  EXPECT_EQ (node ("#p")->value.macro->kind, MACRO_KIND_ASSERTION);
  unassert_from_option (state, "p");
  EXPECT_FALSE (node ("#p")->value.macro);
}

TEST_F (Macros, RefusedDefinitionKeepsTheOldOne)
{
  define_predefined_text (state, "m 1");
  define_predefined_text (state, "m(a,a) a");
  EXPECT_EQ (messages (), "duplicate macro parameter \"a\"\n");
  EXPECT_EQ (text ("m"), "m 1");
  EXPECT_EQ (node_type (node ("a")), NODE_PLAIN);
}

TEST_F (Macros, RedefinitionComparesTokensAndWhiteSpace)
{
  define_predefined_text (state, "r a+b");
  define_predefined_text (state, "r a+b");
  EXPECT_EQ (messages (), "");
  define_predefined_text (state, "r a + b");
  EXPECT_EQ (messages (), "\"r\" redefined\n"
                         "this is the location of the previous definition\n");
}

void
noop_pragma (preprocessor_state *)
{
}

TEST_F (Macros, PragmaRegistryRefusesClashes)
{
  add_pragma_handler (state, nullptr, "mine", noop_pragma, false);
  add_pragma_handler (state, nullptr, "mine", noop_pragma, false);
  add_pragma_handler (state, "TAV", "poison", noop_pragma, false);
  add_pragma_handler (state, "once", "x", noop_pragma, false);
  add_deferred_pragma (state, nullptr, "named", 1, false, true);
  add_deferred_pragma (state, "ns", "a", 2, false, true);
  add_deferred_pragma (state, "ns", "b", 3, false, false);
  add_pragma_handler (state, nullptr, "null", nullptr, false);
  EXPECT_EQ (messages (),
             "#pragma mine is already registered\n"
             "#pragma TAV poison is already registered\n"
             "registering \"once\" as both a pragma and a pragma namespace\n"
             "registering pragma \"named\" with name expansion and no "
             "namespace\n"
             "registering pragmas in namespace \"ns\" with mismatched name "
             "expansion\n"
             "registering pragma with NULL handler\n");
}

TEST_F (Macros, PragmaNamesSurviveASnapshot)
{
  char **names = snapshot_pragma_names (state);
  size_t count = 0;
  bool saw_poison = false;
  for (char **p = names; *p; p++, count++)
    saw_poison |= strcmp (*p, "poison") == 0;
  EXPECT_EQ (count, 9u);
  EXPECT_TRUE (saw_poison);
  reinstate_pragma_names (state, names);
  add_pragma_handler (state, nullptr, "once", noop_pragma, false);
  EXPECT_EQ (messages (), "#pragma once is already registered\n");
}

// The expanded stream of SOURCE as kinds or spellings: PRAGMA tokens show
// as "<pragma N>" and PRAGMA_EOL as "<eol>"; padding is left out.
class Stream : public Macros
{
protected:
  std::string read (const std::string &source)
  {
    start (lang_c23, source);
    return rest ();
  }
  std::string rest ()
  {
    std::string all;
    each_token ([&] (const preprocessing_token *token, location_id) {
      all += (all.empty () ? "" : " ") + stream_token_text (state, token);
    });
    return all;
  }
  // Calls SEEN with every token left in the stream but padding and the
  // ends of files, and its virtual location.
  void each_token (
    const std::function<void (const preprocessing_token *, location_id)>
      &seen)
  {
    each_stream_token ([&] (const preprocessing_token *token,
                            location_id location) {
      if (token->kind != TOKEN_PADDING && token->kind != TOKEN_EOF)
        seen (token, location);
    });
  }
};

TEST_F (Stream, DeferredPragmaComesOutAsItsTokens)
{
  start (lang_c23, "");
  add_deferred_pragma (state, "host", "opt", 7, false, false);
  push ("a\n#pragma host opt on\nb\n");
  EXPECT_EQ (rest (), "a <pragma 7> on <eol> b");
}

TEST_F (Stream, PragmaInsideArgumentsComesBeforeTheExpansion)
{
  start (lang_c23, "");
  add_deferred_pragma (state, "host", "opt", 7, false, false);
  push ("#define f(x) [x]\nf(1\n#pragma host opt\n2) z\n");
  EXPECT_EQ (rest (), "<pragma 7> <eol> [ 1 2 ] z");
}

TEST_F (Stream, PragmaOperatorGivesADeferredPragma)
{
  start (lang_c23, "");
  register_builtin_names (state);
  add_deferred_pragma (state, "host", "opt", 9, false, false);
  push ("x _Pragma(\"host opt \\\"s\\\"\") y\n");
  EXPECT_EQ (rest (), "x <pragma 9> \"s\" <eol> y");
}

// The pragma's text is expanded where the pragma allows it; the contexts
// that expansion pushes go with it (the leak checker sees any left).
TEST_F (Stream, PragmaOperatorExpandsMacrosInItsText)
{
  start (lang_c23, "");
  register_builtin_names (state);
  add_deferred_pragma (state, "host", "opt", 9, true, false);
  push ("#define V on\n#define W V V\nx _Pragma(\"host opt W\") y\n");
  EXPECT_EQ (rest (), "x <pragma 9> on on <eol> y");
}

// A directive among the arguments redefines the macro with more
// parameters: the arguments are those of the definition they were
// collected for, whether the call is refused or expanded.
TEST_F (Stream, RedefinitionAmongArgumentsKeepsTheCollectedDefinition)
{
  struct {
    const char *source, *expected;
  } cases[] = {
    { "#define F(a) [a]\nF(1\n#undef F\n#define F(a,b,c,d,e,f,g,h) x\n",
      "F" },
    { "#define F(a) [a]\nF(1\n#undef F\n#define F(a,b,c,d,e,f,g,h) x\n) z\n",
      "[ 1 ] z" },
  };
  for (auto &k : cases)
    EXPECT_EQ (read (k.source), k.expected) << k.source;
}

// One outermost expansion making 2^11 tokens through 2^12 - 1 nested
// expansions: the token slots of an exhausted expansion are used again, so
// the storage follows the nesting depth (one run of 250 slots would have
// been needed for every 250 expansions otherwise, 17 in all).
TEST_F (Stream, ExhaustedExpansionsGiveTheirSlotsBack)
{
  std::string source = "#define A0 x\n";
  for (int i = 1; i <= 11; i++)
    source += "#define A" + std::to_string (i) + " A" + std::to_string (i - 1)
              + " A" + std::to_string (i - 1) + "\n";
  std::string expected = "y";
  for (int i = 0; i < 1 << 11; i++)
    expected += " x";
  EXPECT_EQ (read (source + "y A11 z\n"), expected + " z");
  EXPECT_LE (state->run_index_count, 2u);
}

// A chain of macros each naming the next keeps one context open per macro
// until the innermost one is read: at every tracking level each of them
// reserves room for its few tokens only.  The macros being expanded stay
// disabled all along, so a macro that names itself through another
// comes out as its own name.
TEST_F (Stream, OpenLevelsOfAChainReserveTheirTokensOnly)
{
  const int depth = 200;
  std::string objects, functions;
  for (int i = 0; i < depth; i++)
    {
      std::string n = std::to_string (i), next = std::to_string (i + 1);
      objects += "#define M" + n + " M" + next + "\n";
      functions += "#define F" + n + "(a) F" + next + "(a)\n";
    }
  objects += "#define M" + std::to_string (depth) + " x y\n";
  functions += "#define F" + std::to_string (depth) + "(a) a y\n";
  const struct
  {
    std::string source;
    size_t most_bytes;
  } cases[] = { { objects + "M0\n", 32 }, { functions + "F0(x)\n", 128 } };
  for (int level = 0; level <= 2; level++)
    for (const auto &k : cases)
      {
        start (lang_c23, k.source, [&] (preprocessor_settings &s) {
          s.macro_expansion_tracking = (unsigned char) level;
        });
        const preprocessing_token *token;
        do
          token = next_expanded_token (state);
        while (token->kind == TOKEN_PADDING);
        ASSERT_EQ (token->kind, TOKEN_NAME);
        int open = 0;
        for (const expansion_context *c = state->current_context; c->previous;
             c = c->previous, open++)
          if (c->token_buffer)
            EXPECT_LE (size_t (c->token_buffer->limit - c->token_buffer->base),
                       k.most_bytes)
              << level << " " << open;
        EXPECT_GE (open, depth + 1) << level;
        EXPECT_EQ (rest (), "y") << level;
      }
  EXPECT_EQ (read ("#define A B\n#define B A\nA B\n"), "A B");
}

// A host's expansion budget: once the tokens expansions produce would
// exceed it, that macro and every later one expand to nothing.
TEST_F (Stream, SpentExpansionBudgetLeavesLaterMacrosEmpty)
{
  struct
  {
    size_t budget;
    const char *source, *expected;
  } cases[] = {
    { 0, "#define A x y\n#define B z\nA B A\n", "x y z x y" },
    { 3, "#define A x y\n#define B z\nA B A\n", "x y z" },
    { 2, "#define A x y\n#define B z\nA B A\n", "x y" },
    { 1, "#define A x y\n#define B z\nA B A\n", "" },
    { 6, "#define f(a) [a]\nf(1) f(2) B\n", "[ 1 ] B" },
    { 0, "#define f(a) [a]\nf(1) f(2)\n", "[ 1 ] [ 2 ]" },
  };
  for (auto &k : cases)
    {
      start (lang_c23, k.source, [&] (preprocessor_settings &s) {
        s.expansion_budget = k.budget;
      });
      EXPECT_EQ (rest (), k.expected) << k.budget << " " << k.source;
    }
}

// Expansions nested past the stack room are refused: for a host that goes
// on after the fatal report, the rest of the nesting comes out unexpanded,
// and a second deep nesting is refused without another report.  The room
// is made small so that the depth reached stays small in every build.
TEST_F (Stream, NestingPastTheStackRoomIsRefusedOnce)
{
  const int levels = 2000;
  std::string nested;
  for (int i = 0; i < levels; i++)
    nested += "ID(";
  nested += "x";
  for (int i = 0; i < levels; i++)
    nested += ")";
  start (lang_c23, "#define ID(x) x\n" + nested + "\n" + nested + "\n");
  state->expansion_stack_room = 64 << 10;
  std::string out = rest ();

  ASSERT_EQ (reports ().size (), 1u) << messages ();
  EXPECT_EQ (reports ()[0].level, DL_FATAL);
  EXPECT_EQ (reports ()[0].message,
             "macro \"ID\" nested too deeply in other macro expansions");
  // Each nesting loses the levels it expanded and keeps the rest.
  std::string expected;
  for (int line = 0; line < 2; line++)
    {
      if (line)
        expected += " ";
      size_t kept = 0;
      while (out.compare (expected.size () + 5 * kept, 5, "ID ( ") == 0)
        kept++;
      EXPECT_GT (kept, 0u);
      EXPECT_LT (kept, (size_t) levels);
      for (size_t i = 0; i < kept; i++)
        expected += "ID ( ";
      expected += "x";
      for (size_t i = 0; i < kept; i++)
        expected += " )";
    }
  EXPECT_EQ (out, expected);
}

// Whatever held token slots (directives, argument collection, macros
// being begun, deferred pragma lines, the stream's nested requests) has
// let go once the text is read: only the state's own idle pin is left,
// and slots are reused again.
TEST_F (Stream, EveryHolderDropsItsPinOnTheSlots)
{
  start (lang_c23, "");
  register_builtin_names (state);
  add_deferred_pragma (state, "host", "opt", 9, true, false);
  push ("#define V on\n#define f(a, b) a V b\n#if defined V\nf(1, f(2, 3))"
        "\n#endif\n_Pragma(\"host opt V\") f(V, _Pragma(\"host opt\"))\n"
        "#pragma host opt f(1, 2)\nz\n");
  EXPECT_EQ (rest (), "1 on 2 on 3 <pragma 9> on <eol> on on <pragma 9> "
                      "<eol> <pragma 9> 1 on 2 <eol> z");
  EXPECT_EQ (state->slot_pins, 1u);
}

// Memory the expander keeps for reuse is out of bounds while it waits:
// under AddressSanitizer a read through a stale pointer into a popped
// context or into token slots given back is reported.
TEST_F (Stream, StaleReadsOfKeptMemoryAreReported)
{
#if !defined(TAV_KEPT_MEMORY_CHECKED)
  GTEST_SKIP () << "built without AddressSanitizer";
#else
  start (lang_c23, "#define A x y\nA z\n");
  const preprocessing_token *token = next_expanded_token (state);
  ASSERT_EQ (token->kind, TOKEN_PADDING);
  expansion_context *popped = state->current_context;
  ASSERT_NE (popped->previous, nullptr);
  while (state->current_context == popped)
    next_expanded_token (state);
  EXPECT_DEATH (
    {
      volatile uint32_t kind = popped->kind;
      (void) kind;
    },
    "use-after-poison");
  memory_block *block = pool_block_get (state, 64);
  pool_block_release (state, block);
  EXPECT_DEATH (
    {
      volatile unsigned char byte = block->base[0];
      (void) byte;
    },
    "use-after-poison");
#endif
}

ident_node *conditional_answer;

ident_node *
decide_conditional (preprocessor_state *, const preprocessing_token *)
{
  return conditional_answer;
}

TEST_F (Stream, ConditionalMacroExpandsOnlyWhenTheHostSays)
{
  start (lang_c23, "");
  get_preprocessor_hooks (state)->expand_conditional_macro
    = decide_conditional;
  define_predefined_text (state, "vector 1");
  ident_node *vector = node ("vector");
  vector->flags |= IDF_CONDITIONAL_EXPANSION;
  conditional_answer = nullptr;
  push ("vector int\n");
  EXPECT_EQ (rest (), "vector int");
  conditional_answer = vector;
  push ("vector int\n");
  EXPECT_EQ (rest (), "1 int");
}

// The host's own definitions: a lazy one is completed through the host,
// once, the first time its tokens are needed (expansion, text form,
// redefinition check); a deferred one is asked for where the name is
// first used, and a name the host has no definition for is a plain name.
std::vector<std::string> host_calls;

void
complete_lazily (preprocessor_state *, ident_node *node, unsigned index)
{
  host_calls.push_back ("lazy " + std::string (reinterpret_cast<const char *> (
                                    node->text))
                        + " " + std::to_string (index));
}

macro_def *deferred_answer;

macro_def *
fetch_deferred (preprocessor_state *, location_id location, ident_node *node)
{
  std::string name = reinterpret_cast<const char *> (node->text);
  host_calls.push_back ("deferred " + name + (location ? " at use" : " at 0"));
  return name == "D" ? deferred_answer : nullptr;
}

TEST_F (Stream, LazyDefinitionsAreCompletedOnceWhenFirstNeeded)
{
  start (lang_c23, "");
  get_preprocessor_hooks (state)->complete_lazy_macro = complete_lazily;
  host_calls.clear ();
  for (const char *text : { "L 1", "T 2", "R 3" })
    define_predefined_text (state, text);
  macro_define_lazily (state, node ("L"), 4);
  macro_define_lazily (state, node ("T"), 0);
  macro_define_lazily (state, node ("R"), 254);
  push ("L L\n");
  EXPECT_EQ (rest (), "1 1");
  EXPECT_EQ (text ("T"), "T 2");
  EXPECT_EQ (text ("T"), "T 2");
  define_predefined_text (state, "R 3");
  EXPECT_EQ (host_calls, (std::vector<std::string>{ "lazy L 4", "lazy T 0",
                                                    "lazy R 254" }));
  EXPECT_EQ (messages (), "");
}

TEST_F (Stream, DeferredDefinitionsAreFetchedWhereTheNameIsUsed)
{
  start (lang_c23, "");
  get_preprocessor_hooks (state)->fetch_deferred_macro = fetch_deferred;
  define_predefined_text (state, "SOURCE 7");
  deferred_answer = node ("SOURCE")->value.macro;
  for (const char *name : { "D", "E", "F" })
    {
      set_node_type (node (name), NODE_USER_MACRO);
      node (name)->value.macro = nullptr;
    }
  host_calls.clear ();
  push ("D E D\n");
  EXPECT_EQ (rest (), "7 E 7");
  EXPECT_EQ (node_type (node ("E")), NODE_PLAIN);
  EXPECT_EQ (text ("F"), "(none)");
  EXPECT_EQ (node_type (node ("F")), NODE_PLAIN);
  EXPECT_EQ (host_calls, (std::vector<std::string>{ "deferred D at use",
                                                    "deferred E at use",
                                                    "deferred F at 0" }));
}

// The operand of a module import that is not searched for becomes a header
// name; a relative name gets "./" so that it is not taken for a module
// name, an absolute one stays as it is, and a raw string stays a string.
TEST_F (Stream, ModuleImportOperandsBecomeHeaderNames)
{
  start (lang_cxx20,
         "__import \"foo.h\";\n__import </abs.h>;\n__import \"./here.h\";\n"
         "__import R\"(raw.h)\";\n",
         [] (preprocessor_settings &s) { s.cxx_modules = true; });
  std::vector<std::string> operands;
  for (;;)
    {
      const preprocessing_token *token = next_expanded_token (state);
      if (token->kind == TOKEN_EOF && !state->current_buffer)
        break;
      if (token->kind == TOKEN_HEADER_NAME || token->kind == TOKEN_STRING)
        operands.push_back (
          std::string (token_kinds[token->kind].text) + " "
          + std::string (
            reinterpret_cast<const char *> (token->value.literal.text),
            token->value.literal.length));
    }
  EXPECT_EQ (operands,
             (std::vector<std::string>{ "HEADER_NAME ./foo.h",
                                        "HEADER_NAME /abs.h",
                                        "HEADER_NAME ./here.h",
                                        "STRING R\"(raw.h)\"" }));
  EXPECT_EQ (messages (), "");
}

// A wide line near the top gives the lines after it a wider layout until
// enough short ones follow; the calls before, across and after the point
// where the layout narrows again keep every token's place, at each
// tracking level: the expansion point of what a call gives is the call's
// name, and a tracked argument is spelled where it stands.
TEST_F (Stream, TokensKeepTheirPlacesWhereTheLayoutNarrows)
{
  auto at = [] (int line, int column) {
    return std::to_string (line) + ":" + std::to_string (column);
  };
  struct expected_token
  {
    std::string spelling, spelled, expansion_point;
  };
  for (int width : { 200, 289, 600 })
    {
      std::vector<std::string> lines
        = { "#define F(a, b) a + b", "int w = v", "int s;" };
      while (lines[1].size () + 5 < size_t (width))
        lines[1] += " + v";
      lines[1] += ";";
      auto column_of = [&] (int line, const std::string &spelling) {
        return int (lines[line - 1].find (spelling)) + 1;
      };
      std::vector<expected_token> expected;
      for (int k = 4; k + 2 <= 44; k += 3)
        {
          std::string pad (size_t (k % 5), ' '), n = std::to_string (k);
          lines.push_back (pad + "F(x" + n + ",");
          lines.push_back (pad + "  y" + n + ")");
          lines.push_back (pad + "z" + n + ";");
          std::string call = at (k, column_of (k, "F"));
          std::string z = at (k + 2, column_of (k + 2, "z"));
          std::string semicolon = at (k + 2, column_of (k + 2, ";"));
          expected.push_back ({ "x" + n, at (k, column_of (k, "x")), call });
          expected.push_back ({ "+", at (1, column_of (1, "+")), call });
          expected.push_back (
            { "y" + n, at (k + 1, column_of (k + 1, "y")), call });
          expected.push_back ({ "z" + n, z, z });
          expected.push_back ({ ";", semicolon, semicolon });
        }
      std::string source;
      for (const std::string &line : lines)
        source += line + "\n";
      for (int level = 0; level <= 2; level++)
        {
          SCOPED_TRACE ("width " + std::to_string (width) + ", level "
                        + std::to_string (level));
          start (lang_c23, source, [&] (preprocessor_settings &s) {
            s.macro_expansion_tracking = (unsigned char) level;
          });
          auto place = [&] (location_id location, int mode) {
            const line_map *map = nullptr;
            location_id where
              = linemap_resolve_location (&maps, location, mode, &map);
            resolved_position r = linemap_expand_location (&maps, map, where);
            return at (r.line, r.column);
          };
          size_t i = 0;
          each_token ([&] (const preprocessing_token *token,
                           location_id location) {
            std::string expansion_point
              = place (location, RESOLVE_EXPANSION_POINT);
            if (std::stoi (expansion_point) < 4)
              return; // the declarations before the calls
            ASSERT_LT (i, expected.size ());
            const expected_token &e = expected[i++];
            EXPECT_EQ (stream_token_text (state, token), e.spelling);
            EXPECT_EQ (expansion_point, e.expansion_point) << e.spelling;
            // Without tracking a token of an expansion has no place of its
            // own.
            EXPECT_EQ (place (location, RESOLVE_SPELLING_LOCATION),
                       level == 0 ? e.expansion_point : e.spelled)
              << e.spelling;
          });
          EXPECT_EQ (i, expected.size ());
          // The layout narrowed again after the wide line's.
          const file_line_map *last = last_file_map (&maps);
          EXPECT_EQ (last->column_and_range_bits - last->range_bits, 7);
          EXPECT_GE (maps.ordinary.used, 3u);
        }
    }
}

} // namespace
