/* The byte-level recognisers of directives-only scanning.  That mode
   finds directives on raw, uncleaned text without lexing it, so it must
   know where splices, comments, literals and module control lines stand;
   these functions answer that for one position at a time and report
   nothing themselves, leaving locations and reports to the scan loop.  */
#ifndef TAV_LIBVESK_DIRECTIVES_ONLY_H
#define TAV_LIBVESK_DIRECTIVES_ONLY_H

#include <cstddef>

struct preprocessor_settings;
struct preprocessor_state;

/* The host's callback: (state, kind, data, ...) with kind 0 for a stretch
   of text (line breaks, text, length), 1 after a directive when text
   remains (the line-map set's highest line location), and 2 for a token
   of a module control line (token, location).  */
typedef void (*directive_only_callback) (preprocessor_state *state, int kind,
                                         void *data, ...);

/* Runs the directives of the current buffer and of every buffer they
   push, handing all other text to CALLBACK, until the outermost buffer is
   finished.  */
void cpp_directive_only_process (preprocessor_state *state, void *data,
                                 directive_only_callback callback);

/* P is at a backslash: the position after the longest run of
   backslash-newline pairs starting there (a newline is LF, CR LF or a lone
   CR) that stays below LIMIT; P itself when no newline follows.  */
const unsigned char *skip_splices_forward (const unsigned char *p, const unsigned char *limit);
/* The byte before P, stepping back over backslash-newline pairs that end
   at P; null when P is the LOWER bound.  */
const unsigned char *skip_splices_backward (const unsigned char *p, const unsigned char *lower);
/* P is just after WORD's first letter: the rest of WORD, allowing splices
   between its letters, not followed by an identifier byte; then blanks and
   splices are skipped.  The position of the next byte, or null.  */
const unsigned char *match_word_across_splices (const char *word, const unsigned char *p,
                                        const unsigned char *limit);

/* Whether the apostrophe at QUOTE is a digit separator rather than the
   start of a character literal.  */
bool apostrophe_is_digit_separator (const preprocessor_settings &settings,
                                    const unsigned char *quote, const unsigned char *limit,
                                    const unsigned char *lower);
/* Whether the double quote at QUOTE opens a raw string.  */
bool double_quote_opens_raw_string (const preprocessor_settings &settings,
                                    const unsigned char *quote, const unsigned char *lower);

enum raw_delimiter_fault
{
  RAW_DELIMITER_OK,
  /* A byte that no delimiter may hold, or more than 16 bytes.  */
  RAW_DELIMITER_BAD_BYTE,
  RAW_DELIMITER_TOO_LONG
};

/* What a comment or literal covered: END is just after it, LINE_BREAKS
   the line breaks within it.  A raw string with a faulty delimiter is
   scanned as an ordinary string and keeps the delimiter's fault.  */
struct scan_extent
{
  const unsigned char *end;
  unsigned line_breaks;
  bool unterminated;
  raw_delimiter_fault delimiter_fault;
  unsigned char bad_byte;
};

/* P is at the '/' or '*' that follows the opening '/' (after splices).  */
scan_extent scan_block_comment (const unsigned char *p, const unsigned char *limit);
scan_extent scan_line_comment (const unsigned char *p, const unsigned char *limit);
/* QUOTE is at the opening quote.  */
scan_extent scan_literal (const unsigned char *quote, const unsigned char *limit, bool raw);

enum
{
  RAW_DELIMITER_LIMIT = 16
};

/* P is at the first byte of a line's first word: whether it starts a
   module control line.  */
bool starts_module_control_line (const preprocessor_settings &settings,
                                 const unsigned char *p, const unsigned char *limit);

#endif
