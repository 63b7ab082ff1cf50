/* Display widths of UTF-8 text, Unicode character properties and UTF-8
   well-formedness.  Plain functions over byte ranges and constant tables:
   nothing here needs a preprocessor state, which is why the caret display,
   the text art and the JSON writers can use them on their own.  */
#ifndef TAV_LIBVESK_CHARSET_H
#define TAV_LIBVESK_CHARSET_H

#include <cstddef>
#include <cstdint>

/* How a walk measures text; built by its users and borrowed by the walker.  */
struct display_width_policy
{
  int tab_stop;
  /* Columns given to a byte that does not start a valid sequence.  */
  int undecodable_width;
  int (*width_function) (uint32_t code_point);
};

/* What one walker step consumed.  */
struct width_step_result
{
  const unsigned char *start;
  const unsigned char *end;
  bool valid;
  /* 9 for a tab; left as it was for an undecodable byte.  */
  uint32_t code_point;
};

/* Walks a line of UTF-8 text one character at a time, counting display
   columns.  Lives on its user's stack and owns nothing.  */
class cpp_display_width_computation
{
public:
  cpp_display_width_computation (const unsigned char *text, int length,
                                 const display_width_policy &policy);

  int take_next_code_point (width_step_result *result = nullptr);
  int skip_display_columns (int n);

  bool done () const { return bytes_remaining == 0; }
  int display_column () const { return column; }
  const unsigned char *next_byte () const { return next; }
  int bytes_consumed () const { return next - start; }

private:
  const unsigned char *const start;
  const unsigned char *next;
  size_t bytes_remaining;
  const display_width_policy *policy;
  int column;
};

int display_column_at_byte (const unsigned char *text, int length,
                            int byte_count,
                            const display_width_policy &policy);
int byte_at_display_column (const unsigned char *text, int length,
                            int columns, const display_width_policy &policy);

int code_point_width (uint32_t code_point);
bool code_point_is_combining (uint32_t code_point);
bool code_point_is_printable (uint32_t code_point);

/* Reads one sequence of up to six bytes from the AVAILABLE bytes at *INPUT.
   On success stores the value, advances *INPUT and returns true; on failure
   leaves both alone.  No upper bound beyond 31 bits is applied.  */
bool utf8_read_code_point (const unsigned char **input, size_t available,
                           uint32_t *value);

bool utf8_text_is_valid (const unsigned char *bytes, size_t length);
int utf8_bom_length (const unsigned char *bytes, size_t length);

#endif
