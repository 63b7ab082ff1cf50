/* The identifier tables of a state: the names it interns and the places of
   poisoned spellings, made here unless the host brings its own.  */
#include "libvesk/directives.h"
#include "libvesk/internal.h"
#include "libvesk/pragmas.h"

#include "utility/alloc.h"
#include "utility/big-block.h"

#include <cstdlib>
#include <cstring>

namespace {

enum
{
  IDENTIFIER_TABLE_ORDER = 13,
  POISON_TABLE_ORDER = 6
};

preprocessor_state *
table_state (ident_table *table)
{
  return static_cast<preprocessor_state *> (table->owner);
}

void *
zeroed_node_storage (ident_table *table, size_t size)
{
  void *node = obstack_allocate (&table_state (table)->node_obstack, size);
  memset (node, 0, size);
  return node;
}

ident_node *
state_node_allocator (ident_table *table)
{
  return static_cast<ident_node *> (
    zeroed_node_storage (table, sizeof (ident_node)));
}

/* A poison entry starts with the text, length and hash an ident_node
   starts with, so the table can intern it like a node.  */
ident_node *
poison_entry_allocator (ident_table *table)
{
  return static_cast<ident_node *> (
    zeroed_node_storage (table, sizeof (poison_location_entry)));
}

ident_node *
special_node (preprocessor_state *state, const char *text, uint32_t flags)
{
  ident_node *node = lookup_identifier_text (state, text);
  node->flags |= flags;
  return node;
}

} // namespace

void
init_identifier_table (preprocessor_state *state,
                       ident_table *host_identifiers,
                       ident_table *host_poison_table)
{
  ident_table *identifiers = host_identifiers;
  if (!identifiers)
    {
      identifiers = ident_table_create (IDENTIFIER_TABLE_ORDER);
      identifiers->node_allocator = state_node_allocator;
      state->owns_identifiers = true;
    }
  /* The state's own poison-location table is made by the first #pragma
     poison (poison_location_table): few runs have one, and every block
     made up front is paid by every run.  */
  ident_table *poison = host_poison_table;
  if (poison)
    poison->owner = state;
  else
    state->owns_poison_locations = true;
  if (state->owns_identifiers || state->owns_poison_locations)
    big_block_obstack_setup (&state->node_obstack, 0);
  identifiers->owner = state;
  state->identifiers = identifiers;
  state->poison_locations = poison;

  /* Directive names and built-in pragmas are registered here as well,
     once their tables exist.  */
  state->node_defined = lookup_identifier_text (state, "defined");
  state->node_true = lookup_identifier_text (state, "true");
  state->node_false = lookup_identifier_text (state, "false");
  state->node_va_args = special_node (state, "__VA_ARGS__", IDF_CHECK_ON_USE);
  state->node_va_opt = special_node (state, "__VA_OPT__", IDF_CHECK_ON_USE);
  intern_directive_names (state);
  register_builtin_pragmas (state);
}

void
release_identifier_table (preprocessor_state *state)
{
  if (state->owns_identifiers)
    ident_table_destroy (state->identifiers);
  if (state->owns_poison_locations && state->poison_locations)
    ident_table_destroy (state->poison_locations);
  if (state->owns_identifiers || state->owns_poison_locations)
    obstack_release_to (&state->node_obstack, nullptr);
  state->identifiers = nullptr;
  state->poison_locations = nullptr;
}

ident_table *
poison_location_table (preprocessor_state *state)
{
  if (!state->poison_locations && state->owns_poison_locations)
    {
      ident_table *poison = ident_table_create (POISON_TABLE_ORDER);
      poison->node_allocator = poison_entry_allocator;
      poison->owner = state;
      state->poison_locations = poison;
    }
  return state->poison_locations;
}

ident_node *
lookup_identifier (preprocessor_state *state, const unsigned char *text,
                   size_t length)
{
  return ident_table_find (state->identifiers, text, length, true);
}

ident_node *
lookup_identifier_text (preprocessor_state *state, const char *text)
{
  return lookup_identifier (state,
                            reinterpret_cast<const unsigned char *> (text),
                            strlen (text));
}

bool
identifier_is_macro (preprocessor_state *state, const unsigned char *text,
                     size_t length)
{
  ident_node *node = ident_table_find (state->identifiers, text, length, false);
  return node && node_is_macro_p (node);
}

void
walk_identifiers (preprocessor_state *state, identifier_walk_fn callback,
                  void *argument)
{
  ident_table_each (state->identifiers, callback, argument);
}
