// Drawing themes: the junction tables and cell characters of the ASCII,
// Unicode and emoji themes, vertical arrows, and diagrams shown through
// the diagnostics state's text output.
#include "diagnostics-fixture.h"
#include "diagnostics/diagnostics.h"
#include "formatter_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct theme_deleter
{
  // Lets unique_ptr release a theme through drawing_theme_destroy.
  void operator() (drawing_theme *t) const { drawing_theme_destroy (t); }
};

typedef std::unique_ptr<drawing_theme, theme_deleter> theme_ptr;

theme_ptr
theme (int charset)
{
  // Charset 1 is ASCII, 2 is Unicode and 3 is emoji; 0 gives a null theme.
  return theme_ptr (drawing_theme_create (charset));
}

const unsigned U = DIRECTION_UP, D = DIRECTION_DOWN, L = DIRECTION_LEFT,
               R = DIRECTION_RIGHT;

// Every combination of directions, with its ASCII and Unicode junction.
struct junction_case
{
  unsigned directions;
  char32_t ascii;
  char32_t unicode;
};

// The ASCII table uses '-' or '|' only for a straight line through a cell and '+' for every other
// joint. The Unicode and emoji themes share the box-drawing column.
const junction_case junctions[] = {
  { 0, ' ', ' ' },
  { R, '+', U'\u2576' },
  { L, '+', U'\u2574' },
  { L | R, '-', U'\u2500' },
  { D, '+', U'\u2577' },
  { D | R, '+', U'\u250c' },
  { D | L, '+', U'\u2510' },
  { D | L | R, '+', U'\u252c' },
  { U, '+', U'\u2575' },
  { U | R, '+', U'\u2514' },
  { U | L, '+', U'\u2518' },
  { U | L | R, '+', U'\u2534' },
  { U | D, '|', U'\u2502' },
  { U | D | R, '+', U'\u251c' },
  { U | D | L, '+', U'\u2524' },
  { U | D | L | R, '+', U'\u253c' },
};

TEST (TextArtTheme, JunctionTables)
{
  theme_ptr ascii = theme (1), unicode = theme (2), emoji = theme (3);
  for (const junction_case &c : junctions)
    {
      for (const drawing_theme *t : { ascii.get (), unicode.get (),
                                      emoji.get () })
        {
          // Junction characters come back plain, with no emoji flag and no combining marks.
          styled_unichar j = t->junction_char (c.directions);
          char32_t want = t == ascii.get () ? c.ascii : c.unicode;
          EXPECT_EQ ((uint32_t) want, j.code) << c.directions;
          EXPECT_EQ (0, j.style);
          EXPECT_EQ (0u, j.emoji);
          EXPECT_TRUE (j.combining.empty ());
        }
    }
}

TEST (TextArtTheme, WhatEachThemeWants)
{
  EXPECT_FALSE (theme (1)->wants_non_ascii ());
  EXPECT_FALSE (theme (1)->wants_emoji ());
  EXPECT_TRUE (theme (2)->wants_non_ascii ());
  EXPECT_FALSE (theme (2)->wants_emoji ());
  EXPECT_TRUE (theme (3)->wants_non_ascii ());
  EXPECT_TRUE (theme (3)->wants_emoji ());
  EXPECT_EQ (nullptr, theme (0));
}

TEST (TextArtTheme, CellCharacters)
{
  // The emoji theme uses the Unicode box characters. Arrow heads stay '^' and 'v' in both themes.
  struct
  {
    int kind;
    char32_t ascii;
    char32_t unicode;
  } const cases[] = {
    { CELL_X_RULER_START, '|', U'\u251c' },
    { CELL_X_RULER_MIDDLE, '~', U'\u2500' },
    { CELL_HORIZONTAL_LINE, '-', U'\u2500' },
    { CELL_VERTICAL_LINE, '|', U'\u2502' },
    { CELL_CORNER_TOP_LEFT, '+', U'\u256d' },
    { CELL_CORNER_BOTTOM_RIGHT, '+', U'\u256f' },
    { CELL_UP_ARROW_HEAD, '^', '^' },
    { CELL_DOWN_ARROW_HEAD, 'v', 'v' },
  };
  theme_ptr ascii = theme (1), emoji = theme (3);
  for (const auto &c : cases)
    {
      EXPECT_EQ ((uint32_t) c.ascii, ascii->get_cppchar (c.kind)) << c.kind;
      EXPECT_EQ ((uint32_t) c.unicode, emoji->get_cppchar (c.kind)) << c.kind;
    }
  // Kinds 17 and -1 are outside the table, and either stops get_cppchar with an internal error.
  EXPECT_DEATH (ascii->get_cppchar (17),
                ice ("get_cppchar", "text-art/theme", 92));
  EXPECT_DEATH (emoji->get_cppchar (-1),
                ice ("get_cppchar", "text-art/theme", 92));
}

class TextArtArrow : public ::testing::Test
{
protected:
  style_registry registry;
  cell_grid grid;
  theme_ptr unicode = theme (2);

  // The grid is one column by six rows, so column () reads the whole arrow top to bottom.
  void SetUp () override { cell_grid_init (&grid, { 1, 6 }, &registry); }

  std::u32string column ()
  {
    std::u32string s;
    for (int y = 0; y < grid.size.height; y++)
      s += (char32_t) cell_grid_at (&grid, 0, y).code;
    return s;
  }
};

TEST_F (TextArtArrow, DownArrowEndsInItsHead)
{
  // From row 2 to row 5 pointing down fills rows 2 and 3 with lines and puts the head in row 4,
  // leaving row 5 blank. The style id given, 3, is on the head cell.
  paint_vertical_arrow (unicode.get (), &grid, 0, 2, 5, true, 3);
  EXPECT_EQ (U"  \u2502\u2502v ", column ());
  EXPECT_EQ (3, cell_grid_at (&grid, 0, 4).style);
}

TEST_F (TextArtArrow, UpArrowEndsInItsHead)
{
  paint_vertical_arrow (unicode.get (), &grid, 0, 2, 5, false, 0);
  EXPECT_EQ (U"  ^\u2502\u2502 ", column ());
}

TEST_F (TextArtArrow, ShortArrows)
{
  // A one-row span up from row 1 holds only its head, and an empty span from 4 to 4 draws nothing.
  // A reversed span or a style id of 128 is an internal error.
  paint_vertical_arrow (unicode.get (), &grid, 0, 1, 2, false, 0);
  paint_vertical_arrow (unicode.get (), &grid, 0, 4, 4, true, 0);
  EXPECT_EQ (U" ^    ", column ());
  EXPECT_DEATH (paint_vertical_arrow (unicode.get (), &grid, 0, 3, 2, true, 0),
                ice ("paint_vertical_arrow", "text-art/theme", 157));
  EXPECT_DEATH (
      paint_vertical_arrow (unicode.get (), &grid, 0, 1, 2, true, 128),
      ice ("paint_vertical_arrow", "text-art/theme", 156));
}

class TextArtDiagram : public DiagnosticsTest
{
protected:
  style_registry registry;
  cell_grid grid;
  text_art_diagram diagram = { &grid, "alt" };

  void SetUp () override
  {
    DiagnosticsTest::SetUp ();
    // "ab" is painted in green at columns 1–2 of row 0. Row 1 stays blank.
    cell_grid_init (&grid, { 4, 2 }, &registry);
    cell_grid_paint_text (&grid, 1, 0,
                          styled_text_from_escaped (&registry, "\033[32mab"));
  }
};

TEST_F (TextArtDiagram, TextOutputIndentsEveryLine)
{
  set_text_art_charset (state (), 2);
  emit_diagram (state (), &diagram);
  // Output starts with a blank line and indents each row by two spaces. Trailing blank cells are
  // not written, so row 0 becomes "   ab" and row 1 becomes just the indent. With colour on, the
  // SGR wraps "ab" and is reset after it.
  EXPECT_EQ ("\n   ab\n  \n\n", output ());
  state ()->formatter->show_color = true;
  emit_diagram (state (), &diagram);
  EXPECT_EQ ("\n   \033[32m\033[Kab\033[m\033[K\n  \n\n", output ());
}

TEST_F (TextArtDiagram, NoThemeNoDiagram)
{
  // Charset 0 gives no theme, so nothing is written, not even the blank lines.
  set_text_art_charset (state (), 0);
  emit_diagram (state (), &diagram);
  EXPECT_EQ ("", output ());
}

TEST_F (TextArtDiagram, AlternativeText)
{
  EXPECT_STREQ ("alt", diagram_alternative_text (&diagram));
  text_art_diagram bare = { &grid, nullptr };
  // A null alternative text reads back as an empty string.
  EXPECT_STREQ ("", diagram_alternative_text (&bare));
}

TEST_F (TextArtDiagram, CanvasIndentIsChosenByTheCaller)
{
  text_formatter f (0);
  // With indent 4, row 0 becomes four spaces plus " ab".
  print_diagram_canvas (&f, &diagram, 4);
  EXPECT_EQ ("     ab\n    \n", text_of (&f));
}

} // namespace
