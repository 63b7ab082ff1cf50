// Spec set-up as a whole: the switch tables that -fcompare-debug leaves
// for the two compilations.  Set-up keeps process-wide state that later
// set-ups do not undo, so each case runs in a child of its own.
#include "child-test-support.h"
#include "driver-test-support.h"
#include "spec-test-support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The switches still in force, blank-separated, with their arguments.
std::string
live_switches (const switch_record *table, int count)
{
  std::string out;
  for (int i = 0; i < count; i++)
    {
      if (table[i].state & SWITCH_REMOVED_FOR_GOOD)
        continue;
      out += std::string (out.empty () ? "" : " ") + table[i].text;
      for (const char *const *a = table[i].arguments; a && *a; a++)
        out += std::string (" ") + *a;
    }
  return out;
}

// Runs set-up for "tav WORDS..." in a child; gives what it printed: the
// main table, the second-run table and the -fcompare-debug state, one
// line each.
std::string
set_up_in_child (std::vector<std::string> words)
{
  return run_in_child ([&words] {
           words.insert (words.begin (), "/nonexistent/bin/tav");
           std::vector<char *> argv;
           for (std::string &w : words)
             argv.push_back (w.data ());
           argv.push_back (nullptr);
           obstack_setup (&driver_text_obstack, 0, 0, chunk_block_get,
                          chunk_block_put);
           driver_session session (false, false);
           decode_command_line (&session, (int) words.size (),
                                argv.data ());
           build_multilib_strings ();
           setup_specs (&session);
           printf ("main: %s\nsecond: %s\nstate: %d\n",
                   live_switches (switch_table, switch_count).c_str (),
                   live_switches (second_run_switches,
                                  second_run_switch_count)
                     .c_str (),
                   compare_debug_state);
         })
    .output;
}

class SetupSpecs : public ::testing::Test
{
protected:
  void SetUp () override
  {
    reset_driver_state ();
    prepare_driver_diagnostics ();
    reset_specs ();
    unsetenv ("TAV_COMPARE_DEBUG");
  }
};

// The main table is the command line's; the second one drops the output
// and dependency switches and adds what the second compilation needs.
TEST_F (SetupSpecs, CompareDebugMakesASecondTable)
{
  std::string out
    = set_up_in_child ({ "-fcompare-debug", "-MD", "-O2", "-c", "a.c" });
  EXPECT_NE (out.find ("main: fcompare-debug=-gtoggle MD O2 c "
                       "mlittle-endian mabi=lp64\n"),
             std::string::npos)
    << out;
  EXPECT_NE (out.find ("second: fcompare-debug=-gtoggle O2 c mlittle-endian "
                       "mabi=lp64 w S o /dev/null fcompare-debug-second "
                       "gtoggle\n"),
             std::string::npos)
    << out;
  EXPECT_NE (out.find ("state: 1\n"), std::string::npos) << out;
}

// With -fcompare-debug-second this run is the second compilation: the
// options go into the only table and the state stays negative.
TEST_F (SetupSpecs, CompareDebugSecondUsesTheOnlyTable)
{
  std::string out = set_up_in_child (
    { "-fcompare-debug", "-fcompare-debug-second", "-MD", "-c", "a.c" });
  EXPECT_NE (out.find ("main: fcompare-debug=-gtoggle fcompare-debug-second c "
                       "mlittle-endian mabi=lp64 w S o /dev/null gtoggle\n"),
             std::string::npos)
    << out;
  EXPECT_NE (out.find ("second: \n"), std::string::npos) << out;
  EXPECT_NE (out.find ("state: -1\n"), std::string::npos) << out;
}

// Without -fcompare-debug there is no second table.
TEST_F (SetupSpecs, NoSecondTableWithoutCompareDebug)
{
  std::string out = set_up_in_child ({ "-c", "a.c" });
  EXPECT_NE (out.find ("main: c mlittle-endian mabi=lp64\nsecond: \n"
                       "state: 0\n"),
             std::string::npos)
    << out;
}

} // namespace
