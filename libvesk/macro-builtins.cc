/* Built-in macros: the replacement text of each kind (__LINE__, __FILE__,
   __DATE__, __COUNTER__, the __has_ queries ...) lexed into one token and
   pushed as the expansion.  The texts live in the scratch pool for the
   life of the state.  */
#include "libvesk/macro.h"

#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The values are compared with node->value.builtin_kind; BUILTIN_PRAGMA is handled by
// expand_builtin_macro before any replacement text is asked for, so it never reaches the switch in
// _cpp_builtin_macro_text.
enum builtin_kind
{
  BUILTIN_LINE = 0,
  BUILTIN_DATE = 1,
  BUILTIN_FILE = 2,
  BUILTIN_FILE_NAME = 3,
  BUILTIN_BASE_FILE = 4,
  BUILTIN_INCLUDE_LEVEL = 5,
  BUILTIN_TIME = 6,
  BUILTIN_STDC = 7,
  BUILTIN_PRAGMA = 8,
  BUILTIN_TIMESTAMP = 9,
  BUILTIN_COUNTER = 10,
  BUILTIN_HAS_ATTRIBUTE = 11,
  BUILTIN_HAS_C_ATTRIBUTE = 12,
  BUILTIN_HAS_BUILTIN = 13,
  BUILTIN_HAS_INCLUDE = 14,
  BUILTIN_HAS_INCLUDE_NEXT = 15,
  BUILTIN_HAS_FEATURE = 16,
  BUILTIN_HAS_EXTENSION = 17
};

const unsigned char *
number_text (preprocessor_state *state, unsigned value)
{
  // 21 bytes hold the 20 decimal digits of the largest 64-bit unsigned value plus the terminator,
  // so any unsigned fits without truncation.
  unsigned char *text = scratch_reserve (state, 21);
  snprintf (reinterpret_cast<char *> (text), 21, "%u", value);
  return text;
}

const unsigned char *
as_text (const char *text)
{
  return reinterpret_cast<const unsigned char *> (text);
}

void
warn_time_macro (preprocessor_state *state, const ident_node *node)
{
  if (state->settings.warn_time_macros)
    issue_warning (state, WC_DATE_TIME,
                   "macro \"%s\" might prevent reproducible builds",
                   node_name (node));
}

/* A file name as a string literal.  */
const unsigned char *
quoted_name (preprocessor_state *state, const char *name)
{
  size_t length = strlen (name);
  // Room for every byte of the name doubled by quote_string_into, the two quotes and the
  // terminator: a 3-byte name reserves 9 bytes.
  unsigned char *text = scratch_reserve (state, 2 * length + 3);
  unsigned char *p = text;
  *p++ = '"';
  p = quote_string_into (p, as_text (name), length);
  *p++ = '"';
  *p = '\0';
  return text;
}

const unsigned char *
file_text (preprocessor_state *state, int kind)
{
  const char *name;
  // __BASE_FILE__ names the main file; having no main file or no name for it is treated as an
  // internal assertion failure.
  if (kind == BUILTIN_BASE_FILE)
    {
      include_file *main = main_include_file (state);
      name = main ? include_file_name (main) : nullptr;
      if (!name)
        report_internal_assertion_failure ("libvesk/macro", __LINE__,
                                           "_cpp_builtin_macro_text");
    }
  else
    {
      line_map_set *maps = state->location_maps;
      // The other kinds use the file of the highest line in the location maps; an unknown file
      // becomes the empty name, which is quoted as "".
      name = location_file_name (maps, maps->highest_line);
      if (!name)
        name = "";
      if (kind == BUILTIN_FILE_NAME)
        name = path_basename (name);
    }
  // The host may rewrite the name, but only outside directive mode.
  if (state->hooks.rewrite_file_name && !state->directive_mode)
    name = state->hooks.rewrite_file_name (name);
  return quoted_name (state, name);
}

void
compute_date_and_time (preprocessor_state *state)
{
  static const char months[12][4] = { "Jan", "Feb", "Mar", "Apr",
                                      "May", "Jun", "Jul", "Aug",
                                      "Sep", "Oct", "Nov", "Dec" };
  int64_t value;
  // The returned kind selects the conversion: -1 (time from the host's epoch hook) is broken down
  // as UTC, -2 (current time) as local time, and -3 means failure with errno set by
  // read_build_time.
  int kind = read_build_time (state, &value);
  struct tm parts;
  struct tm *broken = nullptr;
  if (kind != -3)
    {
      time_t t = (time_t) value;
      broken = kind == -1 ? gmtime_r (&t, &parts) : localtime_r (&t, &parts);
    }
  if (kind == -3)
    issue_errno (state, DL_WARNING, "could not determine date and time");
  // This branch covers both a failed read (-3) and a failed gmtime_r or localtime_r; the
  // placeholders keep the same quoted shape as real output.
  if (!broken)
    {
      state->date_text = "\"??? ?? ????\"";
      state->time_text = "\"??:??:??\"";
      return;
    }
  // 14 bytes = 2 quotes + "Mmm dd yyyy" (11) + terminator; %2d pads a one-digit day with a space,
  // so day 5 prints as " 5".
  char *date = reinterpret_cast<char *> (scratch_reserve (state, 14));
  snprintf (date, 14, "\"%s %2d %4d\"", (unsigned) broken->tm_mon < 12 ? months[broken->tm_mon] : "???",
            broken->tm_mday, broken->tm_year + 1900);
  // 11 bytes = 2 quotes + "hh:mm:ss" (8) + terminator.
  char *clock = reinterpret_cast<char *> (scratch_reserve (state, 11));
  snprintf (clock, 11, "\"%02d:%02d:%02d\"", broken->tm_hour, broken->tm_min,
            broken->tm_sec);
  // Both texts are cached together, and the caller only checks date_text, so __DATE__ and __TIME__
  // always come from the same instant.
  state->date_text = date;
  state->time_text = clock;
}

const unsigned char *
timestamp_text (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  include_file *file = buffer ? buffer->file : nullptr;
  // With no buffer, or a buffer that is not a file, the result is the unquoted number 1.
  if (!file)
    return as_text ("1");
  // The text is computed once per buffer and cached in buffer->timestamp.
  if (!buffer->timestamp)
    {
      const struct stat *status = include_file_status (file);
      struct tm parts;
      char text[64];
      bool known = false;
      if (status)
        {
          time_t when = status->st_mtime;
          if (localtime_r (&when, &parts) && asctime_r (&parts, text))
            known = true;
        }
      if (known)
        {
          // asctime_r ends its text with a newline, which lands at result[length] and is
          // overwritten by the closing quote: a 25-byte text reserves 27 bytes and yields a
          // 26-character literal plus terminator.
          size_t length = strlen (text);
          unsigned char *result = scratch_reserve (state, length + 2);
          result[0] = '"';
          memcpy (result + 1, text, length);
          result[length] = '"';
          result[length + 1] = '\0';
          buffer->timestamp = result;
        }
      else
        {
          issue_errno (state, DL_WARNING, "could not determine file timestamp");
          buffer->timestamp = as_text ("\"??? ??? ?? ??:??:?? ????\"");
        }
    }
  return buffer->timestamp;
}

/* The next token that is not padding, without consuming an end of line.  */
const preprocessing_token *
read_operand_token (preprocessor_state *state)
{
  // Padding is skipped; an EOF token is only peeked, never consumed, so the end of the directive
  // line stays for the caller.
  for (;;)
    {
      const preprocessing_token *next = peek_token_ahead (state, 0);
      if (next->kind == TOKEN_EOF)
        return next;
      const preprocessing_token *token = next_expanded_token (state);
      if (token->kind != TOKEN_PADDING)
        return token;
    }
}

int
has_include_value (preprocessor_state *state, const ident_node *node,
                   bool next)
{
  const char *name = node_name (node);
  // Use outside a directive is reported but evaluation still proceeds.
  if (!state->directive_mode)
    issue_diagnostic (state, DL_ERROR,
                      "\"%s\" used outside of preprocessing directive", name);
  // While the operand's first tokens are read, padding is forced on and angled-header mode lets
  // '<...>' lex as one header-name; afterwards padding is restored, but angled mode is cleared
  // rather than restored.
  unsigned char saved_padding = state->pad_after_directive;
  state->pad_after_directive = 1;
  state->angled_header_mode = 1;
  const preprocessing_token *token = read_operand_token (state);
  bool parenthesized = token->kind == TOKEN_OPEN_PAREN;
  if (parenthesized)
    token = read_operand_token (state);
  else
    issue_diagnostic (state, DL_ERROR, "missing '(' before \"%s\" operand",
                      name);
  state->pad_after_directive = saved_padding;
  state->angled_header_mode = 0;

  int value = 0;
  char *header = nullptr;
  // Only a string operand is a quoted search; header-names and tokens read after '<' search as
  // angled.
  bool angle = token->kind != TOKEN_STRING;
  // Dropping the first byte and two from the length strips the quotes or angle brackets.
  if (token->kind == TOKEN_STRING || token->kind == TOKEN_HEADER_NAME)
    header = strndup_or_exit (
      reinterpret_cast<const char *> (token->value.literal.text) + 1,
      token->value.literal.length - 2);
  else if (token->kind == TOKEN_LESS)
    header = read_header_name_tokens (state);
  else
    issue_diagnostic (state, DL_ERROR, "operator \"%s\" requires a header-name",
                      name);
  if (header)
    {
      // When evaluation is suppressed, no lookup is made and the value stays 0.
      if (!state->eval_suppressed)
        value = header_would_be_found (state, header, angle, next ? 1 : 0);
      free (header);
    }
  // If the operand ran into EOF, no further token is read, so the end of line is not consumed; the
  // missing ')' is still reported.
  if (parenthesized && token->kind != TOKEN_EOF)
    {
      token = read_operand_token (state);
      if (token->kind != TOKEN_CLOSE_PAREN)
        issue_diagnostic (state, DL_ERROR, "missing ')' after \"%s\" operand",
                          name);
    }
  else if (parenthesized)
    issue_diagnostic (state, DL_ERROR, "missing ')' after \"%s\" operand",
                      name);
  return value;
}

} // namespace

int
read_build_time (preprocessor_state *state, int64_t *time_out)
{
  // build_time_kind 0 means not yet computed; after the first call it caches -1 (hook), -2
  // (time()) or a positive errno, so the clock is read at most once per state.
  if (state->build_time_kind == 0)
    {
      if (state->hooks.query_build_epoch)
        {
          state->build_time = state->hooks.query_build_epoch (state);
          // A hook answer of -1 means no epoch, and the code falls back to time().
          state->build_time_kind = state->build_time != -1 ? -1 : 0;
        }
      if (state->build_time_kind == 0)
        {
          errno = 0;
          time_t now = time (nullptr);
          state->build_time = now;
          // A -1 from time() counts as failure only when errno was set; with errno still 0, it is
          // kept as a genuine time.
          state->build_time_kind = now == (time_t) -1 && errno ? errno : -2;
        }
    }
  *time_out = state->build_time;
  if (state->build_time_kind > 0)
    {
      // errno is set again on each call so that the caller's issue_errno reports the original
      // cause.
      errno = state->build_time_kind;
      return -3;
    }
  return state->build_time_kind;
}

const unsigned char *
_cpp_builtin_macro_text (preprocessor_state *state, ident_node *node,
                         location_id location)
{
  line_map_set *maps = state->location_maps;
  switch ((int) node->value.builtin_kind)
    {
    case BUILTIN_LINE:
      {
        // Traditional mode reports the highest line read; otherwise the line comes from the
        // location resolved through the maps.
        location_id where = state->settings.traditional_mode
                              ? maps->highest_line
                              : linemap_resolve_location (maps, location, 0,
                                                          nullptr);
        return number_text (state, location_line_number (maps, where));
      }
    case BUILTIN_DATE:
    case BUILTIN_TIME:
      warn_time_macro (state, node);
      if (!state->date_text)
        compute_date_and_time (state);
      return as_text (node->value.builtin_kind == BUILTIN_DATE
                        ? state->date_text
                        : state->time_text);
    case BUILTIN_FILE:
    case BUILTIN_FILE_NAME:
    case BUILTIN_BASE_FILE:
      return file_text (state, (int) node->value.builtin_kind);
    case BUILTIN_INCLUDE_LEVEL:
      // The main file is at depth 1, so it reports 0.
      return number_text (state, maps->depth ? maps->depth - 1 : 0);
    case BUILTIN_STDC:
      // __STDC__ expands to 0 inside a system header and to 1 otherwise, including when there is
      // no buffer.
      return as_text (state->current_buffer && buffer_in_system_header (state) ? "0"
                                                                       : "1");
    case BUILTIN_TIMESTAMP:
      warn_time_macro (state, node);
      return timestamp_text (state);
    case BUILTIN_COUNTER:
      // The error does not stop the expansion; the counter still advances.
      if (state->settings.directives_only_mode && state->directive_mode)
        issue_diagnostic (state, DL_ERROR,
                          "__COUNTER__ expanded inside directive with "
                          "-fdirectives-only");
      // Post-increment: the first use yields 0, the next 1, and so on.
      return number_text (state, state->counter_value++);
    case BUILTIN_HAS_ATTRIBUTE:
      return number_text (state, (unsigned) host_attribute_query (state, 0));
    case BUILTIN_HAS_C_ATTRIBUTE:
      return number_text (state, (unsigned) host_attribute_query (state, 1));
    case BUILTIN_HAS_BUILTIN:
      return number_text (state, (unsigned) host_builtin_query (state));
    case BUILTIN_HAS_FEATURE:
      return number_text (state, (unsigned) host_feature_query (state, 1));
    case BUILTIN_HAS_EXTENSION:
      return number_text (state, (unsigned) host_feature_query (state, 0));
    case BUILTIN_HAS_INCLUDE:
    case BUILTIN_HAS_INCLUDE_NEXT:
      return number_text (
        state, (unsigned) has_include_value (
                 state, node,
                 node->value.builtin_kind == BUILTIN_HAS_INCLUDE_NEXT));
    default:
      issue_diagnostic (state, DL_ICE, "invalid built-in macro \"%s\"",
                        node_name (node));
      return as_text ("1");
    }
}

int
expand_builtin_macro (preprocessor_state *state, ident_node *node,
                      location_id location, location_id expansion)
{
  // Returning 0 for _Pragma in a directive, or while the operator is ignored, leaves the name
  // unexpanded.
  if (node->value.builtin_kind == BUILTIN_PRAGMA)
    {
      if (state->directive_mode || state->ignore_pragma_operator)
        return 0;
      return pragma_operator (state, location, expansion);
    }

  /* Outside a directive an operand may run over lines, whose starts would
     give the token slots back, the one of the macro's name among them,
     which the padding after the expansion takes as its source.  */
  bool over_lines = !state->directive_mode;
  // One pin is held across the text computation, because __has_include and the host queries read
  // operand tokens that may span lines.
  if (over_lines)
    keep_token_slots (state, 1);
  const unsigned char *text = _cpp_builtin_macro_text (state, node, expansion);
  if (over_lines)
    keep_token_slots (state, -1);
  size_t length = strlen (reinterpret_cast<const char *> (text));
  // The text is copied with lexer padding; the temporary buffer owns the copy and frees it when it
  // is left.
  unsigned char *copy = padded_copy (text, length);
  open_buffer (state, copy, length, true)->text_to_free = copy;
  prepare_logical_line (state);
  /* The lexer fills the slot at the current token and steps past it,
     which is where inserting the slot left the pointer.  */
  state->current_token = insert_token_slot (state);
  preprocessing_token *token = lex_token_from_buffer (state);
  // The lexed token takes the location of the macro name, not the location inside the temporary
  // buffer.
  token->location = location;
  // The replacement text must lex as exactly one token; if text remains, the first token is still
  // pushed and an internal error is reported.
  bool whole = state->current_buffer->cursor == state->current_buffer->limit;

  // When tracked contexts are in use and this is not the base context, the token gets a one-token
  // expansion map so its virtual location points to the built-in; otherwise it is pushed as a
  // plain token context.
  if (state->current_context->kind == CONTEXT_TRACKED
      && state->current_context->previous)
    {
      location_id *locations;
      memory_block *buffer = tracked_token_buffer (state, 1, &locations);
      const expansion_map *map = line_map_set_open_expansion (
        state->location_maps, node, location, 1);
      line_map_set *maps = state->location_maps;
      tokens_buff_add_token (buffer, locations, token, maps->builtin_location,
                             maps->builtin_location, map, 0);
      line_map_set_close_expansion (maps, map);
      push_tracked_context (state, node, buffer, locations,
                            reinterpret_cast<const preprocessing_token **> (
                              buffer->base),
                            1);
    }
  else
    enter_token_context (state, nullptr, token, 1);

  if (!whole)
    issue_diagnostic (state, DL_ICE, "invalid built-in macro \"%s\"",
                      node_name (node));
  // Popping the temporary buffer does not drop the token, which lives in the inserted slot that
  // the context references.
  leave_buffer (state);
  return 1;
}
