/* The input buffer stack: each entry a text being lexed (a file, a macro
   definition text, a pragma text), cleaned one logical line at a time with
   line notes recording every splice and trigraph.  Directive processing and
   the file layer add their own fields to the record.  */
#ifndef TAV_LIBVESK_BUFFER_H
#define TAV_LIBVESK_BUFFER_H

#include <cstddef>

struct preprocessor_state;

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

  /* The block to free when the buffer is left, or null, and the size of
     the mapping it is when a file's text was mapped (else 0).  */
  void *text_to_free;
  size_t text_mapped_size;

  /* The file the text came from (null for a text buffer), its system
     header level, and the innermost conditional open in it.  */
  struct include_file *file;
  unsigned char system_level;
  struct conditional_frame *conditionals;
  /* The quoted __TIMESTAMP__ text of the file, once asked for.  */
  const unsigned char *timestamp;
};

/* TEXT ends at LENGTH with a line end.  A text that is not ALREADY_CLEAN
   is laid out as the file reader lays it out, with at least fifteen more
   bytes after that line end: line cleaning reads sixteen bytes at a
   time.  */
input_buffer *open_buffer (preprocessor_state *state, unsigned char *text,
                           size_t length, bool already_clean);
void leave_buffer (preprocessor_state *state);

void prepare_logical_line (preprocessor_state *state);
void _cpp_process_line_notes (preprocessor_state *state, bool in_comment);
bool fetch_fresh_line (preprocessor_state *state);
/* A report at COLUMN of the current source line.  */
void report_at_note (preprocessor_state *state, int level, int cause,
                     unsigned column, const char *format, ...)
  __attribute__ ((format (printf, 5, 6)));
/* Starts the source line after the current one.  */
void advance_source_line (preprocessor_state *state, unsigned column_hint);

#endif
