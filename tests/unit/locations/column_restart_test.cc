// Where a column past the room of its line's layout starts the line again:
// the rule `line_map_column_restart` states, which the scan of skipped
// lines relies on, against what a line map does with such a column.
#include "fixture.h"

#include <string>

namespace
{

struct restart_case
{
  // The line is started with this hint, which gives it its room.
  uint32_t start_hint;
  // Located on the line, at or past that room.
  uint32_t column;
  // The room of the layout the line is started again with: 1 for one
  // without columns, 0 where it is not started again.
  uint32_t room;
};

const restart_case restart_cases[] = {
  // A line without columns is started again by any column.
  { 5000, 1, 128 },
  { 5000, 77, 128 },
  { 5000, 78, 256 },
  { 0, 128, 256 },
  { 0, 205, 256 },
  { 0, 206, 512 },
  { 300, 512, 1024 },
  { 300, 973, 1024 },
  { 300, 974, 2048 },
  { 2000, 2048, 4096 },
  { 2000, 4045, 4096 },
  // A hint of the limit itself still has columns, past it none.
  { 2000, 4046, 8192 },
  { 2000, 4047, 1 },
  { 2000, 4096, 1 },
  // Past the limit the column is dropped and the line kept as it is.
  { 2000, 4097, 0 },
  { 5000, 4097, 0 },
  { 0, 100000, 0 },
};

class ColumnRestart : public LocationTest
{
protected:
  // Starts a line with HINT whose location lies near LOCATION, and gives
  // its number.
  uint32_t start_line_near (location_id location, uint32_t hint)
  {
    enter ("a.c");
    line_map_set_start_line (&set, 1, 0);
    // A column gives the first line 7 column and 5 range bits.
    line_map_set_column_location (&set, 1);
    uint32_t line = 1 + (location >> 12);
    line_map_set_start_line (&set, line, 0);
    line_map_set_start_line (&set, line + 1, hint);
    return line + 1;
  }
};

TEST_F (ColumnRestart, TheMapStartsTheLineAgainWhereTheRuleSays)
{
  for (location_id near : { 0u, LINE_MAP_PLAIN_LAYOUT_LIMIT - 0x10000 })
    for (const restart_case &c : restart_cases)
      {
        SCOPED_TRACE ("near " + std::to_string (near) + ", hint "
                      + std::to_string (c.start_hint) + ", column "
                      + std::to_string (c.column));
        EXPECT_EQ (line_map_column_restart (c.column).room, c.room);
        EXPECT_EQ (line_map_column_restart (c.column).hint != 0, c.room != 0);

        start_over ();
        uint32_t line = start_line_near (near, c.start_hint);
        const file_line_map *m = last_file_map (&set);
        uint32_t room = set.max_column_hint;
        ASSERT_EQ (room, 1u << (m->column_and_range_bits - m->range_bits));
        ASSERT_GE (c.column, room);
        location_id line_start = set.highest_line;
        uint32_t maps = set.ordinary.used;

        location_id at = line_map_set_column_location (&set, c.column);
        m = last_file_map (&set);
        resolved_position where
            = linemap_expand_location (&set, line_map_set_find (&set, at), at);
        EXPECT_EQ (where.line, (int) line);
        EXPECT_LT (set.highest_location, LINE_MAP_PACKED_RANGE_LIMIT);
        if (!c.room)
          {
            EXPECT_EQ (at, line_start);
            EXPECT_EQ (set.highest_line, line_start);
            EXPECT_EQ (set.max_column_hint, room);
            EXPECT_EQ (set.ordinary.used, maps);
            continue;
          }
        EXPECT_EQ (set.max_column_hint, c.room);
        EXPECT_EQ (1u << (m->column_and_range_bits - m->range_bits), c.room);
        EXPECT_EQ (where.column, c.room > 1 ? (int) c.column : 0);
        // The columns up to the new room keep the line as it now is.
        location_id restarted = set.highest_line;
        maps = set.ordinary.used;
        line_map_set_column_location (&set, c.room - 1);
        EXPECT_EQ (set.highest_line, restarted);
        EXPECT_EQ (set.ordinary.used, maps);
        EXPECT_EQ (set.max_column_hint, c.room);
      }
}

} // namespace
