// Command-line processing: what each driver option leaves in the switch
// and input tables, the option vectors and the driver's flags, and the
// checks made once every option is applied.
#include "driver-test-support.h"
#include "diagnostics/diagnostic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Fixture for full command-line runs. Tests call SetUp again between runs, so that each command
// line starts from cleared driver tables, flags and diagnostic counts.
class CommandLine : public ::testing::Test
{
protected:
  void SetUp () override
  {
    reset_driver_state ();
    prepare_driver_diagnostics ();
    // Some tests set TAV_COMPARE_DEBUG, and the driver reads it while processing, so it is cleared
    // here to keep one case from leaking into the next.
    unsetenv ("TAV_COMPARE_DEBUG");
  }

  // Decodes and processes "PROGRAM WORDS..." and gives what was reported.
  std::string run (std::vector<std::string> words,
                   const char *program = "/nonexistent/bin/tav")
  {
    // PROGRAM becomes argv[0]; ExecPrefixFollowsTheDriversLocation passes a real path here so that
    // the driver can locate itself.
    words.insert (words.begin (), program);
    // Each word list is kept for the whole test because argv points into these strings, and the
    // driver may still refer to them after run returns.
    storage.push_back (words);
    std::vector<std::string> &kept = storage.back ();
    argv.clear ();
    for (std::string &w : kept)
      argv.push_back (w.data ());
    // argv ends with a null pointer, as a real one does, while the count passed on leaves that
    // null out.
    argv.push_back (nullptr);
    // Only standard error is captured, so the result is exactly what the driver reported; an empty
    // string means no warning or error.
    testing::internal::CaptureStderr ();
    decode_command_line (&session, (int) kept.size (), argv.data ());
    process_command (session.option_count, session.options);
    return testing::internal::GetCapturedStderr ();
  }

  // Gives each switch row as its text, which has no leading dash, followed by its arguments
  // separated by blanks; for example "-o out" reads "o out".
  static std::vector<std::string> switches ()
  {
    std::vector<std::string> out;
    for (int i = 0; i < switch_count; i++)
      {
        std::string text = switch_table[i].text;
        // The argument list is null-terminated, and a null list means the switch has no arguments.
        for (const char *const *a = switch_table[i].arguments; a && *a; a++)
          text += std::string (" ") + *a;
        out.push_back (text);
      }
    return out;
  }

  // Gives each input as "name:language", with "-" when no language was set; linker words show the
  // language "*".
  static std::vector<std::string> inputs ()
  {
    std::vector<std::string> out;
    for (int i = 0; i < input_count; i++)
      out.push_back (std::string (input_files[i].name) + ":"
                     + (input_files[i].language ? input_files[i].language
                                                : "-"));
    return out;
  }

  static std::vector<std::string> words (vec<char *> *v)
  {
    std::vector<std::string> out;
    for (unsigned i = 0; i < vec_safe_length (v); i++)
      out.push_back ((*v)[i]);
    return out;
  }

  driver_session session{ false, false };
  std::vector<std::vector<std::string>> storage;
  std::vector<char *> argv;
};

typedef std::vector<std::string> texts;

// Each -x sets the language of the inputs after it, up to the next -x, and "-x none" takes the
// setting away again. -x itself never enters the switch table.
TEST_F (CommandLine, LanguagesFollowTheLastX)
{
  EXPECT_EQ (run ({ "-x", "c", "foo", "-x", "none", "bar" }), "");
  EXPECT_EQ (inputs (), (texts{ "foo:c", "bar:-" }));
  EXPECT_EQ (switches (), texts{});
}

TEST_F (CommandLine, XAfterTheLastInputWarns)
{
  // A -x after the last input warns. The second run shows that a trailing "-x none" cancels the
  // pending language and silences the warning.
  EXPECT_EQ (run ({ "foo", "-x", "c" }),
             "tav: warning: '-x c' after last input file has no effect\n");
  SetUp ();
  EXPECT_EQ (run ({ "a.c", "-x", "c", "-x", "none" }), "");
}

TEST_F (CommandLine, LinkerWordsKeepTheirPlace)
{
  // -Wl, splits at commas, -l m joins into "-lm", and -Xlinker passes its word whole. Each becomes
  // an input with language "*" in its command-line position among the sources, and none of them
  // sets link_options_given.
  run ({ "a.c", "-Wl,-z,now", "-l", "m", "-Xlinker", "-q", "b.c" });
  EXPECT_EQ (inputs (), (texts{ "a.c:-", "-z:*", "now:*", "-lm:*", "-q:*",
                                "b.c:-" }));
  EXPECT_FALSE (link_options_given);
}

TEST_F (CommandLine, AssemblerAndPreprocessorWords)
{
  // -Wa, splits at every comma, so ",," yields an empty word. -Xassembler and -Xpreprocessor add
  // their next word unchanged, order is kept, and no switch is stored.
  run ({ "-Wa,-a,,-b", "-Xassembler", "-c", "-Wp,-DX", "-Xpreprocessor",
         "-P", "a.c" });
  EXPECT_EQ (words (assembler_options), (texts{ "-a", "", "-b", "-c" }));
  EXPECT_EQ (words (preprocessor_options), (texts{ "-DX", "-P" }));
  EXPECT_EQ (switches (), texts{});
}

TEST_F (CommandLine, OptionsThatBecomeOtherSwitches)
{
  // -o keeps its argument as a separate word, while -F fw is joined into "Ffw". -o also sets
  // output_given and output_name.
  run ({ "-o", "out", "-F", "fw", "-Llib", "-O2", "a.c" });
  EXPECT_EQ (switches (), (texts{ "o out", "Ffw", "Llib", "O2" }));
  EXPECT_TRUE (output_given);
  EXPECT_STREQ (output_name, "out");
}

TEST_F (CommandLine, HardeningAddsLinkOptions)
{
  // -fhardened adds a "pie" switch that is validated but not known. It also appends the linker
  // words "-z now" and "-z relro" after the sources.
  run ({ "-fhardened", "a.c" });
  EXPECT_EQ (switches (), (texts{ "fhardened", "pie" }));
  EXPECT_TRUE (switch_table[1].validated);
  EXPECT_FALSE (switch_table[1].known);
  EXPECT_EQ (inputs (), (texts{ "a.c:-", "-z:*", "now:*", "-z:*",
                                "relro:*" }));
}

TEST_F (CommandLine, HardeningGivesWayToOtherLinkOptions)
{
  // Any one of these link options switches off the linker part of -fhardened with a warning,
  // whether it comes before or after -fhardened.
  for (texts line : { texts{ "-fhardened", "-Wl,-z,lazy", "a.c" },
                      texts{ "-fhardened", "-static", "a.c" },
                      texts{ "-shared", "-fhardened", "a.c" } })
    {
      SetUp ();
      EXPECT_EQ (run (line),
                 "tav: warning: linker hardening options not enabled by "
                 "'-fhardened' because other link options were specified on "
                 "the command line\n");
    }
}

TEST_F (CommandLine, UnknownOptionsAreKeptForTheSpecs)
{
  // Options the driver does not handle are still stored for the specs to use. -Wno-frobnicate
  // counts as known, while -fbogus is neither known nor validated.
  run ({ "-Wno-frobnicate", "-fbogus", "a.c" });
  EXPECT_EQ (switches (), (texts{ "Wno-frobnicate", "fbogus" }));
  EXPECT_TRUE (switch_table[0].known);
  EXPECT_FALSE (switch_table[1].known);
  EXPECT_FALSE (switch_table[1].validated);
}

TEST_F (CommandLine, SaveTempsWithPipe)
{
  // When -pipe and -save-temps are both given, the driver warns and clears opt_pipe.
  EXPECT_EQ (run ({ "-pipe", "-save-temps", "a.c" }),
             "tav: warning: '-pipe' ignored because '-save-temps' "
             "specified\n");
  EXPECT_EQ (global_option_settings.opt_pipe, 0);
}

TEST_F (CommandLine, CompareDebugFromTheEnvironment)
{
  // From the environment, "1" selects -gtoggle, any other non-empty value except "0" is used as
  // the option text, and "0" or an empty value adds nothing.
  struct
  {
    const char *value;
    const char *switch_text;
  } cases[] = {
    { "1", "fcompare-debug=-gtoggle" },
    { "-O1", "fcompare-debug=-O1" },
    { "0", nullptr },
    { "", nullptr },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.value);
      SetUp ();
      setenv ("TAV_COMPARE_DEBUG", c.value, 1);
      run ({ "a.c" });
      if (c.switch_text)
        {
          EXPECT_EQ (switches (), texts{ c.switch_text });
          EXPECT_EQ (compare_debug_state, 1);
        }
      else
        EXPECT_EQ (switches (), texts{});
    }
}

TEST_F (CommandLine, CompareDebugOptionForms)
{
  struct
  {
    const char *option;
    const char *switch_text;
    int state;
  } cases[] = {
    { "-fcompare-debug", "fcompare-debug=-gtoggle", 1 },
    { "-fno-compare-debug", "fcompare-debug=", 0 },
    { "-fcompare-debug=-O0", "fcompare-debug=-O0", 1 },
    { "-fcompare-debug=", "fcompare-debug=", 0 },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.option);
      SetUp ();
      // An environment setting is read only when no option decided.
      setenv ("TAV_COMPARE_DEBUG", "1", 1);
      // Every option form wins over the environment's "1", and the disabling forms store an empty
      // "fcompare-debug=". SOURCE_DATE_EPOCH is set in every case.
      run ({ c.option, "a.c" });
      EXPECT_EQ (switches (), texts{ c.switch_text });
      EXPECT_EQ (compare_debug_state, c.state);
      EXPECT_NE (getenv ("SOURCE_DATE_EPOCH"), nullptr);
    }
}

TEST_F (CommandLine, OffloadTargets)
{
  // "disable" followed by "default" leaves no target list at all.
  run ({ "-foffload=disable", "-foffload=default", "a.c" });
  EXPECT_EQ (offload_target_list, nullptr);

  SetUp ();
  // A value starting with '-' is taken as options rather than as a target, so it is rewritten to
  // foffload-options= and the target list stays null.
  run ({ "-foffload=-lm", "a.c" });
  EXPECT_EQ (switches (), texts{ "foffload-options=-lm" });
  EXPECT_EQ (offload_target_list, nullptr);

  SetUp ();
  // An unsupported target reports an error plus a note that lists the valid arguments, and it
  // leaves an empty target list rather than a null one.
  EXPECT_EQ (run ({ "-foffload=nvptx-none", "a.c" }),
             "tav: error: TAV is not configured to support 'nvptx-none' as "
             "'-foffload=' argument\n"
             "tav: note: valid '-foffload=' arguments are: default "
             "disable\n");
  ASSERT_NE (offload_target_list, nullptr);
  EXPECT_STREQ (offload_target_list, "");
}

TEST_F (CommandLine, OffloadOptionsNeedTargetsAndOptions)
{
  // A value without '=' is an error but is still stored as a switch. A value starting with '-'
  // passes without any report.
  EXPECT_EQ (run ({ "-foffload-options=abc", "a.c" }),
             "tav: error: '='options missing after "
             "'-foffload-options='target\n");
  EXPECT_EQ (switches (), texts{ "foffload-options=abc" });
  SetUp ();
  EXPECT_EQ (run ({ "-foffload-options=-O2", "a.c" }), "");
}

TEST_F (CommandLine, HelpWithoutInputsGetsADummyInput)
{
  // --help with no inputs adds a "help-dummy" input in language c and passes --help on to both the
  // assembler and the linker option vectors.
  run ({ "--help" });
  EXPECT_EQ (inputs (), texts{ "help-dummy:c" });
  EXPECT_TRUE (undefined_env_allowed);
  EXPECT_EQ (words (assembler_options), texts{ "--help" });
  EXPECT_EQ (words (linker_options), texts{ "--help" });

  SetUp ();
  run ({ "-v" });
  EXPECT_TRUE (undefined_env_allowed);

  SetUp ();
  // -v alone or --help alone sets undefined_env_allowed, but the two together do not.
  run ({ "-v", "--help" });
  EXPECT_FALSE (undefined_env_allowed);
}

TEST_F (CommandLine, PrefixDirectories)
{
  char pattern[] = "/tmp/tav-prefix-XXXXXX";
  // mkdtemp creates a real directory here, which the first -B names without a trailing '/'.
  ASSERT_NE (mkdtemp (pattern), nullptr);
  run ({ std::string ("-B") + pattern, "-B/no/such/dir", "a.c" });
  // -B prefixes come first, in command-line order; a directory named
  // without its '/' gets one.
  search_path_entry *first = program_search_list.first;
  ASSERT_NE (first, nullptr);
  EXPECT_EQ (std::string (first->directory), std::string (pattern) + "/");
  ASSERT_NE (first->next, nullptr);
  EXPECT_STREQ (first->next->directory, "/no/such/dir");
  EXPECT_EQ (first->next->priority, 0);
  // The temporary directory is removed so that nothing is left behind in /tmp.
  rmdir (pattern);
}

TEST_F (CommandLine, ExecPrefixFollowsTheDriversLocation)
{
  char pattern[] = "/tmp/tav-reloc-XXXXXX";
  ASSERT_NE (mkdtemp (pattern), nullptr);
  std::string root = pattern;
  // This builds ROOT/bin/tav as an empty file, so that argv[0] names an existing path inside a
  // known tree.
  ASSERT_EQ (mkdir ((root + "/bin").c_str (), 0700), 0);
  std::string program = root + "/bin/tav";
  FILE *f = fopen (program.c_str (), "w");
  ASSERT_NE (f, nullptr);
  fclose (f);

  // Clearing both the variable and the global makes the driver derive the prefix from argv[0] and
  // export it.
  unsetenv ("TAV_EXEC_PREFIX");
  exec_prefix = nullptr;
  run ({ "a.c" }, program.c_str ());
  // The prefix is the program's directory followed by "/../lib/tav14/tav/", for example
  // ROOT/bin/../lib/tav14/tav/.
  std::string want = root + "/bin/../lib/tav14/tav/";
  ASSERT_NE (exec_prefix, nullptr);
  EXPECT_EQ (std::string (exec_prefix), want);
  ASSERT_NE (getenv ("TAV_EXEC_PREFIX"), nullptr);
  EXPECT_EQ (std::string (getenv ("TAV_EXEC_PREFIX")), want);
  EXPECT_EQ (std::string (libexec_prefix),
             root + "/bin/../libexec/tav14/tav/");
  // Only a prefix ending in "/lib/tav/" loses that ending for the
  // standard prefix; this one ends in "/tav14/tav/".
  EXPECT_EQ (std::string (standard_prefix), want);

  // A prefix set in the environment is taken as it is and not exported
  // again.
  SetUp ();
  setenv ("TAV_EXEC_PREFIX", "/opt/tav/lib/tav/", 1);
  run ({ "a.c" }, program.c_str ());
  EXPECT_STREQ (exec_prefix, "/opt/tav/lib/tav/");
  // Dropping the "/lib/tav/" ending from "/opt/tav/lib/tav/" leaves "/opt/tav".
  EXPECT_STREQ (standard_prefix, "/opt/tav");
  unsetenv ("TAV_EXEC_PREFIX");
  // The prefix is cleared again so that later tests derive it afresh.
  exec_prefix = nullptr;

  unlink (program.c_str ());
  rmdir ((root + "/bin").c_str ());
  rmdir (pattern);
}

TEST_F (CommandLine, TablesEndWithAnEmptyRow)
{
  run ({ "-O2", "a.c" });
  // Both tables hold one extra row past their counts, whose name pointer is null.
  EXPECT_EQ (switch_table[switch_count].text, nullptr);
  EXPECT_EQ (input_files[input_count].name, nullptr);
}

} // namespace

namespace {

// Applies one option straight through the driver's own handler.
class DriverHandler : public CommandLine
{
protected:
  // Decodes the words as one driver option and hands it straight to driver_handle_option, without
  // running decode_command_line or process_command. The option obstack is prepared only once per
  // process, on the first call.
  void apply (std::vector<std::string> option_words)
  {
    static bool prepared;
    if (!prepared)
      prepare_option_obstack ();
    prepared = true;
    // The words are kept for the rest of the test because the handler may keep pointers into them,
    // as with -dumpdir.
    storage.push_back (option_words);
    std::vector<char *> words;
    for (std::string &w : storage.back ())
      words.push_back (w.data ());
    words.push_back (nullptr);
    parsed_option decoded;
    decode_cmdline_option (words.data (), option_class_driver, &decoded);
    driver_handle_option (&global_option_settings, &explicit_option_settings,
                          &decoded, option_class_driver, 0, 0, nullptr,
                          global_diagnostics, nullptr);
  }
};

TEST_F (DriverHandler, SaveTempsModes)
{
  // A plain -save-temps after -save-temps=obj keeps OBJ and sets save_temps_beats_dumpdir. Given
  // alone, it selects DUMP, which a later -save-temps=cwd replaces; a later -dumpdir then clears
  // the flag and sets dump_dir.
  save_temps_mode = SAVE_TEMPS_NONE;
  apply ({ "-save-temps=obj" });
  apply ({ "-save-temps" });
  EXPECT_EQ (save_temps_mode, SAVE_TEMPS_OBJ);
  EXPECT_TRUE (save_temps_beats_dumpdir);

  save_temps_mode = SAVE_TEMPS_NONE;
  apply ({ "-save-temps" });
  EXPECT_EQ (save_temps_mode, SAVE_TEMPS_DUMP);
  apply ({ "-save-temps=cwd" });
  EXPECT_EQ (save_temps_mode, SAVE_TEMPS_CWD);
  apply ({ "-dumpdir", "x/" });
  EXPECT_FALSE (save_temps_beats_dumpdir);
  EXPECT_STREQ (dump_dir, "x/");
}

TEST_F (DriverHandler, SpecsFilesKeepCommandLineOrder)
{
  // reset_driver_state leaves user_spec_files alone, so it is cleared here. Spec files are linked
  // in command-line order and are also stored as validated switches.
  user_spec_files = nullptr;
  apply ({ "-specs=one" });
  apply ({ "-specs=two" });
  ASSERT_NE (user_spec_files, nullptr);
  EXPECT_STREQ (user_spec_files->name, "one");
  ASSERT_NE (user_spec_files->next, nullptr);
  EXPECT_STREQ (user_spec_files->next->name, "two");
  EXPECT_EQ (user_spec_files->next->next, nullptr);
  EXPECT_EQ (switches (), (texts{ "specs=one", "specs=two" }));
  EXPECT_TRUE (switch_table[0].validated);
}

TEST_F (DriverHandler, SourceDateEpochIsNeverOverwritten)
{
  // A SOURCE_DATE_EPOCH that is already set is kept. When it is unset, even -fno-compare-debug
  // sets it to a positive decimal number.
  setenv ("SOURCE_DATE_EPOCH", "123", 1);
  apply ({ "-fcompare-debug" });
  EXPECT_STREQ (getenv ("SOURCE_DATE_EPOCH"), "123");
  unsetenv ("SOURCE_DATE_EPOCH");
  apply ({ "-fno-compare-debug" });
  const char *now = getenv ("SOURCE_DATE_EPOCH");
  ASSERT_NE (now, nullptr);
  EXPECT_GT (strtoull (now, nullptr, 10), 0u);
}

TEST_F (DriverHandler, TimeLogIsOpenedForAppending)
{
  char path[] = "/tmp/tav-time-XXXXXX";
  int fd = mkstemp (path);
  ASSERT_GE (fd, 0);
  // The file starts with "old\n"; because -time= opens it for appending, the later write lands
  // after that line.
  ASSERT_EQ (write (fd, "old\n", 4), 4);
  close (fd);
  apply ({ std::string ("-time=") + path });
  ASSERT_NE (time_log, nullptr);
  fputs ("new\n", time_log);
  fclose (time_log);
  // The stream is closed and the global cleared so that no later test writes to a deleted file.
  time_log = nullptr;
  FILE *f = fopen (path, "r");
  char text[16] = {};
  fread (text, 1, sizeof text - 1, f);
  fclose (f);
  unlink (path);
  EXPECT_STREQ (text, "old\nnew\n");
  EXPECT_EQ (switches (), texts{});
}

TEST_F (DriverHandler, UseLinkerSuffixes)
{
  // -fuse-ld=NAME sets linker_suffix to "." followed by NAME, and each later one replaces it.
  // Every occurrence also stays in the switch table.
  apply ({ "-fuse-ld=mold" });
  EXPECT_STREQ (linker_suffix, ".mold");
  apply ({ "-fuse-ld=ploc" });
  EXPECT_STREQ (linker_suffix, ".ploc");
  EXPECT_EQ (switches (), (texts{ "fuse-ld=mold", "fuse-ld=ploc" }));
}

} // namespace
