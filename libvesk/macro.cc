/* Macro definitions: the body of a #define line parsed and checked into a
   macro_def, redefinitions judged, late definitions completed through the
   host, uses announced, and a definition spelled back as text.  The
   __VA_OPT__ recogniser lives here too, because the definition parser
   checks the syntax with it before substitution ever relies on it.  */
#include "libvesk/macro.h"

#include "libvesk/buffer.h"
#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <algorithm>
#include <cstring>

namespace {

/* Room for BYTES more at the open end of the definition pool; the object
   under construction moves with the room when a new block is needed.  */
unsigned char *
definition_room (preprocessor_state *state, size_t bytes)
{
  // Callers must take the returned pointer afresh after every call, because extending the block
  // can move the uncommitted object; nothing is committed here, so repeated calls keep returning
  // the same start while the reserved room grows.
  if (block_room (state->scratch_pool_a) < bytes)
    pool_block_extend (state, &state->scratch_pool_a, bytes);
  return state->scratch_pool_a->cursor;
}

/* Lexes one token of the current line straight from the buffer into
   SLOT, leaving the lexer's own token runs alone.  */
preprocessing_token *
lex_into (preprocessor_state *state, preprocessing_token *slot)
{
  // lex_token_from_buffer writes into whatever current_token points at, so it is aimed at SLOT
  // only for this one call and then put back; without the restore the next ordinary lex would
  // overwrite SLOT.
  preprocessing_token *saved = state->current_token;
  state->current_token = slot;
  preprocessing_token *token = lex_token_from_buffer (state);
  state->current_token = saved;
  return token;
}

// NAMED is true for the `args...` form, where the ellipsis follows a parameter name, and false for
// a bare `...`, which binds __VA_ARGS__; the named form draws a pedwarn only under pedantic
// variadic warnings.
void
warn_variadic_form (preprocessor_state *state, bool named)
{
  const preprocessor_settings &s = state->settings;
  if (named)
    {
      if (s.pedantic && s.warn_variadic_forms)
        issue_pedwarn (state, WC_VARIADIC_MACROS,
                       s.is_cxx ? "ISO C++ does not permit named variadic "
                                  "macros"
                                : "ISO C does not permit named variadic "
                                  "macros");
      return;
    }
  // The pedantic complaint and the C90 compatibility warning exclude each other, and the
  // compatibility warning is never given for C++.
  if (!s.c99_features && s.pedantic && s.warn_variadic_forms)
    issue_pedwarn (state, WC_VARIADIC_MACROS,
                   s.is_cxx ? "anonymous variadic macros were introduced in "
                              "C++11"
                            : "anonymous variadic macros were introduced in "
                              "C99");
  else if (s.compat_c90_warnings > 0 && !s.is_cxx)
    issue_warning (state, WC_C90_C99_COMPAT,
                   "anonymous variadic macros were introduced in C99");
}

// AFTER_ELLIPSIS wins over the other cases, so anything but ')' after `...` gets the same message
// whatever the token is.
void
report_bad_parameter_token (preprocessor_state *state,
                            const preprocessing_token *token, bool after_name,
                            bool after_ellipsis)
{
  if (after_ellipsis)
    issue_diagnostic (state, DL_ERROR, "expected ')' after \"...\"");
  else if (token->kind == TOKEN_EOF)
    issue_diagnostic (state, DL_ERROR,
                      after_name ? "expected ')' before end of line"
                                 : "expected parameter name before end of "
                                   "line");
  else
    {
      // The token's spelling is copied into a NUL-terminated string so that it can fill the %s of
      // the message.
      unsigned char *text = token_spelling_copy (state, token);
      issue_diagnostic (state, DL_ERROR,
                        after_name ? "expected ',' or ')', found \"%s\""
                                   : "expected parameter name, found \"%s\"",
                        reinterpret_cast<const char *> (text));
    }
}

// COUNT includes a saved __VA_ARGS__ entry; VARIADIC is set once an ellipsis has been read, and
// after that only ')' is accepted.
struct parameter_list
{
  unsigned count;
  bool variadic;
};

/* Reads the parameters up to ')' into the open end of the definition
   pool; false after an error.  */
bool
parse_parameters (preprocessor_state *state, parameter_list *list)
{
  // True right after a parameter name, when a ',' or ')' must come next; false at the start and
  // after each comma, when a name must come next.
  bool after_name = false;
  for (;;)
    {
      const preprocessing_token *token = _cpp_lex_token (state);
      switch (token->kind)
        {
        // A comment is skipped when drop_comments_in_macros is clear; when it is set, the comment
        // falls through to the bad-token report below.
        case TOKEN_COMMENT:
          if (!state->settings.drop_comments_in_macros)
            continue;
          break;
        // A name is accepted only where one is expected, i.e. at the start or after a comma, and
        // never after the ellipsis.
        case TOKEN_NAME:
          if (after_name || list->variadic)
            break;
          // macro_save_parameter has already issued the diagnostic when it fails (a duplicate, or
          // too many parameters), so the error path below is skipped.
          if (!macro_save_parameter (state, list->count,
                                     token->value.identifier.node,
                                     token->value.identifier.spelling))
            return false;
          list->count++;
          after_name = true;
          continue;
        // A comma must follow a name; `(,a)` and `(a,,b)` both fail here with "expected parameter
        // name".
        case TOKEN_COMMA:
          if (!after_name || list->variadic)
            break;
          after_name = false;
          continue;
        // ')' closes the list after a name, after an ellipsis, or at once for `()` (COUNT is 0);
        // after a trailing comma, as in `(a,)`, AFTER_NAME is false and COUNT is 1, so the error
        // path reports the ')'.
        case TOKEN_CLOSE_PAREN:
          if (after_name || list->count == 0 || list->variadic)
            return true;
          break;
        // A second ellipsis is an error; a bare `...` saves __VA_ARGS__ as an extra parameter,
        // spelled as itself, whereas in `args...` the name was already saved and only the warning
        // is needed.
        case TOKEN_ELLIPSIS:
          if (list->variadic)
            break;
          if (!after_name)
            {
              ident_node *va = state->node_va_args;
              if (!macro_save_parameter (state, list->count, va, va))
                return false;
              list->count++;
              // This flag stays set until create_iso_definition clears it, once the body has been
              // read or the parse has failed.
              state->va_args_allowed = 1;
              warn_variadic_form (state, false);
            }
          else
            warn_variadic_form (state, true);
          list->variadic = true;
          continue;
        default:
          break;
        }
      // Every `break` above lands here; LIST->variadic tells the reporter whether the bad token
      // followed the ellipsis.
      report_bad_parameter_token (state, token, after_name, list->variadic);
      return false;
    }
}

// `(c | 0x20)` folds ASCII upper case onto lower case, and the unsigned comparison turns anything
// below 'a' into a huge value: 'Q' becomes 'q', 16 < 26, accepted; '@' becomes '`', giving -1 as
// unsigned, rejected; bytes of 0x80 and above never pass.
bool
is_identifier_start (const preprocessor_state *state, unsigned char c)
{
  return c == '_' || (c | 0x20) - 'a' < 26u
         || (c == '$' && state->settings.dollar_in_identifiers);
}

bool
is_identifier_char (const preprocessor_state *state, unsigned char c)
{
  // The same unsigned trick accepts only '0' to '9'.
  return is_identifier_start (state, c) || c - '0' < 10u;
}

/* Traditional C replaced parameter names inside literals.  */
void
check_literal_for_parameters (preprocessor_state *state,
                              const preprocessing_token *token,
                              const macro_def *definition)
{
  // The literal's first and last bytes are skipped as its delimiters; the empty-text guard keeps
  // `limit--` from moving before P, and a one-byte literal leaves the loop with nothing to scan.
  const unsigned char *p = token->value.literal.text;
  const unsigned char *limit = p + token->value.literal.length;
  if (p == limit)
    return;
  limit--;
  for (p++; p < limit;)
    {
      // Bytes that cannot start an identifier are stepped over one at a time, so in "1x" the scan
      // restarts at 'x' and compares it with the parameters.
      if (!is_identifier_start (state, *p))
        {
          p++;
          continue;
        }
      const unsigned char *start = p;
      while (p < limit && is_identifier_char (state, *p))
        p++;
      size_t length = (size_t) (p - start);
      // Each identifier-like run is compared byte for byte with every parameter name; the function
      // returns after the first match, so one literal yields at most one warning, e.g. `#define
      // f(x) "x + y"` warns about x.
      for (unsigned i = 0; i < definition->param_count; i++)
        {
          const ident_node *param = definition->first.params[i];
          if (param->length == length
              && memcmp (param->text, start, length) == 0)
            {
              issue_warning (state, WC_TRADITIONAL,
                             "macro argument \"%s\" would be stringified in "
                             "traditional C",
                             node_name (param));
              return;
            }
        }
    }
}

/* The missing white space after an object-like macro's name.  */
void
complain_missing_space (preprocessor_state *state,
                        const preprocessing_token *token)
{
  // Under C99 or C++11 rules the missing space is always a pedwarn; in older modes,
  // basic-character punctuation gets a plain warning and every other kind of token gets a pedwarn.
  const preprocessor_settings &s = state->settings;
  if (s.c99_features)
    {
      issue_pedwarn (state, WC_NONE,
                     s.is_cxx ? "ISO C++11 requires whitespace after the "
                                "macro name"
                              : "ISO C99 requires whitespace after the macro "
                                "name");
      return;
    }
  bool pedantic_only = token->kind == TOKEN_ATSIGN
                       || token->kind == TOKEN_AT_NAME
                       || token->kind == TOKEN_OBJC_STRING;
  if (token->kind == TOKEN_OTHER)
    {
      static const char basic[] = "!\"#%&'()*+,-./:;<=>?[\\]^{|}~";
      // A TOKEN_OTHER token is judged by its first byte; `!c` is needed because strchr would find
      // the terminating NUL of BASIC and so treat a NUL byte as punctuation.
      unsigned char c = token->value.literal.text[0];
      pedantic_only = !c || !strchr (basic, c);
    }
  if (pedantic_only)
    issue_pedwarn (state, WC_NONE,
                   "missing whitespace after the macro name");
  else
    issue_warning (state, WC_NONE, "missing whitespace after the macro name");
}

bool
is_paste_operator (const preprocessing_token *token)
{
  return token->kind == TOKEN_PASTE;
}

/* Step 5 of a definition: the replacement list, read into the pool after
   the record at DEFINITION; null when the definition is refused.  */
macro_def *
read_replacement (preprocessor_state *state, bool have_first,
                  const preprocessing_token &first)
{
  // create_iso_definition has left an initialised record at the pool's open end, so the cursor is
  // the definition; tokens are appended to it one per iteration.
  macro_def *definition
    = reinterpret_cast<macro_def *> (state->scratch_pool_a->cursor);
  va_opt_tracker tracker;
  // No argument is passed, so decide_va_opt always returns VA_OPT_INCLUDE here, and the tracker
  // only checks the __VA_OPT__ syntax of the body.
  va_opt_tracker_init (&tracker, state, definition->variadic, nullptr);
  bool following_paste = false;
  // Counts each '##' that directly follows another '##'; such operators are kept as tokens and
  // moved to the end after the loop.
  unsigned surplus = 0;
  bool first_pending = have_first;

  for (;;)
    {
      // Room for one more token is asked for on every pass, and DEFINITION is taken again because
      // the record may have moved into a new block.
      uint32_t count = definition->count;
      unsigned char *base = definition_room (state, macro_def_size (count + 1));
      definition = reinterpret_cast<macro_def *> (base);
      preprocessing_token *token = &definition->replacement.tokens[count];
      // The first body token has already been lexed by create_iso_definition, which needed it to
      // decide between object-like and function-like, so it is copied in rather than lexed again.
      if (first_pending)
        {
          *token = first;
          first_pending = false;
        }
      else
        lex_into (state, token);
      // COUNT includes the token just stored, even the closing EOF; the final decrement after the
      // loop drops that EOF.
      definition->count = ++count;

      // A name whose node is currently marked as a parameter becomes a TOKEN_MACRO_ARG carrying
      // the stored index, which is one-based because macro_save_parameter stores index + 1: in
      // `f(a, b)`, b gets 2.
      if (token->kind == TOKEN_NAME
          && node_type (token->value.identifier.node) == NODE_MACRO_PARAMETER)
        {
          token->value.macro_arg.index
            = (uint32_t) token->value.identifier.node->value.parameter_index;
          token->kind = TOKEN_MACRO_ARG;
        }
      else if (state->settings.warn_traditional_diffs
               && definition->param_count
               && (token->kind == TOKEN_STRING || token->kind == TOKEN_CHAR))
        check_literal_for_parameters (state, token, definition);

      // In function-like macros a '#' before a parameter, or before __VA_OPT__ in a variadic
      // macro, is folded into its operand; in object-like macros '#' stays an ordinary token.
      if (definition->function_like && count > 1
          && token[-1].kind == TOKEN_HASH)
        {
          bool operand
            = token->kind == TOKEN_MACRO_ARG
              || (token->kind == TOKEN_NAME && definition->variadic
                  && token->value.identifier.node == state->node_va_opt);
          if (operand)
            {
              // The operand is moved into the '#' slot and marked TF_HASH_OPERAND: it takes over
              // the '#''s leading-space flag, its own leading space becomes
              // TF_SPACE_BEFORE_OPERATOR, and a `%:` spelling becomes TF_OPERATOR_DIGRAPH, so `#
              // x` is stored as one token that macro_as_text can spell back.
              uint16_t hash_flags = token[-1].flags;
              uint16_t flags = token->flags;
              token[-1] = *token;
              token--;
              token->flags = (uint16_t) ((flags & ~TF_SPACE_BEFORE)
                                         | (hash_flags & TF_SPACE_BEFORE)
                                         | TF_HASH_OPERAND);
              if (flags & TF_SPACE_BEFORE)
                token->flags |= TF_SPACE_BEFORE_OPERATOR;
              if (hash_flags & TF_DIGRAPH_SPELLING)
                token->flags |= TF_OPERATOR_DIGRAPH;
              // Dropping the count removes the operand's old slot; TOKEN then points at the new
              // last token, where the later checks look at it.
              definition->count = --count;
            }
          else if (state->settings.language != lang_asm)
            {
              // This error is raised for every language except assembler, where a stray '#' is
              // simply kept, and it also covers a '#' at the end of the line, since the EOF is not
              // an operand.
              issue_diagnostic_at_location (state, DL_ERROR,
                                            token[-1].location,
                                            "'#' is not followed by a macro "
                                            "parameter");
              return nullptr;
            }
        }

      // The line's EOF ends the body; a trailing '##' is refused, and va_opt_complete reports a
      // __VA_OPT__ group that is still open. The EOF itself never reaches va_opt_step.
      if (token->kind == TOKEN_EOF)
        {
          if (following_paste)
            {
              issue_diagnostic_at_location (state, DL_ERROR, token->location,
                                            "'##' cannot appear at either "
                                            "end of a macro expansion");
              return nullptr;
            }
          if (!va_opt_complete (&tracker))
            return nullptr;
          break;
        }

      // A '##' stored first (COUNT is 1) starts the expansion and is refused. The first '##' after
      // an ordinary token is removed and recorded as TF_PASTE_WITH_NEXT on that token; further
      // '##' in a row stay in the list, each holding its own position in token_number. In `a ## ##
      // b`, a is flagged and the second '##' sits at position 1 with SURPLUS at 1.
      if (is_paste_operator (token))
        {
          if (count == 1)
            {
              issue_diagnostic_at_location (state, DL_ERROR, token->location,
                                            "'##' cannot appear at either "
                                            "end of a macro expansion");
              return nullptr;
            }
          if (following_paste)
            {
              surplus++;
              token->value.token_number = count - 1;
            }
          else
            {
              definition->count = --count;
              token[-1].flags |= TF_PASTE_WITH_NEXT;
              if (token->flags & TF_DIGRAPH_SPELLING)
                token[-1].flags |= TF_OPERATOR_DIGRAPH;
              if (token->flags & TF_SPACE_BEFORE)
                token[-1].flags |= TF_SPACE_BEFORE_OPERATOR;
            }
          following_paste = true;
        }
      else
        following_paste = false;

      // A syntax error in __VA_OPT__ refuses the whole definition.
      if (va_opt_step (&tracker, token) == VA_OPT_ERROR)
        return nullptr;
    }

  // The count stops covering the EOF before the record is committed at its exact size; the
  // returned pointer is the one used from here on.
  definition->count--;
  definition = reinterpret_cast<macro_def *> (
    pool_commit_copy (state, macro_def_size (definition->count)));
  // The first token's leading space is cleared so that it does not count as part of the body;
  // macro_as_text already writes one space after the name and would otherwise write two.
  if (definition->count)
    definition->replacement.tokens[0].flags &= ~TF_SPACE_BEFORE;
  // stable_partition moves the surplus '##' tokens behind all the others while keeping their
  // order, turning `a ## ## b` into `a b ##`; extra_pastes tells macro_real_token_count to trim
  // them.
  if (surplus)
    {
      preprocessing_token *tokens = definition->replacement.tokens;
      std::stable_partition (tokens, tokens + definition->count,
                             [] (const preprocessing_token &t) {
                               return !is_paste_operator (&t);
                             });
      definition->extra_pastes = 1;
    }
  return definition;
}

/* Steps 1-7: a new definition from the rest of the line, or null.  */
macro_def *
create_iso_definition (preprocessor_state *state)
{
  // The first token decides the form: with white space before it, it begins an object-like body;
  // '(' directly after the name starts a parameter list; any other token begins the body after a
  // missing-space complaint, while an EOF or a kept comment leaves the body to be lexed afresh.
  preprocessing_token first;
  lex_into (state, &first);
  parameter_list list = { 0, false };
  bool function_like = false;
  bool have_first = false;
  ident_node **params = nullptr;

  if (first.flags & TF_SPACE_BEFORE)
    have_first = true;
  else if (first.kind == TOKEN_OPEN_PAREN)
    {
      function_like = true;
      bool ok = parse_parameters (state, &list);
      if (!ok)
        {
          // Parameters saved before the failure still have their node types changed, so they are
          // restored here as well.
          macro_restore_parameters (state, list.count);
          state->va_args_allowed = 0;
          return nullptr;
        }
      // macro_save_parameter left the spellings array at the pool's open end; committing it moves
      // the cursor so that the record is built after it and PARAMS stays in place.
      params = reinterpret_cast<ident_node **> (
        pool_commit_copy (state, list.count * sizeof (ident_node *)));
    }
  else if (first.kind != TOKEN_EOF
           && !(first.kind == TOKEN_COMMENT
                && !state->settings.drop_comments_in_macros))
    {
      complain_missing_space (state, &first);
      have_first = true;
    }

  macro_def *definition = reinterpret_cast<macro_def *> (
    definition_room (state, macro_def_size (1)));
  macro_def_init (state, MACRO_KIND_ISO, definition);
  definition->first.params = params;
  definition->param_count = (uint16_t) list.count;
  definition->function_like = function_like;
  definition->variadic = list.variadic;

  // Whether or not the body succeeded, the flag is cleared and the parameter nodes get back their
  // previous type and value, so the names act as ordinary identifiers again.
  macro_def *result = read_replacement (state, have_first, first);
  state->va_args_allowed = 0;
  macro_restore_parameters (state, list.count);
  return result;
}

/* A lazy definition gets its tokens from the host.  */
void
complete_lazy (preprocessor_state *state, ident_node *node,
               macro_def *definition)
{
  // LAZY holds the host's number plus one, so 0 means nothing to complete; it is cleared even
  // without a hook, so completion is tried at most once.
  if (definition && definition->lazy)
    {
      if (state->hooks.complete_lazy_macro)
        state->hooks.complete_lazy_macro (state, node,
                                          definition->lazy - 1u);
      definition->lazy = 0;
    }
}

bool
redefinition_warned (preprocessor_state *state, ident_node *node,
                     const macro_def *fresh)
{
  // True means the redefinition deserves a diagnostic: flagged names always do, built-ins follow
  // their setting, conditionally expanded names never do, and otherwise the old and new
  // definitions are compared.
  if (node->flags & IDF_WARN_REDEFINE)
    return true;
  if (node_type (node) == NODE_BUILTIN_MACRO)
    return state->settings.warn_builtin_redefinition;
  if (node->flags & IDF_CONDITIONAL_EXPANSION)
    return false;
  macro_def *old = node->value.macro;
  if (!old)
    {
      // With no stored definition the host may supply one; when it has none there is nothing to
      // compare and no warning.
      old = macro_fetch_deferred (state, node, fresh->line);
      if (!old)
        return false;
    }
  // A lazy definition is completed first, so the comparison sees its real tokens.
  complete_lazy (state, node, old);
  return macro_defs_differ (old, fresh);
}

/* Step 8: judge and remove the node's old meaning.  */
void
replace_old_definition (preprocessor_state *state, ident_node *node,
                        const macro_def *fresh)
{
  if (!node_is_macro_p (node))
    return;
  // The unused-macro check has to run before macro_clear_definition, which drops the definition it
  // looks at.
  if (state->settings.warn_unused_macro_defs)
    report_unused_macro (state, node, nullptr);
  if (redefinition_warned (state, node, fresh))
    {
      // Only a built-in without IDF_WARN_REDEFINE is filed under WC_BUILTIN_MACRO_REDEFINED;
      // flagged names and user macros use WC_NONE.
      int cause = node_type (node) == NODE_BUILTIN_MACRO
                      && !(node->flags & IDF_WARN_REDEFINE)
                    ? WC_BUILTIN_MACRO_REDEFINED
                    : WC_NONE;
      bool issued = issue_pedwarn_with_line (state, cause, fresh->line, 0,
                                             "\"%s\" redefined",
                                             node_name (node));
      // The note is added only when the pedwarn was actually issued and the old meaning is a user
      // macro with a stored definition, which has a line to point at.
      if (issued && node_type (node) == NODE_USER_MACRO && node->value.macro)
        issue_diagnostic_with_line (state, DL_NOTE, node->value.macro->line,
                                    0,
                                    "this is the location of the previous "
                                    "definition");
    }
  macro_clear_definition (node);
}

bool
reserved_stdc_name (const ident_node *node)
{
  static const char *const exceptions[] = { "__STDC_FORMAT_MACROS",
                                            "__STDC_LIMIT_MACROS",
                                            "__STDC_CONSTANT_MACROS" };
  // The length test comes first so memcmp never reads past a name shorter than seven bytes;
  // __STDC_VERSION__ is reserved, while the three listed names are not.
  if (node->length < 7 || memcmp (node->text, "__STDC_", 7) != 0)
    return false;
  for (const char *name : exceptions)
    if (strcmp (node_name (node), name) == 0)
      return false;
  return true;
}

/* Room in the text buffer for N bytes.  The buffer at least doubles when it
   grows: a definition saves its parameters one at a time, and growing to
   the exact size would copy the saved ones again for every parameter.  */
unsigned char *
text_buffer (preprocessor_state *state, size_t n)
{
  // With entries of S bytes, saving parameters asks for S, 2S, 3S and 4S, and the buffer grows to
  // S, 2S, 4S and then stays at 4S. The buffer is shared, so its contents stay valid only until
  // its next user writes to it.
  if (state->macro_text_size < n)
    {
      size_t size = std::max (n, 2 * state->macro_text_size);
      state->macro_text_buffer = static_cast<unsigned char *> (
        realloc_or_exit (state->macro_text_buffer, size));
      state->macro_text_size = size;
    }
  return state->macro_text_buffer;
}

// One entry per parameter being defined, keeping what its node was before: its type and the value
// held in parameter_index, so that macro_restore_parameters can put both back.
struct saved_parameter
{
  ident_node *node;
  uintptr_t value;
  uint32_t type;
};

} // namespace

// Without extra_pastes the stored count is exact; otherwise the surplus '##' tokens moved to the
// end are trimmed, so `a b ##` gives 2.
uint32_t
macro_real_token_count (const macro_def *definition)
{
  uint32_t count = definition->count;
  if (!definition->extra_pastes)
    return count;
  while (count
         && definition->replacement.tokens[count - 1].kind == TOKEN_PASTE)
    count--;
  return count;
}

// Only the header up to the token storage is zeroed, and callers fill the tokens. USED starts true
// when unused-macro warnings are off, so report_unused_macro stays quiet for them.
macro_def *
macro_def_init (preprocessor_state *state, int kind, void *storage)
{
  macro_def *definition = static_cast<macro_def *> (storage);
  memset (definition, 0, offsetof (macro_def, replacement));
  definition->line = state->directive_location;
  definition->kind = (uint8_t) kind;
  definition->system_header = state->current_buffer
                              && buffer_in_system_header (state);
  definition->used = !state->settings.warn_unused_macro_defs;
  return definition;
}

bool
macro_save_parameter (preprocessor_state *state, unsigned index,
                      ident_node *node, ident_node *spelling)
{
  // Parameters saved earlier in the same list already have NODE_MACRO_PARAMETER as their type,
  // which is how `(a, a)` is caught.
  if (node_type (node) == NODE_MACRO_PARAMETER)
    {
      issue_diagnostic (state, DL_ERROR, "duplicate macro parameter \"%s\"",
                        node_name (node));
      return false;
    }
  if (index >= MACRO_PARAMETER_LIMIT)
    {
      issue_diagnostic (state, DL_ERROR,
                        "too many macro parameters; at most %u are allowed",
                        (unsigned) MACRO_PARAMETER_LIMIT);
      return false;
    }
  // Entries for all parameters up to INDEX are kept in the text buffer, which keeps what is
  // already written when it grows, so earlier entries survive.
  size_t needed = (index + 1) * sizeof (saved_parameter);
  saved_parameter *saved
    = reinterpret_cast<saved_parameter *> (text_buffer (state, needed));
  saved[index] = { node, node->value.parameter_index, node_type (node) };

  // The pool room covers all INDEX + 1 pointers, and the spelling goes into its own slot; the room
  // may move with the spellings saved before it.
  unsigned char *room
    = definition_room (state, (index + 1) * sizeof (ident_node *));
  reinterpret_cast<ident_node **> (room)[index] = spelling;

  set_node_type (node, NODE_MACRO_PARAMETER);
  // The index is stored plus one, so a parameter index is never 0.
  node->value.parameter_index = index + 1;
  return true;
}

// COUNT must be the number of parameters saved; entries are undone last first, the reverse of the
// order in which they were saved.
void
macro_restore_parameters (preprocessor_state *state, unsigned count)
{
  saved_parameter *saved
    = reinterpret_cast<saved_parameter *> (state->macro_text_buffer);
  while (count--)
    {
      saved_parameter &entry = saved[count];
      set_node_type (entry.node, (ident_node_type) entry.type);
      entry.node->value.parameter_index = entry.value;
    }
}

bool
macro_defs_differ (const macro_def *a, const macro_def *b)
{
  // Parameters are compared by node pointer, so `f(a) a` and `f(b) b` differ; traditional
  // definitions are then compared by trad_definitions_differ, and ISO ones by token count and
  // token by token.
  if (a->param_count != b->param_count || a->function_like != b->function_like
      || a->variadic != b->variadic)
    return true;
  for (unsigned i = a->param_count; i--;)
    if (a->first.params[i] != b->first.params[i])
      return true;
  if (a->kind == MACRO_KIND_TRADITIONAL)
    return trad_definitions_differ (a, b);
  if (a->count != b->count)
    return true;
  for (uint32_t i = a->count; i--;)
    if (!tokens_equivalent (&a->replacement.tokens[i],
                            &b->replacement.tokens[i]))
      return true;
  return false;
}

void
macro_clear_definition (ident_node *node)
{
  // The used and expanding flags go with the definition, so a later definition starts fresh.
  set_node_type (node, NODE_PLAIN);
  node->value.macro = nullptr;
  node->flags &= ~(IDF_EXPANDING | IDF_MACRO_USED);
}

bool
macro_parse_definition (preprocessor_state *state, ident_node *node,
                        location_id location)
{
  macro_def *definition = state->settings.traditional_mode
                            ? trad_parse_definition (state, node)
                            : create_iso_definition (state);
  if (!definition)
    return false;
  if (location)
    definition->line = location;
  replace_old_definition (state, node, definition);
  set_node_type (node, NODE_USER_MACRO);
  node->value.macro = definition;
  // Reserved __STDC_ names are flagged so that any later redefinition is warned about.
  if (reserved_stdc_name (node))
    node->flags |= IDF_WARN_REDEFINE;
  node->flags &= ~IDF_CONDITIONAL_EXPANSION;
  return true;
}

void
macro_define_lazily (preprocessor_state *, ident_node *node, unsigned n)
{
  // Only a node that already has a definition is marked; N up to 254 keeps N + 1 within a uint8_t
  // and nonzero, so 254 is stored as 255 and anything larger is ignored.
  if (node->value.macro && n <= 254)
    node->value.macro->lazy = (uint8_t) (n + 1);
}

macro_def *
macro_fetch_deferred (preprocessor_state *state, ident_node *node,
                      location_id location)
{
  // Whatever the hook returns, null included, becomes the node's definition; without one the node
  // is turned back into a plain name.
  macro_def *definition = nullptr;
  if (state->hooks.fetch_deferred_macro)
    definition = state->hooks.fetch_deferred_macro (state, location, node);
  node->value.macro = definition;
  if (!definition)
    set_node_type (node, NODE_PLAIN);
  return definition;
}

bool
_cpp_notify_macro_use (preprocessor_state *state, ident_node *node,
                       location_id location)
{
  // The used flag is set before the type check, so even a name that is not a macro is marked.
  node->flags |= IDF_MACRO_USED;
  switch (node_type (node))
    {
    case NODE_USER_MACRO:
      // A user macro with no stored definition is fetched from the host; when that fails the
      // function returns false and no hook is told.
      if (!node->value.macro
          && !macro_fetch_deferred (state, node, location))
        return false;
      complete_lazy (state, node, node->value.macro);
      [[fallthrough]];
    // Built-ins and (through the fall-through) user macros are reported as defined uses.
    case NODE_BUILTIN_MACRO:
      if (state->hooks.on_defined_macro_use)
        state->hooks.on_defined_macro_use (state, location, node);
      break;
    case NODE_PLAIN:
      if (state->hooks.on_undefined_macro_use)
        state->hooks.on_undefined_macro_use (state, location, node);
      break;
    // A name still marked as a parameter should never reach this point, so this case reports an
    // internal assertion failure.
    case NODE_MACRO_PARAMETER:
      report_internal_assertion_failure ("libvesk/macro", __LINE__,
                                         "_cpp_notify_macro_use");
    }
  return true;
}

/* A macro that a conditional only tested still counts as used, so that
   -Wunused-macros stays quiet about it.  */
void
mark_macro_definition_used (ident_node *node)
{
  if (node_type (node) == NODE_USER_MACRO && node->value.macro)
    node->value.macro->used = 1;
}

int
report_unused_macro (preprocessor_state *state, ident_node *node, void *)
{
  // Returns 1 in every case; only user macros with a definition that was never marked used are
  // considered.
  if (node_type (node) != NODE_USER_MACRO || !node->value.macro)
    return 1;
  const macro_def *definition = node->value.macro;
  if (definition->used)
    return 1;
  /* The name's location may be an ad-hoc one, which no ordinary map
     holds: its caret tells the file.  */
  const file_line_map *map = line_map_set_find_file_map (
    state->location_maps,
    location_caret_of (state->location_maps, definition->line));
  // The warning is given only for definitions made in the main file.
  if (map && file_map_is_main (map))
    issue_warning_with_line (state, WC_UNUSED_MACROS, definition->line, 0,
                             "macro \"%s\" is not used", node_name (node));
  return 1;
}

const unsigned char *
macro_as_text (preprocessor_state *state, const ident_node *node,
               const macro_def *definition)
{
  // The length is an upper bound: 2 covers the space after the name and the closing NUL; 4 plus
  // one per parameter covers the parentheses, the commas and "..."; 1 + 3 + 1 per token covers a
  // leading space, " ##" and '#'.
  size_t length = node->length * 10 + 2;
  uint32_t count = macro_real_token_count (definition);
  const preprocessing_token *tokens = definition->replacement.tokens;
  if (definition->function_like)
    {
      length += 4;
      for (unsigned i = 0; i < definition->param_count; i++)
        length += definition->first.params[i]->length + 1;
    }
  if (definition->kind == MACRO_KIND_TRADITIONAL)
    length += trad_replacement_size (definition);
  else
    for (uint32_t i = 0; i < count; i++)
      {
        const preprocessing_token &t = tokens[i];
        length += t.kind == TOKEN_MACRO_ARG
                    ? t.value.macro_arg.spelling->length
                    : token_spelling_length (&t);
        length += 1 + 3 + 1;
      }

  // The text lives in the shared text buffer and stays valid only until that buffer is next used.
  unsigned char *buffer = text_buffer (state, length);
  unsigned char *p = spell_identifier_ucn (buffer, node);
  if (definition->function_like)
    {
      *p++ = '(';
      for (unsigned i = 0; i < definition->param_count; i++)
        {
          const ident_node *param = definition->first.params[i];
          // __VA_ARGS__ is not spelled out, so in `f(a, ...)` the last parameter prints as just
          // "..." and gives "f(a,...)", while `f(a, rest...)` gives "f(a,rest...)".
          if (param != state->node_va_args)
            {
              memcpy (p, param->text, param->length);
              p += param->length;
            }
          if (i + 1 < definition->param_count)
            *p++ = ',';
          else if (definition->variadic)
            p = static_cast<unsigned char *> (memcpy (p, "...", 3)) + 3;
        }
      *p++ = ')';
    }
  *p++ = ' ';
  if (definition->kind == MACRO_KIND_TRADITIONAL)
    p = trad_emit_replacement (definition, p);
  else
    for (uint32_t i = 0; i < count; i++)
      {
        const preprocessing_token &t = tokens[i];
        // Operators folded away by read_replacement are put back from the flags: '#' before a hash
        // operand and " ##" after a token pasted with the next one, so `SQ(x) ((x)*(x))` reads
        // back as it was written.
        if (t.flags & TF_SPACE_BEFORE)
          *p++ = ' ';
        if (t.flags & TF_HASH_OPERAND)
          *p++ = '#';
        if (t.kind == TOKEN_MACRO_ARG)
          {
            const ident_node *param = t.value.macro_arg.spelling;
            memcpy (p, param->text, param->length);
            p += param->length;
          }
        else
          p = token_spell_into (state, &t, p, true);
        if (t.flags & TF_PASTE_WITH_NEXT)
          p = static_cast<unsigned char *> (memcpy (p, " ##", 3)) + 3;
      }
  *p = '\0';
  // The returned string begins with the name, so callers get `NAME BODY` or `NAME(PARAMS) BODY`.
  return buffer;
}

const unsigned char *
definition_of_macro_node (preprocessor_state *state, ident_node *node)
{
  // A definition the host has not yet supplied is fetched without a location; with none available
  // the result is null.
  macro_def *definition = node->value.macro;
  if (!definition)
    {
      definition = macro_fetch_deferred (state, node, 0);
      if (!definition)
        return nullptr;
    }
  complete_lazy (state, node, definition);
  return macro_as_text (state, node, definition);
}

bool
macro_is_function_like (const ident_node *node)
{
  // Only user macros with a stored definition count; built-ins and deferred definitions give
  // false.
  return node_type (node) == NODE_USER_MACRO && node->value.macro
         && node->value.macro->function_like;
}

/* The __VA_OPT__ recogniser.  */

void
va_opt_tracker_init (va_opt_tracker *tracker, preprocessor_state *state,
                     bool variadic, macro_argument *argument)
{
  *tracker = {};
  // The zeroing above leaves state_number at 0 (outside any group) and last_was_paste false.
  // DECISION starts as VA_OPT_ERROR, meaning not yet decided, so decide_va_opt runs at most once
  // per tracker.
  tracker->state = state;
  tracker->variadic = variadic;
  tracker->argument = argument;
  tracker->decision = VA_OPT_ERROR;
}

namespace {

va_opt_result
decide_va_opt (va_opt_tracker *tracker)
{
  // With no argument, as while a definition is parsed, the group is always included; otherwise the
  // argument is pre-expanded and the group is kept only if the expansion has a token other than
  // padding.
  macro_argument *argument = tracker->argument;
  if (!argument)
    return VA_OPT_INCLUDE;
  preexpand_argument (tracker->state, argument);
  for (uint32_t i = 0; i < argument->expanded_count; i++)
    if (argument->expanded[i]->kind != TOKEN_PADDING)
      return VA_OPT_INCLUDE;
  return VA_OPT_DROP;
}

} // namespace

va_opt_result
va_opt_step_in_group (va_opt_tracker *tracker,
                      const preprocessing_token *token)
{
  preprocessor_state *state = tracker->state;
  // STATE_NUMBER is 0 outside a group, 1 after __VA_OPT__, 2 after its '(' and 3 or more inside,
  // where each extra level counts one open parenthesis. In `__VA_OPT__(a (b))`: 1, 2, then a gives
  // 3, '(' gives 4, b stays at 4, ')' gives 3, and ')' brings it back to 2, which ends the group.
  if (token->kind == TOKEN_NAME
      && token->value.identifier.node == state->node_va_opt)
    {
      // Any nonzero state counts as nesting, including a second __VA_OPT__ before the first one's
      // '('.
      if (tracker->state_number > 0)
        {
          issue_diagnostic_at_location (state, DL_ERROR, token->location,
                                        "__VA_OPT__ may not appear in a "
                                        "__VA_OPT__");
          return VA_OPT_ERROR;
        }
      tracker->state_number = 1;
      tracker->va_opt_location = token->location;
      // TF_HASH_OPERAND was set by read_replacement when it folded a '#' into this __VA_OPT__.
      tracker->stringify = (token->flags & TF_HASH_OPERAND) != 0;
      return VA_OPT_BEGIN;
    }
  if (tracker->state_number == 1)
    {
      if (token->kind != TOKEN_OPEN_PAREN)
        {
          issue_diagnostic_at_location (state, DL_ERROR,
                                        tracker->va_opt_location,
                                        "__VA_OPT__ must be followed by an "
                                        "open parenthesis");
          return VA_OPT_ERROR;
        }
      tracker->state_number = 2;
      // The argument is examined only at the first '(', and the decision is kept for later groups.
      if (tracker->decision == VA_OPT_ERROR)
        tracker->decision = decide_va_opt (tracker);
      return VA_OPT_DROP;
    }
  if (tracker->state_number >= 2)
    {
      // In state 2 the token is the first one inside the parentheses, so a '##' there starts the
      // group.
      if (tracker->state_number == 2 && token->kind == TOKEN_PASTE)
        {
          issue_diagnostic_at_location (state, DL_ERROR, token->location,
                                        "'##' cannot appear at either end of "
                                        "__VA_OPT__");
          return VA_OPT_ERROR;
        }
      if (tracker->state_number == 2)
        tracker->state_number = 3;
      // The previous token's paste status is kept so that a ')' ending the group can refuse a '##'
      // just before it.
      bool was_paste = tracker->last_was_paste;
      tracker->last_was_paste = false;
      if (token->kind == TOKEN_PASTE)
        {
          tracker->last_was_paste = true;
          tracker->paste_location = token->location;
        }
      else if (token->kind == TOKEN_OPEN_PAREN)
        tracker->state_number++;
      else if (token->kind == TOKEN_CLOSE_PAREN
               && --tracker->state_number == 2)
        {
          tracker->state_number = 0;
          if (was_paste)
            {
              issue_diagnostic_at_location (state, DL_ERROR, token->location,
                                            "'##' cannot appear at either "
                                            "end of __VA_OPT__");
              return VA_OPT_ERROR;
            }
          return VA_OPT_END;
        }
      // Tokens inside the group, including nested parentheses, follow the decision: VA_OPT_INCLUDE
      // or VA_OPT_DROP.
      return tracker->decision;
    }
  return VA_OPT_INCLUDE;
}

bool
va_opt_complete (va_opt_tracker *tracker)
{
  // The error is reported only for variadic trackers, but false is returned for any group left
  // open, and read_replacement then refuses the definition.
  if (tracker->variadic && tracker->state_number != 0)
    issue_diagnostic_at_location (tracker->state, DL_ERROR,
                                  tracker->va_opt_location,
                                  "unterminated __VA_OPT__");
  return tracker->state_number == 0;
}
