// How the preprocessor's cost grows with the size of its input, as whole
// pp-host processes: each case is generated at a size N and at 4N, and the
// ratio of the two costs is printed.  A cost linear in the work gives a
// ratio near 4, a quadratic one near 16.
//
//   parameters    one definition with N parameters (and one use of it)
//   open #if      N unterminated #if at the end of a file, each reported
//                 (with and without the source excerpts of the reports)
//   macro chain   N object-like macros, each expanding to the one before
//                 and a number, written as text with expansion tracking;
//                 also its peak memory at each tracking level, beside
//                 that of its definitions alone: the difference is what
//                 the N expansions open at once cost, shown per level
//   nested tree   A0 is x, Ai is A(i-1) A(i-1): one outermost expansion
//                 making 2^k tokens, without expansion tracking; the cost
//                 shown is peak memory, which should follow the nesting
//                 depth, not the tokens made
//   nested args   ID(ID(...(x)...)) N deep, without expansion tracking:
//                 every level's argument is gathered and pre-expanded
//                 while the levels inside it are; the cost shown is peak
//                 memory, which should follow the depth, not its square
//
// Times are the child's processor time (user and system), the median of
// several rounds, so that other load on the machine matters less than for
// wall time; memory is the child's peak resident size.
//
// Run after a release build:
//   cmake --preset release && cmake --build --preset release -j3
//   build/release/bench/bench_preprocess_scaling [ROUNDS]
// ROUNDS defaults to 5.
#include "bench/whole-process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct cost
{
  double seconds;
  long peak_kb;
};

// Runs pp-host with ARGS and FILE, output and reports thrown away; a
// failing status is part of some cases (the open #if are errors).
bool
run_host (const std::vector<std::string> &args, const std::string &file,
          cost *result)
{
  std::vector<std::string> all = { TAV_PP_HOST };
  all.insert (all.end (), args.begin (), args.end ());
  all.push_back (file);
  result->seconds = bench::time_command (
      all, { .quiet = true, .any_status = true, .cpu_time = true },
      &result->peak_kb);
  return result->seconds >= 0;
}

// The median cost of ROUNDS runs (times and memory each by itself).
bool
measure (const std::vector<std::string> &args, const std::string &file,
         int rounds, cost *result)
{
  std::vector<double> times;
  std::vector<long> peaks;
  for (int i = 0; i < rounds; i++)
    {
      cost one;
      if (!run_host (args, file, &one))
        return false;
      times.push_back (one.seconds);
      peaks.push_back (one.peak_kb);
    }
  *result = { bench::median (times), bench::median (peaks) };
  return true;
}

typedef bool (*generator) (FILE *out, int n);

bool
many_parameters (FILE *out, int n)
{
  fputs ("#define F(p0", out);
  for (int i = 1; i < n; i++)
    fprintf (out, ", p%d", i);
  fputs (") p0\nF(x", out);
  for (int i = 1; i < n; i++)
    fputs (",x", out);
  return fputs (")\n", out) >= 0;
}

bool
open_conditionals (FILE *out, int n)
{
  fputs ("int a;\n", out);
  for (int i = 0; i < n; i++)
    fputs ("#if 1\n", out);
  return true;
}

bool
macro_chain_definitions (FILE *out, int n)
{
  fputs ("#define M0 x\n", out);
  for (int i = 1; i < n; i++)
    fprintf (out, "#define M%d M%d %d\n", i, i - 1, i);
  return !ferror (out);
}

bool
macro_chain (FILE *out, int n)
{
  return macro_chain_definitions (out, n) && fprintf (out, "M%d\n", n - 1) > 0;
}

bool
nested_tree (FILE *out, int depth)
{
  fputs ("#define A0 x\n", out);
  for (int i = 1; i <= depth; i++)
    fprintf (out, "#define A%d A%d A%d\n", i, i - 1, i - 1);
  return fprintf (out, "A%d\n", depth) > 0;
}

bool
nested_arguments (FILE *out, int depth)
{
  fputs ("#define ID(x) x\n", out);
  for (int i = 0; i < depth; i++)
    fputs ("ID(", out);
  fputc ('x', out);
  for (int i = 0; i < depth; i++)
    fputc (')', out);
  return fputc ('\n', out) != EOF;
}

std::string
write_input (const std::string &directory, const char *stem, generator make,
             int n)
{
  std::string path = directory + "/" + stem + std::to_string (n) + ".c";
  FILE *out = fopen (path.c_str (), "w");
  if (!out)
    return "";
  bool written = make (out, n);
  if (fclose (out) != 0 || !written)
    return "";
  return path;
}

// Measures the case at SMALL and LARGE and prints both and their ratio:
// of the times, or of the peak memory when MEMORY.
void
compare (const std::string &directory, const char *name, const char *stem,
         generator make, int small, int large,
         const std::vector<std::string> &args, bool memory, int rounds)
{
  std::string a = write_input (directory, stem, make, small);
  std::string b = write_input (directory, stem, make, large);
  cost ca, cb;
  if (a.empty () || b.empty () || !measure (args, a, rounds, &ca)
      || !measure (args, b, rounds, &cb))
    printf ("%-30s failed\n", name);
  else if (memory)
    printf ("%-30s %8d: %8ld KB  %8d: %8ld KB  ratio %5.2f\n", name, small,
            ca.peak_kb, large, cb.peak_kb, (double) cb.peak_kb / ca.peak_kb);
  else
    printf ("%-30s %8d: %8.3f s  %8d: %8.3f s  ratio %5.2f\n", name, small,
            ca.seconds, large, cb.seconds,
            ca.seconds > 0 ? cb.seconds / ca.seconds : 0.0);
  remove (a.c_str ());
  remove (b.c_str ());
}

// The peak memory of a chain of N macros at each tracking level, and what
// each level open at once costs beyond the definitions.
void
chain_memory (const std::string &directory, int n, int rounds)
{
  std::string used = write_input (directory, "chain", macro_chain, n);
  std::string alone
      = write_input (directory, "definitions", macro_chain_definitions, n);
  cost definitions;
  if (used.empty () || alone.empty ()
      || !measure ({ "-P" }, alone, rounds, &definitions))
    printf ("%-30s failed\n", "macro chain, memory");
  else
    for (int level = 0; level <= 2; level++)
      {
        std::string name
            = "macro chain, tracking " + std::to_string (level);
        cost c;
        if (!measure ({ "-P",
                        "-ftrack-macro-expansion=" + std::to_string (level) },
                      used, rounds, &c))
          printf ("%-30s failed\n", name.c_str ());
        else
          printf ("%-30s %8d: %8ld KB  definitions %8ld KB  %5.0f bytes per "
                  "level\n",
                  name.c_str (), n, c.peak_kb, definitions.peak_kb,
                  (c.peak_kb - definitions.peak_kb) * 1024.0 / n);
      }
  remove (used.c_str ());
  remove (alone.c_str ());
}

} // namespace

int
main (int argc, char **argv)
{
  int rounds = bench::rounds_argument (argc, argv, 5);
  char directory[] = "/tmp/bench-preprocess-scaling-XXXXXX";
  if (!mkdtemp (directory))
    return 1;
  std::string dir = directory;
  compare (dir, "parameters", "params", many_parameters, 16000, 64000,
           { "-P" }, false, rounds);
  compare (dir, "open #if", "ifs", open_conditionals, 20000, 80000,
           { "-P" }, false, rounds);
  compare (dir, "open #if, no excerpts", "ifs", open_conditionals, 20000,
           80000, { "-P", "-fno-diagnostics-show-caret" }, false, rounds);
  compare (dir, "macro chain, tracked", "chain", macro_chain, 5000, 20000,
           { "-P" }, false, rounds);
  chain_memory (dir, 100000, rounds);
  compare (dir, "nested tree, 2^k tokens", "tree", nested_tree, 18, 20,
           { "-P", "-ftrack-macro-expansion=0" }, true, rounds);
  compare (dir, "nested arguments", "args", nested_arguments, 1000, 4000,
           { "-P", "-ftrack-macro-expansion=0" }, true, rounds);
  rmdir (directory);
  return 0;
}
