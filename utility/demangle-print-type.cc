/* The demangler's type printing: typed names, qualifiers, pointers and
   references, function, array, member-pointer and vector types, builtin
   types and lists.  C++ declarators put parts of a type after the name,
   so these cases cooperate through the print state's modifier stack.  */
#include "utility/demangle-internal.h"

typedef demangle_print_state print_state;
typedef demangle_node node;
typedef demangle_print_modifier modifier;

namespace {

// The capacity of local_entries. push_local and insert_below_top mark the print failed when it is
// reached.
constexpr int max_local_entries = 4;

// Links ENTRY on top of the modifier stack. It records the current template stack, which
// emit_modifier_list reinstates when it prints the entry later. printed starts at 0 and is set by
// whichever printer consumes the entry.
void
push (print_state *ps, modifier *entry, node *n)
{
  entry->next = ps->modifiers;
  entry->node = n;
  entry->printed = 0;
  entry->templates = ps->templates;
  ps->modifiers = entry;
}

/* Pushes an entry for N, prints OPERAND, and writes N's own text after
   it unless a declarator inside OPERAND already wrote it.  */
void
emit_with_modifier (print_state *ps, unsigned int options, node *n,
                    node *operand)
{
  modifier entry;
  push (ps, &entry, n);
  demangle_emit_guarded (ps, options, operand);
  // The entry lives in this frame, so it is unlinked before its own text is written and before the
  // function returns.
  ps->modifiers = entry.next;
  if (!entry.printed)
    demangle_emit_modifier (ps, options, n);
}

void
emit_cv_qualified (print_state *ps, unsigned int options, node *n)
{
  // Looks through the pending, not yet printed cv qualifiers, stopping at the first modifier of
  // another kind. If one of them already has the same kind, only the inner type is printed, so a
  // doubled const prints once.
  for (modifier *p = ps->modifiers; p; p = p->next)
    {
      if (p->printed)
        continue;
      if (!demangle_cv_kind_p (p->node->kind))
        break;
      if (p->node->kind == n->kind)
        {
          demangle_emit_guarded (ps, options, dm_left (n));
          return;
        }
    }
  emit_with_modifier (ps, options, n, dm_left (n));
}

/* The saved-scope step for a reference to a template parameter: may
   replace the template stack (the old one is left in *SAVED).  False when
   the saved-scope storage is exhausted.  */
bool
apply_saved_scope (print_state *ps, node *reference, node *param,
                   demangle_print_template **saved, bool *replaced)
{
  // The search keeps the last saved scope recorded for PARAM.
  demangle_saved_scope *scope = nullptr;
  for (int i = 0; i < ps->saved_scope_count; i++)
    if (ps->saved_scopes[i].node == param)
      scope = &ps->saved_scopes[i];
  // On the first reference to PARAM, a copy of the whole current template stack is recorded, drawn
  // from copy_templates. The stack is not switched on this call.
  if (!scope)
    {
      if (ps->saved_scope_count >= ps->saved_scope_capacity)
        return false;
      scope = &ps->saved_scopes[ps->saved_scope_count++];
      scope->node = param;
      scope->templates = nullptr;
      demangle_print_template **tail = &scope->templates;
      for (demangle_print_template *t = ps->templates; t; t = t->next)
        {
          if (ps->copy_template_count >= ps->copy_template_capacity)
            return false;
          demangle_print_template *copy
              = &ps->copy_templates[ps->copy_template_count++];
          copy->node = t->node;
          copy->next = nullptr;
          *tail = copy;
          tail = &copy->next;
        }
      return true;
    }
  // On later references the stack is left alone if PARAM, or this reference below the innermost
  // frame, is already being printed. Otherwise the saved copy becomes the template stack, and the
  // caller restores *SAVED.
  for (demangle_component_frame *f = ps->component_stack; f; f = f->parent)
    if (f->node == param || (f->node == reference && f != ps->component_stack))
      return true;
  *saved = ps->templates;
  ps->templates = scope->templates;
  *replaced = true;
  return true;
}

void
emit_reference (print_state *ps, unsigned int options, node *n)
{
  node *sub = dm_left (n);
  demangle_print_template *saved = nullptr;
  bool replaced = false;
  if (!ps->lambda_template_parms && sub && sub->kind == kind_template_param)
    {
      if (!apply_saved_scope (ps, n, sub, &saved, &replaced))
        {
          ps->failed = 1;
          return;
        }
      sub = demangle_resolve_param (ps, sub);
      if (!sub)
        {
          // The template stack is put back before failing, so an outer printer does not keep the
          // replaced one.
          if (replaced)
            ps->templates = saved;
          ps->failed = 1;
          return;
        }
    }
  node *target = n;
  node *operand = dm_left (n);
  // Reference collapsing. T& or T&& where T is U& prints U&, and T&& where T is U&& prints U&&;
  // the resolved reference is then the entry. T& where T is U&& keeps this & and prints U, giving
  // U&.
  if (sub && (sub->kind == kind_lvalue_reference || sub->kind == n->kind))
    {
      target = sub;
      operand = dm_left (sub);
    }
  else if (sub && sub->kind == kind_rvalue_reference
           && n->kind == kind_lvalue_reference)
    operand = dm_left (sub) ? dm_left (sub) : dm_left (n);
  modifier entry;
  push (ps, &entry, target);
  demangle_emit_guarded (ps, options, operand);
  ps->modifiers = entry.next;
  if (!entry.printed)
    demangle_emit_modifier (ps, options, entry.node);
  if (replaced)
    ps->templates = saved;
}

// Declared ahead because the declarator printers and the list printer call each other.
void emit_modifier_list (print_state *ps, unsigned int options,
                         modifier *chain, bool suffix);

void
emit_function_declarator (print_state *ps, unsigned int options, node *n,
                          modifier *chain)
{
  bool parens = false;
  bool space = false;
  bool explicit_object = false;
  // Looks at the unprinted modifiers directly above the function. A pointer or reference needs
  // "(*)"-style parentheses. A cv, vendor, complex, imaginary or member-pointer modifier also
  // needs a space before them, as in "int (A::*)(char)". The scan stops at the first entry already
  // printed.
  for (modifier *p = chain; p && !p->printed; p = p->next)
    {
      int kind = p->node->kind;
      if (kind == kind_pointer || kind == kind_lvalue_reference
          || kind == kind_rvalue_reference)
        {
          parens = true;
          break;
        }
      if (demangle_cv_kind_p (kind) || kind == kind_vendor_qualifier
          || kind == kind_complex || kind == kind_imaginary
          || kind == kind_member_pointer)
        {
          parens = true;
          space = true;
          break;
        }
      if (kind == kind_explicit_object)
        explicit_object = true;
    }
  if (parens)
    {
      // A space is written before '(' unless the last character was a space. It is also omitted
      // after '(' or '*', unless a space was asked for.
      if ((space || (ps->last_char != '(' && ps->last_char != '*'))
          && ps->last_char != ' ')
        demangle_emit_char (ps, ' ');
      demangle_emit_char (ps, '(');
    }
  // The outer stack is hidden while the enclosed modifiers print, so nested declarators see only
  // CHAIN.
  modifier *saved = ps->modifiers;
  ps->modifiers = nullptr;
  // The prefix pass skips function qualifiers. The suffix pass after the parameter list prints
  // them, giving e.g. "(char) const".
  emit_modifier_list (ps, options, chain, false);
  if (parens)
    demangle_emit_char (ps, ')');
  demangle_emit_char (ps, '(');
  if (explicit_object)
    demangle_emit_text (ps, "this ", 5);
  if (dm_right (n))
    demangle_emit_guarded (ps, options, dm_right (n));
  demangle_emit_char (ps, ')');
  emit_modifier_list (ps, options, chain, true);
  ps->modifiers = saved;
}

void
emit_array_declarator (print_state *ps, unsigned int options, node *n,
                       modifier *chain)
{
  bool space = true;
  if (chain)
    {
      modifier *first = chain;
      while (first && first->printed)
        first = first->next;
      // A following array prints with no space and no parentheses, as in "int [2][3]". Any other
      // pending modifier is wrapped, so a pointer to int[3] prints "int (*) [3]".
      if (first && first->node->kind == kind_array_type)
        {
          space = false;
          emit_modifier_list (ps, options, chain, false);
        }
      else if (first)
        {
          demangle_emit_text (ps, " (", 2);
          emit_modifier_list (ps, options, chain, false);
          demangle_emit_char (ps, ')');
        }
      else
        emit_modifier_list (ps, options, chain, false);
    }
  if (space)
    demangle_emit_char (ps, ' ');
  demangle_emit_char (ps, '[');
  // The dimension is optional and prints as "[]" when absent.
  if (dm_left (n))
    demangle_emit_guarded (ps, options, dm_left (n));
  demangle_emit_char (ps, ']');
}

void
emit_local_name_modifier (print_state *ps, unsigned int options, node *n)
{
  // The enclosing scope is printed with no pending modifiers, so a qualifier of the local entity
  // cannot attach to the scope's name.
  modifier *saved = ps->modifiers;
  ps->modifiers = nullptr;
  demangle_emit_guarded (ps, options, dm_left (n));
  ps->modifiers = saved;
  if (options & DEMANGLE_JAVA_STYLE)
    demangle_emit_char (ps, '.');
  else
    demangle_emit_text (ps, "::", 2);
  node *entity = demangle_emit_default_arg_prefix (ps, dm_right (n));
  // Function qualifiers on the entity are skipped here. emit_typed_name keeps them as entries of
  // its own, so they print after the parameter list.
  while (entity && demangle_fn_qualifier_kind_p (entity->kind))
    entity = dm_left (entity);
  demangle_emit_guarded (ps, options, entity);
}

void
emit_modifier_list (print_state *ps, unsigned int options, modifier *chain,
                    bool suffix)
{
  for (modifier *p = chain; p && !ps->failed; p = p->next)
    {
      if (p->printed)
        continue;
      // On the prefix pass, function qualifiers stay unprinted for the suffix pass.
      if (!suffix && demangle_fn_qualifier_kind_p (p->node->kind))
        continue;
      p->printed = 1;
      demangle_print_template *saved = ps->templates;
      // Each entry is printed under the template stack that was current when it was pushed, and
      // the caller's stack is restored afterwards.
      ps->templates = p->templates;
      bool done = true;
      switch (p->node->kind)
        {
        case kind_function_type:
          emit_function_declarator (ps, options, p->node, p->next);
          break;
        case kind_array_type:
          emit_array_declarator (ps, options, p->node, p->next);
          break;
        case kind_local_name:
          emit_local_name_modifier (ps, options, p->node);
          break;
        default:
          demangle_emit_modifier (ps, options, p->node);
          done = false;
          break;
        }
      ps->templates = saved;
      // A function, array or local-name entry prints everything after it in the chain, so the loop
      // ends there.
      if (done)
        return;
    }
}

/* Entries of a typed name or array type, kept in the printing function's
   frame and linked as part of the modifier stack.  */
struct local_entries
{
  // The slots are linked into ps->modifiers. Every exit from the printer that owns them must
  // restore the stack before the frame goes away.
  modifier slot[max_local_entries];
  int count = 0;
};

bool
push_local (print_state *ps, local_entries *entries, node *n)
{
  if (entries->count >= max_local_entries)
    {
      ps->failed = 1;
      return false;
    }
  push (ps, &entries->slot[entries->count++], n);
  return true;
}

/* Moves the name's entry (the top) up one place and puts an entry for
   QUALIFIER directly below it.  */
bool
insert_below_top (print_state *ps, local_entries *entries, node *qualifier)
{
  if (entries->count >= max_local_entries)
    {
      ps->failed = 1;
      return false;
    }
  int top = entries->count - 1;
  modifier *moved = &entries->slot[top + 1];
  *moved = entries->slot[top];
  modifier *below = &entries->slot[top];
  below->node = qualifier;
  below->printed = 0;
  below->templates = ps->templates;
  below->next = top > 0 ? &entries->slot[top - 1] : nullptr;
  moved->next = below;
  ps->modifiers = moved;
  entries->count++;
  return true;
}

void
emit_typed_name (print_state *ps, unsigned int options, node *n)
{
  // The caller's pending modifiers are held aside. This declarator starts from an empty stack and
  // the caller's stack is put back on every exit.
  modifier *held = ps->modifiers;
  ps->modifiers = nullptr;
  local_entries entries;
  node *name = dm_left (n);
  for (;;)
    {
      if (!name)
        {
          ps->failed = 1;
          ps->modifiers = held;
          return;
        }
      // Each function qualifier wrapping the name is pushed, outermost first, down to the
      // underlying name. A const member function gives entries [const_this, name].
      if (!push_local (ps, &entries, name))
        {
          ps->modifiers = held;
          return;
        }
      if (!demangle_fn_qualifier_kind_p (name->kind))
        break;
      name = dm_left (name);
    }
  /* A function local to another is named by its local name; the walk
     continues into the entity, whose qualifiers and template belong to
     this function.  */
  if (name->kind == kind_local_name)
    {
      node *entity = dm_right (name);
      if (entity && entity->kind == kind_default_arg)
        entity = entity->u.indexed.node;
      // The entity's qualifiers go below the local-name entry on top, so the local name still
      // prints first.
      while (entity && demangle_fn_qualifier_kind_p (entity->kind))
        {
          if (!insert_below_top (ps, &entries, entity))
            {
              ps->modifiers = held;
              return;
            }
          entity = dm_left (entity);
        }
      if (!entity)
        {
          ps->failed = 1;
          ps->modifiers = held;
          return;
        }
      name = entity;
    }
  // For a template, this entry is pushed on the template stack while the type prints, so template
  // parameters in the type resolve against its arguments.
  demangle_print_template entry = { ps->templates, name };
  bool is_template = name->kind == kind_template;
  if (is_template)
    {
      ps->templates = &entry;
      node *args = dm_right (name);
      if (args && args->kind == kind_constraint)
        {
          /* The requires-clause belongs after the whole function type.  */
          dm_right (name) = dm_left (args);
          // Relinks the nodes in place. The template keeps its arguments, the constraint wraps the
          // type, and the typed name's type becomes the constraint.
          dm_left (args) = dm_right (n);
          dm_right (n) = args;
        }
    }
  demangle_emit_guarded (ps, options, dm_right (n));
  if (is_template)
    ps->templates = entry.next;
  // Entries no declarator consumed print afterwards, name first and qualifiers after it. A
  // non-function type such as int gives "int x".
  for (int i = entries.count - 1; i >= 0; i--)
    if (!entries.slot[i].printed)
      {
        demangle_emit_char (ps, ' ');
        demangle_emit_modifier (ps, options, entries.slot[i].node);
      }
  ps->modifiers = held;
}

void
emit_function_type (print_state *ps, unsigned int options, node *n)
{
  // The return-type flags apply only to this function, not to types printed inside it.
  unsigned int inner = options & ~(DEMANGLE_RETURN_AFTER | DEMANGLE_RETURN_OMIT);
  // With DEMANGLE_RETURN_AFTER, the declarator and parameters print first and the return type
  // follows them.
  if (options & DEMANGLE_RETURN_AFTER)
    {
      emit_function_declarator (ps, inner, n, ps->modifiers);
      if (dm_left (n))
        demangle_emit_guarded (ps, inner, dm_left (n));
      return;
    }
  if (dm_left (n) && !(options & DEMANGLE_RETURN_OMIT))
    {
      modifier entry;
      push (ps, &entry, n);
      demangle_emit_guarded (ps, inner, dm_left (n));
      ps->modifiers = entry.next;
      // If a declarator inside the return type, such as a function-pointer return, already printed
      // this function, nothing more is written.
      if (entry.printed)
        return;
      demangle_emit_char (ps, ' ');
    }
  emit_function_declarator (ps, inner, n, ps->modifiers);
}

void
emit_array_type (print_state *ps, unsigned int options, node *n)
{
  local_entries entries;
  modifier *pending = ps->modifiers;
  push_local (ps, &entries, n);
  // Pending cv qualifiers directly above the array are moved into this frame and marked printed in
  // the caller's chain. They print after the element type, giving "int const [3]".
  for (modifier *p = pending; p && demangle_cv_kind_p (p->node->kind);
       p = p->next)
    {
      if (p->printed)
        continue;
      if (!push_local (ps, &entries, p->node))
        {
          ps->modifiers = pending;
          return;
        }
      entries.slot[entries.count - 1].templates = p->templates;
      p->printed = 1;
    }
  demangle_emit_guarded (ps, options, dm_right (n));
  ps->modifiers = pending;
  // Set when a declarator inside the element type already printed this array.
  if (entries.slot[0].printed)
    return;
  for (int i = entries.count - 1; i >= 1; i--)
    if (!entries.slot[i].printed)
      demangle_emit_modifier (ps, options, entries.slot[i].node);
  emit_array_declarator (ps, options, n, ps->modifiers);
}

void
emit_list (print_state *ps, unsigned int options, node *n)
{
  // These snapshots tell whether the left element printed anything. When it printed nothing, or
  // there is no left, the rest is printed with no separator.
  uint64_t fill = ps->fill;
  uint64_t flushes = ps->flush_count;
  if (dm_left (n))
    demangle_emit_guarded (ps, options, dm_left (n));
  if (!dm_right (n))
    return;
  /* An element that printed nothing (an empty pack) takes no separator,
     or a list with an empty pack in its middle would read "a, , b".  */
  if (dm_left (n) && ps->fill == fill && ps->flush_count == flushes)
    demangle_emit_guarded (ps, options, dm_right (n));
  else
    demangle_emit_list_separator_and_rest (ps, options, dm_right (n));
}

void
emit_bracketed (print_state *ps, unsigned int options, const char *text,
                node *inner)
{
  demangle_emit_string (ps, text);
  if (inner)
    {
      demangle_emit_char (ps, '(');
      demangle_emit_guarded (ps, options, inner);
      demangle_emit_char (ps, ')');
    }
}

} // namespace

void
demangle_emit_list_separator_and_rest (print_state *ps, unsigned int options,
                                       node *rest)
{
  if (ps->failed)
    return;
  // The ", " is written right after an early flush. Unchanged fill and flush counts then prove the
  // two characters are still in the buffer, so they can be retracted when the rest prints nothing.
  demangle_early_flush (ps);
  demangle_emit_text (ps, ", ", 2);
  uint64_t fill = ps->fill;
  uint64_t flushes = ps->flush_count;
  demangle_emit_guarded (ps, options, rest);
  if (!ps->failed && ps->fill == fill && ps->flush_count == flushes)
    {
      ps->fill -= 2;
      ps->total -= 2;
    }
}

void
demangle_emit_modifier (print_state *ps, unsigned int options, node *n)
{
  switch (n->kind)
    {
    case kind_restrict:
    case kind_restrict_this:
      demangle_emit_string (ps, " restrict");
      break;
    case kind_volatile:
    case kind_volatile_this:
      demangle_emit_string (ps, " volatile");
      break;
    case kind_const:
    case kind_const_this:
      demangle_emit_string (ps, " const");
      break;
    case kind_lvalue_ref_this:
      demangle_emit_text (ps, " &", 2);
      break;
    case kind_rvalue_ref_this:
      demangle_emit_text (ps, " &&", 3);
      break;
    case kind_explicit_object:
      // Prints nothing here; the function declarator writes "this " inside the parameter list
      // instead.
      break;
    case kind_vendor_qualifier:
      demangle_emit_char (ps, ' ');
      demangle_emit_guarded (ps, options, dm_right (n));
      break;
    case kind_pointer:
      if (!(options & DEMANGLE_JAVA_STYLE))
        demangle_emit_char (ps, '*');
      break;
    case kind_lvalue_reference:
      demangle_emit_char (ps, '&');
      break;
    case kind_rvalue_reference:
      demangle_emit_text (ps, "&&", 2);
      break;
    case kind_complex:
      demangle_emit_string (ps, " _Complex");
      break;
    case kind_imaginary:
      demangle_emit_string (ps, " _Imaginary");
      break;
    case kind_member_pointer:
      // Prints " C::*", leaving out the space after '(', so a member pointer reads "(C::*)" in
      // declarators.
      if (ps->last_char != '(')
        demangle_emit_char (ps, ' ');
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_text (ps, "::*", 3);
      break;
    case kind_vector_type:
      demangle_emit_string (ps, " __vector(");
      demangle_emit_guarded (ps, options, dm_left (n));
      demangle_emit_char (ps, ')');
      break;
    case kind_transaction_safe:
      demangle_emit_string (ps, " transaction_safe");
      break;
    case kind_noexcept:
      emit_bracketed (ps, options, " noexcept", dm_right (n));
      break;
    case kind_throw_spec:
      emit_bracketed (ps, options, " throw", dm_right (n));
      break;
    case kind_typed_name:
      demangle_emit_guarded (ps, options, dm_left (n));
      break;
    default:
      demangle_emit_guarded (ps, options, n);
      break;
    }
}

bool
demangle_emit_type_kind (print_state *ps, unsigned int options, node *n)
{
  switch (n->kind)
    {
    case kind_typed_name:
      emit_typed_name (ps, options, n);
      return true;
    case kind_restrict:
    case kind_volatile:
    case kind_const:
      emit_cv_qualified (ps, options, n);
      return true;
    case kind_restrict_this:
    case kind_volatile_this:
    case kind_const_this:
    case kind_lvalue_ref_this:
    case kind_rvalue_ref_this:
    case kind_explicit_object:
    case kind_vendor_qualifier:
    case kind_pointer:
    case kind_complex:
    case kind_imaginary:
    case kind_transaction_safe:
    case kind_noexcept:
    case kind_throw_spec:
      // These modifiers wrap their left child. Member pointers and vector types wrap their right,
      // and their left (the class or the vector size) is printed by demangle_emit_modifier.
      emit_with_modifier (ps, options, n, dm_left (n));
      return true;
    case kind_member_pointer:
    case kind_vector_type:
      emit_with_modifier (ps, options, n, dm_right (n));
      return true;
    case kind_lvalue_reference:
    case kind_rvalue_reference:
      emit_reference (ps, options, n);
      return true;
    case kind_builtin_type:
      if (options & DEMANGLE_JAVA_STYLE)
        demangle_emit_text (ps, n->u.builtin->java_name,
                            (size_t) n->u.builtin->java_length);
      else
        demangle_emit_text (ps, n->u.builtin->name,
                            (size_t) n->u.builtin->length);
      return true;
    case kind_extended_builtin:
      // An extended builtin prints its row's name, then the bit count, then an optional suffix
      // character.
      demangle_emit_text (ps, n->u.extended.row->name,
                          (size_t) n->u.extended.row->length);
      demangle_emit_number (ps, n->u.extended.bits);
      if (n->u.extended.suffix)
        demangle_emit_char (ps, n->u.extended.suffix);
      return true;
    case kind_vendor_type:
      demangle_emit_guarded (ps, options, dm_left (n));
      return true;
    case kind_function_type:
      emit_function_type (ps, options, n);
      return true;
    case kind_array_type:
      emit_array_type (ps, options, n);
      return true;
    case kind_parameter_list:
    case kind_template_arg_list:
      emit_list (ps, options, n);
      return true;
    default:
      // Returns false for kinds it does not handle, so the caller can go on to other printers.
      return false;
    }
}
