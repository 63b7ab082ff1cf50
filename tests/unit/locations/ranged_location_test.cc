// Ranged locations: ranges inline and on the heap, the cached primary
// position, and fix-it hints with their merging and all-or-nothing refusal.
#include "fixture.h"

#include <string>

namespace
{

class Ranged : public LocationTest
{
protected:
  ranged_location rl;
  location_id line1; // column 0 of line 1 of a.c

  void SetUp () override
  {
    LocationTest::SetUp ();
    enter ("a.c");
    at (1, 1);
    line1 = 32;
    at (2, 1);
    ranged_location_init (&rl, &set, col (1, 1), nullptr);
  }
  void TearDown () override
  {
    // Tests that restart with a fresh ranged location release the old one first, so every init
    // here is paired with a release.
    ranged_location_release (&rl);
    LocationTest::TearDown ();
  }
  // Column COLUMN of LINE of the first map.
  location_id col (uint32_t line, uint32_t column)
  {
    // For example, col (1, 1) = 32 + 0 + 32 = 64, and col (2, 1) = 32 + 4096 + 32 = 4160.
    return line1 + ((line - 1) << 12) + (column << 5);
  }
  std::string hint_text (int i)
  {
    // Copying the text into a std::string makes EXPECT_EQ compare contents rather than pointers.
    return ranged_location_hint_at (&rl, i)->text;
  }
};

TEST_F (Ranged, RangesInlineThenOnTheHeap)
{
  plain_span_caption caption ("here");
  // Nineteen pushes follow the primary span that init stores at index 0, so spans 1 to 19 sit at
  // col (1, i). Only span 3 gets a caption.
  for (uint32_t i = 1; i < 20; i++)
    ranged_location_push_span (&rl, col (1, i), SPAN_UNDERLINE_ONLY,
                               i == 3 ? &caption : nullptr);
  // The count of 20 is the primary span plus the 19 pushed ones.
  EXPECT_EQ (rl.range_count, 20);
  EXPECT_NE (rl.span_heap, nullptr);
  EXPECT_EQ (rl.span_heap_capacity, 32);
  for (int i = 1; i < 20; i++)
    EXPECT_EQ (ranged_location_loc_at (&rl, i), col (1, i));
  const location_span *s = ranged_location_span_at (&rl, 3);
  EXPECT_EQ (s->display_kind, SPAN_UNDERLINE_ONLY);
  // The flag starts out true, so the check below shows that text_for_range cleared it for this
  // caption.
  bool owned = true;
  EXPECT_STREQ (s->caption->text_for_range (3, &owned), "here");
  EXPECT_FALSE (owned);

  // Replacing keeps the caption; an index equal to the count appends.
  ranged_location_set_span (&rl, 3, col (2, 2), SPAN_LINES_ONLY);
  EXPECT_EQ (ranged_location_span_at (&rl, 3)->caption, &caption);
  EXPECT_EQ (ranged_location_loc_at (&rl, 3), col (2, 2));
  ranged_location_set_span (&rl, 20, col (2, 3), 0);
  EXPECT_EQ (rl.range_count, 21);
  EXPECT_EQ (ranged_location_span_at (&rl, 20)->caption, nullptr);
}

TEST_F (Ranged, SpanIndicesBeyondTheCountAreConsistencyFailures)
{
  // After init the count is 1. set_span accepts an index equal to the count, so 2 is the first
  // index it refuses. span_at needs an index below the count, so 1 already fails. loc_at reports
  // its failure under span_at's name.
  EXPECT_DEATH (ranged_location_set_span (&rl, 2, col (1, 2), 0),
                "internal compiler error: in ranged_location_set_span");
  EXPECT_DEATH (ranged_location_span_at (&rl, 1),
                "internal compiler error: in ranged_location_span_at");
  EXPECT_DEATH (ranged_location_loc_at (&rl, -1),
                "internal compiler error: in ranged_location_span_at");
}

TEST_F (Ranged, PrimaryPositionIsCachedAndOverridable)
{
  resolved_position p = ranged_location_resolved (&rl, 0);
  EXPECT_STREQ (p.file, "a.c");
  EXPECT_EQ (p.line, 1);
  EXPECT_EQ (p.column, 1);
  EXPECT_TRUE (rl.have_resolved);
  // Forcing a column drops the cached position. The forced column outlives a later move of the
  // primary span to col (2, 4), but span 1 still resolves to its own column.
  ranged_location_force_column (&rl, 12);
  EXPECT_FALSE (rl.have_resolved);
  EXPECT_EQ (ranged_location_resolved (&rl, 0).column, 12);
  ranged_location_set_span (&rl, 0, col (2, 4), 0);
  EXPECT_FALSE (rl.have_resolved);
  p = ranged_location_resolved (&rl, 0);
  EXPECT_EQ (p.line, 2);
  EXPECT_EQ (p.column, 12);
  ranged_location_push_span (&rl, col (2, 7), 0, nullptr);
  EXPECT_EQ (ranged_location_resolved (&rl, 1).column, 7);
}

TEST_F (Ranged, InsertionsAtTheSamePlaceMerge)
{
  // An insertion has no extent, so next equals start. A second insertion at the same place appends
  // its text to the first hint instead of adding a new one.
  ranged_location_insert_before (&rl, col (1, 4), "x");
  ranged_location_insert_before (&rl, col (1, 4), "y");
  ASSERT_EQ (rl.hint_count, 1);
  EXPECT_EQ (hint_text (0), "xy");
  EXPECT_EQ (ranged_location_hint_at (&rl, 0)->length, 2u);
  EXPECT_EQ (ranged_location_hint_at (&rl, 0)->next, col (1, 4));
}

TEST_F (Ranged, AReplacementAbsorbsAnInsertionRightAfterIt)
{
  // A replacement covers its range inclusively, so next is one column past the end: col (1, 7)
  // plus 32 gives col (1, 8). An insertion at exactly that next point joins the replacement
  // without widening it.
  ranged_location_replace_text (&rl, { col (1, 5), col (1, 7) }, "foo");
  const edit_hint *h = ranged_location_last_hint (&rl);
  EXPECT_EQ (h->start, col (1, 5));
  EXPECT_EQ (h->next, col (1, 8));
  ranged_location_insert_before (&rl, col (1, 8), "bar");
  ASSERT_EQ (rl.hint_count, 1);
  EXPECT_EQ (hint_text (0), "foobar");
  EXPECT_EQ (ranged_location_hint_at (&rl, 0)->start, col (1, 5));
  EXPECT_EQ (ranged_location_hint_at (&rl, 0)->next, col (1, 8));
  // Elsewhere on the line: a hint of its own.
  ranged_location_remove (&rl, col (1, 10));
  ASSERT_EQ (rl.hint_count, 2);
  EXPECT_EQ (hint_text (1), "");
  EXPECT_EQ (ranged_location_hint_at (&rl, 1)->next, col (1, 11));
}

TEST_F (Ranged, HintsGoInlineThenToTheHeap)
{
  // The hints go at columns 1, 3, ... 39, two apart, so none merge and all 20 stay distinct.
  for (uint32_t i = 0; i < 20; i++)
    ranged_location_insert_before (&rl, col (2, 1 + 2 * i), "#");
  EXPECT_EQ (rl.hint_count, 20);
  EXPECT_NE (rl.hint_heap, nullptr);
  for (int i = 0; i < 20; i++)
    EXPECT_EQ (ranged_location_hint_at (&rl, i)->start, col (2, 1 + 2 * i));
}

TEST_F (Ranged, RangedInsertionsUseTheExtent)
{
  // The combined location has caret col (1, 3) and range col (1, 3) to col (1, 6). Inserting after
  // it uses one past the range end, col (1, 7). Inserting before uses the range start. Replacing
  // ends at col (1, 7).
  location_id ranged = line_map_set_combine (
      &set, col (1, 3), { col (1, 3), col (1, 6) }, nullptr, 0);
  ranged_location_insert_after (&rl, ranged, ")");
  ranged_location_insert_before (&rl, ranged, "(");
  ASSERT_EQ (rl.hint_count, 2);
  EXPECT_EQ (ranged_location_hint_at (&rl, 0)->start, col (1, 7));
  EXPECT_EQ (ranged_location_hint_at (&rl, 1)->start, col (1, 3));
  ranged_location_replace (&rl, ranged, "z");
  EXPECT_EQ (ranged_location_last_hint (&rl)->next, col (1, 7));
}

TEST_F (Ranged, PrimaryFronts)
{
  // The primary span moves to col (2, 5), and the four primary helpers act on that point. As the
  // expected table shows, all four hints stay separate.
  ranged_location_set_span (&rl, 0, col (2, 5), 0);
  ranged_location_insert_before_primary (&rl, "a");
  ranged_location_insert_after_primary (&rl, "b");
  ranged_location_replace_primary (&rl, "c");
  ranged_location_remove_primary (&rl);
  ASSERT_EQ (rl.hint_count, 4);
  struct
  {
    const char *text;
    location_id start, next;
  } expected[] = {
    { "a", col (2, 5), col (2, 5) },
    { "b", col (2, 6), col (2, 6) },
    { "c", col (2, 5), col (2, 6) },
    { "", col (2, 5), col (2, 6) },
  };
  for (int i = 0; i < 4; i++)
    {
      const edit_hint *h = ranged_location_hint_at (&rl, i);
      EXPECT_STREQ (h->text, expected[i].text);
      EXPECT_EQ (h->start, expected[i].start);
      EXPECT_EQ (h->next, expected[i].next);
    }
}

TEST_F (Ranged, NewlinesOnlyInWholeLineInsertions)
{
  // Text that ends in a newline is accepted only when inserted at column 1, as a whole-line
  // insertion.
  ranged_location_insert_before (&rl, col (2, 1), "int x;\n");
  EXPECT_EQ (rl.hint_count, 1);
  EXPECT_TRUE (edit_hint_ends_line (ranged_location_last_hint (&rl)));
  // A hint ending its line is never merged into.
  ranged_location_insert_before (&rl, col (2, 1), "int y;\n");
  EXPECT_EQ (rl.hint_count, 2);
  EXPECT_FALSE (rl.impossible_fixit);

  // Each case is refused: an insertion ending in a newline that starts at column 2, a newline in
  // the middle of the text, and a newline beyond the final one. Each run first adds a valid "ok"
  // hint, to show that the refusal drops it as well.
  const char *texts[] = { "int z;\n", "a\nb", "\n\n" };
  location_id starts[] = { col (2, 2), col (2, 1), col (2, 1) };
  for (int i = 0; i < 3; i++)
    {
      SCOPED_TRACE (i);
      ranged_location_release (&rl);
      ranged_location_init (&rl, &set, col (1, 1), nullptr);
      ranged_location_insert_before (&rl, col (2, 4), "ok");
      ranged_location_insert_before (&rl, starts[i], texts[i]);
      EXPECT_TRUE (rl.impossible_fixit);
      EXPECT_EQ (rl.hint_count, 0);
    }
  // A replacement may not hold a newline.
  ranged_location_release (&rl);
  ranged_location_init (&rl, &set, col (1, 1), nullptr);
  ranged_location_replace_text (&rl, { col (2, 1), col (2, 1) }, "x\n");
  EXPECT_TRUE (rl.impossible_fixit);
}

TEST_F (Ranged, ABadHintDropsEveryHintForGood)
{
  // The setup builds five bad start/next pairs: locations in two files, on two lines, in reversed
  // order, on a line without columns, and from a macro expansion.
  line_map_set_add (&set, LC_ENTER, 0, "b.h", 1);
  location_id in_b = at (1, 3);
  line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0);
  line_map_set_start_line (&set, 3, 80);
  location_id nocols_line = line_map_set_start_line (&set, 4, 5000);
  fake_ident_node node = { "M" };
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node), col (1, 1), 1);
  location_id token
      = expansion_map_record_token (m, 0, col (1, 1), col (1, 1));

  struct
  {
    const char *what;
    location_id start, next;
  } cases[] = {
    { "different files", col (1, 2), in_b },
    { "different lines", col (1, 2), col (2, 2) },
    { "reversed", col (1, 5), col (1, 2) },
    { "no column", nocols_line, nocols_line },
    { "from an expansion", token, token },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      ranged_location_release (&rl);
      ranged_location_init (&rl, &set, col (1, 1), nullptr);
      // A valid hint goes in first. The bad one then empties the list, and the valid insertion
      // that follows is still refused.
      ranged_location_insert_before (&rl, col (1, 1), "a");
      ranged_location_add_hint (&rl, c.start, c.next, "x");
      EXPECT_TRUE (rl.impossible_fixit);
      EXPECT_EQ (rl.hint_count, 0);
      ranged_location_insert_before (&rl, col (1, 1), "b");
      EXPECT_EQ (rl.hint_count, 0);
    }
}

TEST_F (Ranged, InsertingAfterTheLastEncodableColumnIsRefused)
{
  // Column 127 is the last one col can encode. 127 << 5 is 4064, and one column more reaches 4096,
  // which col treats as the next line. So inserting after column 127 is refused, while inserting
  // after column 126 lands on column 127.
  ranged_location_insert_after (&rl, col (1, 127), ";");
  EXPECT_TRUE (rl.impossible_fixit);
  EXPECT_EQ (rl.hint_count, 0);
  ranged_location_release (&rl);
  ranged_location_init (&rl, &set, col (1, 1), nullptr);
  ranged_location_insert_after (&rl, col (1, 126), ";");
  EXPECT_EQ (ranged_location_last_hint (&rl)->start, col (1, 127));
}

TEST_F (Ranged, HintsOnALine)
{
  ranged_location_replace_text (&rl, { col (2, 3), col (2, 4) }, "q");
  const edit_hint *h = ranged_location_last_hint (&rl);
  const char *file = map (0)->file_name;
  // edit_hint_on_line checks both the file name and the line. A replacement inside a line does not
  // end it.
  EXPECT_TRUE (edit_hint_on_line (h, &set, file, 2));
  EXPECT_FALSE (edit_hint_on_line (h, &set, file, 1));
  EXPECT_FALSE (edit_hint_on_line (h, &set, "other.c", 2));
  EXPECT_FALSE (edit_hint_ends_line (h));
}

} // namespace
