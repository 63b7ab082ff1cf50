/* Drawing themes: which characters line art is drawn with (plain ASCII,
   Unicode box drawing, or Unicode with emoji), and the helpers that draw
   with a theme.  The diagnostics state owns at most one theme.  */
#ifndef TAV_DIAGNOSTICS_TEXT_ART_THEME_H
#define TAV_DIAGNOSTICS_TEXT_ART_THEME_H

#include "diagnostics/text-art/types.h"

#include <cstdint>

class text_formatter;

/* The characters a theme gives by use.  */
enum cell_kind
{
  CELL_X_RULER_START = 0,
  CELL_X_RULER_MIDDLE = 1,
  CELL_X_RULER_TICK = 2,
  CELL_X_RULER_TO_BELOW = 3,
  CELL_X_RULER_TO_ABOVE = 4,
  CELL_Y_RULER_MIDDLE = 5,
  CELL_Y_RULER_TICK = 6,
  CELL_HORIZONTAL_LINE = 7,
  CELL_VERTICAL_LINE = 8,
  CELL_CORNER_TOP_LEFT = 9,
  CELL_CORNER_TOP_RIGHT = 10,
  CELL_CORNER_BOTTOM_LEFT = 11,
  CELL_CORNER_BOTTOM_RIGHT = 12,
  CELL_UP_ARROW_HEAD = 13,
  CELL_UP_ARROW_STEM = 14,
  CELL_DOWN_ARROW_HEAD = 15,
  CELL_DOWN_ARROW_STEM = 16,
  CELL_KIND_COUNT = 17
};

class drawing_theme
{
public:
  virtual ~drawing_theme () {}
  virtual bool wants_non_ascii () const = 0;
  virtual bool wants_emoji () const = 0;
  /* DIRECTIONS is a set of the DIRECTION_ bits.  */
  virtual styled_unichar junction_char (unsigned directions) const = 0;
  virtual uint32_t get_cppchar (int kind) const = 0;

  static void *operator new (size_t size);
  static void operator delete (void *block);
};

class ascii_theme : public drawing_theme
{
public:
  bool wants_non_ascii () const override { return false; }
  bool wants_emoji () const override { return false; }
  styled_unichar junction_char (unsigned directions) const override;
  uint32_t get_cppchar (int kind) const override;
};

class unicode_theme : public drawing_theme
{
public:
  bool wants_non_ascii () const override { return true; }
  bool wants_emoji () const override { return false; }
  styled_unichar junction_char (unsigned directions) const override;
  uint32_t get_cppchar (int kind) const override;
};

class emoji_theme : public unicode_theme
{
public:
  bool wants_emoji () const override { return true; }
};

/* Charset 1 ASCII, 2 Unicode, 3 emoji; null for any other.  */
drawing_theme *drawing_theme_create (int charset);
void drawing_theme_destroy (drawing_theme *theme);

void paint_vertical_arrow (const drawing_theme *theme, cell_grid *grid, int x,
                           int start, int end, bool pointing_down,
                           style_id style);

/* Prints the diagram's grid with every line indented by INDENT blanks.  */
void print_diagram_canvas (text_formatter *formatter,
                           const text_art_diagram *diagram, int indent);

#endif
