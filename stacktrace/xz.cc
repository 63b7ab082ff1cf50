/* xz streams holding one LZMA2 block, the shape of the mini debug
   information that some executables carry.  The stream's structure is
   checked completely before anything is decoded; the output block, whose
   size comes from the stream's index, is also the LZMA dictionary.  */
#include "stacktrace/stacktrace.h"

#include "stacktrace/decode-common.h"

#include <cstring>

namespace {

using namespace stackscan_decode;

/* LZMA's adaptive probabilities, in units of 1/2048.  */
const unsigned probability_bits = 11;
// Half of 1 << 11, that is 1024 out of 2048: an even chance. reset_state gives every probability
// this value before a chunk's first bit.
const uint16_t probability_half = 1u << (probability_bits - 1);
// Each decoded bit moves its probability by 1/32 of the distance to the bound it favours. A 0 at
// 1024 gives 1024 + (2048 - 1024) / 32 = 1056; a 1 gives 1024 - 32 = 992.
const unsigned move_bits = 5;
// Once the range falls below 2^24, normalize shifts in another input byte, so the range keeps
// enough bits to be split in proportion to an 11-bit probability.
const uint32_t range_top = 1u << 24;

// The history states run from 0 to 11. States below 7 follow a literal; 7 and above follow a
// match, a repeated match or a one-byte repeat, as decode_literal and decode_match set them.
const unsigned state_count = 12;
// One row per position state: pb is at most 4, so (position & ((1 << pb) - 1)) stays below 16.
const unsigned max_position_states = 16;
// Each literal coder holds a 0x100-entry tree for plain literals and two more 0x100-entry trees,
// chosen by the match byte's bit, for literals after a match. decode_literal's largest index is
// 0x100 + 0x100 + 0xFF = 0x2FF.
const unsigned literal_coder_size = 0x300;
// decode_chunks rejects lc + lp above 4, so the coder index built from lp position bits and lc
// bits of the previous byte stays below 2^4 = 16.
const unsigned max_literal_coders = 16;

// lzma_length reads choice, then maybe choice2, then one tree. low and mid are per-position-state
// 3-bit trees whose eight entries bit_tree uses from index 1; high is a single 8-bit tree.
struct length_probabilities
{
  uint16_t choice;
  uint16_t choice2;
  uint16_t low[max_position_states][8];
  uint16_t mid[max_position_states][8];
  uint16_t high[256];
};

/* The probability model: 1,846 fixed entries, then the literal coders.  */
struct lzma_probabilities
{
  // Whether the next item is a literal or a match, per history state and position state.
  uint16_t is_match[state_count][max_position_states];
  uint16_t is_rep[state_count];
  uint16_t is_rep_g0[state_count];
  uint16_t is_rep_g1[state_count];
  uint16_t is_rep_g2[state_count];
  uint16_t is_rep0_long[state_count][max_position_states];
  // Six-bit slot trees, one row each for match lengths 2, 3, 4 and 5 or more, as decode_distance
  // picks them.
  uint16_t distance_slot[4][64];
  // The reverse trees for slots 4 to 13 share this array from index distance - slot - 1. Slot 4
  // gives base -1 and uses entry 0; slot 13 (distance 96, five bits) gives base 82 and reaches 82
  // + 31 = 113, the last entry.
  uint16_t distance_special[114];
  // A four-bit reverse tree for the low bits of distances from slot 14 on; with base 0 it uses
  // entries 1 to 15.
  uint16_t align[16];
  length_probabilities match_length;
  length_probabilities rep_length;
  // Only coders 0 to (1 << (lc + lp)) - 1 are ever indexed.
  uint16_t literal[max_literal_coders][literal_coder_size];
};
// 1,846 fixed entries plus 16 × 768 literal entries make 14,134, so the struct has no padding.
// reset_state relies on that when it walks the struct as one flat uint16_t array.
static_assert (sizeof (lzma_probabilities) == 14134 * 2);

// range is the width of the decoder's interval and code the input's place within it; bytes are
// taken from p while p is below end.
struct range_decoder
{
  uint32_t range;
  uint32_t code;
  const unsigned char *p;
  const unsigned char *end;
};

// Shifts in at most one byte per call. At the end of the input nothing is shifted in and the range
// stays as it is, so the final rc.p == end test in decode_lzma_chunk is what shows whether the
// chunk's bytes were used exactly.
inline void
normalize (range_decoder &rc)
{
  if (rc.range < range_top && rc.p < rc.end)
    {
      rc.range <<= 8;
      rc.code = rc.code << 8 | *rc.p++;
    }
}

// Splits the range at bound, the probability's share of it. With range 0xFFFFFFFF and probability
// 1024, bound = 2,097,151 × 1024 = 2,147,482,624. A code below bound is a 0 and the range shrinks
// to bound; otherwise both lose bound and the bit is 1.
inline unsigned
lzma_range_bit (range_decoder &rc, uint16_t &probability)
{
  normalize (rc);
  uint32_t bound = (rc.range >> probability_bits) * probability;
  if (rc.code < bound)
    {
      rc.range = bound;
      probability += ((1u << probability_bits) - probability) >> move_bits;
      return 0;
    }
  rc.range -= bound;
  rc.code -= bound;
  probability -= probability >> move_bits;
  return 1;
}

inline uint32_t
bit_tree (range_decoder &rc, uint16_t *probabilities, unsigned bits)
{
  // The tree is heap-shaped: node n has children 2n and 2n + 1, so the leading 1 is dropped at the
  // end. Bits 1, 0, 1 in a 3-bit tree visit 1, 3, 6, 13 and return 13 - 8 = 5.
  uint32_t symbol = 1;
  for (unsigned i = 0; i < bits; ++i)
    symbol = symbol << 1 | lzma_range_bit (rc, probabilities[symbol]);
  return symbol - (1u << bits);
}

/* The tree's probabilities are PROBABILITIES[BASE + 1] onwards; BASE may
   be one below the array's start.  */
inline uint32_t
reverse_bit_tree (range_decoder &rc, uint16_t *probabilities, size_t base,
                  unsigned bits)
{
  // The first bit decoded becomes the lowest bit of the result, while the tree index still grows
  // from the top. Bits 1 then 0 visit symbols 1, 3, 6 and return 0b01 = 1.
  uint32_t symbol = 1;
  uint32_t result = 0;
  for (unsigned i = 0; i < bits; ++i)
    {
      unsigned bit = lzma_range_bit (rc, probabilities[base + symbol]);
      symbol = symbol << 1 | bit;
      result |= bit << i;
    }
  return result;
}

// Bits with a fixed even chance and no model: each step halves the range and takes the upper half
// as 1. The first bit read becomes the highest bit of the result.
inline uint32_t
direct_bits (range_decoder &rc, unsigned count)
{
  uint32_t result = 0;
  for (unsigned i = 0; i < count; ++i)
    {
      normalize (rc);
      rc.range >>= 1;
      unsigned bit = rc.code >= rc.range;
      if (bit)
        rc.code -= rc.range;
      result = result << 1 | bit;
    }
  return result;
}

/* Match lengths 2-273.  */
__attribute__ ((always_inline)) inline uint32_t
lzma_length (range_decoder &rc, length_probabilities &probabilities,
             unsigned position_state)
{
  // Choice 0 gives 2-9, choice2 0 gives 10-17, and otherwise the length is 18 plus eight bits, up
  // to 18 + 255 = 273.
  if (!lzma_range_bit (rc, probabilities.choice))
    return 2 + bit_tree (rc, probabilities.low[position_state], 3);
  if (!lzma_range_bit (rc, probabilities.choice2))
    return 10 + bit_tree (rc, probabilities.mid[position_state], 3);
  return 18 + bit_tree (rc, probabilities.high, 8);
}

/* The decoder's state across the chunks of a block.  */
struct lzma_decoder
{
  lzma_probabilities *probabilities;
  // History state 0-11, which indexes the per-state probabilities.
  unsigned state;
  // The four latest match distances, zero-based and most recent first; a match copies from rep[0]
  // + 1 bytes back.
  uint32_t rep[4];
  // Properties from the last chunk that set them; they stay in force for later chunks until
  // another properties byte arrives.
  unsigned lc;
  unsigned lp;
  unsigned pb;
  bool have_properties;
  // The whole block, which is also the dictionary: back references read earlier output from here.
  unsigned char *output;
  // Index of the next byte to write; it only grows, chunk by chunk.
  size_t position;
  size_t size;
  // Position of the last dictionary reset; no literal context, match byte or back reference
  // reaches before it.
  size_t dictionary_start;
};

// Sets every probability to one half, the state to 0 and all four distances to 0. The properties
// and the output position stay as they are.
void
reset_state (lzma_decoder &d)
{
  uint16_t *all = reinterpret_cast<uint16_t *> (d.probabilities);
  for (size_t i = 0; i < sizeof (lzma_probabilities) / 2; ++i)
    all[i] = probability_half;
  d.state = 0;
  memset (d.rep, 0, sizeof d.rep);
}

/* The zero-based distance of a new match.  */
__attribute__ ((always_inline)) inline uint32_t
decode_distance (range_decoder &rc, lzma_probabilities &probabilities,
                 uint32_t length)
{
  // Lengths 2, 3 and 4 pick rows 0-2 and longer ones row 3. The length is at least 2 here, so
  // length - 2 does not wrap.
  unsigned length_state = length - 2 < 3 ? length - 2 : 3;
  uint32_t slot = bit_tree (rc, probabilities.distance_slot[length_state], 6);
  if (slot < 4)
    return slot;
  // From slot 4 on, the top two bits are 1 and the slot's lowest bit, followed by COUNT more bits.
  // Slot 9 gives count 3 and distance 3 << 3 = 24, to which a 3-bit reverse tree adds 0-7.
  unsigned count = (slot >> 1) - 1;
  uint32_t distance = (2 | (slot & 1)) << count;
  if (slot < 14)
    return distance
           + reverse_bit_tree (rc, probabilities.distance_special,
                               size_t (distance) - slot - 1, count);
  // From slot 14, the extra bits split into count - 4 direct bits and four aligned bits. Slot 14
  // gives count 6 and base 128, then two direct bits shifted up by 4, then the align tree's four
  // bits.
  distance += direct_bits (rc, count - 4) << 4;
  return distance + reverse_bit_tree (rc, probabilities.align, 0, 4);
}

__attribute__ ((always_inline)) inline bool
decode_literal (range_decoder &rc, lzma_decoder &d, size_t limit)
{
  // A literal that would go past the chunk's declared size is an error.
  if (d.position >= limit)
    return false;
  size_t since_reset = d.position - d.dictionary_start;
  // Right after a dictionary reset the previous byte counts as 0, even if earlier output exists.
  unsigned previous = since_reset > 0 ? d.output[d.position - 1] : 0;
  // The coder is chosen by lp low bits of the position since the reset, shifted up by lc, plus the
  // top lc bits of the previous byte. With lc = 3, lp = 0 and previous byte 0xE5, coder = 0xE5 >>
  // 5 = 7.
  unsigned coder = static_cast<unsigned> (
      ((since_reset & ((1u << d.lp) - 1)) << d.lc) + (previous >> (8 - d.lc)));
  uint16_t *probabilities = d.probabilities->literal[coder];
  uint32_t symbol = 1;
  // After a match, the byte at distance rep[0] + 1 guides the decoding. Its bits select among the
  // upper 0x200 entries until a decoded bit differs from it, and then the plain tree finishes the
  // byte.
  if (d.state >= 7)
    {
      // The match byte must lie at or after the last dictionary reset.
      if (d.rep[0] >= since_reset)
        return false;
      unsigned match_byte = d.output[d.position - d.rep[0] - 1];
      while (symbol < 0x100)
        {
          unsigned match_bit = (match_byte >> 7) & 1;
          match_byte <<= 1;
          unsigned bit = lzma_range_bit (
              rc, probabilities[0x100 + (match_bit << 8) + symbol]);
          symbol = symbol << 1 | bit;
          if (bit != match_bit)
            break;
        }
    }
  while (symbol < 0x100)
    symbol = symbol << 1 | lzma_range_bit (rc, probabilities[symbol]);
  d.output[d.position++] = static_cast<unsigned char> (symbol);
  // After a literal, states 0-3 become 0, states 4-9 drop by 3 and states 10-11 drop by 6. For
  // example, state 7 becomes 4 and state 11 becomes 5.
  d.state = d.state < 4 ? 0 : d.state < 10 ? d.state - 3 : d.state - 6;
  return true;
}

/* Decodes a match or repeated match whose kind bit was 1.  */
__attribute__ ((always_inline)) inline bool
decode_match (range_decoder &rc, lzma_decoder &d, unsigned position_state,
              size_t limit)
{
  lzma_probabilities &p = *d.probabilities;
  uint32_t length;
  // is_rep 0 means a new distance, and the older distances move down one place. The length is
  // decoded first because the distance slot's row depends on it.
  if (!lzma_range_bit (rc, p.is_rep[d.state]))
    {
      d.rep[3] = d.rep[2];
      d.rep[2] = d.rep[1];
      d.rep[1] = d.rep[0];
      length = lzma_length (rc, p.match_length, position_state);
      // State 7 follows a literal state and state 10 a match state.
      d.state = d.state < 7 ? 7 : 10;
      d.rep[0] = decode_distance (rc, p, length);
    }
  else
    {
      // rep0 is reused. A 0 in is_rep0_long makes it a one-byte repeat that skips the length
      // model.
      if (!lzma_range_bit (rc, p.is_rep_g0[d.state]))
        {
          if (!lzma_range_bit (rc, p.is_rep0_long[d.state][position_state]))
            {
              d.state = d.state < 7 ? 9 : 11;
              length = 1;
              goto copy;
            }
        }
      else
        {
          uint32_t distance;
          // Reusing rep1, rep2 or rep3 moves that distance to the front and shifts the distances
          // it passed down by one; any distances after it stay in place.
          if (!lzma_range_bit (rc, p.is_rep_g1[d.state]))
            distance = d.rep[1];
          else
            {
              if (!lzma_range_bit (rc, p.is_rep_g2[d.state]))
                distance = d.rep[2];
              else
                {
                  distance = d.rep[3];
                  d.rep[3] = d.rep[2];
                }
              d.rep[2] = d.rep[1];
            }
          d.rep[1] = d.rep[0];
          d.rep[0] = distance;
        }
      // Repeated matches have their own length model and lead to state 8 or 11.
      length = lzma_length (rc, p.rep_length, position_state);
      d.state = d.state < 7 ? 8 : 11;
    }

// Every kind of match arrives here, including the one-byte repeat. With 10 bytes since the reset,
// rep[0] may be at most 9, which is a distance of 10, and the length must also end within the
// chunk.
copy:
  /* A match never reaches before the last dictionary reset.  */
  if (d.rep[0] >= d.position - d.dictionary_start
      || length > limit - d.position)
    return false;
  // rep[0] is zero-based, so the copy reaches rep[0] + 1 bytes back; the last argument is the
  // space left in the whole block.
  copy_back_reference (d.output + d.position, d.rep[0] + size_t (1), length,
                       d.size - d.position);
  d.position += length;
  return true;
}

/* One LZMA chunk: exactly UNPACKED bytes from exactly the compressed bytes
   [P, END).  */
bool
decode_lzma_chunk (lzma_decoder &decoder, const unsigned char *p,
                   const unsigned char *end, size_t unpacked)
{
  /* A private copy, which the stores to the output cannot alias, keeps
     the decoder's fields in registers.  */
  lzma_decoder d = decoder;
  // The first five bytes start the range coder: p[0] is skipped and p[1]-p[4] form the initial
  // code, big-endian.
  if (end - p < 5)
    return false;
  range_decoder rc {0xFFFFFFFFu, 0, p + 5, end};
  rc.code = static_cast<uint32_t> (p[1]) << 24 | p[2] << 16 | p[3] << 8 | p[4];
  // limit is where this chunk's output must end. decode_literal and decode_match refuse to pass
  // it, so the loop stops exactly there.
  size_t limit = d.position + unpacked;
  // pb = 2 gives mask 3, so positions since the reset cycle through four position states.
  unsigned position_mask = (1u << d.pb) - 1;
  while (d.position < limit)
    {
      unsigned position_state = static_cast<unsigned> (
          (d.position - d.dictionary_start) & position_mask);
      bool ok;
      if (!lzma_range_bit (rc, d.probabilities->is_match[d.state]
                                                        [position_state]))
        ok = decode_literal (rc, d, limit);
      else
        ok = decode_match (rc, d, position_state, limit);
      if (!ok)
        return false;
    }
  // The state is stored back before the end check, so the state, the distances and the position
  // carry into the next chunk. A failed symbol returns above without storing anything.
  decoder = d;
  normalize (rc);
  // Every compressed byte of the chunk must have been taken in, no more and no fewer.
  return rc.p == end;
}

// Reads LZMA2 chunks at *CURSOR until a control byte of 0; *CURSOR moves past that byte only on
// success.
bool
decode_chunks (lzma_decoder &d, const unsigned char **cursor,
               const unsigned char *end)
{
  const unsigned char *p = *cursor;
  for (;;)
    {
      if (p >= end)
        return false;
      unsigned control = *p++;
      if (control == 0)
        break;
      // Control 1, and control 0xE0 and above, reset the dictionary: later chunks cannot refer to
      // output before this position.
      if (control == 1 || control >= 0xE0)
        d.dictionary_start = d.position;
      if (control < 0x80)
        {
          // Only 1 and 2 are uncompressed chunks; 3 to 0x7F are rejected.
          if (control > 2 || end - p < 2)
            return false;
          // The size is stored big-endian minus one: bytes 0x00 0xFF give 256.
          size_t size = (p[0] << 8 | p[1]) + 1u;
          p += 2;
          if (size > static_cast<size_t> (end - p) || size > d.size - d.position)
            return false;
          memcpy (d.output + d.position, p, size);
          d.position += size;
          p += size;
          continue;
        }
      if (end - p < 4)
        return false;
      // Bits 0-4 of the control byte are bits 16-20 of the unpacked size minus one. Control 0xE1
      // with bytes 0x00 0x0F gives (0x10000 | 0x0F) + 1 = 65,552. packed is a 16-bit size minus
      // one.
      size_t unpacked = ((control & 0x1Fu) << 16 | p[0] << 8 | p[1]) + 1u;
      size_t packed = (p[2] << 8 | p[3]) + 1u;
      p += 4;
      // Control 0xC0 and above brings a new properties byte; 0xE0 and above has also reset the
      // dictionary above.
      if (control >= 0xC0)
        {
          // A limit of 224 keeps pb = properties / 45 at 4 or less. For example, 93 gives lc 3, lp
          // 0 and pb 2.
          if (p >= end || *p > 224)
            return false;
          unsigned properties = *p++;
          d.lc = properties % 9;
          d.lp = properties / 9 % 5;
          d.pb = properties / 45;
          if (d.lc + d.lp > 4)
            return false;
          d.have_properties = true;
        }
      // An LZMA chunk without properties of its own relies on an earlier chunk's properties.
      if (!d.have_properties)
        return false;
      // Control 0xA0 and above resets the probabilities, the state and the distances; 0x80-0x9F
      // continue with those of the previous chunk.
      if (control >= 0xA0)
        reset_state (d);
      // The compressed bytes must lie within the block, and the unpacked bytes within the output.
      if (packed > static_cast<size_t> (end - p)
          || unpacked > d.size - d.position
          || !decode_lzma_chunk (d, p, p + packed, unpacked))
        return false;
      p += packed;
    }
  *cursor = p;
  return true;
}

/* Reads a multibyte integer of at most 9 bytes, in its shortest form: a
   last byte of zero after others only pads the value, which the format
   forbids.  */
bool
read_varint (const unsigned char **cursor, const unsigned char *end,
             uint64_t *value)
{
  // Each byte carries seven bits, lowest first, and the value continues while the high bit is set.
  // 0x80 0x01 gives 128; 0x80 0x00 is rejected as padded, and nine bytes that all have the high
  // bit set fail.
  const unsigned char *p = *cursor;
  *value = 0;
  for (unsigned i = 0; i < 9; ++i)
    {
      if (p >= end)
        return false;
      unsigned byte = *p++;
      *value |= static_cast<uint64_t> (byte & 0x7f) << (7 * i);
      if (!(byte & 0x80))
        {
          if (byte == 0 && i > 0)
            return false;
          *cursor = p;
          return true;
        }
    }
  return false;
}

bool
zero_bytes_p (const unsigned char *p, const unsigned char *end)
{
  for (; p < end; ++p)
    if (*p)
      return false;
  return true;
}

/* What the stream header, footer and index say.  */
struct stream_layout
{
  // check_type is the header's check field and index_start the index's offset from the input's
  // start. record_count is 0 or 1, and the two sizes come from the one record when there is one.
  unsigned check_type;
  size_t index_start;
  uint64_t record_count;
  uint64_t unpadded_size;
  uint64_t uncompressed_size;
};

const unsigned char header_magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0};
// The header and the footer are both 12 bytes.
const size_t stream_header_size = 12;

bool
read_stream_layout (const unsigned char *input, size_t length,
                    stream_layout *layout)
{
  // The header holds the six magic bytes, then two flag bytes (the first 0, the second a check
  // type of at most 7), then a CRC-32 of those two flag bytes.
  if (length < 2 * stream_header_size
      || memcmp (input, header_magic, 6) != 0 || input[6] != 0
      || input[7] > 7
      || stackscan_crc32 (0, input + 6, 2) != load_le32 (input + 8))
    return false;
  layout->check_type = input[7];

  // The footer holds a CRC-32 of bytes 4-9, a backward size at bytes 4-7, the header's flag bytes
  // at 8-9, then two magic bytes.
  const unsigned char *footer = input + length - stream_header_size;
  if (footer[10] != 'Y' || footer[11] != 'Z' || footer[8] != input[6]
      || footer[9] != input[7]
      || stackscan_crc32 (0, footer + 4, 6) != load_le32 (footer))
    return false;
  // The stored value is the index size in 4-byte units minus one: 2 means 12 bytes.
  uint64_t index_size
      = (static_cast<uint64_t> (load_le32 (footer + 4)) + 1) * 4;
  // The index must fit between the header and the footer, so index_start is at least 12.
  if (index_size > length - 2 * stream_header_size)
    return false;
  layout->index_start = length - stream_header_size - index_size;

  const unsigned char *index = input + layout->index_start;
  const unsigned char *p = index;
  // The index begins with a zero byte, followed by the record count.
  if (*p++ != 0 || !read_varint (&p, footer, &layout->record_count))
    return false;
  // More than one block is not accepted.
  if (layout->record_count > 1)
    return false;
  layout->unpadded_size = 0;
  layout->uncompressed_size = 0;
  if (layout->record_count == 1
      && (!read_varint (&p, footer, &layout->unpadded_size)
          || !read_varint (&p, footer, &layout->uncompressed_size)))
    return false;
  // The index is padded with zeros to a multiple of 4 and followed by its CRC-32, which must end
  // right at the footer. For example, 6 bytes of records pad to 8, and the CRC fills bytes 8-11.
  const unsigned char *padded = index + ((p - index + 3) & ~3);
  return padded + 4 == footer && zero_bytes_p (p, padded)
         && stackscan_crc32 (0, index, static_cast<size_t> (padded - index))
                == load_le32 (padded);
}

/* The sizes a block header may declare; a size left out is not known.  */
struct declared_sizes
{
  bool has_compressed;
  bool has_uncompressed;
  uint64_t compressed;
  uint64_t uncompressed;
};

/* Checks the block header at *CURSOR: one filter, LZMA2.  */
bool
read_block_header (const unsigned char **cursor, const unsigned char *end,
                   declared_sizes *declared)
{
  const unsigned char *header = *cursor;
  // The first byte gives the header size in 4-byte units minus one: 2 means 12 bytes, of which the
  // last four are the CRC-32.
  size_t size = (static_cast<size_t> (*header) + 1) * 4;
  if (size > static_cast<size_t> (end - header))
    return false;
  const unsigned char *crc = header + size - 4;
  const unsigned char *p = header + 1;
  if (p >= crc)
    return false;
  unsigned flags = *p++;
  // Bits 2-5 must be clear, and the low two bits (the filter count minus one) must be zero, so
  // exactly one filter is accepted.
  if ((flags & 0x3C) != 0 || (flags & 3) != 0)
    return false;
  // Bit 6 announces a compressed size and bit 7 an uncompressed size; each is a varint, read in
  // that order.
  declared->has_compressed = flags & 0x40;
  declared->has_uncompressed = flags & 0x80;
  if (declared->has_compressed
      && !read_varint (&p, crc, &declared->compressed))
    return false;
  if (declared->has_uncompressed
      && !read_varint (&p, crc, &declared->uncompressed))
    return false;
  uint64_t filter;
  uint64_t property_size;
  // After the filter id come a one-byte property size and a property byte of at most 40.
  if (!read_varint (&p, crc, &filter) || filter != 0x21
      || !read_varint (&p, crc, &property_size) || property_size != 1
      || p >= crc || *p++ > 40)
    return false;
  // Everything up to the CRC must be zero padding, and the CRC covers every byte before it.
  if (!zero_bytes_p (p, crc)
      || stackscan_crc32 (0, header, size - 4) != load_le32 (crc))
    return false;
  *cursor = header + size;
  return true;
}

/* A size the header declares binds the block: a stream whose block does
   not match it is damaged, however well its chunks decode.  */
bool
sizes_match (const declared_sizes &declared, size_t compressed,
             size_t uncompressed)
{
  return (!declared.has_compressed || declared.compressed == compressed)
         && (!declared.has_uncompressed
             || declared.uncompressed == uncompressed);
}

/* The CRC-64 of the xz check field (ECMA-182, reflected), eight bytes at
   a time.  */
constexpr auto crc64_table
    = make_reflected_crc_tables<uint64_t> (0xC96C5795D7870F42ull);

uint64_t
crc64 (const unsigned char *data, size_t length)
{
  // Slicing by eight: each of the eight tables folds one byte of a 64-bit little-endian word, t[7]
  // taking the lowest, so one step handles eight bytes. The tail then goes byte by byte through
  // t[0], and the value starts and ends inverted.
  const auto &t = crc64_table.entries;
  uint64_t crc = ~0ull;
  for (; length >= 8; length -= 8, data += 8)
    {
      crc ^= load_le64 (data);
      crc = t[7][crc & 0xff] ^ t[6][(crc >> 8) & 0xff]
            ^ t[5][(crc >> 16) & 0xff] ^ t[4][(crc >> 24) & 0xff]
            ^ t[3][(crc >> 32) & 0xff] ^ t[2][(crc >> 40) & 0xff]
            ^ t[1][(crc >> 48) & 0xff] ^ t[0][crc >> 56];
    }
  for (; length > 0; --length)
    crc = t[0][(crc ^ *data++) & 0xff] ^ (crc >> 8);
  return ~crc;
}

/* The block's check field against the decoded output.  */
bool
check_matches (unsigned check_type, const unsigned char **cursor,
               const unsigned char *end, const unsigned char *output,
               size_t size)
{
  // Check type 0 has no field, type 1 a four-byte CRC-32 and type 4 an eight-byte CRC-64 of the
  // whole output. Every other type fails here, although the header accepts types up to 7.
  const unsigned char *p = *cursor;
  size_t available = static_cast<size_t> (end - p);
  switch (check_type)
    {
    case 0:
      return true;
    case 1:
      if (available < 4 || stackscan_crc32 (0, output, size) != load_le32 (p))
        return false;
      *cursor = p + 4;
      return true;
    case 4:
      {
        if (available < 8)
          return false;
        if (crc64 (output, size) != load_le64 (p))
          return false;
        *cursor = p + 8;
        return true;
      }
    default:
      return false;
    }
}

bool
decode_block (const unsigned char *input, const stream_layout &layout,
              lzma_decoder &d)
{
  // The block starts right after the stream header and must end where the index starts.
  const unsigned char *p = input + stream_header_size;
  const unsigned char *end = input + layout.index_start;
  declared_sizes declared;
  if (!read_block_header (&p, end, &declared))
    return false;
  const unsigned char *data = p;
  // The chunks must fill the output to exactly the size the index gave. The compressed bytes
  // consumed must also match any size the block header declared.
  if (!decode_chunks (d, &p, end) || d.position != d.size
      || !sizes_match (declared, static_cast<size_t> (p - data), d.position))
    return false;
  // The block is padded with zeros to a multiple of 4, counted from the stream's start.
  const unsigned char *padded = input + ((p - input + 3) & ~3);
  if (padded > end || !zero_bytes_p (p, padded))
    return false;
  p = padded;
  if (!check_matches (layout.check_type, &p, end, d.output, d.size))
    return false;
  // The index's unpadded size covers the block header, the data and the check. Rounded up to 4 and
  // added to the stream header, it must land on both the parsed end and the index: 1,001 becomes
  // 1,004, so the index starts at 1,016.
  uint64_t block_end = stream_header_size + ((layout.unpadded_size + 3) & ~3ull);
  return static_cast<uint64_t> (p - input) == block_end
         && block_end == layout.index_start;
}

} // namespace

// Decodes a whole stream into a new buffer of the size the index records and returns 1 on success
// or 0 on failure. The probability model is allocated separately and freed before returning.
int
stackscan_xz_decode (stackscan_state *state, const unsigned char *input,
                     size_t input_length, stackscan_error_fn error_callback,
                     void *callback_data, unsigned char **out,
                     size_t *out_size)
{
  *out = nullptr;
  *out_size = 0;
  stream_layout layout;
  if (!read_stream_layout (input, input_length, &layout))
    return 0;
  // A stream without blocks succeeds only when the index follows the header directly; the output
  // is then empty.
  if (layout.record_count == 0)
    return layout.index_start == stream_header_size;
  if (layout.uncompressed_size > SIZE_MAX)
    return 0;

  size_t size = static_cast<size_t> (layout.uncompressed_size);
  auto *output = static_cast<unsigned char *> (
      stackscan_alloc (state, size, error_callback, callback_data));
  if (!output)
    return 0;
  auto *probabilities = static_cast<lzma_probabilities *> (stackscan_alloc (
      state, sizeof (lzma_probabilities), error_callback, callback_data));
  if (!probabilities)
    {
      stackscan_free (state, output, size, error_callback, callback_data);
      return 0;
    }
  *out = output;
  *out_size = size;

  // Zero-initialised, so there are no properties yet, and the position and the dictionary start
  // are both 0.
  lzma_decoder d {};
  d.probabilities = probabilities;
  d.output = output;
  d.size = size;
  bool ok = decode_block (input, layout, d);
  stackscan_free (state, probabilities, sizeof (lzma_probabilities),
                  error_callback, callback_data);
  if (!ok)
    stackscan_free (state, output, size, error_callback, callback_data);
  return ok;
}

int
stackscan_decode_xz (stackscan_state *state, const unsigned char *input,
                     size_t input_length, stackscan_error_fn error_callback,
                     void *callback_data, unsigned char **out,
                     size_t *out_size)
{
  return stackscan_xz_decode (state, input, input_length, error_callback,
                              callback_data, out, out_size);
}
