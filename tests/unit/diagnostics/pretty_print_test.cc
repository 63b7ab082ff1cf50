// The formatter record, its output area, prefixes, wrapping and the direct
// output operations.
#include "formatter_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Flushes first so buffered writes reach the file, then rewinds and reads to EOF, so each call
// returns everything written since the stream was opened. A second call after more output
// therefore repeats the earlier text, as the flush test expects ("P: one\n" and then "P: one\nP:
// two\n").
std::string
drain (FILE *stream)
{
  fflush (stream);
  rewind (stream);
  std::string text;
  int c;
  while ((c = fgetc (stream)) != EOF)
    text += (char) c;
  return text;
}

// The cases expect every-line prefixing to raise a positive cutoff below 48 by 32 (20 gives 52, 47
// gives 79) and to keep 48 and 80 as they are. The null-prefix case gives the same 52. The once
// and never rules keep the cutoff as the maximum, and 0 and -1 pass through unchanged.
TEST (Formatter, MaximumLineLength)
{
  struct
  {
    int cutoff;
    int rule;
    const char *prefix;
    int maximum;
  } cases[] = {
    { 20, PP_PREFIX_EVERY_LINE, "0123456789abcdef", 52 },
    { 80, PP_PREFIX_EVERY_LINE, "0123456789abcdef", 80 },
    { 48, PP_PREFIX_EVERY_LINE, "0123456789abcdef", 48 },
    { 47, PP_PREFIX_EVERY_LINE, "0123456789abcdef", 79 },
    { 20, PP_PREFIX_EVERY_LINE, nullptr, 52 },
    { 20, PP_PREFIX_ONCE, "0123456789abcdef", 20 },
    { 20, PP_PREFIX_NEVER, "0123456789abcdef", 20 },
    { 0, PP_PREFIX_EVERY_LINE, "0123456789abcdef", 0 },
    { -1, PP_PREFIX_EVERY_LINE, "0123456789abcdef", -1 },
  };
  for (auto &k : cases)
    {
      // A fresh formatter per case, so no prefix, rule or cutoff carries over from the previous
      // row.
      text_formatter f;
      f.prefixing_rule = k.rule;
      // The prefix is a heap copy because the formatter keeps the pointer: the ownership test gets
      // the same pointer back from pp_release_prefix and frees it with pp_free_prefix.
      pp_install_prefix (&f, k.prefix ? strdup_or_exit (k.prefix) : nullptr);
      pp_set_line_cutoff (&f, k.cutoff);
      EXPECT_EQ (f.maximum_line_length, k.maximum)
          << k.cutoff << " " << k.rule;
    }
}

TEST (Formatter, Initialisation)
{
  // The constructor argument sets both the cutoff and the maximum line length; everything else
  // starts from the defaults checked below.
  text_formatter f (70);
  EXPECT_EQ (f.line_cutoff, 70);
  EXPECT_EQ (f.maximum_line_length, 70);
  EXPECT_EQ (f.prefix, nullptr);
  EXPECT_EQ (f.prefixing_rule, PP_PREFIX_ONCE);
  EXPECT_TRUE (f.translate_identifiers);
  EXPECT_FALSE (f.show_color);
  EXPECT_EQ (f.url_format, URL_FORMAT_NONE);
  EXPECT_EQ (f.output->stream, stderr);
  EXPECT_TRUE (f.output->flush_on_output);
  // An empty output area has no last character, so the call yields null rather than a pointer into
  // an empty buffer.
  EXPECT_EQ (pp_last_char (&f), nullptr);
  EXPECT_EQ (text_of (&f), "");
}

// The copy's cutoff is the original's computed maximum (52, not the 20 that was set). The copy
// gets no prefix, clears skip_next_url_end and has its own output area. The other flags are
// carried over.
TEST (Formatter, DuplicateTakesTheMaximumAsCutoff)
{
  text_formatter f;
  f.prefixing_rule = PP_PREFIX_EVERY_LINE;
  pp_install_prefix (&f, strdup_or_exit ("0123456789abcdef"));
  pp_set_line_cutoff (&f, 20);
  f.show_color = true;
  f.url_format = URL_FORMAT_ST;
  f.pending_space = 1;
  f.skip_next_url_end = true;
  f.need_newline = true;
  // pp_duplicate returns a heap object that the caller deletes.
  text_formatter *copy = pp_duplicate (&f);
  EXPECT_EQ (copy->line_cutoff, 52);
  EXPECT_EQ (copy->maximum_line_length, 52);
  EXPECT_EQ (copy->prefix, nullptr);
  EXPECT_EQ (copy->prefixing_rule, PP_PREFIX_EVERY_LINE);
  EXPECT_TRUE (copy->show_color);
  EXPECT_EQ (copy->url_format, URL_FORMAT_ST);
  EXPECT_EQ (copy->pending_space, 1);
  EXPECT_TRUE (copy->need_newline);
  EXPECT_FALSE (copy->skip_next_url_end);
  EXPECT_NE (copy->output, f.output);
  delete copy;
}

// Every-line repeats "P: " on each line. Once writes it on the first line and indents the later
// lines by its width, three blanks. Never leaves it out. A wide cutoff of 80 changes nothing for
// these short lines.
TEST (Formatter, PrefixRules)
{
  struct
  {
    int rule;
    int cutoff;
    std::string want;
  } cases[] = {
    { PP_PREFIX_EVERY_LINE, 0, "P: one\nP: two\nP: three" },
    { PP_PREFIX_ONCE, 0, "P: one\n   two\n   three" },
    { PP_PREFIX_NEVER, 0, "one\ntwo\nthree" },
    { PP_PREFIX_EVERY_LINE, 80, "P: one\nP: two\nP: three" },
  };
  for (auto &k : cases)
    {
      text_formatter f (k.cutoff);
      f.prefixing_rule = k.rule;
      pp_install_prefix (&f, strdup_or_exit ("P: "));
      pp_put_string (&f, "one\n");
      pp_put_string (&f, "two\n");
      pp_put_string (&f, "three");
      EXPECT_EQ (text_of (&f), k.want) << k.rule << " " << k.cutoff;
    }
}

// Worked case: with cutoff 10, "aaa bbb " is 8 bytes and "ccc" would make 11, so the break comes
// after the blank, which stays on the first line. A cutoff of 0 never wraps. A tab becomes one
// blank, and an explicit newline or a double blank is kept.
TEST (Formatter, Wrapping)
{
  struct
  {
    int cutoff;
    const char *text;
    std::string want;
  } cases[] = {
    { 10, "aaa bbb ccc ddd", "aaa bbb \nccc ddd" },
    { 0, "aaa bbb ccc ddd", "aaa bbb ccc ddd" },
    { 0, "  lead", "  lead" },
    { 10, "  lead", "  lead" },
    { 10, "a\tb", "a b" },
    { 10, "a \nb", "a \nb" },
    { 10, "a  b", "a  b" },
    { 5, "abc defgh ij", "abc \ndefgh\nij" },
    // A word longer than a line is left whole and starts no empty line.
    { 5, "abcdefgh", "abcdefgh" },
    { 5, "ab abcdefgh", "ab \nabcdefgh" },
    // Multi-byte characters count per byte and are never split.
    { 6, "\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9 \n\xc3\xa9\xc3\xa9" },
  };
  for (auto &k : cases)
    {
      text_formatter f (k.cutoff);
      pp_put_string (&f, k.text);
      EXPECT_EQ (text_of (&f), k.want) << k.cutoff << " " << k.text;
    }
}

// With wrapping on, the blanks that open a line are skipped, so the first span yields "x". The
// second span's blanks come mid-line and are kept. Without a cutoff all blanks are kept.
TEST (Formatter, TextSpanSkipsLeadingBlanksWhenWrapping)
{
  const char text[] = "  x";
  text_formatter wrapping (10), plain (0);
  pp_put_text_span (&wrapping, text, text + 3);
  pp_put_text_span (&wrapping, text, text + 3);
  pp_put_text_span (&plain, text, text + 3);
  EXPECT_EQ (text_of (&wrapping), "x  x");
  EXPECT_EQ (text_of (&plain), "  x");
}

// "P: one two " is 11 bytes and "three" would pass 12, so it breaks. With the default once rule
// the continuation is indented by the prefix width. "   three " is 9 bytes and "four" would make
// 13, which forces the second break.
TEST (Formatter, WrappingWithPrefixAndIndentation)
{
  text_formatter f (12);
  pp_install_prefix (&f, strdup_or_exit ("P: "));
  pp_put_string (&f, "one two three four");
  EXPECT_EQ (text_of (&f), "P: one two \n   three \n   four");
}

TEST (Formatter, PutCharAtTheCutoff)
{
  // At cutoff 3, "a", "b" and the lead byte of the two-byte character fill the line. Its
  // continuation byte is still appended there so the character is not split, and 'c' opens the
  // next line.
  text_formatter f (3);
  const char text[] = "ab\xc3\xa9" "c d";
  for (const char *p = text; *p; p++)
    pp_put_char (&f, (unsigned char) *p);
  // The continuation byte goes on the full line; the blank that falls at the
  // break is dropped.
  EXPECT_EQ (text_of (&f), "ab\xc3\xa9\nc d");

  // At cutoff 2 the blank that falls at the break is dropped rather than carried to the next line.
  text_formatter g (2);
  for (const char *p = "ab cd"; *p; p++)
    pp_put_char (&g, *p);
  EXPECT_EQ (text_of (&g), "ab\ncd");

  // A cutoff of 0 disables wrapping however long the line grows.
  text_formatter h (0);
  for (int i = 0; i < 100; i++)
    pp_put_char (&h, 'x');
  EXPECT_EQ (text_of (&h), std::string (100, 'x'));
}

// line_length counts bytes since the last newline: "abc" gives 3, and "de\nfg" restarts the count
// at 2. text_of leaves the area intact, so reading twice gives the same text; only the reset
// empties it.
TEST (Formatter, LineLengthAndOutputArea)
{
  text_formatter f;
  pp_put_string (&f, "abc");
  EXPECT_EQ (f.output->line_length, 3);
  pp_put_string (&f, "de\nfg");
  EXPECT_EQ (f.output->line_length, 2);
  EXPECT_EQ (*pp_last_char (&f), 'g');
  pp_put_newline (&f);
  EXPECT_EQ (f.output->line_length, 0);
  EXPECT_EQ (text_of (&f), "abcde\nfg\n");
  EXPECT_EQ (text_of (&f), "abcde\nfg\n");
  pp_reset_output_area (&f);
  EXPECT_EQ (text_of (&f), "");
  EXPECT_EQ (pp_last_char (&f), nullptr);

  f.maximum_line_length = 10;
  pp_put_string (&f, "1234");
  // pp_remaining is the maximum minus the current line length: 10 - 4 = 6.
  EXPECT_EQ (pp_remaining (&f), 6);
}

// With flush_on_output (the default), ending a line writes "P: one\n" to the stream and empties
// the area. It also clears prefix_emitted and indentation, so the next line gets the prefix again.
TEST (Formatter, StreamAndFlush)
{
  FILE *stream = tmpfile ();
  ASSERT_NE (stream, nullptr);
  text_formatter f;
  f.output->stream = stream;
  pp_install_prefix (&f, strdup_or_exit ("P: "));
  pp_put_string (&f, "one");
  EXPECT_TRUE (f.prefix_emitted);
  EXPECT_EQ (f.indentation, 3);
  pp_end_line_and_flush (&f);
  EXPECT_FALSE (f.prefix_emitted);
  EXPECT_EQ (f.indentation, 0);
  EXPECT_EQ (text_of (&f), "");

  // With flush_on_output off, the ended line stays in the area until pp_flush_always writes it to
  // the stream.
  f.output->flush_on_output = false;
  pp_put_string (&f, "two");
  pp_end_line_and_flush (&f);
  EXPECT_EQ (text_of (&f), "P: two\n");
  EXPECT_EQ (drain (stream), "P: one\n");
  pp_flush_always (&f);
  EXPECT_EQ (drain (stream), "P: one\nP: two\n");
  fclose (stream);
}

TEST (Formatter, SmallOutputs)
{
  text_formatter f;
  // A pending space is written once and cleared, so the second call writes nothing.
  // pp_put_char_space then adds "x ". pp_newline_indent adds its amount to the current indentation
  // (2 + 2) and writes that many blanks after the newline.
  f.pending_space = 1;
  pp_put_pending_space (&f);
  pp_put_pending_space (&f);
  EXPECT_EQ (f.pending_space, 0);
  pp_put_char_space (&f, 'x');
  f.indentation = 2;
  pp_newline_indent (&f, 2);
  pp_put_string (&f, "y");
  EXPECT_EQ (text_of (&f), " x \n    y");
  EXPECT_EQ (f.indentation, 4);
}

// Release hands the same pointer back and clears the field, leaving the caller to free it.
// pp_free_prefix frees it itself; both leave the field null.
TEST (Formatter, PrefixOwnership)
{
  text_formatter f;
  char *prefix = strdup_or_exit ("P: ");
  pp_install_prefix (&f, prefix);
  EXPECT_EQ (pp_release_prefix (&f), prefix);
  EXPECT_EQ (f.prefix, nullptr);
  free (prefix);
  pp_install_prefix (&f, strdup_or_exit ("Q: "));
  pp_free_prefix (&f);
  EXPECT_EQ (f.prefix, nullptr);
}

// Code points are written as UTF-8, extended past 0x10ffff to the older five- and six-byte forms:
// 0x200000 takes five bytes and 0x4000000 takes six.
TEST (Formatter, PutUnicode)
{
  struct
  {
    uint32_t c;
    std::string want;
  } cases[] = {
    { 0x41, "A" },
    { 0xe9, "\xc3\xa9" },
    { 0x7ff, "\xdf\xbf" },
    { 0x4e2d, "\xe4\xb8\xad" },
    { 0x1f600, "\xf0\x9f\x98\x80" },
    { 0x10ffff, "\xf4\x8f\xbf\xbf" },
    { 0x200000, "\xf8\x88\x80\x80\x80" },
    { 0x4000000, "\xfc\x84\x80\x80\x80\x80" },
    { 0x7fffffff, "\xfd\xbf\xbf\xbf\xbf\xbf" },
  };
  for (auto &k : cases)
    {
      text_formatter f;
      pp_put_unicode (&f, k.c);
      EXPECT_EQ (text_of (&f), k.want) << std::hex << k.c;
    }
}

// Length -1 reads up to the terminating NUL; an explicit length lets an embedded NUL be escaped as
// "\x00". Control bytes and bytes that form no valid sequence become "\xNN", while a valid
// two-byte character passes through.
TEST (Formatter, PutEscaped)
{
  text_formatter f;
  pp_put_escaped (&f, "a\x01\xc3\xa9\xff", -1);
  pp_put_escaped (&f, "\0z", 2);
  EXPECT_EQ (text_of (&f), "a\\x01\xc3\xa9\\xff\\x00z");
}

// Without colour both quotes are plain apostrophes. With colour, the bold sequence and
// erase-in-line follow the opening quote, and the reset pair comes before the closing quote.
TEST (Formatter, Quotes)
{
  text_formatter f;
  pp_quote_start (&f, false);
  pp_put_string (&f, "x");
  pp_quote_end (&f, false);
  pp_quote_start (&f, true);
  pp_put_string (&f, "y");
  pp_quote_end (&f, true);
  EXPECT_EQ (text_of (&f), "'x''\033[01m\033[Ky\033[m\033[K'");
}

// Each format wraps the link text in the OSC 8 sequence, ended by ST or by BEL. URL_FORMAT_NONE
// writes only the text.
TEST (Formatter, Hyperlinks)
{
  struct
  {
    int format;
    std::string want;
  } cases[] = {
    { URL_FORMAT_NONE, "a-b-c" },
    { URL_FORMAT_ST, "\033]8;;u\033\\a\033]8;;\033\\-b-c\033]8;;\033\\" },
    { URL_FORMAT_BEL, "\033]8;;u\aa\033]8;;\a-b-c\033]8;;\a" },
  };
  for (auto &k : cases)
    {
      text_formatter f;
      f.url_format = k.format;
      pp_begin_url (&f, "u");
      pp_put_string (&f, "a");
      pp_finish_url (&f);
      pp_put_string (&f, "-");
      // A null URL and its end write nothing; the next end is written.
      pp_begin_url (&f, nullptr);
      pp_put_string (&f, "b");
      pp_finish_url (&f);
      EXPECT_FALSE (f.skip_next_url_end);
      pp_put_string (&f, "-c");
      pp_finish_url (&f);
      EXPECT_EQ (text_of (&f), k.want) << k.format;
    }
  // For URL_FORMAT_NONE the end string is empty, not null.
  EXPECT_STREQ (get_end_url_string (URL_FORMAT_NONE), "");
}

// A url_format of 3 matches none of the known formats. Each function that switches on the format
// raises an internal error naming itself: begin, the end string behind pp_finish_url, and
// quoted-string urlification, which is reached through %< %> with a URL provider set.
TEST (FormatterDeathTest, UnknownUrlFormats)
{
  text_formatter f;
  f.url_format = 3;
  EXPECT_DEATH (pp_begin_url (&f, "u"),
                ice ("pp_begin_url", "pretty-print", 2652));
  EXPECT_DEATH (pp_finish_url (&f),
                ice ("get_end_url_string", "pretty-print", 2671));
  test_url_provider urls;
  EXPECT_DEATH (
      {
        format_settings s;
        s.urls = &urls;
        s.url_format = 3;
        formatted_with (s, "%<-Wall%>");
      },
      ice ("urlify_quoted_string", "pretty-print", 1132));
}

// A zero second part prints the first part alone. Otherwise both print as "[a,b]", for 16-bit,
// signed 64-bit and the largest unsigned 64-bit values alike.
TEST (Formatter, TwoPartIntegers)
{
  text_formatter f;
  pp_put_two_part_int (&f, (uint16_t) 5, (uint16_t) 0);
  pp_put_string (&f, " ");
  pp_put_two_part_int (&f, (uint16_t) 5, (uint16_t) 2);
  pp_put_string (&f, " ");
  pp_put_two_part_int (&f, (int64_t) -4, (int64_t) 0);
  pp_put_string (&f, " ");
  pp_put_two_part_int (&f, (int64_t) -4, (int64_t) -8);
  pp_put_string (&f, " ");
  pp_put_two_part_int (&f, (uint64_t) 18446744073709551615ULL, (uint64_t) 1);
  EXPECT_EQ (text_of (&f), "5 [5,2] -4 [-4,-8] [18446744073709551615,1]");
}

// In a plain label, quotes and backslashes are escaped and a newline becomes "\l\" followed by the
// newline, while record punctuation is left alone. Record labels also escape blanks and |{}<>.
// Either way the area is written to the stream and emptied.
TEST (Formatter, DotLabelsAndHtml)
{
  struct
  {
    bool for_record;
    const char *text;
    std::string want;
  } cases[] = {
    { false, "a \"b\"\nc\\d|{}<>", "a \\\"b\\\"\\l\\\nc\\\\d|{}<>" },
    { true, "a b|{c}<d>", "a\\ b\\|\\{c\\}\\<d\\>" },
  };
  for (auto &k : cases)
    {
      FILE *stream = tmpfile ();
      text_formatter f;
      f.output->stream = stream;
      pp_put_string (&f, k.text);
      pp_write_text_as_dot_label_to_stream (&f, k.for_record);
      EXPECT_EQ (text_of (&f), "");
      EXPECT_EQ (drain (stream), k.want);
      fclose (stream);
    }

  FILE *stream = tmpfile ();
  text_formatter f;
  f.output->stream = stream;
  // The HTML writer replaces <, >, " and & with their entities.
  pp_put_string (&f, "<a href=\"x\">&</a>");
  pp_write_html_text (&f);
  EXPECT_EQ (drain (stream), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
  fclose (stream);
}

// A label whose text ends in a lone backslash stops with an internal error instead of being
// written.
TEST (FormatterDeathTest, DotLabelEndingInBackslash)
{
  text_formatter f;
  f.output->stream = tmpfile ();
  pp_put_string (&f, "a\\");
  EXPECT_DEATH (pp_write_text_as_dot_label_to_stream (&f, false),
                ice ("pp_write_text_as_dot_label_to_stream", "pretty-print",
                     927));
  fclose (f.output->stream);
}

TEST (Formatter, SpacesLike)
{
  // "abc" plus a two-byte character is five bytes and gives five blanks, one per byte.
  char *blanks = spaces_like ("abc\xc3\xa9");
  EXPECT_STREQ (blanks, "     ");
  free (blanks);
}

// Pure ASCII comes back as the very same pointer. Anything else is a new allocation the caller
// frees. Valid non-ASCII becomes \U with eight hex digits, and control bytes become three-digit
// octal.
TEST (Formatter, IdentifierDisplayText)
{
  const char *ascii = "name_1";
  EXPECT_EQ (identifier_display_text (ascii), ascii);
  struct
  {
    const char *text;
    std::string want;
  } cases[] = {
    { "caf\xc3\xa9", "caf\\U000000e9" },
    { "\xf0\x9f\x98\x80x", "\\U0001f600x" },
    { "a\x01z", "a\\001z" },
    { "a\x7f", "a\\177" },
    { "\xc2\x85", "\\302\\205" },   // C1 control
    { "\xff" "a", "\\377a" },
    { "\xc3\xa9\xff", "\\303\\251\\377" },
  };
  for (auto &k : cases)
    {
      const char *shown = identifier_display_text (k.text);
      EXPECT_NE (shown, k.text);
      EXPECT_EQ (shown, k.want);
      free (const_cast<char *> (shown));
    }
  // The locale flag is global, so it is reset after use. While it is set, valid UTF-8 is returned
  // unchanged.
  identifier_utf8_locale = true;
  const char *utf8 = "caf\xc3\xa9";
  EXPECT_EQ (identifier_display_text (utf8), utf8);
  identifier_utf8_locale = false;
}

} // namespace
