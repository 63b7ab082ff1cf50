// Ordinary maps: how location numbers are handed out line by line, the bit
// layout of each map, includes and their includers, and exhaustion of the
// location space.
#include "fixture.h"

#include <string>
#include <vector>

namespace
{

class LineMap : public LocationTest
{
protected:
  // Enters NAME in the set and in TWIN, a second set laid out alike, which
  // the caller frees.
  void enter_twins (line_map_set *twin, const char *name)
  {
    line_map_set_init (twin, BUILTINS_LOCATION_FOR_TESTS);
    twin->default_range_bits = set.default_range_bits;
    line_map_set_add (twin, LC_ENTER, 0, name, 1);
    enter (name);
  }
};

TEST_F (LineMap, FirstLineTakesColumnAndRangeBits)
{
  const file_line_map *m = enter ("a.c");
  EXPECT_EQ (m->start_location, 32u); // 2 rounded up to 1 << 5
  EXPECT_EQ (line_map_set_start_line (&set, 1, 80), 32u);
  EXPECT_EQ (set.ordinary.used, 1u);
  EXPECT_EQ (map (0)->column_and_range_bits, 12);
  EXPECT_EQ (map (0)->range_bits, 5);
  EXPECT_EQ (set.max_column_hint, 128u);
  // Column and line packing: start + (line - 1) << 12 + column << 5.
  EXPECT_EQ (line_map_set_column_location (&set, 5), 32u + (5 << 5));
  EXPECT_EQ (line_map_set_start_line (&set, 2, 80), 32u + 4096);
  EXPECT_EQ (line_map_set_column_location (&set, 7), 32u + 4096 + (7 << 5));
  EXPECT_EQ (set.highest_location, 32u + 4096 + (7 << 5));
}

TEST_F (LineMap, HintZeroKeepsNoColumnsUntilAColumnIsAsked)
{
  enter ("a.c");
  EXPECT_EQ (line_map_set_start_line (&set, 1, 0), 32u);
  EXPECT_EQ (map (0)->column_and_range_bits, 0);
  // The column restarts the line with room for column + 50.
  EXPECT_EQ (line_map_set_column_location (&set, 5), 32u + (5 << 5));
  EXPECT_EQ (map (0)->column_and_range_bits, 12);
  EXPECT_EQ (set.ordinary.used, 1u);
}

// Lines started at once leave the set as starting them one by one, each
// after a column of its own, does; a layout wider than the narrowest is
// left to the one-by-one starts, which may narrow it.
TEST_F (LineMap, PlainLinesStartAtOnceAsOneByOne)
{
  line_map_set one_by_one;
  enter_twins (&one_by_one, "a.c");
  for (line_map_set *s : { &set, &one_by_one })
    {
      line_map_set_start_line (s, 1, 0);
      line_map_set_column_location (s, 20);
    }
  ASSERT_GE (line_map_set_plain_lines_room (&set), 1000u);
  line_map_set_start_plain_lines (&set, 1000);
  for (uint32_t line = 2; line <= 1001; line++)
    {
      line_map_set_start_line (&one_by_one, line, 0);
      line_map_set_column_location (&one_by_one, line % 100);
    }
  line_map_set_start_line (&one_by_one, 1002, 0);
  line_map_set_start_plain_lines (&set, 1);
  EXPECT_EQ (set.highest_line, one_by_one.highest_line);
  EXPECT_EQ (set.highest_location, one_by_one.highest_location);
  EXPECT_EQ (set.ordinary.used, one_by_one.ordinary.used);
  line_map_set_column_location (&set, 300);
  EXPECT_EQ (line_map_set_plain_lines_room (&set), 0u);
  line_map_set_free (&one_by_one);
}

// A line started after a column below the layout's room leaves the set as
// locating that column and starting the next line does, under every layout
// a wide line can give, through the count of narrow lines that narrows it
// again; where the layout is laid out anew it does nothing.
TEST_F (LineMap, NextPlainLineAsLocatingAndStarting)
{
  line_map_set one_by_one;
  enter_twins (&one_by_one, "a.c");
  uint32_t line = 1;
  for (line_map_set *s : { &set, &one_by_one })
    line_map_set_start_line (s, 1, 0);
  for (uint32_t wide : { 200u, 300u, 700u, 1500u })
    {
      for (line_map_set *s : { &set, &one_by_one })
        {
          line_map_set_column_location (s, 3);
          line_map_set_column_location (s, wide);
        }
      for (uint32_t i = 0; i < 40; i++)
        {
          uint32_t last = i % 3 ? 1 + i * 5 % 120 : 1 + i * 37 % wide;
          if (last >= set.max_column_hint)
            last = set.max_column_hint - 1;
          bool started = line_map_set_next_plain_line (&set, last);
          if (!started)
            {
              line_map_set_column_location (&set, last);
              line_map_set_start_line (&set, line + 1, 0);
            }
          line_map_set_column_location (&one_by_one, last);
          line_map_set_start_line (&one_by_one, line + 1, 0);
          line++;
          SCOPED_TRACE (std::to_string (wide) + " line " + std::to_string (i));
          ASSERT_EQ (set.highest_line, one_by_one.highest_line);
          ASSERT_EQ (set.highest_location, one_by_one.highest_location);
          ASSERT_EQ (set.ordinary.used, one_by_one.ordinary.used);
          ASSERT_EQ (set.max_column_hint, one_by_one.max_column_hint);
          ASSERT_EQ (set.narrow_run_column, one_by_one.narrow_run_column);
          ASSERT_EQ (set.narrow_run_waste, one_by_one.narrow_run_waste);
        }
    }
  // At the room or past it, nothing is done.
  location_id before = set.highest_location;
  EXPECT_FALSE (line_map_set_next_plain_line (&set, set.max_column_hint));
  EXPECT_EQ (set.highest_location, before);
  line_map_set_free (&one_by_one);
}

TEST_F (LineMap, ColumnHintsBeyondTheLimitDropColumns)
{
  enter ("a.c");
  location_id line = line_map_set_start_line (&set, 1, 5000);
  EXPECT_EQ (map (0)->column_and_range_bits, 0);
  EXPECT_EQ (set.max_column_hint, 1u);
  // Asking for column 4096 starts the line again with hint 4146, which
  // drops columns once more: the answer is the line's own location.
  EXPECT_EQ (line_map_set_column_location (&set, 4096), line);
  EXPECT_EQ (line_map_set_column_location (&set, 5000), line);
}

TEST_F (LineMap, FarLineJumpsNeedANewLayout)
{
  struct
  {
    uint32_t to_line;
    uint32_t maps_after;
  } cases[] = {
    { 2 + 83, 1 }, // 83 x 12 = 996: same layout
    { 2 + 84, 2 }, // 84 x 12 = 1008: a new LC_RENAME map
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.to_line);
      start_over ();
      enter ("a.c");
      at (1, 1);
      at (2, 1);
      line_map_set_start_line (&set, c.to_line, 80);
      EXPECT_EQ (set.ordinary.used, c.maps_after);
      const file_line_map *last = last_file_map (&set);
      EXPECT_STREQ (last->file_name, "a.c");
      resolved_position p = linemap_expand_location (
          &set, last, line_map_set_column_location (&set, 3));
      EXPECT_EQ (p.line, static_cast<int> (c.to_line));
      EXPECT_EQ (p.column, 3);
    }
  EXPECT_EQ (map (1)->reason, LC_RENAME);
  EXPECT_EQ (map (1)->first_line, 86u);
}

// The layout follows the columns the lines use.  A layout that one line
// widened goes back to a narrower one once the shorter lines after it have
// left enough of it unused: at the next short line for 10 column bits or
// more, and for 8 or 9 once sixteen lines of the narrower layout's worth
// are unused (three a line for 9 bits over lines that need 7, one for 8).
// Lines that need all of a layout keep it.  Every column keeps its own line
// and column throughout.
TEST_F (LineMap, LayoutsFollowTheColumnsTheLinesUse)
{
  const uint32_t last_line = 40;
  struct
  {
    const char *shape;
    uint32_t (*column) (uint32_t line);
    uint32_t maps;
    uint32_t last_first_line;
    int last_column_bits;
  } cases[] = {
    { "a 289-column line, then short ones",
      [] (uint32_t l) { return l == 2 ? 289u : 40 + l % 7; }, 3, 9, 7 },
    { "a 200-column line, then short ones",
      [] (uint32_t l) { return l == 2 ? 200u : 40 + l % 7; }, 3, 20, 7 },
    { "a 600-column line, then short ones",
      [] (uint32_t l) { return l == 2 ? 600u : 40 + l % 7; }, 3, 3, 7 },
    { "a 3000-column line, then short ones",
      [] (uint32_t l) { return l == 2 ? 3000u : 40 + l % 7; }, 3, 3, 7 },
    { "a 289-column line, then lines of 130",
      [] (uint32_t l) { return l == 2 ? 289u : 130u; }, 3, 20, 8 },
    { "two 289-column lines four lines apart, then short ones",
      [] (uint32_t l) { return l == 2 || l == 7 ? 289u : 40 + l % 7; }, 3,
      14, 7 },
    { "lines alternating between 289 columns and 40",
      [] (uint32_t l) { return l % 2 ? 40u : 289u; }, 2, 2, 9 },
    { "lines of 289 columns",
      [] (uint32_t l) { return l == 1 ? 40u : 289u; }, 2, 2, 9 },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.shape);
      start_over ();
      enter ("a.c");
      std::vector<location_id> seen;
      for (uint32_t line = 1; line <= last_line; line++)
        seen.push_back (at (line, c.column (line)));
      ASSERT_EQ (set.ordinary.used, c.maps);
      const file_line_map *last = map (c.maps - 1);
      EXPECT_EQ (last->first_line, c.last_first_line);
      EXPECT_EQ (last->column_and_range_bits - last->range_bits,
                 c.last_column_bits);
      EXPECT_EQ (set.highest_line,
                 last->start_location
                     + ((last_line - c.last_first_line)
                        << last->column_and_range_bits));
      for (uint32_t line = 1; line <= last_line; line++)
        {
          location_id l = seen[line - 1];
          resolved_position p
              = linemap_expand_location (&set, line_map_set_find (&set, l), l);
          EXPECT_EQ (p.line, static_cast<int> (line));
          EXPECT_EQ (p.column, static_cast<int> (c.column (line)));
        }
    }
}

// The shape that ran a real translation unit out of packed ranges, in
// miniature: a header that includes itself 16 times, each time with one
// wide line near its top among short ones.  Each inclusion's lines after
// the wide one would otherwise take four times the room they need.
TEST_F (LineMap, AHeaderThatIncludesItselfStaysNarrow)
{
  const uint32_t passes = 16, lines = 300, wide_line = 20;
  enter ("a.c");
  at (1, 20);
  for (uint32_t pass = 0; pass < passes; pass++)
    {
      enter ("t.h");
      for (uint32_t line = 1; line <= lines; line++)
        at (line, line == wide_line ? 289 : 30 + line % 40);
    }
  // Each line takes 1 << 12 locations but the wide one and the six short
  // ones after it, which take 1 << 14 until the budget runs out: 21 more
  // lines' worth an inclusion.  Spread out 1 << 14 apart from the wide
  // line on, the lines would take about 75 million.
  EXPECT_LT (set.highest_location, passes * (lines + 22) * 4096);
  EXPECT_EQ (set.ordinary.used, 1 + 3 * passes);
}

TEST_F (LineMap, FileNamesOfNewMaps)
{
  struct
  {
    line_map_reason reason;
    const char *name;
    const char *expected;
    line_map_reason stored;
  } cases[] = {
    { LC_ENTER, "", "<stdin>", LC_ENTER },
    { LC_RENAME, "", "<stdin>", LC_RENAME },
    { LC_RENAME_VERBATIM, "", "", LC_RENAME_VERBATIM },
    { LC_RENAME_VERBATIM, "b.c", "b.c", LC_RENAME_VERBATIM },
  };
  enter ("a.c");
  at (1, 1);
  for (auto &c : cases)
    {
      const file_line_map *m = line_map_set_add (&set, c.reason, 0, c.name, 1);
      EXPECT_STREQ (m->file_name, c.expected);
      EXPECT_EQ (m->reason, c.stored);
    }
}

TEST_F (LineMap, IncludesAndTheirIncluders)
{
  enter ("a.c");
  at (1, 1);
  at (2, 10);
  const file_line_map *b = enter ("b.h");
  EXPECT_EQ (set.depth, 2u);
  // Column 0 of line 2 of a.c.
  EXPECT_EQ (b->included_from, 32u + 4096);
  EXPECT_EQ (file_line_map_includer (&set, map (1)), map (0));
  EXPECT_EQ (file_line_map_includer (&set, map (0)), nullptr);
  at (1, 1);

  // Leaving without a name takes the includer's name and level; the line is
  // the includer's line at the start of the map that follows it.
  const file_line_map *back = line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0);
  ASSERT_NE (back, nullptr);
  EXPECT_STREQ (back->file_name, "a.c");
  EXPECT_EQ (back->first_line, 2u);
  EXPECT_EQ (back->included_from, 0u);
  EXPECT_EQ (set.depth, 1u);

  // Leaving the main file adds nothing.
  EXPECT_EQ (line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0), nullptr);
  EXPECT_EQ (set.depth, 0u);
  EXPECT_EQ (set.ordinary.used, 3u);
}

TEST_F (LineMap, LeavingPastARenameReturnsToTheLineAfterTheInclude)
{
  set.default_range_bits = 0;
  enter ("a.c");
  at (1, 1);
  at (3, 1);
  line_map_set_add (&set, LC_RENAME, 0, "a.c", 7);
  // The renamed map never receives a location: b.h starts where it does and
  // is included from line 3 of the first map.
  set.highest_location--;
  enter ("b.h");
  EXPECT_EQ (map (2)->included_from, map (0)->start_location + (2u << 7));
  at (1, 1);
  // The map after the includer is an LC_RENAME map: the line is that of the
  // included-from location, plus one.
  const file_line_map *back = line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0);
  EXPECT_EQ (back->first_line, 4u);
  EXPECT_STREQ (back->file_name, "a.c");
}

TEST_F (LineMap, LeavingTheMainFileUnderANameHasNoIncluder)
{
  enter ("a.c");
  at (1, 1);
  const file_line_map *m = line_map_set_add (&set, LC_LEAVE, 0, "x.c", 5);
  ASSERT_NE (m, nullptr);
  EXPECT_STREQ (m->file_name, "x.c");
  EXPECT_EQ (m->first_line, 5u);
  EXPECT_EQ (m->included_from, 0u);
  EXPECT_EQ (set.depth, 0u);
  // With no map at all, leaving is leaving the main file.
  line_map_set_free (&set);
  line_map_set_init (&set, 1);
  EXPECT_EQ (line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0), nullptr);
}

TEST_F (LineMap, MapsThatNeverGotALocationAreSkippedForTheIncluder)
{
  set.default_range_bits = 0;
  enter ("a.c");
  at (1, 1);
  at (3, 1);
  enter ("b.h");
  // The client ends the directive's line where the new file starts.
  set.highest_location--;
  const file_line_map *c = enter ("c.h");
  EXPECT_EQ (map (1)->start_location, c->start_location);
  // Column 0 of a.c's last line.
  EXPECT_EQ (c->included_from, map (0)->start_location + (2u << 7));
}

TEST_F (LineMap, IncludeTrace)
{
  set.trace_includes = true;
  testing::internal::CaptureStderr ();
  enter ("a.c");
  at (1, 1);
  enter ("b.h");
  at (1, 1);
  enter ("c.h");
  line_map_set_add (&set, LC_RENAME, 0, "d.h", 1);
  EXPECT_EQ (testing::internal::GetCapturedStderr (), " a.c\n. b.h\n.. c.h\n");
}

TEST_F (LineMap, UnclosedFiles)
{
  enter ("a.c");
  at (1, 1);
  enter ("b.h");
  at (1, 1);
  enter ("c.h");
  at (1, 1);
  testing::internal::CaptureStderr ();
  line_map_set_report_unclosed_files (&set);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
             "line-map: file \"c.h\" entered but not left\n"
             "line-map: file \"b.h\" entered but not left\n");
}

size_t
round_up_a_little (size_t size)
{
  return size + 100;
}

TEST_F (LineMap, MapStorage)
{
  enter ("a.c");
  EXPECT_EQ (set.ordinary.allocated, 256u);
  line_map_set_free (&set);
  line_map_set_init (&set, 1);
  set.round_alloc_size = round_up_a_little;
  enter ("a.c");
  EXPECT_EQ (set.ordinary.allocated,
             (256 * sizeof (file_line_map) + 100) / sizeof (file_line_map));
  // New maps start all zero.
  line_map *extra = line_map_set_new_map (&set, false, 2);
  EXPECT_EQ (extra->start_location, 0u);
  EXPECT_EQ (set.ordinary.used, 3u);
}

TEST_F (LineMap, LineColumnLocationInAGivenMap)
{
  enter ("a.c");
  at (1, 1);
  location_id l = line_map_set_line_column_location (&set, map (0), 3, 9);
  EXPECT_EQ (l, 32u + (2u << 12) + (9u << 5));
  EXPECT_EQ (set.highest_location, l);
  resolved_position p = linemap_expand_location (&set, map (0), l);
  EXPECT_EQ (p.line, 3);
  EXPECT_EQ (p.column, 9);
}

TEST_F (LineMap, ModuleLocationAndResumingAFile)
{
  enter ("a.c");
  at (1, 1);
  at (4, 1);
  location_id from = at (5, 2);
  location_id module = line_map_set_module_location (&set, from, "mod");
  EXPECT_EQ (module, map (1)->start_location);
  EXPECT_EQ (map (1)->reason, LC_MODULE);
  EXPECT_EQ (map (1)->included_from, from);
  at (1, 1);
  location_id resumed = line_map_set_resume_file (&set, 1);
  const file_line_map *r = map (2);
  EXPECT_EQ (resumed, r->start_location);
  EXPECT_EQ (r->reason, LC_RENAME_VERBATIM);
  EXPECT_STREQ (r->file_name, "a.c");
  EXPECT_EQ (r->first_line, 5u);
  EXPECT_EQ (r->included_from, 0u);
  EXPECT_EQ (line_map_set_resume_file (&set, 0), 0u);
}

// A range packs into its caret only on the line being read, and only as
// wide as the last map's range bits allow.
TEST_F (LineMap, PlainRangesPackIntoTheCurrentLine)
{
  EXPECT_EQ (line_map_set_pack_plain_range (&set, 40, 40), 0u); // no map
  enter ("a.c");
  location_id caret = at (1, 3);
  location_id earlier = caret;
  struct
  {
    uint32_t finish_column;
    location_id packed;
  } cases[] = {
    { 3, caret },       // one column
    { 34, caret | 31 }, // the widest range 5 bits hold
    { 35, 0 },          // one column more takes an ad-hoc entry
    { 2, 0 },           // a finish before the caret
  };
  for (const auto &c : cases)
    {
      location_id finish
          = line_map_set_column_location (&set, c.finish_column);
      EXPECT_EQ (line_map_set_pack_plain_range (&set, caret, finish),
                 c.packed)
          << c.finish_column;
    }
  // A new map (its own layout, no range bits) is the one that counts.
  set.default_range_bits = 0;
  line_map_set_add (&set, LC_RENAME, 0, "a.c", 9);
  location_id fresh = at (9, 4);
  EXPECT_EQ (line_map_set_pack_plain_range (&set, earlier, earlier), 0u);
  EXPECT_EQ (line_map_set_pack_plain_range (&set, fresh, fresh), fresh);
  EXPECT_EQ (line_map_set_pack_plain_range (&set, fresh, fresh + 1), 0u);
}

// The set's copies of the last map's start and range bits must follow the
// map: a client that changes the map's layout without telling the set
// gets an internal error in a sanitized build at the next column or range
// asked, instead of locations in the old layout.
TEST_F (LineMap, ACopyOfTheLastMapThatFellBehindIsAnInternalError)
{
#if !defined(TAV_SANITIZED_BUILD)
  GTEST_SKIP () << "the check is compiled out without the sanitizers";
#else
  enter ("a.c");
  location_id caret = at (1, 3);
  file_line_map *last = last_file_map (&set);
  last->column_and_range_bits = 7;
  last->range_bits = 0;
  EXPECT_DEATH (line_map_set_column_location (&set, 4),
                "internal compiler error: in line_map_set_column_location");
  EXPECT_DEATH (line_map_set_pack_plain_range (&set, caret, caret),
                "internal compiler error: in line_map_set_pack_plain_range");
  line_map_set_last_map_changed (&set);
  EXPECT_EQ (line_map_set_column_location (&set, 4), set.highest_line + 4);
#endif
}

// Folding the newest map into the one before it leaves the folded map's
// layout as the current one.
TEST_F (LineMap, FoldingTheLastMapKeepsItsLayout)
{
  enter ("a.c");
  location_id start = map (0)->start_location;
  at (1, 1);
  set.default_range_bits = 0;
  line_map_set_add (&set, LC_RENAME_VERBATIM, 0, "b.c", 7);
  line_map_set_start_line (&set, 7, 80);
  line_map_set_fold_last_map (&set);
  EXPECT_EQ (set.ordinary.used, 1u);
  EXPECT_EQ (map (0)->start_location, start);
  EXPECT_STREQ (map (0)->file_name, "b.c");
  EXPECT_EQ (map (0)->range_bits, 0);
  EXPECT_EQ (set.highest_line, start);
  // Columns step by one location, and no range packs, as in b.c's map.
  EXPECT_EQ (line_map_set_column_location (&set, 5), start + 5);
  EXPECT_EQ (line_map_set_pack_plain_range (&set, start + 5, start + 6), 0u);
  resolved_position p = linemap_expand_location (&set, map (0), start + 5);
  EXPECT_EQ (p.line, 7);
  EXPECT_EQ (p.column, 5);
  // With one map left there is nothing to fold.
  line_map_set_fold_last_map (&set);
  EXPECT_EQ (set.ordinary.used, 1u);
}

TEST_F (LineMap, ExhaustedSpaceGivesZeroAndAddsNoMaps)
{
  set.default_range_bits = 0;
  enter ("a.c");
  line_map_set_start_line (&set, 1, 0);
  // With no column bits a line jump costs one location per line.
  location_id far = line_map_set_start_line (&set, 0x6fff0000, 0);
  EXPECT_EQ (far, 2u + 0x6fff0000 - 1);
  EXPECT_EQ (line_map_set_start_line (&set, 0x70000000, 0), 0u);
  EXPECT_EQ (set.highest_location, 0x6fffffffu);
  EXPECT_EQ (set.highest_line, 0x6fffffffu);
  EXPECT_EQ (line_map_set_start_line (&set, 0x70000001, 80), 0u);
  EXPECT_EQ (line_map_set_column_location (&set, 9), 0x6fffffffu);

  // No map starting below its predecessors is appended, so locations handed
  // out before still resolve to their own file and line.
  uint32_t maps = set.ordinary.used;
  EXPECT_EQ (line_map_set_add (&set, LC_ENTER, 0, "b.h", 1), nullptr);
  EXPECT_EQ (set.depth, 2u);
  EXPECT_EQ (line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0), nullptr);
  EXPECT_EQ (set.depth, 1u);
  EXPECT_EQ (set.ordinary.used, maps);
  EXPECT_EQ (location_line_number (&set, far), 0x6fff0000u);
  EXPECT_STREQ (location_file_name (&set, far), "a.c");
  EXPECT_EQ (location_line_number (&set, 5), 4u);
}

TEST_F (LineMap, JumpsThatWouldWrapOverflowInstead)
{
  set.default_range_bits = 0;
  enter ("a.c");
  line_map_set_start_line (&set, 1, 0);
  // A jump that wraps past 2^32 in 32-bit arithmetic is still an overflow.
  EXPECT_EQ (line_map_set_start_line (&set, 0xfffffff0, 0), 0u);
  EXPECT_EQ (set.highest_location, 0x6fffffffu);
}

} // namespace
