// Start-up cost of the C driver as whole processes: `tav -### -c` on a small
// file, the same under a build system's sixty options, and /bin/true as the
// floor.  Each round runs every command once, interleaved so that load on
// the machine falls on all of them alike; wall time is taken from fork to
// wait4, peak memory is the child's ru_maxrss and page faults its
// ru_minflt and ru_majflt (each fault is a trip into the kernel, and the
// pages a start-up touches are most of what it costs).  The targets: the
// plain run within 1.15 times the floor's time and the long command within
// 1.3, both within 1.5 times its memory.
//
// Run after a release build:
//   cmake --preset release && cmake --build --preset release -j3
//   build/release/bench/bench_startup [DRIVER [ROUNDS]]
// DRIVER defaults to the tav of the same build, ROUNDS to 200.
//
// This is a plain program rather than a Google Benchmark one because the
// figures that matter are ratios between whole commands.  It stays small
// and forks rather than spawning: a child's ru_maxrss starts from the
// anonymous pages it inherits, so a large launcher would lift every figure,
// the floor's most of all.  The inherited part is printed for reference.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/whole-process.h"
#include "utility/alloc.h"

namespace {

// Flags of a typical build-system compile of one C file, one option a row;
// the separate arguments are the second word of their row.
const char *const build_options[][2] = {
  { "-c", nullptr },
  { "-o", "small.o" },
  { "-O2", nullptr },
  { "-g", nullptr },
  { "-Wall", nullptr },
  { "-Wextra", nullptr },
  { "-std=c11", nullptr },
  { "-fPIC", nullptr },
  { "-MD", nullptr },
  { "-MF", "small.d" },
  { "-MT", "small.o" },
  { "-MP", nullptr },
  { "-pipe", nullptr },
  { "-I", "include" },
  { "-I", "src" },
  { "-I", "build/generated" },
  { "-iquote", "src/internal" },
  { "-isystem", "third_party/include" },
  { "-DNDEBUG", nullptr },
  { "-DHAVE_CONFIG_H", nullptr },
  { "-D_GNU_SOURCE", nullptr },
  { "-D_FILE_OFFSET_BITS=64", nullptr },
  { "-DPROJECT_VERSION=\"1.2.3\"", nullptr },
  { "-UDEBUG", nullptr },
  { "-Werror=implicit-function-declaration", nullptr },
  { "-Werror=format-security", nullptr },
  { "-Wformat=2", nullptr },
  { "-Wshadow", nullptr },
  { "-Wpointer-arith", nullptr },
  { "-Wcast-align", nullptr },
  { "-Wstrict-prototypes", nullptr },
  { "-Wmissing-prototypes", nullptr },
  { "-Wmissing-declarations", nullptr },
  { "-Wredundant-decls", nullptr },
  { "-Wnested-externs", nullptr },
  { "-Wundef", nullptr },
  { "-Wwrite-strings", nullptr },
  { "-Wno-unused-parameter", nullptr },
  { "-Wno-sign-compare", nullptr },
  { "-Wvla", nullptr },
  { "-Wdouble-promotion", nullptr },
  { "-Wnull-dereference", nullptr },
  { "-Wimplicit-fallthrough", nullptr },
  { "-Winit-self", nullptr },
  { "-fno-strict-aliasing", nullptr },
  { "-fno-common", nullptr },
  { "-fstack-protector-strong", nullptr },
  { "-fstack-clash-protection", nullptr },
  { "-fvisibility=hidden", nullptr },
  { "-ffunction-sections", nullptr },
  { "-fdata-sections", nullptr },
  { "-fno-omit-frame-pointer", nullptr },
  { "-fasynchronous-unwind-tables", nullptr },
  { "-fno-plt", nullptr },
  { "-fdiagnostics-color=never", nullptr },
  { "-fmessage-length=0", nullptr },
  { "-ffile-prefix-map=/src=.", nullptr },
  { "-march=armv8-a", nullptr },
  { "-mbranch-protection=standard", nullptr },
  { "-D_FORTIFY_SOURCE=2", nullptr },
};
const int build_option_count = sizeof build_options / sizeof build_options[0];
static_assert (build_option_count == 60, "the long command has 60 options");

struct command
{
  const char *label;
  char *argv[2 * build_option_count + 4];
  double *samples; // wall milliseconds, one a round
  long peak_kib;
  long *faults; // page faults, one a round
};

/* What one run of a command cost.  */
struct run_cost
{
  double wall_ms;
  long peak_kib;
  long faults;
};

/* Runs ARGV with its output to OUTPUT; returns the wait status and stores
   the wall time, the child's peak memory and its page faults.  */
int
run_once (char *const *argv, int output, run_cost *cost)
{
  double start = bench::now ();
  pid_t pid = fork ();
  if (pid < 0)
    {
      perror ("fork");
      exit (1);
    }
  if (pid == 0)
    {
      if (argv[0])
        {
          dup2 (output, 1);
          dup2 (output, 2);
          execv (argv[0], argv);
        }
      _exit (127);
    }
  int status;
  rusage usage;
  while (wait4 (pid, &status, 0, &usage) < 0)
    if (errno != EINTR)
      {
        perror ("wait4");
        exit (1);
      }
  cost->wall_ms = (bench::now () - start) * 1e3;
  cost->peak_kib = usage.ru_maxrss;
  cost->faults = usage.ru_minflt + usage.ru_majflt;
  return status;
}

/* A first run whose output is kept: a command that fails or complains is
   not the start-up being measured.  */
void
check_command (const command &c, const char *log_path)
{
  int log = open (log_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (log < 0)
    {
      perror (log_path);
      exit (1);
    }
  run_cost cost;
  int status = run_once (c.argv, log, &cost);
  close (log);
  struct stat st;
  bool complained = false;
  if (stat (log_path, &st) == 0 && st.st_size > 0)
    {
      FILE *f = fopen (log_path, "r");
      char line[4096];
      while (f && fgets (line, sizeof line, f))
        if (strstr (line, "error:") || strstr (line, "warning:"))
          {
            fputs (line, stderr);
            complained = true;
          }
      if (f)
        fclose (f);
    }
  if (!WIFEXITED (status) || WEXITSTATUS (status) != 0 || complained)
    {
      fprintf (stderr, "bench_startup: %s does not run cleanly (status %d)\n",
               c.argv[0], status);
      exit (1);
    }
}

double
mean (const double *samples, int n)
{
  double sum = 0;
  for (int i = 0; i < n; i++)
    sum += samples[i];
  return sum / n;
}

void
write_small_file (const char *path)
{
  FILE *f = fopen (path, "w");
  if (!f || fputs ("int main (void) { return 0; }\n", f) < 0 || fclose (f))
    {
      perror (path);
      exit (1);
    }
}

} // namespace

int
main (int argc, char **argv)
{
  char driver[PATH_MAX];
  if (!realpath (argc > 1 ? argv[1] : TAV_BENCH_DRIVER, driver))
    {
      perror (argc > 1 ? argv[1] : TAV_BENCH_DRIVER);
      return 1;
    }
  int rounds = argc > 2 ? atoi (argv[2]) : 200;
  if (rounds < 1)
    rounds = 1;

  const char *tmp = getenv ("TMPDIR");
  char *dir = alloc_printf ("%s/tav-startup-XXXXXX", tmp && *tmp ? tmp : "/tmp");
  if (!mkdtemp (dir) || chdir (dir) != 0)
    {
      perror (dir);
      return 1;
    }
  write_small_file ("small.c");

  command commands[3] = {};
  commands[0].label = "/bin/true (floor)";
  commands[0].argv[0] = const_cast<char *> ("/bin/true");
  commands[1].label = "tav -### -c small.c";
  commands[2].label = "tav -### <60 options> small.c";
  for (int k = 1; k <= 2; k++)
    {
      char **a = commands[k].argv;
      int n = 0;
      a[n++] = driver;
      a[n++] = const_cast<char *> ("-###");
      if (k == 1)
        a[n++] = const_cast<char *> ("-c");
      else
        for (int i = 0; i < build_option_count; i++)
          for (int w = 0; w < 2 && build_options[i][w]; w++)
            a[n++] = const_cast<char *> (build_options[i][w]);
      a[n++] = const_cast<char *> ("small.c");
    }

  for (command &c : commands)
    {
      check_command (c, "output.log");
      c.samples = static_cast<double *> (malloc_or_exit (rounds * sizeof (double)));
      c.faults = static_cast<long *> (malloc_or_exit (rounds * sizeof (long)));
    }
  int null_device = open ("/dev/null", O_WRONLY);
  run_cost cost;
  for (int warm = 0; warm < 5; warm++)
    for (command &c : commands)
      run_once (c.argv, null_device, &cost);
  for (int r = 0; r < rounds; r++)
    for (command &c : commands)
      {
        run_once (c.argv, null_device, &cost);
        c.samples[r] = cost.wall_ms;
        c.faults[r] = cost.faults;
        if (cost.peak_kib > c.peak_kib)
          c.peak_kib = cost.peak_kib;
      }
  char *const no_program[] = { nullptr };
  run_once (no_program, null_device, &cost);
  long inherited_kib = cost.peak_kib;

  printf ("%d rounds, driver %s\n\n", rounds, driver);
  printf ("%-30s %9s %9s %9s %7s %8s %8s %8s\n", "command", "mean ms",
          "median ms", "peak KiB", "faults", "time x", "median x",
          "memory x");
  const command &floor = commands[0];
  double floor_mean = mean (floor.samples, rounds);
  double floor_median = 0;
  for (command &c : commands)
    {
      double m = mean (c.samples, rounds);
      double median = bench::median (
          std::vector<double> (c.samples, c.samples + rounds));
      long faults
          = bench::median (std::vector<long> (c.faults, c.faults + rounds));
      if (&c == &floor)
        floor_median = median;
      printf ("%-30s %9.3f %9.3f %9ld %7ld %8.2f %8.2f %8.2f\n", c.label, m,
              median, c.peak_kib, faults, m / floor_mean,
              median / floor_median,
              static_cast<double> (c.peak_kib) / floor.peak_kib);
    }
  printf ("\ntarget: time x at most 1.15 for the plain run and 1.30 for the "
          "long one, memory x at most 1.50;\nfaults are medians; a forked "
          "child that only exits peaks at %ld KiB\n", inherited_kib);

  unlink ("small.c");
  unlink ("output.log");
  if (chdir ("/") == 0)
    rmdir (dir);
  for (command &c : commands)
    {
      free (c.samples);
      free (c.faults);
    }
  free (dir);
  return 0;
}
