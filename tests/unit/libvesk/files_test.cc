// Whole files read into memory and converted to UTF-8.
#include "host.h"

#include "libvesk/files.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
  // PATH read as CHARSET by a reader that may map it.
  decoded_file_text read_mappable (const std::string &path,
                                   const char *charset, size_t *mapped)
  {
    decoded_file_text t = { nullptr, nullptr, 0 };
    struct stat status;
    int fd = open_source_file (path.c_str (), &status);
    EXPECT_GE (fd, 0) << path;
    EXPECT_TRUE (read_open_file (nullptr, path.c_str (), fd, status, charset,
                                 0, &t, mapped));
    close (fd);
    return t;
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

// A large file in UTF-8 is mapped rather than read; whatever its length
// against the page size, a line end and zero bytes follow its text, and
// what the reader's user writes into the text stays out of the file.
TEST_F (ReadFiles, LargeFilesAreMappedWithTheSentinelAfterThem)
{
  const size_t page = (size_t) getpagesize ();
  struct
  {
    size_t length;
    const char *head;
    char last;
    char sentinel;
  } cases[] = {
    { 16 * page, "int a;", 'x', '\n' },      // the sentinel needs a page
    { 16 * page + page - 9, "x", 'x', '\n' }, // it crosses into the next
    { 16 * page + 100, "\xef\xbb\xbfint", '\r', '\r' },
  };
  for (const auto &c : cases)
    {
      std::string bytes (c.length, 'x');
      bytes.replace (0, strlen (c.head), c.head);
      bytes.back () = c.last;
      std::string path = write ("big.c", bytes);
      size_t mapped = 0;
      decoded_file_text t = read_mappable (path, "UTF-8", &mapped);
      ASSERT_NE (t.text, nullptr);
      EXPECT_GE (mapped, c.length + BUFFER_PADDING) << c.length;
      size_t bom = strncmp (c.head, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
      EXPECT_EQ (t.text - static_cast<const char *> (t.allocation),
                 (ptrdiff_t) bom);
      ASSERT_EQ (t.length, c.length - bom);
      EXPECT_EQ (std::string (t.text, t.length), bytes.substr (bom));
      EXPECT_EQ (t.text[t.length], c.sentinel);
      for (size_t i = 1; i < BUFFER_PADDING; i++)
        EXPECT_EQ (t.text[t.length + i], '\0') << c.length << " " << i;
      const_cast<char *> (t.text)[0] = '#';
      release_file_text (t.allocation, mapped);
      decoded_file_text again = read_file_as_utf8 (path.c_str (), "UTF-8");
      EXPECT_EQ (std::string (again.text, again.length), bytes.substr (bom));
      free (again.allocation);
    }
}

// A small file, or one that must be converted, is read into a block of its
// own, as is every file when the caller cannot free a mapping.
TEST_F (ReadFiles, SmallOrConvertedFilesAreRead)
{
  std::string utf16;
  for (int i = 0; i < 40000; i++)
    utf16 += std::string ("a\0", 2);
  struct
  {
    std::string bytes;
    const char *charset;
    size_t length;
  } cases[] = {
    { std::string (1000, 'a'), "UTF-8", 1000 },
    { utf16, "UTF-16LE", 40000 },
  };
  for (const auto &c : cases)
    {
      size_t mapped = 1;
      decoded_file_text t
          = read_mappable (write ("c.c", c.bytes), c.charset, &mapped);
      ASSERT_NE (t.text, nullptr);
      EXPECT_EQ (mapped, 0u) << c.charset;
      EXPECT_EQ (t.length, c.length) << c.charset;
      EXPECT_EQ (t.text[t.length], '\n');
      release_file_text (t.allocation, mapped);
    }
}

} // namespace
