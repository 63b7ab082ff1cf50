/* The caret display: the source lines a report is about, with its ranges
   underlined, carets, captions and the proposed fix-it edits.  A
   `caret_layout` plans what one report shows (which ranges and hints,
   which lines, how wide the margin, how far long lines scroll); the
   printer walks it.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTIC_SHOW_LOCUS_H
#define TAV_DIAGNOSTICS_DIAGNOSTIC_SHOW_LOCUS_H

#include "diagnostics/diagnostic.h"
#include "libvesk/charset.h"
#include "locations/ranged-location.h"

/* How source characters are measured and printed.  */
typedef void (*char_print_fn) (text_formatter *formatter,
                               const width_step_result &c);
struct display_policy
{
  display_width_policy width;
  char_print_fn print;
};

void print_char_plain (text_formatter *formatter, const width_step_result &c);
void print_char_escaped_bytes (text_formatter *formatter,
                               const width_step_result &c);
void print_char_escaped_unicode (text_formatter *formatter,
                                 const width_step_result &c);
int escape_width_unicode (uint32_t code_point);
int escape_width_bytes (uint32_t code_point);
display_policy make_policy (const diagnostics_state *state,
                            const ranged_location *location);

/* A position of the layout in both column units.  */
struct caret_point
{
  int line;
  int byte_column;
  int display_column;
};

struct caret_range
{
  caret_point start;
  caret_point finish;
  caret_point caret;
  uint32_t display_kind;
  int original_index;
  const span_caption *caption;
};

struct line_span
{
  uint32_t first;
  uint32_t last;
};

/* Colour states: -1 normal text, -2 fix-it insertion, -3 fix-it deletion,
   0 and up the layout range of that index.  */
enum
{
  COLOR_STATE_NORMAL = -1,
  COLOR_STATE_INSERT = -2,
  COLOR_STATE_DELETE = -3
};

struct caret_colorizer
{
  text_formatter *formatter;
  int kind;
  int current;
  const char *range1_start;
  const char *range2_start;
  const char *insert_start;
  const char *delete_start;
  const char *stop;
};

struct primary_point
{
  const char *file;
  int line;
  int byte_column;
  int display_column;
};

struct caret_layout
{
  caret_options options;
  line_map_set *set;
  source_cache *cache;
  text_formatter *formatter;
  display_policy policy;
  location_id primary_location;
  primary_point primary;
  caret_colorizer colorizer;
  bool path_p;
  vec<caret_range> *ranges;
  vec<const edit_hint *> *hints;
  vec<line_span> *spans;
  int margin_width;
  int offset;
};

void caret_layout_init (caret_layout *layout, diagnostics_state *state,
                        ranged_location *location, int kind,
                        text_formatter *formatter);
void caret_layout_fini (caret_layout *layout);
bool maybe_add_location_range (caret_layout *layout,
                               const location_span *span, int original_index,
                               bool restrict_to_spans);
bool ranged_location_add_if_nearby (ranged_location *location,
                                    location_id extra, bool restrict_to_spans,
                                    const span_caption *caption);

enum caret_unit
{
  CARET_UNIT_BYTES = 0,
  CARET_UNIT_DISPLAY = 1
};

struct point_state
{
  int range_index;
  bool draw_caret;
};

bool caret_layout_point_state (const caret_layout *layout, int line,
                               int column, int first_non_blank,
                               int last_non_blank, int unit,
                               point_state *out);
void begin_state (caret_colorizer *colorizer, int state);
bool locations_compatible (line_map_set *set, location_id a, location_id b);

int get_line_bytes_without_trailing_whitespace (const char *text, int length);

void print_source_excerpt (diagnostics_state *state,
                           ranged_location *location, int kind,
                           text_formatter *formatter);

#endif
