/* Cell styles, their registry and the escapes that switch a terminal
   between them.  Colour escapes obey the formatter's colour flag and
   hyperlink escapes its URL format, independently of each other.  */
#include "diagnostics/text-art/style.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/pretty-print.h"
#include "diagnostics/text-art/styled-string.h"
#include "libvesk/charset.h"
#include "utility/assert-handler.h"

#include <cstdio>
#include <cstring>

namespace {

const char source_name[] = "text-art/style";

#define internal_failure(line, function) \
  report_internal_assertion_failure (source_name, line, function)

/* SGR codes of the named colours 1-8 (black ... white), by column:
   foreground, bright foreground, background, bright background.  */
const char *const named_color_codes[8][4] = {
  { "30", "90", "40", "100" }, { "31", "91", "41", "101" },
  { "32", "92", "42", "102" }, { "33", "93", "43", "103" },
  { "34", "94", "44", "104" }, { "35", "95", "45", "105" },
  { "36", "96", "46", "106" }, { "37", "97", "47", "107" },
};

// Writes ';' before every parameter but the first; NEED_SEPARATOR carries this across the
// print_sgr calls of one escape.
void
put_separator (text_formatter *f, bool *need_separator)
{
  if (*need_separator)
    pp_put_string (f, ";");
  *need_separator = true;
}

// Compares everything but the URL, which print_url_changes handles on its own.
bool
attributes_differ (const cell_style &a, const cell_style &b)
{
  return a.bold != b.bold || a.underscore != b.underscore
         || a.blink != b.blink || !(a.foreground == b.foreground)
         || !(a.background == b.background);
}

bool
has_attribute (const cell_style &s)
{
  return s.bold || s.underscore || s.blink;
}

void
print_sgr_changes (text_formatter *f, const cell_style &old_style,
                   const cell_style &new_style)
{
  // Builds one SGR escape. When the new style has no attribute and default colours, nothing lands
  // between '[' and 'm', and ESC [ m is itself a reset.
  pp_put_string (f, "\033[");
  bool need_separator = false;
  if (has_attribute (old_style) || has_attribute (new_style))
    {
      /* Attributes can only be switched off by a full reset.  */
      pp_put_string (f, "00");
      // The reset counts as the first parameter, so the colours that follow get a separator.
      need_separator = true;
      if (new_style.bold)
        pp_put_string (f, ";01");
      if (new_style.underscore)
        pp_put_string (f, ";04");
      if (new_style.blink)
        pp_put_string (f, ";05");
    }
  print_sgr (new_style.foreground, f, true, &need_separator);
  print_sgr (new_style.background, f, false, &need_separator);
  // ESC [ K after the SGR clears to the end of the line.
  pp_put_string (f, "m\033[K");
}

void
put_url_start (text_formatter *f, const code_point_list &url)
{
  const char *terminator;
  switch (f->url_format)
    {
    case URL_FORMAT_ST:
      terminator = "\033\\";
      break;
    case URL_FORMAT_BEL:
      terminator = "\a";
      break;
    default:
      internal_failure (171, "print_changes");
    }
  // Opens an OSC 8 hyperlink with empty parameters, writes the URL's code points, then ends with
  // ST or BEL according to the formatter's URL format.
  pp_put_string (f, "\033]8;;");
  for (uint32_t c : url)
    pp_put_unicode (f, c);
  pp_put_string (f, terminator);
}

void
print_url_changes (text_formatter *f, const cell_style &old_style,
                   const cell_style &new_style)
{
  // The old link is closed before a new one opens, so links never nest; with URL_FORMAT_NONE no
  // link is opened.
  if (old_style.url == new_style.url)
    return;
  if (!old_style.url.empty ())
    pp_finish_url (f);
  if (f->url_format != URL_FORMAT_NONE && !new_style.url.empty ())
    put_url_start (f, new_style.url);
}

} // namespace

cell_color
named_cell_color (int index, bool bright)
{
  cell_color c;
  c.kind = COLOR_KIND_NAMED;
  c.index = index;
  c.bright = bright;
  return c;
}

cell_color
palette_cell_color (uint8_t palette)
{
  cell_color c;
  c.kind = COLOR_KIND_8BIT;
  c.palette = palette;
  return c;
}

cell_color
rgb_cell_color (uint8_t red, uint8_t green, uint8_t blue)
{
  cell_color c;
  c.kind = COLOR_KIND_24BIT;
  c.red = red;
  c.green = green;
  c.blue = blue;
  return c;
}

bool
operator== (const cell_color &a, const cell_color &b)
{
  // Colours of different kinds never compare equal; within one kind only that kind's fields count.
  if (a.kind != b.kind)
    return false;
  switch (a.kind)
    {
    case COLOR_KIND_NAMED:
      return a.index == b.index && a.bright == b.bright;
    case COLOR_KIND_8BIT:
      return a.palette == b.palette;
    case COLOR_KIND_24BIT:
      return a.red == b.red && a.green == b.green && a.blue == b.blue;
    default:
      internal_failure (58, "operator==");
    }
}

bool
operator== (const cell_style &a, const cell_style &b)
{
  return !attributes_differ (a, b) && a.url == b.url;
}

style_registry::style_registry ()
{
  // The default-constructed style is registered first, so it holds id 0.
  styles.emplace_back ();
}

style_id
style_registry_id_for (style_registry *registry, const cell_style &style)
{
  text_art_vector<cell_style> &styles = registry->styles;
  // Linear search where a style's id is its index, so equal styles always share one id. E.g. in a
  // fresh registry the first non-plain style gets 1, and an equal style asked for later gets 1
  // again.
  for (size_t i = 0; i < styles.size (); i++)
    if (styles[i] == style)
      return i;
  /* Ids must fit in seven bits: further styles are drawn plain.  */
  if (styles.size () >= STYLE_REGISTRY_LIMIT)
    return PLAIN_STYLE_ID;
  styles.push_back (style);
  return styles.size () - 1;
}

const cell_style &
style_registry_get (const style_registry *registry, style_id id)
{
  // An id this registry never handed out is an internal failure, not an out-of-range read.
  if (id >= registry->styles.size ())
    internal_failure (97, "style_registry_get");
  return registry->styles[id];
}

/* URL text is read as UTF-8, so that it comes out as it went in; a byte
   that starts no valid sequence stands for the code point of its value.  */
void
style_set_url_text (cell_style *style, const char *text)
{
  // Any previous URL is replaced; an empty TEXT leaves the style without a link.
  style->url.clear ();
  const unsigned char *p = reinterpret_cast<const unsigned char *> (text);
  const unsigned char *end = p + strlen (text);
  while (p < end)
    {
      uint32_t c;
      // When decoding fails, the current byte itself becomes the code point.
      if (!utf8_read_code_point (&p, end - p, &c))
        c = *p++;
      style->url.push_back (c);
    }
}

void
print_sgr (const cell_color &color, text_formatter *f, bool foreground,
           bool *need_separator)
{
  char buffer[32];
  switch (color.kind)
    {
    case COLOR_KIND_NAMED:
      if (color.index == NAMED_COLOR_DEFAULT)
        return;
      if (color.index < 0 || color.index > NAMED_COLOR_WHITE)
        internal_failure (130, "print_sgr");
      put_separator (f, need_separator);
      // The row is the colour number minus one; the column picks foreground or background, plus
      // one for bright. E.g. a bright red background is index 2, so row 1 and column 2 + 1 = 3,
      // giving "101".
      pp_put_string (f, named_color_codes[color.index - 1]
                                         [(foreground ? 0 : 2) + color.bright]);
      return;
    case COLOR_KIND_8BIT:
      put_separator (f, need_separator);
      // 8-bit colours are written as 38;5;N or 48;5;N, and 24-bit ones as 38;2;R;G;B or
      // 48;2;R;G;B.
      snprintf (buffer, sizeof buffer, "%s;5;%i", foreground ? "38" : "48",
                color.palette);
      pp_put_string (f, buffer);
      return;
    case COLOR_KIND_24BIT:
      put_separator (f, need_separator);
      snprintf (buffer, sizeof buffer, "%s;2;%i;%i;%i",
                foreground ? "38" : "48", color.red, color.green, color.blue);
      pp_put_string (f, buffer);
      return;
    default:
      internal_failure (142, "print_sgr");
    }
}

void
print_changes (text_formatter *f, const cell_style &old_style,
               const cell_style &new_style)
{
  // Colour escapes depend on show_color and URL escapes only on the URL format, so either kind can
  // be written without the other.
  if (f->show_color && attributes_differ (old_style, new_style))
    print_sgr_changes (f, old_style, new_style);
  print_url_changes (f, old_style, new_style);
}

void
print_any_style_changes (const style_registry *registry, text_formatter *f,
                         style_id old_id, style_id new_id)
{
  if (!f)
    internal_failure (195, "print_any_style_changes");
  // Equal ids need no escape. Different ids with equal styles cannot come from a registry that
  // stores each style once, so that case is an internal failure.
  if (old_id == new_id)
    return;
  const cell_style &old_style = style_registry_get (registry, old_id);
  const cell_style &new_style = style_registry_get (registry, new_id);
  if (old_style == new_style)
    internal_failure (200, "print_any_style_changes");
  print_changes (f, old_style, new_style);
}

cell_style
get_style_from_color_cap_name (const char *name)
{
  // A scratch registry parses the escape that capability NAME starts with. The most recently
  // registered style is returned, which is the plain one if the escape registers none.
  style_registry registry;
  styled_text_from_escaped (&registry, color_start_for (true, name));
  return registry.styles.back ();
}
