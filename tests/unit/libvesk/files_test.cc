// Whole files read into memory and converted to UTF-8.
#include "host.h"

#include "libvesk/files.h"
#include "libvesk/lex.h"
#include "utility/alloc.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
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
  // A state that maps files from 64 KiB, so that the mapped files here
  // need not be megabytes; the size is a setting (tested below).
  preprocessor_state *create (int language)
  {
    PreprocessorHost::create (language);
    get_preprocessor_settings (state)->map_files_from = 64 * 1024;
    return state;
  }
  // PATH read as CHARSET by a reader that may map it, with a state.
  decoded_file_text read_mappable (const std::string &path,
                                   const char *charset, file_mapping *mapped)
  {
    if (!state)
      create (lang_c17);
    decoded_file_text t = { nullptr, nullptr, 0 };
    struct stat status;
    int fd = open_source_file (path.c_str (), &status);
    EXPECT_GE (fd, 0) << path;
    EXPECT_TRUE (read_open_file (state, path.c_str (), fd, status, charset,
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
  const size_t page = system_page_size ();
  struct
  {
    size_t length;
    const char *head;
  } cases[] = {
    { 16 * page, "int a;" },      // the sentinel needs a page
    { 16 * page + page - 9, "x" }, // it crosses into the next
    { 16 * page + 100, "\xef\xbb\xbfint" },
  };
  for (const auto &c : cases)
    {
      std::string bytes (c.length, 'x');
      bytes.replace (0, strlen (c.head), c.head);
      std::string path = write ("big.c", bytes);
      file_mapping mapped;
      decoded_file_text t = read_mappable (path, "UTF-8", &mapped);
      ASSERT_NE (t.text, nullptr);
      EXPECT_GE (mapped.size, c.length + BUFFER_PADDING) << c.length;
      size_t bom = strncmp (c.head, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
      EXPECT_EQ (t.text - static_cast<const char *> (t.allocation),
                 (ptrdiff_t) bom);
      ASSERT_EQ (t.length, c.length - bom);
      EXPECT_EQ (std::string (t.text, t.length), bytes.substr (bom));
      EXPECT_EQ (t.text[t.length], '\n');
      for (size_t i = 1; i < BUFFER_PADDING; i++)
        EXPECT_EQ (t.text[t.length + i], '\0') << c.length << " " << i;
      const_cast<char *> (t.text)[0] = '#';
      release_file_text (t.allocation, mapped);
      decoded_file_text again = read_file_as_utf8 (path.c_str (), "UTF-8");
      EXPECT_EQ (std::string (again.text, again.length), bytes.substr (bom));
      free (again.allocation);
    }
}

// A small file, one that must be converted, and one whose sentinel would be
// a carriage return are read into a block of their own, as is every file
// when the caller cannot free a mapping.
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
    char sentinel;
  } cases[] = {
    { std::string (1000, 'a'), "UTF-8", 1000, '\n' },
    { utf16, "UTF-16LE", 40000, '\n' },
    { std::string (70000, 'a') + "\r", "UTF-8", 70001, '\r' },
  };
  for (const auto &c : cases)
    {
      file_mapping mapped = { 1, -1, {} };
      decoded_file_text t
          = read_mappable (write ("c.c", c.bytes), c.charset, &mapped);
      ASSERT_NE (t.text, nullptr);
      EXPECT_EQ (mapped.size, 0u) << c.charset;
      EXPECT_EQ (t.length, c.length) << c.charset;
      EXPECT_EQ (t.text[t.length], c.sentinel);
      release_file_text (t.allocation, mapped);
    }
}

// The size from which files are mapped is a setting of the state.
TEST_F (ReadFiles, TheSizeFromWhichFilesAreMappedIsASetting)
{
  std::string bytes (1000, 'a');
  std::string path = write ("c.c", bytes);
  for (size_t from : { 1001, 1000 })
    {
      create (lang_c17);
      get_preprocessor_settings (state)->map_files_from = from;
      file_mapping mapped;
      decoded_file_text t = read_mappable (path, "UTF-8", &mapped);
      ASSERT_NE (t.text, nullptr);
      EXPECT_EQ (mapped.size != 0, from == 1000);
      EXPECT_EQ (std::string (t.text, t.length), bytes);
      release_file_text (t.allocation, mapped);
    }
}

// Until the clock that the file system stamps times with has passed T, so
// that whatever moves a time of the file moves it past T.
void
wait_past (const struct timespec &t)
{
  struct timespec now;
  do
    {
      const struct timespec pause = { 0, 1000000 };
      nanosleep (&pause, nullptr);
      clock_gettime (CLOCK_REALTIME_COARSE, &now);
    }
  while (now.tv_sec < t.tv_sec
         || (now.tv_sec == t.tv_sec && now.tv_nsec <= t.tv_nsec));
}

// Only a write to the file opened, between its opening and the end of its
// reading, is reported: at once when it is read, at the end of the text
// when it is mapped.  A rename, a link or a change of mode moves only the
// file's status-change time and leaves the text read whole.  The file's
// times are set back before it is opened, so that the write moves them,
// and every operation waits for the clock to pass them, so that it moves
// the status-change time whatever the clock's granularity.
TEST_F (ReadFiles, OnlyAWriteBeforeTheReadingEndsIsReported)
{
  create (lang_c17);
  const struct
  {
    const char *what;
    std::function<int (const std::string &path, const std::string &dir)> act;
    bool changed;
  } cases[] = {
    { "a write of other bytes",
      [] (const std::string &path, const std::string &) {
        int writer = open (path.c_str (), O_WRONLY);
        int wrote = (int) pwrite (writer, "b", 1, 0);
        close (writer);
        return wrote == 1 ? 0 : -1;
      },
      true },
    { "a copy renamed over it",
      [] (const std::string &path, const std::string &dir) {
        std::string copy = dir + "/copy.c";
        return system (("cp '" + path + "' '" + copy + "'").c_str ())
               | rename (copy.c_str (), path.c_str ());
      },
      false },
    { "a rename of its own",
      [] (const std::string &path, const std::string &dir) {
        return rename (path.c_str (), (dir + "/moved.c").c_str ());
      },
      false },
    { "a hard link",
      [] (const std::string &path, const std::string &dir) {
        return link (path.c_str (), (dir + "/link.c").c_str ());
      },
      false },
    { "a change of mode",
      [] (const std::string &path, const std::string &) {
        return chmod (path.c_str (), 0400);
      },
      false },
  };
  for (const auto &c : cases)
    for (size_t length : { 100, 70000 })
      {
        system (("rm -f '" + dir + "'/*").c_str ());
        const std::string bytes (length, 'a');
        std::string path = write ("c.c", bytes);
        const struct timespec past[2]
            = { { 1000000000, 0 }, { 1000000000, 0 } };
        ASSERT_EQ (utimensat (AT_FDCWD, path.c_str (), past, 0), 0);
        struct stat status;
        int fd = open_source_file (path.c_str (), &status);
        ASSERT_GE (fd, 0);
        wait_past (status.st_ctim);
        ASSERT_EQ (c.act (path, dir), 0) << c.what;
        struct stat now;
        ASSERT_EQ (fstat (fd, &now), 0);
        ASSERT_TRUE (now.st_ctim.tv_sec != status.st_ctim.tv_sec
                     || now.st_ctim.tv_nsec != status.st_ctim.tv_nsec)
          << c.what << ": the status-change time did not move";
        recorded_reports ().clear ();
        decoded_file_text t;
        file_mapping mapping;
        ASSERT_TRUE (read_open_file (state, path.c_str (), fd, status,
                                     "UTF-8", 0, &t, &mapping));
        close (fd);
        EXPECT_EQ (reports ().size (), c.changed && !mapping.size ? 1u : 0u)
          << c.what << " " << length;
        check_mapped_file (state, path.c_str (), &mapping);
        std::string change = path + " changed while it was being read";
        if (c.changed)
          {
            ASSERT_EQ (reports ().size (), 1u) << c.what << " " << length;
            EXPECT_EQ (reports ()[0].level, DL_ERROR);
            EXPECT_EQ (reports ()[0].message, change);
          }
        else
          {
            EXPECT_EQ (reports ().size (), 0u)
              << c.what << " " << length << "\n" << messages ();
            EXPECT_EQ (std::string (t.text, t.length), bytes)
              << c.what << " " << length;
          }
        EXPECT_EQ (mapping.size != 0, length == 70000) << c.what;
        release_file_text (t.allocation, mapping);
      }
}

// A large file is mapped, so what another process writes to it while it
// is lexed shows in the text.  A rewrite that moves the line end the lexer
// is heading for is reported where the lexer passes it, and the rest of
// the file is not read; one the lexer cannot see is reported at the end of
// the file; either way only once and never as an internal error.  The
// file's times are set back first, so that the rewrite moves them whatever
// the clock's granularity.
TEST_F (ReadFiles, AFileRewrittenWhileItIsLexedIsReportedAsChanged)
{
  std::string original;
  while (original.size () < 70000)
    original += "int a;\n";
  // UNIT repeated to the original's size, ending in a line feed.
  auto filled = [&] (const std::string &unit) {
    std::string bytes;
    while (bytes.size () < original.size ())
      bytes += unit;
    bytes.resize (original.size () - 1);
    return bytes + "\n";
  };
  const struct
  {
    const char *what;
    int language;
    std::string rewrite;
    bool whole; // the lexer reads to the end of the file
  } cases[] = {
    { "untouched", lang_c17, original, true },
    { "same line ends", lang_c17, filled ("int b;\n"), true },
    { "no line ends", lang_c17, filled ("int b; "), false },
    { "carriage returns", lang_c17, filled ("int b;\r"), false },
    { "an open comment", lang_c17, filled ("/* c "), false },
    { "a line comment", lang_c17, filled ("// c \\ "), false },
    { "an open raw string", lang_cxx17, filled ("R\"x( "), false },
  };
  const size_t lines = original.size () / 7, before = 3 * 1000;
  for (const auto &c : cases)
    {
      create (c.language);
      init_converters (state);
      std::string path = write ("big.c", original);
      const struct timespec past[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
      ASSERT_EQ (utimensat (AT_FDCWD, path.c_str (), past, 0), 0);
      recorded_reports ().clear ();
      ASSERT_NE (begin_main_file (state, path.c_str (), false), nullptr);
      ASSERT_GT (state->current_buffer->text_mapping.size, 0u);
      size_t count = 0;
      for (; count < before; count++)
        ASSERT_NE (_cpp_lex_token (state)->kind, TOKEN_EOF);
      if (c.rewrite != original)
        {
          int fd = open (path.c_str (), O_WRONLY);
          ASSERT_GE (fd, 0);
          ASSERT_EQ (pwrite (fd, c.rewrite.data (), c.rewrite.size (), 0),
                     (ssize_t) c.rewrite.size ());
          close (fd);
        }
      while (_cpp_lex_token (state)->kind != TOKEN_EOF)
        count++;
      EXPECT_EQ (count == 3 * lines, c.whole) << c.what;
      std::string change = path + " changed while it was being read";
      size_t changes = 0;
      for (const recorded_report &r : reports ())
        changes += r.message == change && r.level == DL_ERROR;
      EXPECT_EQ (changes, c.rewrite == original ? 0u : 1u)
        << c.what << "\n" << messages ();
      if (c.rewrite != original && !reports ().empty ())
        EXPECT_EQ (reports ()[0].message, change) << c.what;
    }
}

} // namespace
