// The SARIF output format where the test host cannot reach: the client
// hooks (tool, logical entities, source languages, invocation properties),
// event paths of any shape, property bags, column overrides, replacing
// the sink, and the internal consistency failures.
#include "located-fixture.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/diagnostic-format-sarif.h"
#include "diagnostics/diagnostic-path.h"
#include "locations/ranged-location.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture for the SARIF tests. select_sarif sends reports to a temporary stream, and log() then
// swaps the sink out and reads the stream back. Only reports made before log() is called reach the
// text it returns.
class SarifOutput : public LocatedReport
{
protected:
  // Stays null until select_sarif opens a stream, so TearDown closes a stream only when one was
  // opened.
  FILE *log_stream = nullptr;

  void TearDown () override
  {
    // The stream is closed only after the base teardown, which still works with the state that was
    // given this stream.
    LocatedReport::TearDown ();
    if (log_stream)
      fclose (log_stream);
  }

  void select_sarif ()
  {
    // tmpfile gives a read-write file that is removed when closed, so log() can rewind it and read
    // back what the sink wrote.
    log_stream = tmpfile ();
    sarif_output_to_stream (state (), log_stream, false);
  }

  // Replaces the SARIF sink, which writes its log, and reads it back.
  std::string log ()
  {
    install_report_sink (state (), new plain_text_sink (state ()));
    // Flushing first makes the buffered bytes of the log reach the file before it is rewound and
    // read.
    fflush (log_stream);
    rewind (log_stream);
    std::string text;
    char buffer[4096];
    size_t n;
    // Each pass appends exactly the n bytes read, so a short last chunk is kept whole; the loop
    // ends when fread returns 0.
    while ((n = fread (buffer, 1, sizeof buffer, log_stream)) > 0)
      text.append (buffer, n);
    return text;
  }
};

// Passes when part occurs anywhere in text; on failure it prints the whole text to show what the
// log held.
#define EXPECT_HAS(text, part)                                                \
  EXPECT_NE ((text).find (part), std::string::npos) << (text)

// A fixed logical entity. Its three names and its function kind appear word for word in the
// expected logicalLocations objects.
class test_entity : public logical_entity
{
public:
  const char *short_name () const override { return "f"; }
  const char *fully_qualified_name () const override { return "ns::f"; }
  const char *decorated_name () const override { return "_ZN2ns1fEv"; }
  logical_entity_kind kind () const override
  {
    return LOGICAL_ENTITY_FUNCTION;
  }
};

// full_name is always null, and the expected extension objects carry only name and version. With a
// null version, as for "bare", the version key is left out.
class test_extension : public tool_extension_identity
{
public:
  test_extension (const char *name, const char *version)
    : extension_name (name), extension_version (version)
  {
  }
  const char *name () const override { return extension_name; }
  const char *full_name () const override { return nullptr; }
  const char *version () const override { return extension_version; }

private:
  const char *extension_name;
  const char *extension_version;
};

// The name may be null, as in ToolWithoutANameTakesTheProgramName. full_name and information_uri
// return newly allocated strdup copies, unlike the const char * members.
class test_tool : public tool_identity
{
public:
  explicit test_tool (const char *tool_name) : tool_name (tool_name) {}
  const char *name () const override { return tool_name; }
  char *full_name () const override { return strdup ("kiln 1.0 (tav)"); }
  const char *version () const override { return "1.0"; }
  char *information_uri () const override
  {
    return strdup ("https://example.invalid/kiln");
  }
  void for_each_extension (tool_extension_visitor &visitor) const override
  {
    // Visited in this order, and the expected extensions array keeps the same order, plug before
    // bare.
    visitor.visit (test_extension ("plug", "2"));
    visitor.visit (test_extension ("bare", nullptr));
  }

private:
  const char *tool_name;
};

// Hooks that give the tool, the current logical entity and the language "c" for every file. They
// also add an "answer": 42 property to the invocation.
class test_hooks : public report_client_hooks
{
public:
  explicit test_hooks (const char *tool_name) : tool (tool_name) {}
  const tool_identity *get_tool_identity () const override { return &tool; }
  const logical_entity *current_logical_entity () const override
  {
    return &entity;
  }
  const char *source_language (const char *) const override { return "c"; }
  void add_invocation_properties (json_map *invocation) const override
  {
    // sarif_properties hands back the invocation's properties bag and creates it when it is
    // absent.
    json_map_put_int (sarif_properties (invocation), "answer", 42);
  }

private:
  test_tool tool;
  test_entity entity;
};

TEST_F (SarifOutput, ClientHooksDescribeToolEntityLanguageAndInvocation)
{
  enter (file ("t.c", "int f (void);\n"));
  location_id where = at (1, 5);
  // The hooks are installed before the format is chosen. All four of their parts show up in the
  // one log.
  install_client_hooks (state (), new test_hooks ("kiln"));
  select_sarif ();
  error_at_loc (where, "e");
  std::string text = log ();
  EXPECT_HAS (text, "\"tool\": {\"driver\": {\"name\": \"kiln\", "
                    "\"fullName\": \"kiln 1.0 (tav)\", \"version\": \"1.0\", "
                    "\"informationUri\": \"https://example.invalid/kiln\", "
                    "\"rules\": []}, "
                    "\"extensions\": [{\"name\": \"plug\", \"version\": "
                    "\"2\"}, {\"name\": \"bare\"}]}");
  EXPECT_HAS (text, "\"invocations\": [{\"executionSuccessful\": true, "
                    "\"toolExecutionNotifications\": [], "
                    "\"properties\": {\"answer\": 42}}]");
  EXPECT_HAS (text, "\"logicalLocations\": [{\"name\": \"f\", "
                    "\"fullyQualifiedName\": \"ns::f\", "
                    "\"decoratedName\": \"_ZN2ns1fEv\", "
                    "\"kind\": \"function\"}]}]");
  EXPECT_HAS (text, "\"contents\": {\"text\": \"int f (void);\\n\"}, "
                    "\"sourceLanguage\": \"c\"}]");
}

// A log without a tool name would be refused by its readers.
TEST_F (SarifOutput, ToolWithoutANameTakesTheProgramName)
{
  // With a null tool name, the driver is named "tav", the same program name that prefixes the text
  // reports in these tests.
  install_client_hooks (state (), new test_hooks (nullptr));
  select_sarif ();
  EXPECT_HAS (log (), "\"driver\": {\"name\": \"tav\", \"fullName\"");
}

// One event of a hand-made path.
class test_event : public path_event
{
public:
  // Depth, thread and meaning come in through the constructor. Only an event with depth above zero
  // adds a "depth" property, so in the interleaving test only the first event carries properties.
  test_event (location_id location, int depth, int thread,
              event_meaning meaning, const logical_entity *entity = nullptr)
    : location (location), depth (depth), thread (thread), meaning (meaning),
      entity (entity)
  {
  }
  location_id location_of () const override { return location; }
  const void *function_of () const override { return nullptr; }
  int stack_depth_of () const override { return depth; }
  event_label description_of () const override
  {
    return { alloc_printf ("event on thread %d", thread), true };
  }
  const logical_entity *logical_location_of () const override
  {
    return entity;
  }
  event_meaning meaning_of () const override { return meaning; }
  int thread_id_of () const override { return thread; }
  void add_sarif_properties (json_map *location) const override
  {
    if (depth > 0)
      json_map_put_int (sarif_properties (location), "depth", depth);
  }

private:
  location_id location;
  int depth;
  int thread;
  event_meaning meaning;
  const logical_entity *entity;
};

// Each call to thread_name returns a fresh copy of the name.
class test_thread : public event_thread
{
public:
  explicit test_thread (const char *name) : name (name) {}
  event_label thread_name () const override
  {
    return { strdup_or_exit (name), true };
  }

private:
  const char *name;
};

// Holds borrowed pointers to events and threads in public vectors. A thread id is an index into
// threads: thread 0 is the first entry and thread 1 the second.
class test_path : public event_path
{
public:
  std::vector<const path_event *> events;
  std::vector<const event_thread *> threads;

  unsigned event_count () const override { return events.size (); }
  const path_event *event_at (unsigned i) const override
  {
    return events[i];
  }
  unsigned thread_count () const override { return threads.size (); }
  const event_thread *thread_at (unsigned i) const override
  {
    return threads[i];
  }
};

// Thread flows come in the order of each thread's first event; kinds
// list the known texts of a meaning; a negative depth has no nesting
// level.
TEST_F (SarifOutput, InterleavedThreadsMeaningsAndEntities)
{
  test_entity entity;
  test_thread main_thread ("main"), worker ("worker");
  // The first event is on worker (thread 1), with depth 1 and a meaning that yields the kinds
  // acquire and lock. The second is on main with depth -1, which gives no nestingLevel, and kind
  // false. The third, on worker with depth 0 and an all-zero meaning, gets nestingLevel 0 and no
  // kinds key.
  test_event first (0, 1, 1, { 1, 4, 0 });
  test_event second (0, -1, 0, { 0, 0, 2 }, &entity);
  test_event third (0, 0, 1, { 0, 0, 0 });
  test_path path;
  path.threads = { &main_thread, &worker };
  path.events = { &first, &second, &third };
  select_sarif ();
  ranged_location rl;
  // Location 0 gives the result a location with nothing in it. The path is attached after init and
  // released after the warning.
  ranged_location_init (&rl, &set, 0, nullptr);
  rl.path = &path;
  warning_at (&rl, 0, "w");
  ranged_location_release (&rl);
  // Worker comes first because the first event is on thread 1. executionOrder follows the event
  // list, so worker holds 1 and 3 and main holds 2.
  EXPECT_HAS (
    log (),
    "\"codeFlows\": [{\"threadFlows\": ["
    "{\"id\": \"worker\", \"locations\": ["
    "{\"properties\": {\"depth\": 1}, \"location\": {\"message\": "
    "{\"text\": \"event on thread 1\"}}, \"kinds\": [\"acquire\", \"lock\"], "
    "\"nestingLevel\": 1, \"executionOrder\": 1}, "
    "{\"location\": {\"message\": {\"text\": \"event on thread 1\"}}, "
    "\"nestingLevel\": 0, \"executionOrder\": 3}]}, "
    "{\"id\": \"main\", \"locations\": ["
    "{\"location\": {\"logicalLocations\": [{\"name\": \"f\", "
    "\"fullyQualifiedName\": \"ns::f\", \"decoratedName\": \"_ZN2ns1fEv\", "
    "\"kind\": \"function\"}], \"message\": {\"text\": \"event on thread "
    "0\"}}, \"kinds\": [\"false\"], \"executionOrder\": 2}]}]}]");
}

TEST_F (SarifOutput, EventOnAnUnknownThreadIsAnInternalError)
{
  test_thread main_thread ("main");
  // Thread 1 names a second thread, but the path has only one, so the path cannot be written.
  test_event stray (0, 0, 1, { 0, 0, 0 });
  test_path path;
  path.threads = { &main_thread };
  path.events = { &stray };
  select_sarif ();
  // The internal error ends the process, so it runs in a child. The child exits with status 4 and
  // prints the internal-error text on its standard error.
  child_result r = run_in_child ([this, &path] {
    ranged_location rl;
    ranged_location_init (&rl, &set, 0, nullptr);
    rl.path = &path;
    warning_at (&rl, 0, "w");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_HAS (r.err, "Internal compiler error:\n");
}

// A code flow needs a thread flow, so a path without events gives none.
TEST_F (SarifOutput, PathWithoutEventsGivesNoCodeFlow)
{
  // A recorded path that has no events in it.
  recorded_event_path path (state ()->formatter);
  select_sarif ();
  ranged_location rl;
  ranged_location_init (&rl, &set, 0, nullptr);
  rl.path = &path;
  error_at (&rl, "e");
  ranged_location_release (&rl);
  std::string text = log ();
  EXPECT_EQ (text.find ("codeFlows"), std::string::npos) << text;
}

// Adds "rank": 3 to the result's properties bag. In the expected result, the properties come after
// the taxa that the CWE number produces.
class ranked_metadata : public report_metadata
{
public:
  void add_sarif_properties (json_map *result) const override
  {
    json_map_put_int (sarif_properties (result), "rank", 3);
  }
};

TEST_F (SarifOutput, MetadataPropertiesFollowTheTaxa)
{
  select_sarif ();
  ranked_metadata metadata;
  // CWE 416 becomes a taxa entry with id "416", tied to a tool component named cwe.
  metadata.cwe = 416;
  ranged_location rl;
  ranged_location_init (&rl, &set, 0, nullptr);
  error_meta (&rl, &metadata, "e");
  ranged_location_release (&rl);
  EXPECT_HAS (log (), "\"results\": [{\"ruleId\": \"error\", \"taxa\": "
                      "[{\"id\": \"416\", \"toolComponent\": {\"name\": "
                      "\"cwe\"}}], \"properties\": {\"rank\": 3}, "
                      "\"level\": \"error\", \"message\": {\"text\": "
                      "\"e\"}, \"locations\": [{}]}]");
}

TEST_F (SarifOutput, PropertiesBagIsReusedOrReplaced)
{
  // A second call returns the same bag. Once "properties" holds a number, the next call puts a new
  // object in its place.
  json_map object;
  json_map *bag = sarif_properties (&object);
  EXPECT_EQ (sarif_properties (&object), bag);
  json_map_put_int (&object, "properties", 1);
  json_map *fresh = sarif_properties (&object);
  EXPECT_EQ (object.get ("properties"), fresh);
  EXPECT_EQ (fresh->node_kind (), JSON_OBJECT);
}

// A location without a column takes the ranged location's forced column.
TEST_F (SarifOutput, ColumnOverrideStandsInForAMissingColumn)
{
  enter (file ("t.c", "int a, b;\n"));
  // Column 0 means the location has no column, so the forced column 8 becomes startColumn 8.
  location_id no_column = at (1, 0);
  select_sarif ();
  ranged_location rl;
  ranged_location_init (&rl, &set, no_column, nullptr);
  ranged_location_force_column (&rl, 8);
  error_at (&rl, "e");
  ranged_location_release (&rl);
  EXPECT_HAS (log (), "\"region\": {\"startLine\": 1, \"startColumn\": 8}");
}

// Regions measure a tab with the run's tab stop, also one set after the
// log was chosen.
TEST_F (SarifOutput, RegionsTakeTheTabStopOfTheRun)
{
  enter (file ("t.c", "\tab;\n"));
  // Column 2 is the 'a' after the tab. With a tab stop of 4, the tab covers display columns 1 to
  // 4, so 'a' is at startColumn 5.
  location_id caret = at (1, 2);
  select_sarif ();
  state ()->tab_stop = 4;
  error_at_loc (caret, "e");
  EXPECT_HAS (log (), "\"region\": {\"startLine\": 1, \"startColumn\": 5");
}

// The CWE suffix of the text never reaches a result's message, whenever
// it was switched on.
TEST_F (SarifOutput, MessageIsPlainWhateverShapesTheText)
{
  select_sarif ();
  // CWE display and the BEL URL format are both turned on. The message still holds only the
  // formatted text, with %qs quoting x as 'x'.
  state ()->show_cwe = true;
  state ()->formatter->url_format = URL_FORMAT_BEL;
  report_metadata metadata;
  metadata.cwe = 563;
  ranged_location rl;
  ranged_location_init (&rl, &set, 0, nullptr);
  warning_meta (&rl, &metadata, 0, "unused %qs", "x");
  ranged_location_release (&rl);
  EXPECT_HAS (log (), "\"message\": {\"text\": \"unused 'x'\"}");
}

// A text report's finish leaves its prefix on the formatter for the next
// text report; the log's messages must not take it.
TEST_F (SarifOutput, TextReportBeforeTheFormatLeavesNoPrefix)
{
  // This warning comes before the log is chosen, so it goes to the plain text output and not into
  // the log.
  warning_at_loc (0, 0, "before");
  select_sarif ();
  error_at_loc (0, "after");
  EXPECT_EQ (output (), "tav: warning: before\n");
  EXPECT_HAS (log (), "\"message\": {\"text\": \"after\"}");
}

TEST_F (SarifOutput, SinkVariantsAndTheirStandardError)
{
  select_sarif ();
  // A sink that writes to a caller's stream does not own standard error. Choosing SARIF also
  // installs the SARIF internal-error hook.
  EXPECT_FALSE (state ()->sink->owns_stderr ());
  EXPECT_EQ (state ()->ice_hook, sarif_internal_error_hook);
  std::string base = dir + "/out";
  // With 4 and a base name, the log goes to the base name plus ".sarif", as the fopen below shows.
  diagnostic_output_format_init (state (), base.c_str (), 4, false);
  EXPECT_FALSE (state ()->sink->owns_stderr ());
  // The replaced sink wrote its log.
  fflush (log_stream);
  // A nonzero position after the flush shows that the stream sink wrote its log when it was
  // replaced.
  EXPECT_GT (ftell (log_stream), 0);
  // Replacing the file sink makes it write its log file.
  install_report_sink (state (), new plain_text_sink (state ()));
  FILE *written = fopen ((base + ".sarif").c_str (), "r");
  ASSERT_NE (written, nullptr);
  fclose (written);

  child_result r = run_in_child ([this] {
    // With 3 and no base name, the log goes to standard error, so the sink owns it. The child
    // aborts if that does not happen.
    diagnostic_output_format_init (state (), nullptr, 3, false);
    if (!state ()->sink->owns_stderr ())
      abort ();
    // Notices are held back while the log owns standard error.
    print_notice (stderr, "hidden\n");
    shutdown_diagnostics (state ());
  });
  // rfind from position 0 matches only at the start, so standard error must begin with the log
  // itself.
  EXPECT_EQ (r.err.rfind ("{\"$schema\": ", 0), 0u) << r.err;
  EXPECT_EQ (r.err.find ("hidden"), std::string::npos) << r.err;
}

// Once plain text replaces the log, an internal error ends as it does with
// plain text: the log's hook, still installed, leaves it alone.
TEST_F (SarifOutput, ReplacedLogLeavesTheInternalErrorEndingAlone)
{
  select_sarif ();
  std::string base = dir + "/out";
  // The child still exits with 4, but no internal-error text appears on its standard error.
  child_result r = run_in_child ([this, base] {
    diagnostic_output_format_init (state (), base.c_str (), 4, false);
    install_report_sink (state (), new plain_text_sink (state ()));
    internal_error ("broken");
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_EQ (r.err.find ("Internal compiler error:"), std::string::npos)
    << r.err;
}

// A log on a stream of the caller's is lost like one on a file when the
// stream does not take it, and only then.
TEST_F (SarifOutput, StreamThatTakesNothingLosesTheLog)
{
  for (const char *device : { "/dev/null", "/dev/full" })
    {
      // /dev/null takes every write, while /dev/full fails them.
      bool full = strcmp (device, "/dev/full") == 0;
      child_result r = run_in_child ([device, full, this] {
        FILE *stream = fopen (device, "w");
        if (!stream)
          abort ();
        sarif_output_to_stream (state (), stream, false);
        error_at_loc (0, "lost");
        // shutdown_diagnostics returns true when the log was written and false when it was lost,
        // and output_lost must agree. So /dev/null needs true with nothing lost, and /dev/full
        // needs false with the output lost.
        if (shutdown_diagnostics (state ()) == full
            || state ()->output_lost != full)
          abort ();
      });
      EXPECT_TRUE (r.exited_with (0)) << device;
      // In both cases, losing a log on a caller's stream prints nothing on standard error.
      EXPECT_EQ (r.err, "") << device;
    }
}

TEST_F (SarifOutput, UnopenableFileIsReportedAndTheRunGoesOn)
{
  child_result r = run_in_child ([this] {
    std::string missing = dir + "/no/such/dir";
    // The directory does not exist, so opening the .sarif file fails. The error names the full
    // path and the system's reason, the output is marked lost, shutdown returns false, and the
    // child still exits with 0.
    diagnostic_output_format_init (state (), missing.c_str (), 4, false);
    install_report_sink (state (), new plain_text_sink (state ()));
    if (!state ()->output_lost || shutdown_diagnostics (state ()))
      abort ();
  });
  EXPECT_TRUE (r.exited_with (0));
  EXPECT_EQ (r.err, "error: unable to open '" + dir
                      + "/no/such/dir.sarif' for writing: No such file or "
                        "directory\n");
}

TEST_F (SarifOutput, LogicalKindBeyondTheTableIsAnInternalError)
{
  // No entity kind gives a null kind. Variable gives "variable", and 9 fails as an internal error
  // with exit status 4.
  EXPECT_STREQ (maybe_get_sarif_kind (LOGICAL_ENTITY_NONE), nullptr);
  EXPECT_STREQ (maybe_get_sarif_kind (LOGICAL_ENTITY_VARIABLE), "variable");
  child_result r = run_in_child ([] { maybe_get_sarif_kind (9); });
  EXPECT_TRUE (r.exited_with (4));
  // The message names the function and the source file that failed.
  EXPECT_HAS (output (),
              "in maybe_get_sarif_kind, at diagnostic-format-sarif:");
}

// A diagram illustrates a result; without one it is an internal error,
// which the log records before the internal-error text.
TEST_F (SarifOutput, DiagramWithoutAResultIsAnInternalError)
{
  select_sarif ();
  child_result r
    = run_in_child ([this] { state ()->sink->show_diagram (nullptr); });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_HAS (r.err, "Internal compiler error:\n");
  // The child's log reaches the same stream and is read back here. It records a failed execution
  // and an internal-error notification that names emit_diagram.
  std::string text = log ();
  EXPECT_HAS (text, "\"executionSuccessful\": false");
  EXPECT_HAS (text, "in emit_diagram, at diagnostic-format-sarif:");
}

} // namespace
