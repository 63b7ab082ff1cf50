// The C++ personality: C-suffixed inputs wrapped in -x options, the C++
// runtime and maths libraries placed for a link, and the shared low-level
// runtime asked for unless a static one is.
#include "../personality-test-support.h"

#include <gtest/gtest.h>

namespace {

void
check_rewrites (const std::vector<rewrite_case> &cases)
{
  for (const rewrite_case &c : cases)
    {
      hook_result r = run_personality_hook ("tav++", c.words);
      EXPECT_EQ (r.texts, c.expected) << joined (c.words);
      EXPECT_EQ (r.added_libraries, c.added_libraries) << joined (c.words);
      EXPECT_TRUE (r.replaced);
    }
}

TEST (CxxPersonality, CSuffixedInputsCompileAsCxx)
{
  check_rewrites ({
    { { "a.c" },
      { "tav++", "-x c++", "a.c", "-x none", "-l xorc++", "-l m",
        "-shared-libtav" },
      2 },
    { { "-c", "a.c" },
      { "tav++", "-c", "-x c++", "a.c", "-x none", "-shared-libtav" }, 0 },
    // A header alone is no reason to link, but it still compiles as C++.
    { { "x.h" },
      { "tav++", "-x c++-header", "x.h", "-x none", "-shared-libtav" }, 0 },
    { { "-static-libtav", "a.i" },
      { "tav++", "-static-libtav", "-x c++-cpp-output", "a.i", "-x none",
        "-l xorc++", "-l m" },
      2 },
    // The -x covers the next input, which is neither wrapped nor weighed.
    { { "-x", "c", "a.c" }, { "tav++", "-x c", "a.c", "-shared-libtav" }, 0 },
    { { "-x", "c++", "x.h" },
      { "tav++", "-x c++", "x.h", "-l xorc++", "-l m", "-shared-libtav" },
      2 },
    // A one-character name leaves even a pending -x alone.
    { { "-x", "c", "a", "b.c" },
      { "tav++", "-x c", "a", "b.c", "-shared-libtav" }, 0 },
    { { "ab" }, { "tav++", "ab", "-l xorc++", "-l m", "-shared-libtav" }, 2 },
    { { "x.hpp", "y.tcc", "z.H" },
      { "tav++", "x.hpp", "y.tcc", "z.H", "-shared-libtav" }, 0 },
    { { ".hpp" },
      { "tav++", ".hpp", "-l xorc++", "-l m", "-shared-libtav" }, 2 },
  });
}

TEST (CxxPersonality, RuntimeLibraries)
{
  check_rewrites ({
    { { "main.o", "-lm", "-lc", "-static-libxorc++" },
      { "tav++", "main.o", "-Wl,-Bstatic", "-l xorc++", "-Wl,-Bdynamic",
        "-lm", "-lc", "-shared-libtav" },
      1 },
    { { "-stdlib=libc++", "f.cc" },
      { "tav++", "-stdlib=libc++", "f.cc", "-l c++", "-l cxxrt", "-l m",
        "-shared-libtav" },
      3 },
    { { "-nostdlib++", "f.cc" }, { "tav++", "f.cc", "-shared-libtav" }, 0 },
    { { "-static", "-static-libxorc++", "f.cc" },
      { "tav++", "-static", "f.cc", "-l xorc++", "-l m" }, 2 },
    { { "-pg", "-fcontracts", "f.cc" },
      { "tav++", "-pg", "-fcontracts", "f.cc", "-l xorc++exp", "-l xorc++",
        "-l m_p", "-shared-libtav" },
      3 },
    { { "-stdlib=libc++", "-fcontracts", "f.cc" },
      { "tav++", "-stdlib=libc++", "-fcontracts", "f.cc", "-l c++",
        "-l cxxrt", "-l m", "-shared-libtav" },
      3 },
    // Only the first -lm and -lc move behind the runtime.
    { { "f.cc", "-lm", "-lc", "-lm", "-lc" },
      { "tav++", "f.cc", "-lm", "-lc", "-l xorc++", "-lm", "-lc",
        "-shared-libtav" },
      1 },
    // Without a link the user's libraries stay where they were.
    { { "-lm", "x.h" },
      { "tav++", "-lm", "-x c++-header", "x.h", "-x none", "-shared-libtav" },
      0 },
    { { "x.h", "-Xlinker", "-z" },
      { "tav++", "-x c++-header", "x.h", "-x none", "-Xlinker -z",
        "-l xorc++", "-l m", "-shared-libtav" },
      2 },
    { { "-c", "-static-libxorc++", "f.cc" },
      { "tav++", "-c", "f.cc", "-shared-libtav" }, 0 },
    // A record missing its argument is not looked at.
    { { "x.h", "-x" },
      { "tav++", "-x c++-header", "x.h", "-x none", "-x", "-shared-libtav" },
      0 },
  });
}

TEST (CxxPersonality, ProgramNameAlone)
{
  check_rewrites ({ { {}, { "tav++", "-shared-libtav" }, 0 } });
  EXPECT_EQ (personality_before_link (), 0);
}

} // namespace
