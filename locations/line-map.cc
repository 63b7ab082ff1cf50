/* The line-map set and its ordinary maps: how location numbers are handed
   out while a client walks its input, one file, line and column at a time.
   The bit layout of each map is chosen here; everything that reads numbers
   back lives in line-map-query.cc.  */
#include "locations/line-map.h"

#include "utility/alloc.h"

#include <algorithm>
#include <cstring>

long expanded_macro_count;
long macro_token_count;

void
line_map_set_init (line_map_set *set, location_id builtin_location)
{
  memset (set, 0, sizeof *set);
  set->reallocator = realloc_or_exit;
  set->releaser = free;
  set->highest_location = 1;
  set->highest_line = 1;
  line_map_set_rebuild_adhoc_index (set);
  set->builtin_location = builtin_location;
  line_map_set_last_map_changed (set);
}

void
line_map_set_last_map_changed (line_map_set *set)
{
  const file_line_map *map = last_file_map (set);
  set->last_map_start = last_map_start_of (map);
  set->last_map_range_bits = map ? map->range_bits : 0;
}

void
line_map_set_fold_last_map (line_map_set *set)
{
  if (set->ordinary.used < 2)
    return;
  file_line_map *newest = &set->ordinary.maps[set->ordinary.used - 1];
  file_line_map *previous = newest - 1;
  location_id start = previous->start_location;
  set->highest_location = set->highest_line = start;
  *previous = *newest;
  previous->start_location = start;
  set->ordinary.used--;
  line_map_set_last_map_changed (set);
}

void
line_map_set_free (line_map_set *set)
{
  line_map_set_release_expansion_locations (set);
  set->releaser (set->expansion.maps);
  set->releaser (set->ordinary.maps);
  line_map_set_release_adhoc (set);
  set->releaser (set->adhoc.entries);
  memset (set, 0, sizeof *set);
}

/* Room for COUNT more maps of one kind; new maps start all zero.  */
template <typename map_type, typename array_type>
static map_type *
grow_map_array (line_map_set *set, array_type &array, uint32_t count)
{
  if (array.allocated - array.used < count)
    {
      size_t base = array.allocated ? array.allocated : 128;
      size_t capacity
          = 2 * std::max (static_cast<size_t> (array.used) + count, base);
      size_t bytes = capacity * sizeof (map_type);
      if (set->round_alloc_size)
        bytes = set->round_alloc_size (bytes);
      capacity = bytes / sizeof (map_type);
      array.maps = static_cast<map_type *> (
          set->reallocator (array.maps, capacity * sizeof (map_type)));
      array.allocated = static_cast<uint32_t> (capacity);
    }
  /* Zeroed as handed out: the spare room of a large array is then never
     touched and takes no memory until it is used.  */
  map_type *first = array.maps + array.used;
  memset (static_cast<void *> (first), 0, count * sizeof (map_type));
  array.used += count;
  return first;
}

line_map *
line_map_set_new_map (line_map_set *set, bool expansion, uint32_t count)
{
  if (expansion)
    return grow_map_array<expansion_map> (set, set->expansion, count);
  line_map *first
      = grow_map_array<file_line_map> (set, set->ordinary, count);
  line_map_set_last_map_changed (set);
  return first;
}

/* The location of column 0 of the last line of MAP that lies below
   BEFORE.  */
static location_id
last_line_start_below (const file_line_map *map, location_id before)
{
  location_id unit = static_cast<location_id> (1)
                     << map->column_and_range_bits;
  return map->start_location
         + ((before - 1 - map->start_location) & ~(unit - 1));
}

/* Included-from location of a map entered at START while files are open:
   column 0 of the last line of the nearest earlier map that received a
   location of its own.  */
static location_id
entering_includer (const line_map_set *set, uint32_t new_index,
                   location_id start)
{
  uint32_t i = new_index;
  while (i > 0 && set->ordinary.maps[i - 1].start_location == start)
    i--;
  if (i == 0)
    return 0;
  return last_line_start_below (&set->ordinary.maps[i - 1], start);
}

/* The lines finished so far under the last map's layout start over.  */
static void
forget_narrow_lines (line_map_set *set)
{
  set->narrow_run_column = 0;
  set->narrow_run_waste = 0;
}

static void
trace_include (uint32_t depth, const char *file_name)
{
  for (uint32_t i = 0; i < depth; i++)
    putc ('.', stderr);
  fprintf (stderr, " %s\n", file_name);
}

/* Book-keeping of the include depth for a change of file that got no map
   because the location space is exhausted.  */
static void
note_unmapped_change (line_map_set *set, line_map_reason reason)
{
  if (reason == LC_ENTER)
    set->depth++;
  else if (reason == LC_LEAVE && set->depth > 0)
    set->depth--;
}

const file_line_map *
line_map_set_add (line_map_set *set, line_map_reason reason,
                  unsigned system_level, const char *file_name, uint32_t line)
{
  location_id start = set->highest_location + 1;
  if (start < LINE_MAP_MAX_LOCATION_WITH_COLS)
    {
      location_id unit = static_cast<location_id> (1)
                         << set->default_range_bits;
      start = (start + unit - 1) & ~(unit - 1);
    }

  const file_line_map *last = last_file_map (set);
  if (reason == LC_LEAVE && !file_name && (!last || file_map_is_main (last)))
    {
      if (set->depth > 0)
        set->depth--;
      return nullptr;
    }

  /* Once ordinary locations run out no map is appended: a map starting
     below its predecessors would break the ordered lookup and send valid
     locations to the wrong file and line.  */
  if (start > LINE_MAP_ORDINARY_LIMIT - 1)
    {
      note_unmapped_change (set, reason);
      return nullptr;
    }

  file_line_map *map
      = static_cast<file_line_map *> (line_map_set_new_map (set, false, 1));
  uint32_t index = set->ordinary.used - 1;
  map->start_location = start;
  map->reason = reason;

  if (file_name && !*file_name && reason != LC_RENAME_VERBATIM)
    file_name = "<stdin>";
  if (reason == LC_RENAME_VERBATIM)
    reason = LC_RENAME;

  const file_line_map *left = index > 0 ? map - 1 : nullptr;
  const file_line_map *includer = nullptr;
  if (reason == LC_LEAVE && left)
    {
      includer = file_line_map_includer (set, left);
      if (!file_name && includer)
        {
          file_name = includer->file_name;
          system_level = includer->system_level;
          const file_line_map *after = includer + 1;
          if (after->reason == LC_RENAME)
            line = file_map_line (includer, left->included_from) + 1;
          else
            line = file_map_line (includer, after->start_location);
        }
    }

  map->system_level = static_cast<uint8_t> (system_level);
  map->file_name = file_name;
  map->first_line = line;
  set->ordinary.cache = index;
  map->column_and_range_bits = 0;
  map->range_bits = 0;
  set->highest_location = start;
  set->highest_line = start;
  set->max_column_hint = 0;
  forget_narrow_lines (set);
  line_map_set_last_map_changed (set);

  uint32_t old_depth = set->depth;
  switch (reason)
    {
    case LC_ENTER:
      map->included_from
          = set->depth == 0 ? 0 : entering_includer (set, index, start);
      set->depth++;
      if (set->trace_includes)
        trace_include (old_depth, file_name);
      break;
    case LC_RENAME:
      map->included_from = left ? left->included_from : 0;
      break;
    case LC_LEAVE:
      /* Leaving the main file under a new name has no includer to return
         to: the map becomes a main file of its own.  */
      if (set->depth > 0)
        set->depth--;
      map->included_from = includer ? includer->included_from : 0;
      break;
    default:
      break;
    }
  return map;
}

/* The set has run out of ordinary locations: every later line is 0.  */
static location_id
overflow_locations (line_map_set *set)
{
  set->highest_location = LINE_MAP_ORDINARY_LIMIT - 1;
  set->highest_line = LINE_MAP_ORDINARY_LIMIT - 1;
  set->max_column_hint = 1;
  return 0;
}

/* Column of location H within MAP, in MAP's own layout.  */
static uint32_t
column_in_map (const file_line_map *map, location_id h)
{
  location_id mask
      = (static_cast<location_id> (1) << map->column_and_range_bits) - 1;
  return ((h - map->start_location) & mask) >> map->range_bits;
}

/* How many lines of the layout they need the lines narrower than their
   map's layout may leave unused before that layout is narrowed with a
   map of its own: soon enough that a few wide lines near the top of a
   long file do not spread all its later lines out, and late enough that
   lines alternating between wide and short do not each start a map.  */
enum : uint32_t
{
  NARROWING_BUDGET = 16
};

struct narrow_run
{
  uint32_t column;
  uint32_t waste;
};

/* The narrow-line counts of MAP, a layout wider than the narrowest, once
   the line just finished, whose highest location is H, is counted.  */
static narrow_run
narrow_run_after (const line_map_set *set, const file_line_map *map,
                  location_id h)
{
  unsigned effective = map->column_and_range_bits - map->range_bits;
  location_id line = set->highest_line;
  /* The highest location lies on the line just finished unless something
     other than its columns raised it; such a line counts as wide, and so
     does one that needs every column bit: the run is forgotten.  */
  if (effective >= LINE_MAP_WIDE_COLUMN_BITS || h < line
      || (h - line) >> map->column_and_range_bits)
    return { 0, 0 };
  uint32_t column
      = std::max (set->narrow_run_column, (h - line) >> map->range_bits);
  unsigned needed = line_map_column_bits_for (column);
  if (needed >= effective)
    return { 0, 0 };
  return { column, set->narrow_run_waste
                     + (static_cast<uint32_t> (1) << (effective - needed))
                     - 1 };
}

/* Takes note of the columns the line just finished used in MAP; true
   once the lines finished under MAP's layout, since the last one that
   needed all of it, have left unused more than the budget allows.  A
   layout of LINE_MAP_WIDE_COLUMN_BITS or more is narrowed at the next
   short line without this (`needs_new_layout`), so only those between it
   and the narrowest, of 8 and 9 bits, are counted here: one line of 128
   to 461 columns gives the map such a layout, and nothing else would ever
   take it back.  */
static bool
narrowing_due (line_map_set *set, const file_line_map *map)
{
  unsigned effective = map->column_and_range_bits - map->range_bits;
  /* Most lines are read under the narrowest layout, where nothing is
     counted: no line needs fewer bits.  */
  if (effective <= LINE_MAP_NARROWEST_COLUMN_BITS)
    return false;
  narrow_run run = narrow_run_after (set, map, set->highest_location);
  set->narrow_run_column = run.column;
  set->narrow_run_waste = run.waste;
  return run.waste > NARROWING_BUDGET;
}

static bool
needs_new_layout (const line_map_set *set, const file_line_map *map,
                  int64_t delta, uint32_t hint, location_id h)
{
  unsigned effective = map->column_and_range_bits - map->range_bits;
  return delta < 0 || (delta > 10 && delta * map->column_and_range_bits > 1000)
         || hint >= (static_cast<uint64_t> (1) << effective)
         || (hint <= LINE_MAP_SHORT_LINE_HINT
             && effective >= LINE_MAP_WIDE_COLUMN_BITS)
         || (h > LINE_MAP_PACKED_RANGE_LIMIT && map->range_bits > 0)
         || (h > LINE_MAP_MAX_LOCATION_WITH_COLS
             && (set->max_column_hint != 0 || h >= LINE_MAP_ORDINARY_LIMIT));
}

location_id
line_map_set_start_line (line_map_set *set, uint32_t to_line, uint32_t hint)
{
  file_line_map *map = last_file_map (set);
  if (!map)
    return 0;
  location_id h = set->highest_location;
  uint32_t last_line = file_map_line (map, set->highest_line);
  int64_t delta = static_cast<int64_t> (to_line) - last_line;

  bool relayout = needs_new_layout (set, map, delta, hint, h);
  if (!relayout && delta > 0 && narrowing_due (set, map))
    {
      relayout = true;
      hint = std::max (hint, set->narrow_run_column);
    }
  /* Sums are taken in 64 bits so that a far jump cannot wrap around into
     the space of valid locations.  */
  uint64_t result;
  if (!relayout)
    result = set->highest_line
             + (static_cast<uint64_t> (delta) << map->column_and_range_bits);
  else
    {
      unsigned column_bits = h > LINE_MAP_MAX_LOCATION_WITH_COLS
                                 ? 0
                                 : line_map_layout_bits (hint);
      if (!column_bits && h >= LINE_MAP_ORDINARY_LIMIT)
        return overflow_locations (set);
      unsigned range_bits = column_bits && h <= LINE_MAP_PACKED_RANGE_LIMIT
                                ? set->default_range_bits
                                : 0;
      uint32_t new_hint = static_cast<uint32_t> (1) << column_bits;
      unsigned bits = column_bits + range_bits;

      file_line_map *chosen = map;
      bool reuse = delta >= 0 && last_line == map->first_line
                   && column_in_map (map, h) < new_hint
                   && (static_cast<uint64_t> (to_line - map->first_line)
                       >> (32 - bits))
                          == 0
                   && range_bits >= map->range_bits;
      if (!reuse)
        {
          chosen = const_cast<file_line_map *> (line_map_set_add (
              set, LC_RENAME, map->system_level, map->file_name, to_line));
          if (!chosen)
            return overflow_locations (set);
        }
      chosen->column_and_range_bits = static_cast<uint8_t> (bits);
      chosen->range_bits = static_cast<uint8_t> (range_bits);
      forget_narrow_lines (set);
      line_map_set_last_map_changed (set);
      result
          = chosen->start_location
            + (static_cast<uint64_t> (to_line - chosen->first_line) << bits);
      if (result < LINE_MAP_ORDINARY_LIMIT)
        set->max_column_hint = new_hint;
    }

  if (result >= LINE_MAP_ORDINARY_LIMIT)
    return overflow_locations (set);
  location_id r = static_cast<location_id> (result);
  set->highest_line = r;
  if (r > set->highest_location)
    set->highest_location = r;
  return r;
}

/* A line started after one that had columns located on it, with no hint,
   keeps its map's layout unless the layout is wider than the narrowest
   (its lines are counted towards narrowing it) or the locations have
   passed the point where ranges or columns are dropped; the highest
   location of the lines before stays below the new line's start.  */
uint32_t
line_map_set_plain_lines_room (const line_map_set *set)
{
  const file_line_map *map = last_file_map (set);
  if (!map
      || map->column_and_range_bits - map->range_bits
             > LINE_MAP_NARROWEST_COLUMN_BITS
      || set->highest_line > LINE_MAP_PACKED_RANGE_LIMIT
      || set->highest_location > LINE_MAP_PACKED_RANGE_LIMIT)
    return 0;
  return (LINE_MAP_PACKED_RANGE_LIMIT - set->highest_line)
         >> map->column_and_range_bits;
}

void
line_map_set_start_plain_lines (line_map_set *set, uint32_t count)
{
  const file_line_map *map = last_file_map (set);
  location_id last = set->highest_line
                     + (count << map->column_and_range_bits);
  set->highest_line = last;
  if (last > set->highest_location)
    set->highest_location = last;
}

bool
line_map_set_next_plain_line (line_map_set *set, uint32_t last)
{
  const file_line_map *map = last_file_map (set);
  if (!map || last >= set->max_column_hint)
    return false;
  location_id line = set->highest_line;
  /* The highest location once LAST is located, which the next line's
     start is measured by.  */
  location_id h = std::max (set->highest_location,
                            line + (last << map->range_bits));
  uint64_t next = static_cast<uint64_t> (line)
                  + (static_cast<uint64_t> (1) << map->column_and_range_bits);
  if (needs_new_layout (set, map, 1, 0, h) || next >= LINE_MAP_ORDINARY_LIMIT)
    return false;
  if (map->column_and_range_bits - map->range_bits
      > LINE_MAP_NARROWEST_COLUMN_BITS)
    {
      narrow_run run = narrow_run_after (set, map, h);
      if (run.waste > NARROWING_BUDGET)
        return false;
      set->narrow_run_column = run.column;
      set->narrow_run_waste = run.waste;
    }
  set->highest_line = static_cast<location_id> (next);
  set->highest_location = std::max (h, static_cast<location_id> (next));
  return true;
}

location_id
line_map_set_column_location_slow (line_map_set *set, uint32_t column)
{
  location_id r = set->highest_line;
  const file_line_map *map = last_file_map (set);
  if (!map)
    return r;
  if (column < set->max_column_hint)
    r += column << map->range_bits;
  else if (r <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    {
      line_map_restart restart = line_map_column_restart (column);
      if (restart.hint)
        {
          r = line_map_set_start_line (set, file_map_line (map, r),
                                       restart.hint);
          /* A line that could not be started has no location to add a
             column to.  */
          if (r == 0)
            return 0;
          map = last_file_map (set);
          if (map->column_and_range_bits != 0)
            r += column << map->range_bits;
        }
    }
  if (r >= set->highest_location)
    set->highest_location = r;
  return r;
}

location_id
line_map_set_line_column_location (line_map_set *set, const file_line_map *map,
                                   uint32_t line, uint32_t column)
{
  unsigned bits = map->column_and_range_bits;
  uint64_t r = map->start_location
               + (static_cast<uint64_t> (line - map->first_line) << bits);
  if (r <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    r += static_cast<uint64_t> (column
                                & ((static_cast<location_id> (1) << bits) - 1))
         << map->range_bits;
  uint64_t limit = lowest_expansion_location (set) - 1;
  location_id result = static_cast<location_id> (std::min (r, limit));
  if (result > set->highest_location)
    set->highest_location = result;
  return result;
}

location_id
line_map_set_module_location (line_map_set *set, location_id from,
                              const char *name)
{
  file_line_map *map = const_cast<file_line_map *> (
      line_map_set_add (set, LC_MODULE, 0, name, 0));
  if (!map)
    return 0;
  map->included_from = from;
  return line_map_set_start_line (set, 0, 0);
}

location_id
line_map_set_resume_file (line_map_set *set, uint32_t index)
{
  if (index == 0 || index > set->ordinary.used)
    return 0;
  const file_line_map *before = &set->ordinary.maps[index - 1];
  location_id next_start = index < set->ordinary.used
                               ? set->ordinary.maps[index].start_location
                               : set->highest_location + 1;
  location_id includer = before->included_from;
  uint32_t last_line = before->first_line
                       + ((next_start - before->start_location - 1)
                          >> before->column_and_range_bits);
  file_line_map *map = const_cast<file_line_map *> (
      line_map_set_add (set, LC_RENAME_VERBATIM, before->system_level,
                        before->file_name, last_line));
  if (!map)
    return 0;
  map->included_from = includer;
  return map->start_location;
}

void
file_line_map_set_includer (line_map_set *set, location_id location,
                            location_id includer)
{
  const file_line_map *map = line_map_set_find_file_map (set, location);
  if (map)
    const_cast<file_line_map *> (map)->included_from = includer;
}

const file_line_map *
file_line_map_includer (line_map_set *set, const file_line_map *map)
{
  if (!map || file_map_is_main (map))
    return nullptr;
  return line_map_set_find_file_map (set, map->included_from);
}

void
line_map_set_report_unclosed_files (line_map_set *set)
{
  const file_line_map *map = last_file_map (set);
  while (map && !file_map_is_main (map))
    {
      fprintf (stderr, "line-map: file \"%s\" entered but not left\n",
               map->file_name);
      map = file_line_map_includer (set, map);
    }
}

bool
line_map_set_has_expansion_maps (const line_map_set *set)
{
  return set->expansion.maps != nullptr;
}
