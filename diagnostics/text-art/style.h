/* Styles of text-art cells: colours and attributes, the registry that
   gives each distinct style a seven-bit id, and the SGR and OSC 8 escapes
   that take a terminal from one style to another.  Cells store only ids;
   whoever prints them asks the registry for the styles.  */
#ifndef TAV_DIAGNOSTICS_TEXT_ART_STYLE_H
#define TAV_DIAGNOSTICS_TEXT_ART_STYLE_H

#include "diagnostics/text-art/types.h"

#include <cstdint>

class text_formatter;

enum cell_color_kind
{
  COLOR_KIND_NAMED = 0,
  COLOR_KIND_8BIT = 1,
  COLOR_KIND_24BIT = 2
};

enum named_color
{
  NAMED_COLOR_DEFAULT = 0,
  NAMED_COLOR_BLACK = 1,
  NAMED_COLOR_RED = 2,
  NAMED_COLOR_GREEN = 3,
  NAMED_COLOR_YELLOW = 4,
  NAMED_COLOR_BLUE = 5,
  NAMED_COLOR_MAGENTA = 6,
  NAMED_COLOR_CYAN = 7,
  NAMED_COLOR_WHITE = 8
};

/* Only the fields of the colour's kind are meaningful.  */
struct cell_color
{
  int kind = COLOR_KIND_NAMED;
  int index = NAMED_COLOR_DEFAULT;
  bool bright = false;
  uint8_t palette = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

cell_color named_cell_color (int index, bool bright = false);
cell_color palette_cell_color (uint8_t palette);
cell_color rgb_cell_color (uint8_t red, uint8_t green, uint8_t blue);

struct cell_style
{
  bool bold = false;
  bool underscore = false;
  bool blink = false;
  cell_color foreground;
  cell_color background;
  /* Empty for no hyperlink.  */
  code_point_list url;
};

bool operator== (const cell_color &a, const cell_color &b);
bool operator== (const cell_style &a, const cell_style &b);

enum : unsigned
{
  STYLE_REGISTRY_LIMIT = 127
};

/* Id 0 is always the plain style.  */
struct style_registry
{
  style_registry ();
  text_art_vector<cell_style> styles;
};

style_id style_registry_id_for (style_registry *registry,
                                const cell_style &style);
const cell_style &style_registry_get (const style_registry *registry,
                                      style_id id);
void style_set_url_text (cell_style *style, const char *text);

void print_sgr (const cell_color &color, text_formatter *formatter,
                bool foreground, bool *need_separator);
void print_changes (text_formatter *formatter, const cell_style &old_style,
                    const cell_style &new_style);
void print_any_style_changes (const style_registry *registry,
                              text_formatter *formatter, style_id old_id,
                              style_id new_id);

cell_style get_style_from_color_cap_name (const char *name);

#endif
