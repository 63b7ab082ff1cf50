// The built-in spec list as the driver makes it, and how an input finds
// its compilers-table row by suffix or language.
#include "driver-test-support.h"
#include "spec-test-support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class BuiltinSpecs : public ::testing::Test
{
protected:
  void SetUp () override
  {
    // The driver keeps its tables in globals, so each test starts from reset state.
    reset_driver_state ();
    prepare_driver_diagnostics ();
    reset_specs ();
  }
};

// The row index of what find_compiler_row gives, -1 for none.
int
row_of (const char *name, const char *language = nullptr)
{
  // A null name is passed with length 0. The result is the row's offset within compilers, which
  // only makes sense for a row inside that array.
  const compiler_row *row
    = find_compiler_row (name, name ? strlen (name) : 0, language);
  return row ? (int) (row - compilers) : -1;
}

TEST_F (BuiltinSpecs, TableShape)
{
  // The run's copy ends in an all-null row and matches the built-in rows.
  ASSERT_EQ (compiler_count, builtin_compiler_count);
  EXPECT_EQ (compilers[builtin_compiler_count].key, nullptr);
  EXPECT_EQ (compilers[builtin_compiler_count].spec, nullptr);
  for (int i = 0; i < builtin_compiler_count; i++)
    {
      // Only rows 65–68 carry a cpp spec, and it is spec_cpp. Only rows 32–35 and 93 are
      // combinable.
      bool has_cpp = i >= 65 && i <= 68;
      EXPECT_EQ (builtin_compilers[i].cpp_spec () != nullptr, has_cpp) << i;
      if (has_cpp)
        EXPECT_STREQ (builtin_compilers[i].cpp_spec (), spec_cpp);
      bool combinable = (i >= 32 && i <= 35) || i == 93;
      EXPECT_EQ (builtin_compilers[i].combinable, combinable) << i;
      EXPECT_STREQ (compilers[i].key, builtin_compilers[i].key ()) << i;
      EXPECT_STREQ (compilers[i].spec, builtin_compilers[i].spec ()) << i;
      EXPECT_EQ (compilers[i].cpp_spec, builtin_compilers[i].cpp_spec ()) << i;
      EXPECT_EQ (compilers[i].combinable, builtin_compilers[i].combinable)
        << i;
    }
  EXPECT_STREQ (builtin_compilers[0].spec (), "#Objective-C");
  EXPECT_STREQ (builtin_compilers[39].key (), "@c");
  EXPECT_STREQ (builtin_compilers[99].key (), "@objc-cpp-output");
}

TEST_F (BuiltinSpecs, RowsBySuffix)
{
  struct
  {
    const char *name;
    int row;
  } cases[] = {
    { "a.c", 39 },       // through ".c" -> "@c"
    { "dir.d/x.cc", 68 }, // the later ".cc" row wins over "#C++"
    { "x.mm", 2 },       // an Objective-C++ compiler is not installed
    { "x.m", 95 },
    { "x.h", 42 },
    { "x.hpp", 65 },
    { "x.S", 49 },
    { "x.f90", 92 },
    { "x.F90", 86 },
    { "-", 40 },
    { ".c", -1 }, // the key must be shorter than the name
    { "x.unknown", -1 },
    { "noext", -1 },
  };
  for (const auto &c : cases)
    EXPECT_EQ (row_of (c.name), c.row) << c.name;
  EXPECT_FALSE (errors_were_reported ());
}

TEST_F (BuiltinSpecs, RowsByLanguage)
{
  // A language overrides the suffix; for example, "x.f" with "c" gives row 39. "*" finds no row
  // without reporting an error, while an unknown language reports an error and finds no row.
  EXPECT_EQ (row_of ("x.f", "c"), 39);
  EXPECT_EQ (row_of ("x.c", "c++-header"), 65);
  EXPECT_EQ (row_of (nullptr, "assembler-with-cpp"), 49);
  EXPECT_EQ (row_of ("x.c", "*"), -1);
  EXPECT_FALSE (errors_were_reported ());
  testing::internal::CaptureStderr ();
  EXPECT_EQ (row_of ("x.c", "klingon"), -1);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
             "tav: error: language klingon not recognized\n");
  EXPECT_TRUE (errors_were_reported ());
}

TEST_F (BuiltinSpecs, StandardInputAsPrecompiledHeader)
{
  // Standard input cannot be a precompiled header, and the driver exits with code 1 unless -E has
  // been stored.
  EXPECT_EXIT (row_of ("-", "c-header"), testing::ExitedWithCode (1),
               "cannot use '-' as input filename for a precompiled header");
  EXPECT_EXIT (row_of ("-", "c++-header"), testing::ExitedWithCode (1),
               "precompiled header");
  store_switch ("-E", 0, nullptr, true, true);
  EXPECT_EQ (row_of ("-", "c-header"), 42);
}

TEST_F (BuiltinSpecs, SpecsFileRowsWinAndRedirect)
{
  char pattern[] = "/tmp/tav-rows-XXXXXX";
  int fd = mkstemp (pattern);
  ASSERT_GE (fd, 0);
  // The file adds three rows after the built-in ones: ".c" redirecting to "@mine", "@mine" itself
  // and ".q" redirecting to "@nosuch". The sentinel row moves to the new end.
  const char text[] = ".c:\n@mine\n\n@mine:\nmy compiler\n\n.q:\n@nosuch\n";
  ASSERT_EQ (write (fd, text, sizeof text - 1), (ssize_t) sizeof text - 1);
  close (fd);
  load_specs_file (pattern, false, true);
  unlink (pattern);
  ASSERT_EQ (compiler_count, builtin_compiler_count + 3);
  EXPECT_EQ (compilers[compiler_count].key, nullptr);
  // The specs file's ".c" row wins over the built-in one, and its redirect is followed to the
  // "@mine" row at builtin_compiler_count + 1.
  EXPECT_EQ (row_of ("a.c"), builtin_compiler_count + 1);
  EXPECT_STREQ (compilers[builtin_compiler_count + 1].spec, "my compiler");
  testing::internal::CaptureStderr ();
  EXPECT_EQ (row_of ("a.q"), -1);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
             "tav: error: language nosuch not recognized\n");
}

std::vector<std::string>
list_names ()
{
  std::vector<std::string> names;
  // Walks the list from spec_list_head in its stored order.
  for (static_spec_row *row = spec_list_head; row; row = row->next)
    names.push_back (row->name);
  return names;
}

TEST_F (BuiltinSpecs, BuiltInList)
{
  load_builtin_specs ();
  std::vector<std::string> names = list_names ();
  ASSERT_EQ (names.size (), (size_t) static_spec_count + 1);
  EXPECT_EQ (names.front (), "asm");
  EXPECT_EQ (names[44], "self_spec");
  EXPECT_EQ (names.back (), "asm_cpu_spec");
  // spec_link gets the --eh-frame-hdr condition put in front of row 17's default value.
  EXPECT_EQ (std::string (spec_link),
             std::string ("%{!static|static-pie:--eh-frame-hdr} ")
               + static_spec_rows[17].default_value);
  EXPECT_EQ (std::string (spec_libtav)
               .rfind ("%{static|static-libtav|static-pie:-ltav -ltav_eh}", 0),
             0u);
}

TEST_F (BuiltinSpecs, LibraryWordsAreRewrittenAtWordStarts)
{
  // "libtav.a%s" and "-ltav" at the start of a word are each replaced by static or shared
  // conditional expansions. "x-ltav" is not at a word start and stays as it is, while "-ltavfoo"
  // has its "-ltav" rewritten and keeps "foo" after the expansion.
  set_static_spec (&spec_libtav, "libtav.a%s x-ltav -ltavfoo", false);
  load_builtin_specs ();
  EXPECT_STREQ (spec_libtav,
                "%{static|static-libtav|static-pie:libtav.a%s libtav_eh.a%s}"
                "%{!static:%{!static-libtav:%{!static-pie:%{!shared-libtav:"
                "libtav.a%s --push-state --as-needed -ltav_s --pop-state}"
                "%{shared-libtav:-ltav_s%{!shared: libtav.a%s}}}}} x-ltav "
                "%{static|static-libtav|static-pie:-ltav -ltav_eh}"
                "%{!static:%{!static-libtav:%{!static-pie:%{!shared-libtav:"
                "-ltav --push-state --as-needed -ltav_s --pop-state}"
                "%{shared-libtav:-ltav_s%{!shared: -ltav}}}}}foo");
}

TEST_F (BuiltinSpecs, StaticSpecValues)
{
  char *value = strdup ("weldrun path");
  // With true, the pointer given is stored as it is, and it is freed once replaced.
  set_static_spec (&spec_weldrun, value, true);
  EXPECT_EQ (spec_weldrun, value);
  // The old heap value is freed when replaced.
  set_static_spec (&spec_weldrun, "", false);
  EXPECT_STREQ (spec_weldrun, "");
  const char *stray = "";
  // A pointer that is not one of the static spec variables makes set_static_spec exit with code 4.
  EXPECT_EXIT (set_static_spec (&stray, "x", false),
               testing::ExitedWithCode (4), "");
}

} // namespace
