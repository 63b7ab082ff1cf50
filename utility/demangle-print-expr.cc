/* The demangler's expression printing: operators of every arity, casts,
   calls, new-expressions, folds, designated initializers, literals,
   initializer lists, decltype and pack expansions, as they occur in
   template arguments, dimensions and requires-clauses.  */
#include "utility/demangle-internal.h"

#include <cstring>

typedef demangle_print_state print_state;
typedef demangle_node node;

namespace {

// Gives the operator's code, or an empty code for a null or non-operator node. The checks below on
// code[0], code[1] or a full code then just fail for non-operators, with no kind test at each call
// site.
const char *
operator_code (const node *op)
{
  return op && op->kind == kind_operator ? op->u.op->code : "";
}

bool
code_is (const node *op, const char *code)
{
  return strcmp (operator_code (op), code) == 0;
}

// Matches any code whose first two characters are "di", "dx" or "dX". Only those two characters
// are compared.
bool
designator_p (const node *op)
{
  const char *code = operator_code (op);
  return code[0] == 'd' && (code[1] == 'i' || code[1] == 'x' || code[1] == 'X');
}

/* The operator's first operand and the rest of a binary or ternary
   expression; false when the node does not have that shape.  */
bool
split_operands (const node *n, node **first, node **rest)
{
  // The operands hang off the right child. A binary node's rest is its second operand. A ternary
  // node's rest is the ternary_rest node, which holds the second and third operands.
  node *operands = n->u.pair.right;
  if (n->kind == kind_binary)
    {
      if (!operands || operands->kind != kind_binary_operands)
        return false;
      *first = dm_left (operands);
      *rest = dm_right (operands);
      return true;
    }
  if (n->kind == kind_ternary)
    {
      if (!operands || operands->kind != kind_ternary_first
          || !dm_right (operands)
          || dm_right (operands)->kind != kind_ternary_rest)
        return false;
      *first = dm_left (operands);
      *rest = dm_right (operands);
      return true;
    }
  return false;
}

// Handles operators whose code starts with 'f'; returns false for any other code so the caller can
// try another printer. The code's second letter picks the form. 'l' prints "(... op p)" and 'r'
// prints "(p op ...)". 'L' and 'R' both print "(p op ... op init)", with the init taken from a
// ternary node's third operand.
bool
emit_fold (print_state *ps, unsigned int options, node *n)
{
  node *op = dm_left (n);
  const char *code = operator_code (op);
  if (code[0] != 'f')
    return false;
  node *fold_op;
  node *rest;
  if (!split_operands (n, &fold_op, &rest))
    return false;
  node *pattern = rest;
  node *init = nullptr;
  if (n->kind == kind_ternary)
    {
      pattern = dm_left (rest);
      init = dm_right (rest);
    }
  // The pack index is set to -1 for the fold and restored afterwards. The index of an enclosing
  // expansion is then not in effect while the fold prints.
  int saved = ps->pack_index;
  ps->pack_index = -1;
  switch (code[1])
    {
    case 'l':
      demangle_emit_text (ps, "(...", 4);
      demangle_emit_operator (ps, options, fold_op);
      demangle_emit_subexpression (ps, options, pattern);
      demangle_emit_char (ps, ')');
      break;
    case 'r':
      demangle_emit_char (ps, '(');
      demangle_emit_subexpression (ps, options, pattern);
      demangle_emit_operator (ps, options, fold_op);
      demangle_emit_text (ps, "...)", 4);
      break;
    case 'L':
    case 'R':
      demangle_emit_char (ps, '(');
      demangle_emit_subexpression (ps, options, pattern);
      demangle_emit_operator (ps, options, fold_op);
      demangle_emit_text (ps, "...", 3);
      demangle_emit_operator (ps, options, fold_op);
      demangle_emit_subexpression (ps, options, init);
      demangle_emit_char (ps, ')');
      break;
    // An unknown second letter prints nothing but still returns true, so the caller does not print
    // the node another way.
    default:
      break;
    }
  ps->pack_index = saved;
  return true;
}

// Prints ".name" for "di", "[index]" for "dx" and "[lo ... hi]" for "dX". In the "dX" form the
// upper bound is the left of rest, and the initializer moves to the right of rest.
bool
emit_designated_init (print_state *ps, unsigned int options, node *n)
{
  node *op = dm_left (n);
  node *designator;
  node *rest;
  if (!designator_p (op) || !split_operands (n, &designator, &rest))
    return false;
  const char *code = operator_code (op);
  if (code[1] == 'i')
    {
      demangle_emit_char (ps, '.');
      demangle_emit_guarded (ps, options, designator);
    }
  else
    {
      demangle_emit_char (ps, '[');
      demangle_emit_guarded (ps, options, designator);
      if (code[1] == 'X')
        {
          demangle_emit_text (ps, " ... ", 5);
          demangle_emit_guarded (ps, options, rest ? dm_left (rest) : nullptr);
          rest = rest ? dm_right (rest) : nullptr;
        }
      demangle_emit_char (ps, ']');
    }
  // A nested designator is printed straight after this one, with no '=' between them. For example
  // ".a" followed by a nested ".b=1" gives ".a.b=1".
  if (rest && (rest->kind == kind_binary || rest->kind == kind_ternary)
      && designator_p (dm_left (rest)))
    demangle_emit_guarded (ps, options, rest);
  else
    {
      demangle_emit_char (ps, '=');
      demangle_emit_subexpression (ps, options, rest);
    }
  return true;
}

/* Number of arguments of a sizeof... over a template argument list, with
   pack expansions counted by the size of their packs.  */
int
count_arguments (print_state *ps, node *list)
{
  int count = 0;
  // The walk stops at the first node that is not a list cell or has an empty element. For example,
  // (int, T...) with T a pack of 3 counts 1 + 3 = 4.
  for (; list && list->kind == kind_template_arg_list && dm_left (list);
       list = dm_right (list))
    {
      node *element = dm_left (list);
      if (element->kind == kind_pack_expansion)
        count += demangle_pack_size (demangle_find_pack (ps, dm_left (element)));
      else
        count++;
    }
  return count;
}

void
emit_unary (print_state *ps, unsigned int options, node *n)
{
  node *op = dm_left (n);
  node *operand = dm_right (n);
  // A cast operator prints as "(type)operand".
  if (op->kind == kind_cast)
    {
      demangle_emit_char (ps, '(');
      demangle_emit_guarded (ps, options, dm_left (op));
      demangle_emit_char (ps, ')');
      demangle_emit_subexpression (ps, options, operand);
      return;
    }
  if (op->kind != kind_operator)
    {
      demangle_emit_operator (ps, options, op);
      demangle_emit_subexpression (ps, options, operand);
      return;
    }
  // The address of a qualified name that carries a function type drops that type, so "&A::f" is
  // printed without the signature.
  if (code_is (op, "ad") && operand->kind == kind_typed_name
      && dm_left (operand) && dm_left (operand)->kind == kind_qualified_name
      && dm_right (operand)
      && dm_right (operand)->kind == kind_function_type)
    operand = dm_left (operand);
  // A binary_operands operand gives the postfix form: its left part prints before the operator,
  // and its right part is not printed.
  if (operand->kind == kind_binary_operands)
    {
      demangle_emit_subexpression (ps, options, dm_left (operand));
      demangle_emit_operator (ps, options, op);
      return;
    }
  // "sZ" prints the size of the referenced pack as a number, or 0 when no pack is found.
  if (code_is (op, "sZ"))
    {
      node *pack = demangle_find_pack (ps, operand);
      demangle_emit_number (ps, pack ? demangle_pack_size (pack) : 0);
      return;
    }
  if (code_is (op, "sP"))
    {
      demangle_emit_number (ps, count_arguments (ps, operand));
      return;
    }
  demangle_emit_operator (ps, options, op);
  if (code_is (op, "gs"))
    demangle_emit_guarded (ps, options, operand);
  else if (code_is (op, "st") || code_is (op, "nx"))
    {
      demangle_emit_char (ps, '(');
      demangle_emit_guarded (ps, options, operand);
      demangle_emit_char (ps, ')');
    }
  else
    demangle_emit_subexpression (ps, options, operand);
}

void
emit_binary (print_state *ps, unsigned int options, node *n)
{
  node *op = dm_left (n);
  node *operands = dm_right (n);
  // Anything other than a binary_operands pair cannot be printed, so the whole demangling is
  // marked failed.
  if (!operands || operands->kind != kind_binary_operands)
    {
      ps->failed = 1;
      return;
    }
  node *first = dm_left (operands);
  node *second = dm_right (operands);
  const char *code = operator_code (op);
  // Matches "sc", "dc", "cc" and "rc". These print as "op<type>(expr)", with the first operand as
  // the type.
  if ((code[0] == 's' || code[0] == 'd' || code[0] == 'c' || code[0] == 'r')
      && code[1] == 'c')
    {
      demangle_emit_operator (ps, options, op);
      demangle_emit_char (ps, '<');
      demangle_emit_guarded (ps, options, first);
      demangle_emit_text (ps, ">(", 2);
      demangle_emit_guarded (ps, options, second);
      demangle_emit_char (ps, ')');
      return;
    }
  // A fold or designated initializer is printed whole by its helper. It is checked after the
  // casts, so a cast code never reaches those helpers.
  if (emit_fold (ps, options, n) || emit_designated_init (ps, options, n))
    return;
  // An operator named exactly ">" is parenthesized, so in a template argument its '>' is not read
  // as closing the argument list.
  bool paren = op->kind == kind_operator && op->u.op->length == 1
               && op->u.op->name[0] == '>';
  if (paren)
    demangle_emit_char (ps, '(');
  bool call = code_is (op, "cl");
  // For a call whose callee is a typed name, only the name is printed. The printer fails if the
  // typed name does not carry a function type. The "cl" text itself is never written; the argument
  // list supplies the parentheses through demangle_emit_subexpression.
  if (call && first->kind == kind_typed_name)
    {
      if (!dm_right (first) || dm_right (first)->kind != kind_function_type)
        ps->failed = 1;
      demangle_emit_subexpression (ps, options, dm_left (first));
    }
  else
    demangle_emit_subexpression (ps, options, first);
  if (code_is (op, "ix"))
    {
      demangle_emit_char (ps, '[');
      demangle_emit_guarded (ps, options, second);
      demangle_emit_char (ps, ']');
    }
  else
    {
      if (!call)
        demangle_emit_operator (ps, options, op);
      demangle_emit_subexpression (ps, options, second);
    }
  if (paren)
    demangle_emit_char (ps, ')');
}

void
emit_ternary (print_state *ps, unsigned int options, node *n)
{
  node *first;
  node *rest;
  if (!split_operands (n, &first, &rest))
    {
      ps->failed = 1;
      return;
    }
  if (emit_fold (ps, options, n) || emit_designated_init (ps, options, n))
    return;
  node *op = dm_left (n);
  node *second = dm_left (rest);
  node *third = dm_right (rest);
  // "qu" is the conditional, printed as "a ? b : c" when the operator's name supplies the "?".
  if (code_is (op, "qu"))
    {
      demangle_emit_subexpression (ps, options, first);
      demangle_emit_operator (ps, options, op);
      demangle_emit_subexpression (ps, options, second);
      demangle_emit_text (ps, " : ", 3);
      demangle_emit_subexpression (ps, options, third);
      return;
    }
  // Any other ternary operator is printed as a new-expression. The placement part, first, appears
  // only when its left is non-null. Then come the type (second) and the optional initializer
  // (third).
  demangle_emit_text (ps, "new ", 4);
  if (first && dm_left (first))
    {
      demangle_emit_subexpression (ps, options, first);
      demangle_emit_char (ps, ' ');
    }
  demangle_emit_guarded (ps, options, second);
  if (third)
    demangle_emit_subexpression (ps, options, third);
}

void
emit_literal (print_state *ps, unsigned int options, node *n)
{
  node *type = dm_left (n);
  node *value = dm_right (n);
  bool negative = n->kind == kind_negative_literal;
  // Only builtin types carry a print class. Any other literal type uses print_default, which
  // always takes the "(type)value" form at the end.
  int print_class = type->kind == kind_builtin_type
                        ? type->u.builtin->print_class
                        : print_default;
  // The table is indexed by print_class directly, so the integer print classes' values must fall
  // within its seven entries.
  static const char *const suffixes[] = { "", "", "u", "l", "ul", "ll", "ull" };
  if (print_class >= print_int && print_class <= print_unsigned_long_long
      && value->kind == kind_name)
    {
      if (negative)
        demangle_emit_char (ps, '-');
      demangle_emit_guarded (ps, options, value);
      demangle_emit_string (ps, suffixes[print_class]);
      return;
    }
  // A bool literal of a single '0' or '1' prints as false or true. Anything else, including a
  // negative bool, falls through to "(bool)value".
  if (print_class == print_bool && !negative && value->kind == kind_name
      && value->u.name.length == 1)
    {
      char digit = value->u.name.text[0];
      if (digit == '0' || digit == '1')
        {
          demangle_emit_string (ps, digit == '0' ? "false" : "true");
          return;
        }
    }
  demangle_emit_char (ps, '(');
  demangle_emit_guarded (ps, options, type);
  demangle_emit_char (ps, ')');
  if (negative)
    demangle_emit_char (ps, '-');
  // Floating values print in brackets, as "(double)[...]".
  if (print_class == print_float)
    demangle_emit_char (ps, '[');
  demangle_emit_guarded (ps, options, value);
  if (print_class == print_float)
    demangle_emit_char (ps, ']');
}

void
emit_pack_expansion (print_state *ps, unsigned int options, node *n)
{
  node *pattern = dm_left (n);
  // Inside lambda template parameters, expansion never happens: the pattern is printed once
  // followed by "...".
  node *pack = ps->lambda_template_parms ? nullptr
                                         : demangle_find_pack (ps, pattern);
  if (!pack)
    {
      demangle_emit_subexpression (ps, options, pattern);
      demangle_emit_text (ps, "...", 3);
      return;
    }
  // Each element prints the pattern with pack_index set to its position. A pack of 3 gives "p0,
  // p1, p2", and an empty pack prints nothing at all.
  int size = demangle_pack_size (pack);
  for (int i = 0; i < size; i++)
    {
      ps->pack_index = i;
      if (i > 0)
        demangle_emit_text (ps, ", ", 2);
      demangle_emit_guarded (ps, options, pattern);
    }
}

} // namespace

void
demangle_emit_operator (print_state *ps, unsigned int options, node *n)
{
  // An operator node prints its name text. Any other node, such as a vendor operator or a cast's
  // type, is printed as an ordinary node.
  if (n && n->kind == kind_operator)
    demangle_emit_text (ps, n->u.op->name, (size_t) n->u.op->length);
  else
    demangle_emit_guarded (ps, options, n);
}

void
demangle_emit_subexpression (print_state *ps, unsigned int options, node *n)
{
  if (!n)
    {
      ps->failed = 1;
      return;
    }
  // Names, qualified names, function parameters and initializer lists print bare. Everything else
  // is parenthesized, so a binary a+b inside another expression prints as "(a+b)".
  bool simple = n->kind == kind_name || n->kind == kind_qualified_name
                || n->kind == kind_function_param || n->kind == kind_init_list;
  if (!simple)
    demangle_emit_char (ps, '(');
  demangle_emit_guarded (ps, options, n);
  if (!simple)
    demangle_emit_char (ps, ')');
}

bool
demangle_emit_expression_kind (print_state *ps, unsigned int options, node *n)
{
  // Returns false for kinds it does not handle, so the caller can go on to other printers.
  switch (n->kind)
    {
    case kind_nullary:
      demangle_emit_operator (ps, options, dm_left (n));
      return true;
    case kind_vendor_expression:
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_char (ps, '(');
      demangle_emit_guarded (ps, options, dm_right (n));
      demangle_emit_char (ps, ')');
      return true;
    case kind_decltype:
      demangle_emit_string (ps, "decltype (");
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_char (ps, ')');
      return true;
    // The type before the braces is optional, giving either "T{...}" or "{...}".
    case kind_init_list:
      if (dm_left (n))
        demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_char (ps, '{');
      demangle_emit_guarded (ps, options, dm_right (n));
      demangle_emit_char (ps, '}');
      return true;
    case kind_unary:
      emit_unary (ps, options, n);
      return true;
    case kind_binary:
      emit_binary (ps, options, n);
      return true;
    case kind_ternary:
      emit_ternary (ps, options, n);
      return true;
    case kind_literal:
    case kind_negative_literal:
      emit_literal (ps, options, n);
      return true;
    case kind_pack_expansion:
      emit_pack_expansion (ps, options, n);
      return true;
    default:
      return false;
    }
}
