// Preprocessing numbers: classification, suffixes, integer values and the
// user-defined literal services.
#include "host.h"
#include "token_list.h"

#include "libvesk/numbers.h"

namespace {

class Numbers : public PreprocessorHost
{
protected:
  // The spelling and the token are fixture members, so both stay valid after classify returns, for
  // later calls such as integer_token_value.
  std::string text;
  preprocessing_token token;

  uint32_t classify (const std::string &spelling,
                     const unsigned char **suffix = nullptr)
  {
    text = spelling;
    token = make_literal_token (TOKEN_NUMBER, text);
    // Reports are cleared before each classification, so only_message sees only what this number
    // produced.
    recorded_reports ().clear ();
    return number_token_kind (state, &token, suffix, 0);
  }
  std::string only_message ()
  {
    // Any count other than exactly one gives the sentinel, so a missing or an extra diagnostic
    // fails the comparison visibly.
    return reports ().size () == 1 ? reports ()[0].message : "<none or many>";
  }
};

struct error_case
{
  const char *spelling;
  const char *message;
};

TEST_F (Numbers, ReportsMalformedNumbersWithTheirTexts)
{
  create (lang_cxx17);
  static const error_case cases[] = {
    { "0x.p1", "no digits in hexadecimal floating constant" },
    { "0x1.8p", "exponent has no digits" },
    { "0x1.8", "hexadecimal floating constants require an exponent" },
    { "0b1.0", "invalid prefix \"0b\" for floating constant" },
    { "08", "invalid digit \"8\" in octal constant" },
    { "0b102", "invalid digit \"2\" in binary constant" },
    { "1000'", "digit separator outside digit sequence" },
    { "0x'1", "digit separator after base indicator" },
    { "1'.5", "digit separator adjacent to decimal point" },
    { "1.'5", "digit separator adjacent to decimal point" },
    { "1'e5", "digit separator adjacent to exponent" },
    { "1e'5", "digit separator adjacent to exponent" },
    { "1e5'", "digit separator outside digit sequence" },
    { "1.2.3", "too many decimal points in number" },
    { "1.5Df", "invalid suffix \"Df\" on floating constant" },
    { "0x1p0df", "invalid suffix \"df\" with hexadecimal floating constant" },
    { "10lL", "invalid suffix \"lL\" on integer constant" },
    { "10lul", "invalid suffix \"lul\" on integer constant" },
    { "10zi", "invalid suffix \"zi\" on integer constant" },
    { "10wb", "invalid suffix \"wb\" on integer constant" },
    { "1.0f96", "invalid suffix \"f96\" on floating constant" },
    { "1.0f24x", "invalid suffix \"f24x\" on floating constant" },
    { "1.0f241", "invalid suffix \"f241\" on floating constant" },
  };
  // With user-defined literals off, an unknown suffix such as "Df" is diagnosed as invalid. Every
  // case must come back as PPNUM_BAD with exactly one message.
  get_preprocessor_settings (state)->user_defined_literals = false;
  for (const error_case &c : cases)
    {
      EXPECT_EQ (classify (c.spelling), PPNUM_BAD) << c.spelling;
      EXPECT_EQ (only_message (), c.message) << c.spelling;
    }
}

struct kind_case
{
  int language;
  const char *spelling;
  uint32_t kind;
};

TEST_F (Numbers, ClassifiesValidNumbers)
{
  // Each kind combines a class (INT or FLOAT), a size (SHORTEST, MIDDLE, LONGEST or DEFAULT_SIZE),
  // a radix and any extra flags. "08.5" is a decimal float, not a bad octal, and the _FloatN width
  // sits at bit 24, as in 16u << 24.
  static const kind_case cases[] = {
    { lang_c17, "7", PPNUM_INT | PPNUM_SHORTEST | PPNUM_RADIX_10 },
    { lang_c17, "08.5", PPNUM_FLOAT | PPNUM_DEFAULT_SIZE | PPNUM_RADIX_10 },
    { lang_c17, "0x1fUL",
      PPNUM_INT | PPNUM_UNSIGNED_SUFFIX | PPNUM_MIDDLE | PPNUM_RADIX_16 },
    { lang_c17, "10Ull",
      PPNUM_INT | PPNUM_UNSIGNED_SUFFIX | PPNUM_LONGEST | PPNUM_RADIX_10 },
    { lang_c17, "10llu",
      PPNUM_INT | PPNUM_UNSIGNED_SUFFIX | PPNUM_LONGEST | PPNUM_RADIX_10 },
    { lang_c17, "1.5df",
      PPNUM_FLOAT | PPNUM_DECIMAL_FLOAT | PPNUM_SHORTEST | PPNUM_RADIX_10 },
    { lang_c17, "1.0f16",
      PPNUM_FLOAT | PPNUM_FLOAT_N | (16u << 24) | PPNUM_RADIX_10 },
    { lang_c17, "1.0f32x",
      PPNUM_FLOAT | PPNUM_FLOAT_NX | (32u << 24) | PPNUM_RADIX_10 },
    { lang_c17, "1.0bf16", PPNUM_FLOAT | PPNUM_BF16 | PPNUM_RADIX_10 },
    { lang_c17, "1.0d", PPNUM_FLOAT | PPNUM_MIDDLE | PPNUM_RADIX_10 },
    { lang_c17, "0x1p-3",
      PPNUM_FLOAT | PPNUM_DEFAULT_SIZE | PPNUM_RADIX_16 },
    { lang_c17, "10wb",
      PPNUM_INT | PPNUM_BIT_PRECISE | PPNUM_SHORTEST | PPNUM_RADIX_10 },
    { lang_c17, "2i", PPNUM_INT | PPNUM_IMAG | PPNUM_SHORTEST
                        | PPNUM_RADIX_10 },
    { lang_c17, "3ulk", PPNUM_FLOAT | PPNUM_FIXED_ACCUM
                          | PPNUM_UNSIGNED_SUFFIX | PPNUM_MIDDLE
                          | PPNUM_RADIX_10 },
    { lang_c17, "0b101", PPNUM_INT | PPNUM_SHORTEST | PPNUM_RADIX_2 },
    { lang_c17, "017", PPNUM_INT | PPNUM_SHORTEST | PPNUM_RADIX_8 },
    { lang_cxx23, "10uz", PPNUM_INT | PPNUM_SIZE_SUFFIX
                            | PPNUM_UNSIGNED_SUFFIX | PPNUM_SHORTEST
                            | PPNUM_RADIX_10 },
    { lang_cxx14, "1'000", PPNUM_INT | PPNUM_SHORTEST | PPNUM_RADIX_10 },
    /* In C++14 "i" belongs to the library's user-defined literals.  */
    { lang_cxx14, "2i", PPNUM_INT | PPNUM_USER_SUFFIX
                          | PPNUM_UNSIGNED_SUFFIX | PPNUM_LONGEST
                          | PPNUM_RADIX_10 },
    { lang_cxx14, "1.5_km", PPNUM_FLOAT | PPNUM_USER_SUFFIX | PPNUM_LONGEST
                              | PPNUM_RADIX_10 },
  };
  for (const kind_case &c : cases)
    {
      // Each case gets a new state in its own language, and a valid number must leave no report
      // behind.
      create (c.language);
      EXPECT_EQ (classify (c.spelling), c.kind) << c.spelling;
      EXPECT_EQ (reports ().size (), 0u) << c.spelling << ": "
                                         << only_message ();
    }
}

TEST_F (Numbers, GivesTheUserSuffixPosition)
{
  create (lang_cxx14);
  const unsigned char *suffix;
  classify ("12_km", &suffix);
  ASSERT_NE (suffix, nullptr);
  // The suffix pointer lands inside the spelling, just after "12", so the next three bytes are
  // "_km".
  EXPECT_EQ (std::string (reinterpret_cast<const char *> (suffix), 3), "_km");
}

TEST_F (Numbers, SizeSuffixNeedsCxxAndWarnsBeforeCxx23)
{
  create (lang_cxx17);
  // In C++17, "uz" and "z" are accepted with one warning naming the C++23 feature. In C with
  // user-defined literals off, the same spelling is rejected.
  EXPECT_NE (classify ("10uz"), PPNUM_BAD);
  EXPECT_EQ (only_message (), "use of C++23 %<size_t%> integer constant");
  EXPECT_NE (classify ("10z"), PPNUM_BAD);
  EXPECT_EQ (only_message (),
             "use of C++23 %<make_signed_t<size_t>%> integer constant");
  create (lang_c17);
  get_preprocessor_settings (state)->user_defined_literals = false;
  EXPECT_EQ (classify ("10uz"), PPNUM_BAD);
}

TEST_F (Numbers, PedanticDiagnostics)
{
  create (lang_c17);
  get_preprocessor_settings (state)->pedantic = true;
  static const error_case cases[] = {
    { "0b1", "binary constants are a C23 feature or TAV extension" },
    { "2i", "imaginary constants are a TAV extension" },
    { "1.0d", "suffix for double constant is a TAV extension" },
    { "1.5dd", "decimal float constants are a C23 feature" },
    { "1k", "fixed-point constants are a TAV extension" },
    { "1wb", "ISO C does not support literal %<wb%> suffixes before C23" },
  };
  for (const error_case &c : cases)
    {
      // Under pedantic, each of these stays a valid number and yields exactly one DL_PEDWARN.
      EXPECT_NE (classify (c.spelling), PPNUM_BAD) << c.spelling;
      EXPECT_EQ (only_message (), c.message) << c.spelling;
      EXPECT_EQ (reports ()[0].level, DL_PEDWARN) << c.spelling;
    }
  create (lang_c89);
  get_preprocessor_settings (state)->pedantic = true;
  EXPECT_NE (classify ("0x1p1"), PPNUM_BAD);
  EXPECT_EQ (only_message (), "use of C99 hexadecimal floating constant");
}

TEST_F (Numbers, TraditionalAndLongLongWarnings)
{
  create (lang_c99);
  preprocessor_settings *s = get_preprocessor_settings (state);
  // The warnings carry a cause: WC_TRADITIONAL for suffixes that traditional C rejects, and
  // WC_LONG_LONG at DL_WARNING for "ll". The state is not recreated, so s stays valid while
  // options are toggled.
  s->warn_traditional_diffs = true;
  classify ("1u");
  EXPECT_EQ (only_message (), "traditional C rejects the \"u\" suffix");
  EXPECT_EQ (reports ()[0].cause, WC_TRADITIONAL);
  classify ("1.0f");
  EXPECT_EQ (only_message (), "traditional C rejects the \"f\" suffix");
  s->warn_traditional_diffs = false;
  s->warn_long_long_constants = true;
  classify ("1ll");
  EXPECT_EQ (only_message (), "use of C99 long long integer constant");
  EXPECT_EQ (reports ()[0].level, DL_WARNING);
  EXPECT_EQ (reports ()[0].cause, WC_LONG_LONG);
}

struct suffix_case
{
  bool cxx;
  const char *suffix;
  bool floating;
  uint32_t flags;
};

TEST_F (Numbers, ClassifiesSuffixesAlone)
{
  static const suffix_case cases[] = {
    { false, "", false, PPNUM_SHORTEST },
    { false, "ULL", false,
      PPNUM_UNSIGNED_SUFFIX | PPNUM_LONGEST },
    { false, "lLu", false, 0 },
    { false, "l2", false, 0 },
    { false, "uwb", false, PPNUM_BIT_PRECISE | PPNUM_SHORTEST
                             | PPNUM_UNSIGNED_SUFFIX },
    { false, "wB", false, 0 },
    { true, "zu", false, PPNUM_SIZE_SUFFIX | PPNUM_SHORTEST
                           | PPNUM_UNSIGNED_SUFFIX },
    { false, "fl", true, 0 },
    { false, "fi", true, PPNUM_IMAG | PPNUM_SHORTEST },
    { false, "w", true, PPNUM_SUFFIX_W },
    { false, "Q", true, PPNUM_SUFFIX_Q },
    { false, "f64", true, PPNUM_FLOAT_N | (64u << 24) },
    { false, "f128x", true, PPNUM_FLOAT_NX | (128u << 24) },
    { false, "BF16", true, PPNUM_BF16 },
    { false, "Bf16", true, 0 },
    { false, "hr", true, PPNUM_FIXED_FRACT | PPNUM_SHORTEST },
    { false, "uLLk", true, PPNUM_FIXED_ACCUM | PPNUM_UNSIGNED_SUFFIX
                             | PPNUM_LONGEST },
    { false, "lLk", true, 0 },
    { false, "dl", true, PPNUM_DECIMAL_FLOAT | PPNUM_LONGEST },
    { false, "dL", true, 0 },
  };
  // Suffix classifiers return only suffix flags (no class or radix), and 0 means invalid. Mixed
  // case such as "lLu", "wB", "Bf16" and "dL" gives 0, while "BF16" is accepted. "zu" is valid
  // only in C++.
  for (const suffix_case &c : cases)
    {
      create (c.cxx ? lang_cxx23 : lang_c17);
      const unsigned char *s
        = reinterpret_cast<const unsigned char *> (c.suffix);
      size_t n = strlen (c.suffix);
      uint32_t flags = c.floating ? classify_float_suffix (state, s, n)
                                  : classify_integer_suffix (state, s, n);
      EXPECT_EQ (flags, c.flags) << c.suffix;
    }
}

struct value_case
{
  size_t precision;
  const char *spelling;
  uint64_t high, low;
  bool is_unsigned;
  const char *message;
};

TEST_F (Numbers, ValuesIntegers)
{
  static const value_case cases[] = {
    { 64, "0", 0, 0, false, nullptr },
    { 64, "0x7fffffffffffffff", 0, 0x7fffffffffffffffull, false, nullptr },
    { 64, "9223372036854775808", 0, 0x8000000000000000ull, true,
      "integer constant is so large that it is unsigned" },
    { 64, "0x8000000000000000", 0, 0x8000000000000000ull, true, nullptr },
    { 64, "18446744073709551615u", 0, ~0ull, true, nullptr },
    { 64, "18446744073709551616", 0, 0, false,
      "integer constant is too large for its type" },
    { 64, "0b1010", 0, 10, false, nullptr },
    { 64, "0777", 0, 511, false, nullptr },
    { 64, "1'000'000", 0, 1000000, false, nullptr },
    { 128, "0x123456789abcdef0123456789abcdef", 0x0123456789abcdefull,
      0x0123456789abcdefull, false, nullptr },
    { 16, "40000", 0, 40000, true,
      "integer constant is so large that it is unsigned" },
    { 16, "0x10000", 0, 0, false,
      "integer constant is too large for its type" },
  };
  // high and low are the value's upper and lower 64 bits, and if_precision sets the width. 2^63 in
  // decimal turns unsigned with a warning, but the same value in hex turns unsigned silently. 2^64
  // is too large and gives 0. At 16 bits, 40000 exceeds 32767 and 0x10000 (65536) is too large.
  for (const value_case &c : cases)
    {
      create (lang_cxx17);
      get_preprocessor_settings (state)->if_precision = c.precision;
      uint32_t kind = classify (c.spelling);
      ASSERT_NE (kind, PPNUM_BAD) << c.spelling;
      if_value v = integer_token_value (state, &token, kind);
      EXPECT_EQ (v.high, c.high) << c.spelling;
      EXPECT_EQ (v.low, c.low) << c.spelling;
      EXPECT_EQ (v.is_unsigned, c.is_unsigned) << c.spelling;
      EXPECT_EQ (only_message (), c.message ? c.message : "<none or many>")
        << c.spelling;
    }
}

TEST_F (Numbers, UserDefinedLiteralServices)
{
  std::string string_text = "\"ab\"_x", char_text = "u8'a'_q", plain = "12";
  preprocessing_token t = make_literal_token (TOKEN_STRING, string_text);
  // The suffix position is just past the literal: '"ab"' is 4 bytes and "u8'a'" is 5. A number
  // without a suffix gives its end, 2 bytes in.
  EXPECT_EQ (userdef_suffix_of (&t), t.value.literal.text + 4);
  t = make_literal_token (TOKEN_UTF8CHAR, char_text);
  EXPECT_EQ (userdef_suffix_of (&t), t.value.literal.text + 5);
  t = make_literal_token (TOKEN_NUMBER, plain);
  EXPECT_EQ (userdef_suffix_of (&t), t.value.literal.text + 2);

  // The kind mappings go both ways between each base kind and its userdef kind. A kind outside the
  // mapping, such as TOKEN_NAME, comes back unchanged.
  EXPECT_EQ (userdef_string_kind (TOKEN_WSTRING), TOKEN_WSTRING_USERDEF);
  EXPECT_EQ (userdef_string_base_kind (TOKEN_UTF8STRING_USERDEF),
             TOKEN_UTF8STRING);
  EXPECT_EQ (userdef_char_kind (TOKEN_CHAR32), TOKEN_CHAR32_USERDEF);
  EXPECT_EQ (userdef_char_base_kind (TOKEN_CHAR_USERDEF), TOKEN_CHAR);
  EXPECT_EQ (userdef_string_kind (TOKEN_NAME), TOKEN_NAME);
  EXPECT_TRUE (is_userdef_string_kind (TOKEN_STRING16_USERDEF));
  EXPECT_FALSE (is_userdef_char_kind (TOKEN_STRING_USERDEF));
}

} // namespace
