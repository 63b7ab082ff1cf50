// The common option handler: what each option does beyond its stored value,
// under the driver mask and under a language mask, with the exact reports.
#include "options/options.h"
#include "apply-fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using CommonHandler = OptionsTest;

// The texts of a string-list settings field.
std::vector<std::string>
list_texts (void *holder)
{
  std::vector<std::string> result;
  // A null holder or a holder whose items pointer is null gives an empty vector, so a list that
  // was never filled compares equal to {}.
  if (holder && static_cast<string_list *> (holder)->items)
    for (char *text : *static_cast<string_list *> (holder)->items)
      result.push_back (text);
  return result;
}

// Under the driver mask the three requests are accepted but leave exit_after_options at 0.
// -Werror= and -Wattributes= print nothing even for arguments that fail under a language mask.
// Only --help= with a class argument is deferred and sets exit_after_options.
TEST_F (CommonHandler, HelpRequestsUnderTheDriverMask)
{
  for (const char *text : { "--help", "--target-help", "--version" })
    {
      parsed_option p;
      // The generated record has value 1, so the handler can be called directly without going
      // through apply.
      generate_option (row (text), nullptr, 1, driver, &p);
      // A true result means the handler accepted the option; it must hold for each request even
      // though nothing is printed.
      EXPECT_TRUE (common_handle_option (
        &global_option_settings, &explicit_option_settings, &p, driver, 0, 0,
        &handlers, state (), nullptr));
      EXPECT_EQ (global_option_settings.exit_after_options, 0) << text;
    }
  // 'a,' ends in a trailing comma, which is an error under a language mask (see
  // NoAttributesLists); here both options must stay silent.
  for (const char *argument : { "x", "a," })
    {
      parsed_option p;
      generate_option (row ("-Werror="), argument, 1, driver, &p);
      common_handle_option (&global_option_settings,
                            &explicit_option_settings, &p, driver, 0, 0,
                            &handlers, state (), nullptr);
      generate_option (row ("-Wattributes="), argument, 1, driver, &p);
      common_handle_option (&global_option_settings,
                            &explicit_option_settings, &p, driver, 0, 0,
                            &handlers, state (), nullptr);
    }
  // An empty result shows that none of the direct handler calls above reported anything.
  EXPECT_EQ (output (), "");
  // apply returns the reports its options produced. The class argument is kept on
  // deferred_help_arguments rather than printed now.
  EXPECT_EQ (apply ({ "--help=optimizers" }, driver), "");
  ASSERT_NE (deferred_help_arguments, nullptr);
  // last() gives the most recently deferred argument, stored without the --help= prefix.
  EXPECT_STREQ (deferred_help_arguments->last (), "optimizers");
  EXPECT_EQ (global_option_settings.exit_after_options, 1);
}

// Under a language mask help is printed at once to standard output. Each request calls the handler
// set's extra hook and sets exit_after_options.
TEST_F (CommonHandler, HelpUnderALanguageMask)
{
  // Kept static so that the captureless lambda below can count calls.
  static int hook_calls;
  handlers.extra_hook = [] { hook_calls++; };
  // Help text goes to stdout rather than through the reports that apply returns, so it is captured
  // separately.
  testing::internal::CaptureStdout ();
  apply ({ "--target-help" }, c_mask);
  std::string target = testing::internal::GetCapturedStdout ();
  EXPECT_EQ (hook_calls, 1);
  EXPECT_EQ (global_option_settings.exit_after_options, 1);
  // --target-help lists target options such as -mstrict-align and leaves out warning options such
  // as -Wall.
  EXPECT_NE (target.find ("-mstrict-align"), std::string::npos) << target;
  EXPECT_EQ (target.find ("-Wall"), std::string::npos);

  testing::internal::CaptureStdout ();
  apply ({ "--help" }, c_mask);
  std::string help = testing::internal::GetCapturedStdout ();
  // The second request calls the hook again, so it is called once per help request.
  EXPECT_EQ (hook_calls, 2);
  // Sections in their order: languages first, the classes last.
  size_t warnings = help.find ("The following options control compiler "
                               "warning messages");
  size_t optimizers = help.find ("The following options control "
                                 "optimizations");
  ASSERT_NE (warnings, std::string::npos);
  ASSERT_NE (optimizers, std::string::npos);
  // Only the order of the two sections is compared, so other sections may sit between them.
  EXPECT_LT (warnings, optimizers);
}

struct step_case
{
  std::vector<std::string> words;
  const char *expected;
};

// 16 is accepted, while 0, 3 and 32 get the same error naming the bad text. Each rejected value
// leaves the earlier 16 in place.
TEST_F (CommonHandler, PackStructAlignment)
{
  EXPECT_EQ (apply ({ "-fpack-struct=16" }, c_mask), "");
  EXPECT_EQ (global_option_settings.pack_struct_alignment, 16);
  for (const char *bad : { "0", "3", "32" })
    {
      EXPECT_EQ (apply ({ std::string ("-fpack-struct=") + bad }, c_mask),
                 std::string ("tav: error: structure alignment must be a "
                              "small power of two, not ")
                   + bad + "\n");
      EXPECT_EQ (global_option_settings.pack_struct_alignment, 16);
    }
}

// 100 is accepted, while 0 and 101 are dropped without any report, and the state keeps the last
// accepted width.
TEST_F (CommonHandler, TabStop)
{
  apply ({ "-ftabstop=100" }, c_mask);
  EXPECT_EQ (state ()->tab_stop, 100);
  EXPECT_EQ (apply ({ "-ftabstop=0" }, c_mask), "");
  EXPECT_EQ (apply ({ "-ftabstop=101" }, c_mask), "");
  EXPECT_EQ (state ()->tab_stop, 100);
}

// -gdwarf-6 is reported as unsupported, yet it still raises debug_level from 0 to 2 and selects
// the DWARF format. The error does not undo these side effects.
TEST_F (CommonHandler, DwarfVersions)
{
  global_option_settings.debug_level = 0;
  EXPECT_EQ (apply ({ "-gdwarf-6" }, driver),
             "tav: error: dwarf version 6 is not supported\n");
  EXPECT_EQ (global_option_settings.debug_level, 2);
  EXPECT_EQ (global_option_settings.debug_format_set, DEBUG_FORMAT_DWARF2);

  // Resetting both settings structs clears the format chosen by the previous option, so the next
  // check starts from none.
  init_options_struct (&global_option_settings, &explicit_option_settings);
  // -gdwarf4 could mean version 4 or level 4, so it is refused and no format is set.
  EXPECT_EQ (apply ({ "-gdwarf4" }, driver),
             "tav: error: '-gdwarf4' is ambiguous; use '-gdwarf-4' for DWARF "
             "version or '-gdwarf' '-g4' for debug level\n");
  EXPECT_EQ (global_option_settings.debug_format_set, DEBUG_FORMAT_NONE);

  EXPECT_EQ (apply ({ "-gdwarf-3" }, driver), "");
  EXPECT_EQ (field ("-gdwarf-"), 3);
  // A bare -gdwarf keeps the version chosen earlier (3) instead of resetting it.
  EXPECT_EQ (apply ({ "-gdwarf" }, driver), "");
  EXPECT_EQ (field ("-gdwarf-"), 3);
  EXPECT_EQ (global_option_settings.debug_format_set, DEBUG_FORMAT_DWARF2);
}

// -gbtf and -gctf raise a zero debug_level to 2, while -gctf0 sets ctf_level 0 and leaves
// debug_level at 0.
TEST_F (CommonHandler, BtfAndCtfLevels)
{
  global_option_settings.debug_level = 0;
  apply ({ "-gbtf" }, driver);
  EXPECT_EQ (global_option_settings.debug_level, 2);
  init_options_struct (&global_option_settings, &explicit_option_settings);
  // debug_level is cleared again after the reset so that -gctf0 is checked from level 0.
  global_option_settings.debug_level = 0;
  apply ({ "-gctf0" }, driver);
  EXPECT_EQ (global_option_settings.debug_level, 0);
  EXPECT_EQ (global_option_settings.ctf_level, 0);
  apply ({ "-gctf" }, driver);
  EXPECT_EQ (global_option_settings.debug_level, 2);
}

// The words auto, jobserver and none and count-like text such as 8 and 8x are accepted. '0' and
// 'x' are refused with the argument quoted.
TEST_F (CommonHandler, LtoArguments)
{
  for (const char *good : { "auto", "jobserver", "none", "8", "8x" })
    EXPECT_EQ (apply ({ std::string ("-flto=") + good }, c_mask), "")
      << good;
  for (const char *bad : { "0", "x" })
    EXPECT_EQ (apply ({ std::string ("-flto=") + bad }, c_mask),
               std::string ("tav: error: unrecognized argument to '-flto=' "
                            "option: '")
                 + bad + "'\n");
}

TEST_F (CommonHandler, DebuggingLetters)
{
  EXPECT_EQ (apply ({ "-dDIMNU" }, c_mask), "");
  // Each unknown letter in a -d group gets its own warning, in the order given. The known letters
  // around them, such as P and a, are still applied.
  EXPECT_EQ (apply ({ "-dzPqa" }, c_mask),
             "tav: warning: unrecognized tav debugging option: z\n"
             "tav: warning: unrecognized tav debugging option: q\n");
  EXPECT_EQ (global_option_settings.d_letter_P, 1);
  EXPECT_EQ (global_option_settings.d_letter_p, 1);
  EXPECT_EQ (global_option_settings.d_letter_a, 1);
}

// su,da yields the field value 6 and also turns on stack usage.
TEST_F (CommonHandler, CallgraphInfo)
{
  EXPECT_EQ (apply ({ "-fcallgraph-info=su,da" }, c_mask), "");
  EXPECT_EQ (field ("-fcallgraph-info"), 6);
  EXPECT_EQ (global_option_settings.stack_usage_wanted, 1);
  // Both structs are reset so that the failing case starts from fresh settings.
  init_options_struct (&global_option_settings, &explicit_option_settings);
  // An unknown element makes the whole option text be reported, yet the field still ends at 2
  // rather than keeping its reset value.
  EXPECT_EQ (apply ({ "-fcallgraph-info=su,xx" }, c_mask),
             "tav: error: unrecognized command-line option "
             "'-fcallgraph-info=su,xx'\n");
  EXPECT_EQ (field ("-fcallgraph-info"), 2);
}

TEST_F (CommonHandler, NoAttributesLists)
{
  // A backslash before a comma keeps the comma inside the element, so ns::a\,b,c gives the two
  // entries 'ns::a,b' and 'c'.
  EXPECT_EQ (apply ({ "-Wno-attributes=ns::a\\,b,c" }, c_mask), "");
  EXPECT_EQ (list_texts (global_option_settings.no_attributes_list),
             (std::vector<std::string>{ "ns::a,b", "c" }));
  // A trailing comma is refused for the whole option, and -Wattributes= with an argument is
  // refused in favour of the negative form.
  EXPECT_EQ (apply ({ "-Wno-attributes=a," }, c_mask),
             "tav: error: trailing ',' in arguments for "
             "'-Wno-attributes='\n");
  EXPECT_EQ (apply ({ "-Wattributes=a" }, c_mask),
             "tav: error: arguments ignored for '-Wattributes='; use "
             "'-Wno-attributes=' instead\n");
  // Neither failing option changed the list; it still holds the two entries from the first option.
  EXPECT_EQ (list_texts (global_option_settings.no_attributes_list).size (),
             2u);
}

// split_escaped_comma_list adds the parts of a comma list to a holder that starts out null.
TEST (EscapedCommaList, Parts)
{
  const struct
  {
    const char *text;
    std::vector<std::string> parts;
  } cases[] = {
    { "a,,b", { "a", ",b" } },
    { "a,b,", { "a", "b" } },
    { "x\\,y", { "x,y" } },
    { "", {} },
    { "one", { "one" } },
  };
  // In 'a,,b' the split is at the first comma and the second comma begins the next part, giving
  // 'a' and ',b'. A trailing comma adds no empty part. An empty text leaves the holder null, which
  // list_texts turns into {}.
  for (const auto &c : cases)
    {
      void *holder = nullptr;
      split_escaped_comma_list (&holder, c.text);
      EXPECT_EQ (list_texts (holder), c.parts) << c.text;
    }
}

// -fno-strict-overflow sets both wrapping fields and clears -ftrapv even when -ftrapv came first.
// A later -ftrapv clears -fwrapv in turn. -fstrict-overflow clears both wrapping fields but keeps
// the -ftrapv set just before it.
TEST_F (CommonHandler, StrictOverflowAndWrapping)
{
  apply ({ "-ftrapv" }, c_mask);
  apply ({ "-fno-strict-overflow" }, c_mask);
  EXPECT_EQ (field ("-fwrapv"), 1);
  EXPECT_EQ (field ("-fwrapv-pointer"), 1);
  EXPECT_EQ (field ("-ftrapv"), 0);
  apply ({ "-ftrapv" }, c_mask);
  EXPECT_EQ (field ("-fwrapv"), 0);
  apply ({ "-fstrict-overflow" }, c_mask);
  EXPECT_EQ (field ("-fwrapv"), 0);
  EXPECT_EQ (field ("-fwrapv-pointer"), 0);
  EXPECT_EQ (field ("-ftrapv"), 1);
}

TEST_F (CommonHandler, FastMath)
{
  // One option sets or clears every field checked below in a single step.
  apply ({ "-ffast-math" }, c_mask);
  EXPECT_EQ (field ("-funsafe-math-optimizations"), 1);
  EXPECT_EQ (field ("-ftrapping-math"), 0);
  EXPECT_EQ (field ("-fsigned-zeros"), 0);
  EXPECT_EQ (field ("-fassociative-math"), 1);
  EXPECT_EQ (field ("-freciprocal-math"), 1);
  EXPECT_EQ (field ("-ffinite-math-only"), 1);
  EXPECT_EQ (field ("-fmath-errno"), 0);
  EXPECT_EQ (field ("-fexcess-precision="), 1);
  EXPECT_EQ (field ("-fcx-limited-range"), 1);
  // The negative form restores -fmath-errno to 1 but does not undo -fcx-limited-range.
  apply ({ "-fno-fast-math" }, c_mask);
  EXPECT_EQ (field ("-fmath-errno"), 1);
  EXPECT_EQ (field ("-fcx-limited-range"), 1);
}

TEST_F (CommonHandler, KernelAddressSanitizerParameters)
{
  // An explicit asan-stack=1 given before -fsanitize=kernel-address survives it, while the other
  // asan parameters checked below are set to 0.
  apply ({ "--param=asan-stack=1" }, c_mask);
  EXPECT_EQ (apply ({ "-fsanitize=kernel-address" }, driver), "");
  EXPECT_EQ (global_option_settings.sanitize_flags, 0x5u);
  // The explicit struct's sanitize_flags becomes 1 while the global one holds more bits.
  EXPECT_EQ (explicit_option_settings.sanitize_flags, 1u);
  EXPECT_EQ (field ("--param=asan-stack="), 1);
  for (const char *param :
       { "--param=asan-instrumentation-with-call-threshold=",
         "--param=asan-globals=", "--param=asan-instrument-allocas=",
         "--param=asan-use-after-return=" })
    EXPECT_EQ (field (param), 0) << param;
}

// -fsanitize-trap with no list sets a fixed group of trap bits, and the negative form clears them
// all. For -fsanitize-recover only the presence of its group is checked, so other bits may be set
// too.
TEST_F (CommonHandler, SanitizerRecoverAndTrapGroups)
{
  apply ({ "-fsanitize-trap" }, driver);
  EXPECT_EQ (global_option_settings.sanitize_trap_flags, 0x3ffffe0u);
  apply ({ "-fno-sanitize-trap" }, driver);
  EXPECT_EQ (global_option_settings.sanitize_trap_flags, 0u);
  apply ({ "-fsanitize-recover" }, c_mask);
  EXPECT_EQ (global_option_settings.sanitize_recover_flags & 0x3fff6e0u,
             0x3fff6e0u);
}

TEST_F (CommonHandler, WerrorEquals)
{
  // A misspelt warning name gets a spelling suggestion, an unknown name gets none, and a real
  // option that does not control warnings is refused.
  EXPECT_EQ (apply ({ "-Werror=unused-vairable" }, c_mask),
             "tav: error: '-Werror=unused-vairable': no option "
             "'-Wunused-vairable'; did you mean '-Wunused-variable'?\n");
  EXPECT_EQ (apply ({ "-Wno-error=zzqqzzqqzz" }, c_mask),
             "tav: error: '-Wno-error=zzqqzzqqzz': no option "
             "'-Wzzqqzzqqzz'\n");
  EXPECT_EQ (apply ({ "-Werror=a,x" }, c_mask),
             "tav: error: '-Werror=a,x': '-Wa,x' is not an option that "
             "controls warnings\n");
  // A valid name turns the warning on and also sets its twin to 1.
  EXPECT_EQ (apply ({ "-Werror=unused-variable" }, c_mask), "");
  EXPECT_EQ (field ("-Wunused-variable"), 1);
  EXPECT_EQ (twin ("-Wunused-variable"), 1);
  // The joined part of the option's own text is its argument.
  EXPECT_EQ (apply ({ "-Werror=format=2" }, c_mask), "");
  EXPECT_EQ (field ("-Wformat="), 2);
  // A bad or missing argument after the second '=' is reported against -Wformat=, and the value 2
  // from the earlier success stays.
  EXPECT_EQ (apply ({ "-Werror=format=x" }, c_mask),
             "tav: error: argument to '-Wformat=' should be a non-negative "
             "integer\n");
  EXPECT_EQ (apply ({ "-Werror=format=" }, c_mask),
             "tav: error: missing argument to '-Wformat='\n");
  EXPECT_EQ (field ("-Wformat="), 2);
}

// -Werror= changes how later warnings of that option are reported, and -Wno-error= changes them
// back to warnings.
TEST_F (CommonHandler, WerrorEqualsReclassifiesTheWarning)
{
  restart (option_index_count);
  apply ({ "-Werror=unused-variable" }, c_mask);
  warning_at_loc (0, OPT_Wunused_variable, "unused %qs", "x");
  EXPECT_EQ (output (), "tav: error: unused 'x'\n");
  apply ({ "-Wno-error=unused-variable" }, c_mask);
  warning_at_loc (0, OPT_Wunused_variable, "unused %qs", "y");
  EXPECT_EQ (output (), "tav: warning: unused 'y'\n");
}

// -pedantic-errors sets the state flag and also turns on -Wpedantic.
TEST_F (CommonHandler, PedanticErrors)
{
  EXPECT_EQ (apply ({ "-pedantic-errors" }, c_mask), "");
  EXPECT_TRUE (state ()->pedantic_errors);
  EXPECT_EQ (field ("-Wpedantic"), 1);
  // -Wpedantic implies -Wexpansion-to-defined in turn.
  EXPECT_EQ (field ("-Wexpansion-to-defined"), 1);
}

// Each option is applied under a mask that accepts it and lands in the diagnostic state, not in
// the settings struct. 'never' turns colour off again after 'always'.
TEST_F (CommonHandler, DiagnosticsStateSettings)
{
  apply ({ "-fdiagnostics-color=always" }, driver);
  EXPECT_TRUE (state ()->formatter->show_color);
  apply ({ "-fdiagnostics-color=never" }, driver);
  EXPECT_FALSE (state ()->formatter->show_color);
  apply ({ "-fmax-errors=7" }, c_mask);
  EXPECT_EQ (state ()->max_errors, 7);
  apply ({ "-fdiagnostics-show-location=every-line" }, c_mask);
  EXPECT_EQ (state ()->formatter->prefixing_rule, 2);
  apply ({ "-Wfatal-errors" }, c_mask);
  EXPECT_TRUE (state ()->fatal_errors);
  apply ({ "-freport-bug" }, driver);
  EXPECT_TRUE (state ()->report_bug);
  apply ({ "-fno-diagnostics-show-caret" }, c_mask);
  EXPECT_FALSE (state ()->caret.show_caret);
}

TEST_F (CommonHandler, TargetEntryForwardsToTheTarget)
{
  // A second entry for the target class lets target options reach target_handle_option, and
  // -mstrict-align then sets bit 4 of target_flags.
  handlers.entry_count = 2;
  handlers.entries[1] = { target_handle_option, option_class_target };
  EXPECT_EQ (apply ({ "-mstrict-align" }, c_mask), "");
  EXPECT_EQ (global_option_settings.target_flags & 4, 4);
}

TEST (TargetEntryDeathTest, OnlyWithoutAReportKind)
{
  // Called directly with a nonzero kind (4), the target handler stops with an internal error
  // naming itself. EXPECT_DEATH runs the block in a child process, so all setup it needs happens
  // inside the block.
  EXPECT_DEATH (
    {
      start_diagnostics ();
      prepare_option_obstack ();
      parsed_option p;
      generate_option (row ("-mstrict-align"), nullptr, 1, c_mask, &p);
      target_handle_option (&global_option_settings,
                            &explicit_option_settings, &p, c_mask, 4, 0,
                            nullptr, global_diagnostics, nullptr);
    },
    "in target_handle_option, at opts:364");
}

// The fixture's fresh settings have no target flags, no unwind tables, -fshort-enums at 2 and no
// explicit sanitizer flags.
TEST_F (CommonHandler, InitialSettings)
{
  EXPECT_EQ (global_option_settings.target_flags, 0);
  EXPECT_EQ (field ("-funwind-tables"), 0);
  EXPECT_EQ (field ("-fshort-enums"), 2);
  EXPECT_EQ (explicit_option_settings.sanitize_flags, 0u);
}

// diagnostic_option_text builds the option text shown with a report or returns null, and the
// caller frees the result.
TEST_F (CommonHandler, OptionTextOfAReport)
{
  const struct
  {
    const char *option;
    int raised, final_kind;
    bool werror;
    const char *expected;
  } cases[] = {
    { nullptr, 6, 6, true, "-Werror" },
    { nullptr, 6, 6, false, nullptr },
    { nullptr, 4, 4, true, nullptr },
    { "-Wunused", 6, 4, false, "-Werror=unused" },
    { "-Wunused", 11, 4, false, "-Werror=unused" },
    { "-Wunused", 6, 6, false, "-Wunused" },
  };
  // Without an option, text appears in these cases only when warnings_are_errors is set, giving
  // -Werror. With -Wunused the text is -Werror=unused when the final kind differs from the raised
  // one, and -Wunused when they match.
  for (const auto &c : cases)
    {
      state ()->warnings_are_errors = c.werror;
      char *text = diagnostic_option_text (
        state (), c.option ? (int) row (c.option) : 0, c.raised,
        c.final_kind);
      if (c.expected)
        EXPECT_STREQ (text, c.expected);
      else
        EXPECT_EQ (text, nullptr);
      // free also accepts the null results.
      free (text);
    }
}

// Applies every common option of the classes in REQUIRED, generated with
// VALUE and, for options with an argument, ARGUMENT; the child's result.
child_result
sweep (uint32_t required, uint32_t mask, const char *argument, int64_t value)
{
  // Running in a child keeps a crash or abort in any handler from ending the test binary. The exit
  // status and error text come back in the result.
  return run_in_child ([=] {
    // All setup is done inside the lambda, so the child does not depend on what the parent set.
    start_diagnostics (option_index_count);
    prepare_option_obstack ();
    init_options_struct (&global_option_settings, &explicit_option_settings);
    option_handler_set set = {};
    set.entry_count = 1;
    // Only the common handler is installed, so every option is handled by it alone.
    set.entries[0] = { common_handle_option, option_class_common };
    for (size_t i = 0; i < option_row_count; i++)
      {
        const option_descriptor *r = &option_table[i];
        // Rows are skipped when they lack any required class bit, when they are aliases (any
        // alias_target other than option_index_count), or when they are one of the three options
        // named below.
        if ((r->flags & required) != required
            || r->alias_target != option_index_count
            // Decoding always replaces it by the options it stands for.
            || i == OPT_fdiagnostics_plain_output
            // These end the run at the first error by design.
            || i == OPT_fmax_errors_ || i == OPT_Wfatal_errors)
          continue;
        parsed_option p;
        // Only rows that take a joined or separate argument get the shared argument text; flag
        // options are generated without one.
        bool takes_argument
          = r->flags & (option_takes_joined | option_takes_separate);
        generate_option (i, takes_argument ? argument : nullptr, value, mask,
                         &p);
        // Records are handled in table order on the same settings, so each option sees what
        // earlier ones left.
        run_option_handlers (&global_option_settings,
                             &explicit_option_settings, &p, mask, 0, 0, &set,
                             false, global_diagnostics);
      }
  });
}

// Every option a driver run can hand to the handler is one it knows.
TEST (CommonHandlerSweep, EveryDriverOptionIsHandled)
{
  // Options are generated under the driver mask with argument '2' and value 2. A zero exit means
  // no handler failed; otherwise the child's error text is printed.
  child_result result = sweep (option_class_driver | option_class_common,
                               option_class_driver, "2", 2);
  EXPECT_TRUE (result.exited_with (0)) << result.err;
}

// Every common option, in both forms, reaches fields that exist.
TEST (CommonHandlerSweep, EveryCommonOptionIsHandled)
{
  uint32_t mask = option_language_mask | option_class_common;
  // Every common option is applied once with value 0 and once with value 1, each pass in its own
  // child.
  for (int64_t value : { 0, 1 })
    {
      child_result result = sweep (option_class_common, mask, "1", value);
      EXPECT_TRUE (result.exited_with (0))
        << result.err.substr (result.err.size () > 2000
                                ? result.err.size () - 2000
                                : 0);
    }
}

} // namespace
