// Throughput of the demangler as whole processes: demangle-host against
// llvm-cxxfilt-14 on every defined dynamic C++ symbol of the LLVM 14 shared
// libraries, each program reading the whole list on standard input and
// writing to /dev/null.  Rounds run the two commands interleaved so that
// load on the machine falls on both alike; the median wall time of each
// gives its throughput, and the ratio is ours over the oracle's (above 1
// means faster).  The target is a ratio of at least 1.
//
// Run after a release build:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bench/bench_demangle_throughput [ROUNDS]
// ROUNDS defaults to 15.
//
// A plain program rather than a Google Benchmark one, like bench_startup:
// the figure that matters is a ratio between whole commands.
#include "bench/whole-process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *const libraries[] = {
  "/usr/lib/llvm-14/lib/libLLVM-14.so",
  "/usr/lib/llvm-14/lib/libclang-cpp.so.14",
};

// Writes the sorted, versionless _Z symbols of the libraries to PATH;
// gives their number, or 0 when the listing fails.
size_t
write_symbol_list (const char *path)
{
  std::string command = "llvm-nm-14 -D --defined-only";
  for (const char *library : libraries)
    command += std::string (" ") + library;
  FILE *nm = popen (command.c_str (), "r");
  if (!nm)
    return 0;
  std::vector<std::string> names;
  char line[8192];
  while (fgets (line, sizeof line, nm))
    {
      char address[64], type[8], name[8000];
      if (sscanf (line, "%63s %7s %7999s", address, type, name) != 3)
        continue;
      if (strncmp (name, "_Z", 2) != 0)
        continue;
      if (char *at = strchr (name, '@'))
        *at = 0;
      names.emplace_back (name);
    }
  if (pclose (nm) != 0)
    return 0;
  std::sort (names.begin (), names.end ());
  names.erase (std::unique (names.begin (), names.end ()), names.end ());
  FILE *out = fopen (path, "w");
  if (!out)
    return 0;
  for (const std::string &name : names)
    fprintf (out, "%s\n", name.c_str ());
  fclose (out);
  return names.size ();
}

} // namespace

int
main (int argc, char **argv)
{
  int rounds = bench::rounds_argument (argc, argv, 15);
  char list[] = "/tmp/tav-demangle-bench-XXXXXX";
  int fd = mkstemp (list);
  if (fd < 0)
    {
      perror ("mkstemp");
      return 1;
    }
  close (fd);
  size_t count = write_symbol_list (list);
  if (count == 0)
    {
      fprintf (stderr, "cannot list the symbols of the LLVM 14 libraries\n");
      unlink (list);
      return 1;
    }
  const char *ours = TAV_DEMANGLE_HOST;
  const char *oracle = "llvm-cxxfilt-14";
  std::vector<double> our_times, oracle_times;
  for (int i = 0; i < rounds; i++)
    {
      double a = bench::time_command ({ ours }, { .input = list });
      double b = bench::time_command ({ oracle }, { .input = list });
      if (a < 0 || b < 0)
        {
          fprintf (stderr, "a run failed\n");
          unlink (list);
          return 1;
        }
      our_times.push_back (a);
      oracle_times.push_back (b);
    }
  unlink (list);
  double a = bench::median (our_times);
  double b = bench::median (oracle_times);
  printf ("%zu symbols, %d rounds, median wall time\n", count, rounds);
  printf ("  demangle-host    %8.3f s  %10.0f symbols/s\n", a, count / a);
  printf ("  llvm-cxxfilt-14  %8.3f s  %10.0f symbols/s\n", b, count / b);
  printf ("throughput ratio (ours / llvm-cxxfilt): %.2f\n", b / a);
  return 0;
}
