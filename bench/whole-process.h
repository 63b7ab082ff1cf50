// Timing whole commands, for the benchmarks that compare this system's
// programs with an independent one or with themselves at another size:
// one run of a command with its time and peak memory, medians, and the
// reading of the round count.
#ifndef TAV_BENCH_WHOLE_PROCESS_H
#define TAV_BENCH_WHOLE_PROCESS_H

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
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

// How `time_command` runs a command and what it measures.
struct command_options
{
  // Standard input is read from this file when it is not null.
  const char *input = nullptr;
  // Standard error goes to /dev/null as well as standard output.
  bool quiet = false;
  // Any exit status counts as a run (only 127, "could not run", fails):
  // for commands whose reports and failing status are the case measured.
  bool any_status = false;
  // The processor the command is kept on, or -1 for wherever the system
  // puts it.  Two commands compared on the same processor see the same
  // speed: on a shared or virtual machine processors can differ by half.
  int cpu = -1;
  // The command's processor time (user and system) instead of wall time,
  // for figures that other load on the machine should disturb less.
  bool cpu_time = false;
};

// Runs ARGS (searched on PATH) with standard output sent to /dev/null, as
// OPTIONS says.  Gives the time in seconds, or a negative value when the
// command could not run or its exit status does not count; stores the
// command's peak resident memory in KiB through PEAK_KIB when that is not
// null.
inline double
time_command (const std::vector<std::string> &args,
              const command_options &options, long *peak_kib = nullptr)
{
  std::vector<char *> argv;
  for (const std::string &arg : args)
    argv.push_back (const_cast<char *> (arg.c_str ()));
  argv.push_back (nullptr);
  fflush (stdout);
  double start = now ();
  pid_t pid = fork ();
  if (pid < 0)
    return -1;
  if (pid == 0)
    {
      int out = open ("/dev/null", O_WRONLY);
      if (out < 0)
        _exit (127);
      if (options.input)
        {
          int in = open (options.input, O_RDONLY);
          if (in < 0)
            _exit (127);
          dup2 (in, 0);
        }
      dup2 (out, 1);
      if (options.quiet)
        dup2 (out, 2);
      if (options.cpu >= 0)
        {
          cpu_set_t set;
          CPU_ZERO (&set);
          CPU_SET (options.cpu, &set);
          sched_setaffinity (0, sizeof set, &set);
        }
      execvp (argv[0], argv.data ());
      _exit (127);
    }
  int status;
  rusage usage;
  pid_t waited;
  while ((waited = wait4 (pid, &status, 0, &usage)) < 0 && errno == EINTR)
    ;
  double wall = now () - start;
  if (waited < 0 || !WIFEXITED (status) || WEXITSTATUS (status) == 127
      || (!options.any_status && WEXITSTATUS (status) != 0))
    return -1;
  if (peak_kib)
    *peak_kib = usage.ru_maxrss;
  if (options.cpu_time)
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6
           + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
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
