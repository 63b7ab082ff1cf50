// The JSON output format: the report objects, grouping under "children",
// location objects, and when and where the document is written.
#include "located-fixture.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/diagnostic-format-json.h"
#include "diagnostics/diagnostic-path.h"
#include "locations/ranged-location.h"

#include <string>
#include <sys/stat.h>

namespace {

// Each test selects the JSON format with the helpers below, makes its reports, and then calls
// document(), which ends the format and returns what was written under the scratch directory.
class JsonOutput : public LocatedReport
{
protected:
  // The file variant appends ".tav.json" to this base, which is why document() and several tests
  // build the path as base () + ".tav.json".
  std::string base () { return dir + "/out"; }

  // Selects the file variant writing to BASE.tav.json.
  void select_json_file (bool formatted = false)
  {
    // The tests pass 2 here for the file variant, while StandardErrorVariantOwnsIt passes 1 with a
    // null base for standard error.
    diagnostic_output_format_init (state (), base ().c_str (), 2, formatted);
  }

  // Replaces the JSON sink, which writes its document, and reads it back.
  std::string document ()
  {
    // This must come before the fopen, because the document is only on disk once the JSON sink has
    // been replaced; later reports in the same test go to the plain text sink.
    install_report_sink (state (), new plain_text_sink (state ()));
    std::string path = base () + ".tav.json";
    FILE *f = fopen (path.c_str (), "r");
    // A readable marker rather than a failure, so an EXPECT_EQ against the expected document shows
    // plainly that nothing was written.
    if (!f)
      return "(no file)";
    std::string text;
    char buffer[4096];
    size_t n;
    // Reads in 4096-byte chunks until fread returns 0 at end of file or on error, appending
    // exactly n bytes each time so that embedded bytes are kept.
    while ((n = fread (buffer, 1, sizeof buffer, f)) > 0)
      text.append (buffer, n);
    fclose (f);
    // Removing the file means a later read-back in the same test can only see a document written
    // after this one.
    remove (path.c_str ());
    return text;
  }
};

// A run with no reports still writes a document: an empty array followed by a newline.
TEST_F (JsonOutput, NoReportsWriteAnEmptyArray)
{
  select_json_file ();
  EXPECT_EQ (document (), "[]\n");
}

TEST_F (JsonOutput, SelectingTheFormatSwitchesOffTextDecorations)
{
  // The decorations are switched on first so that the assertions below show that selecting the
  // format turns each of them off.
  choose_color_mode (state (), 1);
  state ()->show_cwe = state ()->show_rules = state ()->show_option = true;
  select_json_file ();
  EXPECT_FALSE (state ()->formatter->show_color);
  EXPECT_FALSE (state ()->show_cwe || state ()->show_rules
                || state ()->show_option);
  // The file variant leaves standard error to text output, and internal errors are routed through
  // the JSON hook.
  EXPECT_FALSE (state ()->sink->owns_stderr ());
  EXPECT_EQ (state ()->ice_hook, json_internal_error_hook);
}

// A text report's finish leaves its prefix on the formatter for the next
// text report; a document's message must not take it.
TEST_F (JsonOutput, TextReportBeforeTheFormatLeavesNoPrefix)
{
  // This warning is printed as text before the format exists, so it appears in output() and never
  // in the document.
  warning_at_loc (0, 0, "before");
  select_json_file ();
  error_at_loc (0, "after");
  EXPECT_EQ (output (), "tav: warning: before\n");
  EXPECT_EQ (document (),
             "[{\"kind\": \"error\", \"message\": \"after\", "
             "\"children\": [], \"column-origin\": 1, \"locations\": [], "
             "\"escape-source\": false}]\n");
}

// What shapes the text (colour, hyperlinks, the line length, the CWE and
// rule suffixes) never reaches a document's message, set before or after
// the format alike; the formatter keeps it for the text.
TEST_F (JsonOutput, MessageIsPlainWhateverShapesTheText)
{
  // The settings below are all made after selection, and the formatter keeps each of them, as the
  // checks further down confirm.
  select_json_file ();
  choose_color_mode (state (), COLOR_ALWAYS);
  state ()->formatter->url_format = URL_FORMAT_BEL;
  pp_set_line_cutoff (state ()->formatter, 12);
  state ()->show_cwe = state ()->show_rules = true;
  report_rule rule ("R1", "https://rules.invalid/r1");
  report_metadata metadata;
  // In the document, the metadata carries only the CWE number; neither the rule nor a CWE suffix
  // reaches the message.
  metadata.cwe = 563;
  metadata.add_rule (&rule);
  ranged_location rl;
  ranged_location_init (&rl, &set, 0, nullptr);
  // In the document, %qs gives plain apostrophes, with no colour escapes, no hyperlink and no
  // wrapping at the 12-column cutoff.
  warning_meta (&rl, &metadata, 0, "a value %qs that nobody reads",
                "x");
  ranged_location_release (&rl);
  EXPECT_TRUE (state ()->formatter->show_color);
  EXPECT_EQ (state ()->formatter->url_format, URL_FORMAT_BEL);
  EXPECT_EQ (state ()->formatter->line_cutoff, 12);
  // While the JSON sink is installed, nothing at all goes to text output.
  EXPECT_EQ (output (), "");
  EXPECT_EQ (document (),
             "[{\"kind\": \"warning\", \"message\": \"a value 'x' that nobody "
             "reads\", \"children\": [], \"column-origin\": 1, "
             "\"locations\": [], \"metadata\": {\"cwe\": 563}, "
             "\"escape-source\": false}]\n");
}

// Every entry carries the column origin and unit the run has when the
// document is written, also one made before an option changed them.
TEST_F (JsonOutput, ColumnsFollowTheRunsOriginAndUnit)
{
  // Column 2 is the 'a' after the tab. With origin 0, the tab carries it to display column 8, and
  // its byte column is 1.
  const char *name = file ("t.c", "\tab = 1;\n");
  enter (name);
  location_id caret = at (1, 2);
  select_json_file ();
  // Location 0 gives an empty "locations" list, but the entry still carries a column origin.
  error_at_loc (0, "early");
  error_at_loc (caret, "late");
  // Both values change after the two reports were made, yet both entries below show origin 0, so
  // they are read when the document is written.
  state ()->column_origin = 0;
  state ()->column_unit = 1;
  std::string text = document ();
  EXPECT_NE (text.find ("\"message\": \"early\", \"children\": [], "
                        "\"column-origin\": 0,"),
             std::string::npos)
    << text;
  // The "column" member follows the byte unit set above, so it equals the byte column (1), not the
  // display column (8).
  EXPECT_NE (text.find ("\"message\": \"late\", \"children\": [], "
                        "\"column-origin\": 0, \"locations\": [{\"caret\": "
                        "{\"file\": \""
                        + std::string (name)
                        + "\", \"line\": 1, \"display-column\": 8, "
                          "\"byte-column\": 1, \"column\": 1}}]"),
             std::string::npos)
    << text;
}

TEST_F (JsonOutput, NoteOfAGroupIsAChildOfTheFirstReport)
{
  select_json_file ();
  open_report_group ();
  error_at_loc (0, "first %qs", "x");
  inform_at_loc (0, "second");
  close_report_group ();
  inform_at_loc (0, "alone");
  EXPECT_EQ (output (), "");
  EXPECT_EQ (document (),
             "[{\"kind\": \"error\", \"message\": \"first 'x'\", "
             "\"children\": [{\"kind\": \"note\", \"message\": \"second\", "
             "\"locations\": [], \"escape-source\": false}], "
             "\"column-origin\": 1, \"locations\": [], "
             "\"escape-source\": false}, "
             "{\"kind\": \"note\", \"message\": \"alone\", \"children\": [], "
             "\"column-origin\": 1, \"locations\": [], "
             "\"escape-source\": false}]\n");
}

TEST_F (JsonOutput, LocationObjectsGiveBothColumnUnits)
{
  const char *name = file ("t.c", "\tab = 1;\n");
  enter (name);
  location_id caret = at (1, 2);
  location_id finish = at (1, 3);
  state ()->column_unit = 1;
  state ()->column_origin = 0;
  // The caller owns the returned map and deletes it after printing it.
  json_map *object = json_from_expanded_location (state (), caret);
  char *buffer = nullptr;
  size_t size = 0;
  // The stream grows the buffer as it is written; the buffer and size are only final after fclose,
  // so they are read afterwards.
  FILE *stream = open_memstream (&buffer, &size);
  json_write_to_stream (object, stream, false);
  fclose (stream);
  EXPECT_EQ (std::string (buffer, size),
             std::string ("{\"file\": \"") + name
               + "\", \"line\": 1, \"display-column\": 8, "
                 "\"byte-column\": 1, \"column\": 1}");
  free (buffer);
  delete object;
  // Building a location object leaves the run's column unit as it was.
  EXPECT_EQ (state ()->column_unit, 1);

  // With the display unit and origin 1, the caret 'a' is display 9 and byte 2, the finish 'b' is
  // display 10 and byte 3, and "column" takes the display value.
  state ()->column_unit = 0;
  state ()->column_origin = 1;
  select_json_file ();
  ranged_location rl;
  // The start equals the caret, so the object lists only "caret" and "finish"; members equal to
  // the caret are left out.
  ranged_location_init (&rl, &set, location_make (caret, caret, finish),
                        nullptr);
  error_at (&rl, "m");
  ranged_location_release (&rl);
  std::string text = document ();
  EXPECT_NE (text.find ("\"locations\": [{\"caret\": {\"file\": \""
                        + std::string (name)
                        + "\", \"line\": 1, \"display-column\": 9, "
                          "\"byte-column\": 2, \"column\": 9}, "
                          "\"finish\": {\"file\": \""
                        + name
                        + "\", \"line\": 1, \"display-column\": 10, "
                          "\"byte-column\": 3, \"column\": 10}}]"),
             std::string::npos)
    << text;
}

// A report placed by a line and a column of its own (the ranged
// location's forced column) is at that column, counted in both units.
TEST_F (JsonOutput, ForcedColumnOfTheFirstRangeGivesTheCaretColumn)
{
  const char *name = file ("t.c", "\tab = 1;\n");
  enter (name);
  select_json_file ();
  ranged_location rl;
  ranged_location_init (&rl, &set, at (1, 0), nullptr);
  ranged_location_force_column (&rl, 2);
  error_at (&rl, "e");
  ranged_location_release (&rl);
  std::string text = document ();
  EXPECT_NE (text.find ("\"locations\": [{\"caret\": {\"file\": \""
                        + std::string (name)
                        + "\", \"line\": 1, \"display-column\": 9, "
                          "\"byte-column\": 2, \"column\": 9}}]"),
             std::string::npos)
    << text;
}

// A file that cannot be read counts its columns in bytes; a location
// without a column gives -1 in every unit.
TEST_F (JsonOutput, RangesFixitsMetadataAndEscape)
{
  // "a.c" is never written to the scratch directory, so every column below has equal display and
  // byte values.
  enter ("a.c");
  location_id one = at (2, 5);
  location_id two = at (2, 7);
  location_id three = at (3, 1);
  location_id no_column = at (4, 0);
  select_json_file ();
  plain_span_caption caption ("here");
  ranged_location rl;
  ranged_location_init (&rl, &set, one, nullptr);
  ranged_location_push_span (&rl, location_make (three, no_column, three),
                             SPAN_UNDERLINE_ONLY, &caption);
  // A span at location 0 produces no entry, so the document lists two locations.
  ranged_location_push_span (&rl, 0, SPAN_UNDERLINE_ONLY, nullptr);
  // The hint becomes a "fixits" entry with "start", "next" and the replacement text under
  // "string".
  ranged_location_add_hint (&rl, one, two, "new");
  rl.escape_source = true;
  report_metadata metadata;
  // An empty metadata object still gives "metadata": {}, while reports made without metadata have
  // no such member.
  error_meta (&rl, &metadata, "m");
  ranged_location_release (&rl);
  EXPECT_EQ (
    document (),
    "[{\"kind\": \"error\", \"message\": \"m\", \"children\": [], "
    "\"column-origin\": 1, \"locations\": [{\"caret\": {\"file\": \"a.c\", "
    "\"line\": 2, \"display-column\": 5, \"byte-column\": 5, "
    "\"column\": 5}}, {\"caret\": {\"file\": \"a.c\", \"line\": 3, "
    "\"display-column\": 1, \"byte-column\": 1, \"column\": 1}, "
    "\"start\": {\"file\": \"a.c\", \"line\": 4, \"display-column\": -1, "
    "\"byte-column\": -1, \"column\": -1}, \"label\": \"here\"}], "
    "\"fixits\": [{\"start\": {\"file\": \"a.c\", \"line\": 2, "
    "\"display-column\": 5, \"byte-column\": 5, \"column\": 5}, "
    "\"next\": {\"file\": \"a.c\", \"line\": 2, \"display-column\": 7, "
    "\"byte-column\": 7, \"column\": 7}, \"string\": \"new\"}], "
    "\"metadata\": {}, \"escape-source\": true}]\n");
}

// Puts all three integers into the option text, so the expected "-Wopt3-6-4" shows which values
// the format passed.
char *
option_text (diagnostics_state *, int option, int incoming_kind, int kind)
{
  return alloc_printf ("-Wopt%d-%d-%d", option, incoming_kind, kind);
}

// The 0x8 mask given at installation comes back as "/8" in the URL.
char *
option_url (diagnostics_state *, int option, uint32_t mask)
{
  return alloc_printf ("https://example.invalid/%d/%u", option, mask);
}

// Returns a list of event description strings, which the format places under "path".
void *
path_as_json (diagnostics_state *, const event_path *path)
{
  json_list *events = new json_list;
  for (unsigned i = 0; i < path->event_count (); i++)
    events->append (new string (path->event_at (i)->description_of ().text));
  return events;
}

TEST_F (JsonOutput, WarningMadeAnErrorWithOptionAndPath)
{
  restart (10);
  install_option_callbacks (state (), nullptr, nullptr, option_text,
                            option_url, 0x8);
  state ()->path_to_json = path_as_json;
  // The warning is recorded with kind "error", yet it still has its option text and URL.
  state ()->warnings_are_errors = true;
  select_json_file ();
  recorded_event_path path (state ()->formatter);
  // The event's format is expanded, so the path holds "step 1".
  path.record_event (0, nullptr, 0, "step %d", 1);
  ranged_location rl;
  ranged_location_init (&rl, &set, 0, nullptr);
  rl.path = &path;
  report_metadata metadata;
  metadata.cwe = 416;
  warning_meta (&rl, &metadata, 3, "w");
  ranged_location_release (&rl);
  EXPECT_EQ (document (),
             "[{\"kind\": \"error\", \"message\": \"w\", "
             "\"option\": \"-Wopt3-6-4\", "
             "\"option_url\": \"https://example.invalid/3/8\", "
             "\"children\": [], \"column-origin\": 1, \"locations\": [], "
             "\"metadata\": {\"cwe\": 416}, \"path\": [\"step 1\"], "
             "\"escape-source\": false}]\n");
}

TEST_F (JsonOutput, FormattedDocument)
{
  // In formatted output, every member after the first starts a new line, indented two spaces to
  // sit under the first member.
  select_json_file (true);
  // This kind is written as "sorry, unimplemented".
  unimplemented_at_loc (0, "later");
  EXPECT_EQ (document (), "[{\"kind\": \"sorry, unimplemented\",\n"
                          "  \"message\": \"later\",\n"
                          "  \"children\": [],\n"
                          "  \"column-origin\": 1,\n"
                          "  \"locations\": [],\n"
                          "  \"escape-source\": false}]\n");
}

TEST_F (JsonOutput, SelectingTheFormatAgainWritesTheFirstDocument)
{
  select_json_file ();
  error_at_loc (0, "one");
  // Selecting again writes the first document, which the stat checks. Reports after that go to a
  // fresh document at the same path, which replaces the first.
  select_json_file ();
  std::string path = base () + ".tav.json";
  struct stat info;
  ASSERT_EQ (stat (path.c_str (), &info), 0);
  error_at_loc (0, "two");
  std::string text = document ();
  EXPECT_EQ (text.find ("one"), std::string::npos) << text;
  EXPECT_NE (text.find ("two"), std::string::npos) << text;
}

// The run goes on, but the lost document stays on record for the
// caller's exit status.
TEST_F (JsonOutput, UnopenableFileIsReportedAndTheRunGoesOn)
{
  // Runs in a child process so that its shutdown and standard error are separate. The child aborts
  // unless the loss is recorded and shutdown returns zero, so exit status 0 means both conditions
  // held.
  child_result r = run_in_child ([this] {
    std::string missing = dir + "/no/such/dir";
    // The directory does not exist, so the file cannot be opened. The message names the full path
    // with ".tav.json" and the system's error text.
    diagnostic_output_format_init (state (), missing.c_str (), 2, false);
    install_report_sink (state (), new plain_text_sink (state ()));
    if (!state ()->output_lost || shutdown_diagnostics (state ()))
      abort ();
  });
  EXPECT_TRUE (r.exited_with (0));
  EXPECT_EQ (r.err, "error: unable to open '" + dir
                      + "/no/such/dir.tav.json' for writing: No such file "
                        "or directory\n");
}

// A device that opens but takes nothing fails only when the text goes
// out.
TEST_F (JsonOutput, UnwritableFileIsReported)
{
  std::string link = base () + ".tav.json";
  // /dev/full opens without error but refuses every write with ENOSPC, so the failure only appears
  // when the document is written out.
  ASSERT_EQ (symlink ("/dev/full", link.c_str ()), 0);
  child_result r = run_in_child ([this] {
    select_json_file ();
    error_at_loc (0, "lost");
    if (shutdown_diagnostics (state ()))
      abort ();
  });
  // Removed in the parent once the child has finished with it.
  remove (link.c_str ());
  EXPECT_TRUE (r.exited_with (0));
  EXPECT_EQ (r.err, "error: unable to write '" + link
                      + "': No space left on device\n");
}

TEST_F (JsonOutput, StandardErrorVariantOwnsIt)
{
  child_result r = run_in_child ([this] {
    // A null base with variant 1 sends the document to standard error.
    diagnostic_output_format_init (state (), nullptr, 1, false);
    if (!state ()->sink->owns_stderr ())
      abort ();
    error_at_loc (0, "e");
    // Notices are held back while the document owns standard error.
    print_notice (stderr, "hidden\n");
    shutdown_diagnostics (state ());
  });
  // Standard error holds only the document: the notice does not appear.
  EXPECT_EQ (r.err, "[{\"kind\": \"error\", \"message\": \"e\", "
                    "\"children\": [], \"column-origin\": 1, "
                    "\"locations\": [], \"escape-source\": false}]\n");
}

} // namespace
