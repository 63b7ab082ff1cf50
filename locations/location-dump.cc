/* The location-space dump: every block of the 32-bit space of the
   process-wide set, with each ordinary line shown from the source and
   rulers that give the location number under each column.  It reads the
   source through a cache of its own so that it disturbs no report.  */
#include "locations/input.h"
#include "locations/source-cache.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

/* The quoting directives of report texts shown as plain quotes.  */
static void
print_plain_note (location_id, const char *format, ...)
{
  // The copy never grows, since each two-character directive becomes one quote, so a buffer the
  // size of the format is enough; the directive's second character is skipped by the extra step of
  // p.
  char *plain = strdup_or_exit (format);
  char *out = plain;
  for (const char *p = format; *p; p++)
    {
      if (p[0] == '%' && (p[1] == '<' || p[1] == '>'))
        {
          *out++ = '\'';
          p++;
        }
      else
        *out++ = *p;
    }
  *out = '\0';
  // The location is ignored; the rewritten format is printed to stderr with the caller's arguments
  // and a trailing newline.
  va_list args;
  va_start (args, format);
  fputs ("note: ", stderr);
  vfprintf (stderr, plain, args);
  fputc ('\n', stderr);
  va_end (args);
  free (plain);
}

// Every note of the dump goes through this pointer, so another printer can be put in place; the
// default is the plain printer above.
void (*location_dump_note) (location_id location, const char *format, ...)
    = print_plain_note;

static const char *const dump_reason_names[] = {
  "LC_ENTER", "LC_LEAVE", "LC_RENAME", "LC_RENAME_VERBATIM", "LC_RENAME_MACRO",
};

static void
dump_block_header (FILE *stream, const char *title, location_id from,
                   location_id to)
{
  fprintf (stream, "%s\n", title);
  fprintf (stream, "  location_t interval: %u <= loc < %u\n", from, to);
  fprintf (stream, "\n");
}

// Counts decimal digits, for example 9 gives 1, 10 gives 2 and 12345 gives 5; zero and negative
// values give 1.
static int
decimal_digits (long value)
{
  int digits = 1;
  while (value >= 10)
    value /= 10, digits++;
  return digits;
}

/* Under each column of a line, one digit of that column's location.  */
static void
dump_column_ruler (FILE *stream, int indent, const file_line_map *map,
                   location_id line_location, int width, location_id divisor)
{
  // The padding makes this bar fall under the bar that precedes the source text, so the digit for
  // column i sits under character i of the line.
  fprintf (stream, "%*c", indent, ' ');
  fputc ('|', stream);
  for (int i = 1; i < width; i++)
    {
      // Column i of the line lies i steps of 2^range_bits past its start; for example line
      // location 96 with 5 range bits puts column 1 at 128, whose tens digit is 2.
      location_id column_location
          = line_location + (static_cast<location_id> (i) << map->range_bits);
      fputc ('0' + (column_location / divisor) % 10, stream);
    }
  fputc ('\n', stream);
}

static void
dump_ordinary_map (FILE *stream, line_map_set *set, source_cache *cache,
                   uint32_t index)
{
  const file_line_map *map = &set->ordinary.maps[index];
  // A map ends where the next one starts; the last one ends at the set's highest location.
  location_id end = index + 1 < set->ordinary.used
                        ? set->ordinary.maps[index + 1].start_location
                        : set->highest_location;
  fprintf (stream, "ORDINARY MAP: %i\n", static_cast<int> (index));
  fprintf (stream, "  location_t interval: %u <= loc < %u\n",
           map->start_location, end);
  fprintf (stream, "  file: %s\n", map->file_name);
  fprintf (stream, "  starting at line: %i\n",
           static_cast<int> (map->first_line));
  fprintf (stream, "  column and range bits: %i\n",
           map->column_and_range_bits);
  fprintf (stream, "  column bits: %i\n",
           map->column_and_range_bits - map->range_bits);
  fprintf (stream, "  range bits: %i\n", map->range_bits);
  fprintf (stream, "  reason: %d (%s)\n", map->reason,
           map->reason < 5 ? dump_reason_names[map->reason] : "Unknown");
  fprintf (stream, "  included from location: %d",
           static_cast<int> (map->included_from));
  const file_line_map *includer = file_line_map_includer (set, map);
  if (includer)
    fprintf (stream, " (in ordinary map %d)",
             static_cast<int> (includer - set->ordinary.maps));
  fprintf (stream, "\n");

  // Stepping by the range size visits only locations with no range bits, the ones the check below
  // expects.
  location_id step = static_cast<location_id> (1) << map->range_bits;
  for (location_id c = map->start_location; c < end; c += step)
    {
      if (!location_is_caret_only (set, c))
        report_internal_assertion_failure ("input", 1402,
                                           "dump_location_info");
      resolved_position position = linemap_expand_location (set, map, c);
      // Only the column-0 location of each line prints that line; the other columns appear in its
      // rulers.
      if (position.column != 0)
        continue;
      source_text line
          = source_cache_line_text (cache, position.file, position.line);
      // When the cache cannot give the line, the rest of this map is skipped, not just this line.
      if (!line.text)
        break;
      fprintf (stream, "%s:%3i|loc:%5i|%.*s\n", position.file, position.line,
               static_cast<int> (c), static_cast<int> (line.length),
               line.text);
      // The widths mirror the prefix printed above: file name, a colon, the padded line number,
      // "|loc:" and the padded location.
      int indent = std::max (3, decimal_digits (position.line))
                   + std::max (5, decimal_digits (c))
                   + static_cast<int> (strlen (position.file)) + 6;
      // One ruler column per character of the line, capped at 2^column_and_range_bits - 1; a
      // 20-character line gives width 21 and 20 digits.
      int width = static_cast<int> (std::min<uint64_t> (
          line.length + 1,
          (static_cast<uint64_t> (1) << map->column_and_range_bits) - 1));
      // Tens and units rulers are always printed; hundreds are added once the end passes 99 and
      // thousands once it passes 999, so at most the four lowest digits are shown.
      if (end > 999)
        {
          dump_column_ruler (stream, indent, map, c, width, 1000);
          dump_column_ruler (stream, indent, map, c, width, 100);
        }
      else if (end > 99)
        dump_column_ruler (stream, indent, map, c, width, 100);
      dump_column_ruler (stream, indent, map, c, width, 10);
      dump_column_ruler (stream, indent, map, c, width, 1);
    }
  fprintf (stream, "\n");
}

static void
dump_expansion_map (FILE *stream, const expansion_map *map, uint32_t index)
{
  fprintf (stream, "MACRO %i: %s (%u tokens)\n", static_cast<int> (index),
           expansion_map_macro_name (map), map->token_count);
  fprintf (stream, "  location_t interval: %u <= loc < %u\n",
           map->start_location, map->start_location + map->token_count);
  location_dump_note (map->expansion_point, "expansion point is location %i",
                      static_cast<int> (map->expansion_point));
  fprintf (stream, "  map->start_location: %u\n", map->start_location);
  fprintf (stream, "  macro_locations:\n");
  for (uint32_t k = 0; k < map->token_count; k++)
    {
      expansion_token_pair pair = expansion_map_token_pair (map, k);
      location_id x = pair.spelling;
      location_id y = pair.definition;
      fprintf (stream, "    %u: %u, %u\n", k, x, y);
      // Equal locations below the map's start are shown as a note; from the start upward they are
      // read as a token index, for example start 500 and x 503 is token 3.
      if (x == y)
        {
          if (x < map->start_location)
            location_dump_note (x,
                                "token %u has %<x-location == y-location == "
                                "%u%>",
                                k, x);
          else
            fprintf (stream,
                     "x-location == y-location == %u encodes token # %u\n", x,
                     x - map->start_location);
        }
      else
        {
          location_dump_note (x, "token %u has %<x-location == %u%>", k, x);
          location_dump_note (x, "token %u has %<y-location == %u%>", k, y);
        }
    }
  fprintf (stream, "\n");
}

void
dump_location_info (FILE *stream)
{
  line_map_set *set = current_line_map_set;
  if (!set)
    return;
  // The dump's own cache is set up here and torn down at the end, after every map has been read
  // through it.
  source_cache cache;
  source_cache_init (&cache);

  dump_block_header (stream, "RESERVED LOCATIONS", 0, RESERVED_LOCATION_COUNT);
  // The blocks follow the space upward: reserved, then ordinary maps in order, then the gap up to
  // the lowest expansion location.
  for (uint32_t i = 0; i < set->ordinary.used; i++)
    dump_ordinary_map (stream, set, &cache, i);
  dump_block_header (stream, "UNALLOCATED LOCATIONS", set->highest_location,
                     lowest_expansion_location (set));
  // Expansion maps are walked from the last index down to index 0.
  for (uint32_t i = set->expansion.used; i-- > 0;)
    dump_expansion_map (stream, &set->expansion.maps[i], i);
  dump_block_header (stream, "MAX_LOCATION_T", MAX_LOCATION_T,
                     MAX_LOCATION_T + 1);
  dump_block_header (stream, "AD-HOC LOCATIONS", ADHOC_LOCATION_BIT,
                     0xffffffff);
  source_cache_fini (&cache);
}
