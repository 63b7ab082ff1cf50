// The report road: filtering and counting, per-option classification,
// report groups, the suffixes, and the endings of the run with their texts
// and exit statuses.
#include "diagnostics-fixture.h"

#include "locations/input.h"
#include "locations/ranged-location.h"
#include "tav-config.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The closing notice of an internal error under the default settings. Setting report_bug drops the
// -freport-bug hint, as a later test expects.
const std::string bug_notice
  = "Please submit a full bug report, with preprocessed source (by using "
    "-freport-bug).\nSee " TAV_BUGURL " for instructions.\n";

// Records the group calls it receives and otherwise writes plain text.
class recording_sink : public plain_text_sink
{
public:
  explicit recording_sink (diagnostics_state *state) : plain_text_sink (state)
  {
  }
  // The two counters show how many groups actually reached the sink, as opposed to how many were
  // opened by callers.
  void group_opened () override { opened++; }
  void group_closed () override { closed++; }
  int opened = 0;
  int closed = 0;
};

using ReportRoad = DiagnosticsTest;

// Location 0 makes "tav:" the line's prefix. Each report kind is counted in its own slot, and a
// sorry counts as neither an error nor a warning.
TEST_F (ReportRoad, ReportAtLocationZeroNamesTheProgram)
{
  error_at_loc (0, "%s has %d problems", "input", 3);
  warning_here (0, "careful");
  inform_at_loc (0, "by the way");
  unimplemented_here ("not yet");
  EXPECT_EQ (output (), "tav: error: input has 3 problems\n"
                        "tav: warning: careful\n"
                        "tav: note: by the way\n"
                        "tav: sorry, unimplemented: not yet\n");
  EXPECT_EQ (state ()->counts[REPORT_ERROR], 1);
  EXPECT_EQ (state ()->counts[REPORT_WARNING], 1);
  EXPECT_EQ (state ()->counts[REPORT_NOTE], 1);
  EXPECT_EQ (state ()->counts[REPORT_SORRY], 1);
}

// A warning shown as an error under -Werror is counted only as REPORT_WERROR. errors_were_reported
// stays false even though an error line was written.
TEST_F (ReportRoad, WerrorCountsWarningAsTurnedIntoError)
{
  state ()->warnings_are_errors = true;
  EXPECT_TRUE (warning_at_loc (0, 0, "shadowed"));
  EXPECT_EQ (output (), "tav: error: shadowed\n");
  EXPECT_EQ (state ()->counts[REPORT_WERROR], 1);
  EXPECT_EQ (state ()->counts[REPORT_ERROR], 0);
  EXPECT_EQ (state ()->counts[REPORT_WARNING], 0);
  EXPECT_FALSE (errors_were_reported ());
}

// Inhibition comes before any promotion or counting: nothing is printed, every count stays 0, and
// both calls return false.
TEST_F (ReportRoad, InhibitedWarningIsDroppedBeforeCounting)
{
  state ()->warnings_are_errors = true;
  state ()->inhibit_warnings = true;
  EXPECT_FALSE (warning_at_loc (0, 0, "w"));
  EXPECT_FALSE (pedwarn_at_loc (0, 0, "p"));
  EXPECT_EQ (output (), "");
  for (int count : state ()->counts)
    EXPECT_EQ (count, 0);
}

// Three pedwarns step up the escalation: plain warning, promoted by -Werror, then an error under
// -pedantic-errors.
TEST_F (ReportRoad, PedanticWarningKinds)
{
  EXPECT_TRUE (pedwarn_at_loc (0, 0, "plain"));
  state ()->warnings_are_errors = true;
  EXPECT_TRUE (pedwarn_at_loc (0, 0, "promoted"));
  state ()->pedantic_errors = true;
  EXPECT_TRUE (pedwarn_at_loc (0, 0, "pedantic error"));
  EXPECT_EQ (output (), "tav: warning: plain\n"
                        "tav: error: promoted\n"
                        "tav: error: pedantic error\n");
  EXPECT_EQ (state ()->counts[REPORT_WARNING], 1);
  // Under -pedantic-errors the report came in as an error, so it is not a
  // warning turned into one.
  EXPECT_EQ (state ()->counts[REPORT_WERROR], 1);
  EXPECT_EQ (state ()->counts[REPORT_ERROR], 1);
}

TEST_F (ReportRoad, InhibitedNotesAreDropped)
{
  state ()->inhibit_notes = true;
  inform_at_loc (0, "hidden");
  EXPECT_EQ (output (), "");
  EXPECT_EQ (state ()->counts[REPORT_NOTE], 0);
}

// A permerror is an error unless permissive is set, then a warning. It returns true both times
// since each report is emitted.
TEST_F (ReportRoad, PermissiveErrorFollowsThePermissiveFlag)
{
  EXPECT_TRUE (permerror_at_loc (0, "strict"));
  state ()->permissive = true;
  EXPECT_TRUE (permerror_at_loc (0, "lenient"));
  EXPECT_EQ (output (), "tav: error: strict\ntav: warning: lenient\n");
  EXPECT_EQ (state ()->counts[REPORT_ERROR], 1);
  EXPECT_EQ (state ()->counts[REPORT_WARNING], 1);
}

TEST_F (ReportRoad, PermissiveWarningCarriesThePermissiveOption)
{
  // restart (n) makes options 0..n-1 classifiable; the reclassify test below refuses option 3
  // after restart (3).
  restart (4);
  state ()->permissive = true;
  state ()->permissive_option = 3;
  state ()->show_option = true;
  // The third callback supplies the option's name. It receives permissive_option, so the suffix
  // names option 3 though the call passed no option.
  install_option_callbacks (
    state (), nullptr, nullptr,
    [] (diagnostics_state *, int option, int, int) -> char * {
      return alloc_printf ("-Woption%d", option);
    },
    nullptr, 0);
  permerror_at_loc (0, "lenient");
  EXPECT_EQ (output (), "tav: warning: lenient [-Woption3]\n");
}

// The form is chosen from the full 64-bit count, while %d gets the int cast. 0x100000001 therefore
// prints as 1 yet picks "files".
TEST_F (ReportRoad, PluralFormChosenByCount)
{
  const struct
  {
    uint64_t count;
    const char *expected;
  } cases[] = {
    { 0, "tav: warning: 0 files\n" },
    { 1, "tav: warning: 1 file\n" },
    { 2, "tav: warning: 2 files\n" },
    { 0x100000001ull, "tav: warning: 1 files\n" },
  };
  for (const auto &c : cases)
    {
      warning_n_at_loc (0, 0, c.count, "%d file", "%d files", (int) c.count);
      EXPECT_EQ (output (), c.expected) << c.count;
    }
}

// reclassify_option returns the kind that was in force before: unspecified at first, then the
// ERROR it just set.
TEST_F (ReportRoad, ReclassifyOptionForTheWholeRun)
{
  restart (3);
  option_kind_table *table = &state ()->classification;
  EXPECT_EQ (reclassify_option (table, state (), 1, REPORT_ERROR, 0),
             REPORT_UNSPECIFIED);
  EXPECT_EQ (reclassify_option (table, state (), 1, REPORT_WARNING, 0),
             REPORT_ERROR);
  // Out of range: nothing changes.
  const struct
  {
    int option;
    int kind;
  } refused[] = { { -1, REPORT_ERROR }, { 3, REPORT_ERROR },
                  { 1, REPORT_LAST }, { 1, -1 } };
  for (const auto &r : refused)
    EXPECT_EQ (reclassify_option (table, state (), r.option, r.kind, 0), 0)
      << r.option << " " << r.kind;
  EXPECT_EQ (table->kinds[1], REPORT_WARNING);
}

// Without restart there are no classifiable options, so every option, even 0, is refused.
TEST_F (ReportRoad, WithoutClassifiableOptionsNothingChanges)
{
  for (int option : { 0, 1, 100 })
    EXPECT_EQ (reclassify_option (&state ()->classification, state (), option,
                                  REPORT_ERROR, 0),
               0);
}

// An ERROR classification shows the warning as an error, IGNORED drops it (the call returns
// false), and UNCHANGED leaves it a warning.
TEST_F (ReportRoad, ClassificationDecidesKind)
{
  restart (4);
  option_kind_table *table = &state ()->classification;
  reclassify_option (table, state (), 1, REPORT_ERROR, 0);
  reclassify_option (table, state (), 2, REPORT_IGNORED, 0);
  reclassify_option (table, state (), 3, REPORT_UNCHANGED, 0);
  EXPECT_TRUE (warning_at_loc (0, 1, "one"));
  EXPECT_FALSE (warning_at_loc (0, 2, "two"));
  EXPECT_TRUE (warning_at_loc (0, 3, "three"));
  EXPECT_EQ (output (), "tav: error: one\ntav: warning: three\n");
  // The error came from a warning, so it counts as turned into one.
  EXPECT_EQ (state ()->counts[REPORT_WERROR], 1);
}

TEST_F (ReportRoad, OptionEnabledCallbackDisablesReports)
{
  restart (4);
  // The enabled callback returns 0 for option 2, which drops that report before it is written.
  install_option_callbacks (
    state (),
    [] (int option, uint32_t, void *) { return option == 2 ? 0 : 1; },
    nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE (warning_at_loc (0, 1, "on"));
  EXPECT_FALSE (warning_at_loc (0, 2, "off"));
  EXPECT_EQ (output (), "tav: warning: on\n");
}

// With no outer group open, each report call opens and closes a group of its own at the sink.
TEST_F (ReportRoad, EveryEntryPointIsItsOwnGroup)
{
  auto *sink = new recording_sink (state ());
  install_report_sink (state (), sink);
  error_at_loc (0, "a");
  inform_at_loc (0, "b");
  EXPECT_EQ (sink->opened, 2);
  EXPECT_EQ (sink->closed, 2);
}

// Only the outermost pair reaches the sink: one open, and one close when the last group closes.
// The emission count is back to 0 afterwards.
TEST_F (ReportRoad, OuterGroupGathersItsReports)
{
  auto *sink = new recording_sink (state ());
  install_report_sink (state (), sink);
  open_report_group ();
  error_at_loc (0, "a");
  open_report_group ();
  inform_at_loc (0, "b");
  close_report_group ();
  EXPECT_EQ (sink->closed, 0);
  close_report_group ();
  EXPECT_EQ (sink->opened, 1);
  EXPECT_EQ (sink->closed, 1);
  EXPECT_EQ (state ()->group_emissions, 0);
}

// A group that emitted nothing is never opened at the sink, so it is not closed there either. The
// sink-level open comes only with a first emitted report.
TEST_F (ReportRoad, GroupWithoutReportsIsNotClosedAtTheSink)
{
  auto *sink = new recording_sink (state ());
  install_report_sink (state (), sink);
  state ()->inhibit_warnings = true;
  open_report_group ();
  warning_at_loc (0, 0, "dropped");
  close_report_group ();
  EXPECT_EQ (sink->opened, 0);
  EXPECT_EQ (sink->closed, 0);
}

// The name callback sees the option, the kind the report came in with and the kind it ended as (6
// and 4 here). Once a URL format is set, the name is wrapped in a link to the URL callback's
// address.
TEST_F (ReportRoad, OptionSuffixNamesTheOption)
{
  restart (2);
  state ()->show_option = true;
  install_option_callbacks (
    state (), nullptr, nullptr,
    [] (diagnostics_state *, int option, int incoming, int kind) -> char * {
      return alloc_printf ("-Wx%d:%d:%d", option, incoming, kind);
    },
    [] (diagnostics_state *, int, uint32_t) -> char * {
      return strdup_or_exit ("https://docs.invalid/x");
    },
    0);
  state ()->warnings_are_errors = true;
  warning_at_loc (0, 1, "w");
  EXPECT_EQ (output (), "tav: error: w [-Wx1:6:4]\n");
  state ()->formatter->url_format = 1;
  warning_at_loc (0, 1, "w");
  EXPECT_EQ (output (), "tav: error: w [\033]8;;https://docs.invalid/x\033\\"
                        "-Wx1:6:4\033]8;;\033\\]\n");
}

// The CWE suffix links to the public CWE definitions page built from the number. A rule whose
// first field is null is left out of the suffixes; only "MSC24-C" appears.
TEST_F (ReportRoad, CweAndRulesSuffixes)
{
  state ()->show_cwe = true;
  state ()->show_rules = true;
  report_rule with_url ("MSC24-C", "https://rules.invalid/msc24");
  report_rule without_description (nullptr, "https://rules.invalid/none");
  report_metadata metadata;
  metadata.cwe = 676;
  metadata.add_rule (&with_url);
  metadata.add_rule (&without_description);
  ranged_location rl;
  ranged_location_init (&rl, current_line_map_set, 0, nullptr);
  warning_meta (&rl, &metadata, 0, "use of %qs", "gets");
  state ()->formatter->url_format = 2;
  error_meta (&rl, &metadata, "again");
  ranged_location_release (&rl);
  EXPECT_EQ (output (),
             "tav: warning: use of 'gets' [CWE-676] [MSC24-C]\n"
             "tav: error: again [\033]8;;"
             "https://cwe.mitre.org/data/definitions/676.html\aCWE-676"
             "\033]8;;\a] [\033]8;;https://rules.invalid/msc24\aMSC24-C"
             "\033]8;;\a]\n");
}

// Each ending runs in a child process, since it exits or aborts.
TEST (ReportRoadEndings, WerrorSummaryTexts)
{
  // "all" under -Werror; "some" when only a per-option classification
  // turned warnings into errors.
  child_result all = run_in_child ([] {
    start_diagnostics ();
    global_diagnostics->warnings_are_errors = true;
    warning_here (0, "w");
    shutdown_diagnostics (global_diagnostics);
  });
  EXPECT_EQ (all.err,
             "tav: error: w\ntav: all warnings being treated as errors\n");
  child_result some = run_in_child ([] {
    start_diagnostics (2);
    reclassify_option (&global_diagnostics->classification,
                       global_diagnostics, 1, REPORT_ERROR, 0);
    warning_here (1, "w");
    shutdown_diagnostics (global_diagnostics);
  });
  EXPECT_EQ (some.err,
             "tav: error: w\ntav: some warnings being treated as errors\n");
}

// A fatal error ends the run with status 1 after "compilation terminated.".
TEST (ReportRoadEndings, FatalError)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    fatal_error (0, "no input files");
  });
  EXPECT_TRUE (r.exited_with (1));
  EXPECT_EQ (r.err,
             "tav: fatal error: no input files\ncompilation terminated.\n");
}

// The fatal ending shuts the diagnostics down, so the -Werror summary comes after the termination
// line.
TEST (ReportRoadEndings, FatalErrorShutsDownAfterItsText)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    global_diagnostics->warnings_are_errors = true;
    warning_here (0, "w");
    fatal_error (0, "stop");
  });
  EXPECT_TRUE (r.exited_with (1));
  EXPECT_EQ (r.err, "tav: error: w\ntav: fatal error: stop\n"
                    "compilation terminated.\n"
                    "tav: all warnings being treated as errors\n");
}

// With fatal_errors the first error ends the run; a warning does not. "second" is never written.
TEST (ReportRoadEndings, FatalErrorsFlagEndsAtFirstError)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    global_diagnostics->fatal_errors = true;
    warning_here (0, "only a warning");
    error_here ("first");
    error_here ("second");
  });
  EXPECT_TRUE (r.exited_with (1));
  EXPECT_EQ (r.err, "tav: warning: only a warning\ntav: error: first\n"
                    "compilation terminated due to -Wfatal-errors.\n");
}

// With max_errors 1, the report after the limit is reached ends the run instead of being written.
// Notes do not trigger the check but the next warning does. A promoted warning counts toward the
// limit.
TEST (ReportRoadEndings, ErrorLimit)
{
  const struct
  {
    const char *name;
    void (*body) ();
    int status;
    const char *expected;
  } cases[] = {
    { "second error", [] { error_here ("one"); error_here ("two"); }, 1,
      "tav: error: one\ncompilation terminated due to -fmax-errors=1.\n" },
    { "note then warning",
      [] {
        error_here ("one");
        inform_at_loc (0, "n");
        warning_here (0, "w");
      },
      1,
      "tav: error: one\ntav: note: n\n"
      "compilation terminated due to -fmax-errors=1.\n" },
    { "internal error without backtrace",
      [] { error_here ("one"); internal_error_no_backtrace ("ice"); }, 1,
      "tav: error: one\ncompilation terminated due to -fmax-errors=1.\n" },
    { "internal error", [] { error_here ("one"); internal_error ("ice"); },
      4, "tav: error: one\ntav: confused by earlier errors, bailing out\n" },
    { "warning turned into error",
      [] {
        global_diagnostics->warnings_are_errors = true;
        warning_here (0, "w");
        error_here ("e");
      },
      1,
      // The ending shuts the diagnostics down, as the fatal endings do.
      "tav: error: w\ncompilation terminated due to -fmax-errors=1.\n"
      "tav: all warnings being treated as errors\n" },
  };
  for (const auto &c : cases)
    {
      // The case is captured by reference; the child runs it before the loop moves on.
      child_result r = run_in_child ([&c] {
        start_diagnostics ();
        global_diagnostics->max_errors = 1;
        c.body ();
      });
      EXPECT_TRUE (r.exited_with (c.status)) << c.name;
      EXPECT_EQ (r.err, c.expected) << c.name;
    }
}

TEST (ReportRoadEndings, InternalErrorWithoutBacktrace)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    internal_error_no_backtrace ("broken %s", "thing");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_EQ (r.err,
             "tav: internal compiler error: broken thing\n" + bug_notice);
}

// With report_bug set, the notice drops the "(by using -freport-bug)" hint.
TEST (ReportRoadEndings, InternalErrorWithBugReportRequest)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    global_diagnostics->report_bug = true;
    internal_error_no_backtrace ("broken");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_EQ (r.err, "tav: internal compiler error: broken\n"
                    "Please submit a full bug report, with preprocessed "
                    "source.\nSee " TAV_BUGURL " for instructions.\n");
}

// Only the head and tail are compared because the frame lines depend on the running binary.
TEST (ReportRoadEndings, InternalErrorWithBacktrace)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    internal_error ("broken");
  });
  EXPECT_TRUE (r.exited_with (4));
  // Frames, when the running program can be read, come between the report
  // and the notices.
  const std::string head = "tav: internal compiler error: broken\n";
  ASSERT_EQ (r.err.substr (0, head.size ()), head);
  const std::string tail = "See " TAV_BUGURL " for instructions.\n";
  ASSERT_GE (r.err.size (), tail.size ());
  EXPECT_EQ (r.err.substr (r.err.size () - tail.size ()), tail);
}

// The expected order: callback (given the unformatted format string), the report, the hook, then
// the notice. The hook field is already null while the hook runs.
TEST (ReportRoadEndings, InternalErrorCallbackAndHookRunBeforeTheEnding)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    global_diagnostics->internal_error_callback
      = [] (diagnostics_state *, const char *format, va_list *) {
          fprintf (stderr, "callback: %s\n", format);
        };
    global_diagnostics->ice_hook = [] (diagnostics_state *state) {
      fprintf (stderr, "hook, cleared: %d\n", state->ice_hook == nullptr);
    };
    internal_error_no_backtrace ("broken");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_EQ (r.err, "callback: broken\n"
                    "tav: internal compiler error: broken\n"
                    "hook, cleared: 1\n"
                    + bug_notice);
}

// After an earlier sorry, an internal error only bails out: no callback output, no report text, no
// bug notice, status 4.
TEST (ReportRoadEndings, InternalErrorAfterErrorsBailsOut)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    global_diagnostics->internal_error_callback
      = [] (diagnostics_state *, const char *, va_list *) {
          fprintf (stderr, "callback\n");
        };
    unimplemented_here ("sorry");
    internal_error ("broken");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_EQ (r.err, "tav: sorry, unimplemented: sorry\n"
                    "tav: confused by earlier errors, bailing out\n");
}

// With abort_on_error the error is written first, then the process aborts.
TEST (ReportRoadEndings, AbortOnError)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    global_diagnostics->abort_on_error = true;
    error_here ("e");
  });
  EXPECT_TRUE (r.aborted ());
  EXPECT_EQ (r.err, "tav: error: e\n");
}

TEST (ReportRoadEndings, AssertionFailureAfterSetUp)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    // The file string is printed as given, "at libvesk/lex:812", after "in" and the function name.
    report_internal_assertion_failure ("libvesk/lex", 812, "lex_raw_string");
  });
  EXPECT_TRUE (r.exited_with (4));
  const std::string head
    = "tav: internal compiler error: in lex_raw_string, at libvesk/lex:812\n";
  EXPECT_EQ (r.err.substr (0, head.size ()), head);
}

// Before set-up there is no "tav:" prefix and the process aborts. The leading "../" segments are
// dropped, leaving "vec".
TEST (ReportRoadEndings, AssertionFailureBeforeSetUp)
{
  child_result r = run_in_child ([] {
    report_internal_assertion_failure ("../../vec", 153,
                                       "calculate_allocation_1");
  });
  EXPECT_TRUE (r.aborted ());
  const std::string head
    = "internal compiler error: in calculate_allocation_1, at vec:153\n";
  EXPECT_EQ (r.err.substr (0, head.size ()), head);
}

// A null ranged location is an internal error named after the checking function, and the run exits
// with status 4.
TEST (ReportRoadEndings, NullRangedLocationIsInternalError)
{
  const struct
  {
    void (*body) ();
    const char *head;
  } cases[] = {
    { [] { inform (nullptr, "x"); },
      "tav: internal compiler error: in inform, at diagnostic:1873\n" },
    { [] { warning_n (nullptr, 0, 2, "a", "b"); },
      "tav: internal compiler error: in warning_n, at diagnostic:1968\n" },
    // Without a check of its own the entry point stops where the report
    // is filled in.
    { [] { emit_at (REPORT_ERROR, nullptr, 0, "x"); },
      "tav: internal compiler error: in diagnostic_set_info, at "
      "diagnostic:477\n" },
  };
  for (const auto &c : cases)
    {
      child_result r = run_in_child ([&c] {
        start_diagnostics ();
        c.body ();
      });
      EXPECT_TRUE (r.exited_with (4)) << c.head;
      EXPECT_EQ (r.err.substr (0, strlen (c.head)), c.head);
    }
}

// Option 5 lies beyond a two-option table, which stops with an internal error in the override
// lookup.
TEST (ReportRoadEndings, OptionOutsideTheTableIsInternalError)
{
  child_result r = run_in_child ([] {
    start_diagnostics (2);
    warning_here (5, "x");
  });
  EXPECT_TRUE (r.exited_with (4));
  const std::string head = "tav: internal compiler error: in "
                           "get_current_override, at diagnostic:272\n";
  EXPECT_EQ (r.err.substr (0, head.size ()), head);
}

// A sink that reports again while its first report is being written.
class reentering_sink : public plain_text_sink
{
public:
  reentering_sink (diagnostics_state *state, bool internal)
    : plain_text_sink (state), internal (internal)
  {
  }
  // The base class starts the report first. The fired flag limits the inner report to one, so the
  // inner call does not re-enter again. internal picks an internal error over a plain error.
  void report_starting (diagnostic_report *report) override
  {
    plain_text_sink::report_starting (report);
    if (fired)
      return;
    fired = true;
    if (internal)
      internal_error_no_backtrace ("inner");
    error_here ("inner");
  }
  bool internal;
  bool fired = false;
};

// A plain error raised while another is being written is caught as re-entry and ends with status
// 4.
TEST (ReportRoadEndings, ReentryIsFatal)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    install_report_sink (global_diagnostics,
                         new reentering_sink (global_diagnostics, false));
    error_here ("outer");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_NE (r.err.find ("internal compiler error: error reporting routines "
                         "re-entered.\n"),
             std::string::npos)
    << r.err;
}

// The expected output opens with a lone newline, and the outer warning's text never appears. Then
// come the inner internal error and the bug notice.
TEST (ReportRoadEndings, InternalErrorWhileWritingAReportFinishesIt)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    install_report_sink (global_diagnostics,
                         new reentering_sink (global_diagnostics, true));
    warning_here (0, "outer");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_EQ (r.err, "\ntav: internal compiler error: inner\n" + bug_notice);
}

// An output format that claims standard error for itself.
class owning_sink : public plain_text_sink
{
public:
  using plain_text_sink::plain_text_sink;
  // Reporting true makes print_notice stay silent, as the next test expects.
  bool owns_stderr () const override { return true; }
};

// Both notices and the fatal ending's "compilation terminated." are suppressed, but the report
// line itself is still written.
TEST (ReportRoadEndings, NoticesAreSilentWhileTheFormatOwnsStandardError)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    install_report_sink (global_diagnostics,
                         new owning_sink (global_diagnostics));
    print_notice (stderr, "hidden\n");
    print_notice (stdout, "");
    fatal_error (0, "stop");
  });
  EXPECT_TRUE (r.exited_with (1));
  EXPECT_EQ (r.err, "tav: fatal error: stop\n");
}

TEST (Backtrace, FramePrinterLimitsAndStops)
{
  child_result r = run_in_child ([] {
    int count = 0;
    // Every frame in front of the one the raising code resumes in is the
    // road's own, whatever its file: skipped, not counted.
    note_internal_error_origin (reinterpret_cast<const void *> (0x11));
    note_internal_error_origin (reinterpret_cast<const void *> (0x31));
    EXPECT_EQ (backtrace_frame_printer (&count, 1, "a.cc", 10,
                                        "report_diagnostic"),
               0);
    EXPECT_EQ (backtrace_frame_printer (&count, 0x11, "a.cc", 2, "road"), 0);
    EXPECT_EQ (count, 0);
    // From the origin's frame on (its pc is one before the return
    // address), every frame and inlined level counts.
    EXPECT_EQ (backtrace_frame_printer (&count, 0x10, "a.cc", 3, nullptr), 0);
    EXPECT_EQ (backtrace_frame_printer (&count, 0x10, "a.cc", 4, "inlined"),
               0);
    // Neither file nor function: skipped, not counted.
    EXPECT_EQ (backtrace_frame_printer (&count, 1, nullptr, 0, nullptr), 0);
    EXPECT_EQ (backtrace_frame_printer (&count, 0x11, nullptr, 0, "f"), 0);
    EXPECT_EQ (backtrace_frame_printer (&count, 0x12, "/src/diagnostics/"
                                                      "diagnostic.cc",
                                        11, "g"),
               0);
    EXPECT_EQ (backtrace_frame_printer (&count, 0x13, "m.cc", 4,
                                        "main_loop"),
               0);
    // Returning 1 at main stops the walk; main is counted (6 in all) but not printed.
    EXPECT_EQ (backtrace_frame_printer (&count, 0x14, "m.cc", 5, "main"), 1);
    EXPECT_EQ (count, 6);
    fprintf (stderr, "--\n");
    count = 0;
    int stopped_at = -1;
    // Past the origin, each frame counts; after 20 frames the next call, i = 20, returns non-zero.
    for (int i = 0; i < 25 && stopped_at < 0; i++)
      if (backtrace_frame_printer (&count, i, "x.cc", i, "h") != 0)
        stopped_at = i;
    EXPECT_EQ (stopped_at, 20);
    EXPECT_EQ (count, 20);
  });
  EXPECT_TRUE (r.exited_with (0));
  std::string expected = "0x10 ???\n\ta.cc:3\n"
                         "0x10 inlined\n\ta.cc:4\n"
                         "0x11 f\n\t???:0\n"
                         "0x12 g\n\t/src/diagnostics/diagnostic.cc:11\n"
                         "0x13 main_loop\n\tm.cc:4\n"
                         "--\n";
  for (int i = 0; i < 20; i++)
    {
      char frame[64];
      snprintf (frame, sizeof frame, "0x%x h\n\tx.cc:%d\n", i, i);
      expected += frame;
    }
  EXPECT_EQ (r.err, expected);
}

// An origin of 1 would match a frame with pc 0, and none has it, so every frame is printed
// straight after the report, followed by the backtrace hint.
TEST (Backtrace, OriginThatNoFrameHasPrintsEveryFrame)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    // No frame's pc is 0; the first note stands against the road's own.
    note_internal_error_origin (reinterpret_cast<const void *> (1));
    internal_error ("broken");
  });
  EXPECT_TRUE (r.exited_with (4));
  const std::string head = "tav: internal compiler error: broken\n";
  ASSERT_EQ (r.err.substr (0, head.size ()), head);
  EXPECT_EQ (r.err.substr (head.size (), 2), "0x");
  EXPECT_NE (r.err.find ("Please include the complete backtrace with any bug "
                         "report.\n"),
             std::string::npos);
}

// The error number -1 is expected to produce no output, 0 prints the message alone, and a positive
// value appends ": " and strerror's text.
TEST (Backtrace, ErrorPrinter)
{
  child_result r = run_in_child ([] {
    backtrace_error_printer (nullptr, "no debug info in ELF executable", -1);
    backtrace_error_printer (nullptr, "plain message", 0);
    backtrace_error_printer (nullptr, "/proc/self/exe", 2);
  });
  EXPECT_EQ (r.err, std::string ("plain message\n/proc/self/exe: ")
                      + strerror (2) + "\n");
}

// Leading "../" segments are stripped, the test's own source directory is cut down to the path
// from "tests/" on, and an outside absolute path just loses its leading slash.
TEST (Backtrace, ShortenSourcePath)
{
  const std::string own_dir = TAV_TEST_SOURCE_DIR;
  const std::string outside = "/elsewhere/lib/a.cc";
  const struct
  {
    std::string path;
    std::string expected;
  } cases[] = {
    { "diagnostic", "diagnostic" },
    { "libvesk/line-map", "libvesk/line-map" },
    { "../../../libvesk/lex.cc", "libvesk/lex.cc" },
    { own_dir + "/x.cc", "tests/unit/diagnostics/x.cc" },
    { outside, "elsewhere/lib/a.cc" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (shorten_source_path (c.path.c_str ()), c.expected) << c.path;
}

} // namespace
