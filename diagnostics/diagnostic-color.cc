/* Colour and hyperlink decisions from the environment, and the colour table.
   The decisions look at standard error because that is where every report
   goes.  */
#include "diagnostics/diagnostic-color.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Counts a name's characters at compile time for COLOR_ROW; the count is kept in a uint8_t, so a
// colour name must stay shorter than 256 characters.
constexpr uint8_t
length_of (const char *s)
{
  uint8_t n = 0;
  while (s[n])
    n++;
  return n;
}

// Each row starts with a string literal and is marked as not owned, so set_color_sequence frees
// only the starts it allocated itself.
#define COLOR_ROW(NAME, START) { NAME, START, length_of (NAME), false }

const char stop_sequence[] = "\033[m\033[K";

bool
stderr_is_color_terminal (void)
{
  const char *term = getenv ("TERM");
  return term && strcmp (term, "dumb") != 0 && isatty (STDERR_FILENO);
}

color_entry *
find_color (const char *name, size_t name_length)
{
  // Walks rows until the null-name terminator; matching by length and then by bytes lets NAME be a
  // slice of a longer text, such as one entry inside TAV_COLORS, with no terminating NUL.
  for (color_entry *e = color_table; e->name; e++)
    if (e->name_length == name_length
        && memcmp (e->name, name, name_length) == 0)
      return e;
  return nullptr;
}

void
set_color_sequence (const char *name, size_t name_length, const char *value,
                    size_t value_length)
{
  color_entry *e = find_color (name, name_length);
  // A name that is not in the table is ignored silently, so one unknown entry in TAV_COLORS does
  // not stop the entries after it.
  if (!e || !e->start)
    return;
  // Example: value "01;33" gives "\033[01;33m\033[K", and an empty value gives "\033[m\033[K"; the
  // new text is allocated before any owned old one is freed.
  char *start = alloc_printf ("\033[%.*sm\033[K", (int) value_length, value);
  if (e->start_owned)
    free (const_cast<char *> (e->start));
  e->start = start;
  e->start_owned = true;
}

bool
value_char_p (char c)
{
  return (c >= '0' && c <= '9') || c == ';';
}

} // namespace

color_entry color_table[] = {
  COLOR_ROW ("error", "\033[01;31m\033[K"),
  COLOR_ROW ("warning", "\033[01;35m\033[K"),
  COLOR_ROW ("note", "\033[01;36m\033[K"),
  COLOR_ROW ("range1", "\033[32m\033[K"),
  COLOR_ROW ("range2", "\033[34m\033[K"),
  COLOR_ROW ("locus", "\033[01m\033[K"),
  COLOR_ROW ("quote", "\033[01m\033[K"),
  COLOR_ROW ("path", "\033[01;36m\033[K"),
  COLOR_ROW ("fnname", "\033[01;32m\033[K"),
  COLOR_ROW ("targs", "\033[35m\033[K"),
  COLOR_ROW ("fixit-insert", "\033[32m\033[K"),
  COLOR_ROW ("fixit-delete", "\033[31m\033[K"),
  COLOR_ROW ("diff-filename", "\033[01m\033[K"),
  COLOR_ROW ("diff-hunk", "\033[36m\033[K"),
  COLOR_ROW ("diff-delete", "\033[31m\033[K"),
  COLOR_ROW ("diff-insert", "\033[32m\033[K"),
  COLOR_ROW ("type-diff", "\033[01;32m\033[K"),
  COLOR_ROW ("valid", "\033[01;32m\033[K"),
  COLOR_ROW ("invalid", "\033[01;31m\033[K"),
  { nullptr, nullptr, 0, false },
};

const char *
color_start_for (bool show_color, const char *name, size_t name_length)
{
  // An empty text rather than null lets callers print the result unconditionally, whether
  // colouring is off or the name is unknown.
  if (!show_color)
    return "";
  color_entry *e = find_color (name, name_length);
  return e && e->start ? e->start : "";
}

const char *
color_start_for (bool show_color, const char *name)
{
  return color_start_for (show_color, name, strlen (name));
}

const char *
color_stop_for (bool show_color)
{
  return show_color ? stop_sequence : "";
}

/* TAV_COLORS is a ':'-separated list of NAME=VALUE entries with VALUE made of
   digits and ';'.  A malformed list is applied up to the fault, so a typo
   late in a long setting still keeps the entries before it.  */
bool
parse_color_overrides (void)
{
  const char *p = getenv ("TAV_COLORS");
  if (!p)
    return true;
  // A set but empty TAV_COLORS turns colouring off, while an unset one keeps the built-in table.
  if (!*p)
    return false;
  const char *name = p;
  size_t name_length = 0;
  const char *value = nullptr;
  // Trace of "error=01;31:note=:bad": "error" gets 01;31, "note" gets the empty sequence, and
  // "bad", having no '=', is skipped without stopping the loop.
  for (;; p++)
    switch (*p)
      {
      case '=':
        // A second '=' in one entry, or an entry that starts with '=', ends parsing, but true is
        // returned, so colour stays on.
        if (value || p == name)
          return true;
        name_length = p - name;
        value = p + 1;
        break;
      case ':':
      case '\0':
        if (value)
          set_color_sequence (name, name_length, value, p - value);
        if (!*p)
          return true;
        name = p + 1;
        value = nullptr;
        break;
      default:
        if (value && !value_char_p (*p))
          return true;
        break;
      }
}

bool
colorize_init (int mode)
{
  switch (mode)
    {
    case COLOR_NEVER:
      return false;
    case COLOR_ALWAYS:
      return parse_color_overrides ();
    case COLOR_AUTO:
      return stderr_is_color_terminal () && parse_color_overrides ();
    default:
      report_internal_assertion_failure ("diagnostic-color", 244,
                                         "colorize_init");
    }
}

int
url_format_from_environment (void)
{
  const char *p = getenv ("TAV_URLS");
  if (!p)
    p = getenv ("TERM_URLS");
  // Trace: neither variable set gives BEL; "" or "no" gives none; "st" gives ST; any other value,
  // such as "yes", gives BEL. TAV_URLS is read first and hides TERM_URLS.
  if (!p)
    return URL_FORMAT_BEL;
  if (!*p || strcmp (p, "no") == 0)
    return URL_FORMAT_NONE;
  if (strcmp (p, "st") == 0)
    return URL_FORMAT_ST;
  return URL_FORMAT_BEL;
}

/* Terminals that print OSC 8 sequences as garbage are left out by name; a
   plain xterm or console is trusted only when the user says so.  */
int
determine_url_format (int mode)
{
  switch (mode)
    {
    case COLOR_NEVER:
      return URL_FORMAT_NONE;
    case COLOR_ALWAYS:
      return url_format_from_environment ();
    case COLOR_AUTO:
      break;
    default:
      report_internal_assertion_failure ("diagnostic-color", 351,
                                         "determine_url_format");
    }
  // The checks run in this order: not a colour terminal first, then the named COLORTERM values,
  // which even TAV_URLS or TERM_URLS cannot undo, then an explicit variable, which does override
  // the xterm and linux exclusion below.
  if (!stderr_is_color_terminal ())
    return URL_FORMAT_NONE;
  const char *colorterm = getenv ("COLORTERM");
  if (colorterm
      && (strcmp (colorterm, "xfce4-terminal") == 0
          || strcmp (colorterm, "gnome-terminal") == 0))
    return URL_FORMAT_NONE;
  if (getenv ("TAV_URLS") || getenv ("TERM_URLS"))
    return url_format_from_environment ();
  const char *term = getenv ("TERM");
  // TERM is known to be non-null here, since stderr_is_color_terminal returned true.
  if (!colorterm
      && (strcmp (term, "xterm") == 0 || strcmp (term, "linux") == 0))
    return URL_FORMAT_NONE;
  return url_format_from_environment ();
}
