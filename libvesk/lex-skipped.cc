/* Passing the lines of a skipped group without making their tokens.  A
   skipped line can still start a directive, open a comment or a raw string
   that hides what follows, give a report, and it still takes its place in
   the line map and, unless the settings say no walk of the identifier
   table will follow, interns its names (the table's order is what a dump
   of the macros follows).  A logical line whose bytes leave no doubt
   about all of that is passed here with only the interning and the line
   bookkeeping the lexer would have done; at the first byte that could do
   anything more, the line is left whole to the lexer, which lexes it again
   from its start (interning a name twice changes nothing).  A directive
   other than a conditional one does nothing in a skipped group but what
   its dispatch leaves in the state, so its line is passed here too; so is
   a conditional directive whose group lies inside the skipped one, which
   only opens, changes or closes that group's frame without a report.  */
#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/lex-rules.h"
#include "libvesk/lex-skipped.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* What a byte does in the code of a skipped line.  */
enum byte_role : uint8_t
{
  /* A punctuator or a byte that is a token of its own.  */
  ROLE_TOKEN,
  ROLE_BLANK,
  /* A form feed or vertical tab, reported inside a directive.  */
  ROLE_FEED,
  ROLE_NAME,
  ROLE_DIGIT,
  ROLE_DOT,
  ROLE_QUOTE,
  ROLE_SLASH,
  ROLE_HASH,
  ROLE_PERCENT,
  ROLE_QUESTION,
  ROLE_LESS,
  ROLE_BACKSLASH,
  ROLE_NEWLINE,
  /* A lone carriage return (a line end), a null byte (reported), '$' and
     bytes above 0x7F (names and reports that depend on the settings): the
     lexer's business.  */
  ROLE_LEXER
};

struct role_table
{
  uint8_t role[256];
  constexpr role_table () : role{}
  {
    for (int c = 0; c < 256; c++)
      {
        byte_role r = ROLE_TOKEN;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
          r = ROLE_NAME;
        else if (c >= '0' && c <= '9')
          r = ROLE_DIGIT;
        else if (c == ' ' || c == '\t')
          r = ROLE_BLANK;
        else if (c == '\f' || c == '\v')
          r = ROLE_FEED;
        else if (c == '.')
          r = ROLE_DOT;
        else if (c == '"' || c == '\'')
          r = ROLE_QUOTE;
        else if (c == '/')
          r = ROLE_SLASH;
        else if (c == '#')
          r = ROLE_HASH;
        else if (c == '%')
          r = ROLE_PERCENT;
        else if (c == '?')
          r = ROLE_QUESTION;
        else if (c == '<')
          r = ROLE_LESS;
        else if (c == '\\')
          r = ROLE_BACKSLASH;
        else if (c == '\n')
          r = ROLE_NEWLINE;
        else if (c == '\r' || c == 0 || c == '$' || c >= 0x80)
          r = ROLE_LEXER;
        role[c] = (uint8_t) r;
      }
  }
};
constexpr role_table roles;

byte_role
role_of (unsigned char c)
{
  return (byte_role) roles.role[c];
}

/* Whether the scan of a skipped line passes C without a look: a blank or
   a punctuator that starts nothing.  */
bool
is_passed_byte (unsigned char c)
{
  return role_of (c) == ROLE_BLANK || role_of (c) == ROLE_TOKEN;
}

bool
is_name_byte (unsigned char c)
{
  return role_of (c) == ROLE_NAME || role_of (c) == ROLE_DIGIT;
}

/* Whether a name or number that ends before C could go on (a '$', a
   character name, a UTF-8 character) or be a literal's prefix or hold a
   digit separator: only the lexer can tell.  */
bool
ends_in_doubt (unsigned char c)
{
  return c == '"' || c == '\'' || c == '\\' || role_of (c) == ROLE_LEXER;
}

/* A backslash in a comment or literal that may end its line: with blanks
   or null bytes after it, line cleaning may splice there.  */
bool
backslash_in_doubt (const unsigned char *backslash)
{
  unsigned char c = backslash[1];
  return is_nvspace (c) || c == '\n' || c == '\r';
}

/* A byte before a splice after which the token cannot go on into the next
   line: a blank run (which does) or a punctuator that is whole alone.  */
bool
ends_token_before_splice (unsigned char c)
{
  switch (c)
    {
    case ' ':
    case '\t':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case ';':
    case ',':
    case '~':
      return true;
    default:
      return false;
    }
}

#if defined(__SSE2__)
/* The bytes of BLOCK from LOW to HIGH.  */
__m128i
bytes_between (__m128i block, unsigned char low, unsigned char high)
{
  __m128i offset = _mm_sub_epi8 (block, _mm_set1_epi8 ((char) low));
  return _mm_cmpeq_epi8 (
    _mm_min_epu8 (offset, _mm_set1_epi8 ((char) (high - low))), offset);
}

__m128i
bytes_equal (__m128i block, unsigned char c)
{
  return _mm_cmpeq_epi8 (block, _mm_set1_epi8 ((char) c));
}
#endif

/* What the settings and the state allow in one call.  */
struct skip_scan
{
  preprocessor_state *state;
  const unsigned char *limit;
  /* Whether names go into the identifier table; when they need not, names
     and numbers are passed with the bytes that start nothing.  */
  bool intern_names;
  /* Whether "//" starts a comment that asks for nothing but skipping, and
     whether a block comment does.  */
  bool plain_line_comments;
  bool plain_block_comments;
  /* Bytes above 0x7F in a comment or literal get a look.  */
  bool extended_bytes;
  bool bidi_escapes;
  bool digraphs;
  bool number_p_signs;
  bool nesting_warnings;
  /* Whether a directive other than a conditional one passes without a
     report.  */
  bool plain_directives;
};

/* The byte rule `stops_comment_scan` a block at a time; the unit tests
   hold it beside the rule over every byte value.  */
#if defined(__SSE2__)
[[gnu::always_inline]] inline const unsigned char *
comment_stop_in_blocks (const unsigned char *p, bool block, bool extended)
{
  const __m128i slash = _mm_set1_epi8 (block ? '/' : '\n');
  for (;; p += sizeof (__m128i))
    {
      __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
      __m128i found = _mm_or_si128 (
        _mm_or_si128 (_mm_cmpeq_epi8 (bytes, slash), bytes_equal (bytes, '\n')),
        _mm_or_si128 (_mm_or_si128 (bytes_equal (bytes, '\\'),
                                    bytes_equal (bytes, '?')),
                      bytes_equal (bytes, '\r')));
      unsigned mask = (unsigned) _mm_movemask_epi8 (found);
      if (extended)
        mask |= (unsigned) _mm_movemask_epi8 (bytes);
      if (mask)
        return p + __builtin_ctz (mask);
    }
}
#endif

[[gnu::always_inline]] inline const unsigned char *
comment_stop_by_bytes (const unsigned char *p, bool block, bool extended)
{
  while (!stops_comment_scan (*p, block, extended))
    p++;
  return p;
}

/* The first byte from P on that a comment needs a look at, as
   `stops_comment_scan` tells: what text_byte_in_doubt looks at, a line
   end and, in a block comment (BLOCK), a '/' that may end it.  */
const unsigned char *
next_comment_byte (const skip_scan &scan, const unsigned char *p, bool block)
{
#if defined(__SSE2__)
  return comment_stop_in_blocks (p, block, scan.extended_bytes);
#else
  return comment_stop_by_bytes (p, block, scan.extended_bytes);
#endif
}

enum
{
  /* The physical lines one logical line passed here may span, comments
     over lines included; a longer one is left to the lexer.  */
  UNIT_LINES = 256
};

/* A new physical line inside a logical line the lexer would have started:
   the highest column it located on the line before (0 for none), and the
   hint it starts the line with.  */
struct line_start
{
  uint32_t column;
  uint32_t hint;
};

/* A logical line being passed, with a comment that spans lines.  */
struct unit
{
  /* The start of the physical line being read, and the column of the
     lexer's last step (a token, a comment or a run of blanks) that began
     on it.  */
  const unsigned char *line;
  uint32_t last_step;
  /* A line start inside a comment takes the length of its line, known at
     the line's end: the entry waiting for it, or -1.  */
  int waiting;
  unsigned count;
  line_start starts[UNIT_LINES];
  const directive_row *directive;
  /* With DIRECTIVE, where its name ends.  */
  const unsigned char *directive_name_end;
  bool tokens;
};

uint32_t
column_of (const unit &u, const unsigned char *p)
{
  return (uint32_t) (p - u.line + 1);
}

/* The line that ends with the newline at NEWLINE is done: the entry
   waiting for its length gets it.  */
bool
end_physical_line (unit &u, const unsigned char *newline)
{
  if (u.waiting < 0)
    return true;
  uint32_t hint = (uint32_t) (newline + 1 - u.line);
  u.starts[u.waiting].hint = hint;
  u.waiting = -1;
  /* A start hinted past the limit lays its map out without columns, so
     that every later column starts its line again.  */
  return hint <= LINE_MAP_COLUMN_LIMIT;
}

/* Starts the physical line after the newline at NEWLINE.  */
bool
add_line_start (unit &u, const unsigned char *newline, bool comment)
{
  if (!end_physical_line (u, newline) || u.count == UNIT_LINES)
    return false;
  if (comment)
    u.waiting = (int) u.count;
  u.starts[u.count++] = { u.last_step, 0 };
  u.line = newline + 1;
  u.last_step = 0;
  return true;
}

/* Whether the byte at P in a comment or a literal needs the lexer: a
   carriage return (a line end), a backslash that may splice, a trigraph,
   or a byte above 0x7F when the settings look at those.  */
bool
text_byte_in_doubt (const skip_scan &scan, const unsigned char *p)
{
  switch (*p)
    {
    case '\r':
      return true;
    case '\\':
      return backslash_in_doubt (p);
    case '?':
      return starts_trigraph (p);
    default:
      return *p >= 0x80 && scan.extended_bytes;
    }
}

/* The end of the block comment whose body starts at P; null when the
   lexer must see it.  A newline in it starts the next line as the lexer's
   comment reader does, with the line's length as the hint.  */
const unsigned char *
pass_block_comment (const skip_scan &scan, const unsigned char *p, unit &u)
{
  if (*p == '/')
    p++;
  for (;; p++)
    {
      p = next_comment_byte (scan, p, true);
      if (*p == '/')
        {
          if (p[-1] == '*')
            return p + 1;
          if (scan.nesting_warnings && p[1] == '*' && p[2] != '/')
            return nullptr;
        }
      else if (*p == '\n')
        {
          /* Unterminated at the end of the text.  */
          if (p + 1 >= scan.limit || !add_line_start (u, p, true))
            return nullptr;
        }
      else if (text_byte_in_doubt (scan, p))
        return nullptr;
    }
}

/* The newline that ends the line comment whose body starts at P; null
   when the lexer must see it.  */
const unsigned char *
pass_line_comment (const skip_scan &scan, const unsigned char *p)
{
  for (;; p++)
    {
      p = next_comment_byte (scan, p, false);
      if (*p == '\n')
        return p;
      if (text_byte_in_doubt (scan, p))
        return nullptr;
    }
}

/* The end of the literal whose quote is at QUOTE, when it ends on its
   line with nothing to report; else null.  A header name's quote is
   QUOTE_END, and it has no escapes.  */
const unsigned char *
pass_literal (const skip_scan &scan, const unsigned char *quote,
              unsigned char quote_end, bool escapes)
{
  for (const unsigned char *p = quote + 1;; p++)
    {
      unsigned char c = *p;
      if (c == quote_end)
        return p + 1;
      if (c == '\\' && escapes)
        {
          /* An escape: only a character name can hold a control that
             the bidirectional check reports.  */
          unsigned char next = p[1];
          if (backslash_in_doubt (p) || next == '?' || next >= 0x80
              || escape_checked_for_bidi_p (next, scan.bidi_escapes))
            return nullptr;
          p++;
        }
      else if (c == '\n' || c == '\0' || text_byte_in_doubt (scan, p))
        return nullptr;
    }
}

/* The end of the preprocessing number that starts at P.  */
const unsigned char *
pass_number (const skip_scan &scan, const unsigned char *p)
{
  for (p++;; p++)
    {
      unsigned char c = *p;
      if (is_name_byte (c) || c == '.')
        continue;
      if (number_sign_p (c, p[-1], scan.number_p_signs))
        continue;
      return p;
    }
}

/* The end of the name that starts at P, and its hash.  */
const unsigned char *
read_name (const unsigned char *p, uint32_t *hash)
{
  uint32_t h = ident_hash_step (0, *p);
  for (p++; is_name_byte (*p); p++)
    h = ident_hash_step (h, *p);
  *hash = h;
  return p;
}

/* The directive named after the '#' at HASH, when it is one that a
   skipped group passes over; null for any other line.  *END is where its
   name ends.  */
const directive_row *
inert_directive (const skip_scan &scan, const unsigned char *hash,
                 const unsigned char **end)
{
  const unsigned char *p = hash + 1;
  while (*p == ' ' || *p == '\t')
    p++;
  if (role_of (*p) != ROLE_NAME)
    return nullptr;
  uint32_t h;
  const unsigned char *name_end = read_name (p, &h);
  if (ends_in_doubt (*name_end))
    return nullptr;
  size_t length = (size_t) (name_end - p);
  const ident_node *node
    = ident_table_find_hashed (scan.state->identifiers, p, length,
                               ident_hash_finish (h, length), false);
  if (!node || !(node->flags & IDF_DIRECTIVE))
    return nullptr;
  int index = (int) node_small_value (node);
  if ((directive_table[index].flags & DIRECTIVE_CONDITIONAL)
      && !silent_in_skipped_group_p (
        index, scan.state->current_buffer->conditionals))
    return nullptr;
  const directive_row *row = &directive_table[index];
  *end = name_end;
  return row;
}

template <bool names>
const unsigned char *
next_skipped_byte (const unsigned char *p)
{
#if defined(__SSE2__)
  return next_skipped_byte_by_blocks (p, names);
#else
  return next_skipped_byte_by_bytes (p, names);
#endif
}

/* Whether the quote at QUOTE may follow a name or a number that the scan
   passed without reading: the prefix of a literal, a digit separator or a
   quote after a number's sign, all the lexer's to tell.  The byte before
   a line's first token is never looked at: it may lie before the text.  */
bool
quote_after_name (const unsigned char *quote, const unsigned char *first)
{
  if (quote == first)
    return false;
  unsigned char before = quote[-1];
  if (is_name_byte (before) || before == '.')
    return true;
  /* A sign after 'p' leaves the quote in doubt in any dialect.  */
  return quote - 1 != first && number_sign_p (before, quote[-2], true);
}

/* The column of the lexer's last step on the line of U before the splice
   whose backslash is at BACKSLASH, after ENDS_TOKEN_BEFORE_SPLICE allowed
   it: the punctuator, or the run of blanks before it, unless that run
   goes on from the line before (BLANKS_GO_ON), where it began; 0 for no
   step.  */
uint32_t
step_before_splice (const unit &u, const unsigned char *backslash,
                    bool blanks_go_on)
{
  const unsigned char *p = backslash - 1;
  if (*p != ' ' && *p != '\t')
    return column_of (u, p);
  /* The lexer takes a run of blanks, form feeds and vertical tabs in one
     step.  */
  while (p > u.line
         && (role_of (p[-1]) == ROLE_BLANK || role_of (p[-1]) == ROLE_FEED))
    p--;
  if (p > u.line || !blanks_go_on)
    return column_of (u, p);
  return 0;
}

/* Passes the splice whose backslash is at P, when the lexer passes it
   without a report, between tokens.  *BLANKS_GO_ON tells whether the
   blanks at the start of the line go on from a run before the last
   splice.  */
bool
pass_splice (const skip_scan &scan, const unsigned char *p, unit &u,
             bool *blanks_go_on)
{
  if (p[1] != '\n' || p == u.line || !ends_token_before_splice (p[-1])
      || u.waiting >= 0 || p + 2 >= scan.limit)
    return false;
  u.last_step = step_before_splice (u, p, *blanks_go_on);
  *blanks_go_on = role_of (p[-1]) == ROLE_BLANK;
  return add_line_start (u, p + 1, false);
}

/* Passes the comment whose '/' is at P, when the lexer passes it without
   a report, as its step on the line of U: where the line goes on (a line
   comment's newline), or null when the lexer must see it.  */
[[gnu::always_inline]] inline const unsigned char *
pass_comment (const skip_scan &scan, const unsigned char *p, unit &u)
{
  u.last_step = column_of (u, p);
  if (p[1] == '*')
    return scan.plain_block_comments ? pass_block_comment (scan, p + 2, u)
                                     : nullptr;
  return scan.plain_line_comments ? pass_line_comment (scan, p + 2)
                                  : nullptr;
}

/* What a logical line's reading keeps from its lead-in for its body.  */
struct unit_reading
{
  /* Whether the blanks at the start of the physical line go on from a
     run before the last splice.  */
  bool blanks_go_on;
  /* After the name of a directive that takes a header: '<' starts one,
     and its literals have no escapes.  */
  bool header_names;
};

enum lead_in_end
{
  LEAD_IN_LEXER,
  /* The line ends at P without a token.  */
  LEAD_IN_LINE_END,
  /* Its tokens start at P: the first one, or what follows the name of
     the directive the '#' started.  */
  LEAD_IN_TOKENS
};

/* The lead-in of the logical line of U from P: blanks, comments and
   splices up to its first token, and when that is a '#', the name of a
   directive the group passes over.  P is left where the lead-in ends.  */
[[gnu::always_inline]] inline lead_in_end
pass_lead_in (const skip_scan &scan, const unsigned char *&p, unit &u,
              unit_reading &r)
{
  for (;;)
    {
      byte_role role = role_of (*p);
      if (role == ROLE_BLANK || role == ROLE_FEED)
        p++;
      else if (role == ROLE_NEWLINE)
        return LEAD_IN_LINE_END;
      else if (role == ROLE_SLASH && (p[1] == '*' || p[1] == '/'))
        {
          p = pass_comment (scan, p, u);
          if (!p)
            return LEAD_IN_LEXER;
        }
      else if (role == ROLE_BACKSLASH)
        {
          if (!pass_splice (scan, p, u, &r.blanks_go_on))
            return LEAD_IN_LEXER;
          p += 2;
        }
      else if (role == ROLE_HASH)
        {
          /* The directive's name must lie on the line's first physical
             line, where its location is.  */
          if (!scan.plain_directives || u.count)
            return LEAD_IN_LEXER;
          u.directive = inert_directive (scan, p, &p);
          if (!u.directive)
            return LEAD_IN_LEXER;
          u.directive_name_end = p;
          r.header_names
            = (u.directive->flags & DIRECTIVE_TAKES_HEADER) != 0;
          return LEAD_IN_TOKENS;
        }
      else if (role == ROLE_PERCENT && p[1] == ':' && scan.digraphs)
        return LEAD_IN_LEXER;
      else
        return LEAD_IN_TOKENS;
    }
}

/* Interns the name that starts at P as the lexer would: its end, or null
   when only the lexer can tell where it ends.  */
[[gnu::always_inline]] inline const unsigned char *
intern_name (const skip_scan &scan, const unsigned char *p)
{
  const unsigned char *start = p;
  uint32_t hash;
  p = read_name (p, &hash);
  if (ends_in_doubt (*p))
    return nullptr;
  size_t length = (size_t) (p - start);
  ident_table_intern_hashed (scan.state->identifiers, start, length,
                             ident_hash_finish (hash, length));
  return p;
}

/* The tokens of the logical line of U from P, the first of them, up to
   its newline, which is returned; null when the lexer must read the line.
   Only names (interned), numbers, literals, comments and splices need a
   look.  */
template <bool intern>
[[gnu::always_inline]] inline const unsigned char *
pass_tokens (const skip_scan &scan, const unsigned char *p, unit &u,
             unit_reading &r)
{
  const unsigned char *first = p;
  for (;;)
    {
      p = next_skipped_byte<intern> (p);
      unsigned char c = *p;
      switch (role_of (c))
        {
        case ROLE_NAME:
          if constexpr (!intern)
            p++;
          else if (!(p = intern_name (scan, p)))
            return nullptr;
          break;
        case ROLE_DOT:
          if (!intern || role_of (p[1]) != ROLE_DIGIT)
            {
              p++;
              break;
            }
          [[fallthrough]];
        case ROLE_DIGIT:
          if constexpr (!intern)
            {
              p++;
              break;
            }
          p = pass_number (scan, p);
          if (ends_in_doubt (*p))
            return nullptr;
          break;
        case ROLE_QUOTE:
          if (!intern && quote_after_name (p, first))
            return nullptr;
          p = pass_literal (scan, p, c, !r.header_names);
          if (!p)
            return nullptr;
          break;
        case ROLE_LESS:
          if (!r.header_names)
            p++;
          else if (!(p = pass_literal (scan, p, '>', false)))
            return nullptr;
          break;
        case ROLE_SLASH:
          if (p[1] != '/' && p[1] != '*')
            p++;
          else if (!(p = pass_comment (scan, p, u)))
            return nullptr;
          break;
        case ROLE_QUESTION:
          if (starts_trigraph (p))
            return nullptr;
          p++;
          break;
        case ROLE_FEED:
          if (feed_reported_p (u.directive, scan.state->settings))
            return nullptr;
          p++;
          break;
        case ROLE_BACKSLASH:
          if (!pass_splice (scan, p, u, &r.blanks_go_on))
            return nullptr;
          p += 2;
          continue;
        case ROLE_NEWLINE:
          return end_physical_line (u, p) ? p : nullptr;
        case ROLE_HASH:
        case ROLE_PERCENT:
        case ROLE_BLANK:
        case ROLE_TOKEN:
          p++;
          break;
        case ROLE_LEXER:
          return nullptr;
        }
    }
}

/* Reads the logical line that starts at P into U; the newline that ends
   it, or null when the lexer must read it.  Until its first token, a line
   may still start a directive.  */
template <bool intern>
const unsigned char *
pass_unit (const skip_scan &scan, const unsigned char *p, unit &u)
{
  unit_reading r = { false, false };
  switch (pass_lead_in (scan, p, u, r))
    {
    case LEAD_IN_LEXER:
      return nullptr;
    case LEAD_IN_LINE_END:
      return end_physical_line (u, p) ? p : nullptr;
    case LEAD_IN_TOKENS:
      break;
    }
  u.tokens = true;
  return pass_tokens<intern> (scan, p, u, r);
}

/* Starts the PLAIN_LINES that wait, which leaves room for that many fewer
   in PLAIN_ROOM.  */
void
start_waiting_lines (line_map_set *maps, uint32_t &plain_lines,
                     uint32_t &plain_room)
{
  if (!plain_lines)
    return;
  line_map_set_start_plain_lines (maps, plain_lines);
  plain_room -= plain_lines;
  plain_lines = 0;
}

/* Starts the line after one whose columns reach LAST, below the layout's
   room: in the run of PLAIN_LINES that wait while there is PLAIN_ROOM for
   them, else on its own, where the layout is wider than the narrowest
   (lines are counted towards narrowing it) and the line takes no new map;
   false, with nothing done, for a line the lexer's way must start.  */
bool
start_plain_line (line_map_set *maps, uint32_t last, uint32_t &plain_lines,
                  uint32_t &plain_room)
{
  if (plain_lines < plain_room)
    {
      plain_lines++;
      return true;
    }
  start_waiting_lines (maps, plain_lines, plain_room);
  if (!line_map_set_next_plain_line (maps, last))
    return false;
  plain_room = line_map_set_plain_lines_room (maps);
  return true;
}

/* What the dispatch of the directive on the line U, if any, does before
   the line's end is read: the highest line is still the directive's.  */
void
begin_unit (preprocessor_state *state, const unit &u)
{
  const directive_row *row = u.directive;
  if (!row)
    return;
  set_directive_state (state, row, DIRECTIVE_AT_HASH);
  set_directive_state (state, row, DIRECTIVE_NAMED);
  set_directive_state (state, row, DIRECTIVE_TAKEN);
  /* A conditional's handler reads nothing inside a skipped group.  */
  if (row->flags & DIRECTIVE_CONDITIONAL)
    row->handler (state);
}

/* What the tokens of the line U, and the dispatch of its directive, leave
   in the state once the line is read.  */
void
end_unit (preprocessor_state *state, const unit &u)
{
  const directive_row *row = u.directive;
  if (!row)
    {
      if (u.tokens)
        state->guard_candidate_open = false;
      return;
    }
  set_directive_state (state, row, DIRECTIVE_LINE_SKIPPED);
  set_directive_state (state, row, DIRECTIVE_ENDED);
  set_directive_state (state, row, DIRECTIVE_RETURNS);
}

enum
{
  /* Columns a line may start its layout again at: each at least doubles
     the room, from the narrowest layout's to LINE_MAP_COLUMN_LIMIT.  */
  MOST_RESTARTS = 8
};

/* The columns the lexer locates on a wide line, followed through the
   layouts they give it: the room of the present one, the column located
   last, and the columns found so far at which the line starts again.  */
struct restart_walk
{
  uint32_t room;
  uint32_t located;
  uint32_t *restarts;
  unsigned *count;
};

/* Whether the columns a wide line of U starts its layout again at can be
   told from the line map's rule: a restart lays the line out for the room
   `line_map_column_restart` gives, which the next one is measured
   against; that holds while the room is what the map's layout gives.  */
bool
restarts_follow_rule (const line_map_set *maps, const unit &u)
{
  const file_line_map *map = last_file_map (maps);
  return map
         && maps->max_column_hint
              == 1u << (map->column_and_range_bits - map->range_bits)
         && !(u.directive && (u.directive->flags & DIRECTIVE_TAKES_HEADER));
}

/* Takes note of COLUMN, located by the lexer after the columns W has
   seen: the column before it and COLUMN itself, when COLUMN starts the
   line again.  False for a restart the scan leaves to the lexer: past
   the restarts it keeps, or to a layout without columns or wider than
   the column limit.  */
bool
locate_column (restart_walk &w, uint32_t column)
{
  uint32_t before = w.located;
  w.located = column;
  if (column < w.room)
    return true;
  uint32_t room = line_map_column_restart (column).room;
  if (*w.count + 2 > 2 * MOST_RESTARTS || room <= 1
      || room > LINE_MAP_COLUMN_LIMIT)
    return false;
  if (before)
    w.restarts[(*w.count)++] = before;
  w.restarts[(*w.count)++] = column;
  w.room = room;
  return true;
}

/* One step of the lexer on a wide line: a run of blanks, a comment, a
   token or a run of punctuators.  */
struct wide_step
{
  /* Where the step starts, which the lexer locates.  */
  const unsigned char *start;
  /* The last byte of a token, located as its end; null for a run of
     blanks or a comment.  */
  const unsigned char *end;
  /* Past the step; null when the step leaves the columns in doubt.  */
  const unsigned char *next;
  /* A run of punctuators, split into tokens by the longest match: only
     the first token's start and the last one's end are certain, so no
     column between them may reach the room.  */
  bool run;
};

/* The run of punctuators that starts at START.  */
wide_step
punctuator_run (const unsigned char *start)
{
  const unsigned char *p = start;
  for (;; p++)
    {
      byte_role role = role_of (*p);
      if (role == ROLE_DOT && role_of (p[1]) == ROLE_DIGIT)
        {
          /* After "..", whether a '.' starts a number depends on the
             split.  */
          if (p > start && p[-1] == '.')
            return { start, nullptr, nullptr, true };
          break;
        }
      if (role == ROLE_SLASH && (p[1] == '*' || p[1] == '/'))
        break;
      if (role != ROLE_TOKEN && role != ROLE_DOT && role != ROLE_SLASH
          && role != ROLE_HASH && role != ROLE_PERCENT
          && role != ROLE_QUESTION && role != ROLE_LESS)
        break;
    }
  return { start, p - 1, p, true };
}

/* The lexer's step at P on a wide line that ends with the newline at
   NEWLINE.  */
wide_step
next_wide_step (const skip_scan &scan, const unsigned char *p,
                const unsigned char *newline)
{
  const unsigned char *start = p;
  byte_role role = role_of (*p);
  if (role == ROLE_BLANK || role == ROLE_FEED)
    {
      while (role_of (*p) == ROLE_BLANK || role_of (*p) == ROLE_FEED)
        p++;
      return { start, nullptr, p, false };
    }
  if (*p == '/' && p[1] == '/')
    return { start, nullptr, newline, false };
  if (*p == '/' && p[1] == '*')
    {
      for (p += 2; !(p[0] == '*' && p[1] == '/'); p++)
        ;
      return { start, nullptr, p + 2, false };
    }
  if (role == ROLE_NAME)
    {
      for (p++; is_name_byte (*p); p++)
        ;
      return { start, p - 1, p, false };
    }
  if (role == ROLE_DIGIT
      || (role == ROLE_DOT && role_of (p[1]) == ROLE_DIGIT))
    {
      p = pass_number (scan, p);
      return { start, p - 1, p, false };
    }
  if (role == ROLE_QUOTE)
    {
      p = pass_literal (scan, p, *p, true);
      /* A name right after it may be its suffix, which the token takes in
         (a user-defined literal) or gives back (a macro's name), as only
         the lexer can tell.  */
      if (is_name_byte (*p))
        return { start, nullptr, nullptr, false };
      return { start, p - 1, p, false };
    }
  return punctuator_run (start);
}

/* The columns on the physical line U (a line of its own, wider than the
   present layout, that ends with the newline at NEWLINE) at which the
   lexer would start the line again with a wider layout: the first of
   the columns it locates (where a step starts, a token ends) past the
   layout's room, then the first past the room that start gave, and so on,
   each after the column located before it, which is the highest location
   the new layout starts above.  False when the line's bytes leave that
   in doubt: a run of punctuators could be split anywhere across the
   room's end.  */
bool
wide_line_restarts (const skip_scan &scan, const unit &u,
                    const unsigned char *newline, uint32_t *restarts,
                    unsigned *count)
{
  const line_map_set *maps = scan.state->location_maps;
  if (!restarts_follow_rule (maps, u))
    return false;
  restart_walk w = { maps->max_column_hint, 0, restarts, count };
  *count = 0;
  for (const unsigned char *p = u.line; p < newline;)
    {
      wide_step step = next_wide_step (scan, p, newline);
      if (!step.next || !locate_column (w, column_of (u, step.start)))
        return false;
      if (step.end)
        {
          uint32_t end = column_of (u, step.end);
          if ((step.run && end >= w.room) || !locate_column (w, end))
            return false;
        }
      p = step.next;
    }
  /* The lexer locates the line end too.  */
  return locate_column (w, column_of (u, newline));
}

/* Does what the lexer, and the dispatch of a directive, would have done
   for the logical line read into U that ends with the newline at
   NEWLINE; false, with nothing done, when a column the lexer located on
   it could start its line again.  */
bool
commit_unit (const skip_scan &scan, const unit &u,
             const unsigned char *newline)
{
  preprocessor_state *state = scan.state;
  line_map_set *maps = state->location_maps;
  uint32_t last = column_of (u, newline);
  /* The line starts inside the logical line may change the layout; with
     none, the lexer's columns must stay below the present one, or start
     the line again where the lexer would.  A column below the narrowest
     layout's room never starts its line again, whatever the layouts of
     the lines before.  */
  uint32_t columns = u.count ? 1u << LINE_MAP_NARROWEST_COLUMN_BITS
                             : maps->max_column_hint;
  uint32_t restarts[2 * MOST_RESTARTS];
  unsigned restart_count = 0;
  if (!u.count && last >= columns)
    {
      if (!wide_line_restarts (scan, u, newline, restarts, &restart_count))
        return false;
      /* A directive's dispatch takes the line's location as the lexer
         leaves it after the name, a comment before it being wide enough
         to start the line again.  */
      if (u.directive && restart_count
          && restarts[0] < column_of (u, u.directive_name_end))
        return false;
    }
  else if (last >= columns || maps->max_column_hint < columns)
    return false;
  for (unsigned i = 0; i < u.count; i++)
    if (u.starts[i].column >= columns)
      return false;
  begin_unit (state, u);
  for (unsigned i = 0; i < restart_count; i++)
    line_map_set_column_location (maps, restarts[i]);
  for (unsigned i = 0; i < u.count; i++)
    {
      if (u.starts[i].column)
        line_map_set_column_location (maps, u.starts[i].column);
      advance_source_line (state, u.starts[i].hint);
    }
  line_map_set_column_location (maps, last);
  advance_source_line (state, 0);
  end_unit (state, u);
  return true;
}

} // namespace

const unsigned char *
next_skipped_byte_by_bytes (const unsigned char *p, bool names)
{
  if (names)
    while (is_passed_byte (*p))
      p++;
  else
    while (is_passed_byte (*p) || is_name_byte (*p) || *p == '.'
           || *p == '#' || *p == '%')
      p++;
  return p;
}

const unsigned char *
next_comment_byte_by_bytes (const unsigned char *p, bool block, bool extended)
{
  return comment_stop_by_bytes (p, block, extended);
}

#if defined(__SSE2__)
const unsigned char *
next_comment_byte_by_blocks (const unsigned char *p, bool block,
                             bool extended)
{
  return comment_stop_in_blocks (p, block, extended);
}

const unsigned char *
next_skipped_byte_by_blocks (const unsigned char *p, bool names)
{
  static_assert (sizeof (__m128i) <= BUFFER_PADDING,
                 "a block read at a line end stays inside the padding");
  for (;; p += sizeof (__m128i))
    {
      __m128i block = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
      /* Null, line ends, form feeds and vertical tabs; quotes and '$';
         '/', '<', '?' and the backslash.  */
      __m128i special = _mm_or_si128 (
        _mm_or_si128 (
          _mm_or_si128 (bytes_equal (block, 0), bytes_between (block, 0x0a, 0x0d)),
          _mm_or_si128 (_mm_or_si128 (bytes_equal (block, '"'),
                                      bytes_equal (block, '$')),
                        bytes_equal (block, '\''))),
        _mm_or_si128 (
          _mm_or_si128 (bytes_equal (block, '/'), bytes_equal (block, '<')),
          _mm_or_si128 (bytes_equal (block, '?'), bytes_equal (block, '\\'))));
      /* With names: their bytes, those of numbers, '.', '#' and '%'.  */
      if (names)
        special = _mm_or_si128 (
          _mm_or_si128 (
            _mm_or_si128 (
              bytes_between (block, '0', '9'),
              bytes_between (_mm_or_si128 (block, _mm_set1_epi8 (0x20)), 'a',
                             'z')),
            bytes_equal (block, '_')),
          _mm_or_si128 (
            _mm_or_si128 (bytes_equal (block, '.'), bytes_equal (block, '#')),
            _mm_or_si128 (special, bytes_equal (block, '%'))));
      unsigned mask = (unsigned) _mm_movemask_epi8 (special)
                      | (unsigned) _mm_movemask_epi8 (block);
      if (mask)
        return p + __builtin_ctz (mask);
    }
}
#endif

const unsigned char *
pass_plain_lines_by_bytes (const unsigned char *line,
                           const plain_lines_scan &scan, uint32_t *passed,
                           const unsigned char **last)
{
  uint32_t count = 0;
  for (const unsigned char *p = line;; p++)
    {
      unsigned char c = *p;
      if (c == '\n')
        {
          if ((uint32_t) (p + 1 - line) >= scan.width || p + 1 >= scan.limit
              || count == scan.count)
            break;
          count++;
          *last = line;
          line = p + 1;
        }
      else if (!is_passed_byte (c) && !is_name_byte (c) && c != '.'
               && c != '<')
        break;
    }
  *passed = count;
  return line;
}

#if defined(__SSE2__)
const unsigned char *
pass_plain_lines_by_blocks (const unsigned char *line,
                            const plain_lines_scan &scan, uint32_t *passed,
                            const unsigned char **last)
{
  uint32_t count = 0;
  for (const unsigned char *p = line;; p += sizeof (__m128i))
    {
      /* The text is read here first, faster than the processor fetches
         it unasked (a mapped file's pages are seldom in its caches): a
         kilobyte ahead took 3 to 5 % off a run that skips 7.5 MB.  A
         prefetch never faults, even past the text.  */
      __builtin_prefetch (p + 1024);
      __m128i block = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
      /* Null, carriage returns, form feeds and vertical tabs; quotes, '#',
         '$' and '%'; '/', '?' and the backslash; bytes above 0x7F.  */
      __m128i special = _mm_or_si128 (
        _mm_or_si128 (
          _mm_or_si128 (bytes_equal (block, 0), bytes_between (block, 0x0b, 0x0d)),
          _mm_or_si128 (bytes_between (block, '"', '%'), bytes_equal (block, '\''))),
        _mm_or_si128 (
          _mm_or_si128 (bytes_equal (block, '/'), bytes_equal (block, '?')),
          bytes_equal (block, '\\')));
      unsigned stops = (unsigned) _mm_movemask_epi8 (special)
                       | (unsigned) _mm_movemask_epi8 (block);
      unsigned newlines
        = (unsigned) _mm_movemask_epi8 (bytes_equal (block, '\n'));
      if (stops)
        newlines &= (stops & -stops) - 1;
      for (; newlines; newlines &= newlines - 1)
        {
          const unsigned char *newline = p + __builtin_ctz (newlines);
          if ((uint32_t) (newline + 1 - line) >= scan.width
              || newline + 1 >= scan.limit || count == scan.count)
            {
              *passed = count;
              return line;
            }
          count++;
          *last = line;
          line = newline + 1;
        }
      if (stops)
        break;
    }
  *passed = count;
  return line;
}
#endif

namespace {

/* Whether the lines that follow may be passed here at all: the lexer is
   at the start of a line of a skipped group in a buffer of its own text,
   with nothing that lexes a line otherwise (a directive, a pragma, a macro
   call's arguments, lookahead, kept tokens, traditional mode) and no
   bidirectional context open.  */
bool
scan_may_start (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  if (!buffer || !buffer->need_line || !state->skipping_block
      || buffer->already_clean
      || state->overlaid_buffer || state->directive_mode
      || state->in_pragma_deferral || state->reading_macro_args
      || state->lookahead_count || state->keep_tokens
      || state->forced_token_location || state->angled_header_mode
      || state->settings.traditional_mode
      || !state->settings.skipped_line_scan)
    return false;
  /* A bidirectional control in a literal left open on its line leaves its
     context open: the end of the next comment or literal reports it,
     skipped or not, and closes it.  Until then the lines are the
     lexer's.  */
  return !bidi_context_open_p (state);
}

skip_scan
skip_scan_for (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  bool comments_plain = !state->keep_comments_now && !state->hooks.on_comment;
  return {
    state,
    state->current_buffer->limit,
    s.intern_skipped_names || s.warn_unused_macro_defs,
    comments_plain && line_comment_rule_of (state) == LINE_COMMENT_PLAIN,
    comments_plain,
    extended_bytes_looked_at_p (state),
    bidi_warnings_on (state),
    s.accept_digraphs,
    s.extra_number_forms,
    s.warn_comment_nesting,
    !s.input_preprocessed && !s.warn_traditional_diffs
      && !state->current_context->previous,
  };
}

/* The lines passed so far in one call.  */
struct skipped_run
{
  /* The start of the next line, and of the last one passed (null for
     none).  */
  const unsigned char *line;
  const unsigned char *last;
  /* Lines of one physical line each whose starts wait, to be made at
     once: most lines of a group.  */
  uint32_t plain_lines;
  uint32_t plain_room;
};

/* Passes the line that starts RUN's next, when names need no interning
   and it is one that most lines of such a group are: blanks, then a token
   that starts neither a directive, a comment nor a literal, then bytes
   that start nothing up to the line end or a line comment, or only such a
   comment; it is passed as the whole scan would pass it.  False, with
   nothing done, for any other line, which that scan reads from its
   start.  */
[[gnu::always_inline]] inline bool
pass_short_line (const skip_scan &scan, skipped_run &run)
{
  preprocessor_state *state = scan.state;
  line_map_set *maps = state->location_maps;
  const unsigned char *line = run.line;
  const unsigned char *p = line;
  while (*p == ' ' || *p == '\t')
    p++;
  byte_role first = role_of (*p);
  bool comment = first == ROLE_SLASH && p[1] == '/';
  if (!(first == ROLE_NAME || first == ROLE_DIGIT || first == ROLE_TOKEN
        || first == ROLE_NEWLINE || comment))
    return false;
  const unsigned char *newline = comment ? p : next_skipped_byte<false> (p);
  if (newline[0] == '/' && newline[1] == '/' && scan.plain_line_comments)
    newline = pass_line_comment (scan, newline + 2);
  uint32_t last_column = newline ? (uint32_t) (newline + 1 - line) : 0;
  if (!newline || *newline != '\n' || newline + 1 >= scan.limit
      || last_column >= maps->max_column_hint
      || !start_plain_line (maps, last_column, run.plain_lines,
                            run.plain_room))
    return false;
  if (first != ROLE_NEWLINE && !comment)
    state->guard_candidate_open = false;
  run.last = line;
  run.line = newline + 1;
  return true;
}

/* Reads the logical line that starts RUN's next into U and does what the
   lexer would have done for it; false, with nothing done, when the lexer
   must read it.  */
[[gnu::always_inline]] inline bool
pass_unit_step (const skip_scan &scan, skipped_run &run, unit &u)
{
  preprocessor_state *state = scan.state;
  line_map_set *maps = state->location_maps;
  u.line = run.line;
  u.last_step = 0;
  u.waiting = -1;
  u.count = 0;
  u.directive = nullptr;
  u.tokens = false;
  const unsigned char *newline = scan.intern_names
                                   ? pass_unit<true> (scan, run.line, u)
                                   : pass_unit<false> (scan, run.line, u);
  /* The last line is the lexer's: at its end the file ends, or the line
     count stops.  */
  if (!newline || newline + 1 >= scan.limit)
    return false;
  bool one_line = !u.count && column_of (u, newline) < maps->max_column_hint;
  /* A directive sees the location of its own line.  */
  if (one_line && u.directive)
    start_waiting_lines (maps, run.plain_lines, run.plain_room);
  if (one_line && run.plain_lines < run.plain_room)
    {
      begin_unit (state, u);
      run.plain_lines++;
      end_unit (state, u);
    }
  /* A directive's dispatch sees its line before the next starts, and may
     open or close a frame only once.  */
  else if (one_line && !u.directive
           && start_plain_line (maps, column_of (u, newline), run.plain_lines,
                                run.plain_room))
    end_unit (state, u);
  else
    {
      start_waiting_lines (maps, run.plain_lines, run.plain_room);
      if (!commit_unit (scan, u, newline))
        return false;
      run.plain_room = line_map_set_plain_lines_room (maps);
    }
  run.last = u.line;
  run.line = newline + 1;
  return true;
}

} // namespace

void
pass_skipped_lines (preprocessor_state *state)
{
  if (!scan_may_start (state))
    return;
  skip_scan scan = skip_scan_for (state);
  input_buffer *buffer = state->current_buffer;
  line_map_set *maps = state->location_maps;
  skipped_run run
    = { buffer->next_line, nullptr, 0, line_map_set_plain_lines_room (maps) };
  unit u;
  /* Far into the locations, a line's columns may be dropped; every unit
     stays well below that.  */
  while (run.line < buffer->limit
         && maps->highest_location < LINE_MAP_PLAIN_LAYOUT_LIMIT)
    {
      /* Runs of lines that hold nothing to look at are passed a block of
         bytes at a time, once a token has closed the guard candidate.  */
      if (!scan.intern_names && !state->guard_candidate_open
          && run.plain_lines < run.plain_room)
        {
          plain_lines_scan lines = { buffer->limit, maps->max_column_hint,
                                     run.plain_room - run.plain_lines };
          uint32_t passed;
#if defined(__SSE2__)
          run.line
            = pass_plain_lines_by_blocks (run.line, lines, &passed, &run.last);
#else
          run.line
            = pass_plain_lines_by_bytes (run.line, lines, &passed, &run.last);
#endif
          run.plain_lines += passed;
        }
      if (!scan.intern_names && pass_short_line (scan, run))
        continue;
      if (!pass_unit_step (scan, run, u))
        break;
    }
  start_waiting_lines (maps, run.plain_lines, run.plain_room);
  if (!run.last)
    return;
  /* Where the lexer would have left the buffer after the last line.  */
  buffer->line_base = const_cast<unsigned char *> (run.last);
  buffer->cursor = buffer->next_line = const_cast<unsigned char *> (run.line);
}
