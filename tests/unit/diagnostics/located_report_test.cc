// Reports at real source positions: the location text with its columns,
// the include chain, parseable fix-it lines, system headers, and the
// classification history that follows locations.
#include "located-fixture.h"

#include "locations/input.h"
#include "locations/ranged-location.h"

#include <string>

namespace {

// Columns are off by default, so the first report shows the line alone. Origin 0 turns column 5
// into 4. "a.c" is never written, so with origin 1 the byte unit gives 5 again.
TEST_F (LocatedReport, LocationText)
{
  enter ("a.c");
  location_id where = at (3, 5);
  error_at_loc (where, "m");
  state ()->show_column = true;
  error_at_loc (where, "m");
  state ()->column_origin = 0;
  error_at_loc (where, "m");
  state ()->column_unit = 1;
  state ()->column_origin = 1;
  warning_at_loc (where, 0, "m");
  EXPECT_EQ (output (), "a.c:3: error: m\n"
                        "a.c:3:5: error: m\n"
                        "a.c:3:4: error: m\n"
                        "a.c:3:5: warning: m\n");
}

TEST_F (LocatedReport, DisplayAndByteColumns)
{
  // The 'x' after the tab is byte column 2 but display column 9, because the tab reaches the next
  // stop at 8 and the origin is 1.
  const char *name = file ("t.c", "\tx = 1;\n");
  enter (name);
  location_id x = at (1, 2);
  state ()->show_column = true;
  error_at_loc (x, "display");
  state ()->column_unit = 1;
  error_at_loc (x, "bytes");
  EXPECT_EQ (output (), std::string (name) + ":1:9: error: display\n" + name
                          + ":1:2: error: bytes\n");
}

TEST_F (LocatedReport, ColouredLocation)
{
  enter ("a.c");
  location_id where = at (3, 5);
  // Mode 1 wraps the location in bold and the kind in bold red, each ending with a reset and an
  // erase-line escape.
  choose_color_mode (state (), 1);
  state ()->show_column = true;
  error_at_loc (where, "m");
  EXPECT_EQ (output (), "\033[01m\033[Ka.c:3:5:\033[m\033[K \033[01;31m\033[K"
                        "error: \033[m\033[Km\n");
}

TEST_F (LocatedReport, IncludeChainPrintedOncePerInclude)
{
  enter ("x.c");
  at (1, 1);
  enter ("a.h");
  at (2, 1);
  enter ("b.h");
  location_id in_b = at (5, 3);
  error_at_loc (in_b, "first");
  error_at_loc (in_b, "again");
  leave ();
  location_id in_a = at (3, 1);
  error_at_loc (in_a, "in a.h");
  error_at_loc (in_b, "back in b.h");
  // The chain is printed only the first time an include's reports appear. Later reports from b.h,
  // even after one in a.h, do not repeat it, and a.h's own report needs none.
  EXPECT_EQ (output (), "In file included from a.h:2,\n"
                        "                 from x.c:1:\n"
                        "b.h:5: error: first\n"
                        "b.h:5: error: again\n"
                        "a.h:3: error: in a.h\n"
                        "b.h:5: error: back in b.h\n");
}

// The include location has no column of its own, so the chain shows the
// line alone even with columns on.
TEST_F (LocatedReport, ColouredIncludeChain)
{
  enter ("x.c");
  at (1, 10);
  enter ("a.h");
  location_id in_a = at (2, 3);
  choose_color_mode (state (), 1);
  state ()->show_column = true;
  error_at_loc (in_a, "m");
  EXPECT_EQ (output (), "In file included from \033[01m\033[Kx.c:1\033[m"
                        "\033[K:\n"
                        "\033[01m\033[Ka.h:2:3:\033[m\033[K \033[01;31m"
                        "\033[Kerror: \033[m\033[Km\n");
}

TEST_F (LocatedReport, FileIncludedTwiceGetsBothChains)
{
  enter ("x.c");
  at (1, 1);
  enter ("a.h");
  location_id first = at (4, 1);
  leave ();
  at (7, 1);
  enter ("a.h");
  location_id second = at (4, 1);
  error_at_loc (first, "one");
  error_at_loc (second, "two");
  EXPECT_EQ (output (), "In file included from x.c:1:\n"
                        "a.h:4: error: one\n"
                        "In file included from x.c:7:\n"
                        "a.h:4: error: two\n");
}

TEST_F (LocatedReport, ParseableFixits)
{
  const char *name = file ("f.c", "\tabc\n");
  enter (name);
  line_map_set_start_line (&set, 1, 80);
  location_id start = line_map_set_column_location (&set, 2);
  location_id next = line_map_set_column_location (&set, 5);
  ranged_location rl;
  ranged_location_init (&rl, &set, start, nullptr);
  ranged_location_add_hint (&rl, start, next, "x\"y");
  // Level 1 gives fix-it columns in bytes (2 to 5), and level 2 gives display columns (9 to 12,
  // after the tab). The replacement's quote is escaped in both.
  state ()->extra_output = 1;
  error_at (&rl, "replace");
  state ()->extra_output = 2;
  error_at (&rl, "replace");
  ranged_location_release (&rl);
  std::string quoted = std::string ("\"") + name + "\"";
  EXPECT_EQ (output (), std::string (name) + ":1: error: replace\n"
                          + "fix-it:" + quoted + ":{1:2-1:5}:\"x\\\"y\"\n"
                          + name + ":1: error: replace\n"
                          + "fix-it:" + quoted + ":{1:9-1:12}:\"x\\\"y\"\n");
}

TEST_F (LocatedReport, WarningsInSystemHeaders)
{
  enter ("x.c");
  at (1, 1);
  enter ("sys.h", 1);
  location_id in_system = at (2, 1);
  // A warning from a system header is dropped and reports false, but the error from the same place
  // is still printed.
  EXPECT_FALSE (warning_at_loc (in_system, 0, "hidden"));
  error_at_loc (in_system, "shown");
  state ()->warn_system_headers = true;
  EXPECT_TRUE (warning_at_loc (in_system, 0, "shown too"));
  std::string text = output ();
  EXPECT_EQ (text.find ("hidden"), std::string::npos) << text;
  EXPECT_NE (text.find ("sys.h:2: error: shown\n"), std::string::npos);
  EXPECT_NE (text.find ("sys.h:2: warning: shown too\n"), std::string::npos);
}

TEST_F (LocatedReport, ClassificationHistoryFollowsLocations)
{
  restart (3);
  option_kind_table *table = &state ()->classification;
  enter ("a.c");
  location_id l1 = at (1, 1);
  location_id l5 = at (5, 1);
  location_id l9 = at (9, 1);
  location_id l10 = at (10, 1);
  location_id l11 = at (11, 1);
  location_id l12 = at (12, 1);
  // Each call returns the kind the option had before. Option 1 becomes an error from l5, is
  // ignored from l10, and the pop at l11 restores the error. l1 comes before l5 and so keeps the
  // default warning.
  EXPECT_EQ (reclassify_option (table, state (), 1, REPORT_ERROR, l5),
             REPORT_UNCHANGED);
  push_kind_history (table);
  EXPECT_EQ (reclassify_option (table, state (), 1, REPORT_IGNORED, l10),
             REPORT_ERROR);
  pop_kind_history (table, l11);

  const struct
  {
    location_id where;
    bool emitted;
    const char *text;
  } cases[] = {
    { l1, true, "a.c:1: warning: w\n" },
    { l9, true, "a.c:9: error: w\n" },
    { l10, false, "" },
    { l12, true, "a.c:12: error: w\n" },
  };
  for (const auto &c : cases)
    {
      EXPECT_EQ (warning_at_loc (c.where, 1, "w"), c.emitted) << c.text;
      // Each case expects only its own line, so each read of output() holds just the text printed
      // since the previous read.
      EXPECT_EQ (output (), c.text);
      // The query agrees with emission at every location in the history.
      EXPECT_EQ (would_warn_at (state (), c.where, 1), c.emitted) << c.text;
    }
  // Another option is not touched by the history.
  EXPECT_TRUE (warning_at_loc (l10, 2, "other"));
  EXPECT_EQ (output (), "a.c:10: warning: other\n");
}

} // namespace
