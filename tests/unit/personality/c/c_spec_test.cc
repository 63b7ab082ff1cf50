// The C personality: Objective-C inputs ask for the shared low-level
// runtime unless a static one was requested anywhere on the line.
#include "../personality-test-support.h"

#include <gtest/gtest.h>

namespace {

TEST (CPersonality, SharedRuntimeForObjectiveC)
{
  const rewrite_case cases[] = {
    { { "x.m" }, { "tav", "x.m", "-shared-libtav" }, 0 },
    { { "x.mi" }, { "tav", "x.mi", "-shared-libtav" }, 0 },
    { { "x.c", "y.m", "-O2" }, { "tav", "x.c", "y.m", "-O2", "-shared-libtav" }, 0 },
    // A record with an error is looked at like any other.
    { { "y.m", "-x" }, { "tav", "y.m", "-x", "-shared-libtav" }, 0 },
    { { "x.m", "-static-libtav" }, { "tav", "x.m", "-static-libtav" }, 0 },
    { { "-static", "x.m" }, { "tav", "-static", "x.m" }, 0 },
    { { ".m" }, { "tav", ".m" }, 0 },
    { { "x.mm" }, { "tav", "x.mm" }, 0 },
    { { "x.c" }, { "tav", "x.c" }, 0 },
    { {}, { "tav" }, 0 },
  };
  for (const rewrite_case &c : cases)
    {
      hook_result r = run_personality_hook ("tav", c.words);
      EXPECT_EQ (r.texts, c.expected) << joined (c.words);
      EXPECT_EQ (r.added_libraries, 0);
      EXPECT_EQ (r.replaced, r.texts.size () != c.words.size () + 1);
    }
  EXPECT_EQ (personality_before_link (), 0);
}

} // namespace
