/* The lexer's internal interfaces: the direct lexer that turns buffer bytes
   into tokens, its comment and literal readers, the tracking of
   bidirectional controls, and the token fetcher with its lookahead.  */
#ifndef TAV_LIBVESK_LEX_H
#define TAV_LIBVESK_LEX_H

#include "libvesk/identifier-chars.h"
#include "libvesk/internal.h"

#include <cstddef>
#include <cstdint>

struct input_buffer;
struct expansion_context;

/* The direct lexer.  */
void lex_global_init (void);
preprocessing_token *lex_token_from_buffer (preprocessor_state *state);
/* The next token the fetcher must look at while a group is skipped: one
   that starts a line, the end of the input, or any token once the
   skipping, a directive or a pragma line changes what the fetcher does
   with it.  */
preprocessing_token *lex_token_past_skipped (preprocessor_state *state);
ident_node *intern_identifier_spelling (preprocessor_state *state,
                                        const unsigned char *text);
void check_identifier_use (preprocessor_state *state, ident_node *node);
void force_token_location (preprocessor_state *state, location_id location);
void clear_forced_token_location (preprocessor_state *state);
bool continues_identifier (preprocessor_state *state, bool first,
                           normalization_tracker *tracker);
struct identifier_nodes
{
  ident_node *canonical;
  ident_node *spelling;
};
identifier_nodes read_identifier (preprocessor_state *state,
                                  const unsigned char *base,
                                  bool starts_extended,
                                  normalization_tracker *tracker);
void warn_not_normalized (preprocessor_state *state,
                          const preprocessing_token *token,
                          const normalization_tracker *tracker,
                          bool identifier);
const unsigned char *report_invalid_utf8 (preprocessor_state *state);
/* Steps over the byte at or above 0x80 at P in a comment or literal,
   checking it for bidirectional controls and invalid UTF-8 as the settings
   ask; returns where to go on.  */
const unsigned char *handle_extended_byte (preprocessor_state *state,
                                           const unsigned char *p);
bool buffer_in_system_header (preprocessor_state *state);
bool bidi_warnings_on (const preprocessor_state *state);
bool bad_utf8_warnings_on (const preprocessor_state *state);
location_id widen_to_cursor (preprocessor_state *state, location_id start);

/* Comments.  */
struct saved_comment
{
  char *text;
  location_id location;
};
struct comment_table
{
  saved_comment *entries;
  int count;
  int capacity;
};
bool pass_block_comment (preprocessor_state *state);
comment_table lexer_comments (preprocessor_state *state);
void release_saved_comments (preprocessor_state *state);
/* Reads the comment whose '/' is at BASE (the cursor is on its second
   byte); false when "//" is not a comment here and the token is "/".
   Otherwise the comment was skipped, and *RETURNED tells whether it became
   the COMMENT token in RESULT.  */
bool lex_comment (preprocessor_state *state, preprocessing_token *result,
                  const unsigned char *base, bool *fallthrough,
                  bool *returned);

/* Literals.  */
void lex_literal_token (preprocessor_state *state, preprocessing_token *token,
                        const unsigned char *base);
ident_node *read_literal_suffix (preprocessor_state *state,
                                 normalization_tracker *tracker);

/* Bidirectional controls.  */
enum bidi_control_kind
{
  BIDI_NONE,
  BIDI_LRE,
  BIDI_RLE,
  BIDI_LRO,
  BIDI_RLO,
  BIDI_LRI,
  BIDI_RLI,
  BIDI_FSI,
  BIDI_PDF,
  BIDI_PDI,
  BIDI_LRM,
  BIDI_RLM
};
struct bidi_classified
{
  bidi_control_kind kind;
  location_id location;
  const unsigned char *end;
};
bidi_classified classify_bidi_utf8 (preprocessor_state *state,
                                    const unsigned char *position);
bidi_classified classify_bidi_ucn (const unsigned char *text, bool long_form);
bidi_classified classify_bidi_name (preprocessor_state *state,
                                    const unsigned char *brace);
location_id byte_range_location (preprocessor_state *state,
                                 const unsigned char *position, size_t n);
const char *bidi_to_str (bidi_control_kind kind);
void bidi_on_char (bidi_control_kind kind, bool escape, location_id location);
void check_bidi_char (preprocessor_state *state, bidi_control_kind kind,
                      bool escape, location_id location);
void check_bidi_unclosed (preprocessor_state *state,
                          const unsigned char *position);
/* Classifies the escape whose letter ('u', 'U' or 'N') is at LETTER and
   reports it as a UCN control; the cursor is not moved.  */
void check_bidi_escape (preprocessor_state *state,
                        const unsigned char *letter);
unsigned bidi_stack_depth (void);
void bidi_stack_clear (void);

/* Token fetching.  */
preprocessing_token *_cpp_lex_token (preprocessor_state *state);
/* The run after RUN, made (250 slots) when there is none.  */
token_chunk *next_token_run (preprocessor_state *state, token_chunk *run);
/* Enters RUN in the state's index of runs.  */
void index_token_run (preprocessor_state *state, token_chunk *run);
/* After the stream hands RESULT to its caller: what the caller may hold.  */
void note_tokens_handed_out (preprocessor_state *state,
                             const preprocessing_token *result);
/* Gives back the slots made while CONTEXT, being popped, was on the stack,
   when nothing can hold them any more.  */
void reclaim_context_slots (preprocessor_state *state,
                            const expansion_context *context);
preprocessing_token *insert_token_slot (preprocessor_state *state);
/* Unless tokens are being kept, the next token goes back to the start of
   the first run; true when it did.  */
bool rewind_token_run (preprocessor_state *state);
unsigned _cpp_remaining_tokens_num_in_context (
  const expansion_context *context);
const preprocessing_token *peek_token_ahead (preprocessor_state *state,
                                             unsigned index);
void backup_lexer_tokens (preprocessor_state *state, unsigned count);

/* Directive dispatch (the directives stage): 1 when the line starting
   with a '#' was consumed as a directive.  */
int dispatch_directive (preprocessor_state *state, bool indented);
/* Macro uses (the macro stage): marks NODE used, false when it must count
   as not defined; and whether NODE is a function-like user macro.  */
bool _cpp_notify_macro_use (preprocessor_state *state, ident_node *node,
                            location_id location);
bool macro_is_function_like (const ident_node *node);

#endif
