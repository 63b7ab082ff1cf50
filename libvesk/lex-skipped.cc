/* Passing the lines of a skipped group without making their tokens.  A
   skipped line can still start a directive, open a comment or a raw string
   that hides what follows, give a report, and it still takes its place in
   the line map and interns its names (the identifier table's order is what
   a dump of the macros follows).  A line whose bytes leave no doubt about
   all of that is passed here with only the interning and the line
   bookkeeping the lexer would have done; at the first byte that could do
   anything more, the line is left whole to the lexer, which lexes it again
   from its start (interning a name twice changes nothing).  */
#include "libvesk/buffer.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"

#include <cstdint>

namespace {

/* What a byte does in the code of a skipped line.  */
enum byte_role : uint8_t
{
  /* A punctuator or a byte that is a token of its own.  */
  ROLE_TOKEN,
  ROLE_BLANK,
  ROLE_NAME,
  ROLE_DIGIT,
  ROLE_DOT,
  ROLE_QUOTE,
  ROLE_SLASH,
  ROLE_HASH,
  ROLE_PERCENT,
  ROLE_QUESTION,
  ROLE_NEWLINE,
  /* A splice, a character name, a lone carriage return (a line end), a
     null byte (reported), '$' and bytes above 0x7F (names and reports
     that depend on the settings): the lexer's business.  */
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
        else if (c == ' ' || c == '\t' || c == '\f' || c == '\v')
          r = ROLE_BLANK;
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
        else if (c == '\n')
          r = ROLE_NEWLINE;
        else if (c == '\\' || c == '\r' || c == 0 || c == '$' || c >= 0x80)
          r = ROLE_LEXER;
        role[c] = (uint8_t) r;
      }
  }
};
constexpr role_table roles;

bool
is_name_byte (unsigned char c)
{
  byte_role r = (byte_role) roles.role[c];
  return r == ROLE_NAME || r == ROLE_DIGIT;
}

/* Whether a name or number that ends before C could go on (a '$', a
   character name, a UTF-8 character) or be a literal's prefix or hold a
   digit separator: only the lexer can tell.  */
bool
ends_in_doubt (unsigned char c)
{
  return c == '"' || c == '\'' || roles.role[c] == ROLE_LEXER;
}

bool
starts_trigraph (const unsigned char *p)
{
  return p[0] == '?' && p[1] == '?' && trigraph_map[p[2]];
}

/* A backslash in a comment or literal that may end its line: with blanks
   or null bytes after it, line cleaning may splice there.  */
bool
backslash_in_doubt (const unsigned char *backslash)
{
  unsigned char c = backslash[1];
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0'
         || c == '\n' || c == '\r';
}

/* What the settings and the state allow on the lines of one call.  */
struct skip_scan
{
  preprocessor_state *state;
  const unsigned char *limit;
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
};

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

/* The end of the block comment whose body starts at P, on its line; null
   when the lexer must see it.  */
const unsigned char *
pass_block_comment_on_line (const skip_scan &scan, const unsigned char *p)
{
  if (*p == '/')
    p++;
  for (;; p++)
    {
      if (*p == '/')
        {
          if (p[-1] == '*')
            return p + 1;
          if (scan.nesting_warnings && p[1] == '*' && p[2] != '/')
            return nullptr;
        }
      else if (*p == '\n' || text_byte_in_doubt (scan, p))
        return nullptr;
    }
}

/* The newline that ends the line comment whose body starts at P; null
   when the lexer must see it.  */
const unsigned char *
pass_line_comment (const skip_scan &scan, const unsigned char *p)
{
  for (; *p != '\n'; p++)
    if (text_byte_in_doubt (scan, p))
      return nullptr;
  return p;
}

/* The end of the literal whose quote is at QUOTE, when it ends on its
   line with nothing to report; else null.  */
const unsigned char *
pass_literal (const skip_scan &scan, const unsigned char *quote)
{
  for (const unsigned char *p = quote + 1;; p++)
    {
      unsigned char c = *p;
      if (c == *quote)
        return p + 1;
      if (c == '\\')
        {
          /* An escape: only a character name can hold a control that
             the bidirectional check reports.  */
          unsigned char next = p[1];
          if (backslash_in_doubt (p) || next == '?' || next >= 0x80
              || ((next == 'u' || next == 'U' || next == 'N')
                  && scan.bidi_escapes))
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
      unsigned char prev = p[-1];
      if ((c == '+' || c == '-')
          && (prev == 'e' || prev == 'E'
              || ((prev == 'p' || prev == 'P') && scan.number_p_signs)))
        continue;
      return p;
    }
}

/* Passes the line that starts at LINE; the start of the next line, or
   null when the lexer must read this one.  *TOKENS tells whether the line
   held a token.  */
const unsigned char *
pass_line (const skip_scan &scan, const unsigned char *line, bool *tokens)
{
  preprocessor_state *state = scan.state;
  const unsigned char *p = line;
  bool at_start = true;
  bool token_seen = false;
  for (;;)
    {
      unsigned char c = *p;
      switch ((byte_role) roles.role[c])
        {
        case ROLE_BLANK:
          p++;
          continue;
        case ROLE_NAME:
          {
            const unsigned char *start = p;
            uint32_t hash = ident_hash_step (0, c);
            for (p++; is_name_byte (*p); p++)
              hash = ident_hash_step (hash, *p);
            if (ends_in_doubt (*p))
              return nullptr;
            size_t length = (size_t) (p - start);
            ident_table_intern_hashed (state->identifiers, start, length,
                                       ident_hash_finish (hash, length));
            break;
          }
        case ROLE_DOT:
          if (roles.role[p[1]] != ROLE_DIGIT)
            {
              p++;
              break;
            }
          [[fallthrough]];
        case ROLE_DIGIT:
          p = pass_number (scan, p);
          if (ends_in_doubt (*p))
            return nullptr;
          break;
        case ROLE_QUOTE:
          p = pass_literal (scan, p);
          if (!p)
            return nullptr;
          break;
        case ROLE_SLASH:
          if (p[1] == '/')
            {
              if (!scan.plain_line_comments)
                return nullptr;
              p = pass_line_comment (scan, p + 2);
              if (!p)
                return nullptr;
              continue;
            }
          if (p[1] == '*')
            {
              if (!scan.plain_block_comments)
                return nullptr;
              p = pass_block_comment_on_line (scan, p + 2);
              if (!p)
                return nullptr;
              continue;
            }
          p++;
          break;
        case ROLE_HASH:
          if (at_start)
            return nullptr;
          p++;
          break;
        case ROLE_PERCENT:
          if (at_start && p[1] == ':' && scan.digraphs)
            return nullptr;
          p++;
          break;
        case ROLE_QUESTION:
          if (starts_trigraph (p))
            return nullptr;
          p++;
          break;
        case ROLE_NEWLINE:
          {
            /* The last line is the lexer's: at its end the file ends, or
               the line count stops.  */
            if (p + 1 >= scan.limit)
              return nullptr;
            /* The lexer places the newline itself at this column; a
               column past the map's layout lays the line out again.  */
            line_map_set *maps = state->location_maps;
            uint32_t column = (uint32_t) (p - line + 1);
            if (column >= maps->max_column_hint)
              return nullptr;
            line_map_set_column_location (maps, column);
            advance_source_line (state, 0);
            *tokens |= token_seen;
            return p + 1;
          }
        case ROLE_LEXER:
          return nullptr;
        case ROLE_TOKEN:
          p++;
          break;
        }
      at_start = false;
      token_seen = true;
    }
}

/* Whether the lexer would skip a "//" comment here without a report.  */
bool
line_comments_plain (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  if (s.traditional_mode)
    return false;
  if (buffer_in_system_header (state))
    return true;
  bool warned = state->current_buffer->warned_cplusplus_comments;
  return !((s.language == lang_c89_ext && s.pedantic && !warned)
           || (s.compat_c90_warnings > 0 && !s.is_cxx && !warned)
           || s.language == lang_c89 || s.language == lang_c94);
}

} // namespace

void
pass_skipped_lines (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  if (!buffer || !buffer->need_line || buffer->already_clean
      || state->overlaid_buffer || state->directive_mode
      || state->in_pragma_deferral || state->reading_macro_args
      || state->lookahead_count || state->keep_tokens
      || state->forced_token_location || state->angled_header_mode
      || state->settings.traditional_mode)
    return;
  const preprocessor_settings &s = state->settings;
  bool comments_plain = !state->keep_comments_now && !state->hooks.on_comment;
  skip_scan scan = {
    state,
    buffer->limit,
    comments_plain && line_comments_plain (state),
    comments_plain,
    bidi_warnings_on (state) || bad_utf8_warnings_on (state),
    bidi_warnings_on (state),
    s.accept_digraphs,
    s.extra_number_forms,
    s.warn_comment_nesting,
  };
  bool tokens = false;
  const unsigned char *line = buffer->next_line;
  const unsigned char *last = nullptr;
  while (line < buffer->limit)
    {
      const unsigned char *next = pass_line (scan, line, &tokens);
      if (!next)
        break;
      last = line;
      line = next;
    }
  if (!last)
    return;
  if (tokens)
    state->guard_candidate_open = false;
  /* Where the lexer would have left the buffer after the last line.  */
  buffer->line_base = const_cast<unsigned char *> (last);
  buffer->cursor = buffer->next_line = const_cast<unsigned char *> (line);
}
