/* What the demangler's parser and printer share: the node record and its
   kinds, the builtin-type and operator rows, the parse state with its
   caller-provided arrays, the builders, and the print state with its
   stack records.  Private to the utility library.  */
#ifndef TAV_UTILITY_DEMANGLE_INTERNAL_H
#define TAV_UTILITY_DEMANGLE_INTERNAL_H

#include "utility/demangle.h"

#include <cstddef>
#include <cstdint>

enum demangle_node_kind
{
  kind_name,
  kind_qualified_name,
  kind_local_name,
  kind_typed_name,
  kind_template,
  kind_template_param,
  kind_function_param,
  kind_ctor,
  kind_dtor,
  kind_vtable,
  kind_vtt,
  kind_construction_vtable,
  kind_typeinfo,
  kind_typeinfo_name,
  kind_typeinfo_fn,
  kind_thunk,
  kind_virtual_thunk,
  kind_covariant_thunk,
  kind_java_class,
  kind_guard_variable,
  kind_tls_init,
  kind_tls_wrapper,
  kind_reference_temporary,
  kind_hidden_alias,
  kind_std_abbreviation,
  kind_restrict,
  kind_volatile,
  kind_const,
  kind_restrict_this,
  kind_volatile_this,
  kind_const_this,
  kind_lvalue_ref_this,
  kind_rvalue_ref_this,
  kind_explicit_object,
  kind_vendor_qualifier,
  kind_pointer,
  kind_lvalue_reference,
  kind_rvalue_reference,
  kind_complex,
  kind_imaginary,
  kind_builtin_type,
  kind_vendor_type,
  kind_function_type,
  kind_array_type,
  kind_member_pointer,
  kind_unused,
  kind_vector_type,
  kind_parameter_list,
  kind_template_arg_list,
  kind_template_param_object,
  kind_init_list,
  kind_operator,
  kind_vendor_operator,
  kind_cast,
  kind_conversion,
  kind_nullary,
  kind_unary,
  kind_binary,
  kind_binary_operands,
  kind_ternary,
  kind_ternary_first,
  kind_ternary_rest,
  kind_literal,
  kind_negative_literal,
  kind_vendor_expression,
  kind_java_resource,
  kind_compound_name,
  kind_character,
  kind_number,
  kind_decltype,
  kind_global_ctors,
  kind_global_dtors,
  kind_lambda,
  kind_default_arg,
  kind_unnamed_type,
  kind_transaction_clone,
  kind_non_transaction_clone,
  kind_pack_expansion,
  kind_abi_tag,
  kind_transaction_safe,
  kind_clone,
  kind_friend,
  kind_noexcept,
  kind_throw_spec,
  kind_structured_binding,
  kind_module_name,
  kind_module_partition,
  kind_module_entity,
  kind_module_init,
  kind_template_head,
  kind_type_param_decl,
  kind_nontype_param_decl,
  kind_template_param_decl,
  kind_pack_param_decl,
  kind_constraint,
  kind_extended_builtin,
  demangle_kind_count
};

/* Print classes of builtin types, read by the literal printer.  */
enum demangle_print_class
{
  print_default,
  print_int,
  print_unsigned,
  print_long,
  print_unsigned_long,
  print_long_long,
  print_unsigned_long_long,
  print_bool,
  print_float,
  print_void
};

struct demangle_builtin_row
{
  const char *name;
  int length;
  const char *java_name;
  int java_length;
  int print_class;
};

struct demangle_operator_row
{
  const char code[3];
  const char *name;
  int length;
  int arity;
};

enum
{
  builtin_row_decimal32 = 26,
  builtin_row_decimal64,
  builtin_row_decimal128,
  builtin_row_half,
  builtin_row_char8,
  builtin_row_char16,
  builtin_row_char32,
  builtin_row_nullptr,
  builtin_row_float_n,
  builtin_row_bfloat16,
  demangle_builtin_count
};

extern const demangle_builtin_row demangle_builtin_rows[demangle_builtin_count];
enum { demangle_operator_count = 73 };
extern const demangle_operator_row
    demangle_operator_rows[demangle_operator_count + 1];

struct demangle_node
{
  int32_t kind;
  int32_t print_count;
  int32_t visit_mark;
  /* The last pack search that passed this node (see
     demangle_find_pack).  */
  uint32_t pack_search_mark;
  union
  {
    struct
    {
      demangle_node *left;
      demangle_node *right;
    } pair;
    struct
    {
      const char *text;
      int32_t length;
    } name;
    int64_t number;
    int32_t character;
    const demangle_builtin_row *builtin;
    const demangle_operator_row *op;
    struct
    {
      const demangle_builtin_row *row;
      int16_t bits;
      char suffix;
    } extended;
    struct
    {
      int32_t variant;
      demangle_node *name;
    } xtor;
    struct
    {
      int32_t arity;
      demangle_node *name;
    } vendor_op;
    struct
    {
      demangle_node *node;
      int32_t number;
    } indexed;
  } u;
};

inline demangle_node *&
dm_left (demangle_node *node)
{
  return node->u.pair.left;
}

inline demangle_node *&
dm_right (demangle_node *node)
{
  return node->u.pair.right;
}

/* The function qualifiers that wrap a function's name or type.  */
inline bool
demangle_fn_qualifier_kind_p (int kind)
{
  switch (kind)
    {
    case kind_restrict_this:
    case kind_volatile_this:
    case kind_const_this:
    case kind_lvalue_ref_this:
    case kind_rvalue_ref_this:
    case kind_explicit_object:
    case kind_transaction_safe:
    case kind_noexcept:
    case kind_throw_spec:
      return true;
    default:
      return false;
    }
}

inline bool
demangle_cv_kind_p (int kind)
{
  return kind == kind_restrict || kind == kind_volatile || kind == kind_const;
}

struct demangle_parse_state
{
  const char *input_start;
  const char *input_end;
  unsigned int options;
  const char *cursor;
  demangle_node *nodes;
  int32_t node_count;
  int32_t node_capacity;
  demangle_node **substitutions;
  int32_t substitution_count;
  int32_t substitution_capacity;
  demangle_node *last_name;
  int32_t in_expression;
  int32_t in_conversion;
  int32_t unresolved_state;
  int32_t type_depth;
  /* Recursive parse operations in progress; bounds the parser's own stack
     use when the input-size limit is off.  */
  int32_t parse_depth;
  /* One bit per input position, provided by the caller with the other
     arrays (null: nothing is remembered): set at the 'I' after a template
     parameter in a conversion operator's type once the arguments there
     were found to belong to the operator's name.  Such reads nest, and
     each rewind reads the inner ones again; remembering the answer keeps
     the parse linear in the depth of that nesting instead of
     exponential.  */
  unsigned char *operator_args_seen;
};

/* Bytes of the operator_args_seen bitmap for an input of LENGTH.  */
constexpr size_t
demangle_seen_bytes (size_t length)
{
  return length / 8 + 1;
}

/* Deeper than any name within the input-size limit can nest, and far
   beyond what the printer's guard lets through.  */
constexpr int32_t demangle_max_parse_depth = 4096;

/* Builders and readers.  */
void demangle_state_init (const char *input, unsigned int options,
                          size_t length, demangle_parse_state *state);
demangle_node *demangle_take_node (demangle_parse_state *state);
demangle_node *demangle_new_node (demangle_parse_state *state, int kind,
                                  demangle_node *left, demangle_node *right);
int demangle_fill_name (demangle_node *node, const char *text, int length);
int demangle_fill_ctor (demangle_node *node, int variant,
                        demangle_node *name);
int demangle_fill_dtor (demangle_node *node, int variant,
                        demangle_node *name);
int demangle_fill_vendor_operator (demangle_node *node, int arity,
                                   demangle_node *name);
int demangle_add_substitution (demangle_parse_state *state,
                               demangle_node *node);
int demangle_read_number (demangle_parse_state *state);
int demangle_read_short_number (demangle_parse_state *state);
int demangle_read_call_offset (demangle_parse_state *state, int code);
demangle_node *demangle_read_ref_qualifier (demangle_parse_state *state,
                                            demangle_node *node);

/* Parser entry points used by the entry points.  */
demangle_node *demangle_parse_top (demangle_parse_state *state,
                                   int top_level);
demangle_node *demangle_parse_type (demangle_parse_state *state);
demangle_node *demangle_parse_special (demangle_parse_state *state);
demangle_node *demangle_parse_encoding (demangle_parse_state *state,
                                        int top_level);

/* Print state and its stack records.  */
struct demangle_print_template
{
  demangle_print_template *next;
  demangle_node *node;
};

struct demangle_print_modifier
{
  demangle_print_modifier *next;
  demangle_node *node;
  int printed;
  demangle_print_template *templates;
};

struct demangle_saved_scope
{
  demangle_node *node;
  demangle_print_template *templates;
};

struct demangle_component_frame
{
  demangle_node *node;
  demangle_component_frame *parent;
};

struct demangle_print_state
{
  char buffer[256];
  uint64_t fill;
  char last_char;
  demangle_sink_fn sink;
  void *sink_arg;
  demangle_print_template *templates;
  demangle_print_modifier *modifiers;
  int failed;
  int depth;
  int lambda_template_parms;
  int pack_index;
  uint64_t flush_count;
  demangle_component_frame *component_stack;
  demangle_saved_scope *saved_scopes;
  int saved_scope_count;
  int saved_scope_capacity;
  demangle_print_template *copy_templates;
  int copy_template_count;
  int copy_template_capacity;
  demangle_node *current_template;
  /* Characters appended so far; the output is capped at
     demangle_output_limit.  */
  uint64_t total;
  /* Number of pack searches so far; each marks the nodes it passes.  */
  uint32_t pack_search_count;
};

/* A demangled text longer than this fails as an invalid name.  */
constexpr uint64_t demangle_output_limit = 1u << 20;

void demangle_count_scopes (demangle_print_state *state, demangle_node *node,
                            int *templates, int *saved_scopes);

void demangle_emit_char (demangle_print_state *state, char c);
void demangle_emit_string (demangle_print_state *state, const char *text);
void demangle_emit_text (demangle_print_state *state, const char *text,
                         size_t length);
void demangle_emit_number (demangle_print_state *state, int n);
void demangle_early_flush (demangle_print_state *state);
void demangle_final_flush (demangle_print_state *state);
void demangle_emit_guarded (demangle_print_state *state, unsigned int options,
                            demangle_node *node);
void demangle_emit_node (demangle_print_state *state, unsigned int options,
                         demangle_node *node);
demangle_node *demangle_find_template_arg (demangle_print_state *state,
                                           demangle_node *param);
int demangle_pack_size (demangle_node *list);
demangle_node *demangle_pack_element (demangle_node *list, int i);
demangle_node *demangle_find_pack (demangle_print_state *state,
                                   demangle_node *node);

/* Per-family printers, each handling the kinds of its family.  */
bool demangle_emit_name_kind (demangle_print_state *state,
                              unsigned int options, demangle_node *node);
bool demangle_emit_type_kind (demangle_print_state *state,
                              unsigned int options, demangle_node *node);
bool demangle_emit_expression_kind (demangle_print_state *state,
                                    unsigned int options,
                                    demangle_node *node);
void demangle_emit_modifier (demangle_print_state *state,
                             unsigned int options, demangle_node *node);
void demangle_emit_list_separator_and_rest (demangle_print_state *state,
                                            unsigned int options,
                                            demangle_node *rest);
void demangle_emit_operator (demangle_print_state *state,
                             unsigned int options, demangle_node *node);
void demangle_emit_subexpression (demangle_print_state *state,
                                  unsigned int options, demangle_node *node);
void demangle_emit_template_param (demangle_print_state *state,
                                   unsigned int options, demangle_node *node);
demangle_node *demangle_resolve_param (demangle_print_state *state,
                                       demangle_node *param);
demangle_node *demangle_emit_default_arg_prefix (demangle_print_state *state,
                                                 demangle_node *entity);

int demangle_core (const char *mangled, unsigned int options,
                   demangle_sink_fn sink, void *opaque);
int demangle_emit_tree (unsigned int options, demangle_node *tree,
                        demangle_sink_fn sink, void *opaque);
char *demangle_emit_tree_to_buffer (unsigned int options, demangle_node *tree,
                                    size_t estimate, size_t *size_out);

#endif
