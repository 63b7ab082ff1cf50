/* The demangler's node builders, its two row tables, the small readers of
   numbers, call offsets and qualifiers, and the counting pass that sizes
   the printer's arrays.  Every node comes from the caller's fixed array,
   so running out of room is an ordinary failed parse.  */
#include "utility/demangle-internal.h"

// Each string is stored with its length, taken at compile time as sizeof minus the terminating
// NUL, so an empty string gets length 0 and readers never need strlen; the second string is the
// row's java text and the third its print class.
#define ROW(name, java, cls) { name, sizeof (name) - 1, java, sizeof (java) - 1, cls }

// demangle_parse_type indexes the first 26 rows by the builtin code letter minus 'a', so the order
// must follow the alphabet: 'a' is row 0 (signed char), 'i' row 8 (int), 'v' row 21 (void), 'z'
// row 25 ("..."). The empty rows sit at 'k', 'p', 'q', 'r' and 'u', which builtin_code_p never
// accepts. Rows after 'z' are reached only through named row constants from the 'D' codes.
const demangle_builtin_row demangle_builtin_rows[demangle_builtin_count] = {
  ROW ("signed char", "signed char", print_default),
  ROW ("bool", "boolean", print_bool),
  ROW ("char", "byte", print_default),
  ROW ("double", "double", print_float),
  ROW ("long double", "long double", print_float),
  ROW ("float", "float", print_float),
  ROW ("__float128", "__float128", print_float),
  ROW ("unsigned char", "unsigned char", print_default),
  ROW ("int", "int", print_int),
  ROW ("unsigned int", "unsigned", print_unsigned),
  ROW ("", "", print_default),
  ROW ("long", "long", print_long),
  ROW ("unsigned long", "unsigned long", print_unsigned_long),
  ROW ("__int128", "__int128", print_default),
  ROW ("unsigned __int128", "unsigned __int128", print_default),
  ROW ("", "", print_default),
  ROW ("", "", print_default),
  ROW ("", "", print_default),
  ROW ("short", "short", print_default),
  ROW ("unsigned short", "unsigned short", print_default),
  ROW ("", "", print_default),
  ROW ("void", "void", print_void),
  ROW ("wchar_t", "char", print_default),
  ROW ("long long", "long", print_long_long),
  ROW ("unsigned long long", "unsigned long long", print_unsigned_long_long),
  ROW ("...", "...", print_default),
  ROW ("decimal32", "decimal32", print_default),
  ROW ("decimal64", "decimal64", print_default),
  ROW ("decimal128", "decimal128", print_default),
  ROW ("half", "half", print_float),
  ROW ("char8_t", "char8_t", print_default),
  ROW ("char16_t", "char16_t", print_default),
  ROW ("char32_t", "char32_t", print_default),
  ROW ("decltype(nullptr)", "decltype(nullptr)", print_default),
  ROW ("_Float", "_Float", print_float),
  ROW ("std::bfloat16_t", "std::bfloat16_t", print_float),
};

#undef ROW
// Each row holds the two-letter code, the printed name with its length, and the operand count that
// parse_operator_expression dispatches on. parse_operator bisects only the first
// demangle_operator_count rows, so the final empty row is never compared. Byte order puts upper
// case before lower case ("aN" before "aa"), and a row inserted out of order makes the bisection
// miss it.
#define OP(code, name, arity) { code, name, sizeof (name) - 1, arity }

/* Sorted by code in byte order, for bisection.  */
const demangle_operator_row demangle_operator_rows[demangle_operator_count + 1] = {
  OP ("aN", "&=", 2), OP ("aS", "=", 2), OP ("aa", "&&", 2),
  OP ("ad", "&", 1), OP ("an", "&", 2), OP ("at", "alignof ", 1),
  OP ("aw", "co_await ", 1), OP ("az", "alignof ", 1),
  OP ("cc", "const_cast", 2), OP ("cl", "()", 2), OP ("cm", ",", 2),
  OP ("co", "~", 1),
  OP ("dV", "/=", 2), OP ("dX", "[...]=", 3), OP ("da", "delete[] ", 1),
  OP ("dc", "dynamic_cast", 2), OP ("de", "*", 1), OP ("di", "=", 2),
  OP ("dl", "delete ", 1), OP ("ds", ".*", 2), OP ("dt", ".", 2),
  OP ("dv", "/", 2), OP ("dx", "]=", 2),
  OP ("eO", "^=", 2), OP ("eo", "^", 2), OP ("eq", "==", 2),
  OP ("fL", "...", 3), OP ("fR", "...", 3), OP ("fl", "...", 2),
  OP ("fr", "...", 2),
  OP ("ge", ">=", 2), OP ("gs", "::", 1), OP ("gt", ">", 2),
  OP ("ix", "[]", 2),
  OP ("lS", "<<=", 2), OP ("le", "<=", 2), OP ("li", "operator\"\" ", 1),
  OP ("ls", "<<", 2), OP ("lt", "<", 2),
  OP ("mI", "-=", 2), OP ("mL", "*=", 2), OP ("mi", "-", 2),
  OP ("ml", "*", 2), OP ("mm", "--", 1),
  OP ("na", "new[]", 3), OP ("ne", "!=", 2), OP ("ng", "-", 1),
  OP ("nt", "!", 1), OP ("nw", "new", 3), OP ("nx", "noexcept", 1),
  OP ("oR", "|=", 2), OP ("oo", "||", 2), OP ("or", "|", 2),
  OP ("pL", "+=", 2), OP ("pl", "+", 2), OP ("pm", "->*", 2),
  OP ("pp", "++", 1), OP ("ps", "+", 1), OP ("pt", "->", 2),
  OP ("qu", "?", 3),
  OP ("rM", "%=", 2), OP ("rS", ">>=", 2), OP ("rc", "reinterpret_cast", 2),
  OP ("rm", "%", 2), OP ("rs", ">>", 2),
  OP ("sP", "sizeof...", 1), OP ("sZ", "sizeof...", 1),
  OP ("sc", "static_cast", 2), OP ("ss", "<=>", 2), OP ("st", "sizeof ", 1),
  OP ("sz", "sizeof ", 1),
  OP ("tr", "throw", 0), OP ("tw", "throw ", 1),
  { "", nullptr, 0, 0 },
};

#undef OP

/* Which operands demangle_new_node demands of each pair-layout kind.  */
enum builder_rule : unsigned char
{
  // need_both, need_left and need_right name which of the pair's operands must be non-null.
  // need_none accepts any operands, and refused rejects every call.
  need_both,
  need_left,
  need_right,
  need_none,
  // Used by kinds whose nodes fill another union member; the builders below and in the parser set
  // these up directly on a node from demangle_take_node.
  refused
};

// Indexed by node kind, so there must be exactly one entry per kind, in the kind enumeration's
// order. A misplaced entry would make demangle_new_node check the wrong operands or refuse a kind
// it should build.
static const builder_rule builder_rules[demangle_kind_count] = {
  refused,    /* name */
  need_both,  /* qualified_name */
  need_both,  /* local_name */
  need_both,  /* typed_name */
  need_both,  /* template */
  refused,    /* template_param */
  refused,    /* function_param */
  refused,    /* ctor */
  refused,    /* dtor */
  need_left,  /* vtable */
  need_left,  /* vtt */
  need_both,  /* construction_vtable */
  need_left,  /* typeinfo */
  need_left,  /* typeinfo_name */
  need_left,  /* typeinfo_fn */
  need_left,  /* thunk */
  need_left,  /* virtual_thunk */
  need_left,  /* covariant_thunk */
  need_left,  /* java_class */
  need_left,  /* guard_variable */
  need_left,  /* tls_init */
  need_left,  /* tls_wrapper */
  need_left,  /* reference_temporary */
  need_left,  /* hidden_alias */
  refused,    /* std_abbreviation */
  need_none,  /* restrict */
  need_none,  /* volatile */
  need_none,  /* const */
  need_none,  /* restrict_this */
  need_none,  /* volatile_this */
  need_none,  /* const_this */
  need_none,  /* lvalue_ref_this */
  need_none,  /* rvalue_ref_this */
  need_none,  /* explicit_object */
  need_both,  /* vendor_qualifier */
  need_left,  /* pointer */
  need_left,  /* lvalue_reference */
  need_left,  /* rvalue_reference */
  need_left,  /* complex */
  need_left,  /* imaginary */
  refused,    /* builtin_type */
  need_left,  /* vendor_type */
  need_none,  /* function_type */
  need_right, /* array_type */
  need_both,  /* member_pointer */
  need_both,  /* unused */
  need_both,  /* vector_type */
  need_none,  /* parameter_list */
  need_none,  /* template_arg_list */
  need_left,  /* template_param_object */
  need_right, /* init_list */
  need_none,  /* operator */
  need_none,  /* vendor_operator */
  need_left,  /* cast */
  need_left,  /* conversion */
  need_left,  /* nullary */
  need_both,  /* unary */
  need_both,  /* binary */
  need_both,  /* binary_operands */
  need_both,  /* ternary */
  need_both,  /* ternary_first */
  need_left,  /* ternary_rest */
  need_both,  /* literal */
  need_both,  /* negative_literal */
  need_both,  /* vendor_expression */
  need_left,  /* java_resource */
  need_both,  /* compound_name */
  refused,    /* character */
  refused,    /* number */
  need_left,  /* decltype */
  need_left,  /* global_ctors */
  need_left,  /* global_dtors */
  refused,    /* lambda */
  refused,    /* default_arg */
  refused,    /* unnamed_type */
  need_left,  /* transaction_clone */
  need_left,  /* non_transaction_clone */
  need_left,  /* pack_expansion */
  need_both,  /* abi_tag */
  need_none,  /* transaction_safe */
  need_both,  /* clone */
  need_left,  /* friend */
  need_none,  /* noexcept */
  need_none,  /* throw_spec */
  need_left,  /* structured_binding */
  need_right, /* module_name */
  need_right, /* module_partition */
  need_both,  /* module_entity */
  need_left,  /* module_init */
  need_left,  /* template_head */
  need_none,  /* type_param_decl */
  need_left,  /* nontype_param_decl */
  need_left,  /* template_param_decl */
  need_left,  /* pack_param_decl */
  need_both,  /* constraint */
  need_left,  /* extended_builtin */
};

// The nodes and substitutions arrays are not set here, so the caller must supply them with room
// for the capacities derived from the input length. For example, a 20-byte input allows 40 nodes
// and 20 substitutions.
void
demangle_state_init (const char *input, unsigned int options, size_t length,
                     demangle_parse_state *state)
{
  state->input_start = input;
  state->input_end = input + length;
  state->options = options;
  state->cursor = input;
  state->node_count = 0;
  state->node_capacity = (int32_t) (2 * length);
  state->substitution_count = 0;
  state->substitution_capacity = (int32_t) length;
  state->last_name = nullptr;
  state->in_expression = 0;
  state->in_conversion = 0;
  state->type_depth = 0;
  state->parse_depth = 0;
  // With no bitmap, parse_template_param_type skips the memo of conversion-operator argument
  // positions and may reread them.
  state->operator_args_seen = nullptr;
}

// Returns null once the array is full, and the caller treats that like any other failed construct.
// Only the marks used by the counting pass and the printer are reset here; the kind and union
// fields are left for the caller to fill.
demangle_node *
demangle_take_node (demangle_parse_state *state)
{
  if (state->node_count >= state->node_capacity)
    return nullptr;
  // Nodes are handed out in order and never returned, so a failed branch still consumes the nodes
  // it took.
  demangle_node *node = &state->nodes[state->node_count++];
  node->print_count = 0;
  node->visit_mark = 0;
  node->pack_search_mark = 0;
  return node;
}

// Builds a node using the pair layout. A null operand the kind's rule requires makes the result
// null, which is how a failed child fails every construct above it. For example, kind_pointer with
// a null left returns null, but kind_function_type accepts a null return type.
demangle_node *
demangle_new_node (demangle_parse_state *state, int kind, demangle_node *left,
                   demangle_node *right)
{
  switch (builder_rules[kind])
    {
    case need_both:
      if (!left || !right)
        return nullptr;
      break;
    case need_left:
      if (!left)
        return nullptr;
      break;
    case need_right:
      if (!right)
        return nullptr;
      break;
    case need_none:
      break;
    case refused:
      return nullptr;
    }
  // The operands are checked before a node is taken, so a rejected call does not use up capacity.
  demangle_node *node = demangle_take_node (state);
  if (!node)
    return nullptr;
  node->kind = kind;
  node->u.pair.left = left;
  node->u.pair.right = right;
  return node;
}

// Returns 0 for a null node, null text or a length of zero or less. Callers can therefore pass
// demangle_take_node's result straight in and treat 0 as a failed parse.
int
demangle_fill_name (demangle_node *node, const char *text, int length)
{
  if (!node || !text || length <= 0)
    return 0;
  node->kind = kind_name;
  node->u.name.text = text;
  node->u.name.length = length;
  return 1;
}

// The variant must lie in 1..5. parse_ctor passes the code digit itself, and parse_dtor passes the
// digit's position in "01245" plus one.
static int
fill_xtor (demangle_node *node, int kind, int variant, demangle_node *name)
{
  if (!node || !name || variant < 1 || variant > 5)
    return 0;
  node->kind = kind;
  node->u.xtor.variant = variant;
  node->u.xtor.name = name;
  return 1;
}

int
demangle_fill_ctor (demangle_node *node, int variant, demangle_node *name)
{
  return fill_xtor (node, kind_ctor, variant, name);
}

int
demangle_fill_dtor (demangle_node *node, int variant, demangle_node *name)
{
  return fill_xtor (node, kind_dtor, variant, name);
}

// A negative arity is rejected; the parser only passes a single decimal digit, 0..9.
int
demangle_fill_vendor_operator (demangle_node *node, int arity,
                               demangle_node *name)
{
  if (!node || !name || arity < 0)
    return 0;
  node->kind = kind_vendor_operator;
  node->u.vendor_op.arity = arity;
  node->u.vendor_op.name = name;
  return 1;
}

// Candidates are numbered in the order they are added: parse_substitution maps "S_" to entry 0 and
// "S0_" to entry 1. A null node or a full table returns 0, which fails the enclosing parse.
int
demangle_add_substitution (demangle_parse_state *state, demangle_node *node)
{
  if (!node || state->substitution_count >= state->substitution_capacity)
    return 0;
  state->substitutions[state->substitution_count++] = node;
  return 1;
}

// Reads an optional 'n' sign followed by decimal digits. With no digits it returns 0, with the
// cursor moved only past any 'n'. When a further digit would exceed 2147483647 it returns -1 with
// the cursor left on that digit.
int
demangle_read_number (demangle_parse_state *state)
{
  bool negative = false;
  if (*state->cursor == 'n')
    {
      negative = true;
      state->cursor++;
    }
  int value = 0;
  while (*state->cursor >= '0' && *state->cursor <= '9')
    {
      int digit = *state->cursor - '0';
      // This is value*10+digit > 2147483647 rearranged so it cannot overflow. For example, value
      // 214748364 with digit 8 gives (2147483647-8)/10 = 214748363, which is less than the value,
      // so -1 is returned.
      if ((2147483647 - digit) / 10 < value)
        return -1;
      value = value * 10 + digit;
      state->cursor++;
    }
  return negative ? -value : value;
}

// Reads an optional discriminator. With no '_' next, nothing is consumed and the call succeeds.
// "_5" is a one-part number. "__12_" is the long form, whose closing '_' is required only for
// values of 10 or more. Returns 1 on success and 0 on failure.
int
demangle_read_short_number (demangle_parse_state *state)
{
  if (*state->cursor != '_')
    return 1;
  // After a single '_', success needs only a non-negative read.
  state->cursor++;
  if (*state->cursor != '_')
    return demangle_read_number (state) >= 0;
  // In the double-underscore form, "__7" ends after the digit while "__12" must be followed by
  // '_'.
  state->cursor++;
  int value = demangle_read_number (state);
  if (value < 0)
    return 0;
  // Values below 10 may omit the closing underscore, so "__7" is accepted without one.
  if (value >= 10)
    {
      if (*state->cursor != '_')
        return 0;
      state->cursor++;
    }
  return 1;
}

/* A number followed by its '_'.  */
static int
read_offset_part (demangle_parse_state *state)
{
  // The number, with any 'n' sign, is read only to move the cursor; its value is discarded and
  // only the following '_' decides success.
  demangle_read_number (state);
  if (*state->cursor != '_')
    return 0;
  state->cursor++;
  return 1;
}

// A code of 0 means the 'h' or 'v' letter is still in the input and is read here, as the covariant
// thunk does for each of its two offsets. An 'h' offset has one part ("h8_"). A 'v' offset has two
// ("v16_n8_").
int
demangle_read_call_offset (demangle_parse_state *state, int code)
{
  // At the end of the input there is no code letter, so the call fails without moving the cursor.
  if (code == 0)
    {
      code = *state->cursor;
      if (code == 0)
        return 0;
      state->cursor++;
    }
  // Any other letter fails, but it has already been consumed.
  if (code == 'h')
    return read_offset_part (state);
  if (code == 'v')
    return read_offset_part (state) && read_offset_part (state);
  return 0;
}

// With no 'R' or 'O' next, the node comes back unchanged. Otherwise it becomes the left child of a
// reference-qualifier node, so a null node makes the result null.
demangle_node *
demangle_read_ref_qualifier (demangle_parse_state *state, demangle_node *node)
{
  char c = *state->cursor;
  if (c != 'R' && c != 'O')
    return node;
  state->cursor++;
  return demangle_new_node (state,
                            c == 'R' ? kind_lvalue_ref_this
                                     : kind_rvalue_ref_this,
                            node, nullptr);
}

/* The counting pass: how many templates and references to template
   parameters the printer may need room for.  A node is counted at most
   twice however many substitutions share it.  */
void
demangle_count_scopes (demangle_print_state *state, demangle_node *node,
                       int *templates, int *saved_scopes)
{
  // The loop runs only to follow single-child kinds without recursing. visit_mark stops a node
  // after its second visit. When state->depth exceeds 1024, the remaining subtree is left
  // uncounted.
  while (node && node->visit_mark <= 1 && state->depth <= 1024)
    {
      // The mark is never cleared here, so a node counted twice stays skipped for the rest of this
      // pass.
      node->visit_mark++;
      switch (node->kind)
        {
        case kind_template:
          ++*templates;
          break;
        case kind_lvalue_reference:
        case kind_rvalue_reference:
          // Only a reference whose direct target is a template parameter adds a saved scope; the
          // walk then continues into both children like other pair kinds.
          if (dm_left (node) && dm_left (node)->kind == kind_template_param)
            ++*saved_scopes;
          break;
        case kind_ctor:
        case kind_dtor:
          // These kinds keep their child in their own union member rather than the pair, so the
          // walk must follow that member; reading dm_left would misread the union.
          node = node->u.xtor.name;
          continue;
        case kind_vendor_operator:
          node = node->u.vendor_op.name;
          continue;
        case kind_lambda:
        case kind_default_arg:
          node = node->u.indexed.node;
          continue;
        case kind_global_ctors:
        case kind_global_dtors:
        case kind_friend:
        case kind_module_entity:
          node = dm_left (node);
          continue;
        // These kinds end the walk at this node, and none of their children is visited.
        case kind_name:
        case kind_template_param:
        case kind_function_param:
        case kind_std_abbreviation:
        case kind_builtin_type:
        case kind_unused:
        case kind_operator:
        case kind_character:
        case kind_number:
        case kind_unnamed_type:
        case kind_structured_binding:
        case kind_module_name:
        case kind_module_partition:
        case kind_module_init:
        case kind_template_head:
        case kind_type_param_decl:
        case kind_nontype_param_decl:
        case kind_template_param_decl:
        case kind_pack_param_decl:
        case kind_extended_builtin:
          return;
        default:
          break;
        }
      // Templates, references and all other pair-layout kinds fall through to here and visit both
      // children, one level deeper.
      state->depth++;
      demangle_count_scopes (state, dm_left (node), templates, saved_scopes);
      demangle_count_scopes (state, dm_right (node), templates, saved_scopes);
      state->depth--;
      return;
    }
}
