// Cell styles: colour equality, the style registry and its 127-id limit,
// and the exact SGR and OSC 8 bytes written between two styles.
#include "diagnostics/diagnostics.h"
#include "formatter_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

cell_style
fg (cell_color c)
{
  cell_style s;
  s.foreground = c;
  return s;
}

cell_style
bg (cell_color c)
{
  cell_style s;
  s.background = c;
  return s;
}

cell_style
with_url (const char *url)
{
  cell_style s;
  style_set_url_text (&s, url);
  return s;
}

// Runs print_changes on a fresh formatter and returns the bytes it wrote. Colour is on and URLs
// are off by default, so only SGR bytes appear unless a test picks a URL format.
std::string
changes (const cell_style &from, const cell_style &to, bool color = true,
         int url_format = URL_FORMAT_NONE)
{
  text_formatter f (0);
  f.show_color = color;
  f.url_format = url_format;
  print_changes (&f, from, to);
  return text_of (&f);
}

TEST (TextArtStyle, ColourEqualityLooksOnlyAtTheFieldsOfTheKind)
{
  // Named colour 2 is the one NAMED_COLOR_RED names. The bright flag alone is enough to make two
  // named colours of the same index differ.
  EXPECT_TRUE (named_cell_color (NAMED_COLOR_RED) == named_cell_color (2));
  EXPECT_FALSE (named_cell_color (2) == named_cell_color (2, true));
  EXPECT_FALSE (named_cell_color (1) == palette_cell_color (1));
  // Palette colours compare only their index, so a stray value left in the rgb fields, such as red
  // = 99 here, does not change equality.
  cell_color a = palette_cell_color (7);
  cell_color b = palette_cell_color (7);
  b.red = 99;
  EXPECT_TRUE (a == b);
  EXPECT_TRUE (rgb_cell_color (1, 2, 3) == rgb_cell_color (1, 2, 3));
  EXPECT_FALSE (rgb_cell_color (1, 2, 3) == rgb_cell_color (1, 2, 4));
  // A kind outside the handled ones has no fields to compare, so the comparison stops with an
  // internal error instead of returning.
  cell_color bad;
  bad.kind = 3;
  EXPECT_DEATH ((void) (bad == bad), ice ("operator==", "text-art/style", 58));
}

TEST (TextArtStyle, StyleEqualityComparesTheUrlToo)
{
  EXPECT_TRUE (with_url ("https://a") == with_url ("https://a"));
  EXPECT_FALSE (with_url ("https://a") == with_url ("https://b"));
  // URLs are compared in full, so a URL that only starts with the other one does not match.
  EXPECT_FALSE (with_url ("https://a") == with_url ("https://ab"));
  EXPECT_FALSE (cell_style () == fg (named_cell_color (3)));
}

TEST (TextArtStyle, RegistryStartsPlainAndGivesEqualStylesOneId)
{
  style_registry r;
  // A new registry already holds one style, the plain one, at id 0. Looking up a plain style
  // returns that id without adding anything.
  EXPECT_EQ (1u, r.styles.size ());
  EXPECT_EQ (0, style_registry_id_for (&r, cell_style ()));
  style_id red = style_registry_id_for (&r, fg (named_cell_color (2)));
  EXPECT_EQ (1, red);
  EXPECT_EQ (red, style_registry_id_for (&r, fg (named_cell_color (2))));
  EXPECT_EQ (2, style_registry_id_for (&r, with_url ("u")));
  EXPECT_EQ (3u, r.styles.size ());
}

TEST (TextArtStyle, RegistryDrawsStylesPastTheLimitPlain)
{
  style_registry r;
  // Ids 1 to 126 fill the registry to 127 entries. A further distinct style is not stored and gets
  // id 0, so it is drawn plain, while styles already stored keep their ids.
  for (int i = 1; i <= 126; i++)
    EXPECT_EQ (i, style_registry_id_for (&r, fg (palette_cell_color (i))));
  EXPECT_EQ (0, style_registry_id_for (&r, fg (palette_cell_color (200))));
  EXPECT_EQ (127u, r.styles.size ());
  EXPECT_EQ (5, style_registry_id_for (&r, fg (palette_cell_color (5))));
}

TEST (TextArtStyle, UrlTextIsReadAsUtf8)
{
  cell_style s = with_url ("h\xc3\xa9");
  // The two UTF-8 bytes of U+00E9 decode to the single code point 0xe9.
  EXPECT_EQ ((code_point_list{ 'h', 0xe9 }), s.url);
  // A byte that starts no sequence stands for itself.
  s = with_url ("a\xffz");
  EXPECT_EQ ((code_point_list{ 'a', 0xff, 'z' }), s.url);
}

struct sgr_case
{
  const char *name;
  cell_style from;
  cell_style to;
  const char *bytes;
};

TEST (TextArtStyle, ColourChangesWriteExactSgrBytes)
{
  cell_style bold_red = fg (named_cell_color (NAMED_COLOR_RED));
  bold_red.bold = true;
  cell_style underscore_blink;
  underscore_blink.underscore = true;
  underscore_blink.blink = true;
  cell_style red_on_blue = fg (named_cell_color (2));
  red_on_blue.background = named_cell_color (5);
  // From a plain style, colour-only changes write just their codes. A change that sets bold,
  // underscore or blink starts with "00;" to reset first. Named foregrounds are 29+n and
  // backgrounds 39+n, with 60 added for bright: named 2 gives 31, background 5 gives 44, and
  // bright foreground 8 gives 97. Each SGR is followed by ESC [K, and equal styles write nothing.
  const sgr_case cases[] = {
    { "bold red", cell_style (), bold_red, "\033[00;01;31m\033[K" },
    { "bright green background", cell_style (),
      bg (named_cell_color (NAMED_COLOR_GREEN, true)), "\033[102m\033[K" },
    { "black", cell_style (), fg (named_cell_color (1)), "\033[30m\033[K" },
    { "bright white", cell_style (), fg (named_cell_color (8, true)),
      "\033[97m\033[K" },
    { "blue background", cell_style (), bg (named_cell_color (5)),
      "\033[44m\033[K" },
    { "bright cyan background", cell_style (),
      bg (named_cell_color (7, true)), "\033[106m\033[K" },
    { "both colours", cell_style (), red_on_blue, "\033[31;44m\033[K" },
    { "24-bit", cell_style (), fg (rgb_cell_color (255, 128, 0)),
      "\033[38;2;255;128;0m\033[K" },
    { "8-bit background", cell_style (), bg (palette_cell_color (196)),
      "\033[48;5;196m\033[K" },
    { "underscore and blink", cell_style (), underscore_blink,
      "\033[00;04;05m\033[K" },
    { "back to plain", fg (named_cell_color (2)), cell_style (),
      "\033[m\033[K" },
    { "bold off", bold_red, fg (named_cell_color (2)), "\033[00;31m\033[K" },
    { "from bold to plain", bold_red, cell_style (), "\033[00m\033[K" },
    { "equal", bold_red, bold_red, "" },
  };
  for (const sgr_case &c : cases)
    EXPECT_EQ (c.bytes, changes (c.from, c.to)) << c.name;
}

TEST (TextArtStyle, ColourOffWritesNoSgr)
{
  // With show_color off, no SGR bytes are written, even for a colour change.
  EXPECT_EQ ("", changes (cell_style (), fg (named_cell_color (2)), false));
}

TEST (TextArtStyle, HyperlinksFollowTheUrlFormat)
{
  cell_style link = with_url ("https://x.invalid/\xc3\xa9");
  cell_style other = with_url ("https://y.invalid");
  // A link opens as OSC 8 with the URL re-encoded to UTF-8. ST ends it with ESC backslash and BEL
  // ends it with \a. Closing a link writes an empty URL.
  EXPECT_EQ ("\033]8;;https://x.invalid/\xc3\xa9\033\\",
             changes (cell_style (), link, true, URL_FORMAT_ST));
  EXPECT_EQ ("\033]8;;https://x.invalid/\xc3\xa9\a",
             changes (cell_style (), link, true, URL_FORMAT_BEL));
  EXPECT_EQ ("\033]8;;\033\\", changes (link, cell_style (), true,
                                         URL_FORMAT_ST));
  // Switching between two links closes the first one before opening the second. Hyperlinks are
  // still written with colour off.
  EXPECT_EQ ("\033]8;;\a\033]8;;https://y.invalid\a",
             changes (link, other, false, URL_FORMAT_BEL));
  EXPECT_EQ ("", changes (cell_style (), link, true, URL_FORMAT_NONE));
  EXPECT_EQ ("", changes (cell_style (), link, false, URL_FORMAT_NONE));
}

TEST (TextArtStyle, ColourAndHyperlinkChangeTogether)
{
  cell_style red_link = with_url ("u");
  red_link.foreground = named_cell_color (2);
  // When both change, the SGR bytes come before the hyperlink bytes.
  EXPECT_EQ ("\033[31m\033[K\033]8;;u\033\\",
             changes (cell_style (), red_link, true, URL_FORMAT_ST));
  EXPECT_EQ ("\033]8;;u\033\\",
             changes (cell_style (), red_link, false, URL_FORMAT_ST));
}

TEST (TextArtStyle, ClosingALinkHonoursTheSkipFlag)
{
  text_formatter f (0);
  f.url_format = URL_FORMAT_ST;
  // The skip flag suppresses exactly one link close and is cleared once it has been used.
  f.skip_next_url_end = true;
  print_changes (&f, with_url ("u"), cell_style ());
  EXPECT_EQ ("", text_of (&f));
  EXPECT_FALSE (f.skip_next_url_end);
}

TEST (TextArtStyle, UnknownUrlFormatIsAnInternalError)
{
  EXPECT_DEATH (changes (cell_style (), with_url ("u"), false, 7),
                ice ("print_changes", "text-art/style", 171));
}

TEST (TextArtStyle, BadColoursAreInternalErrors)
{
  text_formatter f (0);
  bool separator = false;
  // Named colour 9 is outside the named range, and kind -1 is no known kind. Both stop print_sgr
  // with an internal error.
  EXPECT_DEATH (print_sgr (named_cell_color (9), &f, true, &separator),
                ice ("print_sgr", "text-art/style", 130));
  cell_color bad;
  bad.kind = -1;
  EXPECT_DEATH (print_sgr (bad, &f, true, &separator),
                ice ("print_sgr", "text-art/style", 142));
}

TEST (TextArtStyle, NamedDefaultWritesNothingAndKeepsTheSeparator)
{
  text_formatter f (0);
  bool separator = false;
  // The default named colour writes no parameter and leaves the separator false, so the next
  // parameter gets no leading ';'. Tracing it: named 4 as a foreground writes "33", which sets the
  // separator, and palette 9 as a background then writes ";48;5;9".
  print_sgr (named_cell_color (0), &f, true, &separator);
  EXPECT_FALSE (separator);
  print_sgr (named_cell_color (4), &f, true, &separator);
  print_sgr (palette_cell_color (9), &f, false, &separator);
  EXPECT_EQ ("33;48;5;9", text_of (&f));
}

TEST (TextArtStyle, AnyStyleChangesLooksUpTheIds)
{
  style_registry r;
  style_id red = style_registry_id_for (&r, fg (named_cell_color (2)));
  text_formatter f (0);
  f.show_color = true;
  print_any_style_changes (&r, &f, red, red);
  EXPECT_EQ ("", text_of (&f));
  print_any_style_changes (&r, &f, 0, red);
  EXPECT_EQ ("\033[31m\033[K", text_of (&f));
  EXPECT_DEATH (print_any_style_changes (&r, nullptr, 0, red),
                ice ("print_any_style_changes", "text-art/style", 195));
  // Pushing a copy of red gives id 2 the same style as id 1. Two distinct ids that hold equal
  // styles are an internal error.
  r.styles.push_back (r.styles[red]);
  EXPECT_DEATH (print_any_style_changes (&r, &f, red, 2),
                ice ("print_any_style_changes", "text-art/style", 200));
}

TEST (TextArtStyle, StyleFromColourNameParsesTheColourTable)
{
  // The built-in colour table makes "error" bold red and "range1" green without bold. An unknown
  // name gives the plain style.
  cell_style error = get_style_from_color_cap_name ("error");
  EXPECT_TRUE (error.bold);
  EXPECT_TRUE (error.foreground == named_cell_color (NAMED_COLOR_RED));
  cell_style range1 = get_style_from_color_cap_name ("range1");
  EXPECT_FALSE (range1.bold);
  EXPECT_TRUE (range1.foreground == named_cell_color (NAMED_COLOR_GREEN));
  EXPECT_TRUE (get_style_from_color_cap_name ("no-such-colour")
               == cell_style ());
}

} // namespace
