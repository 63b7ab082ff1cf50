/* The caret display.  The layout half decides, for one report, which of
   its ranges and fix-it hints can be shown, which lines are printed (as
   spans of nearby lines), how wide the line-number margin is and how far
   a long line scrolls sideways; the printing half walks those spans line
   by line.  Both are kept in one file because the printer reads the
   layout's private decisions everywhere.  */
#include "diagnostics/diagnostic-show-locus.h"

#include "diagnostics/diagnostic-color.h"
#include "locations/input.h"
#include "locations/source-cache.h"
#include "utility/alloc.h"
#include "utility/char-class.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reports a broken internal rule under this file's component name, together with the given number
// and function name.
#define consistency_failure(line, function) \
  report_internal_assertion_failure ("diagnostic-show-locus", line, function)

/* The excerpt does its own layout, so the formatter's wrapping is off while
   it prints (see print_source_excerpt); bytes go out one by one.  */
void
put_text (text_formatter *f, const char *text, size_t length)
{
  for (size_t i = 0; i < length; i++)
    pp_put_char (f, (unsigned char) text[i]);
}

// Overload for NUL-terminated text, whose length comes from strlen.
void
put_text (text_formatter *f, const char *text)
{
  put_text (f, text, strlen (text));
}

// A zero or negative COUNT writes nothing, so callers can pass differences such as margin_width
// minus a digit count without clamping them.
void
put_repeated (text_formatter *f, int c, int count)
{
  for (int i = 0; i < count; i++)
    pp_put_char (f, c);
}

// Walks the bytes one code point at a time under POLICY, so tabs, wide characters, escapes and
// undecodable bytes count with the widths the policy gives them. LENGTH is narrowed to int for the
// walker.
int
text_display_width (const char *text, size_t length,
                    const display_width_policy &policy)
{
  cpp_display_width_computation walker ((const unsigned char *) text,
                                        (int) length, policy);
  while (!walker.done ())
    walker.take_next_code_point ();
  return walker.display_column ();
}

/* The display column of a position in an aspect: the last column of the
   character for the finish, the first column for the start and the caret
   (they differ for wide, tab and escaped characters).  */
int
display_column_in_aspect (source_cache *cache, const resolved_position &p,
                          int aspect, const display_width_policy &policy)
{
  // The finish, and column 0, map straight through. For the start or caret, the result is one past
  // the last display column of the preceding byte. For example, if the character before ends at
  // display column 8, a tab or wide character here starts at 9, even though its own last column is
  // further right.
  if (aspect == LOCATION_ASPECT_FINISH || p.column == 0)
    return position_display_column (cache, p, policy);
  resolved_position before = p;
  before.column--;
  return position_display_column (cache, before, policy) + 1;
}

// Packs the line, byte column and aspect-adjusted display column that a caret_range endpoint
// needs, measured with the layout's width policy.
caret_point
point_of (const caret_layout *layout, const resolved_position &p, int aspect)
{
  return { p.line, p.column,
           display_column_in_aspect (layout->cache, p, aspect,
                                     layout->policy.width) };
}

// Escaping applies to every code point at or above 0x80 and to any ASCII code point outside the
// printable class.
bool
print_with_escapes_p (uint32_t code_point)
{
  return code_point >= 0x80 || !char_class_p (code_point, CC_PRINT);
}

} // namespace

/* Character printing and measuring.  */

void
print_char_plain (text_formatter *f, const width_step_result &c)
{
  // Copies the character's raw bytes, except that NUL and carriage return are each written as a
  // single space.
  for (const unsigned char *p = c.start; p < c.end; p++)
    pp_put_char (f, *p == '\0' || *p == '\r' ? ' ' : *p);
}

void
print_char_escaped_bytes (text_formatter *f, const width_step_result &c)
{
  // A decoded printable ASCII character goes out as itself. Anything else is written as one "<xx>"
  // per byte: for example, the two UTF-8 bytes of U+00E9 print as "<c3><a9>". The 8-byte buffer
  // holds the four visible characters and the terminator.
  if (c.valid && !print_with_escapes_p (c.code_point))
    {
      pp_put_char (f, (int) c.code_point);
      return;
    }
  for (const unsigned char *p = c.start; p < c.end; p++)
    {
      char buffer[8];
      snprintf (buffer, sizeof buffer, "<%02x>", *p);
      put_text (f, buffer);
    }
}

void
print_char_escaped_unicode (text_formatter *f, const width_step_result &c)
{
  // Undecodable input falls back to byte escapes. A printable ASCII character prints as itself.
  // Any other code point prints as "<U+XXXX>" with at least four hex digits, so U+00E9 becomes
  // "<U+00E9>" and U+1F600 becomes "<U+1F600>".
  if (!c.valid)
    {
      print_char_escaped_bytes (f, c);
      return;
    }
  if (!print_with_escapes_p (c.code_point))
    {
      pp_put_char (f, (int) c.code_point);
      return;
    }
  char buffer[16];
  snprintf (buffer, sizeof buffer, "<U+%04X>", (unsigned) c.code_point);
  put_text (f, buffer);
}

// Each width matches what print_char_escaped_unicode prints: "<U+" and ">" take 4 columns plus the
// hex digits. So up to 0xffff gives 4 digits and 8 columns, up to 0xfffff gives 5 digits and 9
// columns, and larger values give 10. A non-printable ASCII code point also gives 8, as in
// "<U+0007>".
int
escape_width_unicode (uint32_t c)
{
  if (c < 0x80)
    return print_with_escapes_p (c) ? 8 : code_point_width (c);
  if (c <= 0xffff)
    return 8;
  if (c <= 0xfffff)
    return 9;
  return 10;
}

// Each width matches print_char_escaped_bytes: every UTF-8 byte prints as "<xx>", which takes 4
// columns. Below 0x800 a code point takes two bytes (8 columns), below 0x10000 three (12), and
// otherwise four (16). Non-printable ASCII is one byte, so 4 columns.
int
escape_width_bytes (uint32_t c)
{
  if (c < 0x80)
    return print_with_escapes_p (c) ? 4 : code_point_width (c);
  if (c < 0x800)
    return 8;
  if (c < 0x10000)
    return 12;
  return 16;
}

// Chooses how the excerpt measures and prints characters. Without escaping, undecodable bytes
// count as one column and bytes are copied as they are. With escaping, escape_format 0 selects
// code-point escapes and 1 selects byte escapes; any other value is a broken rule. The width of an
// undecodable byte is 4 in both escape modes, because in both modes such a byte prints as "<xx>".
display_policy
make_policy (const diagnostics_state *state, const ranged_location *location)
{
  display_policy policy;
  policy.width.tab_stop = state->tab_stop;
  if (!location->escape_source)
    {
      policy.width.undecodable_width = 1;
      policy.width.width_function = code_point_width;
      policy.print = print_char_plain;
      return policy;
    }
  /* The width of "<%02x>".  */
  policy.width.undecodable_width = 4;
  switch (state->escape_format)
    {
    case 0:
      policy.width.width_function = escape_width_unicode;
      policy.print = print_char_escaped_unicode;
      break;
    case 1:
      policy.width.width_function = escape_width_bytes;
      policy.print = print_char_escaped_bytes;
      break;
    default:
      consistency_failure (1168, "make_policy");
    }
  return policy;
}

// Returns the byte count left after dropping trailing spaces, tabs, carriage returns and newlines.
// For example, "ab \t\n" with length 5 gives 2, and an all-blank line gives 0. A negative length
// is a broken rule.
int
get_line_bytes_without_trailing_whitespace (const char *text, int length)
{
  if (length < 0)
    consistency_failure (891, "get_line_bytes_without_trailing_whitespace");
  while (length > 0)
    {
      char c = text[length - 1];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
        break;
      length--;
    }
  return length;
}

/* Colours.  */

namespace {

// Looks up the escape sequences once, so that switching colours later only copies strings. The
// colorizer starts in the normal state, which means no colour sequence is open.
void
colorizer_init (caret_colorizer *c, text_formatter *f, int kind)
{
  bool on = f->show_color;
  c->formatter = f;
  c->kind = kind;
  c->current = COLOR_STATE_NORMAL;
  c->range1_start = color_start_for (on, "range1");
  c->range2_start = color_start_for (on, "range2");
  c->insert_start = color_start_for (on, "fixit-insert");
  c->delete_start = color_start_for (on, "fixit-delete");
  c->stop = color_stop_for (on);
}

// Maps a state to its start sequence. Normal has none. Insert and delete use the fix-it colours.
// State 0 uses the colour named for the report kind, if the kind has one. Higher range indices
// alternate colours: 1 and 3 take range1, while 2 and 4 take range2.
const char *
state_start (const caret_colorizer *c, int state)
{
  switch (state)
    {
    case COLOR_STATE_NORMAL:
      return "";
    case COLOR_STATE_INSERT:
      return c->insert_start;
    case COLOR_STATE_DELETE:
      return c->delete_start;
    case 0:
      {
        const char *name = kind_color_name (c->kind);
        return name ? color_start_for (c->formatter->show_color, name) : "";
      }
    default:
      return state % 2 == 1 ? c->range1_start : c->range2_start;
    }
}

} // namespace

// A state below COLOR_STATE_DELETE is a broken rule. Asking again for the current state writes
// nothing. Leaving any state other than normal writes the stop sequence before the new start, and
// entering normal from normal writes nothing. `current` is kept so that caret_layout_fini can
// close a colour still open at the end.
void
begin_state (caret_colorizer *c, int state)
{
  if (state < COLOR_STATE_DELETE)
    consistency_failure (529, "begin_state");
  if (state == c->current)
    return;
  if (c->current != COLOR_STATE_NORMAL)
    put_text (c->formatter, c->stop);
  c->current = state;
  put_text (c->formatter, state_start (c, state));
}

/* Layout.  */

bool
locations_compatible (line_map_set *set, location_id a, location_id b)
{
  // Resolves both locations to their carets and compares them level by level. Two reserved
  // locations match only if they are equal. Locations without maps match only if both lack one.
  // Different maps match only if both are file maps with equal file_name. The same file map
  // matches. Within the same expansion, both tokens must agree on being in the macro body; then
  // both step out to their spelling locations and the loop compares again.
  for (;;)
    {
      a = location_caret_of (set, a);
      b = location_caret_of (set, b);
      if (a < RESERVED_LOCATION_COUNT || b < RESERVED_LOCATION_COUNT)
        return a == b;
      const line_map *map_a = line_map_set_find (set, a);
      const line_map *map_b = line_map_set_find (set, b);
      if (!map_a || !map_b)
        return map_a == map_b;
      if (map_a != map_b)
        {
          if (map_is_expansion_kind (map_a) || map_is_expansion_kind (map_b))
            return false;
          return as_file_map (map_a)->file_name
                 == as_file_map (map_b)->file_name;
        }
      if (!map_is_expansion_kind (map_a))
        return true;
      if (location_in_macro_body (set, a) != location_in_macro_body (set, b))
        return false;
      const expansion_map *map = as_expansion_map (map_a);
      a = expansion_map_token_spelling (set, map, a);
      b = expansion_map_token_spelling (set, map, b);
    }
}

namespace {

// The int64_t casts compare a signed line against unsigned bounds without converting the line to
// unsigned.
bool
span_holds (const line_span &span, int line)
{
  return (int64_t) span.first <= line && line <= (int64_t) span.last;
}

bool
line_in_spans (const caret_layout *layout, int line)
{
  for (const line_span &s : *layout->spans)
    if (span_holds (s, line))
      return true;
  return false;
}

} // namespace

// Resolves the span's start, finish and caret, and appends a caret_range when the span can be
// drawn against the primary file. The first range accepted while `ranges` is empty is treated as
// the primary. It returns false without pushing anything when a rule below rejects the span.
bool
maybe_add_location_range (caret_layout *layout, const location_span *span,
                          int original_index, bool restrict_to_spans)
{
  line_map_set *set = layout->set;
  location_extent extent = location_extent_of (set, span->location);
  resolved_position start
    = position_for_aspect (set, extent.start, LOCATION_ASPECT_START);
  resolved_position finish
    = position_for_aspect (set, extent.finish, LOCATION_ASPECT_FINISH);
  resolved_position caret
    = position_for_aspect (set, span->location, LOCATION_ASPECT_CARET);
  // Files are compared by pointer equality with the primary's file. A range whose start or finish
  // lies in another file is never shown.
  const char *file = layout->primary.file;
  if (start.file != file || finish.file != file)
    return false;

  uint32_t kind = span->display_kind;
  bool first = vec_safe_is_empty (layout->ranges);
  if (kind == SPAN_UNDERLINE_WITH_CARET)
    {
      if (caret.file != file)
        return false;
      // A later caret-bearing range must come from a macro context compatible with the primary
      // location. The first range is exempt from this check.
      if (!first
          && !locations_compatible (set, span->location,
                                    layout->primary_location))
        return false;
    }
  // A zero column means the column is unknown. Such a range still contributes its lines to the
  // spans but gets no underline.
  if (start.column == 0 || finish.column == 0 || caret.column == 0)
    kind = SPAN_LINES_ONLY;

  caret_range range;
  range.start = point_of (layout, start, LOCATION_ASPECT_START);
  range.finish = point_of (layout, finish, LOCATION_ASPECT_FINISH);
  range.caret = point_of (layout, caret, LOCATION_ASPECT_CARET);
  if (finish.line < start.line
      || !locations_compatible (set, extent.start, layout->primary_location)
      || !locations_compatible (set, extent.finish, layout->primary_location))
    {
      /* The primary range must be shown somehow: as its caret alone.  */
      if (!first)
        return false;
      range.start = range.finish = range.caret;
    }

  // With RESTRICT_TO_SPANS, the range is kept only if its start and finish lines already lie in
  // the layout's spans, plus its caret line for caret ranges. This lets an extra location be added
  // without widening the excerpt.
  if (restrict_to_spans)
    {
      if (vec_safe_is_empty (layout->spans)
          || !line_in_spans (layout, range.start.line)
          || !line_in_spans (layout, range.finish.line)
          || (kind == SPAN_UNDERLINE_WITH_CARET
              && !line_in_spans (layout, range.caret.line)))
        return false;
    }

  range.display_kind = kind;
  range.original_index = original_index;
  range.caption = span->caption;
  vec_safe_push (layout->ranges, range);
  return true;
}

namespace {

// Tests whether a point falls inside the range, using either byte or display columns. On the first
// line the point must be at or after the start. On the last line it must be at or before the
// finish. Lines in between are fully covered. For example, with a range from (3,5) to (5,2), the
// point (3,4) is out, (3,80) is in, (4,1) is in and (5,3) is out.
bool
contains_point (const caret_range &r, int line, int column, int unit)
{
  if (r.start.line > r.finish.line)
    consistency_failure (623, "contains_point");
  bool bytes = unit == CARET_UNIT_BYTES;
  int start = bytes ? r.start.byte_column : r.start.display_column;
  int finish = bytes ? r.finish.byte_column : r.finish.display_column;
  if (line < r.start.line || line > r.finish.line)
    return false;
  if (line == r.start.line)
    {
      if (column < start)
        return false;
      return r.start.line < r.finish.line || column <= finish;
    }
  return line < r.finish.line || column <= finish;
}

} // namespace

// Finds the first range in order (the primary comes first) that is drawn and covers the point, and
// fills OUT with its index and whether the caret falls exactly here. The search stops at that
// first covering range. When the point is not the caret and lies outside
// FIRST_NON_BLANK..LAST_NON_BLANK, the result is false without trying later ranges.
bool
caret_layout_point_state (const caret_layout *layout, int line, int column,
                          int first_non_blank, int last_non_blank, int unit,
                          point_state *out)
{
  unsigned count = vec_safe_length (layout->ranges);
  for (unsigned i = 0; i < count; i++)
    {
      const caret_range &r = (*layout->ranges)[i];
      if (r.display_kind == SPAN_LINES_ONLY
          || !contains_point (r, line, column, unit))
        continue;
      int caret_column = unit == CARET_UNIT_BYTES ? r.caret.byte_column
                                                  : r.caret.display_column;
      out->range_index = (int) i;
      out->draw_caret = r.display_kind == SPAN_UNDERLINE_WITH_CARET
                        && line == r.caret.line && column == caret_column;
      /* Leading and trailing blanks of a multi-line range stay bare.  */
      if (!out->draw_caret
          && (column < first_non_blank || column > last_non_blank))
        return false;
      return true;
    }
  return false;
}

namespace {

// Keeps only hints whose start and end both lie in the primary file. They are then sorted by start
// location; the sort is stable, so hints with equal starts keep their original order.
void
keep_hints (caret_layout *layout, ranged_location *location)
{
  for (int i = 0; i < location->hint_count; i++)
    {
      const edit_hint *hint = ranged_location_hint_at (location, i);
      resolved_position start = location_to_position (hint->start);
      resolved_position next = location_to_position (hint->next);
      if (start.file == layout->primary.file
          && next.file == layout->primary.file)
        vec_safe_push (layout->hints, hint);
    }
  if (layout->hints)
    layout->hints->stable_sort ([] (const void *a, const void *b) {
      const edit_hint *x = *(const edit_hint *const *) a;
      const edit_hint *y = *(const edit_hint *const *) b;
      return (int) (x->start - y->start);
    });
}

// A span whose first line is after its last is a broken rule.
void
push_line_span (vec<line_span> *&spans, int first, int last)
{
  if (first > last)
    consistency_failure (273, "line_span");
  vec_safe_push (spans, line_span { (uint32_t) first, (uint32_t) last });
}

// Orders spans by first line, then by last line.
int
compare_line_spans (const void *a, const void *b)
{
  const line_span *x = (const line_span *) a;
  const line_span *y = (const line_span *) b;
  if (x->first != y->first)
    return x->first < y->first ? -1 : 1;
  if (x->last != y->last)
    return x->last < y->last ? -1 : 1;
  return 0;
}

void
calculate_line_spans (caret_layout *layout)
{
  vec<line_span> *raw = nullptr;
  push_line_span (raw, layout->primary.line, layout->primary.line);
  for (const caret_range &r : *layout->ranges)
    push_line_span (raw, r.start.line, r.finish.line);
  for (unsigned i = 0; i < vec_safe_length (layout->hints); i++)
    {
      const edit_hint *hint = (*layout->hints)[i];
      int first = location_to_position (hint->start).line;
      int last = location_to_position (hint->next).line;
      if (edit_hint_ends_line (hint) && first > 1)
        first--;
      push_line_span (raw, first, last);
    }
  raw->stable_sort (compare_line_spans);

  uint32_t reach = layout->options.show_line_numbers ? 2 : 1;
  line_span current = (*raw)[0];
  for (unsigned i = 1; i < raw->length (); i++)
    {
      const line_span &next = (*raw)[i];
      if (next.first <= current.last + reach)
        {
          if (next.last > current.last)
            current.last = next.last;
          continue;
        }
      vec_safe_push (layout->spans, current);
      current = next;
    }
  vec_safe_push (layout->spans, current);
  vec_free (raw);

  // The result must be non-empty and ascending, and each span must start at least two lines after
  // the previous one ends.
  if (vec_safe_is_empty (layout->spans))
    consistency_failure (1536, "calculate_line_spans");
  for (unsigned i = 0; i < layout->spans->length (); i++)
    {
      const line_span &s = (*layout->spans)[i];
      if (s.first > s.last)
        consistency_failure (1590, "calculate_line_spans");
      if (i > 0 && s.first <= (*layout->spans)[i - 1].last + 1)
        consistency_failure (1597, "calculate_line_spans");
    }
}

void
calculate_linenum_width (caret_layout *layout)
{
  int last = (int32_t) layout->spans->last ().last;
  int width = num_digits (last < 0 ? 0 : last);
  if (layout->spans->length () > 1 && width < 3)
    width = 3;
  if (width < layout->options.min_margin_width - 1)
    width = layout->options.min_margin_width - 1;
  layout->margin_width = width;
}

// Chooses how many display columns to scroll so that the primary caret, plus up to 10 columns
// after it, fits within caret_width. A zero caret_width, a missing line, a caret at column 0, or a
// caret past the trimmed text leaves the offset at 0. LEFT is the margin before the source text:
// the digits plus " | ", or a single space without line numbers.
void
calculate_x_offset (caret_layout *layout)
{
  int caret_width = layout->options.caret_width;
  if (caret_width == 0)
    return;
  source_text line = source_cache_line_text (
    layout->cache, layout->primary.file, layout->primary.line);
  if (!line.text)
    return;
  const display_width_policy &policy = layout->policy.width;
  int trimmed
    = get_line_bytes_without_trailing_whitespace (line.text, (int) line.length);
  int64_t p = layout->primary.display_column;
  int64_t e = text_display_width (line.text, trimmed, policy);
  if (p == 0 || p > e)
    return;
  int64_t left = layout->options.show_line_numbers
                   ? layout->margin_width + 3 : 1;
  p += left;
  e += left;
  // Worked example: caret_width 80, no line numbers, trimmed width 200 and caret at 150 give p 151
  // and e 201. RIGHT is 10, and since 151 > 70 the offset becomes 81. No scrolling happens when
  // the margin and context alone would fill the width, or when fewer than 2 columns of the line
  // would remain visible.
  if (e <= caret_width)
    return;
  int64_t right = e - p < 10 ? e - p : 10;
  if (right + left >= caret_width)
    return;
  if (p > caret_width - right)
    {
      int64_t offset = p - (caret_width - right);
      int64_t own = text_display_width (line.text, line.length, policy);
      layout->offset = own - offset < 2 ? 0 : (int) offset;
    }
}

// Declared here because the ruler, printed while the layout is built, uses the margin routine from
// the printing part.
void annotation_margin (const caret_layout *layout, int margin_char);

// Prints one ruler row for the visible columns after the scroll offset. Each digit is (k /
// divisor) % 10. When EVERY_COLUMN is false, only multiples of 10 get a digit: with divisor 10,
// column 30 shows '3'; with divisor 100, column 120 shows '1'.
void
print_ruler_line (const caret_layout *layout, int64_t end, int divisor,
                  bool every_column)
{
  text_formatter *f = layout->formatter;
  annotation_margin (layout, ' ');
  pp_put_char (f, ' ');
  for (int64_t k = layout->offset + 1; k <= end; k++)
    if (every_column || k % 10 == 0)
      pp_put_char (f, '0' + (int) (k / divisor % 10));
    else
      pp_put_char (f, ' ');
  pp_put_newline (f);
}

// The hundreds row appears only when the ruler reaches column 100. The final row labels every
// column with its units digit.
void
print_ruler (const caret_layout *layout)
{
  int64_t end = (int64_t) layout->options.caret_width + layout->offset;
  if (end >= 100)
    print_ruler_line (layout, end, 100, false);
  print_ruler_line (layout, end, 10, false);
  print_ruler_line (layout, end, 1, true);
}

} // namespace

// The steps depend on their order. The policy must exist before the primary's display column is
// measured. The primary file must be set before ranges and hints are filtered against it. Ranges
// and hints feed the spans, the spans size the margin, and the margin feeds the scroll offset.
// Ranges are added unrestricted, so the spans cover every kept range. A missing source cache is an
// internal failure.
void
caret_layout_init (caret_layout *layout, diagnostics_state *state,
                   ranged_location *location, int kind,
                   text_formatter *formatter)
{
  layout->options = state->caret;
  layout->set = location->set;
  if (!state->cache)
    report_internal_assertion_failure ("diagnostic", 493, "get_file_cache");
  layout->cache = state->cache;
  layout->formatter = formatter ? formatter : state->formatter;
  layout->policy = make_policy (state, location);
  layout->ranges = nullptr;
  layout->hints = nullptr;
  layout->spans = nullptr;
  layout->margin_width = 0;
  layout->offset = 0;

  layout->primary_location = ranged_location_loc_at (location, 0);
  resolved_position primary = ranged_location_resolved (location, 0);
  layout->primary = { primary.file, primary.line, primary.column,
                      display_column_in_aspect (layout->cache, primary,
                                                LOCATION_ASPECT_CARET,
                                                layout->policy.width) };
  colorizer_init (&layout->colorizer, layout->formatter, kind);
  // Path reports colour every range and bar alike through state 0; see range_state.
  layout->path_p = kind == REPORT_PATH;

  for (int i = 0; i < location->range_count; i++)
    maybe_add_location_range (layout, ranged_location_span_at (location, i),
                              i, false);
  keep_hints (layout, location);

  calculate_line_spans (layout);
  calculate_linenum_width (layout);
  calculate_x_offset (layout);
  if (layout->options.show_ruler)
    print_ruler (layout);
}

// Frees the layout's vectors and closes any colour still open, so that text written after the
// excerpt is not coloured.
void
caret_layout_fini (caret_layout *layout)
{
  vec_free (layout->ranges);
  vec_free (layout->hints);
  vec_free (layout->spans);
  if (layout->colorizer.current != COLOR_STATE_NORMAL)
    put_text (layout->formatter, layout->colorizer.stop);
}

// Builds a throwaway layout from the global state only to test whether EXTRA would be drawn. With
// RESTRICT_TO_SPANS, this means its lines must already be printed for the existing ranges. The
// test uses the next range index. On success, EXTRA is appended to LOCATION as an underline-only
// span carrying CAPTION.
bool
ranged_location_add_if_nearby (ranged_location *location, location_id extra,
                               bool restrict_to_spans,
                               const span_caption *caption)
{
  caret_layout layout;
  caret_layout_init (&layout, global_diagnostics, location, REPORT_ERROR,
                     nullptr);
  location_span span = { extra, SPAN_UNDERLINE_ONLY, nullptr };
  bool added = maybe_add_location_range (&layout, &span, location->range_count,
                                         restrict_to_spans);
  if (added)
    ranged_location_push_span (location, extra, SPAN_UNDERLINE_ONLY, caption);
  caret_layout_fini (&layout);
  return added;
}

/* Printing.  */

namespace {

/* The first and last display columns of a printed line holding something
   other than a blank.  */
struct printed_column_span
{
  int first;
  int last;
};

/* A range of columns; FINISH = START - 1 stands for an empty range at
   START.  */
struct column_range
{
  int start;
  int finish;
};

// For example, {5,4} is a valid empty range at 5, while {5,3} is invalid.
bool
column_range_valid_p (column_range r)
{
  return r.start <= r.finish || r.finish == r.start - 1;
}

column_range
make_column_range (int start, int finish)
{
  column_range r = { start, finish };
  if (!column_range_valid_p (r))
    consistency_failure (__LINE__, "column_range");
  return r;
}

// One caption waiting to be printed under a source row. STATE_INDEX is the range index, used for
// colour. TEXT is freed afterwards when OWNED is set. LABEL_LINE is the row it is printed on,
// counted from 1. HAS_VERTICAL_BAR says whether a '|' links the caret to the caption on the rows
// above it.
struct caption_row_entry
{
  int state_index;
  int display_column;
  char *text;
  bool owned;
  int width;
  int label_line;
  bool has_vertical_bar;
};

// One fix-it as laid out on its source row. BYTES are the replaced byte columns, empty for an
// insertion. AFFECTED are the display columns of the replaced source, and PRINTED are the columns
// the correction occupies on the fix-it line. TEXT is an owned copy of BYTE_LENGTH bytes, WIDTH
// display columns wide.
struct fixit_correction
{
  column_range bytes;
  column_range affected;
  column_range printed;
  char *text;
  int byte_length;
  int width;
};

/* One excerpt in progress.  */
struct excerpt_printer
{
  caret_layout *layout;
  diagnostics_state *state;
  // The full resolved position of location 0, passed to the span_start hook when a span contains
  // the primary line.
  resolved_position primary;
};

text_formatter *
formatter_of (const excerpt_printer &p)
{
  return p.layout->formatter;
}

// In a path report every range takes state 0, the report kind's colour; otherwise each range is
// coloured by its index.
int
range_state (const caret_layout *layout, int index)
{
  return layout->path_p ? 0 : index;
}

void
set_state (const excerpt_printer &p, int state)
{
  begin_state (&p.layout->colorizer, state);
}

// With line numbers, writes margin_width columns whose last (up to) three hold MARGIN_CHAR,
// followed by " |". For example, width 4 with '+' gives " +++ |". Without line numbers only the
// prefix is written, and callers add the leading space themselves.
void
annotation_margin (const caret_layout *layout, int margin_char)
{
  text_formatter *f = layout->formatter;
  pp_put_prefix (f);
  if (!layout->options.show_line_numbers)
    return;
  int marks = layout->margin_width < 3 ? layout->margin_width : 3;
  put_repeated (f, ' ', layout->margin_width - marks);
  put_repeated (f, margin_char, marks);
  put_text (f, " |");
}

// Right-aligns ROW in the margin and follows it with " | ". For example, margin 3 and row 7 give "
// 7 | ". A number wider than the margin gets no padding.
void
source_line_start (const caret_layout *layout, int row)
{
  text_formatter *f = layout->formatter;
  pp_put_prefix (f);
  if (!layout->options.show_line_numbers)
    {
      pp_put_char (f, ' ');
      return;
    }
  char number[16];
  int digits = snprintf (number, sizeof number, "%i", row);
  put_repeated (f, ' ', layout->margin_width - digits);
  put_text (f, number);
  put_text (f, " | ");
}

// The gap row is margin_width + 1 dots wide. It is only valid with line numbers.
void
print_gap_in_line_numbering (const caret_layout *layout)
{
  if (!layout->options.show_line_numbers)
    consistency_failure (1387, "print_gap_in_line_numbering");
  pp_put_prefix (layout->formatter);
  put_repeated (layout->formatter, '.', layout->margin_width + 1);
  pp_put_newline (layout->formatter);
}

// Picks the position reported to the span_start hook for SPAN. The primary is used when the span
// holds its line. Otherwise the first range starting in the span is used, moved to that range's
// start line and byte column. Failing that, the first hint starting in the span is used. Finding
// none is a broken rule.
resolved_position
get_expanded_location (const excerpt_printer &p, const line_span &span)
{
  const caret_layout *layout = p.layout;
  if (span_holds (span, layout->primary.line))
    return p.primary;
  for (const caret_range &r : *layout->ranges)
    if (span_holds (span, r.start.line))
      {
        resolved_position moved = p.primary;
        moved.line = r.start.line;
        moved.column = r.start.byte_column;
        return moved;
      }
  for (unsigned i = 0; i < vec_safe_length (layout->hints); i++)
    {
      resolved_position start
        = location_to_position ((*layout->hints)[i]->start);
      if (span_holds (span, start.line))
        return start;
    }
  consistency_failure (1454, "get_expanded_location");
}

// Hints for which edit_hint_ends_line holds must be pure insertions (start equal to next). Each
// one on ROW prints, in hint order, as a new line above the source line: a '+' margin, then a '+',
// then all of the hint's text except its last byte.
void
print_leading_fixits (const excerpt_printer &p, int row)
{
  const caret_layout *layout = p.layout;
  text_formatter *f = formatter_of (p);
  for (unsigned i = 0; i < vec_safe_length (layout->hints); i++)
    {
      const edit_hint *hint = (*layout->hints)[i];
      if (!edit_hint_ends_line (hint))
        continue;
      if (hint->start != hint->next)
        consistency_failure (2126, "print_leading_fixits");
      if (!edit_hint_on_line (hint, layout->set, layout->primary.file, row))
        continue;
      set_state (p, COLOR_STATE_NORMAL);
      annotation_margin (layout, '+');
      pp_put_char (f, '+');
      set_state (p, COLOR_STATE_INSERT);
      put_text (f, hint->text, hint->length - 1);
      set_state (p, COLOR_STATE_NORMAL);
      pp_put_newline (f);
    }
}

// Prints the trimmed source line after the scroll offset. With colorize_source, each character is
// coloured by the range covering its 1-based byte column; the non-blank limits 0..INT_MAX make
// every covered byte count. The return value gives the absolute display columns of the first and
// last character that is neither space nor tab; for example, "  foo" gives 3 and 5. A line with no
// such character gives {INT_MAX, 0}.
printed_column_span
print_source_line (const excerpt_printer &p, int row, const char *text,
                   int length)
{
  const caret_layout *layout = p.layout;
  text_formatter *f = formatter_of (p);
  set_state (p, COLOR_STATE_NORMAL);
  source_line_start (layout, row);
  int trimmed = get_line_bytes_without_trailing_whitespace (text, length);
  cpp_display_width_computation walker ((const unsigned char *) text, trimmed,
                                        layout->policy.width);
  /* A wide character or tab cut by the scrolling leaves blanks.  */
  int skipped = walker.skip_display_columns (layout->offset);
  put_repeated (f, ' ', skipped - layout->offset);

  printed_column_span bounds = { INT_MAX, 0 };
  while (!walker.done ())
    {
      int column_before = walker.display_column ();
      width_step_result c = {};
      int width = walker.take_next_code_point (&c);
      if (layout->options.colorize_source)
        {
          point_state ps;
          int byte_column = (int) ((const char *) c.start - text) + 1;
          if (caret_layout_point_state (layout, row, byte_column, 0, INT_MAX,
                                        CARET_UNIT_BYTES, &ps))
            set_state (p, range_state (layout, ps.range_index));
          else
            set_state (p, COLOR_STATE_NORMAL);
        }
      // Tabs expand to spaces of their measured width and never count as content.
      if (c.valid && c.code_point == '\t')
        {
          put_repeated (f, ' ', width);
          continue;
        }
      if (!(c.valid && c.code_point == ' '))
        {
          if (bounds.first == INT_MAX)
            bounds.first = column_before + 1;
          bounds.last = column_before + width;
        }
      layout->policy.print (f, c);
    }
  set_state (p, COLOR_STATE_NORMAL);
  pp_put_newline (f);
  return bounds;
}

// Tests whether ROW lies within the range's lines. A range that ends before it starts is a broken
// rule.
bool
intersects_line_p (const caret_range &r, int row)
{
  if (r.start.line > r.finish.line)
    consistency_failure (684, "intersects_line_p");
  return r.start.line <= row && row <= r.finish.line;
}

// Scans ranges in order and answers from the first one that is either lines-only (no) or touches
// ROW (yes).
bool
should_print_annotation_line_p (const caret_layout *layout, int row)
{
  for (const caret_range &r : *layout->ranges)
    {
      if (r.display_kind == SPAN_LINES_ONLY)
        return false;
      if (intersects_line_p (r, row))
        return true;
    }
  return false;
}

// The first three ranges use the configured caret characters; later ones use '^'.
int
caret_char_for (const caret_layout *layout, int index)
{
  return index < 3 ? layout->options.caret_chars[index] : '^';
}

// X_BOUND is one past the furthest column to draw. That is at least the primary caret. For each
// range already started, it extends to the range's finish when the range ends on ROW, or to the
// last non-blank column when the range continues below. For example, a caret at 5 and a range
// ending at 9 draw columns up to 9.
void
print_annotation_line (const excerpt_printer &p, int row,
                       printed_column_span bounds)
{
  const caret_layout *layout = p.layout;
  text_formatter *f = formatter_of (p);
  int x_bound = layout->primary.display_column + 1;
  for (const caret_range &r : *layout->ranges)
    {
      if (r.start.line > row)
        continue;
      int reach = r.finish.line == row  ? r.finish.display_column + 1
                  : r.finish.line > row ? bounds.last + 1
                                        : 0;
      if (reach > x_bound)
        x_bound = reach;
    }

  annotation_margin (layout, ' ');
  pp_put_char (f, ' ');
  // Each column shows a caret character, a '~' underline, or a blank, in its range's colour. The
  // non-blank bounds keep a continuing range from underlining leading or trailing blanks.
  for (int column = layout->offset + 1; column < x_bound; column++)
    {
      point_state ps;
      if (caret_layout_point_state (layout, row, column, bounds.first,
                                    bounds.last, CARET_UNIT_DISPLAY, &ps))
        {
          set_state (p, range_state (layout, ps.range_index));
          pp_put_char (f, ps.draw_caret
                            ? caret_char_for (layout, ps.range_index)
                            : '~');
        }
      else
        {
          set_state (p, COLOR_STATE_NORMAL);
          pp_put_char (f, ' ');
        }
    }
  set_state (p, COLOR_STATE_NORMAL);
  pp_put_newline (f);
}

// Orders captions left to right by caret column; at the same column, the higher range index comes
// first.
int
compare_captions (const void *a, const void *b)
{
  const caption_row_entry *x = (const caption_row_entry *) a;
  const caption_row_entry *y = (const caption_row_entry *) b;
  if (x->display_column != y->display_column)
    return x->display_column < y->display_column ? -1 : 1;
  if (x->state_index != y->state_index)
    return x->state_index > y->state_index ? -1 : 1;
  return 0;
}

// Collects captions whose range caret is on ROW and right of the scroll offset. A caption yielding
// no text is skipped. Text marked owned must be freed by the caller. The result is null when there
// is nothing to print.
vec<caption_row_entry> *
gather_captions (const caret_layout *layout, int row)
{
  vec<caption_row_entry> *entries = nullptr;
  unsigned count = vec_safe_length (layout->ranges);
  for (unsigned i = 0; i < count; i++)
    {
      const caret_range &r = (*layout->ranges)[i];
      if (!r.caption || r.caret.line != row
          || r.caret.display_column <= layout->offset)
        continue;
      bool owned = false;
      char *text = r.caption->text_for_range (r.original_index, &owned);
      if (!text)
        continue;
      int width = text_display_width (text, strlen (text),
                                      layout->policy.width);
      vec_safe_push (entries,
                     caption_row_entry { (int) i, r.caret.display_column, text,
                                         owned, width, 0, true });
    }
  return entries;
}

/* Captions that would touch the one to their right move down a line;
   returns the number of label lines.  */
int
assign_label_lines (vec<caption_row_entry> *entries)
{
  int label_line = 1;
  int next_column = INT_MAX;
  for (unsigned i = entries->length (); i-- > 0;)
    {
      caption_row_entry &e = (*entries)[i];
      if ((int64_t) e.display_column + e.width >= next_column)
        {
          label_line++;
          if (e.display_column == next_column)
            e.has_vertical_bar = false;
        }
      e.label_line = label_line;
      next_column = e.display_column;
    }
  return label_line;
}

// Because lines never decrease leftwards, once an entry belongs to an earlier label line, every
// entry to its right does too, so the row ends there. Entries for this line print their text;
// entries on later lines print a '|' at their caret column. In path reports the caption text is
// left uncoloured while bars take state 0. An entry left of the current column is a broken rule.
void
print_label_line (const excerpt_printer &p, vec<caption_row_entry> *entries,
                  int label_line)
{
  const caret_layout *layout = p.layout;
  text_formatter *f = formatter_of (p);
  annotation_margin (layout, ' ');
  pp_put_char (f, ' ');
  int column = layout->offset + 1;
  for (const caption_row_entry &e : *entries)
    {
      if (label_line > e.label_line)
        break;
      if (label_line == e.label_line)
        {
          if (e.display_column < column)
            consistency_failure (2077, "print_any_labels");
          put_repeated (f, ' ', e.display_column - column);
          if (!layout->path_p)
            set_state (p, e.state_index);
          put_text (f, e.text);
          set_state (p, COLOR_STATE_NORMAL);
          column = e.display_column + e.width;
        }
      else if (e.has_vertical_bar)
        {
          if (e.display_column < column)
            consistency_failure (2089, "print_any_labels");
          put_repeated (f, ' ', e.display_column - column);
          set_state (p, range_state (layout, e.state_index));
          pp_put_char (f, '|');
          set_state (p, COLOR_STATE_NORMAL);
          column = e.display_column + 1;
        }
    }
  set_state (p, COLOR_STATE_NORMAL);
  pp_put_newline (f);
}

// Row 0 holds only the bars that drop from the carets. Rows 1 up to the highest label line hold
// the captions. Owned texts are freed once every row has been printed.
void
print_any_labels (const excerpt_printer &p, int row)
{
  vec<caption_row_entry> *entries = gather_captions (p.layout, row);
  if (!entries)
    return;
  entries->stable_sort (compare_captions);
  int last_line = assign_label_lines (entries);
  for (int label_line = 0; label_line <= last_line; label_line++)
    print_label_line (p, entries, label_line);
  for (const caption_row_entry &e : *entries)
    if (e.owned)
      free (e.text);
  vec_free (entries);
}

// An insertion has an empty byte range, such as {7,6}.
bool
insertion_p (const fixit_correction &c)
{
  return c.bytes.start == c.bytes.finish + 1;
}

// NEXT is one past the last replaced byte, so the replaced bytes run from START to NEXT - 1. An
// insertion affects no columns and prints its text from D onwards. A replacement affects D through
// the last replaced byte's column, and prints to whichever ends later, that column or the new
// text. For example, replacing display columns 5..7 with "x" gives affected 5..7 and printed 5..7.
fixit_correction
correction_for_hint (const caret_layout *layout, const edit_hint *hint)
{
  const display_width_policy &policy = layout->policy.width;
  resolved_position start = location_to_position (hint->start);
  resolved_position next = location_to_position (hint->next);
  resolved_position last = next;
  last.column--;
  fixit_correction c;
  c.bytes = make_column_range (start.column, next.column - 1);
  int d = position_display_column (layout->cache, start, policy);
  c.width = text_display_width (hint->text, hint->length, policy);
  if (insertion_p (c))
    {
      c.affected = make_column_range (d, d - 1);
      c.printed = make_column_range (d, d + c.width - 1);
    }
  else
    {
      int finish = position_display_column (layout->cache, last, policy);
      c.affected = make_column_range (d, finish);
      int printed_finish = d + c.width - 1;
      c.printed
        = make_column_range (d, finish > printed_finish ? finish
                                                        : printed_finish);
    }
  c.text = strndup_or_exit (hint->text, hint->length);
  c.byte_length = (int) hint->length;
  return c;
}

/* Folds NEXT into PREVIOUS when their printed texts would touch, taking in
   the source bytes between them; true when it did.  */
bool
absorb_correction (const caret_layout *layout, fixit_correction &previous,
                   const fixit_correction &next, const char *line,
                   int length)
{
  // Hints are sorted by start, so NEXT can never begin before PREVIOUS; the reverse is a broken
  // rule. Corrections whose printed columns do not overlap stay separate.
  if (next.bytes.start < previous.bytes.start)
    consistency_failure (2504, "add_hint");
  if (next.printed.start < previous.printed.start)
    consistency_failure (2506, "add_hint");
  if (next.printed.start > previous.printed.finish)
    return false;
  column_range between
    = { previous.bytes.finish + 1, next.bytes.start - 1 };
  // The gap between the corrections must be a valid, possibly empty range lying inside the line.
  if (!column_range_valid_p (between) || length <= between.finish)
    return false;

  // The joined text is the previous text, then the gap's source bytes (columns are 1-based, hence
  // the -1), then the next text. For example, "ab" replacing bytes 3..4 and "c" inserted at 6 join
  // as "ab", byte 5 of the line, then "c". The printed finish grows by the change in width.
  int gap = between.finish - between.start + 1;
  int joined = previous.byte_length + gap + next.byte_length;
  char *text = (char *) malloc_or_exit ((size_t) joined + 1);
  memcpy (text, previous.text, previous.byte_length);
  memcpy (text + previous.byte_length, line + between.start - 1, gap);
  memcpy (text + previous.byte_length + gap, next.text, next.byte_length);
  text[joined] = '\0';
  free (previous.text);
  previous.text = text;
  previous.byte_length = joined;
  previous.bytes.finish = next.bytes.finish;
  previous.affected.finish = next.affected.finish;
  int old_width = previous.width;
  previous.width = text_display_width (text, joined, layout->policy.width);
  previous.printed.finish += previous.width - old_width;
  return true;
}

// Collects the non-leading hints on ROW in sorted order, merging each one into the previous
// correction when their printed columns overlap; a merged copy's text is freed at once. The result
// is null when none apply.
vec<fixit_correction> *
gather_corrections (const caret_layout *layout, int row, const char *line,
                    int length)
{
  vec<fixit_correction> *corrections = nullptr;
  for (unsigned i = 0; i < vec_safe_length (layout->hints); i++)
    {
      const edit_hint *hint = (*layout->hints)[i];
      if (edit_hint_ends_line (hint)
          || !edit_hint_on_line (hint, layout->set, layout->primary.file, row))
        continue;
      fixit_correction c = correction_for_hint (layout, hint);
      if (corrections
          && absorb_correction (layout, corrections->last (), c, line, length))
        free (c.text);
      else
        vec_safe_push (corrections, c);
    }
  return corrections;
}

/* Moves to COLUMN on the fix-it line, starting a new one when the line has
   already gone past it.  */
void
move_to_column (const excerpt_printer &p, int *column, int target)
{
  const caret_layout *layout = p.layout;
  text_formatter *f = formatter_of (p);
  // COLUMN is the last display column already written, and the annotation margin stands for column
  // OFFSET. This keeps fix-it text aligned under the source line, whose margin ends with " | ".
  if (*column > target)
    {
      set_state (p, COLOR_STATE_NORMAL);
      pp_put_newline (f);
      annotation_margin (layout, ' ');
      *column = layout->offset;
    }
  while (*column < target)
    {
      pp_put_char (f, ' ');
      (*column)++;
    }
}

// Tests whether some single-line range on ROW spans exactly COLS in display columns.
bool
range_covers_exactly_p (const caret_layout *layout, int row, column_range cols)
{
  for (const caret_range &r : *layout->ranges)
    if (r.start.line == row && r.finish.line == row
        && r.start.display_column == cols.start
        && r.finish.display_column == cols.finish)
      return true;
  return false;
}

// An insertion writes its text at its printed start. A replacement or deletion first draws dashes
// over the affected columns, unless it is a non-empty replacement of exactly an underlined range.
// New text then starts at the affected start. When dashes were drawn, the column has already
// passed that start, so the text goes on a fresh fix-it line: for example, "---" under columns
// 5..7 with the new text below it at column 5.
void
print_correction (const excerpt_printer &p, int row,
                  const fixit_correction &c, int *column)
{
  text_formatter *f = formatter_of (p);
  if (insertion_p (c))
    {
      move_to_column (p, column, c.printed.start);
      set_state (p, COLOR_STATE_INSERT);
      put_text (f, c.text, c.byte_length);
      set_state (p, COLOR_STATE_NORMAL);
      *column += c.width;
      return;
    }
  /* A replacement of exactly the underlined range needs no dashes: the
     underline already shows what goes.  */
  if (c.byte_length == 0
      || !range_covers_exactly_p (p.layout, row, c.affected))
    {
      move_to_column (p, column, c.affected.start);
      set_state (p, COLOR_STATE_DELETE);
      while (*column <= c.affected.finish)
        {
          pp_put_char (f, '-');
          (*column)++;
        }
    }
  if (c.byte_length > 0)
    {
      move_to_column (p, column, c.affected.start);
      set_state (p, COLOR_STATE_INSERT);
      put_text (f, c.text, c.byte_length);
      *column += c.width;
    }
}

// Prints the non-leading fix-its for ROW on one line below the annotations, or on more lines when
// move_to_column has to wrap. The final newline is written only if something went past the margin.
// Each correction's text is then freed.
void
print_trailing_fixits (const excerpt_printer &p, int row, const char *line,
                       int length)
{
  vec<fixit_correction> *corrections
    = gather_corrections (p.layout, row, line, length);
  if (!corrections)
    return;
  annotation_margin (p.layout, ' ');
  int column = p.layout->offset;
  for (const fixit_correction &c : *corrections)
    print_correction (p, row, c, &column);
  if (column > p.layout->offset)
    {
      set_state (p, COLOR_STATE_NORMAL);
      pp_put_newline (formatter_of (p));
    }
  for (const fixit_correction &c : *corrections)
    free (c.text);
  vec_free (corrections);
}

// The order for each row is: inserted lines, the source line, the underline and caret line,
// caption rows, then fix-it lines. The source line's non-blank bounds limit the underline drawn
// for ranges that span several lines.
void
print_line (const excerpt_printer &p, int row, const char *line, int length)
{
  print_leading_fixits (p, row);
  printed_column_span bounds = print_source_line (p, row, line, length);
  if (should_print_annotation_line_p (p.layout, row))
    print_annotation_line (p, row, bounds);
  if (p.layout->options.show_labels)
    print_any_labels (p, row);
  print_trailing_fixits (p, row, line, length);
}

// With line numbers, a dotted row separates spans. Otherwise the span_start hook, if set, is
// called for every span after the first, and for the first span only when the primary line lies
// beyond it. Rows the cache cannot supply are skipped.
void
print_span (const excerpt_printer &p, unsigned index)
{
  const caret_layout *layout = p.layout;
  const line_span &span = (*layout->spans)[index];
  if (layout->options.show_line_numbers)
    {
      if (index > 0)
        print_gap_in_line_numbering (layout);
    }
  else if ((index > 0 || layout->primary.line > (int64_t) span.last)
           && p.state->span_start)
    p.state->span_start (p.state, get_expanded_location (p, span));

  for (int64_t row = span.first; row <= (int64_t) span.last; row++)
    {
      source_text text
        = source_cache_line_text (layout->cache, layout->primary.file, row);
      if (!text.text)
        continue;
      /* Later reads of the cache move its buffers.  */
      char *line = (char *) memdup_padded_or_exit (text.text, text.length,
                                                   text.length + 1);
      print_line (p, (int) row, line, (int) text.length);
      free (line);
    }
}

} // namespace

void
print_source_excerpt (diagnostics_state *state, ranged_location *location,
                      int kind, text_formatter *formatter)
{
  // Nothing is printed when caret display is off or the primary is a reserved location. It is also
  // skipped when the primary matches the last excerpt's location and there is only a single
  // uncaptioned range and no hints.
  if (!state->caret.show_caret)
    return;
  location_id primary = ranged_location_loc_at (location, 0);
  if (primary < RESERVED_LOCATION_COUNT)
    return;
  if (primary == state->last_caret_location && location->hint_count == 0
      && location->range_count == 1
      && !ranged_location_span_at (location, 0)->caption)
    return;
  state->last_caret_location = primary;

  /* Wrapping at the message length would break source and annotation
     lines apart; the layout scrolls long lines itself.  */
  text_formatter *f = formatter ? formatter : state->formatter;
  // The cutoff is restored after the layout has been freed, so any colour stop written at that
  // point is not wrapped either.
  int saved_cutoff = f->line_cutoff;
  pp_set_line_cutoff (f, 0);

  caret_layout layout;
  // The raw FORMATTER is passed on; caret_layout_init applies the same fallback to the state's
  // formatter.
  caret_layout_init (&layout, state, location, kind, formatter);
  excerpt_printer p
    = { &layout, state, ranged_location_resolved (location, 0) };
  for (unsigned i = 0; i < layout.spans->length (); i++)
    print_span (p, i);
  caret_layout_fini (&layout);

  pp_set_line_cutoff (f, saved_cutoff);
}
