// Shared helpers of the diagnostics tests: a global state whose output is
// captured in memory, and a child process whose standard error and exit
// status are captured, for the endings that leave the process.
#ifndef TAV_TESTS_DIAGNOSTICS_FIXTURE_H
#define TAV_TESTS_DIAGNOSTICS_FIXTURE_H

#include "diagnostics/diagnostic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Settings of the person running the tests must not reach the engine.
inline void
clear_diagnostics_environment ()
{
  for (const char *name : { "TAV_COLORS", "TAV_URLS", "TERM_URLS", "COLORTERM",
                            "TAV_EXTRA_DIAGNOSTIC_OUTPUT", "COLUMNS" })
    unsetenv (name);
}

// Initialises the global state as a driver does, with colour off.
inline void
start_diagnostics (int option_count = 0)
{
  clear_diagnostics_environment ();
  set_program_name ("/usr/bin/tav");
  init_diagnostics_state (global_diagnostics, option_count);
  choose_color_mode (global_diagnostics, 0);
  choose_url_mode (global_diagnostics, 0);
}

struct child_result
{
  // As from waitpid.
  int status;
  std::string err;

  bool exited_with (int code) const
  {
    return WIFEXITED (status) && WEXITSTATUS (status) == code;
  }
  bool aborted () const
  {
    return WIFSIGNALED (status) && WTERMSIG (status) == SIGABRT;
  }
};

// Runs BODY in a child process with standard error on a pipe; a body that
// returns exits 0.
template <typename Body>
child_result
run_in_child (Body body)
{
  int fds[2];
  if (pipe (fds) != 0)
    abort ();
  fflush (nullptr);
  pid_t pid = fork ();
  if (pid == 0)
    {
      dup2 (fds[1], 2);
      close (fds[0]);
      close (fds[1]);
      body ();
      fflush (nullptr);
      _exit (0);
    }
  close (fds[1]);
  child_result result;
  char buffer[4096];
  ssize_t n;
  while ((n = read (fds[0], buffer, sizeof buffer)) > 0)
    result.err.append (buffer, n);
  close (fds[0]);
  waitpid (pid, &result.status, 0);
  return result;
}

// A global state set up afresh for each test, its formatter writing to a
// temporary file that `output` reads back and empties.
class DiagnosticsTest : public ::testing::Test
{
protected:
  FILE *out = nullptr;

  void SetUp () override { start (0); }
  void TearDown () override
  {
    shutdown_diagnostics (global_diagnostics);
    if (out)
      fclose (out);
  }

  void start (int option_count)
  {
    start_diagnostics (option_count);
    out = tmpfile ();
    global_diagnostics->formatter->output->stream = out;
  }

  // Restarts with OPTION_COUNT classifiable options.
  void restart (int option_count)
  {
    shutdown_diagnostics (global_diagnostics);
    fclose (out);
    start (option_count);
  }

  std::string output ()
  {
    fflush (out);
    std::string text;
    rewind (out);
    char buffer[4096];
    size_t n;
    while ((n = fread (buffer, 1, sizeof buffer, out)) > 0)
      text.append (buffer, n);
    rewind (out);
    if (ftruncate (fileno (out), 0) != 0)
      abort ();
    return text;
  }

  diagnostics_state *state () { return global_diagnostics; }
};

#endif
