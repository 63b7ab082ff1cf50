// Comparing the outputs of two crash attempts: a leading lower-case hex
// address followed by a blank is ignored at the start of a line only.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct compare_case
{
  const char *a;
  const char *b;
  bool equal;
};

const compare_case compare_cases[] = {
  { "same\n", "same\n", true },
  { "one\n", "two\n", false },
  { "line\n", "line\nmore\n", false },
  { "line\nmore\n", "line\n", false },
  { "", "", true },
  { "0x1234abcd at frame\n", "0xdeadbeef at frame\n", true },
  { "0x1234 a\n", "0x1234 b\n", false },
  { "0x12AB at frame\n", "0x34CD at frame\n", false },
  { "0x12ab\n", "0x34cd\n", false },
  { "x 0x12 y\n", "x 0x34 y\n", false },
  { "0x\n", "0x\n", true },
};

std::string
write_file (const std::string &dir, const char *name, const char *text)
{
  std::string path = dir + "/" + name;
  FILE *f = fopen (path.c_str (), "wb");
  if (!f)
    return "";
  fputs (text, f);
  fclose (f);
  return path;
}

TEST (CrashRepro, OutputsCompareWithoutLeadingAddresses)
{
  char dir[] = "/tmp/crash-repro-XXXXXX";
  ASSERT_NE (mkdtemp (dir), nullptr);
  for (const compare_case &c : compare_cases)
    {
      std::string a = write_file (dir, "a", c.a);
      std::string b = write_file (dir, "b", c.b);
      ASSERT_FALSE (a.empty () || b.empty ());
      EXPECT_EQ (repro_outputs_equal (a.c_str (), b.c_str ()), c.equal)
          << "'" << c.a << "' against '" << c.b << "'";
      unlink (a.c_str ());
      unlink (b.c_str ());
    }
  EXPECT_FALSE (repro_outputs_equal ((std::string (dir) + "/missing").c_str (),
                                     (std::string (dir) + "/missing").c_str ()));
  rmdir (dir);
}

TEST (CrashRepro, AddressInsideALongLineIsCompared)
{
  char dir[] = "/tmp/crash-repro-XXXXXX";
  ASSERT_NE (mkdtemp (dir), nullptr);
  /* The second 255-byte piece of the line begins with an address; it does
     not start a line, so the addresses must match.  */
  std::string head (255, 'x');
  std::string a = write_file (dir, "a", (head + "0x12 tail\n").c_str ());
  std::string b = write_file (dir, "b", (head + "0x34 tail\n").c_str ());
  EXPECT_FALSE (repro_outputs_equal (a.c_str (), b.c_str ()));
  unlink (a.c_str ());
  unlink (b.c_str ());
  rmdir (dir);
}

} // namespace
