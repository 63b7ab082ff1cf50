// The caret display over small source files: source lines, carets and
// underlines, spans and line numbers, scrolling, tabs, wide and escaped
// characters, captions, fix-it lines, colour and the layout's decisions.
#include "source-fixture.h"

#include "diagnostics/diagnostic-show-locus.h"

#include <climits>

namespace {

class CaretDisplay : public SourceTest
{
protected:
  // The base SetUp runs before the caret options are changed, so carets and captions are on
  // whatever it leaves behind; tests then switch off only what they check.
  void SetUp () override
  {
    SourceTest::SetUp ();
    state ()->caret.show_caret = true;
    state ()->caret.show_labels = true;
  }

  // The excerpt of RL as a fresh report would print it.
  std::string excerpt (ranged_location *rl, int kind = REPORT_ERROR)
  {
    // Clearing the remembered caret location makes the printer treat this as a new report; without
    // it a repeated plain location prints nothing, as RepeatedPlainLocationShowsNoSecondExcerpt
    // shows.
    state ()->last_caret_location = 0;
    return excerpt_again (rl, kind);
  }
  // Unlike excerpt, this keeps last_caret_location from the previous print, so a second print at
  // the same plain location can come out empty.
  std::string excerpt_again (ranged_location *rl, int kind = REPORT_ERROR)
  {
    text_formatter *f = state ()->formatter;
    print_source_excerpt (state (), rl, kind, nullptr);
    // The text is read out of the formatter's buffer and the buffer is then reset, so each call
    // returns only its own excerpt and the next call starts from an empty area.
    std::string text = pp_text_so_far (f);
    pp_reset_output_area (f);
    return text;
  }
  // Wraps one location in a ranged location with no caption, prints it as a fresh report and
  // releases it again, for tests that need only the primary range.
  std::string excerpt_at (location_id location)
  {
    ranged_location rl;
    ranged_location_init (&rl, &set, location, nullptr);
    std::string text = excerpt (&rl);
    ranged_location_release (&rl);
    return text;
  }
};

// Byte columns used throughout: int is 1 to 3, foo is 5 to 7, bar is 11 to 13 and the semicolon is
// 14.
const char *const foo_line = "int foo = bar;\n";

TEST_F (CaretDisplay, OneRange)
{
  source ("a.c", foo_line);
  // Each excerpt line starts with one blank, which is the margin when line numbers are off; the
  // caret goes under column 5 and the tildes run to column 7.
  EXPECT_EQ (excerpt_at (range (1, 5, 7)), " int foo = bar;\n"
                                           "     ^~~\n");
  EXPECT_EQ (excerpt_at (at (1, 11)), " int foo = bar;\n"
                                      "           ^\n");
}

TEST_F (CaretDisplay, NothingWithoutCaretOrLocation)
{
  source ("a.c", foo_line);
  // Neither the unknown nor the builtin location has a source line, so nothing prints; with
  // show_caret off, even a real range prints nothing.
  EXPECT_EQ (excerpt_at (UNKNOWN_LOCATION), "");
  EXPECT_EQ (excerpt_at (BUILTIN_LOCATION), "");
  state ()->caret.show_caret = false;
  EXPECT_EQ (excerpt_at (range (1, 5, 7)), "");
}

TEST_F (CaretDisplay, LineNumbersAndMargin)
{
  source ("a.c", std::string ("x;\n") + foo_line);
  state ()->caret.show_line_numbers = true;
  // The number field is as wide as the largest line number shown, here one digit, and is followed
  // by " | "; min_margin_width 6 right-aligns the number so that six characters come before the
  // bar.
  EXPECT_EQ (excerpt_at (range (2, 5, 7)), "2 | int foo = bar;\n"
                                           "  |     ^~~\n");
  state ()->caret.min_margin_width = 6;
  EXPECT_EQ (excerpt_at (range (2, 5, 7)), "    2 | int foo = bar;\n"
                                           "      |     ^~~\n");
}

TEST_F (CaretDisplay, TrailingBlanksAndCarriageReturnDropped)
{
  // The two blanks, the tab and the carriage return after the semicolon are trimmed, so both the
  // line and its underline stop at the semicolon.
  source ("a.c", "int x;  \t\r\n");
  EXPECT_EQ (excerpt_at (range (1, 5, 5)), " int x;\n"
                                           "     ^\n");
}

TEST_F (CaretDisplay, NearbyRangesShareOneSpanWithLineNumbers)
{
  const char *name = source ("a.c", numbered_lines (12));
  ranged_location rl;
  ranged_location_init (&rl, &set, range (10, 1, 7), nullptr);
  ranged_location_push_span (&rl, range (12, 1, 7), SPAN_UNDERLINE_ONLY,
                             nullptr);
  EXPECT_EQ (excerpt (&rl), std::string (" line 10\n"
                                         " ^~~~~~~\n")
                              + name + ":12:\n"
                              + " line 12\n"
                                " ~~~~~~~\n");
  state ()->caret.show_line_numbers = true;
  EXPECT_EQ (excerpt (&rl), "10 | line 10\n"
                            "   | ^~~~~~~\n"
                            "11 | line 11\n"
                            "12 | line 12\n"
                            "   | ~~~~~~~\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, DistantRangesGetAGapLine)
{
  source ("a.c", numbered_lines (20));
  state ()->caret.show_line_numbers = true;
  ranged_location rl;
  ranged_location_init (&rl, &set, range (3, 1, 6), nullptr);
  ranged_location_push_span (&rl, range (9, 1, 6), SPAN_UNDERLINE_ONLY,
                             nullptr);
  // Two spans: the margin is at least three wide.
  EXPECT_EQ (excerpt (&rl), "  3 | line 3\n"
                            "    | ^~~~~~\n"
                            "....\n"
                            "  9 | line 9\n"
                            "    | ~~~~~~\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, SecondaryRangeInAnotherFileIsLeftOut)
{
  source ("a.c", foo_line);
  // The primary is made while a.c is the current source and the secondary after b.c is added, so
  // the two ranges name different files and only a.c's line and caret print.
  location_id here = range (1, 5, 7);
  source ("b.c", foo_line);
  ranged_location rl;
  ranged_location_init (&rl, &set, here, nullptr);
  ranged_location_push_span (&rl, range (1, 11, 13), SPAN_UNDERLINE_ONLY,
                             nullptr);
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, MultiLineRangeSkipsLeadingBlanks)
{
  source ("a.c", "f (a,\n   b);\n");
  EXPECT_EQ (excerpt_at (location_make (at (1, 3), at (1, 3), at (2, 5))),
             " f (a,\n"
             "   ^~~\n"
             "    b);\n"
             "    ~~\n");
}

TEST_F (CaretDisplay, LongLineScrolls)
{
  // Once 81 columns are scrolled off, 200 - 81 = 119 characters of the line remain, and the caret
  // at column 150 lands at 150 - 81 = 69, after the margin blank and 68 more.
  std::string line (200, 'a');
  source ("a.c", line + "\n");
  choose_caret_width (state (), 81);
  pp_set_line_cutoff (state ()->formatter, 81);
  // 150 + 1 - (80 - 10) columns are scrolled off.
  EXPECT_EQ (excerpt_at (at (1, 150)),
             " " + std::string (119, 'a') + "\n" + " "
               + std::string (68, ' ') + "^\n");
  // The cutoff set above is checked after printing to show that the excerpt leaves it as it was.
  EXPECT_EQ (state ()->formatter->line_cutoff, 81);
}

TEST_F (CaretDisplay, ShortLineDoesNotScroll)
{
  source ("a.c", foo_line);
  // The caret at column 2 sits near the start of the 10-column width, so no columns are scrolled
  // off and the 14-character line prints whole.
  choose_caret_width (state (), 10);
  EXPECT_EQ (excerpt_at (at (1, 2)), " int foo = bar;\n"
                                     "  ^\n");
}

TEST_F (CaretDisplay, TabsExpandToTheTabStop)
{
  source ("a.c", "\tx = 1;\n");
  // x is at byte column 2 after the tab; with the default stop the tab fills eight columns, giving
  // nine blanks with the margin, and with a stop of 4 it gives five.
  EXPECT_EQ (excerpt_at (range (1, 2, 2)), "         x = 1;\n"
                                           "         ^\n");
  state ()->tab_stop = 4;
  EXPECT_EQ (excerpt_at (range (1, 2, 2)), "     x = 1;\n"
                                           "     ^\n");
}

TEST_F (CaretDisplay, WideAndCombiningCharacters)
{
  // U+4E2D takes two columns; U+0301 combines with the e before it.
  source ("a.c", "x = \xe4\xb8\xad;\ne\xcc\x81x;\n");
  EXPECT_EQ (excerpt_at (range (1, 5, 7)), " x = \xe4\xb8\xad;\n"
                                           "     ^~\n");
  EXPECT_EQ (excerpt_at (range (2, 4, 4)), " e\xcc\x81x;\n"
                                           "  ^\n");
}

struct escape_case
{
  // The value stored into escape_format; in the cases below, 0 prints code points as <U+XXXX> and
  // 1 prints each byte as <xx>, as the expected texts show.
  int format;
  std::string line;
  // first and last are the 1-based byte columns of the range within line.
  int first;
  int last;
  const char *expected;
};

class EscapedSource : public CaretDisplay,
                      public ::testing::WithParamInterface<escape_case>
{
};

TEST_P (EscapedSource, PrintsAndMeasuresEscapes)
{
  const escape_case &c = GetParam ();
  source ("a.c", c.line + "\n");
  state ()->escape_format = c.format;
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, c.first, c.last), nullptr);
  // With escape_source set, the printer writes escapes in place of the bytes, and the carets and
  // tildes are as wide as the escapes.
  rl.escape_source = true;
  EXPECT_EQ (excerpt (&rl), c.expected);
  ranged_location_release (&rl);
}

// For example, in the third case "a<U+4E2D>" fills 1 + 8 = 9 columns, so z at byte 5 gets its
// caret after 10 blanks; in byte format "a<e4><b8><ad>" fills 13 columns, giving 14 blanks; 0xff
// is not valid UTF-8 and prints as <ff> even in format 0.
INSTANTIATE_TEST_SUITE_P (
  Formats, EscapedSource,
  ::testing::Values (
    escape_case { 0, "a\xc3\xa9z", 2, 3, " a<U+00E9>z\n  ^~~~~~~~\n" },
    escape_case { 1, "a\xc3\xa9z", 2, 3, " a<c3><a9>z\n  ^~~~~~~~\n" },
    escape_case { 0, "a\xe4\xb8\xadz", 5, 5, " a<U+4E2D>z\n          ^\n" },
    escape_case { 1, "a\xe4\xb8\xadz", 5, 5,
                  " a<e4><b8><ad>z\n              ^\n" },
    escape_case { 0, std::string ("a\0z", 3), 2, 2,
                  " a<U+0000>z\n  ^~~~~~~~\n" },
    escape_case { 1, "a\x01z", 3, 3, " a<01>z\n      ^\n" },
    escape_case { 0, "a\xffz", 2, 2, " a<ff>z\n  ^~~~\n" }));

TEST_F (CaretDisplay, NulPrintsAsBlankWithoutEscaping)
{
  // Without escaping, the NUL byte prints as a blank one column wide, so z at byte column 3 keeps
  // its caret at column 3.
  source ("a.c", std::string ("a\0z;\n", 5));
  EXPECT_EQ (excerpt_at (range (1, 3, 3)), " a z;\n"
                                           "   ^\n");
}

TEST_F (CaretDisplay, EscapeWidths)
{
  // Unicode escapes grow with the hex digits: 0x7f and 0xffff give the 8-character <U+XXXX>,
  // 0x10000 gives 9 and 0x100000 gives 10; a printable character keeps width 1.
  EXPECT_EQ (escape_width_unicode ('a'), 1);
  EXPECT_EQ (escape_width_unicode (0x7f), 8);
  EXPECT_EQ (escape_width_unicode (0xffff), 8);
  EXPECT_EQ (escape_width_unicode (0x10000), 9);
  EXPECT_EQ (escape_width_unicode (0x100000), 10);
  // Byte escapes take four columns per UTF-8 byte: one byte for 0, two for 0xe9, three for 0x800
  // and four for 0x10000, hence 4, 8, 12 and 16.
  EXPECT_EQ (escape_width_bytes ('a'), 1);
  EXPECT_EQ (escape_width_bytes (0), 4);
  EXPECT_EQ (escape_width_bytes (0xe9), 8);
  EXPECT_EQ (escape_width_bytes (0x800), 12);
  EXPECT_EQ (escape_width_bytes (0x10000), 16);
}

TEST_F (CaretDisplay, UnknownEscapeFormatIsAnInternalError)
{
  source ("a.c", foo_line);
  // Format 2 is neither of the two formats used above, so printing stops with an internal error;
  // this runs in a child so that the error ends only the child.
  state ()->escape_format = 2;
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 5, 7), nullptr);
  rl.escape_source = true;
  child_result r = run_in_child ([&] {
    // Inside the child, the formatter writes to stderr so that its output reaches the error text
    // returned in r.err.
    state ()->formatter->output->stream = stderr;
    excerpt (&rl);
  });
  EXPECT_NE (r.err.find ("in make_policy, at diagnostic-show-locus:1168"),
             std::string::npos)
    << r.err;
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, CaptionUnderItsRange)
{
  source ("a.c", foo_line);
  plain_span_caption name ("name");
  plain_span_caption value ("value");
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 5, 7), &name);
  ranged_location_push_span (&rl, range (1, 11, 13), SPAN_UNDERLINE_ONLY,
                             &value);
  // Each caption hangs under the first column of its range, joined to it by a bar; with
  // show_labels off, both the bar line and the captions disappear.
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~   ~~~\n"
                            "     |     |\n"
                            "     name  value\n");
  state ()->caret.show_labels = false;
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~   ~~~\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, CaptionsThatWouldTouchMoveDown)
{
  source ("a.c", foo_line);
  plain_span_caption first ("first");
  plain_span_caption second ("second");
  // "far" at column 11 fits on the first caption line because "first" ends at column 9, which
  // leaves a blank at column 10.
  plain_span_caption far ("far");
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 5, 7), &first);
  ranged_location_push_span (&rl, range (1, 5, 7), SPAN_UNDERLINE_ONLY,
                             &second);
  ranged_location_push_span (&rl, range (1, 11, 13), SPAN_UNDERLINE_ONLY,
                             &far);
  // The captions at column 5 take a line each; the lower one has no bar,
  // which would have to cross the upper one's text.
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~   ~~~\n"
                            "     |     |\n"
                            "     first far\n"
                            "     second\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, ReplacementOfTheUnderlinedRange)
{
  source ("a.c", foo_line);
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 5, 7), nullptr);
  // The replacement text prints on its own line under the caret line, starting at the range's
  // first column.
  ranged_location_replace_primary (&rl, "baz");
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~\n"
                            "     baz\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, RemovalAndReplacementElsewhere)
{
  source ("a.c", foo_line);
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 5, 7), nullptr);
  // A removal is marked with dashes under the removed bytes, columns 11 to 13.
  ranged_location_remove (&rl, range (1, 11, 13));
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~\n"
                            "           ---\n");
  ranged_location_release (&rl);

  // The same ranged_location is initialised again after release; a replacement draws the same
  // dashes and puts the new text below them.
  ranged_location_init (&rl, &set, range (1, 5, 7), nullptr);
  ranged_location_replace (&rl, range (1, 11, 13), "quux");
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~\n"
                            "           ---\n"
                            "           quux\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, InsertionsOnOneLine)
{
  source ("a.c", foo_line);
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 5, 7), nullptr);
  // "static " fills columns 1 to 7 and " + 1" starts at column 14, before the semicolon, so eight
  // blanks separate "static" from "+ 1".
  ranged_location_insert_before (&rl, at (1, 1), "static ");
  ranged_location_insert_before (&rl, at (1, 14), " + 1");
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "     ^~~\n"
                            " static        + 1\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, TouchingInsertionsMerge)
{
  source ("a.c", foo_line);
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 11, 13), nullptr);
  ranged_location_insert_before (&rl, at (1, 5), "ab");
  // The insertions before columns 5 and 6 enclose the byte f, so the line under the source marks
  // column 5 with one dash and the new text is "ab" + "f" + "c".
  ranged_location_insert_before (&rl, at (1, 6), "c");
  // The two texts and the source byte between them print as one edit.
  EXPECT_EQ (excerpt (&rl), " int foo = bar;\n"
                            "           ^~~\n"
                            "     -\n"
                            "     abfc\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, WholeLineInsertion)
{
  source ("a.c", std::string ("// one\n") + foo_line);
  ranged_location rl;
  ranged_location_init (&rl, &set, range (2, 5, 7), nullptr);
  ranged_location_insert_before (&rl, at (2, 1), "#include <x>\n");
  EXPECT_EQ (excerpt (&rl), " // one\n"
                            "+#include <x>\n"
                            " int foo = bar;\n"
                            "     ^~~\n");
  state ()->caret.show_line_numbers = true;
  state ()->caret.min_margin_width = 6;
  EXPECT_EQ (excerpt (&rl), "    1 | // one\n"
                            "  +++ |+#include <x>\n"
                            "    2 | int foo = bar;\n"
                            "      |     ^~~\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, RepeatedPlainLocationShowsNoSecondExcerpt)
{
  source ("a.c", foo_line);
  location_id here = range (1, 5, 7);
  ranged_location rl;
  ranged_location_init (&rl, &set, here, nullptr);
  EXPECT_NE (excerpt (&rl), "");
  EXPECT_EQ (excerpt_again (&rl), "");
  ranged_location_insert_before_primary (&rl, "x");
  // Adding a fix-it hint makes the same location print again even without clearing
  // last_caret_location.
  EXPECT_NE (excerpt_again (&rl), "");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, Colour)
{
  source ("a.c", foo_line);
  // Mode 1 turns colour on here, as the escapes in the expected text show: the primary range of a
  // warning takes 01;35, while the secondary range and the inserted "()" at column 14 take 32.
  choose_color_mode (state (), 1);
  ranged_location rl;
  ranged_location_init (&rl, &set, range (1, 5, 7), nullptr);
  ranged_location_push_span (&rl, range (1, 11, 13), SPAN_UNDERLINE_ONLY,
                             nullptr);
  ranged_location_insert_before (&rl, at (1, 14), "()");
  EXPECT_EQ (excerpt (&rl, REPORT_WARNING),
             " int foo = bar;\n"
             "     \033[01;35m\033[K^~~\033[m\033[K   "
             "\033[32m\033[K~~~\033[m\033[K\n"
             "              \033[32m\033[K()\033[m\033[K\n");
  // colorize_source also colours the source bytes of each range; only the first line is compared.
  state ()->caret.colorize_source = true;
  std::string coloured = excerpt (&rl, REPORT_WARNING);
  EXPECT_EQ (coloured.substr (0, coloured.find ('\n') + 1),
             " int \033[01;35m\033[Kfoo\033[m\033[K = \033[32m\033[Kbar"
             "\033[m\033[K;\n");
  // Every range of a path report takes the path colour.
  state ()->caret.colorize_source = false;
  // The fix-it hint is dropped so that the path excerpt ends after the underline line.
  ranged_location_drop_hints (&rl);
  EXPECT_EQ (excerpt (&rl, REPORT_PATH),
             " int foo = bar;\n"
             "     \033[01;36m\033[K^~~\033[m\033[K   "
             "\033[01;36m\033[K~~~\033[m\033[K\n");
  ranged_location_release (&rl);
}

TEST_F (CaretDisplay, Ruler)
{
  source ("a.c", foo_line);
  state ()->caret.show_ruler = true;
  choose_caret_width (state (), 21);
  // A width of 21 leaves 20 columns after the one-blank margin, so the ruler counts to 20: the
  // upper row has tens digits at columns 10 and 20, and the lower row repeats the units.
  EXPECT_EQ (excerpt_at (at (1, 5)), "          1         2\n"
                                     " 12345678901234567890\n"
                                     " int foo = bar;\n"
                                     "     ^\n");
}

// Builds a caret_layout directly so tests can read its fields instead of printed text; TearDown
// finalises the layout and then releases the location, so tests that change rl call
// caret_layout_fini first and caret_layout_init again afterwards, leaving a live layout to
// finalise.
class CaretLayout : public CaretDisplay
{
protected:
  caret_layout layout;
  ranged_location rl;

  // Must be called once in every test, because TearDown finalises the layout and releases rl
  // unconditionally.
  void build (location_id primary)
  {
    ranged_location_init (&rl, &set, primary, nullptr);
    caret_layout_init (&layout, state (), &rl, REPORT_ERROR, nullptr);
  }
  void TearDown () override
  {
    caret_layout_fini (&layout);
    ranged_location_release (&rl);
    CaretDisplay::TearDown ();
  }
};

TEST_F (CaretLayout, InvertedPrimaryRangeShowsItsCaret)
{
  source ("a.c", numbered_lines (5));
  build (location_make (at (3, 2), at (3, 2), at (2, 1)));
  ASSERT_EQ (layout.ranges->length (), 1u);
  const caret_range &r = (*layout.ranges)[0];
  EXPECT_EQ (r.start.line, 3);
  EXPECT_EQ (r.finish.line, 3);
  EXPECT_EQ (r.start.byte_column, 2);
  EXPECT_EQ (r.finish.byte_column, 2);
}

TEST_F (CaretLayout, ScrollOffset)
{
  source ("a.c", std::string (200, 'a') + "\n");
  choose_caret_width (state (), 81);
  build (at (1, 150));
  // The same numbers as LongLineScrolls: with a caret at column 150 and 81 columns, 150 + 1 - (80
  // - 10) = 81.
  EXPECT_EQ (layout.offset, 81);
}

TEST_F (CaretLayout, PointStateAndCaretCharacters)
{
  source ("a.c", foo_line);
  build (range (1, 5, 7));
  point_state ps;
  EXPECT_TRUE (caret_layout_point_state (&layout, 1, 5, 0, INT_MAX,
                                         CARET_UNIT_DISPLAY, &ps));
  EXPECT_TRUE (ps.draw_caret);
  EXPECT_TRUE (caret_layout_point_state (&layout, 1, 7, 0, INT_MAX,
                                         CARET_UNIT_BYTES, &ps));
  EXPECT_FALSE (ps.draw_caret);
  EXPECT_FALSE (caret_layout_point_state (&layout, 1, 8, 0, INT_MAX,
                                          CARET_UNIT_DISPLAY, &ps));
  EXPECT_FALSE (caret_layout_point_state (&layout, 2, 5, 0, INT_MAX,
                                          CARET_UNIT_DISPLAY, &ps));
}

TEST_F (CaretLayout, AddIfNearbyRespectsSpans)
{
  source ("a.c", numbered_lines (20));
  build (range (5, 1, 5));
  caret_layout_fini (&layout);
  EXPECT_TRUE (ranged_location_add_if_nearby (&rl, range (5, 2, 3), true,
                                              nullptr));
  EXPECT_FALSE (ranged_location_add_if_nearby (&rl, range (15, 1, 3), true,
                                               nullptr));
  EXPECT_TRUE (ranged_location_add_if_nearby (&rl, range (15, 1, 3), false,
                                              nullptr));
  EXPECT_EQ (rl.range_count, 3);
  EXPECT_EQ (ranged_location_span_at (&rl, 1)->display_kind,
             (uint32_t) SPAN_UNDERLINE_ONLY);
  caret_layout_init (&layout, state (), &rl, REPORT_ERROR, nullptr);
}

TEST_F (CaretLayout, MarginWidths)
{
  source ("a.c", numbered_lines (20));
  state ()->caret.show_line_numbers = true;
  build (range (9, 1, 5));
  EXPECT_EQ (layout.margin_width, 1);
  caret_layout_fini (&layout);
  ranged_location_push_span (&rl, range (3, 1, 3), SPAN_UNDERLINE_ONLY,
                             nullptr);
  caret_layout_init (&layout, state (), &rl, REPORT_ERROR, nullptr);
  EXPECT_EQ (layout.spans->length (), 2u);
  EXPECT_EQ (layout.margin_width, 3);
}

TEST_F (CaretLayout, WholeLineInsertionAddsTheLineAbove)
{
  source ("a.c", numbered_lines (20));
  build (range (12, 1, 5));
  caret_layout_fini (&layout);
  ranged_location_insert_before (&rl, at (7, 1), "x;\n");
  caret_layout_init (&layout, state (), &rl, REPORT_ERROR, nullptr);
  ASSERT_EQ (layout.spans->length (), 2u);
  EXPECT_EQ ((*layout.spans)[0].first, 6u);
  EXPECT_EQ ((*layout.spans)[0].last, 7u);
}

// The location library reads only an identifier node's spelling, its first
// field.
struct fake_macro
{
  const char *name;
};

TEST_F (CaretLayout, RangesInAMacroBodyAndItsArgumentDoNotMix)
{
  // M's body is "(x + y)"; M (a) on line 3 puts a in the argument.
  source ("a.c", "#define M(x) (x + y)\n\nint i = M (a);\n");
  static const fake_macro m = { "M" };
  const expansion_map *map = line_map_set_open_expansion (
    &set, reinterpret_cast<const ident_node *> (&m), at (3, 9), 5);
  static const int body_columns[5] = { 14, 15, 17, 19, 20 };
  for (uint32_t i = 0; i < 5; i++)
    {
      location_id definition = at (1, body_columns[i]);
      expansion_map_record_token (map, i, i == 1 ? at (3, 12) : definition,
                                  definition);
    }
  // start_location + i is the location of body token i in this expansion.
  location_id argument = map->start_location + 1;
  location_id plus = map->start_location + 2;
  location_id y = map->start_location + 3;
  // The + and y tokens both come from the body, so they are compatible; the argument is compatible
  // with nothing except itself, whether the other location is a body token or a plain location.
  EXPECT_TRUE (locations_compatible (&set, plus, y));
  EXPECT_FALSE (locations_compatible (&set, argument, y));
  EXPECT_TRUE (locations_compatible (&set, argument, argument));
  EXPECT_FALSE (locations_compatible (&set, argument, at (3, 1)));

  build (argument);
  location_span in_body = { y, SPAN_UNDERLINE_ONLY, nullptr };
  // Both the body token and the plain location are refused next to a primary that lies in an
  // argument, so the layout keeps only its one range.
  EXPECT_FALSE (maybe_add_location_range (&layout, &in_body, 1, false));
  location_span outside = { at (3, 5), SPAN_UNDERLINE_ONLY, nullptr };
  EXPECT_FALSE (maybe_add_location_range (&layout, &outside, 1, false));
  EXPECT_EQ (layout.ranges->length (), 1u);
}

TEST (CaretText, TrailingWhitespace)
{
  // "ab \t\r\n" is six bytes, of which only "ab" remain; an all-blank line and an empty line both
  // give 0.
  EXPECT_EQ (get_line_bytes_without_trailing_whitespace ("ab \t\r\n", 6), 2);
  EXPECT_EQ (get_line_bytes_without_trailing_whitespace ("  ", 2), 0);
  EXPECT_EQ (get_line_bytes_without_trailing_whitespace ("", 0), 0);
}

} // namespace
