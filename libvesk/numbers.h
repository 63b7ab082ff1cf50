/* Preprocessing numbers: what a NUMBER token denotes (integer or floating,
   radix, suffix), the value of an integer literal in the precision of #if
   arithmetic, and the user-defined suffix services of string and character
   literals.  */
#ifndef TAV_LIBVESK_NUMBERS_H
#define TAV_LIBVESK_NUMBERS_H

#include "libvesk/token.h"

#include <cstddef>
#include <cstdint>

struct preprocessor_state;

enum : uint32_t
{
  PPNUM_BAD = 0,
  PPNUM_INT = 0x1,
  PPNUM_FLOAT = 0x2,
  PPNUM_CATEGORY_MASK = 0xf,
  PPNUM_SHORTEST = 0x10,
  PPNUM_MIDDLE = 0x20,
  PPNUM_LONGEST = 0x40,
  PPNUM_WIDTH_MASK = 0xf0,
  PPNUM_RADIX_10 = 0x100,
  PPNUM_RADIX_16 = 0x200,
  PPNUM_RADIX_8 = 0x400,
  PPNUM_RADIX_2 = 0x800,
  PPNUM_RADIX_MASK = 0xf00,
  PPNUM_UNSIGNED_SUFFIX = 0x1000,
  PPNUM_IMAG = 0x2000,
  PPNUM_DECIMAL_FLOAT = 0x4000,
  PPNUM_DEFAULT_SIZE = 0x8000,
  PPNUM_SUFFIX_W = 0x10000,
  PPNUM_SUFFIX_Q = 0x20000,
  PPNUM_FIXED_FRACT = 0x100000,
  PPNUM_FIXED_ACCUM = 0x200000,
  PPNUM_FLOAT_N = 0x400000,
  PPNUM_FLOAT_NX = 0x800000,
  PPNUM_USER_SUFFIX = 0x1000000,
  PPNUM_SIZE_SUFFIX = 0x2000000,
  PPNUM_BF16 = 0x4000000,
  PPNUM_BIT_PRECISE = 0x8000000,
  PPNUM_FLOAT_N_SHIFT = 24
};

/* A value of #if arithmetic: a 128-bit two's-complement pattern of which
   only the low `if_precision` bits are ever set.  */
struct if_value
{
  uint64_t high;
  uint64_t low;
  unsigned char is_unsigned;
  unsigned char overflow;
};

uint32_t number_token_kind (preprocessor_state *state,
                            const preprocessing_token *token,
                            const unsigned char **user_suffix,
                            location_id location);
if_value integer_token_value (preprocessor_state *state,
                              const preprocessing_token *token,
                              uint32_t kind);
uint32_t float_suffix_flags (preprocessor_state *state,
                             const unsigned char *text, size_t length);
uint32_t integer_suffix_flags (preprocessor_state *state,
                               const unsigned char *text, size_t length);
uint32_t classify_float_suffix (preprocessor_state *state,
                                const unsigned char *text, size_t length);
uint32_t classify_integer_suffix (preprocessor_state *state,
                                  const unsigned char *text, size_t length);

const unsigned char *userdef_suffix_of (const preprocessing_token *token);
int userdef_string_kind (int kind);
int userdef_string_base_kind (int kind);
int userdef_char_kind (int kind);
int userdef_char_base_kind (int kind);
bool is_userdef_string_kind (int kind);
bool is_userdef_char_kind (int kind);

/* A report of LEVEL governed by CAUSE at LOCATION.  The format may hold
   the host formatter's quoting directives, so it is not checked as
   printf's.  */
bool report_at (preprocessor_state *state, int level, int cause,
                location_id location, const char *format, ...);

/* Whether the innermost expansion is of a built-in macro or of one defined
   in a system header (macro-expansion.cc): the traditional-C suffix
   warnings stay silent for numbers spelled there.  */
bool in_system_or_builtin_macro (preprocessor_state *state);

#endif
