/* Merge sort with sorting networks at the leaves.  The comparator is the
   only indirect call: element moves are inline copies, and the networks and
   the merge select with masks rather than branches on the comparison.  */
#include "utility/merge-sort.h"

#include "utility/alloc.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct plain_compare
{
  sort_cmp_fn fn;
  int operator() (const void *a, const void *b) const { return fn (a, b); }
};

struct context_compare
{
  sort_cmp_ctx_fn fn;
  void *context;
  int operator() (const void *a, const void *b) const
  {
    return fn (a, b, context);
  }
};

template <typename Compare>
struct sort_state
{
  Compare cmp;
  size_t size;
  /* Largest count a network sorts: 5, or 3 when the sort must be
     stable.  */
  size_t network_limit;
};

/* Stack scratch; half the elements of a sort fit here up to 65
   pointer-sized elements.  */
const size_t stack_scratch_bytes = 256;

/* A ^ B when A sorts before B, else 0.  */
template <typename Compare>
inline uintptr_t
merge_swap_mask (const char *a, const char *b, const sort_state<Compare> &s)
{
  uintptr_t take = s.cmp (a, b) < 0;
  return -take & ((uintptr_t) a ^ (uintptr_t) b);
}

inline void
copy_element (char *dst, const char *src, size_t size)
{
  if (size == 8)
    memcpy (dst, src, 8);
  else if (size == 4)
    memcpy (dst, src, 4);
  else
    memcpy (dst, src, size);
}

inline void
swap_bytes (char *a, char *b, size_t size)
{
  for (size_t i = 0; i < size; i++)
    {
      char t = a[i];
      a[i] = b[i];
      b[i] = t;
    }
}

/* Writes the N elements that E points to, in that order, to OUT.  Every
   value is read before any is written, so OUT may be the input.  */
template <typename Word>
inline void
write_words (char *const *e, size_t n, char *out)
{
  Word v[5];
  for (size_t i = 0; i < n; i++)
    memcpy (&v[i], e[i], sizeof (Word));
  memcpy (out, v, n * sizeof (Word));
}

void
write_network_result (char **e, size_t n, char *in, char *out, size_t size)
{
  if (size == 8)
    write_words<uint64_t> (e, n, out);
  else if (size == 4)
    write_words<uint32_t> (e, n, out);
  else if (in != out)
    for (size_t i = 0; i < n; i++)
      memcpy (out + i * size, e[i], size);
  else
    /* In place: bring each element home with swaps, following the one
       that was displaced.  */
    for (size_t i = 0; i < n; i++)
      {
        char *home = out + i * size;
        if (e[i] == home)
          continue;
        swap_bytes (home, e[i], size);
        for (size_t j = i + 1; j < n; j++)
          if (e[j] == home)
            {
              e[j] = e[i];
              break;
            }
      }
}

/* Sorts the N (2 to 5) elements at IN into OUT.  */
template <typename Compare>
void
network_sort (char *in, size_t n, char *out, const sort_state<Compare> &s)
{
  char *e[5];
  for (size_t i = 0; i < n; i++)
    e[i] = in + i * s.size;
  /* Swaps X and Y when Y sorts before X: equal elements never swap.  */
  auto exchange = [&e, &s] (int x, int y) {
    uintptr_t mask = merge_swap_mask (e[y], e[x], s);
    e[x] = (char *) ((uintptr_t) e[x] ^ mask);
    e[y] = (char *) ((uintptr_t) e[y] ^ mask);
  };
  switch (n)
    {
    case 2:
      exchange (0, 1);
      break;
    case 3:
      exchange (0, 1);
      exchange (1, 2);
      exchange (0, 1);
      break;
    case 4:
      exchange (0, 1);
      exchange (2, 3);
      exchange (0, 2);
      exchange (1, 3);
      exchange (1, 2);
      break;
    case 5:
      exchange (0, 1);
      exchange (3, 4);
      exchange (2, 4);
      exchange (2, 3);
      exchange (0, 3);
      exchange (1, 4);
      exchange (0, 2);
      exchange (1, 3);
      exchange (1, 2);
      break;
    }
  write_network_result (e, n, in, out, s.size);
}

/* Merges the sorted runs L (NL elements) and R (NR elements, already at
   OUT + NL) into OUT.  Ties take the left element.  */
template <typename Compare>
void
merge_runs (char *l, size_t nl, char *r, size_t nr, char *out,
            const sort_state<Compare> &s)
{
  size_t size = s.size;
  char *l_end = l + nl * size;
  char *r_end = r + nr * size;
  char *o = out;
  if (s.cmp (r, l_end - size) < 0)
    for (;;)
      {
        uintptr_t mask = merge_swap_mask (r, l, s);
        copy_element (o, (char *) ((uintptr_t) l ^ mask), size);
        size_t took_right = mask != 0;
        r += took_right * size;
        l += (took_right ^ 1) * size;
        o += size;
        /* Once the left run is used up, the rest of the right run is
           already in place.  */
        if (o == r || r == r_end)
          break;
      }
  memcpy (o, l, l_end - l);
}

/* Sorts the N elements at IN into OUT, which is IN itself or a disjoint
   area; SCRATCH holds N / 2 elements when OUT is IN.  */
template <typename Compare>
void
merge_sort_pass (char *in, size_t n, char *out, char *scratch,
                 const sort_state<Compare> &s)
{
  if (n <= s.network_limit)
    {
      network_sort (in, n, out, s);
      return;
    }
  size_t nl = n / 2, nr = n - nl;
  char *mid = in + nl * s.size;
  char *r = out + nl * s.size;
  char *l = in == out ? scratch : in;
  merge_sort_pass (mid, nr, r, l, s);
  merge_sort_pass (in, nl, l, mid, s);
  merge_runs (l, nl, r, nr, out, s);
}

/* The common entry: a SIZE with its top bit set asks for a stable sort of
   elements of ~SIZE bytes.  */
template <typename Compare>
void
merge_sort_entry (void *base, size_t count, size_t size, Compare cmp)
{
  bool stable = size > SIZE_MAX / 2;
  if (stable)
    size = ~size;
  if (count < 2)
    return;
  sort_state<Compare> s = { cmp, size, stable ? 3u : 5u };
  alignas (16) char stack_scratch[stack_scratch_bytes];
  size_t scratch_bytes = count / 2 * size;
  char *scratch = scratch_bytes <= stack_scratch_bytes
                    ? stack_scratch
                    : static_cast<char *> (malloc_or_exit (scratch_bytes));
  merge_sort_pass (static_cast<char *> (base), count,
                   static_cast<char *> (base), scratch, s);
  if (scratch != stack_scratch)
    free (scratch);
}

} // namespace

void
merge_sort_elements (void *base, size_t count, size_t size, sort_cmp_fn cmp)
{
  merge_sort_entry (base, count, size, plain_compare{ cmp });
}

void
merge_sort_elements_ctx (void *base, size_t count, size_t size,
                         sort_cmp_ctx_fn cmp, void *context)
{
  merge_sort_entry (base, count, size, context_compare{ cmp, context });
}

void
merge_sort_stable (void *base, size_t count, size_t size, sort_cmp_fn cmp)
{
  merge_sort_elements (base, count, ~size, cmp);
}

void
merge_sort_stable_ctx (void *base, size_t count, size_t size,
                       sort_cmp_ctx_fn cmp, void *context)
{
  merge_sort_elements_ctx (base, count, ~size, cmp, context);
}
