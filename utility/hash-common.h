/* What the two open-addressing tables share: the table of prime sizes with
   the multipliers that replace division in the probe loop, the insertion
   request, and the hash and equality functions handed to the tables.  */
#ifndef TAV_UTILITY_HASH_COMMON_H
#define TAV_UTILITY_HASH_COMMON_H

#include <cstddef>
#include <cstdint>

typedef uint32_t hashval_t;

/* A prime size with the magic numbers for x mod prime and x mod
   (prime - 2).  */
struct hash_prime_row
{
  uint32_t prime;
  uint32_t inverse;
  uint32_t inverse_m2;
  uint32_t shift;
};

enum { HASH_PRIME_ROW_COUNT = 30 };

extern const hash_prime_row hash_prime_table[HASH_PRIME_ROW_COUNT];

enum hash_insert_option
{
  NO_INSERT = 0,
  INSERT = 1
};

/* X mod D through the multiplier INV and SHIFT of D's row.  */
inline hashval_t
hash_mod_1 (hashval_t x, hashval_t d, hashval_t inv, uint32_t shift)
{
  hashval_t t1 = (hashval_t) (((uint64_t) x * inv) >> 32);
  hashval_t q = (t1 + ((x - t1) >> 1)) >> shift;
  return x - q * d;
}

/* First probe index of hash H in a table of the size of row INDEX.  */
inline hashval_t
hash_mod (hashval_t h, unsigned index)
{
  const hash_prime_row *p = &hash_prime_table[index];
  return hash_mod_1 (h, p->prime, p->inverse, p->shift);
}

/* Probe step of hash H: 1 + H mod (prime - 2).  */
inline hashval_t
hash_mod_step (hashval_t h, unsigned index)
{
  const hash_prime_row *p = &hash_prime_table[index];
  return 1 + hash_mod_1 (h, p->prime - 2, p->inverse_m2, p->shift);
}

/* Index of the first row whose prime is at least N; the open table's form
   prints a message and aborts past the last prime, the typed table's form
   goes to the assertion handler.  */
unsigned open_hash_prime_index (unsigned long n);
unsigned hash_table_higher_prime_index (unsigned long n);

/* What a probe finds in a slot.  */
enum hash_probe_kind
{
  HASH_PROBE_EMPTY,
  HASH_PROBE_DELETED,
  HASH_PROBE_MATCH,
  HASH_PROBE_OTHER
};

/* The probe walk both tables share: start at HASH mod size, step by
   1 + HASH mod (size - 2), stop at an empty slot or a match.  CLASSIFY
   tells what a slot holds.  Returns the matching or the ending empty slot;
   *FIRST_DELETED gets the first deleted slot passed (null when none).  */
template <typename Entry, typename Classify>
inline Entry *
hash_probe (Entry *entries, size_t size, unsigned prime_index, hashval_t hash,
            uint32_t &collisions, Classify classify, Entry **first_deleted)
{
  size_t index = hash_mod (hash, prime_index);
  hashval_t step = 0;
  *first_deleted = nullptr;
  for (;;)
    {
      Entry *entry = &entries[index];
      switch (classify (*entry))
        {
        case HASH_PROBE_EMPTY:
        case HASH_PROBE_MATCH:
          return entry;
        case HASH_PROBE_DELETED:
          if (!*first_deleted)
            *first_deleted = entry;
          break;
        case HASH_PROBE_OTHER:
          break;
        }
      if (step == 0)
        step = hash_mod_step (hash, prime_index);
      collisions++;
      index += step;
      if (index >= size)
        index -= size;
    }
}

/* An insertion rehashes first at three quarters load, deleted slots
   counting as full.  */
inline bool
hash_needs_rehash_p (size_t elements, size_t size)
{
  return (uint64_t) elements * 4 >= (uint64_t) size * 3;
}

/* Row of the size a rehash gives a table of SIZE slots (row INDEX) holding
   LIVE elements: about twice the live count when the table is too full or
   too sparse, else the same size.  PRIME_INDEX_FN finds the new row.  */
unsigned hash_rehash_prime_index (size_t live, size_t size, unsigned index,
                                  unsigned (*prime_index_fn) (unsigned long));

/* The 96-bit mixing step of the lookup2 hash.  */
inline void
hash_lookup2_mix (hashval_t &a, hashval_t &b, hashval_t &c)
{
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

hashval_t open_hash_ptr_hash (const void *p);
int open_hash_ptr_equal (const void *a, const void *b);
hashval_t text_hash (const void *text);
int text_equal (const void *a, const void *b);
hashval_t mix_hash_bytes (const void *bytes, size_t length, hashval_t seed);

#endif
