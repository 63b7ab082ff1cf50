// The search lists: insertion order, the candidates of the walk with and
// without multilib directories, file and program lookups, path texts, and
// the translation of configured paths through prefix keys.
#include "driver-test-support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Lists of path texts, compared whole with EXPECT_EQ, so a wrong order fails as surely as a wrong
// member.
typedef std::vector<std::string> texts;

// tv is the two-level subdirectory the walk tries under most prefixes and t its first level alone;
// both end with '/', so names can be appended directly.
const std::string tv = "aarch64-pkgvend-freebsd14.4/14.3.1/";
const std::string t = "aarch64-pkgvend-freebsd14.4/";

// The search lists and the multilib, sysroot and prefix variables are globals shared by every
// test, so SetUp puts each back first; scratch gives each test its own directory.
class SearchPaths : public ::testing::Test
{
protected:
  void SetUp () override
  {
    prepare_driver_diagnostics ();
    for (search_path_list *list :
         { &program_search_list, &library_search_list, &include_search_list })
      {
        // Only the head and the length are reset; earlier entries are not freed here.
        list->first = nullptr;
        list->longest_length = 0;
      }
    // Prefix translation falls back to this value for an unset key; the const_cast only matches
    // the variable's type.
    standard_prefix = const_cast<char *> ("/usr/local");
    multilib_subdir = os_multilib_subdir = multiarch_subdir = nullptr;
    sysroot_suffix = nullptr;
    target_sysroot = nullptr;
    // Unset, so every key starts on its fallback; tests that need a value set it themselves.
    for (const char *name : { "TAV_ROOT", "ORVEX_ROOT", "TAV_TEST_VAR",
                              "TAV_TEST_OTHER" })
      unsetenv (name);
    ASSERT_FALSE (dir.empty ());
  }

  void make_file (const std::string &path, mode_t mode)
  {
    // scratch.write takes a path relative to dir, so dir and the '/' after it are cut off; path
    // must therefore lie under dir. An empty result counts as failure.
    ASSERT_FALSE (scratch.write (path.substr (dir.size () + 1), "", mode)
                    .empty ());
  }

  // Declared before dir, so dir binds to the path of an already built scratch_directory.
  scratch_directory scratch;
  const std::string &dir = scratch.path;
};

// Follows next from first and keeps each entry's directory text, in list order.
texts
entries (const search_path_list &list)
{
  texts out;
  for (search_path_entry *e = list.first; e; e = e->next)
    out.push_back (e->directory);
  return out;
}

// Walk callback: copies each candidate into the vector passed as data and returns null every time;
// the tests expect each candidate recorded and the walk's own result null.
void *
record_candidate (char *buffer, void *data)
{
  static_cast<texts *> (data)->push_back (buffer);
  return nullptr;
}

texts
candidates (search_path_list *list, bool use_multilib)
{
  texts out;
  EXPECT_EQ (walk_prefix_dirs (list, use_multilib, 0, record_candidate, &out),
             nullptr);
  return out;
}

std::string
translated (const char *text)
{
  // The input is a strdup copy; the returned heap text is freed once copied.
  char *result = translate_prefixed_path (strdup (text));
  std::string out = result;
  free (result);
  return out;
}

std::string
rewritten (const char *path, const char *key)
{
  char *result = rewrite_to_prefix_key (path, key);
  std::string out = result;
  free (result);
  return out;
}

// Entries with 0 as the fourth argument come before those with 1, each group in insertion order.
// longest_length follows the longest text, "/a-longer-one/", 14 characters.
TEST_F (SearchPaths, BPrefixesPrecedeTheRestInInsertionOrder)
{
  insert_search_prefix (&program_search_list, "/one/", nullptr, 1, 0, 0);
  insert_search_prefix (&program_search_list, "/b1/", nullptr, 0, 0, 0);
  insert_search_prefix (&program_search_list, "/a-longer-one/", nullptr, 1,
                        0, 0);
  insert_search_prefix (&program_search_list, "/b2/", nullptr, 0, 0, 0);
  EXPECT_EQ (entries (program_search_list),
             (texts{ "/b1/", "/b2/", "/one/", "/a-longer-one/" }));
  EXPECT_EQ (program_search_list.longest_length, 14);
}

TEST_F (SearchPaths, PrefixTranslation)
{
  // TAV_ROOT is unset, so @TAV takes standard_prefix: /usr/local plus /lib/x.
  EXPECT_EQ (translated ("@TAV/lib/x"), "/usr/local/lib/x");
  standard_prefix = const_cast<char *> ("/opt/std");
  EXPECT_EQ (translated ("@ORVEX/bin/"), "/opt/std/bin/");
  setenv ("ORVEX_ROOT", "/pkg/", 1);
  // The value's own '/' stays, so the result has two.
  EXPECT_EQ (translated ("@ORVEX/bin/"), "/pkg//bin/");
  // A $ key falls back to standard_prefix in the same way while its variable is unset.
  EXPECT_EQ (translated ("$TAV_TEST_VAR/x"), "/usr/local/x");
  setenv ("TAV_TEST_VAR", "/var", 1);
  EXPECT_EQ (translated ("$TAV_TEST_VAR/x"), "/var/x");
  EXPECT_EQ (translated ("$TAV_TEST_VAR"), "/var");
  // A value with a key of its own is translated in turn.
  setenv ("TAV_ROOT", "$TAV_TEST_OTHER/root", 1);
  setenv ("TAV_TEST_OTHER", "/other", 1);
  // Two steps: @TAV becomes $TAV_TEST_OTHER/root, then that key becomes /other, giving
  // /other/root/lib.
  EXPECT_EQ (translated ("@TAV/lib"), "/other/root/lib");
  // A key is replaced only at the start of the text.
  EXPECT_EQ (translated ("/plain/@TAV"), "/plain/@TAV");
}

TEST_F (SearchPaths, PrefixThatNamesItselfIsFatal)
{
  setenv ("TAV_ROOT", "@TAV/again", 1);
  // The translation ends the process with status 1; EXPECT_EXIT runs it in a child, so the test
  // program goes on.
  EXPECT_EXIT (translated ("@TAV/lib"), testing::ExitedWithCode (1),
               "path prefix '@TAV' keeps translating to another prefix");
}

TEST_F (SearchPaths, ConfiguredPathsGetTheirKey)
{
  setenv ("ORVEX_ROOT", "/pkg", 1);
  // The leading standard_prefix is swapped for the key's value and the rest stays:
  // /usr/local/lib/x/ gives /pkg/lib/x/.
  EXPECT_EQ (rewritten ("/usr/local/lib/x/", "ORVEX"), "/pkg/lib/x/");
  EXPECT_EQ (rewritten ("/usr/local", "ORVEX"), "/pkg");
  // Only a whole leading component counts, and only with a key.
  EXPECT_EQ (rewritten ("/usr/localx/lib/", "ORVEX"), "/usr/localx/lib/");
  EXPECT_EQ (rewritten ("/usr/local/lib/", nullptr), "/usr/local/lib/");
  setenv ("TAV_TEST_VAR", "/env", 1);
  // A key may also be written as $NAME, taking that variable's value.
  EXPECT_EQ (rewritten ("/usr/local/lib/", "$TAV_TEST_VAR"), "/env/lib/");
}

TEST_F (SearchPaths, DotDotStepsOfMissingDirectoriesCollapse)
{
  // None of these directories exists, so b/.. and a/.. cancel and leave /tav-no-such/c/.
  EXPECT_EQ (rewritten ("/tav-no-such/a/b/../../c/", nullptr),
             "/tav-no-such/c/");
  // The . step goes first, then tav-no-such/.. cancels, leaving b.
  EXPECT_EQ (rewritten ("tav-no-such/./../b", nullptr), "b");
  // A searchable directory keeps its step and every later one.
  std::string real = dir + "/x/../tav-no-such/../y";
  // x must exist before the call; the result is then the input unchanged, the later tav-no-such/..
  // step included.
  ASSERT_EQ (mkdir ((dir + "/x").c_str (), 0700), 0);
  EXPECT_EQ (rewritten (real.c_str (), nullptr), real);
  // Steps with nothing to cancel stay as written.
  EXPECT_EQ (rewritten ("../a/", nullptr), "../a/");
  EXPECT_EQ (rewritten ("/../a/", nullptr), "/../a/");
  // A hidden directory is a directory like any other: its step is not
  // taken for a "." step, so the path is left alone.
  EXPECT_EQ (rewritten ("/tav-no-such/.hidden/../b", nullptr),
             "/tav-no-such/.hidden/../b");
}

TEST_F (SearchPaths, WalkCandidates)
{
  // With 0 as the fifth argument the walk tries tv and then the bare prefix, with 1 only tv, and
  // with 2 tv and then t; /s/, with 1 as the sixth, is the OS entry.
  insert_search_prefix (&library_search_list, "/p/", nullptr, 1, 0, 0);
  insert_search_prefix (&library_search_list, "/q/", nullptr, 1, 1, 0);
  insert_search_prefix (&library_search_list, "/r/", nullptr, 1, 2, 0);
  insert_search_prefix (&library_search_list, "/s/", nullptr, 1, 0, 1);
  texts plain = { "/p/" + tv, "/p/", "/q/" + tv, "/r/" + tv, "/r/" + t,
                  "/s/" + tv, "/s/" };
  EXPECT_EQ (candidates (&library_search_list, true), plain);

  // "." is no subdirectory at all.
  multilib_subdir = const_cast<char *> (".");
  EXPECT_EQ (candidates (&library_search_list, true), plain);

  // With a multilib: its forms first, then a pass of the plain forms that
  // the first pass did not try.
  multilib_subdir = const_cast<char *> ("m");
  // Every form ends in m/ except the bare form of the OS entry /s/, which stays plain.
  texts first_pass = { "/p/" + tv + "m/", "/p/m/", "/q/" + tv + "m/",
                       "/r/" + tv + "m/", "/r/" + t + "m/", "/s/" + tv + "m/",
                       "/s/" };
  // The second pass repeats the plain forms, leaving out /s/, which the first pass already tried.
  texts second_pass = { "/p/" + tv, "/p/",     "/q/" + tv,
                        "/r/" + tv, "/r/" + t, "/s/" + tv };
  texts both = first_pass;
  both.insert (both.end (), second_pass.begin (), second_pass.end ());
  EXPECT_EQ (candidates (&library_search_list, true), both);
  // With false as the second argument the multilib subdirectory is ignored and the plain list
  // comes back.
  EXPECT_EQ (candidates (&library_search_list, false), plain);

  // An OS multilib replaces the plain form of OS entries, which then come
  // back in the second pass.
  os_multilib_subdir = const_cast<char *> ("o");
  // The OS entry's bare form is now /s/o/, so plain /s/ is untried and joins the end of the second
  // pass.
  first_pass.back () = "/s/o/";
  second_pass.push_back ("/s/");
  both = first_pass;
  both.insert (both.end (), second_pass.begin (), second_pass.end ());
  EXPECT_EQ (candidates (&library_search_list, true), both);

  multilib_subdir = os_multilib_subdir = nullptr;
  multiarch_subdir = const_cast<char *> ("arch");
  // A multiarch directory comes just before the bare prefix, and only for entries that try the
  // bare prefix: /p/ and /s/, not /q/ or /r/.
  EXPECT_EQ (candidates (&library_search_list, false),
             (texts{ "/p/" + tv, "/p/arch/", "/p/", "/q/" + tv, "/r/" + tv,
                     "/r/" + t, "/s/" + tv, "/s/arch/", "/s/" }));
}

TEST_F (SearchPaths, FileLookup)
{
  make_file (dir + "/prog", 0755);
  make_file (dir + "/data", 0644);
  make_file (dir + "/" + tv + "both", 0644);
  make_file (dir + "/both", 0644);
  ASSERT_EQ (mkdir ((dir + "/dirprog").c_str (), 0755), 0);
  // A missing directory comes first, so each lookup must go on to the next entry.
  insert_search_prefix (&program_search_list, "/tav-no-such/", nullptr, 1, 0,
                        0);
  insert_search_prefix (&program_search_list, (dir + "/").c_str (), nullptr,
                        1, 0, 0);
  auto lookup = [] (const char *name, int mode) {
    char *found = search_prefix_list (&program_search_list, name, mode, false);
    std::string out = found ? found : "(none)";
    free (found);
    return out;
  };
  EXPECT_EQ (lookup ("prog", X_OK), dir + "/prog");
  // X_OK requires execute permission; data is 0644, so it is found only with R_OK.
  EXPECT_EQ (lookup ("data", X_OK), "(none)");
  EXPECT_EQ (lookup ("data", R_OK), dir + "/data");
  // A directory is no program, but it can be read.
  EXPECT_EQ (lookup ("dirprog", X_OK), "(none)");
  EXPECT_EQ (lookup ("dirprog", R_OK), dir + "/dirprog");
  // both exists under dir and under dir/tv; the tv form comes first in the walk, so it wins.
  EXPECT_EQ (lookup ("both", R_OK), dir + "/" + tv + "both");
  // An absolute name is tested as it stands.
  EXPECT_EQ (lookup ((dir + "/data").c_str (), R_OK), dir + "/data");
  // An absolute name is not joined to any entry, so a missing one gives null.
  EXPECT_EQ (lookup ("/tav-no-such/prog", R_OK), "(none)");
}

TEST_F (SearchPaths, ProgramLookup)
{
  make_file (dir + "/as", 0755);
  make_file (dir + "/weaver", 0755);
  insert_search_prefix (&program_search_list, (dir + "/").c_str (), nullptr,
                        0, 0, 0);
  char *found = locate_program ("weaver");
  ASSERT_NE (found, nullptr);
  EXPECT_EQ (std::string (found), dir + "/weaver");
  free (found);
  EXPECT_EQ (locate_program ("tav-no-such-program"), nullptr);

  found = locate_program ("as");
  ASSERT_NE (found, nullptr);
  // An executable /usr/local/bin/as, under standard_prefix, is expected to win over the scratch
  // copy, so the expectation depends on the host.
  if (access ("/usr/local/bin/as", X_OK) == 0)
    EXPECT_STREQ (found, "/usr/local/bin/as");
  else
    EXPECT_EQ (std::string (found), dir + "/as");
  free (found);
}

TEST_F (SearchPaths, PathVariable)
{
  // Both subdirectories exist, but the entry, with 0 as its fifth argument, has only dir/tv and
  // dir/ as candidates, so dir/t never appears.
  ASSERT_EQ (mkdir ((dir + "/" + t).c_str (), 0755), 0);
  ASSERT_EQ (mkdir ((dir + "/" + tv).c_str (), 0755), 0);
  insert_search_prefix (&library_search_list, (dir + "/").c_str (), nullptr,
                        1, 0, 0);
  insert_search_prefix (&library_search_list, "/tav-no-such/", nullptr, 1, 0,
                        0);
  // With both flags true only existing candidates remain; /tav-no-such/ and its tv form are left
  // out.
  EXPECT_EQ (std::string (prefix_list_to_path_variable (
               &library_search_list, "LIBRARY_PATH", true, true)),
             "LIBRARY_PATH=" + dir + "/" + tv + ":" + dir + "/");
  // With both flags false each candidate is joined with ':' after the name and '=', existing or
  // not.
  EXPECT_EQ (std::string (prefix_list_to_path_variable (&library_search_list,
                                                        "", false, false)),
             "=" + dir + "/" + tv + ":" + dir + "/:/tav-no-such/" + tv
               + ":/tav-no-such/");
  search_path_list empty = { nullptr, 0, "empty" };
  // A list without entries still gives the name and '='.
  EXPECT_STREQ (prefix_list_to_path_variable (&empty, "X", true, true), "X=");
}

TEST_F (SearchPaths, Directories)
{
  // With true, /usr/lib and /lib/ give false, yet a symbolic link to the scratch directory gives
  // true.
  EXPECT_FALSE (path_is_directory ("/usr/lib", true));
  EXPECT_FALSE (path_is_directory ("/lib/", true));
  // With false the result follows whether the path exists on this host.
  EXPECT_EQ (path_is_directory ("/usr/lib", false), access ("/usr/lib", F_OK) == 0);
  make_file (dir + "/file", 0644);
  ASSERT_EQ (symlink (dir.c_str (), (dir + "/link").c_str ()), 0);
  EXPECT_TRUE (path_is_directory ((dir + "/link").c_str (), true));
  EXPECT_TRUE (path_is_directory ((dir + "/").c_str (), false));
  EXPECT_FALSE (path_is_directory ((dir + "/file").c_str (), false));
  EXPECT_FALSE (path_is_directory ((dir + "/none").c_str (), false));
}

TEST_F (SearchPaths, SysrootPrefixes)
{
  add_sysroot_prefix ("/usr/lib/", "ORVEX");
  ASSERT_NE (library_search_list.first, nullptr);
  // Without a sysroot the path is added as given and marked as an OS multilib entry.
  EXPECT_EQ (library_search_list.first->os_multilib, 1);
  // Under a sysroot the prefix moves with the driver's own key.
  target_sysroot = "/usr/local/sysroot/";
  sysroot_suffix = const_cast<char *> ("/suffix");
  setenv ("TAV_ROOT", "/moved", 1);
  setenv ("ORVEX_ROOT", "/orvex", 1);
  // /usr/local/sysroot/ starts with standard_prefix, so TAV_ROOT turns it into /moved/sysroot; the
  // suffix and the path follow, giving /moved/sysroot/suffix/lib/, and ORVEX_ROOT is not used.
  add_sysroot_prefix ("/lib/", "ORVEX");
  EXPECT_EQ (entries (library_search_list),
             (texts{ "/usr/lib/", "/moved/sysroot/suffix/lib/" }));
  // A relative path ends the process with status 1.
  EXPECT_EXIT (add_sysroot_prefix ("lib/", "TAV"),
               testing::ExitedWithCode (1),
               "system path 'lib/' is not absolute");
}

} // namespace
