/* Comments: skipping block and line comments with the reports the dialect
   and the warnings ask for, recognising fall-through comments at five
   levels of strictness, and keeping comments as tokens and in the table
   the host reads afterwards.  */
#include "libvesk/buffer.h"
#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "libvesk/lex-rules.h"
#include "locations/line-map.h"
#include "utility/alloc.h"

#include <cstdlib>
#include <cstring>

namespace {

// Only space and tab count, not newlines or other white space.
bool
is_blank (unsigned char c)
{
  return c == ' ' || c == '\t';
}

/* A bounded cursor over a comment's body: reads never go past LIMIT.  */
struct body_cursor
{
  const unsigned char *p;
  const unsigned char *limit;

  size_t left () const { return (size_t) (limit - p); }
  bool at (unsigned char c) const { return p < limit && *p == c; }
  // An exact, case-sensitive match that advances only on success.
  bool take (const char *text)
  {
    size_t n = strlen (text);
    if (left () < n || memcmp (p, text, n) != 0)
      return false;
    p += n;
    return true;
  }
  // Folds the body byte by setting bit 0x20, so TEXT must be given in lower case.
  bool take_nocase (const char *text)
  {
    size_t n = strlen (text);
    if (left () < n)
      return false;
    for (size_t i = 0; i < n; i++)
      if ((p[i] | 0x20) != text[i])
        return false;
    p += n;
    return true;
  }
  void skip_blanks ()
  {
    while (p < limit && is_blank (*p))
      p++;
  }
  // Blanks, periods and exclamation marks that may surround the words.
  void skip_decoration ()
  {
    while (p < limit && (is_blank (*p) || *p == '.' || *p == '!'))
      p++;
  }
};

/* The comment ends at C's position: "*" "/" for a block comment, the
   newline for a line comment.  */
bool
at_comment_end (const body_cursor &c, bool block)
{
  // For a line comment, LIMIT is the cursor, which sits on the newline, so reading the byte at
  // LIMIT itself is allowed.
  if (block)
    return c.left () >= 2 && c.p[0] == '*' && c.p[1] == '/';
  return c.p < c.limit + 1 && *c.p == '\n';
}

/* Level 2: "fall", an optional s, blanks and dashes, "thru" or "through",
   anywhere in the comment and in any letter case.  */
bool
loose_fallthrough (const unsigned char *body, const unsigned char *end)
{
  // The shortest match, "fallthru", is 8 bytes long, so starts with 7 or fewer bytes left are not
  // tried. After a failed partial match, the scan resumes past the bytes it consumed.
  for (const unsigned char *p = body; end - p > 7; p++)
    {
      body_cursor c = { p, end };
      if (!c.take_nocase ("fall"))
        continue;
      if (c.at ('s') || c.at ('S'))
        c.p++;
      while (c.p < end && (is_blank (*c.p) || *c.p == '-'))
        c.p++;
      // "thr" followed by "u" or "ough" accepts both "thru" and "through".
      if (c.take_nocase ("thr") && (c.take_nocase ("u") || c.take_nocase ("ough")))
        return true;
      p = c.p;
    }
  return false;
}

/* Lead words of level 3: the text, whether it counts as upper case, and
   the first letter the next word may not start with.  */
struct lead_word
{
  const char *text;
  bool upper;
  char forbidden;
};

// Longer spellings come before their prefixes ("ELSE," before "ELSE", "INTENTIONALLY" before
// "INTENTIONAL"), so the longer one is taken. After "else " the next word may not start with 'F',
// and after "ELSE " it may not start with 'f'.
const lead_word lead_words[] = {
  { "ELSE,", true, 'f' },           { "ELSE", true, 'f' },
  { "Else,", false, 0 },            { "Else", false, 0 },
  { "else,", false, 'F' },          { "else", false, 'F' },
  { "INTENTIONALLY", true, 'f' },   { "INTENTIONAL", true, 'f' },
  { "Intentionally", false, 0 },    { "Intentional", false, 0 },
  { "intentionally", false, 'F' },  { "intentional", false, 'F' },
};

/* The "fall through" word pair of level 3 after any lead word.  */
bool
strict_fall_through (body_cursor &c, bool upper_lead, char forbidden)
{
  // Needs room for at least "fallthru".
  if (c.left () < 8 || (forbidden && c.at ((unsigned char) forbidden)))
    return false;
  if (c.take ("FALL"))
    {
      // An upper-case FALL may be followed by at most one of "S ", " " or "-" before THRU or
      // THROUGH.
      if (!c.take ("S ") && !c.take (" "))
        c.take ("-");
      return c.take ("THRU") || c.take ("THROUGH");
    }
  if (upper_lead)
    return false;
  bool capital = c.take ("Fall");
  if (!capital && !c.take ("fall"))
    return false;
  // The lower-case "thru" or "through" is accepted after either capitalisation of "fall", with or
  // without a separator.
  bool separated = c.take ("s ") || c.take (" ") || c.take ("-");
  if (c.take ("thru") || c.take ("through"))
    return true;
  // A capitalised "Thru" or "Through" is accepted only after "Fall" and a separator. So "Fall
  // Through" matches, but "FallThrough" does not.
  return capital && separated && (c.take ("Thru") || c.take ("Through"));
}

bool
level3_fallthrough (body_cursor c, bool block)
{
  c.skip_decoration ();
  bool upper_lead = false;
  char forbidden = 0;
  unsigned char first = c.p < c.limit ? *c.p : 0;
  // The minimum lengths are a lead word, its space and "fallthru": 5 + 8 = 13 for "else ", and 12
  // + 8 = 20 for "intentional ".
  size_t needed = (first == 'E' || first == 'e') ? 13 : 20;
  if ((first == 'E' || first == 'e' || first == 'I' || first == 'i')
      && c.left () >= needed)
    for (const lead_word &word : lead_words)
      {
        body_cursor saved = c;
        if (c.take (word.text) && c.take (" "))
          {
            upper_lead = word.upper;
            forbidden = word.forbidden;
            break;
          }
        // A partial match such as "else" without a following space is undone before the next row
        // is tried.
        c = saved;
      }
  if (!strict_fall_through (c, upper_lead, forbidden))
    return false;
  c.skip_decoration ();
  // A dash after the words starts a free-form remark that runs to the end of the comment. For
  // example, "Fall through - to next case" matches.
  if (c.at ('-'))
    while (c.p < c.limit && *c.p && *c.p != '\n' && *c.p != '\r'
           && !(block && at_comment_end (c, true)))
      c.p++;
  return at_comment_end (c, block);
}

bool
fallthrough_comment_p (preprocessor_state *state, const unsigned char *body,
                       bool block)
{
  // The comment has just been skipped, so the cursor is its end: the newline for a line comment,
  // or just past the closing delimiter for a block comment.
  const unsigned char *cursor = state->current_buffer->cursor;
  int level = state->settings.fallthrough_comment_level;
  // Level 1 counts every comment; level values other than 1 to 4 match none.
  if (level == 1)
    return true;
  if (level == 2)
    return loose_fallthrough (body, cursor);
  if (level != 3 && level != 4)
    return false;
  body_cursor c = { body, cursor };
  if (c.at ('-') || c.at ('@'))
    {
      // "-fallthrough" is 12 bytes. These forms allow nothing, not even blanks, before the comment
      // end. A body that starts with '-' or '@' but is neither form is rejected without trying the
      // other grammars.
      if (c.left () < 12 || !(c.take ("-fallthrough") || c.take ("@fallthrough@")))
        return false;
      return at_comment_end (c, block);
    }
  if (c.at ('l'))
    {
      if (!c.take ("lint -fallthrough"))
        return false;
      c.skip_blanks ();
      return at_comment_end (c, block);
    }
  if (level == 3)
    return level3_fallthrough (c, block);
  // Level 4 accepts only the upper-case word, surrounded by blanks.
  c.skip_blanks ();
  if (!c.take ("FALLTHROUGH") && !c.take ("FALLTHRU"))
    return false;
  c.skip_blanks ();
  return at_comment_end (c, block);
}

void
note_once_per_file (preprocessor_state *state, bool reported)
{
  // The note follows only a report that was actually issued. The flag is set either way.
  if (reported)
    issue_diagnostic (state, DL_NOTE,
                      "(this will be reported only once per input file)");
  state->current_buffer->warned_cplusplus_comments = true;
}

/* The reports a "//" comment gets in dialects without them; false when
   "//" is not a comment here.  */
bool
check_line_comment_dialect (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  switch (line_comment_rule_of (state))
    {
    case LINE_COMMENT_PLAIN:
      return true;
    case LINE_COMMENT_NONE:
      return false;
    case LINE_COMMENT_PEDANTIC_C90:
      note_once_per_file (state, issue_pedwarn (state, WC_NONE,
                                                "C++ style comments are not "
                                                "allowed in ISO C90"));
      return true;
    case LINE_COMMENT_COMPAT_C90:
      note_once_per_file (state,
                          issue_diagnostic (state, DL_WARNING,
                                            "C++ style comments are "
                                            "incompatible with C90"));
      return true;
    case LINE_COMMENT_STRICT_C90:
      if (buffer->cursor[1] == '*' || state->directive_mode
          || state->skipping_block)
        return false;
      // Only this rule checks the buffer's flag here, so its error appears once per input file.
      if (!buffer->warned_cplusplus_comments)
        note_once_per_file (state,
                            issue_diagnostic (state, DL_ERROR,
                                              "C++ style comments are not "
                                              "allowed in ISO C90"));
      return true;
    }
  return true;
}

/* Skips the rest of a line comment; true when it crossed a splice.  */
bool
skip_line_comment (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  line_map_set *maps = state->location_maps;
  // Taken before the line notes are processed. A line that was spliced onto the comment raises
  // highest_line, which is how the return value is found.
  location_id first_line = maps->highest_line;
  if (!extended_bytes_looked_at_p (state))
    while (*buffer->cursor != '\n')
      buffer->cursor++;
  else
    {
      const unsigned char *p = buffer->cursor;
      // Bytes from 0x80 up go through handle_extended_byte, which returns where the next character
      // starts.
      while (*p != '\n')
        p = *p < 0x80 ? p + 1 : handle_extended_byte (state, p);
      buffer->cursor = const_cast<unsigned char *> (p);
      if (bidi_context_open_p (state))
        check_bidi_unclosed (state, p);
    }
  _cpp_process_line_notes (state, true);
  return first_line != maps->highest_line;
}

void
store_comment (preprocessor_state *state, const unsigned char *text,
               size_t length, location_id location)
{
  // The table starts at 256 entries and doubles when full.
  if (state->saved_comment_count == state->saved_comment_capacity)
    {
      state->saved_comment_capacity
        = state->saved_comment_capacity ? state->saved_comment_capacity * 2
                                        : 256;
      state->saved_comments = static_cast<saved_comment *> (
        realloc_or_exit (state->saved_comments,
                  state->saved_comment_capacity * sizeof (saved_comment)));
    }
  // The text is copied with a terminating NUL, because the caller's text lives in the scratch
  // pool. The copies belong to the state until release_saved_comments.
  char *copy = static_cast<char *> (malloc_or_exit (length + 1));
  memcpy (copy, text, length);
  copy[length] = '\0';
  state->saved_comments[state->saved_comment_count++] = { copy, location };
}

/* Makes the comment from the '/' at BASE to the cursor the COMMENT token;
   inside a directive or a macro call a line comment becomes a block
   comment, so that it cannot swallow what follows it on the line.  */
void
save_comment (preprocessor_state *state, preprocessing_token *token,
              const unsigned char *base, bool line_comment)
{
  const unsigned char *cursor = state->current_buffer->cursor;
  size_t length = (size_t) (cursor - base);
  // The line terminator is not part of the comment text.
  if (cursor[-1] == '\n' || cursor[-1] == '\r')
    length--;
  bool convert
    = line_comment && (state->directive_mode || state->reading_macro_args);
  size_t text_length = convert ? length + 2 : length;
  unsigned char *text = scratch_reserve (state, text_length);
  memcpy (text, base, length);
  if (convert)
    {
      text[1] = '*';
      text[text_length - 2] = '*';
      text[text_length - 1] = '/';
      for (size_t i = 2; i < text_length - 2; i++)
        if (text[i] == '/' && (text[i - 1] == '*' || text[i + 1] == '*'))
          text[i] = '|';
    }
  token->kind = TOKEN_COMMENT;
  token->value.literal.text = text;
  token->value.literal.length = (uint32_t) text_length;
  store_comment (state, text, text_length, token->location);
}

} // namespace

bool
pass_block_comment (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  const unsigned char *cur = buffer->cursor + 1;
  bool extended = extended_bytes_looked_at_p (state);
  if (*cur == '/')
    cur++;
  for (;;)
    {
      unsigned char c = *cur++;
      if (c == '/')
        {
          if (cur[-2] == '*')
            {
              if (bidi_context_open_p (state))
                check_bidi_unclosed (state, cur);
              break;
            }
          if (state->settings.warn_comment_nesting && cur[0] == '*'
              && cur[1] != '/')
            {
              buffer->cursor = const_cast<unsigned char *> (cur);
              issue_warning_with_line (state, WC_COMMENT,
                                       state->location_maps->highest_line,
                                       (unsigned) (cur - buffer->line_base),
                                       "\"/*\" within comment");
            }
        }
      else if (c == '\n')
        {
          buffer->cursor = const_cast<unsigned char *> (cur - 1);
          if (bidi_context_open_p (state))
            check_bidi_unclosed (state, cur);
          _cpp_process_line_notes (state, true);
          /* A text laid over the buffer (traditional mode) is one line.  */
          if (state->overlaid_buffer || buffer->next_line >= buffer->limit)
            return true;
          prepare_logical_line (state);
          advance_source_line (
            state, (unsigned) (buffer->next_line - buffer->line_base));
          cur = buffer->cursor;
        }
      else if (c >= 0x80 && extended)
        cur = handle_extended_byte (state, cur - 1);
    }
  // On the normal exit the cursor is just past the closing delimiter.
  buffer->cursor = const_cast<unsigned char *> (cur);
  _cpp_process_line_notes (state, true);
  return false;
}

// A view of the state's table. The texts stay owned by the state and are freed by
// release_saved_comments.
comment_table
lexer_comments (preprocessor_state *state)
{
  return { state->saved_comments, state->saved_comment_count,
           state->saved_comment_capacity };
}

void
release_saved_comments (preprocessor_state *state)
{
  for (int i = 0; i < state->saved_comment_count; i++)
    free (state->saved_comments[i].text);
  free (state->saved_comments);
  state->saved_comments = nullptr;
  // Emptied so that comments can be collected again from scratch.
  state->saved_comment_count = state->saved_comment_capacity = 0;
}

bool
lex_comment (preprocessor_state *state, preprocessing_token *result,
             const unsigned char *base, bool *fallthrough, bool *returned)
{
  input_buffer *buffer = state->current_buffer;
  // The cursor is on the byte after the first '/'. Anything but '*' or '/' there, or a "//" the
  // dialect rejects, returns false with nothing consumed.
  unsigned char kind = *buffer->cursor;
  if (kind == '*')
    {
      if (pass_block_comment (state))
        issue_diagnostic (state, DL_ERROR, "unterminated comment");
    }
  else if (kind == '/')
    {
      if (!check_line_comment_dialect (state))
        return false;
      // The multi-line warning applies only to line comments that crossed a splice.
      if (skip_line_comment (state) && state->settings.warn_comment_nesting)
        issue_warning (state, WC_COMMENT, "multi-line comment");
    }
  else
    return false;

  if (fallthrough_comment_p (state, base + 2, kind == '*'))
    *fallthrough = true;
  buffer = state->current_buffer;
  if (state->hooks.on_comment)
    state->hooks.on_comment (state, result->location, base,
                             (size_t) (buffer->cursor - base));
  // A dropped comment only marks the next token as preceded by space. *fallthrough is left set for
  // the caller.
  if (!state->keep_comments_now)
    {
      result->flags |= TF_SPACE_BEFORE;
      *returned = false;
      return true;
    }
  // A kept comment carries the fall-through mark on its own token.
  if (*fallthrough)
    result->flags |= TF_FALLTHROUGH_BEFORE;
  save_comment (state, result, base, kind == '/');
  *returned = true;
  return true;
}
