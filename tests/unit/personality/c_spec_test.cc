// The C personality: Objective-C inputs ask for the shared low-level
// runtime unless a static one was requested anywhere on the line.
#include "options/options.h"
#include "personality/personality.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command line after the program name, and whether the personality should answer it with one
// extra record for the shared runtime.
struct personality_case
{
  std::vector<std::string> words;
  bool adds_runtime;
};

TEST (CPersonality, SharedRuntimeForObjectiveC)
{
  // The static flag makes the obstack preparation run only on the first pass through this test in
  // a process.
  static bool prepared;
  if (!prepared)
    prepare_option_obstack ();
  prepared = true;

  const personality_case cases[] = {
    { { "x.m" }, true },
    { { "x.mi" }, true },
    { { "x.c", "y.m" }, true },
    { { "x.m", "-static-libtav" }, false },
    { { "-static", "x.m" }, false },
    { { ".m" }, false },
    { { "x.c" }, false },
    { {}, false },
  };
  for (const personality_case &c : cases)
    {
      std::vector<std::string> words = c.words;
      words.insert (words.begin (), "tav");
      std::vector<char *> argv;
      // Each argv entry points into a string of words, so words must outlive the decoding; the
      // trailing null ends the vector as in main.
      for (std::string &w : words)
        argv.push_back (w.data ());
      argv.push_back (nullptr);
      parsed_option *options;
      unsigned count;
      decode_argument_vector ((int) words.size (), argv.data (),
                              option_class_driver, &options, &count);
      // The decoded array is kept apart because the hook may hand back a new one, and both arrays
      // must be freed.
      parsed_option *before = options;
      unsigned before_count = count;
      int added = 0;
      EXPECT_EQ (lang_specific_driver (&options, &count, &added), 0);
      EXPECT_EQ (added, 0);
      if (c.adds_runtime)
        {
          // The runtime comes back as the last record of a fresh array one longer than the decoded
          // one; the fresh array is freed here and the decoded one after the branch.
          ASSERT_EQ (count, before_count + 1);
          EXPECT_NE (options, before);
          EXPECT_EQ (options[count - 1].option_index, OPT_shared_libtav);
          free (options);
        }
      else
        {
          EXPECT_EQ (count, before_count);
          EXPECT_EQ (options, before);
        }
      free (before);
    }
  EXPECT_EQ (personality_before_link (), 0);
}

} // namespace
