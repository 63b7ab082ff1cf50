/* Classifying preprocessing numbers and valuing integer literals.  The
   classification is shared by #if and by the host's compiler proper, so
   every complaint about a number's spelling is made here, once.  */
#include "libvesk/numbers.h"

#include "libvesk/errors.h"
#include "libvesk/internal.h"

#include "utility/assert-handler.h"

#include <cstdarg>

namespace {

/* A bounded view of the token's text: reading past the end gives 0.  */
struct number_cursor
{
  const unsigned char *p;
  const unsigned char *limit;

  // Returns the byte AHEAD places past the cursor, or 0 once that would reach LIMIT. For example,
  // with two bytes left, at (1) gives the second one and at (2) gives 0, so look-ahead past the
  // token's end reads as a character that matches no test.
  unsigned char at (size_t ahead = 0) const
  {
    return (size_t) (limit - p) > ahead ? p[ahead] : 0;
  }
};

bool
is_digit (unsigned char c)
{
  return c >= '0' && c <= '9';
}

bool
is_hex_digit (unsigned char c)
{
  return is_digit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned
hex_digit_value (unsigned char c)
{
  if (is_digit (c))
    return c - '0';
  // Only meaningful for hex digits: OR-ing 0x20 folds 'A'-'F' onto 'a'-'f', so 'C' becomes 'c' and
  // yields 12.
  return (c | 0x20) - 'a' + 10;
}

// AFTER_EXPONENT also means scan_digits has stopped with the cursor just past the exponent letter,
// so the sign and exponent digits are left for scan_exponent.
enum float_state
{
  NOT_FLOAT,
  AFTER_POINT,
  AFTER_EXPONENT
};

/* What the scan of the digits found.  */
struct number_scan
{
  // Starts at 10 and becomes 8 after a leading '0', then 16 or 2 after a valid "0x" or "0b"
  // prefix.
  unsigned radix;
  float_state state;
  bool seen_digit;
  // Whether the last character scanned was a digit separator, so a trailing one can be rejected.
  bool last_separator;
  // The largest digit value seen, checked against the radix only after floats are known, so "08.5"
  // passes while "08" fails.
  unsigned max_digit;
};

bool
cxx_after_11 (const preprocessor_settings &s)
{
  return s.is_cxx && s.language > lang_cxx11;
}

/* "i", "if" and "il" in C++14 and later belong to the standard library's
   user-defined literals.  */
bool
reserved_imaginary_suffix (const unsigned char *s, size_t n, bool floating)
{
  // Integers only reach here with 'i' or 'j' letters, so the floating flag is what allows "if" to
  // count as reserved.
  if (n == 1)
    return s[0] == 'i';
  if (n != 2 || s[0] != 'i')
    return false;
  return s[1] == 'l' || (floating && s[1] == 'f');
}

/* A two-character suffix starting with 'd' or 'D': true when it is
   decided here (RESULT 0 for a letter of the wrong case).  */
bool
decimal_float_suffix (const unsigned char *s, uint32_t *result)
{
  static const char lower[] = "fdl";
  static const char upper[] = "FDL";
  static const uint32_t widths[] = { PPNUM_SHORTEST, PPNUM_MIDDLE,
                                     PPNUM_LONGEST };
  // A first letter of 'd' takes the lowercase table, so "df", "dd" and "dl" are decimal floats of
  // increasing width. "dF" matches the other table and gives RESULT 0, a rejection. Any other
  // second letter returns false, so the generic suffix rules decide it.
  const char *same = s[0] == 'd' ? lower : upper;
  const char *other = s[0] == 'd' ? upper : lower;
  for (int i = 0; i < 3; i++)
    {
      if (s[1] == same[i] || s[1] == other[i])
        {
          *result = s[1] == same[i] ? PPNUM_DECIMAL_FLOAT | widths[i] : 0;
          return true;
        }
    }
  return false;
}

uint32_t
fixed_point_suffix (const unsigned char *s, size_t n)
{
  // The caller only calls this when the last letter is 'k' or 'r', so anything other than 'k' is
  // 'r', a fract constant.
  unsigned char last = s[n - 1] | 0x20;
  uint32_t result = last == 'k' ? PPNUM_FIXED_ACCUM : PPNUM_FIXED_FRACT;
  size_t i = 0;
  // Drops the final k/r. What remains must be an optional 'u', then nothing, 'h', 'l', or a
  // same-case "ll"/"LL". For example, "ulk" gives accum | unsigned | middle, while "lLk" gives 0.
  n--;
  if (i < n && (s[i] | 0x20) == 'u')
    {
      result |= PPNUM_UNSIGNED_SUFFIX;
      i++;
    }
  size_t rest = n - i;
  if (rest == 0)
    return result;
  if (rest == 1 && (s[i] | 0x20) == 'h')
    return result | PPNUM_SHORTEST;
  if (rest == 1 && (s[i] | 0x20) == 'l')
    return result | PPNUM_MIDDLE;
  if (rest == 2 && (s[i] == 'l' || s[i] == 'L') && s[i + 1] == s[i])
    return result | PPNUM_LONGEST;
  return 0;
}

struct float_letters
{
  // Per-letter counts of a floating suffix. N is the number written after an 'f' in an fN or fNx
  // suffix.
  int f, d, l, w, q, i, fn, fnx, bf16;
  unsigned n;
};

/* Counts the letters of a floating suffix; false on a character that no
   suffix may hold.  */
bool
count_float_letters (const unsigned char *s, size_t n, float_letters *out)
{
  float_letters c = {};
  for (size_t k = 0; k < n; k++)
    switch (s[k])
      {
      case 'f':
      case 'F':
        // 'f' followed by a nonzero digit starts an fN suffix. Only the first one is read, since
        // c.n is then nonzero. A later 'f' is counted as a plain f, and its digits then fail the
        // default case.
        if (k + 1 < n && s[k + 1] >= '1' && s[k + 1] <= '9' && !c.n)
          {
            // Reading stops once N reaches 240. For example, "f256" reads all three digits and
            // valid_float_n then rejects 256, while "f2560" leaves the '0', which fails the
            // default case. This keeps N small enough that the multiply cannot overflow.
            while (k + 1 < n && is_digit (s[k + 1]) && c.n < 240)
              c.n = c.n * 10 + (s[++k] - '0');
            // Only a lowercase 'x' makes the suffix fNx.
            if (k + 1 < n && s[k + 1] == 'x')
              {
                c.fnx++;
                k++;
              }
            else
              c.fn++;
          }
        else
          c.f++;
        break;
      case 'd':
      case 'D':
        c.d++;
        break;
      case 'l':
      case 'L':
        c.l++;
        break;
      case 'w':
      case 'W':
        c.w++;
        break;
      case 'q':
      case 'Q':
        c.q++;
        break;
      case 'i':
      case 'I':
      case 'j':
      case 'J':
        c.i++;
        break;
      case 'b':
      case 'B':
        {
          const char *rest = s[k] == 'b' ? "f16" : "F16";
          // The letters must all be one case, "bf16" or "BF16". The length check keeps s[k + 3]
          // inside the suffix, and the loop's own increment steps past the last '6'.
          if (n - k < 4 || s[k + 1] != rest[0] || s[k + 2] != rest[1]
              || s[k + 3] != rest[2])
            return false;
          c.bf16++;
          k += 3;
          break;
        }
      default:
        return false;
      }
  *out = c;
  return true;
}

bool
valid_float_n (const float_letters &c)
{
  // fNx takes 32, 64 or 128. fN takes 16 or a multiple of 32 other than 96, so f32, f64, f128 and
  // f224 pass, but f48 and f96 fail.
  if (c.n > 240)
    return false;
  if (c.fnx)
    return c.n == 32 || c.n == 64 || c.n == 128;
  if (c.fn)
    return c.n == 16 || (c.n % 32 == 0 && c.n != 96);
  return true;
}

uint32_t
float_type_bits (const float_letters &c)
{
  // The caller has already rejected suffixes with more than one type letter, so the order of these
  // tests does not matter. An empty or imaginary-only suffix gets the default size.
  if (c.f)
    return PPNUM_SHORTEST;
  if (c.d)
    return PPNUM_MIDDLE;
  if (c.l)
    return PPNUM_LONGEST;
  if (c.w)
    return PPNUM_SUFFIX_W;
  if (c.q)
    return PPNUM_SUFFIX_Q;
  if (c.fn)
    return PPNUM_FLOAT_N | (c.n << PPNUM_FLOAT_N_SHIFT);
  if (c.fnx)
    return PPNUM_FLOAT_NX | (c.n << PPNUM_FLOAT_N_SHIFT);
  if (c.bf16)
    return PPNUM_BF16;
  return PPNUM_DEFAULT_SIZE;
}

bool
separators_on (preprocessor_state *state)
{
  return state->settings.quote_digit_separators;
}

bool
is_separator (preprocessor_state *state, unsigned char c)
{
  return c == '\'' && separators_on (state);
}

/* Step 2: the radix prefix.  False after a reported error.  */
bool
read_radix (preprocessor_state *state, number_cursor *cur, number_scan *scan,
            location_id location)
{
  // Only a '0' prefix is consumed here. A bare leading 0 is taken as octal, and number_token_kind
  // turns that back into decimal for floats.
  scan->radix = 10;
  if (cur->at () != '0')
    return true;
  scan->radix = 8;
  cur->p++;
  unsigned char c = cur->at (), next = cur->at (1);
  // "0x" counts as a prefix only when followed by '.' or a hex digit. In "0xg", the cursor stays
  // on 'x', which then begins a suffix and draws an invalid-suffix error.
  if ((c == 'x' || c == 'X') && (next == '.' || is_hex_digit (next)))
    {
      scan->radix = 16;
      cur->p++;
    }
  else if ((c == 'b' || c == 'B') && (next == '0' || next == '1'))
    {
      scan->radix = 2;
      cur->p++;
    }
  else if ((c == 'x' || c == 'X' || c == 'b' || c == 'B')
           && is_separator (state, next))
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 "digit separator after base indicator");
      return false;
    }
  return true;
}

/* Step 3: digits, the decimal point and the exponent letter.  */
bool
scan_digits (preprocessor_state *state, number_cursor *cur, number_scan *scan,
             location_id location)
{
  while (cur->p < cur->limit)
    {
      unsigned char c = *cur->p;
      // The separator after the current character is looked at first, so "1.'5" is caught at the
      // point as well as "1'.5".
      bool separator_next = is_separator (state, cur->at (1));
      // In radix 8 or 2, the digits 8 and 9 (and 2 to 7 for binary) are still accepted here and
      // only recorded in max_digit. In hex, 'e' counts as a digit, not an exponent.
      if (is_digit (c) || (scan->radix == 16 && is_hex_digit (c)))
        {
          scan->seen_digit = true;
          scan->last_separator = false;
          if (hex_digit_value (c) > scan->max_digit)
            scan->max_digit = hex_digit_value (c);
        }
      else if (is_separator (state, c))
        scan->last_separator = true;
      else if (c == '.')
        {
          if (scan->last_separator || separator_next)
            {
              report_at (state, DL_ERROR, WC_NONE, location,
                         "digit separator adjacent to decimal point");
              return false;
            }
          // A point after the exponent never reaches this test, because the loop returns at the
          // exponent letter.
          if (scan->state == AFTER_POINT)
            {
              report_at (state, DL_ERROR, WC_NONE, location,
                         "too many decimal points in number");
              return false;
            }
          scan->state = AFTER_POINT;
        }
      else if (((scan->radix == 10 || scan->radix == 8)
                && (c == 'e' || c == 'E'))
               || (scan->radix == 16 && (c == 'p' || c == 'P')))
        {
          if (scan->last_separator || separator_next)
            {
              report_at (state, DL_ERROR, WC_NONE, location,
                         "digit separator adjacent to exponent");
              return false;
            }
          scan->state = AFTER_EXPONENT;
          // Skips the exponent letter so scan_exponent starts at the optional sign.
          cur->p++;
          return true;
        }
      else
        return true;
      cur->p++;
    }
  return true;
}

/* The exponent's sign and digits; false after a reported error.  */
bool
scan_exponent (preprocessor_state *state, number_cursor *cur,
               location_id location)
{
  if (cur->at () == '+' || cur->at () == '-')
    cur->p++;
  // A sign must be followed by a digit. "1e+'5" gets the separator message, and "1e" or "1e+" gets
  // "no digits".
  if (!is_digit (cur->at ()))
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 is_separator (state, cur->at ())
                   ? "digit separator adjacent to exponent"
                   : "exponent has no digits");
      return false;
    }
  bool last_separator = false;
  while (cur->p < cur->limit
         && (is_digit (*cur->p) || is_separator (state, *cur->p)))
    last_separator = !is_digit (*cur->p++);
  if (last_separator)
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 "digit separator outside digit sequence");
      return false;
    }
  return true;
}

void
pedwarn_fixed_point (preprocessor_state *state, location_id location)
{
  if (state->settings.pedantic)
    report_at (state, DL_PEDWARN, WC_NONE, location,
               "fixed-point constants are a TAV extension");
}

bool
traditional_suffix_warnings_on (preprocessor_state *state)
{
  return state->settings.warn_traditional_diffs
         && !in_system_or_builtin_macro (state);
}

/* Step 7: a floating literal.  */
uint32_t
classify_float (preprocessor_state *state, number_cursor *cur,
                const number_scan &scan, const unsigned char **user_suffix,
                location_id location)
{
  const preprocessor_settings &s = state->settings;
  // Radix 8 never reaches here, because number_token_kind has already turned it into 10 for
  // floats.
  if (scan.radix == 2)
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 "invalid prefix \"0b\" for floating constant");
      return PPNUM_BAD;
    }
  // For example "0x.p1": the prefix was accepted because a '.' followed it, but no hex digit was
  // ever seen.
  if (scan.radix == 16 && !scan.seen_digit)
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 "no digits in hexadecimal floating constant");
      return PPNUM_BAD;
    }
  if (scan.radix == 16 && s.pedantic && !s.extra_number_forms)
    report_at (state, DL_PEDWARN, WC_NONE, location,
               s.is_cxx ? "use of C++17 hexadecimal floating constant"
                        : "use of C99 hexadecimal floating constant");
  if (scan.state == AFTER_EXPONENT)
    {
      if (!scan_exponent (state, cur, location))
        return PPNUM_BAD;
    }
  else if (scan.radix == 16)
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 "hexadecimal floating constants require an exponent");
      return PPNUM_BAD;
    }

  // Everything after the exponent, or after the mantissa when there is no exponent, is the suffix,
  // possibly empty.
  int length = (int) (cur->limit - cur->p);
  uint32_t result = float_suffix_flags (state, cur->p, (size_t) length);
  if (result == PPNUM_BAD)
    {
      // With user-defined literals on, an unknown suffix is kept and its start handed back through
      // USER_SUFFIX.
      if (!s.user_defined_literals)
        {
          report_at (state, DL_ERROR, WC_NONE, location,
                     "invalid suffix \"%.*s\" on floating constant", length,
                     cur->p);
          return PPNUM_BAD;
        }
      result = PPNUM_USER_SUFFIX | PPNUM_LONGEST;
      if (user_suffix)
        *user_suffix = cur->p;
    }
  if (length && traditional_suffix_warnings_on (state))
    report_at (state, DL_WARNING, WC_TRADITIONAL, location,
               "traditional C rejects the \"%.*s\" suffix", length, cur->p);
  // Equality means a plain 'd' or 'D' suffix with no imaginary flag.
  if (result == PPNUM_MIDDLE && s.pedantic)
    report_at (state, DL_PEDWARN, WC_NONE, location,
               "suffix for double constant is a TAV extension");
  bool fixed = result & (PPNUM_FIXED_FRACT | PPNUM_FIXED_ACCUM);
  if (result & PPNUM_DECIMAL_FLOAT)
    {
      // Radix 2 was rejected above, so a non-decimal radix here is always hexadecimal.
      if (scan.radix != 10)
        {
          report_at (state, DL_ERROR, WC_NONE, location,
                     "invalid suffix \"%.*s\" with hexadecimal floating "
                     "constant",
                     length, cur->p);
          return PPNUM_BAD;
        }
      if (fixed)
        pedwarn_fixed_point (state, location);
      if (s.pedantic && !s.decimal_float_constants)
        report_at (state, DL_PEDWARN, WC_NONE, location,
                   "decimal float constants are a C23 feature");
      else if (s.compat_c23_warnings > 0)
        report_at (state, DL_WARNING, WC_C11_C23_COMPAT, location,
                   "decimal float constants are a C23 feature");
    }
  else if (fixed)
    pedwarn_fixed_point (state, location);
  return result | PPNUM_FLOAT;
}

void
warn_integer_suffix (preprocessor_state *state, uint32_t result, int length,
                     const unsigned char *suffix, location_id location)
{
  const preprocessor_settings &s = state->settings;
  // The width field equals PPNUM_LONGEST for "ll"-style suffixes and for user-defined suffixes on
  // integers.
  bool longest = (result & PPNUM_WIDTH_MASK) == PPNUM_LONGEST;
  if (traditional_suffix_warnings_on (state))
    {
      // With long long warnings on, a long long suffix gets the traditional complaint under the
      // long-long cause instead. Otherwise only 'u' or imaginary suffixes draw it, so a lone "l"
      // is never reported.
      if (longest && s.warn_long_long_constants)
        report_at (state, DL_WARNING, WC_LONG_LONG, location,
                   "traditional C rejects the \"%.*s\" suffix", length,
                   suffix);
      else if (result & (PPNUM_UNSIGNED_SUFFIX | PPNUM_IMAG))
        report_at (state, DL_WARNING, WC_TRADITIONAL, location,
                   "traditional C rejects the \"%.*s\" suffix", length,
                   suffix);
    }
  if (longest && s.warn_long_long_constants)
    report_at (state, s.c99_features ? DL_WARNING : DL_PEDWARN, WC_LONG_LONG,
               location,
               s.is_cxx ? "use of C++11 long long integer constant"
                        : "use of C99 long long integer constant");
  if ((result & PPNUM_SIZE_SUFFIX) && !s.size_t_suffixes)
    report_at (state, DL_WARNING, WC_SIZE_T_LITERALS, location,
               (result & PPNUM_UNSIGNED_SUFFIX)
                 ? "use of C++23 %<size_t%> integer constant"
                 : "use of C++23 %<make_signed_t<size_t>%> integer constant");
  if ((result & PPNUM_BIT_PRECISE) && s.compat_c23_warnings != 0)
    {
      static const char text[]
        = "ISO C does not support literal %<wb%> suffixes before C23";
      // The pedantic form wins when both pedantic mode and the compatibility warnings are on.
      bool pedantic_form = s.pedantic && !s.true_false_in_if;
      if (pedantic_form)
        report_at (state, DL_PEDWARN, WC_C11_C23_COMPAT, location, text);
      else if (s.compat_c23_warnings > 0)
        report_at (state, DL_WARNING, WC_C11_C23_COMPAT, location, text);
    }
}

/* Step 8: an integer literal.  */
uint32_t
classify_integer (preprocessor_state *state, number_cursor *cur,
                  const unsigned char **user_suffix, location_id location)
{
  // An empty suffix is valid and comes back from integer_suffix_flags as the shortest width.
  int length = (int) (cur->limit - cur->p);
  uint32_t result = integer_suffix_flags (state, cur->p, (size_t) length);
  if (result == PPNUM_BAD)
    {
      if (!state->settings.user_defined_literals)
        {
          report_at (state, DL_ERROR, WC_NONE, location,
                     "invalid suffix \"%.*s\" on integer constant", length,
                     cur->p);
          return PPNUM_BAD;
        }
      // An unknown suffix under user-defined literals is typed as the widest unsigned form.
      result = PPNUM_USER_SUFFIX | PPNUM_UNSIGNED_SUFFIX | PPNUM_LONGEST;
      if (user_suffix)
        *user_suffix = cur->p;
    }
  warn_integer_suffix (state, result, length, cur->p, location);
  return result | PPNUM_INT;
}

uint32_t
radix_bit (unsigned radix)
{
  // Any radix other than 16, 8 or 2 maps to decimal. radix_of below is the inverse.
  switch (radix)
    {
    case 16:
      return PPNUM_RADIX_16;
    case 8:
      return PPNUM_RADIX_8;
    case 2:
      return PPNUM_RADIX_2;
    default:
      return PPNUM_RADIX_10;
    }
}

/* Step 9: what every valid number gets.  */
uint32_t
finish_classification (preprocessor_state *state, uint32_t result,
                       unsigned radix, location_id location)
{
  const preprocessor_settings &s = state->settings;
  if ((result & PPNUM_IMAG) && s.pedantic)
    report_at (state, DL_PEDWARN, WC_NONE, location,
               "imaginary constants are a TAV extension");
  if (radix == 2)
    {
      if (s.pedantic && !s.binary_literals)
        report_at (state, DL_PEDWARN, WC_NONE, location,
                   s.is_cxx
                     ? "binary constants are a C++14 feature or TAV extension"
                     : "binary constants are a C23 feature or TAV extension");
      else if (s.compat_c23_warnings > 0)
        report_at (state, DL_WARNING, WC_C11_C23_COMPAT, location,
                   "binary constants are a C23 feature");
    }
  // Each valid number gets exactly one radix bit, which integer_token_value later reads back
  // through radix_of.
  return result | radix_bit (radix);
}

unsigned
radix_of (uint32_t kind)
{
  switch (kind & PPNUM_RADIX_MASK)
    {
    case PPNUM_RADIX_16:
      return 16;
    case PPNUM_RADIX_8:
      return 8;
    case PPNUM_RADIX_2:
      return 2;
    default:
      return 10;
    }
}

// 128-bit unsigned arithmetic, a GCC and Clang extension, so #if values up to 128 bits of
// precision can be built without overflow.
typedef unsigned __int128 wide;

wide
precision_mask (size_t precision)
{
  // A shift by 128 would be undefined, so full precision uses all ones instead. For example,
  // precision 8 gives 0xff.
  return precision >= 128 ? ~(wide) 0 : ((wide) 1 << precision) - 1;
}

} // namespace

bool
report_at (preprocessor_state *state, int level, int cause,
           location_id location, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  // The argument list is passed on by address. Whether a diagnostic was issued is that call's
  // result.
  bool result
    = cpp_diagnostic_with_line (state, level, cause, location, 0, format,
                                &args);
  va_end (args);
  return result;
}

uint32_t
float_suffix_flags (preprocessor_state *state, const unsigned char *s,
                    size_t n)
{
  const preprocessor_settings &settings = state->settings;
  // A two-letter suffix starting with 'd' is tried as a decimal float first. Only when its second
  // letter is none of f, d or l does it fall through to the generic rules.
  if (n == 2 && (s[0] == 'd' || s[0] == 'D'))
    {
      uint32_t decimal;
      if (decimal_float_suffix (s, &decimal))
        return decimal;
    }
  // A suffix ending in 'k' or 'r' is decided by the fixed-point rules alone, even when they reject
  // it.
  if (settings.numeric_literal_extensions && n > 0
      && ((s[n - 1] | 0x20) == 'k' || (s[n - 1] | 0x20) == 'r'))
    return fixed_point_suffix (s, n);

  float_letters c;
  if (!count_float_letters (s, n, &c))
    return 0;
  // At most one type letter and one imaginary letter are allowed. For example, "fi" gives
  // imaginary | shortest (with extensions on), "ff" is rejected, and "" gives the default size.
  int types = c.f + c.d + c.l + c.w + c.q + c.fn + c.fnx + c.bf16;
  if (types > 1 || c.i > 1 || !valid_float_n (c))
    return 0;
  if (c.i && !settings.numeric_literal_extensions)
    return 0;
  // In C++14 and later, "i", "if" and "il" alone belong to the standard library, though "fi" still
  // passes.
  if (c.i && cxx_after_11 (settings) && reserved_imaginary_suffix (s, n, true))
    return 0;
  if ((c.w || c.q) && !settings.numeric_literal_extensions)
    return 0;
  return (c.i ? PPNUM_IMAG : 0) | float_type_bits (c);
}

uint32_t
integer_suffix_flags (preprocessor_state *state, const unsigned char *s,
                      size_t n)
{
  const preprocessor_settings &settings = state->settings;
  // No suffix means a plain int.
  if (n == 0)
    return PPNUM_SHORTEST;
  int u = 0, l = 0, i = 0, z = 0, wb = 0;
  // The suffix is scanned from its last character back, so a 'b' can check that its partner 'w'
  // comes just before it.
  for (size_t k = n; k-- > 0;)
    switch (s[k])
      {
      case 'z':
      case 'Z':
        z++;
        break;
      case 'u':
      case 'U':
        u++;
        break;
      case 'i':
      case 'I':
      case 'j':
      case 'J':
        i++;
        break;
      case 'b':
      case 'B':
        // The 'w' must match the case of the 'b' ("wb" or "WB"), and it is consumed here. A 'w'
        // anywhere else hits the default case and is rejected.
        if (k == 0 || s[k - 1] != (s[k] == 'b' ? 'w' : 'W'))
          return 0;
        wb++;
        k--;
        break;
      case 'l':
      case 'L':
        l++;
        // The first 'l' found lies after index k, so s[k + 1] is in range. Requiring it to equal
        // s[k] accepts "ll"/"LL" and rejects "lL" and "lul". Tracing "ull": l=1 at index 2, l=2 at
        // index 1 with s[2]=='l', then 'u', giving unsigned | longest.
        if (l == 2 && s[k + 1] != s[k])
          return 0;
        break;
      default:
        return 0;
      }
  if (u > 1 || i > 1 || z > 1 || wb > 1 || l > 2)
    return 0;
  uint32_t unsigned_bit = u ? PPNUM_UNSIGNED_SUFFIX : 0;
  if (z)
    {
      // The size suffix is C++ only and combines with nothing but 'u', so "uz" passes and "zl"
      // fails.
      if (!settings.is_cxx || l || i || wb)
        return 0;
      return PPNUM_SIZE_SUFFIX | PPNUM_SHORTEST | unsigned_bit;
    }
  if (wb)
    {
      // The bit-precise suffix is C only and takes no 'l' or imaginary letter.
      if (settings.is_cxx || l || i)
        return 0;
      return PPNUM_BIT_PRECISE | PPNUM_SHORTEST | unsigned_bit;
    }
  if (i && !settings.numeric_literal_extensions)
    return 0;
  if (i && cxx_after_11 (settings) && reserved_imaginary_suffix (s, n, false))
    return 0;
  static const uint32_t widths[] = { PPNUM_SHORTEST, PPNUM_MIDDLE,
                                     PPNUM_LONGEST };
  // The 'l' count of 0, 1 or 2 indexes the width directly.
  return (i ? PPNUM_IMAG : 0) | unsigned_bit | widths[l];
}

uint32_t
classify_float_suffix (preprocessor_state *state, const unsigned char *text,
                       size_t length)
{
  // A public name for the same rules that number_token_kind applies to a suffix.
  return float_suffix_flags (state, text, length);
}

uint32_t
classify_integer_suffix (preprocessor_state *state,
                         const unsigned char *text, size_t length)
{
  return integer_suffix_flags (state, text, length);
}

uint32_t
number_token_kind (preprocessor_state *state, const preprocessing_token *token,
                   const unsigned char **user_suffix, location_id location)
{
  const unsigned char *text = token->value.literal.text;
  size_t length = token->value.literal.length;
  if (user_suffix)
    *user_suffix = nullptr;
  // A one-character number is taken as a single decimal digit, with no scan.
  if (length == 1)
    return PPNUM_INT | PPNUM_SHORTEST | PPNUM_RADIX_10;

  number_cursor cur = { text, text + length };
  number_scan scan = {};
  if (!read_radix (state, &cur, &scan, location)
      || !scan_digits (state, &cur, &scan, location))
    return PPNUM_BAD;
  // After an exponent, separators before the letter were checked there, and scan_exponent checked
  // its own digits.
  if (scan.last_separator && scan.state != AFTER_EXPONENT)
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 "digit separator outside digit sequence");
      return PPNUM_BAD;
    }

  // An integer-looking number may still carry a fixed-point suffix such as "1k". It is classified
  // as a float, and its leading-zero "octal" radix is reported as decimal.
  if (scan.state == NOT_FLOAT && scan.radix != 16)
    {
      uint32_t fixed = float_suffix_flags (state, cur.p,
                                           (size_t) (cur.limit - cur.p));
      if (fixed & (PPNUM_FIXED_FRACT | PPNUM_FIXED_ACCUM))
        {
          pedwarn_fixed_point (state, location);
          unsigned radix = scan.radix == 8 ? 10 : scan.radix;
          return finish_classification (state, fixed | PPNUM_FLOAT, radix,
                                        location);
        }
    }
  // A point or exponent makes a leading-zero number decimal, so "09.5" is valid while "09" is not.
  if (scan.state != NOT_FLOAT && scan.radix == 8)
    scan.radix = 10;
  // Only octal and binary can fail here. For example, "09" reports "9" in an octal constant, and
  // "0b102" reports "2" in a binary one.
  if (scan.max_digit >= scan.radix)
    {
      report_at (state, DL_ERROR, WC_NONE, location,
                 scan.radix == 2 ? "invalid digit \"%c\" in binary constant"
                                 : "invalid digit \"%c\" in octal constant",
                 '0' + scan.max_digit);
      return PPNUM_BAD;
    }
  uint32_t result
    = scan.state != NOT_FLOAT
        ? classify_float (state, &cur, scan, user_suffix, location)
        : classify_integer (state, &cur, user_suffix, location);
  if (result == PPNUM_BAD)
    return PPNUM_BAD;
  return finish_classification (state, result, scan.radix, location);
}

if_value
integer_token_value (preprocessor_state *state,
                     const preprocessing_token *token, uint32_t kind)
{
  const preprocessor_settings &s = state->settings;
  const unsigned char *p = token->value.literal.text;
  const unsigned char *limit = p + token->value.literal.length;
  size_t precision = s.if_precision;
  // The precision must lie in 1..128 for the mask and the top-bit shift below to be defined.
  if (precision < 1 || precision > 128)
    report_internal_assertion_failure ("libvesk/expr", __LINE__,
                                       "integer_token_value");
  wide mask = precision_mask (precision);
  unsigned radix = radix_of (kind);
  wide value = 0;
  bool overflow = false;

  // A one-character token is a lone digit, matching the shortcut in number_token_kind.
  if (limit - p == 1)
    value = (unsigned) (*p - '0');
  else
    {
      // Skips the prefix: the leading "0" of an octal, or the two characters of "0x"/"0b".
      p += radix == 8 ? 1 : radix == 16 || radix == 2 ? 2 : 0;
      for (; p < limit; p++)
        {
          unsigned char c = *p;
          if (is_separator (state, c))
            continue;
          // The first non-digit starts the suffix, so the value ends there.
          if (!(is_digit (c) || (radix == 16 && is_hex_digit (c))))
            break;
          unsigned digit = hex_digit_value (c);
          /* Whether value * radix + digit still fits in the precision.  */
          if (value > (mask - digit) / radix)
            overflow = true;
          // Masking keeps the value within the precision even after an overflow, so the digits
          // wrap.
          value = (value * radix + digit) & mask;
        }
    }

  // The value is split into its high and low 64 bits, with unsigned set when the suffix had a 'u'.
  if_value result = { (uint64_t) (value >> 64), (uint64_t) value,
                      (unsigned char) ((kind & PPNUM_UNSIGNED_SUFFIX) != 0),
                      0 };
  bool top_bit = (value >> (precision - 1)) & 1;
  if (overflow && !(kind & PPNUM_USER_SUFFIX))
    report_at (state, DL_PEDWARN, WC_NONE, token->location,
               "integer constant is too large for its type");
  else if (!overflow && !result.is_unsigned && top_bit
           && !(s.traditional_mode && state->directive_mode))
    {
      if (radix == 10)
        report_at (state, s.c99_features ? DL_PEDWARN : DL_WARNING, WC_NONE,
                   token->location,
                   "integer constant is so large that it is unsigned");
      result.is_unsigned = 1;
    }
  return result;
}

const unsigned char *
userdef_suffix_of (const preprocessing_token *token)
{
  const unsigned char *text = token->value.literal.text;
  const unsigned char *end = text + token->value.literal.length;
  const unsigned char *quote = text;
  // The first quote of either kind opens the literal. Its last occurrence closes it, and the
  // user-defined suffix starts right after that.
  while (quote < end && *quote != '\'' && *quote != '"')
    quote++;
  // No quote at all gives an empty suffix at the token's end.
  if (quote == end)
    return end;
  const unsigned char *last = end;
  while (last > quote && last[-1] != *quote)
    last--;
  return last;
}

int
userdef_string_kind (int kind)
{
  // The offset arithmetic requires the user-defined string kinds to run parallel to the plain
  // ones, in the same order. Kinds outside the range pass through unchanged.
  if (kind >= TOKEN_STRING && kind <= TOKEN_UTF8STRING)
    return kind - TOKEN_STRING + TOKEN_STRING_USERDEF;
  return kind;
}

int
userdef_string_base_kind (int kind)
{
  if (is_userdef_string_kind (kind))
    return kind - TOKEN_STRING_USERDEF + TOKEN_STRING;
  return kind;
}

int
userdef_char_kind (int kind)
{
  // Same parallel mapping for character kinds.
  if (kind >= TOKEN_CHAR && kind <= TOKEN_UTF8CHAR)
    return kind - TOKEN_CHAR + TOKEN_CHAR_USERDEF;
  return kind;
}

int
userdef_char_base_kind (int kind)
{
  if (is_userdef_char_kind (kind))
    return kind - TOKEN_CHAR_USERDEF + TOKEN_CHAR;
  return kind;
}

bool
is_userdef_string_kind (int kind)
{
  return kind >= TOKEN_STRING_USERDEF && kind <= TOKEN_UTF8STRING_USERDEF;
}

bool
is_userdef_char_kind (int kind)
{
  return kind >= TOKEN_CHAR_USERDEF && kind <= TOKEN_UTF8CHAR_USERDEF;
}
