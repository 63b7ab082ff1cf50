/* Evaluating the controlling expression of #if and #elif.  Values are
   128-bit patterns trimmed to the precision P of the target's intmax_t;
   the parser is a shift-reduce loop over an operator stack that lives as
   long as the state, so an evaluation allocates nothing once it is big
   enough.  */
#include "libvesk/expr.h"

#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/literals.h"
#include "libvesk/macro.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every value is handled as this unsigned 128-bit pattern; whether it reads as negative depends on
// the top bit within the precision, and arithmetic right shifts cast it to __int128.
typedef unsigned __int128 wide;

enum : uint8_t
{
  // Marks an operator that stands where an operand is wanted, such as '(' and the unary ones:
  // reduce pushes it without reducing anything first, and parse_expression rejects it right after
  // an operand.
  IFOP_NO_LEFT_OPERAND = 0x1,
  // Lowers the incoming operator's priority by one in reduce, so an equal-priority operator
  // already on the stack is reduced first: in 1 - 2 - 3 the first '-' is applied before the second
  // is pushed.
  IFOP_LEFT_ASSOC = 0x2,
  // Makes reduce call check_promotion before reducing the operator, when the sign-change warning
  // is on.
  IFOP_CHECK_PROMOTION = 0x4
};

// One row of if_operator_table; a higher priority binds tighter.
struct if_operator_row
{
  uint8_t priority;
  uint8_t flags;
};

/* Indexed by token kind, then the evaluator's two own codes.  Kinds the
   evaluator never pushes keep priority 0.  */
const if_operator_row if_operator_table[IFOP_UNARY_MINUS + 1] = {
  /* =  */ { 0, 0 },
  /* !  */ { 16, 0x1 },
  /* >  */ { 12, 0x6 },
  /* <  */ { 12, 0x6 },
  /* +  */ { 14, 0x6 },
  /* -  */ { 14, 0x6 },
  /* *  */ { 15, 0x6 },
  /* /  */ { 15, 0x6 },
  /* %  */ { 15, 0x6 },
  /* &  */ { 9, 0x6 },
  /* |  */ { 7, 0x6 },
  /* ^  */ { 8, 0x6 },
  /* >> */ { 13, 0x2 },
  /* << */ { 13, 0x2 },
  /* ~  */ { 16, 0x1 },
  /* && */ { 6, 0x2 },
  /* || */ { 5, 0x2 },
  /* ?  */ { 4, 0x0 },
  /* :  */ { 4, 0x6 },
  /* ,  */ { 4, 0x2 },
  /* (  */ { 1, 0x1 },
  /* )  */ { 0, 0x0 },
  /* EOF */ { 0, 0x0 },
  /* == */ { 11, 0x2 },
  /* != */ { 11, 0x2 },
  /* >= */ { 12, 0x6 },
  /* <= */ { 12, 0x6 },
  /* unary + */ { 16, 0x1 },
  /* unary - */ { 16, 0x1 },
};

enum
{
  // The operator stack's first size in entries, also added at each growth.
  FIRST_STACK_ENTRIES = 20
};

/* The precision, checked: anything outside 1-128 is a host error that
   would otherwise shift by an undefined amount.  */
size_t
checked_precision (preprocessor_state *state, const char *function)
{
  // The caller's function name becomes the assertion's text, so the failure names who asked.
  size_t precision = state->settings.if_precision;
  if (precision < 1 || precision > 128)
    report_internal_assertion_failure ("libvesk/expr", __LINE__, function);
  return precision;
}

wide
mask_of (size_t precision)
{
  // Precision 128 is taken apart because shifting a 128-bit 1 by 128 is undefined; for 64 the mask
  // is 2^64 - 1.
  return precision >= 128 ? ~(wide) 0 : ((wide) 1 << precision) - 1;
}

wide
bits_of (if_value v)
{
  // Joins the two 64-bit halves into one pattern; make_value splits it back the same way.
  return ((wide) v.high << 64) | v.low;
}

if_value
make_value (wide bits, bool is_unsigned, bool overflow = false)
{
  // The top 64 bits go to high and the low 64 to low, matching bits_of.
  return { (uint64_t) (bits >> 64), (uint64_t) bits,
           (unsigned char) is_unsigned, (unsigned char) overflow };
}

bool
is_zero (if_value v)
{
  return v.high == 0 && v.low == 0;
}

/* The arithmetic in one precision; every result is trimmed.  */
struct if_arithmetic
{
  // Used only to issue diagnostics and adjust eval_suppressed; precision and mask come from
  // arithmetic_for.
  preprocessor_state *state;
  size_t precision;
  wide mask;

  // Results are masked, so a stored value has no bits above the precision, which the direct
  // pattern comparisons below rely on.
  wide trim (wide bits) const { return bits & mask; }
  // The sign bit within the precision: bit 63 when the precision is 64.
  bool top_bit (wide bits) const { return (bits >> (precision - 1)) & 1; }
  bool negative (if_value v) const
  {
    // An unsigned value never counts as negative, whatever its top bit.
    return !v.is_unsigned && top_bit (bits_of (v));
  }
  /* The signed value of a trimmed pattern, extended to 128 bits.  */
  wide extend (wide bits) const
  {
    // With precision 8, 0xF0 gains ones above bit 7, so a cast to __int128 reads it as -16.
    return top_bit (bits) ? bits | ~mask : bits;
  }

  if_value negate (if_value v) const
  {
    wide bits = bits_of (v);
    wide result = trim (-bits);
    // Overflow is only possible for the signed minimum: at precision 8, 0x80 negates to 0x80
    // itself, so result equals bits.
    return make_value (result, v.is_unsigned,
                       !v.is_unsigned && bits != 0 && result == bits);
  }

  if_value add (if_value a, if_value b, bool is_unsigned) const
  {
    wide result = trim (bits_of (a) + bits_of (b));
    bool overflow = false;
    // Signed overflow needs operands of one sign and a result of the other: at precision 8, 0x7F +
    // 0x01 gives 0x80.
    if (!is_unsigned)
      overflow = top_bit (bits_of (a)) == top_bit (bits_of (b))
                 && top_bit (result) != top_bit (bits_of (a));
    return make_value (result, is_unsigned, overflow);
  }

  if_value subtract (if_value a, if_value b, bool is_unsigned) const
  {
    wide result = trim (bits_of (a) - bits_of (b));
    bool overflow = false;
    // Here the operands must differ in sign and the result's sign differ from A's: at precision 8,
    // 0x80 - 0x01 gives 0x7F.
    if (!is_unsigned)
      overflow = top_bit (bits_of (a)) != top_bit (bits_of (b))
                 && top_bit (result) != top_bit (bits_of (a));
    return make_value (result, is_unsigned, overflow);
  }

  if_value multiply (if_value a, if_value b, bool is_unsigned) const
  {
    // Unsigned products wrap to the precision and never report overflow.
    if (is_unsigned)
      return make_value (trim (bits_of (a) * bits_of (b)), true);
    bool a_negative = negative (a), b_negative = negative (b);
    // Signed products work on magnitudes; the minimum negates to itself, which read unsigned is
    // its magnitude 2^(P-1).
    wide x = a_negative ? trim (-bits_of (a)) : bits_of (a);
    wide y = b_negative ? trim (-bits_of (b)) : bits_of (b);
    wide product;
    // The magnitude product may overflow the 128-bit type or, checked next, the precision.
    bool overflow = __builtin_mul_overflow (x, y, &product);
    overflow |= trim (product) != product;
    product = trim (product);
    bool expect_negative = a_negative != b_negative;
    if (expect_negative)
      product = trim (-product);
    // After the sign is applied, the top bit must match it: at precision 8, -16 * 8 has magnitude
    // 0x80, negated still 0x80 with the sign bit set, so no overflow; 16 * 8 gives 0x80 meant
    // positive, so overflow. A zero product is exempt.
    if (product != 0 && top_bit (product) != expect_negative)
      overflow = true;
    return make_value (product, false, overflow);
  }

  if_value divide (if_value a, if_value b, bool is_unsigned,
                   bool remainder) const
  {
    if (is_zero (b))
      {
        // Reported only in an evaluated part; the dividend comes back unchanged so evaluation can
        // go on.
        if (!state->eval_suppressed)
          issue_diagnostic (state, DL_ERROR, "division by zero in #if");
        return make_value (bits_of (a), is_unsigned);
      }
    // Unsigned operands are never treated as negative, so their patterns divide as they are.
    bool a_negative = !is_unsigned && negative (a);
    bool b_negative = !is_unsigned && negative (b);
    wide x = a_negative ? trim (-bits_of (a)) : bits_of (a);
    wide y = b_negative ? trim (-bits_of (b)) : bits_of (b);
    if (remainder)
      {
        wide result = x % y;
        // A remainder takes the dividend's sign: -7 % 2 has magnitude 1, negated to -1.
        return make_value (a_negative ? trim (-result) : result, is_unsigned);
      }
    wide quotient = x / y;
    bool expect_negative = a_negative != b_negative;
    if (expect_negative)
      quotient = trim (-quotient);
    // Only the signed minimum divided by -1 sets this: at precision 8, 0x80 / -1 gives quotient
    // 0x80, meant positive but with its top bit set.
    bool overflow = !is_unsigned && quotient != 0
                    && top_bit (quotient) != expect_negative;
    return make_value (trim (quotient), is_unsigned, overflow);
  }

  /* Shifts keep the left operand's signedness.  */
  if_value shift_left (if_value a, wide n) const
  {
    wide bits = bits_of (a);
    // A count of at least the precision shifts every bit out: zero, with signed overflow when
    // anything nonzero was lost.
    if (n >= precision)
      return make_value (0, a.is_unsigned, !a.is_unsigned && bits != 0);
    wide result = trim (bits << (unsigned) n);
    bool overflow = false;
    if (!a.is_unsigned)
      {
        // Signed overflow is found by shifting the result back arithmetically: at precision 8,
        // 0x40 << 1 is 0x80, which shifts back to 0xC0, not 0x40.
        wide back = trim ((wide) ((__int128) extend (result) >> (unsigned) n));
        overflow = back != bits;
      }
    return make_value (result, a.is_unsigned, overflow);
  }

  if_value shift_right (if_value a, wide n) const
  {
    wide bits = bits_of (a);
    // Negative signed values shift ones in; a count of at least the precision leaves all ones (-1)
    // or zero.
    bool fill = negative (a);
    if (n >= precision)
      return make_value (fill ? mask : 0, a.is_unsigned);
    wide from = fill ? extend (bits) : bits;
    // Arithmetic shift of the extended pattern for negatives, logical shift otherwise.
    wide result = fill ? (wide) ((__int128) from >> (unsigned) n)
                       : from >> (unsigned) n;
    return make_value (trim (result), a.is_unsigned);
  }

  if_value shift (if_value a, if_value b, bool left) const
  {
    // A negative count shifts the other way by its magnitude, so 1 << -2 acts as 1 >> 2.
    if (negative (b))
      {
        b = negate (b);
        left = !left;
      }
    // A count with a nonzero high half saturates, so the shift treats it as at least the
    // precision.
    wide n = b.high ? ~(wide) 0 : b.low;
    return left ? shift_left (a, n) : shift_right (a, n);
  }

  /* A < B in the operands' common type.  */
  bool less (if_value a, if_value b, bool is_unsigned) const
  {
    // With signed operands of differing sign the negative one is less; otherwise the trimmed
    // patterns order as their values, as 0xFF (-1) above 0xFE (-2) at precision 8.
    if (!is_unsigned && negative (a) != negative (b))
      return negative (a);
    return bits_of (a) < bits_of (b);
  }

  if_value compare (int op, if_value a, if_value b, bool is_unsigned) const
  {
    bool result;
    // '>' and the two inclusive tests are built from less by swapping or negating; any operator
    // not listed is taken as '!='.
    switch (op)
      {
      case TOKEN_LESS:
        result = less (a, b, is_unsigned);
        break;
      case TOKEN_GREATER:
        result = less (b, a, is_unsigned);
        break;
      case TOKEN_LESS_EQ:
        result = !less (b, a, is_unsigned);
        break;
      case TOKEN_GREATER_EQ:
        result = !less (a, b, is_unsigned);
        break;
      case TOKEN_EQ_EQ:
        result = bits_of (a) == bits_of (b);
        break;
      default:
        result = bits_of (a) != bits_of (b);
        break;
      }
    // Every comparison yields signed 0 or 1, whatever the operands' signedness.
    return make_value (result, false);
  }

  if_value unary (int op, if_value v) const
  {
    switch (op)
      {
      case IFOP_UNARY_PLUS:
        if (state->settings.warn_traditional_diffs && !state->eval_suppressed)
          issue_warning (state, WC_TRADITIONAL,
                         "traditional C rejects the unary plus operator");
        // The result carries no overflow for reduce to report.
        v.overflow = 0;
        return v;
      case IFOP_UNARY_MINUS:
        return negate (v);
      case TOKEN_COMPL:
        // '~' keeps the operand's signedness and is trimmed so no bits above the precision appear.
        return make_value (trim (~bits_of (v)), v.is_unsigned);
      default:
        // The remaining unary operator, '!', yields signed 1 for zero and 0 otherwise.
        return make_value (is_zero (v), false);
      }
  }

  if_value binary (int op, if_value a, if_value b) const
  {
    // One unsigned operand makes the operation unsigned.
    bool is_unsigned = a.is_unsigned || b.is_unsigned;
    switch (op)
      {
      case TOKEN_PLUS:
        return add (a, b, is_unsigned);
      case TOKEN_MINUS:
        return subtract (a, b, is_unsigned);
      case TOKEN_MULT:
        return multiply (a, b, is_unsigned);
      case TOKEN_DIV:
      case TOKEN_MOD:
        return divide (a, b, is_unsigned, op == TOKEN_MOD);
      case TOKEN_LSHIFT:
      case TOKEN_RSHIFT:
        return shift (a, b, op == TOKEN_LSHIFT);
      case TOKEN_AND:
        // No trim is needed: trimmed inputs have no bits above the precision to combine.
        return make_value (bits_of (a) & bits_of (b), is_unsigned);
      case TOKEN_OR:
        return make_value (bits_of (a) | bits_of (b), is_unsigned);
      case TOKEN_XOR:
        return make_value (bits_of (a) ^ bits_of (b), is_unsigned);
      case TOKEN_AND_AND:
        // Ends the suppression push_operator began when the left side of '&&' was zero; the right
        // operand was parsed but not evaluated for diagnostics.
        if (is_zero (a))
          state->eval_suppressed--;
        return make_value (!is_zero (a) && !is_zero (b), false);
      case TOKEN_OR_OR:
        // Likewise ends the suppression begun for '||' with a nonzero left side.
        if (!is_zero (a))
          state->eval_suppressed--;
        return make_value (!is_zero (a) || !is_zero (b), false);
      case TOKEN_COMMA:
        // Before C99 any comma draws the pedwarn; with C99 features only one in an evaluated part
        // does.
        if (state->settings.pedantic
            && (!state->settings.c99_features || !state->eval_suppressed))
          issue_pedwarn (state, WC_PEDANTIC,
                         "comma operator in operand of #if");
        // The comma yields its right operand, signedness included.
        return b;
      default:
        return compare (op, a, b, is_unsigned);
      }
  }
};

if_arithmetic
arithmetic_for (preprocessor_state *state, const char *function)
{
  size_t precision = checked_precision (state, function);
  return { state, precision, mask_of (precision) };
}

const char *
operator_spelling (int op)
{
  // The evaluator's own unary codes have no token_kinds entry, so they are spelled here.
  if (op == IFOP_UNARY_PLUS)
    return "+";
  if (op == IFOP_UNARY_MINUS)
    return "-";
  return token_kinds[op].text;
}

bool
is_unary (int op)
{
  // The operators reduced from a single operand; '(' also takes no left operand but reduce handles
  // it apart.
  return op == IFOP_UNARY_PLUS || op == IFOP_UNARY_MINUS || op == TOKEN_NOT
         || op == TOKEN_COMPL;
}

/* One evaluation's parser state.  */
struct if_parser
{
  preprocessor_state *state;
  if_arithmetic arithmetic;
  // Chooses "#if" or "#elif" in the empty-expression message.
  bool is_if;
  // The latest pushed entry; each entry holds an operator and the operand that followed it, the
  // base entry holding the first operand.
  if_stack_entry *top;
};

const preprocessing_token *
next_real_token (preprocessor_state *state, location_id *location)
{
  const preprocessing_token *token;
  // Padding tokens carry nothing for the expression and are skipped.
  do
    token = next_expanded_token_at (state, location);
  while (token->kind == TOKEN_PADDING);
  return token;
}

void
report_token (preprocessor_state *state, const char *format,
              const preprocessing_token *token, location_id location)
{
  // The token is named by its spelling, copied so the format can print it as a string.
  unsigned char *spelling = token_spelling_copy (state, token);
  report_at (state, DL_ERROR, WC_NONE, location, format,
             reinterpret_cast<char *> (spelling));
}

bool
defined_for_if (preprocessor_state *state, ident_node *node,
                location_id location)
{
  // A name that is no macro, or carries IDF_CONDITIONAL_EXPANSION, counts as undefined.
  if (!node_is_macro_p (node) || (node->flags & IDF_CONDITIONAL_EXPANSION))
    return false;
  if (node->flags & IDF_MACRO_USED)
    return true;
  // A macro not yet flagged used gets its answer from _cpp_notify_macro_use.
  return _cpp_notify_macro_use (state, node, location);
}

/* The operand of "defined": NAME or ( NAME ).  */
if_value
parse_defined (preprocessor_state *state)
{
  // Compared afterwards to tell whether the operand came through a macro expansion.
  expansion_context *start_context = state->current_context;
  // The operand is read with expansion_blocked raised, which the stream consults before acting on
  // a macro name; it is lowered again before the value is formed.
  state->expansion_blocked++;
  location_id location;
  const preprocessing_token *token = next_real_token (state, &location);
  // Both "defined X" and "defined ( X )" are accepted.
  bool parenthesised = token->kind == TOKEN_OPEN_PAREN;
  if (parenthesised)
    token = next_real_token (state, &location);
  ident_node *node = nullptr;
  if (token->kind == TOKEN_NAME)
    {
      node = token->value.identifier.node;
      location_id close_location;
      const preprocessing_token *close
        = parenthesised ? next_real_token (state, &close_location) : nullptr;
      if (close && close->kind != TOKEN_CLOSE_PAREN)
        {
          report_at (state, DL_ERROR, WC_NONE, close_location,
                     "missing ')' after \"defined\"");
          // A missing ')' makes the operand count as not defined, yielding 0.
          node = nullptr;
          /* The end of the line still ends the expression.  */
          if (close->kind == TOKEN_EOF)
            _cpp_backup_tokens (state, 1);
        }
    }
  else
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 "operator \"defined\" requires an identifier");
      // Pushing the end of line back lets parse_expression still meet it and end the expression.
      if (token->kind == TOKEN_EOF)
        _cpp_backup_tokens (state, 1);
      // An operator word is also named with the operator it stands for, in a second error.
      if (token->flags & TF_OPERATOR_WORD)
        {
          unsigned char *spelling = token_spelling_copy (state, token);
          report_at (state, DL_ERROR, WC_NONE, location,
                     "(\"%s\" is an alternative token for \"%s\" in C++)",
                     reinterpret_cast<char *> (spelling),
                     token_kinds[token->kind].text);
        }
    }
  state->expansion_blocked--;
  // After an error "defined" yields 0.
  if (!node)
    return make_value (0, false);
  /* A "defined" that a macro expansion produced is not portable.  */
  if ((state->current_context != start_context
       || start_context != &state->outermost_context)
      && state->settings.warn_defined_from_macro)
    report_at (state, DL_PEDWARN, WC_EXPANSION_TO_DEFINED, location,
               "this use of \"defined\" may not be portable");
  // The node is marked used and kept as not_defined_candidate; evaluate_if_expression keeps it
  // only for the "!defined X" form.
  bool defined = defined_for_if (state, node, location);
  mark_macro_definition_used (node);
  state->not_defined_candidate = node;
  return make_value (defined, false);
}

if_value
number_operand (preprocessor_state *state, const preprocessing_token *token,
                location_id location)
{
  // Only a plain integer without an imaginary suffix gets a value; every other category yields 0.
  uint32_t kind = number_token_kind (state, token, nullptr, location);
  // A user-defined suffix is reported, yet the number is still evaluated as classified.
  if (kind & PPNUM_USER_SUFFIX)
    report_at (state, DL_ERROR, WC_NONE, location,
               "user-defined literal in preprocessor expression");
  switch (kind & PPNUM_CATEGORY_MASK)
    {
    case PPNUM_FLOAT:
      report_at (state, DL_ERROR, WC_NONE, location,
                 "floating constant in preprocessor expression");
      break;
    case PPNUM_INT:
      if (!(kind & PPNUM_IMAG))
        return integer_token_value (state, token, kind);
      report_at (state, DL_ERROR, WC_NONE, location,
                 "imaginary number in preprocessor expression");
      break;
    default:
      break;
    }
  return make_value (0, false);
}

if_value
char_operand (if_parser *parser, const preprocessing_token *token)
{
  unsigned count;
  int is_unsigned;
  // The constant comes as at most 32 bits; a signed one with bit 31 set is extended to the
  // precision, so 0xFFFFFFFF at precision 64 becomes -1 with all 64 bits set.
  uint32_t value
    = char_constant_value (parser->state, token, &count, &is_unsigned);
  wide bits = value;
  if (!is_unsigned && (value & 0x80000000u))
    bits = parser->arithmetic.trim (bits | ~(wide) 0xffffffffu);
  return make_value (parser->arithmetic.trim (bits), is_unsigned != 0);
}

if_value
assertion_operand (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  // The extension warning is given only outside a skipped block; the assertion is tested either
  // way.
  if (!state->skipping_block)
    {
      if (s.pedantic)
        issue_pedwarn (state, WC_NONE, "assertions are a TAV extension");
      else if (s.warn_deprecated_forms)
        issue_warning (state, WC_DEPRECATED,
                       "assertions are a deprecated extension");
    }
  int value = 0;
  test_assertion_in_if (state, &value);
  // Any nonzero result of the test counts as true, giving signed 1.
  return make_value (value != 0, false);
}

if_value
name_operand (preprocessor_state *state, const preprocessing_token *token,
              location_id location)
{
  ident_node *node = token->value.identifier.node;
  // "defined" is an operator that reads its own operand.
  if (node == state->node_defined)
    return parse_defined (state);
  // With the setting on, true and false are 1 and 0 rather than undefined names.
  if (state->settings.true_false_in_if
      && (node == state->node_true || node == state->node_false))
    return make_value (node == state->node_true, false);
  // Any other name left after expansion is 0, with the optional warning only in evaluated parts.
  if (state->settings.warn_undefined_in_if && !state->eval_suppressed)
    report_at (state, DL_WARNING, WC_UNDEF, location,
               "\"%s\" is not defined, evaluates to 0", node_name (node));
  return make_value (0, false);
}

bool
is_operand_kind (int kind)
{
  switch (kind)
    {
    case TOKEN_NUMBER:
    case TOKEN_CHAR:
    case TOKEN_WCHAR:
    case TOKEN_CHAR16:
    case TOKEN_CHAR32:
    case TOKEN_UTF8CHAR:
    case TOKEN_NAME:
    // '#' counts as an operand because it begins an assertion test.
    case TOKEN_HASH:
      return true;
    default:
      return false;
    }
}

if_value
operand_value (if_parser *parser, const preprocessing_token *token,
               location_id location)
{
  switch (token->kind)
    {
    case TOKEN_NUMBER:
      return number_operand (parser->state, token, location);
    case TOKEN_NAME:
      return name_operand (parser->state, token, location);
    case TOKEN_HASH:
      return assertion_operand (parser->state);
    default:
      // The remaining operand kinds are the character constants.
      return char_operand (parser, token);
    }
}

void
check_promotion (if_parser *parser, const if_stack_entry *top)
{
  // At a binary operator top[-1] holds the left operand and top the right; at ':' they are the two
  // branches.
  const if_value &left = top[-1].value, &right = top->value;
  // Only mixed signedness converts a signed operand; the warning comes when that operand is
  // negative, as -1 in -1 < 1u, which becomes the largest unsigned value.
  if (left.is_unsigned == right.is_unsigned)
    return;
  const if_arithmetic &a = parser->arithmetic;
  if (right.is_unsigned && a.negative (left))
    report_at (parser->state, DL_WARNING, WC_NONE, top[-1].location,
               "the left operand of \"%s\" changes sign when promoted",
               operator_spelling (top->op));
  else if (left.is_unsigned && a.negative (right))
    report_at (parser->state, DL_WARNING, WC_NONE, top->location,
               "the right operand of \"%s\" changes sign when promoted",
               operator_spelling (top->op));
}

/* Reduces the top while the incoming operator OP binds less tightly;
   null after an error.  */
if_stack_entry *
reduce (if_parser *parser, if_stack_entry *top, int op)
{
  preprocessor_state *state = parser->state;
  const if_operator_row &row = if_operator_table[op];
  // Such an operator follows another operator, so nothing before it is complete enough to reduce.
  if (row.flags & IFOP_NO_LEFT_OPERAND)
    return top;
  // In 1 + 2 * 3 - 4 the incoming '-' gets 13; '*' (15) and then '+' (14) on the stack exceed it
  // and are reduced first.
  int priority = row.priority - ((row.flags & IFOP_LEFT_ASSOC) != 0);
  // The base entry has priority 0 and is never reduced; '(' (priority 1) is reduced only by ')' or
  // the end of line.
  while (priority < if_operator_table[top->op].priority)
    {
      if ((if_operator_table[top->op].flags & IFOP_CHECK_PROMOTION)
          && state->settings.warn_sign_change_in_if)
        check_promotion (parser, top);
      int top_op = top->op;
      if (is_unary (top_op))
        {
          // A unary result goes into the entry below, whose operand slot was still empty since the
          // unary came where an operand was wanted.
          top[-1].value = parser->arithmetic.unary (top_op, top->value);
          top[-1].location = top->location;
          top--;
        }
      else if (top_op == TOKEN_OPEN_PAREN)
        {
          // Only ')' may close '('; meeting '(' at the end of line means a ')' is missing.
          if (op != TOKEN_CLOSE_PAREN)
            {
              report_at (state, DL_ERROR, WC_NONE, top->token->location,
                         "missing ')' in expression");
              return nullptr;
            }
          // The bracketed value moves down below '(' and reduction stops here, so ')' is never
          // pushed.
          top--;
          top->value = top[1].value;
          top->location = top[1].location;
          return top;
        }
      else if (top_op == TOKEN_COLON)
        {
          // The stack reads condition, '?' with the true branch, ':' with the false one; top moves
          // to the condition's entry, which receives the chosen branch.
          top -= 2;
          // The result is unsigned if either branch is, even when the chosen one is signed.
          bool unsigned_branch
            = top[1].value.is_unsigned || top[2].value.is_unsigned;
          if (!is_zero (top->value))
            {
              // Ends the suppression push_operator began at ':' for the false branch not taken.
              state->eval_suppressed--;
              top->value = top[1].value;
              top->location = top[1].location;
            }
          else
            {
              top->value = top[2].value;
              top->location = top[2].location;
            }
          top->value.is_unsigned = unsigned_branch;
          // The overflow report below is skipped for a ':' reduction.
          continue;
        }
      else if (top_op == TOKEN_QUERY)
        {
          // '?' waits for its ':'; a ',' stops here too, leaving '?' on the stack, while anything
          // else reaching it means the ':' is missing.
          if (op == TOKEN_COLON || op == TOKEN_COMMA)
            return top;
          issue_diagnostic (state, DL_ERROR, "'?' without following ':'");
          return nullptr;
        }
      else if (top_op >= TOKEN_NOT && top_op <= TOKEN_LESS_EQ
               && top_op != TOKEN_CLOSE_PAREN && top_op != TOKEN_EOF)
        {
          // The result of a binary operator stays in the entry below, which held the left operand.
          top[-1].value
            = parser->arithmetic.binary (top_op, top[-1].value, top->value);
          top--;
        }
      else
        {
          issue_diagnostic (state, DL_ICE, "impossible operator '%u'",
                            (unsigned) top_op);
          return nullptr;
        }
      // Each unary or binary reduction reports its overflow there, and only in an evaluated part.
      if (top->value.overflow && !state->eval_suppressed)
        issue_pedwarn (state, WC_NONE,
                       "integer overflow in preprocessor expression");
    }
  // A ')' that reduced down to the base entry found no '(' to close.
  if (op == TOKEN_CLOSE_PAREN)
    {
      issue_diagnostic (state, DL_ERROR, "missing '(' in expression");
      return nullptr;
    }
  return top;
}

/* An operator met while an operand was wanted: false after the error.  */
bool
operator_in_operand_place (if_parser *parser, int op)
{
  preprocessor_state *state = parser->state;
  int top_op = parser->top->op;
  // The "()" and empty-expression cases get their own messages first; a true return is left only
  // for ')' with nothing open or the end of line just after '(', and reduce then reports the
  // missing '(' or ')'.
  if (op == TOKEN_CLOSE_PAREN && top_op == TOKEN_OPEN_PAREN)
    issue_diagnostic (state, DL_ERROR,
                      "missing expression between '(' and ')'");
  else if (op == TOKEN_EOF && top_op == TOKEN_EOF)
    issue_diagnostic (state, DL_ERROR, "%s with no expression",
                      parser->is_if ? "#if" : "#elif");
  else if (top_op != TOKEN_EOF && top_op != TOKEN_OPEN_PAREN)
    issue_diagnostic (state, DL_ERROR, "operator '%s' has no right operand",
                      operator_spelling (top_op));
  else if (op == TOKEN_CLOSE_PAREN || op == TOKEN_EOF)
    return true;
  else
    issue_diagnostic (state, DL_ERROR, "operator '%s' has no left operand",
                      operator_spelling (op));
  return false;
}

bool
push_operator (if_parser *parser, int op, const preprocessing_token *token,
               location_id location)
{
  preprocessor_state *state = parser->state;
  if_stack_entry *top = parser->top;
  switch (op)
    {
    case TOKEN_OR_OR:
      // top holds the left operand now: '||' with a nonzero one, or '&&' and '?' with a zero one,
      // leave the right side unevaluated until reduce or ':' lowers the count.
      if (!is_zero (top->value))
        state->eval_suppressed++;
      break;
    case TOKEN_AND_AND:
    case TOKEN_QUERY:
      if (is_zero (top->value))
        state->eval_suppressed++;
      break;
    case TOKEN_COLON:
      // reduce stopped at the '?' entry, so top[-1] holds the condition: a true one now suppresses
      // the false branch, a false one ends the true branch's suppression.
      if (top->op != TOKEN_QUERY)
        {
          report_at (state, DL_ERROR, WC_NONE, location,
                     " ':' without preceding '?'");
          return false;
        }
      if (!is_zero (top[-1].value))
        state->eval_suppressed++;
      else
        state->eval_suppressed--;
      break;
    default:
      break;
    }
  if_stack_entry *base = static_cast<if_stack_entry *> (state->if_op_stack);
  // The index is taken before growing because grow_operator_stack may move the stack and leave top
  // dangling; a spare slot always stays past the new entry.
  size_t index = (size_t) (top - base) + 1;
  if (base + index + 1
      >= static_cast<if_stack_entry *> (state->if_op_stack_limit))
    grow_operator_stack (state);
  top = static_cast<if_stack_entry *> (state->if_op_stack) + index;
  top->op = (uint8_t) op;
  top->token = token;
  top->location = location;
  // The operand slot starts as signed 0 until parse_expression fills it.
  top->value = make_value (0, false);
  parser->top = top;
  return true;
}

if_stack_entry *
stack_base (preprocessor_state *state)
{
  // The stack is allocated on first use and kept in the state for later evaluations.
  if (!state->if_op_stack)
    {
      size_t bytes = FIRST_STACK_ENTRIES * sizeof (if_stack_entry);
      state->if_op_stack = malloc_or_exit (bytes);
      state->if_op_stack_limit
        = static_cast<char *> (state->if_op_stack) + bytes;
    }
  return static_cast<if_stack_entry *> (state->if_op_stack);
}

/* The shift-reduce loop; false after an error that ends the evaluation.  */
bool
parse_expression (if_parser *parser, int *token_count, bool *leading_not)
{
  preprocessor_state *state = parser->state;
  // True after an operator or at the start; false after an operand or a closing ')'.
  bool want_value = true;
  for (;;)
    {
      location_id location;
      const preprocessing_token *token
        = next_expanded_token_at (state, &location);
      if (token->kind == TOKEN_PADDING)
        continue;
      // Padding is not counted and parse_defined's operand tokens are read outside this loop, so
      // "!defined X" and "!defined(X)" both count 3 with the end of line.
      ++*token_count;
      int op = token->kind;
      if (is_operand_kind (op))
        {
          if (!want_value)
            {
              report_token (state,
                            "missing binary operator before token \"%s\"",
                            token, location);
              return false;
            }
          if_value value = operand_value (parser, token, location);
          parser->top->value = value;
          parser->top->location = location;
          want_value = false;
          continue;
        }
      // Only a '!' as the very first token can begin the guard form.
      if (op == TOKEN_NOT && *token_count == 1)
        *leading_not = true;
      // '+' or '-' where an operand is wanted is unary and gets the evaluator's own code.
      if (want_value && op == TOKEN_PLUS)
        op = IFOP_UNARY_PLUS;
      else if (want_value && op == TOKEN_MINUS)
        op = IFOP_UNARY_MINUS;
      else if (op < TOKEN_NOT || op > TOKEN_LESS_EQ)
        {
          // Tokens outside the range from '!' to '<=' that if_operator_table covers, '=' among
          // them, are not operators here.
          report_token (state,
                        "token \"%s\" is not valid in preprocessor "
                        "expressions",
                        token, location);
          return false;
        }

      if (if_operator_table[op].flags & IFOP_NO_LEFT_OPERAND)
        {
          if (!want_value)
            {
              report_token (state,
                            "missing binary operator before token \"%s\"",
                            token, location);
              return false;
            }
        }
      else if (want_value && !operator_in_operand_place (parser, op))
        return false;

      // Reducing before the push keeps the stack in rising priority.
      if_stack_entry *top = reduce (parser, parser->top, op);
      if (!top)
        return false;
      parser->top = top;
      // The end of line has reduced everything down to the base entry.
      if (op == TOKEN_EOF)
        return true;
      // ')' is never pushed; its group now stands as an operand, so want_value stays false.
      if (op == TOKEN_CLOSE_PAREN)
        continue;
      if (!push_operator (parser, op, token, location))
        return false;
      want_value = true;
    }
}

} // namespace

if_stack_entry *
grow_operator_stack (preprocessor_state *state)
{
  // stack_base allocates the first block when none exists yet.
  if_stack_entry *base = stack_base (state);
  size_t old_count = (size_t) (static_cast<if_stack_entry *> (
                                 state->if_op_stack_limit)
                               - base);
  // Counts grow as 20, 60, 140 and onward.
  size_t new_count = old_count * 2 + FIRST_STACK_ENTRIES;
  base = static_cast<if_stack_entry *> (
    realloc_or_exit (base, new_count * sizeof (if_stack_entry)));
  state->if_op_stack = base;
  state->if_op_stack_limit = base + new_count;
  // Returns the first new slot; pointers into the old block are invalid once realloc_or_exit has
  // moved it.
  return base + old_count;
}

if_value
if_value_sign_extend (if_value value, size_t precision)
{
  // Unsigned values pass through unchanged, as do values at precision 128 or an out-of-range one.
  if (value.is_unsigned || precision >= 128 || precision < 1)
    return value;
  wide bits = bits_of (value);
  // At precision 64 a pattern with bit 63 set gains all upper 64 bits, so the 128-bit pattern
  // reads as the same negative number.
  if ((bits >> (precision - 1)) & 1)
    bits |= ~mask_of (precision);
  return make_value (bits, false, value.overflow);
}

if_value
if_value_operate (preprocessor_state *state, int op, if_value left,
                  if_value right)
{
  // One operation outside an expression with the same arithmetic; a unary operator uses LEFT
  // alone.
  if_arithmetic arithmetic = arithmetic_for (state, "if_value_operate");
  if (is_unary (op))
    return arithmetic.unary (op, left);
  return arithmetic.binary (op, left, right);
}

bool
evaluate_if_expression (preprocessor_state *state, bool is_if)
{
  if_parser parser
    = { state, arithmetic_for (state, "evaluate_if_expression"), is_if,
        stack_base (state) };
  // Reset because a failed evaluation may leave eval_suppressed raised.
  state->eval_suppressed = 0;
  state->not_defined_candidate = nullptr;
  if_stack_entry *base = parser.top;
  // The base's end-of-line operator has priority 0 and is never reduced, so it takes the first
  // operand and finally the result.
  base->op = TOKEN_EOF;
  base->token = nullptr;
  base->location = 0;
  base->value = make_value (0, false);

  int token_count = 0;
  bool leading_not = false;
  bool parsed = parse_expression (&parser, &token_count, &leading_not);
  /* Only "!defined X" (three tokens with the end) names a guard.  */
  if (!parsed || token_count != 3 || !leading_not)
    state->not_defined_candidate = nullptr;
  if (!parsed)
    return false;
  // Read again because pushes may have reallocated the stack.
  base = static_cast<if_stack_entry *> (state->if_op_stack);
  // After a good parse only the base entry should remain.
  if (parser.top != base)
    {
      issue_diagnostic (state, DL_ICE, "unbalanced stack in %s",
                        is_if ? "#if" : "#elif");
      return false;
    }
  // Any nonzero pattern is true, whatever its signedness.
  return !is_zero (parser.top->value);
}
