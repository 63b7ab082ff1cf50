/* The directive table and the dispatch of a directive line: recognising
   the name after a '#', the warnings every directive gets, the directive
   state set up around a handler, running a directive from a text, and
   leaving buffers.  */
#include "libvesk/directives.h"

#include "libvesk/buffer.h"
#include "libvesk/errors.h"
#include "libvesk/expr.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
#include "libvesk/mkdeps.h"

#include "locations/line-map.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Handlers named by the rows of directive_table; each one takes only the state.
void directive_define (preprocessor_state *);
void directive_include (preprocessor_state *);
void directive_endif (preprocessor_state *);
void directive_ifdef (preprocessor_state *);
void directive_if (preprocessor_state *);
void directive_else (preprocessor_state *);
void directive_ifndef (preprocessor_state *);
void directive_undef (preprocessor_state *);
void directive_line (preprocessor_state *);
void directive_elif (preprocessor_state *);
void directive_elifdef (preprocessor_state *);
void directive_elifndef (preprocessor_state *);
void directive_error (preprocessor_state *);
void directive_warning (preprocessor_state *);
void directive_include_next (preprocessor_state *);
void directive_ident (preprocessor_state *);
void directive_import (preprocessor_state *);
void directive_linemarker (preprocessor_state *);

// The name length comes from sizeof on the string literal, so NAME must be a literal: "define"
// gives 6.
#define ROW(handler, name, origin, flags)                                    \
  { handler, name, sizeof name - 1, origin, flags }

// Rows are reached through the DIR_ constants, as in directive_table[DIR_DEFINE], and through the
// index that intern_directive_names stores, so their order must match those constants and
// directive_names. The sccs row reuses directive_ident, and the row named # is the line marker,
// which a number token selects instead of a name.
const directive_row directive_table[DIRECTIVE_COUNT] = {
  ROW (directive_define, "define", 0, 0x08),
  ROW (directive_include, "include", 0, 0x14),
  ROW (directive_endif, "endif", 0, 0x01),
  ROW (directive_ifdef, "ifdef", 0, 0x03),
  ROW (directive_if, "if", 0, 0x13),
  ROW (directive_else, "else", 0, 0x01),
  ROW (directive_ifndef, "ifndef", 0, 0x03),
  ROW (directive_undef, "undef", 0, 0x08),
  ROW (directive_line, "line", 0, 0x10),
  ROW (directive_elif, "elif", 1, 0x11),
  ROW (directive_elifdef, "elifdef", 2, 0x41),
  ROW (directive_elifndef, "elifndef", 2, 0x41),
  ROW (directive_error, "error", 1, 0x00),
  ROW (directive_pragma, "pragma", 1, 0x08),
  ROW (directive_warning, "warning", 2, 0x00),
  ROW (directive_include_next, "include_next", 3, 0x14),
  ROW (directive_ident, "ident", 3, 0x08),
  ROW (directive_import, "import", 3, 0x14),
  ROW (directive_assert, "assert", 3, 0x20),
  ROW (directive_unassert, "unassert", 3, 0x20),
  ROW (directive_ident, "sccs", 3, 0x08),
  ROW (directive_linemarker, "#", 0, 0x08),
};

#undef ROW

// Names in table order, handed to the suggest_directive hook; the line marker's slot holds null,
// as that row has no name to suggest.
const char *const directive_names[DIRECTIVE_COUNT] = {
  "define", "include",  "endif",        "ifdef", "if",     "else",
  "ifndef", "undef",    "line",         "elif",  "elifdef", "elifndef",
  "error",  "pragma",   "warning",      "include_next", "ident", "import",
  "assert", "unassert", "sccs",         nullptr,
};

namespace {

// ROW must point into directive_table; its index is its distance from the first row.
int
row_index (const directive_row *row)
{
  return (int) (row - directive_table);
}

void
start_directive (preprocessor_state *state)
{
  // Directive mode is claimed through set_slot_holder and released in end_directive, and comments
  // are not kept while the directive is read.
  set_slot_holder (state, &state->directive_mode, 1);
  state->keep_comments_now = 0;
  set_directive_state (state, nullptr, DIRECTIVE_AT_HASH);
}

/* Pops every expansion context and reads the line's raw tokens to its
   end.  */
void
skip_line_tokens (preprocessor_state *state)
{
  // Popping first makes the lexer read the line itself rather than the rest of a macro expansion;
  // the first EOF marks the line's end.
  while (state->current_context->previous)
    _cpp_pop_context (state);
  while (_cpp_lex_token (state)->kind != TOKEN_EOF)
    ;
}

/* Directives that push a buffer or change the line map start the next
   source line before their handler runs, as the lexer does when such a
   directive reads the end of its line; the others after it, so that their
   reports stay on their own line.  */
bool
starts_next_line_first (const directive_row *row)
{
  // A null row, as for an unknown or skipped directive, starts no line early.
  return row
         && ((row->flags & DIRECTIVE_TAKES_HEADER)
             || row == &directive_table[DIR_LINE]
             || row == &directive_table[DIR_LINEMARKER]);
}

/* How a directive line stands in traditional mode.  A '#' given back as
   text (assembler comments) was never prepared and has no overlay to
   undo; when reading the directive's name took the end of the line (a '#'
   followed only by null bytes), the lexer has already started the next
   source line.  */
enum traditional_line
{
  TRADITIONAL_LINE_NONE,
  TRADITIONAL_LINE_PREPARED,
  TRADITIONAL_LINE_ENDED
};

/* Traditional mode expands the rest of a directive line as text and lets
   the handler lex that text instead of the line.  */
traditional_line
prepare_traditional_line (preprocessor_state *state, const directive_row *row)
{
  // #define only blocks expansion: its line gets no overlay, and end_directive finishes it with
  // trad_finish_definition_line.
  if (row == &directive_table[DIR_DEFINE])
    {
      state->expansion_blocked++;
      return TRADITIONAL_LINE_PREPARED;
    }
  // Taken before expansion: whether reading the name has already consumed the line's end.
  bool ended = state->current_buffer->need_line;
  unsigned char saved_skipping = state->skipping_block;
  // The expression of #if or #elif is expanded even inside a skipped block; skipping is cleared
  // for the expansion and restored after it.
  bool is_if = row == &directive_table[DIR_IF]
               || row == &directive_table[DIR_ELIF];
  if (is_if)
    state->skipping_block = 0;
  state->in_if_expression = is_if;
  // Rows without the expand flag have expansion blocked while the line is expanded; this term
  // blocks nothing for a null row.
  bool blocked = row && !(row->flags & DIRECTIVE_EXPANDS);
  state->expansion_blocked += blocked;
  // An offset rather than a pointer, taken before expanding, marks where this line's text starts
  // in the output.
  size_t start = (size_t) (state->traditional_output.current
                           - state->traditional_output.base);
  trad_expand_line (state, nullptr, true);
  /* Before the overlay hides the buffer's own text.  */
  trad_pass_line_notes (state);
  *state->traditional_output.current = '\n';
  state->expansion_blocked -= blocked;
  state->skipping_block = saved_skipping;
  // The overlay covers the expanded text from START. The newline just written lies outside its
  // length but right after it, so the handler's lexing meets a line end.
  trad_overlay_text (state, state->traditional_output.base + start,
                     (size_t) (state->traditional_output.current
                               - state->traditional_output.base - start));
  state->expansion_blocked++;
  // When the line end has already been read, the next source line has begun and must not be
  // started again.
  if (ended)
    return TRADITIONAL_LINE_ENDED;
  if (starts_next_line_first (row))
    trad_next_source_line (state, state->traditional_output.saved_cursor);
  return TRADITIONAL_LINE_PREPARED;
}

void
end_directive (preprocessor_state *state, bool skip_line,
               traditional_line traditional)
{
  // In traditional mode the overlay or the definition line replaces token skipping: NEED_LINE is
  // set so the next read fetches a fresh line, and SKIP_LINE is dropped.
  if (traditional != TRADITIONAL_LINE_NONE)
    {
      if (!state->in_pragma_deferral)
        state->expansion_blocked--;
      const directive_row *row = state->current_directive;
      if (row == &directive_table[DIR_DEFINE])
        trad_finish_definition_line (state);
      else
        {
          const unsigned char *after = state->traditional_output.saved_cursor;
          trad_restore_buffer (state);
          // Directives that did not start the next line early start it now, after the handler,
          // unless the name already took the line end.
          if (!starts_next_line_first (row)
              && traditional != TRADITIONAL_LINE_ENDED)
            trad_next_source_line (state, after);
        }
      state->current_buffer->need_line = true;
      skip_line = false;
    }
  if (!state->in_pragma_deferral && skip_line)
    {
      skip_line_tokens (state);
      set_directive_state (state, state->current_directive,
                           DIRECTIVE_LINE_SKIPPED);
    }
  // The modes set for the directive are cleared whether or not a handler ran.
  set_directive_state (state, state->current_directive, DIRECTIVE_ENDED);
  set_slot_holder (state, &state->directive_mode, 0);
  state->angled_header_mode = 0;
  state->in_if_expression = 0;
  state->current_directive = nullptr;
}

bool
is_objc_import (preprocessor_state *state, int row)
{
  return row == DIR_IMPORT && state->settings.is_objc;
}

void
directive_diagnostics (preprocessor_state *state, const directive_row *row,
                       bool indented)
{
  const preprocessor_settings &s = state->settings;
  int index = row_index (row);
  // Extension and deprecation notes are given only outside skipped blocks; the traditional-C notes
  // below are given inside them as well.
  if (!state->skipping_block)
    {
      // Outside Objective-C, #import counts as deprecated whatever its flags; in Objective-C it is
      // also spared the extension note.
      if (row->origin == DIRECTIVE_ORIGIN_EXTENSION
          && !is_objc_import (state, index) && s.pedantic)
        issue_pedwarn (state, WC_NONE, "#%s is a TAV extension", row->name);
      else if (((row->flags & DIRECTIVE_DEPRECATED)
                || (index == DIR_IMPORT && !s.is_objc))
               && s.warn_deprecated_forms)
        issue_warning (state, WC_DEPRECATED,
                       "#%s is a deprecated TAV extension", row->name);
      // #warning gets a pedwarn in pedantic mode unless the standard #warning is enabled;
      // otherwise a positive C23 compatibility level gives a warning.
      if (index == DIR_WARNING)
        {
          if (s.pedantic && !s.standard_warning_directive)
            issue_pedwarn (state, WC_NONE,
                           s.is_cxx ? "#%s before C++23 is a TAV extension"
                                    : "#%s before C23 is a TAV extension",
                           "warning");
          else if (s.compat_c23_warnings > 0)
            issue_warning (state, WC_C11_C23_COMPAT,
                           "#%s before C23 is a TAV extension", "warning");
        }
    }
  if (!s.warn_traditional_diffs)
    return;
  // Each directive gets at most one traditional note: #elif always gets its own, and otherwise an
  // indented traditional directive or an unindented newer one is noted.
  if (index == DIR_ELIF)
    issue_warning (state, WC_TRADITIONAL,
                   "suggest not using #elif in traditional C");
  else if (indented && row->origin == DIRECTIVE_ORIGIN_TRADITIONAL)
    issue_warning (state, WC_TRADITIONAL,
                   "traditional C ignores #%s with the # indented",
                   row->name);
  else if (!indented && row->origin != DIRECTIVE_ORIGIN_TRADITIONAL)
    issue_warning (state, WC_TRADITIONAL,
                   "suggest hiding #%s from traditional C with an indented #",
                   row->name);
}

void
report_unknown_directive (preprocessor_state *state,
                          const preprocessing_token *token)
{
  // The token's spelling is copied so it can be printed and passed to the hook.
  const char *spelling
    = reinterpret_cast<char *> (token_spelling_copy (state, token));
  const char *hint = nullptr;
  // The hook may offer a close name taken from directive_names; with no hook, or no hint, a plain
  // error is given.
  if (state->hooks.suggest_directive)
    hint = state->hooks.suggest_directive (state, spelling, directive_names);
  if (!hint)
    {
      issue_diagnostic_at_location (state, DL_ERROR, token->location,
                                    "invalid preprocessing directive #%s",
                                    spelling);
      return;
    }
  ranged_location where;
  // With a hint, the error carries a suggested replacement of the token's text by the hinted name,
  // and the ranged location is released afterwards.
  ranged_location_init (&where, state->location_maps, token->location,
                        nullptr);
  ranged_location_replace (&where, token->location, hint);
  issue_diagnostic_at_rich (state, DL_ERROR, &where,
                            "invalid preprocessing directive #%s; did you "
                            "mean #%s?",
                            spelling, hint);
  ranged_location_release (&where);
}

/* Step 4 of the dispatch: the row a directive token names, or null.  */
const directive_row *
choose_row (preprocessor_state *state, const preprocessing_token *token)
{
  const preprocessor_settings &s = state->settings;
  if (token->kind == TOKEN_NAME)
    {
      const ident_node *node = token->value.identifier.node;
      // Only names interned by intern_directive_names carry IDF_DIRECTIVE, and the index stored
      // with them picks the row.
      if (!(node->flags & IDF_DIRECTIVE))
        return nullptr;
      const directive_row *row = &directive_table[node_small_value (node)];
      // #elifdef and #elifndef are treated as unknown only under strict ISO without elifdef
      // support.
      if ((row->flags & DIRECTIVE_ELIFDEF) && !s.elifdef_directives
          && s.strict_iso)
        return nullptr;
      return row;
    }
  // A number after the '#' makes a line marker, as in # 12 "file", except in assembler, where it
  // goes down the unknown-directive path.
  if (token->kind == TOKEN_NUMBER && s.language != lang_asm)
    {
      // The extension note is skipped for preprocessed input and in skipped blocks.
      if (s.pedantic && !s.input_preprocessed && !state->skipping_block)
        issue_pedwarn (state, WC_NONE,
                       "style of line directive is a TAV extension");
      return &directive_table[DIR_LINEMARKER];
    }
  return nullptr;
}

} // namespace

int
dispatch_directive (preprocessor_state *state, bool indented)
{
  const preprocessor_settings &s = state->settings;
  unsigned char saved_args = state->reading_macro_args;
  unsigned char saved_discarded = state->output_discarded;
  // While output is discarded, any expansion blocking is cleared for the directive.
  if (saved_discarded)
    state->expansion_blocked = 0;
  if (saved_args)
    {
      if (s.pedantic)
        issue_pedwarn (state, WC_NONE,
                       "embedding a directive within macro arguments is not "
                       "portable");
      state->expansion_blocked = 0;
      state->reading_macro_args = 0;
    }
  start_directive (state);

  const preprocessing_token *token = _cpp_lex_token (state);
  const directive_row *row = choose_row (state, token);
  int result = 1;
  bool give_back = false;
  if (row)
    {
      set_directive_state (state, row, DIRECTIVE_NAMED);
      // For preprocessed input outside directives-only mode, only unindented rows allowed there
      // are run; the others are given back as text, and the result is 0.
      if (s.input_preprocessed && !s.directives_only_mode
          && (indented || !(row->flags & DIRECTIVE_IN_PREPROCESSED)))
        {
          row = nullptr;
          result = 0;
          give_back = true;
        }
      else
        {
          set_directive_state (state, row, DIRECTIVE_TAKEN);
          state->angled_header_mode = state->pad_after_directive;
          if (!s.input_preprocessed)
            directive_diagnostics (state, row, indented);
          // In a skipped block only conditional rows run; the others get no handler, but the
          // result stays 1, so their line is still skipped.
          if (state->skipping_block && !(row->flags & DIRECTIVE_CONDITIONAL))
            row = nullptr;
        }
    }
  else if (token->kind == TOKEN_EOF)
    ;
  else if (s.language == lang_asm)
    {
      // In assembler an unknown word after '#' may begin a comment, so the line is given back as
      // text.
      result = 0;
      give_back = true;
    }
  else if (!state->skipping_block)
    report_unknown_directive (state, token);

  // Set before the traditional preparation and the handler, both of which read it; null when no
  // handler runs.
  state->current_directive = row;
  traditional_line traditional = TRADITIONAL_LINE_NONE;
  // Given-back lines are not prepared, so end_directive has no overlay to undo.
  if (s.traditional_mode && !give_back)
    traditional = prepare_traditional_line (state, row);
  /* The directives-only scanner reads no tokens: a word given back there
     would be taken as the next directive's name, so the line is skipped
     instead (the scanner resumes after it either way).  */
  bool skip_given_back = give_back && s.directives_only_mode;
  if (row)
    row->handler (state);
  else if (give_back && !skip_given_back)
    _cpp_backup_tokens (state, 1);
  // The rest of the line is skipped after a directive that was taken, or one given back in
  // directives-only mode; otherwise it stays to be read as text.
  end_directive (state, result == 1 || skip_given_back, traditional);

  if (saved_args && !state->in_pragma_deferral)
    {
      state->expansion_blocked = 1;
      state->reading_macro_args = 2;
    }
  /* No handler leaves output discarded otherwise than it found it.  */
  set_directive_state (state, row, DIRECTIVE_RETURNS);
  // 0 only when the line was given back; an unknown name or a lone '#' still yields 1.
  return result;
}

void
execute_directive_line (preprocessor_state *state, int row, const char *text,
                        size_t length)
{
  // The text is copied with padding, and the buffer keeps the copy in text_to_free.
  unsigned char *copy = padded_copy (text, length);
  input_buffer *buffer = open_buffer (state, copy, length, true);
  buffer->text_to_free = copy;
  start_directive (state);
  prepare_logical_line (state);
  // No name is lexed here: ROW picks the row, and its handler reads TEXT as the rest of its line.
  state->current_directive = &directive_table[row];
  traditional_line traditional = TRADITIONAL_LINE_NONE;
  if (state->settings.traditional_mode)
    traditional = prepare_traditional_line (state, state->current_directive);
  directive_table[row].handler (state);
  // Leftover tokens are skipped before the temporary buffer is left.
  end_directive (state, true, traditional);
  leave_buffer (state);
}

void
intern_directive_names (preprocessor_state *state)
{
  // The line marker is selected by a number token rather than a name, so interning stops before
  // DIR_LINEMARKER.
  for (int i = 0; i < DIR_LINEMARKER; i++)
    {
      ident_node *node = lookup_identifier (
        state, reinterpret_cast<const unsigned char *> (directive_table[i].name),
        directive_table[i].name_length);
      // The low eight bits of the flags are cleared before IDF_DIRECTIVE and the index, shifted by
      // IDF_DIRECTIVE_INDEX_SHIFT, are set; all other flag bits are kept.
      node->flags = (node->flags & ~0xffu) | IDF_DIRECTIVE
                    | ((uint32_t) i << IDF_DIRECTIVE_INDEX_SHIFT);
    }
}

namespace {

int
void_one_node (void *, ident_node *node, void *)
{
  // Macro parameters keep their type and value, and every other node becomes plain with no macro;
  // every node loses its poison, expanding and used marks.
  if (node_type (node) != NODE_MACRO_PARAMETER)
    {
      set_node_type (node, NODE_PLAIN);
      node->value.macro = nullptr;
    }
  node->flags &= ~(IDF_POISON | IDF_EXPANDING | IDF_MACRO_USED);
  return 1;
}

} // namespace

void
undefine_all_macros (preprocessor_state *state)
{
  walk_identifiers (state, void_one_node, nullptr);
}

char *
read_header_name_tokens (preprocessor_state *state)
{
  // The text grows as needed and is returned allocated. Padding tokens are dropped, and one space
  // stands for the white space before a token.
  size_t capacity = 1024, length = 0;
  char *text = static_cast<char *> (malloc_or_exit (capacity));
  for (;;)
    {
      const preprocessing_token *token = next_expanded_token_at (state,
                                                                 nullptr);
      if (token->kind == TOKEN_PADDING)
        continue;
      // The closing '>' ends the name and is not copied.
      if (token->kind == TOKEN_GREATER)
        break;
      if (token->kind == TOKEN_EOF)
        {
          issue_diagnostic (state, DL_ERROR,
                            "missing terminating > character");
          /* Left read, the end marker of a macro argument would let the
             next read leave the argument's context.  (The lexer gives a
             directive's end again and again.)  */
          if (state->current_context->previous)
            _cpp_backup_tokens (state, 1);
          break;
        }
      // Room for a space and the terminator besides the spelling. When that overflows, the buffer
      // grows to twice the old size plus the need: at capacity 1024, length 1020 and need 10, it
      // becomes 2068.
      size_t need = token_spelling_length (token) + 2;
      if (length + need >= capacity)
        text = static_cast<char *> (
          realloc_or_exit (text, capacity = 2 * (capacity + need)));
      if (token->flags & TF_SPACE_BEFORE)
        text[length++] = ' ';
      unsigned char *end = token_spell_into (
        state, token, reinterpret_cast<unsigned char *> (text + length),
        true);
      length = (size_t) (end - reinterpret_cast<unsigned char *> (text));
    }
  text[length] = '\0';
  return text;
}

const char *
narrow_execution_charset (preprocessor_state *state)
{
  return state->converters[CONVERTER_NARROW].to;
}

const char *
wide_execution_charset (preprocessor_state *state)
{
  return state->converters[CONVERTER_WIDE].to;
}

dependency_record *
dependency_record_of (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  // Created on the first call, and only when a dependency kind or output format is set; otherwise
  // null is returned.
  if (!state->deps_record && (s.deps_kind || s.deps_output_format))
    state->deps_record = deps_create ();
  return state->deps_record;
}

namespace {

/* Hands WRITE each remaining macro-expanded token of the line, with
   whether a blank goes before it: the first token gets none, a later one
   when white space came before it, or when it would otherwise join the
   token before it into another (a directive's expansions carry no padding
   to tell where white space stood).  False when the line had no token.  */
template <typename F>
bool
walk_rest_of_line (preprocessor_state *state, F write)
{
  const preprocessing_token *previous = nullptr;
  for (;;)
    {
      const preprocessing_token *token = next_expanded_token (state);
      if (token->kind == TOKEN_PADDING)
        continue;
      if (token->kind == TOKEN_EOF)
        return previous != nullptr;
      // A macro that expands to + right after a + gets a blank, so the text reads + + rather than
      // ++.
      write (token, previous
                      && ((token->flags & TF_SPACE_BEFORE)
                          || tokens_would_paste (state, previous, token)));
      previous = token;
    }
}

} // namespace

char *
rest_of_line_as_text (preprocessor_state *state, const char *directive_name)
{
  // Room for the '#', the name, a blank and some tokens; the loop below grows it as needed.
  size_t capacity = (directive_name ? strlen (directive_name) : 0) + 120;
  char *text = static_cast<char *> (malloc_or_exit (capacity));
  size_t length = 0;
  // sprintf's count gives the length: for error, "#error " is 7 bytes.
  if (directive_name)
    length = (size_t) sprintf (text, "#%s ", directive_name);
  bool any = walk_rest_of_line (
    state, [&] (const preprocessing_token *token, bool blank) {
      // Room for a blank, the spelling and the terminator; each growth at least doubles the
      // capacity.
      size_t need = length + token_spelling_length (token) + 2;
      if (need > capacity)
        text = static_cast<char *> (
          realloc_or_exit (text, capacity = std::max (2 * capacity, need)));
      if (blank)
        text[length++] = ' ';
      unsigned char *end = token_spell_into (
        state, token, reinterpret_cast<unsigned char *> (text + length),
        true);
      length = (size_t) (end - reinterpret_cast<unsigned char *> (text));
    });
  /* "#error" alone names only itself.  */
  if (directive_name && !any)
    length--;
  // With error and no tokens, LENGTH went from 7 to 6, so the terminator replaces the trailing
  // blank.
  text[length] = '\0';
  return text;
}

void
write_rest_of_line (preprocessor_state *state, FILE *stream)
{
  walk_rest_of_line (state, [stream] (const preprocessing_token *token,
                                      bool blank) {
    if (blank)
      putc (' ', stream);
    token_write (token, stream);
  });
  // A newline ends the output even when the line had no tokens.
  putc ('\n', stream);
}
