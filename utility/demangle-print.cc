/* The demangler's print state: the 256-byte output buffer and its
   flushes, the appenders, the guard every node print passes through,
   template-argument and pack lookup, and the printing of names, special
   names, lambdas and template heads.  Types and expressions have their
   own files.  */
#include "utility/demangle-internal.h"

#include <cstdio>
#include <cstring>

// The print state reaches every printer in this file through this alias; a failure set anywhere in
// it stops all later output.
typedef demangle_print_state print_state;
typedef demangle_node node;

// Ends the pending text with a NUL, hands those LENGTH characters to the sink and starts a new
// fill. Index 255 is still inside the 256-byte buffer, so a full fill of 255 leaves room for the
// terminator; flush_count records how many pieces went out.
static void
flush (print_state *ps, uint64_t length)
{
  ps->buffer[length] = 0;
  ps->sink (ps->buffer, length, ps->sink_arg);
  ps->fill = 0;
  ps->flush_count++;
}

// Every character of output passes through here. Once failed is set, or total reaches
// demangle_output_limit, later characters are dropped, so callers need not check for failure
// between appends. A flush happens when 255 characters are pending. last_char keeps the newest
// character even across a flush, and emit_template reads it to avoid writing '<<' or '>>'.
void
demangle_emit_char (print_state *ps, char c)
{
  if (ps->failed)
    return;
  if (ps->total >= demangle_output_limit)
    {
      ps->failed = 1;
      return;
    }
  if (ps->fill == 255)
    flush (ps, 255);
  ps->buffer[ps->fill++] = c;
  ps->last_char = c;
  ps->total++;
}

void
demangle_emit_text (print_state *ps, const char *text, size_t length)
{
  for (size_t i = 0; i < length; i++)
    demangle_emit_char (ps, text[i]);
}

void
demangle_emit_string (print_state *ps, const char *text)
{
  demangle_emit_text (ps, text, strlen (text));
}

void
demangle_emit_number (print_state *ps, int n)
{
  // Sixteen bytes hold any 32-bit int in decimal: -2147483648 is 11 characters plus the NUL, so
  // snprintf's result is exactly the count written.
  char digits[16];
  int length = snprintf (digits, sizeof digits, "%d", n);
  demangle_emit_text (ps, digits, (size_t) length);
}

// Passes pending text on only when 254 or more characters wait; with fewer it does nothing, unlike
// demangle_final_flush.
void
demangle_early_flush (print_state *ps)
{
  if (ps->fill >= 254)
    flush (ps, ps->fill);
}

void
demangle_final_flush (print_state *ps)
{
  // Runs even with nothing pending, so an empty result still reaches the sink as one zero-length,
  // NUL-terminated piece.
  flush (ps, ps->fill);
}

void
demangle_emit_guarded (print_state *ps, unsigned int options, node *n)
{
  // Every child print goes through this guard. A null node fails, as does a node already open
  // twice on the current path (print_count above 1) or nesting past 1024 levels. The failure
  // replaces recursing, so cyclic or very deep substitution graphs end instead of looping or
  // exhausting the stack.
  if (!n || n->print_count > 1 || ps->depth > 1024)
    {
      ps->failed = 1;
      return;
    }
  n->print_count++;
  // The frame lives on this call's stack, so component_stack must be popped before returning.
  // Inner printers see the chain of enclosing nodes only while this node prints.
  demangle_component_frame frame = { n, ps->component_stack };
  ps->component_stack = &frame;
  ps->depth++;
  demangle_emit_node (ps, options, n);
  ps->component_stack = frame.parent;
  ps->depth--;
  n->print_count--;
}

void
demangle_emit_node (print_state *ps, unsigned int options, node *n)
{
  if (!n)
    {
      ps->failed = 1;
      return;
    }
  if (ps->failed)
    return;
  if (n->kind < 0 || n->kind >= demangle_kind_count)
    {
      ps->failed = 1;
      return;
    }
  // The name, type and expression printers are tried in that order, and each returns true when it
  // handled the kind. An out-of-range kind fails before any of them sees it.
  if (demangle_emit_name_kind (ps, options, n)
      || demangle_emit_type_kind (ps, options, n)
      || demangle_emit_expression_kind (ps, options, n))
    return;
  /* The kinds that only their parents print.  */
  ps->failed = 1;
}

node *
demangle_find_template_arg (print_state *ps, node *param)
{
  // Reads the innermost template on ps->templates. The owner's right operand is a chain of
  // kind_template_arg_list links whose left operands are the arguments; for index 2 the loop steps
  // right twice and returns the third link's left operand. Having no template context is a
  // failure, while a missing owner, a short chain or a foreign link only gives null.
  if (!ps->templates)
    {
      ps->failed = 1;
      return nullptr;
    }
  node *owner = ps->templates->node;
  if (!owner)
    return nullptr;
  node *list = dm_right (owner);
  int32_t index = (int32_t) param->u.number;
  // A negative index gives the whole argument list rather than one element.
  if (index < 0)
    return list;
  for (; list && index > 0; index--)
    {
      if (list->kind != kind_template_arg_list)
        return nullptr;
      list = dm_right (list);
    }
  if (!list || list->kind != kind_template_arg_list)
    return nullptr;
  return dm_left (list);
}

int
demangle_pack_size (node *list)
{
  int count = 0;
  // Counting stops at the first link with an empty left operand or of another kind: three links
  // whose third is empty give 2.
  for (; list && list->kind == kind_template_arg_list && dm_left (list);
       list = dm_right (list))
    count++;
  return count;
}

node *
demangle_pack_element (node *list, int i)
{
  // Counts from zero. Unlike demangle_pack_size it does not stop at an empty left operand, so it
  // can return null from inside the list.
  for (; list && list->kind == kind_template_arg_list; list = dm_right (list))
    {
      if (i-- == 0)
        return dm_left (list);
    }
  return nullptr;
}

namespace {

/* The search behind demangle_find_pack.  Substitutions make the tree a
   graph in which a node is reached along many paths, exponentially many in
   the input's length, and a rewritten node may even lie below itself; a
   node this search has passed already found nothing (or is being searched
   right now), so it is passed over.  Depth counts with the printer's so
   that the walk stops where printing would.  */
node *
find_pack_in (print_state *ps, node *n)
{
  // Right operands are followed by looping and left operands by recursion, so only left nesting
  // adds to depth.
  while (n && n->pack_search_mark != ps->pack_search_count)
    {
      n->pack_search_mark = ps->pack_search_count;
      switch (n->kind)
        {
        // These kinds end this path of the search without being entered. A nested pack expansion
        // is not entered, so only packs outside any inner expansion are found.
        case kind_name:
        case kind_function_param:
        case kind_std_abbreviation:
        case kind_builtin_type:
        case kind_operator:
        case kind_character:
        case kind_number:
        case kind_lambda:
        case kind_default_arg:
        case kind_unnamed_type:
        case kind_pack_expansion:
        case kind_abi_tag:
        case kind_extended_builtin:
          return nullptr;
        case kind_template_param:
          {
            // The parameter is the pack when its argument is an argument list; otherwise null
            // comes back and the caller moves on to its right sibling.
            node *arg = demangle_find_template_arg (ps, n);
            return arg && arg->kind == kind_template_arg_list ? arg : nullptr;
          }
        // These kinds keep their operand outside the left and right pair, so the walk moves to it
        // directly.
        case kind_ctor:
        case kind_dtor:
          n = n->u.xtor.name;
          continue;
        case kind_vendor_operator:
          n = n->u.vendor_op.name;
          continue;
        default:
          {
            if (ps->depth > 1024)
              {
                ps->failed = 1;
                return nullptr;
              }
            ps->depth++;
            node *found = find_pack_in (ps, dm_left (n));
            ps->depth--;
            if (found)
              return found;
            n = dm_right (n);
            continue;
          }
        }
    }
  return nullptr;
}

} // namespace

node *
demangle_find_pack (print_state *ps, node *n)
{
  // Bumping the count starts a fresh search, so marks left by earlier searches no longer match and
  // each node may be visited once again.
  ps->pack_search_count++;
  return find_pack_in (ps, n);
}

/* The argument a template parameter stands for, an element of it when it
   is a pack printed inside an expansion.  */
node *
demangle_resolve_param (print_state *ps, node *param)
{
  node *arg = demangle_find_template_arg (ps, param);
  // Only a non-negative pack_index selects an element. demangle_emit_tree starts pack_index at 0,
  // so at top level a pack argument resolves to its first element; a non-list argument is returned
  // as it is.
  if (arg && arg->kind == kind_template_arg_list && ps->pack_index >= 0)
    arg = demangle_pack_element (arg, ps->pack_index);
  return arg;
}

/* "{default arg#N}::" before the entity of a default argument; gives the
   entity to print.  */
node *
demangle_emit_default_arg_prefix (print_state *ps, node *entity)
{
  // Any other entity, or null, passes through with nothing printed.
  if (!entity || entity->kind != kind_default_arg)
    return entity;
  demangle_emit_string (ps, "{default arg#");
  // The stored number counts from zero and prints from one, so 0 gives {default arg#1}::.
  demangle_emit_number (ps, (int) ((int64_t) entity->u.indexed.number + 1));
  demangle_emit_text (ps, "}::", 3);
  return entity->u.indexed.node;
}

namespace {

void
emit_java_name (print_state *ps, const char *text, int length)
{
  // Replaces each __U escape, hex digits closed by '_', with the one character they give: a__U41_b
  // prints aAb.
  int i = 0;
  while (i < length)
    {
      if (length - i >= 4 && memcmp (text + i, "__U", 3) == 0)
        {
          int j = i + 3;
          unsigned long value = 0;
          while (j < length)
            {
              char c = text[j];
              int digit;
              if (c >= '0' && c <= '9')
                digit = c - '0';
              else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
              else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
              else
                break;
              // Once value passes 255 it stops growing, so its largest value is 255 * 16 + 15 =
              // 4095 and a long digit run cannot overflow it.
              if (value <= 255)
                value = value * 16 + (unsigned long) digit;
              j++;
            }
          // An escape without a closing '_', or worth more than 255, prints literally, and
          // scanning resumes one character after its first '_'.
          if (j < length && text[j] == '_' && value <= 255)
            {
              demangle_emit_char (ps, (char) value);
              i = j + 1;
              continue;
            }
        }
      demangle_emit_char (ps, text[i]);
      i++;
    }
}

void
emit_scope_separator (print_state *ps, unsigned int options)
{
  if (options & DEMANGLE_JAVA_STYLE)
    demangle_emit_char (ps, '.');
  else
    demangle_emit_text (ps, "::", 2);
}

void
emit_template (print_state *ps, unsigned int options, node *n)
{
  // Pending modifiers from an enclosing type are cleared so they do not attach inside the argument
  // list. current_template lets a conversion operator within reach this template; both are
  // restored at the end.
  demangle_print_modifier *saved_modifiers = ps->modifiers;
  node *saved_current = ps->current_template;
  ps->modifiers = nullptr;
  ps->current_template = n;
  node *name = dm_left (n);
  // In Java style a template named JArray prints only its argument followed by [].
  if ((options & DEMANGLE_JAVA_STYLE) && name && name->kind == kind_name
      && name->u.name.length == 6
      && memcmp (name->u.name.text, "JArray", 6) == 0)
    {
      demangle_emit_guarded (ps, options, dm_right (n));
      demangle_emit_text (ps, "[]", 2);
    }
  else
    {
      demangle_emit_guarded (ps, options, name);
      // A space keeps a name ending in '<' from running into the opening bracket, and a nested
      // argument list ending in '>' from forming '>>'.
      if (ps->last_char == '<')
        demangle_emit_char (ps, ' ');
      demangle_emit_char (ps, '<');
      demangle_emit_guarded (ps, options, dm_right (n));
      if (ps->last_char == '>')
        demangle_emit_char (ps, ' ');
      demangle_emit_char (ps, '>');
    }
  ps->modifiers = saved_modifiers;
  ps->current_template = saved_current;
}

void
emit_lambda_param_name (print_state *ps, int kind, int n)
{
  // The prefix comes from the declaration kind and the number is the position from zero, so the
  // second type parameter prints $T1. Any other kind fails the print, though the number is still
  // written.
  switch (kind)
    {
    case kind_type_param_decl:
      demangle_emit_text (ps, "$T", 2);
      break;
    case kind_nontype_param_decl:
      demangle_emit_text (ps, "$N", 2);
      break;
    case kind_template_param_decl:
      demangle_emit_text (ps, "$TT", 3);
      break;
    default:
      ps->failed = 1;
      break;
    }
  demangle_emit_number (ps, n);
}

void
emit_lambda_explicit_param (print_state *ps, int n)
{
  // Uses the head that emit_lambda pushed and steps right N times from its first declaration. A
  // pack declaration is named after the declaration it wraps. Without a head, or with fewer than
  // N+1 declarations, the print fails.
  node *head = ps->templates ? ps->templates->node : nullptr;
  node *decl = head && head->kind == kind_template_head ? dm_left (head)
                                                         : nullptr;
  for (int i = 0; decl && i < n; i++)
    decl = dm_right (decl);
  if (decl && decl->kind == kind_pack_param_decl)
    decl = dm_left (decl);
  if (!decl)
    {
      ps->failed = 1;
      return;
    }
  emit_lambda_param_name (ps, decl->kind, n);
}

void
emit_operator_name (print_state *ps, const demangle_operator_row *row)
{
  demangle_emit_text (ps, "operator", 8);
  // A name beginning with a lowercase letter is set off by a space and a symbol is not: new gives
  // "operator new" and + gives "operator+". One trailing space in the table entry is dropped.
  if (row->name[0] >= 'a' && row->name[0] <= 'z')
    demangle_emit_char (ps, ' ');
  int length = row->length;
  if (length > 0 && row->name[length - 1] == ' ')
    length--;
  demangle_emit_text (ps, row->name, (size_t) length);
}

void
emit_conversion (print_state *ps, unsigned int options, node *n)
{
  demangle_emit_text (ps, "operator ", 9);
  // Inside a template, that template is pushed onto ps->templates while the target type prints, so
  // parameters in the type resolve against its arguments; the chain is restored afterwards.
  if (!ps->current_template)
    {
      demangle_emit_guarded (ps, options, dm_left (n));
      return;
    }
  demangle_print_template entry = { ps->templates, ps->current_template };
  ps->templates = &entry;
  demangle_emit_guarded (ps, options, dm_left (n));
  ps->templates = entry.next;
}

/* Declarations linked through their right operands, separated by ", ".  */
void
emit_declarations (print_state *ps, unsigned int options, node *decl)
{
  for (bool first = true; decl; decl = dm_right (decl), first = false)
    {
      if (!first)
        demangle_emit_text (ps, ", ", 2);
      demangle_emit_guarded (ps, options, decl);
    }
}

void
emit_lambda (print_state *ps, unsigned int options, node *n)
{
  // Prints {lambda<...>(params)#N}. The pushed entry has no node, so template parameters inside do
  // not resolve against enclosing arguments; with a template head it holds that head for
  // emit_lambda_explicit_param. The chain and lambda_template_parms are restored before the number
  // prints.
  demangle_emit_string (ps, "{lambda");
  demangle_print_template entry = { ps->templates, nullptr };
  ps->templates = &entry;
  int saved_parms = ps->lambda_template_parms;
  ps->lambda_template_parms = 0;
  node *part = n->u.indexed.node;
  node *list = part;
  if (part && part->kind == kind_template_head)
    {
      entry.node = part;
      demangle_emit_char (ps, '<');
      for (node *decl = dm_left (part); decl; decl = dm_right (decl))
        {
          // The counter is bumped before the name prints, so lambda_template_parms - 1 is this
          // declaration's position from zero.
          if (ps->lambda_template_parms++ != 0)
            demangle_emit_text (ps, ", ", 2);
          demangle_emit_guarded (ps, options, decl);
          demangle_emit_char (ps, ' ');
          node *named = decl->kind == kind_pack_param_decl ? dm_left (decl)
                                                           : decl;
          emit_lambda_param_name (ps, named ? named->kind : -1,
                                  ps->lambda_template_parms - 1);
        }
      demangle_emit_char (ps, '>');
      list = dm_right (part);
      // With k explicit parameters lambda_template_parms ends as k + 1, or 1 without a head.
      // demangle_emit_template_param compares against it to tell explicit parameters from auto
      // ones.
      ps->lambda_template_parms++;
    }
  else
    ps->lambda_template_parms = 1;
  demangle_emit_char (ps, '(');
  if (list)
    demangle_emit_guarded (ps, options, list);
  ps->templates = entry.next;
  ps->lambda_template_parms = saved_parms;
  demangle_emit_text (ps, ")#", 2);
  demangle_emit_number (ps, (int) ((int64_t) n->u.indexed.number + 1));
  demangle_emit_char (ps, '}');
}

struct special_text
{
  int kind;
  const char *before;
  const char *between;
};

/* Special names: a fixed text, the left operand, and for two-operand
   names a second text and the right operand.  */
const special_text special_texts[] = {
  { kind_vtable, "vtable for ", nullptr },
  { kind_vtt, "VTT for ", nullptr },
  { kind_construction_vtable, "construction vtable for ", "-in-" },
  { kind_typeinfo, "typeinfo for ", nullptr },
  { kind_typeinfo_name, "typeinfo name for ", nullptr },
  { kind_typeinfo_fn, "typeinfo fn for ", nullptr },
  { kind_thunk, "non-virtual thunk to ", nullptr },
  { kind_virtual_thunk, "virtual thunk to ", nullptr },
  { kind_covariant_thunk, "covariant return thunk to ", nullptr },
  { kind_java_class, "java Class for ", nullptr },
  { kind_guard_variable, "guard variable for ", nullptr },
  { kind_tls_init, "TLS init function for ", nullptr },
  { kind_tls_wrapper, "TLS wrapper function for ", nullptr },
  { kind_hidden_alias, "hidden alias for ", nullptr },
  { kind_template_param_object, "template parameter object for ", nullptr },
  { kind_java_resource, "java resource ", nullptr },
  { kind_global_ctors, "global constructors keyed to ", nullptr },
  { kind_global_dtors, "global destructors keyed to ", nullptr },
  { kind_transaction_clone, "transaction clone for ", nullptr },
  { kind_non_transaction_clone, "non-transaction clone for ", nullptr },
  { kind_module_init, "initializer for module ", nullptr },
};

bool
emit_special (print_state *ps, unsigned int options, node *n)
{
  // Linear search over special_texts. A kind not in the table returns false, which lets
  // demangle_emit_node try the type and expression printers. A construction vtable prints its
  // prefix, the left operand, "-in-" and then the right operand.
  for (const special_text &row : special_texts)
    if (row.kind == n->kind)
      {
        demangle_emit_string (ps, row.before);
        demangle_emit_guarded (ps, options, dm_left (n));
        if (row.between)
          {
            demangle_emit_string (ps, row.between);
            demangle_emit_guarded (ps, options, dm_right (n));
          }
        return true;
      }
  return false;
}

/* Left operand, a fixed text, right operand, a closing text.  */
void
emit_infix (print_state *ps, unsigned int options, node *n, const char *middle,
            const char *end)
{
  demangle_emit_guarded (ps, options, dm_left (n));
  demangle_emit_string (ps, middle);
  demangle_emit_guarded (ps, options, dm_right (n));
  demangle_emit_string (ps, end);
}

void
emit_module (print_state *ps, unsigned int options, node *n, char separator)
{
  // A left part is followed by the separator: '.' between name components and ':' before a
  // partition. A partition without a left part still gets its leading ':'.
  if (dm_left (n))
    {
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_char (ps, separator);
    }
  else if (separator == ':')
    demangle_emit_char (ps, ':');
  demangle_emit_guarded (ps, options, dm_right (n));
}

} // namespace

void
demangle_emit_template_param (print_state *ps, unsigned int options, node *n)
{
  int index = (int) (int32_t) n->u.number;
  // Inside a lambda, positions below the explicit count use the head's declarations and later ones
  // print as auto:N from one. With two explicit parameters lambda_template_parms is 3, so index 1
  // prints $T1 for a type parameter and index 2 prints auto:3.
  if (ps->lambda_template_parms)
    {
      if ((int64_t) index + 1 < ps->lambda_template_parms)
        emit_lambda_explicit_param (ps, index);
      else
        {
          demangle_emit_text (ps, "auto:", 5);
          demangle_emit_number (ps, (int) ((int64_t) index + 1));
        }
      return;
    }
  node *arg = demangle_resolve_param (ps, n);
  if (!arg)
    {
      ps->failed = 1;
      return;
    }
  // ps->templates is non-null here, because the lookup fails without it. The argument prints
  // against the next outer entry, so template parameters inside the argument resolve there.
  demangle_print_template *saved = ps->templates;
  ps->templates = saved->next;
  demangle_emit_guarded (ps, options, arg);
  ps->templates = saved;
}

bool
demangle_emit_name_kind (print_state *ps, unsigned int options, node *n)
{
  // Returns false only for a kind that neither this switch nor the special-name table covers.
  switch (n->kind)
    {
    case kind_name:
      if (options & DEMANGLE_JAVA_STYLE)
        emit_java_name (ps, n->u.name.text, n->u.name.length);
      else
        demangle_emit_text (ps, n->u.name.text, (size_t) n->u.name.length);
      return true;
    case kind_qualified_name:
    case kind_local_name:
      // The scope prints, then the separator, then the member; a default-argument member gets its
      // {default arg#N}:: prefix first.
      demangle_emit_guarded (ps, options, dm_left (n));
      emit_scope_separator (ps, options);
      demangle_emit_guarded (ps, options,
                             demangle_emit_default_arg_prefix (ps, dm_right (n)));
      return true;
    case kind_template:
      emit_template (ps, options, n);
      return true;
    case kind_std_abbreviation:
      demangle_emit_text (ps, n->u.name.text, (size_t) n->u.name.length);
      return true;
    case kind_ctor:
      demangle_emit_guarded (ps, options, n->u.xtor.name);
      return true;
    case kind_dtor:
      demangle_emit_char (ps, '~');
      demangle_emit_guarded (ps, options, n->u.xtor.name);
      return true;
    case kind_function_param:
      // Parameter number 0 prints as this; any other prints as {parm#N} with the stored number
      // unchanged.
      if (n->u.number == 0)
        demangle_emit_text (ps, "this", 4);
      else
        {
          demangle_emit_string (ps, "{parm#");
          demangle_emit_number (ps, (int) (int32_t) n->u.number);
          demangle_emit_char (ps, '}');
        }
      return true;
    case kind_template_param:
      demangle_emit_template_param (ps, options, n);
      return true;
    case kind_operator:
      emit_operator_name (ps, n->u.op);
      return true;
    case kind_vendor_operator:
      demangle_emit_text (ps, "operator ", 9);
      demangle_emit_guarded (ps, options, n->u.vendor_op.name);
      return true;
    case kind_conversion:
      emit_conversion (ps, options, n);
      return true;
    case kind_reference_temporary:
      demangle_emit_string (ps, "reference temporary #");
      // The operands print in reverse order: right first, then left after " for ".
      demangle_emit_guarded (ps, options, dm_right (n));
      demangle_emit_string (ps, " for ");
      demangle_emit_guarded (ps, options, dm_left (n));
      return true;
    case kind_abi_tag:
      emit_infix (ps, options, n, "[abi:", "]");
      return true;
    case kind_clone:
      emit_infix (ps, options, n, " [clone ", "]");
      return true;
    case kind_friend:
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_string (ps, "[friend]");
      return true;
    case kind_compound_name:
      emit_infix (ps, options, n, "", "");
      return true;
    case kind_character:
      demangle_emit_char (ps, (char) n->u.character);
      return true;
    case kind_number:
      demangle_emit_number (ps, (int) (int32_t) n->u.number);
      return true;
    case kind_unnamed_type:
      demangle_emit_string (ps, "{unnamed type#");
      // Stored from zero and printed from one, so 0 gives {unnamed type#1}.
      demangle_emit_number (ps, (int) (n->u.number + 1));
      demangle_emit_char (ps, '}');
      return true;
    case kind_lambda:
      emit_lambda (ps, options, n);
      return true;
    case kind_structured_binding:
      demangle_emit_char (ps, '[');
      // The node itself is the first link, and each link's left operand is one binding, so three
      // links print [a, b, c].
      for (node *link = n; link; link = dm_right (link))
        {
          if (link != n)
            demangle_emit_text (ps, ", ", 2);
          demangle_emit_guarded (ps, options, dm_left (link));
        }
      demangle_emit_char (ps, ']');
      return true;
    case kind_module_name:
      emit_module (ps, options, n, '.');
      return true;
    case kind_module_partition:
      emit_module (ps, options, n, ':');
      return true;
    case kind_module_entity:
      emit_infix (ps, options, n, "@", "");
      return true;
    case kind_template_head:
      demangle_emit_char (ps, '<');
      emit_declarations (ps, options, dm_left (n));
      demangle_emit_char (ps, '>');
      return true;
    case kind_type_param_decl:
      demangle_emit_string (ps, "typename");
      return true;
    case kind_nontype_param_decl:
      demangle_emit_guarded (ps, options, dm_left (n));
      return true;
    case kind_template_param_decl:
      demangle_emit_string (ps, "template");
      // When the left operand is a head of one type parameter, this prints template<typename>
      // class.
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_string (ps, " class");
      return true;
    case kind_pack_param_decl:
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_text (ps, "...", 3);
      return true;
    case kind_constraint:
      emit_infix (ps, options, n, " requires ", "");
      return true;
    default:
      return emit_special (ps, options, n);
    }
}
