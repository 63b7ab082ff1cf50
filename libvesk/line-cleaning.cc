/* Line cleaning: each physical line is turned in place into a logical line
   (splices removed, trigraphs replaced when enabled, carriage returns made
   newlines) and every change is noted, so the lexer can warn at the right
   column and start new source lines where the physical lines began.  */
#include "libvesk/buffer.h"

#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "libvesk/lex-rules.h"
#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* Whether C is a byte that line cleaning must look at.  */
bool
is_cleaning_byte (unsigned char c)
{
  return c == '\\' || c == '?' || c == '\n' || c == '\r';
}

} // namespace

/* Most bytes are none of the four, so a whole word is tested against each
   of them at once: a byte equal to one gives a zero byte in the word
   XORed with it.  */
unsigned char *
next_cleaning_byte_by_words (unsigned char *p)
{
  const uint64_t ones = 0x0101010101010101u;
  const uint64_t highs = 0x8080808080808080u;
  static_assert (sizeof (uint64_t) <= BUFFER_PADDING,
                 "a word read at a line end stays inside the padding");
  for (;; p += sizeof (uint64_t))
    {
      uint64_t word;
      memcpy (&word, p, sizeof word);
      uint64_t zeros = 0;
      static const unsigned char cleaning_bytes[] = { '\\', '?', '\n', '\r' };
      for (unsigned char c : cleaning_bytes)
        {
          uint64_t x = word ^ (ones * c);
          zeros |= (x - ones) & ~x & highs;
        }
      /* No byte is flagged unless one of them really matches.  */
      if (zeros)
        break;
    }
  while (!is_cleaning_byte (*p))
    p++;
  return p;
}

#if defined(__SSE2__)
unsigned char *
next_cleaning_byte_by_blocks (unsigned char *p)
{
  const __m128i backslash = _mm_set1_epi8 ('\\');
  const __m128i question = _mm_set1_epi8 ('?');
  const __m128i newline = _mm_set1_epi8 ('\n');
  const __m128i carriage_return = _mm_set1_epi8 ('\r');
  static_assert (sizeof (__m128i) <= BUFFER_PADDING,
                 "a block read at a line end stays inside the padding");
  for (;; p += sizeof (__m128i))
    {
      __m128i block = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
      __m128i found
        = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (block, backslash),
                                      _mm_cmpeq_epi8 (block, question)),
                        _mm_or_si128 (_mm_cmpeq_epi8 (block, newline),
                                      _mm_cmpeq_epi8 (block, carriage_return)));
      if (unsigned mask = (unsigned) _mm_movemask_epi8 (found))
        return p + __builtin_ctz (mask);
    }
}
#endif

/* The text of a file buffer ends with a line end and then padding, so the
   block that holds that line end is still inside the buffer.  */
unsigned char *
next_cleaning_byte (unsigned char *p)
{
#if defined(__SSE2__)
  return next_cleaning_byte_by_blocks (p);
#else
  return next_cleaning_byte_by_words (p);
#endif
}

namespace {

enum
{
  LINE_NOTES_START = 8
};

void
add_line_note (input_buffer *buffer, unsigned char *position, int kind)
{
  if (buffer->note_count == buffer->note_capacity)
    {
      /* A pasted token's buffer needs one note; a long line with many
         splices still grows geometrically.  */
      buffer->note_capacity = buffer->note_count
                                ? (buffer->note_count + 100) * 2
                                : LINE_NOTES_START;
      buffer->notes = static_cast<line_note *> (realloc_or_exit (
        buffer->notes, buffer->note_capacity * sizeof (line_note)));
    }
  buffer->notes[buffer->note_count++] = { position, kind };
}

/* Where the physical line that ends with the newline at NEWLINE really
   ends: after the '\n' of a '\r' '\n' pair, else after the byte itself.  */
unsigned char *
newline_last_byte (const input_buffer *buffer, unsigned char *newline)
{
  if (*newline == '\r' && newline != buffer->limit && newline[1] == '\n')
    return newline + 1;
  return newline;
}

struct line_end
{
  unsigned char *newline;
  unsigned char *next_line;
};

line_end
clean_line_end (input_buffer *buffer, unsigned char *s)
{
  unsigned char *d = s;
  while (*d != '\n' && *d != '\r')
    d++;
  if (*d == '\r' && d + 1 != buffer->limit && d[1] == '\n')
    return { d, d + 2 };
  return { d, d + 1 };
}

/* The walk back from a newline over horizontal white space, never below
   FLOOR; the backslash of a splice when one is reached, else null.  */
unsigned char *
splice_backslash (unsigned char *newline, unsigned char *floor)
{
  unsigned char *p = newline;
  while (p > floor && is_nvspace (p[-1]))
    p--;
  if (p == floor || p[-1] != '\\')
    return nullptr;
  return p - 1;
}

/* Copies the rest of the line down over what splices and converted
   trigraphs removed.  D and S are the last destination and source bytes
   written; the copy advances both before each byte.  */
line_end
copy_rest_of_line (preprocessor_state *state, input_buffer *buffer,
                   unsigned char *d, unsigned char *s)
{
  for (;;)
    {
      unsigned char c = *++s;
      *++d = c;
      if (c == '\n' || c == '\r')
        {
          s = newline_last_byte (buffer, s);
          if (s == buffer->limit)
            return { d, s + 1 };
          unsigned char *backslash = splice_backslash (d, buffer->next_line);
          if (!backslash)
            return { d, s + 1 };
          add_line_note (buffer, backslash,
                         backslash + 1 == d ? '\\' : ' ');
          buffer->next_line = backslash;
          d = backslash - 1;
        }
      else if (starts_trigraph (s))
        {
          add_line_note (buffer, d, s[2]);
          if (state->settings.accept_trigraphs)
            {
              *d = trigraph_map[s[2]];
              s += 2;
            }
        }
    }
}

/* Finds the end of the line, starting the copy at the first splice or
   converted trigraph.  */
line_end
scan_line (preprocessor_state *state, input_buffer *buffer, unsigned char *s)
{
  unsigned char *last_backslash = nullptr;
  for (unsigned char *q = s;; q++)
    {
      q = next_cleaning_byte (q);
      unsigned char c = *q;
      if (c == '\\')
        last_backslash = q;
      else if (c == '?')
        {
          if (!starts_trigraph (q))
            continue;
          add_line_note (buffer, q, q[2]);
          if (state->settings.accept_trigraphs)
            {
              *q = trigraph_map[q[2]];
              return copy_rest_of_line (state, buffer, q, q + 2);
            }
        }
      else if (c == '\n' || c == '\r')
        {
          if (q == buffer->limit)
            return { q, q + 1 };
          unsigned char *last = newline_last_byte (buffer, q);
          if (last == buffer->limit || !last_backslash)
            return { q, last + 1 };
          unsigned char *backslash = splice_backslash (q, s);
          if (backslash != last_backslash)
            return { q, last + 1 };
          add_line_note (buffer, backslash,
                         backslash + 1 == q ? '\\' : ' ');
          buffer->next_line = backslash;
          return copy_rest_of_line (state, buffer, backslash - 1, last);
        }
    }
}

unsigned
current_line (preprocessor_state *state)
{
  /* The line last started lies in the last ordinary map, so no lookup
     is needed to find it.  */
  const line_map_set *maps = state->location_maps;
  const file_line_map *map = last_file_map (maps);
  return map ? file_map_line (map, maps->highest_line) : 0;
}

void
start_next_source_line (preprocessor_state *state)
{
  line_map_set_start_line (state->location_maps, current_line (state) + 1, 0);
}

} // namespace

void
report_at_note (preprocessor_state *state, int level, int cause,
                unsigned column, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  cpp_diagnostic_with_line (state, level, cause,
                            state->location_maps->highest_line, column,
                            format, &args);
  va_end (args);
}

namespace {

void
process_splice_note (preprocessor_state *state, input_buffer *buffer,
                     const line_note &note, unsigned column, bool in_comment)
{
  if (note.kind == ' ' && !in_comment)
    report_at_note (state, DL_WARNING, WC_NONE, column,
                    "backslash and newline separated by space");
  if (buffer->next_line > buffer->limit)
    {
      report_at_note (state, DL_PEDWARN, WC_NONE, column,
                      "backslash-newline at end of file");
      buffer->next_line = buffer->limit;
    }
  buffer->line_base = note.position;
  start_next_source_line (state);
}

/* Inside a comment only "??/" matters: converted, it may start a splice;
   ignored, it would have spliced the comment onto the next line.  */
bool
comment_trigraph_matters (preprocessor_state *state,
                          const input_buffer *buffer, const line_note &note)
{
  if (note.kind != '/')
    return false;
  const line_note &next = buffer->notes[buffer->note_index];
  if (state->settings.accept_trigraphs)
    return next.position == note.position;
  const unsigned char *p = note.position + 3;
  while (is_nvspace (*p))
    p++;
  return *p == '\n' && next.position > p;
}

void
process_trigraph_note (preprocessor_state *state, const input_buffer *buffer,
                       const line_note &note, unsigned column,
                       bool in_comment)
{
  if (!state->settings.warn_trigraph_use)
    return;
  if (in_comment && !comment_trigraph_matters (state, buffer, note))
    return;
  if (state->settings.accept_trigraphs)
    report_at_note (state, DL_WARNING, WC_TRIGRAPHS, column,
                    "trigraph ??%c converted to %c", note.kind,
                    trigraph_map[note.kind]);
  else
    report_at_note (state, DL_WARNING, WC_TRIGRAPHS, column,
                    "trigraph ??%c ignored, use -trigraphs to enable",
                    note.kind);
}

} // namespace

void
report_moved_line_end (preprocessor_state *state, input_buffer *buffer,
                       const char *function)
{
  if (!buffer->text_mapping.size)
    report_internal_assertion_failure ("libvesk/lex", __LINE__, function);
  report_changed_file (state, buffer->file->path, &buffer->text_mapping);
  buffer->next_line = buffer->limit;
}

void
advance_source_line (preprocessor_state *state, unsigned column_hint)
{
  line_map_set_start_line (state->location_maps, current_line (state) + 1,
                           column_hint);
}

void
prepare_logical_line (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  unsigned char *s = buffer->next_line;
  buffer->need_line = false;
  buffer->cursor = buffer->line_base = s;
  buffer->note_index = buffer->note_count = 0;

  line_end end = buffer->already_clean ? clean_line_end (buffer, s)
                                       : scan_line (state, buffer, s);
  /* Stored only when it changes: a mapped file's page is copied at its
     first write.  */
  if (*end.newline != '\n')
    *end.newline = '\n';
  add_line_note (buffer, end.newline + 1, '\n');
  buffer->next_note_position = buffer->notes[0].position;
  buffer->next_line = end.next_line;
}

void
_cpp_process_line_notes (preprocessor_state *state, bool in_comment)
{
  /* The notes mark places in the buffer's own text, not in a text that
     traditional mode laid over it.  */
  if (state->overlaid_buffer)
    return;
  input_buffer *buffer = state->current_buffer;
  while (buffer->note_index < buffer->note_count)
    {
      line_note note = buffer->notes[buffer->note_index];
      if (note.position > buffer->cursor)
        return;
      buffer->note_index++;
      buffer->next_note_position = buffer->note_index < buffer->note_count
                                     ? buffer->notes[buffer->note_index].position
                                     : nullptr;
      unsigned column = (unsigned) (note.position + 1 - buffer->line_base);
      if (note.kind == '\\' || note.kind == ' ')
        process_splice_note (state, buffer, note, column, in_comment);
      else if (note.kind > 0 && note.kind < 256 && trigraph_map[note.kind])
        process_trigraph_note (state, buffer, note, column, in_comment);
      else if (note.kind == '\n')
        report_moved_line_end (state, buffer, __func__);
      else if (note.kind != 0)
        report_internal_assertion_failure ("libvesk/lex", __LINE__,
                                           __func__);
    }
}

bool
fetch_fresh_line (preprocessor_state *state)
{
  /* A text that traditional mode laid over the buffer is one line: its
     end is the end of what may be read, and the buffer's own next line
     lies elsewhere.  */
  if (state->directive_mode || state->overlaid_buffer)
    return false;
  for (;;)
    {
      input_buffer *buffer = state->current_buffer;
      if (!buffer->need_line)
        return true;
      if (buffer->next_line < buffer->limit)
        {
          prepare_logical_line (state);
          return true;
        }
      if (state->reading_macro_args)
        return false;
      if (buffer->limit != buffer->text_start
          && buffer->next_line > buffer->limit && !buffer->already_clean)
        buffer->next_line = buffer->limit;
      if (!buffer->enclosing || buffer->return_at_eof)
        {
          start_next_source_line (state);
          return false;
        }
      leave_buffer (state);
    }
}
