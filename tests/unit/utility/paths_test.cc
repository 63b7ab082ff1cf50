// File names, the working directory, relocation and temporary files.  The
// working and temporary directories are computed once per process, so the
// tests of their choice run in a freshly started child.
#include "utility/argvec.h"
#include "utility/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A new scratch directory; the caller removes it with remove_tree.
std::string
scratch_dir ()
{
  // mkdtemp replaces the six X characters in place and creates the directory; the tests cannot go
  // on without it, so failure aborts.
  char pattern[] = "/tmp/tav-paths-XXXXXX";
  if (!mkdtemp (pattern))
    abort ();
  return pattern;
}

void
remove_tree (const std::string &dir)
{
  // Removes the directory together with everything below it.
  std::filesystem::remove_all (dir);
}

std::string
real_name (const std::string &path)
{
  // With a null buffer, realpath allocates the result, which is freed here; a name that does not
  // resolve gives an empty string.
  char *r = realpath (path.c_str (), nullptr);
  std::string result = r ? r : "";
  free (r);
  return result;
}

void
make_file (const std::string &path, mode_t mode = 0644)
{
  // The temporary stream writes one byte and closes at the end of the statement, so the file has
  // size 1; chmod then sets the mode whatever the umask is.
  std::ofstream (path) << "x";
  chmod (path.c_str (), mode);
}

// Death tests started afresh, so that caches of the parent do not leak in.
class FreshProcess : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // The threadsafe style re-runs the test binary for each death test, so the child starts
    // without the parent's cached directories; TearDown puts the earlier style back.
    saved_style = GTEST_FLAG_GET (death_test_style);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
  }

  void
  TearDown () override
  {
    GTEST_FLAG_SET (death_test_style, saved_style);
  }

  std::string saved_style;
};

TEST (Paths, Basenames)
{
  const struct
  {
    const char *path, *posix, *dos;
  } cases[] = {
    { "/a/b/", "", "" },     { "name", "name", "name" },
    { "/x/y.c", "y.c", "y.c" }, { "d:file", "d:file", "file" },
    { "a\\b/c", "c", "c" }, { "C:\\dir\\f.c", "C:\\dir\\f.c", "f.c" },
    { "1:x", "1:x", "1:x" }, { "d:", "d:", "" },
  };
  // The POSIX variant splits only at '/', so backslashes and drive prefixes stay in the name. The
  // DOS variant also splits at '\' and after a letter and colon, so "d:file" gives "file" but
  // "1:x" is kept. A trailing separator gives an empty name, and path_basename follows the POSIX
  // rules in every case here.
  for (const auto &c : cases)
    {
      EXPECT_STREQ (path_basename (c.path), c.posix) << c.path;
      EXPECT_STREQ (path_basename_posix (c.path), c.posix) << c.path;
      EXPECT_STREQ (path_basename_dos (c.path), c.dos) << c.path;
    }
}

TEST (Paths, Components)
{
  const struct
  {
    const char *path;
    std::vector<std::string> components;
  } cases[] = {
    { "//usr//lib/x", { "//", "usr//", "lib/", "x" } },
    { "/usr/lib/", { "/", "usr/", "lib/" } },
    { "/", { "/" } },
    { "rel", { "rel" } },
    { "a/b", { "a/", "b" } },
  };
  // Each component keeps the separators that follow it, so "//usr//lib/x" splits into "//",
  // "usr//", "lib/" and "x"; the count is written only when a pointer is given.
  for (const auto &c : cases)
    {
      int count = -1;
      char **parts = path_components (c.path, &count);
      std::vector<std::string> got;
      for (char **p = parts; p && *p; p++)
        got.push_back (*p);
      EXPECT_EQ (got, c.components) << c.path;
      EXPECT_EQ (count, (int) c.components.size ());
      argvec_free (parts);
    }
  char **parts = path_components ("a/b", nullptr);
  argvec_free (parts);
  int count = 7;
  // An empty name gives null and leaves the count untouched.
  EXPECT_EQ (path_components ("", &count), nullptr);
  EXPECT_EQ (count, 7);
}

TEST (Paths, Hash)
{
  const struct
  {
    const char *name;
    uint32_t hash;
  } cases[] = {
    { "", 0u },
    { "a", 4294967280u },
    { "ab", 4294966209u },
    { "/usr/Lib", 4274998139u },
    { "C:\\X.c", 1444949889u },
  };
  // The expected values pin the exact function, so any change to it fails here.
  for (const auto &c : cases)
    EXPECT_EQ (path_hash (c.name), c.hash) << c.name;
  // Neither case nor the kind of slash changes the hash.
  EXPECT_EQ (path_hash ("Dir\\Sub\\FILE.C"), path_hash ("dir/sub/file.c"));
  EXPECT_NE (path_hash ("dir/a"), path_hash ("dir/b"));
}

TEST (Paths, ComparisonAndDescriptors)
{
  EXPECT_LT (path_compare ("a/b", "a/c"), 0);
  // Only the first 3 characters are compared, and there the two names agree.
  EXPECT_EQ (path_compare_n ("a/bx", "a/by", 3), 0);
  EXPECT_EQ (path_equal ("A", "a"), 0);
  // Descriptor 2 is open in the test process; once a descriptor is closed, and for -1, the answer
  // is 0.
  EXPECT_EQ (fd_is_open (2), 1);
  int fd = open ("/dev/null", O_RDONLY);
  EXPECT_EQ (fd_is_open (fd), 1);
  close (fd);
  EXPECT_EQ (fd_is_open (fd), 0);
  EXPECT_EQ (fd_is_open (-1), 0);
}

// Only a file that can be read to its end opens, without waiting for a
// FIFO's writer; the descriptor blocks on reads and is closed on exec.
TEST (Paths, RegularFilesOnly)
{
  std::string dir = scratch_dir ();
  make_file (dir + "/plain");
  ASSERT_EQ (mkfifo ((dir + "/fifo").c_str (), 0644), 0);
  struct
  {
    std::string path;
    unsigned accept;
    int error; // 0 when it opens
  } cases[] = {
    { dir + "/plain", OPEN_REGULAR_ONLY, 0 },
    { dir + "/plain", OPEN_BLOCK_DEVICES_TOO, 0 },
    { dir + "/missing", OPEN_REGULAR_ONLY, ENOENT },
    { dir, OPEN_BLOCK_DEVICES_TOO, ENOENT },
    { dir + "/plain/below", OPEN_REGULAR_ONLY, ENOENT },
    { dir + "/fifo", OPEN_BLOCK_DEVICES_TOO, EINVAL },
    { "/dev/null", OPEN_BLOCK_DEVICES_TOO, EINVAL },
  };
  // A directory and a name below a regular file both fail with ENOENT, even with block devices
  // allowed; a FIFO and the character device /dev/null fail with EINVAL.
  for (const auto &c : cases)
    {
      struct stat status;
      // Reset so that an error left by an earlier call cannot satisfy the check.
      errno = 0;
      int fd = open_regular_file (c.path.c_str (), &status, c.accept);
      if (c.error)
        {
          EXPECT_EQ (fd, -1) << c.path;
          EXPECT_EQ (errno, c.error) << c.path;
          continue;
        }
      ASSERT_GE (fd, 0) << c.path;
      EXPECT_TRUE (S_ISREG (status.st_mode));
      EXPECT_EQ (status.st_size, 1);
      EXPECT_EQ (fcntl (fd, F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE (fcntl (fd, F_GETFD) & FD_CLOEXEC, 0);
      close (fd);
    }
  remove_tree (dir);
}

TEST (Paths, ResolvedNames)
{
  std::string dir = scratch_dir ();
  std::string real = real_name (dir);
  // Deeper than any fixed buffer of 1,024 bytes.
  std::string deep = dir;
  // Twelve components of 100 letters each add over 1,200 bytes to the name.
  for (int i = 0; i < 12; i++)
    {
      deep += "/" + std::string (100, 'a' + i);
      ASSERT_EQ (mkdir (deep.c_str (), 0755), 0);
    }
  std::string deep_real = real_name (deep);
  ASSERT_GT (deep_real.size (), 1100u);
  std::string missing = deep + "/./missing/x";
  // The missing part keeps the name from resolving, so the text comes back unchanged, "./"
  // included.
  char *r = path_resolve_copy (missing.c_str ());
  EXPECT_EQ (r, missing) << "a name that does not resolve is copied";
  free (r);
  // This name resolves, so the trailing "/.//" is dropped and the real name returned.
  r = path_resolve_copy ((deep + "/.//").c_str ());
  EXPECT_EQ (r, deep_real);
  free (r);

  make_file (dir + "/target");
  ASSERT_EQ (symlink ((dir + "/target").c_str (), (dir + "/link").c_str ()),
             0);
  // The link is followed to the target under the real scratch name.
  r = path_resolve_copy ((dir + "/link").c_str ());
  EXPECT_EQ (r, real + "/target");
  free (r);
  EXPECT_EQ (path_same_resolved ((dir + "/link").c_str (),
                                 (dir + "/./target").c_str ()),
             1);
  EXPECT_EQ (path_same_resolved ((dir + "/link").c_str (), dir.c_str ()), 0);
  // Two names that do not resolve still count as the same when their text matches.
  EXPECT_EQ (path_same_resolved ("no/such", "no/such"), 1);
  remove_tree (dir);
}

TEST (Paths, RelocationOfNames)
{
  const struct
  {
    const char *program, *bin_dir, *target_dir, *expected;
  } cases[] = {
    { "/opt/x/bin/tav", "/usr/local/bin/", "/usr/local/lib/tav/",
      "/opt/x/bin/../lib/tav/" },
    { "/usr/local/bin/tav", "/usr/local/bin/", "/usr/local/lib/tav/",
      nullptr },
    { "/a/b/c/bin/tav", "/usr/bin/", "/usr/libexec/tav/",
      "/a/b/c/bin/../libexec/tav/" },
    { "/opt/x/bin/tav", "/usr/local/bin/", "/srv/lib/",
      "/opt/x/bin/../../../srv/lib/" },
    { "/opt/x/bin/tav", "usr/bin/", "/usr/lib/", nullptr },
    { "/tav", "/usr/bin/", "/usr/lib/", "/../lib/" },
    // The components compare with their separators.
    { "/usr/bin/tav", "/usr/bin", "/usr/lib/", "/usr/bin/../lib/" },
  };
  // The result is the program's directory plus the way from bin_dir to target_dir. In the first
  // case the shared prefix is /usr/local/, leaving bin/ to climb, so ../lib/tav/ follows
  // /opt/x/bin/. A program already in bin_dir, or a relative bin_dir, gives null. With only / in
  // common, three components are climbed. In the last case /usr/bin/ does not equal /usr/bin, so
  // the program is relocated rather than giving null.
  for (const auto &c : cases)
    {
      char *r = path_relocate_keep_links (c.program, c.bin_dir, c.target_dir);
      if (c.expected)
        EXPECT_STREQ (r, c.expected) << c.program << " " << c.bin_dir;
      else
        EXPECT_EQ (r, nullptr) << c.program << " " << c.bin_dir;
      free (r);
    }
  // A null program, bin_dir or target_dir gives null.
  EXPECT_EQ (path_relocate (nullptr, "/usr/bin/", "/usr/lib/"), nullptr);
  EXPECT_EQ (path_relocate ("/x/bin/t", nullptr, "/usr/lib/"), nullptr);
  EXPECT_EQ (path_relocate ("/x/bin/t", "/usr/bin/", nullptr), nullptr);
}

TEST (Paths, RelocationFollowsLinksAndPath)
{
  std::string dir = scratch_dir ();
  std::string real = real_name (dir);
  for (const char *sub : { "/real", "/real/bin", "/links", "/noexec",
                           "/isdir", "/isdir/prog" })
    ASSERT_EQ (mkdir ((dir + sub).c_str (), 0755), 0);
  make_file (dir + "/real/bin/prog", 0755);
  make_file (dir + "/noexec/prog", 0644);
  ASSERT_EQ (symlink ((dir + "/real/bin/prog").c_str (),
                      (dir + "/links/prog").c_str ()),
             0);

  std::string link = dir + "/links/prog";
  // path_relocate resolves the link first and climbs from the real bin directory; the keep_links
  // variant climbs from the directory that holds the link.
  char *r = path_relocate (link.c_str (), "/usr/bin/", "/usr/lib/x/");
  EXPECT_EQ (r, real + "/real/bin/../lib/x/");
  free (r);
  r = path_relocate_keep_links (link.c_str (), "/usr/bin/", "/usr/lib/x/");
  EXPECT_EQ (r, dir + "/links/../lib/x/");
  free (r);

  // A bare name is looked up along PATH; a file that cannot run and a
  // directory of the same name are passed over.
  const char *old_path = getenv ("PATH");
  // PATH belongs to the whole process, so it is saved here and restored before the scratch
  // directory goes.
  std::string saved = old_path ? old_path : "";
  // Elements are tried in order; only the fourth, the links directory, holds a runnable prog.
  std::string path = "/no/such/dir:" + dir + "/noexec:" + dir + "/isdir/:"
                     + dir + "/links";
  setenv ("PATH", path.c_str (), 1);
  r = path_relocate_keep_links ("prog", "/usr/bin/", "/usr/lib/x/");
  EXPECT_EQ (r, dir + "/links/../lib/x/");
  free (r);
  r = path_relocate ("prog", "/usr/bin/", "/usr/lib/x/");
  EXPECT_EQ (r, real + "/real/bin/../lib/x/");
  free (r);
  // Found once, a program relocates to several directories alike.
  for (bool resolve : { true, false })
    {
      // resolve chooses between the link's own name and its target; relocation then starts from
      // the directory of the chosen name.
      char *full = path_program_full_name ("prog", resolve);
      ASSERT_NE (full, nullptr);
      EXPECT_EQ (full, resolve ? real + "/real/bin/prog" : dir + "/links/prog");
      std::string from = resolve ? real + "/real/bin/" : dir + "/links/";
      r = path_relocate_full_name (full, "/usr/bin/", "/usr/lib/x/");
      EXPECT_EQ (r, from + "../lib/x/");
      free (r);
      r = path_relocate_full_name (full, "/usr/bin/", "/usr/libexec/y/");
      EXPECT_EQ (r, from + "../libexec/y/");
      free (r);
      free (full);
    }
  // Not found anywhere: the bare name has no directory to relocate from.
  setenv ("PATH", "/no/such/dir", 1);
  EXPECT_EQ (path_relocate_keep_links ("prog", "/usr/bin/", "/usr/lib/"),
             nullptr);
  // A PATH longer than the stack scratch buffer.
  path = std::string (5000, 'p') + ":" + dir + "/links";
  setenv ("PATH", path.c_str (), 1);
  r = path_relocate_keep_links ("prog", "/usr/bin/", "/usr/lib/x/");
  EXPECT_EQ (r, dir + "/links/../lib/x/");
  free (r);
  if (old_path)
    setenv ("PATH", saved.c_str (), 1);
  else
    unsetenv ("PATH");
  remove_tree (dir);
}

TEST (Paths, EmptyPathElementIsTheWorkingDirectory)
{
  std::string dir = scratch_dir ();
  std::string real = real_name (dir);
  ASSERT_EQ (mkdir ((dir + "/bin").c_str (), 0755), 0);
  make_file (dir + "/bin/prog", 0755);
  // getcwd with a null buffer allocates the name, which is used to return here after the test.
  char *old_cwd = getcwd (nullptr, 0);
  const char *old_path = getenv ("PATH");
  std::string saved = old_path ? old_path : "";
  ASSERT_EQ (chdir ((dir + "/bin").c_str ()), 0);
  // A trailing, a leading and a wholly empty PATH each hold an empty element, which stands for the
  // working directory, here dir/bin.
  for (const char *path : { "/no/such:", ":/no/such", "" })
    {
      setenv ("PATH", path, 1);
      char *r = path_relocate ("prog", "/usr/bin/", "/usr/lib/");
      // path_relocate resolves the found name, so the expected directory uses the real scratch
      // name.
      EXPECT_EQ (r, real + "/bin/../lib/") << "PATH=" << path;
      free (r);
    }
  if (old_path)
    setenv ("PATH", saved.c_str (), 1);
  else
    unsetenv ("PATH");
  ASSERT_EQ (chdir (old_cwd), 0);
  free (old_cwd);
  remove_tree (dir);
}

// Runs the choice of the temporary directory in a fresh process with the
// given environment and exits 0 when it gives EXPECTED.
struct temp_dir_case
{
  const char *name;
  // Null unsets the variable.
  const char *tmpdir, *tmp, *temp; // "D": the scratch dir, "F": a file in it
  std::string expected;            // "D" is replaced likewise
};

std::string
substitute (const char *text, const std::string &dir)
{
  std::string s = text;
  // Only the first character is replaced: "D/" becomes the scratch name followed by "/", and "F"
  // names the one-byte file made by check_temp_directory.
  if (s.compare (0, 1, "D") == 0)
    return dir + s.substr (1);
  if (s.compare (0, 1, "F") == 0)
    return dir + "/file" + s.substr (1);
  return s;
}

[[noreturn]] void
check_temp_directory (const temp_dir_case &c)
{
  // Runs inside the death-test child, so the environment changes and the cached choice end with
  // it.
  std::string dir = scratch_dir ();
  make_file (dir + "/file");
  const char *names[] = { "TMPDIR", "TMP", "TEMP" };
  const char *values[] = { c.tmpdir, c.tmp, c.temp };
  for (int i = 0; i < 3; i++)
    if (values[i])
      setenv (names[i], substitute (values[i], dir).c_str (), 1);
    else
      unsetenv (names[i]);
  std::string expected = substitute (c.expected.c_str (), dir);
  std::string got = temp_directory ();
  // A second call must give the same text.
  bool same_again = temp_directory () == std::string (got);
  remove_tree (dir);
  // Printed to stderr so that EXPECT_EXIT's pattern "got" matches; the exit code carries the
  // verdict.
  fprintf (stderr, "%s: got '%s', expected '%s'\n", c.name, got.c_str (),
           expected.c_str ());
  exit (got == expected && same_again ? 0 : 1);
}

using TempDirectory = FreshProcess;

TEST_F (TempDirectory, ChoiceFromTheEnvironment)
{
  // TMPDIR wins over TMP and TEMP, and a variable naming a missing directory or a file is passed
  // over for the next one. A slash is appended even after one already there, and with nothing
  // usable the result is /tmp//.
  const temp_dir_case cases[] = {
    { "tmpdir", "D", "/no/such", nullptr, "D/" },
    { "trailing slash kept", "D/", nullptr, nullptr, "D//" },
    { "tmpdir a file", "F", nullptr, "D", "D/" },
    { "tmp", "/no/such", "D", "/no/such", "D/" },
    { "nothing usable", "F", nullptr, "F", "/tmp//" },
    { "nothing set", nullptr, nullptr, nullptr, "/tmp//" },
  };
  for (const temp_dir_case &c : cases)
    EXPECT_EXIT (check_temp_directory (c), ::testing::ExitedWithCode (0),
                 "got")
      << c.name;
}

TEST (TempFiles, CreatedUniqueEmptyAndExclusive)
{
  const std::string dir = temp_directory ();
  ASSERT_EQ (dir.back (), '/');
  std::set<std::string> names;
  for (int i = 0; i < 20; i++)
    {
      char *name = temp_file_create_prefixed ("tavtest", ".sfx");
      std::string s = name;
      free (name);
      EXPECT_TRUE (names.insert (s).second) << s;
      // The length is dir, then 7 for "tavtest", 6 generated characters and 4 for ".sfx".
      ASSERT_EQ (s.size (), dir.size () + 7 + 6 + 4) << s;
      EXPECT_EQ (s.compare (0, dir.size () + 7, dir + "tavtest"), 0) << s;
      EXPECT_EQ (s.compare (s.size () - 4, 4, ".sfx"), 0) << s;
      struct stat st;
      ASSERT_EQ (stat (s.c_str (), &st), 0);
      EXPECT_TRUE (S_ISREG (st.st_mode));
      EXPECT_EQ (st.st_size, 0);
      // Only the owner may read or write a new temporary file.
      EXPECT_EQ (st.st_mode & 0777, 0600u);
      // Fill the file: a later creation must never reuse or truncate it.
      std::ofstream (s) << "kept";
    }
  // With no suffix, the default prefix "cc" is used, so the length is dir plus 2 plus 6
  // characters.
  char *plain = temp_file_create (nullptr);
  EXPECT_EQ (std::string (plain).size (), dir.size () + 2 + 6);
  EXPECT_EQ (std::string (plain).compare (0, dir.size () + 2, dir + "cc"), 0);
  EXPECT_EQ (names.count (plain), 0u);
  EXPECT_EQ (unlink (plain), 0);
  free (plain);
  // Each filled file still holds "kept", so no later creation truncated it.
  for (const std::string &s : names)
    {
      std::ifstream in (s);
      std::string contents;
      in >> contents;
      EXPECT_EQ (contents, "kept") << s;
      EXPECT_EQ (unlink (s.c_str ()), 0);
    }
}

TEST_F (FreshProcess, TempFileFailureAborts)
{
  // In the child, TMPDIR names dir/gone, and temp_directory caches that choice. The scratch
  // directory (dir less its 5-character "/gone") is then removed, so creation fails, prints
  // exactly the expected message and aborts.
  EXPECT_EXIT (
    {
      std::string dir = scratch_dir () + "/gone";
      mkdir (dir.c_str (), 0755);
      setenv ("TMPDIR", dir.c_str (), 1);
      temp_directory ();
      remove_tree (dir.substr (0, dir.size () - 5));
      temp_file_create (".c");
    },
    ::testing::KilledBySignal (SIGABRT),
    "^Cannot create temporary file in /.*/gone/: No such file or "
    "directory\n$");
}

// What PWD holds when current_directory is first called.
enum class pwd_kind
{
  // A symbolic link whose target is the working directory.
  link_to_cwd,
  // An existing directory other than the working one.
  other_directory,
  relative,
  unset
};

// Runs current_directory from a scratch directory with PWD set as KIND says
// and exits 0 when it gives the PWD text (for a link to the working
// directory) or else the resolved name.
[[noreturn]] void
check_current_directory (pwd_kind kind)
{
  std::string dir = scratch_dir ();
  // The link is a sibling of the scratch directory, so removing the scratch tree leaves it, and it
  // is unlinked separately.
  std::string link = dir + "-link";
  std::string other = dir + "/other";
  if (symlink (dir.c_str (), link.c_str ()) != 0
      || mkdir (other.c_str (), 0755) != 0 || chdir (dir.c_str ()) != 0)
    exit (2);
  // Every kind except a link to the working directory expects the resolved name.
  std::string expected = real_name (dir);
  switch (kind)
    {
    case pwd_kind::link_to_cwd:
      setenv ("PWD", link.c_str (), 1);
      expected = link;
      break;
    case pwd_kind::other_directory:
      setenv ("PWD", other.c_str (), 1);
      break;
    case pwd_kind::relative:
      setenv ("PWD", ".", 1);
      break;
    case pwd_kind::unset:
      unsetenv ("PWD");
      break;
    }
  std::string got = current_directory ();
  // The text is computed once: a later change of directory is not seen.
  if (chdir ("/") != 0)
    exit (2);
  // Compared after chdir("/"), so a match shows the first result was kept.
  bool cached = current_directory () == got;
  unlink (link.c_str ());
  remove_tree (dir);
  fprintf (stderr, "got '%s', expected '%s'\n", got.c_str (),
           expected.c_str ());
  exit (got == expected && cached ? 0 : 1);
}

TEST_F (FreshProcess, CurrentDirectory)
{
  // Each kind runs in its own child because the first call fixes the answer for the whole process.
  for (pwd_kind kind : { pwd_kind::link_to_cwd, pwd_kind::other_directory,
                         pwd_kind::relative, pwd_kind::unset })
    EXPECT_EXIT (check_current_directory (kind),
                 ::testing::ExitedWithCode (0), "got")
      << (int) kind;
}

TEST_F (FreshProcess, CurrentDirectoryFailureIsRemembered)
{
  // The working directory is removed under the child, so the lookup fails with ENOENT. After
  // moving to / and clearing errno, the second call still gives null and sets ENOENT again, so the
  // failure is kept rather than retried.
  EXPECT_EXIT (
    {
      std::string dir = scratch_dir ();
      if (chdir (dir.c_str ()) != 0 || rmdir (dir.c_str ()) != 0)
        exit (2);
      unsetenv ("PWD");
      bool first = current_directory () == nullptr && errno == ENOENT;
      if (chdir ("/") != 0)
        exit (2);
      errno = 0;
      bool again = current_directory () == nullptr && errno == ENOENT;
      fprintf (stderr, "done\n");
      exit (first && again ? 0 : 1);
    },
    ::testing::ExitedWithCode (0), "done");
}

} // namespace
