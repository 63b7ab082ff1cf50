// Process pipelines: how stages are wired through pipes and temporary files,
// where standard error goes, the statuses and times gathered, the step names
// of failures, and that children inherit no descriptor of the pipeline.
#include "utility/pex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Makes a fresh directory under /tmp on construction and deletes it, with everything in it, on
// destruction, so each test writes its files in its own place. If mkdtemp fails the run aborts,
// because no test here can go on without the directory.
struct scratch
{
  std::string dir;
  scratch ()
  {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/tav-pex-XXXXXX";
    if (!mkdtemp (pattern))
      abort ();
    dir = pattern;
  }
  ~scratch () { std::filesystem::remove_all (dir); }
  std::string path (const char *name) const { return dir + "/" + name; }
};

std::string
read_file (const std::string &name)
{
  // A file that cannot be opened gives an empty string, because nothing is inserted from its
  // buffer.
  std::ifstream in (name);
  std::stringstream text;
  text << in.rdbuf ();
  return text.str ();
}

std::string
read_stream (FILE *stream)
{
  std::string text;
  int c;
  // Reads until EOF. On a pipe this returns only once every write end is closed, so an extra write
  // end left open in any process would block the test here.
  while ((c = fgetc (stream)) != EOF)
    text += (char) c;
  return text;
}

// Runs "sh -c SCRIPT" as one stage.
const char *
run_sh (pex_pipeline *pex, int flags, const char *script, const char *out,
        const char *err, int *errnum)
{
  // sh gets the script as the argument of -c, so one string can hold a whole shell command line.
  char *argv[] = { (char *) "sh", (char *) "-c", (char *) script, nullptr };
  return pex_run_stage (pex, flags, "/bin/sh", argv, out, err, errnum);
}

// The descriptors of this process that a child would inherit.
std::set<std::string>
inheritable_fds ()
{
  std::set<std::string> fds;
  DIR *dir = opendir ("/proc/self/fd");
  // The directory's own descriptor shows up in the listing, so it is skipped along with "." and
  // "..".
  int own = dirfd (dir);
  while (struct dirent *entry = readdir (dir))
    {
      if (entry->d_name[0] == '.')
        continue;
      int fd = atoi (entry->d_name);
      // A descriptor with FD_CLOEXEC is closed at exec, so only the others reach a child.
      if (fd != own && !(fcntl (fd, F_GETFD) & FD_CLOEXEC))
        fds.insert (entry->d_name);
    }
  closedir (dir);
  return fds;
}

int
open_fd_count ()
{
  int count = 0;
  // Counts the descriptors from 0 to 1023 for which F_GETFD succeeds. Comparing two counts shows
  // whether a call left a descriptor open.
  for (int fd = 0; fd < 1024; fd++)
    if (fcntl (fd, F_GETFD) != -1)
      count++;
  return count;
}

// Each line of the child's listing of its own open descriptors.
const char *const list_fds_script
    = "for f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo \"${f##*/}\"; done; "
      "true";

std::set<std::string>
lines_of (const std::string &text)
{
  // A set drops order and duplicates, so two listings compare equal whatever order the entries
  // came in.
  std::set<std::string> lines;
  std::istringstream in (text);
  std::string line;
  while (std::getline (in, line))
    lines.insert (line);
  return lines;
}

TEST (pex, pipes_connect_three_stages_and_gather_statuses)
{
  scratch s;
  std::string out = s.path ("out");
  // With PEX_VIA_PIPES and no temporary base, stages are joined by pipes. Traced through,
  // "ONE\nTWO\n" is uppercased and then sorted in reverse, giving "TWO\nONE\n".
  pex_pipeline *pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
  int errnum;
  EXPECT_EQ (run_sh (pex, 0, "echo one; echo two", nullptr, nullptr, &errnum),
             nullptr);
  EXPECT_EQ (run_sh (pex, 0, "tr a-z A-Z; exit 3", nullptr, nullptr, &errnum),
             nullptr);
  EXPECT_EQ (run_sh (pex, PEX_FINAL_STAGE, "sort -r", out.c_str (), nullptr,
                     &errnum),
             nullptr);
  // Slots are preset to -1. Only three stages ran, so slots 3 and 4 coming back as 0 shows that
  // pex_get_status zeroes the entries past the children it has.
  int statuses[5] = { -1, -1, -1, -1, -1 };
  ASSERT_EQ (pex_get_status (pex, 5, statuses), 1);
  EXPECT_TRUE (WIFEXITED (statuses[0]) && WEXITSTATUS (statuses[0]) == 0);
  // The middle stage's exit code of 3 is reported, yet the pipeline still ran to the end.
  EXPECT_TRUE (WIFEXITED (statuses[1]) && WEXITSTATUS (statuses[1]) == 3);
  EXPECT_TRUE (WIFEXITED (statuses[2]) && WEXITSTATUS (statuses[2]) == 0);
  EXPECT_EQ (statuses[3], 0);
  EXPECT_EQ (statuses[4], 0);
  pex_release (pex);
  EXPECT_EQ (read_file (out), "TWO\nONE\n");
}

TEST (pex, temporary_files_between_stages_are_removed_unless_kept)
{
  // Runs once with no flags, where the temporary between stages must be gone after release, and
  // once with PEX_KEEP_TEMPS, where it must remain.
  for (int keep : { 0, (int) PEX_KEEP_TEMPS })
    {
      scratch s;
      std::string base = s.path ("ccAB");
      std::string out = s.path ("out");
      // Without PEX_VIA_PIPES, the first stage's output goes to a temporary file named from the
      // base.
      pex_pipeline *pex = pex_create (keep, "test", base.c_str ());
      int errnum;
      ASSERT_EQ (run_sh (pex, 0, "echo data", nullptr, nullptr, &errnum),
                 nullptr);
      // The next stage's input is the base plus six unique characters.
      ASSERT_NE (pex->next_input_name, nullptr);
      // The name is copied now so that it can still be checked after pex_release.
      std::string middle = pex->next_input_name;
      EXPECT_EQ (middle.size (), base.size () + 6);
      EXPECT_EQ (middle.compare (0, base.size (), base), 0);
      ASSERT_EQ (run_sh (pex, PEX_FINAL_STAGE, "cat; cat", out.c_str (),
                         nullptr, &errnum),
                 nullptr);
      int status;
      ASSERT_EQ (pex_get_status (pex, 1, &status), 1);
      pex_release (pex);
      EXPECT_EQ (read_file (out), "data\n");
      // The temporary still exists only when PEX_KEEP_TEMPS was given.
      EXPECT_EQ (access (middle.c_str (), F_OK) == 0, keep != 0) << middle;
    }
}

TEST (pex, a_temporary_named_by_suffix_is_never_written_through_a_link)
{
  scratch s;
  std::string base = s.path ("cc");
  std::string target = s.path ("victim");
  { std::ofstream (target) << "precious\n"; }
  // A symbolic link sits at the exact name that PEX_NAME_IS_SUFFIX builds from the base and ".s".
  ASSERT_EQ (symlink (target.c_str (), (base + ".s").c_str ()), 0);
  pex_pipeline *pex = pex_create (0, "test", base.c_str ());
  int errnum;
  const char *step = run_sh (pex, PEX_NAME_IS_SUFFIX, "echo evil", ".s",
                             nullptr, &errnum);
  EXPECT_STREQ (step, "open temporary output file");
  // EEXIST shows the output was opened in a way that fails on an existing name. The target's
  // unchanged contents show nothing was written through the link.
  EXPECT_EQ (errnum, EEXIST);
  pex_release (pex);
  EXPECT_EQ (read_file (target), "precious\n");
}

TEST (pex, standard_error_goes_to_a_pipe_or_follows_standard_output)
{
  pex_pipeline *pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
  int errnum;
  ASSERT_EQ (run_sh (pex, PEX_STDERR_TO_PIPE, "echo out; echo err >&2",
                     nullptr, nullptr, &errnum),
             nullptr);
  // Standard error gets its own pipe. Both outputs are short, so reading standard output to EOF
  // first does not stall the child.
  FILE *err = pex_open_error_reader (pex, 0);
  FILE *out = pex_open_output_reader (pex, 0);
  ASSERT_NE (err, nullptr);
  ASSERT_NE (out, nullptr);
  EXPECT_EQ (read_stream (out), "out\n");
  EXPECT_EQ (read_stream (err), "err\n");
  pex_release (pex);

  pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
  // PEX_ERR_TO_OUT sends standard error into the stage's output, so both lines arrive in order on
  // one stream.
  ASSERT_EQ (run_sh (pex, PEX_ERR_TO_OUT, "echo a; echo b >&2", nullptr,
                     nullptr, &errnum),
             nullptr);
  out = pex_open_output_reader (pex, 0);
  EXPECT_EQ (read_stream (out), "a\nb\n");
  pex_release (pex);
}

TEST (pex, misuse_is_reported_with_error_number_zero)
{
  scratch s;
  std::string errfile = s.path ("err");
  // Each case pairs the first stage's flags with the second stage's flags and error file, and
  // gives the step string the second call must return.
  struct
  {
    int first_flags;
    int second_flags;
    const char *second_err;
    const char *step;
  } cases[] = {
    { PEX_FINAL_STAGE, PEX_FINAL_STAGE, nullptr,
      "pipeline already complete" },
    { 0, PEX_STDERR_TO_PIPE, errfile.c_str (),
      "both ERRNAME and PEX_STDERR_TO_PIPE specified." },
    { PEX_STDERR_TO_PIPE, PEX_FINAL_STAGE, nullptr,
      "PEX_STDERR_TO_PIPE used in the middle of pipeline" },
  };
  for (const auto &c : cases)
    {
      pex_pipeline *pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
      // errnum is preset to -1 so the check below proves the failing call set it to 0.
      int errnum = -1;
      ASSERT_EQ (run_sh (pex, c.first_flags, "true", nullptr, nullptr,
                         &errnum),
                 nullptr);
      // The count is taken after the first stage, so the read end it left as the next input is
      // already included.
      int before = open_fd_count ();
      EXPECT_STREQ (run_sh (pex, c.second_flags, "true", nullptr, c.second_err,
                            &errnum),
                    c.step);
      EXPECT_EQ (errnum, 0);
      // The stage's own input and output were closed again; only the read
      // end kept as the next input may remain.
      EXPECT_LE (open_fd_count (), before) << c.step;
      pex_release (pex);
    }
}

TEST (pex, an_executable_that_cannot_be_found_names_the_spawn_call)
{
  for (int use_path : { 0, (int) PEX_USE_PATH })
    {
      pex_pipeline *pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
      char *argv[] = { (char *) "tav-no-such-program", nullptr };
      int errnum;
      // Without PEX_USE_PATH an absolute path is spawned directly. With it, a bare name is looked
      // up in PATH, and the step names the matching spawn call.
      const char *executable = use_path ? "tav-no-such-program"
                                        : "/nonexistent/tav-no-such-program";
      const char *step = pex_run_stage (pex, use_path, executable, argv,
                                        nullptr, nullptr, &errnum);
      EXPECT_STREQ (step, use_path ? "posix_spawnp" : "posix_spawn");
      EXPECT_EQ (errnum, ENOENT);
      // A failed spawn records no child, yet pex_get_status still reports one entry, and that
      // entry holds 0.
      EXPECT_EQ (pex->child_count, 0);
      int status = -1;
      EXPECT_EQ (pex_get_status (pex, 1, &status), 1);
      EXPECT_EQ (status, 0);
      pex_release (pex);
    }
}

TEST (pex, children_inherit_no_descriptor_of_the_pipeline)
{
  scratch s;
  std::string errfile = s.path ("err");
  std::string out = s.path ("out");
  // Each child must hold exactly the descriptors this test process already passes on, plus 0, 1
  // and 2.
  std::set<std::string> expected = inheritable_fds ();
  expected.insert ({ "0", "1", "2" });

  // The first stage reports to a pipe; the second runs while the first
  // stage's pipes are open in the parent; the third writes a file.
  pex_pipeline *pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
  int errnum;
  ASSERT_EQ (run_sh (pex, PEX_STDERR_TO_PIPE, list_fds_script, nullptr,
                     nullptr, &errnum),
             nullptr);
  FILE *err = pex_open_error_reader (pex, 0);
  // The second stage copies the first stage's listing and adds "--" as a separator. Its standard
  // error goes to a file.
  ASSERT_EQ (run_sh (pex, 0, "cat; echo --", nullptr, errfile.c_str (),
                     &errnum),
             nullptr);
  // The last stage passes that text through and then appends its own listing.
  std::string script = std::string ("cat; ") + list_fds_script;
  ASSERT_EQ (run_sh (pex, PEX_FINAL_STAGE, script.c_str (), out.c_str (),
                     nullptr, &errnum),
             nullptr);
  int statuses[3];
  ASSERT_EQ (pex_get_status (pex, 3, statuses), 1);
  // EOF arrives here only if no child kept the write end of the first stage's error pipe.
  EXPECT_EQ (read_stream (err), "");
  pex_release (pex);

  std::string text = read_file (out);
  // Text before "--\n" is the first stage's listing. Text after it is the third stage's.
  size_t split = text.find ("--\n");
  ASSERT_NE (split, std::string::npos) << text;
  EXPECT_EQ (lines_of (text.substr (0, split)), expected);
  EXPECT_EQ (lines_of (text.substr (split + 3)), expected);
}

TEST (pex, a_signal_and_times_are_reported)
{
  pex_pipeline *pex = pex_create (PEX_TIME_CHILDREN, "test", nullptr);
  int errnum;
  // The shell sends SIGTERM to itself, so its status must show that signal and not an exit code.
  ASSERT_EQ (run_sh (pex, PEX_FINAL_STAGE, "kill -TERM $$", nullptr, nullptr,
                     &errnum),
             nullptr);
  int status;
  ASSERT_EQ (pex_get_status (pex, 1, &status), 1);
  EXPECT_TRUE (WIFSIGNALED (status));
  EXPECT_EQ (WTERMSIG (status), SIGTERM);
  pex_child_time times[2];
  // Every byte is set to 0xff so that zeroed fields stand out. One child ran, so the count is 1
  // and the second entry is cleared.
  memset (times, 0xff, sizeof times);
  EXPECT_EQ (pex_child_times (pex, 2, times), 1);
  EXPECT_GE (times[0].user_seconds, 0);
  EXPECT_EQ (times[1].system_microseconds, 0);
  pex_release (pex);

  // Without PEX_TIME_CHILDREN, no times are recorded and the count is 0.
  pex = pex_create (0, "test", nullptr);
  EXPECT_EQ (pex_child_times (pex, 1, times), 0);
  pex_release (pex);
}

TEST (pex, release_ends_children_never_waited_for)
{
  pex_pipeline *pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
  int errnum;
  char *argv[] = { (char *) "sleep", (char *) "30", nullptr };
  ASSERT_EQ (pex_run_stage (pex, PEX_FINAL_STAGE | PEX_USE_PATH, "sleep", argv,
                            nullptr, nullptr, &errnum),
             nullptr);
  pid_t child = pex->children[0];
  // pex_release must end and reap the sleeping child. Afterwards waitpid failing with ECHILD shows
  // the process id is no longer a child.
  pex_release (pex);
  // Reaped already: the process id is no longer a child of this process.
  EXPECT_EQ (waitpid (child, nullptr, WNOHANG), -1);
  EXPECT_EQ (errno, ECHILD);
}

TEST (pex, input_file_and_input_pipe_feed_the_first_stage)
{
  scratch s;
  std::string in = s.path ("in");
  std::string out = s.path ("out");
  pex_pipeline *pex = pex_create (0, "test", nullptr);
  FILE *input = pex_open_input_file (pex, 0, in.c_str ());
  ASSERT_NE (input, nullptr);
  fputs ("from file\n", input);
  // A second input file for the same pipeline is refused, with errno set to EINVAL.
  EXPECT_EQ (pex_open_input_file (pex, 0, in.c_str ()), nullptr);
  EXPECT_EQ (errno, EINVAL);
  int errnum;
  ASSERT_EQ (run_sh (pex, PEX_FINAL_STAGE, "cat", out.c_str (), nullptr,
                     &errnum),
             nullptr);
  int status;
  ASSERT_EQ (pex_get_status (pex, 1, &status), 1);
  pex_release (pex);
  EXPECT_EQ (read_file (out), "from file\n");

  pex = pex_create (PEX_VIA_PIPES, "test", nullptr);
  // An input pipe feeds the first stage. It must be closed before reading the output, or tr never
  // sees EOF and read_stream blocks.
  input = pex_open_input_pipe (pex, 0);
  ASSERT_NE (input, nullptr);
  ASSERT_EQ (run_sh (pex, 0, "tr a-z A-Z", nullptr, nullptr, &errnum),
             nullptr);
  fputs ("piped\n", input);
  fclose (input);
  FILE *reader = pex_open_output_reader (pex, 0);
  EXPECT_EQ (read_stream (reader), "PIPED\n");
  pex_release (pex);
}

} // namespace
