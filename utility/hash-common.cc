/* The prime sizes and hash functions both open-addressing tables use.  The
   multipliers are computed at compile time from their defining formula, so
   the table cannot drift from it.  */
#include "utility/hash-common.h"

#include "utility/assert-handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t
bit_length (uint32_t x)
{
  uint32_t n = 0;
  for (; x; x >>= 1)
    n++;
  return n;
}

/* floor (2^32 * (2^(shift+1) - d) / d) + 1: with it, x mod d takes one
   multiplication, a shift and a subtraction for every 32-bit x.  */
constexpr uint32_t
inverse_of (uint64_t d, uint32_t shift)
{
  return (uint32_t) (((((uint64_t) 1 << (shift + 1)) - d) << 32) / d + 1);
}

constexpr hash_prime_row
prime_row (uint32_t prime)
{
  uint32_t shift = bit_length (prime - 1) - 1;
  /* The two smallest rows hold one more for prime - 2; that multiplier is
     exact too, and the stored value is the one tables have always had.  */
  uint32_t bump = prime <= 13 ? 1 : 0;
  return { prime, inverse_of (prime, shift),
           inverse_of (prime - 2, shift) + bump, shift };
}

int
prime_row_at_least (unsigned long n)
{
  unsigned low = 0, high = HASH_PRIME_ROW_COUNT;
  while (low != high)
    {
      unsigned mid = low + (high - low) / 2;
      if (n > hash_prime_table[mid].prime)
        low = mid + 1;
      else
        high = mid;
    }
  return n > hash_prime_table[HASH_PRIME_ROW_COUNT - 1].prime ? -1 : (int) low;
}

uint32_t
read_le32 (const unsigned char *p)
{
  return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16
         | (uint32_t) p[3] << 24;
}

} // namespace

constinit const hash_prime_row hash_prime_table[HASH_PRIME_ROW_COUNT] = {
  prime_row (7),          prime_row (13),         prime_row (31),
  prime_row (61),         prime_row (127),        prime_row (251),
  prime_row (509),        prime_row (1021),       prime_row (2039),
  prime_row (4093),       prime_row (8191),       prime_row (16381),
  prime_row (32749),      prime_row (65521),      prime_row (131071),
  prime_row (262139),     prime_row (524287),     prime_row (1048573),
  prime_row (2097143),    prime_row (4194301),    prime_row (8388593),
  prime_row (16777213),   prime_row (33554393),   prime_row (67108859),
  prime_row (134217689),  prime_row (268435399),  prime_row (536870909),
  prime_row (1073741789), prime_row (2147483647), prime_row (4294967291u),
};

unsigned
open_hash_prime_index (unsigned long n)
{
  int index = prime_row_at_least (n);
  if (index < 0)
    {
      fprintf (stderr, "Cannot find prime bigger than %lu\n", n);
      abort ();
    }
  return index;
}

unsigned
hash_table_higher_prime_index (unsigned long n)
{
  int index = prime_row_at_least (n);
  if (index < 0)
    report_internal_assertion_failure ("hash-table", 99,
                                       "hash_table_higher_prime_index");
  return index;
}

unsigned
hash_rehash_prime_index (size_t live, size_t size, unsigned index,
                         unsigned (*prime_index_fn) (unsigned long))
{
  size_t sparse_limit = live * 8 > 32 ? live * 8 : 32;
  if (live * 2 > size || size > sparse_limit)
    return prime_index_fn (live * 2);
  return index;
}

hashval_t
open_hash_ptr_hash (const void *p)
{
  uint64_t v = (uintptr_t) p;
  hashval_t a = 0x9E3779B9u + (hashval_t) (v >> 32);
  hashval_t b = 0x9E3779B9u + (hashval_t) v;
  hashval_t c = 0x42135234u;
  hash_lookup2_mix (a, b, c);
  return c;
}

int
open_hash_ptr_equal (const void *a, const void *b)
{
  return a == b;
}

hashval_t
text_hash (const void *text)
{
  hashval_t r = 0;
  for (const unsigned char *p = static_cast<const unsigned char *> (text);
       *p; p++)
    r = r * 67 + *p - 113;
  return r;
}

int
text_equal (const void *a, const void *b)
{
  return strcmp (static_cast<const char *> (a),
                 static_cast<const char *> (b)) == 0;
}

/* The lookup2 hash.  Words are assembled byte by byte, which gives the
   little-endian reading at any alignment.  */
hashval_t
mix_hash_bytes (const void *bytes, size_t length, hashval_t seed)
{
  const unsigned char *k = static_cast<const unsigned char *> (bytes);
  hashval_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = seed;
  size_t len = length;
  for (; len >= 12; k += 12, len -= 12)
    {
      a += read_le32 (k);
      b += read_le32 (k + 4);
      c += read_le32 (k + 8);
      hash_lookup2_mix (a, b, c);
    }
  c += (hashval_t) length;
  /* The tail: bytes 0-3 into a, 4-7 into b, 8-10 into c from its second
     byte up (its low byte holds the length).  */
  for (size_t i = 0; i < len; i++)
    {
      hashval_t byte = k[i];
      if (i < 4)
        a += byte << (8 * i);
      else if (i < 8)
        b += byte << (8 * (i - 4));
      else
        c += byte << (8 * (i - 7));
    }
  hash_lookup2_mix (a, b, c);
  return c;
}
