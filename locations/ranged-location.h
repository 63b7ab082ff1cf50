/* The location argument of every report: a primary location, further
   ranges to underline with optional captions, and fix-it hints.  Hints are
   accepted only while they describe a well-formed edit of single lines; one
   bad hint discards all of them.  */
#ifndef TAV_LOCATIONS_RANGED_LOCATION_H
#define TAV_LOCATIONS_RANGED_LOCATION_H

#include "locations/line-map.h"

enum span_display_kind : uint32_t
{
  SPAN_UNDERLINE_WITH_CARET = 0,
  SPAN_UNDERLINE_ONLY = 1,
  SPAN_LINES_ONLY = 2
};

/* A caption shown under a range by the caret display.  */
class span_caption
{
public:
  virtual ~span_caption () {}
  /* The text for range INDEX, or null for none; *CALLER_FREES tells whether
     the caller must free it.  */
  virtual char *text_for_range (int index, bool *caller_frees) const = 0;
};

/* One fixed text, handed out unowned.  */
class plain_span_caption : public span_caption
{
public:
  explicit plain_span_caption (const char *text) : text (text) {}
  char *text_for_range (int index, bool *caller_frees) const override;

private:
  const char *text;
};

struct location_span
{
  location_id location;
  uint32_t display_kind;
  const span_caption *caption;
};

struct edit_hint
{
  location_id start;
  /* Just after the affected text; equal to START for an insertion.  */
  location_id next;
  char *text;
  size_t length;
};

/* Event paths belong to the diagnostics; a ranged location only points at
   one.  */
class event_path;

enum
{
  RANGED_LOCATION_INLINE_SPANS = 3,
  RANGED_LOCATION_INLINE_HINTS = 2
};

struct ranged_location
{
  line_map_set *set;
  int range_count;
  location_span inline_spans[RANGED_LOCATION_INLINE_SPANS];
  int span_heap_capacity;
  location_span *span_heap;
  uint32_t column_override;
  bool have_resolved;
  bool impossible_fixit;
  bool no_automatic_application;
  bool escape_source;
  resolved_position primary_position;
  int hint_count;
  edit_hint *inline_hints[RANGED_LOCATION_INLINE_HINTS];
  int hint_heap_capacity;
  edit_hint **hint_heap;
  const event_path *path;
};

void ranged_location_init (ranged_location *rl, line_map_set *set,
                           location_id location, const span_caption *caption);
void ranged_location_release (ranged_location *rl);
void ranged_location_push_span (ranged_location *rl, location_id location,
                                uint32_t display_kind,
                                const span_caption *caption);
void ranged_location_set_span (ranged_location *rl, int index,
                               location_id location, uint32_t display_kind);
const location_span *ranged_location_span_at (const ranged_location *rl,
                                              int index);
location_id ranged_location_loc_at (const ranged_location *rl, int index);
resolved_position ranged_location_resolved (ranged_location *rl, int index);
void ranged_location_force_column (ranged_location *rl, uint32_t column);

const edit_hint *ranged_location_hint_at (const ranged_location *rl,
                                          int index);
const edit_hint *ranged_location_last_hint (const ranged_location *rl);
void ranged_location_drop_hints (ranged_location *rl);
void ranged_location_add_hint (ranged_location *rl, location_id start,
                               location_id next, const char *text);
void ranged_location_insert_before (ranged_location *rl, location_id location,
                                    const char *text);
void ranged_location_insert_before_primary (ranged_location *rl,
                                            const char *text);
void ranged_location_insert_after (ranged_location *rl, location_id location,
                                   const char *text);
void ranged_location_insert_after_primary (ranged_location *rl,
                                           const char *text);
void ranged_location_replace_text (ranged_location *rl, location_extent extent,
                                   const char *text);
void ranged_location_replace (ranged_location *rl, location_id location,
                              const char *text);
void ranged_location_replace_primary (ranged_location *rl, const char *text);
void ranged_location_remove_text (ranged_location *rl, location_extent extent);
void ranged_location_remove (ranged_location *rl, location_id location);
void ranged_location_remove_primary (ranged_location *rl);

bool edit_hint_on_line (const edit_hint *hint, line_map_set *set,
                        const char *file_name, int line);
bool edit_hint_ends_line (const edit_hint *hint);

#endif
