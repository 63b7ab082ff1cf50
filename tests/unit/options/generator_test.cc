// The table generator refuses definitions that break a count or a rule the
// decoder relies on: each case changes one record of the real definitions
// and expects the generator to fail naming the problem.
#include "generator-run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the generator on TEXT; returns its exit status and its messages.
int
generate (const std::string &text, std::string *messages)
{
  return run_generator (&text, nullptr, messages);
}

// TEXT with the first occurrence of FROM replaced by TO.
std::string
replaced (std::string text, const std::string &from, const std::string &to)
{
  size_t at = text.find (from);
  EXPECT_NE (at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace (at, from.size (), to);
  return text;
}

TEST (Generator, AcceptsTheDefinitions)
{
  std::string messages;
  EXPECT_EQ (generate (read_file (options_dir + "/options.def"), &messages), 0)
    << messages;
}

TEST (Generator, RefusesBrokenDefinitions)
{
  struct case_row { const char *from; const char *to; const char *message; };
  const case_row cases[] = {
    { "option \"-Wall\" ", "# option \"-Wall\" ", "2161 option rows, expected 2162" },
    { "option \"-###\" class=driver ", "option \"-###\" ", "245 driver rows" },
    { "option \"-Qy\" ", "option \"-Q\" ", "out of byte order or repeated" },
    { "value 12 \"auto\" 2\n", "", "241 enum values" },
    { "value 12 \"always\" 1\nvalue 12 \"auto\" 2", "value 12 \"auto\" 2\nvalue 12 \"always\" 1",
      "values of enum 12 are not in byte order" },
    { "alias=\"-Wall\"", "alias=\"--pedantic\"", "targets the alias --pedantic" },
    { "alias=\"-Wall\"", "alias=\"-Wnosuch\"", "which is no row" },
    // A positive-only alias whose "no-" form would reach the decoder.
    { "attr=no_negative alias=\"-fcf-protection=\"", "alias=\"-fcf-protection=\"",
      "-fcf-protection has only a positive alias argument" },
    // An alias of an option without a "no-" form.
    { "option \"-fhelp\" class=driver,common,undocumented,not_recorded attr=no_negative",
      "option \"-fhelp\" class=driver,common,undocumented,not_recorded",
      "-fhelp can pass a \"no-\" form to --help" },
    { "option \"-fdiagnostics-color=\" class=driver,common,not_recorded arg=joined attr=no_negative",
      "option \"-fdiagnostics-color=\" class=driver,common,not_recorded arg=joined",
      "-fdiagnostics-color= is a plain enum option and must carry no_negative" },
    { "ring=\"-Qn\"", "ring=\"-pipe\"", "-Qn: its negation ring does not come back" },
    { "prefix \"--no-\"", "# prefix \"--no-\"", "17 prefix rules" },
    { "attr=lower_case,no_negative", "attr=no_negative", "4 rows with lower_case, expected 5" },
    { " help=\"Turn on the commonly useful set of warnings.\"", "", "-Wall is documented but has no help text" },
    { "option \"-Wall\" ", "option \"-Wall\" alias=ignored alias_pos=\"x\" ",
      "-Wall is ignored and must carry no alias argument" },
  };
  const std::string definitions = read_file (options_dir + "/options.def");
  for (const case_row &c : cases)
    {
      std::string messages;
      int status = generate (replaced (definitions, c.from, c.to), &messages);
      EXPECT_NE (status, 0) << c.message;
      EXPECT_NE (messages.find (c.message), std::string::npos)
        << c.message << "\n" << messages;
    }
}

}  // namespace
