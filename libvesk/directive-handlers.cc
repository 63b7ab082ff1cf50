/* The handlers of #define, #undef, the #include family, #line, line
   markers, #error, #warning, #ident and the conditional directives, with
   the operations they share and the include-guard bookkeeping of
   conditionals.  */
#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/expr.h"
#include "libvesk/lex.h"
#include "libvesk/literals.h"

#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/paths.h"

#include <cstdlib>
#include <cstring>

namespace {

const char *
directive_name (preprocessor_state *state)
{
  // Empty when no directive is being processed, so diagnostics can still be formatted.
  return state->current_directive ? state->current_directive->name : "";
}

const preprocessing_token *
next_token (preprocessor_state *state, bool expand)
{
  // Unexpanded reads come straight from the lexer; expanded reads drop padding tokens, so callers
  // see only real tokens.
  if (!expand)
    return _cpp_lex_token (state);
  const preprocessing_token *token;
  do
    token = next_expanded_token_at (state, nullptr);
  while (token->kind == TOKEN_PADDING);
  return token;
}

} // namespace

bool
last_token_was_eof (preprocessor_state *state)
{
  // current_token[-1] is the token lexed last, and the base check keeps that read inside the
  // current run.
  return state->current_token != state->current_run->base
         && state->current_token[-1].kind == TOKEN_EOF;
}

/* Complains about tokens after a directive's operand.  */
void
check_end_of_line (preprocessor_state *state, bool expand, int cause)
{
  // If the line's EOF has already been read, lexing again would run into the next line.
  if (last_token_was_eof (state))
    return;
  // EXPAND chooses whether the trailing token is macro expanded first, and CAUSE is the warning
  // control given to the pedwarn.
  if (next_token (state, expand)->kind != TOKEN_EOF)
    issue_pedwarn (state, cause, "extra tokens at end of #%s directive",
                   directive_name (state));
}

void
skip_rest_of_line (preprocessor_state *state)
{
  // Pops every macro context above the base one before draining, so what is drained is the rest of
  // the line, not leftover expansion tokens.
  while (state->current_context->previous)
    _cpp_pop_context (state);
  if (!last_token_was_eof (state))
    while (_cpp_lex_token (state)->kind != TOKEN_EOF)
      ;
}

namespace {

/* File names of line maps must live as long as the state.  */
const char *
intern_file_name (preprocessor_state *state, const char *name)
{
  // Copied with its terminator onto the state's obstack; callers free their own malloc'd copy
  // afterwards.
  return static_cast<const char *> (obstack_copy_object (
    &state->missing_path_texts, name, strlen (name) + 1));
}

} // namespace

ident_node *
read_macro_name (preprocessor_state *state, bool for_define_or_undef)
{
  const preprocessing_token *token = _cpp_lex_token (state);
  // C++ alternative operator spellings are rejected before the identifier check.
  if (token->flags & TF_OPERATOR_WORD)
    {
      issue_diagnostic (state, DL_ERROR,
                        "\"%s\" cannot be used as a macro name as it is an "
                        "operator in C++",
                        cxx_operator_word (token->kind));
      return nullptr;
    }
  if (token->kind == TOKEN_NAME)
    {
      ident_node *node = token->value.identifier.node;
      // defined is refused only for #define and #undef; the ifdef-like tests pass false and may
      // name it.
      if (for_define_or_undef && node == state->node_defined)
        {
          issue_diagnostic (state, DL_ERROR,
                            "\"%s\" cannot be used as a macro name",
                            node_name (node));
          return nullptr;
        }
      // A poisoned name yields null with no message here.
      return node->flags & IDF_POISON ? nullptr : node;
    }
  // EOF means the line held no operand at all.
  if (token->kind == TOKEN_EOF)
    issue_diagnostic (state, DL_ERROR, "no macro name given in #%s directive",
                      directive_name (state));
  else
    issue_diagnostic (state, DL_ERROR, "macro names must be identifiers");
  return nullptr;
}

void
directive_define (preprocessor_state *state)
{
  ident_node *node = read_macro_name (state, true);
  if (!node)
    return;
  // Set before the body is parsed, so the replacement list keeps or drops comments according to
  // the setting.
  state->keep_comments_now = !state->settings.drop_comments_in_macros;
  if (state->hooks.on_before_define)
    state->hooks.on_before_define (state);
  if (macro_parse_definition (state, node, diagnostic_anchor_location (state))
      && state->hooks.on_macro_defined)
    state->hooks.on_macro_defined (state, state->directive_location, node);
  // Cleared after parsing so the new definition starts out unused.
  node->flags &= ~IDF_MACRO_USED;
}

void
directive_undef (preprocessor_state *state)
{
  ident_node *node = read_macro_name (state, true);
  if (node)
    {
      // Both hooks run for any accepted name, whether or not it is currently a macro.
      if (state->hooks.on_before_define)
        state->hooks.on_before_define (state);
      if (state->hooks.on_macro_undefined)
        state->hooks.on_macro_undefined (state, state->directive_location,
                                         node);
      if (node_is_macro_p (node))
        {
          // An IDF_WARN_REDEFINE name always warns; a builtin warns only when
          // warn_builtin_redefinition is set.
          if (node->flags & IDF_WARN_REDEFINE)
            issue_warning (state, WC_NONE, "undefining \"%s\"",
                           node_name (node));
          else if (node_type (node) == NODE_BUILTIN_MACRO
                   && state->settings.warn_builtin_redefinition)
            issue_warning (state, WC_BUILTIN_MACRO_REDEFINED,
                           "undefining \"%s\"", node_name (node));
          // Reported before macro_clear_definition, which removes the definition being inspected.
          if (node->value.macro && state->settings.warn_unused_macro_defs)
            report_unused_macro (state, node, nullptr);
          macro_clear_definition (node);
        }
    }
  // Runs even after a rejected name, so the trailing-token check is made on every path.
  check_end_of_line (state, false, WC_NONE);
}

namespace {

/* The COMMENT tokens after an include operand, gathered for the host.  */
const preprocessing_token **
gather_comments (preprocessor_state *state)
{
  // The array is malloc'd and null-terminated, and the caller frees it.
  size_t count = 0, capacity = 8;
  auto **comments = static_cast<const preprocessing_token **> (
    malloc_or_exit (capacity * sizeof (preprocessing_token *)));
  for (;;)
    {
      const preprocessing_token *token = _cpp_lex_token (state);
      if (token->kind == TOKEN_EOF)
        break;
      // Non-comment tokens are complained about and skipped, so the loop ends only at EOF.
      if (token->kind != TOKEN_COMMENT)
        {
          issue_pedwarn (state, WC_NONE,
                         "extra tokens at end of #%s directive",
                         directive_name (state));
          continue;
        }
      // Grows when one slot is left, keeping room for the null written after the loop: with
      // capacity 8, storing the eighth comment first doubles it to 16.
      if (count + 1 == capacity)
        comments = static_cast<const preprocessing_token **> (realloc_or_exit (
          comments, (capacity *= 2) * sizeof (preprocessing_token *)));
      comments[count++] = token;
    }
  comments[count] = nullptr;
  return comments;
}

} // namespace

char *
parse_include_operand (preprocessor_state *state, bool *angle,
                       const preprocessing_token ***comments,
                       location_id *location)
{
  // The operand is macro expanded, so a macro may supply the header name.
  const preprocessing_token *token = next_token (state, true);
  *location = token->location;
  *angle = false;
  char *name = nullptr;
  // A raw string, whose text starts with R, is not accepted as a file name.
  if ((token->kind == TOKEN_STRING && token->value.literal.text[0] != 'R')
      || token->kind == TOKEN_HEADER_NAME)
    {
      // Drops the first and last delimiter bytes: the token text "a.h" with its quotes, of length
      // 5, yields a.h.
      name = strndup_or_exit (
        reinterpret_cast<const char *> (token->value.literal.text) + 1,
        token->value.literal.length - 2);
      *angle = token->kind == TOKEN_HEADER_NAME;
    }
  else if (token->kind == TOKEN_LESS)
    {
      // For a < token that is not already a header name, the following tokens are read and joined
      // into the name.
      name = read_header_name_tokens (state);
      *angle = true;
    }
  else
    {
      bool pragma = state->current_directive
                    == &directive_table[DIR_PRAGMA];
      issue_diagnostic (state, DL_ERROR,
                        "#%s expects \"FILENAME\" or <FILENAME>",
                        pragma ? "pragma dependency" : directive_name (state));
      return nullptr;
    }
  if (state->current_directive == &directive_table[DIR_PRAGMA])
    return name;
  // Comments are gathered only when the caller asks for them and comments are kept; otherwise the
  // line is checked for extra tokens.
  if (comments && !state->settings.drop_comments)
    *comments = gather_comments (state);
  else
    check_end_of_line (state, true, WC_NONE);
  return name;
}

namespace {

bool
in_primary_file (preprocessor_state *state)
{
  // False when there is no current buffer.
  return state->current_buffer
         && state->current_buffer->file == state->main_source_file;
}

void
run_include (preprocessor_state *state, int type)
{
  // An #include_next in the primary file warns and falls back to a plain #include, unless
  // main_file_search is set.
  if (type == INCLUDE_NEXT && in_primary_file (state)
      && !state->settings.main_file_search)
    {
      issue_warning (state, WC_NONE, "#include_next in primary source file");
      type = INCLUDE_PLAIN;
    }
  set_slot_holder (state, &state->directive_mode, 2);
  // Comment tokens on the operand line are produced only when comments are kept, and
  // gather_comments depends on them.
  state->keep_comments_now = !state->settings.drop_comments;
  bool angle;
  const preprocessing_token **comments = nullptr;
  location_id location;
  char *name = parse_include_operand (state, &angle, &comments, &location);
  if (name)
    {
      // The include is refused once the line map depth has reached the limit, for example depth
      // 200 with limit 200.
      uint32_t depth = state->location_maps->depth;
      uint32_t limit = (uint32_t) state->settings.include_depth_limit;
      if (!*name)
        issue_diagnostic_at_location (state, DL_ERROR, location,
                                      "empty filename in #%s",
                                      directive_name (state));
      else if (depth >= limit)
        issue_diagnostic (state, DL_ERROR,
                          "#include nested depth %u exceeds maximum of %u "
                          "(use -fmax-include-depth=DEPTH to increase the "
                          "maximum)",
                          depth, limit);
      else
        {
          // The directive line is read to its end before the hook runs and before process_include
          // moves on to the new file.
          skip_rest_of_line (state);
          if (state->hooks.on_include_directive)
            state->hooks.on_include_directive (
              state, state->directive_location,
              reinterpret_cast<const unsigned char *> (
                directive_name (state)),
              name, angle, comments);
          process_include (state, name, angle, type, location);
        }
    }
  // name and comments are each malloc'd or null on every path, so both are freed here.
  free (name);
  free (comments);
}

} // namespace

void
directive_include (preprocessor_state *state)
{
  run_include (state, INCLUDE_PLAIN);
}

void
directive_include_next (preprocessor_state *state)
{
  run_include (state, INCLUDE_NEXT);
}

void
directive_import (preprocessor_state *state)
{
  // #import takes the same path as #include, differing only in the INCLUDE_IMPORT type handed to
  // process_include.
  run_include (state, INCLUDE_IMPORT);
}

bool
parse_line_number (const unsigned char *text, size_t length, uint32_t *number,
                   bool *wrapped)
{
  // Returns true when a non-digit is met, leaving NUMBER untouched, and false on success; WRAPPED
  // reports a value past 32 bits, which is still stored modulo 2^32.
  uint32_t value = 0;
  bool skipped_quote = false;
  *wrapped = false;
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = text[i];
      // A single quote between digits is skipped as a digit separator, so 1'000 reads 1000; a
      // second quote in a row, or one at the end, counts as a non-digit.
      if (c == '\'' && i + 1 < length && !skipped_quote)
        {
          skipped_quote = true;
          continue;
        }
      skipped_quote = false;
      if (c < '0' || c > '9')
        return true;
      unsigned digit = c - '0';
      // 429496729 is the largest value whose tenfold fits in 32 bits, so anything above it
      // overflows.
      if (value > 429496729u)
        *wrapped = true;
      uint32_t sum = value * 10 + digit;
      if (sum < digit)
        *wrapped = true;
      value = sum;
    }
  *number = value;
  return false;
}

namespace {

/* The text of a string token as a file name, or null.  */
char *
file_name_of (preprocessor_state *state, const preprocessing_token *token)
{
  // Converted to the source character set so that escapes in the name are interpreted; the result
  // is malloc'd and freed by the caller.
  literal_token_text text = { token->value.literal.length,
                              token->value.literal.text };
  interpreted_string result = { 0, nullptr };
  if (!literal_to_source_charset (state, &text, 1, &result, TOKEN_STRING))
    return nullptr;
  return reinterpret_cast<char *> (result.text);
}

bool
read_number_token (preprocessor_state *state, bool expand, uint32_t *number,
                   bool *wrapped, const preprocessing_token **token)
{
  *token = next_token (state, expand);
  // False for a non-number or for a number with non-digits such as 0x10; TOKEN stays set for the
  // caller's diagnostic.
  return (*token)->kind == TOKEN_NUMBER
         && !parse_line_number ((*token)->value.literal.text,
                                (*token)->value.literal.length, number,
                                wrapped);
}

void
report_spelling (preprocessor_state *state, const char *format,
                 const preprocessing_token *token)
{
  issue_diagnostic (state, DL_ERROR, format,
                    reinterpret_cast<char *> (token_spelling_copy (state,
                                                                   token)));
}

} // namespace

void
directive_line (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  // Line numbers are capped at 2147483647 with c99_features and at 32767 without, and the cap is
  // checked only under pedantic.
  uint32_t cap = s.c99_features ? 2147483647u : 32767u;
  const file_line_map *map = last_file_map (state->location_maps);
  // Without a file map, the name and the system level default to empty and 0.
  const char *file_name = map ? map->file_name : "";
  unsigned level = map ? map->system_level : 0;

  uint32_t number = 0;
  bool wrapped = false;
  const preprocessing_token *token;
  if (!read_number_token (state, true, &number, &wrapped, &token))
    {
      if (token->kind == TOKEN_EOF)
        issue_diagnostic (state, DL_ERROR, "unexpected end of file after #line");
      else
        report_spelling (state, "\"%s\" after #line is not a positive integer",
                         token);
      return;
    }
  // Pedantic mode pedwarns on 0, on values over the cap and on overflow; otherwise only overflow
  // warns.
  if (s.pedantic && (number == 0 || number > cap || wrapped))
    issue_pedwarn (state, WC_NONE, "line number out of range");
  else if (wrapped)
    issue_warning (state, WC_NONE, "line number out of range");

  char *new_name = nullptr;
  token = next_token (state, true);
  if (token->kind == TOKEN_STRING)
    {
      new_name = file_name_of (state, token);
      if (new_name)
        file_name = new_name;
      // The trailing-token check runs only after a file name.
      check_end_of_line (state, true, WC_NONE);
    }
  else if (token->kind != TOKEN_EOF)
    {
      // A bad file name returns before the maps are changed.
      report_spelling (state, "\"%s\" is not a valid filename", token);
      return;
    }
  skip_rest_of_line (state);
  // The new name is interned because the line map outlives new_name, which is freed below; without
  // a new name the previous map's name is reused.
  announce_file_change (state, LC_RENAME_VERBATIM,
                        new_name ? intern_file_name (state, new_name)
                                 : file_name,
                        number, level);
  free (new_name);
  state->location_maps->seen_line_directive = true;
}

int
read_linemarker_flag (preprocessor_state *state, int last)
{
  const preprocessing_token *token = _cpp_lex_token (state);
  if (token->kind == TOKEN_EOF)
    return 0;
  if (token->kind == TOKEN_NUMBER && token->value.literal.length == 1)
    {
      int flag = token->value.literal.text[0] - '0';
      // Flags must rise strictly and lie in 1 to 4, with 4 only right after 3 and 2 only as the
      // first flag: 1 3 4 is accepted, but 1 2 and 3 1 are not.
      if (flag > last && flag >= 1 && flag <= 4 && (flag != 4 || last == 3)
          && (flag != 2 || last == 0))
        return flag;
    }
  // Any other token, including a number of more than one digit, is reported and ends the flags
  // with 0.
  report_spelling (state, "invalid flag \"%s\" in line directive", token);
  return 0;
}

void
directive_linemarker (preprocessor_state *state)
{
  line_map_set *maps = state->location_maps;
  const file_line_map *map = last_file_map (maps);
  const char *file_name = map ? map->file_name : "";
  unsigned level = map ? map->system_level : 0;
  int reason = LC_RENAME_VERBATIM;

  // Steps back one token so that the line number which began the marker is read again as the
  // operand.
  _cpp_backup_tokens (state, 1);
  uint32_t number = 0;
  bool wrapped = false;
  const preprocessing_token *token;
  if (!read_number_token (state, true, &number, &wrapped, &token))
    {
      report_spelling (state, "\"%s\" after # is not a positive integer",
                       token);
      return;
    }
  char *new_name = nullptr;
  token = next_token (state, true);
  if (token->kind == TOKEN_STRING)
    {
      // The name is interned at once because new_name is freed right after; a failed conversion
      // keeps the previous name.
      new_name = file_name_of (state, token);
      if (new_name)
        file_name = intern_file_name (state, new_name);
      free (new_name);
      int flag = read_linemarker_flag (state, 0);
      if (flag == 1)
        {
          // Flag 1 enters a file and flag 2 leaves one; either may be followed by flag 3, and then
          // by 4.
          reason = LC_ENTER;
          fake_include (state, file_name);
          flag = read_linemarker_flag (state, flag);
        }
      else if (flag == 2)
        {
          reason = LC_LEAVE;
          flag = read_linemarker_flag (state, flag);
        }
      // The system level is recomputed from the flags: 3 alone gives 1, 3 then 4 gives 2, and
      // neither gives 0.
      level = 0;
      if (flag == 3)
        {
          level = 1;
          if (read_linemarker_flag (state, flag) == 4)
            level = 2;
        }
      // The level is also stored in the current buffer when there is one.
      if (state->current_buffer)
        state->current_buffer->system_level = (unsigned char) level;
      check_end_of_line (state, false, WC_NONE);
    }
  else if (token->kind != TOKEN_EOF)
    {
      report_spelling (state, "\"%s\" is not a valid filename", token);
      return;
    }
  skip_rest_of_line (state);

  if (reason == LC_LEAVE)
    {
      /* Reading the line may have added maps (a long line outgrows its
         columns), which can move them all: the map is looked up again,
         and one added since belongs to the same file.  */
      const file_line_map *includer
        = map ? file_line_map_includer (maps, last_file_map (maps))
              : nullptr;
      // An empty name in a leave marker stands for the includer's file.
      if (includer && !*file_name)
        file_name = includer->file_name;
      // A leave marker that does not name the includer's file is dropped with a warning, and no
      // map is added.
      if (!includer || path_compare (includer->file_name, file_name) != 0)
        {
          issue_warning (state, WC_NONE,
                         "file \"%s\" linemarker ignored due to incorrect "
                         "nesting",
                         file_name);
          return;
        }
    }
  maps->highest_location--;
  announce_file_change (state, reason, file_name, number, level);
  maps->seen_line_directive = true;
}

void
announce_file_change (preprocessor_state *state, int reason,
                      const char *file_name, uint32_t line,
                      unsigned system_level)
{
  line_map_set *maps = state->location_maps;
  const file_line_map *map = nullptr;
  const file_line_map *last = last_file_map (maps);
  if (reason == LC_RENAME_VERBATIM && line == 0 && last
      && last->first_line == 0 && file_name
      && path_compare (last->file_name, file_name) == 0
      && file_map_line (last, maps->highest_line) == 2)
    {
      maps->highest_location = maps->highest_line = last->start_location;
      map = last;
    }
  else
    {
      // Otherwise a new map is added; a null result skips the start-line call, but on_enter_file
      // still receives it.
      map = line_map_set_add (maps, (line_map_reason) reason, system_level,
                              file_name, line);
      if (map)
        line_map_set_start_line (maps, map->first_line, 127);
    }
  if (state->hooks.on_enter_file)
    state->hooks.on_enter_file (state, map);
}

void
set_buffer_system_level (preprocessor_state *state, bool system_header,
                         bool extern_c)
{
  // Level 0 for a non-system file, 1 for a system header, and 2 when extern_c is set as well.
  unsigned char level = !system_header ? 0 : extern_c ? 2 : 1;
  state->current_buffer->system_level = level;
  line_map_set *maps = state->location_maps;
  const file_line_map *map = last_file_map (maps);
  announce_file_change (state, LC_RENAME, map ? map->file_name : "",
                        map ? file_map_line (map, maps->highest_line) : 1,
                        level);
}

namespace {

void
message_directive (preprocessor_state *state, bool error)
{
  location_id location = state->directive_location;
  // Points at the last token read when there is one, and otherwise at the start of the directive.
  if (state->current_token != state->current_run->base)
    location = state->current_token[-1].location;
  // Expansion is blocked while the line is read as text, so the message shows the tokens as
  // written.
  state->expansion_blocked++;
  char *text = rest_of_line_as_text (state, directive_name (state));
  state->expansion_blocked--;
  if (error)
    issue_diagnostic_at_location (state, DL_ERROR, location, "%s", text);
  else
    issue_warning_syshdr_with_line (state, WC_WARNING_DIRECTIVE, location, 0,
                                    "%s", text);
  free (text);
}

} // namespace

void
directive_error (preprocessor_state *state)
{
  message_directive (state, true);
}

void
directive_warning (preprocessor_state *state)
{
  message_directive (state, false);
}

void
directive_ident (preprocessor_state *state)
{
  // The operand is expanded, so a macro may supply the string.
  const preprocessing_token *token = next_token (state, true);
  if (token->kind == TOKEN_STRING)
    {
      // Only a string operand reaches the hook.
      if (state->hooks.on_ident_directive)
        {
          unsigned char *text = token_spelling_copy (state, token);
          state->hooks.on_ident_directive (state, state->directive_location,
                                           text);
        }
    }
  else
    issue_diagnostic (state, DL_ERROR, "invalid #%s directive",
                      directive_name (state));
  check_end_of_line (state, false, WC_NONE);
}

/* Conditionals.  */

namespace {

bool
macro_defined_for_test (preprocessor_state *state, ident_node *node)
{
  // Names marked IDF_CONDITIONAL_EXPANSION count as undefined.
  if (!node_is_macro_p (node) || (node->flags & IDF_CONDITIONAL_EXPANSION))
    return false;
  // A name already marked used skips the notification; otherwise the result of
  // _cpp_notify_macro_use decides.
  if (node->flags & IDF_MACRO_USED)
    return true;
  return _cpp_notify_macro_use (state, node, state->directive_location);
}

/* Reads and tests the macro of #ifdef-like directives; NODE gets the
   name, or null when none was given.  */
bool
test_macro (preprocessor_state *state, ident_node **node)
{
  *node = read_macro_name (state, false);
  // With no name, nothing is marked and the end of the line is not checked.
  if (!*node)
    return false;
  bool defined = macro_defined_for_test (state, *node);
  (*node)->flags |= IDF_MACRO_USED;
  // The name is marked used before the hook and the line check, whatever the test returned.
  mark_macro_definition_used (*node);
  if (state->hooks.on_macro_tested)
    state->hooks.on_macro_tested (state, state->directive_location, *node);
  check_end_of_line (state, false, WC_NONE);
  return defined;
}

void
release_frame (preprocessor_state *state, conditional_frame *frame)
{
  // obstack_release_to frees FRAME together with everything allocated on buffer_obstack after it,
  // so frames must be released innermost first.
  obstack_release_to (&state->buffer_obstack, frame);
}

void
elifdef_pedwarn (preprocessor_state *state)
{
  issue_pedwarn (state, WC_NONE,
                 state->settings.is_cxx ? "#%s before C++23 is a TAV extension"
                                        : "#%s before C23 is a TAV extension",
                 directive_name (state));
}

/* Reports the #else, #elif or #endif ROW out of order; false when there
   is no conditional for it.  */
bool
check_conditional_order (preprocessor_state *state, int row,
                         const conditional_frame *frame)
{
  // When a frame exists but the directive is out of order, both errors are given and true is
  // returned, so the directive is still applied.
  if (conditional_in_order_p (row, frame))
    return true;
  if (!frame)
    {
      issue_diagnostic (state, DL_ERROR, "#%s without #if",
                        directive_name (state));
      return false;
    }
  issue_diagnostic (state, DL_ERROR, "#%s after #else",
                    directive_name (state));
  issue_diagnostic_at_location (state, DL_ERROR, frame->location,
                                "the conditional began here");
  return true;
}

void
run_elif (preprocessor_state *state, int which)
{
  conditional_frame *frame = state->current_buffer->conditionals;
  if (!check_conditional_order (state, DIR_ELIF, frame))
    return;
  // The frame's kind becomes ELIF for all three forms.
  frame->kind = DIR_ELIF;
  const preprocessor_settings &s = state->settings;
  // The extension pedwarn applies only to #elifdef and #elifndef, under pedantic and without
  // elifdef_directives.
  bool pedantic_elifdef = which != DIR_ELIF && !s.elifdef_directives
                          && s.pedantic;
  // Once a group has been taken, or the whole conditional sits in a skipped block, later groups
  // are skipped without evaluation; the pedwarn then fires only if the group just ended was being
  // processed.
  if (frame->skip_remaining_groups)
    {
      if (pedantic_elifdef && !state->skipping_block)
        elifdef_pedwarn (state);
      state->skipping_block = 1;
    }
  else
    {
      if (which == DIR_ELIF)
        state->skipping_block = !evaluate_if_expression (state, false);
      else
        {
          ident_node *node;
          bool defined = test_macro (state, &node);
          // With no name given, skipping_block keeps its value.
          if (node)
            {
              // #elifndef skips its group when the macro is defined.
              bool skip = which == DIR_ELIFDEF ? !defined : defined;
              // The pedwarn is given only when the outcome differs from the current skipping
              // state.
              if (pedantic_elifdef && skip != (bool) state->skipping_block)
                elifdef_pedwarn (state);
              state->skipping_block = skip;
            }
        }
      // Taking this group makes every later group skip.
      frame->skip_remaining_groups = !state->skipping_block;
    }
  // After an #elif the conditional can no longer serve as an include guard.
  frame->guard_candidate = nullptr;
}

void
check_endif_line (preprocessor_state *state, const conditional_frame *frame)
{
  // Trailing tokens are checked only when the enclosing code was not being skipped, and only if
  // warn_directive_trailing_tokens is set.
  if (!frame->was_skipping
      && state->settings.warn_directive_trailing_tokens)
    check_end_of_line (state, false, WC_ENDIF_LABELS);
}

} // namespace

void
open_conditional (preprocessor_state *state, bool skip, int kind,
                  ident_node *candidate)
{
  // Frames are allocated on buffer_obstack and linked into a stack per buffer, innermost first.
  auto *frame = static_cast<conditional_frame *> (
    obstack_allocate (&state->buffer_obstack, sizeof (conditional_frame)));
  input_buffer *buffer = state->current_buffer;
  frame->next = buffer->conditionals;
  frame->location = state->directive_location;
  frame->kind = (unsigned char) kind;
  // The enclosing skipping state is saved for #endif to restore.
  frame->was_skipping = state->skipping_block;
  // Set when the enclosing block is skipped or this group is taken, so the later #elif and #else
  // groups stay skipped.
  frame->skip_remaining_groups = state->skipping_block || !skip;
  // A candidate is kept only while guard_candidate_open is set and no guard has been recorded yet.
  frame->guard_candidate
    = state->guard_candidate_open && !state->guard_candidate ? candidate
                                                             : nullptr;
  state->skipping_block = skip;
  buffer->conditionals = frame;
}

void
directive_if (preprocessor_state *state)
{
  // Inside a skipped block the expression is not evaluated.
  bool skip = state->skipping_block || !evaluate_if_expression (state, true);
  open_conditional (state, skip, DIR_IF,
                    state->skipping_block ? nullptr
                                          : state->not_defined_candidate);
}

void
directive_ifdef (preprocessor_state *state)
{
  bool skip = true;
  if (!state->skipping_block)
    {
      ident_node *node;
      bool defined = test_macro (state, &node);
      if (node)
        skip = !defined;
    }
  // #ifdef never offers a guard candidate.
  open_conditional (state, skip, DIR_IFDEF, nullptr);
}

void
directive_ifndef (preprocessor_state *state)
{
  bool skip = true;
  ident_node *node = nullptr;
  if (!state->skipping_block)
    {
      bool defined = test_macro (state, &node);
      if (node)
        skip = defined;
    }
  // #ifndef offers the tested name as a possible include guard.
  open_conditional (state, skip, DIR_IFNDEF, node);
}

void
directive_else (preprocessor_state *state)
{
  conditional_frame *frame = state->current_buffer->conditionals;
  if (!check_conditional_order (state, DIR_ELSE, frame))
    return;
  frame->kind = DIR_ELSE;
  // The #else group is processed only if no earlier group was taken and the enclosing block is
  // live.
  state->skipping_block = frame->skip_remaining_groups;
  // Any group after the #else is then skipped.
  frame->skip_remaining_groups = 1;
  frame->guard_candidate = nullptr;
  check_endif_line (state, frame);
}

void
directive_elif (preprocessor_state *state)
{
  run_elif (state, DIR_ELIF);
}

void
directive_elifdef (preprocessor_state *state)
{
  run_elif (state, DIR_ELIFDEF);
}

void
directive_elifndef (preprocessor_state *state)
{
  run_elif (state, DIR_ELIFNDEF);
}

void
directive_endif (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  conditional_frame *frame = buffer->conditionals;
  if (!check_conditional_order (state, DIR_ENDIF, frame))
    return;
  check_endif_line (state, frame);
  // Only the outermost conditional, if it still holds a candidate at its #endif, sets the state's
  // guard.
  if (!frame->next && frame->guard_candidate)
    {
      state->guard_candidate = frame->guard_candidate;
      state->guard_candidate_open = true;
    }
  buffer->conditionals = frame->next;
  // Restores the skipping state saved by the opening directive.
  state->skipping_block = frame->was_skipping;
  release_frame (state, frame);
}
