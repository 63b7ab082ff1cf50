/* String and character literal interpretation: the bytes of a literal in
   an execution character set, the value of a character constant, and the
   source range of each character of a (concatenated) string literal.  */
#ifndef TAV_LIBVESK_LITERALS_H
#define TAV_LIBVESK_LITERALS_H

#include "locations/line-map.h"

#include <cstddef>
#include <cstdint>

struct preprocessor_state;
struct preprocessing_token;
struct conversion_output;

/* The spelling of one string token, prefix and quotes included.  */
struct literal_token_text
{
  uint32_t length;
  const unsigned char *text;
};

/* An interpreted literal: a heap buffer the caller frees, ending in one
   zero code unit that the length counts.  */
struct interpreted_string
{
  size_t length;
  unsigned char *text;
};

/* One source range per character of an interpreted literal, then one for
   the closing quote.  */
struct literal_span_list
{
  location_extent *ranges;
  int count;
  int capacity;
};

/* Walks the columns of one string token.  */
struct literal_location_cursor
{
  location_id current;
  location_id step;
};

void literal_span_list_init (literal_span_list *list);
void literal_span_list_release (literal_span_list *list);
void literal_span_list_push (literal_span_list *list, location_extent range);
void literal_span_list_push_run (literal_span_list *list, int n,
                                 literal_location_cursor *cursor);

void literal_location_cursor_init (literal_location_cursor *cursor,
                                   location_id token_location,
                                   line_map_set *set);
location_extent literal_location_cursor_step (literal_location_cursor *cursor);

/* Interprets COUNT tokens as one literal of KIND into OUTPUT (when given).
   CURSORS (one per token) and SPANS come together or not at all.  */
bool cpp_interpret_string_1 (preprocessor_state *state,
                             const literal_token_text *tokens, size_t count,
                             interpreted_string *output, int kind,
                             literal_location_cursor *cursors,
                             literal_span_list *spans);
bool literal_to_execution_charset (preprocessor_state *state,
                                   const literal_token_text *tokens,
                                   size_t count, interpreted_string *output,
                                   int kind);
bool literal_to_source_charset (preprocessor_state *state,
                                const literal_token_text *tokens, size_t count,
                                interpreted_string *output, int kind);
/* Characters of the literal plus one for the terminator; 0 on failure.  */
size_t literal_char_count (preprocessor_state *state, size_t length,
                           const unsigned char *spelling, int kind);
uint32_t char_constant_value (preprocessor_state *state,
                              const preprocessing_token *token,
                              unsigned *char_count, int *is_unsigned);
/* Null on success, else why the spans could not be had.  */
const char *gather_literal_spans (preprocessor_state *state,
                                  const literal_token_text *tokens,
                                  literal_location_cursor *cursors,
                                  size_t count, literal_span_list *spans,
                                  int kind);
/* Lets the locations library find locations inside string literals.  */
void install_string_literal_interpreter (void);
void emit_numeric_unit (preprocessor_state *state, uint32_t value,
                        conversion_output *output, int width);

#endif
