// The argument gatherer reads the tokens the expanded stream would hand
// over untouched straight from the innermost context, and lets arguments
// share that context's arrays.  With those shortcuts on and off the stream
// must give the same tokens at the same locations, seen every way a host
// sees them, and the same reports, at every tracking level.
#include "host.h"

#include "libvesk/macro.h"
#include "libvesk/pragmas.h"

#include <string>
#include <vector>

namespace {

class StreamShortcuts : public SourceHost
{
protected:
  std::string position (location_id location, int mode)
  {
    const line_map *map = nullptr;
    location_id where = linemap_resolve_location (&maps, location, mode, &map);
    resolved_position p = linemap_expand_location (&maps, map, where);
    return std::to_string (p.line) + ":" + std::to_string (p.column);
  }
  // The location as a number, resolved to its expansion point (where a
  // host prints it), its spelling and its definition, and the macros it
  // unwinds through.
  std::string describe (location_id location)
  {
    std::string text = std::to_string (location) + " "
                       + position (location, RESOLVE_EXPANSION_POINT) + " "
                       + position (location, RESOLVE_SPELLING_LOCATION) + " "
                       + position (location, RESOLVE_DEFINITION_LOCATION);
    const line_map *map = line_map_set_find (&maps, location);
    for (int step = 0; step < 64 && map && map_is_expansion_kind (map);
         step++)
      {
        text += std::string (" <")
                + expansion_map_macro_name (as_expansion_map (map)) + ">";
        location = location_unwind_one_step (&maps, location, &map);
      }
    return text;
  }
  // Every token of SOURCE's stream, padding included, one a line, then
  // the reports.
  std::string read (const std::string &source, int level, bool shortcuts,
                    bool comments, const std::vector<std::string> &deferred)
  {
    start (lang_c23, "", [&] (preprocessor_settings &s) {
      s.macro_expansion_tracking = (unsigned char) level;
      s.stream_shortcuts = shortcuts;
      s.drop_comments = s.drop_comments_in_macros = !comments;
    });
    register_builtin_names (state);
    add_deferred_pragma (state, "host", "opt", 7, true, false);
    // A macro whose definition the host would supply where it is used;
    // this host has none to give.
    for (const std::string &name : deferred)
      {
        ident_node *node
          = lookup_identifier (state, ubytes (name), name.size ());
        set_node_type (node, NODE_USER_MACRO);
        node->value.macro = nullptr;
      }
    push (source);
    std::string all;
    each_stream_token ([&] (const preprocessing_token *token,
                            location_id location) {
      if (token->kind == TOKEN_PADDING)
        {
          const preprocessing_token *source = token->value.source;
          all += "padding"
                 + (source ? " " + stream_token_text (state, source)
                               + (source->flags & TF_SPACE_BEFORE ? " space"
                                                                  : "")
                           : "")
                 + "\n";
          return;
        }
      all += std::string (token_kinds[token->kind].text ?: "?") + " '"
             + stream_token_text (state, token) + "'"
             + (token->flags & TF_SPACE_BEFORE ? " space" : "")
             + (token->flags & TF_LINE_START ? " bol" : "") + " at "
             + describe (location) + "\n";
    });
    for (const recorded_report &r : reports ())
      all += std::to_string (r.level) + " " + describe (r.location) + " "
             + r.message + "\n";
    return all;
  }
};

// An argument of N tokens: past the gatherer's first room and its growth.
std::string
long_argument (int n)
{
  std::string text;
  for (int i = 0; i < n; i++)
    text += (i % 3 ? "t " : "(u) ");
  return text;
}

TEST_F (StreamShortcuts, SameTokensAndLocationsWithShortcutsOff)
{
  const std::string functions
    = "#define f(x) [x]\n"
      "#define g(x) f(x) f(f(x))\n"
      "#define h(a, b) a b\n"
      "#define O o1 o2\n"
      "#define call(m, a) m(a)\n";
  const struct
  {
    const char *name;
    std::string source;
    bool comments = false;
    std::vector<std::string> deferred = {};
  } cases[] = {
    { "nested", functions + "g(g(1)) g(h(2, 3)) call(g, (4, 5))\n" },
    { "macro arguments", functions + "h(O, f(O)) g(O O) call(h, O)\n" },
    { "parentheses and commas", functions + "h((1, 2), f((3))) g((,))\n" },
    { "stringify and paste",
      functions
        + "#define s(x) #x\n#define c(a, b) a##b\n"
          "#define k(a) s(a) c(a, a) c(a, 2) f(c(a, 3) a)\n"
          "#define pz(z) f(z ## 1 x y) h(x ## z, y z) g(z ## z O)\n"
          "#define pe(a, b, c) f(a ## b ## c) h(x a ## b ## c, a ## b)\n"
          "k(x y) k() k(O) f(c(p, q)) g(s(O)) pz(q) pz() pe(, , 1) pe(, , )\n" },
    { "variable arguments",
      functions
        + "#define v(a, ...) a __VA_OPT__(: __VA_ARGS__) #__VA_ARGS__\n"
          "#define w(...) v(__VA_ARGS__) h(__VA_ARGS__)\n"
          "#define z(a, ...) c2(a, __VA_ARGS__)\n#define c2(a, ...) a##__VA_ARGS__\n"
          "w() w(1) w(1, 2, f(3)) w(,) v(1) z(p) z(p, q)\n" },
    { "empty arguments", functions + "f() h(,) h( , ) g() call(f, ) f(O())\n" },
    { "disabled macros",
      functions
        + "#define r(x) r(x) x\n#define A B\n#define B(x) A x\n"
          "#define self g\n"
          "r(r(1)) B(B(2)) f(self(3)) h(r, r)(4)\n" },
    { "names without an argument list",
      functions + "#define n f\nn + f; g(n) (5) call(n, f) f\n" },
    { "argument lists from expansions",
      functions
        + "#define open f(\n#define close )\n#define two 1, 2\n"
          "open 1) open open 2)) h(two) call(h, two) f(open 3) close\n" },
    { "pragma operators",
      functions
        + "f(_Pragma(\"host opt\") 1) g(_Pragma(\"host opt\") O)\n"
          "call(f, _Pragma(\"host opt\"))\n" },
    { "directives among arguments",
      functions
        + "f(1\n#define Q 2\nQ) h(3,\n#pragma host opt\n4)\n"
          "g(5\n#undef Q\nQ)\n" },
    { "builtin macros", functions + "f(__LINE__) g(__COUNTER__ __FILE__)\n" },
    { "long arguments",
      functions + "#define L " + long_argument (1100) + "\ng(L) h(L, "
        + long_argument (300) + ") f(" + long_argument (1100) + ")\n" },
    { "errors", functions + "h(1) f(1, 2) g(\n" },
    { "unterminated inside an expansion", functions + "#define u f(1\nu\n" },
    { "kept comments in a directive",
      functions
        + "#define m(x) x /* c */ + 1\n"
          "#if m(m(1)) == 3 /* d */\nyes m(/* e */ 2)\n#endif\n",
      true },
    { "deferred definitions",
      functions + "#define mk(z) f(D z) g(x E z)\nmk(1) f(x D y) E\n", false,
      { "D", "E" } },
  };
  for (int level = 0; level <= 2; level++)
    for (const auto &c : cases)
      {
        std::string on = read (c.source, level, true, c.comments, c.deferred);
        std::string off
          = read (c.source, level, false, c.comments, c.deferred);
        EXPECT_EQ (on, off) << c.name << ", level " << level;
        EXPECT_NE (on, "") << c.name;
      }
}

} // namespace
