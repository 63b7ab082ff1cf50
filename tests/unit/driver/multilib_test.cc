// The multilib texts as the driver builds them and the -print-multi-lib
// listing.  The listing and the selection keep what they split of the
// texts for the rest of the process, so each case runs in a child of its
// own.
#include "child-test-support.h"
#include "driver-test-support.h"
#include "spec-test-support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class Multilib : public ::testing::Test
{
protected:
  void SetUp () override
  {
    reset_driver_state ();
    prepare_driver_diagnostics ();
    reset_specs ();
  }
};

TEST_F (Multilib, BuiltTextsAreTheConfiguredOnes)
{
  build_multilib_strings ();
  EXPECT_STREQ (spec_multilib, ". ;");
  EXPECT_STREQ (spec_multilib_matches, "");
  EXPECT_STREQ (spec_multilib_exclusions, "");
  EXPECT_STREQ (spec_multilib_reuse, "");
  EXPECT_STREQ (spec_multilib_defaults, "mabi=lp64");
  // A specs file still replaces a built text.
  define_named_spec ("multilib", "m32 m32;", false);
  EXPECT_STREQ (spec_multilib, "m32 m32;");
}

TEST_F (Multilib, BuiltinListingIsTheDefaultLine)
{
  child_result r = run_in_child ([] {
    build_multilib_strings ();
    print_multilib_list ();
  });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.output, ".;\n");
}

TEST_F (Multilib, Listing)
{
  struct
  {
    const char *select;
    const char *exclusions;
    const char *extra;
    const char *expected;
  } cases[] = {
    // "!" words are not printed; the OS part of a directory is not either.
    { "m32:lib32 m32 !mx;. !m32;", "", "", "m32;@m32\n.;\n" },
    // Lines carrying only an OS directory are left out, unless a third
    // ':' character follows (".::ARCH").
    { ".:lib64 ;.::arch ;", "", "", ".;\n" },
    // A directory that repeats the last listed one is left out...
    { "a x;a y;b z;", "", "", "a;@x\nb;@z\n" },
    // ...but an excluded line does not count as listed.
    { "a x;a y;", "x;", "", "a;@y\n" },
    // Newlines between lines are skipped.
    { "a x;\n\nb y;\n", "", "", "a;@x\nb;@y\n" },
    // Plain words that are all defaults: already listed without them.
    { "a mabi=lp64;b mabi=lp64 m32;", "", "", "b;@mabi=lp64@m32\n" },
    // A "!" word naming a default keeps the line.
    { "a mabi=lp64 !mabi=lp64;", "", "", "a;@mabi=lp64\n" },
    // Exclusions compare words as written, "!" included, and count a
    // default as present; every word must be present.
    { "a m32 mx;b m32;c !m32;", "m32 mx;", "", "b;@m32\nc;\n" },
    { "a m32;b m64;", "m32 mabi=lp64;", "", "b;@m64\n" },
    { "a !m32;b m32;", "!m32;\nm32 m64;", "", "b;@m32\n" },
    { "a m32;", "m3;m32x;", "", "a;@m32\n" },
    // The extra words follow every line.
    { "a m32;. ;", "", "fPIC  mx", "a;@m32@fPIC@mx\n.;@fPIC@mx\n" },
  };
  for (const auto &c : cases)
    {
      child_result r = run_in_child ([&c] {
        build_multilib_strings ();
        spec_multilib = c.select;
        spec_multilib_exclusions = c.exclusions;
        spec_multilib_extra = c.extra;
        print_multilib_list ();
      });
      EXPECT_EQ (r.status, 0) << c.select;
      EXPECT_EQ (r.output, c.expected) << c.select;
    }
}

TEST_F (Multilib, ListingFaultsAreFatal)
{
  struct
  {
    const char *select;
    const char *exclusions;
    const char *expected;
  } cases[] = {
    { "a m32;abc", "",
      "tav: fatal error: multilib select 'a m32;abc' is invalid\n" },
    { "a m32", "", "tav: fatal error: multilib select 'a m32' is invalid\n" },
    { "a m32;", "m32 m64",
      "tav: fatal error: multilib exclusion 'm32 m64' is invalid\n" },
  };
  for (const auto &c : cases)
    {
      child_result r = run_in_child ([&c] {
        build_multilib_strings ();
        spec_multilib = c.select;
        spec_multilib_exclusions = c.exclusions;
        print_multilib_list ();
      });
      EXPECT_EQ (r.status, 1) << c.select;
      EXPECT_EQ (r.output.rfind (c.expected, 0), 0u) << r.output;
    }
}

// With the built-in texts nothing is chosen, and the target hook leaves
// it so.
TEST_F (Multilib, BuiltinSelectionChoosesNothing)
{
  child_result r = run_in_child ([] {
    build_multilib_strings ();
    select_multilib ();
    printf ("%s %s %s\n", multilib_subdir ? multilib_subdir : "null",
            os_multilib_subdir ? os_multilib_subdir : "null",
            multiarch_subdir ? multiarch_subdir : "null");
  });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.output, "null null null\n");
}

// Only switches still in force are matched.
TEST_F (Multilib, RemovedSwitchIsNotGiven)
{
  child_result r = run_in_child ([] {
    build_multilib_strings ();
    spec_multilib_matches = "m32 m32;m64 m64;";
    store_switch ("-m32", 0, nullptr, true, true);
    store_switch ("-m64", 0, nullptr, true, true);
    switch_table[0].state = SWITCH_REMOVED;
    printf ("%d %d\n", match_multilib_option ("m32", 3),
            match_multilib_option ("m64", 3));
  });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.output, "0 1\n");
}

// A switch is matched to its replacement, and only through pairs ended
// by ';'.
TEST_F (Multilib, MatchesGiveReplacements)
{
  child_result r = run_in_child ([] {
    build_multilib_strings ();
    spec_multilib_matches = "mcpu=x mx;\nmtune=y my";
    store_switch ("-mcpu=x", 0, nullptr, true, true);
    store_switch ("-mtune=y", 0, nullptr, true, true);
    printf ("%d %d %d %d\n", match_multilib_option ("mx", 2),
            match_multilib_option ("mcpu=x", 6),
            match_multilib_option ("my", 2),
            match_multilib_option ("m", 1));
  });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.output, "1 0 0 0\n");
}

} // namespace
