// Cell grids: painting, trailing-blank trimming, double-width columns and
// the style changes written between cells when a grid is printed.
#include "diagnostics/diagnostics.h"
#include "formatter_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// make sets up a grid from the registry. paint turns escaped text into styled text through the
// same registry and paints it at x, y. print renders through a fresh formatter, with the chosen
// colour, URL format and optional prefix for each line, and returns what was written.
class TextArtGrid : public ::testing::Test
{
protected:
  style_registry registry;
  cell_grid grid;

  void make (int width, int height)
  {
    cell_grid_init (&grid, { width, height }, &registry);
  }

  void paint (int x, int y, const char *escaped)
  {
    cell_grid_paint_text (&grid, x, y,
                          styled_text_from_escaped (&registry, escaped));
  }

  std::string print (bool color = false, int url_format = URL_FORMAT_NONE,
                     const char *prefix = nullptr)
  {
    text_formatter f (0);
    f.show_color = color;
    f.url_format = url_format;
    cell_grid_print (&grid, &f, prefix);
    return text_of (&f);
  }
};

TEST_F (TextArtGrid, NewGridPrintsEmptyLines)
{
  make (3, 2);
  // Each row of an empty grid prints as an empty line. A prefix is still written at the start of
  // each row.
  EXPECT_EQ ("\n\n", print ());
  EXPECT_EQ ("> \n> \n", print (false, URL_FORMAT_NONE, "> "));
}

TEST_F (TextArtGrid, LeadingBlanksStayAndTrailingBlanksGo)
{
  make (5, 1);
  paint (1, 0, "abc");
  EXPECT_EQ (" abc\n", print ());
  // The leading blank at x 0 is kept, and the last used column is 3, the 'c'.
  EXPECT_EQ (3, cell_grid_last_used_x (&grid, 0));
}

TEST_F (TextArtGrid, StyleChangesAroundColouredCells)
{
  make (4, 1);
  paint (0, 0, "\033[31mx\033[m");
  // Each change of style writes the style and then \033[K. With colour off, no escapes are written
  // at all.
  EXPECT_EQ ("\033[31m\033[Kx\033[m\033[K\n", print (true));
  EXPECT_EQ ("x\n", print (false));
}

TEST_F (TextArtGrid, StylesChangeOnlyBetweenDifferentCells)
{
  make (6, 1);
  paint (0, 0, "\033[1mab\033[32mc\033[md");
  // a and b share bold, so one style change covers both. c adds green, and d returns to the
  // default style.
  EXPECT_EQ ("\033[00;01m\033[Kab\033[00;01;32m\033[Kc\033[00m\033[Kd\n",
             print (true));
}

TEST_F (TextArtGrid, AStyledBlankIsNotTrimmed)
{
  make (4, 1);
  paint (2, 0, "\033[44m \033[m");
  EXPECT_EQ ("  \033[44m\033[K \033[m\033[K\n", print (true));
  // A blank with a background colour counts as used, so the last used column is 2 and it is
  // printed.
  EXPECT_EQ (2, cell_grid_last_used_x (&grid, 0));
}

TEST_F (TextArtGrid, HyperlinkedCellsWithColourOff)
{
  make (4, 1);
  paint (0, 0, "\033]8;;u\033\\ab\033]8;;\033\\c");
  // Links are written with the ST format even with colour off. With no URL format they are dropped
  // and only the text is left.
  EXPECT_EQ ("\033]8;;u\033\\ab\033]8;;\033\\c\n",
             print (false, URL_FORMAT_ST));
  EXPECT_EQ ("abc\n", print (false, URL_FORMAT_NONE));
}

TEST_F (TextArtGrid, DoubleWidthCellCoversTheNextColumn)
{
  make (5, 1);
  paint (0, 0, "\xe4\xb8\xad" "a");
  // The wide character takes x 0 and 1, so 'a' lands at x 2.
  EXPECT_EQ ('a', cell_grid_at (&grid, 2, 0).code);
  EXPECT_EQ ("\xe4\xb8\xad" "a\n", print ());
  // Whatever the covered column holds is never printed.
  cell_grid_paint (&grid, 1, 0, make_styled_unichar ('Z'));
  EXPECT_EQ ("\xe4\xb8\xad" "a\n", print ());
}

TEST_F (TextArtGrid, EmojiFlagPrintsTheSelector)
{
  make (2, 1);
  // The two code points are painted into a grid 2 wide and printed exactly as painted, selector
  // included.
  paint (0, 0, "\xe2\x9d\xa4\xef\xb8\x8f");
  EXPECT_EQ ("\xe2\x9d\xa4\xef\xb8\x8f\n", print ());
}

TEST_F (TextArtGrid, CombiningMarksAreNotPrinted)
{
  make (2, 1);
  paint (0, 0, "e\xcc\x81");
  // The mark is stored in the cell's combining list but left out when the grid is printed.
  EXPECT_EQ ((code_point_list{ 0x301 }), cell_grid_at (&grid, 0, 0).combining);
  EXPECT_EQ ("e\n", print ());
}

TEST_F (TextArtGrid, ZeroWidthCharactersTakeNoCell)
{
  make (4, 1);
  // A zero-width space, and a combining mark with no character before it.
  paint (0, 0, "a\xe2\x80\x8b" "b");
  // The mark at x 2 has nothing before it and takes no cell, so c lands at x 2.
  paint (2, 0, "\xcc\x81" "c");
  EXPECT_EQ ("abc\n", print ());
}

TEST_F (TextArtGrid, BlanknessIgnoresFlagsAndMarks)
{
  make (3, 1);
  styled_unichar blank = make_styled_unichar (' ', true);
  blank.combining.push_back (0x301);
  cell_grid_paint (&grid, 2, 0, blank);
  // Neither the true flag nor the combining mark keeps a space from counting as blank, so -1 means
  // the row has no used cell.
  EXPECT_EQ (-1, cell_grid_last_used_x (&grid, 0));
}

TEST_F (TextArtGrid, FillPaintsARectangle)
{
  make (4, 3);
  // The arguments here act as x, y, width and height: 1, 1, 2, 2 paints rows 1 and 2 at columns 1
  // and 2. A zero width or a negative height paints nothing.
  cell_grid_fill (&grid, 1, 1, 2, 2, make_styled_unichar ('#'));
  cell_grid_fill (&grid, 0, 0, 0, 3, make_styled_unichar ('!'));
  cell_grid_fill (&grid, 0, 0, 3, -1, make_styled_unichar ('!'));
  EXPECT_EQ ("\n ##\n ##\n", print ());
  // Debug fill puts '*' in every cell.
  cell_grid_debug_fill (&grid);
  EXPECT_EQ ("****\n****\n****\n", print ());
}

TEST_F (TextArtGrid, PrintingNeverWrapsTheDestination)
{
  make (12, 1);
  paint (1, 0, "abc defghij");
  text_formatter f (4);
  // The line is longer than 4 and is still written whole after the prefix and the leading blank,
  // and line_cutoff stays 4.
  cell_grid_print (&grid, &f, "  ");
  EXPECT_EQ ("   abc defghij\n", text_of (&f));
  EXPECT_EQ (4, f.line_cutoff);
}

TEST_F (TextArtGrid, DebugPrintWritesToStandardError)
{
  make (2, 2);
  paint (0, 1, "\033[31mx");
  testing::internal::CaptureStderr ();
  // false prints without colour and true with it. The empty first row still prints as an empty
  // line.
  cell_grid_debug_print (&grid, false);
  EXPECT_EQ ("\nx\n\n", testing::internal::GetCapturedStderr ());
  testing::internal::CaptureStderr ();
  cell_grid_debug_print (&grid, true);
  EXPECT_EQ ("\n\033[31m\033[Kx\033[m\033[K\n\n",
             testing::internal::GetCapturedStderr ());
}

TEST_F (TextArtGrid, MisuseIsAnInternalError)
{
  make (2, 2);
  // x 2 is past a grid 2 wide and y -1 is negative. Painting "ab" at x 1 runs off the row. A
  // negative width or a 65536 by 65536 size fails init.
  EXPECT_DEATH (cell_grid_paint (&grid, 2, 0, make_styled_unichar ('x')),
                ice ("get_idx", "text-art/types", 196));
  EXPECT_DEATH (cell_grid_paint (&grid, 0, -1, make_styled_unichar ('x')),
                ice ("get_idx", "text-art/types", 196));
  EXPECT_DEATH (paint (1, 0, "ab"), ice ("get_idx", "text-art/types", 196));
  EXPECT_DEATH (make (-1, 2), ice ("cell_grid_init", "text-art/types", 62));
  EXPECT_DEATH (make (65536, 65536),
                ice ("cell_grid_init", "text-art/types", 62));
  // A zero-width cell painted directly cannot be printed.
  cell_grid_paint (&grid, 0, 0, make_styled_unichar (0x200b));
  cell_grid_paint (&grid, 1, 0, make_styled_unichar ('x'));
  EXPECT_DEATH (print (), ice ("cell_grid_print", "text-art/types", 124));
}

} // namespace
