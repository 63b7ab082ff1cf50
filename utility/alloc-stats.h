/* Allocation statistics: what containers allocate, counted per allocation
   site, and the usage table printed from it.  */
#ifndef TAV_UTILITY_ALLOC_STATS_H
#define TAV_UTILITY_ALLOC_STATS_H

#include "utility/hash-table.h"

#include <cstdint>

enum alloc_origin
{
  ORIGIN_HASH_TABLES,
  ORIGIN_HASH_MAPS,
  ORIGIN_HASH_SETS,
  ORIGIN_HEAP_VECTORS,
  ORIGIN_BITMAPS,
  ORIGIN_TGC_MEMORY,
  ORIGIN_ALLOC_POOL,
  ORIGIN_COUNT
};

extern const char *const alloc_origin_names[ORIGIN_COUNT];

struct alloc_site
{
  const char *file;
  const char *function;
  uint32_t line;
  /* An alloc_origin.  */
  uint32_t origin;
};

/* A plain-container usage fills only the first four.  */
struct alloc_usage
{
  uint64_t allocated;
  uint64_t times;
  uint64_t peak;
  uint64_t instances;
  uint64_t items;
  uint64_t peak_items;
  uint64_t element_size;
};

/* Sites by file, function and line.  */
struct alloc_site_hash : pointer_hash<const alloc_site>
{
  static hashval_t hash (const alloc_site *site);
  static bool equal (const alloc_site *a, const alloc_site *b);
};

struct alloc_block_usage
{
  alloc_usage *usage;
  uint64_t extra;
};

typedef hash_map<alloc_site_hash, alloc_usage *> alloc_site_map;
typedef hash_map<pointer_hash<const void>, alloc_block_usage> alloc_block_map;

struct alloc_stats
{
  alloc_site_map *sites;
  alloc_block_map *blocks;
  /* Same shape as the block map; nothing fills it.  */
  alloc_block_map *objects;
};

void alloc_stats_init (alloc_stats *stats);
void alloc_stats_destroy (alloc_stats *stats);
void record_overhead (alloc_stats *stats, const void *block, size_t count,
                      size_t element_size);
void release_overhead (alloc_stats *stats, const void *block, size_t bytes,
                       size_t count, bool remove);
void alloc_stats_dump (alloc_stats *stats, alloc_origin origin);

/* The statistics of vectors, built at start-up and torn down at exit.  */
extern alloc_stats vec_stats;
void vec_stats_dump ();
/* The store of plain-container usages, built on first use.  */
alloc_stats *plain_container_stats ();

#endif
