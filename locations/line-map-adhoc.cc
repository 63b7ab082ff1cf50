/* Expansion maps and ad-hoc locations: the two kinds of location number that
   do not name a column of file text directly.  Expansion maps are numbered
   downward from the top of the space; ad-hoc entries live above it.  */
#include "locations/line-map.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/open-hash.h"

#include <cstring>

/* Expansion maps.  */

const expansion_map *
line_map_set_open_expansion (line_map_set *set, const ident_node *macro,
                             location_id expansion_point, uint32_t token_count)
{
  location_id lowest = lowest_expansion_location (set);
  /* Compared before subtracting, so that a huge count cannot wrap around
     into the ad-hoc space.  */
  if (token_count >= lowest - (LINE_MAP_ORDINARY_LIMIT - 1))
    return nullptr;
  location_id start = lowest - token_count;
  const line_map *outer = line_map_set_find (set, expansion_point);
  location_id outermost = map_is_expansion_kind (outer)
                              ? as_expansion_map (outer)->outermost_point
                              : expansion_point;
  expansion_map *map
      = static_cast<expansion_map *> (line_map_set_new_map (set, true, 1));
  map->start_location = start;
  map->token_count = token_count;
  map->macro = macro;
  size_t bytes = 2 * static_cast<size_t> (token_count) * sizeof (location_id);
  map->locations
      = static_cast<location_id *> (set->reallocator (nullptr, bytes));
  memset (map->locations, 0, bytes);
  map->expansion_point = expansion_point;
  map->outermost_point = outermost;
  set->expansion.cache = set->expansion.used - 1;
  return map;
}

location_id
expansion_map_record_token (const expansion_map *map, uint32_t token_index,
                            location_id spelling, location_id definition)
{
  if (token_index >= map->token_count)
    report_internal_assertion_failure ("libvesk/line-map", __LINE__,
                                       "expansion_map_record_token");
  map->locations[2 * token_index] = spelling;
  map->locations[2 * token_index + 1] = definition;
  return map->start_location + token_index;
}

const char *
expansion_map_macro_name (const expansion_map *map)
{
  /* Every identifier node begins with the pointer to its spelling.  */
  const char *text;
  memcpy (&text, map->macro, sizeof text);
  return text;
}

bool
location_is_from_expansion (const line_map_set *set, location_id location)
{
  location = location_caret_of (set, location);
  return set->expansion.used != 0
         && location >= lowest_expansion_location (set);
}

static bool
expansion_map_holds (const expansion_map *map, location_id location)
{
  return location >= map->start_location
         && location - map->start_location < map->token_count;
}

const expansion_map *
line_map_set_find_expansion_map (line_map_set *set, location_id location)
{
  uint32_t used = set->expansion.used;
  if (used == 0)
    return nullptr;
  uint32_t cache = set->expansion.cache < used ? set->expansion.cache : 0;
  const expansion_map *maps = set->expansion.maps;
  if (expansion_map_holds (&maps[cache], location))
    return &maps[cache];

  /* The array is sorted by decreasing start.  */
  uint32_t lo, hi;
  if (location < maps[cache].start_location)
    lo = cache, hi = used;
  else
    {
      if (cache == 0)
        return nullptr;
      lo = 0, hi = cache - 1;
    }
  while (lo < hi)
    {
      uint32_t mid = (lo + hi) / 2;
      if (location < maps[mid].start_location)
        lo = mid + 1;
      else
        hi = mid;
    }
  if (hi >= used)
    return nullptr;
  set->expansion.cache = hi;
  return &maps[hi];
}

location_id
expansion_map_token_spelling (const line_map_set *set,
                              const expansion_map *map, location_id location)
{
  location = location_caret_of (set, location);
  return map->locations[2 * (location - map->start_location)];
}

location_id
location_unwind_one_step (line_map_set *set, location_id location,
                          const line_map **map)
{
  const expansion_map *current = as_expansion_map (*map);
  location_id spelling = expansion_map_token_spelling (set, current, location);
  const line_map *spelled = line_map_set_find (set, spelling);
  if (map_is_expansion_kind (spelled))
    {
      *map = spelled;
      return spelling;
    }
  location = current->expansion_point;
  *map = line_map_set_find (set, location);
  return location;
}

location_id
location_skip_reserved_expansions (line_map_set *set, location_id location,
                                   const line_map **map_out)
{
  location = location_caret_of (set, location);
  if (!location_is_from_expansion (set, location))
    return location;
  const line_map *map = line_map_set_find (set, location);
  bool moved = false;
  while (location_is_from_expansion (set, location) && map)
    {
      const line_map *spelled_map;
      location_id spelled = linemap_resolve_location (
          set, location, RESOLVE_SPELLING_LOCATION, &spelled_map);
      bool reserved
          = location_caret_of (set, spelled) < RESERVED_LOCATION_COUNT;
      bool in_system_header = spelled_map
                              && !map_is_expansion_kind (spelled_map)
                              && as_file_map (spelled_map)->system_level != 0;
      if (!reserved && !in_system_header)
        break;
      location = location_unwind_one_step (set, location, &map);
      moved = true;
    }
  if (moved && map_out)
    *map_out = map;
  return location;
}

/* Ad-hoc entries.  */

static const combined_location_entry &
adhoc_entry (const line_map_set *set, location_id location)
{
  return set->adhoc.entries[location & ~ADHOC_LOCATION_BIT];
}

location_id
adhoc_entry_caret (const line_map_set *set, location_id location)
{
  return adhoc_entry (set, location).caret;
}

location_extent
adhoc_entry_extent (const line_map_set *set, location_id location)
{
  const combined_location_entry &entry = adhoc_entry (set, location);
  return { entry.start, entry.finish };
}

void *
adhoc_entry_data (const line_map_set *set, location_id location)
{
  return adhoc_entry (set, location).data;
}

uint32_t
adhoc_entry_discriminator (const line_map_set *set, location_id location)
{
  return adhoc_entry (set, location).discriminator;
}

uint32_t
location_discriminator (const line_map_set *set, location_id location)
{
  return location_is_adhoc (location)
             ? adhoc_entry_discriminator (set, location)
             : 0;
}

static hashval_t
adhoc_entry_hash (const void *element)
{
  const combined_location_entry *entry
      = static_cast<const combined_location_entry *> (element);
  return entry->caret + entry->start + entry->finish
         + static_cast<uint32_t> (reinterpret_cast<uintptr_t> (entry->data))
         + entry->discriminator;
}

static int
adhoc_entry_equal (const void *a, const void *b)
{
  const combined_location_entry *x
      = static_cast<const combined_location_entry *> (a);
  const combined_location_entry *y
      = static_cast<const combined_location_entry *> (b);
  return x->caret == y->caret && x->start == y->start && x->finish == y->finish
         && x->data == y->data && x->discriminator == y->discriminator;
}

void
line_map_set_release_adhoc (line_map_set *set)
{
  if (set->adhoc_index)
    open_hash_destroy (set->adhoc_index);
  set->adhoc_index = nullptr;
}

void
line_map_set_rebuild_adhoc_index (line_map_set *set)
{
  line_map_set_release_adhoc (set);
  set->adhoc_index
      = open_hash_create (100, adhoc_entry_hash, adhoc_entry_equal, nullptr);
  for (uint32_t i = 0; i < set->adhoc.count; i++)
    {
      void **slot
          = open_hash_slot (set->adhoc_index, &set->adhoc.entries[i], INSERT);
      *slot = &set->adhoc.entries[i];
    }
}

/* While the entry array moves, the index holds each entry's offset (biased
   past the empty and deleted markers) instead of its address, so that the
   new addresses are computed from offsets taken before the move and never
   from the address of the freed block.  */
static int
adhoc_slot_to_offset (void **slot, void *base)
{
  const combined_location_entry *entry
      = static_cast<const combined_location_entry *> (*slot);
  uintptr_t offset
      = entry - static_cast<const combined_location_entry *> (base);
  *slot = reinterpret_cast<void *> (offset + 2);
  return 1;
}

static int
adhoc_offset_to_slot (void **slot, void *base)
{
  uintptr_t offset = reinterpret_cast<uintptr_t> (*slot) - 2;
  *slot = static_cast<combined_location_entry *> (base) + offset;
  return 1;
}

static void
grow_adhoc_entries (line_map_set *set)
{
  uint32_t capacity = set->adhoc.allocated ? 2 * set->adhoc.allocated : 128;
  void *(*reallocator) (void *, size_t)
      = set->reallocator ? set->reallocator : realloc_or_exit;
  bool rebase = set->adhoc.count != 0;
  if (rebase)
    open_hash_walk (set->adhoc_index, adhoc_slot_to_offset,
                    set->adhoc.entries);
  set->adhoc.entries = static_cast<combined_location_entry *> (reallocator (
      set->adhoc.entries, capacity * sizeof (combined_location_entry)));
  set->adhoc.allocated = capacity;
  if (rebase)
    open_hash_walk (set->adhoc_index, adhoc_offset_to_slot,
                    set->adhoc.entries);
}

location_id
line_map_set_combine (line_map_set *set, location_id caret,
                      location_extent extent, void *data,
                      uint32_t discriminator)
{
  caret = location_caret_of (set, caret);
  if (caret == 0 && !data)
    return 0;

  if (location_range_packable (set, caret, extent, data, discriminator))
    {
      const file_line_map *map = line_map_set_find_file_map (set, caret);
      if (map)
        {
          unsigned bits = map->range_bits;
          uint32_t distance = (extent.finish - extent.start) >> bits;
          if (distance < (static_cast<uint32_t> (1) << bits))
            {
              set->packed_range_count++;
              return caret | distance;
            }
        }
    }

  if (caret == extent.start && caret == extent.finish && !data
      && discriminator == 0)
    return caret;
  if (!data && discriminator == 0)
    set->unpacked_range_count++;

  if (!set->adhoc_index)
    line_map_set_rebuild_adhoc_index (set);
  combined_location_entry key
      = { caret, extent.start, extent.finish, data, discriminator };
  void **slot = open_hash_slot (set->adhoc_index, &key, INSERT);
  if (*slot)
    {
      const combined_location_entry *found
          = static_cast<const combined_location_entry *> (*slot);
      return ADHOC_LOCATION_BIT
             | static_cast<location_id> (found - set->adhoc.entries);
    }

  if (set->adhoc.count == set->adhoc.allocated)
    {
      /* The slot is an address inside the index, which the move leaves in
         place; only the entries it points to are rebased.  */
      grow_adhoc_entries (set);
    }
  uint32_t index = set->adhoc.count++;
  set->adhoc.entries[index] = key;
  *slot = &set->adhoc.entries[index];
  return ADHOC_LOCATION_BIT | index;
}

location_id
location_from_caret_start_finish (line_map_set *set, location_id caret,
                                  location_id start, location_id finish)
{
  location_extent extent = { location_extent_of (set, start).start,
                             location_extent_of (set, finish).finish };
  return line_map_set_combine (set, location_caret_only (set, caret), extent,
                               nullptr, 0);
}

bool
location_range_packable (line_map_set *set, location_id caret,
                         location_extent extent, void *data,
                         uint32_t discriminator)
{
  if (data || discriminator != 0 || extent.start != caret
      || extent.finish < extent.start || extent.start < RESERVED_LOCATION_COUNT
      || caret >= LINE_MAP_PACKED_RANGE_LIMIT)
    return false;
  if (set->expansion.used != 0)
    {
      location_id lowest = lowest_expansion_location (set);
      return caret < lowest && extent.start < lowest && extent.finish < lowest;
    }
  return extent.finish < ADHOC_LOCATION_BIT;
}

static location_id
range_mask_of (line_map_set *set, location_id location)
{
  const file_line_map *map = line_map_set_find_file_map (set, location);
  if (!map)
    return 0;
  return (static_cast<location_id> (1) << map->range_bits) - 1;
}

location_extent
location_extent_of (line_map_set *set, location_id location)
{
  if (location_is_adhoc (location))
    return adhoc_entry_extent (set, location);
  if (location >= RESERVED_LOCATION_COUNT
      && location <= LINE_MAP_PACKED_RANGE_LIMIT
      && !location_is_from_expansion (set, location))
    {
      const file_line_map *map = line_map_set_find_file_map (set, location);
      if (map)
        {
          location_id offset
              = location
                & ((static_cast<location_id> (1) << map->range_bits) - 1);
          location_id start = location - offset;
          return { start, start + (offset << map->range_bits) };
        }
    }
  return { location, location };
}

location_id
location_caret_only (line_map_set *set, location_id location)
{
  location = location_caret_of (set, location);
  if (location < RESERVED_LOCATION_COUNT
      || location_is_from_expansion (set, location))
    return location;
  return location & ~range_mask_of (set, location);
}

bool
location_is_caret_only (line_map_set *set, location_id location)
{
  if (location_is_adhoc (location))
    return false;
  if (location_is_from_expansion (set, location))
    return true;
  return (location & range_mask_of (set, location)) == 0;
}
