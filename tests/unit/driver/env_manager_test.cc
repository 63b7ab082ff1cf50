// The environment manager's exports: WEAVER_TAV_OPTIONS and
// WEAVER_AS_OPTIONS quoted so that a POSIX shell splits them back into
// exactly the words the driver holds, and the exact spacing around
// removed switches and the dump directory.
#include "driver-test-support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The words a POSIX shell makes of the variable's value.
std::vector<std::string>
shell_words (const char *variable)
{
  // Builds sh -c 'eval "set -- $VAR"; for w; do printf "%s\0" "$w"; done'. eval re-reads the value
  // with shell quoting, and each word ends with a NUL, so empty words and words with blanks come
  // back intact.
  std::string command = "sh -c 'eval \"set -- $";
  command += variable;
  command += "\"; for w; do printf \"%s\\\\0\" \"$w\"; done'";
  FILE *pipe = popen (command.c_str (), "r");
  EXPECT_NE (pipe, nullptr);
  std::vector<std::string> words;
  std::string word;
  for (int c; (c = fgetc (pipe)) != EOF;)
    if (c == '\0')
      {
        words.push_back (word);
        word.clear ();
      }
    else
      word += (char) c;
  EXPECT_EQ (pclose (pipe), 0);
  return words;
}

// The words the option library's own reader makes of the value.
std::vector<std::string>
library_words (const char *value)
{
  obstack o;
  obstack_setup (&o, 0, 0, chunk_block_get, chunk_block_put);
  int count = 0;
  split_quoted_options (value, &o, &count);
  // Closing the object yields an array of COUNT word pointers, which are copied into strings
  // before the obstack is released.
  char **words = static_cast<char **> (obstack_close_object (&o));
  std::vector<std::string> out (words, words + count);
  obstack_release_to (&o, nullptr);
  return out;
}

void
store (const char *text, std::vector<const char *> arguments = {})
{
  store_switch (text, (int) arguments.size (), arguments.data (), false,
                true);
}

class Exports : public ::testing::Test
{
protected:
  void SetUp () override { reset_driver_state (); }
};

TEST_F (Exports, SwitchesSplitBackIntoTheirWords)
{
  // This word holds single and double quotes, '$', a backquote, a backslash, a tab and '*'. All of
  // them must survive both readers unchanged.
  static const char awkward[] = "it's \"q\" $HOME `x` \\ \t*";
  store ("-O2");
  store ("-o", { "out file" });
  store ("-D'quoted'", { "'", "" });
  store ("-Xawkward", { awkward });
  // The dump directory is exported last, as the pair "-dumpdir" DIR.
  dump_dir = strdup_or_exit ("d'ir/");
  export_switches_to_env ();
  std::vector<std::string> want
    = { "-O2", "-o", "out file", "-D'quoted'", "'", "", "-Xawkward", awkward,
        "-dumpdir", "d'ir/" };
  EXPECT_EQ (shell_words ("WEAVER_TAV_OPTIONS"), want);
  EXPECT_EQ (library_words (getenv ("WEAVER_TAV_OPTIONS")), want);
}

TEST_F (Exports, SingleQuoteIsClosedEscapedAndReopened)
{
  store ("-fa'b");
  export_switches_to_env ();
  // An embedded ' is written as '\'' : close the quote, add an escaped quote, then reopen.
  EXPECT_STREQ (getenv ("WEAVER_TAV_OPTIONS"), "'-fa'\\''b'");
}

TEST_F (Exports, RemovedSwitchLeavesTwoBlanks)
{
  store ("-a");
  store ("-b");
  store ("-c");
  // A removed switch is skipped, but its separating blank stays, which leaves two blanks. Adding
  // SWITCH_STILL_EXPORTED brings it back into the export.
  switch_table[1].state = SWITCH_REMOVED;
  export_switches_to_env ();
  EXPECT_STREQ (getenv ("WEAVER_TAV_OPTIONS"), "'-a'  '-c'");

  switch_table[1].state = SWITCH_REMOVED | SWITCH_STILL_EXPORTED;
  export_switches_to_env ();
  EXPECT_STREQ (getenv ("WEAVER_TAV_OPTIONS"), "'-a' '-b' '-c'");
}

TEST_F (Exports, DumpDirAloneHasNoLeadingBlank)
{
  // With no switches stored, the value starts directly with '-dumpdir', with no blank before it.
  dump_dir = strdup_or_exit ("x/");
  export_switches_to_env ();
  EXPECT_STREQ (getenv ("WEAVER_TAV_OPTIONS"), "'-dumpdir' 'x/'");
}

TEST_F (Exports, AssemblerWordsAreQuotedToo)
{
  push_assembler_option ("-a", 2);
  // An empty assembler word is exported as '' so that the shell still sees it as a word.
  push_assembler_option ("", 0);
  push_assembler_option ("it's", 4);
  export_assembler_options ();
  EXPECT_STREQ (getenv ("WEAVER_AS_OPTIONS"), "'-a' '' 'it'\\''s'");
  std::vector<std::string> want = { "-a", "", "it's" };
  EXPECT_EQ (shell_words ("WEAVER_AS_OPTIONS"), want);
}

TEST_F (Exports, OffloadTargetsAreExportedOnceAndCleared)
{
  unsetenv ("OFFLOAD_TARGET_NAMES");
  // An empty list exports nothing, and in both cases the list is freed and set to null.
  offload_target_list = strdup_or_exit ("");
  export_offload_targets ();
  EXPECT_EQ (getenv ("OFFLOAD_TARGET_NAMES"), nullptr);
  EXPECT_EQ (offload_target_list, nullptr);

  offload_target_list = strdup_or_exit ("t1:t2");
  export_offload_targets ();
  EXPECT_STREQ (getenv ("OFFLOAD_TARGET_NAMES"), "t1:t2");
  EXPECT_EQ (offload_target_list, nullptr);
}

TEST (EnvManager, RestorePutsBackWhatXputReplaced)
{
  env_manager manager = {};
  manager.set_modes (true, false);
  setenv ("TAV_TEST_OLD", "before", 1);
  unsetenv ("TAV_TEST_NEW");
  manager.xput ("TAV_TEST_OLD=after");
  manager.xput ("TAV_TEST_NEW=set");
  EXPECT_STREQ (manager.getenv ("TAV_TEST_OLD"), "after");
  // restore puts back the value that TAV_TEST_OLD had before, and it unsets TAV_TEST_NEW, which
  // did not exist before.
  manager.restore ();
  EXPECT_STREQ (getenv ("TAV_TEST_OLD"), "before");
  EXPECT_EQ (getenv ("TAV_TEST_NEW"), nullptr);
  // The saved entries are freed by hand once the test is done.
  vec_free (manager.saved);
}

} // namespace
