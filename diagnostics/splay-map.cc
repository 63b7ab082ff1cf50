/* The splay tree behind the edit context's file and line maps.  */
#include "diagnostics/splay-map.h"

#include "utility/alloc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

splay_node *
rotate_right (splay_node *n)
{
  // Single right rotation: the left child becomes the subtree's root and takes N as its right
  // child, so the caller must store the returned node.
  splay_node *l = n->left;
  n->left = l->right;
  l->right = n;
  return l;
}

splay_node *
rotate_left (splay_node *n)
{
  splay_node *r = n->right;
  n->right = r->left;
  r->left = n;
  return r;
}

/* Brings KEY, or the last node on its search path, to the root, two
   levels at a time.  */
void
splay (splay_map *map, splay_key key)
{
  // Each pass compares KEY with the root and with the child on its side. It then rotates that
  // child, or the child's own child on KEY's side, up into the root. The loop stops once the root
  // equals KEY or the path ends, and this leaves no stored key between KEY and the root's key.
  while (map->root)
    {
      splay_node *root = map->root;
      int c1 = map->compare (key, root->key);
      if (c1 == 0)
        return;
      splay_node *child = c1 < 0 ? root->left : root->right;
      if (!child)
        return;
      int c2 = map->compare (key, child->key);
      // The child is KEY itself or has nothing further on KEY's side, so a single rotation that
      // lifts the child ends the splay.
      if (c2 == 0 || (c2 < 0 ? !child->left : !child->right))
        {
          map->root = c1 < 0 ? rotate_right (root) : rotate_left (root);
          return;
        }
      if (c1 < 0 && c2 < 0)
        root = rotate_right (rotate_right (root));
      else if (c1 > 0 && c2 > 0)
        root = rotate_left (rotate_left (root));
      else if (c1 < 0)
        {
          // Zig-zag: KEY lies between CHILD and ROOT. E.g. with root 10, child 5 and grandchild 7,
          // 7 ends on top with 5 to its left and 10 to its right.
          root->left = rotate_left (child);
          root = rotate_right (root);
        }
      else
        {
          root->right = rotate_right (child);
          root = rotate_left (root);
        }
      map->root = root;
    }
}

splay_node *
leftmost (splay_node *node)
{
  if (node)
    while (node->left)
      node = node->left;
  return node;
}

} // namespace

void
splay_map_init (splay_map *map, splay_compare_fn compare,
                splay_release_key_fn release_key,
                splay_release_value_fn release_value)
{
  map->root = nullptr;
  map->compare = compare;
  map->release_key = release_key;
  map->release_value = release_value;
}

void
splay_map_delete_all (splay_map *map)
{
  // The link fields form a stack of nodes still to free, so no recursion is needed. Children are
  // pushed before their parent is freed, and the release hooks see the key and value first.
  splay_node *pending = map->root;
  if (pending)
    pending->link = nullptr;
  while (pending)
    {
      splay_node *node = pending;
      pending = node->link;
      for (splay_node *child : { node->left, node->right })
        if (child)
          {
            child->link = pending;
            pending = child;
          }
      if (map->release_key)
        map->release_key (node->key);
      if (map->release_value)
        map->release_value (node->value);
      free (node);
    }
  map->root = nullptr;
}

splay_node *
splay_map_lookup (splay_map *map, splay_key key)
{
  splay (map, key);
  if (map->root && map->compare (key, map->root->key) == 0)
    return map->root;
  return nullptr;
}

splay_node *
splay_map_insert (splay_map *map, splay_key key, splay_value value)
{
  // The root is adjacent to KEY after the splay, so the root's side facing KEY moves whole to the
  // new node. E.g. with root 5 and KEY 3, the new node takes 5's left subtree and has 5 as its
  // right child.
  splay (map, key);
  splay_node *root = map->root;
  int c = root ? map->compare (key, root->key) : 0;
  if (root && c == 0)
    {
      // A duplicate key keeps its node and stored key; only the old value is released and
      // replaced.
      if (map->release_value)
        map->release_value (root->value);
      root->value = value;
      return root;
    }
  splay_node *node = (splay_node *) malloc_or_exit (sizeof *node);
  memset (node, 0, sizeof *node);
  node->key = key;
  node->value = value;
  if (root && c < 0)
    {
      node->left = root->left;
      node->right = root;
      root->left = nullptr;
    }
  else if (root)
    {
      node->right = root->right;
      node->left = root;
      root->right = nullptr;
    }
  map->root = node;
  return node;
}

splay_node *
splay_map_successor (splay_map *map, splay_key key)
{
  splay (map, key);
  if (!map->root)
    return nullptr;
  // The root is adjacent to KEY. If its key is greater it is the successor; otherwise the
  // successor is the leftmost node of its right subtree.
  if (map->compare (map->root->key, key) > 0)
    return map->root;
  return leftmost (map->root->right);
}

splay_node *
splay_map_min (splay_map *map)
{
  return leftmost (map->root);
}

int
splay_map_walk (splay_map *map, splay_walk_fn fn, void *data)
{
  // In-order traversal with a stack threaded through the link fields; FN returning non-zero stops
  // it at once.
  splay_node *stack = nullptr;
  splay_node *node = map->root;
  while (node || stack)
    {
      while (node)
        {
          node->link = stack;
          stack = node;
          node = node->left;
        }
      node = stack;
      stack = node->link;
      if (int result = fn (node, data))
        return result;
      node = node->right;
    }
  return 0;
}

int
splay_compare_strings (splay_key a, splay_key b)
{
  return strcmp ((const char *) a, (const char *) b);
}

int
splay_compare_ints (splay_key a, splay_key b)
{
  // Keys are truncated to int before they are compared, and the result is -1, 0 or 1.
  int x = (int) (intptr_t) a;
  int y = (int) (intptr_t) b;
  return x < y ? -1 : x > y;
}
