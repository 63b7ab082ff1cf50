// Applying decoded options: the option errors in their fixed order with
// their exact texts and notes, the store of values with the explicitly-set
// marks, handler sets, warning reclassification, option state queries and
// quoted option lists.
#include "options/options.h"
#include "apply-fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "utility/obstack.h"

namespace {

using Apply = OptionsTest;

// Option indices seen by record_handler, in call order. It is a global shared by tests, so each
// user clears it first.
std::vector<size_t> handled;

// Records the option and returns true, which lets the handler set go on to its next entry.
bool
record_handler (option_settings *, option_settings *,
                const parsed_option *decoded, uint32_t, int, location_id,
                const option_handler_set *, diagnostics_state *,
                void (*) (void))
{
  handled.push_back (decoded->option_index);
  return true;
}

// Returning false makes read_cmdline_option stop the set at this entry and report the option as
// unrecognized.
bool
refusing_handler (option_settings *, option_settings *, const parsed_option *,
                  uint32_t, int, location_id, const option_handler_set *,
                  diagnostics_state *, void (*) (void))
{
  return false;
}

// Words to decode, the class mask to decode and apply them with, and the exact diagnostic text
// expected (empty when nothing is printed).
struct report_case
{
  std::vector<std::string> words;
  uint32_t mask;
  const char *expected;
};

// Examples: "-ftarnwick" warns, but its "no-" form is silent. A bad enum argument gets a note
// listing the valid values, with "did you mean" only when a close candidate exists: "alway"
// suggests always, while "sometimes" gets no hint. Enum-set conflicts and repeats each get their
// own note.
TEST_F (Apply, ReportsOfDecodedOptions)
{
  const report_case cases[] = {
    { { "-ftarnwick" }, driver,
      "tav: warning: switch '-ftarnwick' is no longer supported\n" },
    { { "-fno-tarnwick" }, driver, "" },
    { { "-fstrength-reduce" }, driver, "" },
    { { "-fhandle-exceptions" }, c_mask,
      "tav: warning: '-fhandle-exceptions' has been renamed '-fexceptions' "
      "(and is now on by default)\n" },
    { { "-fdiagnostics-color=alway" }, driver,
      "tav: error: unrecognized argument in option "
      "'-fdiagnostics-color=alway'\n"
      "tav: note: valid arguments to '-fdiagnostics-color=' are: always "
      "auto never; did you mean 'always'?\n" },
    { { "-fdiagnostics-color=sometimes" }, driver,
      "tav: error: unrecognized argument in option "
      "'-fdiagnostics-color=sometimes'\n"
      "tav: note: valid arguments to '-fdiagnostics-color=' are: always "
      "auto never\n" },
    { { "-fcf-protection=full,none" }, c_mask,
      "tav: error: invalid argument in option '-fcf-protection=full,none'\n"
      "tav: note: 'full' is mutually exclusive with 'none' and cannot be "
      "specified together\n" },
    { { "-fcf-protection=none,none" }, c_mask,
      "tav: error: invalid argument in option '-fcf-protection=none,none'\n"
      "tav: note: 'none' specified multiple times in the same option\n" },
    { { "-fmax-errors=x" }, c_mask,
      "tav: error: argument to '-fmax-errors=' should be a non-negative "
      "integer\n" },
    { { "-fnot-an-option" }, driver,
      "tav: error: unrecognized command-line option '-fnot-an-option'\n" },
  };
  // An error and its note make one group, which closes: the reports after
  // them are entries of their own in a JSON or SARIF document.
  for (const report_case &c : cases)
    {
      // A depth of 0 after every case shows each error-and-note group was closed.
      EXPECT_EQ (apply (c.words, c.mask), c.expected) << c.words[0];
      EXPECT_EQ (state ()->group_depth, 0) << c.words[0];
    }
}

// With several bits set, only the first in the fixed order is reported. Disabled comes before a
// missing argument, a missing argument before wrong language, and a bad integer before out of
// range. In an enum set, a trailing comma reports an empty element, ''.
TEST_F (Apply, ErrorBitsInTheirFixedOrder)
{
  const struct
  {
    const char *text;
    const char *given;
    const char *argument;
    int bits;
    const char *expected;
  } cases[] = {
    { "-o", "-o", nullptr,
      OPTION_ERROR_DISABLED | OPTION_ERROR_MISSING_ARGUMENT,
      "tav: error: command-line option '-o' is not supported by this "
      "configuration\n" },
    { "-o", "-o", nullptr,
      OPTION_ERROR_MISSING_ARGUMENT | OPTION_ERROR_WRONG_LANGUAGE,
      "tav: error: missing filename after '-o'\n" },
    { "-fmax-errors=", "-fmax-errors=9x", "9x",
      OPTION_ERROR_BAD_INTEGER | OPTION_ERROR_OUT_OF_RANGE,
      "tav: error: argument to '-fmax-errors=' should be a non-negative "
      "integer\n" },
    { "-fcf-protection=", "-fcf-protection=full,", "full,",
      OPTION_ERROR_BAD_ENUM_SET,
      "tav: error: unknown Control-Flow Protection Level ''\n"
      "tav: note: valid arguments to '-fcf-protection=' are: branch check "
      "full none return\n" },
    { "-fcf-protection=", "-fcf-protection=ful,none", "ful,none",
      OPTION_ERROR_BAD_ENUM_SET,
      "tav: error: unknown Control-Flow Protection Level 'ful'\n"
      "tav: note: valid arguments to '-fcf-protection=' are: branch check "
      "full none return; did you mean 'full'?\n" },
    { "-fdiagnostics-color=", "-fdiagnostics-color=x", "x",
      OPTION_ERROR_BAD_ENUM | OPTION_ERROR_WRONG_LANGUAGE,
      "tav: error: unrecognized argument in option "
      "'-fdiagnostics-color=x'\n"
      "tav: note: valid arguments to '-fdiagnostics-color=' are: always "
      "auto never\n" },
  };
  // apply_record fills in the error bits by hand, without decoding, so combinations can be chosen
  // freely.
  for (const auto &c : cases)
    EXPECT_EQ (apply_record (c.text, c.given, c.argument, c.bits, c_mask),
               c.expected)
      << c.given;
  // Wrong language set alongside an earlier error never reaches its callback.
  EXPECT_EQ (wrong_language_calls, 0);
}

// Takes the first row with size units. Its bad-integer message adds "optionally followed by a size
// unit".
TEST_F (Apply, SizeUnitsAndRanges)
{
  for (size_t i = 0; i < option_row_count; i++)
    if (option_table[i].attributes & option_attr_size_units)
      {
        parsed_option p = {};
        p.option_index = i;
        p.given_text = option_table[i].text ();
        p.error_bits = OPTION_ERROR_BAD_INTEGER;
        read_cmdline_option (&global_option_settings,
                             &explicit_option_settings, &p, 0, c_mask,
                             &handlers, state ());
        EXPECT_EQ (output (), std::string ("tav: error: argument to '")
                                + option_table[i].text ()
                                + "' should be a non-negative integer "
                                  "optionally followed by a size unit\n");
        break;
      }
  // A range_max of -1 marks a row without a range. The first ranged row's out-of-range message
  // prints both bounds.
  const option_descriptor *ranged = nullptr;
  for (size_t i = 0; i < option_row_count && !ranged; i++)
    if (option_table[i].range_max != -1)
      ranged = &option_table[i];
  ASSERT_NE (ranged, nullptr);
  // report_option_errors returns true when it printed something.
  EXPECT_TRUE (report_option_errors (0, ranged, "given", "arg",
                                     OPTION_ERROR_OUT_OF_RANGE, c_mask));
  EXPECT_EQ (output (), std::string ("tav: error: argument to '")
                          + ranged->text () + "' is not between "
                          + std::to_string (ranged->range_min) + " and "
                          + std::to_string (ranged->range_max) + "\n");
}

// Wrong language on its own prints nothing and calls the callback exactly once.
TEST_F (Apply, OnlyWrongLanguageGoesToItsCallback)
{
  EXPECT_EQ (apply_record ("-Wall", "-Wall", nullptr,
                           OPTION_ERROR_WRONG_LANGUAGE, driver),
             "");
  EXPECT_EQ (wrong_language_calls, 1);
  // The negative-form bit on its own is not reported here, so the call returns false.
  EXPECT_FALSE (report_option_errors (0, &option_table[row ("-Wall")],
                                      "-Wall", nullptr,
                                      OPTION_ERROR_NEGATIVE, driver));
}

TEST_F (Apply, RenamedOptionSetsItsTarget)
{
  apply ({ "-fhandle-exceptions" }, c_mask);
  EXPECT_EQ (field ("-fexceptions"), 1);
}

// read_cmdline_option does not report a leftover negative-form bit; it stops on an internal check,
// which aborts. That is why this runs as a death test.
TEST (ApplyDeathTest, LeftoverErrorBitIsInternal)
{
  EXPECT_DEATH (
    {
      start_diagnostics ();
      parsed_option p = {};
      p.option_index = row ("-Wall");
      p.given_text = "-Wall";
      p.error_bits = OPTION_ERROR_NEGATIVE;
      option_handler_set set = {};
      read_cmdline_option (&global_option_settings,
                           &explicit_option_settings, &p, 0, driver, &set,
                           global_diagnostics);
    },
    "in read_cmdline_option, at opts-common:1642");
}

// The second entry refuses: the first has already recorded the option, the third never runs, and
// the refusal is reported as an unrecognized option.
TEST_F (Apply, RefusingHandlerStopsTheSet)
{
  handled.clear ();
  handlers.entry_count = 3;
  handlers.entries[0] = { record_handler, option_class_common };
  handlers.entries[1] = { refusing_handler, option_class_common };
  handlers.entries[2] = { record_handler, option_class_common };
  EXPECT_EQ (apply ({ "-fcommon" }, c_mask),
             "tav: error: unrecognized command-line option '-fcommon'\n");
  EXPECT_EQ (handled, std::vector<size_t>{ row ("-fcommon") });
}

// An entry runs only when its class matches the option's. For -fcommon only the common-class entry
// records, once.
TEST_F (Apply, EntriesRunOnlyForTheirClasses)
{
  handled.clear ();
  handlers.entry_count = 2;
  handlers.entries[0] = { record_handler, option_class_target };
  handlers.entries[1] = { record_handler, option_class_common };
  EXPECT_EQ (apply ({ "-fcommon" }, c_mask), "");
  EXPECT_EQ (handled.size (), 1u);
}

// Decoded options set both the field and its twin. A generated option sets only the field, leaving
// the twin at 0.
TEST_F (Apply, DecodedOptionsMarkTheTwinGeneratedOnesDoNot)
{
  apply ({ "-fcommon" }, c_mask);
  EXPECT_EQ (field ("-fcommon"), 1);
  EXPECT_EQ (twin ("-fcommon"), 1);
  apply_generated_option (&global_option_settings, &explicit_option_settings,
                          row ("-ftracer"), nullptr, 1, c_mask, 0, 0,
                          &handlers, true, state ());
  EXPECT_EQ (field ("-ftracer"), 1);
  EXPECT_EQ (twin ("-ftracer"), 0);
}

// This equals row compares with 0, so the "no-" form stores 1 and the plain form 0. Either way the
// twin becomes 1. For a text field the value goes to the settings, while the twin gets the empty
// text.
TEST_F (Apply, StoresByVariableKind)
{
  // An equals row of value 0: its "no-" form stores 1.
  ASSERT_EQ (option_table[row ("-funsigned-char")].variable_kind,
             option_var_equals);
  apply ({ "-fno-unsigned-char" }, c_mask);
  EXPECT_EQ (field ("-funsigned-char"), 1);
  apply ({ "-funsigned-char" }, c_mask);
  EXPECT_EQ (field ("-funsigned-char"), 0);
  EXPECT_EQ (twin ("-funsigned-char"), 1);
  // A text: the twin holds the empty text.
  apply ({ "-falign-loops=16" }, c_mask);
  const char *const *text = static_cast<const char *const *> (
    option_field_address (row ("-falign-loops="), &global_option_settings));
  const char *const *twin_text = static_cast<const char *const *> (
    option_field_address (row ("-falign-loops="), &explicit_option_settings));
  EXPECT_STREQ (*text, "16");
  EXPECT_STREQ (*twin_text, "");
  EXPECT_EQ (output (), "");
}

// A field without the wide attribute holds an int. INT_MAX + 1 (2147483648) is refused with an
// error naming 2147483647, the field keeps its earlier 7 and the twin stays 0.
TEST_F (Apply, NarrowIntegerAboveIntMaxIsRefused)
{
  size_t index = row ("-fmax-errors=");
  ASSERT_FALSE (option_table[index].attributes & option_attr_wide);
  set_option_field (&global_option_settings, index, 7);
  store_option_value (&global_option_settings, &explicit_option_settings,
                      index, (int64_t) INT_MAX + 1, nullptr, 0, 0, state (),
                      0);
  EXPECT_EQ (output (), "tav: error: argument to '-fmax-errors=' is bigger "
                        "than 2147483647\n");
  EXPECT_EQ (field ("-fmax-errors="), 7);
  EXPECT_EQ (twin ("-fmax-errors="), 0);
}

// Deferred options append records in command-line order, each with the text after "-fdump-" as its
// argument. The twin points to the same list.
TEST_F (Apply, DeferredOptionsCollectInOrder)
{
  apply ({ "-fdump-tree-all" }, c_mask);
  apply ({ "-fdump-rtl-x" }, c_mask);
  deferred_option_list *list = *static_cast<deferred_option_list **> (
    option_field_address (row ("-fdump-"), &global_option_settings));
  ASSERT_NE (list, nullptr);
  ASSERT_EQ (list->length (), 2u);
  EXPECT_STREQ ((*list)[0].argument, "tree-all");
  EXPECT_STREQ ((*list)[1].argument, "rtl-x");
  EXPECT_EQ (*static_cast<deferred_option_list **> (option_field_address (
               row ("-fdump-"), &explicit_option_settings)),
             list);
}

// The state is 1 or 0 for a flag option and -1 for an option that is not a flag. Capture copies a
// field's bytes (4 for -fcommon) and refuses -fpack-struct=.
TEST_F (Apply, FlagStateAndCapture)
{
  apply ({ "-fno-common" }, c_mask);
  EXPECT_EQ (option_flag_state (row ("-fcommon"), c_mask,
                                &global_option_settings),
             0);
  apply ({ "-fcommon" }, c_mask);
  EXPECT_EQ (option_flag_state (row ("-fcommon"), c_mask,
                                &global_option_settings),
             1);
  EXPECT_EQ (option_flag_state (row ("-fpack-struct="), c_mask,
                                &global_option_settings),
             -1);
  option_value_snapshot snapshot;
  ASSERT_TRUE (capture_option_value (&global_option_settings,
                                     row ("-fcommon"), &snapshot));
  EXPECT_EQ (snapshot.size, 4u);
  EXPECT_FALSE (capture_option_value (&global_option_settings,
                                      row ("-fpack-struct="), &snapshot));
}

// Words are single-quoted and separated by spaces. '\'' inside a word gives a quote, and '' gives
// an empty word. The array ends with a null pointer and the count excludes it.
TEST (QuotedOptions, Split)
{
  obstack o;
  obstack_setup (&o, 0, 0, malloc_or_exit, free);
  int count;
  split_quoted_options ("'a' 'b'\\''c' ''", &o, &count);
  char **words = static_cast<char **> (obstack_close_object (&o));
  ASSERT_EQ (count, 3);
  EXPECT_STREQ (words[0], "a");
  EXPECT_STREQ (words[1], "b'c");
  EXPECT_STREQ (words[2], "");
  EXPECT_EQ (words[3], nullptr);

  // Each quoted word gets " '-Xassembler'" before it. The result has no terminator, so a NUL is
  // appended before the object is closed, and the release frees everything.
  prepend_assembler_words ("'-g' 'x y'", &o);
  obstack_append_byte (&o, '\0');
  EXPECT_STREQ (static_cast<char *> (obstack_close_object (&o)),
                " '-Xassembler' '-g' '-Xassembler' 'x y'");
  obstack_release_to (&o, nullptr);
}

// An unterminated quote is fatal and exits with status 1. The message names the environment
// variable.
TEST (QuotedOptionsDeathTest, UnterminatedWordIsFatal)
{
  EXPECT_EXIT (
    {
      start_diagnostics ();
      obstack o;
      obstack_setup (&o, 0, 0, malloc_or_exit, free);
      int count;
      split_quoted_options ("'abc", &o, &count);
    },
    ::testing::ExitedWithCode (1),
    "tav: fatal error: malformed 'WEAVER_TAV_OPTIONS'\n"
    "compilation terminated.\n");
}

// Calling it with a null candidate vector trips an internal check.
TEST (CandidatesDeathTest, EmptyVector)
{
  char *list;
  EXPECT_DEATH (candidates_list_and_hint ("x", &list, nullptr),
                "opts-common:1418");
}

} // namespace
