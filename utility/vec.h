/* The growable vector: a header of two 32-bit words followed by the
   elements, in a heap block of its own or in storage embedded in an owning
   object.  An absent vector is a null pointer; the operations below that
   take a vector by reference create or move it as needed.  Elements are
   plain data, moved with their bits.  */
#ifndef TAV_UTILITY_VEC_H
#define TAV_UTILITY_VEC_H

#include "utility/alloc.h"
#include "utility/merge-sort.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

/* The new slot count of a heap vector of ALLOCATED slots that must hold
   DESIRED; ALLOCATED must be below DESIRED.  */
unsigned calculate_allocation_1 (unsigned allocated, unsigned desired);

enum : uint32_t
{
  VEC_EMBEDDED_FLAG = 0x80000000u,
  VEC_ALLOCATED_MASK = 0x7fffffffu
};

template <typename T>
struct vec
{
  static_assert (std::is_trivially_copyable<T>::value,
                 "vec elements are moved as plain bits");
  static_assert (alignof (T) <= 8, "vec elements follow an 8-byte header");

  /* Allocated slots; VEC_EMBEDDED_FLAG when the storage belongs to an
     owning object.  */
  uint32_t alloc_word;
  uint32_t used;

  unsigned allocated () const { return alloc_word & VEC_ALLOCATED_MASK; }
  bool embedded_p () const { return (alloc_word & VEC_EMBEDDED_FLAG) != 0; }
  unsigned length () const { return used; }
  bool is_empty () const { return used == 0; }
  T *address ()
  {
    return reinterpret_cast<T *> (reinterpret_cast<char *> (this) + 8);
  }
  const T *address () const
  {
    return reinterpret_cast<const T *> (
      reinterpret_cast<const char *> (this) + 8);
  }
  T &operator[] (unsigned i) { return address ()[i]; }
  const T &operator[] (unsigned i) const { return address ()[i]; }
  T &last () { return address ()[used - 1]; }
  T *begin () { return address (); }
  T *end () { return address () + used; }

  /* Appends X; the caller has made room.  */
  T *quick_push (const T &x)
  {
    T *slot = &address ()[used++];
    *slot = x;
    return slot;
  }
  T pop () { return address ()[--used]; }
  /* Inserts X at IX, moving the later elements up; the caller has made
     room.  */
  void quick_insert (unsigned ix, const T &x)
  {
    T *slot = &address ()[ix];
    memmove (slot + 1, slot, (size_t) (used++ - ix) * sizeof (T));
    *slot = x;
  }
  /* Removes the element at IX, keeping the order of the rest.  */
  void ordered_remove (unsigned ix)
  {
    T *slot = &address ()[ix];
    memmove (slot, slot + 1, (size_t) (--used - ix) * sizeof (T));
  }
  /* Removes the element at IX, moving the last element into its place.  */
  void unordered_remove (unsigned ix)
  {
    address ()[ix] = address ()[--used];
  }
  void truncate (unsigned n)
  {
    if (n < used)
      used = n;
  }
  void qsort (sort_cmp_fn cmp)
  {
    merge_sort_elements (address (), used, sizeof (T), cmp);
  }
  void stable_sort (sort_cmp_fn cmp)
  {
    merge_sort_stable (address (), used, sizeof (T), cmp);
  }
};

/* Storage for up to N elements inside an owning object.  The vector moves
   to the heap when it outgrows it; the buffer stays with its owner.  */
template <typename T, unsigned N>
struct embedded_vec
{
  vec<T> header;
  T storage[N];

  embedded_vec ()
  {
    static_assert (offsetof (embedded_vec, storage) == 8,
                   "elements must follow the header");
    header.alloc_word = N | VEC_EMBEDDED_FLAG;
    header.used = 0;
  }
  embedded_vec (const embedded_vec &) = delete;
  embedded_vec &operator= (const embedded_vec &) = delete;
  vec<T> *get () { return &header; }
};

template <typename T>
inline size_t
vec_block_size (unsigned slots)
{
  return 8 + (size_t) slots * sizeof (T);
}

/* A new heap vector of SLOTS slots holding the USED elements at FROM.  */
template <typename T>
inline vec<T> *
vec_new_heap (unsigned slots, const vec<T> *from)
{
  vec<T> *v = static_cast<vec<T> *> (malloc_or_exit (vec_block_size<T> (slots)));
  v->alloc_word = slots;
  v->used = from ? from->used : 0;
  if (v->used)
    memcpy (v->address (), from->address (), (size_t) v->used * sizeof (T));
  return v;
}

/* Makes room for N more elements.  */
template <typename T>
inline void
vec_safe_reserve (vec<T> *&v, unsigned n)
{
  if (!v)
    {
      v = vec_new_heap<T> (n < 4 ? 4 : n, nullptr);
      return;
    }
  unsigned want = v->used + n;
  if (want <= v->allocated ())
    return;
  if (v->embedded_p ())
    {
      v = vec_new_heap<T> (want < 4 ? 4 : want, v);
      return;
    }
  unsigned slots = calculate_allocation_1 (v->allocated (), want);
  v = static_cast<vec<T> *> (realloc_or_exit (v, vec_block_size<T> (slots)));
  v->alloc_word = slots;
}

template <typename T>
inline T *
vec_safe_push (vec<T> *&v, const T &x)
{
  vec_safe_reserve (v, 1);
  return v->quick_push (x);
}

template <typename T>
inline void
vec_safe_insert (vec<T> *&v, unsigned ix, const T &x)
{
  vec_safe_reserve (v, 1);
  v->quick_insert (ix, x);
}

template <typename T>
inline unsigned
vec_safe_length (const vec<T> *v)
{
  return v ? v->used : 0;
}

template <typename T>
inline bool
vec_safe_is_empty (const vec<T> *v)
{
  return !v || v->used == 0;
}

template <typename T>
inline void
vec_safe_truncate (vec<T> *v, unsigned n)
{
  if (v)
    v->truncate (n);
}

/* Appends the elements of SRC to V.  */
template <typename T>
inline void
vec_safe_splice (vec<T> *&v, const vec<T> *src)
{
  unsigned n = vec_safe_length (src);
  if (n == 0)
    return;
  vec_safe_reserve (v, n);
  memcpy (v->address () + v->used, src->address (), (size_t) n * sizeof (T));
  v->used += n;
}

/* Releases a heap vector; embedded storage stays with its owner.  V becomes
   absent either way.  */
template <typename T>
inline void
vec_free (vec<T> *&v)
{
  if (v && !v->embedded_p ())
    free (v);
  v = nullptr;
}

#endif
