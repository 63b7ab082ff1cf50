// The weighted edit distance, its cut-off, the choice of the closest
// candidate with its tie rule, and the option candidates behind
// suggestions and completions.
#include "options/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A pair of texts and their expected weighted distance, checked in both directions.
struct distance_case
{
  const char *s;
  const char *t;
  unsigned distance;
};

TEST (EditDistance, Table)
{
  // Weights read from the cases: inserting or deleting a letter costs 2 ("" to "abc" is 6, "color"
  // to "colour" is 2). A different letter costs 2, a change of case alone costs 1 ("Wall" to
  // "wall"), and swapping two neighbours costs 2. "kitten" to "sitting" is two substitutions and
  // one insertion, 2 + 2 + 2 = 6.
  const distance_case cases[] = {
    { "abc", "acb", 2 },       { "abc", "ABC", 3 },
    { "kitten", "sitting", 6 }, { "", "abc", 6 },
    { "abcd", "", 8 },         { "same", "same", 0 },
    { "color", "colour", 2 },  { "ab", "ba", 2 },
    { "Wall", "wall", 1 },
  };
  for (const distance_case &c : cases)
    {
      EXPECT_EQ (string_edit_distance (c.s, c.t), c.distance)
        << c.s << " -> " << c.t;
      // Each case is also run reversed, so the distance must be symmetric.
      EXPECT_EQ (string_edit_distance (c.t, c.s), c.distance)
        << c.t << " -> " << c.s;
    }
}

TEST (EditDistance, LongTexts)
{
  // One substitution at position 150 of two 300-letter texts costs 2. Shrinking 300 letters to one
  // deletes 299 of them, so 299 × 2 = 598.
  std::string a (300, 'x'), b (300, 'x');
  b[150] = 'y';
  EXPECT_EQ (string_edit_distance (a.c_str (), b.c_str ()), 2u);
  EXPECT_EQ (string_edit_distance (a.c_str (), "x"), 598u);
}

TEST (EditDistance, UsesOnlyTheGivenLengths)
{
  // Only the first 7 bytes, "address", are compared with "adress". The result is one deletion, 2,
  // and the text after the comma is ignored.
  EXPECT_EQ (weighted_edit_distance ("address,thread", 7, "adress", 6), 2u);
}

TEST (EditDistance, Cutoff)
{
  // The swapped pairs (10, 4) and (4, 10) give the same cutoff, and (4, 5) matches (5, 5), so in
  // these cases only the longer length counts. Single letters get 0, which allows no edit at all.
  const struct
  {
    size_t goal, candidate;
    unsigned cutoff;
  } cases[] = { { 1, 1, 0 }, { 0, 1, 0 }, { 4, 5, 2 }, { 5, 5, 2 },
                { 6, 6, 4 }, { 9, 9, 6 }, { 10, 4, 8 }, { 4, 10, 8 } };
  for (const auto &c : cases)
    EXPECT_EQ (get_edit_distance_cutoff (c.goal, c.candidate), c.cutoff)
      << c.goal << ", " << c.candidate;
}

struct closest_case
{
  const char *goal;
  std::vector<const char *> candidates;
  const char *expected;
};

TEST (ClosestString, Table)
{
  // "colour" is 2 away from "color". An exact match gives null, since nothing needs suggesting.
  // "x" to "y" costs 2, but the cutoff for one letter is 0. "different" is beyond the cutoff for
  // "completely", and an empty list gives null.
  const closest_case cases[] = {
    { "colour", { "color", "column" }, "color" },
    { "color", { "color", "column" }, nullptr },
    { "x", { "y" }, nullptr },
    // Equal distances: a candidate ending in '=' wins for a goal without.
    { "foo", { "fob", "foo=" }, "foo=" },
    { "fo=", { "fob=", "foo=" }, "fob=" },
    // Equal distances otherwise keep the earlier candidate.
    { "cat", { "bat", "cot" }, "bat" },
    { "completely", { "different" }, nullptr },
    { "anything", {}, nullptr },
  };
  for (const closest_case &c : cases)
    {
      vec<const char *> *v = nullptr;
      // Reserving makes v non-null even when the list is empty, so the "anything" case passes an
      // allocated empty vector rather than null.
      vec_safe_reserve (v, 1);
      for (const char *text : c.candidates)
        vec_safe_push (v, text);
      const char *result = find_closest_string (c.goal, v);
      if (c.expected)
        EXPECT_STREQ (result, c.expected) << c.goal;
      else
        EXPECT_EQ (result, nullptr) << c.goal;
      vec_free (v);
    }
}

TEST (ClosestStringDeathTest, NullGoal)
{
  vec<const char *> *v = nullptr;
  vec_safe_push (v, (const char *) "a");
  // A null goal ends the process, and the death message must match "spellcheck:165".
  EXPECT_DEATH (find_closest_string (nullptr, v), "spellcheck:165");
  vec_free (v);
}

// Collects, in order, every candidate text that add_misspelling_candidates makes for one option.
std::vector<std::string>
forms_of (const char *text)
{
  vec<const char *> *v = nullptr;
  // text + 1 drops the leading dash, since the lookup takes option text without it.
  size_t index = lookup_option_text (text + 1, option_class_driver
                                                 | option_class_common
                                                 | option_class_target
                                                 | option_language_mask);
  add_misspelling_candidates (v, &option_table[index], text);
  std::vector<std::string> result;
  for (unsigned i = 0; i < vec_safe_length (v); i++)
    {
      // Each candidate is a heap string owned by the caller, so it is copied and then freed.
      result.push_back ((*v)[i]);
      free (const_cast<char *> ((*v)[i]));
    }
  vec_free (v);
  return result;
}

TEST (MisspellingCandidates, FormsOfOneOption)
{
  using list = std::vector<std::string>;
  // Forms: the name without its leading dash, then its "no-" negative, then the double-dash long
  // forms. The -m option's long name gets joined, "=" and space-separated spellings, each with a
  // negative. The --param= option has no negative form, only its "=" and space spellings.
  EXPECT_EQ (forms_of ("-fcommon"),
             (list{ "fcommon", "fno-common", "-common", "-no-common" }));
  EXPECT_EQ (forms_of ("-Wall"),
             (list{ "Wall", "Wno-all", "-warn-all", "-warn-no-all" }));
  EXPECT_EQ (forms_of ("-mstrict-align"),
             (list{ "mstrict-align", "mno-strict-align",
                    "-machine-strict-align", "-machine-no-strict-align",
                    "-machine=strict-align", "-machine=no-strict-align",
                    "-machine strict-align", "-machine no-strict-align" }));
  EXPECT_EQ (forms_of ("--param=max-combine-insns="),
             (list{ "-param=max-combine-insns=",
                    "-param max-combine-insns=" }));
}

class Suggestions : public ::testing::Test
{
protected:
  // Built once for the whole suite and shared by its tests, which only read it.
  static option_suggester *suggester;
  static void SetUpTestSuite ()
  {
    suggester = new option_suggester;
    build_option_suggestions (suggester, nullptr);
  }
  static void TearDownTestSuite () { delete suggester; }

  // A linear scan of the holder's candidate texts for an exact match.
  static bool candidate_p (const char *text)
  {
    for (const char *c : *suggester->holder->texts)
      if (strcmp (c, text) == 0)
        return true;
    return false;
  }
};

option_suggester *Suggestions::suggester;

TEST_F (Suggestions, SanitizerAllOnlyThroughItsNegativeForm)
{
  // Under -fsanitize=, "all" is offered only in negated form, in line with the parser rejecting
  // the positive form, while recover offers both forms.
  EXPECT_TRUE (candidate_p ("fno-sanitize=all"));
  EXPECT_FALSE (candidate_p ("fsanitize=all"));
  EXPECT_TRUE (candidate_p ("fsanitize=address"));
  EXPECT_TRUE (candidate_p ("fno-sanitize=address"));
  EXPECT_TRUE (candidate_p ("fsanitize-recover=all"));
  EXPECT_TRUE (candidate_p ("fno-sanitize-recover=all"));
}

TEST_F (Suggestions, EnumValuesAndPlaceholder)
{
  EXPECT_TRUE (candidate_p ("fdiagnostics-color=always"));
  EXPECT_TRUE (candidate_p ("fdiagnostics-color="));
  // The enum value and the bare placeholder ending in "=" are both candidates, but "gno-" is not.
  EXPECT_FALSE (candidate_p ("gno-"));
}

TEST_F (Suggestions, ClosestOption)
{
  EXPECT_STREQ (suggest_option (suggester, "Wunused-vairable"),
                "Wunused-variable");
  EXPECT_STREQ (suggest_option (suggester, "fsanitize=adress"),
                "fsanitize=address");
  // An exact option name gives no suggestion.
  EXPECT_EQ (suggest_option (suggester, "Wall"), nullptr);
}

TEST (Completions, InCandidateOrder)
{
  // A fresh suggester. As EmptyPrefixGivesNothing shows, its holder stays null until a non-empty
  // prefix asks for completions.
  option_suggester suggester;
  vec<char *> *results = nullptr;
  get_completions (&suggester, "-fdiagnostics-col", results);
  ASSERT_GE (vec_safe_length (results), 5u);
  // Order: the bare option, then its enum values, then the bare placeholder ending in "=".
  const char *expected[] = { "-fdiagnostics-color",
                             "-fdiagnostics-color=always",
                             "-fdiagnostics-color=auto",
                             "-fdiagnostics-color=never",
                             "-fdiagnostics-color=" };
  for (unsigned i = 0; i < 5; i++)
    EXPECT_STREQ ((*results)[i], expected[i]);
  // Every result is a heap string that the caller frees, and each must start with the prefix.
  for (char *text : *results)
    {
      EXPECT_EQ (strncmp (text, "-fdiagnostics-col", 17), 0) << text;
      free (text);
    }
  vec_free (results);
}

TEST (Completions, EmptyPrefixGivesNothing)
{
  option_suggester suggester;
  vec<char *> *results = nullptr;
  // Neither an empty nor a null prefix produces results or builds the candidate holder.
  get_completions (&suggester, "", results);
  get_completions (&suggester, nullptr, results);
  EXPECT_EQ (results, nullptr);
  EXPECT_EQ (suggester.holder, nullptr);
}

TEST (Completions, PrintedOnePerLine)
{
  option_suggester suggester;
  testing::internal::CaptureStdout ();
  print_option_completions (&suggester, "-fno-comm");
  std::string out = testing::internal::GetCapturedStdout ();
  // rfind at position 0 checks that the output starts with "-fno-common" and its newline.
  EXPECT_EQ (out.rfind ("-fno-common\n", 0), 0u) << out;
}

TEST (TargetHooks, DefaultRecord)
{
  // The default record gives no valid values and hands the multilib directory back unchanged, null
  // when given null. It also gives unwind style 2, the shared level defaults and the aarch64
  // handler, with no split stack, named sections on and no dot-dot stripping.
  EXPECT_EQ (target_option_hooks.option_valid_values (0, "x"), nullptr);
  EXPECT_EQ (target_option_hooks.multilib_directory (
               nullptr, 0, nullptr, "a", "b", "c", "d", "e"),
             nullptr);
  const char *dir = "../lib64";
  EXPECT_EQ (target_option_hooks.multilib_directory (nullptr, 0, dir, "a",
                                                     "b", "c", "d", "e"),
             dir);
  EXPECT_EQ (target_option_hooks.unwind_style (nullptr), 2);
  EXPECT_EQ (target_option_hooks.level_defaults, target_level_defaults);
  EXPECT_EQ (target_option_hooks.option_handler,
             aarch64_target_option_handler);
  EXPECT_FALSE (target_option_hooks.supports_split_stack (true, nullptr));
  EXPECT_TRUE (target_option_hooks.have_named_sections);
  EXPECT_FALSE (target_option_hooks.always_strip_dotdot);
  // The hook is true when its third argument is null and false when it is not, whatever the second
  // argument holds.
  EXPECT_TRUE (hook_bool_third_null_p (nullptr, "x", nullptr));
  EXPECT_FALSE (hook_bool_third_null_p (nullptr, nullptr, "x"));
}

TEST (TargetHooksDeathTest, UnreachableHook)
{
  // The unreachable hook must end the process with a message matching "hooks".
  EXPECT_DEATH (hook_int_rtx_insn_unreachable (), "hooks");
}

} // namespace
