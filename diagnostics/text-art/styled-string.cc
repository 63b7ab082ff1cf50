/* The escape parser that turns formatter output back into styled cells,
   and the other ways of making styled text.  Control sequences other than
   SGR, and operating-system commands other than OSC 8 hyperlinks, are
   swallowed; a character that fits no sequence is kept as text.  */
#include "diagnostics/text-art/styled-string.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/text-art/style.h"
#include "libvesk/charset.h"
#include "utility/assert-handler.h"

#include <cerrno>
#include <cstring>

namespace {

const char source_name[] = "text-art/styled-string";

#define internal_failure(line, function) \
  report_internal_assertion_failure (source_name, line, function)

enum parser_state
{
  PARSE_TEXT = 0,
  PARSE_AFTER_ESCAPE = 1,
  PARSE_CSI_PARAMETERS = 2,
  PARSE_CSI_INTERMEDIATES = 3,
  PARSE_OS_COMMAND = 4
};

const uint32_t ESCAPE = 0x1b;
const uint32_t BELL = 0x07;
const uint32_t EMOJI_PRESENTATION_SELECTOR = 0xfe0f;
/* A cell keeps 24 bits of its code point.  */
const uint32_t CODE_POINT_LIMIT = 1u << 24;

// OUT collects the cells, and CURRENT is the style that escapes build up, with CURRENT_ID as its
// registry id. The buffers hold the bytes of an open CSI sequence or the payload of an open OSC.
struct escape_parser
{
  escape_parser (style_registry *registry) : registry (registry) {}

  style_registry *registry;
  styled_text out;
  cell_style current;
  style_id current_id = PLAIN_STYLE_ID;
  int state = PARSE_TEXT;
  text_art_vector<char> parameters;
  text_art_vector<char> intermediates;
  code_point_list command;
};

void
add_character (escape_parser *p, uint32_t c)
{
  text_art_vector<styled_unichar> &cells = p->out.cells;
  // An emoji presentation selector is not a cell of its own: it marks the previous cell as emoji,
  // and it is dropped if no cell exists yet.
  if (c == EMOJI_PRESENTATION_SELECTOR)
    {
      if (!cells.empty ())
        cells.back ().emoji = 1;
      return;
    }
  // Combining marks join the previous cell; a mark at the very start becomes a cell itself.
  if (code_point_is_combining (c) && !cells.empty ())
    {
      cells.back ().combining.push_back (c);
      return;
    }
  // A cell holds its style id in a limited field, so an id at or beyond STYLE_ID_LIMIT is an
  // internal failure.
  if (p->current_id >= STYLE_ID_LIMIT)
    internal_failure (104, "add_character");
  cells.push_back (make_styled_unichar (c, false, p->current_id));
}

void
restyle (escape_parser *p)
{
  // Must follow every change to CURRENT, since cells take CURRENT_ID and not CURRENT. Once the
  // registry is full the id is the plain one.
  p->current_id = style_registry_id_for (p->registry, p->current);
}

/* Splits the parameter bytes into numbers: each run of digits is one,
   anything else only separates.  Arithmetic wraps, which keeps the low
   bits that colour values are taken from.  */
text_art_vector<uint64_t>
sgr_numbers (const text_art_vector<char> &bytes)
{
  // E.g. "38;5;196" gives {38, 5, 196}, and "1;;4" gives {1, 4}, because an empty field adds no
  // zero.
  text_art_vector<uint64_t> numbers;
  bool in_number = false;
  for (char b : bytes)
    {
      if (b < '0' || b > '9')
        {
          in_number = false;
          continue;
        }
      if (!in_number)
        numbers.push_back (0);
      numbers.back () = numbers.back () * 10 + (b - '0');
      in_number = true;
    }
  return numbers;
}

/* Applies an extended colour starting at numbers[I] (38 or 48); returns
   the count of numbers consumed, or 0 when too few follow.  */
size_t
apply_extended_color (escape_parser *p, const text_art_vector<uint64_t> &n,
                      size_t i)
{
  // LEFT counts the numbers after the 38 or 48. E.g. for {38, 2, 255, 0, 0} LEFT is 4, which is
  // enough for R, G and B, so the foreground becomes that RGB colour and 5 numbers are used. Each
  // value keeps its low eight bits, so 300 becomes 44.
  size_t left = n.size () - i - 1;
  if (left < 1)
    return 0;
  cell_color *target = n[i] == 38 ? &p->current.foreground
                                  : &p->current.background;
  if (n[i + 1] == 5)
    {
      if (left < 2)
        return 0;
      *target = palette_cell_color (n[i + 2] & 0xff);
      restyle (p);
      return 3;
    }
  if (n[i + 1] == 2)
    {
      if (left < 4)
        return 0;
      *target = rgb_cell_color (n[i + 2] & 0xff, n[i + 3] & 0xff,
                                n[i + 4] & 0xff);
      restyle (p);
      return 5;
    }
  // Any other sub-code consumes itself and the 38 or 48, and changes nothing.
  return 2;
}

/* Applies one number other than 38 and 48.  */
void
apply_sgr_number (escape_parser *p, uint64_t n)
{
  cell_style &s = p->current;
  // 0 resets every field, the URL included.
  if (n == 0)
    s = cell_style ();
  else if (n == 1)
    s.bold = true;
  else if (n == 4)
    s.underscore = true;
  else if (n == 5)
    s.blink = true;
  else if (n >= 30 && n <= 37)
    s.foreground = named_cell_color (n - 30 + 1, false);
  else if (n >= 40 && n <= 47)
    s.background = named_cell_color (n - 40 + 1, false);
  else if (n >= 90 && n <= 97)
    s.foreground = named_cell_color (n - 90 + 1, true);
  else if (n >= 100 && n <= 107)
    s.background = named_cell_color (n - 100 + 1, true);
  else
    return;
  // Numbers that match no case have already returned without touching the registry.
  restyle (p);
}

void
apply_sgr (escape_parser *p)
{
  // ESC [ m with no parameters resets, as 0 does.
  if (p->parameters.empty ())
    {
      p->current = cell_style ();
      restyle (p);
      return;
    }
  text_art_vector<uint64_t> numbers = sgr_numbers (p->parameters);
  size_t i = 0;
  while (i < numbers.size ())
    {
      if (numbers[i] == 38 || numbers[i] == 48)
        {
          size_t used = apply_extended_color (p, numbers, i);
          // Too few numbers followed, so nothing after them is left to apply.
          if (used == 0)
            return;
          i += used;
          continue;
        }
      apply_sgr_number (p, numbers[i]);
      i++;
    }
}

void
on_csi_final (escape_parser *p, uint32_t c)
{
  // Only the SGR final byte 'm' acts; any other CSI sequence is swallowed, and the buffers are
  // cleared either way.
  if (c == 'm')
    apply_sgr (p);
  p->parameters.clear ();
  p->intermediates.clear ();
  p->state = PARSE_TEXT;
}

/* Only OSC 8 hyperlinks mean anything here; an empty URL ends one.  */
void
apply_command (escape_parser *p)
{
  const code_point_list &cmd = p->command;
  // Only commands that start with "8;;" are used, and the rest becomes the URL. An empty rest ends
  // the link, because an empty URL means no hyperlink.
  if (cmd.size () >= 3 && cmd[0] == '8' && cmd[1] == ';' && cmd[2] == ';')
    {
      p->current.url.assign (cmd.begin () + 3, cmd.end ());
      restyle (p);
    }
}

void
end_command (escape_parser *p)
{
  if (!p->command.empty ())
    apply_command (p);
  p->command.clear ();
  p->state = PARSE_TEXT;
}

void
on_command_char (escape_parser *p, uint32_t c)
{
  // ST arrives as ESC followed by a backslash. The ESC was already stored as payload, so it is
  // removed before the command ends.
  if (c == '\\' && !p->command.empty () && p->command.back () == ESCAPE)
    {
      p->command.pop_back ();
      end_command (p);
    }
  else if (c == BELL)
    end_command (p);
  else
    p->command.push_back (c);
}

void
on_csi_char (escape_parser *p, uint32_t c)
{
  bool in_parameters = p->state == PARSE_CSI_PARAMETERS;
  // Parameter bytes count only before any intermediate byte. A byte in no CSI range is kept as
  // text, and the sequence stays open.
  if (in_parameters && c >= 0x30 && c <= 0x3f)
    p->parameters.push_back (c);
  else if (c >= 0x20 && c <= 0x2f)
    {
      p->intermediates.push_back (c);
      p->state = PARSE_CSI_INTERMEDIATES;
    }
  else if (c >= 0x40 && c <= 0x7e)
    on_csi_final (p, c);
  else
    add_character (p, c);
}

void
on_char (escape_parser *p, uint32_t c)
{
  switch (p->state)
    {
    case PARSE_TEXT:
      if (c == ESCAPE)
        p->state = PARSE_AFTER_ESCAPE;
      else
        add_character (p, c);
      return;
    case PARSE_AFTER_ESCAPE:
      // '[' opens a CSI sequence and ']' an operating-system command.
      if (c == '[')
        p->state = PARSE_CSI_PARAMETERS;
      else if (c == ']')
        p->state = PARSE_OS_COMMAND;
      else
        add_character (p, c);
      return;
    case PARSE_CSI_PARAMETERS:
    case PARSE_CSI_INTERMEDIATES:
      on_csi_char (p, c);
      return;
    case PARSE_OS_COMMAND:
      on_command_char (p, c);
      return;
    default:
      internal_failure (219, "on_char");
    }
}

} // namespace

styled_text
styled_text_from_escaped (style_registry *registry, const char *text)
{
  static const display_width_policy policy = { 8, 1, code_point_width };
  escape_parser p (registry);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *> (text);
  // The walker decodes TEXT as UTF-8, one code point at a time.
  cpp_display_width_computation walker (bytes, strlen (text), policy);
  while (!walker.done ())
    {
      width_step_result step;
      walker.take_next_code_point (&step);
      /* Undecodable bytes, and sequences too long for a cell, are
         dropped.  */
      if (step.valid && step.code_point < CODE_POINT_LIMIT)
        on_char (&p, step.code_point);
    }
  // Cells hold only ids, so the caller's REGISTRY must be kept to print them; it holds every style
  // the escapes produced.
  return std::move (p.out);
}

styled_text
styled_text_from_char (uint32_t code_point, bool emoji)
{
  styled_text text;
  text.cells.push_back (make_styled_unichar (code_point, emoji));
  return text;
}

int
styled_text_width (const styled_text &text)
{
  int width = 0;
  for (const styled_unichar &cell : text.cells)
    width += code_point_width (cell.code);
  return width;
}

void
styled_text_set_url (styled_text *text, style_registry *registry,
                     const char *url)
{
  for (styled_unichar &cell : text->cells)
    {
      // Each cell's style is copied, given the URL and registered again, so colours and attributes
      // stay as they were; an empty URL removes the links.
      cell_style style = style_registry_get (registry, cell.style);
      style_set_url_text (&style, url);
      cell.style = style_registry_id_for (registry, style);
    }
}

styled_text
styled_text_vformat (style_registry *registry, pp_directive_decoder decoder,
                     const char *format, va_list *args)
{
  format_call call = { format, args, errno, nullptr, nullptr };
  text_formatter f (0);
  // Colour and BEL-ended URLs are switched on so that the directives' styles reach the text as
  // escapes, which styled_text_from_escaped turns back into styled cells.
  f.show_color = true;
  f.url_format = URL_FORMAT_BEL;
  f.decoder = decoder;
  pp_format (&f, &call, nullptr);
  pp_output_formatted_text (&f, nullptr);
  return styled_text_from_escaped (registry, pp_text_so_far (&f));
}

styled_text
styled_text_format (style_registry *registry, pp_directive_decoder decoder,
                    const char *format, ...)
{
  va_list args;
  va_start (args, format);
  styled_text text = styled_text_vformat (registry, decoder, format, &args);
  va_end (args);
  return text;
}
