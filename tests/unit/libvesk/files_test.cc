// Whole files read into memory and converted to UTF-8.
#include "host.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

class ReadFiles : public PreprocessorHost
{
protected:
  std::string dir;
  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    char pattern[] = "/tmp/tav-libvesk-XXXXXX";
    dir = mkdtemp (pattern);
  }
  void TearDown () override
  {
    system (("rm -rf '" + dir + "'").c_str ());
    PreprocessorHost::TearDown ();
  }
  std::string write (const char *name, const std::string &bytes)
  {
    std::string path = dir + "/" + name;
    FILE *f = fopen (path.c_str (), "wb");
    fwrite (bytes.data (), 1, bytes.size (), f);
    fclose (f);
    return path;
  }
};

TEST_F (ReadFiles, ConvertsAndTerminates)
{
  std::string path = write ("a.c", std::string ("\xff\xfe" "a\0\r\0", 6));
  decoded_file_text t = read_file_as_utf8 (path.c_str (), "UTF-16LE");
  ASSERT_NE (t.allocation, nullptr);
  EXPECT_EQ (std::string (t.text, t.length), "a\r");
  EXPECT_EQ (t.text[t.length], '\r');
  EXPECT_EQ (t.text - static_cast<const char *> (t.allocation), 3);
  free (t.allocation);
}

TEST_F (ReadFiles, FailuresAreAllZeroAndQuietWithoutAState)
{
  const std::string missing = dir + "/missing.c";
  for (const std::string &path : { missing, dir })
    {
      decoded_file_text t = read_file_as_utf8 (path.c_str (), "UTF-8");
      EXPECT_EQ (t.allocation, nullptr) << path;
      EXPECT_EQ (t.text, nullptr) << path;
      EXPECT_EQ (t.length, 0u) << path;
    }
  std::string odd = write ("odd.c", "abc");
  EXPECT_EQ (read_file_as_utf8 (odd.c_str (), "UTF-16BE").allocation,
             nullptr);
}

TEST_F (ReadFiles, AStateHearsWhyAFileCannotBeRead)
{
  create (lang_c17_ext);
  std::string missing = dir + "/missing.c";
  decoded_file_text t = read_source_file (state, missing.c_str (), "UTF-8", 0);
  EXPECT_EQ (t.allocation, nullptr);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_FATAL);
  EXPECT_EQ (reports ()[0].message, missing + ": " + strerror (ENOENT));

  // A file that does not convert is read as empty text.
  std::string odd = write ("odd.c", "abc");
  t = read_source_file (state, odd.c_str (), "UTF-16BE", 0);
  ASSERT_NE (t.allocation, nullptr);
  EXPECT_EQ (t.length, 0u);
  EXPECT_EQ (reports ().back ().message,
             "failure to convert UTF-16BE to UTF-8");
  free (t.allocation);
}

} // namespace
