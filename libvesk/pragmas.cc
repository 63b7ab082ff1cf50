/* Pragmas, assertions and command-line directives: the registry of pragma
   names, the dispatch of #pragma and the _Pragma operator, the library's
   own pragmas (once, push_macro, pop_macro and the TAV namespace), #assert
   and #unassert with the answers #if tests, and the entry points by which
   a host defines, undefines and asserts from its command line.  */
#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/expr.h"
#include "libvesk/lex.h"
#include "libvesk/literals.h"
#include "libvesk/macro.h"
#include "libvesk/pragmas.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

struct pragma_entry
{
  // Next entry in the same chain; new_entry puts each new entry at the head, so a chain runs
  // newest first.
  pragma_entry *next;
  // Interned identifier; find_in_chain compares these by pointer, so every name must come from
  // lookup_identifier on the same state.
  ident_node *name;
  unsigned char is_namespace;
  unsigned char is_internal;
  unsigned char is_deferred;
  unsigned char allow_expansion;
  union
  {
    pragma_entry *members;
    pragma_handler handler;
    uint32_t identifier;
  } value;
};

// One saved macro state on state->macro_push_stack, newest first; name and definition are heap
// strings released by free_pushed_macro.
struct pushed_macro
{
  pushed_macro *next;
  char *name;
  // Definition text ending in a newline and a NUL; it stays null when flags holds PUSHED_UNDEFINED
  // or PUSHED_BUILTIN.
  char *definition;
  // Line of the saved definition, put back on the macro after it is parsed again.
  location_id line;
  unsigned flags;
};

namespace {

// Bits of pushed_macro::flags; the first two copy fields of the saved macro_def, and the last two
// choose how pop_definition restores it.
enum : unsigned
{
  PUSHED_SYSTEM_HEADER = 1,
  PUSHED_USED = 2,
  PUSHED_UNDEFINED = 4,
  PUSHED_BUILTIN = 8
};

// Interns a NUL-terminated name as an identifier node.
ident_node *
node_for (preprocessor_state *state, const char *name)
{
  return lookup_identifier (state,
                            reinterpret_cast<const unsigned char *> (name),
                            strlen (name));
}

// Linear search by node pointer; null for an empty chain or when no entry matches.
pragma_entry *
find_in_chain (pragma_entry *chain, const ident_node *name)
{
  for (; chain; chain = chain->next)
    if (chain->name == name)
      return chain;
  return nullptr;
}

// Zeroes a pool-allocated entry and links it at the head of *chain, so every flag and union member
// starts at zero.
pragma_entry *
new_entry (preprocessor_state *state, pragma_entry **chain, ident_node *name)
{
  pragma_entry *entry = reinterpret_cast<pragma_entry *> (
    pool_aligned_reserve (state, sizeof (pragma_entry)));
  memset (entry, 0, sizeof *entry);
  entry->name = name;
  entry->next = *chain;
  *chain = entry;
  return entry;
}

// Next token straight from the lexer, with no macro expansion.
const preprocessing_token *
raw_token (preprocessor_state *state)
{
  return _cpp_lex_token (state);
}

// Next token after expansion, with padding tokens dropped.
const preprocessing_token *
expanded_token (preprocessor_state *state)
{
  const preprocessing_token *token;
  do
    token = next_expanded_token (state);
  while (token->kind == TOKEN_PADDING);
  return token;
}

// True only for a buffer that has a file, when that file is the main include file and the
// main_file_search setting is off.
bool
in_main_file (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  return buffer && buffer->file && buffer->file == main_include_file (state)
         && !state->settings.main_file_search;
}

void
pragma_once (preprocessor_state *state)
{
  // The warning does not stop the file from being marked once-only below.
  if (in_main_file (state))
    issue_warning (state, WC_NONE, "#pragma once in main file");
  check_end_of_line (state, false, WC_NONE);
  if (state->current_buffer && state->current_buffer->file)
    flag_file_once_only (state, state->current_buffer->file);
}

// In the main file it only warns and returns; it leaves the line unread and the system level
// unchanged.
void
pragma_system_header (preprocessor_state *state)
{
  if (in_main_file (state))
    {
      issue_warning (state, WC_NONE,
                     "#pragma system_header ignored outside include file");
      return;
    }
  check_end_of_line (state, false, WC_NONE);
  // The rest of the line is consumed before the buffer's system level is raised.
  skip_rest_of_line (state);
  set_buffer_system_level (state, true, false);
}

// Records where NODE was poisoned, found again by its spelling; without a poison location table
// nothing is recorded.
void
record_poison_location (preprocessor_state *state, const ident_node *node,
                        location_id location)
{
  ident_table *table = poison_location_table (state);
  if (!table)
    return;
  ident_node *entry = ident_table_find (table, node->text, node->length,
                                        true);
  reinterpret_cast<poison_location_entry *> (entry)->location = location;
}

void
pragma_poison (preprocessor_state *state)
{
  // poison_allowed is raised only while this loop runs and is lowered when it ends, both after an
  // error and at end of line.
  state->poison_allowed = 1;
  for (;;)
    {
      // Raw tokens, so a name that is currently a macro is poisoned itself rather than expanded.
      const preprocessing_token *token = raw_token (state);
      if (token->kind == TOKEN_EOF)
        break;
      if (token->kind != TOKEN_NAME)
        {
          issue_diagnostic (state, DL_ERROR,
                            "invalid #pragma TAV poison directive");
          break;
        }
      ident_node *node = token->value.identifier.node;
      // A name that is already poisoned is skipped, so it gets no second warning and keeps the
      // location recorded the first time.
      if (node->flags & IDF_POISON)
        continue;
      if (node_is_macro_p (node))
        issue_warning (state, WC_NONE, "poisoning existing macro \"%s\"",
                       node_name (node));
      // Any definition is dropped before the flags are set, so later uses of the name hit the
      // poison check.
      macro_clear_definition (node);
      node->flags |= IDF_POISON | IDF_CHECK_ON_USE;
      record_poison_location (state, node, token->location);
    }
  state->poison_allowed = 0;
}

void
pragma_dependency (preprocessor_state *state)
{
  bool angle = false;
  location_id location = 0;
  char *name = parse_include_operand (state, &angle, nullptr, &location);
  if (!name)
    return;
  // A negative result means the file was not found, a positive one that it is newer than the
  // current file; zero stays silent.
  int newer = file_newer_than_current (state, name, angle);
  if (newer < 0)
    issue_warning (state, WC_NONE, "cannot find source file %s", name);
  else if (newer > 0)
    {
      issue_warning (state, WC_NONE, "current file is older than %s", name);
      // Any text after the file name is shown as an extra warning. The peeked token is backed up,
      // and the line is read as text with expansion blocked so macros are not expanded.
      const preprocessing_token *next = expanded_token (state);
      if (next->kind != TOKEN_EOF)
        {
          _cpp_backup_tokens (state, 1);
          state->expansion_blocked++;
          char *rest = rest_of_line_as_text (state, nullptr);
          state->expansion_blocked--;
          issue_diagnostic (state, DL_WARNING, "%s", rest);
          free (rest);
        }
    }
  free (name);
}

// Shared by TAV warning and TAV error. Only a plain string literal is accepted, converted to the
// source character set. A missing, non-string or empty message gives an error naming the
// directive.
void
pragma_message_kind (preprocessor_state *state, bool error)
{
  const preprocessing_token *token = raw_token (state);
  char *text = nullptr;
  if (token->kind == TOKEN_STRING)
    {
      literal_token_text literal = { token->value.literal.length,
                                     token->value.literal.text };
      interpreted_string result = { 0, nullptr };
      if (literal_to_source_charset (state, &literal, 1, &result,
                                     TOKEN_STRING))
        text = reinterpret_cast<char *> (result.text);
    }
  if (!text || !*text)
    {
      // text may be null at this point; freeing null does nothing.
      free (text);
      issue_diagnostic (state, DL_ERROR, "invalid \"#pragma TAV %s\" directive",
                        error ? "error" : "warning");
      return;
    }
  issue_diagnostic (state, error ? DL_ERROR : DL_WARNING, "%s", text);
  free (text);
}

void
pragma_warning (preprocessor_state *state)
{
  pragma_message_kind (state, false);
}

void
pragma_error (preprocessor_state *state)
{
  pragma_message_kind (state, true);
}

// True for the five string literal kinds listed; character literals do not count.
bool
is_string_kind (int kind)
{
  return kind == TOKEN_STRING || kind == TOKEN_WSTRING
         || kind == TOKEN_STRING16 || kind == TOKEN_STRING32
         || kind == TOKEN_UTF8STRING;
}

/* '(' string ')' with padding skipped; the string token, or null.  An
   end of line is given back so the directive still sees it.  */
const preprocessing_token *
read_parenthesized_string (preprocessor_state *state)
{
  const preprocessing_token *string = nullptr;
  // Exactly three tokens are read, in the order '(', string, ')'. Only an end of line is backed
  // up; any other wrong token has already been consumed.
  for (int i = 0; i < 3; i++)
    {
      const preprocessing_token *token = expanded_token (state);
      if (token->kind == TOKEN_EOF)
        {
          _cpp_backup_tokens (state, 1);
          return nullptr;
        }
      // For example _Pragma("once") passes at i == 0 on '(', at i == 1 on the string, which is
      // kept, and at i == 2 on ')'.
      bool wanted = i == 0   ? token->kind == TOKEN_OPEN_PAREN
                    : i == 1 ? is_string_kind (token->kind)
                             : token->kind == TOKEN_CLOSE_PAREN;
      if (!wanted)
        return nullptr;
      if (i == 1)
        string = token;
    }
  return string;
}

/* The contents of a string literal with its prefix and quotes removed and
   each backslash before a quote or a backslash dropped; u8, u and U
   prefixes are destringized like L.  */
char *
destringize (const preprocessing_token *string, size_t *length)
{
  const char *text
    = reinterpret_cast<const char *> (string->value.literal.text);
  const char *limit = text + string->value.literal.length;
  // Skips any prefix up to the first quote. For u8"a\"b" the scan stops after the opening quote,
  // and the closing quote is cut off below.
  while (text < limit && *text != '"')
    text++;
  if (text < limit)
    text++;
  if (limit > text && limit[-1] == '"')
    limit--;
  // Room for the body plus the terminator; the output can only shrink, because escapes are
  // removed.
  char *result = static_cast<char *> (malloc_or_exit ((size_t) (limit - text)
                                                      + 2));
  char *out = result;
  for (const char *p = text; p < limit; p++)
    {
      if (*p == '\\' && p + 1 < limit && (p[1] == '"' || p[1] == '\\'))
        p++;
      *out++ = *p;
    }
  *out = '\0';
  *length = (size_t) (out - result);
  return result;
}

// Returns the destringized name, which the caller frees, or null after an error. The rest of the
// directive line is consumed on both paths.
char *
read_pragma_macro_name (preprocessor_state *state, const char *directive)
{
  const preprocessing_token *string = read_parenthesized_string (state);
  if (!string)
    {
      issue_diagnostic (state, DL_ERROR, "invalid #pragma %s directive",
                        directive);
      check_end_of_line (state, false, WC_NONE);
      skip_rest_of_line (state);
      return nullptr;
    }
  size_t length;
  char *name = destringize (string, &length);
  check_end_of_line (state, false, WC_NONE);
  skip_rest_of_line (state);
  return name;
}

// Saves the macro state of the named identifier. An undefined name is pushed too, so a later
// pop_macro makes it undefined again.
void
pragma_push_macro (preprocessor_state *state)
{
  char *name = read_pragma_macro_name (state, "push_macro");
  if (!name)
    return;
  pushed_macro *record = static_cast<pushed_macro *> (
    calloc_or_exit (1, sizeof (pushed_macro)));
  record->name = name;
  ident_node *node = intern_identifier_spelling (
    state, reinterpret_cast<const unsigned char *> (name));
  if (!node_is_macro_p (node))
    record->flags = PUSHED_UNDEFINED;
  else if (node_type (node) == NODE_BUILTIN_MACRO)
    record->flags = PUSHED_BUILTIN;
  else
    {
      const unsigned char *text = definition_of_macro_node (state, node);
      if (!text)
        record->flags = PUSHED_UNDEFINED;
      else
        {
          // The copy ends in a newline, which restore_pushed_definition relies on when it gives
          // the buffer a length one shorter than the text after the name.
          size_t length = strlen (reinterpret_cast<const char *> (text));
          record->definition
            = static_cast<char *> (malloc_or_exit (length + 2));
          memcpy (record->definition, text, length);
          record->definition[length] = '\n';
          record->definition[length + 1] = '\0';
          const macro_def *definition = node->value.macro;
          // The line, the system-header bit and the used bit are saved so that the popped
          // definition gets them back.
          record->line = definition->line;
          record->flags = (definition->system_header ? PUSHED_SYSTEM_HEADER
                                                      : 0)
                          | (definition->used ? PUSHED_USED : 0);
        }
    }
  // Pushing onto the head means pop_macro finds the most recent push of a name first.
  record->next = state->macro_push_stack;
  state->macro_push_stack = record;
}

void
free_pushed_macro (pushed_macro *record)
{
  free (record->name);
  free (record->definition);
  free (record);
}

/* Re-installs a pushed definition by parsing its text again.  */
void
restore_pushed_definition (preprocessor_state *state, pushed_macro *record)
{
  const char *text = record->definition;
  // For "F(x) x+1\n", name_length is 1, rest is 8, and the buffer gets 7 bytes, leaving out the
  // newline.
  size_t name_length = strcspn (text, "( \n");
  ident_node *node = lookup_identifier (
    state, reinterpret_cast<const unsigned char *> (text), name_length);
  size_t rest = strlen (text + name_length);
  unsigned char *copy = padded_copy (text + name_length, rest);
  input_buffer *buffer = open_buffer (state, copy, rest ? rest - 1 : 0, true);
  buffer->text_to_free = copy;
  // The reparsed text is read at system level.
  buffer->system_level = 1;
  prepare_logical_line (state);
  unsigned char saved_mode = state->directive_mode;
  // directive_mode is set so that macro_parse_definition reads the buffer as a directive line, and
  // it is restored after the parse.
  set_slot_holder (state, &state->directive_mode, 1);
  // A definition that was accepted once is expected to parse again, so a failure here is reported
  // as an internal assertion.
  if (!macro_parse_definition (state, node, 0))
    report_internal_assertion_failure ("libvesk/directives", 2656,
                                       "cpp_pop_definition");
  set_slot_holder (state, &state->directive_mode, saved_mode);
  leave_buffer (state);
  // The parse gives the macro a fresh macro_def, so the saved fields are copied onto it only after
  // the buffer is left.
  macro_def *definition = node->value.macro;
  definition->line = record->line;
  definition->system_header = (record->flags & PUSHED_SYSTEM_HEADER) != 0;
  definition->used = (record->flags & PUSHED_USED) != 0;
}

// Replaces the name's current definition with the pushed state. The before-define and undefine
// hooks fire, and an unused current definition is reported when that warning is on. The record is
// always freed, even when the name finds no node.
void
pop_definition (preprocessor_state *state, pushed_macro *record)
{
  ident_node *node = intern_identifier_spelling (
    state, reinterpret_cast<const unsigned char *> (record->name));
  if (node)
    {
      if (state->hooks.on_before_define)
        state->hooks.on_before_define (state);
      if (node_is_macro_p (node))
        {
          if (state->hooks.on_macro_undefined)
            state->hooks.on_macro_undefined (state, state->directive_location,
                                             node);
          if (state->settings.warn_unused_macro_defs)
            report_unused_macro (state, node, nullptr);
          macro_clear_definition (node);
        }
      // Three outcomes: a built-in comes back through reinstate_builtin_node, a saved text is
      // parsed again, and a name pushed while undefined stays undefined.
      if (record->flags & PUSHED_BUILTIN)
        reinstate_builtin_node (state, record->name);
      else if (!(record->flags & PUSHED_UNDEFINED))
        restore_pushed_definition (state, record);
    }
  free_pushed_macro (record);
}

void
pragma_pop_macro (preprocessor_state *state)
{
  char *name = read_pragma_macro_name (state, "pop_macro");
  if (!name)
    return;
  // Only the first match from the top of the stack is popped. A name that was never pushed changes
  // nothing and raises no diagnostic.
  for (pushed_macro **link = &state->macro_push_stack; *link;
       link = &(*link)->next)
    if (strcmp ((*link)->name, name) == 0)
      {
        pushed_macro *record = *link;
        *link = record->next;
        pop_definition (state, record);
        break;
      }
  free (name);
}

/* Gives an unknown pragma's tokens back so the host can read them.  */
void
give_back_unknown_pragma (preprocessor_state *state,
                          const preprocessing_token *first,
                          const preprocessing_token *second, int read)
{
  bool in_macro = context_macro (state->current_context) != nullptr;
  if (read == 1 || !in_macro)
    {
      _cpp_backup_tokens (state, (unsigned) read);
      return;
    }
  memory_block *block
    = context_block_get (state, 2 * sizeof (preprocessing_token));
  preprocessing_token *pair
    = reinterpret_cast<preprocessing_token *> (block->base);
  pair[0] = *first;
  pair[0].flags |= TF_NEVER_EXPAND;
  pair[1] = *second;
  // The member token is marked as preceded by a space, so the host reads it apart from the
  // namespace name.
  pair[1].flags |= TF_NEVER_EXPAND | TF_SPACE_BEFORE;
  enter_token_context (state, nullptr, pair, 2);
  // Attaches the block holding the pair to the new context.
  state->current_context->token_buffer = block;
}

} // namespace

pragma_entry *
pragma_registry_insert (preprocessor_state *state, const char *space,
                        const char *name, bool allow_name_expansion)
{
  pragma_entry **chain = &state->pragma_registry;
  if (space)
    {
      ident_node *space_node = node_for (state, space);
      pragma_entry *entry = find_in_chain (*chain, space_node);
      if (!entry)
        {
          entry = new_entry (state, chain, space_node);
          entry->is_namespace = 1;
          entry->allow_expansion = allow_name_expansion;
        }
      else if (!entry->is_namespace)
        {
          issue_diagnostic (state, DL_ICE,
                            "registering \"%s\" as both a pragma and a "
                            "pragma namespace",
                            space);
          return nullptr;
        }
      else if (entry->allow_expansion != allow_name_expansion)
        {
          issue_diagnostic (state, DL_ICE,
                            "registering pragmas in namespace \"%s\" with "
                            "mismatched name expansion",
                            space);
          return nullptr;
        }
      // From here the member is looked up and inserted in the namespace's own chain.
      chain = &entry->value.members;
    }
  else if (allow_name_expansion)
    {
      issue_diagnostic (state, DL_ICE,
                        "registering pragma \"%s\" with name expansion and "
                        "no namespace",
                        name);
      return nullptr;
    }
  ident_node *name_node = node_for (state, name);
  pragma_entry *entry = find_in_chain (*chain, name_node);
  if (!entry)
    return new_entry (state, chain, name_node);
  if (entry->is_namespace)
    issue_diagnostic (state, DL_ICE,
                      "registering \"%s\" as both a pragma and a pragma "
                      "namespace",
                      name);
  else if (space)
    issue_diagnostic (state, DL_ICE, "#pragma %s %s is already registered",
                      space, name);
  else
    issue_diagnostic (state, DL_ICE, "#pragma %s is already registered",
                      name);
  return nullptr;
}

void
add_pragma_handler (preprocessor_state *state, const char *space,
                    const char *name, pragma_handler handler,
                    bool allow_expansion)
{
  if (!handler)
    {
      issue_diagnostic (state, DL_ICE, "registering pragma with NULL handler");
      return;
    }
  pragma_entry *entry = pragma_registry_insert (state, space, name, false);
  if (entry)
    {
      entry->allow_expansion = allow_expansion;
      entry->value.handler = handler;
    }
}

void
add_deferred_pragma (preprocessor_state *state, const char *space,
                     const char *name, uint32_t identifier,
                     bool allow_expansion, bool allow_name_expansion)
{
  pragma_entry *entry
    = pragma_registry_insert (state, space, name, allow_name_expansion);
  if (entry)
    {
      entry->is_deferred = 1;
      entry->allow_expansion = allow_expansion;
      entry->value.identifier = identifier;
    }
}

void
register_builtin_pragmas (preprocessor_state *state)
{
  struct builtin_pragma
  {
    const char *space;
    const char *name;
    pragma_handler handler;
  };
  static const builtin_pragma table[] = {
    { nullptr, "once", pragma_once },
    { nullptr, "push_macro", pragma_push_macro },
    { nullptr, "pop_macro", pragma_pop_macro },
    { "TAV", "poison", pragma_poison },
    { "TAV", "system_header", pragma_system_header },
    { "TAV", "dependency", pragma_dependency },
    { "TAV", "warning", pragma_warning },
    { "TAV", "error", pragma_error },
  };
  for (const builtin_pragma &row : table)
    {
      pragma_entry *entry
        = pragma_registry_insert (state, row.space, row.name, false);
      if (entry)
        {
          entry->is_internal = 1;
          entry->value.handler = row.handler;
        }
    }
}

namespace {

/* Visits every entry, namespace members before their namespace.  */
template <typename visit_fn>
void
each_pragma_entry (pragma_entry *chain, visit_fn visit)
{
  for (; chain; chain = chain->next)
    {
      if (chain->is_namespace)
        each_pragma_entry (chain->value.members, visit);
      visit (chain);
    }
}

} // namespace

// Two walks: the first counts the entries and the second copies their names into a null-terminated
// array. The caller later hands the array to reinstate_pragma_names.
char **
snapshot_pragma_names (preprocessor_state *state)
{
  size_t count = 0;
  each_pragma_entry (state->pragma_registry, [&] (pragma_entry *) {
    count++;
  });
  char **names
    = static_cast<char **> (malloc_or_exit ((count + 1) * sizeof (char *)));
  size_t i = 0;
  each_pragma_entry (state->pragma_registry, [&] (pragma_entry *entry) {
    names[i++] = strndup_or_exit (node_name (entry->name), entry->name->length);
  });
  names[i] = nullptr;
  return names;
}

// Puts names[i] back on the i-th entry in walk order and frees the array, so the registry must
// keep the same shape between the two calls.
void
reinstate_pragma_names (preprocessor_state *state, char **names)
{
  size_t i = 0;
  each_pragma_entry (state->pragma_registry, [&] (pragma_entry *entry) {
    entry->name = node_for (state, names[i]);
    free (names[i++]);
  });
  free (names);
}

void
directive_pragma (preprocessor_state *state)
{
  state->expansion_blocked++;
  location_id location = 0;
  const preprocessing_token *token = next_expanded_token_at (state, &location);
  preprocessing_token first = *token;
  preprocessing_token second = {};
  int read = 1;
  pragma_entry *entry = nullptr;
  if (token->kind == TOKEN_NAME)
    {
      entry = find_in_chain (state->pragma_registry,
                             token->value.identifier.node);
      if (entry && entry->is_namespace)
        {
          // A namespace that allows name expansion lowers the block just for the read of its
          // member name.
          bool expand = entry->allow_expansion;
          if (expand)
            state->expansion_blocked--;
          const preprocessing_token *member = next_expanded_token (state);
          second = *member;
          read = 2;
          entry = member->kind == TOKEN_NAME
                    ? find_in_chain (entry->value.members,
                                     member->value.identifier.node)
                    : nullptr;
          if (expand)
            state->expansion_blocked++;
        }
    }

  if (entry && !entry->is_deferred)
    {
      if (state->hooks.on_new_line)
        state->hooks.on_new_line (state, &first, 0);
      // With expansion allowed the block is lowered before the handler runs, so the handler's line
      // expands; otherwise it is lowered only after the handler returns.
      bool lowered = entry->allow_expansion;
      if (lowered)
        state->expansion_blocked--;
      entry->value.handler (state);
      if (!lowered)
        state->expansion_blocked--;
      return;
    }
  if (entry)
    {
      set_slot_holder (state, &state->in_pragma_deferral, 1);
      state->pragma_expansion_saved = entry->allow_expansion;
      if (entry->allow_expansion)
        state->expansion_blocked--;
      preprocessing_token &result = state->pending_directive_token;
      result.kind = TOKEN_PRAGMA;
      result.location = location;
      result.flags = first.flags;
      result.value.pragma_id = entry->value.identifier;
      return;
    }
  if (state->hooks.on_deferred_pragma)
    {
      give_back_unknown_pragma (state, &first, &second, read);
      state->hooks.on_deferred_pragma (state, state->directive_location);
    }
  state->expansion_blocked--;
}

namespace {

/* The deferred pragma now in the pending token and the tokens of its line
   up to its end, as copies at LOCATION that never expand; *COUNT of them,
   in a block the caller frees.  */
preprocessing_token *
collect_pragma_tokens (preprocessor_state *state, location_id location,
                       uint32_t *count)
{
  uint32_t capacity = 50;
  preprocessing_token *copies = static_cast<preprocessing_token *> (
    malloc_or_exit (capacity * sizeof (preprocessing_token)));
  const preprocessing_token *token = &state->pending_directive_token;
  for (uint32_t n = 0;;)
    {
      if (n == capacity)
        {
          // The capacity grows by half each time it fills: 50, then 75, then 112.
          capacity = capacity * 3 / 2;
          copies = static_cast<preprocessing_token *> (realloc_or_exit (
            copies, capacity * sizeof (preprocessing_token)));
        }
      copies[n] = *token;
      copies[n].location = location;
      copies[n].flags |= TF_NEVER_EXPAND;
      n++;
      if (token->kind == TOKEN_PRAGMA_EOL || token->kind == TOKEN_EOF)
        {
          *count = n;
          return copies;
        }
      token = next_expanded_token (state);
    }
}

/* Runs the text of a _Pragma string as a #pragma line of its own, which
   stands at POINT: a pragma passed on as text is written there, not at the
   last directive read.  */
void
run_pragma_text (preprocessor_state *state,
                 const preprocessing_token *string, location_id location,
                 location_id point)
{
  size_t length;
  char *text = destringize (string, &length);
  unsigned char *line = padded_copy (text, length);
  free (text);

  // The current token and run are saved around the nested lexing and restored after it, so the
  // caller goes on reading where it was.
  preprocessing_token *saved_token = state->current_token;
  token_chunk *saved_run = state->current_run;
  bool deferred = false;
  uint32_t count = 0;
  preprocessing_token *copies = nullptr;
  /* The line is read from the lexer, not from the expansion the operator
     may stand in.  */
  run_in_base_context (state, [&] () {
    input_buffer *enclosing = state->current_buffer;
    input_buffer *buffer = open_buffer (state, line, length, true);
    buffer->text_to_free = line;
    buffer->file = enclosing ? enclosing->file : nullptr;

    unsigned char saved_directive_mode = state->directive_mode;
    const directive_row *saved_directive = state->current_directive;
    location_id saved_directive_location = state->directive_location;
    state->directive_location = point;
    set_slot_holder (state, &state->directive_mode, 1);
    state->keep_comments_now = 0;
    // The pending token is reset first, so a TOKEN_PRAGMA found afterwards can only have come from
    // this directive_pragma call.
    state->pending_directive_token.kind = TOKEN_PADDING;
    prepare_logical_line (state);
    state->current_directive = &directive_table[DIR_PRAGMA];
    directive_pragma (state);
    deferred = state->pending_directive_token.kind == TOKEN_PRAGMA;
    if (deferred)
      state->pending_directive_token.flags |= TF_FROM_PRAGMA_OPERATOR;
    if (!state->in_pragma_deferral)
      skip_rest_of_line (state);
    set_slot_holder (state, &state->directive_mode, saved_directive_mode);
    // Comment keeping is restored from the drop_comments setting, not from a saved value.
    state->keep_comments_now = !state->settings.drop_comments;
    state->current_directive = saved_directive;
    state->directive_location = saved_directive_location;

    if (deferred)
      copies = collect_pragma_tokens (state, location, &count);
    else if (state->hooks.on_new_line)
      state->hooks.on_new_line (state, state->current_token, 0);

    buffer->file = nullptr;
    leave_buffer (state);
  });
  state->current_token = saved_token;
  state->current_run = saved_run;

  if (deferred)
    {
      /* The copies move into the token pool so they live as long as the
         context that hands them out.  */
      size_t bytes = count * sizeof (preprocessing_token);
      preprocessing_token *kept = reinterpret_cast<preprocessing_token *> (
        pool_aligned_reserve (state, bytes));
      memcpy (kept, copies, bytes);
      free (copies);
      enter_token_context (state, nullptr, kept, count);
    }
  else
    enter_token_context (state, nullptr, &state->padding_template, 1);
}

} // namespace

int
pragma_operator (preprocessor_state *state, location_id location,
                 location_id point)
{
  // keep_token_slots is raised by one while the string is read and lowered right after.
  keep_token_slots (state, 1);
  const preprocessing_token *string = read_parenthesized_string (state);
  keep_token_slots (state, -1);
  state->pending_directive_token.kind = TOKEN_PADDING;
  if (!string)
    {
      issue_diagnostic (state, DL_ERROR,
                        "_Pragma takes a parenthesized string literal");
      return 0;
    }
  run_pragma_text (state, string, location, point);
  return 1;
}

/* Assertions.  */

namespace {

/* The node of '#' followed by the predicate name.  */
ident_node *
predicate_node (preprocessor_state *state, const ident_node *name)
{
  size_t length = name->length + 1;
  unsigned char *text = static_cast<unsigned char *> (
    malloc_or_exit (length));
  text[0] = '#';
  memcpy (text + 1, name->text, name->length);
  ident_node *node = lookup_identifier (state, text, length);
  free (text);
  return node;
}

/* Reads an answer's tokens up to ')' into a record of kind 1 at the open
   end of the definition pool; null after an error.  */
macro_def *
read_answer (preprocessor_state *state)
{
  // Size of a macro_def without its token array; each loop pass makes room for one more token
  // before reading it.
  size_t header = macro_def_size (0) - sizeof (preprocessing_token);
  uint32_t count = 0;
  for (;;)
    {
      size_t needed = header + (count + 1) * sizeof (preprocessing_token);
      if (block_room (state->scratch_pool_a) < needed)
        pool_block_extend (state, &state->scratch_pool_a, needed);
      const preprocessing_token *token = expanded_token (state);
      if (token->kind == TOKEN_CLOSE_PAREN)
        break;
      if (token->kind == TOKEN_EOF)
        {
          issue_diagnostic (state, DL_ERROR,
                            "missing ')' to complete answer");
          return nullptr;
        }
      // Tokens are written straight into the uncommitted space at the pool cursor. The record
      // stays uncommitted until directive_assert copies it with pool_commit_copy.
      macro_def *answer
        = reinterpret_cast<macro_def *> (state->scratch_pool_a->cursor);
      answer->replacement.tokens[count++] = *token;
    }
  if (!count)
    {
      issue_diagnostic (state, DL_ERROR, "predicate's answer is empty");
      return nullptr;
    }
  macro_def *answer
    = reinterpret_cast<macro_def *> (state->scratch_pool_a->cursor);
  // The first token is saved across macro_def_init and written back afterwards, with its
  // space-before flag cleared. For (x86) the count is 1.
  preprocessing_token first_token = answer->replacement.tokens[0];
  macro_def_init (state, MACRO_KIND_ASSERTION, answer);
  answer->replacement.tokens[0] = first_token;
  answer->replacement.tokens[0].flags &= ~TF_SPACE_BEFORE;
  answer->count = count;
  return answer;
}

/* Reads "pred" or "pred(answer)"; the predicate's node, or null after an
   error.  KIND is the directive row asking.  */
ident_node *
read_assertion (preprocessor_state *state, int kind, macro_def **answer)
{
  *answer = nullptr;
  state->expansion_blocked++;
  ident_node *result = nullptr;
  const preprocessing_token *predicate = expanded_token (state);
  if (predicate->kind == TOKEN_EOF)
    issue_diagnostic (state, DL_ERROR, "assertion without predicate");
  else if (predicate->kind != TOKEN_NAME)
    issue_diagnostic_at_location (state, DL_ERROR, predicate->location,
                                  "predicate must be an identifier");
  else
    {
      const preprocessing_token *next = expanded_token (state);
      bool ok = true;
      if (next->kind == TOKEN_OPEN_PAREN)
        {
          *answer = read_answer (state);
          ok = *answer != nullptr;
        }
      else if (kind == DIR_IF)
        _cpp_backup_tokens (state, 1);
      else if (!(kind == DIR_UNASSERT && next->kind == TOKEN_EOF))
        {
          issue_diagnostic_at_location (state, DL_ERROR, predicate->location,
                                        "missing '(' after predicate");
          ok = false;
        }
      if (ok)
        result = predicate_node (state, predicate->value.identifier.node);
    }
  state->expansion_blocked--;
  return result;
}

// Answers match only when they have the same number of tokens and each pair of tokens is
// equivalent.
bool
answers_equal (const macro_def *a, const macro_def *b)
{
  if (a->count != b->count)
    return false;
  for (uint32_t i = 0; i < a->count; i++)
    if (!tokens_equivalent (&a->replacement.tokens[i],
                            &b->replacement.tokens[i]))
      return false;
  return true;
}

// Returns the link that points to the matching answer in the predicate's answer chain, or the null
// link at its end. Callers can test *link or unlink through it.
macro_def **
find_assertion_answer (ident_node *node, const macro_def *answer)
{
  macro_def **link = &node->value.macro;
  while (*link && !answers_equal (*link, answer))
    link = &(*link)->first.next_answer;
  return link;
}

} // namespace

// Frees every record still on the push_macro stack, newest first.
void
release_pushed_macros (preprocessor_state *state)
{
  while (pushed_macro *record = state->macro_push_stack)
    {
      state->macro_push_stack = record->next;
      free_pushed_macro (record);
    }
}

// The answer is required here, so a successful read always returns one. A duplicate answer gets a
// warning that names the predicate without its '#'; a new answer is committed and placed at the
// head of the chain.
void
directive_assert (preprocessor_state *state)
{
  macro_def *answer;
  ident_node *node = read_assertion (state, DIR_ASSERT, &answer);
  if (!node)
    return;
  if (*find_assertion_answer (node, answer))
    {
      issue_warning (state, WC_NONE, "\"%s\" re-asserted", node_name (node) + 1);
      return;
    }
  answer = reinterpret_cast<macro_def *> (pool_commit_copy (
    state, macro_def_size (answer->count)));
  answer->first.next_answer = node->value.macro;
  node->value.macro = answer;
  check_end_of_line (state, false, WC_NONE);
}

// With an answer only that answer is unlinked, and an answer that is not found changes nothing. A
// bare predicate clears every answer of the predicate.
void
directive_unassert (preprocessor_state *state)
{
  macro_def *answer;
  ident_node *node = read_assertion (state, DIR_UNASSERT, &answer);
  if (!node)
    return;
  if (answer)
    {
      macro_def **link = find_assertion_answer (node, answer);
      if (*link)
        *link = (*link)->first.next_answer;
      check_end_of_line (state, false, WC_NONE);
    }
  else
    macro_clear_definition (node);
}

// *value is 1 when the predicate has answers and either no answer was given or the given answer is
// among them; otherwise it is 0. Returns true after an error, backing up a final end of line so
// the #if parser still sees it.
bool
test_assertion_in_if (preprocessor_state *state, int *value)
{
  macro_def *answer;
  ident_node *node = read_assertion (state, DIR_IF, &answer);
  *value = 0;
  if (node)
    {
      if (node->value.macro)
        *value = !answer || *find_assertion_answer (node, answer);
    }
  else if (last_token_was_eof (state))
    _cpp_backup_tokens (state, 1);
  return node == nullptr;
}

/* Command-line directives.  */

namespace {

// Runs TEXT as a line of the directive ROW and takes ownership of the heap string.
void
run_command_line_text (preprocessor_state *state, int row, char *text)
{
  execute_directive_line (state, row, text, strlen (text));
  free (text);
}

// A heap copy of TEXT with EXTRA spare bytes after its terminator, for the strcat calls in its
// callers.
char *
copy_with_room (const char *text, size_t extra)
{
  size_t length = strlen (text);
  char *copy = static_cast<char *> (malloc_or_exit (length + extra + 1));
  memcpy (copy, text, length + 1);
  return copy;
}

/* "name=answer" becomes "name(answer)".  */
char *
assertion_text (const char *text)
{
  char *copy = copy_with_room (text, 1);
  char *equals = strchr (copy, '=');
  if (equals)
    {
      *equals = '(';
      strcat (copy, ")");
    }
  return copy;
}

} // namespace

// "N=2" becomes "N 2" and "N" becomes "N 1", using the two spare bytes. Only the first '=' is
// replaced, so "F(x)=x" becomes "F(x) x".
void
define_from_option (preprocessor_state *state, const char *text)
{
  char *copy = copy_with_room (text, 2);
  char *equals = strchr (copy, '=');
  if (equals)
    *equals = ' ';
  else
    strcat (copy, " 1");
  run_command_line_text (state, DIR_DEFINE, copy);
}

void
define_from_option_quiet (preprocessor_state *state, const char *text)
{
  // The unused-macro warning is switched off for this one definition only, and the setting is
  // restored afterwards.
  bool saved = state->settings.warn_unused_macro_defs;
  state->settings.warn_unused_macro_defs = false;
  define_from_option (state, text);
  state->settings.warn_unused_macro_defs = saved;
}

namespace {

void
define_formatted (preprocessor_state *state, bool quiet, const char *format,
                  va_list args)
{
  // The arguments are formatted into a heap string, which is freed once the define has run.
  char *text = alloc_vprintf (format, args);
  (quiet ? define_from_option_quiet : define_from_option) (state, text);
  free (text);
}

} // namespace

void
define_from_format (preprocessor_state *state, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  define_formatted (state, false, format, args);
  va_end (args);
}

void
define_from_format_quiet (preprocessor_state *state, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  define_formatted (state, true, format, args);
  va_end (args);
}

// The text is already in #define form, so there is no '=' to rewrite.
void
define_predefined_text (preprocessor_state *state, const char *text)
{
  run_command_line_text (state, DIR_DEFINE, copy_with_room (text, 0));
}

void
define_macro_from_text (preprocessor_state *state, const char *text)
{
  define_predefined_text (state, text);
}

// Runs NAME as an #undef line.
void
undefine_from_option (preprocessor_state *state, const char *name)
{
  run_command_line_text (state, DIR_UNDEF, copy_with_room (name, 0));
}

void
assert_from_option (preprocessor_state *state, const char *text)
{
  run_command_line_text (state, DIR_ASSERT, assertion_text (text));
}

// Uses the same "name=answer" translation as assert_from_option.
void
unassert_from_option (preprocessor_state *state, const char *text)
{
  run_command_line_text (state, DIR_UNASSERT, assertion_text (text));
}
