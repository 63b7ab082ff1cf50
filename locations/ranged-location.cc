/* Ranged locations and fix-it hints.  A report never proposes half an edit:
   the first hint that cannot be expressed as a single-line edit discards
   every hint of the report, and no later hint is taken.  */
#include "locations/ranged-location.h"

#include "locations/input.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdlib>
#include <cstring>

// Hands out the stored text and tells the caller not to free it; the range index plays no part.
char *
plain_span_caption::text_for_range (int, bool *caller_frees) const
{
  *caller_frees = false;
  return const_cast<char *> (text);
}

void
ranged_location_init (ranged_location *rl, line_map_set *set,
                      location_id location, const span_caption *caption)
{
  // Zeroing clears the counts, heap pointers, cached position, column override and the
  // refused-hints flag before span 0 is pushed.
  memset (rl, 0, sizeof *rl);
  rl->set = set;
  ranged_location_push_span (rl, location, SPAN_UNDERLINE_WITH_CARET, caption);
}

// The first RANGED_LOCATION_INLINE_HINTS hints live inline and later ones in the heap array at an
// offset; a reference is returned so adders can store into the slot.
static edit_hint *&
hint_slot (const ranged_location *rl, int index)
{
  ranged_location *r = const_cast<ranged_location *> (rl);
  if (index < RANGED_LOCATION_INLINE_HINTS)
    return r->inline_hints[index];
  return r->hint_heap[index - RANGED_LOCATION_INLINE_HINTS];
}

// Each hint owns its text and its block; the heap array itself is kept for reuse.
static void
free_hints (ranged_location *rl)
{
  for (int i = 0; i < rl->hint_count; i++)
    {
      edit_hint *hint = hint_slot (rl, i);
      free (hint->text);
      free (hint);
    }
  rl->hint_count = 0;
}

void
ranged_location_release (ranged_location *rl)
{
  free_hints (rl);
  free (rl->hint_heap);
  free (rl->span_heap);
  // Pointers and capacities are cleared so a later growth starts afresh at 16.
  rl->hint_heap = nullptr;
  rl->span_heap = nullptr;
  rl->hint_heap_capacity = 0;
  rl->span_heap_capacity = 0;
}

/* Makes room for one more element in a heap array that starts with room for
   16 and doubles.  */
template <typename element>
static void
grow_heap (element *&array, int &capacity, int heap_used)
{
  // heap_used is the index being written inside the heap, so growth happens only when it reaches
  // the capacity: 0 becomes 16, then 32, 64 and so on.
  if (heap_used < capacity)
    return;
  capacity = capacity ? 2 * capacity : 16;
  array = static_cast<element *> (
      realloc_or_exit (array, capacity * sizeof (element)));
}

static location_span &
span_slot (const ranged_location *rl, int index)
{
  ranged_location *r = const_cast<ranged_location *> (rl);
  if (index < RANGED_LOCATION_INLINE_SPANS)
    return r->inline_spans[index];
  return r->span_heap[index - RANGED_LOCATION_INLINE_SPANS];
}

void
ranged_location_push_span (ranged_location *rl, location_id location,
                           uint32_t display_kind, const span_caption *caption)
{
  // The new span takes the next index; once past the inline slots the heap must have room before
  // the slot is written.
  int index = rl->range_count;
  if (index >= RANGED_LOCATION_INLINE_SPANS)
    grow_heap (rl->span_heap, rl->span_heap_capacity,
               index - RANGED_LOCATION_INLINE_SPANS);
  rl->range_count++;
  span_slot (rl, index) = { location, display_kind, caption };
}

/* An index past the ranges is a caller's bug; it must not write or read
   beyond them.  */
#define check_span_index(index, limit, line, function)                        \
  check_internal_consistency ((index) >= 0 && (index) <= (limit),             \
                              "libvesk/line-map", line, function)

void
ranged_location_set_span (ranged_location *rl, int index, location_id location,
                          uint32_t display_kind)
{
  check_span_index (index, rl->range_count, __LINE__,
                    "ranged_location_set_span");
  // An index equal to the count appends a span with no caption; any other index keeps its caption
  // and only changes location and kind.
  if (index == rl->range_count)
    {
      ranged_location_push_span (rl, location, display_kind, nullptr);
      return;
    }
  location_span &span = span_slot (rl, index);
  span.location = location;
  span.display_kind = display_kind;
  // Span 0 backs the cached primary position, so changing it forces a fresh resolve.
  if (index == 0)
    rl->have_resolved = false;
}

const location_span *
ranged_location_span_at (const ranged_location *rl, int index)
{
  // The limit is one less than the count, so only existing spans are readable.
  check_span_index (index, rl->range_count - 1, __LINE__,
                    "ranged_location_span_at");
  return &span_slot (rl, index);
}

location_id
ranged_location_loc_at (const ranged_location *rl, int index)
{
  return ranged_location_span_at (rl, index)->location;
}

resolved_position
ranged_location_resolved (ranged_location *rl, int index)
{
  // Secondary spans are resolved on each call, with no cache and no column override.
  if (index != 0)
    return position_for_aspect (rl->set, ranged_location_loc_at (rl, index),
                                LOCATION_ASPECT_CARET);
  if (!rl->have_resolved)
    {
      rl->primary_position = position_for_aspect (
          rl->set, ranged_location_loc_at (rl, 0), LOCATION_ASPECT_CARET);
      // A nonzero override replaces the resolved column, for example override 7 gives column 7
      // whatever the location says.
      if (rl->column_override)
        rl->primary_position.column = static_cast<int> (rl->column_override);
      rl->have_resolved = true;
    }
  return rl->primary_position;
}

void
ranged_location_force_column (ranged_location *rl, uint32_t column)
{
  // Zero means no override, since only a nonzero value is applied on resolve.
  rl->column_override = column;
  rl->have_resolved = false;
}

const edit_hint *
ranged_location_hint_at (const ranged_location *rl, int index)
{
  if (index < 0 || index >= rl->hint_count)
    report_internal_assertion_failure ("libvesk/line-map", __LINE__,
                                       "ranged_location_hint_at");
  return hint_slot (rl, index);
}

const edit_hint *
ranged_location_last_hint (const ranged_location *rl)
{
  return rl->hint_count ? hint_slot (rl, rl->hint_count - 1) : nullptr;
}

void
ranged_location_drop_hints (ranged_location *rl)
{
  // The flag outlives the freed hints, so every later hint is refused by the rejection check.
  rl->impossible_fixit = true;
  free_hints (rl);
}

/* True when LOCATION cannot take part in a hint; such a location drops every
   hint.  */
static bool
ranged_location_reject_location (ranged_location *rl, location_id location)
{
  if (rl->impossible_fixit)
    return true;
  // Locations above this limit carry no column, so no edit can be placed on them.
  if (location > LINE_MAP_MAX_LOCATION_WITH_COLS)
    {
      ranged_location_drop_hints (rl);
      return true;
    }
  return false;
}

/* A single-line edit: both ends on one line of one file, in order, with
   column information.  */
static bool
well_formed_edit (ranged_location *rl, location_id start, location_id next,
                  const char *text)
{
  resolved_position a
      = position_for_aspect (rl->set, start, LOCATION_ASPECT_START);
  resolved_position b
      = position_for_aspect (rl->set, next, LOCATION_ASPECT_START);
  // Both ends must be on one line with known columns and the end not before the start.
  if (a.file != b.file || a.line != b.line || b.column < a.column
      || a.column == 0 || b.column == 0)
    return false;
  const char *newline = strchr (text, '\n');
  // Text holding a newline is accepted only as an insertion at column 1 that ends with that
  // newline, such as adding a whole line "x;\n" before an existing line.
  if (newline && (start != next || a.column != 1 || newline[1] != '\0'))
    return false;
  return true;
}

void
ranged_location_add_hint (ranged_location *rl, location_id start,
                          location_id next, const char *text)
{
  if (ranged_location_reject_location (rl, start)
      || ranged_location_reject_location (rl, next))
    return;
  if (!well_formed_edit (rl, start, next, text))
    {
      ranged_location_drop_hints (rl);
      return;
    }

  edit_hint *last = const_cast<edit_hint *> (ranged_location_last_hint (rl));
  // An edit starting exactly where the last one ends is merged into it, for example a hint ending
  // at 8 with text "ab" and a new insertion at 8 of "c" become one hint "abc"; a hint ending in a
  // newline is never extended.
  if (last && !edit_hint_ends_line (last) && last->next == start)
    {
      size_t length = strlen (text);
      // The extra byte holds the terminator copied along with the new text.
      last->text = static_cast<char *> (
          realloc_or_exit (last->text, last->length + length + 1));
      memcpy (last->text + last->length, text, length + 1);
      last->length += length;
      last->next = next;
      return;
    }

  edit_hint *hint = static_cast<edit_hint *> (malloc_or_exit (sizeof *hint));
  hint->start = start;
  hint->next = next;
  // The hint keeps its own copy, so the caller's text need not outlive the call.
  hint->text = strdup_or_exit (text);
  hint->length = strlen (text);
  int index = rl->hint_count;
  if (index >= RANGED_LOCATION_INLINE_HINTS)
    grow_heap (rl->hint_heap, rl->hint_heap_capacity,
               index - RANGED_LOCATION_INLINE_HINTS);
  rl->hint_count++;
  hint_slot (rl, index) = hint;
}

void
ranged_location_insert_before (ranged_location *rl, location_id location,
                               const char *text)
{
  // An insertion is a hint whose start and end are the same location, here the extent's start.
  location_id start = location_extent_of (rl->set, location).start;
  ranged_location_add_hint (rl, start, start, text);
}

void
ranged_location_insert_before_primary (ranged_location *rl, const char *text)
{
  ranged_location_insert_before (rl, ranged_location_loc_at (rl, 0), text);
}

/* The column just after FINISH.  When none can be encoded the edit cannot
   be expressed, and every hint is dropped.  */
static bool
column_after (ranged_location *rl, location_id finish, location_id *next)
{
  *next = location_shift_columns (rl->set, finish, 1);
  // An unchanged location means no later column could be encoded, so the edit is dropped with all
  // the others.
  if (*next != finish)
    return true;
  ranged_location_drop_hints (rl);
  return false;
}

void
ranged_location_insert_after (ranged_location *rl, location_id location,
                              const char *text)
{
  location_id next;
  // The insertion point is the column just past the extent's finish.
  if (column_after (rl, location_extent_of (rl->set, location).finish, &next))
    ranged_location_add_hint (rl, next, next, text);
}

void
ranged_location_insert_after_primary (ranged_location *rl, const char *text)
{
  ranged_location_insert_after (rl, ranged_location_loc_at (rl, 0), text);
}

void
ranged_location_replace_text (ranged_location *rl, location_extent extent,
                              const char *text)
{
  // Range bits are stripped from both ends; the end becomes the column after the finish, so the
  // replaced span runs from start up to but not including next.
  location_id start = location_caret_only (rl->set, extent.start);
  location_id next;
  if (column_after (rl, location_caret_only (rl->set, extent.finish), &next))
    ranged_location_add_hint (rl, start, next, text);
}

void
ranged_location_replace (ranged_location *rl, location_id location,
                         const char *text)
{
  ranged_location_replace_text (rl, location_extent_of (rl->set, location),
                                text);
}

void
ranged_location_replace_primary (ranged_location *rl, const char *text)
{
  ranged_location_replace (rl, ranged_location_loc_at (rl, 0), text);
}

void
ranged_location_remove_text (ranged_location *rl, location_extent extent)
{
  // Removal is a replacement with empty text, so it merges and drops hints by the same rules.
  ranged_location_replace_text (rl, extent, "");
}

void
ranged_location_remove (ranged_location *rl, location_id location)
{
  ranged_location_replace (rl, location, "");
}

void
ranged_location_remove_primary (ranged_location *rl)
{
  ranged_location_replace_primary (rl, "");
}

bool
edit_hint_on_line (const edit_hint *hint, line_map_set *set,
                   const char *file_name, int line)
{
  resolved_position start
      = position_for_aspect (set, hint->start, LOCATION_ASPECT_START);
  // A hint touches the line when that line lies between the start's line and the end's line, in
  // the same file.
  if (start.file != file_name || start.line > line)
    return false;
  resolved_position next
      = position_for_aspect (set, hint->next, LOCATION_ASPECT_START);
  return next.file == file_name && next.line >= line;
}

bool
edit_hint_ends_line (const edit_hint *hint)
{
  // Empty text never ends a line, so an empty hint can still be extended by merging.
  return hint->length != 0 && hint->text[hint->length - 1] == '\n';
}
