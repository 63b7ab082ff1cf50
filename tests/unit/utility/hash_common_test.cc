// The prime table with its division-free remainders, the prime search and
// the shared hash functions.
#include "utility/hash-common.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Pins the first and last rows field by field; the remainder test below reads p from the table
// itself, so it would still pass if a row held a different prime, and only these exact values
// catch that.
TEST (HashPrimes, EdgeRowsHoldTheirExactValues)
{
  const hash_prime_row &first = hash_prime_table[0];
  EXPECT_EQ (first.prime, 7u);
  EXPECT_EQ (first.inverse, 0x24924925u);
  EXPECT_EQ (first.inverse_m2, 0x9999999Bu);
  EXPECT_EQ (first.shift, 2u);
  const hash_prime_row &last = hash_prime_table[HASH_PRIME_ROW_COUNT - 1];
  // This is the largest prime the index searches accept; the death test below asks for one more
  // and fails.
  EXPECT_EQ (last.prime, 4294967291u);
  EXPECT_EQ (last.inverse, 6u);
  EXPECT_EQ (last.inverse_m2, 8u);
  EXPECT_EQ (last.shift, 31u);
}

TEST (HashPrimes, RemaindersMatchDivisionForEveryRow)
{
  // The fixed seed gives the same 20000 random inputs on every run, so an x named in a failure
  // message can be rerun.
  std::mt19937 rng (42);
  // The hand-picked values sit around row 0's divisors 7 and 5 and at the top of the signed and
  // unsigned 32-bit ranges.
  std::vector<uint32_t> xs = { 0, 1, 2, 5, 6, 7, 12, 13, 0x7FFFFFFFu,
                               0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu };
  for (int i = 0; i < 20000; i++)
    xs.push_back (rng ());
  for (unsigned row = 0; row < HASH_PRIME_ROW_COUNT; row++)
    {
      // For each row, hash_mod must equal x % p, and hash_mod_step must equal 1 + x % (p - 2), a
      // step from 1 to p - 2 that is never zero.
      uint32_t p = hash_prime_table[row].prime;
      // Values around multiples of both divisors are the likeliest to be
      // off by one.
      std::vector<uint32_t> near = xs;
      // For m = 1..3 and d = p, p - 2, this adds m*d - 1, m*d and m*d + 1 when they fit in 32
      // bits; for row 0 that is 6 to 8, 13 to 15 and 20 to 22, then 4 to 6, 9 to 11 and 14 to 16.
      // On the last row only m = 1 fits.
      for (uint64_t m = 1; m < 4; m++)
        for (uint64_t d : { (uint64_t) p, (uint64_t) p - 2 })
          for (int delta = -1; delta <= 1; delta++)
            if (m * d + delta <= 0xFFFFFFFFu)
              near.push_back ((uint32_t) (m * d + delta));
      // This is the largest multiple of p that fits in 32 bits, so its remainder is 0 at the very
      // top of the range; for p = 7 it is 4294967292, whose next multiple would overflow.
      near.push_back (0xFFFFFFFFu / p * p);
      // One below the largest multiple of p - 2 leaves remainder p - 3, which gives the largest
      // possible step, p - 2.
      near.push_back (0xFFFFFFFFu / (p - 2) * (p - 2) - 1);
      for (uint32_t x : near)
        {
          // ASSERT stops at the first mismatch, so one broken row gives one message rather than
          // thousands.
          ASSERT_EQ (hash_mod (x, row), x % p) << "row " << row << " x " << x;
          ASSERT_EQ (hash_mod_step (x, row), 1 + x % (p - 2))
            << "row " << row << " x " << x;
        }
    }
}

// Both searches must return the first row whose prime is at least n. For example, 8 skips row 0's
// 7 and gets row 1's 13, while 14 goes on to row 2.
TEST (HashPrimes, PrimeIndexIsTheFirstPrimeAtLeastN)
{
  struct
  {
    unsigned long n;
    unsigned index;
  } cases[] = { { 0, 0 },          { 7, 0 },           { 8, 1 },
                { 10, 1 },         { 13, 1 },          { 14, 2 },
                { 20, 2 },         { 128, 5 },         { 131071, 14 },
                { 131072, 15 },    { 4294967291ul, 29 } };
  for (auto &c : cases)
    {
      EXPECT_EQ (open_hash_prime_index (c.n), c.index) << c.n;
      EXPECT_EQ (hash_table_higher_prime_index (c.n), c.index) << c.n;
    }
}

// One past the last prime: the two searches fail with different reports. The first prints only a
// message; the second prints an internal error naming itself.
TEST (HashPrimesDeathTest, SizesBeyondTheLastPrimeFail)
{
  EXPECT_DEATH (open_hash_prime_index (4294967292ul),
                "^Cannot find prime bigger than 4294967292\n$");
  EXPECT_DEATH (hash_table_higher_prime_index (4294967292ul),
                "internal compiler error: in hash_table_higher_prime_index, "
                "at hash-table:99");
}

TEST (HashPrimes, RehashSizeRule)
{
  // Row 1 is 13 slots: 10 live grows to 31, 6 live stays, few live in a
  // big table shrink to about twice the live count.
  EXPECT_EQ (hash_rehash_prime_index (10, 13, 1, open_hash_prime_index), 2u);
  // Six live entries in 13 slots keep row 1; with no live entries this 13-slot table is also kept
  // as it is.
  EXPECT_EQ (hash_rehash_prime_index (6, 13, 1, open_hash_prime_index), 1u);
  EXPECT_EQ (hash_rehash_prime_index (0, 13, 1, open_hash_prime_index), 1u);
  // The fourth argument is the search the rule uses, so the same rule can serve both tables. Eight
  // live in 61 slots keep row 3, but seven shrink to row 2, and zero drop all the way to row 0's 7
  // slots.
  EXPECT_EQ (hash_rehash_prime_index (8, 61, 3, open_hash_prime_index), 3u);
  EXPECT_EQ (hash_rehash_prime_index (7, 61, 3, open_hash_prime_index), 2u);
  EXPECT_EQ (hash_rehash_prime_index (0, 61, 3, open_hash_prime_index), 0u);
}

// The expected values fold each byte minus 113 with multiplier 67 in unsigned arithmetic: "ab" is
// (97 - 113) * 67 + (98 - 113), and "a" alone wraps to 2^32 - 16 = 4294967280. The empty string
// gives 0.
TEST (HashFunctions, TextHash)
{
  EXPECT_EQ (text_hash (""), 0u);
  EXPECT_EQ (text_hash ("a"), 4294967280u);
  EXPECT_EQ (text_hash ("ab"), (97u - 113u) * 67u + 98u - 113u);
  // "\xff" must give 255 - 113, so bytes are read as unsigned; a signed char would fold in -1 -
  // 113 instead.
  EXPECT_EQ (text_hash ("\xff"), 255u - 113u);
  EXPECT_TRUE (text_equal ("abc", "abc"));
  EXPECT_FALSE (text_equal ("abc", "abd"));
}

// Gives deterministic bytes i * 37 + 11, cut to 8 bits by the cast; byte 7, for example, is 270 -
// 256 = 14.
std::vector<unsigned char>
sample (size_t n)
{
  std::vector<unsigned char> bytes (n);
  for (size_t i = 0; i < n; i++)
    bytes[i] = (unsigned char) (i * 37 + 11);
  return bytes;
}

// Expected values from the separate reference in data/lookup2.py.
TEST (HashFunctions, MixHashBytesMatchesTheReference)
{
  // The lengths lie on both sides of 12 and 24, from empty up to 40, and each is hashed with a
  // zero and a nonzero seed.
  struct
  {
    size_t length;
    uint32_t seed;
    uint32_t hash;
  } cases[] = {
    { 0, 0x00000000u, 0xbd49d10du },  { 0, 0x12345678u, 0x3df641a9u },
    { 1, 0x00000000u, 0x9e34cd8au },  { 1, 0x12345678u, 0xb47c0149u },
    { 3, 0x00000000u, 0x7a8343acu },  { 3, 0x12345678u, 0x1d23fb10u },
    { 4, 0x00000000u, 0xc5522bbdu },  { 4, 0x12345678u, 0x244cc997u },
    { 8, 0x00000000u, 0x371b6f81u },  { 8, 0x12345678u, 0xe721b9e6u },
    { 11, 0x00000000u, 0xf9df30c5u }, { 11, 0x12345678u, 0xa482feb5u },
    { 12, 0x00000000u, 0x80c4706du }, { 12, 0x12345678u, 0x328b5512u },
    { 13, 0x00000000u, 0x7bad5cf2u }, { 13, 0x12345678u, 0x42664314u },
    { 23, 0x00000000u, 0xc9389c4cu }, { 23, 0x12345678u, 0x1462be7bu },
    { 24, 0x00000000u, 0xed8d671bu }, { 24, 0x12345678u, 0xd4d8e65du },
    { 25, 0x00000000u, 0x4c0035f4u }, { 25, 0x12345678u, 0x0d9645b9u },
    { 40, 0x00000000u, 0xfc8cbb49u }, { 40, 0x12345678u, 0xf415257du },
  };
  for (auto &c : cases)
    {
      std::vector<unsigned char> bytes = sample (c.length);
      EXPECT_EQ (mix_hash_bytes (bytes.data (), c.length, c.seed), c.hash)
        << "length " << c.length;
      // The same bytes at an odd address hash the same.
      std::vector<unsigned char> shifted (c.length + 1);
      // Zero length is skipped because an empty vector's data() may be null, and memcpy must not
      // get a null pointer even for zero bytes.
      if (c.length)
        memcpy (shifted.data () + 1, bytes.data (), c.length);
      // The vector's storage starts aligned, so data() + 1 makes the hash read its input from a
      // misaligned address.
      EXPECT_EQ (mix_hash_bytes (shifted.data () + 1, c.length, c.seed),
                 c.hash)
        << "length " << c.length;
    }
}

// The cases are null, one, a 48-bit address and the highest 8-aligned 64-bit value, each reaching
// the hash through uintptr_t.
TEST (HashFunctions, PointerHashMatchesTheReference)
{
  struct
  {
    unsigned long long pointer;
    uint32_t hash;
  } cases[] = { { 0x0ull, 0x07383ed5u },
                { 0x1ull, 0xf20c6a94u },
                { 0x7fff12345678ull, 0xe09084c3u },
                { 0xfffffffffffffff8ull, 0xe4e59e2eu } };
  for (auto &c : cases)
    EXPECT_EQ (open_hash_ptr_hash ((const void *) (uintptr_t) c.pointer),
               c.hash);
  // Equality is by address only: x and y are distinct objects, and their uninitialized values are
  // never read.
  int x, y;
  EXPECT_TRUE (open_hash_ptr_equal (&x, &x));
  EXPECT_FALSE (open_hash_ptr_equal (&x, &y));
}

} // namespace
