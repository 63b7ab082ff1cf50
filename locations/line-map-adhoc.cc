/* Expansion maps and ad-hoc locations: the two kinds of location number that
   do not name a column of file text directly.  Expansion maps are numbered
   downward from the top of the space; ad-hoc entries live above it.  */
#include "locations/line-map.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstring>

/* Expansion maps.

   A map's locations begin with a header and come in one of three
   layouts.  While the map is open (being filled) they are plain pairs, two
   per token in token order, as the expander writes them.  Closing cuts
   them after the last token that has any (a map is opened with room for
   the most tokens its expansion could give, and the expander records
   fewer) and packs them, as pairs again or as runs, whichever is smaller.
   In a run each token after the first has the definition location of the
   token before it and the spelling location one above that token's
   (counting on from 0 after the highest number), so a run is kept as its
   first token's index and locations.  An argument's tokens come
   out of the expansion of that argument with consecutive locations of
   their own, so a long argument copied into the map becomes one run where
   it was as many pairs as tokens; tokens of the definition itself stay a
   run each.

   A small map gains too little from runs to pay for finding them: its
   pairs are written straight to the store and only cut when it is closed.
   A larger one is filled on the stage and packed into the store.  */

enum : uint32_t
{
  LOCATIONS_OPEN = 1u << 31,
  LOCATIONS_RUNS = 1u << 30,
  LOCATIONS_STAGED = 1u << 29,
  LOCATIONS_RUN_COUNT = LOCATIONS_STAGED - 1,
  SMALL_MAP_TOKENS = 32
};

struct expansion_locations
{
  /* LOCATIONS_OPEN (with LOCATIONS_STAGED for a map filled on the stage),
     LOCATIONS_RUNS with the run count, or 0 for packed pairs.  */
  uint32_t layout;
  /* The tokens from this one on have no locations (both 0).  */
  uint32_t recorded;
};

struct location_run
{
  uint32_t first;
  location_id spelling;
  location_id definition;
};

/* The pairs or runs after the header.  */
template <typename item, typename header>
static item *
locations_body (header *locations)
{
  return reinterpret_cast<item *> (locations + 1);
}

/* Whether the token whose pair is at NEXT continues the run of the token
   whose pair is at PREVIOUS.  */
static bool
run_continues (const location_id *previous, const location_id *next)
{
  return next[0] == previous[0] + 1 && next[1] == previous[1];
}

static location_id
run_spelling (const location_run &run, uint32_t token)
{
  return run.spelling + (token - run.first);
}

/* The packed store.  */

enum
{
  PAIR_CHUNK_BYTES = 64 * 1024
};

/* A new chunk of at least BYTES usable bytes, linked before the others.  */
static unsigned char *
new_pair_chunk (line_map_set *set, size_t bytes)
{
  size_t header = sizeof (unsigned char *);
  unsigned char *chunk
      = static_cast<unsigned char *> (set->reallocator (nullptr, header + bytes));
  memcpy (chunk, &set->pair_store.chunks, header);
  set->pair_store.chunks = chunk;
  return chunk + header;
}

/* Room for BYTES of locations that live as long as the set.  A request
   larger than a quarter chunk gets a chunk of its own, so the current
   chunk's room is not thrown away.  */
static void *
store_pairs (line_map_set *set, size_t bytes)
{
  bytes = (bytes + 7) & ~static_cast<size_t> (7);
  if (bytes > PAIR_CHUNK_BYTES / 4)
    return new_pair_chunk (set, bytes);
  if (set->pair_store.room < bytes || !set->pair_store.cursor)
    {
      set->pair_store.cursor = new_pair_chunk (set, PAIR_CHUNK_BYTES);
      set->pair_store.room = PAIR_CHUNK_BYTES;
    }
  void *result = set->pair_store.cursor;
  set->pair_store.cursor += bytes;
  set->pair_store.room -= bytes;
  return result;
}

/* The stage of open maps.  */

enum
{
  STAGE_CHUNK_BYTES = 64 * 1024
};

struct expansion_stage_chunk
{
  expansion_stage_chunk *previous;
  size_t size;
};

static unsigned char *
stage_chunk_bytes (expansion_stage_chunk *chunk)
{
  return reinterpret_cast<unsigned char *> (chunk + 1);
}

/* Makes a chunk of at least BYTES the top of the stage; the spare one
   when it is large enough, so that nesting that goes back and forth over
   a chunk's end does not allocate each time.  */
static void
push_stage_chunk (line_map_set *set, size_t bytes)
{
  auto &stage = set->pair_stage;
  expansion_stage_chunk *chunk = stage.spare;
  if (chunk && chunk->size >= bytes)
    stage.spare = nullptr;
  else
    {
      size_t size = bytes > STAGE_CHUNK_BYTES ? bytes : STAGE_CHUNK_BYTES;
      chunk = static_cast<expansion_stage_chunk *> (
          set->reallocator (nullptr, sizeof (expansion_stage_chunk) + size));
      chunk->size = size;
    }
  chunk->previous = stage.chunks;
  stage.chunks = chunk;
  stage.cursor = stage_chunk_bytes (chunk);
  stage.room = chunk->size;
}

static void
pop_stage_chunk (line_map_set *set)
{
  auto &stage = set->pair_stage;
  expansion_stage_chunk *chunk = stage.chunks;
  stage.chunks = chunk->previous;
  if (stage.spare && stage.spare->size >= chunk->size)
    free (chunk);
  else
    {
      free (stage.spare);
      stage.spare = chunk;
    }
}

/* Open pairs for COUNT tokens, all 0, on top of the stage.  */
static expansion_locations *
stage_locations (line_map_set *set, uint32_t count)
{
  auto &stage = set->pair_stage;
  size_t bytes = sizeof (expansion_locations)
                 + 2 * static_cast<size_t> (count) * sizeof (location_id);
  if (stage.room < bytes)
    push_stage_chunk (set, bytes);
  expansion_locations *locations
      = reinterpret_cast<expansion_locations *> (stage.cursor);
  stage.cursor += bytes;
  stage.room -= bytes;
  if (stage.count == stage.allocated)
    {
      stage.allocated = stage.allocated ? 2 * stage.allocated : 16;
      stage.open = static_cast<expansion_stage_entry *> (set->reallocator (
          stage.open, stage.allocated * sizeof (expansion_stage_entry)));
    }
  stage.open[stage.count++] = { locations, stage.chunks, false };
  locations->layout = LOCATIONS_OPEN | LOCATIONS_STAGED;
  locations->recorded = count;
  memset (locations_body<location_id> (locations), 0,
          bytes - sizeof *locations);
  return locations;
}

/* Marks the staged LOCATIONS closed and pops every closed map from the
   top of the stage.  */
static void
unstage_locations (line_map_set *set, const expansion_locations *locations)
{
  auto &stage = set->pair_stage;
  for (uint32_t i = stage.count; i-- > 0;)
    if (stage.open[i].locations == locations)
      {
        stage.open[i].closed = true;
        break;
      }
  while (stage.count && stage.open[stage.count - 1].closed)
    {
      const expansion_stage_entry &top = stage.open[--stage.count];
      while (stage.chunks != top.chunk)
        pop_stage_chunk (set);
      stage.cursor = reinterpret_cast<unsigned char *> (top.locations);
      stage.room = static_cast<size_t> (
          stage_chunk_bytes (top.chunk) + top.chunk->size - stage.cursor);
    }
}

void
line_map_set_release_expansion_stage (line_map_set *set)
{
  auto &stage = set->pair_stage;
  while (stage.chunks)
    pop_stage_chunk (set);
  free (stage.spare);
  free (stage.open);
}

/* Packing.  */

/* The runs of the first COUNT of PAIRS, written to OUT unless it is null;
   returns how many there are.  */
static uint32_t
find_runs (const location_id *pairs, uint32_t count, location_run *out)
{
  if (count == 0)
    return 0;
  if (!out)
    {
      uint32_t runs = 1;
      for (uint32_t t = 1; t < count; t++)
        runs += !run_continues (pairs + 2 * (t - 1), pairs + 2 * t);
      return runs;
    }
  location_run *run = out;
  *run = { 0, pairs[0], pairs[1] };
  for (uint32_t t = 1; t < count; t++)
    if (!run_continues (pairs + 2 * (t - 1), pairs + 2 * t))
      *++run = { t, pairs[2 * t], pairs[2 * t + 1] };
  return static_cast<uint32_t> (run - out + 1);
}

/* The number of PAIRS of COUNT tokens up to the last token that has
   locations.  */
static uint32_t
recorded_tokens (const location_id *pairs, uint32_t count)
{
  while (count && !pairs[2 * count - 2] && !pairs[2 * count - 1])
    count--;
  return count;
}

/* The locations of the open map STAGED, packed into the store.  */
static expansion_locations *
pack_locations (line_map_set *set, const expansion_locations *staged)
{
  const location_id *pairs = locations_body<const location_id> (staged);
  uint32_t recorded = recorded_tokens (pairs, staged->recorded);
  uint32_t runs = find_runs (pairs, recorded, nullptr);
  size_t run_bytes = runs * sizeof (location_run);
  size_t pair_bytes = 2 * static_cast<size_t> (recorded) * sizeof (location_id);
  bool as_runs = run_bytes < pair_bytes;
  expansion_locations *packed = static_cast<expansion_locations *> (
      store_pairs (set, sizeof (expansion_locations)
                            + (as_runs ? run_bytes : pair_bytes)));
  packed->recorded = recorded;
  if (as_runs)
    {
      packed->layout = LOCATIONS_RUNS | runs;
      find_runs (pairs, recorded, locations_body<location_run> (packed));
    }
  else
    {
      packed->layout = 0;
      memcpy (locations_body<location_id> (packed), pairs, pair_bytes);
    }
  return packed;
}

/* Open pairs for COUNT tokens, all 0, in the store.  */
static expansion_locations *
store_open_locations (line_map_set *set, uint32_t count)
{
  size_t bytes = 2 * static_cast<size_t> (count) * sizeof (location_id);
  expansion_locations *locations = static_cast<expansion_locations *> (
      store_pairs (set, sizeof (expansion_locations) + bytes));
  locations->layout = LOCATIONS_OPEN;
  locations->recorded = count;
  memset (locations_body<location_id> (locations), 0, bytes);
  return locations;
}

/* Closes the small map LOCATIONS, written straight to the store: its
   pairs stay where they are, and the room after the last token that has
   any goes back to the store when nothing was taken from it since.  */
static void
cut_stored_locations (line_map_set *set, expansion_locations *locations)
{
  location_id *pairs = locations_body<location_id> (locations);
  uint32_t recorded = recorded_tokens (pairs, locations->recorded);
  unsigned char *end = reinterpret_cast<unsigned char *> (
      pairs + 2 * static_cast<size_t> (locations->recorded));
  if (end == set->pair_store.cursor)
    {
      unsigned char *cut
          = reinterpret_cast<unsigned char *> (pairs + 2 * recorded);
      set->pair_store.room += static_cast<size_t> (end - cut);
      set->pair_store.cursor = cut;
    }
  locations->layout = 0;
  locations->recorded = recorded;
}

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
  map->locations = token_count > SMALL_MAP_TOKENS
                       ? stage_locations (set, token_count)
                       : store_open_locations (set, token_count);
  map->expansion_point = expansion_point;
  map->outermost_point = outermost;
  set->expansion.cache = set->expansion.used - 1;
  return map;
}

location_id
expansion_map_record_token (const expansion_map *map, uint32_t token_index,
                            location_id spelling, location_id definition)
{
  expansion_locations *locations = map->locations;
  if (token_index >= map->token_count
      || !(locations->layout & LOCATIONS_OPEN))
    report_internal_assertion_failure ("libvesk/line-map", __LINE__,
                                       "expansion_map_record_token");
  location_id *pairs = locations_body<location_id> (locations);
  pairs[2 * token_index] = spelling;
  pairs[2 * token_index + 1] = definition;
  return map->start_location + token_index;
}

void
line_map_set_close_expansion (line_map_set *set, const expansion_map *map)
{
  if (!map || !(map->locations->layout & LOCATIONS_OPEN))
    return;
  if (!(map->locations->layout & LOCATIONS_STAGED))
    {
      cut_stored_locations (set, map->locations);
      return;
    }
  /* The map belongs to the set, which may change it.  */
  expansion_map *own = &set->expansion.maps[map - set->expansion.maps];
  expansion_locations *staged = own->locations;
  own->locations = pack_locations (set, staged);
  unstage_locations (set, staged);
}

expansion_token_pair
expansion_map_token_pair (const expansion_map *map, uint32_t token_index)
{
  const expansion_locations *locations = map->locations;
  if (token_index >= locations->recorded)
    return { 0, 0 };
  if (!(locations->layout & LOCATIONS_RUNS))
    {
      const location_id *pair
          = locations_body<const location_id> (locations) + 2 * token_index;
      return { pair[0], pair[1] };
    }
  /* The last run that starts at or before the token.  */
  const location_run *runs = locations_body<const location_run> (locations);
  uint32_t lo = 0, hi = locations->layout & LOCATIONS_RUN_COUNT;
  while (hi - lo > 1)
    {
      uint32_t mid = lo + (hi - lo) / 2;
      if (runs[mid].first <= token_index)
        lo = mid;
      else
        hi = mid;
    }
  return { run_spelling (runs[lo], token_index), runs[lo].definition };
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
      /* The map wanted is usually a few below the cache (an enclosing
         expansion opened not long before), so gallop down from it before
         bisecting; the bounds found are the ones a plain bisection of
         0 to cache - 1 would narrow to.  */
      lo = 0, hi = cache - 1;
      uint32_t probe = hi, step = 1;
      for (;;)
        {
          if (location < maps[probe].start_location)
            {
              lo = probe + 1;
              break;
            }
          hi = probe;
          if (probe < step)
            break;
          probe -= step;
          step *= 2;
        }
      if (lo > hi)
        lo = hi;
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
  return expansion_map_token_pair (map, location - map->start_location)
      .spelling;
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
