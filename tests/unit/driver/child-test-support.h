// Runs a piece of a test in a child process: for driver steps that keep
// process-wide state no later call undoes, or that end the process.
#ifndef TAV_TESTS_CHILD_TEST_SUPPORT_H
#define TAV_TESTS_CHILD_TEST_SUPPORT_H

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct child_result
{
  int status;         // exit status, -1 when the child did not exit
  std::string output; // standard output and standard error together
};

// BODY runs in the child, which exits with 0 when BODY returns.
inline child_result
run_in_child (const std::function<void ()> &body)
{
  int fds[2];
  if (pipe (fds) != 0)
    return { -1, "pipe failed" };
  fflush (stdout);
  fflush (stderr);
  pid_t pid = fork ();
  if (pid == 0)
    {
      close (fds[0]);
      dup2 (fds[1], 1);
      dup2 (fds[1], 2);
      body ();
      fflush (stdout);
      _exit (0);
    }
  close (fds[1]);
  child_result result = { -1, "" };
  char buffer[256];
  ssize_t n;
  while ((n = read (fds[0], buffer, sizeof buffer)) > 0)
    result.output.append (buffer, n);
  close (fds[0]);
  int status;
  if (waitpid (pid, &status, 0) == pid && WIFEXITED (status))
    result.status = WEXITSTATUS (status);
  return result;
}

#endif
