// The directive language: conversions and modifiers, quoting and its
// hyperlinks, numbered arguments, and the internal errors of bad formats.
#include "formatter_support.h"
#include "locations/ranged-location.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace {

// SGR bold followed by erase-to-end-of-line, as the formatter writes them.
const char *const bold = "\033[01m\033[K";
// SGR reset followed by erase-to-end-of-line.
const char *const stop = "\033[m\033[K";

TEST (Format, Conversions)
{
  // Array and count for "%Z", which joins the elements with ", ".
  int events[] = { 3, 4, 5 };
  // "%@" takes a pointer to a zero-based event id and prints it one-based in parentheses: 6 gives
  // "(7)".
  int event = 6;
  struct
  {
    std::string got;
    std::string want;
  } cases[] = {
    { formatted ("plain"), "plain" },
    { formatted ("%d|%i", -5, 7), "-5|7" },
    { formatted ("%ld|%zd|%td|%wd", -1L << 40, (ssize_t) -3,
                 (ptrdiff_t) -4, (int64_t) -5),
      "-1099511627776|-3|-4|-5" },
    { formatted ("%lld", -9LL), "-9" },
    { formatted ("%u|%lu|%zu|%wu", 4000000000u, 1UL << 40,
                 (size_t) 1 << 33, (uint64_t) 7),
      "4000000000|1099511627776|8589934592|7" },
    { formatted ("%llu|%tu", ~0ULL, (ptrdiff_t) 9),
      "18446744073709551615|9" },
    { formatted ("%o|%lo|%llo|%to|%zo|%wo", 8, 9L, 10LL, (ptrdiff_t) 11,
                 (size_t) 12, (int64_t) 13),
      "10|11|12|13|14|15" },
    { formatted ("%x|%lx|%zx|%llx|%tx", 16, 255L, (size_t) 0xabc,
                 0xdefLL, (ptrdiff_t) 0x10),
      "10|ff|abc|def|10" },
    { formatted ("%wx", (int64_t) 16), "0x10" },
    { formatted ("%c%c", 'o', 'k'), "ok" },
    { formatted ("%s", "text"), "text" },
    { formatted ("%s", (const char *) nullptr), "(null)" },
    { formatted ("%.3s", "abcdef"), "abc" },
    { formatted ("%.10s", "abc"), "abc" },
    { formatted ("%.*s", 2, "abcdef"), "ab" },
    { formatted ("%.*s", -1, "abcdef"), "abcdef" },
    { formatted ("%f", 1.5), "1.500000" },
    { formatted ("%Z", events, 3u), "3, 4, 5" },
    { formatted ("%Z", events, 0u), "" },
    { formatted ("%@", &event), "(7)" },
    { formatted ("100%% sure"), "100% sure" },
    { formatted ("it%'s"), "it's" },
    { formatted ("%rred%R", "error"), "red" },
    { formatted ("%{link%}", "https://x.invalid"), "link" },
  };
  for (auto &k : cases)
    EXPECT_EQ (k.got, k.want);

  char pointer[32];
  snprintf (pointer, sizeof pointer, "%p", (void *) events);
  // "%p" is checked against the C library's own "%p", which varies by platform.
  EXPECT_EQ (formatted ("%p", (void *) events), pointer);
}

TEST (Format, ErrnoText)
{
  // "%m" reads errno when the text is formatted.
  errno = ENOENT;
  EXPECT_EQ (formatted ("open: %m"), std::string ("open: ") + strerror (ENOENT));
}

TEST (Format, ColoursAndHyperlinks)
{
  format_settings color;
  color.show_color = true;
  color.url_format = URL_FORMAT_BEL;
  int event = 0;
  // "%r" takes a colour name; "error" gives bold red.
  EXPECT_EQ (formatted_with (color, "%rx%R", "error"),
             std::string ("\033[01;31m\033[Kx") + stop);
  EXPECT_EQ (formatted_with (color, "%<q%>"),
             std::string ("'") + bold + "q" + stop + "'");
  EXPECT_EQ (formatted_with (color, "%qs", "q"),
             std::string ("'") + bold + "q" + stop + "'");
  EXPECT_EQ (formatted_with (color, "%@", &event),
             std::string ("\033[01;36m\033[K(1)") + stop);
  // Hyperlinks use OSC 8, ended by BEL here and by ESC-backslash under URL_FORMAT_ST; with
  // URL_FORMAT_NONE only the link text stays.
  EXPECT_EQ (formatted_with (color, "%{see%}", "https://x.invalid"),
             "\033]8;;https://x.invalid\asee\033]8;;\a");
  color.url_format = URL_FORMAT_ST;
  EXPECT_EQ (formatted_with (color, "%{see%}", "u"),
             "\033]8;;u\033\\see\033]8;;\033\\");
  color.url_format = URL_FORMAT_NONE;
  EXPECT_EQ (formatted_with (color, "%{see%}", "u"), "see");

  // A null URL opens no hyperlink, but "%}" is written in the first phase
  // and closes one regardless; the skip flag is left for the next end.
  text_formatter f;
  f.url_format = URL_FORMAT_BEL;
  pp_print_formatted (&f, "%{see%}", (const char *) nullptr);
  EXPECT_EQ (text_of (&f), "see\033]8;;\a");
  EXPECT_TRUE (f.skip_next_url_end);
  pp_finish_url (&f);
  EXPECT_EQ (text_of (&f), "see\033]8;;\a");
  pp_finish_url (&f);
  EXPECT_EQ (text_of (&f), "see\033]8;;\a\033]8;;\a");
}

TEST (Format, QuotingOfControlBytes)
{
  struct
  {
    std::string got;
    std::string want;
  } cases[] = {
    { formatted ("%qs", "a\x07z"), "'a\\x07z'" },
    { formatted ("%s", "a\x07z"), "a\x07z" },
    { formatted ("%qs", "caf\xc3\xa9"), "'caf\xc3\xa9'" },
    { formatted ("%qs", "bad\xc3(\xff"), "'bad\\xc3(\\xff'" },
    { formatted ("%qs", "tab\there"), "'tab\\x09here'" },
    { formatted ("%qc", 7), "'\\x07'" },
    { formatted ("%qc", 'a'), "'a'" },
    { formatted ("%c", 7), "\x07" },
    { formatted ("%q.2s", "\x01\x02\x03"), "'\x01\x02'" },
  };
  // Quoted strings have control bytes and invalid UTF-8 bytes escaped one by one as \xNN, while
  // valid UTF-8 passes as it is; unquoted "%s" and "%c" pass raw bytes.
  for (auto &k : cases)
    EXPECT_EQ (k.got, k.want);
}

TEST (Format, NumberedArguments)
{
  struct
  {
    std::string got;
    std::string want;
  } cases[] = {
    { formatted ("%2$s %1$s", "a", "b"), "b a" },
    { formatted ("%1$d %3$s %2$c", 1, 'c', "s"), "1 s c" },
    { formatted ("%2$.*1$s|%3$d", 3, "abcdef", 9), "abc|9" },
    { formatted ("%.*s|%d", 4, "abcdef", 9), "abcd|9" },
  };
  // "%2$.*1$s" takes its precision from argument 1 (3) and its string from argument 2, giving
  // "abc".
  for (auto &k : cases)
    EXPECT_EQ (k.got, k.want);
}

TEST (Format, ArgumentAndChunkLimits)
{
  std::string thirty;
  // Thirty directives, each printing one digit of v.
  for (int i = 0; i < 30; i++)
    thirty += "%d";
  int v[30];
  for (int i = 0; i < 30; i++)
    v[i] = i % 10;
#define THIRTY(v)                                                            \
  v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],  \
      v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21], \
      v[22], v[23], v[24], v[25], v[26], v[27], v[28], v[29]
  EXPECT_EQ (formatted (thirty.c_str (), THIRTY (v)),
             "012345678901234567890123456789");
  // Phase-1 texts are not directives and take no chunk of their own.
  std::string with_texts = "%%%<%>%R%m%'" + thirty;
  // errno is set last, right before the call, so building the expected text cannot change it.
  std::string errno_part = errno_text (EDOM);
  errno = EDOM;
  // "%%" gives '%', "%<" and "%>" give quotes, "%R" gives nothing with colour off, "%m" gives the
  // errno text and "%'" an apostrophe.
  EXPECT_EQ (formatted (with_texts.c_str (), THIRTY (v)),
             "%''" + errno_part + "'012345678901234567890123456789");

  std::string trailing = thirty + ".";
  std::string thirty_one = thirty + "%d";
  // Thirty directives plus trailing text need one chunk too many, and the format dies; thirty-one
  // directives die at the argument check.
  EXPECT_DEATH (formatted (trailing.c_str (), THIRTY (v)),
                ice ("pp_format", "pretty-print", 1515));
  EXPECT_DEATH (formatted (thirty_one.c_str (), THIRTY (v), 1),
                ice ("pp_format", "pretty-print", 1453));
#undef THIRTY
}

TEST (FormatDeathTest, BadFormats)
{
  struct
  {
    const char *format;
    int line;
  } cases[] = {
    { "trailing %", 1369 },
    { "%q", 1369 },
    { "%1s", 1441 },
    { "%s %1$s", 1445 },
    { "%1$s %s", 1451 },
    { "%0$s", 1453 },
    { "%31$s", 1453 },
    { "%2$s", 1453 },      // argument 1 is never given a type
    { "%1$s %1$s", 1454 },
    { "%.3d", 1475 },
    { "%.x", 1479 },
    { "%2$.*1s", 1488 },
    { "%2$.*2$s", 1489 },
    { "%.*1$s", 1489 },
    { "%1$.*s", 1497 },
    { "%.*d", 1501 },
    { "%qqs", 1544 },
    { "%++d", 1549 },
    { "%##d", 1554 },
    { "%wwd", 1559 },
    { "%lzd", 1564 },
    { "%ltd", 1569 },
    { "%llld", 1575 },
    { "%wld", 1582 },
    { "%D", 1749 },
  };
  // Each bad format dies with an internal error at its own place in pp_format; the spare string
  // arguments are never reached.
  for (auto &k : cases)
    EXPECT_DEATH (formatted (k.format, "x", "y", "z"),
                  ice ("pp_format", "pretty-print", k.line))
        << k.format;

  int none = -1;
  // A negative event id dies when it is made one-based.
  EXPECT_DEATH (formatted ("%@", &none),
                ice ("one_based", "diagnostic-event-id", 46));
}

bool
test_decoder (text_formatter *f, format_call *call, const char *spec,
              int length, bool wide, bool plus, bool hash, bool *quoted,
              const char **)
{
  // Returning false for any other letter makes pp_format treat it as unknown, as "%F" shows below.
  if (*spec != 'D' && *spec != 'E')
    return false;
  // Clearing *quoted for 'E' stops the closing quote: "%qE" gives an opening quote only.
  if (*spec == 'E')
    *quoted = false;
  char buffer[64];
  // Writes the int argument, then the length, wide, plus and hash flags as digits, then
  // call->data: "%+#lD" with 2 gives "<2:1011:data>".
  snprintf (buffer, sizeof buffer, "<%d:%d%d%d%d:%s>", va_arg (*call->args, int),
            length, wide, plus, hash, static_cast<const char *> (call->data));
  pp_put_string (f, buffer);
  return true;
}

TEST (Format, HostDirectives)
{
  text_formatter f;
  f.decoder = test_decoder;
  char data[] = "data";
  // Builds the format call by hand so call->data reaches the decoder, then formats, outputs and
  // reads the text, resetting the area for the next run.
  auto run = [&] (const char *format, ...) {
    va_list args;
    va_start (args, format);
    format_call call = { format, &args, 0, data, nullptr };
    pp_format (&f, &call, nullptr);
    pp_output_formatted_text (&f, nullptr);
    va_end (args);
    std::string text = text_of (&f);
    pp_reset_output_area (&f);
    return text;
  };
  EXPECT_EQ (run ("%D", 1), "<1:0000:data>");
  EXPECT_EQ (run ("%+#lD", 2), "<2:1011:data>");
  EXPECT_EQ (run ("%wD", 3), "<3:0100:data>");
  EXPECT_EQ (run ("%qD", 4), "'<4:0000:data>'");
  EXPECT_EQ (run ("%qE", 5), "'<5:0000:data>");
  EXPECT_DEATH (run ("%F", 6), ice ("pp_format", "pretty-print", 1753));
}

TEST (Format, QuotedTextBecomesHyperlink)
{
  // The provider maps known option texts to documentation URLs and counts how often it is asked.
  test_url_provider urls;
  format_settings s;
  s.urls = &urls;
  s.url_format = URL_FORMAT_BEL;
  const std::string wall = "\033]8;;https://doc.invalid/Wall\a-Wall\033]8;;\a";
  const std::string werror
      = "\033]8;;https://doc.invalid/Werror\a-Werror\033]8;;\a";
  struct
  {
    std::string got;
    std::string want;
  } cases[] = {
    // Within one chunk: at once, in the first or the second phase.
    { formatted_with (s, "use %<-Wall%> now"), "use '" + wall + "' now" },
    { formatted_with (s, "use %qs now", "-Wall"), "use '" + wall + "' now" },
    // Across chunks: when the chunks are joined.
    { formatted_with (s, "use %<%s%> now", "-Wall"), "use '" + wall + "' now" },
    { formatted_with (s, "%<-W%s%>", "all"), "'" + wall + "'" },
    { formatted_with (s, "%<%s%> and %<%s%>!", "-Wall", "-Werror"),
      "'" + wall + "' and '" + werror + "'!" },
    { formatted_with (s, "%<%s%>%<%s%>", "-Werror", "-Wall"),
      "'" + werror + "''" + wall + "'" },
    { formatted_with (s, "%<-Wall%> %<%s%>", "-Werror"),
      "'" + wall + "' '" + werror + "'" },
    // Unknown text and empty quotes stay as they are.
    { formatted_with (s, "%<-Wnone%> %<%>"), "'-Wnone' ''" },
    { formatted_with (s, "%<%s%>", "-Wnone"), "'-Wnone'" },
  };
  for (auto &k : cases)
    EXPECT_EQ (k.got, k.want);

  // Inside the quote characters and the colour.
  s.show_color = true;
  // With colour on, the hyperlink sits inside the bold sequences, which sit inside the quote
  // characters.
  EXPECT_EQ (formatted_with (s, "%<%s%>", "-Wall"),
             std::string ("'") + bold + wall + stop + "'");
  s.url_format = URL_FORMAT_ST;
  EXPECT_EQ (formatted_with (s, "%<%s%>", "-Wall"),
             std::string ("'") + bold
                 + "\033]8;;https://doc.invalid/Wall\033\\-Wall\033]8;;\033\\"
                 + stop + "'");

  // Without hyperlinks the provider is not asked.
  int asked = urls.asked;
  s.url_format = URL_FORMAT_NONE;
  s.show_color = false;
  // "asked" is compared before and after, so any lookup with hyperlinks off would show.
  EXPECT_EQ (formatted_with (s, "%<%s%> %<-Wall%>", "-Wall"),
             "'-Wall' '-Wall'");
  EXPECT_EQ (urls.asked, asked);
}

TEST (Format, JoinedTextIsWrapped)
{
  test_url_provider urls;
  format_settings s;
  s.urls = &urls;
  s.url_format = URL_FORMAT_BEL;
  s.cutoff = 12;
  // "abc def ghi " fills the 12-column cutoff, so the joined quoted text wraps to the next line;
  // "-Wnot" is unknown, so no link is added.
  EXPECT_EQ (formatted_with (s, "abc def ghi %<%s%>", "-Wnot"),
             "abc def ghi \n'-Wnot'");
}

TEST (Format, RuleAndCutoffRestoredAfterFormat)
{
  text_formatter f (10);
  f.prefixing_rule = PP_PREFIX_EVERY_LINE;
  pp_install_prefix (&f, strdup_or_exit ("P:"));
  // Every line of the output gets the prefix: "x\ny" becomes "P:x\nP:y".
  pp_print_formatted (&f, "%s", "x\ny");
  EXPECT_EQ (text_of (&f), "P:x\nP:y");
  EXPECT_EQ (f.prefixing_rule, PP_PREFIX_EVERY_LINE);
  EXPECT_EQ (f.line_cutoff, 10);
}

class counting_finisher : public format_finisher
{
public:
  // Keeps only a pointer to the caller's counter, shared with every clone.
  explicit counting_finisher (int *count) : count (count) {}
  format_finisher *clone () const override
  {
    // The clone counts into the same integer, so finishing on a duplicated formatter is seen by
    // the test.
    return new counting_finisher (count);
  }
  void finish (text_formatter *f) override
  {
    ++*count;
    // The finisher runs while the output still points at the chunk texts.
    EXPECT_EQ (f->output->current, &f->output->chunk_texts);
  }
  int *count;
};

TEST (Format, FinisherRunsAtEveryFormat)
{
  int count = 0;
  text_formatter f;
  f.finisher = new counting_finisher (&count);
  pp_print_formatted (&f, "a%s", "b");
  pp_print_formatted (&f, "c");
  EXPECT_EQ (count, 2);
  text_formatter *copy = pp_duplicate (&f);
  // pp_duplicate clones the finisher, so the copy's format adds to the same count.
  pp_print_formatted (copy, "d");
  EXPECT_EQ (count, 3);
  delete copy;
}

TEST (Format, UnwrappedOutput)
{
  text_formatter f (5);
  pp_install_prefix (&f, strdup_or_exit ("P:"));
  // Despite a cutoff of 5, the text stays on one line.
  pp_print_unwrapped (&f, "%s words that would wrap", "many");
  EXPECT_EQ (text_of (&f), "many words that would wrap");
  // The cutoff and the prefixing rule are unchanged after the unwrapped print.
  EXPECT_EQ (f.line_cutoff, 5);
  EXPECT_EQ (f.prefixing_rule, PP_PREFIX_ONCE);
}

TEST (FormatDeathTest, OutputWithoutFormat)
{
  text_formatter f;
  // Output with no pp_format before it is an internal error.
  EXPECT_DEATH (pp_output_formatted_text (&f, nullptr),
                ice ("pp_output_formatted_text", "pretty-print", 1919));
}

TEST (DecodeUtf8, Cases)
{
  struct
  {
    std::string bytes;
    int length;
    uint32_t value;
  } cases[] = {
    { "A", 1, 'A' },
    { std::string ("\0", 1), 1, 0 },
    { "\xc3\xa9", 2, 0xe9 },
    { "\xc0\x80", 0, 0xffffffff },
    { "\xed\xa0\x80", 0, 0xffffffff },
    { "\xf0\x9f\x98\x80", 4, 0x1f600 },
    { "\xf4\x90\x80\x80", 4, 0x110000 },
    { "\xfd\xbf\xbf\xbf\xbf\xbf", 6, 0x7fffffff },
    { "\xe4\xb8", 0, 0xffffffff },
    { "\x80", 0, 0xffffffff },
    { "\xfe", 0, 0xffffffff },
  };
  for (auto &k : cases)
    {
      uint32_t value = 1;
      EXPECT_EQ (decode_utf8_char (
                     reinterpret_cast<const unsigned char *> (k.bytes.data ()),
                     k.bytes.size (), &value),
                 k.length)
          << testing::PrintToString (k.bytes);
      EXPECT_EQ (value, k.value) << testing::PrintToString (k.bytes);
    }
  uint32_t value;
  // A length of zero is an internal error, not a failed decode.
  EXPECT_DEATH (decode_utf8_char (reinterpret_cast<const unsigned char *> ("a"),
                                  0, &value),
                ice ("decode_utf8_char", "pretty-print", 2393));
}

} // namespace

TEST (Format, CallLocations)
{
  ranged_location rl;
  // The ranged location has no set and a primary location of 1.
  ranged_location_init (&rl, nullptr, 1, nullptr);
  format_call call = { "x", nullptr, 0, nullptr, &rl };
  // Index 0 is the primary location; an index with no range gives 0.
  EXPECT_EQ (format_call_location (&call, 0), 1u);
  EXPECT_EQ (format_call_location (&call, 1), 0u);
  // Setting index 0 replaces the primary location, read back as 0.
  format_call_set_location (&call, 0, 0, SPAN_UNDERLINE_ONLY);
  EXPECT_EQ (format_call_location (&call, 0), 0u);
  ranged_location_release (&rl);
}
