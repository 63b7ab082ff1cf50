/* Reading location numbers back: which map holds a number, where a token of
   an expansion came from, what file, line and column an ordinary number
   stands for, and how two numbers are ordered.  */
#include "locations/line-map.h"

#include "utility/assert-handler.h"
#include "utility/paths.h"

#include <cstring>

// Finds the ordinary map holding LOCATION, which is the last map whose start is at or below it, as
// the maps are kept in order of increasing start. Reserved locations, a null set and an empty set
// give null.
const file_line_map *
line_map_set_find_file_map (line_map_set *set, location_id location)
{
  if (!set || location < RESERVED_LOCATION_COUNT || set->ordinary.used == 0)
    return nullptr;
  const file_line_map *maps = set->ordinary.maps;
  uint32_t used = set->ordinary.used;
  uint32_t cache = set->ordinary.cache < used ? set->ordinary.cache : 0;
  // The cached map holds LOCATION when it starts at or below it and the next map, if there is one,
  // starts above it.
  if (location >= maps[cache].start_location
      && (cache + 1 == used || location < maps[cache + 1].start_location))
    return &maps[cache];

  uint32_t lo, hi;
  // Bisection keeps maps[lo].start <= location < maps[hi].start. For example, with maps starting
  // at 100, 200 and 300, a cache of 0 and location 250: lo = 0 and hi = 3; mid 1 starts at 200, so
  // lo = 1; mid 2 starts above 250, so hi = 2; map 1 is returned.
  if (location >= maps[cache].start_location)
    lo = cache, hi = used;
  else
    lo = 0, hi = cache;
  while (hi - lo > 1)
    {
      uint32_t mid = (lo + hi) / 2;
      if (maps[mid].start_location <= location)
        lo = mid;
      else
        hi = mid;
    }
  // This is remembered so that the next lookup of a location in the same map skips the search.
  set->ordinary.cache = lo;
  return &maps[lo];
}

const line_map *
line_map_set_find (line_map_set *set, location_id location)
{
  if (!set)
    return nullptr;
  // An ad-hoc location is looked up by its caret. Numbers at or above the lowest expansion
  // location belong to expansion maps, and all others belong to ordinary maps.
  location = location_caret_of (set, location);
  if (location_is_from_expansion (set, location))
    return line_map_set_find_expansion_map (set, location);
  return line_map_set_find_file_map (set, location);
}

/* The definition location of the token LOCATION of the expansion MAP.  */
static location_id
token_definition (const expansion_map *map, location_id location)
{
  return expansion_map_token_pair (map, location - map->start_location)
      .definition;
}

// Follows LOCATION out of macro expansions in one of three ways: to the outermost expansion point,
// down spelling locations, or down definition locations. It stores the map of the result in
// MAP_OUT. Reserved locations and a null set come back as given, with no map.
location_id
linemap_resolve_location (line_map_set *set, location_id location, int mode,
                          const line_map **map_out)
{
  const line_map *map = nullptr;
  location_id caret
      = set ? location_caret_of (set, location)
            : (location_is_adhoc (location) ? UNKNOWN_LOCATION : location);
  if (caret < RESERVED_LOCATION_COUNT || !set)
    {
      if (map_out)
        *map_out = nullptr;
      return location;
    }

  switch (mode)
    {
    case RESOLVE_EXPANSION_POINT:
      // Each expansion map keeps the outermost point of its expansion, so one step leaves any
      // depth of nesting. Unlike the other modes, this one returns the caret, dropping any ad-hoc
      // data.
      location = caret;
      map = line_map_set_find (set, location);
      if (map_is_expansion_kind (map))
        {
          location = as_expansion_map (map)->outermost_point;
          map = line_map_set_find (set, location);
        }
      break;
    case RESOLVE_SPELLING_LOCATION:
      // A spelling can itself lie in another expansion, so the loop goes on until the map found is
      // not an expansion map.
      map = line_map_set_find (set, location);
      while (map_is_expansion_kind (map))
        {
          location = expansion_map_token_spelling (set, as_expansion_map (map),
                                                   location);
          map = line_map_set_find (set, location);
        }
      break;
    case RESOLVE_DEFINITION_LOCATION:
      // The caret is taken again on each step because a stored location may be ad-hoc, while the
      // location that is returned keeps its ad-hoc form.
      for (;;)
        {
          caret = location_caret_of (set, location);
          map = line_map_set_find (set, caret);
          if (!map_is_expansion_kind (map))
            break;
          location = token_definition (as_expansion_map (map), caret);
        }
      break;
    default:
      report_internal_assertion_failure ("libvesk/line-map", 1767,
                                         "linemap_resolve_location");
    }
  if (map_out)
    *map_out = map;
  return location;
}

// Turns LOCATION into file, line and column, with the ad-hoc data if there is any; a reserved
// location gives an empty position. MAP must be the ordinary map holding the caret, and an
// expansion map or expansion location is reported as an internal failure.
resolved_position
linemap_expand_location (line_map_set *set, const line_map *map,
                         location_id location)
{
  resolved_position position = {};
  if (location_is_adhoc (location))
    {
      position.data = adhoc_entry_data (set, location);
      location = adhoc_entry_caret (set, location);
    }
  if (location < RESERVED_LOCATION_COUNT)
    return position;
  if (!map)
    report_internal_assertion_failure ("libvesk/line-map", 1922,
                                       "linemap_expand_location");
  if (map_is_expansion_kind (map)
      || location_is_from_expansion (set, location))
    report_internal_assertion_failure ("libvesk/line-map", 1930,
                                       "linemap_expand_location");
  const file_line_map *file_map = as_file_map (map);
  // The low column_and_range_bits of the offset hold the column above range_bits of range. With 12
  // and 5 bits, an offset of 4515 keeps 419 under the mask, and 419 >> 5 is column 13.
  location_id offset = location - file_map->start_location;
  location_id mask
      = (static_cast<location_id> (1) << file_map->column_and_range_bits) - 1;
  position.file = file_map->file_name;
  position.line = static_cast<int> (file_map_line (file_map, location));
  position.column = static_cast<int> ((offset & mask) >> file_map->range_bits);
  position.sysp = file_map->system_level != 0;
  return position;
}

// Walks two locations out of nested expansions until both lie in the same map. Each step replaces
// the location whose map starts lower with that map's expansion point, because numbers are handed
// out downward and the lower map was opened later. On success it writes back both carets reached.
const line_map *
first_common_expansion_map (line_map_set *set, location_id *location0,
                            location_id *location1)
{
  location_id l0 = location_caret_of (set, *location0);
  location_id l1 = location_caret_of (set, *location1);
  const line_map *m0 = line_map_set_find (set, l0);
  const line_map *m1 = line_map_set_find (set, l1);
  while (map_is_expansion_kind (m0) && map_is_expansion_kind (m1) && m0 != m1)
    {
      if (m0->start_location < m1->start_location)
        {
          l0 = location_caret_of (set, as_expansion_map (m0)->expansion_point);
          m0 = line_map_set_find (set, l0);
        }
      else
        {
          l1 = location_caret_of (set, as_expansion_map (m1)->expansion_point);
          m1 = line_map_set_find (set, l1);
        }
    }
  // The result is null when the walks end in different maps; two locations already in the same
  // ordinary map give that map.
  if (!m0 || m0 != m1)
    return nullptr;
  *location0 = l0;
  *location1 = l1;
  return m0;
}

// Gives a positive result when PRE comes first, a negative one when POST does, and 0 when the
// carets are equal. Locations from expansions are compared by their outermost expansion points,
// and two at the same point by their tokens in the first expansion map they share.
int
linemap_compare_locations (line_map_set *set, location_id pre,
                           location_id post)
{
  location_id l0 = location_caret_of (set, pre);
  location_id l1 = location_caret_of (set, post);
  if (l0 == l1)
    return 0;
  bool from0 = location_is_from_expansion (set, l0);
  bool from1 = location_is_from_expansion (set, l1);
  location_id r0 = l0, r1 = l1;
  if (from0)
    r0 = location_caret_of (
        set,
        linemap_resolve_location (set, l0, RESOLVE_EXPANSION_POINT, nullptr));
  if (from1)
    r1 = location_caret_of (
        set,
        linemap_resolve_location (set, l1, RESOLVE_EXPANSION_POINT, nullptr));
  if (from0 && from1 && r0 == r1)
    {
      if (first_common_expansion_map (set, &l0, &l1))
        return static_cast<int> (l1 - l0);
      if (l0 <= LINE_MAP_MAX_LOCATION_WITH_COLS
          || l1 <= LINE_MAP_MAX_LOCATION_WITH_COLS)
        report_internal_assertion_failure ("libvesk/line-map", 1550,
                                           "linemap_compare_locations");
    }
  return static_cast<int> (r1 - r0);
}

// Follows spellings out of expansions to the ordinary map a token was spelled in and returns that
// map's system level. A token whose spelling is reserved is judged by its map's expansion point
// instead. The result is 0 for reserved locations or when no map is found.
uint8_t
location_system_level (line_map_set *set, location_id location)
{
  location = location_caret_of (set, location);
  if (location < RESERVED_LOCATION_COUNT)
    return 0;
  for (;;)
    {
      const line_map *map = line_map_set_find (set, location);
      if (!map)
        return 0;
      if (!map_is_expansion_kind (map))
        return as_file_map (map)->system_level;
      const expansion_map *expansion = as_expansion_map (map);
      location_id spelling = location_caret_of (
          set, expansion_map_token_spelling (set, expansion, location));
      location = spelling >= RESERVED_LOCATION_COUNT
                     ? spelling
                     : location_caret_of (set, expansion->expansion_point);
    }
}

/* The ordinary map reached by following expansion points, with the location
   there.  */
static const file_line_map *
expansion_point_map (line_map_set *set, location_id *location)
{
  *location = location_caret_of (set, *location);
  if (*location < RESERVED_LOCATION_COUNT)
    return nullptr;
  const line_map *map;
  *location = location_caret_of (
      set, linemap_resolve_location (set, *location, RESOLVE_EXPANSION_POINT,
                                     &map));
  return map ? as_file_map (map) : nullptr;
}

const char *
location_file_name (line_map_set *set, location_id location)
{
  // For a location in an expansion, the file and line are those of the outermost expansion point,
  // not of the spelling.
  const file_line_map *map = expansion_point_map (set, &location);
  return map ? map->file_name : nullptr;
}

uint32_t
location_line_number (line_map_set *set, location_id location)
{
  const file_line_map *map = expansion_point_map (set, &location);
  return map ? file_map_line (map, location) : 0;
}

// Follows spellings down to the first one outside expansions and is true when that spelling equals
// the token's definition location in the map reached. That equality marks a token of the
// definition itself.
bool
location_in_macro_body (line_map_set *set, location_id location)
{
  if (!location_is_from_expansion (set, location))
    return false;
  location = location_caret_of (set, location);
  for (;;)
    {
      const expansion_map *map
          = line_map_set_find_expansion_map (set, location);
      if (!map)
        return false;
      location_id spelling = expansion_map_token_spelling (set, map, location);
      if (!location_is_from_expansion (set, spelling))
        return spelling == token_definition (map, location);
      location = location_caret_of (set, spelling);
    }
}

static bool
same_file_name (const char *a, const char *b)
{
  if (!a || !b)
    return a == b;
  return strcmp (a, b) == 0;
}

// Moves an ordinary location OFFSET columns along its line. It returns LOCATION unchanged when the
// result would fall before the map's start, past the columns the map's bits allow, or in a later
// map that is not a rename of the same file beginning at or before the line.
location_id
location_shift_columns (line_map_set *set, location_id location, int offset)
{
  location = location_caret_of (set, location);
  if (location_is_from_expansion (set, location) || offset == 0
      || location < RESERVED_LOCATION_COUNT)
    return location;
  const line_map *found;
  linemap_resolve_location (set, location, RESOLVE_SPELLING_LOCATION, &found);
  if (!found)
    return location;
  const file_line_map *map = as_file_map (found);
  auto shifted = [&] (const file_line_map *m) {
    // One column is 1 << range_bits numbers, and 64-bit arithmetic keeps a negative offset from
    // wrapping; with 5 range bits, an OFFSET of -2 subtracts 64.
    return static_cast<int64_t> (location)
           + static_cast<int64_t> (offset) * (int64_t (1) << m->range_bits);
  };
  if (map->start_location >= shifted (map))
    return location;

  uint32_t line = file_map_line (map, location);
  location_id mask
      = (static_cast<location_id> (1) << map->column_and_range_bits) - 1;
  int64_t column
      = ((location - map->start_location) & mask) >> map->range_bits;
  const file_line_map *last = last_file_map (set);
  // When the shifted number reaches the next map's start, the line must carry on in that map, so
  // the column is then checked against the last map reached.
  while (map != last && shifted (map) >= map[1].start_location)
    {
      const file_line_map *next = map + 1;
      if (next->reason != LC_RENAME || next->first_line > line
          || !same_file_name (next->file_name, map->file_name))
        return location;
      map = next;
    }
  column += offset;
  if (column < 0
      || column >= (int64_t (1)
                    << (map->column_and_range_bits - map->range_bits)))
    return location;
  location_id result = line_map_set_line_column_location (
      set, map, line, static_cast<uint32_t> (column));
  // The rebuilt location must fall in the map it was built for; otherwise the original is kept.
  return line_map_set_find_file_map (set, result) == map ? result : location;
}

bool
line_map_set_file_highest_location (const line_map_set *set,
                                    const char *file_name,
                                    location_id *location)
{
  if (!set || set->ordinary.used == 0)
    return false;
  // Maps are searched from the last one, so the latest map of FILE_NAME decides. Its highest
  // number is just below the next map's start, or is the set's highest location when it is the
  // last map. Maps without a name are skipped.
  for (uint32_t i = set->ordinary.used; i-- > 0;)
    {
      const char *name = set->ordinary.maps[i].file_name;
      if (!name || path_compare (name, file_name) != 0)
        continue;
      *location = i + 1 == set->ordinary.used
                      ? set->highest_location
                      : set->ordinary.maps[i + 1].start_location - 1;
      return true;
    }
  return false;
}

void
line_map_set_statistics (const line_map_set *set, line_map_statistics *stats)
{
  memset (stats, 0, sizeof *stats);
  stats->num_ordinary_maps_allocated = set->ordinary.allocated;
  stats->num_ordinary_maps_used = set->ordinary.used;
  stats->ordinary_maps_allocated_size
      = set->ordinary.allocated * sizeof (file_line_map);
  stats->ordinary_maps_used_size = set->ordinary.used * sizeof (file_line_map);
  stats->num_expanded_macros = expanded_macro_count;
  stats->num_macro_tokens = macro_token_count;
  stats->num_macro_maps_used = set->expansion.used;
  stats->macro_maps_allocated_size
      = set->expansion.allocated * sizeof (expansion_map);
  stats->macro_maps_used_size = set->expansion.used * sizeof (expansion_map);
  for (uint32_t i = 0; i < set->expansion.used; i++)
    {
      const expansion_map *map = &set->expansion.maps[i];
      // The sizes are counted as if unpacked, at two numbers per token of every map. A token past
      // those recorded reads as two zero locations, so it counts as duplicated.
      stats->macro_maps_locations_size
          += 2 * map->token_count * sizeof (location_id);
      for (uint32_t t = 0; t < map->token_count; t++)
        {
          expansion_token_pair pair = expansion_map_token_pair (map, t);
          if (pair.spelling == pair.definition)
            stats->duplicated_macro_maps_locations_size
                += sizeof (location_id);
        }
    }
  stats->adhoc_table_size
      = set->adhoc.allocated * sizeof (combined_location_entry);
  stats->adhoc_table_entries_used = set->adhoc.count;
}
