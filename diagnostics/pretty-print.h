/* The text formatter: every text of the diagnostics library is built here.
   It accumulates text, emits line prefixes, wraps at a cut-off, writes
   quotes, colours and hyperlinks, and runs the printf-like directive
   language of the system's messages.  */
#ifndef TAV_DIAGNOSTICS_PRETTY_PRINT_H
#define TAV_DIAGNOSTICS_PRETTY_PRINT_H

#include "diagnostics/diagnostic-color.h"
#include "utility/obstack.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

class url_provider;
class text_formatter;
struct ranged_location;

/* One formatting call.  A report begins with these fields, so a report can
   be handed wherever a call is wanted.  */
struct format_call
{
  const char *format;
  va_list *args;
  /* errno as it was when the call was made, for "%m".  */
  int saved_errno;
  /* For the host's directive decoder.  */
  void *data;
  ranged_location *location;
};

/* Location of range I of the call: range 0 of its ranged location for
   I = 0, and 0 (unknown) for any other I.  */
uint32_t format_call_location (const format_call *call, int i);
/* Sets range I of the call's ranged location.  */
void format_call_set_location (format_call *call, int i, uint32_t location,
                               uint32_t display_kind);

enum
{
  PP_MAX_ARGUMENTS = 30,
  PP_MAX_CHUNKS = 60
};

enum pp_prefixing_rule
{
  PP_PREFIX_ONCE = 0,
  PP_PREFIX_NEVER = 1,
  PP_PREFIX_EVERY_LINE = 2
};

/* Length modifier of a directive, as handed to the host's decoder.  */
enum pp_length
{
  PP_LENGTH_NONE,
  PP_LENGTH_L,
  PP_LENGTH_LL,
  PP_LENGTH_Z,
  PP_LENGTH_T
};

/* A quote that opened in one chunk and closed in a later one; it can only
   become a hyperlink once the chunks are joined.  */
struct quoted_span
{
  int start_chunk;
  size_t start_offset;
  int end_chunk;
  size_t end_offset;
};

struct quoting_info;

/* The chunks of one `pp_format` in progress: literal texts alternating with
   the texts of single directives, null-terminated.  */
struct chunk_record
{
  chunk_record *prev;
  const char *chunks[PP_MAX_CHUNKS + 1];
  quoting_info *quoting;
};

struct formatter_output
{
  obstack formatted;
  /* Directive and argument texts while a format is in progress.  */
  obstack chunk_texts;
  obstack *current;
  chunk_record *chunks;
  FILE *stream;
  /* Characters since the last newline.  */
  int line_length;
  char digit_buffer[128];
  bool flush_on_output;
};

/* Formats the directives the formatter does not know itself.  SPEC starts
   at the conversion character; QUOTED may be changed to drop or add the
   quotes; CHUNK_SLOT is the argument's chunk.  Returns false for a directive
   it does not know either.  */
typedef bool (*pp_directive_decoder) (text_formatter *formatter,
                                      format_call *call, const char *spec,
                                      int length, bool wide, bool plus,
                                      bool hash, bool *quoted,
                                      const char **chunk_slot);

/* Run at the end of every `pp_format`, for hosts that defer part of their
   output until all arguments are known.  */
class format_finisher
{
public:
  virtual ~format_finisher () {}
  virtual format_finisher *clone () const = 0;
  virtual void finish (text_formatter *formatter) = 0;
};

class text_formatter
{
public:
  explicit text_formatter (int line_cutoff = 0);
  virtual ~text_formatter ();
  virtual text_formatter *duplicate () const;

  text_formatter (const text_formatter &) = delete;
  text_formatter &operator= (const text_formatter &) = delete;

  /* Formatters live on the exiting allocation like everything else.  */
  static void *operator new (size_t size);
  static void operator delete (void *block);

  formatter_output *output;
  char *prefix;
  int pending_space;
  int maximum_line_length;
  int indentation;
  int prefixing_rule;
  int line_cutoff;
  pp_directive_decoder decoder;
  format_finisher *finisher;
  bool prefix_emitted;
  bool need_newline;
  bool translate_identifiers;
  bool show_color;
  int url_format;
  bool skip_next_url_end;
};

/* The quote texts; process-wide so that a front end may localise them.  */
extern const char *pp_open_quote;
extern const char *pp_close_quote;

void text_formatter_init (text_formatter *f, int line_cutoff);
void text_formatter_fini (text_formatter *f);
text_formatter *pp_duplicate (const text_formatter *f);

void pp_install_prefix (text_formatter *f, char *prefix);
char *pp_release_prefix (text_formatter *f);
void pp_free_prefix (text_formatter *f);
void pp_set_line_cutoff (text_formatter *f, int cutoff);

/* While it lives, the formatter lays text out plain: no colour, no
   hyperlinks and no line breaks of its own.  A machine-readable document
   takes its texts so, whatever the options that shape the terminal's; the
   formatter's settings come back when it goes.  */
class pp_plain_layout
{
public:
  explicit pp_plain_layout (text_formatter *f)
    : f (f), show_color (f->show_color), url_format (f->url_format),
      line_cutoff (f->line_cutoff),
      maximum_line_length (f->maximum_line_length)
  {
    f->show_color = false;
    f->url_format = URL_FORMAT_NONE;
    f->line_cutoff = 0;
    f->maximum_line_length = 0;
  }
  ~pp_plain_layout ()
  {
    f->show_color = show_color;
    f->url_format = url_format;
    f->line_cutoff = line_cutoff;
    f->maximum_line_length = maximum_line_length;
  }
  pp_plain_layout (const pp_plain_layout &) = delete;
  pp_plain_layout &operator= (const pp_plain_layout &) = delete;

private:
  text_formatter *f;
  bool show_color;
  int url_format;
  int line_cutoff;
  int maximum_line_length;
};

const char *pp_text_so_far (text_formatter *f);
void pp_reset_output_area (text_formatter *f);
void pp_write_to_stream (text_formatter *f);
void pp_flush_if_enabled (text_formatter *f);
void pp_flush_always (text_formatter *f);
void pp_end_line_and_flush (text_formatter *f);
const char *pp_last_char (text_formatter *f);
int pp_remaining (const text_formatter *f);

void pp_put_newline (text_formatter *f);
void pp_put_char (text_formatter *f, int c);
void pp_put_text_span (text_formatter *f, const char *start, const char *end);
void pp_put_wrapped_span (text_formatter *f, const char *start,
                          const char *end);
void pp_put_string (text_formatter *f, const char *text);
void pp_put_prefix (text_formatter *f);
void pp_emit_indentation (text_formatter *f);
void pp_newline_indent (text_formatter *f, int n);
void pp_put_pending_space (text_formatter *f);
void pp_put_char_space (text_formatter *f, int c);
void pp_put_unicode (text_formatter *f, uint32_t code_point);
void pp_put_escaped (text_formatter *f, const char *text, int length);
void pp_quote_start (text_formatter *f, bool show_color);
void pp_quote_end (text_formatter *f, bool show_color);
void pp_begin_url (text_formatter *f, const char *url);
void pp_finish_url (text_formatter *f);
void pp_put_two_part_int (text_formatter *f, uint16_t first, uint16_t second);
void pp_put_two_part_int (text_formatter *f, int64_t first, int64_t second);
void pp_put_two_part_int (text_formatter *f, uint64_t first, uint64_t second);

void pp_print_formatted (text_formatter *f, const char *format, ...);
void pp_format_unwrapped (text_formatter *f, format_call *call);
void pp_print_unwrapped (text_formatter *f, const char *format, ...);

void pp_write_text_as_dot_label_to_stream (text_formatter *f,
                                           bool for_record);
void pp_write_html_text (text_formatter *f);

char *spaces_like (const char *text);

/* Set when the process runs in a UTF-8 locale; then valid identifiers are
   shown as they are.  */
extern bool identifier_utf8_locale;
extern void *(*identifier_text_alloc) (size_t size);
const char *identifier_display_text (const char *text);

/* Hyperlink escapes for a `url_format`.  */
const char *get_end_url_string (int format);

/* The directive language.  */
void pp_format (text_formatter *f, format_call *call, url_provider *urls);
void pp_output_formatted_text (text_formatter *f, url_provider *urls);
int decode_utf8_char (const unsigned char *bytes, size_t available,
                      uint32_t *code_point);
size_t urlify_quoted_string (text_formatter *f, obstack *ob,
                             url_provider *urls, size_t start, size_t end);

#endif
