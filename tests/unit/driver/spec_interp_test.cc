// The interpreter pieces that are clearer from the library than through a
// driver run: the current-input names, switch liveness and its cache,
// words around spec-function calls, and the marking of used switches.
#include "driver-test-support.h"
#include "spec-test-support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SpecInterp : public ::testing::Test
{
protected:
  void SetUp () override
  {
    prepare_spec_expansion ();
  }

  static void add_switch (const char *text, bool known = true,
                          const char *argument = nullptr)
  {
    store_switch (text, argument ? 1 : 0, &argument, false, known);
  }

  static std::vector<std::string> words_of (const char *spec)
  {
    EXPECT_EQ (expand_spec_text (spec, nullptr), 0);
    std::vector<std::string> words;
    for (unsigned i = 0; i < vec_safe_length (command_words); i++)
      words.push_back ((*command_words)[i]);
    return words;
  }
};

using words = std::vector<std::string>;

TEST_F (SpecInterp, CurrentInputNames)
{
  struct
  {
    const char *name;
    const char *base;
    size_t base_length;
    const char *suffix;
  } cases[] = {
    { "dir/a.b.c", "a.b.c", 3, "c" },
    { "noext", "noext", 5, "" },
    { "d.x/.profile", ".profile", 8, "" },
    { "trail.", "trail.", 5, "" },
  };
  for (const auto &c : cases)
    {
      set_current_input (c.name);
      EXPECT_STREQ (input_base_name, c.base) << c.name;
      EXPECT_EQ (input_base_length, c.base_length) << c.name;
      EXPECT_EQ (input_full_base_length, strlen (c.base)) << c.name;
      EXPECT_STREQ (input_suffix, c.suffix) << c.name;
    }
}

TEST_F (SpecInterp, SecondCompareDebugRunMarksBaseNames)
{
  set_current_input ("d/a.c");
  EXPECT_EQ (words_of ("%b %B %b%O"), (words{ "a", "a.c", "a.o" }));
  compare_debug_state = -1;
  EXPECT_EQ (words_of ("%b %B %b%O"), (words{ "a.gk", "a.gk.c", "a.gk.o" }));
  compare_debug_state = 0;
}

TEST_F (SpecInterp, LaterSwitchesOverrideEarlierOnes)
{
  add_switch ("-O2");
  add_switch ("-fno-foo");
  add_switch ("-ffoo");
  add_switch ("-Wbar");
  add_switch ("-Wno-bar");
  add_switch ("-O3");
  // A one-letter prefix is answered without looking, and caches nothing.
  EXPECT_TRUE (switch_is_live (0, 1));
  EXPECT_EQ (switch_table[0].state, 0);
  EXPECT_FALSE (switch_is_live (0, -1));
  EXPECT_EQ (switch_table[0].state, SWITCH_DEAD);
  EXPECT_TRUE (switch_table[0].validated);
  // Once decided, even a short prefix gets the cached answer.
  EXPECT_FALSE (switch_is_live (0, 1));
  EXPECT_FALSE (switch_is_live (1, -1));
  EXPECT_TRUE (switch_is_live (2, -1));
  EXPECT_FALSE (switch_is_live (3, -1));
  EXPECT_TRUE (switch_is_live (4, -1));
  EXPECT_TRUE (switch_is_live (5, -1));
  // A switch removed for good is never in force again.
  switch_table[5].state |= SWITCH_REMOVED_FOR_GOOD;
  EXPECT_FALSE (switch_is_live (5, -1));
}

TEST_F (SpecInterp, DeadUnknownSwitchStaysUnvalidated)
{
  add_switch ("-fno-zap", false);
  add_switch ("-fzap", false);
  EXPECT_FALSE (switch_is_live (0, -1));
  EXPECT_FALSE (switch_table[0].validated);
}

TEST_F (SpecInterp, WordsAroundSpecFunctions)
{
  // A result ends the word it joins; a null result leaves the word going.
  EXPECT_EQ (words_of ("x%:join(a b)y"), (words{ "xab", "y" }));
  EXPECT_EQ (words_of ("-f%:if-exists(/nonexistent)g"), (words{ "-fg" }));
  // The result is spec text again: its blank splits it.
  EXPECT_EQ (words_of ("a %:if-exists-else(/nonexistent b\\ c) d"),
             (words{ "a", "b", "c", "d" }));
  EXPECT_EQ (spec_function_depth, 0);
}

TEST_F (SpecInterp, SwitchOutputWithArgumentsAndSuffix)
{
  add_switch ("-o", true, "dir.d/out.o");
  add_switch ("-MF", true, "deps");
  EXPECT_EQ (words_of ("%{o*} %{o*:%.d%*} %{MF*:%.x%*}"),
             (words{ "-o", "dir.d/out.o", "dir.d/out.d", "deps.x" }));
  EXPECT_TRUE (switch_table[0].validated);
}

TEST_F (SpecInterp, MarkingUsedSwitches)
{
  add_switch ("-fknown");
  add_switch ("-funknown", false);
  add_switch ("-mnested", false);
  add_switch ("-Wsuffix", false);
  mark_switches_used_in_spec ("%{fknown:x} %{funknown:y}", false);
  EXPECT_TRUE (switch_table[0].validated);
  EXPECT_FALSE (switch_table[1].validated);
  mark_switches_used_in_spec ("%{!a|funk*:%{mnested:1};:%<z} %{.Wsuffix:1}",
                              true);
  EXPECT_TRUE (switch_table[1].validated);
  EXPECT_TRUE (switch_table[2].validated);
  // A suffix term names no switch.
  EXPECT_FALSE (switch_table[3].validated);
}

} // namespace
