// Timing whole commands for the benchmarks that compare this system's
// programs with an independent one: rounds alternate the two commands, and
// the median wall time of each is what they compare.
#ifndef TAV_BENCH_WHOLE_PROCESS_H
#define TAV_BENCH_WHOLE_PROCESS_H

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline double
now ()
{
  timespec t;
  clock_gettime (CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs ARGS (searched on PATH) with standard output, and standard error
// too when QUIET, sent to /dev/null and standard input read from INPUT when
// it is not null.  Gives the wall time in seconds, or a negative value when
// the command did not exit with status 0; stores the command's peak
// resident memory in KiB through PEAK_KIB when that is not null.
inline double
time_command (const std::vector<std::string> &args, const char *input,
              bool quiet, long *peak_kib = nullptr)
{
  std::vector<char *> argv;
  for (const std::string &arg : args)
    argv.push_back (const_cast<char *> (arg.c_str ()));
  argv.push_back (nullptr);
  double start = now ();
  pid_t pid = fork ();
  if (pid < 0)
    return -1;
  if (pid == 0)
    {
      int out = open ("/dev/null", O_WRONLY);
      if (out < 0)
        _exit (127);
      if (input)
        {
          int in = open (input, O_RDONLY);
          if (in < 0)
            _exit (127);
          dup2 (in, 0);
        }
      dup2 (out, 1);
      if (quiet)
        dup2 (out, 2);
      execvp (argv[0], argv.data ());
      _exit (127);
    }
  int status;
  rusage usage;
  pid_t waited;
  while ((waited = wait4 (pid, &status, 0, &usage)) < 0 && errno == EINTR)
    ;
  double wall = now () - start;
  if (waited < 0 || !WIFEXITED (status) || WEXITSTATUS (status) != 0)
    return -1;
  if (peak_kib)
    *peak_kib = usage.ru_maxrss;
  return wall;
}

template <typename T>
inline T
median (std::vector<T> values)
{
  std::sort (values.begin (), values.end ());
  return values[values.size () / 2];
}

// The number of rounds a benchmark's first argument asks for, at least one.
inline int
rounds_argument (int argc, char **argv, int fallback)
{
  int rounds = argc > 1 ? atoi (argv[1]) : fallback;
  return rounds < 1 ? 1 : rounds;
}

} // namespace bench

#endif
