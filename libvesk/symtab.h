/* The identifier table: every spelling interned once, so that names compare
   by pointer and every fact about a name lives in its node.  A host may give
   the preprocessor a table of its own; its nodes then come from the host's
   allocator and merely begin with the fields below.  */
#ifndef TAV_LIBVESK_SYMTAB_H
#define TAV_LIBVESK_SYMTAB_H

#include "utility/obstack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/* Flag bits of an identifier node.  */
enum : uint32_t
{
  IDF_DIRECTIVE = 1u << 0,
  IDF_DIRECTIVE_INDEX_SHIFT = 1,
  IDF_DIRECTIVE_INDEX_MASK = 0x7fu << 1,
  IDF_OPERATOR_WORD = 1u << 16,
  IDF_POISON = 1u << 17,
  IDF_CHECK_ON_USE = 1u << 18,
  IDF_WARN_REDEFINE = 1u << 19,
  IDF_EXPANDING = 1u << 20,
  IDF_MACRO_USED = 1u << 21,
  IDF_CONDITIONAL_EXPANSION = 1u << 22,
  IDF_WARN_OPERATOR_NAME = 1u << 23,
  IDF_MODULE_WORD = 1u << 24,
  IDF_TYPE_SHIFT = 25,
  IDF_TYPE_MASK = 3u << 25
};

/* The node type in bits 25-26; bit 26 alone says "some macro".  */
enum ident_node_type : uint32_t
{
  NODE_PLAIN = 0,
  NODE_MACRO_PARAMETER = 1,
  NODE_USER_MACRO = 2,
  NODE_BUILTIN_MACRO = 3
};

struct macro_def;

struct ident_node
{
  const unsigned char *text;
  uint32_t length;
  uint32_t hash;
  uint32_t flags;
  union
  {
    macro_def *macro;
    uintptr_t parameter_index;
    uintptr_t builtin_kind;
  } value;
};

/* The node's spelling as a C string (the table keeps a NUL after it),
   for messages.  */
inline const char *
node_name (const ident_node *node)
{
  return reinterpret_cast<const char *> (node->text);
}

inline ident_node_type
node_type (const ident_node *node)
{
  return (ident_node_type) ((node->flags & IDF_TYPE_MASK) >> IDF_TYPE_SHIFT);
}

inline void
set_node_type (ident_node *node, ident_node_type type)
{
  node->flags = (node->flags & ~IDF_TYPE_MASK) | (type << IDF_TYPE_SHIFT);
}

inline bool
node_is_macro_p (const ident_node *node)
{
  return (node->flags & (2u << IDF_TYPE_SHIFT)) != 0;
}

/* The bits 1-7 value: a directive's index, or an operator word's kind.  */
inline unsigned
node_small_value (const ident_node *node)
{
  return (node->flags & IDF_DIRECTIVE_INDEX_MASK) >> IDF_DIRECTIVE_INDEX_SHIFT;
}

inline void
set_node_small_value (ident_node *node, unsigned value)
{
  node->flags = (node->flags & ~IDF_DIRECTIVE_INDEX_MASK)
                | ((value << IDF_DIRECTIVE_INDEX_SHIFT)
                   & IDF_DIRECTIVE_INDEX_MASK);
}

struct ident_table;
typedef ident_node *(*ident_node_alloc_fn) (ident_table *table);
typedef void *(*ident_text_alloc_fn) (size_t size, ident_table *table);
/* Walk callbacks get the table's owner; a zero result stops a walk.  */
typedef int (*ident_walk_fn) (void *owner, ident_node *node, void *argument);

struct ident_table
{
  obstack string_pool;
  ident_node **slots;
  /* One byte beside each slot: empty, deleted, or a few bits of the
     node's hash.  A search reads these and goes to a slot and its node
     only where the bits agree, so a name not in the table touches one
     small array instead of a node for every occupied slot it passes.  */
  uint8_t *tags;
  ident_node_alloc_fn node_allocator;
  ident_text_alloc_fn text_allocator;
  uint32_t slot_count;
  uint32_t element_count;
  void *owner;
  uint32_t searches;
  uint32_t collisions;
  bool slots_owned;
  bool slots_are_big_block;
};

/* One byte of the spelling hash; inline because the lexer runs it on
   every byte of every identifier it reads.  */
inline uint32_t
ident_hash_step (uint32_t hash, unsigned char byte)
{
  return hash * 67 + (uint32_t) (byte - 113);
}

inline uint32_t
ident_hash_finish (uint32_t hash, size_t length)
{
  return hash + (uint32_t) length;
}

uint32_t ident_hash (const unsigned char *text, size_t length);

/* The tag of a live node with HASH: the top bits of the hash (the slot
   index comes from the low ones), kept clear of 0 for an empty slot and
   1 for a deleted one.  */
inline uint8_t
hash_tag (uint32_t hash)
{
  uint8_t top = (uint8_t) (hash >> 24);
  return top < 2 ? top + 2 : top;
}

ident_table *ident_table_create (unsigned order);
void ident_table_destroy (ident_table *table);
ident_node *ident_table_find_hashed (ident_table *table,
                                     const unsigned char *text, size_t length,
                                     uint32_t hash, bool insert);
ident_node *ident_table_find (ident_table *table, const unsigned char *text,
                              size_t length, bool insert);

/* Whether NODE spells TEXT of LENGTH, whose hash is HASH.  */
inline bool
ident_node_matches (const ident_node *node, const unsigned char *text,
                    size_t length, uint32_t hash)
{
  return node->hash == hash && node->length == length
         && (length == 0 || memcmp (node->text, text, length) == 0);
}

/* `ident_table_find_hashed` with insertion, the name found in its first
   slot without a call: the lexer looks up every name it reads, and most
   are there already.  */
inline ident_node *
ident_table_intern_hashed (ident_table *table, const unsigned char *text,
                           size_t length, uint32_t hash)
{
  uint32_t index = hash & (table->slot_count - 1);
  if (table->tags[index] == hash_tag (hash))
    {
      ident_node *node = table->slots[index];
      if (ident_node_matches (node, text, length, hash))
        {
          table->searches++;
          return node;
        }
    }
  return ident_table_find_hashed (table, text, length, hash, true);
}
void ident_table_each (ident_table *table, ident_walk_fn callback,
                       void *argument);
void ident_table_purge (ident_table *table, ident_walk_fn predicate,
                        void *argument);
void ident_table_load (ident_table *table, ident_node **slots,
                       uint32_t slot_count, uint32_t element_count,
                       bool owned);
void ident_table_report (ident_table *table);
double approx_sqrt (double x);

#endif
