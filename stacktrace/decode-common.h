/* Helpers shared by the library's decoders: little-endian loads and the
   copy of a back-reference within the output block.  Internal to the
   library.  */
#ifndef TAV_STACKTRACE_DECODE_COMMON_H
#define TAV_STACKTRACE_DECODE_COMMON_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stackscan_decode {

inline uint32_t
load_le32 (const unsigned char *p)
{
  return static_cast<uint32_t> (p[0]) | p[1] << 8 | p[2] << 16
         | static_cast<uint32_t> (p[3]) << 24;
}

inline uint64_t
load_le64 (const unsigned char *p)
{
  uint64_t word;
  memcpy (&word, p, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64 (word);
  return word;
}

/* Copies COUNT bytes in 16-byte pieces, up to 15 bytes past the end; the
   caller makes sure that those bytes may be read and written and that
   FROM lies at least 16 bytes behind TO or anywhere after it.  */
inline void
wild_copy (unsigned char *to, const unsigned char *from, size_t count)
{
  unsigned char *stop = to + count;
  do
    {
      memcpy (to, from, 16);
      to += 16;
      from += 16;
    }
  while (to < stop);
}

/* Writes LENGTH bytes at TO from DISTANCE bytes back (1 or more, within
   the output); overlapping copies repeat the pattern.  ROOM is how many
   bytes from TO on may be written, at least LENGTH.  */
inline void
copy_back_reference (unsigned char *to, size_t distance, size_t length,
                     size_t room)
{
  const unsigned char *from = to - distance;
  unsigned char *stop = to + length;
  if (distance >= 16 && room >= length + 16)
    {
      wild_copy (to, from, length);
      return;
    }
  if (room < length + 8)
    {
      while (to < stop)
        *to++ = *from++;
      return;
    }
  if (distance < 8)
    {
      /* Spell out the first 8 bytes, then copy from a whole number of
         periods back, which lies at least 8 bytes behind.  */
      for (int i = 0; i < 8; ++i)
        to[i] = from[i];
      to += 8;
      from = to - distance * ((8 + distance - 1) / distance);
    }
  while (to < stop)
    {
      memcpy (to, from, 8);
      to += 8;
      from += 8;
    }
}

/* Tables of a reflected CRC over WORD-sized values with polynomial
   POLY, for eight bytes a step: row 0 is the classic byte table and row K
   advances row K-1 by one more byte.  */
template <typename WORD> struct reflected_crc_tables
{
  WORD entries[8][256];
};

template <typename WORD>
constexpr reflected_crc_tables<WORD>
make_reflected_crc_tables (WORD poly)
{
  reflected_crc_tables<WORD> tables {};
  for (unsigned i = 0; i < 256; ++i)
    {
      WORD crc = i;
      for (int bit = 0; bit < 8; ++bit)
        crc = crc & 1 ? (crc >> 1) ^ poly : crc >> 1;
      tables.entries[0][i] = crc;
    }
  for (int k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i)
      {
        WORD previous = tables.entries[k - 1][i];
        tables.entries[k][i]
            = (previous >> 8) ^ tables.entries[0][previous & 0xff];
      }
  return tables;
}

} // namespace stackscan_decode

#endif
