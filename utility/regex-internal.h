/* What the regular-expression compiler and matcher share and nobody else
   sees: the opcodes of the byte code, its 16-bit number fields and the
   word-character table.  */
#ifndef TAV_UTILITY_REGEX_INTERNAL_H
#define TAV_UTILITY_REGEX_INTERNAL_H

#include <cstdint>

enum pattern_opcode : unsigned char
{
  op_no_op,
  op_succeed,
  op_exact,
  op_any,
  op_set,
  op_not_set,
  op_group_start,
  op_group_end,
  op_backref,
  op_line_start,
  op_line_end,
  op_text_start,
  op_text_end,
  op_jump,
  op_alternative_end,
  op_on_failure_jump,
  op_on_failure_keep_position_jump,
  op_pop_failure_jump,
  op_maybe_pop_jump,
  op_dummy_failure_jump,
  op_push_dummy_failure,
  op_repeat_at_least,
  op_repeat_jump,
  op_set_count,
  op_word_char,
  op_not_word_char,
  op_word_start,
  op_word_end,
  op_word_boundary,
  op_not_word_boundary,
  op_last = op_not_word_boundary
};

/* Groups numbered above this exist for counting only.  */
constexpr unsigned PATTERN_MAX_GROUP_CODE = 255;

/* The failure stacks of the matcher and of the fastmap walk start with room
   for 5 items and double while their room is at most 76000.  */
constexpr int PATTERN_STACK_START = 5;
constexpr int PATTERN_STACK_LIMIT = 76000;
constexpr int PATTERN_STACK_MAX = 5 << 14;

inline int
pattern_number (const unsigned char *at)
{
  return (int) (int16_t) (uint16_t) (at[0] | (at[1] << 8));
}

inline void
pattern_store_number (unsigned char *at, int value)
{
  at[0] = (unsigned char) (value & 0xff);
  at[1] = (unsigned char) ((value >> 8) & 0xff);
}

/* Instructions that test the position and consume nothing.  */
inline bool
pattern_position_test_p (unsigned char op)
{
  switch (op)
    {
    case op_no_op:
    case op_line_start:
    case op_line_end:
    case op_text_start:
    case op_text_end:
    case op_word_start:
    case op_word_end:
    case op_word_boundary:
    case op_not_word_boundary:
      return true;
    default:
      return false;
    }
}

/* Word characters of the locale current at the first compilation.  */
const unsigned char *pattern_word_table ();

/* Where the matcher's loop-head table comes from: calloc, unless a test
   puts an allocator in that refuses.  */
extern void *(*pattern_head_table_alloc) (size_t count, size_t size);

#endif
