/* Ad-hoc locations: one number standing for a caret with a range, a client
   pointer and a discriminator, kept in a table above the top of the space,
   and the packed ranges that spare most ranged locations an entry.  */
#include "locations/line-map.h"

#include "utility/alloc.h"

#include <cstring>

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

/* The index of the ad-hoc entries.  Nearly every entry is made while the
   lexer walks its input, so entries mostly come in order of increasing
   caret: those form the run, kept as spans of consecutive entry numbers
   and searched by bisection, which costs no memory a token and touches
   nothing when a caret is new.  The other entries (a caret not above the
   run's last, or one from an expansion) go to a hash index: open
   addressing with linear probing over (entry number + 1, hash) pairs in a
   power-of-two array kept at most half full.  Neighbouring tokens' entries
   differ by a few columns in caret, start and finish at once, so the
   fields are mixed rather than added.  Both hold entry numbers rather than
   addresses, so growing the entry array leaves the index untouched.

   Every hashed entry's caret is either at or below the run's last caret or
   from an expansion, so a caret of file text above the run's last is
   known to be new without a search.  A lookup asks the hash index before
   the run: an index rebuilt over entries that repeat hashes the later
   copy, which must win.  */
struct adhoc_location_index
{
  struct span
  {
    uint32_t first; // entry number
    uint32_t count;
  };
  span *spans;
  uint32_t span_count;
  uint32_t span_allocated;
  location_id run_last_caret; // valid while span_count != 0

  struct slot
  {
    uint32_t entry; // entry number + 1; 0 marks an empty slot
    uint32_t hash;
  };
  slot *slots;
  uint32_t mask;
  uint32_t used;
};

static uint32_t
adhoc_entry_hash (const combined_location_entry &entry)
{
  uint64_t h = ((static_cast<uint64_t> (entry.caret) << 32) | entry.start)
               * 0x9e3779b97f4a7c15u;
  h ^= h >> 29;
  h += ((static_cast<uint64_t> (entry.finish) << 32) | entry.discriminator)
       * 0xc2b2ae3d27d4eb4fu;
  h ^= h >> 32;
  h += static_cast<uint64_t> (reinterpret_cast<uintptr_t> (entry.data))
       * 0x165667b19e3779f9u;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  h ^= h >> 32;
  return static_cast<uint32_t> (h);
}

static bool
adhoc_entry_equal (const combined_location_entry &x,
                   const combined_location_entry &y)
{
  return x.caret == y.caret && x.start == y.start && x.finish == y.finish
         && x.data == y.data && x.discriminator == y.discriminator;
}

/* Whether an entry with this caret may join the run.  */
static bool
adhoc_run_takes (const adhoc_location_index *index, location_id caret)
{
  return caret < LINE_MAP_ORDINARY_LIMIT
         && (index->span_count == 0 || caret > index->run_last_caret);
}

static void
adhoc_run_append (adhoc_location_index *index, uint32_t entry,
                  location_id caret)
{
  adhoc_location_index::span *last
      = index->span_count ? &index->spans[index->span_count - 1] : nullptr;
  if (last && last->first + last->count == entry)
    last->count++;
  else
    {
      if (index->span_count == index->span_allocated)
        {
          index->span_allocated
              = index->span_allocated ? 2 * index->span_allocated : 16;
          index->spans = static_cast<adhoc_location_index::span *> (
              realloc_or_exit (index->spans,
                               index->span_allocated
                                   * sizeof (adhoc_location_index::span)));
        }
      index->spans[index->span_count++] = { entry, 1 };
    }
  index->run_last_caret = caret;
}

/* The entry number of the run's entry with this caret, or -1.  */
static int64_t
adhoc_run_find (const line_map_set *set, location_id caret)
{
  const adhoc_location_index *index = set->adhoc_index;
  const combined_location_entry *entries = set->adhoc.entries;
  if (index->span_count == 0 || caret > index->run_last_caret)
    return -1;
  /* The last span whose first caret is not above CARET.  */
  uint32_t lo = 0, hi = index->span_count;
  while (hi - lo > 1)
    {
      uint32_t mid = lo + (hi - lo) / 2;
      if (entries[index->spans[mid].first].caret <= caret)
        lo = mid;
      else
        hi = mid;
    }
  uint32_t first = index->spans[lo].first;
  uint32_t low = 0, high = index->spans[lo].count;
  while (low < high)
    {
      uint32_t mid = low + (high - low) / 2;
      location_id found = entries[first + mid].caret;
      if (found == caret)
        return first + mid;
      if (found < caret)
        low = mid + 1;
      else
        high = mid;
    }
  return -1;
}

static adhoc_location_index *
new_adhoc_index (uint32_t capacity)
{
  adhoc_location_index *index = static_cast<adhoc_location_index *> (
      calloc_or_exit (1, sizeof (adhoc_location_index)));
  index->slots = static_cast<adhoc_location_index::slot *> (
      calloc_or_exit (capacity, sizeof (adhoc_location_index::slot)));
  index->mask = capacity - 1;
  return index;
}

/* The hashed slot of an entry equal to KEY, or else the empty slot where
   it belongs.  */
static adhoc_location_index::slot *
adhoc_hash_probe (const line_map_set *set, const combined_location_entry &key,
                  uint32_t hash)
{
  adhoc_location_index *index = set->adhoc_index;
  for (uint32_t i = hash & index->mask;; i = (i + 1) & index->mask)
    {
      adhoc_location_index::slot *slot = &index->slots[i];
      if (slot->entry == 0
          || (slot->hash == hash
              && adhoc_entry_equal (set->adhoc.entries[slot->entry - 1], key)))
        return slot;
    }
}

/* Room for one more hashed entry at no more than half the slots.  */
static void
reserve_adhoc_slot (line_map_set *set)
{
  adhoc_location_index *index = set->adhoc_index;
  uint32_t capacity = index->mask + 1;
  if (2 * (index->used + 1) <= capacity)
    return;
  adhoc_location_index::slot *old = index->slots;
  index->slots = static_cast<adhoc_location_index::slot *> (
      calloc_or_exit (2 * static_cast<size_t> (capacity),
                      sizeof (adhoc_location_index::slot)));
  index->mask = 2 * capacity - 1;
  for (uint32_t i = 0; i < capacity; i++)
    if (old[i].entry)
      {
        uint32_t j = old[i].hash & index->mask;
        while (index->slots[j].entry)
          j = (j + 1) & index->mask;
        index->slots[j] = old[i];
      }
  free (old);
}

/* Adds entry ENTRY to the index; a hashed entry equal to it gives up its
   slot.  */
static void
adhoc_index_add (line_map_set *set, uint32_t entry)
{
  adhoc_location_index *index = set->adhoc_index;
  const combined_location_entry &key = set->adhoc.entries[entry];
  if (adhoc_run_takes (index, key.caret))
    {
      adhoc_run_append (index, entry, key.caret);
      return;
    }
  reserve_adhoc_slot (set);
  uint32_t hash = adhoc_entry_hash (key);
  adhoc_location_index::slot *slot = adhoc_hash_probe (set, key, hash);
  if (slot->entry == 0)
    index->used++;
  *slot = { entry + 1, hash };
}

/* The number of the entry equal to KEY, or -1.  */
static int64_t
adhoc_index_find (const line_map_set *set, const combined_location_entry &key)
{
  const adhoc_location_index *index = set->adhoc_index;
  if (adhoc_run_takes (index, key.caret))
    return -1;
  if (index->used != 0)
    {
      adhoc_location_index::slot *slot
          = adhoc_hash_probe (set, key, adhoc_entry_hash (key));
      if (slot->entry)
        return slot->entry - 1;
    }
  int64_t found = adhoc_run_find (set, key.caret);
  if (found >= 0 && adhoc_entry_equal (set->adhoc.entries[found], key))
    return found;
  return -1;
}

void
line_map_set_release_adhoc (line_map_set *set)
{
  if (set->adhoc_index)
    {
      free (set->adhoc_index->spans);
      free (set->adhoc_index->slots);
      free (set->adhoc_index);
    }
  set->adhoc_index = nullptr;
}

void
line_map_set_rebuild_adhoc_index (line_map_set *set)
{
  line_map_set_release_adhoc (set);
  set->adhoc_index = new_adhoc_index (128);
  /* Of equal entries, the index keeps the last: a repeat of a run entry is
     hashed, and the hash index is asked first.  */
  for (uint32_t i = 0; i < set->adhoc.count; i++)
    adhoc_index_add (set, i);
}

static void
grow_adhoc_entries (line_map_set *set)
{
  uint32_t capacity = set->adhoc.allocated ? 2 * set->adhoc.allocated : 128;
  void *(*reallocator) (void *, size_t)
      = set->reallocator ? set->reallocator : realloc_or_exit;
  set->adhoc.entries = static_cast<combined_location_entry *> (reallocator (
      set->adhoc.entries, capacity * sizeof (combined_location_entry)));
  set->adhoc.allocated = capacity;
}

location_id
line_map_set_combine (line_map_set *set, location_id caret,
                      location_extent extent, void *data,
                      uint32_t discriminator)
{
  if (!data && discriminator == 0 && extent.start == caret)
    if (location_id packed
        = line_map_set_pack_plain_range (set, caret, extent.finish))
      return packed;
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
  int64_t found = adhoc_index_find (set, key);
  if (found >= 0)
    return ADHOC_LOCATION_BIT | static_cast<location_id> (found);

  if (set->adhoc.count == set->adhoc.allocated)
    grow_adhoc_entries (set);
  uint32_t index = set->adhoc.count++;
  set->adhoc.entries[index] = key;
  adhoc_index_add (set, index);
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
