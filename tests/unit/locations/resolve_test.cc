// Lookup, resolution, expansion, comparison and the small questions reports
// ask of a location, on a set that holds a nested macro expansion:
//
//   a.c:1  #define B x          (x at column 11)
//   a.c:2  #define A(p) p       (p at column 14)
//   a.c:3  A(B)                  (A at column 1, B at column 3)
#include "fixture.h"

#include <vector>

namespace
{

fake_ident_node node_a = { "A" };
fake_ident_node node_b = { "B" };

class Resolve : public LocationTest
{
protected:
  location_id x_def, p_def, a_use, b_use;
  location_id b_token; // x, from B's expansion
  location_id a_token; // the argument token of A's expansion

  void SetUp () override
  {
    LocationTest::SetUp ();
    enter ("a.c");
    x_def = at (1, 11);
    p_def = at (2, 14);
    a_use = at (3, 1);
    b_use = line_map_set_column_location (&set, 3);
    const expansion_map *mb
        = line_map_set_open_expansion (&set, macro_node (node_b), b_use, 1);
    b_token = expansion_map_record_token (mb, 0, x_def, x_def);
    const expansion_map *ma
        = line_map_set_open_expansion (&set, macro_node (node_a), a_use, 1);
    a_token = expansion_map_record_token (ma, 0, b_token, p_def);
  }

  // A header of the given system level entered after line 5 of a.c, and an
  // expansion at B's use of two tokens: one spelled in the header, one
  // built in.
  struct system_expansion
  {
    location_id in_sys, sys_token, builtin_token;
  };
  system_expansion expand_from_header (unsigned level, uint32_t first_line)
  {
    static fake_ident_node node = { "S" };
    at (5, 1);
    line_map_set_add (&set, LC_ENTER, level, "sys.h", first_line);
    system_expansion e;
    e.in_sys = at (first_line, 4);
    const expansion_map *m
        = line_map_set_open_expansion (&set, macro_node (node), b_use, 2);
    e.sys_token = expansion_map_record_token (m, 0, e.in_sys, e.in_sys);
    e.builtin_token = expansion_map_record_token (m, 1, 1, 1);
    return e;
  }
};

TEST_F (Resolve, ReservedLocationsNeedNoSet)
{
  for (int mode = 0; mode < 3; mode++)
    {
      const line_map *m = map (0);
      EXPECT_EQ (linemap_resolve_location (nullptr, 1, mode, &m), 1u);
      EXPECT_EQ (m, nullptr);
      EXPECT_EQ (linemap_resolve_location (&set, 0, mode, &m), 0u);
    }
  EXPECT_EQ (line_map_set_find (nullptr, 5), nullptr);
  EXPECT_EQ (line_map_set_find_file_map (&set, 1), nullptr);
  EXPECT_EQ (location_file_name (&set, 1), nullptr);
  EXPECT_EQ (location_line_number (&set, 0), 0u);
  EXPECT_EQ (location_system_level (&set, 1), 0);
  // An ad-hoc location whose caret is built-in comes back as it is.
  location_id a = line_map_set_combine (&set, 1, { 1, 1 }, nullptr, 3);
  const line_map *m = map (0);
  EXPECT_EQ (linemap_resolve_location (&set, a, 1, &m), a);
  EXPECT_EQ (m, nullptr);
}

TEST_F (Resolve, ResolutionModes)
{
  struct
  {
    int mode;
    location_id expected;
  } cases[] = {
    { RESOLVE_EXPANSION_POINT, 0 },
    { RESOLVE_SPELLING_LOCATION, 0 },
    { RESOLVE_DEFINITION_LOCATION, 0 },
  };
  cases[0].expected = a_use; // the outermost expansion point
  cases[1].expected = x_def; // where the token was spelled
  cases[2].expected = p_def; // where it stands in A's definition
  for (auto &c : cases)
    {
      const line_map *m = nullptr;
      EXPECT_EQ (linemap_resolve_location (&set, a_token, c.mode, &m),
                 c.expected)
          << c.mode;
      EXPECT_EQ (m, map (0));
    }
  EXPECT_DEATH (linemap_resolve_location (&set, a_token, 3, nullptr),
                "internal compiler error: in linemap_resolve_location, at "
                "libvesk/line-map:1767");
}

TEST_F (Resolve, SpellingKeepsAnAdhocLocationOfAnOrdinaryCaret)
{
  location_id a
      = line_map_set_combine (&set, x_def, { x_def, x_def }, nullptr, 4);
  EXPECT_EQ (
      linemap_resolve_location (&set, a, RESOLVE_SPELLING_LOCATION, nullptr),
      a);
  EXPECT_EQ (
      linemap_resolve_location (&set, a, RESOLVE_EXPANSION_POINT, nullptr),
      x_def);
}

// Expansions opened at tokens of expansions, each inner one at a token of
// the one before, the outermost at an ad-hoc location: every token resolves
// to that ad-hoc point and the file map of its caret, however deep it sits.
TEST_F (Resolve, ExpansionPointOfADeepNest)
{
  location_id point = line_map_set_combine (&set, a_use, { a_use, b_use },
                                            nullptr, 0);
  std::vector<location_id> tokens;
  for (int depth = 0; depth < 40; depth++)
    {
      location_id at_point = tokens.empty () ? point : tokens.back ();
      const expansion_map *m = line_map_set_open_expansion (
          &set, macro_node (node_b), at_point, 2);
      tokens.push_back (expansion_map_record_token (m, 1, x_def, x_def));
    }
  for (location_id token : tokens)
    {
      const line_map *m = nullptr;
      EXPECT_EQ (
          linemap_resolve_location (&set, token, RESOLVE_EXPANSION_POINT, &m),
          point);
      EXPECT_EQ (m, map (0));
    }
  // An expansion opened at a built-in location stays there.
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_b), 1, 1);
  location_id token = expansion_map_record_token (m, 0, x_def, x_def);
  const line_map *found = map (0);
  EXPECT_EQ (
      linemap_resolve_location (&set, token, RESOLVE_EXPANSION_POINT, &found),
      1u);
  EXPECT_EQ (found, nullptr);
}

TEST_F (Resolve, Expansion)
{
  resolved_position p = linemap_expand_location (&set, map (0), b_use);
  EXPECT_STREQ (p.file, "a.c");
  EXPECT_EQ (p.line, 3);
  EXPECT_EQ (p.column, 3);
  EXPECT_FALSE (p.sysp);
  EXPECT_EQ (p.data, nullptr);

  int data;
  location_id a
      = line_map_set_combine (&set, p_def, { p_def, p_def }, &data, 0);
  p = linemap_expand_location (&set, map (0), a);
  EXPECT_EQ (p.data, &data);
  EXPECT_EQ (p.line, 2);
  EXPECT_EQ (p.column, 14);

  location_id b = line_map_set_combine (&set, 1, { 1, 1 }, &data, 0);
  p = linemap_expand_location (&set, nullptr, b);
  EXPECT_EQ (p.file, nullptr);
  EXPECT_EQ (p.data, &data);

  EXPECT_DEATH (linemap_expand_location (&set, nullptr, b_use),
                "in linemap_expand_location, at libvesk/line-map:1922");
  EXPECT_DEATH (linemap_expand_location (&set, map (0), a_token),
                "in linemap_expand_location, at libvesk/line-map:1930");
}

TEST_F (Resolve, FileMapLookupFromAnyCachePosition)
{
  at (4, 1);
  location_id starts[4];
  for (int i = 0; i < 4; i++)
    {
      line_map_set_add (&set, i % 2 ? LC_RENAME : LC_ENTER, 0, "b.h", 1);
      starts[i] = at (1, 1) - 32;
    }
  int order[] = { 3, 0, 2, 1, 3, 1 };
  for (int i : order)
    {
      EXPECT_EQ (line_map_set_find_file_map (&set, starts[i]), map (i + 1));
      EXPECT_EQ (line_map_set_find_file_map (&set, starts[i] + 40),
                 map (i + 1));
      EXPECT_EQ (set.ordinary.cache, static_cast<uint32_t> (i + 1));
    }
  EXPECT_EQ (line_map_set_find_file_map (&set, b_use), map (0));
}

TEST_F (Resolve, Comparison)
{
  const expansion_map *mc
      = line_map_set_open_expansion (&set, macro_node (node_a), a_use, 3);
  location_id t0 = expansion_map_record_token (mc, 0, x_def, x_def);
  location_id t2 = expansion_map_record_token (mc, 2, p_def, p_def);
  location_id wrapped
      = line_map_set_combine (&set, a_use, { a_use, a_use }, nullptr, 9);
  struct
  {
    location_id pre, post;
    int expected;
  } cases[] = {
    { x_def, a_use, static_cast<int> (a_use - x_def) },
    { a_use, x_def, -static_cast<int> (a_use - x_def) },
    { wrapped, a_use, 0 },
    { t0, t2, 2 },
    { t2, t0, -2 },
    // A token of an expansion is compared at its expansion point.
    { t0, b_use, static_cast<int> (b_use - a_use) },
  };
  for (auto &c : cases)
    EXPECT_EQ (linemap_compare_locations (&set, c.pre, c.post), c.expected)
        << (&c - cases);
}

TEST_F (Resolve, FirstCommonExpansionMap)
{
  location_id l0 = a_token, l1 = b_token;
  EXPECT_EQ (first_common_expansion_map (&set, &l0, &l1), nullptr);
  EXPECT_EQ (l0, a_token);
  const expansion_map *outer = &set.expansion.maps[1];
  l0 = a_token;
  l1 = a_token;
  EXPECT_EQ (first_common_expansion_map (&set, &l0, &l1), outer);
}

TEST_F (Resolve, SystemHeadersFileNamesAndLines)
{
  system_expansion e = expand_from_header (2, 10);
  location_id in_sys = e.in_sys, t0 = e.sys_token, t1 = e.builtin_token;

  EXPECT_EQ (location_system_level (&set, in_sys), 2);
  EXPECT_EQ (location_system_level (&set, t0), 2); // where it was spelled
  EXPECT_EQ (location_system_level (&set, t1), 0); // built-in: the use site
  EXPECT_EQ (location_system_level (&set, x_def), 0);
  EXPECT_STREQ (location_file_name (&set, t0), "a.c");
  EXPECT_EQ (location_line_number (&set, t0), 3u);
  EXPECT_STREQ (location_file_name (&set, in_sys), "sys.h");
  EXPECT_EQ (location_line_number (&set, in_sys), 10u);
}

TEST_F (Resolve, InMacroBody)
{
  fake_ident_node node = { "F" };
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node), a_use, 1);
  // An argument spelled at the use site is not part of the body.
  location_id argument = expansion_map_record_token (m, 0, b_use, p_def);
  EXPECT_TRUE (location_in_macro_body (&set, b_token));
  EXPECT_TRUE (location_in_macro_body (&set, a_token));
  EXPECT_FALSE (location_in_macro_body (&set, argument));
  EXPECT_FALSE (location_in_macro_body (&set, x_def));
}

TEST_F (Resolve, SkippingReservedAndSystemHeaderSpellings)
{
  system_expansion e = expand_from_header (1, 1);
  for (location_id t : { e.sys_token, e.builtin_token })
    {
      const line_map *reached = nullptr;
      EXPECT_EQ (location_skip_reserved_expansions (&set, t, &reached), b_use);
      EXPECT_EQ (reached, map (0));
    }
  // A user-spelled token stays; the map is not written.
  const line_map *untouched = map (1);
  EXPECT_EQ (location_skip_reserved_expansions (&set, a_token, &untouched),
             a_token);
  EXPECT_EQ (untouched, map (1));
  EXPECT_EQ (location_skip_reserved_expansions (&set, x_def, &untouched),
             x_def);
}

TEST_F (Resolve, UnwindingOneStep)
{
  const line_map *m = line_map_set_find (&set, a_token);
  location_id l = location_unwind_one_step (&set, a_token, &m);
  EXPECT_EQ (l, b_token); // spelled in another expansion
  EXPECT_EQ (m, line_map_set_find (&set, b_token));
  l = location_unwind_one_step (&set, l, &m);
  EXPECT_EQ (l, b_use); // spelled in a file: the expansion point
  EXPECT_EQ (m, map (0));
}

TEST_F (Resolve, ShiftingByColumns)
{
  location_id l = at (5, 100);
  // The next file starts at column 101 of line 5 of a.c.
  line_map_set_add (&set, LC_ENTER, 0, "b.h", 1);
  EXPECT_EQ (map (1)->start_location, l + 32);
  at (1, 1);
  location_id earlier = p_def;
  struct
  {
    location_id from;
    int offset;
    location_id expected;
  } cases[] = {
    { earlier, 3, earlier + 3 * 32 }, { earlier, -2, earlier - 2 * 32 },
    { earlier, 0, earlier },          { l, 3, l }, // would reach b.h
    { a_token, 1, a_token },          { 1, 1, 1 },
    { earlier, 200, earlier }, // past the map's columns
  };
  for (auto &c : cases)
    EXPECT_EQ (location_shift_columns (&set, c.from, c.offset), c.expected)
        << (&c - cases);
}

TEST_F (Resolve, ShiftingAcrossARenameOfTheSameFile)
{
  at (4, 1);
  location_id l = at (5, 100);
  // A renamed map of the same file from an earlier line continues it.
  set.highest_location = l + 32 - 1;
  line_map_set_add (&set, LC_RENAME, 0, "a.c", 5);
  line_map_set_start_line (&set, 5, 120);
  location_id shifted = location_shift_columns (&set, l, 3);
  EXPECT_NE (shifted, l);
  EXPECT_EQ (line_map_set_find_file_map (&set, shifted), map (1));
  resolved_position p = linemap_expand_location (&set, map (1), shifted);
  EXPECT_EQ (p.line, 5);
  EXPECT_EQ (p.column, 103);
}

TEST_F (Resolve, ShiftingStopsAtARenameOfAnotherFile)
{
  location_id l = at (5, 100);
  line_map_set_add (&set, LC_RENAME, 0, "other.c", 5);
  line_map_set_start_line (&set, 5, 120);
  EXPECT_EQ (location_shift_columns (&set, l, 3), l);
  EXPECT_EQ (location_shift_columns (&set, l - 32, 1), l);
}

TEST_F (Resolve, HighestLocationOfAFile)
{
  at (6, 1);
  line_map_set_add (&set, LC_ENTER, 0, "b.h", 1);
  location_id in_b = at (2, 1);
  location_id b_start = map (1)->start_location;
  line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0);
  location_id last = at (7, 1);
  location_id found;
  EXPECT_TRUE (line_map_set_file_highest_location (&set, "b.h", &found));
  EXPECT_EQ (found, map (2)->start_location - 1);
  EXPECT_GE (found, in_b);
  EXPECT_GT (found, b_start);
  EXPECT_TRUE (line_map_set_file_highest_location (&set, "a.c", &found));
  EXPECT_EQ (found, last);
  EXPECT_FALSE (line_map_set_file_highest_location (&set, "c.h", &found));
  EXPECT_FALSE (line_map_set_file_highest_location (nullptr, "a.c", &found));
}

} // namespace
