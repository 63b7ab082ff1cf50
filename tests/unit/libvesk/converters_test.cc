// Character-set converters, whole-buffer conversion and the execution
// character set of basic source characters.
#include "host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// One row of the built-in conversion table: the converter, the value passed as its first argument,
// the raw input bytes, and either the expected output when ok is true or the expected errno when
// it is false.
struct conversion_case
{
  const char *name;
  conversion_fn function;
  // Passed straight through as the converter's first argument; in the table 0 goes with the
  // little-endian rows, 1 with the big-endian rows and -1 with the identity converter.
  int64_t byte_order;
  std::string input;
  bool ok;
  // Checked only for rows whose ok is false, while output is checked only for rows whose ok is
  // true, so failing rows leave output empty.
  int error;
  std::string output;
};

// Runs one converter on a fresh, empty conversion_output and returns the bytes it produced,
// handing back the boolean result and errno through the pointers; the converter's buffer is
// released with free once copied.
std::string
run (conversion_fn function, int64_t byte_order, const std::string &input,
     bool *ok, int *error, size_t *length_after_failure = nullptr)
{
  conversion_output out = { nullptr, 0, 0 };
  // Cleared so that a value left by an earlier call cannot pass for this converter's error.
  errno = 0;
  *ok = function (byte_order, ubytes (input), input.size (), &out);
  *error = errno;
  if (length_after_failure)
    *length_after_failure = out.length;
  // Built from an explicit length, so zero bytes in the output, as in the identity row, are kept
  // rather than ending the string.
  std::string result (reinterpret_cast<char *> (out.text), out.length);
  free (out.text);
  return result;
}

// Builds a byte string from integer values, so a row can hold zero bytes and high bytes without
// hex escapes running into the characters that follow.
std::string
b (std::initializer_list<int> bytes)
{
  std::string s;
  for (int c : bytes)
    s += static_cast<char> (c);
  return s;
}

TEST (Converters, BuiltInConversions)
{
  // Truncated input at the end fails with EINVAL, while a present but wrong byte fails with
  // EILSEQ: the two bytes of "truncated UTF-8" stop short, but in "broken sequence at end" the 'A'
  // cannot continue the sequence. The same four bytes are rejected for UTF-16 and accepted for
  // UTF-32, and the count-only converter turns four input bytes into three blanks, one per
  // character.
  const conversion_case cases[] = {
    { "surrogate pair LE", utf16_to_utf8, 0, b ({ 0x3d, 0xd8, 0x00, 0xde }),
      true, 0, b ({ 0xf0, 0x9f, 0x98, 0x80 }) },
    { "lone low surrogate", utf16_to_utf8, 0, b ({ 0x00, 0xde }), false,
      EILSEQ, "" },
    { "high surrogate at end", utf16_to_utf8, 0, b ({ 0x3d, 0xd8 }), false,
      EINVAL, "" },
    { "odd-length UTF-16", utf16_to_utf8, 0, b ({ 0x41, 0x00, 0x42 }), false,
      EINVAL, "" },
    { "high surrogate then BMP", utf16_to_utf8, 1, b ({ 0xd8, 0x3d, 0, 0x41 }),
      false, EILSEQ, "" },
    { "UTF-16BE text", utf16_to_utf8, 1, b ({ 0, 0x41, 0x00, 0xe9 }), true, 0,
      "A\xc3\xa9" },
    { "empty UTF-16", utf16_to_utf8, 0, "", true, 0, "" },
    { "to UTF-16BE pair", utf8_to_utf16, 1, b ({ 0xf0, 0x9f, 0x98, 0x80 }),
      true, 0, b ({ 0xd8, 0x3d, 0xde, 0x00 }) },
    { "to UTF-16LE", utf8_to_utf16, 0, "A\xc3\xa9", true, 0,
      b ({ 0x41, 0, 0xe9, 0 }) },
    { "beyond U+10FFFF to UTF-16", utf8_to_utf16, 1,
      b ({ 0xf4, 0x90, 0x80, 0x80 }), false, EILSEQ, "" },
    { "beyond U+10FFFF to UTF-32", utf8_to_utf32, 1,
      b ({ 0xf4, 0x90, 0x80, 0x80 }), true, 0, b ({ 0, 0x11, 0, 0 }) },
    { "to UTF-32LE", utf8_to_utf32, 0, "A", true, 0, b ({ 0x41, 0, 0, 0 }) },
    { "truncated UTF-8", utf8_to_utf32, 0, b ({ 0xe2, 0x82 }), false, EINVAL,
      "" },
    { "stray continuation byte", utf8_to_utf32, 0, b ({ 0x80 }), false,
      EILSEQ, "" },
    { "broken sequence at end", utf8_to_utf16, 0, b ({ 0xe2, 0x41 }), false,
      EILSEQ, "" },
    { "UTF-32BE to UTF-8", utf32_to_utf8, 1, b ({ 0, 0x01, 0xf6, 0x00 }),
      true, 0, b ({ 0xf0, 0x9f, 0x98, 0x80 }) },
    { "UTF-32 surrogate", utf32_to_utf8, 0, b ({ 0x00, 0xd8, 0, 0 }), false,
      EILSEQ, "" },
    { "UTF-32 above 0x7FFFFFFE", utf32_to_utf8, 1,
      b ({ 0x7f, 0xff, 0xff, 0xff }), false, EILSEQ, "" },
    { "six-byte UTF-8", utf32_to_utf8, 1, b ({ 0x7f, 0xff, 0xff, 0xfe }), true,
      0, b ({ 0xfd, 0xbf, 0xbf, 0xbf, 0xbf, 0xbe }) },
    { "count only", count_only_converter, 0, "a\xc3\xa9z", true, 0, "   " },
    { "identity", convert_identity, -1, "\xff\x00z", true, 0, "\xff\x00z" },
  };
  for (const conversion_case &k : cases)
    {
      bool ok;
      int error;
      std::string out = run (k.function, k.byte_order, k.input, &ok, &error);
      EXPECT_EQ (ok, k.ok) << k.name;
      // Only one of the output and errno is compared for each row, matching how conversion_case is
      // filled.
      if (k.ok)
        EXPECT_EQ (out, k.output) << k.name;
      else
        EXPECT_EQ (error, k.error) << k.name;
    }
}

TEST (Converters, FailureLeavesTheLengthAlone)
{
  // Eight bytes allocated with three in use, so a converter that appended to or reset the length
  // on failure would show up in the length check.
  conversion_output out = { static_cast<unsigned char *> (malloc (8)), 8, 3 };
  memcpy (out.text, "abc", 3);
  std::string five = "ABCDE";
  errno = 0;
  // Five bytes are not a whole number of four-byte UTF-32 units, so the call fails with EINVAL, as
  // the odd-length UTF-16 row does.
  EXPECT_FALSE (utf32_to_utf8 (0, ubytes (five), 5, &out));
  EXPECT_EQ (errno, EINVAL);
  EXPECT_EQ (out.length, 3u);
  free (out.text);
}

// Each value sits at the edge of a UTF-8 length: 0x7ff is the largest two-byte value and 0x800 the
// smallest three-byte one, and so on up to the six-byte form for 0x7fffffff.
TEST (Converters, WritesTheShortestUtf8Form)
{
  const struct
  {
    uint32_t value;
    std::string bytes;
  } cases[] = {
    { 0x41, "A" },
    { 0x80, "\xc2\x80" },
    { 0x7ff, "\xdf\xbf" },
    { 0x800, "\xe0\xa0\x80" },
    { 0xffff, "\xef\xbf\xbf" },
    { 0x10000, "\xf0\x90\x80\x80" },
    { 0x200000, "\xf8\x88\x80\x80\x80" },
    { 0x7fffffff, "\xfd\xbf\xbf\xbf\xbf\xbf" },
  };
  for (const auto &k : cases)
    {
      // Six bytes is the longest form in the table, the one written for 0x7fffffff.
      unsigned char out[6];
      // The return value is the number of bytes written, used to cut the expected slice out of the
      // array.
      int n = utf8_write_code_point (k.value, out);
      EXPECT_EQ (std::string (reinterpret_cast<char *> (out), n), k.bytes)
        << std::hex << k.value;
    }
}

TEST (Converters, LargeOutputGrowsAsNeeded)
{
  // Each of the 100000 ASCII bytes becomes four UTF-32 bytes, 100000 × 4 = 400000, and run starts
  // with no buffer at all, so the converter has to allocate and enlarge its output itself.
  std::string text (100000, 'x');
  bool ok;
  int error;
  std::string out = run (utf8_to_utf32, 0, text, &ok, &error);
  ASSERT_TRUE (ok);
  EXPECT_EQ (out.size (), 400000u);
}

class ConverterState : public PreprocessorHost
{
};

// open_converter takes the target name before the source name; equal names give the identity
// converter with handle and width -1, a pair with a built-in converter stores the byte order in
// handle (1 for big-endian), and other pairs go through iconv.
TEST_F (ConverterState, OpeningPicksIdentityBuiltInOrIconv)
{
  create (lang_c17_ext);
  // The names differ only in case and still give the identity converter.
  charset_converter same = open_converter (state, "utf-8", "UTF-8");
  EXPECT_EQ (same.function, convert_identity);
  EXPECT_EQ (same.handle, -1);
  EXPECT_EQ (same.width, -1);

  charset_converter builtin = open_converter (state, "utf-16be", "UTF-8");
  EXPECT_EQ (builtin.function, utf8_to_utf16);
  EXPECT_EQ (builtin.handle, 1);
  EXPECT_STREQ (builtin.to, "utf-16be");

  charset_converter latin1 = open_converter (state, "UTF-8", "ISO-8859-1");
  EXPECT_EQ (latin1.function, iconv_converter_run);
  conversion_output out = { nullptr, 0, 0 };
  std::string input = "caf\xe9";
  // The handle field is what the converter receives as its first argument; the four Latin-1 bytes
  // come back as five UTF-8 bytes because the final byte needs two.
  ASSERT_TRUE (latin1.function (latin1.handle, ubytes (input), input.size (),
                                &out));
  EXPECT_EQ (std::string (reinterpret_cast<char *> (out.text), out.length),
             "caf\xc3\xa9");
  free (out.text);
  close_converter (&latin1);
  EXPECT_TRUE (reports ().empty ());
}

// An iconv pair that cannot be opened still yields a usable identity converter, together with one
// DL_ERROR report whose message names the source set first.
TEST_F (ConverterState, AnUnknownCharacterSetFallsBackToIdentity)
{
  create (lang_c17_ext);
  charset_converter c = open_converter (state, "UTF-8", "NO-SUCH-SET");
  EXPECT_EQ (c.function, convert_identity);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_ERROR);
  EXPECT_EQ (reports ()[0].message,
             "conversion from NO-SUCH-SET to UTF-8 not supported by iconv");

  // Without a state nothing is reported.
  charset_converter quiet = open_converter (nullptr, "UTF-8", "NO-SUCH-SET");
  EXPECT_EQ (quiet.function, convert_identity);
  // The count stays at 1, so the stateless call added no report.
  EXPECT_EQ (reports ().size (), 1u);
}

TEST_F (ConverterState, FiveConvertersFollowTheSettings)
{
  // The settings are changed before init_converters, which builds the converters from them.
  create (lang_c17_ext);
  preprocessor_settings *s = get_preprocessor_settings (state);
  s->wchar_bits = 16;
  s->big_endian_units = false;
  init_converters (state);
  const charset_converter *wide = literal_converter (state, TOKEN_WSTRING);
  // Wide strings and wide characters share one converter object, so the pointers compare equal.
  EXPECT_EQ (wide, literal_converter (state, TOKEN_WCHAR));
  EXPECT_EQ (wide->function, utf8_to_utf16);
  // Handle 0 carries the little-endian order chosen through big_endian_units above.
  EXPECT_EQ (wide->handle, 0);
  EXPECT_EQ (wide->width, 16);
  EXPECT_EQ (literal_converter (state, TOKEN_STRING32)->function,
             utf8_to_utf32);
  EXPECT_EQ (literal_converter (state, TOKEN_CHAR16)->width, 16);
  EXPECT_EQ (literal_converter (state, TOKEN_UTF8STRING)->function,
             convert_identity);
  EXPECT_EQ (literal_converter (state, TOKEN_STRING)->width, 8);
  EXPECT_EQ (literal_converter (state, TOKEN_STRING),
             &state->converters[CONVERTER_NARROW]);
}

// With the default narrow set, 'A' maps to itself, while 200 (0xc8) lies outside the basic source
// character set and yields 0 with a DL_ICE report whose message ends in a newline.
TEST_F (ConverterState, BasicCharactersInTheExecutionSet)
{
  create (lang_c17_ext);
  init_converters (state);
  EXPECT_EQ (source_char_to_execution (state, 'A'), 'A');
  EXPECT_EQ (source_char_to_execution (state, 200), 0);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_ICE);
  EXPECT_EQ (reports ()[0].message,
             "character 0xc8 is not in the basic source character set\n");

  // The new narrow set is picked up by the init_converters call that follows close_converters.
  get_preprocessor_settings (state)->narrow_charset_name = "UTF-32BE";
  close_converters (state);
  init_converters (state);
  // In UTF-32BE, 'A' takes four bytes rather than one, so the lookup yields 0 with a second
  // report.
  EXPECT_EQ (source_char_to_execution (state, 'A'), 0);
  ASSERT_EQ (reports ().size (), 2u);
  EXPECT_EQ (reports ()[1].message,
             "character 0x41 is not unibyte in execution character set");
}

// allocation is the block the caller frees, text points into it after any byte-order mark, and
// length counts the text without the sentinel bytes that follow it.
struct transcoded
{
  unsigned char *allocation;
  const unsigned char *text;
  size_t length;
};

// Copies the input into a malloc block with BUFFER_PADDING spare bytes and passes both the
// allocated size and the used size; callers free only t.allocation afterwards, never buffer.
transcoded
transcode (preprocessor_state *state, const char *charset,
           const std::string &bytes)
{
  size_t allocated = bytes.size () + BUFFER_PADDING;
  unsigned char *buffer = static_cast<unsigned char *> (malloc (allocated));
  memcpy (buffer, bytes.data (), bytes.size ());
  transcoded t;
  t.text = transcode_input_buffer (state, charset, buffer, allocated,
                                   bytes.size (), &t.allocation, &t.length);
  return t;
}

TEST_F (ConverterState, WholeBuffersGetSentinelBytes)
{
  const struct
  {
    const char *charset;
    std::string input;
    std::string text;
    // Offset of text from the start of allocation: 3 for the UTF-8 byte-order mark, and also 3 for
    // the UTF-16LE row, whose two-byte mark is counted in the converted buffer.
    int bom;
    // The byte expected right after the text: '\r' when the text ends in '\r', otherwise '\n'; the
    // rest of the padding must be zero.
    char sentinel;
  } cases[] = {
    { "utf-8", "abc\n", "abc\n", 0, '\n' },
    { "UTF-8", "", "", 0, '\n' },
    { "UTF-8", "x\r", "x\r", 0, '\r' },
    { "UTF-8", "\xef\xbb\xbfq", "q", 3, '\n' },
    { "UTF-16LE", b ({ 0xff, 0xfe, 'h', 0, 'i', 0 }), "hi", 3, '\n' },
    { "ISO-8859-1", "\xe9\r", "\xc3\xa9\r", 0, '\r' },
  };
  create (lang_c17_ext);
  for (const auto &k : cases)
    {
      transcoded t = transcode (state, k.charset, k.input);
      ASSERT_NE (t.text, nullptr) << k.charset;
      EXPECT_EQ (t.text, t.allocation + k.bom) << k.charset;
      EXPECT_EQ (std::string (reinterpret_cast<const char *> (t.text),
                              t.length),
                 k.text)
        << k.charset;
      const unsigned char *end = t.text + t.length;
      EXPECT_EQ (end[0], (unsigned char) k.sentinel) << k.charset;
      // Index 0 is the sentinel, so the zero check runs from 1 to BUFFER_PADDING - 1.
      for (int i = 1; i < BUFFER_PADDING; i++)
        EXPECT_EQ (end[i], 0) << k.charset;
      free (t.allocation);
    }
  EXPECT_TRUE (reports ().empty ());
}

// Three bytes cannot be UTF-16LE, so with a state the result is an empty text still followed by
// its '\n' sentinel plus one report, and without a state every field comes back null or zero.
TEST_F (ConverterState, UnconvertibleBufferIsEmptyWithAStateAndNullWithout)
{
  create (lang_c17_ext);
  transcoded t = transcode (state, "UTF-16LE", "abc");
  ASSERT_NE (t.text, nullptr);
  EXPECT_EQ (t.length, 0u);
  EXPECT_EQ (t.text[0], '\n');
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].message, "failure to convert UTF-16LE to UTF-8");
  free (t.allocation);

  transcoded quiet = transcode (nullptr, "UTF-16LE", "abc");
  EXPECT_EQ (quiet.text, nullptr);
  EXPECT_EQ (quiet.allocation, nullptr);
  EXPECT_EQ (quiet.length, 0u);
}

TEST (Converters, CharsetNames)
{
  EXPECT_STREQ (default_input_charset (), "UTF-8");
  EXPECT_TRUE (charset_is_utf8 ("utf-8"));
  EXPECT_FALSE (charset_is_utf8 ("UTF8"));
}

} // namespace
