/* String, character and header-name literals, and raw strings.  The end
   of a literal is found without interpreting its escapes; a raw string
   undoes the line cleaning it crosses, so its text is what the source held.
   User-defined literal suffixes are read here too.  */
#include "libvesk/buffer.h"
#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "libvesk/lex-rules.h"
#include "locations/line-map.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"

#include <cstring>

namespace {

enum
{
  RAW_DELIMITER_MAX = 16,
  USERDEF_CHAR_SHIFT = TOKEN_CHAR_USERDEF - TOKEN_CHAR,
  USERDEF_STRING_SHIFT = TOKEN_STRING_USERDEF - TOKEN_STRING
};

/* The kind of a literal from its prefix (the bytes before the quote) and
   its quote.  */
uint8_t
literal_kind (const unsigned char *base, unsigned char quote)
{
  // The prefix is read from its first byte, plus the second for u8. A raw prefix does not change
  // the kind: for LR"x()x" base[0] is 'L', so the kind is wide. With no prefix, base points at the
  // quote itself and falls to the default.
  bool string = quote == '"';
  switch (base[0])
    {
    case 'L':
      return string ? TOKEN_WSTRING : TOKEN_WCHAR;
    case 'U':
      return string ? TOKEN_STRING32 : TOKEN_CHAR32;
    case 'u':
      if (base[1] == '8')
        return string ? TOKEN_UTF8STRING : TOKEN_UTF8CHAR;
      return string ? TOKEN_STRING16 : TOKEN_CHAR16;
    default:
      return string ? TOKEN_STRING : TOKEN_CHAR;
    }
}

uint8_t
userdef_kind (uint8_t kind)
{
  // The shifts assume that each user-defined kind lies the same distance from its plain kind
  // across a whole range. Header names and TOKEN_OTHER lie outside both ranges and come back
  // unchanged.
  if (kind >= TOKEN_CHAR && kind <= TOKEN_UTF8CHAR)
    return (uint8_t) (kind + USERDEF_CHAR_SHIFT);
  if (kind >= TOKEN_STRING && kind <= TOKEN_UTF8STRING)
    return (uint8_t) (kind + USERDEF_STRING_SHIFT);
  return kind;
}

/* The suffix after a literal that ends at the cursor; KIND becomes the
   user-defined kind when a suffix is accepted.  A suffix that is not
   normalized leaves its tracker in UNNORMALIZED: the warning spells the
   whole token, so it waits until the token has its kind and text.  */
uint8_t
lex_suffix (preprocessor_state *state, const preprocessing_token *token,
            uint8_t kind, normalization_tracker *unnormalized)
{
  // END keeps the cursor from before the suffix, so a rejected suffix can be un-read and lexed
  // later as a token of its own.
  input_buffer *buffer = state->current_buffer;
  const preprocessor_settings &s = state->settings;
  unsigned char *end = buffer->cursor;
  normalization_tracker tracker = {};
  if (s.user_defined_literals)
    {
      ident_node *suffix = read_literal_suffix (state, &tracker);
      if (!suffix)
        return kind;
      // A suffix that starts with one underscore is accepted even when it names a macro. Any other
      // suffix is taken only when it is not a macro. Otherwise the cursor goes back and the macro
      // expands as a separate token.
      bool single_underscore = end[0] == '_' && end[1] != '_';
      if (single_underscore || !node_is_macro_p (suffix))
        {
          // The tracker is copied out only when not skipping and when it is worse than the
          // configured check level. The warning itself waits for set_literal.
          if (!state->skipping_block
              && tracker.level > s.normalization_check)
            *unnormalized = tracker;
          return userdef_kind (kind);
        }
      buffer->cursor = end;
      if (s.warn_literal_suffix_spacing && !state->skipping_block)
        issue_warning_with_line (state, WC_LITERAL_SUFFIX, token->location, 0,
                                 "invalid suffix on literal; C++11 requires "
                                 "a space between literal and string macro");
      return kind;
    }
  // Without user-defined literals, the suffix is read only to look at it. The cursor is always
  // restored, so the literal keeps its plain kind.
  if ((s.compat_cxx11_warnings & 1) && !state->skipping_block)
    {
      ident_node *suffix = read_literal_suffix (state, &tracker);
      buffer->cursor = end;
      if (suffix && node_is_macro_p (suffix))
        issue_warning_with_line (state, WC_CXX11_COMPAT, token->location, 0,
                                 "C++11 requires a space between string "
                                 "literal and macro");
    }
  return kind;
}

void
set_literal (preprocessor_state *state, preprocessing_token *token,
             const unsigned char *base, size_t length, uint8_t kind)
{
  token->kind = kind;
  // The copied text runs from the prefix through the closing quote and any accepted suffix,
  // because the caller measures LENGTH up to the cursor.
  token->value.literal.text = scratch_copy (state, base, length);
  token->value.literal.length = (uint32_t) length;
}

void
warn_suffix_not_normalized (preprocessor_state *state,
                            const preprocessing_token *token,
                            const normalization_tracker *unnormalized)
{
  // The level is nonzero only when lex_suffix recorded an unnormalized suffix.
  if (unnormalized->level)
    warn_not_normalized (state, token, unnormalized, true);
}

void
warn_nul_in_literal (preprocessor_state *state, bool saw_nul)
{
  if (saw_nul && !state->skipping_block)
    issue_diagnostic (state, DL_WARNING,
                      "null character(s) preserved in literal");
}

/* An escape after a backslash in an ordinary literal: only character
   names need a look, for bidirectional controls.  */
void
check_escape (preprocessor_state *state, const unsigned char *letter)
{
  // Only some escape letters are checked, as decided by escape_checked_for_bidi_p and the current
  // bidi warning setting.
  if (escape_checked_for_bidi_p (*letter, bidi_warnings_on (state)))
    check_bidi_escape (state, letter);
}

void
lex_ordinary_literal (preprocessor_state *state, preprocessing_token *token,
                      const unsigned char *base, const unsigned char *quote)
{
  input_buffer *buffer = state->current_buffer;
  // An opening '<' means a header name that closes with '>'. Every other literal closes with its
  // own quote.
  unsigned char terminator = *quote == '<' ? '>' : *quote;
  uint8_t kind
    = terminator == '>' ? TOKEN_HEADER_NAME : literal_kind (base, terminator);
  bool extended = extended_bytes_looked_at_p (state);
  bool saw_nul = false;
  const unsigned char *cur = quote + 1;
  for (;;)
    {
      unsigned char c = *cur++;
      // In header names a backslash is an ordinary byte. A backslash right before the line end
      // does not escape it, so the newline still ends the literal.
      if (c == '\\' && !state->angled_header_mode && *cur != '\n')
        {
          check_escape (state, cur);
          // The escaped byte is stepped over, so an escaped quote does not end the literal.
          cur++;
        }
      else if (c == terminator)
        {
          if (bidi_context_open_p (state))
            check_bidi_unclosed (state, cur - 1);
          break;
        }
      else if (c == '\n')
        {
          // CUR goes back onto the newline, so the cursor is left at the line end and the newline
          // is still seen later.
          cur--;
          if (terminator == '>')
            {
              // An unterminated header name becomes a bare '<'. The buffer cursor is not moved, so
              // the bytes after it are lexed again as ordinary tokens.
              token->kind = TOKEN_LESS;
              return;
            }
          // An unterminated literal becomes one TOKEN_OTHER that spans up to the line end.
          kind = TOKEN_OTHER;
          break;
        }
      else if (c == '\0')
        saw_nul = true;
      else if (c >= 0x80 && extended)
        cur = handle_extended_byte (state, cur - 1);
    }
  warn_nul_in_literal (state, saw_nul);
  // Assembler input may hold lone quotes, so no pedwarn is given for it.
  if (kind == TOKEN_OTHER && state->settings.language != lang_asm)
    issue_pedwarn (state, WC_NONE, "missing terminating %c character",
                   (int) terminator);
  buffer->cursor = const_cast<unsigned char *> (cur);
  normalization_tracker unnormalized = {};
  // A suffix is looked for only after a properly terminated literal.
  if (kind != TOKEN_OTHER)
    kind = lex_suffix (state, token, kind, &unnormalized);
  set_literal (state, token, base, (size_t) (buffer->cursor - base), kind);
  warn_suffix_not_normalized (state, token, &unnormalized);
}

/* The text of the lines a raw string has crossed, in lexer memory
   blocks.  */
struct raw_string_accumulator
{
  memory_block *first;
  memory_block *last;
  size_t total;
};

void
accumulate (preprocessor_state *state, raw_string_accumulator *accumulator,
            const unsigned char *text, size_t length)
{
  // The first block is sized from the first request.
  if (!accumulator->first)
    accumulator->first = accumulator->last = pool_block_get (state, length);
  memory_block *block = accumulator->last;
  size_t room = block_room (block);
  // When the last block is too small, it is filled and a block is appended for the rest. For
  // example, with 3 bytes of room and 10 to write, 3 bytes go in the old block and 7 in the new
  // one.
  if (room < length)
    {
      memcpy (block->cursor, text, room);
      block->cursor += room;
      text += room;
      length -= room;
      accumulator->total += room;
      block = accumulator->last = pool_block_append (state, block, length);
    }
  memcpy (block->cursor, text, length);
  block->cursor += length;
  accumulator->total += length;
}

void
finish_accumulator (preprocessor_state *state,
                    raw_string_accumulator *accumulator,
                    preprocessing_token *token, const unsigned char *tail,
                    size_t tail_length, uint8_t kind)
{
  // The result is every accumulated block in chain order, then the tail from the current line. One
  // extra byte holds the terminating NUL.
  size_t length = accumulator->total + tail_length;
  unsigned char *text = scratch_reserve (state, length + 1);
  unsigned char *out = text;
  for (memory_block *block = accumulator->first; block; block = block->next)
    {
      size_t used = (size_t) (block->cursor - block->base);
      memcpy (out, block->base, used);
      out += used;
    }
  memcpy (out, tail, tail_length);
  text[length] = '\0';
  token->kind = kind;
  token->value.literal.text = text;
  token->value.literal.length = (uint32_t) length;
  // The blocks are released once their bytes have been copied into scratch memory. The accumulator
  // is then empty for any later use.
  pool_block_release (state, accumulator->first);
  accumulator->first = accumulator->last = nullptr;
}

bool
raw_delimiter_byte (unsigned char c)
{
  // The allowed bytes are the printable ASCII characters except those listed. Space is excluded
  // because it lies below '!'.
  return c >= '!' && c <= '~' && c != '$' && c != '(' && c != ')' && c != '@'
         && c != '\\' && c != '`';
}

/* The reader of a raw string: delimiter, then the body matched against
   the closing sequence.  Bytes put back from line notes are replayed
   through the same matcher before the source continues.  */
struct raw_reader
{
  /* The delimiter and the closing double quote.  */
  unsigned char closing[RAW_DELIMITER_MAX + 1];
  // This counts the bytes in CLOSING, including the final double quote.
  unsigned closing_length;
  bool in_delimiter;
  // This is the number of CLOSING bytes matched since a ')', or -1 when no match is in progress.
  int matched;
  unsigned char replay[8];
  unsigned replay_length;
  unsigned replay_next;
  /* The next line note to undo; the line's own note index stays, so the
     notes still start new source lines when the lexer passes them.  */
  unsigned note_index;
};

/* Undoes the line note at POS, if there is one: the splice or converted
   trigraph is put back into the accumulator and the replay buffer.
   Returns the position the source continues from.  */
const unsigned char *
undo_line_note (preprocessor_state *state, raw_string_accumulator *accumulator,
                raw_reader *reader, const unsigned char **base,
                const unsigned char *pos)
{
  input_buffer *buffer = state->current_buffer;
  unsigned &index = reader->note_index;
  // Notes before POS have been passed already. Only a note exactly at POS is undone.
  while (index < buffer->note_count && buffer->notes[index].position < pos)
    index++;
  if (index >= buffer->note_count)
    return pos;
  line_note *note = &buffer->notes[index];
  if (note->position != pos)
    return pos;
  reader->replay_length = reader->replay_next = 0;
  auto put_back = [reader] (const char *text) {
    size_t n = strlen (text);
    memcpy (reader->replay + reader->replay_length, text, n);
    reader->replay_length += (unsigned) n;
  };
  auto put_back_splice = [&] (int kind) {
    if (kind == ' ')
      put_back (" ");
    put_back ("\n");
  };
  int kind = note->kind;
  // For a backslash-newline, or a backslash with trailing space before the newline, the source
  // text up to POS is flushed first. Then the backslash, any space and the newline are put back,
  // so the raw text holds the splice as written.
  if (kind == '\\' || kind == ' ')
    {
      accumulate (state, accumulator, *base, (size_t) (pos - *base));
      *base = pos;
      put_back ("\\");
      put_back_splice (kind);
      index++;
    }
  else if (kind == '\n' || kind == 0)
    {
      note->kind = 0;
      index++;
    }
  else
    {
      note->kind = 0;
      index++;
      if (state->settings.accept_trigraphs)
        {
          accumulate (state, accumulator, *base, (size_t) (pos - *base));
          *base = pos;
          char trigraph[4] = { '?', '?', (char) kind, 0 };
          put_back (trigraph);
          line_note *next = index < buffer->note_count
                              ? &buffer->notes[index]
                              : nullptr;
          if (kind == '/' && next && next->position == pos)
            {
              if (next->kind != '\\' && next->kind != ' ')
                report_internal_assertion_failure ("libvesk/lex", __LINE__,
                                                   "lex_raw_string");
              put_back_splice (next->kind);
              index++;
            }
          else
            *base = ++pos;
        }
    }
  // The put-back bytes go into the text here and are also fed through the matcher as replay, since
  // a closing sequence could include them.
  if (reader->replay_length)
    accumulate (state, accumulator, reader->replay, reader->replay_length);
  return pos;
}

/* One byte of the delimiter; false after an error, when the literal
   continues in failure mode (ending at the next double quote).  */
void
feed_delimiter_byte (preprocessor_state *state, preprocessing_token *token,
                     raw_reader *reader, unsigned char c, unsigned column,
                     uint8_t *kind)
{
  // The delimiter ends at '(' and CLOSING gets a '"' after it. For R"ab(x)ab", CLOSING is ab" with
  // length 3. The ')' starts a match, and 'a', 'b' and '"' complete it.
  if (c == '(')
    {
      reader->in_delimiter = false;
      reader->closing[reader->closing_length++] = '"';
      return;
    }
  bool allowed = raw_delimiter_byte (c);
  // Up to RAW_DELIMITER_MAX bytes of delimiter are kept. A seventeenth allowed byte is an error.
  if (allowed && reader->closing_length < RAW_DELIMITER_MAX)
    {
      reader->closing[reader->closing_length++] = c;
      return;
    }
  location_id where = token->location;
  if (allowed)
    issue_diagnostic_with_line (state, DL_ERROR, where, column,
                                "raw string delimiter longer than 16 "
                                "characters");
  else if (c == '\n')
    issue_diagnostic_with_line (state, DL_ERROR, where, column,
                                "invalid new-line in raw string delimiter");
  else
    issue_diagnostic_with_line (state, DL_ERROR, where, column,
                                "invalid character '%c' in raw string "
                                "delimiter",
                                (int) c);
  *kind = TOKEN_OTHER;
  // Clearing CLOSING puts the reader in failure mode. feed_body_byte then ends the body at the
  // next double quote.
  reader->in_delimiter = false;
  reader->closing_length = 0;
}

/* One byte of the body; true when it completes the closing sequence.  */
bool
feed_body_byte (raw_reader *reader, unsigned char c)
{
  // When a match breaks, MATCHED drops to -1 and the byte falls through. A ')' that breaks one
  // match therefore starts a new one.
  if (reader->matched >= 0)
    {
      if (reader->closing[reader->matched] != c)
        reader->matched = -1;
      else if ((unsigned) reader->matched + 1 == reader->closing_length)
        return true;
      else
        {
          reader->matched++;
          return false;
        }
    }
  if (!reader->closing_length && c == '"')
    return true;
  if (reader->closing_length && c == ')')
    reader->matched = 0;
  return false;
}

void
lex_raw_string (preprocessor_state *state, preprocessing_token *token,
                const unsigned char *base, const unsigned char *quote)
{
  input_buffer *buffer = state->current_buffer;
  uint8_t kind = literal_kind (base, '"');
  bool extended = extended_bytes_looked_at_p (state);
  raw_string_accumulator accumulator = {};
  raw_reader reader = {};
  reader.in_delimiter = true;
  reader.matched = -1;
  reader.note_index = buffer->note_index;
  const unsigned char *pos = quote + 1;
  // START marks the first source byte not yet accumulated. It moves on at each undone note and at
  // each new line.
  const unsigned char *start = base;
  for (;;)
    {
      // Notes are looked for only once the replayed bytes are used up. This way the source
      // position stays where the note was found.
      if (reader.replay_next == reader.replay_length)
        pos = undo_line_note (state, &accumulator, &reader, &start, pos);
      bool replayed = reader.replay_next < reader.replay_length;
      unsigned char c = replayed ? reader.replay[reader.replay_next++] : *pos++;
      if (reader.in_delimiter)
        {
          unsigned column = (unsigned) (pos - buffer->line_base) + replayed;
          feed_delimiter_byte (state, token, &reader, c, column, &kind);
          // Delimiter bytes go on to the next byte. A newline in the delimiter, which is already
          // reported, falls through to the line-end handling below.
          if (c != '\n')
            continue;
        }
      else if (feed_body_byte (&reader, c))
        break;
      if (!replayed && c == '\n')
        {
          pos--;
          buffer->cursor = const_cast<unsigned char *> (pos);
          /* A directive line, and a text laid over the buffer in
             traditional mode, end with their line; a text pushed over
             another buffer (a paste) never runs on into the one below.  */
          bool last_line = buffer->next_line >= buffer->limit;
          if (state->directive_mode || state->overlaid_buffer
              || ((state->reading_macro_args || state->in_pragma_deferral)
                  && last_line)
              || (!buffer->file && buffer->enclosing && last_line))
            {
              issue_diagnostic_with_line (state, DL_ERROR, token->location, 0,
                                          "unterminated raw string");
              kind = TOKEN_OTHER;
              break;
            }
          // The line is accumulated together with its newline, so the raw text keeps its line
          // breaks.
          accumulate (state, &accumulator, start,
                      (size_t) (pos - start + 1));
          _cpp_process_line_notes (state, false);
          if (buffer->next_line < buffer->limit)
            advance_source_line (state, 0);
          buffer->need_line = true;
          if (!fetch_fresh_line (state))
            {
              location_id where = token->location;
              // At the end of input, the token becomes an EOF at the highest line. The blocks are
              // released, and the buffer is left before returning.
              token->kind = TOKEN_EOF;
              token->location = state->location_maps->highest_line;
              token->flags = TF_LINE_START;
              if (accumulator.first)
                pool_block_release (state, accumulator.first);
              issue_diagnostic_with_line (state, DL_ERROR, where, 0,
                                          "unterminated raw string");
              leave_buffer (state);
              return;
            }
          buffer = state->current_buffer;
          pos = start = buffer->cursor;
          reader.matched = -1;
          reader.note_index = buffer->note_index;
        }
      else if (!replayed && c >= 0x80 && extended)
        pos = handle_extended_byte (state, pos - 1);
    }
  // Failure mode also ends on a double quote, so the kind is checked as well before the literal
  // counts as terminated.
  bool terminated = pos[-1] == '"' && kind != TOKEN_OTHER;
  if (terminated && bidi_context_open_p (state))
    check_bidi_unclosed (state, pos);
  buffer->cursor = const_cast<unsigned char *> (pos);
  normalization_tracker unnormalized = {};
  if (terminated)
    kind = lex_suffix (state, token, kind, &unnormalized);
  // A raw string that crossed lines is joined from its accumulated lines plus the tail of the last
  // line. Otherwise its text is copied straight from START.
  if (accumulator.first)
    finish_accumulator (state, &accumulator, token, start,
                        (size_t) (buffer->cursor - start), kind);
  else
    set_literal (state, token, start, (size_t) (buffer->cursor - start),
                 kind);
  warn_suffix_not_normalized (state, token, &unnormalized);
}

} // namespace

void
lex_literal_token (preprocessor_state *state, preprocessing_token *token,
                   const unsigned char *base)
{
  // The prefix is skipped to see whether an 'R' follows it. For u8R"x()x", CUR moves 2 bytes onto
  // the 'R', and CUR + 1 is the quote.
  const unsigned char *cur = base;
  if (*cur == 'L' || *cur == 'U')
    cur++;
  else if (*cur == 'u')
    cur += cur[1] == '8' ? 2 : 1;
  if (*cur == 'R')
    lex_raw_string (state, token, base, cur + 1);
  else
    lex_ordinary_literal (state, token, base, cur);
}

ident_node *
read_literal_suffix (preprocessor_state *state,
                     normalization_tracker *tracker)
{
  input_buffer *buffer = state->current_buffer;
  const unsigned char *base = buffer->cursor;
  // An identifier-start byte is taken here at once. Other possible starts are left to
  // continues_identifier. Null means no suffix was found.
  if (char_class_p (*base, CC_IDSTART))
    {
      buffer->cursor++;
      return read_identifier (state, base, false, tracker).canonical;
    }
  if (continues_identifier (state, true, tracker))
    return read_identifier (state, base, true, tracker).canonical;
  return nullptr;
}
