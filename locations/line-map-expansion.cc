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
   again, as runs or with shared locations, whichever is smallest.  A map
   of at most one token, as most object-like macros give, would be packed
   as its one pair: it is opened in the store as such and never staged.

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

/* A header's layout: LOCATIONS_OPEN plus the tokens recorded, or with
   LOCATIONS_UNSTAGED for a map of at most one token opened in the store
   (which the inline part of the recording leaves to the slow one, as it
   keeps no count of shared tokens); LOCATIONS_RUNS with the run count,
   LOCATIONS_SHARED, or 0 for packed pairs.  */
enum : uint32_t
{
  LOCATIONS_OPEN = EXPANSION_LOCATIONS_OPEN,
  LOCATIONS_UNSTAGED = 1u << 28,
  LOCATIONS_RUNS = 1u << 30,
  LOCATIONS_SHARED = 1u << 29,
  LOCATIONS_RUN_COUNT = LOCATIONS_SHARED - 1,
  GROUP_TOKENS = 32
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

/* Whether a token spelled at SPELLING with DEFINITION continues the run
   of the token before it, spelled at PREVIOUS with PREVIOUS_DEFINITION.  */
static bool
run_continues (location_id previous, location_id previous_definition,
               location_id spelling, location_id definition)
{
  return (spelling == previous + 1) & (definition == previous_definition);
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

/* Where the staged LOCATIONS begin, with the count before them.  */
static unsigned char *
staged_start (expansion_locations *locations)
{
  uint32_t *count = &open_map_shared_count (locations);
  return reinterpret_cast<unsigned char *> (count);
}

/* Open pairs for COUNT tokens, none recorded, on top of the stage after
   their count.  */
static expansion_locations *
stage_locations (line_map_set *set, uint32_t count)
{
  auto &stage = set->pair_stage;
  size_t bytes = sizeof (uint32_t) + sizeof (expansion_locations)
                 + 2 * static_cast<size_t> (count) * sizeof (location_id);
  if (stage.room < bytes)
    push_stage_chunk (set, bytes);
  memory_reused (stage.cursor, bytes);
  expansion_locations *locations = reinterpret_cast<expansion_locations *> (
      stage.cursor + sizeof (uint32_t));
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
  open_map_shared_count (locations) = 0;
  return locations;
}

/* Open pairs for COUNT tokens, at most one, in the store.  */
static expansion_locations *
unstaged_locations (line_map_set *set, uint32_t count)
{
  expansion_locations *locations = static_cast<expansion_locations *> (
      store_pairs (set, sizeof (expansion_locations)
                            + 2 * count * sizeof (location_id)));
  locations->layout = LOCATIONS_OPEN | LOCATIONS_UNSTAGED;
  locations->recorded = 0;
  return locations;
}

/* Marks the staged LOCATIONS closed and pops every closed map from the
   top of the stage.  */
static void
unstage_locations (line_map_set *set, const expansion_locations *locations)
{
  auto &stage = set->pair_stage;
  /* The top is never closed, as closed maps are popped from the top as
     soon as they reach it; a map closed below it waits to be popped.  */
  uint32_t i = stage.count - 1;
  if (stage.open[i].locations != locations)
    {
      while (i-- > 0)
        if (stage.open[i].locations == locations)
          {
            stage.open[i].closed = true;
            break;
          }
      return;
    }
  while (i && stage.open[i - 1].closed)
    i--;
  stage.count = i;
  const expansion_stage_entry &top = stage.open[i];
  while (stage.chunks != top.chunk)
    pop_stage_chunk (set);
  stage.cursor = staged_start (top.locations);
  stage.room = static_cast<size_t> (stage_chunk_bytes (top.chunk)
                                    + top.chunk->size - stage.cursor);
  memory_kept (stage.cursor, stage.room);
}

/* Packing.  */

/* The number of runs the first COUNT of PAIRS make.  */
static uint32_t
count_runs (const location_id *__restrict pairs, uint32_t count)
{
  if (count == 0)
    return 0;
  uint32_t continuing = 0;
  location_id spelling = pairs[0], definition = pairs[1];
  for (uint32_t t = 1; t < count; t++)
    {
      location_id next = pairs[2 * t], next_definition = pairs[2 * t + 1];
      continuing
          += run_continues (spelling, definition, next, next_definition);
      spelling = next, definition = next_definition;
    }
  return count - continuing;
}

static void
write_runs (const location_id *__restrict pairs, uint32_t count,
            location_run *__restrict out)
{
  location_run *run = out;
  location_id spelling = pairs[0], definition = pairs[1];
  *run = { 0, spelling, definition };
  for (uint32_t t = 1; t < count; t++)
    {
      location_id next = pairs[2 * t], next_definition = pairs[2 * t + 1];
      if (!run_continues (spelling, definition, next, next_definition))
        *++run = { t, next, next_definition };
      spelling = next, definition = next_definition;
    }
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

/* Writes the tokens from PAIR up to END, at most GROUP_TOKENS, at *ENTRY
   and moves it past them; gives their bits, the first token's lowest.  */
static inline uint32_t
write_shared_tokens (const location_id *__restrict pair,
                     const location_id *end, location_id *__restrict *entry)
{
  location_id *out = *entry;
  uint32_t word = 0, bit = 1;
  /* Both locations are written and a shared token's second is
     overwritten by the next token.  */
  for (; pair != end; pair += 2, bit <<= 1)
    {
      location_id spelling = pair[0], definition = pair[1];
      out[0] = spelling;
      out[1] = definition;
      bool same = spelling == definition;
      out += 2 - same;
      word |= same ? bit : 0;
    }
  *entry = out;
  return word;
}

/* Writes the shared layout of COUNT (at least 1) PAIRS, SHARED of them
   shared, to OUT, which has room for exactly that; returns the end of
   what it wrote.  */
static uint32_t *
write_shared (const location_id *__restrict pairs, uint32_t count,
              uint32_t shared_count, uint32_t *__restrict out)
{
  uint32_t groups = shared_groups (count);
  uint32_t *bits = out, *before = out + groups;
  location_id *entry = out + 2 * groups - 1;
  if (shared_count == count)
    {
      /* Every token is one of the definition's, as in every object-like
         macro's map: only the spellings are copied.  */
      for (uint32_t g = 0; g + 1 < groups; g++)
        {
          bits[g] = ~0u;
          before[g] = (g + 1) * GROUP_TOKENS;
        }
      uint32_t tail = count - (groups - 1) * GROUP_TOKENS;
      bits[groups - 1] = ~0u >> (GROUP_TOKENS - tail);
      for (uint32_t t = 0; t < count; t++)
        entry[t] = pairs[2 * t];
      return entry + count;
    }
  const location_id *pair = pairs, *last = pairs + 2 * (count - 1);
  uint32_t shared = 0;
  for (uint32_t g = 0; g + 1 < groups; g++, pair += 2 * GROUP_TOKENS)
    {
      uint32_t word
          = write_shared_tokens (pair, pair + 2 * GROUP_TOKENS, &entry);
      bits[g] = word;
      shared += static_cast<uint32_t> (__builtin_popcount (word));
      before[g] = shared;
    }
  /* The last group ends at the last token, whose second location no
     token after it overwrites.  */
  uint32_t word = write_shared_tokens (pair, last, &entry);
  bool same = last[0] == last[1];
  entry[0] = last[0];
  if (!same)
    entry[1] = last[1];
  bits[groups - 1] = word | static_cast<uint32_t> (same)
                                << (count - 1) % GROUP_TOKENS;
  return entry + 2 - same;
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

/* The locations of the open map STAGED, packed into the store in the
   smallest layout.  */
static expansion_locations *
pack_locations (line_map_set *set, expansion_locations *staged)
{
  const location_id *pairs = locations_body<const location_id> (staged);
  uint32_t recorded = staged->recorded;
  uint32_t shared = open_map_shared_count (staged);
  /* A token recorded without locations last is cut with those passed
     over; each was counted as shared.  */
  while (recorded && !pairs[2 * recorded - 2] && !pairs[2 * recorded - 1])
    recorded--, shared--;
  size_t pair_bytes = 2 * static_cast<size_t> (recorded) * sizeof (location_id);
  size_t shared_bytes = recorded ? shared_layout_words (recorded, shared)
                                       * sizeof (uint32_t)
                                 : SIZE_MAX;
  /* Along a run the spelling rises and the definition stays, so at most
     one token of a run has its two locations the same: there are at
     least as many runs as such tokens, and when that many could not be
     chosen over the other layouts, the runs need not be counted.  */
  size_t fewest_run_bytes = shared * sizeof (location_run);
  bool runs_lose
      = fewest_run_bytes >= pair_bytes || fewest_run_bytes > shared_bytes;
  uint32_t runs = runs_lose ? 0 : count_runs (pairs, recorded);
  size_t run_bytes = !runs_lose && runs <= LOCATIONS_RUN_COUNT
                         ? runs * sizeof (location_run)
                         : SIZE_MAX;
  uint32_t layout = 0;
  size_t bytes = pair_bytes;
  if (run_bytes < bytes)
    layout = LOCATIONS_RUNS | runs, bytes = run_bytes;
  if (shared_bytes < bytes)
    layout = LOCATIONS_SHARED, bytes = shared_bytes;
  expansion_locations *packed = static_cast<expansion_locations *> (
      store_pairs (set, sizeof (expansion_locations) + bytes));
  packed->layout = layout;
  packed->recorded = recorded;
  if (layout & LOCATIONS_RUNS)
    write_runs (pairs, recorded, locations_body<location_run> (packed));
  else if (layout & LOCATIONS_SHARED)
    {
      [[maybe_unused]] uint32_t *end = write_shared (
          pairs, recorded, shared, locations_body<uint32_t> (packed));
      /* The shared count kept while recording sized it.  */
      check_in_sanitized_build (
          end == locations_body<uint32_t> (packed) + bytes / sizeof *end,
          "locations/line-map", __LINE__, __func__);
    }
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
  /* A point in a file is its own outermost point, whichever map of the
     file holds it: only a point in an expansion needs a lookup.  */
  location_id outermost = expansion_point;
  location_id caret = location_caret_of (set, expansion_point);
  if (location_is_from_expansion (set, caret))
    if (const expansion_map *outer
        = line_map_set_find_expansion_map (set, caret))
      outermost = outer->outermost_point;
  /* Every field is set below, so a map with room for it need not be
     cleared as the growing call clears it.  */
  auto &maps = set->expansion;
  expansion_map *map
      = maps.used < maps.allocated
            ? &maps.maps[maps.used++]
            : static_cast<expansion_map *> (
                  line_map_set_new_map (set, true, 1));
  map->start_location = start;
  map->token_count = token_count;
  map->macro = macro;
  map->locations = token_count > 1 ? stage_locations (set, token_count)
                                   : unstaged_locations (set, token_count);
  map->expansion_point = expansion_point;
  map->outermost_point = outermost;
  set->expansion.cache = set->expansion.used - 1;
  return map;
}

/* Kept out of the call below, whose fast part then needs no frame.  */
__attribute__ ((noinline)) location_id
expansion_map_record_token_slow (const expansion_map *map,
                                 uint32_t token_index, location_id spelling,
                                 location_id definition)
{
  expansion_locations *locations = map->locations;
  if (token_index >= map->token_count
      || !(locations->layout & LOCATIONS_OPEN))
    report_internal_assertion_failure ("libvesk/line-map", __LINE__,
                                       "expansion_map_record_token");
  location_id *pairs = locations_body<location_id> (locations);
  if (locations->layout & LOCATIONS_UNSTAGED)
    {
      pairs[0] = spelling;
      pairs[1] = definition;
      locations->recorded = 1;
      return map->start_location;
    }
  location_id *pair = pairs + 2 * static_cast<size_t> (token_index);
  uint32_t &shared = open_map_shared_count (locations);
  uint32_t recorded = locations->recorded;
  if (token_index < recorded)
    shared -= pair[0] == pair[1];
  else
    {
      /* The tokens passed over keep no locations, two equal ones.  */
      memset (pairs + 2 * static_cast<size_t> (recorded), 0,
              2 * static_cast<size_t> (token_index - recorded)
                  * sizeof (location_id));
      shared += token_index - recorded;
      locations->layout = LOCATIONS_OPEN + token_index + 1;
      locations->recorded = token_index + 1;
    }
  pair[0] = spelling;
  pair[1] = definition;
  shared += spelling == definition;
  return map->start_location + token_index;
}

location_id
expansion_map_record_token_call (const expansion_map *map,
                                 uint32_t token_index, location_id spelling,
                                 location_id definition)
{
  return expansion_map_record_token (map, token_index, spelling, definition);
}

void
line_map_set_close_expansion (line_map_set *set, const expansion_map *map)
{
  if (!map || !(map->locations->layout & LOCATIONS_OPEN))
    return;
  if (map->locations->layout & LOCATIONS_UNSTAGED)
    {
      expansion_locations *locations = map->locations;
      const location_id *pair = locations_body<location_id> (locations);
      locations->layout = 0;
      if (locations->recorded && !pair[0] && !pair[1])
        locations->recorded = 0;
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
