/* The ASCII, Unicode and emoji themes as tables of characters, vertical
   arrows drawn with a theme, and the printing of a diagram's canvas.  */
#include "diagnostics/text-art/theme.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdlib>
#include <cstring>

namespace {

const char source_name[] = "text-art/theme";

#define internal_failure(line, function) \
  report_internal_assertion_failure (source_name, line, function)

/* Characters of each cell kind: ASCII, then Unicode.  */
const uint32_t kind_chars[CELL_KIND_COUNT][2] = {
  { '|', 0x251c }, { '~', 0x2500 }, { '|', 0x253c }, { '+', 0x252c },
  { '+', 0x2534 }, { '|', 0x2502 }, { '|', 0x2524 }, { '-', 0x2500 },
  { '|', 0x2502 }, { '+', 0x256d }, { '+', 0x256e }, { '+', 0x2570 },
  { '+', 0x256f }, { '^', '^' },    { '|', 0x2502 }, { 'v', 'v' },
  { '|', 0x2502 },
};

/* Unicode junctions, indexed by up * 8 + down * 4 + left * 2 + right.  */
const uint32_t unicode_junctions[16] = {
  ' ',    0x2576, 0x2574, 0x2500, 0x2577, 0x250c, 0x2510, 0x252c,
  0x2575, 0x2514, 0x2518, 0x2534, 0x2502, 0x251c, 0x2524, 0x253c,
};

uint32_t
kind_char (int kind, int column)
{
  // KIND indexes the rows of kind_chars, which follow the cell kind numbers; column 0 holds ASCII
  // and column 1 Unicode.
  if (kind < 0 || kind >= CELL_KIND_COUNT)
    internal_failure (92, "get_cppchar");
  return kind_chars[kind][column];
}

} // namespace

void *
drawing_theme::operator new (size_t size)
{
  // Themes are allocated with malloc_or_exit, matching the free in operator delete below.
  return malloc_or_exit (size);
}

void
drawing_theme::operator delete (void *block)
{
  free (block);
}

styled_unichar
ascii_theme::junction_char (unsigned directions) const
{
  const unsigned vertical = DIRECTION_UP | DIRECTION_DOWN;
  const unsigned horizontal = DIRECTION_LEFT | DIRECTION_RIGHT;
  // Bits other than the four directions are ignored. No direction gives a space, and a straight
  // line gives '|' or '-'. Any other mix, a single direction included, gives '+'.
  directions &= vertical | horizontal;
  if (directions == 0)
    return make_styled_unichar (' ');
  if (directions == vertical)
    return make_styled_unichar ('|');
  if (directions == horizontal)
    return make_styled_unichar ('-');
  return make_styled_unichar ('+');
}

uint32_t
ascii_theme::get_cppchar (int kind) const
{
  return kind_char (kind, 0);
}

styled_unichar
unicode_theme::junction_char (unsigned directions) const
{
  // Each direction sets one bit of the table index. E.g. up and right give 8 + 1 = 9.
  unsigned index = ((directions & DIRECTION_UP) ? 8 : 0)
                   + ((directions & DIRECTION_DOWN) ? 4 : 0)
                   + ((directions & DIRECTION_LEFT) ? 2 : 0)
                   + ((directions & DIRECTION_RIGHT) ? 1 : 0);
  return make_styled_unichar (unicode_junctions[index]);
}

uint32_t
unicode_theme::get_cppchar (int kind) const
{
  return kind_char (kind, 1);
}

drawing_theme *
drawing_theme_create (int charset)
{
  switch (charset)
    {
    // Charset 1 is ASCII, 2 Unicode and 3 emoji, and any other value gives null. A theme made here
    // is freed with drawing_theme_destroy.
    case 1:
      return new ascii_theme;
    case 2:
      return new unicode_theme;
    case 3:
      return new emoji_theme;
    default:
      return nullptr;
    }
}

void
drawing_theme_destroy (drawing_theme *theme)
{
  delete theme;
}

void
paint_vertical_arrow (const drawing_theme *theme, cell_grid *grid, int x,
                      int start, int end, bool pointing_down, style_id style)
{
  if (style >= STYLE_ID_LIMIT)
    internal_failure (156, "paint_vertical_arrow");
  if (start > end)
    internal_failure (157, "paint_vertical_arrow");
  int head = pointing_down ? CELL_DOWN_ARROW_HEAD : CELL_UP_ARROW_HEAD;
  int stem = pointing_down ? CELL_DOWN_ARROW_STEM : CELL_UP_ARROW_STEM;
  // Rows START through END - 1 are painted, with the head on the last row in the arrow's
  // direction. E.g. START 2 and END 5 pointing down give stems at rows 2 and 3 and the head at 4;
  // pointing up, the head lands on row 2. START equal to END paints nothing.
  int count = end - start;
  for (int i = 0; i < count; i++)
    {
      int y = pointing_down ? start + i : end - 1 - i;
      int kind = i == count - 1 ? head : stem;
      cell_grid_paint (grid, x, y,
                       make_styled_unichar (theme->get_cppchar (kind), false,
                                            style));
    }
}

void
print_diagram_canvas (text_formatter *f, const text_art_diagram *diagram,
                      int indent)
{
  // The prefix is INDENT spaces plus a terminator; it is handed to cell_grid_print and freed
  // afterwards.
  char *prefix = static_cast<char *> (malloc_or_exit (indent + 1));
  memset (prefix, ' ', indent);
  prefix[indent] = '\0';
  cell_grid_print (diagram->grid, f, prefix);
  free (prefix);
}
