// Defaults by optimisation level and the finishing rules: a table of level
// options with the settings they leave, the target's rows, and the
// finishing rules' settings and reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../diagnostics/diagnostics-fixture.h"
#include "options/level-defaults.h"
#include "options/options.h"

namespace {

// A handler set with no entries, so the level defaults run with no handler to call.
const option_handler_set no_handlers = { nullptr, nullptr, nullptr, 0, {} };

// s is the record under test; t marks fields the user set, and a non-zero field there keeps the
// default rules away from that field in s, as ExtraSettingsRespectTheUser shows.
class LevelDefaults : public DiagnosticsTest
{
protected:
  option_settings s = option_settings_image;
  option_settings t = {};

  // The obstack is prepared once for the whole suite, not once per test.
  static void SetUpTestSuite () { prepare_option_obstack (); }

  // Applies the level defaults of ARGS (pairs of option and argument).
  void apply (std::vector<std::pair<size_t, const char *>> args)
  {
    // Slot 0 holds the program name, as a decoded command line does; each pair follows it with
    // value 1.
    std::vector<parsed_option> options (1);
    options[0].option_index = option_index_program_name;
    for (auto &a : args)
      {
        parsed_option o = {};
        o.option_index = a.first;
        o.argument = a.second;
        o.value = 1;
        options.push_back (o);
      }
    apply_level_defaults (&s, &t, options.data (), options.size (), 0,
                          option_class_common, &no_handlers, state ());
  }

  int64_t value (size_t index) { return option_field_value (&s, index); }
};

TEST_F (LevelDefaults, LevelsAndTheirSettings)
{
  struct row
  {
    std::vector<std::pair<size_t, const char *>> args;
    size_t option;
    int64_t expected;
  };
  // Taken from the image, since -O0 must leave this choice where it started.
  const int64_t cost_model_start = option_settings_image.flag_vect_cost_model;
  const row rows[] = {
    // -O0 turns plain flags off; enum choices and parameters keep theirs,
    // and the fast-only row gets the opposite of its value.
    { { { OPT_O, "0" } }, OPT_fcombine_stack_adjustments, 0 },
    { { { OPT_O, "0" } }, OPT_fgcse, 0 },
    { { { OPT_O, "0" } }, OPT_fvect_cost_model_, cost_model_start },
    { { { OPT_O, "0" } }, OPT__param_max_inline_insns_auto_,
      option_settings_image.param_max_inline_insns_auto },
    { { { OPT_O, "0" } }, OPT_fsemantic_interposition, 1 },
    { { { OPT_O, "" } }, OPT_ftree_ccp, 1 },
    { { { OPT_O, "" } }, OPT_fdse, 1 },
    { { { OPT_O, "" } }, OPT_fgcse, 0 },
    { { { OPT_Og, nullptr } }, OPT_fdse, 0 },
    { { { OPT_Og, nullptr } }, OPT_ftree_ccp, 1 },
    { { { OPT_O, "2" } }, OPT_fgcse, 1 },
    { { { OPT_O, "2" } }, OPT_falign_functions, 1 },
    { { { OPT_O, "2" } }, OPT_fpeel_loops, 0 },
    { { { OPT_O, "2" } }, OPT_fvect_cost_model_, -3 },
    // -Os and -Oz: level 2 without the speed-only rows.
    { { { OPT_Os, nullptr } }, OPT_falign_functions, 0 },
    { { { OPT_Os, nullptr } }, OPT_fgcse, 1 },
    { { { OPT_Oz, nullptr } }, OPT_ftree_loop_vectorize, 0 },
    // The level 3 row for the cost model comes after the level 2 one.
    { { { OPT_O, "3" } }, OPT_fvect_cost_model_, -1 },
    { { { OPT_O, "3" } }, OPT_fpeel_loops, 1 },
    { { { OPT_O, "3" } }, OPT__param_max_inline_insns_auto_, 30 },
    { { { OPT_Ofast, nullptr } }, OPT_ffast_math, 1 },
    { { { OPT_Ofast, nullptr } }, OPT_fsemantic_interposition, 0 },
    // The last level option wins.
    { { { OPT_O, "3" }, { OPT_O, "1" } }, OPT_fpeel_loops, 0 },
  };
  for (const row &r : rows)
    {
      // Both records are reset on each row, so no row sees what an earlier one left.
      s = option_settings_image;
      t = {};
      apply (r.args);
      // On failure this names the checked option and the first level option with its argument.
      EXPECT_EQ (value (r.option), r.expected)
        << option_table[r.option].text () << " after " << r.args.size ()
        << " options, first " << option_table[r.args[0].first].text ()
        << (r.args[0].second ? r.args[0].second : "");
    }
  // No row may produce any diagnostic.
  EXPECT_EQ (output (), "");
}

TEST_F (LevelDefaults, LevelFields)
{
  struct row { size_t option; const char *argument; int level, size, fast, debug; };
  // An empty -O argument means level 1 and 256 is capped at 255; -Ofast is level 3 with fast set,
  // -Og level 1 with debug set, and -Os and -Oz are level 2 with size 1 and 2.
  const row rows[] = {
    { OPT_O, "", 1, 0, 0, 0 },   { OPT_O, "256", 255, 0, 0, 0 },
    { OPT_Ofast, nullptr, 3, 0, 1, 0 }, { OPT_Og, nullptr, 1, 0, 0, 1 },
    { OPT_Os, nullptr, 2, 1, 0, 0 }, { OPT_Oz, nullptr, 2, 2, 0, 0 },
  };
  for (const row &r : rows)
    {
      s = option_settings_image;
      apply ({ { r.option, r.argument } });
      EXPECT_EQ (s.opt_level, r.level) << option_table[r.option].text ();
      EXPECT_EQ (s.opt_size, r.size);
      EXPECT_EQ (s.opt_fast, r.fast);
      EXPECT_EQ (s.opt_debug, r.debug);
    }
}

TEST_F (LevelDefaults, BadLevelKeepsThePreviousOne)
{
  // Given an unusable argument, -Ox reports the error and opt_level stays at 2 from the -O2 before
  // it.
  apply ({ { OPT_O, "2" }, { OPT_O, "x" } });
  EXPECT_EQ (s.opt_level, 2);
  EXPECT_EQ (output (), "tav: error: argument to '-O' should be a non-negative "
                        "integer, 'g', 's', 'z' or 'fast'\n");
}

TEST_F (LevelDefaults, ExtraSettingsRespectTheUser)
{
  apply ({ { OPT_O, "2" }, { OPT_fopenacc, nullptr } });
  EXPECT_EQ (s.flag_ipa_pta, 1);
  EXPECT_EQ (s.param_max_fields_for_field_sensitive, 100);
  s = option_settings_image;
  // Once t marks both fields as set by the user, the same options leave them at their image
  // values.
  t.param_max_fields_for_field_sensitive = 1;
  t.flag_ipa_pta = 1;
  apply ({ { OPT_O, "2" }, { OPT_fopenacc, nullptr } });
  EXPECT_EQ (s.flag_ipa_pta, 0);
  EXPECT_EQ (s.param_max_fields_for_field_sensitive,
             option_settings_image.param_max_fields_for_field_sensitive);
  s = option_settings_image;
  t = {};
  // -Og and then -Os apply to the same record without a reset; each check reads a parameter that
  // the level just applied sets.
  apply ({ { OPT_Og, nullptr } });
  EXPECT_EQ (s.param_max_combine_insns, 2);
  apply ({ { OPT_Os, nullptr } });
  EXPECT_EQ (s.param_min_crossjump_insns, 1);
}

TEST_F (LevelDefaults, TargetRowsAfterTheCommonOnes)
{
  // The hook record hands the target's rows to the level defaults, which
  // run them after the common ones.
  apply ({ { OPT_O, "1" } });
  EXPECT_EQ (s.flag_omit_frame_pointer, 0);
  EXPECT_EQ (s.flag_unwind_tables, 1);
  EXPECT_EQ (s.flag_asynchronous_unwind_tables, 1);
  EXPECT_EQ (s.flag_section_anchors, 1);
  EXPECT_EQ (s.flag_sched_pressure, 1);
  EXPECT_EQ (s.flag_ree, 0);
  EXPECT_EQ (s.param_stack_clash_protection_guard_size, 16);
  // At level 0 the target's level-1 flags are turned off, its choices kept.
  s = option_settings_image;
  // Level 0 turns the target's level-1 flag off but keeps its choice row and leaves unwind tables
  // on.
  apply ({ { OPT_O, "0" } });
  EXPECT_EQ (s.flag_section_anchors, 0);
  EXPECT_EQ (s.target_early_ra, option_settings_image.target_early_ra);
  EXPECT_EQ (s.flag_unwind_tables, 1);
}

TEST (LevelDefaultsDeathTest, InconsistentArguments)
{
  struct row { int level_class, level; bool size, fast, debug; const char *where; };
  // Each row gives maybe_default_option a level class and flags it refuses; the expected text is
  // the location of the internal error.
  const row rows[] = {
    { 12, 1, false, false, false, "opts:525" },
    { 3, 1, true, false, false, "opts:471" },
    { 3, 2, false, true, false, "opts:473" },
    { 3, 2, false, false, true, "opts:475" },
  };
  for (const row &r : rows)
    {
      auto run = [&r] {
        // Diagnostics are started inside the lambda because EXPECT_DEATH runs it in a child
        // process.
        start_diagnostics ();
        option_settings s = option_settings_image, t = {};
        const level_default_row bad = { r.level_class, OPT_fgcse, nullptr, 1 };
        maybe_default_option (&s, &t, &bad, r.level, r.size, r.fast, r.debug,
                              option_class_common, &no_handlers, 0,
                              global_diagnostics);
      };
      EXPECT_DEATH (run (), r.where);
    }
}

class FinishOptions : public LevelDefaults
{
protected:
  // Runs the finishing rules on s, with t as the record of fields the user set.
  void finish () { finish_option_settings (&s, &t, 0); }
};

TEST_F (FinishOptions, HardenedDefaults)
{
  // With nothing set by the user, -fhardened raises pie and pic to 2, stack protection to 3 and
  // auto-variable initialisation to 2, and records that the stack protector came from it.
  s.flag_hardened = 1;
  finish ();
  EXPECT_EQ (s.flag_pie, 2);
  EXPECT_EQ (s.flag_pic, 2);
  EXPECT_EQ (s.flag_stack_protect, 3);
  EXPECT_TRUE (stack_protector_from_hardened);
  EXPECT_EQ (s.flag_trivial_auto_var_init, 2);
  EXPECT_EQ (output (), "");
}

TEST_F (FinishOptions, HardenedAfterTheUsersChoices)
{
  // The warnings name their option: the state must know the options.
  restart (option_index_count);
  s.flag_hardened = 1;
  // Both fields are marked in t as well, so -fhardened keeps the user's values and warns once for
  // each.
  s.flag_stack_protect = t.flag_stack_protect = 1;
  s.flag_trivial_auto_var_init = t.flag_trivial_auto_var_init = 1;
  finish ();
  EXPECT_EQ (s.flag_stack_protect, 1);
  EXPECT_EQ (s.flag_trivial_auto_var_init, 1);
  EXPECT_EQ (output (),
             "tav: warning: '-ftrivial-auto-var-init=zero' is not enabled by "
             "'-fhardened' because it was specified on the command line\n"
             "tav: warning: '-fstack-protector-strong' is not enabled by "
             "'-fhardened' because it was specified on the command line\n");
}

TEST_F (FinishOptions, PicAndPie)
{
  struct row { int pie, pic, pie_after, pic_after, shared; };
  // -1 counts as unset; shared_library_code ends up 1 only when pic is on and pie is off, and pie
  // 1 forces pic to 1 while pie 2 raises pic 1 to 2.
  const row rows[] = {
    { -1, -1, 0, 0, 0 }, { -1, 1, 0, 1, 1 }, { -1, 0, 0, 0, 0 },
    { 0, -1, 0, 0, 0 },  { 0, 2, 0, 2, 1 },  { 1, -1, 1, 1, 0 },
    { 2, 1, 2, 2, 0 },
  };
  for (const row &r : rows)
    {
      s = option_settings_image;
      s.flag_pie = r.pie;
      s.flag_pic = r.pic;
      finish ();
      EXPECT_EQ (s.flag_pie, r.pie_after) << r.pie << " " << r.pic;
      EXPECT_EQ (s.flag_pic, r.pic_after) << r.pie << " " << r.pic;
      EXPECT_EQ (s.shared_library_code, r.shared) << r.pie << " " << r.pic;
      // Only once per record.
      s.flag_pie = 7;
      finish ();
      EXPECT_EQ (s.flag_pie, 7);
    }
}

TEST_F (FinishOptions, LivePatching)
{
  // Level 2 live patching reports the explicit -fipa-icf as an error but leaves it on, while
  // -fipa-ra, which the user never set, is quietly turned off.
  s.flag_live_patching = 2;
  s.flag_ipa_icf = t.flag_ipa_icf = 1;
  s.flag_ipa_cp = 1;
  s.flag_ipa_ra = 1;
  finish ();
  EXPECT_EQ (s.flag_ipa_icf, 1);
  EXPECT_EQ (s.flag_ipa_ra, 0);
  EXPECT_EQ (s.flag_ipa_cp, 1);
  EXPECT_EQ (output (), "tav: error: '-fipa-icf' is incompatible with "
                        "'-flive-patching=inline-only-static|inline-clone'\n");
  s = option_settings_image;
  t = {};
  // At level 1 both explicit options are reported, each message naming the live-patching levels it
  // conflicts with.
  s.flag_live_patching = 1;
  s.flag_ipa_cp = t.flag_ipa_cp = 1;
  s.flag_ipa_modref = t.flag_ipa_modref = 1;
  finish ();
  EXPECT_EQ (output (),
             "tav: error: '-fipa-cp' is incompatible with "
             "'-flive-patching=inline-only-static'\n"
             "tav: error: '-fipa-modref' is incompatible with "
             "'-flive-patching=inline-only-static|inline-clone'\n");
}

TEST_F (FinishOptions, Sanitizers)
{
  // With this mask, finish reports one error and also turns loop optimisations off,
  // use-after-scope on and stack reuse off.
  s.sanitize_flags = 0x8 | 0x3;
  finish ();
  EXPECT_EQ (output (), "tav: error: '-fsanitize=thread' is incompatible with "
                        "'-fsanitize=address'\n");
  EXPECT_EQ (s.flag_aggressive_loop_optimizations, 0);
  EXPECT_EQ (s.flag_sanitize_address_use_after_scope, 1);
  EXPECT_EQ (s.flag_stack_reuse, 0);
  s = option_settings_image;
  // This mask alone gives the error that it must be combined with an address sanitizer.
  s.sanitize_flags = 0x4000000;
  finish ();
  EXPECT_EQ (output (), "tav: error: '-fsanitize=pointer-compare' must be "
                        "combined with '-fsanitize=address' or "
                        "'-fsanitize=kernel-address'\n");
}

TEST_F (FinishOptions, DebugToggleAndVariableTracking)
{
  // At debug level 0 the toggle turns debug info on at level 2 with DWARF2 and clears itself.
  s.debug_opt_toggle = 1;
  finish ();
  EXPECT_EQ (s.debug_level, 2);
  EXPECT_EQ (s.debug_format_set, (uint32_t) DEBUG_FORMAT_DWARF2);
  EXPECT_EQ (s.debug_opt_toggle, 0);

  s = option_settings_image;
  // At level 2 the toggle turns debug info off, and variable tracking goes off with it, without
  // any message.
  s.debug_opt_toggle = 1;
  s.debug_level = 2;
  s.flag_var_tracking = 1;
  finish ();
  EXPECT_EQ (s.debug_level, 0);
  EXPECT_EQ (s.flag_var_tracking, 0);
  EXPECT_EQ (s.flag_var_tracking_assignments, 0);
  EXPECT_EQ (output (), "");

  s = option_settings_image;
  // Variable tracking the user asked for with no debug info is kept, but draws a warning.
  s.flag_var_tracking = t.flag_var_tracking = 1;
  finish ();
  EXPECT_EQ (output (), "tav: warning: variable tracking requested, but "
                        "useless unless producing debug info\n");
}

TEST_F (FinishOptions, UnitAtATimeOff)
{
  // With unit-at-a-time off, both flags are forced off and each gives an error, though only
  // section anchors was set by the user.
  s.flag_unit_at_a_time = 0;
  s.flag_section_anchors = t.flag_section_anchors = 1;
  s.flag_toplevel_reorder = 1;
  finish ();
  EXPECT_EQ (s.flag_section_anchors, 0);
  EXPECT_EQ (s.flag_toplevel_reorder, 0);
  EXPECT_EQ (output (),
             "tav: error: section anchors must be disabled when "
             "unit-at-a-time is disabled\n"
             "tav: error: toplevel reorder must be disabled when "
             "unit-at-a-time is disabled\n");
}

TEST_F (FinishOptions, DumpBaseOnce)
{
  // A dumpbase without a directory gets dumpdir put in front once; a second finish must not add it
  // again.
  s.opt_dumpbase = "a.c";
  s.opt_dumpdir = "out/";
  finish ();
  EXPECT_STREQ (s.opt_dumpbase, "out/a.c");
  finish ();
  EXPECT_STREQ (s.opt_dumpbase, "out/a.c");
  s = option_settings_image;
  // A dumpbase that already has a directory stays as it is.
  s.opt_dumpbase = "dir/a.c";
  s.opt_dumpdir = "out/";
  finish ();
  EXPECT_STREQ (s.opt_dumpbase, "dir/a.c");
}

TEST_F (FinishOptions, SettingsWithoutReports)
{
  struct row
  {
    const char *name;
    void (*before) (option_settings *s, option_settings *t);
    bool (*after) (const option_settings *s);
  };
  // Captureless lambdas convert to the function pointers in row; before prepares s and t, after
  // checks the finished record.
  const row rows[] = {
    { "conserve-stack sets the frame parameters",
      [] (option_settings *s, option_settings *) { s->flag_conserve_stack = 1; },
      [] (const option_settings *s) {
        // With conserve-stack, the large-stack-frame parameter becomes 100 and its growth 40,
        // unless t marks the parameter as set by the user.
        return s->param_large_stack_frame == 100
               && s->param_large_stack_frame_growth == 40; } },
    { "an explicit parameter stays",
      [] (option_settings *s, option_settings *t) {
        s->flag_conserve_stack = 1;
        s->param_large_stack_frame = t->param_large_stack_frame = 7; },
      [] (const option_settings *s) {
        return s->param_large_stack_frame == 7; } },
    { "level 3 grows completely unrolled loops",
      [] (option_settings *s, option_settings *) { s->opt_level = 3; },
      [] (const option_settings *s) {
        return s->flag_unroll_completely_grow_size == 1; } },
    { "level 2 does not",
      [] (option_settings *s, option_settings *) { s->opt_level = 2; },
      [] (const option_settings *s) {
        return s->flag_unroll_completely_grow_size == 0; } },
    { "limited range, then Fortran rules",
      [] (option_settings *s, option_settings *) {
        s->flag_cx_limited_range = 1;
        s->flag_cx_fortran_rules = 1; },
      [] (const option_settings *s) { return s->complex_method == 1; } },
    { "limited range alone",
      [] (option_settings *s, option_settings *) { s->flag_cx_limited_range = 1; },
      [] (const option_settings *s) { return s->complex_method == 0; } },
    { "explicit vectorisation at level 2 takes the cheap model",
      [] (option_settings *s, option_settings *t) {
        s->opt_level = 2;
        s->flag_tree_vectorize = t->flag_tree_vectorize = 1; },
      [] (const option_settings *s) { return s->flag_vect_cost_model == -2; } },
    { "level 0 turns off -Winline and sets the inline variable",
      [] (option_settings *s, option_settings *) { s->warn_inline = 1; },
      [] (const option_settings *s) {
        return s->warn_inline == 0 && s->flag_inline == 1
               && s->flag_unreachable_traps == 1; } },
    { "syntax only drops the debug formats and profiling",
      [] (option_settings *s, option_settings *) {
        s->flag_syntax_only = 1;
        s->debug_format_set = DEBUG_FORMAT_DWARF2;
        s->opt_p = 1; },
      [] (const option_settings *s) {
        return s->debug_format_set == 0 && s->opt_p == 0; } },
    { "a self test is syntax only",
      [] (option_settings *s, option_settings *) { s->flag_self_test = "dir"; },
      [] (const option_settings *s) { return s->flag_syntax_only == 1; } },
    { "link-time optimisation wants output and drops the whole program",
      [] (option_settings *s, option_settings *) {
        s->flag_lto_value = "";
        s->flag_whole_program = 1; },
      [] (const option_settings *s) {
        return s->lto_output_wanted == 1 && s->flag_whole_program == 0; } },
    { "split dwarf asks for pubnames",
      [] (option_settings *s, option_settings *) { s->debug_opt_split_dwarf = 1; },
      [] (const option_settings *s) {
        return s->debug_generate_pub_sections == 2; } },
  };
  for (const row &r : rows)
    {
      s = option_settings_image;
      t = {};
      r.before (&s, &t);
      finish ();
      EXPECT_TRUE (r.after (&s)) << r.name;
    }
  // None of these rows may produce a diagnostic.
  EXPECT_EQ (output (), "");
}

TEST_F (FinishOptions, SettingsWithReports)
{
  struct row
  {
    void (*before) (option_settings *s, option_settings *t);
    const char *report;
  };
  // Each row sets up one conflict, and its report must be the whole output, word for word.
  const row rows[] = {
    { [] (option_settings *s, option_settings *) { s->flag_split_stack = 1; },
      "tav: error: '-fsplit-stack' is not supported by this compiler "
      "configuration\n" },
    { [] (option_settings *s, option_settings *) {
        s->flag_lto_value = "";
        s->debug_opt_split_dwarf = 1; },
      "tav: note: '-gsplit-dwarf' is not supported with LTO, disabling\n" },
    { [] (option_settings *s, option_settings *t) {
        s->flag_lto_value = "";
        t->flag_use_linker_plugin = 1;
        t->flag_fat_lto_objects = 1; },
      "tav: error: '-fno-fat-lto-objects' are supported only with linker "
      "plugin\n" },
    { [] (option_settings *s, option_settings *) {
        s->flag_lto_value = "";
        s->flag_live_patching = 1; },
      "tav: sorry, unimplemented: live patching (with 'inline-only-static') "
      "is not supported with LTO\n" },
    { [] (option_settings *s, option_settings *) {
        s->flag_zil_tm = 1;
        s->flag_non_call_exceptions = 1; },
      "tav: sorry, unimplemented: transactional memory is not supported with "
      "non-call exceptions\n" },
    { [] (option_settings *s, option_settings *) {
        s->warn_strict_flex_arrays = 1; },
      "tav: warning: '-Wstrict-flex-arrays' is ignored when "
      "'-fstrict-flex-arrays' is not present\n" },
    { [] (option_settings *s, option_settings *t) {
        s->flag_sanitize_address_use_after_scope = 1;
        s->flag_stack_reuse = t->flag_stack_reuse = 1; },
      "tav: error: '-fsanitize-address-use-after-scope' requires "
      "'-fstack-reuse=none' option\n" },
  };
  for (const row &r : rows)
    {
      s = option_settings_image;
      t = {};
      r.before (&s, &t);
      finish ();
      // output() returns just this row's report; every row must match its text exactly.
      EXPECT_EQ (output (), r.report);
    }
}

TEST_F (FinishOptions, FastMath)
{
  EXPECT_FALSE (fast_math_in_effect (&s));
  // Even with trapping, signed zeros and errno off and the unsafe and finite flags on, fast math
  // is not in effect until excess precision is 1.
  s.flag_trapping_math = s.flag_signed_zeros = s.flag_math_errno = 0;
  s.flag_unsafe_math_optimizations = s.flag_finite_math_only = 1;
  EXPECT_FALSE (fast_math_in_effect (&s));
  s.flag_excess_precision = 1;
  EXPECT_TRUE (fast_math_in_effect (&s));
  // The saved record is filled by position; these five values count as fast math, and setting
  // flag_math_errno makes them not.
  saved_math_settings saved = { 0, 1, 1, 0, 0 };
  EXPECT_TRUE (fast_math_in_effect_saved (&saved));
  saved.flag_math_errno = 1;
  EXPECT_FALSE (fast_math_in_effect_saved (&saved));
}

}  // namespace
