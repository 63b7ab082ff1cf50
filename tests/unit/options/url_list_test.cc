// The generator refuses a list of documentation pages that names no row,
// names a row twice or gives a row both a D and a Fortran page.
#include "generator-run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the generator on the real definitions and the page list TEXT; returns
// its exit status and puts its messages in *MESSAGES.
int
generate_with_urls (const std::string &text, std::string *messages)
{
  return run_generator (nullptr, &text, messages);
}

TEST (UrlList, RefusesBrokenLists)
{
  struct row { const char *text, *message; };
  const row rows[] = {
    { "url \"-Wnosuch\" \"tav/Warning-Options.html#index-Wnosuch\"\n",
      "-Wnosuch is no row" },
    { "url \"-O\" \"a.html\"\nurl \"-O\" \"b.html\"\n", "-O listed twice" },
    { "url \"-B\" d=\"a.html\" f=\"b.html\"\n",
      "-B has both a D and a Fortran page" },
    { "url \"-B\" \"a.html\" \"b.html\"\n", "two default pages" },
    { "page \"-B\" \"a.html\"\n", "expected url OPTION SUFFIX" },
  };
  for (const row &r : rows)
    {
      std::string messages;
      EXPECT_NE (generate_with_urls (r.text, &messages), 0) << r.message;
      EXPECT_NE (messages.find (r.message), std::string::npos)
        << r.message << "\n" << messages;
    }
  std::string messages;
  EXPECT_EQ (generate_with_urls ("# none\nurl \"-O\" \"a.html\"\n", &messages), 0)
    << messages;
}

}  // namespace
