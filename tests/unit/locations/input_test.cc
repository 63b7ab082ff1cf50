// Location expansion for reports, the location conveniences of the
// process-wide set, source text between locations, the string-concatenation
// database and substring locations.
#include "fixture.h"

#include "libvesk/charset.h"

#include <cstring>
#include <string>

namespace
{

fake_ident_node node_m = { "M" };

// Each test enters at most one scratch file, as the first map, so map (0) is that file and col ()
// locates positions in it.
class Input : public CacheTest
{
protected:
  // Holds the scratch file's path for the whole test, so the C string handed to the set as the
  // file's name stays valid however the set keeps it.
  std::string path;

  // Enters a file holding TEXT and starts its first line.
  void enter_file (const std::string &text)
  {
    // The path is dir + "/a.c"; the source cache later reads the file through this same name.
    path = files.write ("a.c", text);
    line_map_set_add (&set, LC_ENTER, 0, path.c_str (), 1);
    line_map_set_start_line (&set, 1, 80);
  }
  // Locates LINE and COLUMN in map 0 directly, so a test can reach any line without starting lines
  // one by one; it needs enter_file to have run first.
  location_id col (uint32_t line, uint32_t column)
  {
    return line_map_set_line_column_location (&set, map (0), line, column);
  }
};

// Location 0 resolves to no file, and location 1, the builtins location given to
// line_map_set_init, resolves to "<built-in>".
TEST_F (Input, ReservedLocations)
{
  resolved_position p = location_to_position (0);
  EXPECT_EQ (p.file, nullptr);
  EXPECT_EQ (p.line, 0);
  p = location_to_position (1);
  EXPECT_STREQ (p.file, "<built-in>");
  EXPECT_EQ (p.line, 0);
  EXPECT_STREQ (position_at_spelling (1, LOCATION_ASPECT_FINISH).file,
                builtin_location_name ());
  // Without any set at all.
  current_line_map_set = nullptr;
  // With no current set, the two reserved locations still resolve; only expand_location_1 given a
  // null set is an internal error.
  EXPECT_STREQ (location_to_position (1).file, "<built-in>");
  EXPECT_EQ (location_to_position (0).file, nullptr);
  EXPECT_DEATH (expand_location_1 (nullptr, 1, false, 3),
                "in expand_location_1, at input:260");
}

TEST_F (Input, AspectsOfARangedLocation)
{
  enter_file ("\n\nabcdefghij\n");
  // Columns 5-9 packed into the caret's range bits.
  location_id r = line_map_set_combine (
      &set, col (3, 5), { col (3, 5), col (3, 9) }, nullptr, 0);
  // Columns 5 to 9 span four columns, which the five range bits hold, so the combine packs the
  // range into the caret instead of making an ad-hoc entry.
  EXPECT_FALSE (location_is_adhoc (r));
  struct
  {
    int aspect;
    int column;
  } cases[] = {
    { LOCATION_ASPECT_CARET, 5 },
    { LOCATION_ASPECT_START, 5 },
    { LOCATION_ASPECT_FINISH, 9 },
  };
  // Every aspect shares the file and line but has its own column; position_for_aspect with the set
  // passed explicitly must agree with position_at_spelling, which works through the process-wide
  // set.
  for (auto &c : cases)
    {
      resolved_position p = position_at_spelling (r, c.aspect);
      EXPECT_EQ (p.file, map (0)->file_name);
      EXPECT_EQ (p.line, 3);
      EXPECT_EQ (p.column, c.column);
      EXPECT_EQ (position_for_aspect (&set, r, c.aspect).column, c.column);
    }
  // An ad-hoc location stands for its caret; its range is read through its
  // extent.
  int data;
  // Attaching data makes the combine produce an ad-hoc location even though this range would fit
  // the range bits.
  location_id a = line_map_set_combine (&set, col (3, 7),
                                        { col (3, 5), col (3, 9) }, &data, 0);
  // Here FINISH gives the caret's column 7 rather than the range's 9.
  resolved_position p = position_at_spelling (a, LOCATION_ASPECT_FINISH);
  EXPECT_EQ (p.column, 7);
  EXPECT_EQ (p.data, &data);
  location_extent e = location_extent_of (&set, a);
  EXPECT_EQ (position_at_spelling (e.start, LOCATION_ASPECT_START).column, 5);
  EXPECT_EQ (position_at_spelling (e.finish, LOCATION_ASPECT_FINISH).column,
             9);
  EXPECT_EQ (location_to_position (a).data, &data);
}

TEST_F (Input, MacroTokensFromBothSides)
{
  enter_file ("");
  location_id def = col (1, 20);
  location_id use = col (4, 3);
  at (4, 3);
  // The third argument of 2 enters sys.h as a system header, which the outward skipping checked
  // below relies on.
  line_map_set_add (&set, LC_ENTER, 2, "sys.h", 1);
  location_id in_sys = at (1, 5);
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_m), use, 3);
  // Each token records the same location as its spelling and its definition, so only where that
  // location lies decides what each query returns.
  location_id user_token = expansion_map_record_token (m, 0, def, def);
  location_id sys_token = expansion_map_record_token (m, 1, in_sys, in_sys);
  // Location 1 is the builtins location, so this token is spelled as a built-in.
  location_id builtin_token = expansion_map_record_token (m, 2, 1, 1);

  EXPECT_EQ (location_to_position (user_token).line, 4);
  resolved_position spelled = position_at_spelling (user_token, 0);
  EXPECT_EQ (spelled.line, 1);
  EXPECT_EQ (spelled.column, 20);
  // Spellings in system headers and built-in ones are skipped outward.
  for (location_id t : { sys_token, builtin_token })
    {
      resolved_position p = position_at_spelling (t, 0);
      EXPECT_EQ (p.line, 4);
      EXPECT_EQ (p.column, 3);
      EXPECT_EQ (p.file, map (0)->file_name);
    }

  EXPECT_TRUE (location_is_builtin_token (builtin_token));
  EXPECT_FALSE (location_is_builtin_token (user_token));
  EXPECT_EQ (location_expansion_point (sys_token), use);
  // A system-header location that is not a macro token is returned unchanged; only the expanded
  // token is moved to the expansion point.
  EXPECT_EQ (location_outside_system_header (in_sys), in_sys);
  EXPECT_EQ (location_outside_system_header (sys_token), use);
  EXPECT_EQ (location_outside_system_header (user_token), user_token);
}

TEST_F (Input, MakingLocationsAndDiscriminators)
{
  enter_file ("");
  location_id caret = col (2, 6);
  // Caret at column 6 with a range from 4 to 9, so caret and start differ.
  location_id made = location_make (caret, col (2, 4), col (2, 9));
  EXPECT_EQ (position_at_spelling (made, LOCATION_ASPECT_CARET).column, 6);
  EXPECT_EQ (location_extent_of (&set, made).start, col (2, 4));
  EXPECT_EQ (location_extent_of (&set, made).finish, col (2, 9));
  location_id extent_made
      = location_make_with_extent (caret, { caret, col (2, 8) });
  EXPECT_EQ (location_caret_only (&set, extent_made), caret);
  EXPECT_EQ (position_at_spelling (extent_made, LOCATION_ASPECT_FINISH).column,
             8);

  EXPECT_FALSE (location_has_discriminator (made));
  // A discriminator leaves the range and the caret readable through the usual queries.
  location_id d = location_set_discriminator (made, 4);
  EXPECT_EQ (location_discriminator_of (d), 4u);
  EXPECT_TRUE (location_has_discriminator (d));
  EXPECT_EQ (location_extent_of (&set, d).start, col (2, 4));
  EXPECT_EQ (location_caret_only (&set, d), caret);
  int data;
  // The ad-hoc data must survive a discriminator being set on the location.
  location_id with_data
      = line_map_set_combine (&set, caret, { caret, caret }, &data, 0);
  EXPECT_EQ (
      adhoc_entry_data (&set, location_set_discriminator (with_data, 2)),
      &data);
  // Location 0 stays 0 through a discriminator and caret stripping.
  EXPECT_EQ (location_caret_only (&set, location_set_discriminator (0, 3)),
             0u);
}

TEST_F (Input, DisplayColumns)
{
  enter_file ("\tab\n");
  display_width_policy policy = { 8, 1, code_point_width };
  // Column 2 is the 'a' after the leading tab, so under this policy its display column is 9.
  resolved_position p = position_at_spelling (col (1, 2), 0);
  EXPECT_EQ (position_display_column (&cache, p, policy), 9);
  p.column = 0;
  EXPECT_EQ (position_display_column (&cache, p, policy), 0);
  // An unreadable line counts each byte as one column.
  p.column = 2;
  p.line = 7;
  EXPECT_EQ (position_display_column (&cache, p, policy), 2);
  p.file = "";
  EXPECT_EQ (position_display_column (&cache, p, policy), 2);
}

TEST_F (Input, TextBetweenLocations)
{
  // Lines spanned are joined by a single space with their leading whitespace dropped, and a
  // whitespace-only line such as "\t  " adds nothing, which is how "world x" arises.
  enter_file ("a(\n   b)\nhello world\n\t  \nx\n");
  struct
  {
    location_id start, end;
    const char *expected;
  } cases[] = {
    { col (1, 2), col (2, 5), "( b)" },
    { col (3, 1), col (3, 5), "hello" },
    { col (3, 7), col (3, 11), "world" },
    { col (3, 7), col (5, 1), "world x" },
    { col (3, 12), col (5, 1), " x" },    // an empty remainder adds nothing
    { col (3, 5), col (3, 1), nullptr },  // reversed
    { col (2, 5), col (1, 2), nullptr },  // end before start
    { col (3, 1), col (3, 12), nullptr }, // past the end of the line
    { col (1, 2), col (2, 6), nullptr },  // last line too short
    { col (1, 4), col (2, 5), nullptr },  // first line too short
    { col (1, 0), col (2, 5), nullptr },  // no column
  };
  for (auto &c : cases)
    {
      // The result is heap memory that the caller frees; free (nullptr) is harmless for the
      // refused cases.
      char *text = text_between_locations (&cache, c.start, c.end);
      if (c.expected)
        EXPECT_STREQ (text, c.expected) << (&c - cases);
      else
        EXPECT_EQ (text, nullptr) << (&c - cases);
      free (text);
    }
  // An end location in another file, b.h, gives no text.
  line_map_set_add (&set, LC_ENTER, 0, "b.h", 1);
  location_id in_b = at (1, 2);
  EXPECT_EQ (text_between_locations (&cache, col (1, 1), in_b), nullptr);
}

TEST_F (Input, StringConcatenations)
{
  enter_file ("");
  string_concat_db *db;
  concat_table_init (&db);
  // The first two strings carry ranges and the third is a plain caret, so ranged and plain members
  // are both stored.
  location_id strings[3]
      = { location_make (col (1, 5), col (1, 5), col (1, 8)),
          location_make (col (1, 10), col (1, 10), col (1, 12)), col (2, 3) };
  // The record is keyed by the first location only.
  record_string_concatenation (db, 3, strings);
  int count = 0;
  location_id *found = nullptr;
  ASSERT_TRUE (get_string_concatenation (db, strings[0], &count, &found));
  EXPECT_EQ (count, 3);
  EXPECT_EQ (found[0], strings[0]);
  EXPECT_EQ (found[2], strings[2]);
  // The array handed back belongs to the database, not to the caller's array.
  EXPECT_NE (found, strings);
  // A later member of a concatenation is not a key.
  EXPECT_FALSE (get_string_concatenation (db, strings[1], &count, &found));
  // The same key again replaces the record.
  record_string_concatenation (db, 2, strings);
  // The plain caret finds the record stored under the ranged location, so keys match by caret.
  ASSERT_TRUE (get_string_concatenation (db, col (1, 5), &count, &found));
  EXPECT_EQ (count, 2);
  // Reserved keys are never recorded.
  location_id builtin[2] = { 1, 1 };
  // The builtins location is refused as a key.
  record_string_concatenation (db, 2, builtin);
  EXPECT_FALSE (get_string_concatenation (db, 1, &count, &found));

  // A count below two, a null array and null output pointers are internal errors.
  EXPECT_DEATH (record_string_concatenation (db, 1, strings),
                "in record_string_concatenation, at input:1565");
  EXPECT_DEATH (record_string_concatenation (db, 2, nullptr),
                "in record_string_concatenation, at input:1566");
  EXPECT_DEATH (get_string_concatenation (db, strings[0], nullptr, &found),
                "in get_string_concatenation, at input:1593");
  EXPECT_DEATH (get_string_concatenation (db, strings[0], &count, nullptr),
                "in get_string_concatenation, at input:1594");
  concat_table_free (db);
}

// Stands in for the preprocessor's literal interpreter: each piece is a
// quoted string of plain characters, one range per character between the
// quotes.
struct fake_state
{
  // The macro-tracking level the library sees; substring locations need it to be 2, as Refusals
  // checks.
  int tracking;
};

int
fake_tracking_level (const preprocessor_state *state)
{
  return reinterpret_cast<const fake_state *> (state)->tracking;
}

const char *
fake_gather (preprocessor_state *, const literal_piece *pieces, int count,
             int token_kind, substring_range **ranges, int *range_count)
{
  // 42 is the token kind that within () passes, checked here to show that it reaches the
  // interpreter unchanged.
  EXPECT_EQ (token_kind, 42);
  *ranges = static_cast<substring_range *> (malloc (64 * sizeof **ranges));
  *range_count = 0;
  for (int p = 0; p < count; p++)
    {
      const literal_piece &piece = pieces[p];
      // An unquoted piece returns this message, which get_location_within_string hands back to its
      // caller as is.
      if (piece.length < 2 || piece.text[0] != '"'
          || piece.text[piece.length - 1] != '"')
        return "not a string";
      for (size_t i = 1; i + 1 < pieces[p].length; i++)
        {
          // Index i starts at 1 to skip the opening quote; each character's location is its column
          // offset from the piece's first location.
          location_id l = location_shift_columns (current_line_map_set,
                                                  pieces[p].first_location, i);
          (*ranges)[(*range_count)++] = { l, l };
        }
    }
  return nullptr;
}

const string_literal_interpreter fake_interpreter
    = { fake_tracking_level, fake_gather };

class Substring : public Input
{
protected:
  // Starts at the tracking level the library accepts; tests lower it to see the refusal.
  fake_state state = { 2 };
  string_concat_db *db;

  void SetUp () override
  {
    Input::SetUp ();
    concat_table_init (&db);
    string_literal_interpreter_hook = &fake_interpreter;
    //          1         2
    // 123456789012345678901234
    enter_file ("  x = \"abc\" \"de\";\n"
                "short\n");
  }
  // The hook is cleared first so that no later test inherits the fake interpreter.
  void TearDown () override
  {
    string_literal_interpreter_hook = nullptr;
    concat_table_free (db);
    Input::TearDown ();
  }
  preprocessor_state *pp ()
  {
    return reinterpret_cast<preprocessor_state *> (&state);
  }
  // A literal token spanning columns FROM to TO of LINE, with its caret at the start.
  location_id literal (uint32_t line, uint32_t from, uint32_t to)
  {
    return location_make (col (line, from), col (line, from), col (line, to));
  }
  const char *within (location_id l, int caret, int start, int end,
                      location_id *out)
  {
    return get_location_within_string (pp (), &cache, db, l, 42, caret, start,
                                       end, out);
  }
};

TEST_F (Substring, CharactersOfAConcatenatedLiteral)
{
  location_id strings[2] = { literal (1, 7, 11), literal (1, 13, 16) };
  record_string_concatenation (db, 2, strings);
  location_id out = 0;
  // The characters of "abc" "de" lie at columns 8, 9, 10, 14 and 15, so index 3 ('d') is column 14
  // and the range from 3 to 4 ends at 15 ('e').
  EXPECT_EQ (within (strings[0], 3, 3, 4, &out), nullptr);
  EXPECT_EQ (position_at_spelling (out, LOCATION_ASPECT_CARET).column, 14);
  EXPECT_EQ (position_at_spelling (out, LOCATION_ASPECT_START).column, 14);
  EXPECT_EQ (position_at_spelling (out, LOCATION_ASPECT_FINISH).column, 15);
  // Without the database only the first string is read.
  EXPECT_EQ (get_location_within_string (pp (), &cache, nullptr, strings[0],
                                         42, 1, 0, 2, &out),
             nullptr);
  // Index 1 is 'b' at column 9, and the range from 0 to 2 covers columns 8 to 10; a caret apart
  // from its start makes an ad-hoc location, whose range is read through its extent.
  EXPECT_EQ (position_at_spelling (out, LOCATION_ASPECT_CARET).column, 9);
  location_extent e = location_extent_of (&set, out);
  EXPECT_EQ (position_at_spelling (e.start, LOCATION_ASPECT_START).column, 8);
  EXPECT_EQ (position_at_spelling (e.finish, LOCATION_ASPECT_FINISH).column,
             10);
}

TEST_F (Substring, Refusals)
{
  location_id good = literal (1, 7, 11);
  location_id out = 0;
  location_id reversed = line_map_set_combine (
      &set, col (1, 11), { col (1, 11), col (1, 7) }, nullptr, 0);
  fake_ident_node node = { "S" };
  // Both tokens of this expansion are spelled at the good literal, so a range joining the two
  // tokens is refused as a macro expansion.
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node), good, 2);
  location_id t0 = expansion_map_record_token (m, 0, good, good);
  location_id t1 = expansion_map_record_token (m, 1, good, good);
  struct
  {
    location_id location;
    int caret, start, end;
    const char *failure;
  } cases[] = {
    { 0, 0, 0, 0, "unknown location" },
    { literal (1, 7, 12), 0, 0, 0, "not a string" },
    { literal (1, 7, 30), 0, 0, 0, "line is not wide enough" },
    { literal (2, 1, 8), 0, 0, 0, "line is not wide enough" },
    { location_make (col (1, 7), col (1, 7), col (2, 2)), 0, 0, 0,
      "range endpoints are on different lines" },
    { reversed, 0, 0, 0, "range endpoints are reversed" },
    { literal (9, 1, 3), 0, 0, 0, "unable to read source line" },
    { line_map_set_combine (&set, t0, { t0, t1 }, nullptr, 0), 0, 0, 0,
      "macro expansion" },
    { good, 3, 0, 0, "caret_idx out of range" },
    { good, 0, -1, 0, "start_idx out of range" },
    { good, 0, 0, 3, "end_idx out of range" },
  };
  for (auto &c : cases)
    EXPECT_STREQ (within (c.location, c.caret, c.start, c.end, &out),
                  c.failure)
        << (&c - cases);
  // A single token of an expansion is accepted.
  EXPECT_EQ (within (t0, 0, 0, 2, &out), nullptr);

  // Each setting is restored after its refusal, so the next check meets only the next condition.
  state.tracking = 1;
  EXPECT_STREQ (within (good, 0, 0, 0, &out), "track_macro_expansion != 2");
  state.tracking = 2;
  set.seen_line_directive = true;
  EXPECT_STREQ (within (good, 0, 0, 0, &out), "seen line directive");
  set.seen_line_directive = false;
  string_literal_interpreter_hook = nullptr;
  EXPECT_STREQ (within (good, 0, 0, 0, &out),
                "string literal interpretation not available");
  // A null output pointer, and below a null preprocessor state, are internal errors rather than
  // refusals.
  EXPECT_DEATH (within (good, 0, 0, 0, nullptr),
                "in get_location_within_string, at input:1838");
  EXPECT_DEATH (get_location_within_string (nullptr, &cache, db, good, 42, 0,
                                            0, 0, &out),
                "at input:1666");
}

} // namespace
