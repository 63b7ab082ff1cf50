// String and character literal interpretation: bytes per prefix and
// execution character set, character-constant values and their reports,
// and per-character source ranges, also through the locations library.
#include "host.h"
#include "libvesk/literals.h"
#include "locations/locations.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Test fixture that gives each case a fresh preprocessor state with its own narrow and wide
// character sets and wchar width, then interprets literal spellings through the state's converters
// and reports what came out.
class Literals : public PreprocessorHost
{
protected:
  // Settings must be filled in before init_converters, because the converters are built from them.
  // The narrow name is kept at its default when none is given, but the wide name is always
  // assigned, even when it is null. Reports recorded before the return are cleared, so messages()
  // holds only what the interpretation itself reports.
  preprocessor_state *setup (int language,
                             const char *narrow = nullptr,
                             const char *wide = nullptr, int wchar_bits = 32)
  {
    create (language);
    if (narrow)
      state->settings.narrow_charset_name = narrow;
    state->settings.wide_charset_name = wide;
    state->settings.wchar_bits = wchar_bits;
    init_converters (state);
    recorded_reports ().clear ();
    return state;
  }
  // The interpreted bytes as hex pairs, or "failed".
  std::string bytes_of (const std::string &spelling, int kind)
  {
    // A single token holding the whole spelling, quotes and prefix included, is passed with a
    // token count of 1.
    literal_token_text token
        = { (uint32_t) spelling.size (), ubytes (spelling) };
    interpreted_string out = {};
    if (!literal_to_execution_charset (state, &token, 1, &out, kind))
      return "failed";
    std::string hex;
    for (size_t i = 0; i < out.length; i++)
      {
        char pair[4];
        // Each byte becomes two lowercase hex digits, with a space before every byte but the
        // first. The four-byte buffer fits the space, both digits and the terminating NUL. For
        // example, "a\x41" gives "61 41 00", and the terminator is counted.
        snprintf (pair, sizeof pair, "%s%02x", i ? " " : "", out.text[i]);
        hex += pair;
      }
    // The caller owns out.text after a successful call and frees it once it has been formatted.
    free (out.text);
    return hex;
  }
};

TEST_F (Literals, StringBytesPerPrefixAndCharset)
{
  struct {
    const char *narrow; const char *wide; int wchar_bits;
    const char *spelling; int kind; const char *bytes; const char *messages;
  } cases[] = {
    { nullptr, nullptr, 32, "\"a\\x41\"", TOKEN_STRING, "61 41 00", "" },
    { nullptr, nullptr, 32, "\"\\x141\"", TOKEN_STRING, "41 00",
      "2:hex escape sequence out of range\n" },
    { nullptr, nullptr, 32, "\"\\101\\0\"", TOKEN_STRING, "41 00 00", "" },
    { nullptr, nullptr, 32, "\"\\o{101}\"", TOKEN_STRING, "41 00",
      "2:delimited escape sequences are only valid in C++23\n" },
    { nullptr, nullptr, 32, "\"\\n\\t\\e\\?\"", TOKEN_STRING,
      "0a 09 1b 3f 00", "2:non-ISO-standard escape sequence, '\\e'\n" },
    { nullptr, nullptr, 32, "\"\\q\"", TOKEN_STRING, "71 00",
      "2:unknown escape sequence: '\\q'\n" },
    { nullptr, nullptr, 32, "\"\\\x01\"", TOKEN_STRING, "01 00",
      "2:unknown escape sequence: '\\001'\n" },
    { nullptr, nullptr, 32, "\"\\x\"", TOKEN_STRING, "00 00",
      "3:\\x used with no following hex digits\n" },
    { nullptr, nullptr, 32, "\"\\x{}\"", TOKEN_STRING, "00 00",
      "3:empty delimited escape sequence\n" },
    { nullptr, nullptr, 32, "\"\\x{41\"", TOKEN_STRING, "41 00",
      "3:'\\x{' not terminated with '}' after \\x{41\n" },
    { nullptr, nullptr, 32, "\"\\o7\"", TOKEN_STRING, "07 00",
      "3:'\\o' not followed by '{'\n" },
    { nullptr, nullptr, 32, "\"\\u00e9\"", TOKEN_STRING, "c3 a9 00", "" },
    { nullptr, nullptr, 32, "u8\"\xC3\xA9\"", TOKEN_UTF8STRING,
      "c3 a9 00", "" },
    { nullptr, nullptr, 32, "R\"x(a\\n)x\"", TOKEN_STRING, "61 5c 6e 00",
      "" },
    { nullptr, nullptr, 32, "\"ab\"_s", TOKEN_STRING_USERDEF, "61 62 00",
      "" },
    { nullptr, nullptr, 32, "L\"\\x12345678\"", TOKEN_WSTRING,
      "12 34 56 78 00 00 00 00", "" },
    { nullptr, nullptr, 32, "u\"\\u00e9\"", TOKEN_STRING16,
      "00 e9 00 00", "" },
    { nullptr, nullptr, 32, "U\"\\U0001F600\"", TOKEN_STRING32,
      "00 01 f6 00 00 00 00 00", "" },
    { nullptr, nullptr, 32, "u\"\\x10000\"", TOKEN_STRING16, "00 00 00 00",
      "2:hex escape sequence out of range\n" },
    { "ISO-8859-1", nullptr, 32, "\"\xC3\xA9\\u00e8\"", TOKEN_STRING,
      "e9 e8 00", "" },
    { "ISO-8859-1", nullptr, 32, "\"\\u20ac\"", TOKEN_STRING, "failed",
      "3:converting UCN to execution character set: Invalid or incomplete "
      "multibyte or wide character\n" },
    { nullptr, "UTF-16LE", 16, "L\"\\u00e9\"", TOKEN_WSTRING, "e9 00 00 00",
      "" },
  };
  for (auto &k : cases)
    {
      // Each row gets a new setup, so a charset chosen by one row cannot leak into the next.
      // pedantic is set after setup so that it lands on the state setup just built.
      setup (lang_c11, k.narrow, k.wide, k.wchar_bits);
      state->settings.pedantic = true;
      EXPECT_EQ (bytes_of (k.spelling, k.kind), k.bytes) << k.spelling;
      EXPECT_EQ (messages (), k.messages) << k.spelling;
    }
}

// Two tokens are interpreted as one concatenated string. With an ISO-8859-1 narrow set, the UTF-8
// pair C3 A9 becomes the single byte E9.
TEST_F (Literals, ConcatenatedTokensAndSourceCharset)
{
  setup (lang_c11, "ISO-8859-1");
  std::string a = "\"\xC3\xA9\"", b = "\"x\"";
  literal_token_text tokens[2] = { { (uint32_t) a.size (), ubytes (a) },
                                   { (uint32_t) b.size (), ubytes (b) } };
  interpreted_string out = {};
  ASSERT_TRUE (literal_to_execution_charset (state, tokens, 2, &out,
                                             TOKEN_STRING));
  // The expected string is built with an explicit length, so the terminating NUL is compared as
  // well: E9, 'x' and 0 make 3 bytes.
  EXPECT_EQ (std::string ((char *) out.text, out.length),
             std::string ("\xE9x", 3));
  free (out.text);
  // The source character set leaves the UTF-8 alone, and the narrow
  // converter is back afterwards.
  ASSERT_TRUE (literal_to_source_charset (state, tokens, 2, &out,
                                          TOKEN_STRING));
  // In the source character set the two UTF-8 bytes stay as they are, so the result is C3 A9 'x'
  // NUL, which is 4 bytes.
  EXPECT_EQ (std::string ((char *) out.text, out.length),
             std::string ("\xC3\xA9x", 4));
  free (out.text);
  // Converting to the execution set again still gives e9, which shows the narrow converter is back
  // in place after the source-charset call.
  EXPECT_EQ (bytes_of (a, TOKEN_STRING), "e9 00");
  // The character count for a is 2, the same as its two interpreted bytes e9 00.
  EXPECT_EQ (literal_char_count (state, a.size (), ubytes (a), TOKEN_STRING),
             2u);
}

// One row for char_constant_value: the language, the spelling, the token kind, the expected value,
// character count and signedness flag, and the expected messages() text.
struct constant_case
{
  int language;
  const char *spelling;
  int kind;
  uint32_t value;
  unsigned count;
  int is_unsigned;
  const char *messages;
};

// Builds the constant's token by hand instead of lexing it, and opens and closes converters around
// every check.
class CharConstants : public Literals
{
protected:
  void check (const constant_case &k, bool char_unsigned = false)
  {
    setup (k.language);
    state->settings.char_is_unsigned = char_unsigned;
    preprocessing_token token = {};
    token.kind = (uint8_t) k.kind;
    token.value.literal.length = (uint32_t) strlen (k.spelling);
    token.value.literal.text = (const unsigned char *) k.spelling;
    // Both outputs start at 99, so a call that never writes them fails the comparison instead of
    // matching by chance.
    unsigned count = 99;
    int is_unsigned = 99;
    EXPECT_EQ (char_constant_value (state, &token, &count, &is_unsigned),
               k.value)
        << k.spelling;
    EXPECT_EQ (count, k.count) << k.spelling;
    EXPECT_EQ (is_unsigned, k.is_unsigned) << k.spelling;
    EXPECT_EQ (messages (), k.messages) << k.spelling;
    // Each check's setup opens converters again, so they are closed here before the next row.
    close_converters (state);
  }
};

// Worked values from the table. 'ab' puts the first character in the higher byte, giving 0x6162.
// 'abcde' keeps only the last four characters, giving 0x62636465 with a count of 4. A prefixed
// multi-character literal yields its last character with a count of 1. u'\U0001F600' yields its
// last UTF-16 unit 0xDE00, and u8'é' yields 0xA9, the last byte of C3 A9.
TEST_F (CharConstants, ValuesAndReports)
{
  const char *size_warning = "0:multi-character literal with 5 characters "
                             "exceeds 'int' size of 4 bytes\n";
  constant_case cases[] = {
    { lang_c11, "'a'", TOKEN_CHAR, 'a', 1, 0, "" },
    { lang_c11, "'\\377'", TOKEN_CHAR, 0xFFFFFFFF, 1, 0, "" },
    { lang_c11, "'ab'", TOKEN_CHAR, 0x6162, 2, 0,
      "0:multi-character character constant\n" },
    { lang_c11, "'abcde'", TOKEN_CHAR, 0x62636465, 4, 0, size_warning },
    { lang_c11, "''", TOKEN_CHAR, 0, 0, 0, "3:empty character constant\n" },
    { lang_c11, "u''", TOKEN_CHAR16, 0, 0, 0,
      "3:empty character constant\n" },
    { lang_c23, "u8'ab'", TOKEN_UTF8CHAR, 'b', 1, 1,
      "3:multi-character literal cannot have an encoding prefix\n" },
    { lang_c23, "u8'\xC3\xA9'", TOKEN_UTF8CHAR, 0xA9, 1, 1,
      "3:character not encodable in a single code unit\n" },
    { lang_c11, "u'ab'", TOKEN_CHAR16, 'b', 1, 1,
      "0:multi-character literal cannot have an encoding prefix\n" },
    { lang_cxx17, "u'ab'", TOKEN_CHAR16, 'b', 1, 1,
      "3:multi-character literal cannot have an encoding prefix\n" },
    { lang_cxx17, "u'\U0001F600'", TOKEN_CHAR16, 0xDE00, 1, 1,
      "3:character not encodable in a single code unit\n" },
    { lang_cxx20, "L'ab'", TOKEN_WCHAR, 'b', 1, 1,
      "0:multi-character literal cannot have an encoding prefix\n" },
    { lang_cxx23, "L'ab'", TOKEN_WCHAR, 'b', 1, 1,
      "3:multi-character literal cannot have an encoding prefix\n" },
    { lang_cxx23, "U'abc'", TOKEN_CHAR32, 'c', 1, 1,
      "3:multi-character literal cannot have an encoding prefix\n" },
    { lang_c11, "U'\\U0001F600'", TOKEN_CHAR32, 0x1F600, 1, 1, "" },
    { lang_c11, "u'\\xffff'", TOKEN_CHAR16, 0xFFFF, 1, 1, "" },
    { lang_c11, "'\\q'", TOKEN_CHAR, 'q', 1, 0,
      "2:unknown escape sequence: '\\q'\n" },
  };
  for (auto &k : cases)
    check (k);
  // With a signed plain char, '\377' sign-extends to 0xFFFFFFFF. With char_unsigned it is 255 and
  // is_unsigned is 1.
  check ({ lang_c11, "'\\377'", TOKEN_CHAR, 255, 1, 1, "" }, true);
}

// Set up by hand so that wchar_is_unsigned and a 16-bit wchar are in place before init_converters.
// L'\xffff' then sign-extends to 0xFFFFFFFF and is reported as signed.
TEST_F (CharConstants, WideSignedness)
{
  create (lang_c11);
  state->settings.wchar_is_unsigned = false;
  state->settings.wchar_bits = 16;
  init_converters (state);
  recorded_reports ().clear ();
  preprocessing_token token = {};
  token.kind = TOKEN_WCHAR;
  const char *spelling = "L'\\xffff'";
  token.value.literal.length = (uint32_t) strlen (spelling);
  token.value.literal.text = (const unsigned char *) spelling;
  unsigned count;
  int is_unsigned;
  EXPECT_EQ (char_constant_value (state, &token, &count, &is_unsigned),
             0xFFFFFFFFu);
  EXPECT_EQ (is_unsigned, 0);
  EXPECT_EQ (count, 1u);
}

// A 64-bit value over 32-bit chars is two units, and the little-endian order puts the low unit
// first. The high unit must come out 0 for 0x12345678, not the value a second time.
TEST_F (Literals, NumericUnitsNeverShiftByTheirWidth)
{
  setup (lang_c11);
  state->settings.char_bits = 32;
  state->settings.big_endian_units = false;
  conversion_output out = {};
  emit_numeric_unit (state, 0x12345678, &out, 64);
  ASSERT_EQ (out.length, 2u);
  EXPECT_EQ (out.text[0], 0x78);
  EXPECT_EQ (out.text[1], 0);
  free (out.text);
}

// Spans: one range per character of the text, then the closing quote.
TEST_F (Literals, SpansPerCharacter)
{
  setup (lang_c11);
  line_map_set_add (&maps, LC_ENTER, 0, "s.c", 1);
  line_map_set_start_line (&maps, 1, 80);
  const file_line_map *map = &maps.ordinary.maps[0];
  //                  1234567890123
  std::string text = "\"a\\n\\u00e9\"";
  literal_token_text token = { (uint32_t) text.size (), ubytes (text) };
  literal_location_cursor cursor;
  literal_location_cursor_init (
      &cursor, line_map_set_line_column_location (&maps, map, 1, 5), &maps);
  literal_span_list spans;
  literal_span_list_init (&spans);
  // A null result means success; otherwise the result is an error message.
  ASSERT_EQ (gather_literal_spans (state, &token, &cursor, 1, &spans,
                                   TOKEN_STRING),
             nullptr);
  // a, the two-column \n, two bytes of \u00e9 over six columns, the quote.
  struct { int start, finish; } columns[] = {
    { 6, 6 }, { 7, 8 }, { 9, 14 }, { 9, 14 }, { 15, 15 },
  };
  ASSERT_EQ (spans.count, 5);
  for (int i = 0; i < 5; i++)
    {
      EXPECT_EQ (linemap_expand_location (&maps, map, spans.ranges[i].start)
                     .column,
                 columns[i].start)
          << i;
      EXPECT_EQ (linemap_expand_location (&maps, map, spans.ranges[i].finish)
                     .column,
                 columns[i].finish)
          << i;
    }
  literal_span_list_release (&spans);

  // A raw string: its body byte for byte, then its closing quote.
  //    1234567890123
  text = "uR\"d(a\\)d\"_x";
  token = { (uint32_t) text.size (), ubytes (text) };
  literal_location_cursor_init (
      &cursor, line_map_set_line_column_location (&maps, map, 1, 1), &maps);
  literal_span_list_init (&spans);
  ASSERT_EQ (gather_literal_spans (state, &token, &cursor, 1, &spans,
                                   TOKEN_UTF8STRING_USERDEF),
             nullptr);
  ASSERT_EQ (spans.count, 3);
  int raw_columns[] = { 6, 7, 10 };
  for (int i = 0; i < 3; i++)
    EXPECT_EQ (linemap_expand_location (&maps, map, spans.ranges[i].start)
                   .column,
               raw_columns[i])
        << i;
  literal_span_list_release (&spans);

  // A spelling without quotes makes gather_literal_spans return the interpreter's failure message
  // instead of aborting. The cursor here is reused from the raw-string case.
  std::string missing = "x";
  token = { 1, ubytes (missing) };
  literal_span_list_init (&spans);
  EXPECT_STREQ (gather_literal_spans (state, &token, &cursor, 1, &spans,
                                      TOKEN_STRING),
                "cpp_interpret_string_1 failed");
  literal_span_list_release (&spans);
}

TEST_F (Literals, CursorsAndSpansComeTogether)
{
  setup (lang_c11);
  std::string text = "\"a\"";
  literal_token_text token = { (uint32_t) text.size (), ubytes (text) };
  literal_location_cursor cursor = { 100, 1 };
  // Passing a location cursor together with a null span list ends the process with an internal
  // error naming cpp_interpret_string_1.
  EXPECT_DEATH (cpp_interpret_string_1 (state, &token, 1, nullptr,
                                        TOKEN_STRING, &cursor, nullptr),
                "in cpp_interpret_string_1, at libvesk/charset:");
  std::string unquoted = "x";
  token = { 1, ubytes (unquoted) };
  // The same unquoted "x" that gather_literal_spans reported as an error is fatal when it goes
  // through literal_to_execution_charset.
  EXPECT_DEATH (literal_to_execution_charset (state, &token, 1, nullptr,
                                              TOKEN_STRING),
                "in cpp_interpret_string_1, at libvesk/charset:");
}

// With an ISO-8859-1 narrow set, a u8 literal still yields three spans (a, b and the quote). The
// wide literal is refused because its execution set differs from the source set.
TEST_F (Literals, SpansNeedTheSourceCharset)
{
  setup (lang_c11, "ISO-8859-1");
  std::string u8 = "u8\"ab\"", wide = "L\"ab\"";
  literal_location_cursor cursor = { 100, 1 };
  literal_token_text token = { (uint32_t) u8.size (), ubytes (u8) };
  literal_span_list spans;
  literal_span_list_init (&spans);
  EXPECT_EQ (gather_literal_spans (state, &token, &cursor, 1, &spans,
                                   TOKEN_UTF8STRING),
             nullptr);
  EXPECT_EQ (spans.count, 3);
  token = { (uint32_t) wide.size (), ubytes (wide) };
  EXPECT_STREQ (gather_literal_spans (state, &token, &cursor, 1, &spans,
                                      TOKEN_WSTRING),
                "execution character set != source character set");
  literal_span_list_release (&spans);
}

// Locations inside a string literal found through the locations library,
// which reaches the interpreter through its hook.
class StringLocations : public Literals
{
protected:
  // The source cache, the concatenation table and the temporary file path are all created in SetUp
  // and released in TearDown.
  source_cache cache;
  string_concat_db *db = nullptr;
  std::string path;

  // current_line_map_set is pointed at this fixture's maps for the test's duration and reset to
  // null in TearDown. The source line is written to a real file that the line map names, so the
  // cache has text to read for the literals.
  void SetUp () override
  {
    Literals::SetUp ();
    maps.default_range_bits = 5;
    current_line_map_set = &maps;
    source_cache_init (&cache);
    concat_table_init (&db);
    // mkstemp replaces the XXXXXX with a unique suffix and opens the file.
    char name[] = "/tmp/tav-literals-XXXXXX";
    int fd = mkstemp (name);
    path = name;
    //               1234567890123456789
    const char *src = "  s = \"ab\\ncd\" \"ef\";\n";
    ASSERT_EQ (write (fd, src, strlen (src)), (ssize_t) strlen (src));
    close (fd);
    line_map_set_add (&maps, LC_ENTER, 0, path.c_str (), 1);
    line_map_set_start_line (&maps, 1, 80);
  }
  void TearDown () override
  {
    concat_table_free (db);
    source_cache_fini (&cache);
    unlink (path.c_str ());
    current_line_map_set = nullptr;
    Literals::TearDown ();
  }
  location_id col (uint32_t column)
  {
    return line_map_set_line_column_location (&maps, &maps.ordinary.maps[0],
                                              1, column);
  }
  // A literal's location: caret and start both at from, finish at to.
  location_id literal (uint32_t from, uint32_t to)
  {
    return location_make (col (from), col (from), col (to));
  }
  // The caret, start and end arguments are character indexes into the literal, while out receives
  // a source location.
  const char *within (location_id string, int caret, int start, int end,
                      location_id *out)
  {
    return get_location_within_string (state, &cache, db, string,
                                       TOKEN_STRING, caret, start, end, out);
  }
  int column (location_id l, int aspect)
  {
    return position_at_spelling (l, aspect).column;
  }
};

// The source text's columns are: first string 7-14 ("ab\ncd"), second string 16-19 ("ef").
// Recording the two strings as one concatenation makes indexes a0 b1 \n2 c3 d4 run on into e5 f6,
// with the final quote at 7.
TEST_F (StringLocations, CharactersOfAConcatenatedLiteral)
{
  setup (lang_c11);
  location_id strings[2] = { literal (7, 14), literal (16, 19) };
  record_string_concatenation (db, 2, strings);
  location_id out = 0;
  // a b \n c d e f, then the closing quote.
  ASSERT_EQ (within (strings[0], 2, 2, 2, &out), nullptr);
  // Index 2 is the two-column \n escape at columns 10-11.
  EXPECT_EQ (column (out, LOCATION_ASPECT_START), 10);
  EXPECT_EQ (column (out, LOCATION_ASPECT_FINISH), 11);
  // The caret is at e (index 5, column 17), and the range runs from b at column 9 to f at column
  // 18, across both tokens.
  ASSERT_EQ (within (strings[0], 5, 1, 6, &out), nullptr);
  EXPECT_EQ (column (out, LOCATION_ASPECT_CARET), 17);
  location_extent e = location_extent_of (&maps, out);
  EXPECT_EQ (column (e.start, LOCATION_ASPECT_START), 9);
  EXPECT_EQ (column (e.finish, LOCATION_ASPECT_FINISH), 18);
  ASSERT_EQ (within (strings[0], 7, 7, 7, &out), nullptr);
  EXPECT_EQ (column (out, LOCATION_ASPECT_CARET), 19);
  // Index 8 is one past the closing quote, so the lookup fails with an error message.
  EXPECT_STREQ (within (strings[0], 8, 8, 8, &out), "caret_idx out of range");
  EXPECT_TRUE (reports ().empty ());
}

// With an ISO-8859-1 narrow set, byte offsets no longer match source characters, so no location is
// given.
TEST_F (StringLocations, ConvertingCharsetsGiveNoLocations)
{
  setup (lang_c11, "ISO-8859-1");
  location_id out = 0;
  EXPECT_STREQ (within (literal (7, 14), 0, 0, 0, &out),
                "execution character set != source character set");
}

} // namespace
