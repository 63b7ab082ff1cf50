/* The text formatter: its record, the output area, line prefixes, wrapping,
   and the three phases of the directive language.  Argument texts are built
   on a stack of their own so that a host's directive decoder can format
   further text (even run a nested format) while a message is in
   progress.  */
#include "diagnostics/pretty-print.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/url-provider.h"
#include "libvesk/charset.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"
#include "utility/vec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The quote marks written by %<, %>, %' and the q modifier; colour codes go inside them.
const char *pp_open_quote = "'";
const char *pp_close_quote = "'";

// When set, identifiers with non-ASCII characters are shown as they are instead of with \U
// escapes.
bool identifier_utf8_locale = false;
// Allocates the escaped copies that identifier_display_text returns. An identifier shown as is
// comes back without any allocation.
void *(*identifier_text_alloc) (size_t size) = malloc_or_exit;

// Quote tracking for one chunk record, used for hyperlinks. It holds the quote now open and the
// spans that crossed from one chunk to another, which are linked only once the chunks are joined.
struct quoting_info
{
  /* Where the quote that is open began; -1 when none is.  */
  int pending_chunk;
  // Byte offset of the quote's start within the object being built in chunk_texts.
  ptrdiff_t pending_offset;
  vec<quoted_span> *spans;
};

namespace {

const char source_name[] = "pretty-print";

/* A check that names no function is one of pp_format's.  */
#define internal_failure(line, ...)                                           \
  report_internal_assertion_failure (                                         \
    source_name, line, first_of (__VA_ARGS__ __VA_OPT__ (, ) "pp_format"))
// Selects the first argument. With only a line given, __VA_OPT__ adds nothing and "pp_format"
// comes first; a function name, when given, comes before "pp_format" and wins.
#define first_of(first, ...) first

void
setup_stack (obstack *o)
{
  // Both stacks take their blocks from the chunk-block allocator.
  obstack_setup (o, CHUNK_BLOCK_SIZE, 0, chunk_block_get, chunk_block_put);
}

/* Appends raw bytes to the current object and keeps the line length.  */
void
append_bytes (text_formatter *f, const char *start, size_t n)
{
  formatter_output *out = f->output;
  obstack_append (out->current, start, n);
  // Only the bytes after the last newline count towards the current line, so appending "ab\ncd"
  // leaves line_length at 2 whatever it was before.
  const char *newline = static_cast<const char *> (memrchr (start, '\n', n));
  if (newline)
    out->line_length = start + n - (newline + 1);
  else
    out->line_length += n;
}

void
append_text (text_formatter *f, const char *text)
{
  append_bytes (f, text, strlen (text));
}

void
append_byte (text_formatter *f, int c)
{
  // Unlike pp_put_char this never wraps or prints a prefix; it only keeps line_length right.
  obstack_append_byte (f->output->current, c);
  f->output->line_length = c == '\n' ? 0 : f->output->line_length + 1;
}

void
compute_maximum_line_length (text_formatter *f)
{
  // With a prefix on every line, a cut-off of 80 and a 60-byte prefix leave 20, which is below 32,
  // so the maximum becomes 112. Other rules keep the cut-off as the maximum.
  f->maximum_line_length = f->line_cutoff;
  if (f->line_cutoff <= 0 || f->prefixing_rule != PP_PREFIX_EVERY_LINE)
    return;
  int prefix_length = f->prefix ? (int) strlen (f->prefix) : 0;
  /* A very long prefix still leaves room for some text.  */
  if (f->line_cutoff - prefix_length < 32)
    f->maximum_line_length = f->line_cutoff + 32;
}

const char *
url_start_terminator (int format, int line, const char *function)
{
  // The two ways an OSC 8 hyperlink escape may be terminated: ESC backslash or BEL.
  switch (format)
    {
    case URL_FORMAT_ST:
      return "\033\\";
    case URL_FORMAT_BEL:
      return "\a";
    default:
      internal_failure (line, function);
    }
}

/* Puts the number printed by FORMAT into the output through the digit
   buffer.  */
template <typename T>
void
put_number (text_formatter *f, const char *format, T value)
{
  formatter_output *out = f->output;
  // The number is formatted into the shared digit buffer and then goes through pp_put_string, so
  // it wraps and gets prefixes like any other text.
  snprintf (out->digit_buffer, sizeof out->digit_buffer, format, value);
  pp_put_string (f, out->digit_buffer);
}

} // namespace

/* Construction and state.  */

text_formatter::text_formatter (int line_cutoff)
{
  text_formatter_init (this, line_cutoff);
}

text_formatter::~text_formatter ()
{
  text_formatter_fini (this);
}

void *
text_formatter::operator new (size_t size)
{
  return malloc_or_exit (size);
}

void
text_formatter::operator delete (void *block)
{
  free (block);
}

text_formatter *
text_formatter::duplicate () const
{
  // The copy's cut-off is the source's maximum line length. Init gives it an output area of its
  // own, writing to standard error, so neither the source's text nor its prefix is carried over.
  text_formatter *copy = new text_formatter (maximum_line_length);
  copy->pending_space = pending_space;
  copy->indentation = indentation;
  copy->prefixing_rule = prefixing_rule;
  copy->decoder = decoder;
  copy->prefix_emitted = prefix_emitted;
  copy->need_newline = need_newline;
  copy->translate_identifiers = translate_identifiers;
  copy->show_color = show_color;
  copy->url_format = url_format;
  // The finisher is cloned because each formatter deletes its own in text_formatter_fini.
  copy->finisher = finisher ? finisher->clone () : nullptr;
  /* Installing no prefix recomputes the maximum from the copy's cut-off and
     clears the prefix state, which the copy takes over from the source.  */
  pp_install_prefix (copy, nullptr);
  copy->indentation = indentation;
  copy->prefix_emitted = prefix_emitted;
  return copy;
}

void
text_formatter_init (text_formatter *f, int line_cutoff)
{
  // calloc zeroes the output record, so line_length, the chunk record list and the digit buffer
  // start empty.
  formatter_output *out
      = static_cast<formatter_output *> (calloc_or_exit (1, sizeof *out));
  setup_stack (&out->formatted);
  setup_stack (&out->chunk_texts);
  // Text goes to the formatted stack. Phase 2 of pp_format switches to chunk_texts while it
  // formats arguments.
  out->current = &out->formatted;
  out->stream = stderr;
  out->flush_on_output = true;
  f->output = out;
  f->prefix = nullptr;
  f->pending_space = 0;
  f->maximum_line_length = 0;
  f->indentation = 0;
  f->prefixing_rule = PP_PREFIX_ONCE;
  f->line_cutoff = line_cutoff;
  f->decoder = nullptr;
  f->finisher = nullptr;
  f->prefix_emitted = false;
  f->need_newline = false;
  f->translate_identifiers = true;
  f->show_color = false;
  f->url_format = URL_FORMAT_NONE;
  f->skip_next_url_end = false;
  // Installing no prefix computes maximum_line_length from the cut-off just set.
  pp_install_prefix (f, nullptr);
}

void
text_formatter_fini (text_formatter *f)
{
  delete f->finisher;
  f->finisher = nullptr;
  // Releasing to null frees every object on both stacks, including any chunk records not yet
  // output.
  obstack_release_to (&f->output->formatted, nullptr);
  obstack_release_to (&f->output->chunk_texts, nullptr);
  free (f->output);
  f->output = nullptr;
  free (f->prefix);
  f->prefix = nullptr;
}

text_formatter *
pp_duplicate (const text_formatter *f)
{
  return f->duplicate ();
}

void
pp_install_prefix (text_formatter *f, char *prefix)
{
  // The formatter takes ownership of PREFIX and releases it with free. Resetting prefix_emitted
  // and indentation makes the next line start with the new prefix.
  free (f->prefix);
  f->prefix = prefix;
  compute_maximum_line_length (f);
  f->prefix_emitted = false;
  f->indentation = 0;
}

char *
pp_release_prefix (text_formatter *f)
{
  // Hands the prefix back to the caller without recomputing maximum_line_length, which still
  // allows for the prefix's width.
  char *prefix = f->prefix;
  f->prefix = nullptr;
  return prefix;
}

void
pp_free_prefix (text_formatter *f)
{
  free (pp_release_prefix (f));
}

void
pp_set_line_cutoff (text_formatter *f, int cutoff)
{
  // The maximum depends on the cut-off, so it is recomputed along with it.
  f->line_cutoff = cutoff;
  compute_maximum_line_length (f);
}

/* Output area.  */

const char *
pp_text_so_far (text_formatter *f)
{
  obstack *o = f->output->current;
  // A NUL is added to terminate the text and then uncounted, so the next byte appended overwrites
  // it.
  obstack_append_byte (o, '\0');
  o->next_free--;
  return o->object_base;
}

void
pp_reset_output_area (text_formatter *f)
{
  obstack *o = f->output->current;
  // Discards the current object's text but keeps its storage for reuse.
  o->next_free = o->object_base;
  f->output->line_length = 0;
}

void
pp_write_to_stream (text_formatter *f)
{
  // Writes whichever object is current, then empties the area.
  fputs (pp_text_so_far (f), f->output->stream);
  pp_reset_output_area (f);
}

void
pp_flush_always (text_formatter *f)
{
  // Clearing the prefix state makes the next message begin with its prefix again.
  f->prefix_emitted = false;
  f->indentation = 0;
  pp_write_to_stream (f);
  fflush (f->output->stream);
}

void
pp_flush_if_enabled (text_formatter *f)
{
  // Without flushing, the text stays in the area, but the prefix state is still reset as if a
  // message had ended.
  if (f->output->flush_on_output)
    pp_flush_always (f);
  else
    {
      f->prefix_emitted = false;
      f->indentation = 0;
    }
}

void
pp_end_line_and_flush (text_formatter *f)
{
  pp_put_newline (f);
  pp_flush_if_enabled (f);
  f->need_newline = false;
}

const char *
pp_last_char (text_formatter *f)
{
  obstack *o = f->output->current;
  // Null when the current object is empty.
  return o->next_free == o->object_base ? nullptr : o->next_free - 1;
}

int
pp_remaining (const text_formatter *f)
{
  // May be zero or negative once a line has reached or passed the maximum.
  return f->maximum_line_length - f->output->line_length;
}

/* Direct output.  */

void
pp_put_newline (text_formatter *f)
{
  append_byte (f, '\n');
  f->need_newline = false;
}

void
pp_put_char (text_formatter *f, int c)
{
  /* A continuation byte never starts a line, so a character is never split
     by a line break.  */
  if (f->line_cutoff > 0 && (c & 0xc0) != 0x80 && pp_remaining (f) <= 0)
    {
      // With no room left the line breaks first. A blank that would open the new line is then
      // dropped.
      pp_put_newline (f);
      if (char_class_p (c, CC_SPACE))
        return;
    }
  append_byte (f, c);
}

void
pp_put_text_span (text_formatter *f, const char *start, const char *end)
{
  // The prefix is written at the start of each line. When wrapping, the blanks that would open a
  // continued line are skipped.
  if (f->output->line_length == 0)
    {
      pp_put_prefix (f);
      if (f->line_cutoff > 0)
        while (start != end && *start == ' ')
          start++;
    }
  append_bytes (f, start, end - start);
}

void
pp_put_wrapped_span (text_formatter *f, const char *start, const char *end)
{
  // Breaks fall only between words. With 5 bytes left on a non-empty line, the word "hello" gives
  // 5 >= 5, so it moves to a new line. Each single blank goes out as one space and each newline as
  // a line break.
  bool wrapping = f->line_cutoff > 0;
  while (start != end)
    {
      const char *word = start;
      while (start != end && !char_class_p (*start, CC_BLANK)
             && *start != '\n')
        start++;
      /* A word longer than a whole line is not split, and does not push an
         empty line out in front of itself either.  */
      if (wrapping && f->output->line_length > 0
          && start - word >= pp_remaining (f))
        pp_put_newline (f);
      pp_put_text_span (f, word, start);
      if (start != end && char_class_p (*start, CC_BLANK))
        {
          pp_put_char (f, ' ');
          start++;
        }
      if (start != end && *start == '\n')
        {
          pp_put_newline (f);
          start++;
        }
    }
}

void
pp_put_string (text_formatter *f, const char *text)
{
  const char *end = text + strlen (text);
  // Without a cut-off the text goes out in one span, keeping blanks and tabs as they are.
  if (f->line_cutoff > 0)
    pp_put_wrapped_span (f, text, end);
  else
    pp_put_text_span (f, text, end);
}

void
pp_put_prefix (text_formatter *f)
{
  // PP_PREFIX_ONCE prints the prefix on the first line and adds 3 to indentation, so later lines
  // start with that many more blanks instead. PP_PREFIX_EVERY_LINE prints the prefix on each line.
  if (!f->prefix || f->prefixing_rule == PP_PREFIX_NEVER)
    return;
  if (f->prefixing_rule == PP_PREFIX_ONCE)
    {
      if (f->prefix_emitted)
        {
          pp_emit_indentation (f);
          return;
        }
      f->indentation += 3;
    }
  append_text (f, f->prefix);
  f->prefix_emitted = true;
}

void
pp_emit_indentation (text_formatter *f)
{
  for (int i = 0; i < f->indentation; i++)
    pp_put_char (f, ' ');
}

void
pp_newline_indent (text_formatter *f, int n)
{
  // N is added to indentation and stays there for later lines until something resets it.
  f->indentation += n;
  pp_put_newline (f);
  pp_emit_indentation (f);
  f->need_newline = false;
}

void
pp_put_pending_space (text_formatter *f)
{
  if (f->pending_space)
    {
      pp_put_char (f, ' ');
      f->pending_space = 0;
    }
}

void
pp_put_char_space (text_formatter *f, int c)
{
  pp_put_char (f, c);
  pp_put_char (f, ' ');
}

void
pp_put_unicode (text_formatter *f, uint32_t c)
{
  // Code points below 0x80 are one byte. Others are encoded by hand and appended without wrapping.
  if (c < 0x80)
    {
      append_byte (f, c);
      return;
    }
  /* A sequence of N bytes carries 5N + 1 bits; six bytes carry 31.  */
  c &= 0x7fffffff;
  // n grows until the value fits. For U+00E9, 0xe9 is below 1 << 11, so n stays 2; bytes[1] = 0x80
  // | 0x29 = 0xa9, c becomes 3, and bytes[0] = 0xc0 | 3 = 0xc3, giving C3 A9.
  int n = 2;
  while (n < 6 && c >= (1u << (5 * n + 1)))
    n++;
  char bytes[6];
  for (int i = n - 1; i > 0; i--)
    {
      bytes[i] = 0x80 | (c & 0x3f);
      c >>= 6;
    }
  // 0xff00 >> n leaves n leading one bits in the low byte: 0xc0 for two bytes, 0xe0 for three.
  bytes[0] = ((0xff00u >> n) & 0xff) | c;
  append_bytes (f, bytes, n);
}

void
pp_put_escaped (text_formatter *f, const char *text, int length)
{
  // A negative LENGTH means TEXT is NUL-terminated.
  const unsigned char *p = reinterpret_cast<const unsigned char *> (text);
  const unsigned char *end = p + (length < 0 ? strlen (text) : length);
  auto flush_run = [f] (const unsigned char *from, const unsigned char *to) {
    const char *a = reinterpret_cast<const char *> (from);
    const char *b = reinterpret_cast<const char *> (to);
    if (f->line_cutoff > 0)
      pp_put_wrapped_span (f, a, b);
    else
      pp_put_text_span (f, a, b);
  };
  // Printable bytes and whole multi-byte UTF-8 characters collect into a run that is output in one
  // piece. Any other byte ends the run and goes out as \xNN, so "a\tb" prints a\x09b.
  const unsigned char *run = p;
  while (p < end)
    {
      uint32_t c;
      if (char_class_p (*p, CC_PRINT))
        {
          p++;
          continue;
        }
      // ASCII bytes that are not printable skip decoding, and only a sequence longer than one byte
      // is kept in the run.
      int n = *p >= 0x80 ? decode_utf8_char (p, end - p, &c) : 0;
      if (n > 1)
        {
          p += n;
          continue;
        }
      if (run != p)
        flush_run (run, p);
      char escape[8];
      snprintf (escape, sizeof escape, "\\x%02x", *p);
      pp_put_string (f, escape);
      run = ++p;
    }
  if (run != p)
    flush_run (run, p);
}

void
pp_quote_start (text_formatter *f, bool show_color)
{
  // The colour starts after the opening mark and stops before the closing one, so the quote marks
  // themselves are never coloured.
  pp_put_string (f, pp_open_quote);
  pp_put_string (f, color_start_for (show_color, "quote"));
}

void
pp_quote_end (text_formatter *f, bool show_color)
{
  pp_put_string (f, color_stop_for (show_color));
  pp_put_string (f, pp_close_quote);
}

const char *
get_end_url_string (int format)
{
  // URL_FORMAT_NONE gives an empty string, so callers may output the end unconditionally.
  switch (format)
    {
    case URL_FORMAT_NONE:
      return "";
    case URL_FORMAT_ST:
      return "\033]8;;\033\\";
    case URL_FORMAT_BEL:
      return "\033]8;;\a";
    default:
      internal_failure (2671, "get_end_url_string");
    }
}

void
pp_begin_url (text_formatter *f, const char *url)
{
  // A null URL opens nothing, so the matching pp_finish_url is told to output nothing too.
  if (!url)
    {
      f->skip_next_url_end = true;
      return;
    }
  if (f->url_format == URL_FORMAT_NONE)
    return;
  const char *terminator = url_start_terminator (f->url_format, 2652,
                                                 "pp_begin_url");
  // The OSC 8 hyperlink opening: ESC ] 8 ; ;, then the URL and the terminator of the chosen
  // format.
  pp_put_string (f, "\033]8;;");
  pp_put_string (f, url);
  pp_put_string (f, terminator);
}

void
pp_finish_url (text_formatter *f)
{
  if (f->skip_next_url_end)
    {
      f->skip_next_url_end = false;
      return;
    }
  pp_put_string (f, get_end_url_string (f->url_format));
}

namespace {

template <typename T>
void
put_two_part (text_formatter *f, T first, T second, const char *format,
              const char *pair_format)
{
  formatter_output *out = f->output;
  // A second part of 0 prints only the first: 3 and 0 give "3", while 3 and 2 give "[3,2]".
  if (second == 0)
    snprintf (out->digit_buffer, sizeof out->digit_buffer, format, first);
  else
    snprintf (out->digit_buffer, sizeof out->digit_buffer, pair_format,
              first, second);
  pp_put_string (f, out->digit_buffer);
}

} // namespace

void
pp_put_two_part_int (text_formatter *f, uint16_t first, uint16_t second)
{
  put_two_part<long> (f, first, second, "%ld", "[%ld,%ld]");
}

void
pp_put_two_part_int (text_formatter *f, int64_t first, int64_t second)
{
  put_two_part<long> (f, first, second, "%ld", "[%ld,%ld]");
}

void
pp_put_two_part_int (text_formatter *f, uint64_t first, uint64_t second)
{
  put_two_part<unsigned long> (f, first, second, "%lu", "[%lu,%lu]");
}

void
pp_print_formatted (text_formatter *f, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  // errno is captured before any formatting, so %m reports the error current at the call.
  format_call call = { format, &args, errno, nullptr, nullptr };
  // Both phases run here back to back. With no URL provider, quoted text gets no hyperlinks.
  pp_format (f, &call, nullptr);
  pp_output_formatted_text (f, nullptr);
  va_end (args);
}

void
pp_format_unwrapped (text_formatter *f, format_call *call)
{
  // Prefixes and wrapping are switched off for this one message and restored afterwards.
  int rule = f->prefixing_rule;
  int cutoff = f->line_cutoff;
  f->prefixing_rule = PP_PREFIX_NEVER;
  f->line_cutoff = 0;
  pp_format (f, call, nullptr);
  pp_output_formatted_text (f, nullptr);
  f->prefixing_rule = rule;
  f->line_cutoff = cutoff;
}

void
pp_print_unwrapped (text_formatter *f, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  format_call call = { format, &args, errno, nullptr, nullptr };
  pp_format_unwrapped (f, &call);
  va_end (args);
}

void
pp_write_text_as_dot_label_to_stream (text_formatter *f, bool for_record)
{
  const char *text = pp_text_so_far (f);
  FILE *stream = f->output->stream;
  for (const char *p = text; *p; p++)
    {
      switch (*p)
        {
        case '\n':
          // A newline becomes \l, which ends a left-aligned line in a Graphviz label. An escaped
          // newline follows, which only splits the source line.
          fputs ("\\l\\\n", stream);
          continue;
        case '"':
          fputc ('\\', stream);
          break;
        case '\\':
          // A backslash is doubled; one as the text's last byte is reported as an internal
          // failure.
          if (p[1] == '\0')
            internal_failure (927, "pp_write_text_as_dot_label_to_stream");
          fputc ('\\', stream);
          break;
        case ' ':
        case '|':
        case '{':
        case '}':
        case '<':
        case '>':
          // In record labels these characters build the record's structure, so they are escaped to
          // show literally.
          if (for_record)
            fputc ('\\', stream);
          break;
        default:
          break;
        }
      fputc (*p, stream);
    }
  pp_reset_output_area (f);
}

void
pp_write_html_text (text_formatter *f)
{
  // The characters ", &, < and > go out as entities and everything else as is. The area is then
  // emptied.
  const char *text = pp_text_so_far (f);
  FILE *stream = f->output->stream;
  for (const char *p = text; *p; p++)
    switch (*p)
      {
      case '"':
        fputs ("&quot;", stream);
        break;
      case '&':
        fputs ("&amp;", stream);
        break;
      case '<':
        fputs ("&lt;", stream);
        break;
      case '>':
        fputs ("&gt;", stream);
        break;
      default:
        fputc (*p, stream);
        break;
      }
  pp_reset_output_area (f);
}

char *
spaces_like (const char *text)
{
  // One blank per byte of TEXT; the caller frees the result.
  size_t n = strlen (text);
  char *blanks = static_cast<char *> (malloc_or_exit (n + 1));
  memset (blanks, ' ', n);
  blanks[n] = '\0';
  return blanks;
}

namespace {

/* What an identifier needs before it can be shown: nothing, its non-ASCII
   characters spelt as \U escapes, or every unsafe byte in octal.  */
enum identifier_form
{
  IDENTIFIER_AS_IS,
  IDENTIFIER_UCN,
  IDENTIFIER_OCTAL
};

identifier_form
classify_identifier (const unsigned char *p, size_t n)
{
  bool ascii = true;
  const unsigned char *end = p + n;
  while (p < end)
    {
      uint32_t c;
      int len = decode_utf8_char (p, end - p, &c);
      // An undecodable byte or a control code point (C0, DEL or C1) forces octal for the whole
      // identifier.
      if (len == 0 || c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return IDENTIFIER_OCTAL;
      if (c >= 0x80)
        ascii = false;
      p += len;
    }
  // Non-ASCII identifiers are escaped only when the locale cannot show UTF-8.
  return ascii || identifier_utf8_locale ? IDENTIFIER_AS_IS : IDENTIFIER_UCN;
}

} // namespace

const char *
identifier_display_text (const char *text)
{
  const unsigned char *p = reinterpret_cast<const unsigned char *> (text);
  size_t n = strlen (text);
  identifier_form form = classify_identifier (p, n);
  // An identifier shown as is returns TEXT itself, so nothing is allocated.
  if (form == IDENTIFIER_AS_IS)
    return text;
  /* Ten bytes cover "\U%08x" for each input byte, four cover "\%03o".  */
  char *result = static_cast<char *> (identifier_text_alloc (n * 10 + 1));
  char *out = result;
  const unsigned char *end = p + n;
  while (p < end)
    {
      uint32_t c;
      if (form == IDENTIFIER_UCN)
        {
          int len = decode_utf8_char (p, end - p, &c);
          // In the \U form, é becomes \U000000e9, while ASCII characters are copied.
          if (c < 0x80)
            *out++ = c;
          else
            out += sprintf (out, "\\U%08x", c);
          p += len;
        }
      else
        {
          // In the octal form, each byte that char_class_p does not class as printable becomes a
          // backslash and three octal digits, so 0x01 becomes \001.
          if (char_class_p (*p, CC_PRINT))
            *out++ = *p;
          else
            out += sprintf (out, "\\%03o", *p);
          p++;
        }
    }
  *out = '\0';
  return result;
}

/* The directive language.  */

int
decode_utf8_char (const unsigned char *bytes, size_t available,
                  uint32_t *code_point)
{
  // Zero available bytes is a caller error, not an invalid sequence.
  if (available == 0)
    internal_failure (2393, "decode_utf8_char");
  const unsigned char *p = bytes;
  // On a bad sequence the code point is set to 0xffffffff and 0 is returned.
  if (!utf8_read_code_point (&p, available, code_point))
    {
      *code_point = 0xffffffff;
      return 0;
    }
  return p - bytes;
}

size_t
urlify_quoted_string (text_formatter *f, obstack *ob, url_provider *urls,
                      size_t start, size_t end)
{
  // Wraps bytes START to END of the object being built in a hyperlink, in place, and returns the
  // new end offset. Nothing changes without a URL format, a provider, a URL or some text.
  if (f->url_format == URL_FORMAT_NONE || !urls || start == end)
    return end;
  char *url = urls->quoted_text_url (ob->object_base + start, end - start);
  if (!url)
    return end;
  size_t total = obstack_object_size (ob);
  // The tail from START is saved before the object is cut back to START, because the appends below
  // overwrite those bytes.
  char *copy = strndup_or_exit (ob->object_base + start, total - start);
  ob->next_free = ob->object_base + start;
  const char *terminator = url_start_terminator (f->url_format, 1132,
                                                 "urlify_quoted_string");
  obstack_append (ob, "\033]8;;", 5);
  obstack_append (ob, url, strlen (url));
  obstack_append (ob, terminator, strlen (terminator));
  obstack_append (ob, copy, end - start);
  const char *end_escape = get_end_url_string (f->url_format);
  obstack_append (ob, end_escape, strlen (end_escape));
  // Take a 10-byte object with START 3 and END 5, URL "u" and BEL terminators: 7 bytes go before
  // the text and 6 after it, so the new end is 18 and the object grows to 23 bytes.
  size_t new_end = obstack_object_size (ob);
  obstack_append (ob, copy + (end - start), total - end);
  free (copy);
  // Both the saved copy and the URL from the provider are freed here.
  free (url);
  return new_end;
}

namespace {

quoting_info *
quoting_of (chunk_record *record)
{
  // Allocated on first use. -1 in both fields means no quote is open.
  if (!record->quoting)
    {
      record->quoting = static_cast<quoting_info *> (
          calloc_or_exit (1, sizeof (quoting_info)));
      record->quoting->pending_chunk = -1;
      record->quoting->pending_offset = -1;
    }
  return record->quoting;
}

void
begin_quoted_span (chunk_record *record, int chunk, obstack *ob)
{
  quoting_info *q = quoting_of (record);
  q->pending_chunk = chunk;
  // Offsets are taken within the object that phase 1 or phase 2 is building for CHUNK.
  q->pending_offset = obstack_object_size (ob);
}

/* A span within one chunk becomes a hyperlink at once; one that crosses
   chunks waits for phase 3.  */
void
end_quoted_span (text_formatter *f, chunk_record *record, int chunk,
                 obstack *ob, url_provider *urls)
{
  quoting_info *q = quoting_of (record);
  // A closing quote with no open one does nothing.
  if (q->pending_chunk < 0)
    return;
  size_t end = obstack_object_size (ob);
  if (q->pending_chunk == chunk)
    urlify_quoted_string (f, ob, urls, q->pending_offset, end);
  else
    {
      // The span keeps its start chunk and offset and its end chunk and offset for
      // output_with_quoted_links.
      quoted_span span = { q->pending_chunk, (size_t) q->pending_offset,
                           chunk, end };
      vec_safe_push (q->spans, span);
    }
  // Either way the quote is now closed, so the next one starts fresh.
  q->pending_chunk = -1;
  q->pending_offset = -1;
}

void
append_to (obstack *ob, const char *text)
{
  obstack_append (ob, text, strlen (text));
}

const char *
close_chunk (obstack *ob)
{
  // Chunks are kept as pointers while more text is appended, so each one is ended with a NUL and
  // closed as an object of its own.
  obstack_append_byte (ob, '\0');
  return static_cast<const char *> (obstack_close_object (ob));
}

/* What phase 1 learns about the arguments.  */
struct argument_map
{
  /* The chunk slot of each argument's directive; null for the precision
     argument of a ".*" directive, which its text's directive reads.  */
  const char **slots[PP_MAX_ARGUMENTS];
  // Set for every claimed argument, including a precision argument that has no slot.
  bool used[PP_MAX_ARGUMENTS];
  // One past the highest argument number claimed.
  int count;
};

void
claim_argument (argument_map *map, unsigned index, int range_line,
                int reuse_line)
{
  // An argument number at or past the limit, or one claimed twice, is an internal failure.
  if (index >= PP_MAX_ARGUMENTS)
    internal_failure (range_line);
  if (map->used[index])
    internal_failure (reuse_line);
  map->used[index] = true;
  if ((int) index >= map->count)
    map->count = index + 1;
}

bool
digit_p (char c)
{
  return char_class_p (c, CC_DIGIT);
}

/* Reads the digits and '$' of a numbered argument at *P; BAD_LINE when the
   digits are not followed by '$'.  */
unsigned
read_argument_number (const char **p, int bad_line)
{
  char *end;
  // "2$" gives index 1. A number above PP_MAX_ARGUMENTS is clamped to it, and claim_argument then
  // refuses it.
  unsigned long n = strtoul (*p, &end, 10);
  if (*end != '$')
    internal_failure (bad_line);
  *p = end + 1;
  return n > PP_MAX_ARGUMENTS ? PP_MAX_ARGUMENTS : (unsigned) n - 1;
}

struct phase1_state
{
  // The record being filled, the arguments seen, the next free chunk slot and the next unnumbered
  // argument. Numbered and unnumbered directives may not be mixed in one format.
  chunk_record *record;
  argument_map args;
  int chunk;
  unsigned next_argument;
  bool numbered;
  bool unnumbered;
};

/* Copies the directive at P (just after its '%') into its chunk and returns
   the position after it.  */
const char *
split_directive (phase1_state *s, obstack *ob, const char *p)
{
  // The directive's text (its modifiers and conversion) becomes a chunk of its own. The argument's
  // slot points at that chunk, so phase 2 can replace it with the formatted value.
  unsigned argument;
  if (digit_p (*p))
    {
      argument = read_argument_number (&p, 1441);
      if (s->unnumbered)
        internal_failure (1445);
      s->numbered = true;
    }
  else
    {
      if (s->numbered)
        internal_failure (1451);
      s->unnumbered = true;
      argument = s->next_argument++;
    }
  claim_argument (&s->args, argument, 1453, 1454);

  // Modifier letters are copied unchecked here; read_modifiers checks them in phase 2.
  while (*p && strchr ("qwlzt+#", *p))
    obstack_append_byte (ob, *p++);
  if (*p == '\0')
    internal_failure (1369);
  // A precision is allowed only for 's'.
  if (*p == '.')
    {
      obstack_append_byte (ob, *p++);
      if (digit_p (*p))
        {
          while (digit_p (*p))
            obstack_append_byte (ob, *p++);
          if (*p != 's')
            internal_failure (1475);
        }
      else if (*p == '*')
        {
          obstack_append_byte (ob, *p++);
          /* The star's argument is the precision; the text follows it.  */
          unsigned text_argument;
          if (digit_p (*p))
            {
              // In "%2$.*1$s" the precision is argument 0 and the text argument 1. The precision
              // must be numbered just before the text and gets no slot, so phase 2 reads both
              // through the text's directive.
              unsigned precision = read_argument_number (&p, 1488);
              if (!s->numbered || precision + 1 != argument)
                internal_failure (1489);
              if (s->args.used[precision])
                internal_failure (1490);
              s->args.used[precision] = true;
              text_argument = argument;
            }
          else
            {
              // In "%.*s" the argument already claimed is the precision and the next one is the
              // text. Only the text receives the slot.
              if (s->numbered)
                internal_failure (1497);
              text_argument = s->next_argument++;
              claim_argument (&s->args, text_argument, 1453, 1454);
            }
          if (*p != 's')
            internal_failure (1501);
          argument = text_argument;
        }
      else
        internal_failure (1479);
    }
  // The conversion character ends the directive.
  obstack_append_byte (ob, *p++);

  // A directive chunk needs a slot below the limit, which leaves room for the terminating null.
  if (s->chunk >= PP_MAX_CHUNKS)
    internal_failure (1510);
  s->record->chunks[s->chunk] = close_chunk (ob);
  s->args.slots[argument] = &s->record->chunks[s->chunk];
  s->chunk++;
  return p;
}

/* Phase 1: splits the format into literal chunks and directive chunks.  */
void
split_format (text_formatter *f, phase1_state *s, const char *format,
              int saved_errno, url_provider *urls)
{
  // Literal text and the escapes that take no argument accumulate into one growing object. A
  // directive closes that object as a chunk.
  obstack *ob = &f->output->chunk_texts;
  const char *p = format;
  for (;;)
    {
      const char *literal = p;
      while (*p && *p != '%')
        p++;
      obstack_append (ob, literal, p - literal);
      if (*p == '\0')
        break;
      p++;
      switch (*p)
        {
        case '\0':
          internal_failure (1369);
        case '%':
          obstack_append_byte (ob, '%');
          p++;
          continue;
        case '\'':
          // %' closes a quote without stopping the colour.
          append_to (ob, pp_close_quote);
          p++;
          continue;
        case '<':
          append_to (ob, pp_open_quote);
          append_to (ob, color_start_for (f->show_color, "quote"));
          // The quote's start is recorded inside the literal chunk that is still being built.
          if (urls)
            begin_quoted_span (s->record, s->chunk, ob);
          p++;
          continue;
        case '>':
          if (urls)
            end_quoted_span (f, s->record, s->chunk, ob, urls);
          append_to (ob, color_stop_for (f->show_color));
          append_to (ob, pp_close_quote);
          p++;
          continue;
        case 'R':
          append_to (ob, color_stop_for (f->show_color));
          p++;
          continue;
        case 'm':
          // The error text for the errno saved at the call, not the current one.
          append_to (ob, errno_text (saved_errno));
          p++;
          continue;
        case '}':
          // %} ends a hyperlink. It takes no argument, so it is expanded here.
          append_to (ob, get_end_url_string (f->url_format));
          p++;
          continue;
        default:
          break;
        }
      /* The literal text before the directive is a chunk of its own.  It
         may take the terminator's slot: a directive past the limit is
         refused for its argument number before anything reads the
         chunks.  */
      if (s->chunk > PP_MAX_CHUNKS)
        internal_failure (1510);
      s->record->chunks[s->chunk++] = close_chunk (ob);
      p = split_directive (s, ob, p);
    }
  /* Trailing literal text needs a chunk; an empty tail does not.  */
  if (obstack_object_size (ob) != 0)
    {
      if (s->chunk >= PP_MAX_CHUNKS)
        internal_failure (1515);
      s->record->chunks[s->chunk++] = close_chunk (ob);
    }
  // Readers walk the chunks until this null.
  s->record->chunks[s->chunk] = nullptr;
  /* A numbered format must not skip an argument: its type is unknown, so
     none after it could be read.  */
  for (int i = 0; i < s->args.count; i++)
    if (!s->args.used[i])
      internal_failure (1453);
}

struct directive_modifiers
{
  bool quote;
  bool wide;
  bool plus;
  bool hash;
  int length;
};

const char *
read_modifiers (const char *p, directive_modifiers *m)
{
  // Each flag may appear once. A second 'l' gives ll, as in "%llu", but z, t and l do not combine,
  // and w excludes every length.
  for (;; p++)
    switch (*p)
      {
      case 'q':
        if (m->quote)
          internal_failure (1544);
        m->quote = true;
        break;
      case '+':
        if (m->plus)
          internal_failure (1549);
        m->plus = true;
        break;
      case '#':
        if (m->hash)
          internal_failure (1554);
        m->hash = true;
        break;
      case 'w':
        if (m->wide)
          internal_failure (1559);
        m->wide = true;
        break;
      case 'z':
        if (m->length != PP_LENGTH_NONE)
          internal_failure (1564);
        m->length = PP_LENGTH_Z;
        break;
      case 't':
        if (m->length != PP_LENGTH_NONE)
          internal_failure (1569);
        m->length = PP_LENGTH_T;
        break;
      case 'l':
        if (m->length == PP_LENGTH_NONE)
          m->length = PP_LENGTH_L;
        else if (m->length == PP_LENGTH_L)
          m->length = PP_LENGTH_LL;
        else
          internal_failure (1575);
        break;
      default:
        if (m->wide && m->length != PP_LENGTH_NONE)
          internal_failure (1582);
        return p;
      }
}

/* Prints one integer argument of conversion D ('d', 'u', 'o' or 'x').  */
void
put_integer (text_formatter *f, va_list *ap, char d, directive_modifiers *m)
{
  // Both 'd' and 'i' are signed. The three chains pick the conversion for plain, long and long
  // long arguments.
  bool is_signed = d == 'd' || d == 'i';
  const char *narrow = is_signed ? "%d" : d == 'u' ? "%u" : d == 'o' ? "%o"
                                                                     : "%x";
  const char *lng = is_signed ? "%ld" : d == 'u' ? "%lu" : d == 'o' ? "%lo"
                                                                    : "%lx";
  const char *llng = is_signed ? "%lld" : d == 'u' ? "%llu" : d == 'o'
                                                                  ? "%llo"
                                                                  : "%llx";
  // With 'w' the argument is read as a long, and 'x' adds 0x, so 255 prints as 0xff.
  if (m->wide)
    {
      if (d == 'x')
        put_number (f, "%#lx", va_arg (*ap, unsigned long));
      else if (is_signed)
        put_number (f, lng, va_arg (*ap, long));
      else
        put_number (f, lng, va_arg (*ap, unsigned long));
      return;
    }
  // Without 'w', the length modifier decides which type va_arg reads.
  switch (m->length)
    {
    case PP_LENGTH_NONE:
      if (is_signed)
        put_number (f, narrow, va_arg (*ap, int));
      else
        put_number (f, narrow, va_arg (*ap, unsigned));
      break;
    case PP_LENGTH_L:
    case PP_LENGTH_Z:
      if (is_signed)
        put_number (f, lng, va_arg (*ap, long));
      else
        put_number (f, lng, va_arg (*ap, unsigned long));
      break;
    case PP_LENGTH_T:
      if (is_signed)
        put_number (f, lng, va_arg (*ap, long));
      else
        put_number (f, llng, va_arg (*ap, unsigned long long));
      break;
    case PP_LENGTH_LL:
      if (is_signed)
        put_number (f, llng, va_arg (*ap, long long));
      else
        put_number (f, llng, va_arg (*ap, unsigned long long));
      break;
    }
}

/* The text of a "%.Ns" or "%.*s" directive: at most N bytes, unescaped.  */
void
put_precision_text (text_formatter *f, va_list *ap, const char *p)
{
  // P points just after the '.'. A star reads the precision argument first and the text after it,
  // the order phase 1 required.
  int precision;
  if (*p == '*')
    precision = va_arg (*ap, int);
  else
    precision = atoi (p);
  const char *text = va_arg (*ap, const char *);
  if (!text)
    text = "(null)";
  // A negative precision shows the whole text, and "%.3s" of "hello" gives "hel". The bytes are
  // appended raw, without escaping or wrapping.
  size_t n = precision < 0 ? strlen (text) : strnlen (text, precision);
  append_bytes (f, text, n);
}

void
put_event_number (text_formatter *f, const int *event)
{
  // -1 marks an event with no number. Others print one-based, so event 0 shows as (1).
  if (*event == -1)
    report_internal_assertion_failure ("diagnostic-event-id", 46, "one_based");
  pp_put_string (f, color_start_for (f->show_color, "path"));
  append_byte (f, '(');
  put_number (f, "%d", *event + 1);
  append_byte (f, ')');
  pp_put_string (f, color_stop_for (f->show_color));
}

/* Formats the argument of the directive in *SLOT into the current object.  */
void
format_argument (text_formatter *f, format_call *call, chunk_record *record,
                 int chunk, const char **slot, url_provider *urls)
{
  // The modifiers and conversion are read back from the chunk text that phase 1 stored. Output
  // goes to chunk_texts, which phase 2 made current.
  va_list *ap = call->args;
  obstack *ob = f->output->current;
  directive_modifiers m = {};
  const char *p = read_modifiers (*slot, &m);
  if (m.quote)
    {
      pp_quote_start (f, f->show_color);
      if (urls)
        begin_quoted_span (record, chunk, ob);
    }
  switch (*p)
    {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
      put_integer (f, ap, *p, &m);
      break;
    case 'c':
      {
        int c = va_arg (*ap, int);
        // A quoted character that is not printable is escaped, just as a quoted string's bytes
        // are.
        if (m.quote && !char_class_p (c, CC_PRINT))
          {
            char byte = c;
            pp_put_escaped (f, &byte, 1);
          }
        else
          pp_put_char (f, c);
        break;
      }
    case 's':
      {
        const char *text = va_arg (*ap, const char *);
        if (!text)
          text = "(null)";
        if (m.quote)
          pp_put_escaped (f, text, -1);
        else
          pp_put_string (f, text);
        break;
      }
    case '.':
      put_precision_text (f, ap, p + 1);
      break;
    case 'f':
      put_number (f, "%f", va_arg (*ap, double));
      break;
    case 'p':
      put_number (f, "%p", va_arg (*ap, void *));
      break;
    case 'r':
      // The argument names the colour; %R in the format stops it.
      pp_put_string (f, color_start_for (f->show_color,
                                         va_arg (*ap, const char *)));
      break;
    case '{':
      // A null URL makes the matching %} output nothing.
      pp_begin_url (f, va_arg (*ap, const char *));
      break;
    case '@':
      put_event_number (f, va_arg (*ap, const int *));
      break;
    case 'Z':
      {
        const int *values = va_arg (*ap, const int *);
        // An array and its count: 1, 2 and 3 with count 3 print "1, 2, 3".
        unsigned count = va_arg (*ap, unsigned);
        for (unsigned i = 0; i < count; i++)
          {
            if (i)
              pp_put_string (f, ", ");
            put_number (f, "%i", values[i]);
          }
        break;
      }
    default:
      // Any other conversion goes to the host's decoder, which gets the modifiers and the slot. It
      // may clear the quote flag to suppress the closing quote. No decoder, or a false return, is
      // an internal failure.
      if (!f->decoder)
        internal_failure (1749);
      if (!f->decoder (f, call, p, m.length, m.wide, m.plus, m.hash,
                       &m.quote, slot))
        internal_failure (1753);
      break;
    }
  // The closing quote comes after the span ends, so a hyperlink covers the text but not the marks.
  // The slot then points at the formatted text instead of the directive.
  if (m.quote)
    {
      if (urls)
        end_quoted_span (f, record, chunk, ob, urls);
      pp_quote_end (f, f->show_color);
    }
  *slot = close_chunk (ob);
}

/* Phase 2: formats every argument, in number order, into its chunk.  */
void
format_arguments (text_formatter *f, format_call *call, phase1_state *s,
                  url_provider *urls)
{
  // Arguments are formatted into chunk_texts with prefixes and wrapping off, so they are wrapped
  // only once, when output. The real line length, rule and cut-off are saved and restored.
  formatter_output *out = f->output;
  int saved_line_length = out->line_length;
  int saved_rule = f->prefixing_rule;
  int saved_cutoff = f->line_cutoff;
  out->current = &out->chunk_texts;
  out->line_length = 0;
  f->prefixing_rule = PP_PREFIX_NEVER;
  f->line_cutoff = 0;
  // A quote left open by phase 1 must not pair with the closing of a q modifier.
  if (s->record->quoting)
    s->record->quoting->pending_chunk = -1;

  // Arguments are visited by number, not in chunk order. va_arg then reads them in the order they
  // were passed, which a numbered format such as "%2$s %1$d" needs.
  for (int i = 0; i < s->args.count; i++)
    if (s->args.slots[i])
      {
        const char **slot = s->args.slots[i];
        format_argument (f, call, s->record, slot - s->record->chunks, slot,
                         urls);
      }

  // The finisher runs after the last argument, while output still goes to chunk_texts.
  if (f->finisher)
    f->finisher->finish (f);
  out->current = &out->formatted;
  out->line_length = saved_line_length;
  f->prefixing_rule = saved_rule;
  f->line_cutoff = saved_cutoff;
  // Indentation and prefix_emitted are reset, so the message's output begins with its prefix.
  f->indentation = 0;
  f->prefix_emitted = false;
}

} // namespace

void
pp_format (text_formatter *f, format_call *call, url_provider *urls)
{
  formatter_output *out = f->output;
  obstack *ob = &out->chunk_texts;
  // The record is pushed on chunk_texts and linked to the previous one, so a decoder may run
  // pp_format again within an argument. Each pp_format must be followed by
  // pp_output_formatted_text, innermost first.
  chunk_record *record
      = static_cast<chunk_record *> (obstack_allocate (ob, sizeof *record));
  memset (record, 0, sizeof *record);
  record->prev = out->chunks;
  out->chunks = record;

  phase1_state s = {};
  s.record = record;
  split_format (f, &s, call->format, call->saved_errno, urls);
  format_arguments (f, call, &s, urls);
}

namespace {

/* Joins the chunks and turns each quote that crossed chunks into a
   hyperlink, then outputs the whole.  */
void
output_with_quoted_links (text_formatter *f, chunk_record *record,
                          url_provider *urls)
{
  obstack joined;
  // The joined text is built on a malloc-backed stack of its own.
  obstack_setup (&joined, 0, 0, malloc_or_exit, free);
  vec<quoted_span> *spans = record->quoting->spans;
  size_t chunk_start[PP_MAX_CHUNKS];
  /* Bytes that hyperlinks have added inside each chunk so far.  */
  size_t grown[PP_MAX_CHUNKS] = {};
  unsigned next_span = 0;
  size_t last_end = 0;
  for (int i = 0; record->chunks[i]; i++)
    {
      chunk_start[i] = obstack_object_size (&joined);
      append_to (&joined, record->chunks[i]);
      // Spans are handled in order of their end chunk, as soon as that chunk has been appended.
      for (; next_span < spans->length () && (*spans)[next_span].end_chunk == i;
           next_span++)
        {
          const quoted_span &span = (*spans)[next_span];
          // A span's offsets were taken before any links were added, so the growth from earlier
          // links in each chunk is added back.
          size_t start = chunk_start[span.start_chunk] + span.start_offset
                         + grown[span.start_chunk];
          size_t end = chunk_start[i] + span.end_offset + grown[i];
          // A span that ends before it starts, or overlaps the previous link, is an internal
          // failure.
          if (end < start || start < last_end)
            internal_failure (1886, "handle_phase_3");
          last_end = urlify_quoted_string (f, &joined, urls, start, end);
          // The added escape bytes shift the later offsets in this chunk.
          grown[i] += last_end - end;
        }
    }
  size_t n = obstack_object_size (&joined);
  obstack_append_byte (&joined, '\0');
  const char *start = joined.object_base;
  if (f->line_cutoff > 0)
    pp_put_wrapped_span (f, start, start + n);
  else
    pp_put_text_span (f, start, start + n);
  obstack_release_to (&joined, nullptr);
}

} // namespace

void
pp_output_formatted_text (text_formatter *f, url_provider *urls)
{
  formatter_output *out = f->output;
  chunk_record *record = out->chunks;
  // The formatted stack must be current again, with a record left by pp_format.
  if (out->current != &out->formatted || !record)
    internal_failure (1919, "pp_output_formatted_text");
  quoting_info *q = record->quoting;
  // Cross-chunk links need a provider, a URL format and at least one such span. Otherwise the
  // chunks are output one by one, each wrapped on its own.
  if (urls && f->url_format != URL_FORMAT_NONE && q
      && !vec_safe_is_empty (q->spans))
    output_with_quoted_links (f, record, urls);
  else
    for (int i = 0; record->chunks[i]; i++)
      pp_put_string (f, record->chunks[i]);
  if (q)
    {
      vec_free (q->spans);
      free (q);
    }
  out->chunks = record->prev;
  // Releasing to the record frees it along with every chunk text made after it, popping this
  // message off the stack.
  obstack_release_to (&out->chunk_texts, record);
}

uint32_t
format_call_location (const format_call *call, int i)
{
  // Only index 0 has a location; any other index gives 0.
  return i == 0 ? ranged_location_loc_at (call->location, 0) : 0;
}

void
format_call_set_location (format_call *call, int i, uint32_t location,
                          uint32_t display_kind)
{
  ranged_location_set_span (call->location, i, location, display_kind);
}
