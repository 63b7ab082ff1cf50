/* zlib streams (RFC 1950) holding deflate data (RFC 1951), decoded into an
   output block whose size is known beforehand, and the old "ZLIB" section
   form.  All tables live in the caller's scratch area, so the decoder needs
   no memory of its own; malformed input is a plain failure.  */
#include "stacktrace/stacktrace.h"

#include "stacktrace/decode-common.h"

#include <cstring>

namespace {

using namespace stackscan_decode;

/* Layout of the scratch area, in 16-bit units.  */
const size_t table_entries = 1024;
// The primary and secondary entries of the literal/length table occupy the first 1024 units; the
// largest index used is 256 + 511 + 127 = 894.
const size_t literal_table = 0;
const size_t distance_table = table_entries;
// Holds one chain link per symbol for build_table. The links are shared by every build, because
// each build rewrites the links of the symbols it chains.
const size_t links_offset = 2 * table_entries;
// There are 286 literal/length codes plus 30 distance codes. The code lengths of a dynamic block
// are stored as bytes from lengths_offset, so they take 316 bytes.
const size_t max_codes = 286 + 30;
const size_t lengths_offset = links_offset + max_codes;

/* Decoding-table entries: value in bits 0-8, length in bits 9-11, bit 12
   marks a pointer to a secondary table.  */
const uint16_t entry_secondary = 0x1000;
const unsigned primary_bits = 8;
const unsigned max_code_length = 15;
// Secondary starts are stored in the 9-bit value field of a primary entry, so no table may begin
// past 511.
const unsigned max_secondary_start = 511;

// Deflate sends Huffman codes most significant bit first into a stream read from the low bit up,
// so tables are indexed by the reversed code. For example, code 110 of length 3 becomes 011.
constexpr unsigned
reverse_bits (unsigned code, unsigned length)
{
  unsigned result = 0;
  for (unsigned i = 0; i < length; ++i, code >>= 1)
    result = (result << 1) | (code & 1);
  return result;
}

/* Canonical codes in the order of RFC 1951: by length, then by value.
   LINKS chains the symbols of each length in value order.  */
struct code_walk
{
  // Holds the smallest symbol of each length, or 0xffff when no symbol has that length; following
  // links from it gives the rest in ascending order.
  uint16_t head[max_code_length + 1];
  // Holds the canonical code of the first symbol of each length; later symbols of that length take
  // successive codes.
  unsigned next_code[max_code_length + 1];
};

constexpr bool
start_codes (const unsigned char *lengths, size_t count, uint16_t *links,
             code_walk &walk)
{
  unsigned per_length[max_code_length + 1] = {};
  for (size_t symbol = 0; symbol < count; ++symbol)
    {
      if (lengths[symbol] > max_code_length)
        return false;
      ++per_length[lengths[symbol]];
    }
  /* A code space that is used more than once cannot be decoded.  */
  long left = 1;
  unsigned code = 0;
  for (unsigned length = 1; length <= max_code_length; ++length)
    {
      // LEFT counts the unused codes at this length. For lengths {2,1,3,3}, it goes 1, 1, 0, so
      // the code is complete. A negative value means the code is oversubscribed, while a positive
      // one is accepted as incomplete.
      left = 2 * left - per_length[length];
      if (left < 0)
        return false;
      // For lengths {2,1,3,3}, this gives first codes 0, 10 and 110 for lengths 1, 2 and 3. Symbol
      // 1 gets 0, symbol 0 gets 10, and symbols 2 and 3 get 110 and 111.
      code = (code + per_length[length - 1] * (length > 1)) << 1;
      walk.next_code[length] = code;
      walk.head[length] = 0xffff;
    }
  // Walking the symbols downward and pushing each at the head leaves every chain in ascending
  // symbol order, which is the order the canonical codes are handed out in.
  for (size_t symbol = count; symbol-- > 0;)
    if (lengths[symbol] != 0)
      {
        links[symbol] = walk.head[lengths[symbol]];
        walk.head[lengths[symbol]] = static_cast<uint16_t> (symbol);
      }
  return true;
}

constexpr bool
build_table (const unsigned char *lengths, size_t count, uint16_t *links,
             uint16_t *table)
{
  code_walk walk {};
  if (!start_codes (lengths, count, links, walk))
    return false;
  // Clearing removes entries left from an earlier build, including stale secondary pointers. Slots
  // that no code reaches read back as symbol 0 with a one-bit length.
  for (size_t i = 0; i < table_entries; ++i)
    table[i] = 0;

  /* Short codes fill every primary entry whose low bits are the reversed
     code; long ones note the widest code under their 8-bit prefix.  */
  unsigned char widest[1u << primary_bits] = {};
  for (unsigned length = 1; length <= max_code_length; ++length)
    {
      unsigned code = walk.next_code[length];
      for (unsigned symbol = walk.head[length]; symbol != 0xffff;
           symbol = links[symbol], ++code)
        {
          unsigned reversed = reverse_bits (code, length);
          if (length <= primary_bits)
            {
              // The length field holds length - 1, so lengths 1 to 8 fit in 3 bits; decode_symbol
              // adds the 1 back.
              uint16_t entry = static_cast<uint16_t> (symbol
                                                      | (length - 1) << 9);
              // Every index whose low LENGTH bits equal the reversed code maps to this symbol. For
              // reversed 011 of length 3, that is indexes 3, 11, 19 up to 251, which is 32
              // entries.
              for (unsigned i = reversed; i < (1u << primary_bits);
                   i += 1u << length)
                table[i] = entry;
            }
          else
            {
              // The low 8 bits of the reversed code are the first 8 bits read, so they choose the
              // primary slot. Each slot remembers how many more bits (1 to 7) its longest code
              // needs.
              unsigned prefix = reversed & ((1u << primary_bits) - 1);
              if (length - primary_bits > widest[prefix])
                widest[prefix] = static_cast<unsigned char> (length
                                                             - primary_bits);
            }
        }
    }

  unsigned next_start = 0;
  for (unsigned prefix = 0; prefix < (1u << primary_bits); ++prefix)
    if (widest[prefix] != 0)
      {
        if (next_start > max_secondary_start)
          return false;
        // A primary pointer entry holds the offset of its secondary table and that table's width
        // in bits. Secondary tables are laid out one after another, each holding 2^width entries.
        table[prefix] = static_cast<uint16_t> (entry_secondary | next_start
                                               | widest[prefix] << 9);
        next_start += 1u << widest[prefix];
      }

  for (unsigned length = primary_bits + 1; length <= max_code_length; ++length)
    {
      unsigned code = walk.next_code[length];
      for (unsigned symbol = walk.head[length]; symbol != 0xffff;
           symbol = links[symbol], ++code)
        {
          unsigned reversed = reverse_bits (code, length);
          uint16_t pointer = table[reversed & ((1u << primary_bits) - 1)];
          unsigned start = (1u << primary_bits) + (pointer & 0x1ff);
          unsigned width = (pointer >> 9) & 7;
          unsigned extra = length - primary_bits;
          uint16_t entry = static_cast<uint16_t> (symbol | extra << 9);
          // The bits after the first 8 index the secondary table. Shorter codes under the same
          // prefix repeat every 2^extra entries. Their length field holds EXTRA itself, not EXTRA
          // - 1.
          for (unsigned i = reversed >> primary_bits; i < (1u << width);
               i += 1u << extra)
            table[start + i] = entry;
        }
    }
  return true;
}

struct fixed_tables
{
  uint16_t literal[table_entries];
  uint16_t distance[table_entries];
  bool built;
};

constexpr fixed_tables
make_fixed_tables ()
{
  fixed_tables tables {};
  // The literal and length code lengths follow RFC 1951, 3.2.6. Symbols 286 and 287 get codes, but
  // decode_huffman_block rejects them.
  unsigned char lengths[288] = {};
  uint16_t links[288] = {};
  for (unsigned i = 0; i < 288; ++i)
    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  tables.built = build_table (lengths, 288, links, tables.literal);
  for (unsigned i = 0; i < 32; ++i)
    lengths[i] = 5;
  tables.built &= build_table (lengths, 32, links, tables.distance);
  return tables;
}

constexpr fixed_tables fixed = make_fixed_tables ();
// The fixed tables are built at compile time, and this fails the build if either fixed code were
// rejected.
static_assert (fixed.built);

/* RFC 1951, 3.2.5: length codes 257-285 and distance codes 0-29.  */
const uint16_t length_base[29]
    = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Code 285 stands for length 258 with no extra bits; it is not the next step of the series.
const unsigned char length_extra[29]
    = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t distance_base[30]
    = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
       33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const unsigned char distance_extra[30]
    = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

/* Order of the code-length code lengths (RFC 1951, 3.2.7).  */
const unsigned char code_length_order[19]
    = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/* Bit reader over a bounded input.  Past the end it shifts in zero bytes
   and counts them; consuming any of them makes the stream fail.  */
struct bit_reader
{
  const unsigned char *start;
  // P is the next input byte not yet shifted into BITS.
  const unsigned char *p;
  const unsigned char *end;
  uint64_t bits;
  // COUNT is the number of valid bits at the bottom of BITS. Bits above COUNT may already hold the
  // start of *P.
  unsigned count;
  // OVERRUN counts the zero bytes counted in past END, and byte_position treats them as read.
  unsigned overrun;
};

// Eight bytes past the end are enough to fill the accumulator near the end of the input; any more
// means the decoder keeps reading what is not there.
const unsigned max_overrun = 8;

__attribute__ ((noinline)) bool
refill_slow (bit_reader &r)
{
  // This loop stops with COUNT between 57 and 64. OR-ing *P again is harmless, because any of its
  // bits already above COUNT have the same values.
  while (r.count <= 56)
    {
      if (r.p < r.end)
        r.bits |= static_cast<uint64_t> (*r.p++) << r.count;
      else if (++r.overrun > max_overrun)
        return false;
      r.count += 8;
    }
  return true;
}

/* Leaves at least 56 bits in the accumulator.  */
inline bool
refill (bit_reader &r)
{
  if (r.end - r.p >= 8)
    {
      r.bits |= load_le64 (r.p) << r.count;
      // The pointer advances only by whole bytes that fit. From COUNT 13, 50 >> 3 gives 6 bytes,
      // so COUNT becomes 61. That equals 13 | 56, because the low three bits are kept.
      r.p += (63 - r.count) >> 3;
      r.count |= 56;
      return true;
    }
  return refill_slow (r);
}

inline unsigned
take_bits (bit_reader &r, unsigned n)
{
  // Callers must have refilled so that N is at most COUNT. With N = 0 the mask is empty and
  // nothing is taken.
  unsigned value = static_cast<unsigned> (r.bits & ((uint64_t (1) << n) - 1));
  r.bits >>= n;
  r.count -= n;
  return value;
}

/* The byte position after the bits consumed so far, once the partial byte
   is dropped; false when that lies past the input.  */
bool
byte_position (bit_reader &r, size_t *position)
{
  take_bits (r, r.count & 7);
  size_t held = r.count / 8;
  // This is the number of bytes loaded so far, counting the zeros past the end. Subtracting whole
  // bytes still held gives the position. For example, 20 bytes read with 24 bits held gives 17.
  size_t read = static_cast<size_t> (r.p - r.start) + r.overrun;
  // A position past the input means some of the padding zeros were consumed.
  if (held > read || read - held > static_cast<size_t> (r.end - r.start))
    return false;
  *position = read - held;
  return true;
}

void
seek (bit_reader &r, size_t position)
{
  // The accumulator is emptied, so the next refill starts exactly at POSITION.
  r.p = r.start + position;
  r.bits = 0;
  r.count = 0;
  r.overrun = 0;
}

inline unsigned
decode_symbol (bit_reader &r, const uint16_t *table)
{
  // This needs at least 15 valid bits, which the caller's refill provides. The low 8 bits choose
  // the primary entry.
  unsigned entry = table[r.bits & 0xff];
  if (entry & entry_secondary)
    {
      unsigned width = (entry >> 9) & 7;
      unsigned index = static_cast<unsigned> (r.bits >> primary_bits)
                       & ((1u << width) - 1);
      entry = table[(1u << primary_bits) + (entry & 0x1ff) + index];
      // A secondary entry stores the bits beyond the first 8, so 8 is added back here.
      take_bits (r, primary_bits + ((entry >> 9) & 7));
    }
  else
    take_bits (r, ((entry >> 9) & 7) + 1);
  return entry & 0x1ff;
}

struct output_cursor
{
  // STREAM_START marks where the current zlib stream's output begins. It bounds back-reference
  // distances and the Adler-32 span.
  unsigned char *stream_start;
  unsigned char *p;
  unsigned char *end;
};

bool
decode_huffman_block (bit_reader &r, const uint16_t *literals,
                      const uint16_t *distances, output_cursor &out)
{
  for (;;)
    {
      // 56 bits cover a 15-bit literal/length code, its 5 extra bits and a 15-bit distance code.
      if (!refill (r))
        return false;
      unsigned symbol = decode_symbol (r, literals);
      if (symbol < 256)
        {
          if (out.p == out.end)
            return false;
          *out.p++ = static_cast<unsigned char> (symbol);
          continue;
        }
      if (symbol == 256)
        return true;
      // Symbols 286 and 287 exist only in the fixed table and carry no length.
      if (symbol > 285)
        return false;
      symbol -= 257;
      size_t length = length_base[symbol]
                      + take_bits (r, length_extra[symbol]);
      unsigned code = decode_symbol (r, distances);
      if (code > 29)
        return false;
      /* Code and extra bits of a length (20) and a distance code (15) fit
         in the refill; the distance's extra bits may need another.  */
      if (!refill (r))
        return false;
      size_t distance = distance_base[code]
                        + take_bits (r, distance_extra[code]);
      // A distance may reach back only into this stream's output, and a copy must fit in the
      // remaining space. Both are checked before anything is copied.
      if (distance > static_cast<size_t> (out.p - out.stream_start)
          || length > static_cast<size_t> (out.end - out.p))
        return false;
      copy_back_reference (out.p, distance, length,
                           static_cast<size_t> (out.end - out.p));
      out.p += length;
    }
}

bool
copy_stored_block (bit_reader &r, output_cursor &out)
{
  size_t position;
  // Stored blocks begin on a byte boundary, so the bits left in the current byte are dropped.
  if (!byte_position (r, &position))
    return false;
  size_t left = static_cast<size_t> (r.end - r.start) - position;
  if (left < 4)
    return false;
  const unsigned char *header = r.start + position;
  unsigned length = header[0] | header[1] << 8;
  unsigned complement = header[2] | header[3] << 8;
  // NLEN must be the ones' complement of LEN. For example, LEN 0x0005 needs NLEN 0xfffa.
  if (length != (~complement & 0xffff) || length > left - 4
      || length > static_cast<size_t> (out.end - out.p))
    return false;
  memcpy (out.p, header + 4, length);
  out.p += length;
  // The data is copied straight from the input, so the reader is moved past it.
  seek (r, position + 4 + length);
  return true;
}

/* Reads the code lengths of a dynamic block and builds its two tables.  */
bool
read_dynamic_tables (bit_reader &r, uint16_t *scratch)
{
  if (!refill (r))
    return false;
  // This reads HLIT, HDIST and HCLEN in 14 bits, all of which fit in the refill.
  unsigned literal_count = take_bits (r, 5) + 257;
  unsigned distance_count = take_bits (r, 5) + 1;
  unsigned code_length_count = take_bits (r, 4) + 4;
  if (literal_count > 286 || distance_count > 30)
    return false;

  unsigned char *lengths
      = reinterpret_cast<unsigned char *> (scratch + lengths_offset);
  uint16_t *links = scratch + links_offset;
  unsigned char code_lengths[19] = {};
  for (unsigned i = 0; i < code_length_count; ++i)
    {
      if (!refill (r))
        return false;
      code_lengths[code_length_order[i]]
          = static_cast<unsigned char> (take_bits (r, 3));
    }
  /* The distance table's place serves the code-length code for now.  */
  uint16_t *code_length_table = scratch + distance_table;
  // The literal table is built first, into a different place. The distance table is built last,
  // over this table, once it is no longer needed.
  if (!build_table (code_lengths, 19, links, code_length_table))
    return false;

  unsigned total = literal_count + distance_count;
  // The literal and distance lengths form one sequence, so a run may cross from one into the
  // other.
  for (unsigned i = 0; i < total;)
    {
      if (!refill (r))
        return false;
      unsigned symbol = decode_symbol (r, code_length_table);
      if (symbol < 16)
        {
          lengths[i++] = static_cast<unsigned char> (symbol);
          continue;
        }
      unsigned char value = 0;
      unsigned run;
      if (symbol == 16)
        {
          // Code 16 repeats the previous length, so it cannot come first.
          if (i == 0)
            return false;
          value = lengths[i - 1];
          run = 3 + take_bits (r, 2);
        }
      else if (symbol == 17)
        run = 3 + take_bits (r, 3);
      else if (symbol == 18)
        run = 11 + take_bits (r, 7);
      else
        return false;
      // For example, code 18 with extra bits 127 asks for 138 zeros. The check rejects runs that
      // go past the declared count.
      if (run > total - i)
        return false;
      memset (lengths + i, value, run);
      i += run;
    }
  // The end-of-block symbol 256 must have a code, or no block could end.
  if (lengths[256] == 0)
    return false;
  // Lengths come only from symbols 0 to 15 and zero runs, so start_codes never sees a length over
  // 15.
  return build_table (lengths, literal_count, links, scratch + literal_table)
         && build_table (lengths + literal_count, distance_count, links,
                         scratch + distance_table);
}

bool
read_stream_header (const unsigned char *header)
{
  unsigned method = header[0] & 0x0f;
  unsigned window = header[0] >> 4;
  bool preset_dictionary = header[1] & 0x20;
  // The method must be 8 (deflate), the window at most 32K, and there must be no preset
  // dictionary. The 16-bit header must be a multiple of 31; for example, 0x789c is 31 × 996.
  return method == 8 && window <= 7 && !preset_dictionary
         && (header[0] << 8 | header[1]) % 31 == 0;
}

/* One zlib stream from POSITION, its trailer checked; POSITION moves past
   the trailer.  */
bool
inflate_stream (const unsigned char *input, size_t input_length,
                size_t *position, uint16_t *scratch, output_cursor &out)
{
  // This relies on *POSITION being at most INPUT_LENGTH, so the subtraction cannot wrap.
  if (input_length - *position < 2 || !read_stream_header (input + *position))
    return false;
  bit_reader r {input, input + *position + 2, input + input_length, 0, 0, 0};
  // Each stream checks and references only its own output.
  out.stream_start = out.p;

  bool final_block;
  do
    {
      if (!refill (r))
        return false;
      // Every block header is 3 bits: BFINAL, then BTYPE.
      final_block = take_bits (r, 1);
      unsigned type = take_bits (r, 2);
      bool ok;
      if (type == 0)
        ok = copy_stored_block (r, out);
      else if (type == 1)
        ok = decode_huffman_block (r, fixed.literal, fixed.distance, out);
      else if (type == 2)
        ok = read_dynamic_tables (r, scratch)
             && decode_huffman_block (r, scratch + literal_table,
                                      scratch + distance_table, out);
      else
        ok = false;
      if (!ok)
        return false;
    }
  while (!final_block);

  size_t end;
  // The Adler-32 trailer starts at the next byte boundary after the final block.
  if (!byte_position (r, &end) || input_length - end < 4)
    return false;
  if (!stackscan_adler32_matches (input + end, out.stream_start,
                                  static_cast<size_t> (out.p
                                                       - out.stream_start)))
    return false;
  *position = end + 4;
  return true;
}

} // namespace

// TABLE must hold table_entries (1024) entries, and LINKS needs one slot per symbol.
bool
stackscan_huffman_table_build (const unsigned char *lengths, size_t count,
                               uint16_t *links, uint16_t *table)
{
  return build_table (lengths, count, links, table);
}

bool
stackscan_adler32_matches (const unsigned char *stored,
                           const unsigned char *data, size_t length)
{
  const uint32_t modulus = 65521;
  /* The most bytes summed before the sums could overflow 32 bits.  */
  const size_t run_limit = 5552;
  uint32_t a = 1;
  uint32_t b = 0;
  while (length > 0)
    {
      size_t run = length < run_limit ? length : run_limit;
      length -= run;
      for (; run >= 8; run -= 8, data += 8)
        for (int i = 0; i < 8; ++i)
          {
            a += data[i];
            b += a;
          }
      for (; run > 0; --run)
        {
          a += *data++;
          b += a;
        }
      // Both sums are reduced after each run. For empty data, A stays 1 and B stays 0, giving
      // 0x00000001.
      a %= modulus;
      b %= modulus;
    }
  // The trailer is stored big-endian, with B in the high half.
  uint32_t expected = static_cast<uint32_t> (stored[0]) << 24
                      | stored[1] << 16 | stored[2] << 8 | stored[3];
  return (b << 16 | a) == expected;
}

bool
stackscan_inflate (const unsigned char *input, size_t input_length,
                   uint16_t *scratch, unsigned char *output,
                   size_t output_size)
{
  /* An empty output may come without a block.  */
  unsigned char nothing;
  // With OUTPUT_SIZE 0, any literal or copy fails the space check, so nothing is written to
  // NOTHING; a zero-length stored block copies no bytes.
  if (!output)
    output = &nothing;
  output_cursor out {output, output, output + output_size};
  size_t position = 0;
  // Concatenated zlib streams are decoded into one output until the input is used up. Empty input
  // fails the two-byte header check.
  do
    if (!inflate_stream (input, input_length, &position, scratch, out))
      return false;
  while (position < input_length);
  // Success requires that the output be filled exactly.
  return out.p == out.end;
}

int
stackscan_zlib_section_decode (stackscan_state *state,
                               const unsigned char *data, size_t length,
                               uint16_t *scratch,
                               stackscan_error_fn error_callback,
                               void *callback_data, unsigned char **out,
                               size_t *out_size)
{
  *out = nullptr;
  *out_size = 0;
  const size_t header_size = 12;
  // Data that is not a "ZLIB" section returns 1 and leaves *OUT null.
  if (length < header_size || memcmp (data, "ZLIB", 4) != 0)
    return 1;
  // The uncompressed size is stored big-endian in bytes 4 to 11.
  uint64_t size = 0;
  for (int i = 4; i < 12; ++i)
    size = size << 8 | data[i];
  if (size > SIZE_MAX)
    size = SIZE_MAX;
  auto *block = static_cast<unsigned char *> (
      stackscan_alloc (state, static_cast<size_t> (size), error_callback,
                       callback_data));
  if (!block)
    return 0;
  // A decoding failure frees the block and still returns 1 with *OUT null. Only a failed
  // allocation returns 0.
  if (stackscan_inflate (data + header_size, length - header_size, scratch,
                         block, static_cast<size_t> (size)))
    {
      *out = block;
      *out_size = static_cast<size_t> (size);
    }
  else
    stackscan_free (state, block, static_cast<size_t> (size), error_callback,
                    callback_data);
  return 1;
}

int
stackscan_decode_zlib_section (stackscan_state *state,
                               const unsigned char *data, size_t length,
                               stackscan_error_fn error_callback,
                               void *callback_data, unsigned char **out,
                               size_t *out_size)
{
  // The scratch area is allocated per call and freed after decoding. The caller owns only the
  // block stored in *OUT.
  auto *scratch = static_cast<uint16_t *> (
      stackscan_alloc (state, STACKSCAN_DECODE_SCRATCH_SIZE, error_callback,
                       callback_data));
  if (!scratch)
    return 0;
  int result = stackscan_zlib_section_decode (state, data, length, scratch,
                                              error_callback, callback_data,
                                              out, out_size);
  stackscan_free (state, scratch, STACKSCAN_DECODE_SCRATCH_SIZE,
                  error_callback, callback_data);
  return result;
}
