// The dump prefix, output base and -dumpbase pair derived from -o,
// -dumpdir, -dumpbase, -dumpbase-ext, -save-temps and the inputs, and the
// change to the link-time prefix.
#include "driver-test-support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One derivation case. The inputs carry no language, stop means compile only, and output, dir,
// base and ext stand for -o, -dumpdir, -dumpbase and -dumpbase-ext, with null meaning not given.
struct dump_case
{
  const char *what;
  std::vector<const char *> inputs;
  bool stop;
  const char *output;
  const char *dir;
  const char *base;
  const char *ext;
  // The cases pair mode 1 with -save-temps=cwd and mode 3 with -save-temps=obj; save_temps_last
  // says that -save-temps came after -dumpdir.
  int save_temps;
  bool save_temps_last;
  // Expected.
  const char *want_dir;
  // A null expectation means the global must be null afterwards and its length zero.
  const char *want_output_base;
  const char *want_ext;
};

// Heap copies are used because reset_driver_state frees these globals.
char *
copy_or_null (const char *text)
{
  return text ? strdup_or_exit (text) : nullptr;
}

std::string
shown (const char *text)
{
  // Turns null into "(null)" so that EXPECT_EQ can compare a null pointer with text and print
  // both.
  return text ? text : "(null)";
}

void
set_up (const dump_case &c)
{
  reset_driver_state ();
  for (const char *name : c.inputs)
    append_input_file (name, nullptr);
  stop_before_link = c.stop;
  output_name = c.output;
  dump_dir = copy_or_null (c.dir);
  dump_base = copy_or_null (c.base);
  dump_base_ext = copy_or_null (c.ext);
  save_temps_mode = c.save_temps;
  save_temps_beats_dumpdir = c.save_temps_last;
}

TEST (DumpNames, Rules)
{
  // Worked rules: "dir/a.o" gives dump dir "dir/" and base "a". Linking with -o ab gives "ab-". An
  // "a.out" or ".exe" output loses its suffix ("a-", "prog-"), but ".bin" is kept ("prog.bin-").
  // -dumpbase-ext is cut off only when it really is the suffix.
  const dump_case cases[] = {
    { "compile into a directory", { "a.c" }, true, "dir/a.o", nullptr,
      nullptr, nullptr, 0, false, "dir/", "a", nullptr },
    { "link two inputs", { "b.c", "d.c" }, false, "ab", nullptr, nullptr,
      nullptr, 0, false, "ab-", nullptr, nullptr },
    { "link one input named after the output", { "b.c" }, false, "b",
      nullptr, nullptr, nullptr, 0, false, nullptr, "b", nullptr },
    { "-save-temps=cwd after -dumpdir", { "b.c", "d.c" }, false, nullptr,
      "x/", nullptr, nullptr, 1, true, nullptr, nullptr, nullptr },
    { "-dumpdir after -save-temps=cwd", { "b.c", "d.c" }, false, nullptr,
      "x/", nullptr, nullptr, 1, false, "x/", nullptr, nullptr },
    { "-save-temps=obj with -o", { "b.c", "d.c" }, false, "out/p", nullptr,
      nullptr, nullptr, 3, true, "out/p-", nullptr, nullptr },
    { "-save-temps=obj with -o after -dumpdir", { "b.c", "d.c" }, false,
      "out/p", "x/", nullptr, nullptr, 3, true, "out/", nullptr, nullptr },
    { "-dumpbase with a directory", { "y.c" }, true, nullptr, "x/", "d/y.c",
      nullptr, 0, false, nullptr, "d/y.c", nullptr },
    { "-dumpbase-ext cut off the output base", { "x.c" }, true, nullptr,
      nullptr, "x.c", ".c", 0, false, nullptr, "x", ".c" },
    { "-dumpbase-ext that is no suffix", { "x.c" }, true, nullptr, nullptr,
      "x.c", ".f", 0, false, nullptr, "x.c", nullptr },
    { "link without -o", { "b.c", "d.c" }, false, nullptr, nullptr, nullptr,
      nullptr, 0, false, "a-", nullptr, nullptr },
    { "link to a.out", { "b.c", "d.c" }, false, "a.out", nullptr, nullptr,
      nullptr, 0, false, "a-", nullptr, nullptr },
    { "link to prog.exe", { "b.c", "d.c" }, false, "prog.exe", nullptr,
      nullptr, nullptr, 0, false, "prog-", nullptr, nullptr },
    { "link to prog.bin", { "b.c", "d.c" }, false, "prog.bin", nullptr,
      nullptr, nullptr, 0, false, "prog.bin-", nullptr, nullptr },
    { "empty -dumpbase when linking", { "b.c", "d.c" }, false, "ab", nullptr,
      "", nullptr, 0, false, nullptr, "ab", nullptr },
    { "-dumpbase when linking", { "b.c", "d.c" }, false, nullptr, nullptr,
      "foo.c", ".c", 0, false, "foo-", nullptr, nullptr },
    { "-dumpbase with several inputs and -c", { "b.c", "d.c" }, true,
      nullptr, "x/", "foo", nullptr, 0, false, "x/foo-", nullptr, nullptr },
    { "output to standard output", { "a.c" }, true, "-", nullptr, nullptr,
      nullptr, 0, false, nullptr, nullptr, nullptr },
    { "-o /dev/null keeps -dumpdir", { "a.c" }, true, "/dev/null", "x/",
      nullptr, nullptr, 0, true, "x/", nullptr, nullptr },
  };
  for (const dump_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      set_up (c);
      // derive_dump_names reads the globals filled by set_up and rewrites dump_dir, output_base,
      // dump_base_ext and their lengths.
      derive_dump_names ();
      EXPECT_EQ (shown (dump_dir), shown (c.want_dir));
      EXPECT_EQ (shown (output_base), shown (c.want_output_base));
      EXPECT_EQ (shown (dump_base_ext), shown (c.want_ext));
      // Each length must equal the length of the expected text, or zero when the expectation is
      // null.
      EXPECT_EQ (dump_dir_length, c.want_dir ? strlen (c.want_dir) : 0);
      EXPECT_EQ (output_base_length,
                 c.want_output_base ? strlen (c.want_output_base) : 0);
    }
}

TEST (DumpNames, SaveTempsBecomesDumpMode)
{
  // Every save-temps mode, 1 through 3, ends up as SAVE_TEMPS_DUMP once the names are derived.
  for (int mode : { 1, 2, 3 })
    {
      set_up ({ "", { "a.c" }, true, nullptr, nullptr, nullptr, nullptr,
                mode, true, nullptr, nullptr, nullptr });
      derive_dump_names ();
      EXPECT_EQ (save_temps_mode, SAVE_TEMPS_DUMP);
    }
}

TEST (DumpNames, LinkInputsOfOtherKindsDoNotCount)
{
  // Linker words and, under -fwpa=, LTO inputs are not language inputs:
  // the one C source is named after the output.
  reset_driver_state ();
  append_input_file ("b.c", nullptr);
  append_input_file ("-lm", "*");
  append_input_file ("x.o", "lto");
  global_option_settings.flag_wpa_value = "";
  output_name = "b";
  derive_dump_names ();
  // The -fwpa= value is put back so that later tests do not see it.
  global_option_settings.flag_wpa_value = nullptr;
  EXPECT_EQ (shown (output_base), "b");
  EXPECT_EQ (shown (dump_dir), "(null)");
}

TEST (DumpNames, LinkPrefixFromOutputBase)
{
  set_up ({ "", { "b.c" }, false, "out/b", nullptr, nullptr, nullptr, 0,
            false, nullptr, nullptr, nullptr });
  derive_dump_names ();
  ASSERT_EQ (shown (dump_dir), "out/");
  // The output base and a '.' are appended to the dump directory: "out/" + "b" + "." gives
  // "out/b.". The length stops before the dot, so it is 5, and output_base is cleared.
  switch_to_link_dump_prefix ();
  EXPECT_EQ (shown (dump_dir), "out/b.");
  EXPECT_EQ (dump_dir_length, 5u);
  EXPECT_EQ (output_base, nullptr);
}

TEST (DumpNames, LinkPrefixTurnsDashIntoDot)
{
  set_up ({ "", { "b.c", "d.c" }, false, "ab", nullptr, nullptr, nullptr, 0,
            false, nullptr, nullptr, nullptr });
  derive_dump_names ();
  ASSERT_EQ (shown (dump_dir), "ab-");
  // A trailing dash becomes a dot, "ab-" turns into "ab.", and the length of 2 again leaves out
  // the dot.
  switch_to_link_dump_prefix ();
  EXPECT_EQ (shown (dump_dir), "ab.");
  EXPECT_EQ (dump_dir_length, 2u);
}

TEST (DumpNames, LinkPrefixLeavesExplicitDirectory)
{
  set_up ({ "", { "b.c", "d.c" }, false, nullptr, "x/", nullptr, nullptr, 0,
            false, nullptr, nullptr, nullptr });
  derive_dump_names ();
  // A directory given with -dumpdir is left exactly as it is.
  switch_to_link_dump_prefix ();
  EXPECT_EQ (shown (dump_dir), "x/");
  EXPECT_EQ (dump_dir_length, 2u);
}

} // namespace
