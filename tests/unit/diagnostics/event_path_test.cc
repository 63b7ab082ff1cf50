// Recorded event paths: threads, events and their formatted descriptions,
// the meaning texts, and the two path queries.
#include "diagnostics-fixture.h"

#include "diagnostics/diagnostic-path.h"
#include "diagnostics/pretty-print.h"

namespace {

class EventPath : public DiagnosticsTest
{
protected:
  text_formatter *formatter () { return state ()->formatter; }
};

TEST_F (EventPath, NewPathHasOnlyTheMainThread)
{
  // A new path starts with one thread and no events.
  recorded_event_path path (formatter ());
  EXPECT_EQ (path.event_count (), 0u);
  ASSERT_EQ (path.thread_count (), 1u);
  EXPECT_STREQ (path.thread_at (0)->thread_name ().text, "main");
  // The main thread's name is not owned by the path.
  EXPECT_FALSE (path.thread_at (0)->thread_name ().owned);
}

TEST_F (EventPath, EventsKeepTheirFieldsAndFormattedText)
{
  recorded_event_path path (formatter ());
  static const char function[] = "f";
  // Events and threads are numbered from 0 in recording order; the index comes back from each
  // record call.
  EXPECT_EQ (path.record_event (7, function, 2, "call %qs", "x"), 0);
  int other = path.record_thread ("worker");
  EXPECT_EQ (other, 1);
  // A null function with depth 0 is stored as given on the second thread.
  EXPECT_EQ (path.record_thread_event (other, 9, nullptr, 0, "n=%d", 3), 1);

  const path_event *first = path.event_at (0);
  EXPECT_EQ (first->location_of (), 7u);
  EXPECT_EQ (first->function_of (), function);
  EXPECT_EQ (first->stack_depth_of (), 2);
  // "%qs" with colour off wraps the argument in plain quotes.
  EXPECT_STREQ (first->description_of ().text, "call 'x'");
  EXPECT_FALSE (first->description_of ().owned);
  EXPECT_EQ (first->thread_id_of (), 0);
  EXPECT_EQ (first->logical_location_of (), nullptr);
  event_meaning meaning = first->meaning_of ();
  // An event recorded without a meaning has all three codes 0, which the sum checks in one step.
  EXPECT_EQ (meaning.verb + meaning.noun + meaning.property, 0u);

  EXPECT_STREQ (path.event_at (1)->description_of ().text, "n=3");
  EXPECT_EQ (path.event_at (1)->thread_id_of (), 1);
  EXPECT_STREQ (path.thread_at (1)->thread_name ().text, "worker");
  // The formatter keeps nothing of the descriptions.
  EXPECT_STREQ (pp_text_so_far (formatter ()), "");
}

TEST_F (EventPath, DescriptionsCarryColourWhenTheFormatterShowsIt)
{
  choose_color_mode (state (), 1);
  recorded_event_path path (formatter ());
  // With colour on, the quoted text inside the description carries the bold start and reset
  // sequences.
  path.record_event (0, nullptr, 0, "%qs", "x");
  EXPECT_STREQ (path.event_at (0)->description_of ().text,
                "'\033[01m\033[Kx\033[m\033[K'");
}

TEST_F (EventPath, MeaningTexts)
{
  struct
  {
    event_meaning meaning;
    const char *text;
  } cases[] = {
    { { 0, 0, 0 }, "{}" },
    { { 0, 1, 0 }, "{noun: 'taint'}" },
    { { 8, 6, 2 }, "{verb: 'danger', noun: 'resource', property: 'false'}" },
    { { 3, 0, 1 }, "{verb: 'enter', property: 'true'}" },
  };
  // Codes of 0 are left out of the printed braces; the area is reset after each case so the next
  // comparison sees only its own text.
  for (const auto &c : cases)
    {
      print_event_meaning (c.meaning, formatter ());
      EXPECT_STREQ (pp_text_so_far (formatter ()), c.text);
      pp_reset_output_area (formatter ());
    }
  EXPECT_EQ (maybe_get_verb_str (0), nullptr);
  EXPECT_STREQ (maybe_get_verb_str (7), "branch");
  EXPECT_STREQ (maybe_get_noun_str (4), "lock");
  EXPECT_STREQ (maybe_get_property_str (2), "false");
}

TEST_F (EventPath, CodesBeyondTheTablesAreInternalErrors)
{
  struct
  {
    event_meaning meaning;
    const char *where;
  } cases[] = {
    { { 9, 0, 0 }, "in maybe_get_verb_str, at diagnostic:960" },
    { { 0, 7, 0 }, "in maybe_get_noun_str, at diagnostic:991" },
    { { 0, 0, 3 }, "in maybe_get_property_str, at diagnostic:1018" },
  };
  for (const auto &c : cases)
    {
      // An internal error ends the process, so each case runs in a child and checks the exit
      // status and standard error.
      child_result r = run_in_child (
        [&] {
          // Pointed at standard error so whatever the formatter writes before dying goes into the
          // pipe that run_in_child reads.
          formatter ()->output->stream = stderr;
          print_event_meaning (c.meaning, formatter ());
        });
      // Internal errors exit with status 4 and name the function and place that detected the bad
      // code.
      EXPECT_TRUE (r.exited_with (4)) << r.err;
      EXPECT_NE (r.err.find (c.where), std::string::npos) << r.err;
    }
}

TEST_F (EventPath, Interprocedural)
{
  static const char f[] = "f", g[] = "g";
  recorded_event_path flat (formatter ());
  flat.record_event (0, nullptr, 0, "a");
  flat.record_event (0, nullptr, 0, "b");
  unsigned index = 99;
  // No event has a function or a depth, so the query fails; the index it would set is not checked.
  EXPECT_FALSE (first_event_in_function (&flat, &index));
  EXPECT_FALSE (path_is_interprocedural (&flat));

  recorded_event_path deeper (formatter ());
  deeper.record_event (0, nullptr, 0, "outside");
  deeper.record_event (0, f, 1, "in f");
  deeper.record_event (0, f, 2, "deeper in f");
  // The index is that of the first event with a function, here 1.
  EXPECT_TRUE (first_event_in_function (&deeper, &index));
  EXPECT_EQ (index, 1u);
  EXPECT_TRUE (path_is_interprocedural (&deeper));

  recorded_event_path same (formatter ());
  same.record_event (0, f, 1, "x");
  same.record_event (0, f, 1, "y");
  // One function at one depth is not interprocedural, even with several events.
  EXPECT_FALSE (path_is_interprocedural (&same));

  recorded_event_path other (formatter ());
  other.record_event (0, f, 1, "x");
  other.record_event (0, g, 1, "y");
  // Two functions at the same depth are enough to make the path interprocedural.
  EXPECT_TRUE (path_is_interprocedural (&other));

  // A depth alone puts an event inside a function.
  recorded_event_path depth_only (formatter ());
  depth_only.record_event (0, nullptr, 3, "x");
  EXPECT_TRUE (first_event_in_function (&depth_only, &index));
  EXPECT_EQ (index, 0u);
}

} // namespace
