// Colour and hyperlink decisions under each environment, TAV_COLORS parsing
// and the colour table.  Whether standard error is a terminal is decided in a
// child process whose standard error is a pseudo-terminal or a plain file.
#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The variables that the colour and URL decisions read; the fixture unsets each one before a test
// and restores it afterwards.
const char *const color_variables[] = { "TAV_COLORS", "TERM", "COLORTERM",
                                        "TAV_URLS", "TERM_URLS" };

// Saves and restores the colour table and the environment variables that
// the decisions read, so that each test starts from the defaults.
class ColorEnvironment : public testing::Test
{
protected:
  void SetUp () override
  {
    saved_rows.clear ();
    saved_values.clear ();
    saved_set.clear ();
    // Rows are copied up to the terminating row with a null name, so TearDown can copy back the
    // defaults.
    for (color_entry *e = color_table; e->name; e++)
      saved_rows.push_back (*e);
    for (const char *name : color_variables)
      {
        const char *value = getenv (name);
        saved_values.push_back (value ? std::string (value) : std::string ());
        // Whether a variable was set is kept apart from its value, because an empty value differs
        // from an unset one; for example, an empty TAV_COLORS turns colour off in ColorizeInit.
        saved_set.push_back (value != nullptr);
        unsetenv (name);
      }
  }

  void TearDown () override
  {
    for (size_t i = 0; i < saved_rows.size (); i++)
      {
        // A start string that parsing allocated is freed before the saved row is copied back over
        // it, so the owned copy is released and the next case starts from the defaults.
        if (color_table[i].start_owned)
          free (const_cast<char *> (color_table[i].start));
        color_table[i] = saved_rows[i];
      }
    for (size_t i = 0; i < std::size (color_variables); i++)
      if (saved_set[i])
        setenv (color_variables[i], saved_values[i].c_str (), 1);
      else
        unsetenv (color_variables[i]);
  }

  // Sets NAME to VALUE, or unsets it for a null VALUE.
  static void set (const char *name, const char *value)
  {
    if (value)
      setenv (name, value, 1);
    else
      unsetenv (name);
  }

  std::vector<color_entry> saved_rows;
  std::vector<std::string> saved_values;
  std::vector<bool> saved_set;
};

// Runs BODY in a child whose standard error is a pseudo-terminal (or
// /dev/null) and returns what BODY returned.
int
with_stderr (bool terminal, const std::function<int ()> &body)
{
  // The terminal test reads the process's own stderr, so a forked child can replace its stderr
  // without touching the test runner's.
  pid_t pid = fork ();
  if (pid == 0)
    {
      int fd;
      if (terminal)
        {
          int master = posix_openpt (O_RDWR | O_NOCTTY);
          // Exit codes 100 and 101 mark a failed pseudo-terminal or redirection, distinct from the
          // 0 and 1 that the boolean checks compare against.
          if (master < 0 || grantpt (master) != 0 || unlockpt (master) != 0)
            _exit (100);
          fd = open (ptsname (master), O_RDWR | O_NOCTTY);
        }
      else
        fd = open ("/dev/null", O_WRONLY);
      if (fd < 0 || dup2 (fd, STDERR_FILENO) < 0)
        _exit (101);
      // The body's value travels back as the exit status, so only its low eight bits reach the
      // parent.
      _exit (body ());
    }
  int status = 0;
  waitpid (pid, &status, 0);
  // A child that does not exit normally, for example one killed by a signal, yields -1, which
  // matches none of the expected values.
  return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

TEST_F (ColorEnvironment, StartAndStopSequences)
{
  // error and invalid share bold red; with a length, only that many characters of the name are
  // matched, so "fixit-insert" with 12 finds its row and "fixit" with 5 matches no row.
  EXPECT_STREQ (color_start_for (true, "error"), "\033[01;31m\033[K");
  EXPECT_STREQ (color_start_for (true, "invalid"), "\033[01;31m\033[K");
  EXPECT_STREQ (color_start_for (true, "fixit-insert", 12), "\033[32m\033[K");
  EXPECT_STREQ (color_start_for (true, "fixit", 5), "");
  EXPECT_STREQ (color_start_for (true, "nonesuch"), "");
  EXPECT_STREQ (color_start_for (false, "error"), "");
  EXPECT_STREQ (color_stop_for (true), "\033[m\033[K");
  EXPECT_STREQ (color_stop_for (false), "");
  int rows = 0;
  while (color_table[rows].name)
    rows++;
  EXPECT_EQ (rows, 19);
}

// Entries are separated by ":", a bare name keeps its default, an unknown name is skipped,
// "error=" sets an empty sequence and the last entry wins; a bad value or a bad entry stops
// parsing but still returns true, while an empty setting returns false.
TEST_F (ColorEnvironment, ColorOverrides)
{
  struct
  {
    const char *setting;
    bool result;
    const char *error;
    const char *warning;
    const char *note;
  } cases[] = {
    { "error=01;33:note=00", true, "\033[01;33m\033[K", "\033[01;35m\033[K",
      "\033[00m\033[K" },
    { "error:warning=35", true, "\033[01;31m\033[K", "\033[35m\033[K",
      "\033[01;36m\033[K" },
    { "error=1x", true, "\033[01;31m\033[K", "\033[01;35m\033[K",
      "\033[01;36m\033[K" },
    // Entries before a fault stay applied.
    { "note=4:error=1x:warning=2", true, "\033[01;31m\033[K",
      "\033[01;35m\033[K", "\033[4m\033[K" },
    { "note=1=2:error=3", true, "\033[01;31m\033[K", "\033[01;35m\033[K",
      "\033[01;36m\033[K" },
    { "=1:error=3", true, "\033[01;31m\033[K", "\033[01;35m\033[K",
      "\033[01;36m\033[K" },
    { "bogus=1:error=", true, "\033[m\033[K", "\033[01;35m\033[K",
      "\033[01;36m\033[K" },
    { "error=1:error=2", true, "\033[2m\033[K", "\033[01;35m\033[K",
      "\033[01;36m\033[K" },
    { "", false, "\033[01;31m\033[K", "\033[01;35m\033[K",
      "\033[01;36m\033[K" },
  };
  for (auto &k : cases)
    {
      SCOPED_TRACE (k.setting);
      // TearDown followed by SetUp between cases frees any owned strings and restores the
      // defaults, so each case parses from a clean table.
      TearDown ();
      SetUp ();
      setenv ("TAV_COLORS", k.setting, 1);
      EXPECT_EQ (parse_color_overrides (), k.result);
      EXPECT_STREQ (color_start_for (true, "error"), k.error);
      EXPECT_STREQ (color_start_for (true, "warning"), k.warning);
      EXPECT_STREQ (color_start_for (true, "note"), k.note);
    }
  unsetenv ("TAV_COLORS");
  // With TAV_COLORS unset, there is nothing to parse and the result is true.
  EXPECT_TRUE (parse_color_overrides ());
}

TEST_F (ColorEnvironment, ColorizeInit)
{
  struct
  {
    int mode;
    const char *term;
    const char *colors;
    bool terminal;
    bool result;
  } cases[] = {
    { COLOR_NEVER, "xterm", nullptr, true, false },
    { COLOR_ALWAYS, nullptr, nullptr, false, true },
    { COLOR_ALWAYS, "xterm", "", true, false },
    { COLOR_AUTO, "xterm", nullptr, true, true },
    { COLOR_AUTO, "xterm", "", true, false },
    { COLOR_AUTO, "xterm", nullptr, false, false },
    { COLOR_AUTO, "dumb", nullptr, true, false },
    { COLOR_AUTO, nullptr, nullptr, true, false },
  };
  for (auto &k : cases)
    {
      SCOPED_TRACE (testing::Message () << k.mode << " " << (k.term ? k.term : "-")
                                        << " " << k.terminal);
      set ("TERM", k.term);
      set ("TAV_COLORS", k.colors);
      // The result is passed back as the child's exit status and compared as 0 or 1.
      EXPECT_EQ (with_stderr (k.terminal, [&] { return colorize_init (k.mode); }),
                 k.result);
    }
}

TEST_F (ColorEnvironment, UrlFormatFromEnvironment)
{
  struct
  {
    const char *tav_urls;
    const char *term_urls;
    int format;
  } cases[] = {
    { nullptr, nullptr, URL_FORMAT_BEL }, { "", nullptr, URL_FORMAT_NONE },
    { "no", nullptr, URL_FORMAT_NONE },   { "st", nullptr, URL_FORMAT_ST },
    { "bel", nullptr, URL_FORMAT_BEL },   { "yes", nullptr, URL_FORMAT_BEL },
    { nullptr, "st", URL_FORMAT_ST },     { nullptr, "no", URL_FORMAT_NONE },
    { "no", "st", URL_FORMAT_NONE },      { "st", "no", URL_FORMAT_ST },
  };
  for (auto &k : cases)
    {
      set ("TAV_URLS", k.tav_urls);
      set ("TERM_URLS", k.term_urls);
      EXPECT_EQ (url_format_from_environment (), k.format)
          << (k.tav_urls ? k.tav_urls : "-") << " "
          << (k.term_urls ? k.term_urls : "-");
    }
}

TEST_F (ColorEnvironment, DetermineUrlFormat)
{
  struct
  {
    int mode;
    const char *term;
    const char *colorterm;
    const char *tav_urls;
    const char *term_urls;
    bool terminal;
    int format;
  } cases[] = {
    { COLOR_NEVER, "xterm-256color", nullptr, "st", nullptr, true,
      URL_FORMAT_NONE },
    { COLOR_ALWAYS, nullptr, nullptr, nullptr, nullptr, false,
      URL_FORMAT_BEL },
    { COLOR_ALWAYS, nullptr, nullptr, "st", nullptr, false, URL_FORMAT_ST },
    { COLOR_AUTO, "xterm", nullptr, nullptr, nullptr, true, URL_FORMAT_NONE },
    { COLOR_AUTO, "linux", nullptr, nullptr, nullptr, true, URL_FORMAT_NONE },
    { COLOR_AUTO, "xterm", nullptr, "st", nullptr, true, URL_FORMAT_ST },
    { COLOR_AUTO, "xterm", nullptr, nullptr, "st", true, URL_FORMAT_ST },
    { COLOR_AUTO, "xterm", "truecolor", nullptr, nullptr, true,
      URL_FORMAT_BEL },
    { COLOR_AUTO, "xterm", "gnome-terminal", "st", nullptr, true,
      URL_FORMAT_NONE },
    { COLOR_AUTO, "xterm", "xfce4-terminal", nullptr, nullptr, true,
      URL_FORMAT_NONE },
    { COLOR_AUTO, "xterm-256color", nullptr, nullptr, nullptr, true,
      URL_FORMAT_BEL },
    { COLOR_AUTO, "xterm-256color", nullptr, "no", "st", true,
      URL_FORMAT_NONE },
    { COLOR_AUTO, "xterm-256color", nullptr, nullptr, nullptr, false,
      URL_FORMAT_NONE },
    { COLOR_AUTO, "dumb", nullptr, "st", nullptr, true, URL_FORMAT_NONE },
    { COLOR_AUTO, nullptr, nullptr, "st", nullptr, true, URL_FORMAT_NONE },
  };
  for (auto &k : cases)
    {
      SCOPED_TRACE (testing::Message ()
                    << k.mode << " " << (k.term ? k.term : "-") << " "
                    << (k.colorterm ? k.colorterm : "-") << " "
                    << (k.tav_urls ? k.tav_urls : "-") << " "
                    << (k.term_urls ? k.term_urls : "-") << " " << k.terminal);
      set ("TERM", k.term);
      set ("COLORTERM", k.colorterm);
      set ("TAV_URLS", k.tav_urls);
      set ("TERM_URLS", k.term_urls);
      EXPECT_EQ (with_stderr (k.terminal,
                              [&] { return determine_url_format (k.mode); }),
                 k.format);
    }
}

TEST (ColorDeathTest, UnknownModes)
{
  // Modes outside the known ones end the process with an internal error naming the function; the
  // pattern is anchored to the start of the output.
  EXPECT_DEATH (colorize_init (3),
                "^internal compiler error: in colorize_init, at "
                "diagnostic-color:244\n");
  EXPECT_DEATH (determine_url_format (-1),
                "^internal compiler error: in determine_url_format, at "
                "diagnostic-color:351\n");
}

} // namespace
