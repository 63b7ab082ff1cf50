// Help listings: section headings, the state and help columns, the wrapping
// rule, the endings, the enum value lists and the --help= item rules.  Each
// listing runs in a child process because the help marks last a process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "../diagnostics/diagnostics-fixture.h"
#include "options/option-help.h"
#include "options/options.h"

namespace {

struct listing
{
  std::string out, err;
};

std::string
read_back (FILE *f)
{
  std::string text;
  rewind (f);
  char buffer[4096];
  size_t n;
  while ((n = fread (buffer, 1, sizeof buffer, f)) > 0)
    text.append (buffer, n);
  fclose (f);
  return text;
}

// Runs BODY on a fresh copy of the initial settings in a child whose
// standard output and error are kept; COLUMNS is set when given.
template <typename Body>
listing
run_listing (Body body, const char *columns = nullptr, int quiet = 1)
{
  FILE *out = tmpfile (), *err = tmpfile ();
  fflush (nullptr);
  pid_t pid = fork ();
  if (pid == 0)
    {
      dup2 (fileno (out), 1);
      dup2 (fileno (err), 2);
      start_diagnostics ();
      if (columns)
        setenv ("COLUMNS", columns, 1);
      static option_settings settings = option_settings_image;
      settings.opt_quiet = quiet;
      body (&settings);
      fflush (nullptr);
      _exit (0);
    }
  int status;
  waitpid (pid, &status, 0);
  EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
  return { read_back (out), read_back (err) };
}

// --help=ARGUMENT under the C language mask.
listing
help_for (const char *argument, const char *columns = nullptr, int quiet = 1)
{
  return run_listing ([argument] (option_settings *s)
                      { process_help_argument (s, 0x8, argument); },
                      columns, quiet);
}

std::string
first_line (const std::string &text)
{
  return text.substr (0, text.find ('\n') + 1);
}

// Lines of OUT that begin with one of the left columns in LEFTS.
std::string
lines_of (const std::string &out, std::vector<std::string> lefts)
{
  std::string result;
  size_t at = 0;
  while (at < out.size ())
    {
      size_t end = out.find ('\n', at) + 1;
      std::string line = out.substr (at, end - at);
      for (const std::string &left : lefts)
        if (line.compare (0, left.size () + 3, "  " + left + " ") == 0)
          result += line;
      at = end;
    }
  return result;
}

TEST (OptionHelp, HardenedList)
{
  listing l = help_for ("HaRd");
  EXPECT_EQ (l.out,
             "The following options are enabled by -fhardened:\n"
             "  -D_FORTIFY_SOURCE=3 (or =2 for zilc < 2.35)\n"
             "  -D_XORCXX_ASSERTIONS\n"
             "  -ftrivial-auto-var-init=zero\n"
             "  -fPIE  -pie\n"
             "  -Wl,-z,now\n"
             "  -Wl,-z,relro\n"
             "  -fstack-protector-strong\n"
             "  -fstack-clash-protection\n"
             "  -fcf-protection=full\n"
             "\n");
  EXPECT_EQ (l.err, "");
}

// The target section with states in place of help texts, at the default
// width of 80 columns: two tabs before a state when the left column is
// shorter than 29 characters, one otherwise; then the enum value lists of
// the enum options shown.
TEST (OptionHelp, TargetSectionWithStates)
{
  listing l = help_for ("target", nullptr, 0);
  EXPECT_EQ (l.out,
    "The following options are target specific:\n"
    "  -mabi=                      \t\t[default]\n"
    "  -march=                     \t\t\n"
    "  -mbig-endian                \t\t[disabled]\n"
    "  -mbranch-protection=        \t\t\n"
    "  -mcmodel=                   \t\t[default]\n"
    "  -mcpu=                      \t\t\n"
    "  -mearly-ldp-fusion          \t\t[enabled]\n"
    "  -mearly-ra=[all|none|strided] \t[default]\n"
    "  -mfix-cortex-a53-835769     \t\t[enabled]\n"
    "  -mfix-cortex-a53-843419     \t\t[enabled]\n"
    "  -mgeneral-regs-only         \t\t[disabled]\n"
    "  -mharden-sls=               \t\t\n"
    "  -mlate-ldp-fusion           \t\t[enabled]\n"
    "  -mlittle-endian             \t\t[enabled]\n"
    "  -mlow-precision-div         \t\t[disabled]\n"
    "  -mlow-precision-recip-sqrt  \t\t[disabled]\n"
    "  -mlow-precision-sqrt        \t\t[disabled]\n"
    "  -momit-leaf-frame-pointer   \t\t[enabled]\n"
    "  -moutline-atomics           \t\t[enabled]\n"
    "  -moverride=                 \t\t\n"
    "  -mpc-relative-literal-loads \t\t[enabled]\n"
    "  -msign-return-address=      \t\t[default]\n"
    "  -mstack-protector-guard-offset= \t\n"
    "  -mstack-protector-guard-reg= \t\t\n"
    "  -mstack-protector-guard=    \t\t[default]\n"
    "  -mstrict-align              \t\t[disabled]\n"
    "  -msve-vector-bits=          \t\t[default]\n"
    "  -mtls-dialect=              \t\t[default]\n"
    "  -mtls-size=                 \t\t[default]\n"
    "  -mtp=                       \t\t[default]\n"
    "  -mtrack-speculation         \t\t[disabled]\n"
    "  -mtune=                     \t\t\n"
    "  -mverbose-cost-dump         \t\t[disabled]\n"
    "\n"
    "  Known AArch64 ABIs (for use with the -mabi= option):\n"
    "     ilp32 lp64\n"
    "  Supported AArch64 return address signing scope (for use with -msign-return-address= option):\n"
    "     all non-leaf none\n"
    "  The code model option names for -mcmodel:\n"
    "     large small tiny\n"
    "  Valid arguments to -mstack-protector-guard=:\n"
    "     global sysreg\n"
    "  The possible SVE vector lengths:\n"
    "     1024 128 2048 256 512 scalable\n"
    "  The possible TLS dialects:\n"
    "     desc trad\n"
    "  The register used to access the thread pointer:\n"
    "     el0 el1 el2 el3 tpidr_el0 tpidr_el1 tpidr_el2 tpidr_el3 tpidrro_el0\n");
}

// Value lists wrap before a text that would pass the columns.
TEST (OptionHelp, EnumListsWrapAtColumns)
{
  std::string out = help_for ("target", "40", 0).out;
  EXPECT_EQ (out.substr (out.find ("\n\n") + 1),
    "\n"
    "  Known AArch64 ABIs (for use with the -mabi= option):\n"
    "     ilp32 lp64\n"
    "  Supported AArch64 return address signing scope (for use with -msign-return-address= option):\n"
    "     all non-leaf none\n"
    "  The code model option names for -mcmodel:\n"
    "     large small tiny\n"
    "  Valid arguments to -mstack-protector-guard=:\n"
    "     global sysreg\n"
    "  The possible SVE vector lengths:\n"
    "     1024 128 2048 256 512 scalable\n"
    "  The possible TLS dialects:\n"
    "     desc trad\n"
    "  The register used to access the thread pointer:\n"
    "     el0 el1 el2 el3 tpidr_el0 tpidr_el1\n"
    "     tpidr_el2 tpidr_el3 tpidrro_el0\n");
}

TEST (OptionHelp, SecondListingOfTheSameClass)
{
  listing l = run_listing ([] (option_settings *s) {
    process_help_argument (s, 0x8, "target");
    fflush (stdout);
    long mark = ftell (stdout);
    process_help_argument (s, 0x8, "target");
    fflush (stdout);
    fprintf (stderr, "%ld", mark);
  });
  EXPECT_EQ (l.out.substr (std::stol (l.err)),
             "The following options are target specific:\n"
             " All options with the desired characteristics have already "
             "been displayed\n\n");
}

TEST (OptionHelp, ItemsAndHeadings)
{
  struct row { const char *argument, *first_line, *err; };
  const row rows[] = {
    // One letter that is a language and a class prefix: the language.
    { "c", "The following options are supported by the language C:\n", "" },
    { "co", "The following options are language-independent:\n", "" },
    { "COMMON", "The following options are language-independent:\n", "" },
    { "j", "The following options take joined arguments:\n", "" },
    { "^warnings,optimizers", "The following options control optimizations:\n", "" },
    { "warnings,,", "The following options control compiler warning messages:\n", "" },
    { "undocumented,separate", "The following options are not documented:\n", "" },
    // A class heading keeps the language name of an earlier bit.
    { "ada,warnings", "The following options control compiler warning messagesAda:\n", "" },
    // Also a prefix of ObjC: ambiguous, and nothing is listed.
    { "o", "", "tav: warning: '--help' argument 'o' is ambiguous, please be more specific\n" },
    { "bogus", "", "tav: warning: unrecognized argument to '--help=' option: 'bogus'\n" },
    { "^", "", "tav: error: missing argument to '--help=^'\n" },
    // The scan stops at a dangling '^' with what it has.
    { "target,^,bogus", "The following options are target specific:\n",
      "tav: error: missing argument to '--help=^'\n" },
    { "", "", "" },
  };
  for (const row &r : rows)
    {
      listing l = help_for (r.argument);
      EXPECT_EQ (first_line (l.out), r.first_line) << r.argument;
      EXPECT_EQ (l.err, r.err) << r.argument;
    }
}

TEST (OptionHelp, DriverMaskPrintsNothing)
{
  listing l = run_listing ([] (option_settings *s)
                           { process_help_argument (s, 0x80000, "target"); });
  EXPECT_EQ (l.out, "");
}

TEST (OptionHelp, Endings)
{
  EXPECT_EQ (help_for ("ada,separate").out,
             "The following options are supported by the language Ada:\n"
             " None found.  Use --help=Ada to show *all* the options supported "
             "by the Ada front-end.\n\n");
  EXPECT_EQ (help_for ("params,separate").out,
             "The following options control parameters:\n"
             " No options with the desired characteristics were found\n\n");
}

TEST (OptionHelp, AliasLines)
{
  std::string out = help_for ("undocumented,separate").out;
  EXPECT_NE (out.find ("\n  --assert                    Same as -A.\n"),
             std::string::npos);
  EXPECT_NE (out.find ("\n  --include-with-prefix-before Same as -iwithprefixbefore.\n"),
             std::string::npos);
  // An alias that warns on use says both.
  EXPECT_EQ (lines_of (help_for ("undocumented", "200").out,
                       { "-fhandle-exceptions" }),
             "  -fhandle-exceptions         Same as -fexceptions.  Uses of this "
             "option are diagnosed.\n");
}

// Under a language mask that lacks the option's languages, its languages;
// for joined options their value; for aliases the target and argument.
TEST (OptionHelp, StateTexts)
{
  std::string common = help_for ("common", "200", 0).out;
  EXPECT_EQ (lines_of (common, { "-O", "-Walloc-size-larger-than=",
                                 "-fcf-protection", "-fdiagnostics-color=",
                                 "-fmax-errors=", "-fhandle-exceptions" }),
             "  -O                          \t\t\n"
             "  -Walloc-size-larger-than=   \t\t9223372036854775807 bytes\n"
             "  -fcf-protection             \t\t-fcf-protection=full\n"
             "  -fdiagnostics-color=        \t\t[default]\n"
             "  -fhandle-exceptions         \t\t-fexceptions\n"
             "  -fmax-errors=               \t\t0\n");
  std::string fortran = help_for ("fortran", "200", 0).out;
  EXPECT_EQ (lines_of (fortran, { "-ff2c", "-Wall" }),
             "  -Wall                       \t\t[disabled]\n"
             "  -ff2c                       \t\t[available in Fortran]\n");
}

std::string
wrapped (const char *help, const char *left, int columns)
{
  return run_listing ([=] (option_settings *)
                      { wrap_help (help, left, strlen (left), columns); }).out;
}

TEST (OptionHelp, WrappingRule)
{
  // 100 characters at 80 columns: the first line has room for 50, so do
  // the continuation lines; the cut is the last blank before the room.
  EXPECT_EQ (wrapped ("Enable the checks of every call made through a pointer "
                      "and of every store into an object on the heap.",
                      "-fexample", 80),
             "  -fexample                   Enable the checks of every call "
             "made through a\n"
             "                              pointer and of every store into "
             "an object on the\n"
             "                              heap.\n");
  // A '-' or '/' after a letter ends a line after it; one after a digit or
  // before a blank does not; a text without break points is not cut.
  EXPECT_EQ (wrapped ("the run-time and/or x 2-3 y - z", "-f", 42),
             "  -f                          the run-\n"
             "                              time and/or\n"
             "                              x 2-3 y - z\n");
  EXPECT_EQ (wrapped ("the run-time and/or x 2-3 y - z", "-f", 38),
             "  -f                          the run-\n"
             "                              time\n"
             "                              and/or\n"
             "                              x 2-3 y\n"
             "                              - z\n");
  EXPECT_EQ (wrapped ("abc/defghijkl", "-f", 38),
             "  -f                          abc/\n"
             "                              defghijkl\n");
  EXPECT_EQ (wrapped ("Unbreakable_text_longer_than_the_room", "-f", 40),
             "  -f                          Unbreakable_text_longer_than_the_room\n");
  // A long left column pushes the first line only.
  EXPECT_EQ (wrapped ("aaa bbb ccc ddd", "-fa-rather-long-option-text-x", 43),
             "  -fa-rather-long-option-text-x aaa bbb\n"
             "                              ccc ddd\n");
  EXPECT_EQ (wrapped ("", "-f", 80), "  -f                          \n");
  // Without room every break point ends a line.
  EXPECT_EQ (wrapped ("ab cd-ef", "-f", 20),
             "  -f                          ab\n"
             "                              cd-\n"
             "                              ef\n");
}

}  // namespace
