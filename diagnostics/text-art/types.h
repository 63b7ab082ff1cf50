/* The records of the text-art library: styled cells and rows, the cell
   grid on which diagrams are painted, and a diagram with its alternative
   text.  Containers take their memory from the exiting allocation, so an
   allocation failure ends the process with the usual message.  */
#ifndef TAV_DIAGNOSTICS_TEXT_ART_TYPES_H
#define TAV_DIAGNOSTICS_TEXT_ART_TYPES_H

#include "utility/alloc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

class text_formatter;
struct style_registry;

template <typename T>
struct text_art_allocator
{
  typedef T value_type;
  text_art_allocator () = default;
  template <typename U>
  text_art_allocator (const text_art_allocator<U> &)
  {
  }
  T *allocate (size_t n)
  {
    return static_cast<T *> (malloc_or_exit (n * sizeof (T)));
  }
  void deallocate (T *block, size_t) { free (block); }
  template <typename U>
  bool operator== (const text_art_allocator<U> &) const
  {
    return true;
  }
};

template <typename T>
using text_art_vector = std::vector<T, text_art_allocator<T>>;

typedef text_art_vector<uint32_t> code_point_list;

/* Style ids live in seven bits of a cell.  */
typedef uint8_t style_id;

enum : unsigned
{
  STYLE_ID_LIMIT = 128,
  PLAIN_STYLE_ID = 0
};

/* One character cell.  The emoji flag asks for U+FE0F after the code
   point when it is printed.  */
struct styled_unichar
{
  uint32_t code : 24;
  uint32_t emoji : 1;
  uint32_t style : 7;
  code_point_list combining;
};

styled_unichar make_styled_unichar (uint32_t code, bool emoji = false,
                                    style_id style = PLAIN_STYLE_ID);

/* A row of cells.  */
struct styled_text
{
  text_art_vector<styled_unichar> cells;
};

struct grid_size
{
  int width;
  int height;
};

/* Direction bits of a line junction.  */
enum : unsigned
{
  DIRECTION_UP = 1,
  DIRECTION_DOWN = 2,
  DIRECTION_LEFT = 4,
  DIRECTION_RIGHT = 8
};

/* A fixed-size canvas; the cell of column X and row Y is at
   X + Y * WIDTH.  The registry is borrowed and must outlive the grid.  */
struct cell_grid
{
  grid_size size;
  text_art_vector<styled_unichar> cells;
  const style_registry *registry;
};

struct text_art_diagram
{
  const cell_grid *grid;
  /* For outputs that cannot show the grid.  */
  const char *alt_text;
};

/* What an output that cannot show the grid shows instead; never null.  */
const char *diagram_alternative_text (const text_art_diagram *diagram);

void cell_grid_init (cell_grid *grid, grid_size size,
                     const style_registry *registry);
void cell_grid_paint (cell_grid *grid, int x, int y,
                      const styled_unichar &cell);
void cell_grid_paint_text (cell_grid *grid, int x, int y,
                           const styled_text &text);
void cell_grid_fill (cell_grid *grid, int x, int y, int width, int height,
                     const styled_unichar &cell);
void cell_grid_debug_fill (cell_grid *grid);
const styled_unichar &cell_grid_at (const cell_grid *grid, int x, int y);
int cell_grid_last_used_x (const cell_grid *grid, int row);
void cell_grid_print (const cell_grid *grid, text_formatter *formatter,
                      const char *line_prefix);
void cell_grid_debug_print (const cell_grid *grid, bool styled);

#endif
