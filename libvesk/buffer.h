/* The input buffer stack: each entry a text being lexed (a file, a macro
   definition text, a pragma text), cleaned one logical line at a time with
   line notes recording every splice and trigraph.  Directive processing and
   the file layer add their own fields to the record.  */
#ifndef TAV_LIBVESK_BUFFER_H
#define TAV_LIBVESK_BUFFER_H

#include "libvesk/files.h"

#include <cstddef>

struct preprocessor_state;

/* How many bytes of every text a buffer is opened on stay readable from
   the line end at its limit on, that line end included: line cleaning
   reads a block of bytes at a time, and the block that holds the text's
   last line end must lie inside the text's allocation.  */
enum
{
  BUFFER_PADDING = 16
};

/* A change the cleaner made: a splice ('\\' or ' ' when white space came
   between backslash and newline), a trigraph (its third character), or
   '\n', the sentinel after every line's notes.  */
struct line_note
{
  unsigned char *position;
  int kind;
};

struct input_buffer
{
  unsigned char *cursor;
  unsigned char *line_base;
  unsigned char *next_line;
  unsigned char *text_start;
  /* A '\n' sits at the limit, and padding after it.  */
  unsigned char *limit;

  line_note *notes;
  /* No note is due while the cursor is below this: the position of the
     next note, or anything lower (null asks for the full check).  The
     lexer tests it at every token, so the test is one comparison.  */
  const unsigned char *next_note_position;
  unsigned note_index;
  unsigned note_count;
  unsigned note_capacity;

  input_buffer *enclosing;

  bool need_line;
  bool warned_cplusplus_comments;
  bool already_clean;
  bool return_at_eof;

  /* The block to free when the buffer is left, or null, and how it holds
     a file's text.  */
  void *text_to_free;
  file_mapping text_mapping;

  /* The file the text came from (null for a text buffer), its system
     header level, and the innermost conditional open in it.  */
  struct include_file *file;
  unsigned char system_level;
  struct conditional_frame *conditionals;
  /* The quoted __TIMESTAMP__ text of the file, once asked for.  */
  const unsigned char *timestamp;
};

/* TEXT ends at LENGTH with a line end, and BUFFER_PADDING bytes from that
   line end on are readable.  */
input_buffer *open_buffer (preprocessor_state *state, unsigned char *text,
                           size_t length, bool already_clean);
/* A copy of the LENGTH bytes at TEXT with a line end and zero bytes after
   them, a text a buffer can be opened on; the caller frees it.  */
unsigned char *padded_copy (const void *text, size_t length);
void leave_buffer (preprocessor_state *state);

void prepare_logical_line (preprocessor_state *state);
/* The first byte from P on that line cleaning must look at: a backslash,
   a question mark or a line end.  Two ways of finding it, both compiled
   wherever they can be so that one table of cases tests both: eight
   bytes at a time in a 64-bit word on any machine, and sixteen at a time
   where the processor compares that many at once.  Each reads whole
   blocks, so a line end must come with BUFFER_PADDING readable bytes.  */
unsigned char *next_cleaning_byte_by_words (unsigned char *p);
#if defined(__SSE2__)
unsigned char *next_cleaning_byte_by_blocks (unsigned char *p);
#endif
/* The faster of the two where it is compiled.  */
unsigned char *next_cleaning_byte (unsigned char *p);
void _cpp_process_line_notes (preprocessor_state *state, bool in_comment);
bool fetch_fresh_line (preprocessor_state *state);
/* A report at COLUMN of the current source line.  */
void report_at_note (preprocessor_state *state, int level, int cause,
                     unsigned column, const char *format, ...)
  __attribute__ ((format (printf, 5, 6)));
/* The lexer went past the line end that line cleaning found, or read
   otherwise than a scan of the raw text expected: only another process
   writing to a mapped file can do that.  The change is reported and the
   rest of the file is not read; in a text that is not a mapping it is an
   internal error in FUNCTION.  */
void report_moved_line_end (preprocessor_state *state, input_buffer *buffer,
                            const char *function);
/* Starts the source line after the current one.  */
void advance_source_line (preprocessor_state *state, unsigned column_hint);

#endif
