/* Byte-level recognisers of directives-only scanning: splices, comments,
   literals with their quote classification, and module control lines, all
   on uncleaned text.  */
#include "libvesk/directives-only.h"

#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "libvesk/macro.h"
#include "locations/line-map.h"
#include "utility/assert-handler.h"

namespace {

typedef unsigned char uchar;

// Only ASCII letters and the underscore count, so a byte of 0x80 or above, such as part of a UTF-8
// character, ends a word here.
bool
is_letter (uchar c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool
is_digit (uchar c)
{
  return c >= '0' && c <= '9';
}

bool
is_identifier_byte (uchar c)
{
  return is_letter (c) || is_digit (c);
}

// Line ends are not blanks: scan_step tests for LF and CR LF before it asks this, and it steps
// over blanks without clearing at_line_start.
bool
is_blank (uchar c)
{
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

/* P itself, or past the splices when it stands at a backslash.  */
const uchar *
after_splices (const uchar *p, const uchar *limit)
{
  // Only a backslash can begin a splice, so any other byte, and P at LIMIT, comes back unchanged
  // without a call.
  return p < limit && *p == '\\' ? skip_splices_forward (p, limit) : p;
}

/* The byte at P after splices, or 0 at the limit.  */
uchar
byte_after_splices (const uchar **p, const uchar *limit)
{
  *p = after_splices (*p, limit);
  // *P is moved past the splices too, so the caller's pointer ends on the byte returned; 0 comes
  // back both at LIMIT and for a NUL byte in the text.
  return *p < limit ? **p : 0;
}

/* Walks back from P over what can belong to one preprocessing number or
   identifier (letters, digits, underscores, '.', and exponent signs with
   their letter) and tells whether the leftmost letter, digit or underscore
   met is a digit.  With STOP_AT_APOSTROPHE, an apostrophe met on the way
   (other than one at the lower bound when prefixed literals are on, which
   is the closing quote of the literal before) makes the answer yes.  */
bool
walk_back_finds_number (const preprocessor_settings &settings, const uchar *p,
                        const uchar *lower, bool stop_at_apostrophe)
{
  // Holds the last identifier byte met while walking left, which is the leftmost one; it stays 0
  // when none is met, and the answer is then no.
  uchar leftmost = 0;
  // On each round B is the byte before P with any splices between them stepped over; a null B
  // means LOWER was reached and the walk ends.
  for (const uchar *b; (b = skip_splices_backward (p, lower)); p = b)
    {
      uchar c = *b;
      if (is_identifier_byte (c))
        leftmost = c;
      else if (c == '+' || c == '-')
        {
          // A sign belongs to the number only right after e, E, p or P. Walking left from the
          // quote in 1e+5'0, the '+' has an 'e' before it, which is recorded and skipped, and the
          // walk then meets 1, a digit, so the quote is a separator; in a+5' the sign ends the
          // walk.
          const uchar *e = skip_splices_backward (b, lower);
          if (!e || (*e != 'e' && *e != 'E' && *e != 'p' && *e != 'P'))
            break;
          leftmost = *e;
          b = e;
        }
      else if (c != '.')
        {
          // At the second quote of 1'2'3 the walk passes 2, meets the first quote and answers yes
          // at once, without looking further left.
          if (c == '\'' && stop_at_apostrophe
              && !(b == lower && settings.prefixed_unicode_literals))
            return true;
          break;
        }
    }
  // Example: before the quote of x1'2 the walk meets 1 and then x, so the leftmost byte is a
  // letter and no number is found.
  return is_digit (leftmost);
}

/* Counts the line breaks of [P, END): each LF, and each lone CR that
   ends a splice.  */
unsigned
count_line_breaks (const uchar *p, const uchar *end)
{
  unsigned count = 0;
  // A CR LF is counted once, on its LF; the backslash of a lone-CR splice must itself lie inside
  // the range (Q > P), so a CR at P is never counted.
  for (const uchar *q = p; q < end; q++)
    if (*q == '\n'
        || (*q == '\r' && q > p && q[-1] == '\\'
            && (q + 1 >= end || q[1] != '\n')))
      count++;
  return count;
}

scan_extent
extent (const uchar *from, const uchar *end, bool unterminated)
{
  // Line breaks are counted from FROM, the opening byte, up to END; a plain extent carries no
  // delimiter fault and a zero bad byte.
  return { end, count_line_breaks (from, end), unterminated, RAW_DELIMITER_OK,
           0 };
}

bool
bad_delimiter_byte (uchar c)
{
  // A NUL is among these, so a NUL before the '(' makes the raw string scan as an ordinary one.
  return c == ')' || c == ' ' || c == '\\' || c == '\t' || c == '\v'
         || c == '\f' || c == '\n' || c == '\r' || c == '\0';
}

scan_extent
scan_ordinary_literal (const uchar *quote, const uchar *limit)
{
  // A backslash skips the byte after it, so an escaped quote or an escaped line end neither closes
  // nor ends the literal. Only the opening quote byte closes it, so a ' inside "..." is text. A
  // plain newline does not end it either: without a closing quote the scan runs to LIMIT and the
  // extent is unterminated.
  for (const uchar *p = quote + 1; p < limit; p++)
    {
      if (*p == '\\')
        p++;
      else if (*p == *quote)
        return extent (quote, p + 1, false);
    }
  return extent (quote, limit, true);
}

/* A raw string whose delimiter is faulty is scanned as an ordinary one.  */
scan_extent
scan_as_ordinary (const uchar *quote, const uchar *limit,
                  raw_delimiter_fault fault, uchar bad_byte)
{
  // The ordinary extent is kept but carries the fault and the offending byte, so pass_literal can
  // report the delimiter while the scan still moves past the literal.
  scan_extent result = scan_ordinary_literal (quote, limit);
  result.delimiter_fault = fault;
  result.bad_byte = bad_byte;
  return result;
}

bool
raw_string_ends_at (const uchar *p, const uchar *limit, const uchar *delimiter,
                    size_t length)
{
  // The closing sequence is ')', the delimiter and '"', LENGTH + 2 bytes, and all of them must lie
  // below LIMIT: for the delimiter ab, the text )ab" needs four bytes from P.
  if (*p != ')' || (size_t) (limit - p) < length + 2)
    return false;
  for (size_t i = 0; i < length; i++)
    if (p[1 + i] != delimiter[i])
      return false;
  return p[1 + length] == '"';
}

} // namespace

const unsigned char *
skip_splices_forward (const unsigned char *p, const unsigned char *limit)
{
  // A backslash at the last byte before LIMIT is never a splice. A run of splices is passed in one
  // call, each backslash-newline in turn, while a backslash followed by a blank and then a newline
  // is not a splice here.
  while (p + 1 < limit && *p == '\\')
    {
      // CR LF is taken as one newline; a CR whose LF would lie at or beyond LIMIT counts as a lone
      // CR.
      const uchar *q = p + 1;
      if (*q == '\n')
        q++;
      else if (*q == '\r')
        q += q + 1 < limit && q[1] == '\n' ? 2 : 1;
      else
        break;
      p = q;
    }
  return p;
}

const unsigned char *
skip_splices_backward (const unsigned char *p, const unsigned char *lower)
{
  while (p > lower)
    {
      const uchar *before = p - 1;
      const uchar *newline = before;
      // Example: in a, backslash, CR, LF, b with P at b, BEFORE is the LF and NEWLINE steps back
      // to the CR. A backslash precedes it, so P moves to that backslash and the next round
      // returns the a.
      if (*before == '\n' && newline > lower && newline[-1] == '\r')
        newline--;
      // The NEWLINE > LOWER test keeps newline[-1] inside the range, so a newline at LOWER itself
      // is returned as an ordinary byte.
      if ((*before == '\n' || *before == '\r') && newline > lower
          && newline[-1] == '\\')
        {
          p = newline - 1;
          continue;
        }
      return before;
    }
  return nullptr;
}

const unsigned char *
match_word_across_splices (const char *word, const unsigned char *p,
                           const unsigned char *limit)
{
  // The caller has matched WORD's first letter at P - 1, so matching starts from the second
  // letter, and splices may stand before each byte compared.
  for (const char *w = word + 1; *w; w++)
    {
      if (byte_after_splices (&p, limit) != (uchar) *w)
        return nullptr;
      p++;
    }
  // A word followed by an identifier byte is a longer name, so importx does not match import.
  if (is_identifier_byte (byte_after_splices (&p, limit)))
    return nullptr;
  // Blanks and splices after the word are passed in any order; the result may equal LIMIT, so
  // callers check it before reading.
  for (;;)
    {
      if (p < limit && is_blank (*p))
        p++;
      else if (after_splices (p, limit) != p)
        p = after_splices (p, limit);
      else
        return p;
    }
}

bool
apostrophe_is_digit_separator (const preprocessor_settings &settings,
                               const unsigned char *quote,
                               const unsigned char *limit,
                               const unsigned char *lower)
{
  // Without digit separators enabled, every apostrophe opens a character literal.
  if (!settings.quote_digit_separators)
    return false;
  const uchar *next = quote + 1;
  // Past any splices, a separator must be followed by a digit, letter or underscore, so the quote
  // in 1'; is not one.
  if (!is_identifier_byte (byte_after_splices (&next, limit)))
    return false;
  // Example: before the quote of 0x1'ff the walk meets 1, x and 0, so the leftmost byte is a digit
  // and the quote separates digits; before the first quote of u8'a' it meets 8 and u, a letter, so
  // a literal starts.
  return walk_back_finds_number (settings, quote, lower, true);
}

bool
double_quote_opens_raw_string (const preprocessor_settings &settings,
                               const unsigned char *quote,
                               const unsigned char *lower)
{
  if (!settings.raw_string_literals)
    return false;
  // The byte just before the quote, past splices, must be R; a quote at LOWER has no byte before
  // it and opens no raw string.
  const uchar *r = skip_splices_backward (quote, lower);
  if (!r || *r != 'R')
    return false;
  /* The encoding prefix belongs to the literal.  */
  const uchar *start = r;
  const uchar *before = skip_splices_backward (start, lower);
  // An 8 is part of the prefix only with a u before it; otherwise START stays at R and the 8 fails
  // the identifier test below, as in 8R"x".
  if (before && *before == '8')
    {
      const uchar *u = skip_splices_backward (before, lower);
      if (u && *u == 'u')
        start = u;
    }
  else if (before && (*before == 'u' || *before == 'U' || *before == 'L'))
    start = before;
  // The literal must not continue a longer identifier: in xR"a" the R ends the name xR, and the
  // quote opens an ordinary string.
  before = skip_splices_backward (start, lower);
  if (before && is_identifier_byte (*before))
    return false;
  // Nor may it continue a preprocessing number: before the R of 1.R"a" the walk passes the '.' and
  // meets 1, a digit, so R belongs to the number and the string is ordinary.
  return !walk_back_finds_number (settings, start, lower, false);
}

scan_extent
scan_block_comment (const unsigned char *p, const unsigned char *limit)
{
  const uchar *start = p;
  /* The star of the opening does not close the comment.  */
  for (p++; p < limit; p++)
    if (*p == '*')
      {
        // Splices may stand between '*' and '/', and END is just after the '/'; with no close the
        // extent runs to LIMIT, unterminated.
        const uchar *after = p + 1;
        if (byte_after_splices (&after, limit) == '/')
          return extent (start, after + 1, false);
      }
  return extent (start, limit, true);
}

scan_extent
scan_line_comment (const unsigned char *p, const unsigned char *limit)
{
  const uchar *start = p;
  for (; p < limit; p++)
    {
      if (*p == '\\')
        {
          // A splice carries the comment onto the next line: P is set to the byte before Q so that
          // the loop's increment lands on Q, and the splice's line break does not end the comment.
          const uchar *q = skip_splices_forward (p, limit);
          if (q != p)
            {
              p = q - 1;
              continue;
            }
        }
      // The first LF outside a splice ends the comment and is included in the extent, so a new
      // line begins at END; a lone CR does not end it.
      if (*p == '\n')
        return extent (start, p + 1, false);
    }
  // Reaching LIMIT is not an error for a line comment, so UNTERMINATED stays false.
  return extent (start, limit, false);
}

scan_extent
scan_literal (const unsigned char *quote, const unsigned char *limit,
              bool raw)
{
  if (!raw)
    return scan_ordinary_literal (quote, limit);
  const uchar *delimiter = quote + 1;
  const uchar *p = delimiter;
  // The delimiter is every byte between the quote and the first '('. Each byte is tested for
  // badness before the length is checked, so a bad seventeenth byte is reported as a bad byte.
  for (; p < limit && *p != '('; p++)
    {
      if (bad_delimiter_byte (*p))
        return scan_as_ordinary (quote, limit, RAW_DELIMITER_BAD_BYTE, *p);
      // P - DELIMITER reaches RAW_DELIMITER_LIMIT only at the seventeenth byte when no '(' came
      // first, so a delimiter of exactly sixteen bytes passes.
      if (p - delimiter == RAW_DELIMITER_LIMIT)
        return scan_as_ordinary (quote, limit, RAW_DELIMITER_TOO_LONG, 0);
    }
  // When no '(' appears before LIMIT, LENGTH runs to LIMIT, the search below has nothing left to
  // scan, and the string is unterminated.
  size_t length = (size_t) (p - delimiter);
  // Inside the raw string no escapes or splices are recognised, and bytes are compared as they
  // stand. Example: for R"ab(x)ab" the ')' at P matches, and END is P + 2 + 2, just past the
  // closing quote.
  for (; p < limit; p++)
    if (raw_string_ends_at (p, limit, delimiter, length))
      return extent (quote, p + length + 2, false);
  return extent (quote, limit, true);
}

namespace {

/* Whether the byte at P, a letter or underscore, starts an encoded
   literal rather than a module or header name.  */
bool
starts_encoded_literal (const preprocessor_settings &settings, const uchar *p,
                        const uchar *limit)
{
  // The byte after P, past splices, decides. After a u followed by 8, the byte after the 8 is
  // taken instead, so in u8"x" the quote is what gets tested.
  const uchar *q = p + 1;
  uchar next = byte_after_splices (&q, limit);
  if (*p == 'u' && next == '8')
    {
      q++;
      next = byte_after_splices (&q, limit);
    }
  // The prefixes u, U and L open both string and character literals; R opens only a string, and
  // only when raw strings are on. In import u8x the byte after the 8 is x, so u8x is taken as a
  // name.
  if (*p == 'u' || *p == 'U' || *p == 'L')
    return next == '"' || next == '\'';
  return *p == 'R' && next == '"' && settings.raw_string_literals;
}

/* The byte after the one at P, past splices, or 0.  */
uchar
following_byte (const uchar *p, const uchar *limit)
{
  const uchar *q = p + 1;
  return byte_after_splices (&q, limit);
}

} // namespace

bool
starts_module_control_line (const preprocessor_settings &settings,
                            const unsigned char *p,
                            const unsigned char *limit)
{
  const uchar *rest = nullptr;
  bool import_like = false;
  // An optional export comes first, and only import or module may follow it; after export, any
  // other word, __import included, makes no control line.
  if (*p == 'e' && (rest = match_word_across_splices ("export", p + 1, limit)))
    {
      p = rest;
      if (p >= limit || (*p != 'i' && *p != 'm'))
        return false;
      rest = nullptr;
    }
  if (*p == 'i' && (rest = match_word_across_splices ("import", p + 1, limit)))
    import_like = true;
  else if (*p == '_'
           && (rest = match_word_across_splices ("__import", p + 1, limit)))
    import_like = true;
  else if (*p == 'm')
    rest = match_word_across_splices ("module", p + 1, limit);
  // REST lies past the keyword and any blanks and splices after it, and the byte there decides; a
  // keyword at the very end of the text starts no control line.
  if (!rest || rest >= limit)
    return false;
  uchar c = *rest;
  // A name follows the keyword, as in import foo; a letter that opens an encoded literal, as in
  // import u8"x", leaves the line ordinary.
  if (is_letter (c))
    return !starts_encoded_literal (settings, rest, limit);
  uchar next = following_byte (rest, limit);
  switch (c)
    {
    // A partition follows, as in module :part or import :part; '::' and, with digraphs, ':>' are
    // other tokens.
    case ':':
      return next != ':' && !(settings.accept_digraphs && next == '>');
    // A header name follows, for import only, as in import <vector>; '<<', '<=' and, with
    // digraphs, '<:' are other tokens.
    case '<':
      return import_like && next != '<' && next != '='
             && !(settings.accept_digraphs && next == ':');
    // import "x.h" names a header; module; alone makes a control line, but import; does not.
    case '"':
      return import_like;
    case ';':
      return !import_like;
    // Any other byte, such as a digit or '=', leaves the line ordinary.
    default:
      return false;
    }
}

/* The scan loop.  */

namespace {

struct directive_only_scan
{
  preprocessor_state *state;
  // Opaque value handed back to CALLBACK on every call.
  void *data;
  directive_only_callback callback;
  // The buffer being scanned; resume_buffer takes it afresh from the state, because directives may
  // push or pop buffers.
  input_buffer *buffer;
  // Start of the text not yet handed to CALLBACK; send_text moves it forward.
  const uchar *pending;
  // Start of the current physical line, from which column_location counts columns.
  const uchar *line_start;
  // Lower bound for backward walks. It is the start of the resumed text, the end of the last
  // comment or the last literal's closing quote, so bytes inside those are never taken for part of
  // a number or prefix.
  const uchar *lower;
  // Stays true while only blanks, splices and block comments have been met on the line, so that a
  // '#' there runs a directive and a keyword there may start a module line.
  bool at_line_start;
  // Line breaks within the pending text; they are reported along with it and reset when it is
  // sent.
  unsigned line_breaks;
};

void
resume_buffer (directive_only_scan *scan)
{
  // The current buffer is read afresh from the state, since a directive may have pushed an
  // included buffer or the last buffer may have been left.
  input_buffer *buffer = scan->state->current_buffer;
  scan->buffer = buffer;
  buffer->cursor = buffer->line_base = buffer->next_line;
  buffer->note_index = buffer->note_count = 0;
  buffer->need_line = false;
  // finish_buffer may send the byte at LIMIT as the text's closing line end, so that byte must be
  // LF or CR.
  if (*buffer->limit != '\n' && *buffer->limit != '\r')
    report_internal_assertion_failure ("libvesk/directives-only", __LINE__,
                                       __func__);
  // Nothing before NEXT_LINE is sent again or looked back into.
  scan->pending = scan->line_start = scan->lower = buffer->next_line;
  scan->line_breaks = 0;
  scan->at_line_start = true;
}

bool
skipping (const directive_only_scan *scan)
{
  return scan->state->skipping_block != 0;
}

void
send_text (directive_only_scan *scan, const uchar *end)
{
  // Empty stretches are not sent, and in a skipped block nothing is; PENDING and the count still
  // move on, so dropped text never reaches CALLBACK later.
  if (end > scan->pending && !skipping (scan))
    scan->callback (scan->state, 0, scan->data, scan->line_breaks,
                    scan->pending, (size_t) (end - scan->pending));
  scan->pending = end;
  scan->line_breaks = 0;
}

void
new_lines (directive_only_scan *scan, unsigned count)
{
  scan->line_breaks += count;
  // The state's source line is advanced once per break, even while skipping, so later locations
  // land on the right line.
  for (unsigned i = 0; i < count; i++)
    advance_source_line (scan->state, 0);
}

/* The start of the physical line that holds END - 1.  */
const uchar *
physical_line_start (const directive_only_scan *scan, const uchar *end)
{
  const uchar *p = end;
  // Stops after the nearest LF or CR before END, or at LINE_START. When END - 1 is the LF that
  // ends a line comment, END itself is returned, the start of the following line.
  while (p > scan->line_start && p[-1] != '\n' && p[-1] != '\r')
    p--;
  return p;
}

location_id
column_location (const directive_only_scan *scan, const uchar *p)
{
  // Columns start at 1: P at LINE_START gets column 1.
  return line_map_set_column_location (
      scan->state->location_maps, (uint32_t) (p - scan->line_start + 1));
}

/* The text is over: its last stretch goes out, with the buffer's closing
   newline when the text lacks one of its own.  */
void
finish_buffer (directive_only_scan *scan)
{
  const uchar *limit = scan->buffer->limit;
  // Nothing is sent, and no line is counted, while a block is skipped or when all the text has
  // already gone out.
  if (scan->pending < limit && !skipping (scan))
    {
      const uchar *end = limit;
      // Example: text a with no final newline gives END = LIMIT + 1, which sends the line end at
      // LIMIT and counts one more line; in text a followed by LF, that LF was counted when
      // scan_step passed it.
      if (limit[-1] != '\n')
        {
          end = limit + 1;
          new_lines (scan, 1);
        }
      send_text (scan, end);
    }
  // Leaving pops the buffer, so the main loop goes on in the includer, or stops when no buffer is
  // left.
  leave_buffer (scan->state);
}

/* After a directive or a module line the scan goes on at the buffer's next
   line, which may be in a buffer the directive pushed.  */
void
resume_after_line (directive_only_scan *scan)
{
  preprocessor_state *state = scan->state;
  line_map_set *maps = state->location_maps;
  // The highest location is put back to the highest line's own location, so later column locations
  // count from that line.
  maps->highest_location = maps->highest_line;
  input_buffer *buffer = state->current_buffer;
  // The marker goes out only when the buffer now current, possibly one the directive pushed, still
  // has text, and not while skipping.
  if (!skipping (scan) && buffer->next_line < buffer->limit)
    scan->callback (state, 1, scan->data, maps->highest_line);
  resume_buffer (scan);
}

/* Makes the line that starts at LINE the buffer's next logical line.  */
void
fetch_line_at (directive_only_scan *scan, const uchar *line)
{
  input_buffer *buffer = scan->buffer;
  // NEED_LINE makes fetch_fresh_line read from LINE, so the lexer starts exactly where the scan
  // stands.
  buffer->next_line = const_cast<uchar *> (line);
  buffer->need_line = true;
  fetch_fresh_line (scan->state);
}

void
run_directive (directive_only_scan *scan, const uchar *hash)
{
  send_text (scan, hash);
  /* A '#' that ends the text is a null directive: asking for the line
     after it would leave this buffer for the includer's next line.  */
  if (hash + 1 >= scan->buffer->limit)
    {
      scan->buffer->next_line = scan->buffer->limit;
      resume_buffer (scan);
      return;
    }
  // The lexer's line begins just after the '#', so the first token it reads is the directive's
  // name.
  fetch_line_at (scan, hash + 1);
  /* Columns count from the physical line start, not from the '#'.  */
  scan->buffer->line_base = const_cast<uchar *> (scan->line_start);
  // The directive counts as indented when anything, such as blanks or a block comment, stood
  // between the line start and the '#'.
  dispatch_directive (scan->state, hash != scan->line_start);
  resume_after_line (scan);
}

void
run_module_line (directive_only_scan *scan)
{
  preprocessor_state *state = scan->state;
  // The whole line is lexed, keywords included: the text before it is sent first, and the lexer
  // starts at the line start.
  send_text (scan, scan->line_start);
  fetch_line_at (scan, scan->line_start);
  for (;;)
    {
      location_id location = 0;
      const preprocessing_token *token
          = next_expanded_token_at (state, &location);
      if (token->kind != TOKEN_PRAGMA_EOL && !state->in_pragma_deferral)
        {
          report_moved_line_end (state, scan->buffer, __func__);
          break;
        }
      scan->callback (state, 2, scan->data, token, location);
      if (token->kind == TOKEN_PRAGMA_EOL)
        break;
    }
  resume_after_line (scan);
}

/* A comment that starts at SLASH, whose second byte is at SECOND.  */
const uchar *
pass_comment (directive_only_scan *scan, const uchar *slash,
              const uchar *second)
{
  // The location is taken at the slash before LINE_START moves, so a report points at the
  // comment's start.
  location_id location = column_location (scan, slash);
  const uchar *limit = scan->buffer->limit;
  // SECOND may lie past splices after the slash; its byte tells which kind of comment this is.
  bool block = *second == '*';
  scan_extent extent = block ? scan_block_comment (second, limit)
                             : scan_line_comment (second, limit);
  new_lines (scan, extent.line_breaks);
  if (extent.line_breaks)
    scan->line_start = physical_line_start (scan, extent.end);
  if (extent.unterminated)
    issue_diagnostic_at_location (scan->state, DL_ERROR, location,
                                  "unterminated comment");
  if (!block)
    scan->at_line_start = true;
  scan->lower = extent.end;
  return extent.end;
}

const uchar *
pass_literal (directive_only_scan *scan, const uchar *quote, bool raw)
{
  location_id location = column_location (scan, quote);
  scan_extent extent = scan_literal (quote, scan->buffer->limit, raw);
  preprocessor_state *state = scan->state;
  // A faulty delimiter is reported, but the literal has already been scanned as an ordinary
  // string, so the scan still moves past it.
  if (extent.delimiter_fault == RAW_DELIMITER_BAD_BYTE)
    issue_diagnostic_at_location (state, DL_ERROR, location,
                                  "invalid character '%c' in raw string "
                                  "delimiter",
                                  extent.bad_byte);
  else if (extent.delimiter_fault == RAW_DELIMITER_TOO_LONG)
    issue_diagnostic_at_location (state, DL_ERROR, location,
                                  "raw string delimiter longer than %d "
                                  "characters",
                                  RAW_DELIMITER_LIMIT);
  if (extent.unterminated)
    issue_diagnostic_at_location (state, DL_ERROR, location,
                                  "unterminated literal");
  new_lines (scan, extent.line_breaks);
  if (extent.line_breaks)
    scan->line_start = physical_line_start (scan, extent.end);
  // A literal is text like any other token, so it clears AT_LINE_START and GUARD_CANDIDATE_OPEN,
  // as scan_step does for other bytes.
  scan->at_line_start = false;
  state->guard_candidate_open = false;
  // LOWER stays on the closing quote rather than past it, so a backward walk from a later
  // apostrophe can meet that quote at LOWER and handle it as walk_back_finds_number describes. A
  // one-byte extent, from a quote at LIMIT - 1, keeps END.
  scan->lower = extent.end > quote + 1 ? extent.end - 1 : extent.end;
  return extent.end;
}

bool
starts_literal (const directive_only_scan *scan, const uchar *p, bool *raw)
{
  const preprocessor_settings &settings = scan->state->settings;
  *raw = false;
  // An apostrophe opens a literal unless it separates digits, and that literal is never raw; a
  // double quote always opens a literal, raw or not.
  if (*p == '\'')
    return !apostrophe_is_digit_separator (settings, p, scan->buffer->limit,
                                           scan->lower);
  *raw = double_quote_opens_raw_string (settings, p, scan->lower);
  return true;
}

bool
may_start_module_line (const directive_only_scan *scan, uchar c)
{
  // A cheap test before the keyword match: modules on, not skipping, at the line's start, and the
  // first letter of export, import, module or __import.
  return scan->state->settings.cxx_modules && !skipping (scan)
         && scan->at_line_start
         && (c == 'e' || c == 'i' || c == 'm' || c == '_');
}

/* One step of the scan at P; returns where the scan goes on, or null when
   the scan must resume at the current buffer's next line.  */
const uchar *
scan_step (directive_only_scan *scan, const uchar *p)
{
  const uchar *limit = scan->buffer->limit;
  uchar c = *p;
  // LF and CR LF end a line; a CR alone does not and falls through as an ordinary byte.
  if (c == '\n' || (c == '\r' && p + 1 < limit && p[1] == '\n'))
    {
      p += c == '\r' ? 2 : 1;
      new_lines (scan, 1);
      scan->line_start = p;
      scan->at_line_start = true;
      return p;
    }
  if (is_blank (c))
    return p + 1;
  if (c == '\\')
    {
      // A splice joins lines without ending the logical one: its breaks are counted and LINE_START
      // moves past it, but AT_LINE_START is kept. A backslash that starts no splice falls through
      // to the end as an ordinary byte.
      const uchar *after = skip_splices_forward (p, limit);
      if (after != p)
        {
          new_lines (scan, count_line_breaks (p, after));
          scan->line_start = after;
          return after;
        }
    }
  else if (c == '/')
    {
      const uchar *second = after_splices (p + 1, limit);
      if (second < limit && (*second == '*' || *second == '/'))
        return pass_comment (scan, p, second);
    }
  else if (c == '#' && scan->at_line_start)
    {
      run_directive (scan, p);
      return nullptr;
    }
  else if (c == '"' || c == '\'')
    {
      bool raw;
      // An apostrophe that separates digits falls through as an ordinary byte.
      if (starts_literal (scan, p, &raw))
        return pass_literal (scan, p, raw);
    }
  else if (may_start_module_line (scan, c)
           && starts_module_control_line (scan->state->settings, p, limit))
    {
      run_module_line (scan);
      return nullptr;
    }
  // Any other byte is text, so the line's start is over and GUARD_CANDIDATE_OPEN is cleared.
  scan->at_line_start = false;
  scan->state->guard_candidate_open = false;
  return p + 1;
}

} // namespace

void
cpp_directive_only_process (preprocessor_state *state, void *data,
                            directive_only_callback callback)
{
  directive_only_scan scan = { state, data, callback, nullptr, nullptr,
                               nullptr, nullptr, true, 0 };
  while (state->current_buffer)
    {
      // Each round resumes the current buffer at its next line: the first buffer, or the includer
      // after finish_buffer has left an included one.
      resume_buffer (&scan);
      const uchar *p = scan.buffer->next_line;
      while (p)
        {
          // Reaching LIMIT finishes the buffer and returns to the outer loop, which takes up
          // whatever buffer is now current.
          if (p >= scan.buffer->limit)
            {
              finish_buffer (&scan);
              break;
            }
          p = scan_step (&scan, p);
          // A null from scan_step means a directive or module line ran, and scanning goes on at
          // the next line of the buffer now current, which resume_after_line has already set up.
          // With no buffer left, P stays null and both loops end.
          if (!p && state->current_buffer)
            {
              p = scan.buffer->next_line;
              continue;
            }
        }
    }
}
