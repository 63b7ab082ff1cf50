/* Cell grids: painting styled cells onto a fixed canvas and printing it
   row by row with the style changes between cells.  Rows are printed
   without their trailing blanks and never wrapped.  */
#include "diagnostics/text-art/types.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/pretty-print.h"
#include "diagnostics/text-art/style.h"
#include "libvesk/charset.h"
#include "utility/assert-handler.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const char source_name[] = "text-art/types";

#define internal_failure(line, function) \
  report_internal_assertion_failure (source_name, line, function)

size_t
get_idx (const cell_grid *grid, int x, int y)
{
  if (x < 0 || x >= grid->size.width || y < 0 || y >= grid->size.height)
    internal_failure (196, "get_idx");
  return (size_t) x + (size_t) y * grid->size.width;
}

bool
blank_p (const styled_unichar &cell)
{
  return cell.code == ' ' && cell.style == PLAIN_STYLE_ID;
}

/* Width of a cell's code point in a grid row, where only single and
   double widths have a place.  */
int
cell_width (const styled_unichar &cell, int line, const char *function)
{
  int width = code_point_width (cell.code);
  if (width != 1 && width != 2)
    internal_failure (line, function);
  return width;
}

void
put_row_cells (const cell_grid *grid, int y, text_formatter *row)
{
  int last = cell_grid_last_used_x (grid, y);
  style_id current = PLAIN_STYLE_ID;
  int x = 0;
  while (x <= last)
    {
      const styled_unichar &cell = cell_grid_at (grid, x, y);
      if (cell.style != current)
        {
          print_any_style_changes (grid->registry, row, current, cell.style);
          current = cell.style;
        }
      pp_put_unicode (row, cell.code);
      if (cell.emoji)
        pp_put_unicode (row, 0xfe0f);
      x++;
      /* The column after a double-width character is covered by it.  */
      while (x <= last
             && cell_width (cell_grid_at (grid, x - 1, y), 124,
                            "cell_grid_print")
                    == 2)
        x++;
    }
  print_any_style_changes (grid->registry, row, current, PLAIN_STYLE_ID);
}

/* Appends TEXT to F as it stands: a painted row must not be wrapped or
   have its leading blanks taken away.  */
void
put_unwrapped (text_formatter *f, const char *text, size_t length)
{
  int cutoff = f->line_cutoff;
  pp_set_line_cutoff (f, 0);
  pp_put_text_span (f, text, text + length);
  pp_set_line_cutoff (f, cutoff);
}

} // namespace

styled_unichar
make_styled_unichar (uint32_t code, bool emoji, style_id style)
{
  styled_unichar cell;
  cell.code = code;
  cell.emoji = emoji;
  cell.style = style;
  return cell;
}

const char *
diagram_alternative_text (const text_art_diagram *diagram)
{
  return diagram->alt_text ? diagram->alt_text : "";
}

void
cell_grid_init (cell_grid *grid, grid_size size,
                const style_registry *registry)
{
  if (size.width < 0 || size.height < 0
      || (size.height != 0 && size.width > INT_MAX / size.height))
    internal_failure (62, "cell_grid_init");
  grid->size = size;
  grid->registry = registry;
  grid->cells.assign ((size_t) size.width * size.height,
                      make_styled_unichar (' '));
}

const styled_unichar &
cell_grid_at (const cell_grid *grid, int x, int y)
{
  return grid->cells[get_idx (grid, x, y)];
}

void
cell_grid_paint (cell_grid *grid, int x, int y, const styled_unichar &cell)
{
  grid->cells[get_idx (grid, x, y)] = cell;
}

void
cell_grid_paint_text (cell_grid *grid, int x, int y, const styled_text &text)
{
  for (const styled_unichar &cell : text.cells)
    {
      int width = code_point_width (cell.code);
      /* Text from user source may hold zero-width characters: they have
         no column of their own.  */
      if (width == 0)
        continue;
      cell_grid_paint (grid, x, y, cell);
      x += width;
    }
}

void
cell_grid_fill (cell_grid *grid, int x, int y, int width, int height,
                const styled_unichar &cell)
{
  for (int row = y; row < y + height; row++)
    for (int column = x; column < x + width; column++)
      cell_grid_paint (grid, column, row, cell);
}

void
cell_grid_debug_fill (cell_grid *grid)
{
  cell_grid_fill (grid, 0, 0, grid->size.width, grid->size.height,
                  make_styled_unichar ('*'));
}

int
cell_grid_last_used_x (const cell_grid *grid, int row)
{
  for (int x = grid->size.width - 1; x >= 0; x--)
    if (!blank_p (cell_grid_at (grid, x, row)))
      return x;
  return -1;
}

void
cell_grid_print (const cell_grid *grid, text_formatter *f,
                 const char *line_prefix)
{
  for (int y = 0; y < grid->size.height; y++)
    {
      if (line_prefix)
        put_unwrapped (f, line_prefix, strlen (line_prefix));
      text_formatter row (0);
      row.show_color = f->show_color;
      row.url_format = f->url_format;
      put_row_cells (grid, y, &row);
      const char *text = pp_text_so_far (&row);
      size_t length = strlen (text);
      while (length > 0 && text[length - 1] == ' ')
        length--;
      put_unwrapped (f, text, length);
      pp_put_newline (f);
    }
}

void
cell_grid_debug_print (const cell_grid *grid, bool styled)
{
  text_formatter f (0);
  if (styled)
    {
      f.show_color = true;
      f.url_format = determine_url_format (COLOR_AUTO);
    }
  cell_grid_print (grid, &f, nullptr);
  fprintf (stderr, "%s\n", pp_text_so_far (&f));
}
