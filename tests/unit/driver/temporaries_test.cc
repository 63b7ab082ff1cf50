// Temporary-file lists: one entry per name, deletion of regular files
// only, and the fatal-signal path that deletes both lists and ends the
// process by the same signal.
#include "driver-test-support.h"
#include "diagnostics/diagnostic.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// SetUp empties both global lists, so each test counts only its own entries.
class Temporaries : public ::testing::Test
{
protected:
  void SetUp () override
  {
    prepare_driver_diagnostics ();
    always_delete_list = nullptr;
    failure_delete_list = nullptr;
    ASSERT_FALSE (dir.empty ());
  }

  std::string make_file (const char *name)
  {
    std::string path = scratch.write (name);
    EXPECT_FALSE (path.empty ());
    return path;
  }

  static bool exists (const std::string &path)
  {
    struct stat st;
    // Success only means something exists at the path, a directory as well as a file.
    return stat (path.c_str (), &st) == 0;
  }

  static int length (temp_file_node *list)
  {
    int n = 0;
    for (; list; list = list->next)
      n++;
    return n;
  }

  scratch_directory scratch;
  const std::string &dir = scratch.path;
};

TEST_F (Temporaries, EachListKeepsOneEntryPerName)
{
  remember_temp_file ("/tmp/x.o", true, false);
  remember_temp_file ("/tmp/x.o", true, true);
  remember_temp_file ("/tmp/y.o", false, true);
  remember_temp_file ("/tmp/y.o", false, true);
  // The second flag adds the name to the always list and the third to the failure list. x appears
  // once on each, y once on the failure list despite two calls, and z, with both flags false, on
  // neither.
  remember_temp_file ("/tmp/z.o", false, false);
  EXPECT_EQ (length (always_delete_list), 1);
  EXPECT_EQ (length (failure_delete_list), 2);
  // Newest first.
  EXPECT_STREQ (failure_delete_list->name, "/tmp/y.o");
}

// A name recorded on one list and later on the other is one text, so that
// emptying either list knows whether the other still holds it.
TEST_F (Temporaries, NameRecordedOnBothListsIsOneText)
{
  remember_temp_file ("/tmp/w.o", true, false);
  remember_temp_file ("/tmp/w.o", true, true);
  ASSERT_EQ (length (always_delete_list), 1);
  ASSERT_EQ (length (failure_delete_list), 1);
  EXPECT_EQ (always_delete_list->name, failure_delete_list->name);
  // Emptying the failure list leaves the shared text alive for the always list.
  forget_failure_temps ();
  EXPECT_STREQ (always_delete_list->name, "/tmp/w.o");
  delete_always_temps ();
  EXPECT_EQ (always_delete_list, nullptr);
}

TEST_F (Temporaries, OnlyRegularFilesAreDeleted)
{
  std::string file = make_file ("a.s");
  std::string subdir = dir + "/b.o";
  ASSERT_EQ (mkdir (subdir.c_str (), 0700), 0);
  remember_temp_file (file.c_str (), true, false);
  remember_temp_file (subdir.c_str (), true, false);
  remember_temp_file ((dir + "/missing").c_str (), true, false);
  // The directory and the missing name are skipped with no error reported, and the list is still
  // emptied.
  delete_always_temps ();
  EXPECT_FALSE (exists (file));
  EXPECT_TRUE (exists (subdir));
  EXPECT_EQ (always_delete_list, nullptr);
  EXPECT_FALSE (errors_were_reported ());
}

TEST_F (Temporaries, FailureListStaysAfterDeletion)
{
  std::string file = make_file ("c.o");
  remember_temp_file (file.c_str (), true, true);
  // The failure list removes the file but keeps its nodes.
  delete_failure_temps ();
  EXPECT_FALSE (exists (file));
  EXPECT_EQ (length (failure_delete_list), 1);
  // The always list finds nothing left and skips it quietly.
  delete_always_temps ();
  EXPECT_EQ (always_delete_list, nullptr);
}

TEST_F (Temporaries, UndeletableFileIsAnErrorOnlyUnderVerbose)
{
  // A regular file that not even the superuser may unlink.
  const char *stuck = "/proc/version";
  // Without verbose output a failed unlink prints nothing.
  global_option_settings.opt_v = 0;
  testing::internal::CaptureStderr ();
  unlink_regular_file (stuck);
  EXPECT_EQ (testing::internal::GetCapturedStderr (), "");

  global_option_settings.opt_v = 1;
  testing::internal::CaptureStderr ();
  unlink_regular_file (stuck);
  // Verbose is switched off before the checks so that a failure does not leave it on.
  global_option_settings.opt_v = 0;
  // The text names the path and the system's error, and counts as an error.
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
             "tav: error: /proc/version: Operation not permitted\n");
  EXPECT_TRUE (errors_were_reported ());
}

// Runs BODY in a child and gives its wait status.
template <typename F>
int
in_child (F body)
{
  // Flushing every stdio stream first keeps buffered output from being written by both parent and
  // child.
  fflush (nullptr);
  pid_t pid = fork ();
  if (pid == 0)
    {
      body ();
      // _exit skips the parent's exit handlers in the child.
      _exit (0);
    }
  int status = 0;
  waitpid (pid, &status, 0);
  return status;
}

TEST_F (Temporaries, FatalSignalDeletesBothListsAndReraises)
{
  std::string kept = make_file ("always.i");
  std::string failed = make_file ("failed.o");
  int status = in_child ([&] {
    // SIGTERM starts at its default action, so the installed handler takes it over.
    signal (SIGTERM, SIG_DFL);
    install_fatal_signal_handlers ();
    remember_temp_file (kept.c_str (), true, false);
    remember_temp_file (failed.c_str (), false, true);
    // The handler deletes both lists and raises the signal again, so the child dies by SIGTERM and
    // never reaches _exit (0).
    raise (SIGTERM);
  });
  ASSERT_TRUE (WIFSIGNALED (status));
  EXPECT_EQ (WTERMSIG (status), SIGTERM);
  EXPECT_FALSE (exists (kept));
  EXPECT_FALSE (exists (failed));
}

TEST_F (Temporaries, SignalIgnoredAtStartStaysIgnored)
{
  std::string kept = make_file ("kept.i");
  int status = in_child ([&] {
    // A signal already ignored stays ignored: the raise does nothing, and exit code 7 shows the
    // disposition is still SIG_IGN, with the file left in place.
    signal (SIGHUP, SIG_IGN);
    install_fatal_signal_handlers ();
    remember_temp_file (kept.c_str (), true, false);
    raise (SIGHUP);
    _exit (signal (SIGHUP, SIG_IGN) == SIG_IGN ? 7 : 8);
  });
  ASSERT_TRUE (WIFEXITED (status));
  EXPECT_EQ (WEXITSTATUS (status), 7);
  EXPECT_TRUE (exists (kept));
}

} // namespace
