/* Allocation statistics per allocation site and the usage table.  Only
   vectors record here; the drivers build the vector store and never print
   it, but the counting is kept whole for builds that look at memory.  */
#include "utility/alloc-stats.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/merge-sort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Indexed by alloc_origin, so the entries must follow the enum's order; print_header looks up the
// origin's name here.
const char *const alloc_origin_names[ORIGIN_COUNT] = {
  "Hash tables", "Hash maps",  "Hash sets",       "Heap vectors",
  "Bitmaps",     "TGC memory", "Allocation pool",
};

// Filled by the start-up object below before main runs, and torn down by atexit.
alloc_stats vec_stats;

namespace {

// The initial size passed to each map's constructor.
const size_t map_size_hint = 13;

template <typename Map>
Map *
new_map ()
{
  // The map is built in place in memory from malloc_or_exit, so a failed allocation exits;
  // delete_map must undo it with the destructor and then free, never with delete.
  return new (malloc_or_exit (sizeof (Map))) Map (map_size_hint);
}

template <typename Map>
void
delete_map (Map *map)
{
  map->~Map ();
  free (map);
}

/* The usage of SITE, made (with a copy of SITE) when new; each call counts
   one more instance.  */
alloc_usage *
register_site (alloc_stats *stats, const alloc_site &site)
{
  // find_slot with INSERT returns either the existing entry or an empty slot reserved for the key;
  // matching compares file, function and line only.
  alloc_site_map::entry *slot = stats->sites->table.find_slot (&site, INSERT);
  if (!alloc_site_map::descriptor::is_empty (*slot))
    {
      slot->value->instances++;
      return slot->value;
    }
  /* The key must outlive the caller's SITE.  */
  slot->key = static_cast<alloc_site *> (
    memdup_padded_or_exit (&site, sizeof site, sizeof site));
  // calloc zeroes every counter; instances starts at 1 for this first registration.
  slot->value = static_cast<alloc_usage *> (calloc_or_exit (1, sizeof (alloc_usage)));
  slot->value->instances = 1;
  return slot->value;
}

// Every registration in this file uses this one key, so a store built here holds a single site
// entry.
const alloc_site vector_site = { nullptr, nullptr, 0, ORIGIN_HEAP_VECTORS };

/* The usage of BLOCK, registered under the vector site when the block map
   lacks it.  */
alloc_usage *
block_usage (alloc_stats *stats, const void *block)
{
  // An unknown block is registered on the spot, which also adds one to the vector site's instance
  // count.
  if (alloc_block_usage *known = stats->blocks->get (block))
    return known->usage;
  alloc_usage *usage = register_site (stats, vector_site);
  stats->blocks->put (block, { usage, 0 });
  return usage;
}

// A site paired with its usage, so that the pairs can be sorted.
struct site_usage
{
  const alloc_site *site;
  const alloc_usage *usage;
};

/* Larger allocated bytes first, then larger peak, then more times.  */
int
compare_site_usage (const void *pa, const void *pb)
{
  const alloc_usage *a = static_cast<const site_usage *> (pa)->usage;
  const alloc_usage *b = static_cast<const site_usage *> (pb)->usage;
  // Each test puts the larger value first, so sorting gives a descending order.
  if (a->allocated != b->allocated)
    return a->allocated > b->allocated ? -1 : 1;
  if (a->peak != b->peak)
    return a->peak > b->peak ? -1 : 1;
  if (a->times != b->times)
    return a->times > b->times ? -1 : 1;
  return 0;
}

struct amount
{
  unsigned long value;
  char unit;
};

amount
amount_of (uint64_t x)
{
  // Up to 10239 prints as bytes, below 10 MiB as whole KiB, and above that as whole MiB: 10240 →
  // 10k, 10485760 → 10M.
  if (x <= 10239)
    return { (unsigned long) x, ' ' };
  if (x <= 10485759)
    return { (unsigned long) (x / 1024), 'k' };
  return { (unsigned long) (x / 1048576), 'M' };
}

/* A share of a total as a percentage; an empty total is no share.  */
double
percent_of (uint64_t part, uint64_t total)
{
  // The multiply is done in floating point, so large counts neither overflow nor truncate to a
  // whole percent.
  return total ? part * 100.0 / total : 0.0;
}

void
print_dash_line ()
{
  // A rule of 140 dashes, written before and after each header and again after the totals.
  for (int i = 0; i < 140; i++)
    fputc ('-', stderr);
  fputc ('\n', stderr);
}

void
print_header (alloc_origin origin)
{
  print_dash_line ();
  fprintf (stderr, "%-48s %10s%11s%16s%10s%17s%11s\n",
           alloc_origin_names[origin], "sizeof(T)", "Leak", "Peak", "Times",
           "Leak items", "Peak items");
  print_dash_line ();
}

/* "file:line (function)", the file from after its last "tav/", cut to 48
   characters.  The vector site has neither file nor function: those print
   as the C library prints a null string.  */
void
format_site (const alloc_site *site, char (&text)[49])
{
  const char *file = site->file ? site->file : "(null)";
  // Each match restarts the search one character on, so the file name keeps only what follows the
  // last "tav/": "a/tav/b/tav/c.cc" gives "c.cc".
  for (const char *p = strstr (file, "tav/"); p; p = strstr (p + 1, "tav/"))
    file = p + 4;
  // snprintf cuts the text to 48 characters plus the terminator, which fits the 48-wide first
  // column.
  snprintf (text, sizeof text, "%s:%i (%s)", file, (int) site->line,
            site->function ? site->function : "(null)");
}

void
print_site_line (const site_usage &entry, uint64_t total_allocated,
                 uint64_t total_times)
{
  const alloc_usage *u = entry.usage;
  char text[49];
  format_site (entry.site, text);
  amount allocated = amount_of (u->allocated);
  amount peak = amount_of (u->peak);
  amount items = amount_of (u->items);
  amount peak_items = amount_of (u->peak_items);
  // The percentages compare this site's bytes and call count with the totals for the same origin.
  fprintf (stderr,
           "%-48s %10lu%10lu%c:%4.1f%%%9lu%c%10lu:%4.1f%%%10lu%c%10lu%c\n",
           text, (unsigned long) u->element_size, allocated.value,
           allocated.unit, percent_of (u->allocated, total_allocated),
           peak.value, peak.unit, (unsigned long) u->times,
           percent_of (u->times, total_times), items.value, items.unit,
           peak_items.value, peak_items.unit);
}

void
destroy_vec_stats ()
{
  alloc_stats_destroy (&vec_stats);
}

/* The vector store exists from start-up to exit.  */
struct vec_stats_startup
{
  // A static object whose constructor builds vec_stats; registering the destroy with atexit frees
  // the store at exit.
  vec_stats_startup ()
  {
    alloc_stats_init (&vec_stats);
    atexit (destroy_vec_stats);
  }
} vec_stats_startup_instance;

} // namespace

hashval_t
alloc_site_hash::hash (const alloc_site *site)
{
  // The pointer values of file and function are hashed, not the strings they point to, which
  // agrees with equal comparing pointers.
  hashval_t h = mix_hash_bytes (&site->file, sizeof site->file, 0);
  hashval_t a = 0x9E3779B9u;
  hashval_t b = site->line;
  hashval_t c = mix_hash_bytes (&site->function, sizeof site->function, h);
  hash_lookup2_mix (a, b, c);
  return c;
}

bool
alloc_site_hash::equal (const alloc_site *a, const alloc_site *b)
{
  return a->file == b->file && a->function == b->function
         && a->line == b->line;
}

void
alloc_stats_init (alloc_stats *stats)
{
  stats->sites = new_map<alloc_site_map> ();
  stats->blocks = new_map<alloc_block_map> ();
  stats->objects = new_map<alloc_block_map> ();
}

void
alloc_stats_destroy (alloc_stats *stats)
{
  // A null site map means the store was never built or was already destroyed, so a second destroy
  // does nothing.
  if (!stats->sites)
    return;
  // Keys and values are this file's own copies from register_site; they must be freed before the
  // map that holds them is deleted.
  for (auto &entry : *stats->sites)
    {
      free (const_cast<alloc_site *> (entry.key));
      free (entry.value);
    }
  delete_map (stats->sites);
  delete_map (stats->blocks);
  delete_map (stats->objects);
  stats->sites = nullptr;
  stats->blocks = stats->objects = nullptr;
}

void
record_overhead (alloc_stats *stats, const void *block, size_t count,
                 size_t element_size)
{
  // Each record counts one more instance and maps the block to the usage, replacing any earlier
  // entry for the same block.
  alloc_usage *usage = register_site (stats, vector_site);
  stats->blocks->put (block, { usage, 0 });
  // For example, recording 4 ints and then 8 ints with no release leaves allocated at 48 bytes and
  // peak at 48.
  usage->allocated += count * element_size;
  usage->times++;
  if (usage->allocated > usage->peak)
    usage->peak = usage->allocated;
  // Only the latest element size is kept.
  usage->element_size = element_size;
  usage->items += count;
  if (usage->items > usage->peak_items)
    usage->peak_items = usage->items;
}

void
release_overhead (alloc_stats *stats, const void *block, size_t bytes,
                  size_t count, bool remove)
{
  alloc_usage *usage = block_usage (stats, block);
  // The check comes before the subtraction, so releasing more bytes than were recorded stops with
  // a report instead of wrapping the count.
  if (usage->allocated < bytes)
    report_internal_assertion_failure ("mem-stats", 153, "release_overhead");
  usage->allocated -= bytes;
  // The block's entry is dropped only when the caller asks for it.
  if (remove)
    stats->blocks->remove (block);
  usage->items -= count;
}

void
alloc_stats_dump (alloc_stats *stats, alloc_origin origin)
{
  fputc ('\n', stderr);
  size_t n = 0;
  // The count of live sites is an upper bound on the entries for one origin; with no sites,
  // malloc_or_exit still returns 1 byte.
  site_usage *list = static_cast<site_usage *> (
    malloc_or_exit (stats->sites->live_count () * sizeof (site_usage)));
  uint64_t total_allocated = 0, total_times = 0, total_items = 0;
  for (auto &entry : *stats->sites)
    if (entry.key->origin == (uint32_t) origin)
      {
        list[n++] = { entry.key, entry.value };
        total_allocated += entry.value->allocated;
        total_times += entry.value->times;
        total_items += entry.value->items;
      }
  // After the sort the largest usage comes first; the loop below prints from the end, so the
  // largest lines come last, just above the totals.
  merge_sort_elements (list, n, sizeof *list, compare_site_usage);

  print_header (origin);
  // Writing i-- > 0 walks from n-1 down to 0 without unsigned wrap, and prints nothing when n is
  // 0.
  for (size_t i = n; i-- > 0;)
    print_site_line (list[i], total_allocated, total_times);
  print_header (origin);
  amount allocated = amount_of (total_allocated);
  amount times = amount_of (total_times);
  amount items = amount_of (total_items);
  fprintf (stderr, "%s%64lu%c%25lu%c%16lu%c\n", "Total", allocated.value,
           allocated.unit, times.value, times.unit, items.value, items.unit);
  print_dash_line ();
  fputc ('\n', stderr);
  free (list);
}

void
vec_stats_dump ()
{
  alloc_stats_dump (&vec_stats, ORIGIN_HEAP_VECTORS);
}

namespace {

alloc_stats plain_stats;

void
destroy_plain_stats ()
{
  alloc_stats_destroy (&plain_stats);
}

} // namespace

alloc_stats *
plain_container_stats ()
{
  // A function-local static, so the lambda runs once, on the first call, and C++ makes that first
  // run safe between threads.
  static alloc_stats *stats = [] {
    alloc_stats_init (&plain_stats);
    atexit (destroy_plain_stats);
    return &plain_stats;
  }();
  return stats;
}
