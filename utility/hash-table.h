/* The typed open-addressing table, instantiated for each entry type.  A
   descriptor names the entry type, the key type it is looked up by, the
   hash and equality, and the empty and deleted states; every instance
   shares the prime sizes, probe sequence and growth rule of the open
   table.  Entries are plain data: they are moved with their bits.  */
#ifndef TAV_UTILITY_HASH_TABLE_H
#define TAV_UTILITY_HASH_TABLE_H

#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/hash-common.h"
#include "utility/tgc.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

/* Zeroed and released storage of tables whose entries live in the tgc
   heap.  */

/* Report of two entries that compare equal but hash differently.  */
[[noreturn]] void hashtab_chk_error ();

enum { HASH_TABLE_TGC_HEAP = 1 };

/* Descriptor of a table of pointers: 0 is empty, 1 deleted; the hash is
   the address shifted right by 3.  */
template <typename T>
struct pointer_hash
{
  typedef T *value_type;
  typedef T *compare_type;
  static const bool empty_zero_p = true;

  static hashval_t hash (const value_type &p)
  {
    return (hashval_t) ((uintptr_t) p >> 3);
  }
  static bool equal (const value_type &a, const compare_type &b)
  {
    return a == b;
  }
  static void mark_empty (value_type &e) { e = nullptr; }
  static void mark_deleted (value_type &e) { e = reinterpret_cast<T *> (1); }
  static bool is_empty (const value_type &e) { return e == nullptr; }
  static bool is_deleted (const value_type &e)
  {
    return e == reinterpret_cast<T *> (1);
  }
};

/* Descriptor of a table of integers with two values reserved as markers;
   keys that may be 0 use -1 and -2.  */
template <typename T, T empty_value, T deleted_value>
struct int_hash
{
  typedef T value_type;
  typedef T compare_type;
  static const bool empty_zero_p = empty_value == 0;

  static hashval_t hash (const value_type &v) { return (hashval_t) v; }
  static bool equal (const value_type &a, const compare_type &b)
  {
    return a == b;
  }
  static void mark_empty (value_type &e) { e = empty_value; }
  static void mark_deleted (value_type &e) { e = deleted_value; }
  static bool is_empty (const value_type &e) { return e == empty_value; }
  static bool is_deleted (const value_type &e) { return e == deleted_value; }
};

/* Descriptor of a table of NUL-terminated texts compared by content; the
   table does not own them.  */
struct text_key_hash : pointer_hash<const char>
{
  static hashval_t hash (const char *text) { return text_hash (text); }
  static bool equal (const char *a, const char *b)
  {
    return text_equal (a, b);
  }
};

template <typename Descriptor>
struct hash_table
{
  typedef typename Descriptor::value_type value_type;
  typedef typename Descriptor::compare_type compare_type;
  static_assert (std::is_trivially_copyable<value_type>::value,
                 "hash_table entries are moved as plain bits");

  value_type *entries;
  size_t size;
  /* Live entries plus deleted slots.  */
  size_t elements;
  size_t deleted;
  uint32_t searches;
  uint32_t collisions;
  uint32_t prime_index;
  /* HASH_TABLE_TGC_HEAP: the entries live in the tgc heap.  */
  uint32_t flags;

  explicit hash_table (size_t size_hint = 13, bool tgc_heap = false);
  ~hash_table () { release_entries (entries); }
  hash_table (const hash_table &) = delete;
  hash_table &operator= (const hash_table &) = delete;

  size_t live_count () const { return elements - deleted; }
  double collision_ratio () const
  {
    return searches ? (double) collisions / searches : 0;
  }

  /* The entry equal to KEY, or null.  */
  value_type *find_with_hash (const compare_type &key, hashval_t hash)
  {
    return find_slot_with_hash (key, hash, NO_INSERT);
  }
  value_type *find (const compare_type &key)
  {
    return find_with_hash (key, Descriptor::hash (key));
  }
  /* The slot of the entry equal to KEY; with INSERT, when absent, an empty
   slot counted as used that the caller fills.  */
  value_type *find_slot_with_hash (const compare_type &key, hashval_t hash,
                                   hash_insert_option insert);
  value_type *find_slot (const compare_type &key, hash_insert_option insert)
  {
    return find_slot_with_hash (key, Descriptor::hash (key), insert);
  }
  void remove_elt_with_hash (const compare_type &key, hashval_t hash);
  void remove_elt (const compare_type &key)
  {
    remove_elt_with_hash (key, Descriptor::hash (key));
  }
  /* Marks the entry in SLOT deleted.  */
  void clear_slot (value_type *slot);
  /* Drops every entry, keeping the size.  */
  void empty ();
  /* Rehashes to the size the growth rule gives, dropping deleted slots.  */
  void regrow ();

  /* Entries in slot order, skipping empty and deleted slots.  */
  class iterator
  {
  public:
    iterator (value_type *slot, value_type *limit) : m_slot (slot),
      m_limit (limit)
    {
      settle ();
    }
    value_type &operator* () const { return *m_slot; }
    value_type *operator-> () const { return m_slot; }
    iterator &operator++ ()
    {
      ++m_slot;
      settle ();
      return *this;
    }
    bool operator!= (const iterator &other) const
    {
      return m_slot != other.m_slot;
    }

  private:
    void settle ()
    {
      while (m_slot < m_limit
             && (Descriptor::is_empty (*m_slot)
                 || Descriptor::is_deleted (*m_slot)))
        ++m_slot;
    }
    value_type *m_slot;
    value_type *m_limit;
  };
  iterator begin () const { return iterator (entries, entries + size); }
  iterator end () const
  {
    return iterator (entries + size, entries + size);
  }

private:
  value_type *alloc_entries (size_t n) const;
  void release_entries (value_type *block) const;
};

template <typename D>
hash_table<D>::hash_table (size_t size_hint, bool tgc_heap)
  : searches (0), collisions (0), flags (tgc_heap ? HASH_TABLE_TGC_HEAP : 0)
{
  prime_index = hash_table_higher_prime_index (size_hint);
  size = hash_prime_table[prime_index].prime;
  elements = deleted = 0;
  entries = alloc_entries (size);
}

template <typename D>
typename hash_table<D>::value_type *
hash_table<D>::alloc_entries (size_t n) const
{
  value_type *block;
  if (flags & HASH_TABLE_TGC_HEAP)
    {
      block = static_cast<value_type *> (
        tgc_internal_cleared_alloc (n * sizeof (value_type), nullptr,
                                    sizeof (value_type), n));
      if (!block)
        report_internal_assertion_failure ("hash-table", 769,
                                           "alloc_entries");
    }
  else
    block = static_cast<value_type *> (calloc_or_exit (n,
                                                       sizeof (value_type)));
  if (!D::empty_zero_p)
    for (size_t i = 0; i < n; i++)
      D::mark_empty (block[i]);
  return block;
}

template <typename D>
void
hash_table<D>::release_entries (value_type *block) const
{
  if (flags & HASH_TABLE_TGC_HEAP)
    tgc_release (block);
  else
    free (block);
}

template <typename D>
typename hash_table<D>::value_type *
hash_table<D>::find_slot_with_hash (const compare_type &key, hashval_t hash,
                                    hash_insert_option insert)
{
  if (insert == INSERT && hash_needs_rehash_p (elements, size))
    regrow ();
  searches++;
  value_type *first_deleted;
  value_type *slot = hash_probe (
    entries, size, prime_index, hash, collisions,
    [&key] (const value_type &e) {
      if (D::is_empty (e))
        return HASH_PROBE_EMPTY;
      if (D::is_deleted (e))
        return HASH_PROBE_DELETED;
      return D::equal (e, key) ? HASH_PROBE_MATCH : HASH_PROBE_OTHER;
    },
    &first_deleted);
  if (!D::is_empty (*slot))
    return slot;
  if (insert == NO_INSERT)
    return nullptr;
  if (first_deleted)
    {
      D::mark_empty (*first_deleted);
      deleted--;
      return first_deleted;
    }
  elements++;
  return slot;
}

template <typename D>
void
hash_table<D>::remove_elt_with_hash (const compare_type &key, hashval_t hash)
{
  value_type *slot = find_slot_with_hash (key, hash, NO_INSERT);
  if (slot)
    clear_slot (slot);
}

template <typename D>
void
hash_table<D>::clear_slot (value_type *slot)
{
  D::mark_deleted (*slot);
  deleted++;
}

template <typename D>
void
hash_table<D>::empty ()
{
  for (size_t i = 0; i < size; i++)
    D::mark_empty (entries[i]);
  elements = deleted = 0;
}

template <typename D>
void
hash_table<D>::regrow ()
{
  value_type *old_entries = entries;
  size_t old_size = size;
  size_t live = elements - deleted;
  prime_index = hash_rehash_prime_index (live, size, prime_index,
                                         hash_table_higher_prime_index);
  size = hash_prime_table[prime_index].prime;
  entries = alloc_entries (size);
  elements = live;
  deleted = 0;
  for (size_t i = 0; i < old_size; i++)
    {
      value_type &e = old_entries[i];
      if (D::is_empty (e) || D::is_deleted (e))
        continue;
      value_type *first_deleted;
      uint32_t uncounted = 0;
      value_type *slot = hash_probe (
        entries, size, prime_index, D::hash (e), uncounted,
        [] (const value_type &s) {
          return D::is_empty (s) ? HASH_PROBE_EMPTY : HASH_PROBE_OTHER;
        },
        &first_deleted);
      *slot = e;
    }
  release_entries (old_entries);
}

/* Descriptor of a map's entries from the key descriptor K.  */
template <typename K, typename Value>
struct hash_map_descriptor
{
  struct value_type
  {
    typename K::value_type key;
    Value value;
  };
  typedef typename K::compare_type compare_type;
  static const bool empty_zero_p = K::empty_zero_p;

  static hashval_t hash (const value_type &e) { return K::hash (e.key); }
  static hashval_t hash (const compare_type &k) { return K::hash (k); }
  static bool equal (const value_type &e, const compare_type &k)
  {
    return K::equal (e.key, k);
  }
  static void mark_empty (value_type &e) { K::mark_empty (e.key); }
  static void mark_deleted (value_type &e) { K::mark_deleted (e.key); }
  static bool is_empty (const value_type &e) { return K::is_empty (e.key); }
  static bool is_deleted (const value_type &e)
  {
    return K::is_deleted (e.key);
  }
};

/* A map from keys described by K to plain values, on a typed table.  */
template <typename K, typename Value>
struct hash_map
{
  typedef hash_map_descriptor<K, Value> descriptor;
  typedef typename descriptor::value_type entry;
  typedef typename K::compare_type key_type;

  hash_table<descriptor> table;

  explicit hash_map (size_t size_hint = 13, bool tgc_heap = false)
    : table (size_hint, tgc_heap)
  {
  }

  /* The value of KEY, or null.  */
  Value *get (const key_type &key)
  {
    entry *e = table.find (key);
    return e ? &e->value : nullptr;
  }
  /* The value of KEY, a zeroed one made when absent; *EXISTED says
     which.  */
  Value &get_or_insert (const key_type &key, bool *existed = nullptr)
  {
    entry *e = table.find_slot (key, INSERT);
    bool found = !descriptor::is_empty (*e);
    if (!found)
      {
        e->key = key;
        e->value = Value ();
      }
    if (existed)
      *existed = found;
    return e->value;
  }
  /* Sets KEY to VALUE; true when KEY was present.  */
  bool put (const key_type &key, const Value &value)
  {
    bool existed;
    get_or_insert (key, &existed) = value;
    return existed;
  }
  void remove (const key_type &key) { table.remove_elt (key); }
  size_t live_count () const { return table.live_count (); }
  typename hash_table<descriptor>::iterator begin () const
  {
    return table.begin ();
  }
  typename hash_table<descriptor>::iterator end () const
  {
    return table.end ();
  }
};

#endif
