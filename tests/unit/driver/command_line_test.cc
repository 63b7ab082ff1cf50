// Command-line processing: what each driver option leaves in the switch
// and input tables, the option vectors and the driver's flags, and the
// checks made once every option is applied.
#include "driver-test-support.h"
#include "diagnostics/diagnostic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class CommandLine : public ::testing::Test
{
protected:
  static void SetUpTestSuite ()
  {
    static bool ready;
    if (!ready)
      init_diagnostics_state (global_diagnostics, 0);
    set_program_name ("tav");
    ready = true;
  }

  void SetUp () override
  {
    reset_driver_state ();
    memset (global_diagnostics->counts, 0, sizeof global_diagnostics->counts);
    unsetenv ("TAV_COMPARE_DEBUG");
  }

  // Decodes and processes "tav WORDS..." and gives what was reported.
  std::string run (std::vector<std::string> words)
  {
    words.insert (words.begin (), "/nonexistent/bin/tav");
    storage.push_back (words);
    std::vector<std::string> &kept = storage.back ();
    argv.clear ();
    for (std::string &w : kept)
      argv.push_back (w.data ());
    argv.push_back (nullptr);
    testing::internal::CaptureStderr ();
    decode_command_line (&session, (int) kept.size (), argv.data ());
    process_command (session.option_count, session.options);
    return testing::internal::GetCapturedStderr ();
  }

  static std::vector<std::string> switches ()
  {
    std::vector<std::string> out;
    for (int i = 0; i < switch_count; i++)
      {
        std::string text = switch_table[i].text;
        for (const char *const *a = switch_table[i].arguments; a && *a; a++)
          text += std::string (" ") + *a;
        out.push_back (text);
      }
    return out;
  }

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

TEST_F (CommandLine, LanguagesFollowTheLastX)
{
  EXPECT_EQ (run ({ "-x", "c", "foo", "-x", "none", "bar" }), "");
  EXPECT_EQ (inputs (), (texts{ "foo:c", "bar:-" }));
  EXPECT_EQ (switches (), texts{});
}

TEST_F (CommandLine, XAfterTheLastInputWarns)
{
  EXPECT_EQ (run ({ "foo", "-x", "c" }),
             "tav: warning: '-x c' after last input file has no effect\n");
  SetUp ();
  EXPECT_EQ (run ({ "a.c", "-x", "c", "-x", "none" }), "");
}

TEST_F (CommandLine, LinkerWordsKeepTheirPlace)
{
  run ({ "a.c", "-Wl,-z,now", "-l", "m", "-Xlinker", "-q", "b.c" });
  EXPECT_EQ (inputs (), (texts{ "a.c:-", "-z:*", "now:*", "-lm:*", "-q:*",
                                "b.c:-" }));
  EXPECT_FALSE (link_options_given);
}

TEST_F (CommandLine, AssemblerAndPreprocessorWords)
{
  run ({ "-Wa,-a,,-b", "-Xassembler", "-c", "-Wp,-DX", "-Xpreprocessor",
         "-P", "a.c" });
  EXPECT_EQ (words (assembler_options), (texts{ "-a", "", "-b", "-c" }));
  EXPECT_EQ (words (preprocessor_options), (texts{ "-DX", "-P" }));
  EXPECT_EQ (switches (), texts{});
}

TEST_F (CommandLine, OptionsThatBecomeOtherSwitches)
{
  run ({ "-o", "out", "-F", "fw", "-Llib", "-O2", "a.c" });
  EXPECT_EQ (switches (), (texts{ "o out", "Ffw", "Llib", "O2" }));
  EXPECT_TRUE (output_given);
  EXPECT_STREQ (output_name, "out");
}

TEST_F (CommandLine, HardeningAddsLinkOptions)
{
  run ({ "-fhardened", "a.c" });
  EXPECT_EQ (switches (), (texts{ "fhardened", "pie" }));
  EXPECT_TRUE (switch_table[1].validated);
  EXPECT_FALSE (switch_table[1].known);
  EXPECT_EQ (inputs (), (texts{ "a.c:-", "-z:*", "now:*", "-z:*",
                                "relro:*" }));
}

TEST_F (CommandLine, HardeningGivesWayToOtherLinkOptions)
{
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
  run ({ "-Wno-frobnicate", "-fbogus", "a.c" });
  EXPECT_EQ (switches (), (texts{ "Wno-frobnicate", "fbogus" }));
  EXPECT_TRUE (switch_table[0].known);
  EXPECT_FALSE (switch_table[1].known);
  EXPECT_FALSE (switch_table[1].validated);
}

TEST_F (CommandLine, SaveTempsWithPipe)
{
  EXPECT_EQ (run ({ "-pipe", "-save-temps", "a.c" }),
             "tav: warning: '-pipe' ignored because '-save-temps' "
             "specified\n");
  EXPECT_EQ (global_option_settings.opt_pipe, 0);
}

TEST_F (CommandLine, CompareDebugFromTheEnvironment)
{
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
      run ({ c.option, "a.c" });
      EXPECT_EQ (switches (), texts{ c.switch_text });
      EXPECT_EQ (compare_debug_state, c.state);
      EXPECT_NE (getenv ("SOURCE_DATE_EPOCH"), nullptr);
    }
}

TEST_F (CommandLine, OffloadTargets)
{
  run ({ "-foffload=disable", "-foffload=default", "a.c" });
  EXPECT_EQ (offload_target_list, nullptr);

  SetUp ();
  run ({ "-foffload=-lm", "a.c" });
  EXPECT_EQ (switches (), texts{ "foffload-options=-lm" });
  EXPECT_EQ (offload_target_list, nullptr);

  SetUp ();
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
  EXPECT_EQ (run ({ "-foffload-options=abc", "a.c" }),
             "tav: error: '='options missing after "
             "'-foffload-options='target\n");
  EXPECT_EQ (switches (), texts{ "foffload-options=abc" });
  SetUp ();
  EXPECT_EQ (run ({ "-foffload-options=-O2", "a.c" }), "");
}

TEST_F (CommandLine, HelpWithoutInputsGetsADummyInput)
{
  run ({ "--help" });
  EXPECT_EQ (inputs (), texts{ "help-dummy:c" });
  EXPECT_TRUE (undefined_env_allowed);
  EXPECT_EQ (words (assembler_options), texts{ "--help" });
  EXPECT_EQ (words (linker_options), texts{ "--help" });

  SetUp ();
  run ({ "-v" });
  EXPECT_TRUE (undefined_env_allowed);

  SetUp ();
  run ({ "-v", "--help" });
  EXPECT_FALSE (undefined_env_allowed);
}

TEST_F (CommandLine, PrefixDirectories)
{
  char pattern[] = "/tmp/tav-prefix-XXXXXX";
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
  rmdir (pattern);
}

TEST_F (CommandLine, TablesEndWithAnEmptyRow)
{
  run ({ "-O2", "a.c" });
  EXPECT_EQ (switch_table[switch_count].text, nullptr);
  EXPECT_EQ (input_files[input_count].name, nullptr);
}

} // namespace
