/* An ordered map kept as a splay tree: each lookup moves the key it looks
   for to the root, so the runs of nearby keys that the edit context asks
   for (one file, one line after another) stay cheap.  Keys and values are
   plain words; the map calls its release functions on the ones it drops.
   Walks and deletion use the nodes' link field instead of recursion, so a
   degenerate tree cannot exhaust the stack.  */
#ifndef TAV_DIAGNOSTICS_SPLAY_MAP_H
#define TAV_DIAGNOSTICS_SPLAY_MAP_H

#include <cstdint>

typedef uintptr_t splay_key;
typedef uintptr_t splay_value;
typedef int (*splay_compare_fn) (splay_key a, splay_key b);
typedef void (*splay_release_key_fn) (splay_key key);
typedef void (*splay_release_value_fn) (splay_value value);

struct splay_node
{
  splay_key key;
  splay_value value;
  splay_node *left;
  splay_node *right;
  splay_node *link;
};

struct splay_map
{
  splay_node *root;
  splay_compare_fn compare;
  splay_release_key_fn release_key;
  splay_release_value_fn release_value;
};

typedef int (*splay_walk_fn) (splay_node *node, void *data);

void splay_map_init (splay_map *map, splay_compare_fn compare,
                     splay_release_key_fn release_key,
                     splay_release_value_fn release_value);
/* Releases every key and value and frees the nodes; the map is empty
   afterwards.  */
void splay_map_delete_all (splay_map *map);
splay_node *splay_map_lookup (splay_map *map, splay_key key);
splay_node *splay_map_insert (splay_map *map, splay_key key,
                              splay_value value);
/* The node with the smallest key greater than KEY, or null.  */
splay_node *splay_map_successor (splay_map *map, splay_key key);
splay_node *splay_map_min (splay_map *map);
/* Calls FN on every node in key order until it returns non-zero, which is
   then the result.  */
int splay_map_walk (splay_map *map, splay_walk_fn fn, void *data);

int splay_compare_strings (splay_key a, splay_key b);
int splay_compare_ints (splay_key a, splay_key b);

#endif
