// The Fortran personality: the runtime and maths libraries around the
// user's libraries, the banner of --version, the refusal of an output
// without inputs, the -v listing and the runtime's specs before the link.
#include "../personality-test-support.h"
#include "../../driver/child-test-support.h"
#include "../../driver/spec-test-support.h"

#include "tav-config.h"

#include <gtest/gtest.h>

namespace {

// Runs each case under the program name tavfortran and compares every record's text. The
// personality reports no added libraries even when it appends -l records, so the cases' own counts
// are never compared. REPLACED must hold for every case in the list.
void
check_rewrites (const std::vector<rewrite_case> &cases, bool replaced)
{
  for (const rewrite_case &c : cases)
    {
      hook_result r = run_personality_hook ("tavfortran", c.words);
      EXPECT_EQ (r.texts, c.expected) << joined (c.words);
      EXPECT_EQ (r.added_libraries, 0) << joined (c.words);
      EXPECT_EQ (r.replaced, replaced) << joined (c.words);
    }
}

TEST (FortranPersonality, RuntimeAndMathsLibraries)
{
  // Records with an argument come back as one text joined by a space, as "-o x" shows. With
  // -static-libtavfortran the appended runtime is bracketed by -Wl,-Bstatic and -Wl,-Bdynamic,
  // except when -static is also on the line.
  check_rewrites (
    {
      { { "a.f90" }, { "tavfortran", "a.f90", "-l tavfortran", "-l m" }, 0 },
      // The runtime goes before the user's -lm, and again at the end.
      { { "a.f90", "-lm" },
        { "tavfortran", "a.f90", "-l tavfortran", "-lm", "-l tavfortran",
          "-l m" },
        0 },
      { { "-ltavfortran", "-lm", "a.o" },
        { "tavfortran", "-l tavfortran", "-lm", "a.o", "-l tavfortran",
          "-l m" },
        0 },
      { { "-ltavfortran" }, { "tavfortran", "-l tavfortran", "-l m" }, 0 },
      { { "-ltavfortran", "-lm" },
        { "tavfortran", "-l tavfortran", "-lm" }, 0 },
      // Whatever follows the runtime directly gets the maths library first.
      { { "-ltavfortran", "-" },
        { "tavfortran", "-l tavfortran", "-l m", "-", "-l tavfortran",
          "-l m" },
        0 },
      { { "-ltavfortran", "-O2", "a.o" },
        { "tavfortran", "-l tavfortran", "-l m", "-O2", "a.o",
          "-l tavfortran", "-l m" },
        0 },
      { { "-ltavfortran", "-lfoo" },
        { "tavfortran", "-l tavfortran", "-l m", "-lfoo", "-l tavfortran",
          "-l m" },
        0 },
      { { "-static-libtavfortran", "a.f90" },
        { "tavfortran", "-static-libtavfortran", "a.f90", "-Wl,-Bstatic",
          "-l tavfortran", "-Wl,-Bdynamic", "-l m" },
        0 },
      { { "-static-libtavfortran", "-static", "a.f90" },
        { "tavfortran", "-static-libtavfortran", "-static", "a.f90",
          "-l tavfortran", "-l m" },
        0 },
      // A language given with -x is closed before the libraries.
      { { "-x", "f95", "a", "-lfoo" },
        { "tavfortran", "-x f95", "a", "-lfoo", "-x none", "-l tavfortran",
          "-l m" },
        0 },
      { { "-x", "f95", "a", "-x", "none", "b.o" },
        { "tavfortran", "-x f95", "a", "-x none", "b.o", "-l tavfortran",
          "-l m" },
        0 },
      { { "-o", "x", "a.f90" },
        { "tavfortran", "-o x", "a.f90", "-l tavfortran", "-l m" }, 0 },
      // A record missing its argument passes through untouched.
      { { "a.f90", "-l" },
        { "tavfortran", "a.f90", "-l", "-l tavfortran", "-l m" }, 0 },
    },
    true);
}

TEST (FortranPersonality, LinesLeftAlone)
{
  // Lines with -c, -S, --help or no input must come back in the decoded array with every text
  // unchanged.
  check_rewrites (
    {
      { { "-c", "a.f90" }, { "tavfortran", "-c", "a.f90" }, 0 },
      { { "-S", "a.f90" }, { "tavfortran", "-S", "a.f90" }, 0 },
      { { "--help", "a.f90" }, { "tavfortran", "--help", "a.f90" }, 0 },
      { { "--help", "--version" }, { "tavfortran", "--help", "--version" },
        0 },
      { { "-O2" }, { "tavfortran", "-O2" }, 0 },
      { {}, { "tavfortran" }, 0 },
    },
    false);
}

// The banner ends the process, so the hook runs in a child whose exit status and output are
// checked. The expected text is built from the configuration macros.
TEST (FortranPersonality, VersionBannerEndsTheRun)
{
  // --version wins over the missing input that comes after it.
  child_result r = run_in_child (
    [] { run_personality_hook ("tavfortran", { "--version", "-o", "x" }); });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.output, std::string ("ZIL Fortran ") + TAV_PKGVERSION
                         + TAV_VERSION + "\nCopyright (C) 2024 "
                         + TAV_COPYRIGHT_HOLDER + "\n" + TAV_WARRANTY_TEXT
                         + "\n");
}

TEST (FortranPersonality, OutputWithoutInputIsFatal)
{
  child_result r = run_in_child ([] {
    // Diagnostics and the program name are set up inside the child so that the fatal message
    // starts with "tavfortran:"; status 1 is the exit of that fatal error.
    prepare_driver_diagnostics ();
    set_program_name ("tavfortran");
    run_personality_hook ("tavfortran", { "-o", "x", "-O2" });
  });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.output, "tavfortran: fatal error: no input files; unwilling "
                       "to write output files\ncompilation terminated.\n");
}

// With -v the rebuilt line, appended libraries included, is printed after "Driving:"; with -c
// nothing is rebuilt and nothing is printed.
TEST (FortranPersonality, VerboseListsTheRebuiltLine)
{
  child_result r = run_in_child (
    [] { run_personality_hook ("tavfortran", { "-v", "a.f90" }); });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.output,
             "Driving: tavfortran -v a.f90 -l tavfortran -l m\n");

  r = run_in_child (
    [] { run_personality_hook ("tavfortran", { "-v", "-c", "a.f90" }); });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.output, "");
}

// A test may add a directory to the global library search list and read specs. The list head is
// saved when the fixture is built and put back in TearDown, and reset_specs drops whatever was
// read.
class FortranBeforeLink : public ::testing::Test
{
protected:
  scratch_directory scratch;
  // Initialised at construction, so before SetUp and before any test inserts a prefix.
  search_path_entry *library_first = library_search_list.first;

  void SetUp () override
  {
    prepare_spec_expansion ();
    // An ASSERT in SetUp stops the test when no scratch directory could be made.
    ASSERT_FALSE (scratch.path.empty ());
  }

  void TearDown () override
  {
    library_search_list.first = library_first;
    reset_specs ();
  }
};

TEST_F (FortranBeforeLink, ReadsTheRuntimeSpecsForALink)
{
  // The specs file defines fortran_runtime as -lquadmath and is found through the scratch
  // directory added to the library search list.
  scratch.write ("libtavfortran.spec", "*fortran_runtime:\n-lquadmath\n\n");
  std::string dir = scratch.path + "/";
  insert_search_prefix (&library_search_list, dir.c_str (), nullptr, 1, 0,
                        0);
  // A line that links makes personality_before_link go on to read libtavfortran.spec.
  run_personality_hook ("tavfortran", { "a.f90" });
  EXPECT_EQ (personality_before_link (), 0);
  // 15 is the length of "fortran_runtime".
  static_spec_row *row = find_named_spec ("fortran_runtime", 15);
  ASSERT_NE (row, nullptr);
  EXPECT_STREQ (*row->value_ref, "-lquadmath");
}

TEST_F (FortranBeforeLink, NothingWithoutALink)
{
  // The specs file is absent: reading it would be fatal.
  for (std::vector<std::string> words :
       { std::vector<std::string> { "-c", "a.f90" },
         std::vector<std::string> { "-O2" }, std::vector<std::string> {} })
    {
      // None of these lines links, so personality_before_link must return 0 without looking for
      // the specs file.
      run_personality_hook ("tavfortran", words);
      EXPECT_EQ (personality_before_link (), 0) << joined (words);
    }
  // With no file read, the spec name stays undefined.
  EXPECT_EQ (find_named_spec ("fortran_runtime", 15), nullptr);
}

} // namespace
