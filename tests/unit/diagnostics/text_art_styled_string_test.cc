// The escape parser: SGR and OSC 8 escapes become styles, other escapes
// are swallowed, combining marks and the emoji selector join the cell
// before them; and the widths of styled text.
#include "diagnostics/diagnostics.h"
#include "formatter_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The code points of the cells, as UTF-32.
std::u32string
codes (const styled_text &t)
{
  // Only each cell's base code point goes into the string; combining marks and styles are left
  // out.
  std::u32string s;
  for (const styled_unichar &c : t.cells)
    s += (char32_t) c.code;
  return s;
}

const cell_style &
style_of (const style_registry &r, const styled_unichar &c)
{
  return style_registry_get (&r, c.style);
}

std::u32string
url_of (const style_registry &r, const styled_unichar &c)
{
  const code_point_list &u = style_of (r, c).url;
  return std::u32string (u.begin (), u.end ());
}

TEST (TextArtStyledString, SgrStartsAndResetsAStyle)
{
  style_registry r;
  // 01;31 gives A bold red. The bare ESC [m resets the style, so B is back at id 0.
  styled_text t = styled_text_from_escaped (&r, "\033[01;31mA\033[mB");
  ASSERT_EQ (U"AB", codes (t));
  const cell_style &a = style_of (r, t.cells[0]);
  EXPECT_TRUE (a.bold);
  EXPECT_TRUE (a.foreground == named_cell_color (NAMED_COLOR_RED));
  EXPECT_NE (0, t.cells[0].style);
  EXPECT_EQ (0, t.cells[1].style);
}

struct sgr_case
{
  const char *text;
  cell_style expected;
};

TEST (TextArtStyledString, SgrParameters)
{
  cell_style bold;
  bold.bold = true;
  cell_style fg202;
  fg202.foreground = palette_cell_color (202);
  cell_style fg_rgb;
  fg_rgb.foreground = rgb_cell_color (10, 20, 30);
  cell_style bg_rgb;
  bg_rgb.background = rgb_cell_color (1, 2, 3);
  cell_style bright;
  bright.foreground = named_cell_color (NAMED_COLOR_BLUE, true);
  bright.background = named_cell_color (NAMED_COLOR_WHITE, true);
  cell_style dim;
  dim.foreground = named_cell_color (NAMED_COLOR_BLACK);
  dim.background = named_cell_color (NAMED_COLOR_CYAN);
  dim.underscore = true;
  dim.blink = true;
  cell_style low_bits;
  low_bits.background = palette_cell_color (300 & 0xff);
  // Each case uses its own registry, so ids never carry over between cases. 48;5;300 keeps only
  // the low eight bits of the index: 300 - 256 = 44. 94;107 gives a bright blue foreground on a
  // bright white background. 30;46;4;5 gives black on cyan with underscore and blink. An empty
  // first parameter is skipped, and 0 resets. A parameter list made only of separators leaves the
  // style as it was. Unknown codes such as 99 and 3 change nothing.
  const sgr_case cases[] = {
    { "\033[38;5;202mx", fg202 },
    { "\033[38;2;10;20;30mx", fg_rgb },
    { "\033[48;2;1;2;3mx", bg_rgb },
    { "\033[48;5;300mx", low_bits },
    { "\033[38mx", cell_style () },
    { "\033[38;5mx", cell_style () },
    // Too few numbers: the rest is not looked at.
    { "\033[38;2;1;2m\033[1mx", bold },
    { "\033[38;2;1;1mx", cell_style () },
    // An unknown colour form consumes two numbers and goes on.
    { "\033[38;7;1mx", bold },
    { "\033[94;107mx", bright },
    { "\033[30;46;4;5mx", dim },
    { "\033[;1mx", bold },
    { "\033[1;0mx", cell_style () },
    { "\033[;mx", cell_style () },
    { "\033[1m\033[;;mx", bold },
    { "\033[99;3mx", cell_style () },
  };
  for (const sgr_case &c : cases)
    {
      // A fresh registry per case keeps ids from one case out of the next.
      style_registry r;
      styled_text t = styled_text_from_escaped (&r, c.text);
      ASSERT_EQ (1u, t.cells.size ()) << c.text;
      EXPECT_TRUE (style_of (r, t.cells[0]) == c.expected) << c.text;
    }
}

TEST (TextArtStyledString, CombiningMarksJoinTheCellBefore)
{
  style_registry r;
  // U+0301 attaches to the 'e' cell instead of making its own cell. With no cell before it, the
  // mark becomes a cell of its own.
  styled_text t = styled_text_from_escaped (&r, "e\xcc\x81");
  ASSERT_EQ (U"e", codes (t));
  EXPECT_EQ ((code_point_list{ 0x301 }), t.cells[0].combining);
  t = styled_text_from_escaped (&r, "\xcc\x81x");
  EXPECT_EQ (U"\u0301x", codes (t));
}

TEST (TextArtStyledString, EmojiSelectorFlagsTheCellBefore)
{
  style_registry r;
  // U+FE0F is not kept as a cell; it sets the emoji flag on the cell before it. At the start of
  // the text it is dropped and flags nothing.
  styled_text t = styled_text_from_escaped (&r, "\xe2\x9d\xa4\xef\xb8\x8f");
  ASSERT_EQ (U"\u2764", codes (t));
  EXPECT_EQ (1u, t.cells[0].emoji);
  t = styled_text_from_escaped (&r, "\xef\xb8\x8fz");
  ASSERT_EQ (U"z", codes (t));
  EXPECT_EQ (0u, t.cells[0].emoji);
}

TEST (TextArtStyledString, HyperlinksWithEitherTerminator)
{
  // The two inputs differ only in their terminator, ESC backslash or BEL. The closing empty OSC 8
  // drops the URL, so 'x' is back to plain id 0.
  for (const char *text :
       { "\033]8;;https://u.invalid\033\\word\033]8;;\033\\x",
         "\033]8;;https://u.invalid\aword\033]8;;\ax" })
    {
      style_registry r;
      styled_text t = styled_text_from_escaped (&r, text);
      ASSERT_EQ (U"wordx", codes (t)) << text;
      for (int i = 0; i < 4; i++)
        EXPECT_EQ (U"https://u.invalid", url_of (r, t.cells[i]));
      EXPECT_EQ (0, t.cells[4].style);
    }
}

TEST (TextArtStyledString, ResetInsideAHyperlinkDropsTheUrl)
{
  // A reset written either as 0 or as an empty parameter also clears the URL, so 'b' is plain even
  // though the link is not yet closed.
  for (const char *text : { "\033]8;;u\aa\033[0mb\033]8;;\a",
                            "\033]8;;u\aa\033[mb\033]8;;\a" })
    {
      style_registry r;
      styled_text t = styled_text_from_escaped (&r, text);
      ASSERT_EQ (U"ab", codes (t));
      EXPECT_EQ (U"u", url_of (r, t.cells[0]));
      EXPECT_EQ (0, t.cells[1].style);
    }
}

TEST (TextArtStyledString, OtherCommandsAndSequencesAreSwallowed)
{
  style_registry r;
  // A window title, an erase-line sequence with no style change, and a
  // URL command with parameters, which is not the form read here.
  styled_text t = styled_text_from_escaped (
      &r, "a\033]0;title\ab\033[2Kc\033]8;id=1;u\ad");
  EXPECT_EQ (U"abcd", codes (t));
  EXPECT_EQ (1u, r.styles.size ());
}

struct parse_case
{
  const char *text;
  const char32_t *cells;
  bool last_bold;
};

TEST (TextArtStyledString, ParserStates)
{
  // '(' after ESC is printed as text. 'é' inside CSI is printed and the sequence goes on to 'm',
  // which applies bold. In "1$2m" the '2' after '$' is printed as text, but bold still applies.
  // The stray byte 0xff is dropped here, although style_set_url_text keeps it.
  const parse_case cases[] = {
    // After an escape, a character that starts no sequence is text.
    { "\033(B", U"(B", false },
    // A character that fits no part of a sequence is text and the
    // sequence goes on.
    { "\033[1\xc3\xa9mx", U"\u00e9x", true },
    // An intermediate byte, then a digit: no longer a parameter.
    { "\033[1$2mx", U"2x", true },
    { "\033[1 mx", U"x", true },
    // An escape inside a command that is not followed by a backslash.
    { "\033]8;;a\033b\ax", U"x", false },
    // Sequences still open at the end are dropped.
    { "ab\033[31", U"ab", false },
    { "ab\033]8;;u", U"ab", false },
    { "ab\033", U"ab", false },
    // Undecodable bytes are dropped.
    { "a\xff\xc3z", U"az", false },
  };
  for (const parse_case &c : cases)
    {
      style_registry r;
      styled_text t = styled_text_from_escaped (&r, c.text);
      EXPECT_EQ (std::u32string (c.cells), codes (t)) << c.text;
      // The bold check needs a last cell, so it is skipped when nothing was printed.
      if (!t.cells.empty ())
        EXPECT_EQ (c.last_bold, style_of (r, t.cells.back ()).bold)
            << c.text;
    }
}

TEST (TextArtStyledString, AnEscapeInsideACommandStaysInIt)
{
  style_registry r;
  // An ESC that is not followed by a backslash stays part of the command, so the URL holds "u",
  // ESC and "b".
  styled_text t = styled_text_from_escaped (&r, "\033]8;;u\033b\033\\x");
  ASSERT_EQ (U"x", codes (t));
  EXPECT_EQ (U"u\x1b" U"b", url_of (r, t.cells[0]));
}

TEST (TextArtStyledString, CodePointsTooLargeForACellAreDropped)
{
  style_registry r;
  // A five-byte sequence for 0x1000000.
  styled_text t = styled_text_from_escaped (&r, "a\xf9\x80\x80\x80\x80z");
  EXPECT_EQ (U"az", codes (t));
}

TEST (TextArtStyledString, Widths)
{
  style_registry r;
  // U+4E2D counts 2 columns and 'a' counts 1. The 'e' with its mark and the flagged heart make two
  // cells that measure 2 in all. A tab stays as a cell of width 1.
  EXPECT_EQ (3, styled_text_width (styled_text_from_escaped (&r, "\xe4\xb8\xad"
                                                                 "a")));
  EXPECT_EQ (2, styled_text_width (
                    styled_text_from_escaped (&r, "e\xcc\x81\xe2\x9d\xa4"
                                                  "\xef\xb8\x8f")));
  styled_text tab = styled_text_from_escaped (&r, "\t");
  ASSERT_EQ (U"\t", codes (tab));
  EXPECT_EQ (1, styled_text_width (tab));
  EXPECT_EQ (0, styled_text_width (styled_text_from_escaped (&r, "")));
}

TEST (TextArtStyledString, FromChar)
{
  // The true argument sets the emoji flag on the single plain cell.
  styled_text t = styled_text_from_char (0x1f600, true);
  ASSERT_EQ (U"\U0001f600", codes (t));
  EXPECT_EQ (1u, t.cells[0].emoji);
  EXPECT_EQ (0, t.cells[0].style);
  EXPECT_TRUE (t.cells[0].combining.empty ());
}

TEST (TextArtStyledString, SetUrlKeepsEachCellsStyle)
{
  style_registry r;
  styled_text t = styled_text_from_escaped (&r, "\033[1ma\033[mb");
  // Each cell keeps its own other fields and gains the URL, so bold stays on 'a' only.
  styled_text_set_url (&t, &r, "https://v.invalid");
  EXPECT_TRUE (style_of (r, t.cells[0]).bold);
  EXPECT_FALSE (style_of (r, t.cells[1]).bold);
  EXPECT_EQ (U"https://v.invalid", url_of (r, t.cells[0]));
  EXPECT_EQ (U"https://v.invalid", url_of (r, t.cells[1]));
}

TEST (TextArtStyledString, FormatTurnsColourAndUrlDirectivesIntoStyles)
{
  style_registry r;
  // %r…%R wraps "ok" in the "error" colour, which is bold red, and %{…%} wraps "x" in the URL. The
  // cells are o, k, space, x, space, 7, so cell 3 carries the link while the spaces and '7' are
  // plain.
  styled_text t = styled_text_format (&r, nullptr, "%rok%R %{x%} %d",
                                      "error", "https://w.invalid", 7);
  ASSERT_EQ (U"ok x 7", codes (t));
  EXPECT_TRUE (style_of (r, t.cells[0]).bold);
  EXPECT_TRUE (style_of (r, t.cells[1]).foreground
               == named_cell_color (NAMED_COLOR_RED));
  EXPECT_EQ (0, t.cells[2].style);
  EXPECT_EQ (U"https://w.invalid", url_of (r, t.cells[3]));
  EXPECT_EQ (0, t.cells[5].style);
}

} // namespace
