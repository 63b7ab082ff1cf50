// The spec functions called directly with word vectors: their results,
// the state they leave (outputs, dump names, specs) and their fatal texts.
#include "driver-test-support.h"
#include "spec-test-support.h"
#include "../diagnostics/diagnostics-fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using words = std::vector<const char *>;

// A null result shows as "<null>".
std::string
call (spec_function_handler *handler, words args)
{
  // The vector's storage serves as the argument array, so the words live only as long as this
  // call; the count is narrowed to int to fit the handler's argc-style signature.
  const char *result = handler ((int) args.size (), args.data ());
  return result ? result : "<null>";
}

// Each test gets a fresh scratch directory. The heads of both search lists are saved when the
// fixture is built and put back in TearDown, so prefixes a test inserts do not reach later tests.
class SpecFunctions : public ::testing::Test
{
protected:
  scratch_directory scratch;
  // These initializers run before SetUp, so they capture the lists as they were before the test
  // began.
  search_path_entry *library_first = library_search_list.first;
  search_path_entry *include_first = include_search_list.first;

  void SetUp () override
  {
    prepare_spec_expansion ();
    // With this off, reading an unset variable is fatal, which is what FatalTexts expects;
    // GetenvEscapesEveryCharacter turns it on for its last check.
    undefined_env_allowed = false;
    // Tests build file names from scratch.path, so an empty path stops the test here.
    ASSERT_FALSE (scratch.path.empty ());
  }

  void TearDown () override
  {
    library_search_list.first = library_first;
    include_search_list.first = include_first;
  }

  static void add_switch (const char *text)
  {
    // Records TEXT with no arguments as a known switch; tests that need an empty table clear
    // switch_count themselves.
    store_switch (text, 0, nullptr, false, true);
  }

  // The standard error of a child that runs BODY, which must not return.
  template <typename Body>
  static std::string fatal_text (Body body)
  {
    // A fatal error ends the process with status 1, so BODY runs in a child and only its standard
    // error comes back; the streamed text shows it if the status check fails.
    child_result result = run_in_child (body);
    EXPECT_TRUE (result.exited_with (1)) << result.err;
    return result.err;
  }
};

TEST_F (SpecFunctions, GetenvEscapesEveryCharacter)
{
  setenv ("TAV_SF_TEST", "a %b", 1);
  EXPECT_EQ (call (spec_fn_getenv, { "TAV_SF_TEST", "/x" }),
             "\\a\\ \\%\\b/x");
  // Exactly two words are taken; one or three give a null result.
  EXPECT_EQ (call (spec_fn_getenv, { "TAV_SF_TEST" }), "<null>");
  EXPECT_EQ (call (spec_fn_getenv, { "TAV_SF_TEST", "a", "b" }), "<null>");
  unsetenv ("TAV_SF_TEST");
  // Once unset variables are allowed, the result is "/" plus the variable's name, escaped
  // character by character like a value, followed by the suffix word.
  undefined_env_allowed = true;
  EXPECT_EQ (call (spec_fn_getenv, { "TAV_SF_TEST", ".h" }),
             "\\/\\T\\A\\V\\_\\S\\F\\_\\T\\E\\S\\T.h");
}

TEST_F (SpecFunctions, IfExistsThenElse)
{
  std::string file = scratch.write ("here.h");
  const char *path = file.c_str ();
  // An existing file selects the second word, a missing one the third, or null when there is no
  // third. A bare "here.h" is not found, since the file exists only under the scratch path. One
  // word or four words give null.
  struct
  {
    words args;
    const char *result;
  } cases[] = {
    { { path, "t", "e" }, "t" },
    { { path, "t" }, "t" },
    { { "/no/such/file", "t", "e" }, "e" },
    { { "/no/such/file", "t" }, "<null>" },
    { { "here.h", "t", "e" }, "e" },
    { { path }, "<null>" },
    { { path, "t", "e", "x" }, "<null>" },
  };
  // The streamed word count tells which row failed.
  for (const auto &c : cases)
    EXPECT_EQ (call (spec_fn_if_exists_then_else, c.args), c.result)
      << c.args.size () << " words";
}

// Parts are compared as numbers, so "2.10" beats "2.9" (10 > 9), and "1.0" beats "1" because the
// extra part decides.
TEST_F (SpecFunctions, CompareVersionStrings)
{
  struct
  {
    const char *a, *b;
    int sign;
  } cases[] = {
    { "2.10", "2.9", 1 }, { "2.9", "2.10", -1 }, { "0", "0", 0 },
    { "1.0", "1", 1 },    { "10", "9", 1 },      { "3.0.1", "3.0.1", 0 },
  };
  for (const auto &c : cases)
    {
      int value = compare_version_strings (c.a, c.b);
      // Only the sign is checked, folded to -1, 0 or 1, so any magnitude the function returns
      // passes.
      EXPECT_EQ ((value > 0) - (value < 0), c.sign) << c.a << " " << c.b;
    }
  // This builds "1" followed by 30000 ".1" parts, 30001 parts in all; it is expected to be
  // rejected like the malformed strings below.
  std::string many_parts = "1";
  for (int i = 0; i < 30000; i++)
    many_parts += ".1";
  // Leading zeros, empty parts, leading or trailing dots, the empty string and a letter each end
  // in a fatal error that quotes the string.
  for (const char *bad : { "01", "1.", ".1", "", "1..2", "1.02", "v1",
                           many_parts.c_str () })
    EXPECT_EQ (fatal_text ([&] { compare_version_strings ("1", bad); }),
               std::string ("tav: fatal error: invalid version number '")
                 + bad + "'\ncompilation terminated.\n")
      << bad;
}

TEST_F (SpecFunctions, VersionCompareOperators)
{
  // Rows: operator, versions, and the result without the switch, with
  // 1.5, with 2.5 and with 3.5 (between 2 and 3 for the two-version forms).
  struct
  {
    const char *op;
    const char *v1, *v2;
    bool none, low, mid, high;
  } cases[] = {
    { ">=", "2", nullptr, false, false, true, true },
    { "!<", "2", nullptr, true, false, true, true },
    { "<", "2", nullptr, false, true, false, false },
    { "!>", "2", nullptr, true, true, false, false },
    { "><", "2", "3", false, false, true, false },
    { "<>", "2", "3", true, true, false, true },
  };
  // Index 0 adds no switch, which tests the "none" column.
  const char *values[] = { nullptr, "-iplugindir=1.5", "-iplugindir=2.5",
                           "-iplugindir=3.5" };
  for (const auto &c : cases)
    for (int v = 0; v < 4; v++)
      {
        // Clearing the count empties the switch table, so each check sees only the switch added in
        // this iteration.
        switch_count = 0;
        if (values[v])
          add_switch (values[v]);
        // The words are the operator, one or two versions, the switch name and the text returned
        // when the test holds; for ">=" with 2.5 the result is "yes", with 1.5 it is null.
        words args = { c.op, c.v1 };
        if (c.v2)
          args.push_back (c.v2);
        args.push_back ("iplugindir=");
        args.push_back ("yes");
        bool expected[] = { c.none, c.low, c.mid, c.high };
        EXPECT_EQ (call (version_compare_spec_function, args),
                   expected[v] ? "yes" : "<null>")
          << c.op << " " << (values[v] ? values[v] : "(none)");
      }
}

TEST_F (SpecFunctions, VersionCompareTakesTheLastLiveSwitch)
{
  // Both switches are live and the later one, 4, is compared: 4 >= 3 gives "new", while the
  // earlier 1 would have given null.
  add_switch ("-iplugindir=1");
  add_switch ("-iplugindir=4");
  EXPECT_EQ (call (version_compare_spec_function,
                   { ">=", "3", "iplugindir=", "new" }),
             "new");
}

TEST_F (SpecFunctions, FatalTexts)
{
  struct
  {
    spec_function_handler *handler;
    words args;
    const char *message;
  } cases[] = {
    { spec_fn_getenv,
      { "TAV_SF_SURELY_UNSET", "x" },
      "environment variable 'TAV_SF_SURELY_UNSET' not defined" },
    { version_compare_spec_function,
      { ">=", "1" },
      "too few arguments to %:version-compare" },
    { version_compare_spec_function,
      { ">=", "1", "2", "iplugindir=", "x" },
      "too many arguments to %:version-compare" },
    { version_compare_spec_function,
      { "><", "1", "iplugindir=", "x" },
      "too many arguments to %:version-compare" },
    { version_compare_spec_function,
      { "=", "1", "iplugindir=", "x" },
      "unknown operator '=' in %:version-compare" },
    { compare_debug_dump_opt_spec_function,
      { "a" },
      "too many arguments to %:compare-debug-dump-opt" },
    { spec_fn_compare_debug_self_opt,
      { "a" },
      "too many arguments to %:compare-debug-self-opt" },
  };
  // Every message is wrapped the same way: a "tav: fatal error: " prefix and a "compilation
  // terminated." line.
  for (const auto &c : cases)
    EXPECT_EQ (fatal_text ([&] { call (c.handler, c.args); }),
               std::string ("tav: fatal error: ") + c.message
                 + "\ncompilation terminated.\n");
}

TEST_F (SpecFunctions, OutputListEdits)
{
  // The null entry in slot 2 checks that the edits step over empty slots.
  const char *outputs[] = { "a.o", "b.o", nullptr, "a.o" };
  compiled_outputs = outputs;
  // Four entries are examined, so slot 3 is included.
  input_count = 4;
  // Every entry equal to "a.o" is replaced, slots 0 and 3 here, and the function returns null.
  EXPECT_EQ (call (replace_outfile_spec_function, { "a.o", "z.o" }),
             "<null>");
  EXPECT_STREQ (outputs[0], "z.o");
  EXPECT_STREQ (outputs[3], "z.o");
  EXPECT_STREQ (outputs[1], "b.o");
  // Removing sets the matching slot to null and leaves slot 2, already null, as it was.
  EXPECT_EQ (call (remove_outfile_spec_function, { "b.o" }), "<null>");
  EXPECT_EQ (outputs[1], nullptr);
  EXPECT_EQ (outputs[2], nullptr);
  // compiled_outputs points into a local array, so it is cleared before the array goes out of
  // scope.
  compiled_outputs = nullptr;
  input_count = 0;
}

TEST_F (SpecFunctions, LibraryDirectoryLookups)
{
  std::string specs = scratch.write ("extra.specs", "*sf_extra:\nfrom-extra\n\n");
  // Creating a file inside plugin makes the plugin directory exist in the scratch directory.
  scratch.write ("plugin/README");
  // Before the scratch directory is on the library list, neither lookup finds anything there:
  // find-plugindir gives the bare name and find-file hands back its word.
  EXPECT_EQ (call (find_plugindir_spec_function, {}), "-iplugindir=plugin");
  EXPECT_EQ (call (find_file_spec_function, { "extra.specs" }),
             "extra.specs");

  // The prefix ends in a slash because lookups join it directly with the name, as the expected dir
  // + "plugin" shows.
  std::string dir = scratch.path + "/";
  insert_search_prefix (&library_search_list, dir.c_str (), nullptr, 1, 0,
                        0);
  // A found name comes back as the full path; a missing name, and an absolute path whether or not
  // it exists, come back unchanged.
  EXPECT_EQ (call (find_file_spec_function, { "extra.specs" }), specs);
  EXPECT_EQ (call (find_file_spec_function, { "no-such.specs" }),
             "no-such.specs");
  EXPECT_EQ (call (find_file_spec_function, { specs.c_str () }), specs);
  EXPECT_EQ (call (find_file_spec_function, { "/no/such" }), "/no/such");
  EXPECT_EQ (call (find_plugindir_spec_function, {}),
             "-iplugindir=" + dir + "plugin");

  // include reads the found specs file into the spec list and returns null; the length 8 below is
  // that of "sf_extra".
  EXPECT_EQ (call (include_spec_function, { "extra.specs" }), "<null>");
  static_spec_row *row = find_named_spec ("sf_extra", 8);
  ASSERT_NE (row, nullptr);
  EXPECT_STREQ (*row->value_ref, "from-extra");

  // An include that finds no file is fatal, and the system's error text follows the name.
  EXPECT_EQ (fatal_text ([] { call (include_spec_function, { "none.specs" }); }),
             "tav: fatal error: cannot read spec file 'none.specs': No such "
             "file or directory\ncompilation terminated.\n");
}

TEST_F (SpecFunctions, CompareDebugSelfOption)
{
  // With the compare-debug state as the test starts, there is nothing to add.
  EXPECT_EQ (call (spec_fn_compare_debug_self_opt, {}), "<null>");
  // A negative state marks the second of the two compilations; its text drops output and
  // dependency switches, writes assembly to %j and appends compare_debug_option.
  compare_debug_state = -1;
  compare_debug_option = "-O0";
  EXPECT_EQ (call (spec_fn_compare_debug_self_opt, {}),
             "%<o %<MD %<MMD %<MF* %<MG %<MP %<MQ* %<MT* "
             "%<fdump-final-insns=* -w -S -o %j "
             "%{!fcompare-debug-second:-fcompare-debug-second} -O0");
}

TEST_F (SpecFunctions, CompareDebugDumpOptionSharesTheSeed)
{
  // Without a -fdump-final-insns switch, and again with one but before a state is set, no text is
  // produced.
  EXPECT_EQ (call (compare_debug_dump_opt_spec_function, {}), "<null>");
  add_switch ("-fdump-final-insns=my dump");
  EXPECT_EQ (call (compare_debug_dump_opt_spec_function, {}), "<null>");

  // In the first compilation the text sets a random seed unless the user gave one, ends in a
  // blank, and records the dump name in slot 0.
  compare_debug_state = 1;
  std::string first = call (compare_debug_dump_opt_spec_function, {});
  const std::string head = "%{!frandom-seed=*:-frandom-seed=0x";
  ASSERT_EQ (first.compare (0, head.size (), head), 0) << first;
  EXPECT_EQ (first.back (), ' ') << first;
  EXPECT_STREQ (compare_dump_names[0], "my dump");

  compare_debug_state = -1;
  // The second compilation gets exactly the first call's text, so both runs share one seed, and
  // its dump name goes to slot 1.
  EXPECT_EQ (call (compare_debug_dump_opt_spec_function, {}), first);
  EXPECT_STREQ (compare_dump_names[1], "my dump");
  // The seed served both compilations of the input.
  EXPECT_EQ (call (compare_debug_dump_opt_spec_function, {}), "<null>");
}

TEST_F (SpecFunctions, CompareDebugDumpOptionNamesTheDumpAfterTheInput)
{
  // The dump name "." is replaced by one built from the input's base: "d/a b.c" gives "a
  // b.gk.c.gkd". The blank is escaped in the option but not in the recorded name.
  set_current_input ("d/a b.c");
  add_switch ("-fdump-final-insns=.");
  compare_debug_state = -1;
  EXPECT_EQ (call (compare_debug_dump_opt_spec_function, {}),
             "-fdump-final-insns=a\\ b.gk.c.gkd");
  EXPECT_STREQ (compare_dump_names[1], "a b.gk.c.gkd");
  // The state is put back to 0 so the second-run naming seen here does not carry over.
  compare_debug_state = 0;
}

TEST_F (SpecFunctions, FortranPreincludeFile)
{
  std::string file = scratch.write ("inc/pre.f90");
  std::string dir = scratch.path + "/inc/";
  // The words are the option prefix, the file name and a fallback directory; a found file comes
  // back as the prefix plus its full path.
  EXPECT_EQ (call (spec_fn_fortran_preinclude_file,
                   { "-fpre-include=", "pre.f90", dir.c_str () }),
             "-fpre-include=" + file);
  EXPECT_EQ (call (spec_fn_fortran_preinclude_file,
                   { "-fpre-include=", "none.f90", dir.c_str () }),
             "<null>");
  // Two words, or a file found nowhere, give null.
  EXPECT_EQ (call (spec_fn_fortran_preinclude_file, { "-p", "pre.f90" }),
             "<null>");
  // The include directories come first.
  std::string other = scratch.write ("first/pre.f90");
  std::string first_dir = scratch.path + "/first/";
  // After this insertion first/pre.f90 shadows inc/pre.f90, even though inc is still passed as the
  // directory.
  insert_search_prefix (&include_search_list, first_dir.c_str (), nullptr, 0,
                        0, 0);
  EXPECT_EQ (call (spec_fn_fortran_preinclude_file,
                   { "-fpre-include=", "pre.f90", dir.c_str () }),
             "-fpre-include=" + other);
}

} // namespace
