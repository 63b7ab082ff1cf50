/* The rules of reading a line that the lexer, the line cleaner and the
   scan of skipped lines must decide alike: the scan passes a line only
   where the lexer would pass it with nothing to report, so each rule is
   written once here, inline, for the hot loops of both to ask.  */
#ifndef TAV_LIBVESK_LEX_RULES_H
#define TAV_LIBVESK_LEX_RULES_H

#include "libvesk/buffer.h"
#include "libvesk/lex.h"
#include "utility/char-class.h"

/* Horizontal white space, null bytes included: what the lexer takes in a
   run of blanks, and what may stand between a backslash and the line end
   of a splice.  */
inline bool
is_nvspace (unsigned char c)
{
  return char_class_table[c] & CC_NVSPACE;
}

inline bool
starts_trigraph (const unsigned char *p)
{
  return p[0] == '?' && p[1] == '?' && trigraph_map[p[2]];
}

/* Whether C, after PREV in a preprocessing number, is the sign of its
   exponent; P_SIGNS for the dialects with hexadecimal ones.  P_SIGNS is
   taken by reference so that it is read only after a 'p' or 'P': taken
   by value it was loaded at every byte, and the lexer's loop kept its
   registers worse for it (an instruction more for each token).  */
inline bool
number_sign_p (unsigned char c, unsigned char prev, const bool &p_signs)
{
  return (c == '+' || c == '-')
         && (prev == 'e' || prev == 'E'
             || ((prev == 'p' || prev == 'P') && p_signs));
}

/* What a "//" comment is in the present dialect and file.  */
enum line_comment_rule
{
  /* A comment with nothing to report.  */
  LINE_COMMENT_PLAIN,
  /* Not a comment at all.  */
  LINE_COMMENT_NONE,
  /* A comment reported once per file, by a pedantic warning or a
     compatibility warning.  */
  LINE_COMMENT_PEDANTIC_C90,
  LINE_COMMENT_COMPAT_C90,
  /* Strict C90: no comment inside a directive or a skipped group, and an
     error once per file elsewhere.  */
  LINE_COMMENT_STRICT_C90
};

inline line_comment_rule
line_comment_rule_of (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  if (s.traditional_mode)
    return LINE_COMMENT_NONE;
  bool warned = state->current_buffer->warned_cplusplus_comments;
  line_comment_rule rule = LINE_COMMENT_PLAIN;
  if (s.language == lang_c89_ext && s.pedantic && !warned)
    rule = LINE_COMMENT_PEDANTIC_C90;
  else if (s.compat_c90_warnings > 0 && !s.is_cxx && !warned)
    rule = LINE_COMMENT_COMPAT_C90;
  else if (s.language == lang_c89 || s.language == lang_c94)
    rule = LINE_COMMENT_STRICT_C90;
  /* In most dialects there is nothing to report, and the header's level
     need not be looked up; a system header has no reports.  */
  if (rule != LINE_COMMENT_PLAIN && buffer_in_system_header (state))
    return LINE_COMMENT_PLAIN;
  return rule;
}

/* Whether a form feed or vertical tab is reported: inside a directive,
   under -pedantic.  */
inline bool
feed_reported_p (bool in_directive, const preprocessor_settings &s)
{
  return in_directive && s.pedantic;
}

/* Whether the bytes above 0x7F of a comment or literal get a look, for
   bidirectional controls or invalid UTF-8.  */
inline bool
extended_bytes_looked_at_p (const preprocessor_state *state)
{
  return bidi_warnings_on (state) || bad_utf8_warnings_on (state);
}

/* Whether the escape whose letter is LETTER in a literal is checked as a
   bidirectional control: a character name, while BIDI warnings are on.  */
inline bool
escape_checked_for_bidi_p (unsigned char letter, bool bidi)
{
  return (letter == 'u' || letter == 'U' || letter == 'N') && bidi;
}

/* Whether the end of a comment or literal has a bidirectional context to
   report and close: one left open by a control before it.  */
inline bool
bidi_context_open_p (const preprocessor_state *state)
{
  return bidi_warnings_on (state) && bidi_stack_depth ();
}

#endif
