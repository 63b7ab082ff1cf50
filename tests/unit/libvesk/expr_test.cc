// The #if evaluator over hand-made token sequences: values, precedence,
// the shape errors and the arithmetic's overflow rules.
#include "host.h"
#include "token_list.h"

#include "libvesk/expr.h"

namespace {

// Fixture that loads a text into the token list and evaluates it as a C17 #if. Its messages()
// hides the host's version: it joins bare messages with " | " and leaves out levels, so an
// expected "" means no report of any kind and a single report compares exactly.
class IfExpressions : public PreprocessorHost
{
protected:
  // Refilled by every eval, so a test can read an identifier node from the last text it loaded, as
  // DefinedSeesMacrosButNotConditionalOnes does.
  token_list tokens;

  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    make (lang_c17);
  }
  // Character constants are valued in the execution character set.
  void make (int language)
  {
    // create destroys any earlier state, so settings changed before make are lost;
    // CommaIsPedanticInC90OrWhenEvaluated sets pedantic again after make (lang_c89) for this
    // reason.
    create (language);
    init_converters (state);
  }
  bool eval (const std::string &text, bool is_if = true)
  {
    // Clearing before the load limits messages() to this call, and reports raised while the tokens
    // are loaded are counted too.
    recorded_reports ().clear ();
    load_tokens (state, &tokens, text);
    // With is_if false the same expression is judged as an #elif, which changes the wording of the
    // empty-expression error.
    return evaluate_if_expression (state, is_if);
  }
  std::string messages ()
  {
    std::string all;
    for (const recorded_report &r : reports ())
      all += (all.empty () ? "" : " | ") + r.message;
    return all;
  }
};

struct value_case
{
  const char *text;
  bool result;
};

TEST_F (IfExpressions, EvaluatesWithCPrecedence)
{
  // Worked examples: in "1 << 2 + 1", + binds tighter, so the left side is 1 << 3 = 8. In "- 1 <
  // 0u", -1 becomes the unsigned maximum, so the comparison is false. 7 / -2 truncates to -3, and
  // -7 % 2 keeps the dividend's sign, giving -1. Division by zero in a skipped operand of &&, ||
  // or ?: stays silent. In the long line the first minus is binary and the rest are unary, so the
  // sum is 3 or 5, nonzero either way.
  static const value_case cases[] = {
    { "1 + 2 * 3 == 7", true },
    { "( 1 + 2 ) * 3 == 9", true },
    { "10 - 4 - 3 == 3", true },
    { "1 << 2 + 1 == 8", true },
    { "1 ? 2 : 0 ? 3 : 0", true },
    { "0 ? 1 : 0 ? 1 : 0", false },
    { "- 1 < 0", true },
    { "- 1 < 0u", false },
    { "~ 0 == - 1", true },
    { "! 0 && ! ! 3", true },
    { "7 / - 2 == - 3", true },
    { "- 7 % 2 == - 1", true },
    { "1 , 0", false },
    { "18446744073709551615u == - 1", true },
    { "- 1 >> 70 == - 1", true },
    { "1 << - 1 == 0", true },
    { "- 16 >> 2 == - 4", true },
    { "'a' == 97", true },
    { "0 && ( 1 / 0 )", false },
    { "1 || 1 / 0", true },
    { "0 ? 1 / 0 : 2", true },
    { "1 ? 2 : 1 / 0", true },
    { "undefined_name", false },
    { "defined undefined_name", false },
    { "( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( ( 1 ) ) ) ) ) ) ) ) ) ) "
      ") ) ) ) ) ) ) ) ) ) ) ) ) )",
      true },
    { "1 + 1 + 1 + 1 - - - - - - - - - - - - - - - - - - - - - - - - 1", true },
  };
  for (const value_case &c : cases)
    {
      EXPECT_EQ (eval (c.text), c.result) << c.text;
      // Every case must be silent, including the undefined names, which warn only when
      // warn_undefined_in_if is set.
      EXPECT_EQ (messages (), "") << c.text;
    }
}

struct error_case
{
  const char *text;
  const char *message;
};

TEST_F (IfExpressions, ReportsShapeErrors)
{
  // Each shape error makes the directive false and raises exactly the one listed message.
  static const error_case cases[] = {
    { "", "#if with no expression" },
    { "1 +", "operator '+' has no right operand" },
    { "* 2", "operator '*' has no left operand" },
    { "( 1", "missing ')' in expression" },
    { "1 )", "missing '(' in expression" },
    { "( )", "missing expression between '(' and ')'" },
    { "1 ? 2", "'?' without following ':'" },
    { "1 : 2", " ':' without preceding '?'" },
    { "1 2", "missing binary operator before token \"2\"" },
    { "1 ( 2 )", "missing binary operator before token \"(\"" },
    { "<=>", "token \"<=>\" is not valid in preprocessor expressions" },
    { "1 += 1", "token \"+=\" is not valid in preprocessor expressions" },
    { "defined", "operator \"defined\" requires an identifier" },
    { "defined ( X", "missing ')' after \"defined\"" },
    { "1.0", "floating constant in preprocessor expression" },
    { "2i", "imaginary number in preprocessor expression" },
  };
  for (const error_case &c : cases)
    {
      EXPECT_FALSE (eval (c.text)) << c.text;
      EXPECT_EQ (messages (), c.message) << c.text;
    }
  // Unlike the shape errors, a division by zero does not force false: "1 / 0" is expected to give
  // true after its report.
  EXPECT_TRUE (eval ("1 / 0"));
  EXPECT_EQ (messages (), "division by zero in #if");
  EXPECT_FALSE (eval ("0 % 0"));
  EXPECT_EQ (messages (), "division by zero in #if");
  EXPECT_FALSE (eval ("", false));
  EXPECT_EQ (messages (), "#elif with no expression");
}

TEST_F (IfExpressions, OverflowIsPedanticAndSilentWhenSkipped)
{
  // 9223372036854775807 is 2^63 - 1, so adding 1 overflows 64-bit signed arithmetic.
  // 4611686018427387904 is 2^62, and doubling it reaches 2^63. "- 9223372036854775807 - 1" is the
  // signed minimum, so negating it or dividing it by -1 overflows. An overflow inside a skipped &&
  // operand and an unsigned wrap are both silent.
  static const error_case cases[] = {
    { "- 9223372036854775807 - 2 < 0",
      "integer overflow in preprocessor expression" },
    { "1 << 64", "integer overflow in preprocessor expression" },
    { "9223372036854775807 + 1", "integer overflow in preprocessor expression" },
    { "- 9223372036854775807 - 1 == - ( - 9223372036854775807 - 1 )",
      "integer overflow in preprocessor expression" },
    { "( - 9223372036854775807 - 1 ) / - 1",
      "integer overflow in preprocessor expression" },
    { "4611686018427387904 * 2", "integer overflow in preprocessor expression" },
    { "0 && 9223372036854775807 + 1", "" },
    { "9223372036854775807u + 1", "" },
  };
  for (const error_case &c : cases)
    {
      // Only the messages are checked here; the values are left free.
      eval (c.text);
      EXPECT_EQ (messages (), c.message) << c.text;
    }
  EXPECT_FALSE (eval ("1 << 64"));
  // The overflow is a pedantic warning, not an error.
  EXPECT_EQ (reports ()[0].level, DL_PEDWARN);
  // Without a suffix, 2^64 - 1 fits no signed type, so it is taken as unsigned with a warning and
  // equals -1 converted.
  EXPECT_TRUE (eval ("18446744073709551615 == - 1"));
  EXPECT_EQ (messages (), "integer constant is so large that it is unsigned");
}

TEST_F (IfExpressions, SignChangeWarnings)
{
  get_preprocessor_settings (state)->warn_sign_change_in_if = true;
  EXPECT_FALSE (eval ("- 1 < 0u"));
  EXPECT_EQ (messages (),
             "the left operand of \"<\" changes sign when promoted");
  eval ("0u + - 1");
  EXPECT_EQ (messages (),
             "the right operand of \"+\" changes sign when promoted");
  // No sign-change report for a shift: C does not bring a shift's two operands to a common type.
  eval ("1u << - 1");
  EXPECT_EQ (messages (), "");
}

TEST_F (IfExpressions, UndefinedNamesAndBooleans)
{
  get_preprocessor_settings (state)->warn_undefined_in_if = true;
  EXPECT_FALSE (eval ("FOO"));
  EXPECT_EQ (messages (), "\"FOO\" is not defined, evaluates to 0");
  EXPECT_EQ (reports ()[0].cause, WC_UNDEF);
  EXPECT_FALSE (eval ("0 && FOO"));
  EXPECT_EQ (messages (), "");
  // In C17, true is an ordinary undefined identifier and gives 0; from C23 it is the boolean
  // constant.
  EXPECT_FALSE (eval ("true"));
  make (lang_c23);
  EXPECT_TRUE (eval ("true && ! false"));
}

TEST_F (IfExpressions, RecordsOnlyANotDefinedGuard)
{
  // The candidate is recorded only when the whole expression is "! defined NAME", with or without
  // parentheses. Any further operator, or a plain defined, leaves it null.
  EXPECT_TRUE (eval ("! defined ( GUARD )"));
  ASSERT_NE (state->not_defined_candidate, nullptr);
  EXPECT_STREQ (reinterpret_cast<const char *> (
                  state->not_defined_candidate->text),
                "GUARD");
  EXPECT_TRUE (eval ("! defined GUARD"));
  EXPECT_NE (state->not_defined_candidate, nullptr);
  EXPECT_TRUE (eval ("! defined GUARD && 1"));
  EXPECT_EQ (state->not_defined_candidate, nullptr);
  EXPECT_FALSE (eval ("defined GUARD"));
  EXPECT_EQ (state->not_defined_candidate, nullptr);
}

TEST_F (IfExpressions, DefinedSeesMacrosButNotConditionalOnes)
{
  eval ("X");
  ident_node *x = tokens.tokens[0].value.identifier.node;
  // eval ("X") above only loaded the tokens so that X's node could be taken from them and made a
  // user macro.
  set_node_type (x, NODE_USER_MACRO);
  EXPECT_TRUE (eval ("defined X"));
  // Asking defined about a macro marks that macro as used.
  EXPECT_TRUE (x->flags & IDF_MACRO_USED);
  x->flags |= IDF_CONDITIONAL_EXPANSION;
  EXPECT_FALSE (eval ("defined ( X )"));
  // Returns the node to plain before the fixture tears the state down.
  set_node_type (x, NODE_PLAIN);
}

TEST_F (IfExpressions, DefinedInsideAnExpansionIsNotPortable)
{
  get_preprocessor_settings (state)->warn_defined_from_macro = true;
  eval ("defined X");
  EXPECT_EQ (messages (), "");
  // A local context chained under the outermost one makes the evaluator see a macro expansion in
  // progress. current_context must be restored before inner goes out of scope, or the state would
  // keep a pointer into a dead stack frame.
  expansion_context inner = {};
  inner.previous = &state->outermost_context;
  state->current_context = &inner;
  eval ("defined X");
  state->current_context = &state->outermost_context;
  EXPECT_EQ (messages (), "this use of \"defined\" may not be portable");
  EXPECT_EQ (reports ()[0].cause, WC_EXPANSION_TO_DEFINED);
}

TEST_F (IfExpressions, CommaIsPedanticInC90OrWhenEvaluated)
{
  // Under pedantic, a comma is reported only when it is evaluated, except in C89, where even a
  // skipped comma is reported.
  get_preprocessor_settings (state)->pedantic = true;
  eval ("1 , 2");
  EXPECT_EQ (messages (), "comma operator in operand of #if");
  eval ("0 && ( 1 , 2 )");
  EXPECT_EQ (messages (), "");
  make (lang_c89);
  get_preprocessor_settings (state)->pedantic = true;
  eval ("0 && ( 1 , 2 )");
  EXPECT_EQ (messages (), "comma operator in operand of #if");
}

// One operation done at if_precision bits. left and right are reduced to that width. left_unsigned
// marks only the left operand as unsigned, and result and overflow are the expected low word and
// overflow flag.
struct arithmetic_case
{
  size_t precision;
  int op;
  int64_t left;
  bool left_unsigned;
  int64_t right;
  uint64_t result;
  bool overflow;
};

TEST_F (IfExpressions, ArithmeticInOtherPrecisions)
{
  // At 16 bits, 0x7fff + 1 = 0x8000 overflows as signed, and -2 >> 1 keeps the sign, giving -1,
  // masked to 0xffff. 1 << 15 overflows only when signed. At 32 bits, -7 / 2 = -3 = 0xfffffffd,
  // while unsigned -7 is 0xfffffff9, which is odd, so mod 2 gives 1. At 1 bit, -1 masks to 1, so 0
  // + 1 = 1.
  static const arithmetic_case cases[] = {
    { 16, TOKEN_PLUS, 0x7fff, false, 1, 0x8000, true },
    { 16, TOKEN_MULT, -1, false, -1, 1, false },
    { 16, TOKEN_RSHIFT, -2, false, 1, 0xffff, false },
    { 16, TOKEN_LSHIFT, 1, true, 15, 0x8000, false },
    { 16, TOKEN_LSHIFT, 1, false, 15, 0x8000, true },
    { 32, IFOP_UNARY_MINUS, INT32_MIN, false, 0, 0x80000000u, true },
    { 32, TOKEN_DIV, -7, false, 2, 0xfffffffdu, false },
    { 32, TOKEN_MOD, -7, true, 2, 1, false },
    { 1, TOKEN_PLUS, 0, false, -1, 1, false },
  };
  for (const arithmetic_case &c : cases)
    {
      get_preprocessor_settings (state)->if_precision = c.precision;
      // Building the mask from a 128-bit one keeps the shift defined for every precision below
      // 128.
      unsigned __int128 mask = ((unsigned __int128) 1 << c.precision) - 1;
      // Going through __int128 sign-extends a negative left first, so masking leaves its
      // two's-complement low bits; for example, -2 at 16 bits becomes 0xfffe.
      unsigned __int128 l = (unsigned __int128) (__int128) c.left & mask;
      unsigned __int128 r = (unsigned __int128) (__int128) c.right & mask;
      // The initialisers run high word, low word, unsignedness, overflow, as min and narrow below
      // also show.
      if_value left = { 0, (uint64_t) l, c.left_unsigned, 0 };
      if_value right = { 0, (uint64_t) r, false, 0 };
      if_value v = if_value_operate (state, c.op, left, right);
      EXPECT_EQ (v.low, c.result) << c.precision << " op " << c.op;
      // Results stay within the precision, so the high word stays zero.
      EXPECT_EQ (v.high, 0u);
      EXPECT_EQ (v.overflow, c.overflow) << c.precision << " op " << c.op;
    }
}

TEST_F (IfExpressions, FullPrecisionAndSignExtension)
{
  get_preprocessor_settings (state)->if_precision = 128;
  // High word 0x8000000000000000 with a zero low word is -2^127 at 128 bits. Dividing it by -1
  // overflows, while -1 * -1 is exactly 1.
  if_value min = { 0x8000000000000000ull, 0, false, 0 };
  if_value minus_one = { ~0ull, ~0ull, false, 0 };
  if_value q = if_value_operate (state, TOKEN_DIV, min, minus_one);
  EXPECT_TRUE (q.overflow);
  if_value p = if_value_operate (state, TOKEN_MULT, minus_one, minus_one);
  EXPECT_EQ (p.high, 0u);
  EXPECT_EQ (p.low, 1u);

  if_value narrow = { 0, 0x80, false, 0 };
  // Bit 7 of 0x80 is the sign bit at width 8, so it is copied into every higher bit. An unsigned
  // value gets zeros instead.
  if_value wide_value = if_value_sign_extend (narrow, 8);
  EXPECT_EQ (wide_value.high, ~0ull);
  EXPECT_EQ (wide_value.low, ~0ull << 8 | 0x80);
  narrow.is_unsigned = 1;
  EXPECT_EQ (if_value_sign_extend (narrow, 8).high, 0u);
}

TEST_F (IfExpressions, PrecisionOutsideItsRangeIsAnInternalFailure)
{
  get_preprocessor_settings (state)->if_precision = 0;
  // Precisions from 1 to 128 are used above. 0 and 129 must end the process; EXPECT_DEATH runs the
  // evaluation in a child, and "" accepts any message.
  EXPECT_DEATH (eval ("1"), "");
  get_preprocessor_settings (state)->if_precision = 129;
  EXPECT_DEATH (eval ("1"), "");
}

} // namespace
