// Include search, the file cache, header maps, precompiled-header
// candidates and the once-only table of a precompiled header.
#include "host.h"

#include "libvesk/files.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets a fresh directory from mkdtemp and a C17 state. TearDown removes the directory
// after the host is torn down.
class IncludeFiles : public PreprocessorHost
{
protected:
  std::string dir;
  // These two search_dir nodes are owned by the fixture. install_search_chains links the state to
  // them, so they must outlive every lookup.
  search_dir first = {}, second = {};

  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    // mkdtemp replaces the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tav-includes-XXXXXX";
    dir = mkdtemp (pattern);
    create (lang_c17);
    init_converters (state);
  }
  void TearDown () override
  {
    PreprocessorHost::TearDown ();
    system (("rm -rf '" + dir + "'").c_str ());
  }
  std::string write (const std::string &name, const std::string &bytes)
  {
    std::string path = dir + "/" + name;
    // If the name has a directory part, that directory is created first, so the fopen below can
    // succeed.
    size_t slash = name.rfind ('/');
    if (slash != std::string::npos)
      system (("mkdir -p '" + dir + "/" + name.substr (0, slash) + "'")
                .c_str ());
    FILE *f = fopen (path.c_str (), "wb");
    fwrite (bytes.data (), 1, bytes.size (), f);
    fclose (f);
    return path;
  }
  // Two chain directories under the temporary one: d1 then d2.
  void chain (bool header_maps = false)
  {
    // The strings are static so that the c_str pointers stored in first and second stay valid
    // after chain returns.
    static std::string names[2];
    names[0] = dir + "/d1";
    names[1] = dir + "/d2";
    system (("mkdir -p '" + names[0] + "' '" + names[1] + "'").c_str ());
    // The first directory links to the second, so a search walks d1 and then d2.
    first = { &second, names[0].c_str (), 0, 0, nullptr, nullptr };
    second = { nullptr, names[1].c_str (), 0, 1, nullptr, nullptr };
    get_preprocessor_settings (state)->use_header_maps = header_maps;
    install_search_chains (state, &first, &first, false);
  }
  include_file *find (const char *name, int kind = LOOKUP_NORMAL)
  {
    // Every lookup starts at first, and LOOKUP_NORMAL is used unless a kind is given.
    return find_file (state, name, &first, true, kind, 0);
  }
};

TEST_F (IncludeFiles, SearchesTheChainInOrderAndCaches)
{
  chain ();
  write ("d2/a.h", "two\n");
  include_file *file = find ("a.h");
  ASSERT_NE (file, nullptr);
  // Only d2 holds a.h, so the search passes d1 and records d2 as the directory the file was found
  // in.
  EXPECT_EQ (std::string (include_file_path (file)), dir + "/d2/a.h");
  EXPECT_EQ (include_file_dir (file), &second);
  // A later file in the first directory is not seen: the search is
  // answered from the cache.
  write ("d1/a.h", "one\n");
  EXPECT_EQ (find ("a.h"), file);
  // The lookup alone marks the name as included; the file was never entered.
  EXPECT_TRUE (file_was_included (state, "a.h"));
  EXPECT_FALSE (file_was_included (state, "b.h"));
}

TEST_F (IncludeFiles, AMissingHeaderIsReportedOnceAndItsPathRemembered)
{
  chain ();
  // A missing header still gives an entry, flagged with an error, rather than nullptr.
  include_file *file = find ("gone.h");
  ASSERT_NE (file, nullptr);
  EXPECT_TRUE (file_has_error (file));
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_FATAL);
  EXPECT_EQ (reports ()[0].message, "gone.h: No such file or directory");
  // A second lookup returns the same entry and adds no report.
  EXPECT_EQ (find ("gone.h"), file);
  EXPECT_EQ (reports ().size (), 1u);
  // The path stays known to be missing even from another start.
  write ("d2/gone.h", "late\n");
  include_file *again = find_file (state, "gone.h", &second, true,
                                   LOOKUP_NORMAL, 0);
  EXPECT_TRUE (file_has_error (again));
}

TEST_F (IncludeFiles, HasIncludeDefersTheErrorToALaterInclude)
{
  chain ();
  // Probing for a missing header returns false silently. The error is raised only by the ordinary
  // lookup that follows.
  EXPECT_FALSE (header_would_be_found (state, "later.h", true, 0));
  EXPECT_EQ (reports ().size (), 0u);
  find ("later.h");
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].message, "later.h: No such file or directory");
  write ("d1/here.h", "x\n");
  EXPECT_TRUE (header_would_be_found (state, "here.h", true, 0));
}

TEST_F (IncludeFiles, AForcedIncludeThatIsMissingIsSilent)
{
  chain ();
  // A forced include that is missing gives nullptr and no diagnostic.
  EXPECT_EQ (find ("absent.h", LOOKUP_FORCED), nullptr);
  EXPECT_EQ (reports ().size (), 0u);
}

// The hook is a plain function pointer with no user data, so the answer lives in a global. It
// returns this string's c_str, so the string must stay alive.
std::string host_answer;

const char *
answer_from_host (preprocessor_state *, const char *, void **)
{
  return host_answer.c_str ();
}

TEST_F (IncludeFiles, TheHostMayFindAMissingHeader)
{
  chain ();
  host_answer = write ("generated/virtual.h", "made\n");
  get_preprocessor_hooks (state)->find_missing_header = answer_from_host;
  // virtual.h is in neither chain directory. The hook supplies its path, and no error is reported.
  include_file *file = find ("virtual.h");
  ASSERT_NE (file, nullptr);
  EXPECT_FALSE (file_has_error (file));
  EXPECT_EQ (include_file_path (file), host_answer);
  EXPECT_EQ (reports ().size (), 0u);
}

TEST_F (IncludeFiles, HeaderMapsNameFilesAndSubDirectories)
{
  // The map shows the rules under test. Leading blanks are skipped, words after the target are
  // ignored, an absolute target is used as written, and a line with only one word reports nothing.
  write ("d1/header.tav", "  foo.h sub/real-foo.h trailing words\n"
                          "\tabs.h " + dir + "/elsewhere.h\n"
                          "lonely\n");
  write ("d1/sub/real-foo.h", "foo\n");
  write ("elsewhere.h", "abs\n");
  write ("d1/x/header.tav", "y.h z.h\n");
  write ("d1/x/z.h", "z\n");
  chain (true);
  include_file *foo = find ("foo.h");
  // A relative target resolves against the map's own directory.
  EXPECT_EQ (std::string (include_file_path (foo)),
             dir + "/d1/sub/real-foo.h");
  include_file *abs = find ("abs.h");
  EXPECT_EQ (std::string (include_file_path (abs)), dir + "/elsewhere.h");
  // A map in subdirectory x answers names under x/, so x/y.h becomes d1/x/z.h.
  include_file *y = find ("x/y.h");
  EXPECT_EQ (std::string (include_file_path (y)), dir + "/d1/x/z.h");
  EXPECT_EQ (reports ().size (), 0u);
}

std::vector<std::string> &
candidates_seen ()
{
  // A function-local static shared by both hooks below, since the hooks receive no user data.
  static std::vector<std::string> seen;
  return seen;
}

int
only_y_is_valid (preprocessor_state *, const char *name, int)
{
  // Every candidate asked about is recorded. Only a name containing y.tph is accepted.
  candidates_seen ().push_back (name);
  return strstr (name, "y.tph") != nullptr;
}

void
note_pch_read (preprocessor_state *, const char *name, int fd, const char *)
{
  candidates_seen ().push_back (std::string ("read ") + name);
  // The hook is given an open descriptor; the test closes it.
  close (fd);
}

TEST_F (IncludeFiles, AValidPrecompiledCandidateIsReadInsteadOfTheHeader)
{
  chain ();
  // There is no a.h header itself, only a directory of two candidates next to where it would be.
  write ("d1/a.h.tph/x.tph", "bad");
  write ("d1/a.h.tph/y.tph", "good");
  std::string main_path = write ("main.c", "");
  candidates_seen ().clear ();
  preprocessor_hooks *hooks = get_preprocessor_hooks (state);
  hooks->pch_is_valid = only_y_is_valid;
  hooks->pch_read = note_pch_read;
  ASSERT_NE (begin_main_file (state, main_path.c_str (), false), nullptr);
  include_file *file = find ("a.h");
  ASSERT_NE (file, nullptr);
  // Entering returns false because the valid candidate was read in place of any header text.
  EXPECT_FALSE (enter_file_buffer (state, file, INCLUDE_PLAIN, 0));
  ASSERT_FALSE (candidates_seen ().empty ());
  EXPECT_EQ (candidates_seen ().back (),
             "read " + dir + "/d1/a.h.tph/y.tph");
}

TEST_F (IncludeFiles, InvalidCandidatesAreReportedWhenNothingIsFound)
{
  chain ();
  // A single invalid candidate with no header gives three reports in order: the invalid-PCH
  // notice, its hint, then the missing file.
  write ("d1/b.h.tph", "bad");
  std::string main_path = write ("main.c", "");
  get_preprocessor_hooks (state)->pch_is_valid = only_y_is_valid;
  ASSERT_NE (begin_main_file (state, main_path.c_str (), false), nullptr);
  find ("b.h");
  ASSERT_EQ (reports ().size (), 3u);
  EXPECT_EQ (reports ()[0].message,
             "one or more PCH files were found, but they were invalid");
  EXPECT_EQ (reports ()[1].message, "use -Winvalid-pch for more information");
  EXPECT_EQ (reports ()[2].message, "b.h: No such file or directory");
}

TEST_F (IncludeFiles, OnceOnlyTableRoundTripsAndRecognisesContents)
{
  chain ();
  std::string main_path = write ("main.c", "");
  write ("d1/o.h", "once\n");
  write ("d2/copy.h", "once\n");
  ASSERT_NE (begin_main_file (state, main_path.c_str (), false), nullptr);
  include_file *once = find ("o.h");
  // The file is flagged before it is entered. The flag is then cleared, so enter_file_buffer does
  // not refuse o.h itself.
  flag_file_once_only (state, once);
  once->once_only = false;
  ASSERT_TRUE (enter_file_buffer (state, once, INCLUDE_PLAIN, 0));
  flag_file_once_only (state, once);

  std::string table = dir + "/table";
  FILE *out = fopen (table.c_str (), "wb");
  ASSERT_TRUE (write_once_only_entries (state, out));
  fclose (out);
  struct stat status;
  stat (table.c_str (), &status);
  // The written table is a 16-byte header plus two 32-byte entries: 80 bytes.
  EXPECT_EQ (status.st_size, 16 + 2 * 32);

  FILE *in = fopen (table.c_str (), "rb");
  ASSERT_TRUE (load_once_only_entries (state, in));
  fclose (in);
  // copy.h has the same bytes as o.h at a different path. The loaded table recognises it by
  // content, refuses to enter it and marks it once-only.
  include_file *copy = find ("copy.h");
  EXPECT_FALSE (enter_file_buffer (state, copy, INCLUDE_PLAIN, 0));
  EXPECT_TRUE (copy->once_only);

  // The table belongs to the state that loaded it: a later state enters
  // the copy.
  create (lang_c17);
  init_converters (state);
  chain ();
  ASSERT_NE (begin_main_file (state, main_path.c_str (), false), nullptr);
  EXPECT_TRUE (enter_file_buffer (state, find ("copy.h"), INCLUDE_PLAIN, 0));
}

TEST_F (IncludeFiles, AOnceOnlyTableLongerThanItsFileIsRefused)
{
  std::string table = dir + "/huge";
  unsigned char header[16 + 32] = {};
  // The first 8 bytes of the header hold the entry count in native byte order.
  uint64_t count = 1ull << 60;
  memcpy (header, &count, 8);
  write ("huge", std::string (reinterpret_cast<char *> (header),
                              sizeof header));
  FILE *in = fopen (table.c_str (), "rb");
  // A count of 2^60 entries cannot fit in a 48-byte file, so the load fails.
  EXPECT_FALSE (load_once_only_entries (state, in));
  fclose (in);
  // Two entries still need 16 + 64 bytes, but the file holds room for only one, so this load also
  // fails.
  count = 2;
  memcpy (header, &count, 8);
  write ("huge", std::string (reinterpret_cast<char *> (header),
                              sizeof header));
  in = fopen (table.c_str (), "rb");
  EXPECT_FALSE (load_once_only_entries (state, in));
  fclose (in);
}

TEST_F (IncludeFiles, TheDiagnosticsReaderRefusesFifosAndMissingFiles)
{
  std::string fifo = dir + "/fifo";
  ASSERT_EQ (mkfifo (fifo.c_str (), 0600), 0);
  // A FIFO is refused, giving no allocation.
  decoded_file_text text = read_file_as_utf8 (fifo.c_str (), nullptr);
  EXPECT_EQ (text.allocation, nullptr);
  // A missing file gives an all-null, zero-length result and no diagnostic.
  text = read_file_as_utf8 ((dir + "/missing").c_str (), nullptr);
  EXPECT_EQ (text.allocation, nullptr);
  EXPECT_EQ (text.text, nullptr);
  EXPECT_EQ (text.length, 0u);
  EXPECT_EQ (reports ().size (), 0u);
}

TEST_F (IncludeFiles, QuotedIncludesStartInTheIncludersDirectory)
{
  chain ();
  std::string main_path = write ("src/main.c", "");
  write ("src/local.h", "local\n");
  ASSERT_NE (begin_main_file (state, main_path.c_str (), false), nullptr);
  // A quoted include first tries the includer's directory, kept with its trailing slash. That
  // entry is linked in front of the fixture's chain.
  search_dir *start
    = start_include_chain (state, "local.h", false, INCLUDE_PLAIN, false);
  ASSERT_NE (start, nullptr);
  EXPECT_EQ (std::string (start->name), dir + "/src/");
  EXPECT_EQ (start->next, &first);
  // With the last argument true, the same quoted lookup starts at first instead of the includer's
  // directory.
  install_search_chains (state, &first, &first, true);
  EXPECT_EQ (start_include_chain (state, "local.h", false, INCLUDE_PLAIN,
                                  false),
             &first);
  // With no chains installed, an angled lookup has nowhere to search. It returns nullptr and
  // reports once.
  install_search_chains (state, nullptr, nullptr, true);
  EXPECT_EQ (start_include_chain (state, "x.h", true, INCLUDE_PLAIN, false),
             nullptr);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].message,
             "no include path in which to search for x.h");
}

std::vector<std::string> &
directories_seen ()
{
  static std::vector<std::string> seen;
  return seen;
}

// Records each directory the lexer passes to the on_working_dir hook.
void
note_working_dir (preprocessor_state *, const char *name)
{
  directories_seen ().push_back (name);
}

TEST_F (IncludeFiles, ASecondLeadingMarkerEndingInSlashesNamesTheDirectory)
{
  struct case_row
  {
    const char *text;
    const char *directory;
    const char *main_name;
  };
  const case_row rows[] = {
    { "# 0 \"q.c\"\n# 0 \"/some/dir//\"\nx\n", "/some/dir", "q.c" },
    { "# 1 \"q.c\"\n# 0 \"///\"\nx\n", "/", "q.c" },
    { "# 0 \"q.c\"\n# 0 \"//\"\nx\n", nullptr, "q.c" },
    { "# 0 \"q.c\"\n# 1 \"r.c\"\nx\n", nullptr, "q.c" },
    { "# 0 \"q.c\"\n#  0 \"/d//\"\nx\n", nullptr, "q.c" },
    { "#  0 \"q.c\"\n# 0 \"/d//\"\nx\n", nullptr, nullptr },
  };
  for (const case_row &row : rows)
    {
      SCOPED_TRACE (row.text);
      // Each row starts over with a new state and new line maps, so no marker or hook call carries
      // over from the previous row.
      destroy_preprocessor (state);
      state = nullptr;
      line_map_set_free (&maps);
      line_map_set_init (&maps, 1);
      create (lang_c17);
      init_converters (state);
      // The input is marked as already preprocessed, which is the mode these leading markers are
      // read in.
      state->settings.input_preprocessed = 1;
      get_preprocessor_hooks (state)->on_working_dir = note_working_dir;
      directories_seen ().clear ();
      std::string main_path = write ("main.i", row.text);
      const char *name = begin_main_file (state, main_path.c_str (), false);
      ASSERT_NE (name, nullptr);
      EXPECT_EQ (std::string (name), row.main_name ? row.main_name : main_path);
      if (row.directory)
        EXPECT_EQ (directories_seen (),
                   std::vector<std::string> ({ row.directory }));
      else
        EXPECT_TRUE (directories_seen ().empty ());
    }
}

} // namespace
