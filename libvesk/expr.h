/* The #if expression evaluator: operands from the expanded token stream,
   an operator-precedence parser over an explicit stack, and two's
   complement arithmetic in the precision of the target's intmax_t.  */
#ifndef TAV_LIBVESK_EXPR_H
#define TAV_LIBVESK_EXPR_H

#include "libvesk/numbers.h"

struct preprocessor_state;

/* The evaluator's own operator codes, after the token kinds it uses.  */
enum : uint8_t
{
  IFOP_UNARY_PLUS = 27,
  IFOP_UNARY_MINUS = 28
};

struct if_stack_entry
{
  const preprocessing_token *token;
  if_value value;
  location_id location;
  uint8_t op;
};

bool evaluate_if_expression (preprocessor_state *state, bool is_if);
if_stack_entry *grow_operator_stack (preprocessor_state *state);
if_value if_value_sign_extend (if_value value, size_t precision);

/* The arithmetic on its own, for the host and the tests: OP is a token
   kind or one of the codes above; unary operators ignore RIGHT.  */
if_value if_value_operate (preprocessor_state *state, int op, if_value left,
                           if_value right);

/* From the expansion stage (macro-expansion.cc) and the assertions
   (pragmas.cc): the evaluator reads its operands as expanded tokens, gives
   back what it looked ahead at, and tests #pred(answer).  */
const preprocessing_token *next_expanded_token_at (preprocessor_state *state,
                                                   location_id *location);
void _cpp_backup_tokens (preprocessor_state *state, unsigned count);
bool test_assertion_in_if (preprocessor_state *state, int *value);

#endif
