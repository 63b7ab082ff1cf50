/* The demangler's parser: a recursive-descent reader of the Itanium C++
   ABI mangling grammar and its vendor extensions that builds a tree of
   nodes.  Every operation gives a node or null; a null fails every
   construct around it, so the whole name fails without further tests.  */
#include "utility/demangle-internal.h"

#include <cstring>

namespace {

typedef demangle_parse_state pstate;
typedef demangle_node node;

// Describes one "S" abbreviation letter. The short text is used normally, and the full text under
// the long-substitutions option or before a constructor or destructor inside a prefix. A non-null
// class name becomes last_name, so a following C or D code names that class.
struct std_abbreviation
{
  char code;
  const char *short_text;
  int short_length;
  const char *full_text;
  int full_length;
  const char *class_name;
  int class_length;
};

// Expands a literal into the text and length pair the rows below expect.
#define TEXT(s) s, sizeof (s) - 1

// Searched linearly by code letter in parse_substitution. The 't' row has no class name, so it
// never sets last_name.
const std_abbreviation std_abbreviations[] = {
  { 't', TEXT ("std"), TEXT ("std"), nullptr, 0 },
  { 'a', TEXT ("std::allocator"), TEXT ("std::allocator"), TEXT ("allocator") },
  { 'b', TEXT ("std::basic_string"), TEXT ("std::basic_string"),
    TEXT ("basic_string") },
  { 's', TEXT ("std::string"),
    TEXT ("std::basic_string<char, std::char_traits<char>, std::allocator<char> >"),
    TEXT ("basic_string") },
  { 'i', TEXT ("std::istream"),
    TEXT ("std::basic_istream<char, std::char_traits<char> >"),
    TEXT ("basic_istream") },
  { 'o', TEXT ("std::ostream"),
    TEXT ("std::basic_ostream<char, std::char_traits<char> >"),
    TEXT ("basic_ostream") },
  { 'd', TEXT ("std::iostream"),
    TEXT ("std::basic_iostream<char, std::char_traits<char> >"),
    TEXT ("basic_iostream") },
};

#undef TEXT

inline char
peek (const pstate *st)
{
  return *st->cursor;
}

/* The character after the next one, or NUL at the end of the input.  */
inline char
peek_next (const pstate *st)
{
  // Checks the current byte first, so it never reads past a terminating NUL.
  return st->cursor[0] ? st->cursor[1] : 0;
}

inline bool
at_end (const pstate *st)
{
  // Either the length bound or an embedded NUL ends the input.
  return st->cursor >= st->input_end || *st->cursor == 0;
}

inline bool
is_digit (char c)
{
  return c >= '0' && c <= '9';
}

inline bool
is_lower (char c)
{
  return c >= 'a' && c <= 'z';
}

inline bool
is_upper (char c)
{
  return c >= 'A' && c <= 'Z';
}

/* Step over C when it is next; false when it is not.  */
inline bool
accept (pstate *st, char c)
{
  // Both a mismatch and a NUL at the cursor leave the cursor in place.
  if (*st->cursor != c)
    return false;
  st->cursor++;
  return true;
}

node *
make_name (pstate *st, const char *text, int length)
{
  // A full node array or a non-positive length makes the result null through demangle_fill_name.
  node *n = demangle_take_node (st);
  return demangle_fill_name (n, text, length) ? n : nullptr;
}

// The value goes in the number member. parse_java_resource reuses this for character nodes and
// then overwrites the character member.
node *
make_number_node (pstate *st, int kind, int64_t value)
{
  node *n = demangle_take_node (st);
  if (!n)
    return nullptr;
  n->kind = kind;
  n->u.number = value;
  return n;
}

// The node points into the shared constant table, so every use of a builtin type refers to the
// same row.
node *
make_builtin (pstate *st, int row)
{
  node *n = demangle_take_node (st);
  if (!n)
    return nullptr;
  n->kind = kind_builtin_type;
  n->u.builtin = &demangle_builtin_rows[row];
  return n;
}

// Registers N as a substitution candidate. A null N or a full table gives null, failing the
// caller.
node *
recorded (pstate *st, node *n)
{
  return demangle_add_substitution (st, n) ? n : nullptr;
}

/* An index of the form '_' (0) or number '_' (number + 1), as lambdas,
   unnamed types, template parameters and default arguments use; -1 when
   malformed.  */
int64_t
read_index (pstate *st)
{
  // "_" gives 0 and "5_" gives 6. A leading 'n' is rejected so a negative number cannot become an
  // index, and an overflowing read (-1) is also rejected.
  if (accept (st, '_'))
    return 0;
  if (peek (st) == 'n')
    return -1;
  int value = demangle_read_number (st);
  if (value < 0 || !accept (st, '_'))
    return -1;
  return (int64_t) value + 1;
}

/* Counts a recursive parse operation for as long as it runs.  */
struct depth_guard
{
  pstate *st;
  bool ok;

  // The count rises even when the limit is exceeded, and the destructor always lowers it. An early
  // return therefore keeps parse_depth balanced, but callers must test ok before doing any work.
  explicit depth_guard (pstate *state) : st (state)
  {
    ok = ++st->parse_depth <= demangle_max_parse_depth;
  }
  ~depth_guard () { --st->parse_depth; }
};

/* Runs READ with in_expression set to VALUE, restoring it afterwards.  */
template <typename F>
node *
with_expression_flag (pstate *st, int value, F read)
{
  // The flag is restored even when READ returns null, so a failed nested read cannot leak its
  // setting to the outer context.
  int saved = st->in_expression;
  st->in_expression = value;
  node *result = read ();
  st->in_expression = saved;
  return result;
}

node *parse_name (pstate *st, int record);
node *parse_prefix (pstate *st, int record);
node *parse_unqualified (pstate *st, node *scope, node *module);
node *parse_source_name (pstate *st);
int parse_module_name (pstate *st, node **slot);
node *parse_substitution (pstate *st, int in_prefix);
node *parse_template_param (pstate *st);
node *parse_template_args (pstate *st);
node *parse_template_arg (pstate *st);
node *parse_template_head (pstate *st, int *bad);
node **parse_qualifiers (pstate *st, node **slot, int member_function);
node *parse_function_type (pstate *st);
node *parse_bare_function_type (pstate *st, int has_return_type);
node *parse_parameter_types (pstate *st);
node *parse_expression (pstate *st);
node *parse_expression_list (pstate *st, char terminator);
node *parse_operator (pstate *st);
node *parse_literal (pstate *st);

// While the flag is set, parse_operator turns a "cv" code into a cast instead of a conversion
// operator.
node *
parse_expression_in (pstate *st)
{
  return with_expression_flag (st, 1, [st] { return parse_expression (st); });
}

/* A special name when the cursor is at 'G' or 'T', else an encoding.  */
node *
parse_target_encoding (pstate *st)
{
  // Thunks, hidden aliases, transaction clones and local names all name their target this way.
  if (peek (st) == 'G' || peek (st) == 'T')
    return demangle_parse_special (st);
  return demangle_parse_encoding (st, 0);
}

/* Strips the function qualifiers around a name that is printed without
   its parameters.  */
node *
strip_fn_qualifiers (node *n)
{
  // Qualifier nodes keep the qualified thing in their left child, so walking left down the chain
  // reaches the name.
  while (n && demangle_fn_qualifier_kind_p (n->kind))
    n = dm_left (n);
  return n;
}

/* Whether the bare function type of an encoding of NAME starts with a
   return type: only templates that are not constructors, destructors or
   conversion operators have one.  */
int
has_return_type (node *name)
{
  // Local names are entered through their entity and function qualifiers are looked through. For
  // "_Z1fIiEvv" the name is the template f<int>, so the first 'v' is read as the return type.
  node *n = name;
  while (n)
    {
      if (n->kind == kind_local_name)
        n = dm_right (n);
      else if (demangle_fn_qualifier_kind_p (n->kind))
        n = dm_left (n);
      else
        break;
    }
  if (!n || n->kind != kind_template)
    return 0;
  node *t = dm_left (n);
  while (t && (t->kind == kind_qualified_name || t->kind == kind_local_name))
    t = dm_right (t);
  if (t
      && (t->kind == kind_ctor || t->kind == kind_dtor
          || t->kind == kind_conversion))
    return 0;
  return 1;
}

// Each suffix starts with '.' and one character from [_a-z0-9], continues over more such
// characters, and then takes any ".digits" groups. For ".isra.0.1", the cursor stops after "isra"
// and then absorbs ".0" and ".1", giving one clone node. A further suffix wraps the previous
// result in another clone node.
node *
read_clone_suffixes (pstate *st, node *result)
{
  while (result && peek (st) == '.')
    {
      char c = peek_next (st);
      if (!(c == '_' || is_lower (c) || is_digit (c)))
        break;
      const char *start = st->cursor;
      const char *end = start + 2;
      while (*end == '_' || is_lower (*end) || is_digit (*end))
        end++;
      while (end[0] == '.' && is_digit (end[1]))
        {
          end += 2;
          while (is_digit (*end))
            end++;
        }
      st->cursor = end;
      node *suffix = make_name (st, start, (int) (end - start));
      result = demangle_new_node (st, kind_clone, result, suffix);
    }
  return result;
}

// The declared length counts the '_' after it, so length minus one bytes follow. For "5_ab$Sc",
// "ab" is one piece, "$S" becomes '/', the count reaches 0, and 'c' is left unread. "$_" maps to
// '.' and "$$" to '$'. Pieces join left-leaning under compound-name nodes.
node *
parse_java_resource (pstate *st)
{
  int length = demangle_read_number (st);
  if (length < 2 || !accept (st, '_'))
    return nullptr;
  int remaining = length - 1;
  node *joined = nullptr;
  while (remaining > 0)
    {
      if (at_end (st))
        return nullptr;
      node *piece;
      if (peek (st) == '$')
        {
          char c = peek_next (st);
          char mapped;
          if (c == 'S')
            mapped = '/';
          else if (c == '_')
            mapped = '.';
          else if (c == '$')
            mapped = '$';
          else
            return nullptr;
          st->cursor += 2;
          remaining -= 2;
          piece = make_number_node (st, kind_character, 0);
          if (piece)
            piece->u.character = mapped;
        }
      else
        {
          const char *start = st->cursor;
          while (remaining > 0 && !at_end (st) && peek (st) != '$')
            {
              st->cursor++;
              remaining--;
            }
          piece = make_name (st, start, (int) (st->cursor - start));
        }
      if (!piece)
        return nullptr;
      joined = joined ? demangle_new_node (st, kind_compound_name, joined, piece)
                      : piece;
    }
  return demangle_new_node (st, kind_java_resource, joined, nullptr);
}

// The code letter after 'T' has already been consumed by demangle_parse_special. Each case wraps
// its single target as the left child, so a failed target makes the whole special name fail.
node *
parse_special_t (pstate *st, char code)
{
  switch (code)
    {
    case 'V':
      return demangle_new_node (st, kind_vtable, demangle_parse_type (st),
                                nullptr);
    case 'T':
      return demangle_new_node (st, kind_vtt, demangle_parse_type (st),
                                nullptr);
    case 'I':
      return demangle_new_node (st, kind_typeinfo, demangle_parse_type (st),
                                nullptr);
    case 'S':
      return demangle_new_node (st, kind_typeinfo_name,
                                demangle_parse_type (st), nullptr);
    case 'F':
      return demangle_new_node (st, kind_typeinfo_fn,
                                demangle_parse_type (st), nullptr);
    case 'J':
      return demangle_new_node (st, kind_java_class,
                                demangle_parse_type (st), nullptr);
    case 'H':
      return demangle_new_node (st, kind_tls_init, parse_name (st, 0),
                                nullptr);
    case 'W':
      return demangle_new_node (st, kind_tls_wrapper, parse_name (st, 0),
                                nullptr);
    case 'A':
      return demangle_new_node (st, kind_template_param_object,
                                parse_template_arg (st), nullptr);
    // The input order is complete type, a number, '_', then base type. The number's value is
    // discarded, and the node stores the base on the left and the complete type on the right.
    case 'C':
      {
        node *complete = demangle_parse_type (st);
        if (demangle_read_number (st) < 0 || !accept (st, '_'))
          return nullptr;
        node *base = demangle_parse_type (st);
        return demangle_new_node (st, kind_construction_vtable, base,
                                  complete);
      }
    // "Th" carries one non-virtual offset and "Tv" a virtual one; the letter is passed in because
    // it was already consumed.
    case 'h':
      if (!demangle_read_call_offset (st, 'h'))
        return nullptr;
      return demangle_new_node (st, kind_thunk, parse_target_encoding (st),
                                nullptr);
    case 'v':
      if (!demangle_read_call_offset (st, 'v'))
        return nullptr;
      return demangle_new_node (st, kind_virtual_thunk,
                                parse_target_encoding (st), nullptr);
    // A covariant thunk carries two offsets, each with its own 'h' or 'v' letter read from the
    // input.
    case 'c':
      if (!demangle_read_call_offset (st, 0)
          || !demangle_read_call_offset (st, 0))
        return nullptr;
      return demangle_new_node (st, kind_covariant_thunk,
                                parse_target_encoding (st), nullptr);
    default:
      return nullptr;
    }
}

// The code letter after 'G' has already been consumed. A 'V' makes a guard variable, 'R' a
// reference temporary, 'A' a hidden alias, 'I' a module initializer, 'T' a transaction clone and
// 'r' a resource.
node *
parse_special_g (pstate *st, char code)
{
  switch (code)
    {
    case 'V':
      return demangle_new_node (st, kind_guard_variable, parse_name (st, 0),
                                nullptr);
    // The name is followed by a sequence number; with no digits, demangle_read_number yields 0 and
    // the node records 0.
    case 'R':
      {
        node *name = parse_name (st, 0);
        int number = demangle_read_number (st);
        node *num = make_number_node (st, kind_number, number);
        if (!num)
          return nullptr;
        return demangle_new_node (st, kind_reference_temporary, name, num);
      }
    case 'A':
      return demangle_new_node (st, kind_hidden_alias,
                                parse_target_encoding (st), nullptr);
    case 'I':
      {
        node *module = nullptr;
        if (!parse_module_name (st, &module))
          return nullptr;
        return demangle_new_node (st, kind_module_init, module, nullptr);
      }
    // Any character other than NUL is consumed. Only 'n' selects the non-transaction form, and
    // every other letter selects the transaction clone.
    case 'T':
      {
        char c = peek (st);
        if (!c)
          return nullptr;
        st->cursor++;
        return demangle_new_node (st,
                                  c == 'n' ? kind_non_transaction_clone
                                           : kind_transaction_clone,
                                  parse_target_encoding (st), nullptr);
      }
    case 'r':
      return parse_java_resource (st);
    default:
      return nullptr;
    }
}

/* 'N' [qualifiers] [ref-qualifier | 'H'] prefix 'E'.  */
node *
parse_nested_name (pstate *st)
{
  // The cursor is at 'N'. SLOT marks where the prefix will hang: at ROOT when there are no
  // qualifiers, else at the innermost qualifier's left.
  st->cursor++;
  node *root = nullptr;
  node **slot = &root;
  // Stays -1 when no explicit-object or reference marker is present; otherwise it holds the kind
  // that wraps the finished name.
  int wrapper = -1;
  if (accept (st, 'H'))
    wrapper = kind_explicit_object;
  else
    {
      // Qualifiers here apply to the member function, so they become the "this" kinds. For
      // example, "NK3Foo3barE" yields const_this over Foo::bar.
      slot = parse_qualifiers (st, &root, 1);
      if (!slot)
        return nullptr;
      if (accept (st, 'R'))
        wrapper = kind_lvalue_ref_this;
      else if (accept (st, 'O'))
        wrapper = kind_rvalue_ref_this;
    }
  // Intermediate prefixes are recorded as they are built, but the full nested name is recorded by
  // parse_name only when its caller asks.
  node *prefix = parse_prefix (st, 1);
  if (!prefix)
    return nullptr;
  *slot = prefix;
  node *result = root;
  // The reference wrapper goes outside all cv qualifiers of the chain.
  if (wrapper >= 0)
    result = demangle_new_node (st, wrapper, result, nullptr);
  if (!accept (st, 'E'))
    return nullptr;
  return result;
}

// For these entities the caller does not try to read a discriminator after the name.
bool
lambda_or_unnamed_p (const node *n)
{
  return n->kind == kind_lambda || n->kind == kind_unnamed_type;
}

/* 'Z' encoding 'E' entity [discriminator].  */
node *
parse_local_name (pstate *st)
{
  // The cursor is at 'Z'. The function part is parsed as a full encoding, or as a special name
  // when it starts with 'G' or 'T'.
  st->cursor++;
  node *encoding = parse_target_encoding (st);
  if (!encoding || !accept (st, 'E'))
    return nullptr;
  node *entity;
  // A string literal entity has no name in the input; fixed text stands in its place, followed by
  // an optional discriminator.
  if (accept (st, 's'))
    {
      if (!demangle_read_short_number (st))
        return nullptr;
      static const char literal[] = "string literal";
      entity = make_name (st, literal, sizeof literal - 1);
    }
  else if (accept (st, 'd'))
    {
      // "d" introduces a default argument: an index in read_index form, then the name it belongs
      // to.
      int64_t index = read_index (st);
      if (index < 0)
        return nullptr;
      node *name = parse_name (st, 0);
      if (!name)
        return nullptr;
      // A name other than a lambda or unnamed type may carry a discriminator, and a malformed one
      // fails the whole local name.
      if (!lambda_or_unnamed_p (name) && !demangle_read_short_number (st))
        return nullptr;
      entity = demangle_take_node (st);
      if (!entity)
        return nullptr;
      entity->kind = kind_default_arg;
      entity->u.indexed.node = name;
      entity->u.indexed.number = (int32_t) index;
    }
  else
    {
      entity = parse_name (st, 0);
      if (entity && !lambda_or_unnamed_p (entity)
          && !demangle_read_short_number (st))
        return nullptr;
    }
  // When the enclosing encoding is a function type, its return type is cleared from the tree.
  if (encoding->kind == kind_typed_name && dm_right (encoding)
      && dm_right (encoding)->kind == kind_function_type)
    dm_left (dm_right (encoding)) = nullptr;
  return demangle_new_node (st, kind_local_name, encoding, entity);
}

/* Template arguments after an unqualified name make it a template; the
   name itself is then a candidate whatever RECORD says.  */
node *
maybe_template (pstate *st, node *name)
{
  // With no 'I' next, the name is returned as it is, including null.
  if (!name || peek (st) != 'I')
    return name;
  // The bare name is registered before its arguments are read, so it takes an earlier index than
  // anything inside the arguments.
  if (!demangle_add_substitution (st, name))
    return nullptr;
  st->cursor++;
  return demangle_new_node (st, kind_template, name, parse_template_args (st));
}

// Handles names starting with 'S'. "St" followed by an unqualified name gives std::name. Any other
// 'S' form is read as a substitution, which may then take template arguments.
node *
parse_name_s (pstate *st, int record)
{
  node *scope = nullptr;
  // Only "St" is handled here. Other abbreviation letters, such as "Sa", go through
  // parse_substitution.
  if (peek_next (st) == 't')
    {
      st->cursor += 2;
      static const char std_text[] = "std";
      scope = make_name (st, std_text, 3);
      if (!scope)
        return nullptr;
      if (peek (st) != 'S')
        {
          node *n = maybe_template (st, parse_unqualified (st, scope, nullptr));
          return record && n ? recorded (st, n) : n;
        }
    }
  // After "St" the input must be another 'S' for this path. That substitution is accepted only
  // when it is a module name (checked below), otherwise "St" followed by it fails.
  node *sub = parse_substitution (st, 0);
  if (!sub)
    return nullptr;
  // A module substitution prefixes the unqualified name that follows rather than being a name
  // itself.
  if (sub->kind == kind_module_name || sub->kind == kind_module_partition)
    {
      node *n = maybe_template (st, parse_unqualified (st, scope, sub));
      return record && n ? recorded (st, n) : n;
    }
  // "St" followed by a non-module substitution is rejected.
  if (scope)
    return nullptr;
  // A bare substitution is already a candidate, so it is returned without being recorded again.
  if (!accept (st, 'I'))
    return sub;
  node *n = demangle_new_node (st, kind_template, sub, parse_template_args (st));
  return record && n ? recorded (st, n) : n;
}

node *
parse_name (pstate *st, int record)
{
  // The guard guards against nesting, not length: deeply nested names fail once
  // demangle_max_parse_depth is passed.
  depth_guard guard (st);
  if (!guard.ok)
    return nullptr;
  node *n;
  switch (peek (st))
    {
    case 'N':
      n = parse_nested_name (st);
      break;
    case 'Z':
      n = parse_local_name (st);
      break;
    // A 'U' name is a lambda or unnamed type, and template arguments are not looked for after it.
    case 'U':
      n = parse_unqualified (st, nullptr, nullptr);
      break;
    case 'S':
      // This path does its own recording, because its bare-substitution result must not be
      // recorded again.
      return parse_name_s (st, record);
    default:
      n = maybe_template (st, parse_unqualified (st, nullptr, nullptr));
      break;
    }
  return record && n ? recorded (st, n) : n;
}

// Builds the scope one component at a time, each new component qualified by the scope so far. The
// loop returns when the next byte is 'E', leaving it for the caller to consume, and returns null
// at the end of the input.
node *
parse_prefix (pstate *st, int record)
{
  node *scope = nullptr;
  for (;;)
    {
      char c = peek (st);
      if (c == 0)
        return nullptr;
      char next = peek_next (st);
      // A decltype, like a template parameter, is accepted only as the first component.
      if (c == 'D' && (next == 'T' || next == 't'))
        {
          if (scope)
            return nullptr;
          scope = demangle_parse_type (st);
        }
      else if (c == 'I')
        {
          if (!scope)
            return nullptr;
          st->cursor++;
          scope = demangle_new_node (st, kind_template, scope,
                                     parse_template_args (st));
        }
      else if (c == 'T')
        {
          if (scope)
            return nullptr;
          scope = parse_template_param (st);
        }
      else if (c == 'M')
        {
          // An 'M' is skipped without adding anything to the scope.
          st->cursor++;
          continue;
        }
      else if (c == 'S')
        {
          // A substitution may start the prefix, or, when it is a module, qualify the next
          // unqualified name at any point.
          node *sub = parse_substitution (st, 1);
          if (!sub)
            return nullptr;
          if (sub->kind == kind_module_name
              || sub->kind == kind_module_partition)
            scope = parse_unqualified (st, scope, sub);
          else
            {
              if (scope)
                return nullptr;
              scope = sub;
              // The substitution is already a candidate, so the record step at the loop's end is
              // skipped.
              continue;
            }
        }
      else
        scope = parse_unqualified (st, scope, nullptr);
      if (!scope)
        return nullptr;
      // The last component is not recorded here. For "N3foo3barE", foo is recorded and foo::bar is
      // returned unrecorded.
      if (peek (st) == 'E')
        return scope;
      // Each complete prefix before the last becomes a candidate, in the order read, when RECORD
      // is set.
      if (record && !demangle_add_substitution (st, scope))
        return nullptr;
    }
}

node *
parse_structured_binding (pstate *st)
{
  // Skips "DC". Each following source name becomes a link whose left is the name and whose right
  // is the next link.
  st->cursor += 2;
  node *first = nullptr;
  node **slot = &first;
  // "DCE" names nothing, so the loop never runs and null is returned, failing the parse.
  while (peek (st) != 'E')
    {
      node *link = demangle_new_node (st, kind_structured_binding,
                                      parse_source_name (st), nullptr);
      if (!link)
        return nullptr;
      *slot = link;
      slot = &dm_right (link);
    }
  // Consumes the closing 'E'.
  st->cursor++;
  return first;
}

node *
parse_ctor (pstate *st)
{
  st->cursor++;
  // Skips the 'C' and an optional 'I' inheriting marker; the digit must be 1 to 5.
  bool inheriting = accept (st, 'I');
  char digit = peek (st);
  if (digit < '1' || digit > '5')
    return nullptr;
  st->cursor++;
  /* An inheriting constructor names the base class after the code, but it
     constructs the class whose name came before.  */
  node *class_name = st->last_name;
  if (inheriting && !demangle_parse_type (st))
    return nullptr;
  node *n = demangle_take_node (st);
  return demangle_fill_ctor (n, digit - '0', class_name) ? n : nullptr;
}

// The constructed class is the name read just before, so "N3FooC1E" makes a constructor of Foo.
node *
parse_dtor (pstate *st)
{
  // A digit's position in this string, plus one, is the variant: "D0" gives 1, "D2" gives 3, "D5"
  // gives 5, and "D3" is rejected.
  static const char variants[] = "01245";
  char digit = peek_next (st);
  const char *found = digit ? strchr (variants, digit) : nullptr;
  if (!found)
    return nullptr;
  st->cursor += 2;
  node *n = demangle_take_node (st);
  return demangle_fill_dtor (n, (int) (found - variants) + 1, st->last_name)
             ? n
             : nullptr;
}

// Skips "Ul". An optional template head, the parameter types, 'E' and an index follow.
node *
parse_lambda (pstate *st)
{
  st->cursor += 2;
  int bad = 0;
  node *head = parse_template_head (st, &bad);
  if (bad)
    return nullptr;
  node *params = parse_parameter_types (st);
  if (!params)
    return nullptr;
  node *part = params;
  // With a template head, the parameters hang from the head's right and the head becomes the
  // lambda's part.
  if (head)
    {
      dm_right (head) = params;
      part = head;
    }
  if (!accept (st, 'E'))
    return nullptr;
  // The index uses read_index form, so "E_" gives 0 and "E0_" gives 1.
  int64_t index = read_index (st);
  if (index < 0)
    return nullptr;
  node *n = demangle_take_node (st);
  if (!n)
    return nullptr;
  n->kind = kind_lambda;
  n->u.indexed.node = part;
  n->u.indexed.number = (int32_t) index;
  return n;
}

node *
parse_unnamed_type (pstate *st)
{
  st->cursor += 2;
  int64_t index = read_index (st);
  if (index < 0)
    return nullptr;
  // An unnamed type is recorded as soon as it is built, whatever the caller's RECORD says.
  return recorded (st, make_number_node (st, kind_unnamed_type, index));
}

node *
parse_operator_name (pstate *st)
{
  node *op;
  // After "on", a "cv" code names a conversion operator even inside an expression, because the
  // expression flag is cleared for this read.
  if (peek (st) == 'o' && peek_next (st) == 'n')
    {
      st->cursor += 2;
      op = with_expression_flag (st, 0, [st] { return parse_operator (st); });
    }
  else
    op = parse_operator (st);
  // A literal operator ("li") is followed by its suffix's source name, and the two are joined as a
  // unary node.
  if (op && op->kind == kind_operator && strcmp (op->u.op->code, "li") == 0)
    return demangle_new_node (st, kind_unary, op, parse_source_name (st));
  return op;
}

// Each 'B' adds one tag around the name.
node *
parse_abi_tags (pstate *st, node *n)
{
  node *saved = st->last_name;
  while (n && accept (st, 'B'))
    n = demangle_new_node (st, kind_abi_tag, n, parse_source_name (st));
  // Restoring last_name keeps a tag from being taken as the class name of a following constructor
  // or destructor.
  st->last_name = saved;
  return n;
}

node *
parse_unqualified_core (pstate *st)
{
  char c = peek (st);
  char next = peek_next (st);
  if (is_digit (c))
    return parse_source_name (st);
  if (is_lower (c))
    return parse_operator_name (st);
  // "DC" must be tested before the plain 'C' and 'D' cases, or a structured binding would be read
  // as a constructor or destructor.
  if (c == 'D' && next == 'C')
    return parse_structured_binding (st);
  if (c == 'C')
    return parse_ctor (st);
  if (c == 'D')
    return parse_dtor (st);
  // An internal-linkage name is 'L', a source name and an optional discriminator.
  if (c == 'L')
    {
      st->cursor++;
      node *n = parse_source_name (st);
      if (n && !demangle_read_short_number (st))
        return nullptr;
      return n;
    }
  if (c == 'U' && next == 'l')
    return parse_lambda (st);
  if (c == 'U' && next == 't')
    return parse_unnamed_type (st);
  return nullptr;
}

// MODULE may already hold a module read by the caller. The wrappers are applied innermost to
// outermost: module entity, ABI tags, friend, then qualification by SCOPE.
node *
parse_unqualified (pstate *st, node *scope, node *module)
{
  if (!parse_module_name (st, &module))
    return nullptr;
  // An 'F' before the name marks a friend. The friend wrapper is added only after the tags, so it
  // surrounds them.
  bool friend_marker = accept (st, 'F');
  node *n = parse_unqualified_core (st);
  if (!n)
    return nullptr;
  if (module)
    n = demangle_new_node (st, kind_module_entity, n, module);
  n = parse_abi_tags (st, n);
  if (friend_marker)
    n = demangle_new_node (st, kind_friend, n, nullptr);
  if (scope)
    n = demangle_new_node (st, kind_qualified_name, scope, n);
  return n;
}

// Each 'W', optional 'P' and source name extends the module chain in *SLOT, with the previous
// module on the left. Every step is recorded. Returns 0 on any failure.
int
parse_module_name (pstate *st, node **slot)
{
  while (accept (st, 'W'))
    {
      int kind = accept (st, 'P') ? kind_module_partition : kind_module_name;
      node *n = demangle_new_node (st, kind, *slot, parse_source_name (st));
      if (!n || !demangle_add_substitution (st, n))
        return 0;
      *slot = n;
    }
  return 1;
}

// The length must be positive and the text must fit in the input. Otherwise null is returned, and
// when the text is too short last_name is also cleared.
node *
parse_source_name (pstate *st)
{
  int length = demangle_read_number (st);
  if (length < 1)
    return nullptr;
  if (st->input_end - st->cursor < length)
    {
      st->last_name = nullptr;
      return nullptr;
    }
  const char *text = st->cursor;
  st->cursor += length;
  // In java style one '$' after the text is skipped.
  if ((st->options & DEMANGLE_JAVA_STYLE) && *st->cursor == '$')
    st->cursor++;
  node *n;
  // A "_GLOBAL_" text with '.', '_' or '$' then 'N' is replaced by fixed text. For example,
  // "12_GLOBAL__N_1" has '_' at offset 8 and 'N' at offset 9.
  if (length >= 10 && memcmp (text, "_GLOBAL_", 8) == 0
      && (text[8] == '.' || text[8] == '_' || text[8] == '$')
      && text[9] == 'N')
    {
      static const char anonymous[] = "(anonymous namespace)";
      n = make_name (st, anonymous, sizeof anonymous - 1);
    }
  else
    n = make_name (st, text, length);
  st->last_name = n;
  return n;
}

// Upper-case letters only: 'A' is 10 and 'Z' is 35. Lower case is not a digit here.
int
base36_digit (char c)
{
  if (is_digit (c))
    return c - '0';
  if (is_upper (c))
    return c - 'A' + 10;
  return -1;
}

node *
parse_substitution (pstate *st, int in_prefix)
{
  if (!accept (st, 'S'))
    return nullptr;
  char c = peek (st);
  // A numbered substitution: "S_" is entry 0, "S0_" entry 1, "SA_" entry 11 and "S10_" entry
  // 1*36+0+1 = 37. The entry must already exist.
  if (is_digit (c) || is_upper (c) || c == '_')
    {
      uint64_t index = 0;
      if (!accept (st, '_'))
        {
          uint32_t id = 0;
          for (;;)
            {
              char d = peek (st);
              if (d == 0)
                return nullptr;
              if (d == '_')
                break;
              int value = base36_digit (d);
              if (value < 0)
                return nullptr;
              uint32_t grown = id * 36 + (uint32_t) value;
              if (grown < id)
                return nullptr;
              id = grown;
              st->cursor++;
            }
          st->cursor++;
          index = (uint64_t) id + 1;
        }
      if (index >= (uint64_t) st->substitution_count)
        return nullptr;
      return st->substitutions[index];
    }
  if (c == 0)
    return nullptr;
  st->cursor++;
  const std_abbreviation *row = nullptr;
  // Any other letter is an abbreviation, looked up in the table; an unknown letter fails after it
  // has been consumed.
  for (const std_abbreviation &candidate : std_abbreviations)
    if (candidate.code == c)
      row = &candidate;
  if (!row)
    return nullptr;
  // A prefix followed by a constructor or destructor code gets the full text, so "Ss" before "C1"
  // spells out the whole basic_string template.
  bool full = (st->options & DEMANGLE_LONG_SUBSTITUTIONS)
              || (in_prefix && (peek (st) == 'C' || peek (st) == 'D'));
  // The class name is taken from the node array only when the row has one, and it becomes
  // last_name for a following constructor or destructor.
  if (row->class_name)
    {
      node *class_name = demangle_take_node (st);
      if (!class_name)
        return nullptr;
      class_name->kind = kind_std_abbreviation;
      class_name->u.name.text = row->class_name;
      class_name->u.name.length = row->class_length;
      st->last_name = class_name;
    }
  node *n = demangle_take_node (st);
  if (!n)
    return nullptr;
  n->kind = kind_std_abbreviation;
  n->u.name.text = full ? row->full_text : row->short_text;
  n->u.name.length = full ? row->full_length : row->short_length;
  // An abbreviation with ABI tags is recorded; a plain one is not.
  if (peek (st) == 'B')
    return recorded (st, parse_abi_tags (st, n));
  return n;
}

node *
parse_template_param (pstate *st)
{
  if (!accept (st, 'T'))
    return nullptr;
  // "T_" is parameter 0 and "T0_" parameter 1.
  int64_t index = read_index (st);
  if (index < 0)
    return nullptr;
  return make_number_node (st, kind_template_param, index);
}

// A null result with *BAD clear means no declaration starts here, which ends the caller's list.
// *BAD marks a malformed one, for example "Tn" without a valid type.
node *
parse_template_param_decl (pstate *st, int *bad)
{
  depth_guard guard (st);
  if (!guard.ok)
    {
      *bad = 1;
      return nullptr;
    }
  // A 'T' followed by any other letter is not a declaration and fails without being consumed.
  if (peek (st) != 'T')
    return nullptr;
  char c = peek_next (st);
  node *n;
  switch (c)
    {
    case 'y':
      st->cursor += 2;
      return demangle_new_node (st, kind_type_param_decl, nullptr, nullptr);
    case 'n':
      st->cursor += 2;
      n = demangle_new_node (st, kind_nontype_param_decl,
                             demangle_parse_type (st), nullptr);
      break;
    case 'p':
      st->cursor += 2;
      n = demangle_new_node (st, kind_pack_param_decl,
                             parse_template_param_decl (st, bad), nullptr);
      break;
    case 't':
      {
        st->cursor += 2;
        node *head = parse_template_head (st, bad);
        n = accept (st, 'E') ? demangle_new_node (st, kind_template_param_decl,
                                                 head, nullptr)
                             : nullptr;
        break;
      }
    default:
      return nullptr;
    }
  if (!n)
    *bad = 1;
  return n;
}

// Declarations are linked through their right children. A head with no declarations, or one where
// any declaration was malformed, gives null.
node *
parse_template_head (pstate *st, int *bad)
{
  node *first = nullptr;
  node **slot = &first;
  while (node *decl = parse_template_param_decl (st, bad))
    {
      *slot = decl;
      slot = &dm_right (decl);
    }
  if (!first || *bad)
    return nullptr;
  return demangle_new_node (st, kind_template_head, first, nullptr);
}

node *
parse_template_args (pstate *st)
{
  // The caller has consumed the 'I'. A name seen inside the arguments must not stay as last_name,
  // so it is restored on success.
  node *saved = st->last_name;
  // "IE" yields a list node with no elements instead of failing.
  if (accept (st, 'E'))
    return demangle_new_node (st, kind_template_arg_list, nullptr, nullptr);
  node *first = nullptr;
  node **slot = &first;
  do
    {
      node *link = demangle_new_node (st, kind_template_arg_list,
                                      parse_template_arg (st), nullptr);
      if (!link || !link->u.pair.left)
        return nullptr;
      *slot = link;
      slot = &dm_right (link);
    }
  while (peek (st) != 'E' && peek (st) != 'Q');
  node *result = first;
  // A 'Q' after the arguments adds a constraint expression around the whole list.
  if (accept (st, 'Q'))
    result = demangle_new_node (st, kind_constraint, first,
                                parse_expression_in (st));
  if (!result || !accept (st, 'E'))
    return nullptr;
  st->last_name = saved;
  return result;
}

node *
parse_template_arg (pstate *st)
{
  depth_guard guard (st);
  if (!guard.ok)
    return nullptr;
  switch (peek (st))
    {
    // A 'J' pack is read as a nested argument list ending in 'E'.
    case 'I':
    case 'J':
      st->cursor++;
      return parse_template_args (st);
    case 'L':
      return parse_literal (st);
    case 'X':
      {
        st->cursor++;
        node *e = parse_expression_in (st);
        if (!e || !accept (st, 'E'))
          return nullptr;
        return e;
      }
    default:
      return demangle_parse_type (st);
    }
}

// Matches "r", "V", "K", "Dx", "Do", "DO" and "Dw". The second byte is read only after a 'D'.
int
is_fn_qualifier (const char *text)
{
  char c = text[0];
  if (c == 'r' || c == 'V' || c == 'K')
    return 1;
  if (c == 'D')
    {
      char d = text[1];
      return d == 'x' || d == 'o' || d == 'O' || d == 'w';
    }
  return 0;
}

// MEMBER_FUNCTION selects the "this" form of restrict, volatile and const. The 'D' forms ignore
// it.
node *
parse_one_qualifier (pstate *st, int member_function)
{
  char c = peek (st);
  st->cursor++;
  switch (c)
    {
    case 'r':
      return demangle_new_node (st, member_function ? kind_restrict_this
                                                    : kind_restrict,
                                nullptr, nullptr);
    case 'V':
      return demangle_new_node (st, member_function ? kind_volatile_this
                                                    : kind_volatile,
                                nullptr, nullptr);
    case 'K':
      return demangle_new_node (st, member_function ? kind_const_this
                                                    : kind_const,
                                nullptr, nullptr);
    default:
      break;
    }
  // The second letter after 'D' picks the kind. is_fn_qualifier has already limited it to 'x',
  // 'o', 'O' or 'w'.
  char d = peek (st);
  st->cursor++;
  switch (d)
    {
    case 'x':
      return demangle_new_node (st, kind_transaction_safe, nullptr, nullptr);
    case 'o':
      return demangle_new_node (st, kind_noexcept, nullptr, nullptr);
    case 'O':
      {
        node *e = parse_expression_in (st);
        if (!e || !accept (st, 'E'))
          return nullptr;
        return demangle_new_node (st, kind_noexcept, nullptr, e);
      }
    // This is "Dw": the exception specification's types, up to an 'E'.
    default:
      {
        node *list = parse_parameter_types (st);
        if (!list || !accept (st, 'E'))
          return nullptr;
        return demangle_new_node (st, kind_throw_spec, nullptr, list);
      }
    }
}

// Links qualifiers through their left children and returns the address of the innermost left,
// where the caller hangs the qualified thing. Returns null if any qualifier fails.
node **
parse_qualifiers (pstate *st, node **slot, int member_function)
{
  node **start = slot;
  while (is_fn_qualifier (st->cursor))
    {
      node *n = parse_one_qualifier (st, member_function);
      if (!n)
        return nullptr;
      *slot = n;
      slot = &dm_left (n);
    }
  // Plain qualifiers followed by a function type apply to that function, so they are retyped to
  // the "this" kinds; for example, "KFvvE" gives const_this.
  if (!member_function && peek (st) == 'F')
    for (node **p = start; p != slot; p = &dm_left (*p))
      {
        node *q = *p;
        if (q->kind == kind_restrict)
          q->kind = kind_restrict_this;
        else if (q->kind == kind_volatile)
          q->kind = kind_volatile_this;
        else if (q->kind == kind_const)
          q->kind = kind_const_this;
      }
  return slot;
}

node *
parse_qualified_type (pstate *st)
{
  node *root = nullptr;
  node **slot = parse_qualifiers (st, &root, 0);
  if (!slot)
    return nullptr;
  node *inner = peek (st) == 'F' ? parse_function_type (st)
                                 : demangle_parse_type (st);
  if (!inner)
    return nullptr;
  *slot = inner;
  // A reference-qualified function type is rotated outermost. For "KFvvRE", const_this over
  // lvalue_ref_this over the function becomes lvalue_ref_this over const_this over the function.
  if (inner->kind == kind_lvalue_ref_this
      || inner->kind == kind_rvalue_ref_this)
    {
      *slot = dm_left (inner);
      dm_left (inner) = root;
      root = inner;
    }
  return recorded (st, root);
}

node *
parse_array_type (pstate *st)
{
  st->cursor++;
  node *dimension = nullptr;
  // "A10_i" keeps "10" as text, "A_i" has no dimension, and anything else is read as an expression
  // up to '_'.
  if (is_digit (peek (st)))
    {
      const char *start = st->cursor;
      while (is_digit (peek (st)))
        st->cursor++;
      dimension = make_name (st, start, (int) (st->cursor - start));
      if (!dimension)
        return nullptr;
    }
  else if (peek (st) != '_')
    {
      dimension = parse_expression_in (st);
      if (!dimension)
        return nullptr;
    }
  // The element type becomes the right child, and the dimension, possibly null, the left.
  if (!accept (st, '_'))
    return nullptr;
  return demangle_new_node (st, kind_array_type, dimension,
                            demangle_parse_type (st));
}

node *
parse_template_param_type (pstate *st)
{
  node *param = parse_template_param (st);
  if (!param || peek (st) != 'I')
    return param;
  // Outside a conversion operator, "T_IiE" is a template whose parameter is recorded before the
  // arguments are read.
  if (!st->in_conversion)
    {
      if (!demangle_add_substitution (st, param))
        return nullptr;
      st->cursor++;
      return demangle_new_node (st, kind_template, param,
                                parse_template_args (st));
    }
  /* In a conversion operator's type the arguments may belong to the
     operator's name; they are the parameter's only when a second list
     follows.  A position once found to hold the name's arguments is not
     read again: the reads nest, and every rewind would repeat the inner
     ones.  */
  size_t at = (size_t) (st->cursor - st->input_start);
  // The bitmap has one bit per input position: position 19 is byte 2, bit 3 (mask 8).
  unsigned char *seen = st->operator_args_seen;
  unsigned char bit = (unsigned char) (1u << (at % 8));
  if (seen && (seen[at / 8] & bit))
    return param;
  const char *cursor = st->cursor;
  int32_t node_count = st->node_count;
  int32_t substitution_count = st->substitution_count;
  st->cursor++;
  node *args = parse_template_args (st);
  if (args && peek (st) == 'I')
    {
      if (!demangle_add_substitution (st, param))
        return nullptr;
      return demangle_new_node (st, kind_template, param, args);
    }
  // Rolling back the cursor and both counts discards every node and candidate the trial read made.
  st->cursor = cursor;
  st->node_count = node_count;
  st->substitution_count = substitution_count;
  if (seen)
    seen[at / 8] |= bit;
  return param;
}

node *
parse_vector_type (pstate *st)
{
  node *dimension;
  if (accept (st, '_'))
    dimension = parse_expression_in (st);
  else
    dimension = make_number_node (st, kind_number, demangle_read_number (st));
  if (!dimension || !accept (st, '_'))
    return nullptr;
  return demangle_new_node (st, kind_vector_type, dimension,
                            demangle_parse_type (st));
}

/* 'D' types; *RECORD is cleared for those that are never candidates.  */
node *
parse_d_type (pstate *st, bool *record)
{
  // At least one byte must follow the 'D'; both bytes are then consumed.
  char c = peek_next (st);
  if (!c)
    return nullptr;
  st->cursor += 2;
  switch (c)
    {
    // "DF16b" is the bfloat16 row, and only 16 bits is accepted. "DF32_" and "DF64x" become
    // extended builtins that keep the bit count and the 'x' suffix.
    case 'F':
      {
        *record = false;
        int bits = demangle_read_number (st);
        char suffix = peek (st);
        if (suffix == 'b')
          {
            st->cursor++;
            return bits == 16 ? make_builtin (st, builtin_row_bfloat16)
                              : nullptr;
          }
        if (suffix != 'x' && suffix != '_')
          return nullptr;
        st->cursor++;
        node *n = demangle_take_node (st);
        if (!n)
          return nullptr;
        n->kind = kind_extended_builtin;
        n->u.extended.row = &demangle_builtin_rows[builtin_row_float_n];
        n->u.extended.bits = (int16_t) bits;
        n->u.extended.suffix = suffix == 'x' ? 'x' : 0;
        return n;
      }
    case 'T':
    case 't':
      {
        node *e = parse_expression_in (st);
        if (!e || !accept (st, 'E'))
          return nullptr;
        return demangle_new_node (st, kind_decltype, e, nullptr);
      }
    // The placeholder types 'a' and 'c' are not recorded as candidates.
    case 'a':
      *record = false;
      return make_name (st, "auto", 4);
    case 'c':
      *record = false;
      return make_name (st, "decltype(auto)", 14);
    case 'd':
    case 'e':
    case 'f':
    case 'h':
    case 'i':
    case 'n':
    case 's':
    case 'u':
      {
        *record = false;
        // The position in this string picks a row from decimal32 on: 'f' decimal32, 'd' decimal64,
        // 'e' decimal128, 'h' half, 'u' char8_t, 's' char16_t, 'i' char32_t, 'n'
        // decltype(nullptr).
        static const char codes[] = "fdehusin";
        return make_builtin (st, builtin_row_decimal32
                                     + (int) (strchr (codes, c) - codes));
      }
    case 'p':
      return demangle_new_node (st, kind_pack_expansion,
                                demangle_parse_type (st), nullptr);
    case 'v':
      return parse_vector_type (st);
    default:
      return nullptr;
    }
}

// Letters excluded here are read by other paths, 'u' as a vendor type and 'r' as a qualifier; 'k',
// 'p' and 'q' fall to name parsing.
bool
builtin_code_p (char c)
{
  return (c >= 'a' && c <= 'j') || (c >= 'l' && c <= 'o') || c == 's'
         || c == 't' || (c >= 'v' && c <= 'z');
}

// Unless unlimited, a function type nested more than 2048 deep fails. Null is also returned when
// the cursor is not at 'F'.
node *
parse_function_type (pstate *st)
{
  bool limited = !(st->options & DEMANGLE_UNLIMITED);
  if (limited && st->type_depth > 2048)
    return nullptr;
  st->type_depth++;
  node *result = nullptr;
  if (accept (st, 'F'))
    {
      // An optional 'Y' after 'F' is skipped and leaves no trace in the tree.
      accept (st, 'Y');
      node *type = parse_bare_function_type (st, 1);
      if (type)
        type = demangle_read_ref_qualifier (st, type);
      if (type && accept (st, 'E'))
        result = type;
    }
  st->type_depth--;
  return result;
}

node *
parse_bare_function_type (pstate *st, int has_return_type)
{
  node *return_type = nullptr;
  // A 'J' is consumed even when HAS_RETURN_TYPE already demands a return type.
  if (accept (st, 'J') || has_return_type)
    {
      return_type = demangle_parse_type (st);
      if (!return_type)
        return nullptr;
    }
  node *params = parse_parameter_types (st);
  if (!params)
    return nullptr;
  return demangle_new_node (st, kind_function_type, return_type, params);
}

node *
parse_parameter_types (pstate *st)
{
  node *first = nullptr;
  node **slot = &first;
  int count = 0;
  for (;;)
    {
      char c = peek (st);
      if (at_end (st) || c == 'E' || c == '.' || c == 'Q')
        break;
      // "RE" and "OE" end the list because they are the function's reference qualifier and closing
      // 'E'.
      if ((c == 'R' || c == 'O') && peek_next (st) == 'E')
        break;
      node *link = demangle_new_node (st, kind_parameter_list,
                                      demangle_parse_type (st), nullptr);
      if (!link || !dm_left (link))
        return nullptr;
      *slot = link;
      slot = &dm_right (link);
      count++;
    }
  // An empty list fails, so every function type needs at least one parameter code.
  if (count == 0)
    return nullptr;
  node *only = dm_left (first);
  // A lone void means no parameters, so "Fvv" yields a one-link list whose type is cleared.
  if (count == 1 && only->kind == kind_builtin_type
      && only->u.builtin->print_class == print_void)
    dm_left (first) = nullptr;
  return first;
}

bool
code_is (const node *op, const char *code)
{
  return op->u.op->code[0] == code[0] && op->u.op->code[1] == code[1];
}

node *
parse_unresolved_name (pstate *st)
{
  st->cursor += 2;
  char c = peek (st);
  node *scope;
  // When unresolved_state is nonzero and the next byte can start a name, the state becomes -1 and
  // the scope is read as a prefix with an optional 'E'. Otherwise the scope is a single type.
  if (st->unresolved_state != 0
      && (is_digit (c) || c == 'C' || c == 'L' || c == 'U' || is_lower (c)))
    {
      st->unresolved_state = -1;
      scope = parse_prefix (st, 0);
      accept (st, 'E');
    }
  else
    scope = demangle_parse_type (st);
  if (!scope)
    return nullptr;
  node *n = parse_unqualified (st, scope, nullptr);
  if (n && accept (st, 'I'))
    n = demangle_new_node (st, kind_template, n, parse_template_args (st));
  return n;
}

// "fpT" is index 0, "fp_" index 1 and "fp0_" index 2. The bound keeps the value plus 2 within a
// 32-bit int.
node *
parse_function_param (pstate *st)
{
  st->cursor += 2;
  int64_t index;
  if (accept (st, 'T'))
    index = 0;
  else if (accept (st, '_'))
    index = 1;
  else if (peek (st) == 'n')
    return nullptr;
  else
    {
      int value = demangle_read_number (st);
      if (value < 0 || value >= 2147483646 || !accept (st, '_'))
        return nullptr;
      index = value + 2;
    }
  return make_number_node (st, kind_function_param, index);
}

node *
make_unary (pstate *st, node *op, node *operand)
{
  return demangle_new_node (st, kind_unary, op, operand);
}

// The operator is on the left and both operands share one node on the right, so either operand
// being null fails the whole expression.
node *
make_binary (pstate *st, node *op, node *first, node *second)
{
  return demangle_new_node (st, kind_binary, op,
                            demangle_new_node (st, kind_binary_operands, first,
                                               second));
}

// The third operand may be null, because the rest node needs only its left, as in a new-expression
// with no initializer.
node *
make_ternary (pstate *st, node *op, node *first, node *second, node *third)
{
  node *rest = demangle_new_node (st, kind_ternary_rest, second, third);
  return demangle_new_node (st, kind_ternary, op,
                            demangle_new_node (st, kind_ternary_first, first,
                                               rest));
}

// "pp_" and "mm_" are prefix forms. Without the '_', the operand is stored twice in an operands
// node, which sets the postfix form apart in the tree. "sP" takes template arguments instead of an
// expression.
node *
parse_unary_operand (pstate *st, node *op)
{
  bool step = code_is (op, "pp") || code_is (op, "mm");
  bool prefix = step && accept (st, '_');
  node *operand;
  if (code_is (op, "sP"))
    operand = parse_template_args (st);
  else
    operand = parse_expression (st);
  if (step && !prefix)
    return make_unary (st, op,
                       demangle_new_node (st, kind_binary_operands, operand,
                                          operand));
  return make_unary (st, op, operand);
}

// After a "dt" or "pt" operator, the member may be a global-scope or unresolved expression, or an
// unqualified name with optional template arguments.
node *
parse_member_name (pstate *st)
{
  if ((peek (st) == 'g' && peek_next (st) == 's')
      || (peek (st) == 's' && peek_next (st) == 'r'))
    return parse_expression (st);
  node *n = parse_unqualified (st, nullptr, nullptr);
  if (n && accept (st, 'I'))
    n = demangle_new_node (st, kind_template, n, parse_template_args (st));
  return n;
}

// For the casts "sc", "rc", "cc" and "dc" the first operand is a type. For the folds "fl" and "fr"
// it is an operator, and for "di" a name. A call ("cl") takes its arguments as a list ending in
// 'E'.
node *
parse_binary_operands (pstate *st, node *op)
{
  const char *code = op->u.op->code;
  node *first;
  if (code[1] == 'c'
      && (code[0] == 's' || code[0] == 'r' || code[0] == 'c'
          || code[0] == 'd'))
    first = demangle_parse_type (st);
  else if (code[0] == 'f')
    first = parse_operator (st);
  else if (code_is (op, "di"))
    first = parse_unqualified (st, nullptr, nullptr);
  else
    first = parse_expression (st);
  if (!first)
    return nullptr;
  node *second;
  if (code_is (op, "cl"))
    second = parse_expression_list (st, 'E');
  else if (code_is (op, "dt") || code_is (op, "pt"))
    second = parse_member_name (st);
  else
    second = parse_expression (st);
  return make_binary (st, op, first, second);
}

// The placement list ends at '_'. After the type, 'E' means no initializer, "pi" a parenthesized
// list, and "il" a braced list parsed as an expression.
node *
parse_new_expression (pstate *st, node *op)
{
  node *placement = parse_expression_list (st, '_');
  node *type = demangle_parse_type (st);
  if (!placement || !type)
    return nullptr;
  node *init;
  if (accept (st, 'E'))
    init = nullptr;
  else if (peek (st) == 'p' && peek_next (st) == 'i')
    {
      st->cursor += 2;
      init = parse_expression_list (st, 'E');
      if (!init)
        return nullptr;
    }
  else if (peek (st) == 'i' && peek_next (st) == 'l')
    {
      init = parse_expression (st);
      if (!init)
        return nullptr;
    }
  else
    return nullptr;
  return make_ternary (st, op, placement, type, init);
}

// "qu" and "dX" take three expressions. "fL" and "fR" take an operator and two expressions. Only
// "nw" and "na" go on to the new-expression form.
node *
parse_ternary_operands (pstate *st, node *op)
{
  const char *code = op->u.op->code;
  if (code_is (op, "qu") || code_is (op, "dX"))
    {
      node *first = parse_expression (st);
      node *second = parse_expression (st);
      node *third = parse_expression (st);
      return make_ternary (st, op, first, second, third);
    }
  if (code[0] == 'f')
    {
      node *fold_op = parse_operator (st);
      node *first = parse_expression (st);
      node *second = parse_expression (st);
      return make_ternary (st, op, fold_op, first, second);
    }
  if (code_is (op, "nw") || code_is (op, "na"))
    return parse_new_expression (st, op);
  return nullptr;
}

// "st" takes a type, not an expression. Table operators then dispatch on arity, vendor operators
// of arity 0 or 1 are supported, and a cast takes either a list after '_' or a single expression.
node *
parse_operator_expression (pstate *st)
{
  node *op = parse_operator (st);
  if (!op)
    return nullptr;
  switch (op->kind)
    {
    case kind_operator:
      if (code_is (op, "st"))
        return make_unary (st, op, demangle_parse_type (st));
      switch (op->u.op->arity)
        {
        case 0:
          return demangle_new_node (st, kind_nullary, op, nullptr);
        case 1:
          return parse_unary_operand (st, op);
        case 2:
          return parse_binary_operands (st, op);
        case 3:
          return parse_ternary_operands (st, op);
        default:
          return nullptr;
        }
    case kind_vendor_operator:
      if (op->u.vendor_op.arity == 0)
        return demangle_new_node (st, kind_nullary, op, nullptr);
      if (op->u.vendor_op.arity == 1)
        return make_unary (st, op, parse_expression (st));
      return nullptr;
    case kind_cast:
      if (accept (st, '_'))
        return make_unary (st, op, parse_expression_list (st, 'E'));
      return make_unary (st, op, parse_expression (st));
    default:
      return nullptr;
    }
}

// Tests run in a fixed order, so a two-letter form such as "sr" or "il" is recognised before the
// operator table is searched.
node *
parse_expression (pstate *st)
{
  depth_guard guard (st);
  if (!guard.ok)
    return nullptr;
  char c = peek (st);
  char next = peek_next (st);
  if (c == 'L')
    return parse_literal (st);
  if (c == 'T')
    return parse_template_param (st);
  if (c == 'f' && next == 'p')
    return parse_function_param (st);
  if ((c == 'o' && next == 'n') || is_digit (c))
    {
      if (c == 'o')
        st->cursor += 2;
      node *n = parse_unqualified (st, nullptr, nullptr);
      if (n && accept (st, 'I'))
        n = demangle_new_node (st, kind_template, n, parse_template_args (st));
      return n;
    }
  if (c == 's' && next == 'r')
    return parse_unresolved_name (st);
  if (c == 's' && next == 'p')
    {
      st->cursor += 2;
      return demangle_new_node (st, kind_pack_expansion, parse_expression (st),
                                nullptr);
    }
  if ((c == 'i' || c == 't') && next == 'l')
    {
      st->cursor += 2;
      node *type = nullptr;
      if (c == 't')
        {
          type = demangle_parse_type (st);
          if (!type)
            return nullptr;
        }
      if (st->input_end - st->cursor < 2)
        return nullptr;
      return demangle_new_node (st, kind_init_list, type,
                                parse_expression_list (st, 'E'));
    }
  if (c == 'u')
    {
      st->cursor++;
      node *name = parse_source_name (st);
      return demangle_new_node (st, kind_vendor_expression, name,
                                name ? parse_template_args (st) : nullptr);
    }
  return parse_operator_expression (st);
}

// An immediate terminator gives a list node with no element. Every element is read with the
// expression flag set, and a null element fails the list.
node *
parse_expression_list (pstate *st, char terminator)
{
  if (accept (st, terminator))
    return demangle_new_node (st, kind_parameter_list, nullptr, nullptr);
  node *first = nullptr;
  node **slot = &first;
  do
    {
      node *link = demangle_new_node (st, kind_parameter_list,
                                      parse_expression_in (st), nullptr);
      if (!link || !dm_left (link))
        return nullptr;
      *slot = link;
      slot = &dm_right (link);
    }
  while (!accept (st, terminator));
  return first;
}

// Both code bytes are consumed before the lookup and are not restored on failure. "v" and a digit
// is a vendor operator whose arity is that digit.
node *
parse_operator (pstate *st)
{
  char c1 = peek (st);
  char c2 = 0;
  if (c1)
    {
      st->cursor++;
      c2 = peek (st);
      if (c2)
        st->cursor++;
    }
  if (c1 == 'v' && is_digit (c2))
    {
      node *name = parse_source_name (st);
      node *n = demangle_take_node (st);
      return demangle_fill_vendor_operator (n, c2 - '0', name) ? n : nullptr;
    }
  if (c1 == 'c' && c2 == 'v')
    {
      int saved = st->in_conversion;
      st->in_conversion = !st->in_expression;
      node *type = demangle_parse_type (st);
      // With no enclosing expression the type belongs to a conversion operator; otherwise the code
      // is a cast.
      int kind = st->in_conversion ? kind_conversion : kind_cast;
      st->in_conversion = saved;
      return demangle_new_node (st, kind, type, nullptr);
    }
  int low = 0;
  int high = demangle_operator_count;
  while (low < high)
    {
      int middle = low + (high - low) / 2;
      const demangle_operator_row *row = &demangle_operator_rows[middle];
      unsigned char r1 = (unsigned char) row->code[0];
      unsigned char r2 = (unsigned char) row->code[1];
      unsigned char u1 = (unsigned char) c1;
      unsigned char u2 = (unsigned char) c2;
      if (u1 == r1 && u2 == r2)
        {
          node *n = demangle_take_node (st);
          if (!n)
            return nullptr;
          n->kind = kind_operator;
          n->u.op = row;
          return n;
        }
      if (u1 < r1 || (u1 == r1 && u2 < r2))
        high = middle;
      else
        low = middle + 1;
    }
  return nullptr;
}

// A literal starting '_' or 'Z' is a nested encoding. "LDnE" gives the nullptr type alone. "Li5E"
// is a literal and "Lin5E" a negative literal. An empty value such as "LiE" fails, because a
// literal needs both children.
node *
parse_literal (pstate *st)
{
  if (!accept (st, 'L'))
    return nullptr;
  node *result;
  if (peek (st) == '_' || peek (st) == 'Z')
    result = demangle_parse_top (st, 0);
  else
    {
      node *type = demangle_parse_type (st);
      if (!type)
        return nullptr;
      if (type->kind == kind_builtin_type
          && type->u.builtin == &demangle_builtin_rows[builtin_row_nullptr]
          && accept (st, 'E'))
        return type;
      int kind = accept (st, 'n') ? kind_negative_literal : kind_literal;
      const char *start = st->cursor;
      while (peek (st) != 'E')
        {
          if (at_end (st))
            return nullptr;
          st->cursor++;
        }
      node *value = st->cursor > start
                        ? make_name (st, start, (int) (st->cursor - start))
                        : nullptr;
      result = demangle_new_node (st, kind, type, value);
    }
  if (!result || !accept (st, 'E'))
    return nullptr;
  return result;
}

} // namespace

// At top level "_Z" is required, while a nested literal accepts a bare 'Z'. Clone suffixes are
// read only at top level with parameters enabled.
demangle_node *
demangle_parse_top (demangle_parse_state *st, int top_level)
{
  if (!accept (st, '_') && top_level)
    return nullptr;
  if (!accept (st, 'Z'))
    return nullptr;
  node *result = (peek (st) == 'G' || peek (st) == 'T')
                     ? demangle_parse_special (st)
                     : demangle_parse_encoding (st, top_level);
  if (top_level && (st->options & DEMANGLE_PARAMETERS))
    result = read_clone_suffixes (st, result);
  return result;
}

// Without the parameters option, a top-level encoding stops after the name with its function
// qualifiers stripped, and the remaining input is left unread. A local name whose entity strips to
// nothing fails.
demangle_node *
demangle_parse_encoding (demangle_parse_state *st, int top_level)
{
  node *name = parse_name (st, 0);
  if (!name)
    return nullptr;
  if (top_level && !(st->options & DEMANGLE_PARAMETERS))
    {
      name = strip_fn_qualifiers (name);
      if (name && name->kind == kind_local_name)
        {
          dm_right (name) = strip_fn_qualifiers (dm_right (name));
          if (!dm_right (name))
            return nullptr;
        }
      return name;
    }
  if (peek (st) == 'E' || at_end (st))
    return name;
  node *type = parse_bare_function_type (st, has_return_type (name));
  if (!type)
    return nullptr;
  if (!top_level && name->kind == kind_local_name
      && type->kind == kind_function_type)
    dm_left (type) = nullptr;
  if (accept (st, 'Q'))
    type = demangle_new_node (st, kind_constraint, type,
                              parse_expression_in (st));
  return demangle_new_node (st, kind_typed_name, name, type);
}

// The letter after 'T' or 'G' must be present; it is consumed before dispatch.
demangle_node *
demangle_parse_special (demangle_parse_state *st)
{
  depth_guard guard (st);
  if (!guard.ok)
    return nullptr;
  char c = peek (st);
  if (c != 'T' && c != 'G')
    return nullptr;
  st->cursor++;
  char code = peek (st);
  if (!code)
    return nullptr;
  st->cursor++;
  return c == 'T' ? parse_special_t (st, code) : parse_special_g (st, code);
}

// Qualified types are tried first. A builtin letter maps to row c-'a' and is never recorded. Other
// types are recorded after parsing, so "PKc" records const char as "S_" and const char* as "S0_".
// Names record themselves.
demangle_node *
demangle_parse_type (demangle_parse_state *st)
{
  depth_guard guard (st);
  if (!guard.ok)
    return nullptr;
  if (is_fn_qualifier (st->cursor))
    return parse_qualified_type (st);
  char c = peek (st);
  if (builtin_code_p (c))
    {
      st->cursor++;
      return make_builtin (st, c - 'a');
    }
  node *n;
  bool record = true;
  switch (c)
    {
    case 'u':
      st->cursor++;
      n = demangle_new_node (st, kind_vendor_type, parse_source_name (st),
                             nullptr);
      break;
    case 'U':
      {
        st->cursor++;
        node *name = parse_source_name (st);
        if (name && accept (st, 'I'))
          name = demangle_new_node (st, kind_template, name,
                                    parse_template_args (st));
        if (!name)
          return nullptr;
        n = demangle_new_node (st, kind_vendor_qualifier,
                               demangle_parse_type (st), name);
        break;
      }
    case 'F':
      n = parse_function_type (st);
      break;
    case 'A':
      n = parse_array_type (st);
      break;
    case 'M':
      {
        st->cursor++;
        node *class_type = demangle_parse_type (st);
        node *member_type = class_type ? demangle_parse_type (st) : nullptr;
        n = demangle_new_node (st, kind_member_pointer, class_type,
                               member_type);
        break;
      }
    case 'P':
    case 'R':
    case 'O':
    case 'C':
    case 'G':
      {
        static const int kinds[] = { kind_pointer, kind_lvalue_reference,
                                     kind_rvalue_reference, kind_complex,
                                     kind_imaginary };
        static const char codes[] = "PROCG";
        st->cursor++;
        n = demangle_new_node (st, kinds[strchr (codes, c) - codes],
                               demangle_parse_type (st), nullptr);
        break;
      }
    case 'T':
      n = parse_template_param_type (st);
      break;
    case 'D':
      n = parse_d_type (st, &record);
      break;
    default:
      /* A name records itself.  */
      return parse_name (st, 1);
    }
  if (n && record)
    return recorded (st, n);
  return n;
}
