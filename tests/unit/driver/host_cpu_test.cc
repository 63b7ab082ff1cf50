// Host processor detection from processor descriptions read through
// TAV_CPUINFO: the fixtures under data/ and small descriptions written on
// the spot for the layouts that must give nothing.
#include "driver/driver.h"

#include "../diagnostics/diagnostics-fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// "(none)" stands for a null result.
std::string
detect (const char *mode)
{
  // host_detect_local_cpu reads only its first argument, so a one-element array carries the mode;
  // ModeArgument below checks that later elements are not used.
  const char *argv[] = { mode };
  const char *result = host_detect_local_cpu (1, argv);
  if (!result)
    return "(none)";
  // The text is copied into a std::string before the returned heap string is released with free.
  std::string text = result;
  free ((void *) result);
  return text;
}

// Each case points TAV_CPUINFO at one file; TearDown clears the variable and any temporary file,
// so a failed check in one test leaves nothing behind for the next.
class HostCpu : public ::testing::Test
{
protected:
  // Path of the file written by use_text, empty when none is pending; TearDown and the Layouts
  // loop remove it.
  std::string temporary;

  void TearDown () override
  {
    unsetenv ("TAV_CPUINFO");
    if (!temporary.empty ())
      unlink (temporary.c_str ());
  }

  void use_fixture (const char *name)
  {
    // The path is built from TAV_TEST_SOURCE_DIR, so fixtures are found whatever the working
    // directory. A name with no file behind it is passed on all the same, and the no-such-file row
    // relies on that.
    std::string path = std::string (TAV_TEST_SOURCE_DIR) + "/data/" + name;
    // The third argument 1 overwrites the value left by the previous case in the same loop.
    setenv ("TAV_CPUINFO", path.c_str (), 1);
  }

  void use_text (const char *text)
  {
    // mkstemp replaces the six X characters in place, so the template must be a writable array; it
    // also creates and opens the file under that unique name.
    char name[] = "/tmp/tav-cpuinfo-XXXXXX";
    int fd = mkstemp (name);
    ASSERT_GE (fd, 0);
    // The name is recorded before anything is written, so TearDown removes the file even if a
    // later check fails.
    temporary = name;
    // fclose flushes the text and closes both the stream and the descriptor, so the file is
    // complete before the detector opens it.
    FILE *file = fdopen (fd, "w");
    fputs (text, file);
    fclose (file);
    setenv ("TAV_CPUINFO", name, 1);
  }
};

struct fixture_case
{
  const char *file;
  const char *cpu;
  const char *arch;
  const char *tune;
};

TEST_F (HostCpu, Fixtures)
{
  // Each row gives the expected -mcpu=, -march= and -mtune= texts, with "(none)" where detection
  // yields null; the last row names a file that does not exist, and every mode then yields null.
  const fixture_case cases[] = {
    // The profile extension cannot be detected; it comes from the
    // processor's flags and is never printed as removed.
    { "single-neoverse-n1.cpuinfo", "-mcpu=neoverse-n1+crc+crypto+ssbs",
      "-march=armv8.2-a+dotprod+crc+crypto+fp16+rcpc+ssbs",
      "-mtune=neoverse-n1" },
    // The little cores come first; the pair is found either way round,
    // while -march= takes the first part alone.
    { "big-little-a57-a53.cpuinfo", "-mcpu=cortex-a57.cortex-a53+crc+crypto",
      "-march=armv8-a+crc+crypto", "-mtune=cortex-a57.cortex-a53" },
    { "unknown-part.cpuinfo",
      "-mcpu=generic-armv8-a+lse+dotprod+rdma+crc+crypto+fp16+rcpc+ssbs",
      "-march=armv8-a+lse+dotprod+rdma+crc+crypto+fp16+rcpc+ssbs", "(none)" },
    { "no-features.cpuinfo", "(none)", "(none)", "-mtune=neoverse-n1" },
    { "no-such-file.cpuinfo", "(none)", "(none)", "(none)" },
  };
  // The same TAV_CPUINFO setting serves all three calls of a row.
  for (const fixture_case &c : cases)
    {
      use_fixture (c.file);
      EXPECT_EQ (detect ("cpu"), c.cpu) << c.file;
      EXPECT_EQ (detect ("arch"), c.arch) << c.file;
      EXPECT_EQ (detect ("tune"), c.tune) << c.file;
    }
}

struct text_case
{
  const char *what;
  const char *text;
  const char *cpu;
  const char *tune;
};

TEST_F (HostCpu, Layouts)
{
  // Each row is a short description that must be refused or that shows one parsing rule; only
  // -mcpu= and -mtune= are compared.
  const text_case cases[] = {
    { "two makers",
      "CPU implementer : 0x41\nCPU implementer : 0x43\nCPU variant : 0x0\n"
      "CPU part : 0xd03\nFeatures : fp asimd\n",
      "(none)", "(none)" },
    { "three parts",
      "CPU implementer : 0x41\nCPU variant : 0x0\nCPU part : 0xd03\n"
      "CPU part : 0xd07\nCPU part : 0xd08\nFeatures : fp asimd\n",
      "(none)", "(none)" },
    { "one part, two variants",
      "CPU implementer : 0x41\nCPU variant : 0x0\nCPU variant : 0x1\n"
      "CPU part : 0xd03\nFeatures : fp asimd\n",
      "(none)", "(none)" },
    { "no variant",
      "CPU implementer : 0x41\nCPU part : 0xd03\nFeatures : fp asimd\n",
      "(none)", "(none)" },
    { "no part",
      "CPU implementer : 0x41\nCPU variant : 0x0\nFeatures : fp asimd\n",
      "(none)", "(none)" },
    { "no implementer",
      "CPU variant : 0x0\nCPU part : 0xd03\nFeatures : fp asimd\n", "(none)",
      "(none)" },
    { "maker 255",
      "CPU implementer : 0xff\nCPU variant : 0x0\nCPU part : 0xd03\n"
      "Features : fp asimd\n",
      "(none)", "(none)" },
    { "unreadable maker before any maker is ignored",
      "CPU implementer : ?\nCPU implementer : 0x41\nCPU variant : 0x0\n"
      "CPU part : 0xd03\nFeatures : fp asimd crc32\n",
      "-mcpu=cortex-a53+crc", "-mtune=cortex-a53" },
    { "unreadable maker after a maker fails",
      "CPU implementer : 0x41\nCPU implementer : ?\nCPU variant : 0x0\n"
      "CPU part : 0xd03\nFeatures : fp asimd crc32\n",
      "(none)", "(none)" },
    { "big cores first",
      "CPU implementer : 0x41\nCPU variant : 0x1\nCPU part : 0xd07\n"
      "CPU variant : 0x0\nCPU part : 0xd03\nFeatures : fp asimd crc32\n",
      "-mcpu=cortex-a57.cortex-a53+crc", "-mtune=cortex-a57.cortex-a53" },
    { "unknown big.LITTLE pair",
      "CPU implementer : 0x41\nCPU variant : 0x0\nCPU part : 0xd03\n"
      "CPU part : 0xd0c\nFeatures : fp asimd crc32\n",
      "-mcpu=generic-armv8-a+crc", "(none)" },
    // A tab belongs to the word before it, so neither word is known.
    { "tab in features",
      "CPU implementer : 0x41\nCPU variant : 0x3\nCPU part : 0xd0c\n"
      "Features : fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics fphp "
      "asimdhp cpuid asimdrdm lrcpc dcpop asimddp\tssbs\n",
      "-mcpu=neoverse-n1+crc+crypto+nodotprod", "-mtune=neoverse-n1" },
    // Only the first Features line counts.
    { "second features line",
      "CPU implementer : 0x41\nCPU variant : 0x0\nCPU part : 0xd03\n"
      "Features : fp asimd\nFeatures : fp asimd crc32 aes pmull sha1 sha2\n",
      "-mcpu=cortex-a53+nocrc", "-mtune=cortex-a53" },
    // A variant of its own picks the row before the catch-all one.
    { "variant picks the processor",
      "CPU implementer : 0x43\nCPU variant : 0x0\nCPU part : 0xa1\n"
      "Features : fp asimd crc32 aes pmull sha1 sha2\n",
      "-mcpu=thunderxt88p1+crc", "-mtune=thunderxt88p1" },
    { "variant falls through to any",
      "CPU implementer : 0x43\nCPU variant : 0x1\nCPU part : 0xa1\n"
      "Features : fp asimd crc32 aes pmull sha1 sha2\n",
      "-mcpu=thunderxt88+crc", "-mtune=thunderxt88" },
    { "last line without a newline",
      "CPU implementer : 0x41\nCPU variant : 0x0\nCPU part : 0xd03\n"
      "Features : fp asimd crc32",
      "-mcpu=cortex-a53+crc", "-mtune=cortex-a53" },
  };
  for (const text_case &c : cases)
    {
      use_text (c.text);
      EXPECT_EQ (detect ("cpu"), c.cpu) << c.what;
      EXPECT_EQ (detect ("tune"), c.tune) << c.what;
      // The file is removed and the name cleared for each row, so the next row gets a fresh
      // mkstemp name and TearDown has nothing left to unlink.
      unlink (temporary.c_str ());
      temporary.clear ();
    }
}

// The Features line is long: 60 filler words of 8 characters (0 to 9) and 9 characters (10 to 59)
// add 80 + 450 = 530 characters before crc32, which must still give +crc.
TEST_F (HostCpu, LongLinesAreReadWhole)
{
  std::string text = "CPU implementer : 0x41\nCPU variant : 0x0\n"
                     "CPU part : 0xd03\nFeatures :";
  for (int i = 0; i < 60; i++)
    text += " filler" + std::to_string (i);
  text += " fp asimd crc32\n";
  use_text (text.c_str ());
  EXPECT_EQ (detect ("cpu"), "-mcpu=cortex-a53+crc");
}

TEST_F (HostCpu, ModeArgument)
{
  use_fixture ("single-neoverse-n1.cpuinfo");
  // The mode native and a null mode both yield null, even with a valid fixture in place.
  EXPECT_EQ (detect ("native"), "(none)");
  EXPECT_EQ (detect (nullptr), "(none)");
  // Later arguments are not looked at.
  const char *argv[] = { "tune", "cpu" };
  // With argc 2 the result follows argv[0] alone: tune, not cpu.
  const char *result = host_detect_local_cpu (2, argv);
  EXPECT_STREQ (result, "-mtune=neoverse-n1");
  free ((void *) result);
}

TEST (HostCpuDeathTest, NoArgumentIsAnInternalError)
{
  // With argc 0 the call aborts as an internal error; run_in_child catches the abort and stderr,
  // which must name the function and the source file.
  child_result r = run_in_child ([] { host_detect_local_cpu (0, nullptr); });
  EXPECT_TRUE (r.aborted ());
  EXPECT_NE (r.err.find ("in host_detect_local_cpu, at "
                         "config/aarch64/driver-aarch64:"),
             std::string::npos)
    << r.err;
}

TEST (CpuinfoField, FindsTheColonAfterTheName)
{
  // The tab sits at index 8 and the colon at index 9, so the expected result points at the colon.
  const char *line = "CPU part\t: 0xd03";
  EXPECT_EQ (find_cpuinfo_field (line, "part"), line + 9);
  EXPECT_EQ (find_cpuinfo_field (line, "variant"), nullptr);
  // The name comes only after the colon here, so no field is found.
  EXPECT_EQ (find_cpuinfo_field ("a: part", "part"), nullptr);
}

TEST (CpuinfoField, SplitKeepsTabsAndTheLastEmptyWord)
{
  cpuinfo_word_set set;
  // The text begins with a space and holds aes twice; a tab does not split words, so fp and asimd
  // stay one word.
  split_cpuinfo_features (" fp\tasimd aes aes\n", &set);
  EXPECT_TRUE (cpuinfo_word_set_contains (&set, "fp\tasimd"));
  EXPECT_TRUE (cpuinfo_word_set_contains (&set, "aes"));
  EXPECT_TRUE (cpuinfo_word_set_contains (&set, ""));
  EXPECT_FALSE (cpuinfo_word_set_contains (&set, "fp"));
  // Words are kept once, in order.
  ASSERT_EQ (vec_safe_length (set.words), 3u);
  EXPECT_STREQ ((*set.words)[0], "");
  EXPECT_STREQ ((*set.words)[1], "aes");
  // Releases the words gathered by the split.
  release_cpuinfo_word_set (&set);
}

} // namespace
