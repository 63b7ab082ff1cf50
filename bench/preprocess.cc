// Preprocessing speed and memory as whole processes: pp-host against
// clang -E, both with -P and the same predefines (the C library's headers
// want a few of the target's macros), on inputs that stand for real code:
// a file that includes the C library's headers; four single-file C
// libraries of 5,000 to 7,000 lines in one translation unit (function-like
// macros inside expressions, long strings; about 320,000 output tokens);
// eight libraries in the shape real ones have (long comments, deep #if
// nesting, long lines dense with literals), six of them with their
// implementations skipped as a file that includes a whole collection's
// headers skips them; the same eight as one `#if 0` group (7.7 MB), for
// the speed of skipping alone; forty C++ headers that include one
// another, with templates, documentation comments and attribute macros; a
// collection of 98 ordinary single-file headers with one of about 10,500
// lines that includes itself sixteen times, once for each element type,
// with three lines of 250 to 290 columns near its top among short ones
// (54,000 lines in 101 files, 215,000 read: laid out as wide as those
// lines for the rest of each inclusion, the lines would run past the
// locations that can pack a range); a macro-metaprogramming library
// whose repetition and arithmetic nest 256 deep, with sequences folded
// and looped over and arithmetic in loops whose level is found by
// probing, read as C++20, with uses of it; a generated macro-heavy file;
// and 20,000 lines of 25 distinct identifiers each.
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
// 1 means better; the target is a time ratio of at least 1.25 (at most
// 0.8 of clang's processor time) and a memory ratio of at least 1.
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

/* The path of NAME in DIRECTORY, noted in MADE so that it is removed with
   the other inputs.  */
std::string
input_path (const std::string &directory, const std::string &name,
            std::vector<std::string> *made)
{
  std::string path = directory + "/" + name;
  made->push_back (path);
  return path;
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
      std::string header
          = input_path (directory, "lib" + std::to_string (lib) + ".h", made);
      if (!write_single_header (header.c_str (), lib, 320 + 40 * lib))
        return false;
      fprintf (out, "#define LIB%d_IMPLEMENTATION\n#include \"lib%d.h\"\n",
               lib, lib);
    }
  return finish_input (out);
}

/* One library in the shape of the widely used single-file libraries as
   they really are, which the header above is not: a long licence and
   documentation comment, a configuration section of #if, #ifdef and
   #ifndef nested five deep whose groups are mostly skipped, and an
   implementation of long lines (lines of 100 to 190 columns) dense with
   string and character literals, casts, hexadecimal and floating
   constants, comments at the ends of lines, and calls of the library's
   function-like macros inside conditionals nested three deep in the
   function bodies.  */
bool
write_real_single_header (const char *path, int lib, int units)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fprintf (out, "/* rl%d: a decoder for several formats, release 2.%d, free"
                " to use, in one file\n", lib, lib);
  for (int i = 0; i < 60; i++)
    fprintf (out, "   %s line %d of the notes: define RL%d_IMPLEMENTATION in"
                  " *one* C file before you include this file, and set"
                  " RL%d_NO_FMT%d to leave a format out.\n",
             i % 3 ? "   " : "-", i, lib, lib, i % 24);
  fprintf (out, "*/\n#ifndef RL%d_INCLUDE_H\n#define RL%d_INCLUDE_H\n"
                "#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
                "#ifndef RL%dDEF\n#ifdef RL%d_STATIC\n#define RL%dDEF static\n"
                "#else\n#define RL%dDEF extern\n#endif\n#endif\n"
                "typedef unsigned char rl%d_uc;\ntypedef unsigned short "
                "rl%d_us;\ntypedef struct { int (*read)(void *user, char "
                "*data, int size); void (*skip)(void *user, int n); int "
                "(*eof)(void *user); } rl%d_io_callbacks;\n",
           lib, lib, lib, lib, lib, lib, lib, lib, lib);
  for (int k = 0; k < units; k++)
    fprintf (out, "// Decodes format %d from memory or through callbacks; "
                  "gives the pixels and their size, or null on failure.\n"
                  "RL%dDEF rl%d_uc *rl%d_load_fmt%d_from_memory(rl%d_uc const "
                  "*buffer, int len, int *x, int *y, int *channels_in_file, "
                  "int desired_channels);\n",
             k, lib, lib, lib, k, lib);
  fprintf (out, "#ifdef __cplusplus\n}\n#endif\n#endif // RL%d_INCLUDE_H\n\n"
                "#ifdef RL%d_IMPLEMENTATION\n",
           lib, lib);
  /* The configuration section: platform and feature tests nested deep,
     where only one path is taken.  */
  for (int c = 0; c < 12; c++)
    fprintf (out,
             "#if defined(RL%d_ONLY_FMT%d) || defined(RL%d_ONLY_FMT%d)\n"
             "  #ifndef RL%d_ONLY_FMT%d\n  #define RL%d_NO_FMT%d\n  #endif\n"
             "#endif\n"
             "#if defined(_MSC_VER) && _MSC_VER >= 1400\n"
             "  #ifdef _M_X64\n    #define RL%d_SIMD%d_LEVEL 2 /* x64 */\n"
             "  #elif defined(_M_IX86_FP) && _M_IX86_FP >= 2\n"
             "    #define RL%d_SIMD%d_LEVEL 1\n  #else\n"
             "    #if defined(RL%d_FORCE_SIMD) && !defined(RL%d_NO_SIMD)\n"
             "      #ifdef __AVX2__\n        #define RL%d_SIMD%d_LEVEL 3\n"
             "      #else\n        #define RL%d_SIMD%d_LEVEL 1\n"
             "      #endif\n    #endif\n  #endif\n"
             "#elif defined(__GNUC__) && (__GNUC__ > 3 || (__GNUC__ == 3 && "
             "__GNUC_MINOR__ >= 4))\n"
             "  #if defined(__x86_64__) || defined(__i386__)\n"
             "    #define RL%d_SIMD%d_LEVEL 2\n  #else\n"
             "    #define RL%d_SIMD%d_LEVEL 0\n  #endif\n"
             "#else\n  #define RL%d_SIMD%d_LEVEL 0\n#endif\n",
             lib, c, lib, c + 1, lib, c, lib, c + 1, lib, c, lib, c, lib,
             lib, lib, c, lib, c, lib, c, lib, c, lib, c);
  fprintf (out,
           "#ifndef RL%d_ASSERT\n#define RL%d_ASSERT(x) ((void) (x))\n#endif\n"
           "#define RL%d__ERR(x, y) rl%d__err(x)\n"
           "#define RL%d__MIN(a, b) ((a) < (b) ? (a) : (b))\n"
           "#define RL%d__CLAMP(x, lo, hi) ((x) < (lo) ? (lo) : (x) > (hi) ? "
           "(hi) : (x))\n#define RL%d__FAIL(x) __builtin_expect(!!(x), 0)\n"
           "#define RL%d__BYTECAST(x) ((rl%d_uc) ((x) & 255))\n"
           "typedef struct { rl%d_uc *img_buffer, *img_buffer_end; int "
           "img_n, img_out_n; rl%d_uc buffer_start[128]; } rl%d__context;\n",
           lib, lib, lib, lib, lib, lib, lib, lib, lib, lib, lib, lib);
  for (int k = 0; k < units; k++)
    {
      int c = k % 12;
      fprintf (out,
               "#ifndef RL%d_NO_FMT%d\n"
               "// Format %d: the names its header may carry, and its decoder.\n"
               "static const char *rl%d__fmt%d_names[] = { \"alpha\", "
               "\"beta\\t\\\"quoted\\\"\", \"gamma/%d\", \"delta\\\\path\", "
               "\"\\x7f\\x01 raw\", \"the long name of unit %d\" };\n"
               "static int rl%d__decode_fmt%d(rl%d__context *s, rl%d_uc *out, "
               "int n, int req_comp) /* req_comp: 0 for any */\n{\n"
               "   int i, c = 0, k = req_comp ? req_comp : s->img_n;\n"
               "   for (i = 0; i < n; ++i) {\n"
               "      c = (int) s->img_buffer[i %% 128] ^ (i * 0x9E37u);\n"
               "      if (c == '\\n' || c == '\\r' || c == '\\\\' || c == '\\'' "
               "|| c == '\\x7f' || c == 'Q') continue; // control bytes\n"
               "      #if RL%d_SIMD%d_LEVEL > 1\n"
               "         #ifdef RL%d_USE_SSE2\n"
               "         out[i] = RL%d__BYTECAST(RL%d__MIN(c * 3 + 17, 255)); "
               "/* fast path */\n"
               "         #else\n"
               "         out[i] = (rl%d_uc) (RL%d__CLAMP(c, 0, 255) * k + "
               "(int) (0.299f * c + 0.587f * (c >> 1) + 0.114f * (c >> 2)));\n"
               "         #endif\n"
               "      #elif defined(RL%d_NEON)\n"
               "         out[i] = vget_lane_u8(vqmovun_s16(c), 0);\n"
               "      #else\n"
               "         out[i] = (rl%d_uc) RL%d__CLAMP(c, 0, 255);\n"
               "      #endif\n"
               "      if (RL%d__FAIL(i > n * 31 + %d)) return RL%d__ERR(\"bad "
               "fmt%d\", \"Corrupt \" \"input: the stream ended before its "
               "header said it would\");\n"
               "   }\n"
               "   switch (c & 7) {\n"
               "      case 0: rl%d__log(s, \"%%s: %%d of %%d bytes "
               "(%%5.2f%%%%)\\n\", \"fmt%d\", i, n, 100.0 * i / n); break;\n"
               "      case 1: case 2: RL%d_ASSERT(k >= 1 && k <= 4); "
               "s->img_out_n = k + (c == 'a' ? 1 : 0); break;\n"
               "      default: if (s->img_buffer >= s->img_buffer_end) return "
               "RL%d__ERR(\"outofdata\", \"Corrupt input\"); break;\n"
               "   }\n   return 1;\n}\n",
               lib, c, k, lib, k, k, k, lib, k, lib, lib, lib, c, lib, lib,
               lib, lib, lib, lib, lib, lib, lib, k, lib, k, lib, k, lib, lib);
      if (k % 8 == 7)
        {
          fprintf (out, "static const float rl%d__fmt%d_table[] = {\n", lib,
                   k);
          for (int row = 0; row < 6; row++)
            {
              fputs ("  ", out);
              for (int column = 0; column < 16; column++)
                fprintf (out, "%d.%04df, ", (k + row) % 7,
                         (k * 977 + row * 31 + column * 7) % 10000);
              fputs ("\n", out);
            }
          fputs ("};\n", out);
        }
      fputs ("#endif\n", out);
    }
  fprintf (out, "#endif // RL%d_IMPLEMENTATION\n", lib);
  return finish_input (out);
}

/* The translation unit that includes eight such libraries, as a file that
   includes every header of a collection does: two with their
   implementations, one format of each left out, and six whose
   implementation sections are skipped whole.  */
bool
write_real_single_headers (const std::string &directory, const char *path,
                           std::vector<std::string> *made)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  for (int lib = 0; lib < 8; lib++)
    {
      std::string header
          = input_path (directory, "rl" + std::to_string (lib) + ".h", made);
      if (!write_real_single_header (header.c_str (), lib, 360 + 40 * lib))
        return false;
      if (lib % 4 == 0)
        fprintf (out, "#define RL%d_IMPLEMENTATION\n#define RL%d_NO_FMT%d\n",
                 lib, lib, lib % 12);
      fprintf (out, "#include \"rl%d.h\"\n", lib);
    }
  return finish_input (out);
}

/* One `#if 0` group around the eight libraries of the translation unit
   above, 7.7 MB, as a collection's header skips the implementation it was
   not asked for: what a skipped group costs is its scan for directives,
   so it is timed alone here, apart from the expansion around it.  */
bool
write_skipped_group (const char *path, const std::vector<std::string> &made)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fputs ("#if 0\n", out);
  for (int lib = 0; lib < 8; lib++)
    {
      std::string name = "/rl" + std::to_string (lib) + ".h";
      auto header = std::find_if (made.begin (), made.end (),
                                  [&] (const std::string &file) {
                                    return file.ends_with (name);
                                  });
      FILE *in = header == made.end () ? nullptr
                                       : fopen (header->c_str (), "r");
      if (!in)
        {
          fclose (out);
          return false;
        }
      char block[1 << 16];
      size_t count;
      while ((count = fread (block, 1, sizeof block, in)) > 0)
        fwrite (block, 1, count, out);
      fclose (in);
    }
  fputs ("#endif\nint after_the_group;\n", out);
  return finish_input (out);
}

/* One of many C++ headers in the manner of a large C++ library's basic
   data structures and support code: an include guard, includes of the
   headers before it (most already read, so their guards skip them),
   documentation comments of three slashes, a namespace, templates and
   classes with many short inline members, attribute and assertion
   macros, and tests of the language version.  */
bool
write_cxx_header (const std::string &directory, int n, int classes,
                  std::vector<std::string> *made)
{
  std::string path
      = input_path (directory, "cxx" + std::to_string (n) + ".h", made);
  FILE *out = fopen (path.c_str (), "w");
  if (!out)
    return false;
  fprintf (out, "// cxx%d.h: piece %d of the support library, in C++ ------"
                "--------------\n//\n// Free to use and to change.\n"
                "//\n// ------------------------------------------------------"
                "--------------------\n#ifndef SUPPORT_CXX%d_H\n"
                "#define SUPPORT_CXX%d_H\n\n",
           n, n, n, n);
  for (int d = n - 1; d >= 0 && d >= n - 6; d--)
    fprintf (out, "#include \"cxx%d.h\"\n", d);
  if (n == 0)
    fputs ("#if defined(__GNUC__) || defined(__clang__)\n"
           "#define SUPPORT_LIKELY(EXPR) __builtin_expect((bool)(EXPR), true)\n"
           "#define SUPPORT_UNLIKELY(EXPR) __builtin_expect((bool)(EXPR), "
           "false)\n#define SUPPORT_ATTRIBUTE_ALWAYS_INLINE "
           "__attribute__((always_inline)) inline\n#else\n"
           "#define SUPPORT_LIKELY(EXPR) (EXPR)\n#define SUPPORT_UNLIKELY(EXPR)"
           " (EXPR)\n#define SUPPORT_ATTRIBUTE_ALWAYS_INLINE inline\n#endif\n"
           "#if __cplusplus >= 201703L\n#define SUPPORT_NODISCARD "
           "[[nodiscard]]\n#define SUPPORT_FALLTHROUGH [[fallthrough]]\n#else\n"
           "#define SUPPORT_NODISCARD\n#define SUPPORT_FALLTHROUGH\n#endif\n"
           "#ifndef NDEBUG\n#define support_assert(C, M) ((C) ? (void) 0 : "
           "::support::report_failure(M, __FILE__, __LINE__))\n#else\n"
           "#define support_assert(C, M) ((void) 0)\n#endif\n"
           "#define SUPPORT_DELETED_FUNCTION = delete\n",
           out);
  fputs ("\nnamespace support {\n", out);
  for (int c = 0; c < classes; c++)
    {
      fprintf (out,
               "\n/// A small vector of T with inline room for N elements, part "
               "%d.%d.\n///\n/// It grows on the heap past N; iterators stay "
               "valid until it grows.\ntemplate <typename T, unsigned N = 4>\n"
               "class SmallStore%d_%d : public StoreBase<T> {\n  T *Begin = "
               "nullptr, *End = nullptr;\n  unsigned Capacity = N;\n\npublic:\n"
               "  using value_type = T;\n  using size_type = std::size_t;\n"
               "  using iterator = T *;\n  using const_iterator = const T *;\n\n"
               "  SmallStore%d_%d() = default;\n  SmallStore%d_%d(const "
               "SmallStore%d_%d &) SUPPORT_DELETED_FUNCTION;\n\n",
               n, c, n, c, n, c, n, c, n, c);
      for (int m = 0; m < 6; m++)
        fprintf (out,
                 "  /// Returns the element at index Idx%d, which must be in "
                 "range.\n  SUPPORT_NODISCARD SUPPORT_ATTRIBUTE_ALWAYS_INLINE "
                 "const T &at%d(size_type Idx%d) const {\n"
                 "    support_assert(Idx%d < size_type(End - Begin), \"index "
                 "out of range in SmallStore%d_%d::at%d\");\n"
                 "    if (SUPPORT_UNLIKELY(Idx%d >= Capacity)) return "
                 "Begin[0];\n    return Begin[Idx%d + %d * 0];\n  }\n",
                 m, m, m, m, n, c, m, m, m, m);
      fprintf (out,
               "#if __cplusplus >= 202002L\n  auto operator<=>(const "
               "SmallStore%d_%d &) const = default;\n#else\n  bool "
               "operator==(const SmallStore%d_%d &RHS) const { return "
               "std::equal(Begin, End, RHS.Begin, RHS.End); }\n#endif\n"
               "  template <typename It, typename = "
               "std::enable_if_t<std::is_convertible<typename "
               "std::iterator_traits<It>::iterator_category, "
               "std::input_iterator_tag>::value>>\n  void append(It In, It "
               "Last) { for (; In != Last; ++In) push_back(*In); }\n};\n",
               n, c, n, c);
    }
  fprintf (out, "\n} // end namespace support\n\n#endif // SUPPORT_CXX%d_H\n",
           n);
  return finish_input (out);
}

/* The translation unit that includes forty such headers.  */
bool
write_cxx_headers (const std::string &directory, const char *path,
                   std::vector<std::string> *made)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  for (int n = 0; n < 40; n++)
    {
      if (!write_cxx_header (directory, n, 24, made))
        return false;
      fprintf (out, "#include \"cxx%d.h\"\n", n);
    }
  return finish_input (out);
}

/* The sequence part of the metaprogramming library: sequences written
   (a)(b)(c), their size, head and tail; a left fold that takes one
   nesting level per element with the rest of the sequence in its
   arguments; a loop written out LIMIT times whose state carries the
   sequence; and a second loop for arithmetic, whose free level each use
   finds by probing the levels with a binary search (a level being
   expanded stays unexpanded, which the probe detects), so that every
   addition nests as deep as its operand inside the fold or the loop.  */
void
write_sequence_library (FILE *out, int limit)
{
  fputs ("#define PP_EAT(...)\n#define PP_EAT2(a, b)\n#define PP_EAT3(a, b, c)\n"
         "#define PP_T2_0(a, b) a\n#define PP_T2_1(a, b) b\n"
         "#define PP_FIRST_OF(t) PP_T2_0 t\n"
         "#define PP_T4_0(a, b, c, d) a\n#define PP_T4_1(a, b, c, d) b\n"
         "#define PP_T4_2(a, b, c, d) c\n#define PP_T4_3(a, b, c, d) d\n"
         "#define PP_T4(i, t) PP_CAT(PP_T4_, i) t\n"
         "#define PP_HEAD(s) PP_HEAD_I(PP_HEAD_SPLIT s)\n"
         "#define PP_HEAD_I(x) PP_HEAD_II(x)\n#define PP_HEAD_II(x, _) x\n"
         "#define PP_HEAD_SPLIT(x) x, PP_NIL\n#define PP_TAIL(s) PP_EAT s\n"
         "#define PP_SIZE(s) PP_CAT(PP_SIZE_, PP_SIZE_0 s)\n"
         "#define PP_FOLD_LEFT(op, st, s) PP_FOLD_LEFT_1(op, st, s, PP_SIZE(s))\n"
         "#define PP_FOLD_LEFT_F(op, st, s, n) st\n"
         "#define PP_FOR(st, p, o, m) PP_FOR_1(st, p, o, m)\n"
         "#define PP_FOR_EACH_I(m, d, s) "
         "PP_FOR((m, d, s, PP_SIZE(s)), PP_FE_P, PP_FE_O, PP_FE_M)\n"
         "#define PP_FE_P(r, x) PP_T4(3, x)\n"
         "#define PP_FE_O(r, x) "
         "(PP_T4(0, x), PP_T4(1, x), PP_TAIL(PP_T4(2, x)), PP_DEC(PP_T4(3, x)))\n"
         "#define PP_FE_M(r, x) "
         "PP_FE_M_I(r, PP_T4(0, x), PP_T4(1, x), PP_T4(2, x))\n"
         "#define PP_FE_M_I(r, m, d, s) m(r, d, PP_HEAD(s))\n"
         "#define PP_WHILE PP_CAT(PP_WHILE_, PP_FREE_LEVEL(PP_WHILE_P))\n"
         "#define PP_WHILE_P(n) "
         "PP_CAT(PP_WHILE_CHECK_, PP_WHILE_ ## n(PP_WHILE_F, PP_NIL, PP_NIL))\n"
         "#define PP_WHILE_F(d, _) 0\n#define PP_WHILE_CHECK_PP_NIL 1\n"
         "#define PP_WHILE_ADD(x, y) "
         "PP_FIRST_OF(PP_WHILE(PP_ADD_P, PP_ADD_O, (x, y)))\n"
         "#define PP_ADD_P(d, xy) PP_BOOL(PP_T2_1 xy)\n"
         "#define PP_ADD_O(d, xy) PP_ADD_O_I xy\n"
         "#define PP_ADD_O_I(x, y) (PP_INC(x), PP_DEC(y))\n"
         "#define PP_WHILE_SUB(x, y) "
         "PP_FIRST_OF(PP_WHILE(PP_SUB_P, PP_SUB_O, (x, y)))\n"
         "#define PP_SUB_P(d, xy) PP_BOOL(PP_T2_1 xy)\n"
         "#define PP_SUB_O(d, xy) PP_SUB_O_I xy\n"
         "#define PP_SUB_O_I(x, y) (PP_DEC(x), PP_DEC(y))\n",
         out);
  for (int n = 0; n <= limit; n++)
    fprintf (out, "#define PP_SIZE_%d(_) PP_SIZE_%d\n"
                  "#define PP_SIZE_PP_SIZE_%d %d\n",
             n, n + 1, n, n);
  for (int n = 1; n <= limit; n++)
    {
      fprintf (out,
               "#define PP_FOLD_LEFT_%d(op, st, s, n) PP_IF(PP_DEC(n), "
               "PP_FOLD_LEFT_%d, PP_FOLD_LEFT_F)(op, op(%d, st, PP_HEAD(s)), "
               "PP_TAIL(s), PP_DEC(n))\n",
               n, n + 1, n);
      fprintf (out,
               "#define PP_FOR_%d(s, p, o, m) PP_IF(p(%d, s), m, PP_EAT)(%d, "
               "s) PP_IF(p(%d, s), PP_FOR_%d, PP_EAT)(o(%d, s), p, o, m)\n",
               n, n + 1, n + 1, n + 1, n + 1, n + 1);
      fprintf (out, "#define PP_WHILE_CHECK_PP_WHILE_%d(p, o, s) 0\n", n);
      fprintf (out,
               "#define PP_WHILE_%d(p, o, s) PP_IF(p(%d, s), PP_WHILE_%d, s "
               "PP_EAT3)(p, o, PP_IF(p(%d, s), o, PP_NIL PP_EAT2)(%d, s))\n",
               n, n + 1, n + 1, n + 1, n + 1);
    }
  /* PP_LEVEL_LO_HI(p) is the least level from LO to HI whose probe P
     gives 1.  */
  fprintf (out, "#define PP_FREE_LEVEL(p) PP_LEVEL_1_%d(p)\n", limit);
  struct span
  {
    int low, high;
  };
  std::vector<span> spans = { { 1, limit } };
  while (!spans.empty ())
    {
      span s = spans.back ();
      spans.pop_back ();
      if (s.low == s.high)
        {
          fprintf (out, "#define PP_LEVEL_%d_%d(p) %d\n", s.low, s.high,
                   s.low);
          continue;
        }
      int middle = (s.low + s.high) / 2;
      fprintf (out,
               "#define PP_LEVEL_%d_%d(p) PP_IIF(p(%d), PP_LEVEL_%d_%d, "
               "PP_LEVEL_%d_%d)(p)\n",
               s.low, s.high, middle, s.low, middle, middle + 1, s.high);
      spans.push_back ({ s.low, middle });
      spans.push_back ({ middle + 1, s.high });
    }
}

/* A macro-metaprogramming library in the manner of the preprocessor
   libraries: counters and their successors, conditionals, addition and
   subtraction as chains of successors, and repetition, each written out
   to 256 so that expansions nest 256 deep, with the sequences and loops
   above; then uses of them, read as C++20.  */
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
  write_sequence_library (out, limit);
  /* A sequence of 96 numbers below 120 (a fixed pseudo-random series);
     the fold adds each to its state and takes it off again, the loop
     adds each to its index.  */
  fputs ("#define PP_ADD_OFF(r, st, x) PP_WHILE_SUB(PP_WHILE_ADD(st, x), x)\n"
         "#define PP_ADD_INDEX(r, d, x) d x = PP_WHILE_ADD(x, PP_DEC(r));\n"
         "#define NUMBERS ",
         out);
  unsigned seed = 7;
  for (int i = 0; i < 96; i++)
    {
      seed = seed * 1103515245u + 12345u;
      fprintf (out, "(%u)", (seed >> 16) % 120);
    }
  fputs ("\nint fold = PP_FOLD_LEFT(PP_ADD_OFF, 7, NUMBERS);\n"
         "struct indexed { PP_FOR_EACH_I(PP_ADD_INDEX, a_, NUMBERS) };\n",
         out);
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

/* The element types of the self-including header's passes, one a pass:
   the type and the short name its functions carry.  */
const char *const pass_types[][2]
  = { { "signed char", "schar" },     { "unsigned char", "uchar" },
      { "short", "short" },           { "unsigned short", "ushort" },
      { "int", "int" },               { "unsigned", "uint" },
      { "long", "long" },             { "unsigned long", "ulong" },
      { "long long", "llong" },       { "unsigned long long", "ullong" },
      { "float", "float" },           { "double", "double" },
      { "long double", "ldouble" },   { "char", "char" },
      { "__SIZE_TYPE__", "size" },    { "__PTRDIFF_TYPE__", "ptrdiff" } };
const int pass_count = sizeof pass_types / sizeof pass_types[0];

/* typed-pass.h: the element type and name of the pass TY_PASS says, read
   at the top of each pass and again when a pass resumes after the passes
   it included.  */
bool
write_pass_selection (const char *path)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fputs ("/* typed-pass.h: the element type of the current pass. */\n"
         "#undef TY_T\n#undef TY_N\n",
         out);
  for (int p = 0; p < pass_count; p++)
    fprintf (out, "#%s TY_PASS == %d\n#define TY_T %s\n#define TY_N %s\n",
             p ? "elif" : "if", p, pass_types[p][0], pass_types[p][1]);
  fputs ("#else\n#error \"typed-pass.h: no such pass\"\n#endif\n", out);
  return finish_input (out);
}

/* One generic function of the self-including header: a documentation
   comment and a body that names the element type and calls the header's
   helper macros, about twenty short lines.  */
void
write_generic_unit (FILE *out, int k)
{
  fprintf (out,
           "/* Unit %d: makes room for N more elements of the vector and\n"
           "   copies them in; gives 0, or -1 when the size overflows. */\n"
           "TY_DEF int TY_FN(append%d)(TY_VEC *v, const TY_T *items, "
           "size_t n)\n{\n"
           "    size_t want = v->count + n, cap = v->capacity;\n"
           "    TY_T *grown;\n"
           "    if (TY_UNLIKELY(want < v->count))\n"
           "        return TY_FAIL(v, \"overflow in unit %d\");\n"
           "    if (cap < TY_MIN_CAPACITY) cap = TY_MIN_CAPACITY;\n"
           "    while (cap < want)\n"
           "        cap += cap / 2 + %d;\n"
           "    if (cap != v->capacity) {\n"
           "        grown = (TY_T *) TY_REALLOC(v->items, cap * sizeof(TY_T));\n"
           "        if (!grown) return TY_FAIL(v, \"out of memory\");\n"
           "        v->items = grown;\n"
           "        v->capacity = cap;\n"
           "    }\n"
           "    TY_COPY(v->items + v->count, items, n * sizeof(TY_T));\n"
           "    v->count = want;\n"
           "    TY_CHECK(v->count <= v->capacity);\n"
           "    return 0;\n}\n\n",
           k, k, k, k % 7 + 1);
}

/* typed.h, a header of about 10,500 lines in the manner of the generic
   single-file libraries: it includes itself once for each of sixteen
   element types, counting its passes in TY_PASS.  The common part on top
   (1,300 lines of documentation, configuration and helpers) is compiled
   by the first pass and skipped by the others; at its end stand three
   lines of 250 to 290 columns.  Each pass compiles 5,500 lines of its
   type's functions, includes the next pass, and compiles its last 3,700
   lines once the later passes are done.  */
bool
write_self_including_header (const char *path)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fputs ("/* typed.h - vectors of every scalar type, in one file.\n"
         "   Include it once; it includes itself once for each element\n"
         "   type, and each pass defines the functions of one type. */\n"
         "#ifndef TY_PASS\n#define TY_PASS 0\n#endif\n"
         "#include \"typed-pass.h\"\n#ifndef TY_COMMON_H\n#define TY_COMMON_H\n",
         out);
  for (int i = 0; i < 160; i++)
    fprintf (out, "%s note %d: each pass gives the functions of one type; "
                  "TY_NO_%d leaves that type out.\n",
             i % 4 ? "  " : "/*", i, i % pass_count);
  fputs ("*/\n", out);
  for (int c = 0; c < 40; c++)
    fprintf (out,
             "#if defined(TY_SMALL_%d) && !defined(TY_LARGE_%d)\n"
             "  #define TY_GROWTH_%d 2\n"
             "  #ifdef _WIN32\n    #define TY_ALIGN_%d 8\n  #else\n"
             "    #define TY_ALIGN_%d 16\n  #endif\n"
             "#elif defined(__GNUC__) && __GNUC__ >= 4\n"
             "  #define TY_GROWTH_%d 3\n  #define TY_ALIGN_%d 16\n"
             "#else\n  #define TY_GROWTH_%d 4\n  #define TY_ALIGN_%d 8\n"
             "#endif\n",
             c, c, c, c, c, c, c, c, c);
  fputs ("#define TY_CAT_I(a, b) a##b\n#define TY_CAT(a, b) TY_CAT_I(a, b)\n"
         "#define TY_FN(name) TY_CAT(TY_CAT(ty_, TY_N), TY_CAT(_, name))\n"
         "#define TY_VEC TY_CAT(ty_vec_, TY_N)\n#define TY_DEF static\n"
         "#define TY_UNLIKELY(x) __builtin_expect(!!(x), 0)\n"
         "#define TY_FAIL(v, why) ((v)->error = (why), -1)\n"
         "#define TY_MIN_CAPACITY 8\n#define TY_REALLOC(p, n) realloc(p, n)\n"
         "#define TY_COPY(d, s, n) memcpy(d, s, n)\n"
         "#define TY_CHECK(x) ((void) 0)\n",
         out);
  for (int k = 0; k < 180; k++)
    fprintf (out, "/* Helper %d: the size in bytes of N elements of %d "
                  "bytes. */\nstatic size_t ty_bytes_%d(size_t n) { "
                  "return n * %d; }\n\n",
             k, k % 16 + 1, k, k % 16 + 1);
  /* The few wide lines: a list of every type, a table row and a
     declaration, each close to 290 columns.  */
  fputs ("#define TY_EVERY_TYPE(X) X(signed char, schar) X(unsigned char, "
         "uchar) X(short, short) X(unsigned short, ushort) X(int, int) "
         "X(unsigned, uint) X(long, long) X(unsigned long, ulong) X(long "
         "long, llong) X(unsigned long long, ullong) X(float, float) "
         "X(double, double) X(long double, ldouble)\n",
         out);
  fputs ("static const unsigned char ty_type_sizes[] = { sizeof(signed "
         "char), sizeof(unsigned char), sizeof(short), sizeof(unsigned "
         "short), sizeof(int), sizeof(unsigned), sizeof(long), "
         "sizeof(unsigned long), sizeof(long long), sizeof(unsigned long "
         "long), sizeof(float), sizeof(double) };\n",
         out);
  fputs ("int ty_sort_any(void *items, size_t count, size_t size, int "
         "(*compare)(const void *left, const void *right, void *user), void "
         "*user, void *scratch, size_t scratch_size, unsigned flags, const "
         "char *name, int line, size_t *swaps, size_t *comparisons);\n",
         out);
  fputs ("#endif /* TY_COMMON_H */\n\n"
         "typedef struct { TY_T *items; size_t count, capacity; const char "
         "*error; } TY_VEC;\n\n",
         out);
  const int units = 400, units_before_next_pass = 240;
  for (int k = 0; k < units_before_next_pass; k++)
    write_generic_unit (out, k);
  fprintf (out, "#if TY_PASS < %d\n", pass_count - 1);
  for (int p = 0; p + 1 < pass_count; p++)
    fprintf (out, "#%s TY_PASS == %d\n#undef TY_PASS\n#define TY_PASS %d\n",
             p ? "elif" : "if", p, p + 1);
  fputs ("#endif\n#include \"typed.h\"\n", out);
  for (int p = 1; p < pass_count; p++)
    fprintf (out, "#%s TY_PASS == %d\n#undef TY_PASS\n#define TY_PASS %d\n",
             p > 1 ? "elif" : "if", p, p - 1);
  fputs ("#endif\n#include \"typed-pass.h\"\n#endif\n\n", out);
  for (int k = units_before_next_pass; k < units; k++)
    write_generic_unit (out, k);
  return finish_input (out);
}

/* One of the ordinary headers of the collection, about 450 lines: a
   licence and usage comment, an include guard, configuration macros, a
   context structure, documented declarations, and an implementation
   section that the including file does not ask for and that is skipped.  */
bool
write_collection_header (const char *path, int n)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  fprintf (out, "/* cl%d.h - part %d of the collection: a small library in "
                "one header.\n",
           n, n);
  for (int i = 0; i < 24; i++)
    fprintf (out, "   %s usage note %d: define CL%d_IMPLEMENTATION in one C "
                  "file before including it.\n",
             i % 5 ? " " : "-", i, n);
  fprintf (out, "*/\n#ifndef CL%d_H\n#define CL%d_H\n"
                "#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
                "#ifndef CL%dDEF\n#ifdef CL%d_STATIC\n#define CL%dDEF "
                "static\n#else\n#define CL%dDEF extern\n#endif\n#endif\n"
                "typedef struct cl%d_context {\n",
           n, n, n, n, n, n, n);
  for (int f = 0; f < 12; f++)
    fprintf (out, "    %s field%d; /* state %d of the reader */\n",
             f % 3 ? "int" : "size_t", f, f);
  fprintf (out, "} cl%d_context;\n", n);
  for (int k = 0; k < 48; k++)
    fprintf (out, "/* Reads record %d of the stream into OUT; gives the "
                  "bytes used,\n   or 0 when the input ends first. */\n"
                  "CL%dDEF size_t cl%d_read_record%d(cl%d_context *ctx, "
                  "const void *in, size_t size, void *out);\n",
             k, n, n, k, n);
  fprintf (out, "#ifdef __cplusplus\n}\n#endif\n#endif /* CL%d_H */\n\n"
                "#ifdef CL%d_IMPLEMENTATION\n",
           n, n);
  for (int k = 0; k < 20; k++)
    fprintf (out,
             "CL%dDEF size_t cl%d_read_record%d(cl%d_context *ctx, const "
             "void *in, size_t size, void *out)\n{\n"
             "    const unsigned char *p = (const unsigned char *) in;\n"
             "    size_t used = 0;\n"
             "    while (used < size && p[used] != '\\n') {\n"
             "        ((unsigned char *) out)[used] = p[used] ^ %d;\n"
             "        used++;\n    }\n"
             "    ctx->field%d += (int) used;\n"
             "    return used < size ? used + 1 : 0;\n}\n\n",
             n, n, k, n, k + 1, k % 12);
  fprintf (out, "#endif /* CL%d_IMPLEMENTATION */\n", n);
  return finish_input (out);
}

/* The file that includes the whole collection: ninety-eight ordinary
   headers with typed.h early among them, about 54,000 lines in 101 files.
   The headers after it are read with what location space its passes left,
   as in a collection whose headers are included in the order of their
   names.  */
bool
write_self_including_collection (const std::string &directory,
                                 const char *path,
                                 std::vector<std::string> *made)
{
  FILE *out = fopen (path, "w");
  if (!out)
    return false;
  std::string typed = input_path (directory, "typed.h", made);
  std::string pass = input_path (directory, "typed-pass.h", made);
  if (!write_self_including_header (typed.c_str ())
      || !write_pass_selection (pass.c_str ()))
    return false;
  for (int n = 0; n < 98; n++)
    {
      std::string header
          = input_path (directory, "cl" + std::to_string (n) + ".h", made);
      if (!write_collection_header (header.c_str (), n))
        return false;
      fprintf (out, "#include \"cl%d.h\"\n", n);
      if (n == 4)
        fputs ("#include \"typed.h\"\n", out);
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

/* The command for FILE in LANGUAGE ("c" or "c++").  */
std::vector<std::string>
command (const char *program, bool clang, const char *language,
         const char *file, const std::vector<std::string> &extra)
{
  std::vector<std::string> args = { program };
  if (clang)
    args.insert (args.end (), { "-E", "-undef" });
  args.insert (args.end (), { "-x", language });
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
         const std::vector<std::string> &extra, const char *language = "c")
{
  std::vector<std::string> ours
      = command (TAV_PP_HOST, false, language, file, extra);
  std::vector<std::string> theirs
      = command ("clang", true, language, file, extra);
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
              identifiers = base + "/identifiers.c",
              real_singles = base + "/real-single-headers.c",
              cxx = base + "/cxx-headers.cc",
              self_including = base + "/self-including.c",
              skipped = base + "/skipped-group.c";
  std::vector<std::string> made = { heavy,       includer,     singles,
                                    meta,        identifiers,  real_singles,
                                    cxx,         self_including, skipped };
  bool written = write_macro_heavy (heavy.c_str ())
                 && write_library_includer (includer.c_str ())
                 && write_single_headers (base, singles.c_str (), &made)
                 && write_metaprogramming (meta.c_str ())
                 && write_identifiers (identifiers.c_str ())
                 && write_real_single_headers (base, real_singles.c_str (),
                                               &made)
                 && write_skipped_group (skipped.c_str (), made)
                 && write_cxx_headers (base, cxx.c_str (), &made)
                 && write_self_including_collection (
                     base, self_including.c_str (), &made);
  if (written)
    {
      compare ("C library headers", includer.c_str (), rounds,
               { "-isystem", clang_resource_include (), "-isystem",
                 "/usr/include", "-isystem",
                 "/usr/include/x86_64-linux-gnu" });
      compare ("single-header libraries", singles.c_str (), rounds, {});
      compare ("real single-header shape", real_singles.c_str (), rounds,
               {});
      compare ("self-including header", self_including.c_str (), rounds,
               {});
      compare ("skipped group", skipped.c_str (), rounds, {});
      compare ("large C++ headers", cxx.c_str (), rounds, {}, "c++");
      compare ("macro metaprogramming", meta.c_str (), rounds,
               { "-std=c++20" }, "c++");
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
