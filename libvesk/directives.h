/* Directives: the table of the 22 directives, their dispatch after a '#'
   at the start of a line, the handlers of definitions, includes, line
   control, messages and conditionals, and the shared operations they use
   (reading a macro name or an include operand, announcing a change of
   file).  */
#ifndef TAV_LIBVESK_DIRECTIVES_H
#define TAV_LIBVESK_DIRECTIVES_H

#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef void (*directive_handler) (preprocessor_state *state);

enum : uint8_t
{
  DIRECTIVE_ORIGIN_TRADITIONAL = 0,
  DIRECTIVE_ORIGIN_C89 = 1,
  DIRECTIVE_ORIGIN_C23 = 2,
  DIRECTIVE_ORIGIN_EXTENSION = 3
};

enum : uint8_t
{
  DIRECTIVE_CONDITIONAL = 0x01,
  DIRECTIVE_OPENS_CONDITIONAL = 0x02,
  DIRECTIVE_TAKES_HEADER = 0x04,
  DIRECTIVE_IN_PREPROCESSED = 0x08,
  DIRECTIVE_EXPANDS = 0x10,
  DIRECTIVE_DEPRECATED = 0x20,
  DIRECTIVE_ELIFDEF = 0x40
};

/* Rows of the directive table.  */
enum directive_index
{
  DIR_DEFINE,
  DIR_INCLUDE,
  DIR_ENDIF,
  DIR_IFDEF,
  DIR_IF,
  DIR_ELSE,
  DIR_IFNDEF,
  DIR_UNDEF,
  DIR_LINE,
  DIR_ELIF,
  DIR_ELIFDEF,
  DIR_ELIFNDEF,
  DIR_ERROR,
  DIR_PRAGMA,
  DIR_WARNING,
  DIR_INCLUDE_NEXT,
  DIR_IDENT,
  DIR_IMPORT,
  DIR_ASSERT,
  DIR_UNASSERT,
  DIR_SCCS,
  DIR_LINEMARKER,
  DIRECTIVE_COUNT
};

struct directive_row
{
  directive_handler handler;
  const char *name;
  uint16_t name_length;
  uint8_t origin;
  uint8_t flags;
};

extern const directive_row directive_table[DIRECTIVE_COUNT];
extern const char *const directive_names[DIRECTIVE_COUNT];

/* One open conditional of a buffer.  */
struct conditional_frame
{
  conditional_frame *next;
  location_id location;
  ident_node *guard_candidate;
  unsigned char skip_remaining_groups;
  unsigned char was_skipping;
  unsigned char kind;
};

/* The moments of a directive's dispatch at which it sets what the
   directive leaves in the state beside its handler's work.  The scan of
   skipped lines, which passes a directive's line without its tokens, sets
   the same at the same moments.  */
enum directive_moment
{
  /* At the '#': the directive is located at its line, and no token waits
     to be handed out after it.  */
  DIRECTIVE_AT_HASH,
  /* Once its name gives it ROW: a directive other than one that opens a
     conditional ends the include guard's candidate.  */
  DIRECTIVE_NAMED,
  /* Once ROW is taken as a directive (preprocessed input gives some
     back): whether padding follows its line.  */
  DIRECTIVE_TAKEN,
  /* Once the rest of its line is read past: the token run starts
     again.  */
  DIRECTIVE_LINE_SKIPPED,
  /* At its end: comments are kept again as the settings ask.  */
  DIRECTIVE_ENDED,
  /* As the dispatch returns: expansion stays blocked while output is
     discarded.  */
  DIRECTIVE_RETURNS
};

inline void
set_directive_state (preprocessor_state *state, const directive_row *row,
                     directive_moment moment)
{
  switch (moment)
    {
    case DIRECTIVE_AT_HASH:
      state->pending_directive_token.kind = TOKEN_PADDING;
      state->directive_location = state->location_maps->highest_line;
      break;
    case DIRECTIVE_NAMED:
      if (!(row->flags & DIRECTIVE_OPENS_CONDITIONAL))
        state->guard_candidate_open = false;
      break;
    case DIRECTIVE_TAKEN:
      state->pad_after_directive = (row->flags & DIRECTIVE_TAKES_HEADER) != 0;
      break;
    case DIRECTIVE_LINE_SKIPPED:
      rewind_token_run (state);
      break;
    case DIRECTIVE_ENDED:
      state->keep_comments_now = !state->settings.drop_comments;
      break;
    case DIRECTIVE_RETURNS:
      if (state->output_discarded)
        state->expansion_blocked = 1;
      break;
    }
}

/* Whether the #else, #elif or #endif ROW finds its conditional FRAME in
   order: there is one, and an #else or #elif does not come after its
   #else.  The handlers report one out of order.  */
inline bool
conditional_in_order_p (int row, const conditional_frame *frame)
{
  return frame && (row == DIR_ENDIF || frame->kind != DIR_ELSE);
}

/* Whether the conditional directive ROW, read in a skipped group whose
   innermost conditional is FRAME, only opens, changes or closes a
   conditional inside that group, with no report and no change to the
   skipping: one opened while skipping reports nothing of its lines and
   keeps its groups skipped.  */
inline bool
silent_in_skipped_group_p (int row, const conditional_frame *frame)
{
  switch (row)
    {
    case DIR_IF:
    case DIR_IFDEF:
    case DIR_IFNDEF:
      return true;
    case DIR_ELSE:
    case DIR_ELIF:
    case DIR_ENDIF:
      return conditional_in_order_p (row, frame) && frame->was_skipping;
    default:
      return false;
    }
}

int dispatch_directive (preprocessor_state *state, bool indented);
void execute_directive_line (preprocessor_state *state, int row,
                             const char *text, size_t length);
void intern_directive_names (preprocessor_state *state);
void undefine_all_macros (preprocessor_state *state);
char *read_header_name_tokens (preprocessor_state *state);
const char *narrow_execution_charset (preprocessor_state *state);
const char *wide_execution_charset (preprocessor_state *state);
/* The state's dependency record, made on first use while dependency
   output (make rules or the module JSON) is on; null while it is off.  */
dependency_record *dependency_record_of (preprocessor_state *state);

ident_node *read_macro_name (preprocessor_state *state,
                             bool for_define_or_undef);
/* The end of a directive's line: whether the last token read was the
   end, a complaint about tokens after the operand, and skipping the rest
   of the line with every expansion context popped.  */
bool last_token_was_eof (preprocessor_state *state);
void check_end_of_line (preprocessor_state *state, bool expand, int cause);
void skip_rest_of_line (preprocessor_state *state);
char *parse_include_operand (preprocessor_state *state, bool *angle,
                             const preprocessing_token ***comments,
                             location_id *location);
bool parse_line_number (const unsigned char *text, size_t length,
                        uint32_t *number, bool *wrapped);
int read_linemarker_flag (preprocessor_state *state, int last);
void announce_file_change (preprocessor_state *state, int reason,
                           const char *file_name, uint32_t line,
                           unsigned system_level);
void set_buffer_system_level (preprocessor_state *state, bool system_header,
                              bool extern_c);
void open_conditional (preprocessor_state *state, bool skip, int kind,
                       ident_node *candidate);
/* The remaining macro-expanded tokens of the line spelled as one text
   ("#NAME " first when a directive name is given); the caller frees it.  */
char *rest_of_line_as_text (preprocessor_state *state,
                            const char *directive_name);
/* The same tokens written to STREAM, ending with a newline.  */
void write_rest_of_line (preprocessor_state *state, FILE *stream);

/* What the directives hand on to the macro table (macro.cc), the expansion
   contexts (macro-expansion.cc), the dependency record (mkdeps.cc) and the
   pragma and assertion handlers (pragmas.cc).  */
bool macro_parse_definition (preprocessor_state *state, ident_node *node,
                             location_id location);
void macro_clear_definition (ident_node *node);
int report_unused_macro (preprocessor_state *state, ident_node *node,
                         void *unused);
void mark_macro_definition_used (ident_node *node);
void _cpp_pop_context (preprocessor_state *state);
void deps_push_dependency (preprocessor_state *state, const char *path);
void directive_pragma (preprocessor_state *state);
void directive_assert (preprocessor_state *state);
void directive_unassert (preprocessor_state *state);

#endif
