/* Expansion maps: the numbers handed to the tokens of one macro expansion,
   counted downward from the top of the ordinary space, and the store of
   each token's spelling and definition locations behind them.  */
#include "locations/line-map.h"

#include "utility/alloc.h"
#include "utility/big-block.h"
#include "utility/assert-handler.h"
#include "utility/kept-memory.h"
#include "utility/obstack.h"

#include <cstdint>
#include <cstring>

/* Expansion maps.

   A map's locations begin with a header and come in one of four
   layouts.  While the map is open (being filled) they are plain pairs, two
   per token in token order, as the expander writes them, on a stage of
   their own.  Closing cuts them after the last token that has any (a map
   is opened with room for the most tokens its expansion could give, and
   the expander records fewer) and packs them into the store, as pairs
   again, as runs or with shared locations, whichever is smallest.

   In a run each token after the first has the definition location of the
   token before it and the spelling location one above that token's
   (counting on from 0 after the highest number), so a run is kept as its
   first token's index and locations.  An argument's tokens come out of the
   expansion of that argument with consecutive locations of their own, so
   a long argument copied into the map becomes one run where it was as many
   pairs as tokens.

   A token of the definition itself was spelled where it stands in the
   definition: its two locations are the same.  With shared locations such
   a token keeps one, which a bit per token tells; the bits come in words
   of GROUP_TOKENS tokens, followed by how many shared tokens come before
   each word after the first, so that finding a token's locations does not
   count through the whole map.  */

enum : uint32_t
{
  LOCATIONS_OPEN = 1u << 31,
  LOCATIONS_RUNS = 1u << 30,
  LOCATIONS_SHARED = 1u << 29,
  LOCATIONS_RUN_COUNT = LOCATIONS_SHARED - 1,
  GROUP_TOKENS = 32
};

struct expansion_locations
{
  /* LOCATIONS_OPEN, LOCATIONS_RUNS with the run count, LOCATIONS_SHARED,
     or 0 for packed pairs.  */
  uint32_t layout;
  /* The tokens from this one on have no locations (both 0).  In an open
     map it is one past the last token recorded so far: the pairs beyond
     it are not written until a token is, so a map opened for the most
     tokens its expansion could give costs only the pairs it gets.  */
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

/* The packed store: an object stack that only grows while the set lives.
   It can reach many megabytes, written once each and then rarely read,
   so its chunks are big blocks (utility/big-block.h), which cost a fault
   per page written and nothing more, rather than the set's own
   allocations.  It is set up at the first expansion, so a set that never
   sees one holds no chunk.  */

enum
{
  /* Every layout is made of 32-bit words.  */
  PAIR_ALIGNMENT = 4
};

/* Room for BYTES of locations that live as long as the set.  */
static void *
store_pairs (line_map_set *set, size_t bytes)
{
  obstack *store = &set->pair_store;
  if (!store->chunk)
    big_block_obstack_setup (store, PAIR_ALIGNMENT);
  return obstack_allocate (store, bytes);
}

/* The stage of open maps (see the memory map in utility/utility.h).  */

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
    set->releaser (chunk);
  else
    {
      set->releaser (stage.spare);
      stage.spare = chunk;
      memory_kept (stage_chunk_bytes (chunk), chunk->size);
    }
}

/* Open pairs for COUNT tokens, none recorded, on top of the stage.  */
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
  memory_reused (locations, bytes);
  stage.cursor += bytes;
  stage.room -= bytes;
  if (stage.count == stage.allocated)
    {
      stage.allocated = stage.allocated ? 2 * stage.allocated : 16;
      stage.open = static_cast<expansion_stage_entry *> (set->reallocator (
          stage.open, stage.allocated * sizeof (expansion_stage_entry)));
    }
  stage.open[stage.count++] = { locations, stage.chunks, false };
  locations->layout = LOCATIONS_OPEN;
  locations->recorded = 0;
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
      memory_kept (stage.cursor, stage.room);
    }
}

/* Packing.  */

/* What packing the first COUNT of PAIRS takes: the number of runs and
   of tokens whose two locations are the same.  */
struct pair_shape
{
  uint32_t runs;
  uint32_t shared;
};

static pair_shape
shape_of_pairs (const location_id *pairs, uint32_t count)
{
  pair_shape shape = { 0, 0 };
  for (uint32_t t = 0; t < count; t++)
    {
      const location_id *pair = pairs + 2 * t;
      shape.runs += t == 0 || !run_continues (pair - 2, pair);
      shape.shared += pair[0] == pair[1];
    }
  return shape;
}

static void
write_runs (const location_id *pairs, uint32_t count, location_run *out)
{
  location_run *run = out;
  *run = { 0, pairs[0], pairs[1] };
  for (uint32_t t = 1; t < count; t++)
    if (!run_continues (pairs + 2 * (t - 1), pairs + 2 * t))
      *++run = { t, pairs[2 * t], pairs[2 * t + 1] };
}

static uint32_t
shared_groups (uint32_t count)
{
  return (count + GROUP_TOKENS - 1) / GROUP_TOKENS;
}

/* The words of the shared layout for COUNT tokens of which SHARED have
   one location.  */
static size_t
shared_layout_words (uint32_t count, uint32_t shared)
{
  uint32_t groups = shared_groups (count);
  return 2 * static_cast<size_t> (groups) - 1
         + 2 * static_cast<size_t> (count) - shared;
}

static void
write_shared (const location_id *pairs, uint32_t count, uint32_t *out)
{
  uint32_t groups = shared_groups (count);
  uint32_t *bits = out, *before = out + groups;
  location_id *entry = out + 2 * groups - 1;
  uint32_t shared = 0;
  for (uint32_t g = 0; g < groups; g++)
    {
      if (g)
        before[g - 1] = shared;
      uint32_t word = 0;
      uint32_t end = g + 1 < groups ? (g + 1) * GROUP_TOKENS : count;
      for (uint32_t t = g * GROUP_TOKENS; t < end; t++)
        {
          const location_id *pair = pairs + 2 * t;
          *entry++ = pair[0];
          if (pair[0] == pair[1])
            {
              word |= 1u << (t % GROUP_TOKENS);
              shared++;
            }
          else
            *entry++ = pair[1];
        }
      bits[g] = word;
    }
}

static expansion_token_pair
read_shared (const expansion_locations *locations, uint32_t token)
{
  const uint32_t *words = locations_body<const uint32_t> (locations);
  uint32_t groups = shared_groups (locations->recorded);
  uint32_t g = token / GROUP_TOKENS, bit = token % GROUP_TOKENS;
  uint32_t word = words[g];
  uint32_t shared_before
      = (g ? words[groups + g - 1] : 0)
        + static_cast<uint32_t> (__builtin_popcount (word & ((1u << bit) - 1)));
  const location_id *entry
      = words + 2 * groups - 1 + (2 * static_cast<size_t> (token)
                                  - shared_before);
  if (word & (1u << bit))
    return { entry[0], entry[0] };
  return { entry[0], entry[1] };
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

/* The locations of the open map STAGED, packed into the store in the
   smallest layout.  */
static expansion_locations *
pack_locations (line_map_set *set, const expansion_locations *staged)
{
  const location_id *pairs = locations_body<const location_id> (staged);
  uint32_t recorded = recorded_tokens (pairs, staged->recorded);
  pair_shape shape = shape_of_pairs (pairs, recorded);
  size_t pair_bytes = 2 * static_cast<size_t> (recorded) * sizeof (location_id);
  size_t run_bytes = shape.runs <= LOCATIONS_RUN_COUNT
                         ? shape.runs * sizeof (location_run)
                         : SIZE_MAX;
  size_t shared_bytes = recorded ? shared_layout_words (recorded, shape.shared)
                                       * sizeof (uint32_t)
                                 : SIZE_MAX;
  uint32_t layout = 0;
  size_t bytes = pair_bytes;
  if (run_bytes < bytes)
    layout = LOCATIONS_RUNS | shape.runs, bytes = run_bytes;
  if (shared_bytes < bytes)
    layout = LOCATIONS_SHARED, bytes = shared_bytes;
  expansion_locations *packed = static_cast<expansion_locations *> (
      store_pairs (set, sizeof (expansion_locations) + bytes));
  packed->layout = layout;
  packed->recorded = recorded;
  if (layout & LOCATIONS_RUNS)
    write_runs (pairs, recorded, locations_body<location_run> (packed));
  else if (layout & LOCATIONS_SHARED)
    write_shared (pairs, recorded, locations_body<uint32_t> (packed));
  else
    memcpy (locations_body<location_id> (packed), pairs, pair_bytes);
  return packed;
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
  map->locations = stage_locations (set, token_count);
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
  if (token_index > locations->recorded)
    {
      /* The tokens passed over keep no locations.  */
      memset (pairs + 2 * static_cast<size_t> (locations->recorded), 0,
              2 * static_cast<size_t> (token_index - locations->recorded)
                  * sizeof (location_id));
    }
  if (token_index >= locations->recorded)
    locations->recorded = token_index + 1;
  pairs[2 * token_index] = spelling;
  pairs[2 * token_index + 1] = definition;
  return map->start_location + token_index;
}

void
line_map_set_close_expansion (line_map_set *set, const expansion_map *map)
{
  if (!map || !(map->locations->layout & LOCATIONS_OPEN))
    return;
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
  if (locations->layout & LOCATIONS_SHARED)
    return read_shared (locations, token_index);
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

void
line_map_set_release_expansion_locations (line_map_set *set)
{
  if (set->pair_store.chunk)
    obstack_release_to (&set->pair_store, nullptr);
  auto &stage = set->pair_stage;
  while (stage.chunks)
    pop_stage_chunk (set);
  set->releaser (stage.spare);
  set->releaser (stage.open);
}
