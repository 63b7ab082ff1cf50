/* The demangler's public entry points: decide the form of the input,
   provide the parse arrays, run the parser (twice when the newer reading
   of an unresolved name failed), and print the tree into the caller's
   sink or a new string.  */
#include "utility/demangle-internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

/* Inputs up to this length parse in arrays on the stack; longer ones,
   which only the unlimited option and the constructor queries let
   through, take their arrays from the heap.  */
constexpr size_t stack_input_limit = 1024;
// The node array holds two entries per input character, matching the heap path's 2 * length.
constexpr size_t stack_node_count = 2 * stack_input_limit;

/* Saved scopes and template copies fit in these on the stack for all
   but pathological trees, which take theirs from the heap.  */
constexpr int stack_scope_count = 32;
constexpr int stack_copy_count = 256;

enum input_form
{
  form_none,
  form_mangled,
  form_global,
  form_type
};

input_form
classify (const char *mangled, unsigned int options)
{
  // strncmp stops at the NUL of a shorter string, and each later test short-circuits, so indexes 8
  // to 10 are read only while the string lasts. For example, _GLOBAL__I_foo is global; any other
  // text becomes a bare type only with DEMANGLE_BARE_TYPES.
  if (mangled[0] == '_' && mangled[1] == 'Z')
    return form_mangled;
  if (strncmp (mangled, "_GLOBAL_", 8) == 0
      && (mangled[8] == '.' || mangled[8] == '_' || mangled[8] == '$')
      && (mangled[9] == 'I' || mangled[9] == 'D') && mangled[10] == '_')
    return form_global;
  if (options & DEMANGLE_BARE_TYPES)
    return form_type;
  return form_none;
}

/* The node and substitution arrays of one parse attempt, with the bitmap
   of conversion-operator arguments it has settled.  */
struct parse_arrays
{
  demangle_node stack_nodes[stack_node_count];
  demangle_node *stack_subs[stack_input_limit];
  unsigned char stack_seen[demangle_seen_bytes (stack_input_limit)];
  demangle_node *heap_nodes = nullptr;
  demangle_node **heap_subs = nullptr;
  unsigned char *heap_seen = nullptr;

  ~parse_arrays ()
  {
    free (heap_nodes);
    free (heap_subs);
    free (heap_seen);
  }

  /* Points the state at arrays for its capacities; false when the heap
     cannot provide them.  */
  bool
  provide (demangle_parse_state *st, size_t length)
  {
    // Short inputs reuse the stack arrays, clearing only demangle_seen_bytes(length) bytes of the
    // bitmap. Longer inputs free earlier heap arrays and take new ones of 2 * length nodes and
    // length substitutions. The state is pointed at them even when an allocation fails, and the
    // destructor frees whatever succeeded.
    if (length <= stack_input_limit)
      {
        st->nodes = stack_nodes;
        st->substitutions = stack_subs;
        memset (stack_seen, 0, demangle_seen_bytes (length));
        st->operator_args_seen = stack_seen;
        return true;
      }
    free (heap_nodes);
    free (heap_subs);
    free (heap_seen);
    heap_nodes = (demangle_node *) malloc (2 * length * sizeof (demangle_node));
    heap_subs = (demangle_node **) malloc (length * sizeof (demangle_node *));
    heap_seen = (unsigned char *) calloc (demangle_seen_bytes (length), 1);
    st->nodes = heap_nodes;
    st->substitutions = heap_subs;
    st->operator_args_seen = heap_seen;
    return heap_nodes && heap_subs && heap_seen;
  }
};

demangle_node *
parse_global (demangle_parse_state *st)
{
  // The character at index 9 chooses constructors or destructors, and the 11-character prefix is
  // skipped. The remainder is either a mangled name, read as a special name when it starts with G
  // or T, or plain text taken whole as one name. For example, _GLOBAL__I_foo prints global
  // constructors keyed to foo.
  int kind = st->input_start[9] == 'I' ? kind_global_ctors : kind_global_dtors;
  st->cursor += 11;
  demangle_node *inner;
  if (st->cursor[0] == '_' && st->cursor[1] == 'Z')
    {
      st->cursor += 2;
      if (*st->cursor == 'G' || *st->cursor == 'T')
        inner = demangle_parse_special (st);
      else
        inner = demangle_parse_encoding (st, 0);
    }
  else
    {
      inner = demangle_take_node (st);
      size_t rest = (size_t) (st->input_end - st->cursor);
      if (!demangle_fill_name (inner, st->cursor, (int) rest))
        inner = nullptr;
    }
  // Moving the cursor to the end means trailing text never fails the DEMANGLE_PARAMETERS check for
  // this form.
  st->cursor = st->input_end;
  return demangle_new_node (st, kind, inner, nullptr);
}

demangle_node *
parse_form (demangle_parse_state *st, input_form form)
{
  switch (form)
    {
    case form_mangled:
      return demangle_parse_top (st, 1);
    case form_type:
      return demangle_parse_type (st);
    case form_global:
      return parse_global (st);
    default:
      return nullptr;
    }
}

/* Print-time storage sized by the counting pass.  */
template <typename T, int N>
struct print_array
{
  T stack[N];
  T *heap = nullptr;

  ~print_array () { free (heap); }

  T *
  get (uint64_t count)
  {
    // Counts up to N use the fixed array and larger ones up to INT_MAX come from the heap. A
    // larger count gives null, which demangle_emit_tree treats as failure.
    if (count <= (uint64_t) N)
      return stack;
    if (count > (uint64_t) INT_MAX)
      return nullptr;
    heap = (T *) malloc (count * sizeof (T));
    return heap;
  }
};

} // namespace

int
demangle_emit_tree (unsigned int options, demangle_node *tree,
                    demangle_sink_fn sink, void *opaque)
{
  // Except for the sink and its argument, every field starts at zero or null.
  demangle_print_state ps;
  ps.fill = 0;
  ps.last_char = 0;
  ps.sink = sink;
  ps.sink_arg = opaque;
  ps.templates = nullptr;
  ps.modifiers = nullptr;
  ps.failed = 0;
  ps.depth = 0;
  ps.lambda_template_parms = 0;
  ps.pack_index = 0;
  ps.flush_count = 0;
  ps.component_stack = nullptr;
  ps.saved_scope_count = 0;
  ps.copy_template_count = 0;
  ps.current_template = nullptr;
  ps.total = 0;
  ps.pack_search_count = 0;

  int templates = 0;
  int scopes = 0;
  // A counting pass sizes the print arrays, with copies being templates times scopes: 3 templates
  // and 4 scopes give 12, which stays on the stack. Each array gets at least one entry.
  demangle_count_scopes (&ps, tree, &templates, &scopes);
  uint64_t copies = (uint64_t) templates * (uint64_t) scopes;
  print_array<demangle_saved_scope, stack_scope_count> scope_storage;
  print_array<demangle_print_template, stack_copy_count> copy_storage;
  ps.saved_scopes = scope_storage.get (scopes > 0 ? (uint64_t) scopes : 1);
  ps.copy_templates = copy_storage.get (copies > 0 ? copies : 1);
  ps.saved_scope_capacity = scopes;
  // The cast is exact whenever printing proceeds, because a count over INT_MAX makes get return
  // null and fails the print.
  ps.copy_template_capacity = (int) copies;
  if (!ps.saved_scopes || !ps.copy_templates)
    ps.failed = 1;
  else
    demangle_emit_guarded (&ps, options, tree);
  // Flushes even after a failure, so the sink receives at least one piece. The result is 1 only
  // when nothing failed.
  demangle_final_flush (&ps);
  return ps.failed == 0;
}

int
demangle_core (const char *mangled, unsigned int options,
               demangle_sink_fn sink, void *opaque)
{
  input_form form = classify (mangled, options);
  if (form == form_none)
    return 0;
  size_t length = strlen (mangled);
  bool unlimited = options & DEMANGLE_UNLIMITED;
  // Without DEMANGLE_UNLIMITED, inputs longer than 1024 characters are refused.
  if (!unlimited && 2 * length > stack_node_count)
    return 0;
  if (length > (size_t) INT32_MAX / 2)
    return 0;
  // The first attempt runs with 1. A failed parse that left the state at -1 repeats once with 0,
  // and any other failure returns 0.
  int unresolved_state = 1;
  for (;;)
    {
      // Arrays and state are rebuilt on each pass, so the retry parses from scratch and heap
      // arrays of the first attempt are freed.
      parse_arrays arrays;
      demangle_parse_state st;
      demangle_state_init (mangled, options, length, &st);
      st.unresolved_state = unresolved_state;
      if (!arrays.provide (&st, length))
        return 0;
      demangle_node *tree = parse_form (&st, form);
      // With DEMANGLE_PARAMETERS, a parse that leaves input unread also counts as failure.
      bool failed = !tree
                    || ((options & DEMANGLE_PARAMETERS)
                        && st.cursor != st.input_end);
      if (!failed)
        return demangle_emit_tree (options, tree, sink, opaque);
      if (st.unresolved_state != -1)
        return 0;
      unresolved_state = 0;
    }
}

void
demangle_append_growable (const char *text, uint64_t length, void *opaque)
{
  demangle_growable_text *g = (demangle_growable_text *) opaque;
  // Keeps the buffer NUL-terminated. Capacity starts at 2 and doubles until the old text, the
  // piece and the NUL fit: 5 characters into an empty buffer need 6 and get 8.
  uint64_t needed = length + g->length + 1;
  if (g->capacity < needed)
    {
      if (g->failed)
        return;
      uint64_t capacity = g->capacity ? g->capacity : 2;
      while (capacity < needed)
        capacity *= 2;
      char *grown = (char *) realloc (g->buffer, capacity);
      if (!grown)
        {
          free (g->buffer);
          g->buffer = nullptr;
          g->length = 0;
          g->capacity = 0;
          g->failed = 1;
          return;
        }
      g->buffer = grown;
      g->capacity = capacity;
    }
  if (g->failed)
    return;
  memcpy (g->buffer + g->length, text, length);
  g->buffer[g->length + length] = 0;
  g->length += length;
}

static char *
demangle_to_growable (const char *mangled, unsigned int options)
{
  demangle_growable_text g = { nullptr, 0, 0, 0 };
  // A failure in the sink leaves the buffer null even when demangling succeeded, so that case also
  // returns null.
  if (!demangle_core (mangled, options, demangle_append_growable, &g))
    {
      free (g.buffer);
      return nullptr;
    }
  return g.buffer;
}

char *
demangle_emit_tree_to_buffer (unsigned int options, demangle_node *tree,
                              size_t estimate, size_t *size_out)
{
  demangle_growable_text g = { nullptr, 0, 0, 0 };
  if (estimate != 0)
    {
      // Preallocates the smallest power of two, from 2, that is at least ESTIMATE: 100 gives 128.
      // The growable sink then grows from there.
      uint64_t capacity = 2;
      while (capacity < estimate)
        capacity *= 2;
      g.buffer = (char *) malloc (capacity);
      if (g.buffer)
        g.capacity = capacity;
      else
        g.failed = 1;
    }
  if (!demangle_emit_tree (options, tree, demangle_append_growable, &g))
    {
      free (g.buffer);
      *size_out = 0;
      return nullptr;
    }
  *size_out = g.failed ? 1 : g.capacity;
  return g.buffer;
}

char *
demangle_to_text (const char *mangled, unsigned int options)
{
  return demangle_to_growable (mangled, options);
}

int
demangle_to_sink (const char *mangled, unsigned int options,
                  demangle_sink_fn sink, void *opaque)
{
  return demangle_core (mangled, options, sink, opaque);
}

static const unsigned int java_options
    = DEMANGLE_PARAMETERS | DEMANGLE_JAVA_STYLE | DEMANGLE_RETURN_AFTER;

char *
demangle_java_to_text (const char *mangled)
{
  return demangle_to_growable (mangled, java_options);
}

int
demangle_java_to_sink (const char *mangled, demangle_sink_fn sink,
                       void *opaque)
{
  return demangle_core (mangled, java_options, sink, opaque);
}

int
demangle_ctor_dtor_kind (const char *mangled, int *ctor, int *dtor)
{
  *ctor = 0;
  *dtor = 0;
  // Parses with no options and walks the tree: through qualified and local names to their member,
  // and through typed names and templates to their name. It stops at the first other kind; a
  // constructor or destructor stores its variant and returns 1, and the other output stays 0.
  size_t length = strlen (mangled);
  if (length > (size_t) INT32_MAX / 2)
    return 0;
  parse_arrays arrays;
  demangle_parse_state st;
  demangle_state_init (mangled, 0, length, &st);
  st.unresolved_state = 1;
  if (!arrays.provide (&st, length))
    return 0;
  demangle_node *n = demangle_parse_top (&st, 1);
  while (n)
    {
      switch (n->kind)
        {
        case kind_qualified_name:
        case kind_local_name:
          n = dm_right (n);
          continue;
        case kind_typed_name:
        case kind_template:
          n = dm_left (n);
          continue;
        case kind_ctor:
          *ctor = n->u.xtor.variant;
          return 1;
        case kind_dtor:
          *dtor = n->u.xtor.variant;
          return 1;
        default:
          return 0;
        }
    }
  return 0;
}

int
demangle_ctor_kind (const char *mangled)
{
  int ctor, dtor;
  // A destructor, or anything that is not a constructor, gives 0 here.
  return demangle_ctor_dtor_kind (mangled, &ctor, &dtor) ? ctor : 0;
}

int
demangle_dtor_kind (const char *mangled)
{
  int ctor, dtor;
  return demangle_ctor_dtor_kind (mangled, &ctor, &dtor) ? dtor : 0;
}
