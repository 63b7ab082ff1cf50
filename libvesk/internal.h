/* The preprocessing state and the library's internal interfaces.  Hosts
   reach the state only through the entry points of preprocessor.h; every
   part of the library sees the whole record, including the parts that
   one stage owns (buffers, the expansion contexts, the include chains and
   file tables, the dependency record).  */
#ifndef TAV_LIBVESK_INTERNAL_H
#define TAV_LIBVESK_INTERNAL_H

#include "libvesk/charset-conversion.h"
#include "libvesk/files.h"
#include "libvesk/preprocessor.h"
#include "libvesk/symtab.h"
#include "libvesk/token.h"
#include "utility/obstack.h"
#include "utility/vec.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

struct input_buffer;
struct directive_row;
struct saved_comment;
struct pushed_macro;
struct pragma_entry;
struct dependency_record;
struct once_only_row;
struct shared_run_parens;

/* The once-only table a precompiled header carries, sorted; no rows until
   one is loaded.  */
struct once_only_table
{
  uint64_t count;
  bool any_once_only;
  once_only_row *rows;
};

/* A byte area of the lexer's pools: BASE to LIMIT, with CURSOR where the
   next reservation starts.  The descriptor sits just after the bytes, in
   the same allocation.  */
struct memory_block
{
  memory_block *next;
  unsigned char *base;
  unsigned char *cursor;
  unsigned char *limit;
};

enum
{
  MEMORY_BLOCK_MINIMUM = 8000,
  /* The token buffers of expansion contexts up to the largest of these
     sizes come in powers of two from the smallest, each size with a free
     list of its own (see context_block_get).  */
  CONTEXT_BLOCK_SMALLEST = 32,
  CONTEXT_BLOCK_LARGEST = 4096,
  CONTEXT_BLOCK_SIZES = 8
};
static_assert (CONTEXT_BLOCK_SMALLEST << (CONTEXT_BLOCK_SIZES - 1)
                 == CONTEXT_BLOCK_LARGEST,
               "one free list per power of two");
static_assert (CONTEXT_BLOCK_LARGEST < MEMORY_BLOCK_MINIMUM,
               "a block's size tells which store it belongs to");

/* One level of macro expansion: tokens (CONTEXT_TOKENS) or token
   pointers (CONTEXT_POINTERS, CONTEXT_TRACKED) between cursor and limit.
   The base context lives in the state and is never popped.  */
enum context_kind : uint32_t
{
  CONTEXT_POINTERS = 0,
  CONTEXT_TOKENS = 1,
  CONTEXT_TRACKED = 2
};

/* Contexts kind 2 carry one of these as their owner.  */
struct tracked_macro_record
{
  ident_node *macro;
  location_id *locations;
  location_id *location_cursor;
};

/* Popped contexts stay linked after the one below them (through `next`)
   and are used again by the next push at that depth: expansion pushes and
   pops a context for nearly every macro, and deep nesting would otherwise
   ask the allocator for one each time.  */
struct expansion_context
{
  expansion_context *next;
  expansion_context *previous;
  union
  {
    const preprocessing_token *token;
    const preprocessing_token **pointer;
    const unsigned char *text;
  } cursor, limit;
  memory_block *token_buffer;
  void *owner;
  uint32_t kind;
  /* Popped without a padding token once exhausted: an argument being
     pre-expanded, whose end is the end-of-argument token in the context
     below it.  */
  bool quiet_end;
  /* Where the next token slot was when the context was pushed: the slots
     made while it was on the stack can be used again once it is popped.  */
  token_chunk *pushed_run;
  preprocessing_token *pushed_token;
  /* The owner of a tracked context, kept here so that it lives and goes
     with the context.  */
  tracked_macro_record tracked;
};

/* {keyword node, internal node} of a module keyword.  */
struct module_keyword_pair
{
  ident_node *keyword;
  ident_node *internal;
};

/* A poisoned spelling's entry in the poison-location table.  */
struct poison_location_entry
{
  const unsigned char *text;
  uint32_t length;
  uint32_t hash;
  location_id location;
};

struct preprocessor_state
{
  input_buffer *current_buffer;
  input_buffer *overlaid_buffer;

  unsigned char directive_mode;
  unsigned char pad_after_directive;
  unsigned char skipping_block;
  unsigned char angled_header_mode;
  unsigned char in_if_expression;
  unsigned char keep_comments_now;
  unsigned char va_args_allowed;
  unsigned char poison_allowed;
  unsigned char expansion_blocked;
  unsigned char reading_macro_args;
  unsigned char output_discarded;
  uint32_t eval_suppressed;
  unsigned char in_pragma_deferral;
  unsigned char header_unit_countdown;
  unsigned char pragma_expansion_saved;

  line_map_set *location_maps;
  location_id directive_location;

  /* The definition pool, the scratch chain and the free list.  */
  memory_block *scratch_pool_a;
  memory_block *scratch_pool_b;
  memory_block *scratch_pool_c;
  /* Free small token buffers of expansion contexts, by size.  */
  memory_block *context_blocks[CONTEXT_BLOCK_SIZES];

  expansion_context outermost_context;
  expansion_context *current_context;

  const directive_row *current_directive;
  preprocessing_token pending_directive_token;

  /* A token outside directives ends the chance of an include guard.  */
  bool guard_candidate_open;

  preprocessing_token *current_token;
  token_chunk first_token_run;
  token_chunk *current_run;
  uint32_t lookahead_count;
  uint32_t keep_tokens;
  /* Pins on the token slots: while any is held, the slots made under a
     popped expansion context are not used again (see set_slot_holder).
     The state holds one itself while no request of the expanded stream is
     being served.  */
  uint32_t slot_pins;
  /* Every run, ordered by address, to tell a token slot from any other
     token.  */
  token_chunk **run_index;
  uint32_t run_index_count;
  uint32_t run_index_size;
  /* The runs after the first, which last until the state is destroyed.  */
  obstack token_run_store;
  /* Nesting of the expanded-token stream, 1 while its caller's own request
     is served.  */
  uint32_t fetch_depth;
  /* Slots below this position may still be held by the stream's caller
     (the token it was last given, and the padding and padding sources
     since); 0 when none is.  */
  uint64_t held_slots_end;

  unsigned char *macro_text_buffer;
  size_t macro_text_size;

  charset_converter converters[CONVERTER_COUNT];

  const char *date_text;
  const char *time_text;
  int64_t build_time;

  preprocessing_token padding_template;
  preprocessing_token eof_template;

  obstack node_obstack;
  obstack buffer_obstack;
  pragma_entry *pragma_registry;

  preprocessor_hooks hooks;
  ident_table *identifiers;
  ident_table *poison_locations;

  void *if_op_stack;
  void *if_op_stack_limit;

  preprocessor_settings settings;

  ident_node *node_defined;
  ident_node *node_true;
  ident_node *node_false;
  ident_node *node_va_args;
  ident_node *node_va_opt;
  module_keyword_pair module_keywords[4];

  bool owns_identifiers;
  bool owns_poison_locations;

  struct
  {
    unsigned char *base;
    unsigned char *limit;
    unsigned char *current;
    uint32_t first_line;
    const unsigned char *saved_cursor;
    const unsigned char *saved_limit;
    const unsigned char *saved_next_line;
    /* The replacement of the traditional definition being parsed, block
       by block, and where its text starts in the output.  */
    vec<unsigned char> *definition_blocks;
    size_t definition_start;
  } traditional_output;

  uint32_t counter_value;
  saved_comment *saved_comments;
  int saved_comment_count;
  int saved_comment_capacity;
  location_id forced_token_location;
  /* Continuation bytes already covered by an invalid-UTF-8 report.  */
  unsigned invalid_utf8_continuations;
  pushed_macro *macro_push_stack;
  location_id main_file_start_loc;

  /* Include search and the file cache.  */
  search_dir *quote_chain;
  search_dir *bracket_chain;
  search_dir absolute_path_dir;
  /* The empty directory fake inclusions start from.  */
  search_dir fake_start_dir;
  include_file *file_list;
  include_file *main_source_file;
  struct open_hash_table *file_table;
  struct open_hash_table *dir_table;
  struct file_cache_block *cache_entry_blocks;
  struct open_hash_table *missing_path_table;
  obstack missing_path_texts;
  bool quote_chain_skips_current_dir;
  bool once_only_seen;
  once_only_table pch_once_table;
  bool file_layer_ready;
  ident_node *guard_candidate;
  ident_node *not_defined_candidate;

  /* Macro expansion: a macro is being begun, the name that began the
     outermost expansion in progress and where, the pragma operator held
     off while arguments are pre-expanded, and how the build time was
     read (0 not yet, -1 fixed by the host, -2 the clock, else errno).  */
  unsigned char about_to_expand;
  unsigned char ignore_pragma_operator;
  location_id expansion_point_location;
  ident_node *first_expanding_macro;
  int build_time_kind;
  /* What the expansions so far took of settings.expansion_budget.  */
  size_t expansion_spent;
  /* Expansions nested in arguments recurse: the lowest frame address
     they may reach, the room below the outermost one's frame that they
     may take (0 until first needed), and whether running short was
     reported.  */
  uintptr_t expansion_floor;
  uintptr_t expansion_stack_room;
  bool expansion_too_deep_reported;
  /* Where the parentheses of a long run of shared argument tokens close,
     while the invocation that read the run holds it
     (libvesk/macro-argument-sharing.h); null when none is kept.  */
  shared_run_parens *shared_parens;

  /* Made on first use when dependency output is on.  */
  dependency_record *deps_record;
};

/* Token slots made while an expansion context was on the stack are used
   again once it is popped, unless something may still point into them.
   Whatever may hold such pointers takes a pin on the slots while it holds
   and drops it after: a request of the expanded stream made while another
   is served, a collector of token pointers (keep_tokens), a directive, a
   deferred pragma line, a macro being begun, the countdown to a module
   directive's header name.  The byte fields among them are set through
   this, which takes or drops the field's pin as it turns non-zero or
   zero.  */
inline void
set_slot_holder (preprocessor_state *state, unsigned char *field,
                 unsigned value)
{
  if (!*field && value)
    state->slot_pins++;
  else if (*field && !value)
    state->slot_pins--;
  *field = (unsigned char) value;
}

/* Adds DELTA (1 or -1) to the collectors of token pointers, with their
   pin on the slots.  */
inline void
keep_token_slots (preprocessor_state *state, int delta)
{
  state->keep_tokens += (uint32_t) delta;
  state->slot_pins += (uint32_t) delta;
}

/* The trigraph replacement of each third character, 0 for none; filled at
   the first creation of a state.  */
extern unsigned char trigraph_map[256];

/* Identifier tables of a state.  */
void init_identifier_table (preprocessor_state *state,
                            ident_table *host_identifiers,
                            ident_table *host_poison_table);
void release_identifier_table (preprocessor_state *state);
/* The table of poisoned spellings' locations: the host's, or the state's
   own, made on the first call.  */
ident_table *poison_location_table (preprocessor_state *state);
ident_node *lookup_identifier_text (preprocessor_state *state,
                                    const char *text);

/* The standard macro definitions of the state's language, in the order
   they are made; returns how many were written to TEXTS.  */
int standard_macro_texts (preprocessor_state *state, bool hosted,
                          const char *texts[8]);
/* The command-line define path; the directives stage provides it.  */
void define_macro_from_text (preprocessor_state *state, const char *text);

/* The host's answers to __has_attribute and its relatives, __has_builtin,
   and __has_feature or __has_extension; 0 when the host installed no
   hook for the query.  */
int host_attribute_query (preprocessor_state *state, int standard_syntax);
int host_builtin_query (preprocessor_state *state);
int host_feature_query (preprocessor_state *state, int feature);

/* Reports (see errors.h for the families).  */
location_id diagnostic_anchor_location (preprocessor_state *state);

/* Reads and converts a whole file; with a state, a file that cannot be
   opened is a fatal error and other failures are reported at LOCATION.
   All zero on failure.  */
decoded_file_text read_source_file (preprocessor_state *state,
                                    const char *path, const char *charset,
                                    location_id location);

/* Lexer memory blocks.  */
memory_block *pool_block_new (size_t minimum);
memory_block *pool_block_get (preprocessor_state *state, size_t minimum);
void pool_block_release (preprocessor_state *state, memory_block *first);
void pool_block_free_chain (memory_block *first);
unsigned char *pool_block_extend (preprocessor_state *state,
                                  memory_block **head, size_t minimum);
memory_block *pool_block_append (preprocessor_state *state,
                                 memory_block *block, size_t minimum);
unsigned char *scratch_reserve (preprocessor_state *state, size_t n);
unsigned char *scratch_copy (preprocessor_state *state,
                             const unsigned char *text, size_t n);
unsigned char *pool_aligned_reserve (preprocessor_state *state, size_t n);
/* A token buffer for an expansion context, with room for BYTES, and the
   release of a context's buffer chain when the context is popped.  */
memory_block *context_block_get (preprocessor_state *state, size_t bytes);
void context_block_release (preprocessor_state *state, memory_block *first);
unsigned char *pool_commit_copy (preprocessor_state *state, size_t n);

inline size_t
block_room (const memory_block *block)
{
  return (size_t) (block->limit - block->cursor);
}

#endif
