// The spec list and the specs-file reader: what each kind of entry and
// command leaves in the list, the compilers table and the link command.
// The fatal texts and their offsets are tested end to end.
#include "driver-test-support.h"
#include "spec-test-support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// SetUp resets driver state, diagnostics and the spec list, and empties the library list, so
// include lookups see only the prefixes a test inserts.
class SpecList : public ::testing::Test
{
protected:
  void SetUp () override
  {
    reset_driver_state ();
    prepare_driver_diagnostics ();
    reset_specs ();
    library_search_list.first = nullptr;
    library_search_list.longest_length = 0;
  }

  std::string write_file (const std::string &name, const std::string &text)
  {
    return scratch.write (name, text);
  }

  scratch_directory scratch;
  // dir is declared after scratch, so it binds to a path that has already been created.
  const std::string &dir = scratch.path;
};

std::string
value_of (const char *name)
{
  // A missing spec shows as "(none)" instead of a null dereference.
  static_spec_row *row = find_named_spec (name, strlen (name));
  return row ? *row->value_ref : "(none)";
}

TEST_F (SpecList, DefineNamedSpec)
{
  define_named_spec ("extra", "one", true);
  // The static rows are linked first; run-time nodes go in front.
  ASSERT_NE (spec_list_head, nullptr);
  EXPECT_STREQ (spec_list_head->name, "extra");
  EXPECT_STREQ (spec_list_head->next->name, "asm");
  EXPECT_TRUE (spec_list_head->user_set);
  // A value starting with "+" and a blank is appended with that blank kept: "one" then "+ two"
  // gives "one two". The false flag also clears user_set.
  define_named_spec ("extra", "+ two", false);
  EXPECT_EQ (value_of ("extra"), "one two");
  EXPECT_FALSE (spec_list_head->user_set);
  define_named_spec ("extra", "+\tthree", false);
  EXPECT_EQ (value_of ("extra"), "one two\tthree");
  // Without a blank after the plus, the value replaces the old one word for word.
  define_named_spec ("extra", "+four", false);
  EXPECT_EQ (value_of ("extra"), "+four");
  define_named_spec ("linker", "ld", false);
  // Defining "linker" also updates spec_linker.
  EXPECT_STREQ (spec_linker, "ld");
  // A name is found by its whole length.
  EXPECT_EQ (find_named_spec ("ext", 3), nullptr);
}

TEST_F (SpecList, Entries)
{
  std::string path = write_file ("a.specs",
                                 "# leading comment\n"
                                 "*cpp:\n"
                                 "+ -DEXTRA\n"
                                 "\n"
                                 "*mine:   first line \\\n"
                                 "continued # a comment\n"
                                 "second line\n"
                                 "\n"
                                 ".zz \t:\n"
                                 "@c\n"
                                 "\n"
                                 "*link_command:\n"
                                 "%{o*} %o\n");
  load_specs_file (path.c_str (), false, true);
  // Row 6 of the static table holds the default that the cpp entry extends, so "+ -DEXTRA" is
  // appended to it.
  EXPECT_EQ (std::string (spec_cpp),
             std::string (static_spec_rows[6].default_value) + " -DEXTRA");
  // The backslash-newline joins the first two lines, the "# a comment" tail is gone, the newline
  // before "second line" stays, and the final newline is dropped.
  EXPECT_EQ (value_of ("mine"), "first line continued \nsecond line");
  // A name starting with a dot adds one compiler row, whose key has its blanks before the colon
  // trimmed and which has no cpp spec.
  ASSERT_EQ (compiler_count, builtin_compiler_count + 1);
  EXPECT_STREQ (compilers[builtin_compiler_count].key, ".zz");
  EXPECT_STREQ (compilers[builtin_compiler_count].spec, "@c");
  EXPECT_EQ (compilers[builtin_compiler_count].cpp_spec, nullptr);
  EXPECT_STREQ (spec_link_command, "%{o*} %o");
}

TEST_F (SpecList, EmptyKeyIsARowAndTheLinkCommand)
{
  // An empty key before the colon adds a compiler row with key "" and also sets the link command.
  load_specs_file (write_file ("a.specs", ":\nlink it\n").c_str (), false,
                   false);
  ASSERT_EQ (compiler_count, builtin_compiler_count + 1);
  EXPECT_STREQ (compilers[builtin_compiler_count].key, "");
  EXPECT_STREQ (compilers[builtin_compiler_count].spec, "link it");
  EXPECT_STREQ (spec_link_command, "link it");
}

TEST_F (SpecList, RenameThenExtend)
{
  // The rename copies cpp's value to cpp_base before *cpp is redefined to use it. Renaming asm to
  // itself leaves its default in place.
  std::string path = write_file ("a.specs", "%rename cpp cpp_base\n"
                                            "%rename asm asm\n"
                                            "*cpp:\n"
                                            "%(cpp_base) -DMORE\n");
  load_builtin_specs ();
  load_specs_file (path.c_str (), false, true);
  EXPECT_EQ (value_of ("cpp_base"), static_spec_rows[6].default_value);
  EXPECT_EQ (value_of ("cpp"), "%(cpp_base) -DMORE");
  EXPECT_EQ (value_of ("asm"), static_spec_rows[0].default_value);
}

TEST_F (SpecList, IncludesAlongTheLibraryDirectories)
{
  write_file ("inner.specs", "*inner:\nfrom inner\n");
  // Angle-bracket names are searched along the library directories; include_noerr skips a missing
  // file without an error.
  std::string path = write_file (
    "a.specs", "%include <inner.specs>\n%include_noerr <missing.specs>\n");
  insert_search_prefix (&library_search_list, (dir + "/").c_str (), nullptr,
                        0, 0, 0);
  load_specs_file (path.c_str (), false, true);
  EXPECT_EQ (value_of ("inner"), "from inner");
  // The including file's user flag goes with the included entries.
  EXPECT_TRUE (find_named_spec ("inner", 5)->user_set);
}

TEST_F (SpecList, MainFileHasNoCommands)
{
  std::string path
    = write_file ("specs", "%rename cpp other:\nan entry\n");
  // The second argument marks the main specs file, where "%rename" is not a command: the whole
  // line before the colon becomes a compiler key.
  load_specs_file (path.c_str (), true, false);
  ASSERT_EQ (compiler_count, builtin_compiler_count + 1);
  EXPECT_STREQ (compilers[builtin_compiler_count].key, "%rename cpp other");
}

TEST_F (SpecList, NoLinkCommand)
{
  std::string path = write_file ("a.specs", "");
  spec_link_command = nullptr;
  // An empty file leaves no link command, which ends the process with status 1 inside the
  // EXPECT_EXIT child.
  EXPECT_EXIT (load_specs_file (path.c_str (), false, false),
               testing::ExitedWithCode (1), "spec file has no spec for linking");
  // The builtin link command is restored for the tests that follow.
  spec_link_command = builtin_link_command;
}

TEST_F (SpecList, SkipBlanks)
{
  struct
  {
    const char *text;
    int stop;
  } cases[] = {
    { " \t\n x", 4 },
    { "# comment\n\tx", 11 },
    { "#only a comment", 15 },
    { "x\n\n\n", 0 },
    // An empty line between entries is where the scan stops.
    { "\n\n\nx", 1 },
    { " \n\n\n\nx", 2 },
  };
  // The result is the offset where the scan stopped: in " \t\n x" the blanks and the newline are
  // skipped up to x at offset 4.
  for (const auto &c : cases)
    EXPECT_EQ (skip_spec_file_blanks (c.text) - c.text, c.stop) << c.text;
}

TEST_F (SpecList, DumpListsRunTimeSpecsFirst)
{
  define_named_spec ("extra", "value", false);
  testing::internal::CaptureStdout ();
  dump_spec_list ();
  std::string out = testing::internal::GetCapturedStdout ();
  // A match of rfind at 0 means the output starts with the run-time entry and then the first
  // static row.
  EXPECT_EQ (out.rfind ("*extra:\nvalue\n\n*asm:\n", 0), 0u);
  EXPECT_NE (out.find ("\n\n*link_command:\n%{!fsyntax-only:"),
             std::string::npos);
  // A list that a specs file started holds the static rows only.
  EXPECT_EQ (out.find ("*asm_cpu_spec:"), std::string::npos);
}

} // namespace
