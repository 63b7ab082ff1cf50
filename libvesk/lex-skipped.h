/* The scan of skipped lines (lex-skipped.cc): its entry, called by the
   lexer at the start of a line in a skipped group, and the byte scans it
   does a block at a time where the processor can, each beside the byte
   rule it must agree with, for the tests that hold the two side by side.  */
#ifndef TAV_LIBVESK_LEX_SKIPPED_H
#define TAV_LIBVESK_LEX_SKIPPED_H

#include "libvesk/internal.h"

#include <cstdint>

/* Passes the whole lines of a skipped group from the buffer's next line on
   that the lexer would pass without a report and without anything that
   could change how it reads what follows: it interns their names and
   starts their lines in the line map as the lexer would, and stops at the
   first line it leaves to the lexer.  */
void pass_skipped_lines (preprocessor_state *state);
/* The first byte from P on that the scan of a skipped line must look at:
   any but a space, a tab or a punctuator that starts nothing (neither a
   comment, a literal, a number nor a directive), and without NAMES, any
   but those, a name's or number's byte, '.', '#' or '%'.  Two ways of finding it,
   both compiled wherever they can be so that one table of cases tests
   both: a byte at a time on any machine, and sixteen at a time where the
   processor compares that many at once, which needs BUFFER_PADDING
   readable bytes after a line end.  */
const unsigned char *next_skipped_byte_by_bytes (const unsigned char *p,
                                                 bool names);
#if defined(__SSE2__)
const unsigned char *next_skipped_byte_by_blocks (const unsigned char *p,
                                                  bool names);
#endif
/* The first byte from P on that a comment needs a look at: a line end,
   a byte that may start a splice or a trigraph, one above 0x7F when
   EXTENDED (see `extended_bytes_looked_at_p`) and, in a block comment
   (BLOCK), a '/' that may end it.  Two ways, as for `next_skipped_byte`,
   both asking `stops_comment_scan` of each byte.  */
inline bool
stops_comment_scan (unsigned char c, bool block, bool extended)
{
  return (c == '/' && block) || c == '\n' || c == '\\' || c == '?'
         || c == '\r' || (c >= 0x80 && extended);
}
const unsigned char *next_comment_byte_by_bytes (const unsigned char *p,
                                                 bool block, bool extended);
#if defined(__SSE2__)
const unsigned char *next_comment_byte_by_blocks (const unsigned char *p,
                                                  bool block, bool extended);
#endif
/* The lines of a skipped group from LINE on that hold nothing the scan of
   a skipped line must look at without names (and no '#' or '%', which
   could start a directive), at most COUNT of them, each with its line end
   below column WIDTH and before LIMIT - 1, where the text's last line
   ends: the start of the first line not among them, with *PASSED set to
   their number and *LAST to the start of the last of them (untouched for
   none).  Two ways, as for `next_skipped_byte`.  */
struct plain_lines_scan
{
  const unsigned char *limit;
  uint32_t width;
  uint32_t count;
};
const unsigned char *pass_plain_lines_by_bytes (const unsigned char *line,
                                                const plain_lines_scan &scan,
                                                uint32_t *passed,
                                                const unsigned char **last);
#if defined(__SSE2__)
const unsigned char *pass_plain_lines_by_blocks (const unsigned char *line,
                                                 const plain_lines_scan &scan,
                                                 uint32_t *passed,
                                                 const unsigned char **last);
#endif
#endif
