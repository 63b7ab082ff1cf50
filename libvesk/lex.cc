/* The direct lexer: turns the bytes of the current input buffer into the
   next token, one cleaned logical line at a time.  It skips white space and
   comments, recognises punctuators with their digraph forms, identifiers
   (with '$', character names and UTF-8 characters) and preprocessing
   numbers, and hands literals to the literal reader.  It never expands
   macros or runs directives; the token fetcher does that on top of it.  */
#include "libvesk/lex.h"
#include "libvesk/lex-rules.h"
#include "libvesk/lex-skipped.h"

#include "libvesk/buffer.h"
#include "libvesk/charset.h"
#include "libvesk/errors.h"
#include "locations/line-map.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"
#include "utility/char-class.h"
#include "utility/kept-memory.h"
#include "utility/sanitized-build.h"

#include <cstdlib>

namespace {

// The class test that the fast name scans and read_number share; a byte it refuses may still carry
// a name on through continues_identifier.
bool
is_identifier_byte (unsigned char c)
{
  return char_class_p (c, CC_IDSTART | CC_DIGIT);
}

// Marks an ASCII byte as the last starter, with combining class 0, so the tracker judges any mark
// that follows against it.
void
note_ascii (normalization_tracker *tracker, unsigned char c)
{
  tracker->last_starter = c;
  tracker->last_class = 0;
}

#ifdef TAV_SANITIZED_BUILD
/* Whether the bound that spares the lexer the full test lies at or below
   the next note, as it must for no note to be passed over.  */
bool
note_bound_holds (const input_buffer *buffer)
{
  // Holds when no notes remain, when no bound is set, or when the bound lies at or before the next
  // note's position.
  return buffer->note_index >= buffer->note_count
         || !buffer->next_note_position
         || buffer->next_note_position
              <= buffer->notes[buffer->note_index].position;
}
#endif

// Whether the note at note_index lies at or before the cursor; the compare with next_note_position
// comes first so most calls end there, which is why that bound must never lie past the note.
bool
notes_due (const input_buffer *buffer)
{
  check_in_sanitized_build (note_bound_holds (buffer), "libvesk/lex",
                            __LINE__, __func__);
  return buffer->cursor >= buffer->next_note_position
         && buffer->note_index < buffer->note_count
         && buffer->cursor >= buffer->notes[buffer->note_index].position;
}

void
process_due_notes (preprocessor_state *state)
{
  // Notes belong to the buffer's own text, so none are processed while an overlaid text is being
  // lexed.
  if (notes_due (state->current_buffer) && !state->overlaid_buffer)
    _cpp_process_line_notes (state, false);
}

/* The token slot at the current-token pointer, moving to the next run
   when the pointer is at its run's limit.  */
preprocessing_token *
take_token_slot (preprocessor_state *state)
{
  // A run is full when current_token reaches its limit; next_token_run supplies the following run,
  // and the slot handed out leaves current_token one past it.
  if (state->current_token == state->current_run->limit)
    {
      state->current_run = next_token_run (state, state->current_run);
      state->current_token = state->current_run->base;
    }
  memory_reused (state->current_token, sizeof (preprocessing_token));
  return state->current_token++;
}

void
set_text (preprocessor_state *state, preprocessing_token *token,
          const unsigned char *base, size_t length)
{
  // The copy lives in scratch memory, which lets lex_token_past_skipped give a dropped token's
  // text back by rewinding the pool.
  token->value.literal.text = scratch_copy (state, base, length);
  token->value.literal.length = (uint32_t) length;
}

/* End of a deferred-pragma line.  */
void
end_pragma_line (preprocessor_state *state, preprocessing_token *result)
{
  result->kind = TOKEN_PRAGMA_EOL;
  set_slot_holder (state, &state->in_pragma_deferral, 0);
  if (!state->pragma_expansion_saved)
    state->expansion_blocked--;
}

/* A run of horizontal white space; the cursor is just past its first
   byte C.  */
void
skip_white_space (preprocessor_state *state, unsigned char c)
{
  input_buffer *buffer = state->current_buffer;
  bool saw_nul = false;
  // P starts on C itself; each pass looks one byte ahead, so the loop stops on the last blank and
  // the cursor ends just past it.
  const unsigned char *p = buffer->cursor - 1;
  for (;; c = *++p)
    {
      // A NUL is only noted, so one warning covers the whole run; a vertical tab or form feed is
      // reported, where feed_reported_p allows it for the directive mode, at its 1-based column,
      // e.g. column 5 for a form feed at line_base + 4.
      if (c == '\0')
        saw_nul = true;
      else if ((c == '\v' || c == '\f')
               && feed_reported_p (state->directive_mode, state->settings))
        issue_pedwarn_with_line (
          state, WC_NONE, state->location_maps->highest_line,
          (unsigned) (p - buffer->line_base + 1),
          "%s in preprocessing directive",
          c == '\f' ? "form feed" : "vertical tab");
      if (!is_nvspace (p[1]))
        break;
    }
  buffer->cursor = const_cast<unsigned char *> (p + 1);
  // The NUL warning comes once the cursor has passed the run, at the diagnostic anchor, with the
  // source escaped in the message.
  if (saw_nul)
    {
      ranged_location location;
      ranged_location_init (&location, state->location_maps,
                            diagnostic_anchor_location (state), nullptr);
      location.escape_source = true;
      issue_warning_at (state, WC_NONE, &location,
                        "null character(s) ignored");
      ranged_location_release (&location);
    }
}

/* The rest of a preprocessing number whose first byte is at BASE.  */
void
read_number (preprocessor_state *state, preprocessing_token *result,
             const unsigned char *base, normalization_tracker *tracker)
{
  input_buffer *buffer = state->current_buffer;
  const preprocessor_settings &s = state->settings;
  // A quote is a digit separator only when the setting is on; otherwise it ends the number and the
  // dispatch reads it as a character literal.
  auto separator = [&s] (unsigned char c) {
    return c == '\'' && s.quote_digit_separators;
  };
  // Each pass ends where continues_identifier finds no '$', escape or UTF-8 character; when it
  // takes one, the cursor is past it and the scan resumes there.
  do
    {
      // Each pass starts at the cursor, so cur[-1] is the byte already taken, the number's first
      // byte on the first pass.
      const unsigned char *start = buffer->cursor;
      const unsigned char *cur = start;
      const unsigned char *adjacent = nullptr;
      for (;; cur++)
        {
          unsigned char c = *cur, prev = cur[-1];
          // A sign is taken where number_sign_p accepts it after its previous byte, except when
          // the byte two back is a separator; the line_base test keeps that look inside the line.
          // In 1'e+2 the '+' therefore ends the number.
          bool sign = number_sign_p (c, prev, s.extra_number_forms)
                      && !(cur - 2 >= buffer->line_base
                           && separator (cur[-2]));
          // A '.' right after a separator ends the number, and the separator is then given back,
          // so 1'.5 lexes as 1 followed by a quote.
          if (!(is_identifier_byte (c) || (c == '.' && !separator (prev))
                || separator (c) || sign))
            break;
          note_ascii (tracker, c);
          if (separator (c) && separator (prev) && !adjacent)
            adjacent = cur;
        }
      // Trailing separators are given back to the input, and the first adjacent pair counts only
      // when it lies before that end: 1''2 is an error, while in 1'' both quotes are given back
      // without one.
      while (cur > start && separator (cur[-1]))
        cur--;
      if (adjacent && adjacent < cur)
        issue_diagnostic (state, DL_ERROR, "adjacent digit separators");
      buffer->cursor = const_cast<unsigned char *> (cur);
    }
  while (continues_identifier (state, false, tracker));
  result->kind = TOKEN_NUMBER;
  set_text (state, result, base, (size_t) (buffer->cursor - base));
}

bool
normalization_needs_warning (const preprocessor_state *state,
                             const normalization_tracker *tracker)
{
  // Skipped groups never warn; elsewhere a tracker level above normalization_check does.
  return !state->skipping_block
         && tracker->level > state->settings.normalization_check;
}

/* Identifier processing common to every identifier token.  */
void
finish_identifier (preprocessor_state *state, preprocessing_token *result,
                   identifier_nodes nodes, const normalization_tracker *tracker,
                   bool fallthrough)
{
  result->kind = TOKEN_NAME;
  result->value.identifier.node = nodes.canonical;
  result->value.identifier.spelling = nodes.spelling;
  check_identifier_use (state, nodes.canonical);
  if (normalization_needs_warning (state, tracker))
    warn_not_normalized (state, result, tracker, true);
  // A name flagged as an operator word takes the operator kind held in its node, with
  // TF_OPERATOR_WORD recording that it was spelled as a name.
  if (nodes.canonical->flags & IDF_OPERATOR_WORD)
    {
      result->kind = (uint8_t) node_small_value (nodes.canonical);
      result->flags |= TF_OPERATOR_WORD;
    }
  // A fallthrough mark left by a comment before the name is recorded on it.
  if (fallthrough)
    result->flags |= TF_FALLTHROUGH_BEFORE;
}

/* Whether the byte C at the cursor (already consumed) with what follows
   starts a literal.  */
bool
starts_prefixed_literal (const preprocessor_state *state, unsigned char c)
{
  const preprocessor_settings &s = state->settings;
  const unsigned char *p = state->current_buffer->cursor;
  // 'L' always qualifies as a prefix, 'R' only with raw strings, 'u' and 'U' when raw strings or
  // prefixed Unicode literals are on. The next bytes then decide: a quote (a single quote never
  // after 'R'), R" after a non-R prefix, or u8 followed by ", by ' with u8_char_literals, or by R"
  // with raw strings.
  if (!(c == 'L' || s.raw_string_literals
        || (c != 'R' && s.prefixed_unicode_literals)))
    return false;
  if ((p[0] == '\'' && c != 'R') || p[0] == '"')
    return true;
  if (p[0] == 'R' && c != 'R' && p[1] == '"' && s.raw_string_literals)
    return true;
  return p[0] == '8' && c == 'u'
         && (p[1] == '"' || (p[1] == '\'' && s.u8_char_literals)
             || (p[1] == 'R' && p[2] == '"' && s.raw_string_literals));
}

/* One token made of a byte that starts nothing else.  */
void
lex_other (preprocessor_state *state, preprocessing_token *result,
           const unsigned char *base)
{
  input_buffer *buffer = state->current_buffer;
  unsigned char c = *base;
  bool warn = bad_utf8_warnings_on (state);
  buffer->cursor = const_cast<unsigned char *> (base + 1);
  // A lead byte of 0xC0 or more is read as a whole UTF-8 character, and when it decodes the token
  // spans all of its bytes.
  if (c >= 0xC0)
    {
      const unsigned char *p = base;
      uint32_t code_point;
      if (utf8_read_code_point (&p, (size_t) (buffer->limit - base),
                                &code_point))
        {
          // A code point above 0x10FFFF still makes one token; the cursor sits on the lead byte
          // only while the report is made, since report_invalid_utf8 reads from it.
          if (code_point > 0x10FFFF && warn)
            {
              buffer->cursor = const_cast<unsigned char *> (base);
              report_invalid_utf8 (state);
            }
          buffer->cursor = const_cast<unsigned char *> (p);
        }
      else if (warn)
        {
          // When decoding fails the token is the lead byte alone, and invalid_utf8_continuations
          // keeps how many continuation bytes the report already showed: for E2 82 then 'A' the
          // report covers two bytes, leaving a count of 1.
          buffer->cursor = const_cast<unsigned char *> (base);
          const unsigned char *end = report_invalid_utf8 (state);
          buffer->cursor = const_cast<unsigned char *> (base + 1);
          state->invalid_utf8_continuations
            = (unsigned) (end - buffer->cursor);
        }
    }
  else if (c >= 0x80 && warn)
    {
      // A lone continuation byte is reported only when no earlier report covered it; each covered
      // one lowers the count instead.
      if (state->invalid_utf8_continuations)
        state->invalid_utf8_continuations--;
      else
        {
          buffer->cursor = const_cast<unsigned char *> (base);
          report_invalid_utf8 (state);
          buffer->cursor = const_cast<unsigned char *> (base + 1);
        }
    }
  result->kind = TOKEN_OTHER;
  set_text (state, result, base, (size_t) (buffer->cursor - base));
}

/* An operator of one byte, or of two when the next byte is SECOND.  */
struct operator_pair
{
  unsigned char first;
  unsigned char second;
  // Token kinds for the lone byte and for the pair; a row whose second is 0 has only single_kind.
  uint8_t single_kind;
  uint8_t double_kind;
};

/* The operators whose forms are their byte alone, doubled, or followed by
   '='; anything more is handled in the dispatch.  */
constexpr operator_pair simple_operators[] = {
  { '+', '+', TOKEN_PLUS, TOKEN_PLUS_PLUS },
  { '&', '&', TOKEN_AND, TOKEN_AND_AND },
  { '|', '|', TOKEN_OR, TOKEN_OR_OR },
  { '=', '=', TOKEN_EQ, TOKEN_EQ_EQ },
  { '*', '=', TOKEN_MULT, TOKEN_MULT_EQ },
  { '!', '=', TOKEN_NOT, TOKEN_NOT_EQ },
  { '^', '=', TOKEN_XOR, TOKEN_XOR_EQ },
  { '?', 0, TOKEN_QUERY, 0 },
  { ',', 0, TOKEN_COMMA, 0 },
  { '(', 0, TOKEN_OPEN_PAREN, 0 },
  { ')', 0, TOKEN_CLOSE_PAREN, 0 },
  { '[', 0, TOKEN_OPEN_SQUARE, 0 },
  { ']', 0, TOKEN_CLOSE_SQUARE, 0 },
  { '{', 0, TOKEN_OPEN_BRACE, 0 },
  { '}', 0, TOKEN_CLOSE_BRACE, 0 },
  { ';', 0, TOKEN_SEMICOLON, 0 },
  { '~', 0, TOKEN_COMPL, 0 },
  { '@', 0, TOKEN_ATSIGN, 0 },
};

/* For each byte, one more than the index of its row in simple_operators,
   or 0 when no row starts with it: every punctuator and newline passes
   here, so the row is found in one load rather than a walk.  */
struct operator_rows
{
  uint8_t row[256];
  // Filled at compile time; storing index + 1 keeps 0 free for no row, so '+', the first row, maps
  // to 1 and '@', the eighteenth, to 18.
  constexpr operator_rows () : row{}
  {
    for (size_t i = 0; i < sizeof simple_operators / sizeof *simple_operators;
         i++)
      row[simple_operators[i].first] = (uint8_t) (i + 1);
  }
};
constexpr operator_rows simple_operator_rows;

/* The '=' forms of "+" "&" "|": "+=", "&=", "|=".  */
uint8_t
assignment_form (uint8_t kind)
{
  // Only these three take their doubled byte as second in simple_operators, so their '=' forms
  // come from here; every other kind gives 0, meaning none.
  switch (kind)
    {
    case TOKEN_PLUS:
      return TOKEN_PLUS_EQ;
    case TOKEN_AND:
      return TOKEN_AND_EQ;
    case TOKEN_OR:
      return TOKEN_OR_EQ;
    default:
      return 0;
    }
}

/* Takes the next byte when it is C.  */
bool
accept (input_buffer *buffer, unsigned char c)
{
  if (*buffer->cursor != c)
    return false;
  buffer->cursor++;
  return true;
}

bool
lex_simple_operator (input_buffer *buffer, preprocessing_token *result,
                     unsigned char c)
{
  unsigned index = simple_operator_rows.row[c];
  if (!index)
    return false;
  const operator_pair &row = simple_operators[index - 1];
  // The doubled form is tried before the '=' form, so "+=" is one token while "++=" lexes as "++"
  // then "=".
  if (row.second && accept (buffer, row.second))
    result->kind = row.double_kind;
  else if (assignment_form (row.single_kind) && accept (buffer, '='))
    result->kind = assignment_form (row.single_kind);
  else
    result->kind = row.single_kind;
  return true;
}

void
lex_less (preprocessor_state *state, preprocessing_token *result)
{
  input_buffer *buffer = state->current_buffer;
  const preprocessor_settings &s = state->settings;
  // In angled-header mode the literal reader is tried first; when it yields TOKEN_LESS no header
  // name was read and the operator cases below decide.
  if (state->angled_header_mode)
    {
      lex_literal_token (state, result, buffer->cursor - 1);
      if (result->kind != TOKEN_LESS)
        return;
    }
  result->kind = TOKEN_LESS;
  if (accept (buffer, '='))
    {
      result->kind = TOKEN_LESS_EQ;
      // "<=>" is one token only in C++ after C++17.
      if (s.is_cxx && s.language > lang_cxx17 && accept (buffer, '>'))
        result->kind = TOKEN_SPACESHIP;
    }
  else if (accept (buffer, '<'))
    result->kind = accept (buffer, '=') ? TOKEN_LSHIFT_EQ : TOKEN_LSHIFT;
  else if (s.accept_digraphs)
    {
      const unsigned char *p = buffer->cursor;
      // In C++ outside the C++98 modes, "<::" not followed by ':' or '>' is '<' followed by "::"
      // rather than the digraph "<:" then ':', so "A<::B>" keeps its '<'; the return leaves the
      // cursor just after it.
      if (p[0] == ':' && s.is_cxx && s.language != lang_cxx98_ext
          && s.language != lang_cxx98 && p[1] == ':' && p[2] != ':'
          && p[2] != '>')
        return;
      // "<%" is '{' and "<:" is '['.
      if (p[0] == '%' || p[0] == ':')
        {
          buffer->cursor++;
          result->flags |= TF_DIGRAPH_SPELLING;
          result->kind = p[0] == '%' ? TOKEN_OPEN_BRACE : TOKEN_OPEN_SQUARE;
        }
    }
}

void
lex_percent (preprocessor_state *state, preprocessing_token *result)
{
  input_buffer *buffer = state->current_buffer;
  result->kind = TOKEN_MOD;
  if (accept (buffer, '='))
    result->kind = TOKEN_MOD_EQ;
  else if (state->settings.accept_digraphs)
    {
      // "%:" is '#' and "%:%:" is '##', with token_number cleared as the dispatch does for '#' and
      // '##'; "%>" is '}'.
      if (accept (buffer, ':'))
        {
          result->flags |= TF_DIGRAPH_SPELLING;
          result->kind = TOKEN_HASH;
          if (buffer->cursor[0] == '%' && buffer->cursor[1] == ':')
            {
              buffer->cursor += 2;
              result->kind = TOKEN_PASTE;
              result->value.token_number = 0;
            }
        }
      else if (accept (buffer, '>'))
        {
          result->flags |= TF_DIGRAPH_SPELLING;
          result->kind = TOKEN_CLOSE_BRACE;
        }
    }
}

void
lex_colon (preprocessor_state *state, preprocessing_token *result)
{
  input_buffer *buffer = state->current_buffer;
  result->kind = TOKEN_COLON;
  // A '::' becomes TOKEN_SCOPE when scope_token is on; otherwise the second ':' is left for the
  // next token and this one is flagged TF_DOUBLE_COLON. ":>" is the digraph of ']'.
  if (*buffer->cursor == ':')
    {
      if (state->settings.scope_token)
        {
          buffer->cursor++;
          result->kind = TOKEN_SCOPE;
        }
      else
        result->flags |= TF_DOUBLE_COLON;
    }
  else if (state->settings.accept_digraphs && accept (buffer, '>'))
    {
      result->flags |= TF_DIGRAPH_SPELLING;
      result->kind = TOKEN_CLOSE_SQUARE;
    }
}

void
lex_minus (preprocessor_state *state, preprocessing_token *result)
{
  input_buffer *buffer = state->current_buffer;
  // "->*" is one token only in C++; elsewhere the '*' is left, giving "->" then "*".
  if (accept (buffer, '>'))
    result->kind = state->settings.is_cxx && accept (buffer, '*')
                     ? TOKEN_DEREF_STAR
                     : TOKEN_DEREF;
  else if (accept (buffer, '-'))
    result->kind = TOKEN_MINUS_MINUS;
  else if (accept (buffer, '='))
    result->kind = TOKEN_MINUS_EQ;
  else
    result->kind = TOKEN_MINUS;
}

void
lex_greater (input_buffer *buffer, preprocessing_token *result)
{
  if (accept (buffer, '='))
    result->kind = TOKEN_GREATER_EQ;
  else if (accept (buffer, '>'))
    result->kind = accept (buffer, '=') ? TOKEN_RSHIFT_EQ : TOKEN_RSHIFT;
  else
    result->kind = TOKEN_GREATER;
}

/* "..." , ".*" or "." (a following digit starts a number instead).  */
void
lex_dot (preprocessor_state *state, preprocessing_token *result)
{
  input_buffer *buffer = state->current_buffer;
  const unsigned char *p = buffer->cursor;
  // Two dots alone make no token: ".." lexes as two TOKEN_DOTs, since only a third dot makes an
  // ellipsis.
  if (p[0] == '.' && p[1] == '.')
    {
      buffer->cursor += 2;
      result->kind = TOKEN_ELLIPSIS;
    }
  else if (state->settings.is_cxx && accept (buffer, '*'))
    result->kind = TOKEN_DOT_STAR;
  else
    result->kind = TOKEN_DOT;
}

/* What happens at a newline; false when the token is done (end of a
   deferred pragma line).  */
bool
pass_newline (preprocessor_state *state, preprocessing_token *result)
{
  input_buffer *buffer = state->current_buffer;
  // The line is advanced unless the newline ends the buffer's text; with directive_mode above 1
  // outside traditional mode it is advanced even then.
  if (buffer->cursor < buffer->limit
      || (state->directive_mode > 1 && !state->settings.traditional_mode))
    advance_source_line (state, 0);
  // need_line makes lex_one_token fetch a fresh line before the next token.
  buffer->need_line = true;
  if (state->in_pragma_deferral)
    {
      result->flags &= (uint16_t) ~TF_SPACE_BEFORE;
      end_pragma_line (state, result);
      return false;
    }
  return true;
}

/* START widened to a range that ends at the cursor.  Every token pays
   it, so the lexer's own loop has it inline.  */
inline location_id
widen_here (preprocessor_state *state, location_id start)
{
  const input_buffer *buffer = state->current_buffer;
  // Both ends are 1-based columns: a three-byte token at line_base + 4 starts at column 5, its
  // first byte having been taken when it was placed, and with the cursor at line_base + 7 finishes
  // at column 7, its last byte.
  location_id finish = line_map_set_column_location (
    state->location_maps, (uint32_t) (buffer->cursor - buffer->line_base));
  // A range that fits is packed into the location itself; otherwise a combined location holds
  // start and finish.
  if (location_id packed
      = line_map_set_pack_plain_range (state->location_maps, start, finish))
    return packed;
  return line_map_set_combine (state->location_maps, start, { start, finish },
                               nullptr, 0);
}

// STEP_DONE means RESULT holds a token, STEP_SKIP that blanks or a comment were passed and the
// next byte is read for the same slot, STEP_FRESH_LINE that a newline was passed and a line must
// be fetched.
enum lex_step
{
  STEP_DONE,
  STEP_SKIP,
  STEP_FRESH_LINE
};

/* A name's bytes, hashed as they are read, and its nodes; inline in the
   dispatch, which meets a name at every other token.  */
[[gnu::always_inline]] inline identifier_nodes
read_identifier_here (preprocessor_state *state, const unsigned char *base,
                      bool starts_extended, normalization_tracker *tracker)
{
  input_buffer *buffer = state->current_buffer;
  if (!starts_extended)
    {
      // The fast path hashes each byte as the name is read, so interning needs no second pass over
      // it.
      uint32_t hash = ident_hash_step (0, *base);
      const unsigned char *cur = base + 1;
      while (is_identifier_byte (*cur))
        hash = ident_hash_step (hash, *cur++);
      // Only the last ASCII byte matters to the tracker, since each note_ascii replaces the one
      // before.
      note_ascii (tracker, cur[-1]);
      buffer->cursor = const_cast<unsigned char *> (cur);
      /* Only '$', a backslash or a byte above 0x7F can carry a name on;
         anything else ends it without the call.  */
      if ((*cur != '$' && *cur != '\\' && *cur < 0x80)
          || !continues_identifier (state, false, tracker))
        {
          size_t length = (size_t) (cur - base);
          ident_node *node
            = ident_table_intern_hashed (state->identifiers, base, length,
                                         ident_hash_finish (hash, length));
          return { node, node };
        }
    }
  // The slow path takes ASCII runs and whatever continues_identifier accepts, in turn, until
  // neither applies.
  do
    {
      while (is_identifier_byte (*buffer->cursor))
        note_ascii (tracker, *buffer->cursor++);
    }
  while (continues_identifier (state, false, tracker));
  // Bidi controls opened inside the name are checked for closing at its end.
  if (bidi_warnings_on (state))
    check_bidi_unclosed (state, buffer->cursor);
  size_t length = (size_t) (buffer->cursor - base);
  return { identifier_ucns_to_utf8 (state, base, length),
           lookup_identifier (state, base, length) };
}

/* Reads the token that starts with C, the byte just consumed.  */
lex_step
dispatch (preprocessor_state *state, preprocessing_token *result,
          unsigned char c, bool *fallthrough)
{
  input_buffer *buffer = state->current_buffer;
  // BASE is the token's first byte, C, which the caller has already taken.
  const unsigned char *base = buffer->cursor - 1;
  normalization_tracker tracker = {};

  // Blanks other than space and tab, which lex_one_token passes itself, come here.
  if (is_nvspace (c))
    {
      result->flags |= TF_SPACE_BEFORE;
      skip_white_space (state, c);
      return STEP_SKIP;
    }
  // Numbers are tried before operators so ".5" is a number rather than '.' then 5.
  if (char_class_p (c, CC_DIGIT)
      || (c == '.' && char_class_p (*buffer->cursor, CC_DIGIT)))
    {
      note_ascii (&tracker, c);
      read_number (state, result, base, &tracker);
      if (normalization_needs_warning (state, &tracker))
        warn_not_normalized (state, result, &tracker, false);
      return STEP_DONE;
    }
  // Prefixes are tried before names, so L"x" is one literal while a bare L, or Lx, is read as a
  // name.
  if ((c == 'L' || c == 'u' || c == 'U' || c == 'R')
      && starts_prefixed_literal (state, c))
    {
      lex_literal_token (state, result, base);
      return STEP_DONE;
    }
  // A first byte that fails CC_IDSTART may still start a name through the default case below.
  if (char_class_p (c, CC_IDSTART))
    {
      identifier_nodes nodes
        = read_identifier_here (state, base, false, &tracker);
      finish_identifier (state, result, nodes, &tracker, *fallthrough);
      return STEP_DONE;
    }
  if (lex_simple_operator (buffer, result, c))
    return STEP_DONE;

  switch (c)
    {
    case '\n':
      return pass_newline (state, result) ? STEP_FRESH_LINE : STEP_DONE;
    case '"':
    case '\'':
      lex_literal_token (state, result, base);
      return STEP_DONE;
    case '/':
      {
        bool returned = false;
        // When lex_comment took a comment, RETURNED tells whether it filled RESULT; otherwise the
        // comment is passed like a blank. A '/' that starts no comment is division.
        if (lex_comment (state, result, base, fallthrough, &returned))
          return returned ? STEP_DONE : STEP_SKIP;
        result->kind = accept (buffer, '=') ? TOKEN_DIV_EQ : TOKEN_DIV;
        return STEP_DONE;
      }
    case '<':
      lex_less (state, result);
      return STEP_DONE;
    case '%':
      lex_percent (state, result);
      return STEP_DONE;
    case ':':
      lex_colon (state, result);
      return STEP_DONE;
    case '#':
      // "##" is the paste token; token_number starts at 0 for both forms.
      result->kind = accept (buffer, '#') ? TOKEN_PASTE : TOKEN_HASH;
      result->value.token_number = 0;
      return STEP_DONE;
    case '-':
      lex_minus (state, result);
      return STEP_DONE;
    case '>':
      lex_greater (buffer, result);
      return STEP_DONE;
    case '.':
      lex_dot (state, result);
      return STEP_DONE;
    default:
      break;
    }

  // Any other byte may still start a name through '$', an escape or a UTF-8 character;
  // continues_identifier reads from the cursor, so it is put back on C, and lex_other takes the
  // byte alone when that fails.
  buffer->cursor = const_cast<unsigned char *> (base);
  if (continues_identifier (state, true, &tracker))
    {
      identifier_nodes nodes = read_identifier (state, base, true, &tracker);
      finish_identifier (state, result, nodes, &tracker, *fallthrough);
      return STEP_DONE;
    }
  lex_other (state, result, base);
  return STEP_DONE;
}

} // namespace

bool
buffer_in_system_header (preprocessor_state *state)
{
  // The system level of the last file map decides; with no file map the answer is false.
  const file_line_map *map = last_file_map (state->location_maps);
  return map && map->system_level;
}

bool
bidi_warnings_on (const preprocessor_state *state)
{
  // Only the low two bits of bidi_warning_mode turn the checks on.
  return (state->settings.bidi_warning_mode & 3) != 0;
}

bool
bad_utf8_warnings_on (const preprocessor_state *state)
{
  return state->settings.warn_bad_utf8 != 0;
}

location_id
widen_to_cursor (preprocessor_state *state, location_id start)
{
  // The out-of-line form of widen_here for callers outside this file.
  return widen_here (state, start);
}

void
lex_global_init (void)
{
}

void
force_token_location (preprocessor_state *state, location_id location)
{
  // While set, every token lexed takes this location instead of its column; clearing it to 0
  // restores columns.
  state->forced_token_location = location;
}

void
clear_forced_token_location (preprocessor_state *state)
{
  state->forced_token_location = 0;
}

namespace {

/* The lexer proper, inline in both of its entry points below; PAST_SKIPPED
   in the one that serves skipped groups, whose plain lines are passed
   without lexing.  */
[[gnu::always_inline]] inline preprocessing_token *
lex_one_token (preprocessor_state *state, bool past_skipped)
{
  // The slot is taken once and retaken only when a fresh line rewinds the token run.
  preprocessing_token *result = take_token_slot (state);
  result->flags = 0;
  bool fallthrough = false;
  bool passed_newline = false;
  line_map_set *maps = state->location_maps;

  for (;;)
    {
      input_buffer *buffer = state->current_buffer;
      // No current buffer means all input is done, so each further call yields EOF.
      if (!buffer)
        {
          result->kind = TOKEN_EOF;
          result->location = maps->highest_line;
          return result;
        }
      if (buffer->need_line)
        {
          if (state->in_pragma_deferral)
            {
              end_pragma_line (state, result);
              result->location = maps->highest_line;
              return result;
            }
          // In skipped groups pass_skipped_lines first passes plain lines, so fetch_fresh_line
          // gets the first line the lexer must see.
          if (past_skipped)
            pass_skipped_lines (state);
          if (!fetch_fresh_line (state))
            {
              // At the end of text the buffer is left only outside directives, macro arguments and
              // overlaid text, so those see EOF while the buffer stays; once a newline has been
              // passed, RESULT keeps the location it had then.
              result->kind = TOKEN_EOF;
              /* An overlaid text ends, not its buffer.  */
              if (!state->directive_mode && !state->reading_macro_args
                  && !state->overlaid_buffer)
                {
                  result->location = maps->highest_line;
                  result->flags = TF_LINE_START;
                  leave_buffer (state);
                }
              else if (!passed_newline)
                result->location = maps->highest_line;
              return result;
            }
          // A fallthrough mark never carries into another buffer.
          if (buffer != state->current_buffer)
            fallthrough = false;
          // When rewind_token_run moves the run back, the slot is retaken from there, so the
          // line's first token lands in the rewound slot.
          if (rewind_token_run (state))
            result = take_token_slot (state);
          result->flags = TF_LINE_START;
          // Inside macro arguments a line start also counts as a space before the token.
          if (state->reading_macro_args)
            result->flags |= TF_SPACE_BEFORE;
          buffer = state->current_buffer;
        }

      lex_step step;
      do
        {
          // The token has the line's location while due notes are processed; once its byte is
          // taken, the cursor's offset is that byte's 1-based column, unless forced_token_location
          // overrides it.
          result->location = maps->highest_line;
          process_due_notes (state);
          unsigned char c = *buffer->cursor++;
          result->location
            = state->forced_token_location
                ? state->forced_token_location
                : line_map_set_column_location (
                  maps, (uint32_t) (buffer->cursor - buffer->line_base));
          /* Blanks between tokens are what the loop meets most: a run of
             spaces and tabs is passed here, and only the rarer blanks
             after it go through the dispatch's fuller skip.  */
          if (c == ' ' || c == '\t')
            {
              result->flags |= TF_SPACE_BEFORE;
              while (*buffer->cursor == ' ' || *buffer->cursor == '\t')
                buffer->cursor++;
              // A vertical tab, form feed or NUL after the run goes to skip_white_space with its
              // byte already taken, as that function expects.
              if (is_nvspace (*buffer->cursor))
                skip_white_space (state, *buffer->cursor++);
              step = STEP_SKIP;
              continue;
            }
          step = dispatch (state, result, c, &fallthrough);
        }
      while (step == STEP_SKIP);
      // A finished token ends both loops; STEP_FRESH_LINE goes round for a fresh line and records
      // that a newline was passed.
      if (step == STEP_DONE)
        break;
      passed_newline = true;
    }

  if (result->kind != TOKEN_EOF && result->kind != TOKEN_PRAGMA_EOL
      && result->location > 1)
    {
      process_due_notes (state);
      result->location = widen_here (state, result->location);
    }
  return result;
}

} // namespace

preprocessing_token *
lex_token_from_buffer (preprocessor_state *state)
{
  return lex_one_token (state, false);
}

preprocessing_token *
lex_token_past_skipped (preprocessor_state *state)
{
  /* Most of a skipped group is tokens that start no line: the fetcher
     would only clear the guard candidate for each and ask again.  Doing
     that here saves a call and a return per token; anything else goes
     back to the fetcher as it is.  */
  for (;;)
    {
      // The scratch cursor is marked before each token so that a dropped token's text can be given
      // back.
      memory_block *scratch = state->scratch_pool_b;
      unsigned char *scratch_mark = scratch->cursor;
      preprocessing_token *result = lex_one_token (state, true);
      if ((result->flags & TF_LINE_START) || result->kind == TOKEN_EOF
          || !state->skipping_block || state->directive_mode
          || state->in_pragma_deferral || state->lookahead_count)
        return result;
      state->guard_candidate_open = false;
      /* The token is dropped here, so the copy of its text (a literal's
         or a number's) is too: the next one reuses its room rather than
         touching fresh memory for every literal of a skipped group.
         Until then the room is kept memory, so that a stale pointer to
         the dropped text is reported under AddressSanitizer (see the
         memory map in utility/utility.h).  */
      if (state->scratch_pool_b == scratch)
        {
          // Only when the copy stayed in the marked block is its room given back; if the pool
          // moved to another block the mark belongs to the old one and nothing is rewound.
          memory_kept (scratch_mark,
                       (size_t) (scratch->cursor - scratch_mark));
          scratch->cursor = scratch_mark;
        }
    }
}

bool
continues_identifier (preprocessor_state *state, bool first,
                      normalization_tracker *tracker)
{
  input_buffer *buffer = state->current_buffer;
  const unsigned char *p = buffer->cursor;
  preprocessor_settings &s = state->settings;
  // A '$' is taken when dollars are allowed; the first one outside a skipped group draws a
  // pedwarn, and clearing warn_dollar_use in the settings keeps it to one.
  if (*p == '$')
    {
      if (!s.dollar_in_identifiers)
        return false;
      buffer->cursor++;
      if (s.warn_dollar_use && !state->skipping_block)
        {
          s.warn_dollar_use = false;
          issue_pedwarn (state, WC_NONE, "'$' in identifier or number");
        }
      return true;
    }
  // Without ucn_identifiers neither UTF-8 characters nor escapes continue a name.
  if (!s.ucn_identifiers)
    return false;
  int position = first ? ESCAPE_IDENTIFIER_START : ESCAPE_IDENTIFIER_REST;
  uint32_t code_point;
  // A UTF-8 lead byte is decoded as an identifier character, with E2 first classified for bidi
  // controls; the cursor moves only when decoding succeeds.
  if (*p >= 0xC0)
    {
      if (*p == 0xE2 && bidi_warnings_on (state))
        {
          bidi_classified bidi = classify_bidi_utf8 (state, p);
          if (bidi.kind != BIDI_NONE)
            check_bidi_char (state, bidi.kind, false, bidi.location);
        }
      const unsigned char *cur = p;
      if (!decode_identifier_char (state, &cur, buffer->limit, position,
                                   tracker, &code_point))
        return false;
      buffer->cursor = const_cast<unsigned char *> (cur);
      return true;
    }
  if (*p == '\\' && (p[1] == 'u' || p[1] == 'U' || p[1] == 'N'))
    {
      if (bidi_warnings_on (state))
        check_bidi_escape (state, p + 1);
      const unsigned char *cur = p + 2;
      if (!_cpp_valid_ucn (state, &cur, buffer->limit, position, tracker,
                           &code_point, nullptr, nullptr))
        return false;
      buffer->cursor = const_cast<unsigned char *> (cur);
      return true;
    }
  return false;
}

identifier_nodes
read_identifier (preprocessor_state *state, const unsigned char *base,
                 bool starts_extended, normalization_tracker *tracker)
{
  // The out-of-line entry to read_identifier_here for callers outside the dispatch.
  return read_identifier_here (state, base, starts_extended, tracker);
}

ident_node *
intern_identifier_spelling (preprocessor_state *state,
                            const unsigned char *text)
{
  // TEXT must start with a name byte; the hash is built as in the fast path of
  // read_identifier_here, stopping at the first byte is_identifier_byte refuses, so the same ASCII
  // spelling gets the same hash.
  uint32_t hash = ident_hash_step (0, *text);
  const unsigned char *cur = text + 1;
  while (is_identifier_byte (*cur))
    hash = ident_hash_step (hash, *cur++);
  size_t length = (size_t) (cur - text);
  ident_node *node
    = ident_table_find_hashed (state->identifiers, text, length,
                               ident_hash_finish (hash, length), true);
  check_identifier_use (state, node);
  return node;
}

void
check_identifier_use (preprocessor_state *state, ident_node *node)
{
  // Only nodes flagged IDF_CHECK_ON_USE are checked, and nothing is reported in a skipped group.
  if (!(node->flags & IDF_CHECK_ON_USE) || state->skipping_block)
    return;
  const preprocessor_settings &s = state->settings;
  if ((node->flags & IDF_POISON) && !state->poison_allowed)
    {
      issue_diagnostic (state, DL_ERROR, "attempt to use poisoned \"%s\"",
                        node_name (node));
      // The poisoning place is looked up by the node's text in poison_locations, whose entries are
      // read as poison_location_entry; no table, no entry or a 0 location gives no note.
      ident_node *entry
        = state->poison_locations
            ? ident_table_find (state->poison_locations, node->text,
                                node->length, false)
            : nullptr;
      location_id where
        = entry ? reinterpret_cast<poison_location_entry *> (entry)->location
                : 0;
      if (where)
        issue_diagnostic_at_location (state, DL_NOTE, where, "poisoned here");
    }
  // __VA_ARGS__ draws a pedwarn wherever va_args_allowed is clear.
  if (node == state->node_va_args && !state->va_args_allowed)
    issue_pedwarn (state, WC_NONE,
                   s.is_cxx ? "__VA_ARGS__ can only appear in the expansion "
                              "of a C++11 variadic macro"
                            : "__VA_ARGS__ can only appear in the expansion "
                              "of a C99 variadic macro");
  if (node == state->node_va_opt && s.pedantic && !s.va_opt_support)
    {
      // Pedantically, without __VA_OPT__ support, it is reported as unavailable outside system
      // headers, and inside them only where va_args_allowed is clear.
      if (!buffer_in_system_header (state))
        issue_pedwarn (state, WC_NONE,
                       s.is_cxx ? "__VA_OPT__ is not available until C++20"
                                : "__VA_OPT__ is not available until C23");
      else if (!state->va_args_allowed)
        issue_pedwarn (state, WC_NONE,
                       "__VA_OPT__ can only appear in the expansion of a "
                       "C++20 variadic macro");
    }
  if (node->flags & IDF_WARN_OPERATOR_NAME)
    issue_warning (state, 15,
                   "identifier \"%s\" is a special operator name in C++",
                   node_name (node));
}

void
warn_not_normalized (preprocessor_state *state,
                     const preprocessing_token *token,
                     const normalization_tracker *tracker, bool identifier)
{
  location_id location = token->location;
  const input_buffer *buffer = state->current_buffer;
  // The location is widened to the cursor only for a real token, and not while notes are due in
  // the buffer's own text.
  if (location > 1 && token->kind != TOKEN_EOF
      && (!notes_due (buffer) || state->overlaid_buffer))
    location = widen_to_cursor (state, location);
  ranged_location where;
  ranged_location_init (&where, state->location_maps, location, nullptr);
  where.escape_source = true;
  // The spelling is written into a heap buffer of its length plus one, freed after the report.
  unsigned char *text = static_cast<unsigned char *> (
    malloc_or_exit (token_spelling_length (token) + 1));
  int length = (int) (token_spell_into (state, token, text, false) - text);
  // Level 1 means the spelling fails NFKC; otherwise it fails NFC, a pedwarn for names when
  // xid_identifier_chars is set and a warning elsewhere.
  if (tracker->level == 1)
    issue_warning_at (state, WC_NORMALIZE, &where,
                      "`%.*s' is not in NFKC", length, text);
  else if (identifier && state->settings.xid_identifier_chars)
    issue_pedwarn_at (state, WC_NORMALIZE, &where, "`%.*s' is not in NFC",
                      length, text);
  else
    issue_warning_at (state, WC_NORMALIZE, &where, "`%.*s' is not in NFC",
                      length, text);
  free (text);
  ranged_location_release (&where);
}

const unsigned char *
report_invalid_utf8 (preprocessor_state *state)
{
  const input_buffer *buffer = state->current_buffer;
  const unsigned char *cur = buffer->cursor;
  // The report covers the byte at the cursor and, for a lead of 0xC0 or more, up to three
  // continuation bytes after it: E2 82 41 gives a count of 2, the message <e2><82> and a return of
  // cursor + 2.
  int count = 1;
  if (cur[0] >= 0xC0)
    while (count < 4 && cur[count] >= 0x80 && cur[count] < 0xC0)
      count++;
  static const char *const formats[] = {
    "invalid UTF-8 character <%x>",
    "invalid UTF-8 character <%x><%x>",
    "invalid UTF-8 character <%x><%x><%x>",
    "invalid UTF-8 character <%x><%x><%x><%x>",
  };
  // It is a pedwarn only when pedantic and warn_bad_utf8 is 2; otherwise a warning under
  // WC_INVALID_UTF8.
  bool pedantic
    = state->settings.pedantic && state->settings.warn_bad_utf8 == 2;
  int level = pedantic ? DL_PEDWARN : DL_WARNING;
  int cause = pedantic ? WC_NONE : WC_INVALID_UTF8;
  /* The column of the offending byte itself, not of the byte before it.  */
  unsigned column = (unsigned) (cur - buffer->line_base + 1);
  const char *format = formats[count - 1];
  // count selects both the format and how many bytes are passed to it.
  switch (count)
    {
    case 1:
      report_at_note (state, level, cause, column, format, cur[0]);
      break;
    case 2:
      report_at_note (state, level, cause, column, format, cur[0], cur[1]);
      break;
    case 3:
      report_at_note (state, level, cause, column, format, cur[0], cur[1],
                        cur[2]);
      break;
    default:
      report_at_note (state, level, cause, column, format, cur[0], cur[1],
                        cur[2], cur[3]);
      break;
    }
  return cur + count;
}

const unsigned char *
handle_extended_byte (preprocessor_state *state, const unsigned char *p)
{
  // Returns where a scan resumes after the byte at P: E2 is first checked for bidi controls, and
  // without bad-UTF-8 warnings the scan moves on one byte.
  input_buffer *buffer = state->current_buffer;
  if (*p == 0xE2 && bidi_warnings_on (state))
    {
      bidi_classified bidi = classify_bidi_utf8 (state, p);
      if (bidi.kind != BIDI_NONE)
        check_bidi_char (state, bidi.kind, false, bidi.location);
    }
  if (!bad_utf8_warnings_on (state))
    return p + 1;
  // A character that decodes to at most 0x10FFFF is passed whole without a report.
  if (*p >= 0xC0)
    {
      const unsigned char *q = p;
      uint32_t code_point;
      if (utf8_read_code_point (&q, (size_t) (buffer->limit - p), &code_point)
          && code_point <= 0x10FFFF)
        return q;
    }
  // Otherwise the cursor is moved to P only for the report, which reads from it, then restored;
  // the scan resumes past the bytes reported.
  unsigned char *saved = buffer->cursor;
  buffer->cursor = const_cast<unsigned char *> (p);
  const unsigned char *next = report_invalid_utf8 (state);
  buffer->cursor = saved;
  return next;
}
