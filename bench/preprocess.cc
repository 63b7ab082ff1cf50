// Preprocessing speed and memory as whole processes: pp-host against
// clang -E, both with -P and the same predefines (the C library's headers
// want a few of the target's macros), on inputs that stand for real code:
// a file that includes the C library's headers; four single-file C
// libraries of 5,000 to 7,000 lines in one translation unit (function-like
// macros inside expressions, long strings; about 320,000 output tokens); a
// macro-metaprogramming library whose repetition and arithmetic nest 256
// deep, with uses of it; a generated macro-heavy file; and 20,000 lines of
// 25 distinct identifiers each.
//
// How the times are taken, so that two runs of the same binaries agree:
// the inputs are on disk before the first round (no write-back during
// it); a first round that is not counted loads both programs and the
// input; in each round both commands run on the processor the benchmark
// is on at that moment (on a shared virtual machine one processor can be
// half again as slow as another, and which one a command landed on was
// most of the spread), the two taking turns at going first; and each
// time is the command's processor time, user and system, so that waiting
// for a processor busy with other work does not count.  The time ratio
// is the median over the rounds of clang's time over ours, each round
// compared with itself; the times shown are the medians of each.  The
// memory ratio is clang's median peak resident memory over ours.  Above
// 1 means better; the target is a ratio of at least 1 in both.
//
// Run after a release build:
//   cmake --preset release && cmake --build --preset release -j3
//   build/release/bench/bench_preprocess [ROUNDS [DIRECTORY]]
// ROUNDS defaults to 15.  The inputs are written to a temporary directory
// and removed afterwards, or written to DIRECTORY and kept there.
//
// A plain program rather than a Google Benchmark one, like bench_startup:
// the figure that matters is a ratio between whole commands.
#include "bench/whole-process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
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

/* Closes an input once it is on disk: pages still waiting to be written
   would otherwise be written back while the first rounds run.  */
bool
finish_input (FILE *out)
{
  bool flushed = fflush (out) == 0 && fsync (fileno (out)) == 0;
  return fclose (out) == 0 && flushed;
}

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
  return finish_input (out);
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
  return finish_input (out);
}

/* One header in the style of the single-file C libraries: an include
   guard, helper macros, then thousands of lines of functions whose
   expressions call the macros, each with a long message string and a
   documentation comment, and tables of numbers.  Every token spans more
   than one column, so with the host's line maps, which pack no ranges,
   each one is an ad-hoc location: the table that makes the real files
   slow grows by one entry a token.  */
bool
write_single_header (const char *path, int lib, int units)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fprintf (out,
           "/* lib%d - a single-file library, public domain.\n"
           "   Define LIB%d_IMPLEMENTATION before including it in one file. */\n"
           "#ifndef LIB%d_INCLUDE_H\n#define LIB%d_INCLUDE_H\n"
           "typedef struct { unsigned total[8]; int flags; } lib%d_context;\n"
           "#define L%d_MIX(a, b) (((a) * 0x9E37u) ^ ((b) << 3))\n"
           "#define L%d_FAIL(x) __builtin_expect(!!(x), 0)\n"
           "#define L%d_BYTECAST(x) ((unsigned char) ((x) & 255))\n"
           "#define L%d_ROTL(x, n) (((x) << (n)) | ((x) >> (32 - (n))))\n"
           "#define l%d_err(x, y) l%d_report(x)\n"
           "#ifdef LIB%d_IMPLEMENTATION\n",
           lib, lib, lib, lib, lib, lib, lib, lib, lib, lib, lib, lib);
  for (int k = 0; k < units; k++)
    {
      fprintf (out,
               "/* lib%d unit %d: folds a buffer into the context's totals,\n"
               "   failing when the running sum leaves the range it allows. */\n"
               "#define L%d_CLAMP_%d(x, lo, hi) ((x) < (lo) ? (lo) : (x) > (hi) "
               "? (hi) : (x))\n"
               "static const char *l%d_message_%d = \"lib%d: unit %d found more "
               "bytes in its input buffer than the format allows\";\n"
               "static int l%d_unit_%d(lib%d_context *ctx, const unsigned char "
               "*data, int length)\n{\n"
               "   int i, sum = 0;\n"
               "   for (i = 0; i < length; ++i) {\n"
               "      sum += L%d_MIX(data[i], i) ^ L%d_CLAMP_%d(sum >> 3, 0, 255);\n"
               "      if (L%d_FAIL(sum > %d * 31))\n"
               "         return l%d_err(l%d_message_%d, \"corrupt input\");\n"
               "   }\n"
               "   ctx->total[%d] = L%d_BYTECAST(sum) + L%d_ROTL(ctx->total[%d], "
               "%d);\n"
               "   return sum;\n}\n",
               lib, k, lib, k, lib, k, lib, k, lib, k, lib, lib, lib, k, lib,
               k, lib, lib, k, k % 8, lib, lib, (k + 1) % 8, k % 13 + 1);
      if (k % 10 == 9)
        {
          fprintf (out, "static const unsigned short l%d_table_%d[] = {\n",
                   lib, k);
          for (int row = 0; row < 4; row++)
            {
              fputs ("  ", out);
              for (int column = 0; column < 12; column++)
                fprintf (out, "0x%04x, ", (k * 977 + row * 31 + column * 7)
                                              & 0xffff);
              fputs ("\n", out);
            }
          fputs ("};\n", out);
        }
    }
  fprintf (out, "#endif /* LIB%d_IMPLEMENTATION */\n#endif\n", lib);
  return finish_input (out);
}

/* The translation unit that includes four single-file libraries with
   their implementations.  */
bool
write_single_headers (const std::string &directory, const char *path,
                      std::vector<std::string> *made)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  for (int lib = 0; lib < 4; lib++)
    {
      std::string header = directory + "/lib" + std::to_string (lib) + ".h";
      made->push_back (header);
      if (!write_single_header (header.c_str (), lib, 320 + 40 * lib))
        return false;
      fprintf (out, "#define LIB%d_IMPLEMENTATION\n#include \"lib%d.h\"\n",
               lib, lib);
    }
  return finish_input (out);
}

/* A macro-metaprogramming library in the manner of the preprocessor
   libraries: counters and their successors, conditionals, addition and
   subtraction as chains of successors, and repetition, each written out
   to 256 so that expansions nest 256 deep; then uses of them.  */
bool
write_metaprogramming (const char *path)
{
  const int limit = 256;
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fputs ("#define PP_CAT(a, b) PP_CAT_I(a, b)\n#define PP_CAT_I(a, b) a ## b\n"
         "#define PP_EMPTY()\n#define PP_COMMA() ,\n"
         "#define PP_IIF(c, t, f) PP_CAT(PP_IIF_, c)(t, f)\n"
         "#define PP_IIF_0(t, f) f\n#define PP_IIF_1(t, f) t\n"
         "#define PP_BOOL(x) PP_CAT(PP_BOOL_, x)\n"
         "#define PP_IF(c, t, f) PP_IIF(PP_BOOL(c), t, f)\n"
         "#define PP_COMMA_IF(n) PP_IF(n, PP_COMMA, PP_EMPTY)()\n"
         "#define PP_INC(x) PP_CAT(PP_INC_, x)\n"
         "#define PP_DEC(x) PP_CAT(PP_DEC_, x)\n"
         "#define PP_ADD(a, b) PP_CAT(PP_ADD_, b)(a)\n"
         "#define PP_SUB(a, b) PP_CAT(PP_SUB_, b)(a)\n"
         "#define PP_REPEAT(n, m, d) PP_CAT(PP_REPEAT_, n)(m, d)\n"
         "#define PP_ADD_0(a) a\n#define PP_SUB_0(a) a\n"
         "#define PP_REPEAT_0(m, d)\n#define PP_BOOL_0 0\n",
         out);
  for (int n = 0; n <= limit; n++)
    {
      fprintf (out, "#define PP_INC_%d %d\n", n, n + 1);
      if (n == 0)
        continue;
      fprintf (out, "#define PP_DEC_%d %d\n#define PP_BOOL_%d 1\n", n, n - 1,
               n);
      fprintf (out, "#define PP_ADD_%d(a) PP_INC(PP_ADD_%d(a))\n", n, n - 1);
      fprintf (out, "#define PP_SUB_%d(a) PP_DEC(PP_SUB_%d(a))\n", n, n - 1);
      fprintf (out, "#define PP_REPEAT_%d(m, d) PP_REPEAT_%d(m, d) m(%d, d)\n",
               n, n - 1, n - 1);
    }
  fputs ("#define ELEM(n, d) PP_COMMA_IF(n) PP_SUB(PP_ADD(n, d), d)\n"
         "#define FIELD(n, d) int PP_CAT(d, n) : PP_INC(PP_DEC(n));\n",
         out);
  for (int i = 0; i < 4; i++)
    {
      int n = limit - 64 * i;
      fprintf (out, "int seq_%d[] = { PP_REPEAT(%d, ELEM, %d) };\n", i, n,
               limit - n);
      fprintf (out, "struct s%d { PP_REPEAT(%d, FIELD, f%d_) };\n", i, n, i);
      fprintf (out, "int sum_%d = PP_ADD(%d, %d) + PP_SUB(%d, %d);\n", i, i,
               limit - i, limit, limit - i);
    }
  return finish_input (out);
}

/* 20,000 lines each of 25 distinct identifiers (v0_0 ... v0_24 on the
   first line, v1_0 ... on the next): half a million tokens that each add
   an identifier and a ranged location.  */
bool
write_identifiers (const char *path)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  for (int line = 0; line < 20000; line++)
    {
      for (int i = 0; i < 25; i++)
        fprintf (out, i ? " v%d_%d" : "v%d_%d", line, i);
      fputs ("\n", out);
    }
  return finish_input (out);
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
  args.push_back ("-P");
  for (const char *define : predefines)
    args.push_back (define);
  args.insert (args.end (), extra.begin (), extra.end ());
  args.push_back (file);
  return args;
}

/* One run of pp-host and one of clang on the same processor, in the
   order given; false when either failed.  */
bool
run_pair (const std::vector<std::string> &ours,
          const std::vector<std::string> &theirs, bool ours_first,
          double *our_time, long *our_peak, double *their_time,
          long *their_peak)
{
  bench::command_options options
      = { .quiet = true, .cpu = sched_getcpu (), .cpu_time = true };
  if (ours_first)
    *our_time = bench::time_command (ours, options, our_peak);
  *their_time = bench::time_command (theirs, options, their_peak);
  if (!ours_first)
    *our_time = bench::time_command (ours, options, our_peak);
  return *our_time > 0 && *their_time > 0;
}

void
compare (const char *name, const char *file, int rounds,
         const std::vector<std::string> &extra)
{
  std::vector<std::string> ours = command (TAV_PP_HOST, false, file, extra);
  std::vector<std::string> theirs = command ("clang", true, file, extra);
  std::vector<double> our_times, their_times, ratios;
  std::vector<long> our_peaks, their_peaks;
  /* Round -1 is not counted: it brings both programs, their libraries and
     the input into memory, which the first of them would otherwise pay
     for alone.  */
  for (int i = -1; i < rounds; i++)
    {
      double a, b;
      long our_peak = 0, their_peak = 0;
      if (!run_pair (ours, theirs, i % 2 == 0, &a, &our_peak, &b,
                     &their_peak))
        {
          fprintf (stderr, "%s: a command failed\n", name);
          return;
        }
      if (i < 0)
        continue;
      our_times.push_back (a);
      their_times.push_back (b);
      ratios.push_back (b / a);
      our_peaks.push_back (our_peak);
      their_peaks.push_back (their_peak);
    }
  double o = bench::median (our_times), t = bench::median (their_times);
  double om = bench::median (our_peaks) / 1024.0;
  double tm = bench::median (their_peaks) / 1024.0;
  printf ("%-26s pp-host %7.4f s %6.1f MiB  clang -E %7.4f s %6.1f MiB  "
          "time ratio %.2f  memory ratio %.2f\n",
          name, o, om, t, tm, bench::median (ratios), tm / om);
  fflush (stdout);
}

} // namespace

int
main (int argc, char **argv)
{
  int rounds = bench::rounds_argument (argc, argv, 15);
  /* A directory given after the rounds receives the inputs and keeps
     them, for profiling one of them.  */
  char directory[] = "/tmp/bench-preprocess-XXXXXX";
  bool keep = argc > 2;
  if (!keep && !mkdtemp (directory))
    return 1;
  std::string base = keep ? argv[2] : directory;
  std::string heavy = base + "/heavy.c", includer = base + "/libc.c",
              singles = base + "/single-headers.c",
              meta = base + "/metaprogramming.c",
              identifiers = base + "/identifiers.c";
  std::vector<std::string> made
      = { heavy, includer, singles, meta, identifiers };
  bool written = write_macro_heavy (heavy.c_str ())
                 && write_library_includer (includer.c_str ())
                 && write_single_headers (base, singles.c_str (), &made)
                 && write_metaprogramming (meta.c_str ())
                 && write_identifiers (identifiers.c_str ());
  if (written)
    {
      compare ("C library headers", includer.c_str (), rounds,
               { "-isystem", clang_resource_include (), "-isystem",
                 "/usr/include", "-isystem",
                 "/usr/include/x86_64-linux-gnu" });
      compare ("single-header libraries", singles.c_str (), rounds, {});
      compare ("macro metaprogramming", meta.c_str (), rounds, {});
      compare ("macro-heavy file", heavy.c_str (), rounds, {});
      compare ("distinct identifiers", identifiers.c_str (), rounds, {});
    }
  if (!keep)
    {
      for (const std::string &file : made)
        remove (file.c_str ());
      rmdir (directory);
    }
  return written ? 0 : 1;
}
