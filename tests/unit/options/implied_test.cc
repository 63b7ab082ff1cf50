// Implied options: chains through the handlers, value rules, respect for
// what the user set explicitly, the per-language tables, and the copies of
// warning settings kept by the preprocessor.
#include "options/options.h"
#include "apply-fixture.h"
#include "libvesk/preprocessor-settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Derives from OptionsTest, whose apply, decode, field, twin, state, handlers and c_mask the tests
// below rely on; apply_c adds the per-language step that plain apply leaves out.
class Implied : public OptionsTest
{
protected:
  // Applies a C trigger as a C front end would: the option itself, then
  // the C table for it.
  void apply_c (std::vector<std::string> words)
  {
    // The generic application runs first, then the same words are decoded again, only to get the
    // row index, argument and value that implied_options_c takes as its trigger.
    apply (words, c_mask);
    parsed_option p = decode (words, c_mask);
    implied_options_c (&global_option_settings, &explicit_option_settings,
                       p.option_index, p.argument, p.value, c_mask, 0, 0,
                       &handlers, state ());
  }
};

// -Wextra sets -Wuninitialized itself and -Wmaybe-uninitialized only through it, yet leaves
// -Wunused-parameter at 0 until -Wunused is applied as well.
TEST_F (Implied, ExtraThenUnused)
{
  apply ({ "-Wextra" }, c_mask);
  EXPECT_EQ (field ("-Wuninitialized"), 1);
  // Chained through -Wuninitialized.
  EXPECT_EQ (field ("-Wmaybe-uninitialized"), 1);
  EXPECT_EQ (field ("-Wunused-parameter"), 0);
  // Fields reached only by implication keep twin at 0, both before and after -Wunused.
  EXPECT_EQ (twin ("-Wunused-parameter"), 0);
  apply ({ "-Wunused" }, c_mask);
  EXPECT_EQ (field ("-Wunused-parameter"), 1);
  EXPECT_EQ (field ("-Wunused-variable"), 1);
  EXPECT_EQ (twin ("-Wunused-variable"), 0);
}

// The -Wno- form comes first, so the field counts as set by the user; neither later trigger may
// overwrite it, while -Wunused-function, which the user never named, still becomes 1.
TEST_F (Implied, ExplicitSettingWins)
{
  apply ({ "-Wno-unused-parameter" }, c_mask);
  apply ({ "-Wextra" }, c_mask);
  apply ({ "-Wunused" }, c_mask);
  EXPECT_EQ (field ("-Wunused-parameter"), 0);
  EXPECT_EQ (field ("-Wunused-function"), 1);
}

// One -Wshadow sets both narrower -Wshadow= levels.
TEST_F (Implied, ShadowChain)
{
  apply ({ "-Wshadow" }, c_mask);
  EXPECT_EQ (field ("-Wshadow=local"), 1);
  EXPECT_EQ (field ("-Wshadow=compatible-local"), 1);
}

// The explicit -Wformat=2 survives the C table for -Wall, while rows the user never set take the
// table's values: 2 for -Wmain and 3 for -Wstrict-aliasing=.
TEST_F (Implied, CWallKeepsAnExplicitFormatLevel)
{
  apply ({ "-Wformat=2" }, c_mask);
  apply_c ({ "-Wall" });
  EXPECT_EQ (field ("-Wformat="), 2);
  EXPECT_EQ (field ("-Wmain"), 2);
  EXPECT_EQ (field ("-Wstrict-aliasing="), 3);
  EXPECT_EQ (field ("-Wmisleading-indentation"), 1);
  EXPECT_EQ (field ("-Wunused-variable"), 1);
}

// The value rules follow the level: at 2 both checks are on; going down to 1 turns
// -Wformat-security back off but keeps -Wformat-zero-length, so the rules are applied again on
// each change.
TEST_F (Implied, FormatLevelRules)
{
  apply_c ({ "-Wformat=2" });
  EXPECT_EQ (field ("-Wformat-security"), 1);
  EXPECT_EQ (field ("-Wformat-zero-length"), 1);
  apply_c ({ "-Wformat=1" });
  EXPECT_EQ (field ("-Wformat-security"), 0);
  EXPECT_EQ (field ("-Wformat-zero-length"), 1);
}

// -Wno-all undoes every row -Wall set, and the leveled rows go to 0, not back to the level they
// had before.
TEST_F (Implied, NoAllTurnsEverythingOff)
{
  apply_c ({ "-Wall" });
  apply_c ({ "-Wno-all" });
  for (const char *text : { "-Waddress", "-Wmain", "-Wformat=",
                            "-Wstrict-aliasing=", "-Wunused" })
    EXPECT_EQ (field (text), 0) << text;
}

// The Objective-C table is called with -Wall as trigger and value 1; unlike C it leaves
// -Wmisleading-indentation at 0 but still sets -Waddress, and the Go table returns true for the
// same trigger.
TEST_F (Implied, ObjectiveCVariants)
{
  implied_options_objc (&global_option_settings, &explicit_option_settings,
                        row ("-Wall"), nullptr, 1, c_mask, 0, 0, &handlers,
                        state ());
  EXPECT_EQ (field ("-Wmisleading-indentation"), 0);
  EXPECT_EQ (field ("-Waddress"), 1);
  EXPECT_TRUE (implied_options_go (&global_option_settings,
                                   &explicit_option_settings, row ("-Wall"),
                                   nullptr, 1, c_mask, 0, 0, &handlers,
                                   state ()));
}

TEST (PreprocessorWarnings, CopiedBothWays)
{
  // A settings record of its own, copied from option_settings_image, since this test has no
  // fixture.
  option_settings *settings = new option_settings (option_settings_image);
  preprocessor_settings pp;
  // The field holds 5, but the preprocessor copy reads 1 after the copy.
  set_option_field (settings, row ("-Wc++11-compat"), 5);
  copy_option_to_preprocessor (settings, row ("-Wc++11-compat"), &pp);
  EXPECT_EQ (pp.compat_cxx11_warnings, 1);
  set_option_field (settings, row ("-Wnormalized="), 3);
  copy_option_to_preprocessor (settings, row ("-Wnormalized="), &pp);
  EXPECT_EQ (pp.normalization_check, 3);

  preprocessor_settings before = pp;
  // -Wall has no preprocessor copy, so the memcmp over the whole struct must find every byte
  // unchanged.
  copy_option_to_preprocessor (settings, row ("-Wall"), &pp);
  EXPECT_EQ (memcmp (&before, &pp, sizeof pp), 0);

  pp.warn_undefined_in_if = true;
  pp.compat_c90_warnings = -1;
  // The reverse copy writes pp's values back: true becomes 1, -1 stays -1, and -Wc++11-compat
  // drops from 5 to the 1 held in pp.
  copy_preprocessor_warnings_to_options (settings, &pp);
  EXPECT_EQ (option_field_value (settings, row ("-Wundef")), 1);
  EXPECT_EQ (option_field_value (settings, row ("-Wc90-c99-compat")), -1);
  EXPECT_EQ (option_field_value (settings, row ("-Wc++11-compat")), 1);
  delete settings;
}

} // namespace

namespace {

// Every implied option of every language table can be applied.
TEST (ImpliedSweep, EveryLanguageTable)
{
  // The sweep runs through run_in_child and passes only on exit status 0, so a crash in any table
  // shows up as a failed exit with its error output.
  child_result result = run_in_child ([] {
    // Diagnostics, obstack and option records are set up inside the child, since this test uses no
    // fixture.
    start_diagnostics (option_index_count);
    prepare_option_obstack ();
    init_options_struct (&global_option_settings, &explicit_option_settings);
    // A handler set with a single entry, the common handler for the common class.
    option_handler_set set = {};
    set.entry_count = 1;
    set.entries[0] = { common_handle_option, option_class_common };
    implied_options_fn *const languages[]
      = { implied_options_ada,     implied_options_adascil,
          implied_options_adawhy,  implied_options_c,
          implied_options_cxx,     implied_options_d,
          implied_options_fortran, implied_options_go,
          implied_options_lto,     implied_options_welddump,
          implied_options_modula2, implied_options_objc,
          implied_options_objcxx,  implied_options_rust };
    // One mask joining every language bit with the common class serves all fourteen tables.
    uint32_t mask = option_language_mask | option_class_common;
    // Every table runs with values 1, 2 and then 0 against each row as trigger, including rows a
    // table has no entry for; 14 × 3 × option_row_count calls in all.
    for (implied_options_fn *language : languages)
      for (int64_t value : { 1, 2, 0 })
        for (size_t trigger = 0; trigger < option_row_count; trigger++)
          language (&global_option_settings, &explicit_option_settings,
                    trigger, nullptr, value, mask, 0, 0, &set,
                    global_diagnostics);
  });
  EXPECT_TRUE (result.exited_with (0)) << result.err;
}

} // namespace
