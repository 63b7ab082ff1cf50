// Preprocessing speed as whole processes: pp-host against clang -E on a
// large generated macro-heavy file and on a file that includes the C
// library's headers, both given the same predefines (the C library's
// headers want a few of the target's macros).  Rounds run the two commands
// interleaved so that load on the machine falls on both alike; the ratio
// of the median wall times is clang's over ours (above 1 means faster).
// The target is a ratio of at least 1.
//
// Run after a release build:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bench/bench_preprocess [ROUNDS]
// ROUNDS defaults to 11.
//
// A plain program rather than a Google Benchmark one, like bench_startup:
// the figure that matters is a ratio between whole commands.
#include "bench/whole-process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The target macros the C library's headers test, given to both.
const char *const predefines[]
  = { "-D__x86_64__=1", "-D__GNUC__=4", "-D__GNUC_MINOR__=2",
      "-D__CHAR_BIT__=8", "-D__SIZEOF_LONG__=8", "-D__SIZEOF_POINTER__=8",
      "-D__LP64__=1", "-D_LP64=1", "-D__linux__=1", "-D__SIZE_TYPE__=long unsigned int",
      "-D__WCHAR_TYPE__=int", "-D__PTRDIFF_TYPE__=long int" };

bool
write_macro_heavy (const char *path)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fputs ("#define CAT(a, b) a ## b\n#define XCAT(a, b) CAT(a, b)\n"
         "#define STR(x) #x\n#define XSTR(x) STR(x)\n"
         "#define ADD(a, b) ((a) + (b))\n#define MUL(a, b) ((a) * (b))\n"
         "#define V(...) f(__VA_ARGS__)\n"
         "#define TWICE(x) ADD(x, x)\n#define QUAD(x) TWICE(TWICE(x))\n",
         out);
  for (int i = 0; i < 2000; i++)
    fprintf (out, "#define M%d(x) QUAD(MUL(x, %d)) XCAT(name_, %d)\n", i, i,
             i);
  for (int i = 0; i < 40000; i++)
    fprintf (out, "int XCAT(v, %d) = M%d(ADD(%d, y)) + V(%d, XSTR(M%d(1)));\n",
             i, i % 2000, i, i, i % 2000);
  return fclose (out) == 0;
}

bool
write_library_includer (const char *path)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  static const char *const headers[]
    = { "stdio.h",  "stdlib.h", "string.h", "ctype.h",  "errno.h",
        "limits.h", "math.h",   "signal.h", "time.h",   "locale.h",
        "setjmp.h", "wchar.h",  "assert.h", "unistd.h", "fcntl.h" };
  for (const char *header : headers)
    fprintf (out, "#include <%s>\n", header);
  return fclose (out) == 0;
}

/* The compiler's own headers (stddef.h and its kind) come from clang's
   resource directory, for both.  */
std::string
clang_resource_include ()
{
  std::string result;
  if (FILE *pipe = popen ("clang -print-resource-dir", "r"))
    {
      char line[4096];
      if (fgets (line, sizeof line, pipe))
        {
          result = line;
          while (!result.empty () && result.back () == '\n')
            result.pop_back ();
        }
      pclose (pipe);
    }
  return result + "/include";
}

std::vector<std::string>
command (const char *program, bool clang, const char *file,
         const std::vector<std::string> &extra)
{
  std::vector<std::string> args = { program };
  if (clang)
    args.insert (args.end (), { "-E", "-undef", "-x", "c" });
  for (const char *define : predefines)
    args.push_back (define);
  args.insert (args.end (), extra.begin (), extra.end ());
  args.push_back (file);
  return args;
}

void
compare (const char *name, const char *file, int rounds,
         const std::vector<std::string> &extra)
{
  std::vector<double> ours, theirs;
  for (int i = 0; i < rounds; i++)
    {
      double a = bench::time_command (command (TAV_PP_HOST, false, file, extra),
                                     nullptr, true);
      double b = bench::time_command (command ("clang", true, file, extra),
                                     nullptr, true);
      if (a < 0 || b < 0)
        {
          fprintf (stderr, "%s: a command failed\n", name);
          return;
        }
      ours.push_back (a);
      theirs.push_back (b);
    }
  double o = bench::median (ours), t = bench::median (theirs);
  printf ("%-28s pp-host %8.4f s  clang -E %8.4f s  ratio %.2f\n", name, o,
          t, t / o);
}

} // namespace

int
main (int argc, char **argv)
{
  int rounds = argc > 1 ? atoi (argv[1]) : 11;
  if (rounds < 1)
    rounds = 1;
  char directory[] = "/tmp/bench-preprocess-XXXXXX";
  if (!mkdtemp (directory))
    return 1;
  std::string heavy = std::string (directory) + "/heavy.c";
  std::string includer = std::string (directory) + "/libc.c";
  if (!write_macro_heavy (heavy.c_str ())
      || !write_library_includer (includer.c_str ()))
    return 1;
  compare ("macro-heavy file", heavy.c_str (), rounds, {});
  compare ("C library headers", includer.c_str (), rounds,
           { "-isystem", clang_resource_include (), "-isystem",
             "/usr/include", "-isystem", "/usr/include/x86_64-linux-gnu" });
  remove (heavy.c_str ());
  remove (includer.c_str ());
  rmdir (directory);
  return 0;
}
