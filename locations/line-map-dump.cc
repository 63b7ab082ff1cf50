/* Debugging dumps of a line-map set: single maps, the whole set, one
   location, and the allocation statistics.  The texts are read by people
   chasing location bugs and by tests, so their layout is fixed.  */
#include "locations/line-map.h"

// Names indexed by a file map's reason value; reason_name reads it only within bounds.
const char *const line_map_reason_names[] = {
  "LC_ENTER",           "LC_LEAVE",       "LC_RENAME",
  "LC_RENAME_VERBATIM", "LC_ENTER_MACRO", "LC_MODULE",
};

static const char *
reason_name (unsigned reason)
{
  return reason < sizeof line_map_reason_names / sizeof *line_map_reason_names
             ? line_map_reason_names[reason]
             : "???";
}

// Prints map INDEX of the expansion or the ordinary array; INDEX is not checked against the count
// in use, so callers keep it in range, as line_map_set_dump does. A null STREAM means standard
// error.
void
line_map_dump_map (FILE *stream, line_map_set *set, uint32_t index,
                   bool expansion)
{
  if (!stream)
    stream = stderr;
  if (expansion)
    {
      const expansion_map *map = &set->expansion.maps[index];
      // Expansion maps print a fixed reason and SYSP, which keeps the header line in the same
      // shape as an ordinary map's.
      fprintf (stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n",
               index, static_cast<const void *> (map), map->start_location,
               "LC_ENTER_MACRO", "no");
      fprintf (stream, "Macro: %s (%u tokens)\n",
               expansion_map_macro_name (map), map->token_count);
    }
  else
    {
      const file_line_map *map = &set->ordinary.maps[index];
      fprintf (stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n",
               index, static_cast<const void *> (map), map->start_location,
               reason_name (map->reason), map->system_level ? "yes" : "no");
      fprintf (stream, "File: %s:%d\n", map->file_name,
               static_cast<int> (map->first_line));
      const file_line_map *includer = file_line_map_includer (set, map);
      // The includer is printed by its position in the ordinary array; a map with no includer
      // prints -1 and "None".
      if (includer)
        fprintf (stream, "Included from: [%d] %s\n",
                 static_cast<int> (includer - set->ordinary.maps),
                 includer->file_name);
      else
        fprintf (stream, "Included from: [%d] %s\n", -1, "None");
    }
  fprintf (stream, "\n");
}

// Maps are dumped only when asked for: counts of zero print just the four summary lines.
void
line_map_set_dump (FILE *stream, line_map_set *set, uint32_t ordinary_count,
                   uint32_t expansion_count)
{
  // A null set prints nothing at all, not even the summary.
  if (!set)
    return;
  if (!stream)
    stream = stderr;
  fprintf (stream, "# of ordinary maps:  %d\n",
           static_cast<int> (set->ordinary.used));
  fprintf (stream, "# of macro maps:     %d\n",
           static_cast<int> (set->expansion.used));
  fprintf (stream, "Include stack depth: %d\n", static_cast<int> (set->depth));
  fprintf (stream, "Highest location:    %u\n", set->highest_location);
  if (ordinary_count)
    {
      fprintf (stream, "\nOrdinary line maps\n");
      // Each loop stops at the smaller of the requested count and the maps in use, so asking for
      // more maps than exist is harmless.
      for (uint32_t i = 0; i < ordinary_count && i < set->ordinary.used; i++)
        line_map_dump_map (stream, set, i, false);
      fprintf (stream, "\n");
    }
  if (expansion_count)
    {
      fprintf (stream, "\nMacro line maps\n");
      for (uint32_t i = 0; i < expansion_count && i < set->expansion.used; i++)
        line_map_dump_map (stream, set, i, true);
      fprintf (stream, "\n");
    }
}

void
line_map_dump_location (line_map_set *set, location_id location, FILE *stream)
{
  // Taking the caret first makes an ad-hoc or ranged location print as its caret point; location 0
  // prints nothing.
  location = location_caret_of (set, location);
  if (location == 0)
    return;
  const line_map *map;
  // Resolution walks to the spelling location and stores the file map holding it in MAP; if MAP
  // comes back null, every field keeps its -1 or empty-text default.
  location_id resolved = linemap_resolve_location (
      set, location, RESOLVE_DEFINITION_LOCATION, &map);
  const char *path = "", *from = "";
  int line = -1, column = -1, sysp = -1, expanded = -1;
  if (map)
    {
      const file_line_map *file_map = as_file_map (map);
      resolved_position position
          = linemap_expand_location (set, map, resolved);
      path = file_map->file_name;
      line = position.line;
      column = position.column;
      sysp = file_map->system_level != 0;
      // Expanded is 1 when resolution moved the location; the includer chain is then not reported
      // and "N/A" is printed in its place.
      expanded = resolved != location;
      if (expanded)
        from = "N/A";
      else
        {
          const file_line_map *includer
              = file_line_map_includer (set, file_map);
          from = includer ? includer->file_name : "<NULL>";
        }
    }
  // Both locations are printed as signed ints, the input caret and the resolved one.
  fprintf (stream, "{P:%s;F:%s;L:%d;C:%d;S:%d;M:%p;E:%d,LOC:%d,R:%d}", path,
           from, line, column, sysp, static_cast<const void *> (map), expanded,
           static_cast<int> (location), static_cast<int> (resolved));
}

/* Sizes as people read them: exact below 10k, else in k or M.  */
static void
print_scaled (FILE *stream, const char *label, long value)
{
  // Values from 0xa00000 (10485760) up print in M: 20971520 >> 20 = 20 gives "   20M". From 10240
  // they print in k: 15000 >> 10 = 14 gives "   14k". Smaller values print exactly, followed by a
  // space.
  unsigned long v = static_cast<unsigned long> (value);
  char unit = ' ';
  if (v > 0x9fffff)
    v >>= 20, unit = 'M';
  else if (v >= 10240)
    v >>= 10, unit = 'k';
  fprintf (stream, "%s%5lu%c\n", label, v, unit);
}

void
print_line_map_statistics_of (FILE *stream, const line_map_set *set)
{
  line_map_statistics s;
  line_map_set_statistics (set, &s);
  fprintf (stream, "Number of expanded macros:                     %5ld\n",
           s.num_expanded_macros);
  // The average is printed only when at least one macro was expanded, which avoids dividing by
  // zero; integer division truncates, so 7 tokens over 2 expansions prints 3.
  if (s.num_expanded_macros != 0)
    fprintf (stream, "Average number of tokens per macro expansion:  %5ld\n",
             s.num_macro_tokens / s.num_expanded_macros);
  fprintf (stream,
           "\nLine Table allocations during the compilation process\n");
  print_scaled (stream, "Number of ordinary maps used:        ",
                s.num_ordinary_maps_used);
  print_scaled (stream, "Ordinary map used size:              ",
                s.ordinary_maps_used_size);
  print_scaled (stream, "Number of ordinary maps allocated:   ",
                s.num_ordinary_maps_allocated);
  print_scaled (stream, "Ordinary maps allocated size:        ",
                s.ordinary_maps_allocated_size);
  print_scaled (
      stream, "Number of macro maps used:           ", s.num_macro_maps_used);
  print_scaled (
      stream, "Macro maps used size:                ", s.macro_maps_used_size);
  print_scaled (stream, "Macro maps locations size:           ",
                s.macro_maps_locations_size);
  print_scaled (stream, "Macro maps size:                     ",
                s.macro_maps_used_size + s.macro_maps_locations_size);
  print_scaled (stream, "Duplicated maps locations size:      ",
                s.duplicated_macro_maps_locations_size);
  // Both totals count the macro maps' location arrays alongside the map sizes.
  print_scaled (stream, "Total allocated maps size:           ",
                s.macro_maps_allocated_size + s.ordinary_maps_allocated_size
                    + s.macro_maps_locations_size);
  print_scaled (stream, "Total used maps size:                ",
                s.macro_maps_used_size + s.ordinary_maps_used_size
                    + s.macro_maps_locations_size);
  print_scaled (stream,
                "Ad-hoc table size:                   ", s.adhoc_table_size);
  print_scaled (stream, "Ad-hoc table entries used:           ",
                s.adhoc_table_entries_used);
  // These two count line_map_set_combine's outcomes: a range folded into the caret's range bits,
  // and a ranged location with no data or discriminator that could not be folded that way.
  print_scaled (stream, "optimized_ranges:                    ",
                set->packed_range_count);
  print_scaled (stream, "unoptimized_ranges:                  ",
                set->unpacked_range_count);
  fprintf (stream, "\n");
}
