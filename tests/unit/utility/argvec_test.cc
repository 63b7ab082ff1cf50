// Argument vectors: parsing, writing, @file expansion and string joining.
#include "utility/alloc.h"
#include "utility/argvec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using words = std::vector<std::string>;

// Copies a null-terminated vector into strings; a null vector gives an empty list.
words
to_words (char *const *argv)
{
  words result;
  for (; argv && *argv; argv++)
    result.push_back (*argv);
  return result;
}

// A new heap argvec holding W.
char **
make_argvec (const words &w)
{
  // Each word is strdup'd, so argvec_free can free the strings and then the array.
  char **argv
    = static_cast<char **> (malloc_or_exit ((w.size () + 1) * sizeof (char *)));
  for (size_t i = 0; i < w.size (); i++)
    argv[i] = strdup_or_exit (w[i].c_str ());
  argv[w.size ()] = nullptr;
  return argv;
}

struct parse_case
{
  const char *text;
  words expected;
};

TEST (Argvec, Parse)
{
  // The cases cover these rules: quotes group text without splitting words, and a backslash
  // escapes the next character, even a newline. Empty or all-whitespace text gives one empty word.
  // An unclosed quote and a trailing backslash are accepted. Bytes 0xa0 and 0x85 are not
  // separators. The last case is a long list of words.
  const parse_case cases[] = {
    { "a b'c d'e \"f\\\"g\"", { "a", "bc de", "f\"g" } },
    { "", { "" } },
    { " \t\n ", { "" } },
    { "  x  ", { "x" } },
    { "\v\f\ra\rb\n", { "a", "b" } },
    { "a\\ b", { "a b" } },
    { "'a\\'b'", { "a'b" } },
    { "'a\"b' \"c'd\"", { "a\"b", "c'd" } },
    { "a \"\" b ''", { "a", "", "b", "" } },
    { "a\\\nb", { "a\nb" } },
    { "'open quote", { "open quote" } },
    { "trailing\\", { "trailing" } },
    { "x\xa0y \x85", { "x\xa0y", "\x85" } },
    { "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
      { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
        "14", "15", "16", "17" } },
  };
  for (const parse_case &c : cases)
    {
      char **argv = argvec_parse (c.text);
      EXPECT_EQ (to_words (argv), c.expected) << "text: " << c.text;
      EXPECT_EQ (argvec_count (argv), (int) c.expected.size ());
      argvec_free (argv);
    }
  // Null text gives a null vector, not an empty one.
  EXPECT_EQ (argvec_parse (nullptr), nullptr);
}

// Writes ARGV to a memory stream and returns the text.
std::string
written (const words &w)
{
  // open_memstream grows text as writes arrive; text and size are valid only after fclose.
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream (&text, &size);
  char **argv = make_argvec (w);
  EXPECT_EQ (argvec_write (argv, f), 0);
  fclose (f);
  argvec_free (argv);
  std::string result (text, size);
  free (text);
  return result;
}

// Writing puts one word per line. It escapes spaces, quotes, backslashes and control whitespace
// with a backslash, writes an empty word as "", and leaves non-ASCII bytes as they are. Parsing
// the text must give the words back.
TEST (Argvec, WriteAndReadBack)
{
  const struct
  {
    words argv;
    const char *text;
  } cases[] = {
    { { "a b", "", "x\"y" }, "a\\ b\n\"\"\nx\\\"y\n" },
    { { "it's", "back\\slash" }, "it\\'s\nback\\\\slash\n" },
    { { "tab\there", "new\nline", "\r\v\f" },
      "tab\\\there\nnew\\\nline\n\\\r\\\v\\\f\n" },
    { { "plain", "\xc3\xa9t\xc3\xa9" }, "plain\n\xc3\xa9t\xc3\xa9\n" },
  };
  for (const auto &c : cases)
    {
      std::string text = written (c.argv);
      EXPECT_EQ (text, c.text);
      char **back = argvec_parse (text.c_str ());
      EXPECT_EQ (to_words (back), c.argv);
      argvec_free (back);
    }
}

TEST (Argvec, WriteFailures)
{
  char **argv = make_argvec ({ "a" });
  // Both a null stream and /dev/full give 1. With no buffer, the write to /dev/full fails inside
  // argvec_write itself rather than later at fclose.
  EXPECT_EQ (argvec_write (argv, nullptr), 1);
  FILE *full = fopen ("/dev/full", "w");
  ASSERT_NE (full, nullptr);
  setvbuf (full, nullptr, _IONBF, 0);
  EXPECT_EQ (argvec_write (argv, full), 1);
  fclose (full);
  argvec_free (argv);
}

TEST (Argvec, CopyCountFree)
{
  // Each function accepts null. The copy duplicates every string, so no pointer is shared with the
  // source.
  EXPECT_EQ (argvec_copy (nullptr), nullptr);
  EXPECT_EQ (argvec_count (nullptr), 0);
  argvec_free (nullptr);
  char **argv = make_argvec ({ "x", "", "yz" });
  char **copy = argvec_copy (argv);
  ASSERT_NE (copy, argv);
  for (int i = 0; i < 3; i++)
    EXPECT_NE (copy[i], argv[i]);
  EXPECT_EQ (to_words (copy), to_words (argv));
  argvec_free (copy);
  argvec_free (argv);
}

// A scratch directory for @files, removed with everything in it.
class AtFiles : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // mkdtemp rewrites the pattern in place with the name of the new directory.
    char pattern[] = "/tmp/tav-atfile-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    dir = pattern;
  }

  void
  TearDown () override
  {
    std::filesystem::remove_all (dir);
  }

  std::string
  file (const std::string &name, const std::string &contents)
  {
    std::string path = dir + "/" + name;
    std::ofstream (path, std::ios::binary) << contents;
    return path;
  }

  // Expands W and checks that the vector the caller passed in is intact.
  words
  expand (const words &w)
  {
    char **argv = make_argvec (w);
    // The pointers are saved before expansion, so the checks after it show the caller's array and
    // strings were neither changed nor freed. The result is freed on its own only when it is a
    // different array.
    std::vector<char *> pointers (argv, argv + w.size () + 1);
    char **result = argv;
    int argc = (int) w.size ();
    argvec_expand_at_files (&argc, &result);
    EXPECT_EQ (std::vector<char *> (argv, argv + w.size () + 1), pointers);
    EXPECT_EQ (to_words (argv), w);
    words expanded = to_words (result);
    EXPECT_EQ (argc, (int) expanded.size ());
    if (result != argv)
      argvec_free (result);
    argvec_free (argv);
    return expanded;
  }

  std::string dir;
};

TEST_F (AtFiles, QuotingInsideFiles)
{
  std::string f = file ("q", "a 'b c'\n\"d\\\"e\" \\ f\n");
  EXPECT_EQ (expand ({ "prog", "x", "@" + f, "y" }),
             (words{ "prog", "x", "a", "b c", "d\"e", " f", "y" }));
}

TEST_F (AtFiles, NestedFiles)
{
  // other names third by its full path, so expansion must follow @-files found inside @-files.
  std::string other = file ("other", "-g @" + dir + "/third");
  file ("third", "-c");
  std::string first = file ("first", "-O2 @" + other);
  EXPECT_EQ (expand ({ "prog", "pre", "@" + first, "post" }),
             (words{ "prog", "pre", "-O2", "-g", "-c", "post" }));
}

// A file holding only whitespace expands to no words, which removes its argument.
TEST_F (AtFiles, EmptyFileRemovesItsArgument)
{
  std::string empty = file ("empty", "");
  std::string blank = file ("blank", " \n\t\n");
  EXPECT_EQ (expand ({ "prog", "@" + empty, "a", "@" + blank }),
             (words{ "prog", "a" }));
}

TEST_F (AtFiles, UnreadableArgumentsStay)
{
  // A missing file, a bare "@" and a path through a non-directory cannot be read. They stay word
  // for word, and no new array is made.
  const words w = { "prog", "@" + dir + "/missing", "@", "@/dev/null/x" };
  char **argv = make_argvec (w);
  char **result = argv;
  int argc = (int) w.size ();
  argvec_expand_at_files (&argc, &result);
  EXPECT_EQ (result, argv) << "nothing changed, so no copy was made";
  EXPECT_EQ (to_words (result), w);
  argvec_free (argv);
}

TEST_F (AtFiles, ProgramNameIsNeverExpanded)
{
  std::string f = file ("f", "word");
  // argv[0] is never expanded, even when it names a readable file.
  EXPECT_EQ (expand ({ "@" + f }), (words{ "@" + f }));
  EXPECT_EQ (expand ({ "@" + f, "@" + f }), (words{ "@" + f, "word" }));
}

void
exit_hook (void)
{
  fputs ("[clean-up]", stderr);
}

TEST_F (AtFiles, DirectoryIsFatal)
{
  // The cleanup hook is set inside the child, and its output must follow the error message.
  EXPECT_EXIT (
    {
      exit_cleanup_hook = exit_hook;
      expand ({ "prog", "a", "@" + dir });
    },
    ::testing::ExitedWithCode (1),
    "^prog: error: @-file refers to a directory\n\\[clean-up\\]$");
}

TEST_F (AtFiles, FileNamingItselfHitsTheLimit)
{
  std::string self = dir + "/self";
  // The file names itself, so expansion repeats until the limit stops it.
  file ("self", "x @" + self);
  EXPECT_EXIT (expand ({ "prog", "@" + self }),
               ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");
}

TEST_F (AtFiles, LimitCountsArgumentsLeftAlone)
{
  std::string missing = "@" + dir + "/missing";
  // 1999 unreadable @-arguments pass and 2000 make the process exit. Arguments that are left in
  // place still count toward the limit.
  words w (1999, missing);
  w.insert (w.begin (), "prog");
  EXPECT_EQ (expand (w), w);
  w.push_back (missing);
  EXPECT_EXIT (expand (w), ::testing::ExitedWithCode (1),
               "^prog: error: too many @-files encountered\n$");
}

TEST (JoinStrings, Concatenation)
{
  // Every join takes a list of strings ended by nullptr; a list holding only nullptr gives an
  // empty string.
  char *s = join_strings ("abc", "", "de", nullptr);
  EXPECT_STREQ (s, "abcde");
  free (s);
  s = join_strings (nullptr);
  EXPECT_STREQ (s, "");
  free (s);
  EXPECT_EQ (join_strings_length ("abc", "", "de", nullptr), 5u);
  EXPECT_EQ (join_strings_length (nullptr), 0u);

  // The buffer is filled with 'z' first, so the string checks prove that a terminator was written.
  char buffer[16];
  memset (buffer, 'z', sizeof buffer);
  EXPECT_EQ (join_strings_into (buffer, "ab", "cd", nullptr), buffer);
  EXPECT_STREQ (buffer, "abcd");
  // join_strings_into_static writes into this global buffer and returns it.
  join_strings_static_buffer = buffer;
  EXPECT_EQ (join_strings_into_static ("x", "yz", nullptr), buffer);
  EXPECT_STREQ (buffer, "xyz");
}

TEST (JoinStrings, ReplacingMayReuseTheOldString)
{
  char *s = join_strings_replacing (nullptr, "ab", nullptr);
  EXPECT_STREQ (s, "ab");
  // s is both the string to replace and two of the parts, so the old text must be read correctly
  // while the result is built.
  s = join_strings_replacing (s, s, "-", s, nullptr);
  EXPECT_STREQ (s, "ab-ab");
  s = join_strings_replacing (s, nullptr);
  EXPECT_STREQ (s, "");
  free (s);
}

} // namespace
