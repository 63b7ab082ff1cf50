/* Location numbers and the line-map set that hands them out: ordinary maps
   over file text, expansion maps over macro expansions, ad-hoc entries for
   locations that carry a range or client data, and the lookups that turn a
   number back into a file, a line and a column.  */
#ifndef TAV_LOCATIONS_LINE_MAP_H
#define TAV_LOCATIONS_LINE_MAP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "utility/obstack.h"
#include "utility/sanitized-build.h"

typedef uint32_t location_id;

/* Bounds that divide the 32-bit location space.  */
enum : location_id
{
  UNKNOWN_LOCATION = 0,
  BUILTIN_LOCATION = 1,
  RESERVED_LOCATION_COUNT = 2,
  /* A quarter of the location space below the point where ranges are
     dropped: lines started from a location below this are laid out by
     the column rules below alone for a long while yet, which is what a
     client that passes lines by those rules checks for.  */
  LINE_MAP_PLAIN_LAYOUT_LIMIT = 0x40000000,
  LINE_MAP_PACKED_RANGE_LIMIT = 0x50000000,
  LINE_MAP_MAX_LOCATION_WITH_COLS = 0x60000000,
  LINE_MAP_ORDINARY_LIMIT = 0x70000000,
  MAX_LOCATION_T = 0x7fffffff,
  ADHOC_LOCATION_BIT = 0x80000000
};

/* The layout of a line's columns.  A line is laid out for the column its
   start is hinted at: with the fewest column bits, from the narrowest up,
   that have room for it, or with no columns at all past the limit.  A
   column located past the room starts its line again, with a hint some
   columns above it so that the next few columns fit.  */
enum : uint32_t
{
  LINE_MAP_NARROWEST_COLUMN_BITS = 7,
  /* A layout of this many column bits or more is narrowed at the next
     line started with a hint of no more than LINE_MAP_SHORT_LINE_HINT;
     a narrower one only once its short lines have left enough room
     unused.  */
  LINE_MAP_WIDE_COLUMN_BITS = 10,
  LINE_MAP_SHORT_LINE_HINT = 80,
  LINE_MAP_COLUMN_LIMIT = 4096,
  LINE_MAP_RESTART_SLACK = 50
};

enum line_map_reason : uint8_t
{
  LC_ENTER = 0,
  LC_LEAVE = 1,
  LC_RENAME = 2,
  LC_RENAME_VERBATIM = 3,
  LC_ENTER_MACRO = 4,
  LC_MODULE = 5
};

/* How far `linemap_resolve_location` follows a location out of expansion
   maps.  */
enum location_resolution_mode
{
  RESOLVE_EXPANSION_POINT = 0,
  RESOLVE_SPELLING_LOCATION = 1,
  RESOLVE_DEFINITION_LOCATION = 2
};

/* What every map begins with, so that lookups can hand back either kind.  */
struct line_map
{
  location_id start_location;
};

struct file_line_map : line_map
{
  uint8_t reason;
  uint8_t system_level;
  uint8_t column_and_range_bits;
  uint8_t range_bits;
  const char *file_name;
  uint32_t first_line;
  location_id included_from;
};

/* The macro's identifier node belongs to the preprocessor; all this library
   reads of it is its spelling, the node's first field.  */
struct ident_node;

/* Where each token of an expansion map was spelled and where it stands in
   the macro's definition: this header, then a body laid out as
   line-map-expansion.cc describes.  It is here so that recording a token,
   which the expander does for every token it hands out, can be inlined
   into its callers.  */
struct expansion_locations
{
  /* While the map is open, EXPANSION_LOCATIONS_OPEN plus the number of
     tokens recorded, so that recording the next token tests both with
     one compare (the number stays far below the layout bits); otherwise
     the packed layout.  */
  uint32_t layout;
  /* The tokens from this one on have no locations (both 0).  In an open
     map it is one past the last token recorded so far: the pairs beyond
     it are not written until a token is, so a map opened for the most
     tokens its expansion could give costs only the pairs it gets.  */
  uint32_t recorded;
};

/* The tokens of an open map whose two locations are the same, counted
   as they are recorded, which tells closing the size of the layout that
   keeps one location for them.  It lies in the word before the open
   map's header, whose body stays the plain pairs that every other
   layout's readers expect after a header.  */
inline uint32_t &
open_map_shared_count (expansion_locations *locations)
{
  return reinterpret_cast<uint32_t *> (locations)[-1];
}

enum : uint32_t
{
  EXPANSION_LOCATIONS_OPEN = 1u << 31
};

struct expansion_map : line_map
{
  uint32_t token_count;
  const ident_node *macro;
  expansion_locations *locations;
  location_id expansion_point;
  /* The expansion point followed out of every enclosing expansion, as
     resolution to the expansion point gives it; kept so that resolving a
     token of a deeply nested expansion does not walk every enclosing map.
     It fills what was padding, so the record keeps its size.  */
  location_id outermost_point;
};

struct location_extent
{
  location_id start;
  location_id finish;
};

struct combined_location_entry
{
  location_id caret;
  location_id start;
  location_id finish;
  void *data;
  uint32_t discriminator;
};

struct adhoc_location_index;

/* An expansion map still being filled: where its pairs are staged, in
   which chunk, and whether it was closed while a later map was open.  */
struct expansion_stage_chunk;
struct expansion_stage_entry
{
  expansion_locations *locations;
  expansion_stage_chunk *chunk;
  bool closed;
};

struct line_map_set
{
  struct
  {
    file_line_map *maps;
    uint32_t allocated;
    uint32_t used;
    uint32_t cache;
  } ordinary;
  struct
  {
    expansion_map *maps;
    uint32_t allocated;
    uint32_t used;
    uint32_t cache;
  } expansion;
  uint32_t depth;
  bool trace_includes;
  bool seen_line_directive;
  location_id highest_location;
  location_id highest_line;
  uint32_t max_column_hint;
  /* The lines finished since the last map's layout was chosen that needed
     fewer column bits than it gives: the widest column among them, and
     the locations they left unused, counted in lines of the layout they
     need.  `line_map_set_start_line` narrows the layout once that count
     is large enough.  */
  uint32_t narrow_run_column;
  uint32_t narrow_run_waste;
  void *(*reallocator) (void *block, size_t size);
  /* Gives back what the reallocator made (`free` unless the owner installs
     another with it).  A block may come back with parts still marked as
     kept memory (see the memory map in utility/utility.h): a releaser
     that unmaps clears them first, as `big_block_put` does.  */
  void (*releaser) (void *block);
  size_t (*round_alloc_size) (size_t size);
  adhoc_location_index *adhoc_index;
  struct
  {
    uint32_t count;
    uint32_t allocated;
    combined_location_entry *entries;
  } adhoc;
  /* The expansion maps' locations are carved from an object stack instead
     of one allocation each: a map lives as long as the set, and one block
     per map cost an allocator header and a call for every expansion.  */
  obstack pair_store;
  /* The pairs of the maps still being filled, one after the other
     in chunks of their own.  Expansions nest, so maps are closed in the
     reverse order of their opening and the stage is a stack: the pairs of
     a closed map are packed into the store above and popped once every
     map opened after it is closed too.  */
  struct
  {
    expansion_stage_chunk *chunks;
    expansion_stage_chunk *spare;
    unsigned char *cursor;
    size_t room;
    expansion_stage_entry *open;
    uint32_t count;
    uint32_t allocated;
  } pair_stage;
  location_id builtin_location;
  uint32_t default_range_bits;
  uint32_t packed_range_count;
  uint32_t unpacked_range_count;
  /* The last ordinary map's start and range bits, which the lexer needs at
     each end of every token, kept here so that it need not reach them
     through the map array; `line_map_set_last_map_changed` keeps them in
     step with it, and a sanitized build checks that they are wherever they
     are read.  With no map the start is LINE_MAP_PACKED_RANGE_LIMIT, which
     no location that can take a packed range reaches.  */
  location_id last_map_start;
  uint32_t last_map_range_bits;
};

/* What a location expands to.  */
struct resolved_position
{
  const char *file;
  int line;
  int column;
  void *data;
  bool sysp;
};

struct line_map_statistics
{
  long num_ordinary_maps_allocated;
  long num_ordinary_maps_used;
  long ordinary_maps_allocated_size;
  long ordinary_maps_used_size;
  long num_expanded_macros;
  long num_macro_tokens;
  long num_macro_maps_used;
  long macro_maps_allocated_size;
  long macro_maps_used_size;
  long macro_maps_locations_size;
  long duplicated_macro_maps_locations_size;
  long adhoc_table_size;
  long adhoc_table_entries_used;
};

/* Counted by the macro expander; read by the line-table statistics.  */
extern long expanded_macro_count;
extern long macro_token_count;

/* Kind tests and small accessors.  */

inline bool
location_is_adhoc (location_id location)
{
  return (location & ADHOC_LOCATION_BIT) != 0;
}

inline bool
map_is_expansion_kind (const line_map *map)
{
  return map && map->start_location >= LINE_MAP_ORDINARY_LIMIT;
}

inline const file_line_map *
as_file_map (const line_map *map)
{
  return static_cast<const file_line_map *> (map);
}

inline const expansion_map *
as_expansion_map (const line_map *map)
{
  return static_cast<const expansion_map *> (map);
}

inline bool
file_map_is_main (const file_line_map *map)
{
  return map->included_from == 0;
}

/* Line of LOCATION in the ordinary map MAP.  */
inline uint32_t
file_map_line (const file_line_map *map, location_id location)
{
  return map->first_line
         + ((location - map->start_location) >> map->column_and_range_bits);
}

inline file_line_map *
last_file_map (const line_map_set *set)
{
  return set->ordinary.used ? &set->ordinary.maps[set->ordinary.used - 1]
                            : nullptr;
}

/* What the set's copy of the start of MAP, the last ordinary map or null,
   holds.  */
inline location_id
last_map_start_of (const file_line_map *map)
{
  return map ? map->start_location : LINE_MAP_PACKED_RANGE_LIMIT;
}

/* Whether the set's copies of the last ordinary map's start and range bits
   are in step with the map.  */
inline bool
last_map_copies_hold (const line_map_set *set)
{
  const file_line_map *map = last_file_map (set);
  return set->last_map_start == last_map_start_of (map)
         && set->last_map_range_bits == (map ? map->range_bits : 0u);
}

/* The lowest location that belongs to an expansion map.  */
inline location_id
lowest_expansion_location (const line_map_set *set)
{
  return set->expansion.used
             ? set->expansion.maps[set->expansion.used - 1].start_location
             : ADHOC_LOCATION_BIT;
}

/* The maps lie in two arrays that grow by reallocation, so a pointer to a
   map (from `last_file_map`, `line_map_set_add`, a lookup or a resolution)
   goes stale at the next call that may add a map of its kind:
   - ordinary maps: `line_map_set_add`, `line_map_set_new_map`,
     `line_map_set_module_location`, `line_map_set_resume_file`, and every
     call that can start a line, which adds a map when the line needs a new
     layout: `line_map_set_start_line`, `line_map_set_column_location` (a
     column past the line's layout starts the line again) and
     `line_map_set_column_location_slow`.  `line_map_set_fold_last_map`
     moves nothing but drops the last map.  For the preprocessor that is
     any call that reads a line, a token or a directive from a file.
   - expansion maps: `line_map_set_open_expansion` and
     `line_map_set_new_map`.
   Lookups, resolution, expansion of locations, ad-hoc entries and the
   recording and closing of an expansion map's tokens add no map.  */

/* Set, ordinary maps and line allocation.  */
void line_map_set_init (line_map_set *set, location_id builtin_location);
void line_map_set_free (line_map_set *set);
line_map *line_map_set_new_map (line_map_set *set, bool expansion,
                                uint32_t count);
/* To be called whenever the last ordinary map changes: added or dropped,
   or its start or its layout changed.  */
void line_map_set_last_map_changed (line_map_set *set);
/* Merges the last ordinary map into the one before it, which keeps its
   own start and takes every other field of the last; the current line and
   the highest location go back to that start.  Nothing when there are not
   two maps.  */
void line_map_set_fold_last_map (line_map_set *set);
const file_line_map *line_map_set_add (line_map_set *set,
                                       line_map_reason reason,
                                       unsigned system_level,
                                       const char *file_name, uint32_t line);
location_id line_map_set_start_line (line_map_set *set, uint32_t to_line,
                                     uint32_t max_column_hint);
location_id line_map_set_column_location_slow (line_map_set *set,
                                               uint32_t column);
/* How many lines after the current one, each located at no column past
   the layout and started with no hint, can be started at once by
   `line_map_set_start_plain_lines`: none of them would lay its map out
   again or narrow it.  Starting N of them leaves room for N fewer.  */
uint32_t line_map_set_plain_lines_room (const line_map_set *set);
/* Starts COUNT lines that `line_map_set_plain_lines_room` allows, as that
   many calls of `line_map_set_start_line` for the next line with no hint
   would, each after locating columns of its line below the layout's.  */
void line_map_set_start_plain_lines (line_map_set *set, uint32_t count);
/* Locates column LAST, below the layout's room, on the line being read and
   starts the next line with no hint, as `line_map_set_column_location` and
   `line_map_set_start_line` would, under any layout; false, with nothing
   done, where that would lay a map out again.  */
bool line_map_set_next_plain_line (line_map_set *set, uint32_t last);
location_id line_map_set_line_column_location (line_map_set *set,
                                               const file_line_map *map,
                                               uint32_t line, uint32_t column);
location_id line_map_set_module_location (line_map_set *set, location_id from,
                                          const char *name);
location_id line_map_set_resume_file (line_map_set *set, uint32_t index);
void file_line_map_set_includer (line_map_set *set, location_id location,
                                 location_id includer);
const file_line_map *file_line_map_includer (line_map_set *set,
                                             const file_line_map *map);
void line_map_set_report_unclosed_files (line_map_set *set);
bool line_map_set_has_expansion_maps (const line_map_set *set);

/* Expansion maps.  */
const expansion_map *line_map_set_open_expansion (line_map_set *set,
                                                  const ident_node *macro,
                                                  location_id expansion_point,
                                                  uint32_t token_count);
location_id expansion_map_record_token_slow (const expansion_map *map,
                                             uint32_t token_index,
                                             location_id spelling,
                                             location_id definition);
/* Records the locations of token TOKEN_INDEX of the open map MAP and
   gives its virtual location.  The expander records each map's tokens in
   order, which is all this inline part does; a token that passes over
   others or is written again, and every error, goes to the slow part.  */
inline location_id
expansion_map_record_token (const expansion_map *map, uint32_t token_index,
                            location_id spelling, location_id definition)
{
  expansion_locations *locations = map->locations;
  if (__builtin_expect (locations->layout
                                != EXPANSION_LOCATIONS_OPEN + token_index
                            || token_index >= map->token_count,
                        0))
    return expansion_map_record_token_slow (map, token_index, spelling,
                                            definition);
  location_id *pair = reinterpret_cast<location_id *> (locations + 1)
                      + 2 * static_cast<size_t> (token_index);
  open_map_shared_count (locations) += spelling == definition;
  pair[0] = spelling;
  pair[1] = definition;
  locations->layout = EXPANSION_LOCATIONS_OPEN + token_index + 1;
  locations->recorded = token_index + 1;
  return map->start_location + token_index;
}
/* Records tokens TOKEN_INDEX to TOKEN_INDEX + COUNT - 1 of MAP as COUNT
   calls of expansion_map_record_token would, the J-th with SPELLINGS[J]
   and DEFINITION, and stores the J-th virtual location at VIRTUAL[J].
   When the whole run is the next to record in order, its pairs are
   written in one pass that keeps the map's counts in registers: a
   substitution records every token of an argument this way.  */
inline void
expansion_map_record_tokens (const expansion_map *map, uint32_t token_index,
                             uint32_t count, const location_id *spellings,
                             location_id definition, location_id *virtual_)
{
  if (!count)
    return;
  expansion_locations *locations = map->locations;
  if (__builtin_expect (locations->layout
                                != EXPANSION_LOCATIONS_OPEN + token_index
                            || token_index >= map->token_count
                            || count > map->token_count - token_index,
                        0))
    {
      for (uint32_t j = 0; j < count; j++)
        virtual_[j] = expansion_map_record_token (map, token_index + j,
                                                  spellings[j], definition);
      return;
    }
  location_id *pair = reinterpret_cast<location_id *> (locations + 1)
                      + 2 * static_cast<size_t> (token_index);
  location_id start = map->start_location + token_index;
  uint32_t shared = 0;
  for (uint32_t j = 0; j < count; j++)
    {
      location_id s = spellings[j];
      shared += s == definition;
      pair[2 * j] = s;
      pair[2 * j + 1] = definition;
      virtual_[j] = start + j;
    }
  open_map_shared_count (locations) += shared;
  locations->layout = EXPANSION_LOCATIONS_OPEN + token_index + count;
  locations->recorded = token_index + count;
}
/* The same, called: the expansion of an object-like macro, which nested
   expansions recurse through, records in a loop where the inline part
   would take a larger frame.  */
location_id expansion_map_record_token_call (const expansion_map *map,
                                             uint32_t token_index,
                                             location_id spelling,
                                             location_id definition);
/* Ends the recording of MAP's tokens (MAP as the set holds it now; null
   is allowed) and packs its locations; a map left open keeps them as they
   were recorded.  */
void line_map_set_close_expansion (line_map_set *set,
                                   const expansion_map *map);
/* Frees every expansion map's locations, packed or still being filled.  */
void line_map_set_release_expansion_locations (line_map_set *set);

/* The two locations recorded for one token of an expansion map (both 0
   when none was).  */
struct expansion_token_pair
{
  location_id spelling;
  location_id definition;
};
expansion_token_pair expansion_map_token_pair (const expansion_map *map,
                                               uint32_t token_index);
const char *expansion_map_macro_name (const expansion_map *map);
bool location_is_from_expansion (const line_map_set *set,
                                 location_id location);
const expansion_map *line_map_set_find_expansion_map (line_map_set *set,
                                                      location_id location);
location_id expansion_map_token_spelling (const line_map_set *set,
                                          const expansion_map *map,
                                          location_id location);
location_id location_unwind_one_step (line_map_set *set, location_id location,
                                      const line_map **map);
location_id location_skip_reserved_expansions (line_map_set *set,
                                               location_id location,
                                               const line_map **map);

/* Ad-hoc locations and ranges.  */
location_id line_map_set_combine (line_map_set *set, location_id caret,
                                  location_extent extent, void *data,
                                  uint32_t discriminator);
location_id location_from_caret_start_finish (line_map_set *set,
                                              location_id caret,
                                              location_id start,
                                              location_id finish);
location_id adhoc_entry_caret (const line_map_set *set, location_id location);
location_extent adhoc_entry_extent (const line_map_set *set,
                                    location_id location);
void *adhoc_entry_data (const line_map_set *set, location_id location);
uint32_t adhoc_entry_discriminator (const line_map_set *set,
                                    location_id location);
uint32_t location_discriminator (const line_map_set *set,
                                 location_id location);
bool location_range_packable (line_map_set *set, location_id caret,
                              location_extent extent, void *data,
                              uint32_t discriminator);
location_extent location_extent_of (line_map_set *set, location_id location);
location_id location_caret_only (line_map_set *set, location_id location);
bool location_is_caret_only (line_map_set *set, location_id location);
void line_map_set_release_adhoc (line_map_set *set);
void line_map_set_rebuild_adhoc_index (line_map_set *set);

/* An ad-hoc location stands for its caret; anything else for itself.  */
inline location_id
location_caret_of (const line_map_set *set, location_id location)
{
  return location_is_adhoc (location) ? adhoc_entry_caret (set, location)
                                      : location;
}

/* The location of COLUMN on the line last started.  The lexer asks for
   one at each end of every token, so a column inside the line's layout
   costs an add and a compare here; only a column past it leaves the
   header.  A set with no map has a max column hint of 0.  */
inline location_id
line_map_set_column_location (line_map_set *set, uint32_t column)
{
  if (column >= set->max_column_hint)
    return line_map_set_column_location_slow (set, column);
  check_in_sanitized_build (last_map_copies_hold (set), "locations/line-map",
                            __LINE__, __func__);
  location_id r = set->highest_line + (column << set->last_map_range_bits);
  if (r >= set->highest_location)
    set->highest_location = r;
  return r;
}

/* Column bits, from LINE_MAP_NARROWEST_COLUMN_BITS up, of the narrowest
   layout that has room for COLUMN, at most LINE_MAP_COLUMN_LIMIT.  */
inline unsigned
line_map_column_bits_for (uint32_t column)
{
  unsigned bits = LINE_MAP_NARROWEST_COLUMN_BITS;
  while (column >= (static_cast<uint32_t> (1) << bits))
    bits++;
  return bits;
}

/* The column bits a line started with HINT below
   LINE_MAP_MAX_LOCATION_WITH_COLS is laid out with when its start lays
   its map out: none past LINE_MAP_COLUMN_LIMIT.  The layout's room is
   1 << that.  */
inline unsigned
line_map_layout_bits (uint32_t hint)
{
  return hint > LINE_MAP_COLUMN_LIMIT ? 0 : line_map_column_bits_for (hint);
}

/* Where locating a column at or past the room of its line's layout
   starts the line again.  */
struct line_map_restart
{
  /* The hint the line is started again with; 0 where it is not, and the
     column is dropped.  */
  uint32_t hint;
  /* The room, in columns, of the layout it is started again with: 1 for
     a layout without columns, which every later column starts again.  */
  uint32_t room;
};

/* What locating COLUMN does on a line below
   LINE_MAP_MAX_LOCATION_WITH_COLS whose room is its layout's (a max column
   hint of 1 << its column bits) and does not reach COLUMN.  Past that
   location no line has columns.  */
inline line_map_restart
line_map_column_restart (uint32_t column)
{
  if (column > LINE_MAP_COLUMN_LIMIT)
    return { 0, 0 };
  uint32_t hint = column + LINE_MAP_RESTART_SLACK;
  return { hint, static_cast<uint32_t> (1) << line_map_layout_bits (hint) };
}

/* CARET with the range up to FINISH packed into it, when CARET is a
   location of the line being read and the range fits that line map's
   range bits; else 0.  It is what `line_map_set_combine` gives for such a
   range, without a map lookup: the map is the last ordinary one, which
   lies below every expansion map, and so does a finish below the
   ordinary limit.  */
inline location_id
line_map_set_pack_plain_range (line_map_set *set, location_id caret,
                               location_id finish)
{
  check_in_sanitized_build (last_map_copies_hold (set), "locations/line-map",
                            __LINE__, __func__);
  uint32_t range_bits = set->last_map_range_bits;
  if (caret < set->last_map_start || caret < RESERVED_LOCATION_COUNT
      || caret >= LINE_MAP_PACKED_RANGE_LIMIT || finish < caret
      || finish >= LINE_MAP_ORDINARY_LIMIT)
    return 0;
  uint32_t distance = (finish - caret) >> range_bits;
  if (distance >= (static_cast<uint32_t> (1) << range_bits))
    return 0;
  set->packed_range_count++;
  return caret | distance;
}

/* Lookup, resolution, expansion and comparison.  */
const line_map *line_map_set_find (line_map_set *set, location_id location);
const file_line_map *line_map_set_find_file_map (line_map_set *set,
                                                 location_id location);
location_id linemap_resolve_location (line_map_set *set, location_id location,
                                      int mode, const line_map **map);
resolved_position linemap_expand_location (line_map_set *set,
                                           const line_map *map,
                                           location_id location);
int linemap_compare_locations (line_map_set *set, location_id pre,
                               location_id post);
const line_map *first_common_expansion_map (line_map_set *set,
                                            location_id *location0,
                                            location_id *location1);
uint8_t location_system_level (line_map_set *set, location_id location);
const char *location_file_name (line_map_set *set, location_id location);
uint32_t location_line_number (line_map_set *set, location_id location);
bool location_in_macro_body (line_map_set *set, location_id location);
location_id location_shift_columns (line_map_set *set, location_id location,
                                    int offset);
bool line_map_set_file_highest_location (const line_map_set *set,
                                         const char *file_name,
                                         location_id *location);
void line_map_set_statistics (const line_map_set *set,
                              line_map_statistics *stats);

/* Dumps for debugging.  */
extern const char *const line_map_reason_names[];
void line_map_dump_map (FILE *stream, line_map_set *set, uint32_t index,
                        bool expansion);
void line_map_dump_location (line_map_set *set, location_id location,
                             FILE *stream);
void line_map_set_dump (FILE *stream, line_map_set *set,
                        uint32_t ordinary_count, uint32_t expansion_count);
void print_line_map_statistics_of (FILE *stream, const line_map_set *set);

#endif
