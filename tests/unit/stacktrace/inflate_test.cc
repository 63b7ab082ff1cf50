/* The zlib decoder on hand-made streams: stored and fixed-code blocks,
   several streams in a row, the per-stream checks, the decoding tables,
   Adler-32 and CRC-32, and the old "ZLIB" section form.  */
#include "stacktrace/stacktrace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

// Reference Adler-32 for building expected checks. Both sums are reduced after every byte, and the
// result packs b into the high 16 bits and a into the low. An empty input gives 1. For "a" (97): a
// = 98, b = 98, so the result is 0x00620062.
uint32_t
adler32 (const bytes &data)
{
  uint32_t a = 1, b = 0;
  for (unsigned char byte : data)
    {
      // Reducing on each byte keeps a and b below 65521, so the sums can never overflow 32 bits,
      // however long the input is.
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
  return b << 16 | a;
}

bytes
to_bytes (const std::string &text)
{
  return bytes (text.begin (), text.end ());
}

/* Writes deflate bits, least significant first.  */
struct deflate_writer
{
  // Finished bytes. The last one may be only partly filled; its unwritten high bits stay zero.
  bytes out;
  // Count of bits written over the whole output; bit % 8 is the position inside out.back().
  unsigned bit = 0;

  void
  bits (uint32_t value, unsigned count)
  {
    for (unsigned i = 0; i < count; ++i, ++bit)
      {
        // A fresh zero byte is appended exactly when the position reaches a byte boundary, so
        // out.back() is always the byte being filled. For example, bits (5, 3) on a new writer
        // gives the byte 0x05 and leaves bit at 3.
        if (bit % 8 == 0)
          out.push_back (0);
        out.back () |= ((value >> i) & 1) << (bit % 8);
      }
  }

  /* A Huffman code goes out most significant bit first.  */
  void
  code (uint32_t value, unsigned length)
  {
    // Counts down from length - 1 to 0, so the top bit goes out first. The i-- > 0 form avoids
    // unsigned wraparound, and a length of 0 writes nothing.
    for (unsigned i = length; i-- > 0;)
      bits ((value >> i) & 1, 1);
  }

  /* The fixed literal/length code of RFC 1951.  */
  void
  fixed_symbol (unsigned symbol)
  {
    // The four ranges of the fixed literal/length code: 0-143 use 8 bits from 0x30, 144-255 use 9
    // bits from 0x190, 256-279 use 7 bits from 0, and the rest use 8 bits from 0xc0. So 'a' (97)
    // becomes the 8-bit code 0x91, and end-of-block (256) becomes seven zero bits.
    if (symbol < 144)
      code (0x30 + symbol, 8);
    else if (symbol < 256)
      code (0x190 + symbol - 144, 9);
    else if (symbol < 280)
      code (symbol - 256, 7);
    else
      code (0xc0 + symbol - 280, 8);
  }

  void
  align ()
  {
    // Moves the position to the end of the last byte, so the next bits() call starts a new byte,
    // as stored-block lengths require. If the position is already on a boundary, nothing changes.
    bit = static_cast<unsigned> (out.size () * 8);
  }
};

// Wraps a raw deflate body in a zlib frame: the header 0x78 0x01 (0x7801 is a multiple of 31, as
// HeaderChecks requires), then the Adler-32 of the decompressed content.
bytes
zlib_stream (const bytes &body, const bytes &content)
{
  bytes stream = {0x78, 0x01};
  stream.insert (stream.end (), body.begin (), body.end ());
  // The check covers the content, not the body, so callers must pass exactly the bytes the decoder
  // should produce.
  uint32_t check = adler32 (content);
  // Stored big-endian, most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back (static_cast<unsigned char> (check >> shift));
  return stream;
}

bytes
stored_stream (const std::string &text, bool complement_ok = true)
{
  deflate_writer w;
  // BFINAL = 1: the only block of the stream.
  w.bits (1, 1);
  // BTYPE = 00, a stored block.
  w.bits (0, 2);
  w.align ();
  // The length field is 16 bits, so text must be shorter than 65536 bytes.
  uint16_t length = static_cast<uint16_t> (text.size ());
  // With complement_ok false, LEN is written a second time in place of its complement, which
  // breaks the NLEN check. For "hello", LEN is 5 and the correct NLEN is 0xfffa.
  uint16_t complement = complement_ok ? ~length : length;
  w.bits (length, 16);
  w.bits (complement, 16);
  for (unsigned char c : text)
    w.bits (c, 8);
  return zlib_stream (w.out, to_bytes (text));
}

/* Literals, then one match of LENGTH (3-10) at DISTANCE (1-4), in a fixed
   block.  */
bytes
fixed_stream (const std::string &literals, unsigned length, unsigned distance,
              const bytes &content)
{
  deflate_writer w;
  w.bits (1, 1);
  // BTYPE = 01, fixed Huffman codes.
  w.bits (1, 2);
  for (unsigned char c : literals)
    w.fixed_symbol (c);
  // Lengths 3-10 map one to one onto symbols 257-264, which carry no extra bits; this is why
  // LENGTH is limited. A length of 5 is symbol 259.
  w.fixed_symbol (257 + length - 3);
  // Fixed distance codes are 5 bits long, and codes 0-3 mean distances 1-4 with no extra bits. A
  // distance of 3 is code 2.
  w.code (distance - 1, 5);
  w.fixed_symbol (256);
  return zlib_stream (w.out, content);
}

bool
inflate (const bytes &stream, size_t size, bytes *output = nullptr)
{
  // The scratch area is STACKSCAN_INFLATE_SCRATCH_SIZE bytes, held as 16-bit words.
  std::vector<uint16_t> scratch (STACKSCAN_INFLATE_SCRATCH_SIZE / 2);
  // The output buffer is exactly size bytes. The StoredBlocks test shows that the decode succeeds
  // only when the stream fills it exactly.
  bytes out (size);
  bool ok = stackscan_inflate (stream.data (), stream.size (), scratch.data (),
                               out.data (), out.size ());
  // The output is copied back even when decoding fails.
  if (output)
    *output = out;
  return ok;
}

bytes
concat (bytes a, const bytes &b)
{
  a.insert (a.end (), b.begin (), b.end ());
  return a;
}

TEST (StackscanInflate, StoredBlocks)
{
  bytes out;
  EXPECT_TRUE (inflate (stored_stream ("hello"), 5, &out));
  EXPECT_EQ (out, to_bytes ("hello"));
  // An empty stored block decodes into a zero-length output.
  EXPECT_TRUE (inflate (stored_stream (""), 0));
  EXPECT_FALSE (inflate (stored_stream ("hello", false), 5));
  // One byte too many or too few in the expected size both fail.
  EXPECT_FALSE (inflate (stored_stream ("hello"), 6));
  EXPECT_FALSE (inflate (stored_stream ("hello"), 4));
}

TEST (StackscanInflate, FixedBlockWithOverlappingMatch)
{
  bytes out;
  bytes content = to_bytes ("abcabcab");
  // The match has length 5 but distance 3, so it copies bytes it is itself producing: "abc" then
  // "ab" + "c" + "ab" gives "abcabcab".
  EXPECT_TRUE (inflate (fixed_stream ("abc", 5, 3, content), 8, &out));
  EXPECT_EQ (out, content);
  content = to_bytes ("xxxxxxxxxx");
  // Distance 1 repeats the last byte: one 'x' plus nine copies makes ten.
  EXPECT_TRUE (inflate (fixed_stream ("x", 9, 1, content), 10, &out));
  EXPECT_EQ (out, content);
  /* A distance before the first byte.  */
  EXPECT_FALSE (inflate (fixed_stream ("ab", 3, 3, to_bytes ("ababa")), 5));
}

TEST (StackscanInflate, StreamsInARowEachWithItsCheck)
{
  bytes out;
  // Two complete zlib streams back to back, each with its own header and check. The outputs are
  // joined in order.
  bytes two = concat (stored_stream ("abc"), stored_stream ("defg"));
  EXPECT_TRUE (inflate (two, 7, &out));
  EXPECT_EQ (out, to_bytes ("abcdefg"));

  bytes wrong = two;
  // Flipping one bit of the second stream's Adler-32 must fail the whole decode.
  wrong.back () ^= 1;
  EXPECT_FALSE (inflate (wrong, 7));

  /* The check of the whole output in place of the first stream's.  */
  bytes whole = stored_stream ("abc");
  uint32_t check = adler32 (to_bytes ("abcdefg"));
  // Replaces the first stream's check with the check of the joined output. Failure shows that each
  // check covers only its own stream's bytes.
  for (int i = 0; i < 4; ++i)
    whole[whole.size () - 4 + i] = static_cast<unsigned char> (check >> (24 - 8 * i));
  EXPECT_FALSE (inflate (concat (whole, stored_stream ("defg")), 7));
}

TEST (StackscanInflate, MatchNeverReachesIntoAnEarlierStream)
{
  // The second stream opens with a distance-3 match and no literals; "abc" here only feeds its
  // checksum.
  bytes second = fixed_stream ("", 3, 3, to_bytes ("abc"));
  // Fails even though three bytes of the first stream precede it: matches cannot cross a stream
  // boundary.
  EXPECT_FALSE (inflate (concat (stored_stream ("abc"), second), 6));
  bytes own = fixed_stream ("abc", 3, 3, to_bytes ("abcabc"));
  bytes out;
  // A match that stays inside its own stream still works after an earlier stream.
  EXPECT_TRUE (inflate (concat (stored_stream ("xyz"), own), 9, &out));
  EXPECT_EQ (out, to_bytes ("xyzabcabc"));
}

TEST (StackscanInflate, HeaderChecks)
{
  bytes stream = stored_stream ("abc");
  EXPECT_TRUE (inflate (stream, 3));
  struct
  {
    unsigned char first, second;
  } headers[] = {
    {0x78, 0x20 | 0x1b}, /* preset dictionary */
    {0x88, 0x1c},        /* window field 8 */
    {0x79, 0x01},        /* method 9 */
    {0x78, 0x02},        /* not a multiple of 31 */
  };
  for (auto header : headers)
    {
      bytes bad = stream;
      bad[0] = header.first;
      bad[1] = header.second;
      EXPECT_FALSE (inflate (bad, 3)) << int (header.first) << ' '
                                      << int (header.second);
    }
  // Empty input fails even when no output is expected.
  EXPECT_FALSE (inflate ({}, 0));
  // A byte trailing a complete stream fails.
  EXPECT_FALSE (inflate (concat (stream, {0x01}), 3));
}

TEST (StackscanInflate, ReservedBlockTypeFails)
{
  deflate_writer w;
  w.bits (1, 1);
  // BTYPE = 11, the reserved type.
  w.bits (3, 2);
  // Padding, so the decoder has bits to read past the block header.
  w.bits (0, 16);
  EXPECT_FALSE (inflate (zlib_stream (w.out, {}), 0));
}

// Decode-table entries as these tests read them: the low 9 bits hold the value, and bits 9-11 hold
// the length minus one. For example, 0x0201 is value 1 with length 2.
unsigned
table_value (uint16_t entry)
{
  return entry & 0x1ff;
}

unsigned
table_length (uint16_t entry)
{
  return ((entry >> 9) & 7) + 1;
}

TEST (StackscanHuffman, ShortAndLongCodes)
{
  /* A complete code: lengths 1, 2, ..., 8, 9, 9.  */
  unsigned char lengths[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
  uint16_t links[10];
  // Filled with 0xffff so that unwritten entries stand out. The 256 entries indexed by 8 input
  // bits come first, and secondary tables follow from index 256.
  std::vector<uint16_t> table (1024, 0xffff);
  // Canonical codes for these lengths: 0, 10, 110, … 11111110 for symbol 7, then 111111110 and
  // 111111111 for symbols 8 and 9. The first bit read is the low bit of the index, so codes appear
  // bit-reversed.
  ASSERT_TRUE (stackscan_huffman_table_build (lengths, 10, links,
                                              table.data ()));
  /* Symbol 0 has code 0: every even index.  */
  EXPECT_EQ (table_value (table[0]), 0u);
  EXPECT_EQ (table_length (table[0]), 1u);
  EXPECT_EQ (table_value (table[0x80]), 0u);
  /* Symbol 1 has code 10, read as the bits 0 then 1.  */
  EXPECT_EQ (table_value (table[1]), 1u);
  EXPECT_EQ (table_length (table[1]), 2u);
  /* Symbol 7 has code 11111110, read reversed.  */
  EXPECT_EQ (table_value (table[0x7f]), 7u);
  EXPECT_EQ (table_length (table[0x7f]), 8u);
  /* Symbols 8 and 9 share the prefix 11111111 and a secondary table of
     one further bit.  */
  uint16_t pointer = table[0xff];
  // Bit 0x1000 marks a link to a secondary table whose start is 256 plus the low 9 bits.
  ASSERT_TRUE (pointer & 0x1000);
  unsigned start = 256 + (pointer & 0x1ff);
  EXPECT_EQ ((pointer >> 9) & 7, 1u);
  EXPECT_EQ (table[start] & 0x1ff, 8u);
  EXPECT_EQ (table[start + 1] & 0x1ff, 9u);
  EXPECT_EQ ((table[start + 1] >> 9) & 7, 1u);
}

TEST (StackscanHuffman, BadCodesFail)
{
  uint16_t links[4];
  std::vector<uint16_t> table (1024);
  // Three 1-bit codes need three of only two possible codes, so the set is oversubscribed.
  unsigned char oversubscribed[3] = {1, 1, 1};
  EXPECT_FALSE (stackscan_huffman_table_build (oversubscribed, 3, links,
                                               table.data ()));
  // 16 exceeds deflate's maximum code length of 15.
  unsigned char too_long[2] = {1, 16};
  EXPECT_FALSE (stackscan_huffman_table_build (too_long, 2, links,
                                               table.data ()));
  /* An incomplete code is accepted; the unused half decodes as value 0
     with length 1.  */
  unsigned char incomplete[2] = {0, 1};
  ASSERT_TRUE (stackscan_huffman_table_build (incomplete, 2, links,
                                              table.data ()));
  // Symbol 1 alone gets code 0, so the even indices decode to it and the odd ones stay 0.
  EXPECT_EQ (table_value (table[0]), 1u);
  EXPECT_EQ (table[1], 0u);
}

TEST (StackscanChecksums, KnownValues)
{
  bytes text = to_bytes ("Wikipedia");
  // The expected Adler-32 of the text, big-endian.
  unsigned char stored[4] = {0x11, 0xe6, 0x03, 0x98};
  EXPECT_TRUE (stackscan_adler32_matches (stored, text.data (), text.size ()));
  stored[3] ^= 1;
  EXPECT_FALSE (stackscan_adler32_matches (stored, text.data (), text.size ()));

  /* Long enough for several reductions.  */
  bytes ones (20000, 0xff);
  uint32_t check = adler32 (ones);
  unsigned char big[4] = {static_cast<unsigned char> (check >> 24),
                          static_cast<unsigned char> (check >> 16),
                          static_cast<unsigned char> (check >> 8),
                          static_cast<unsigned char> (check)};
  EXPECT_TRUE (stackscan_adler32_matches (big, ones.data (), ones.size ()));

  bytes digits = to_bytes ("123456789");
  // The standard CRC-32 check value for "123456789".
  EXPECT_EQ (stackscan_crc32 (0, digits.data (), digits.size ()), 0xCBF43926u);
  // The running value is passed back in, so four bytes and then five give the same CRC as all nine
  // at once.
  uint32_t part = stackscan_crc32 (0, digits.data (), 4);
  EXPECT_EQ (stackscan_crc32 (part, digits.data () + 4, 5), 0xCBF43926u);
  // Zero bytes with a null pointer leave the start value 0.
  EXPECT_EQ (stackscan_crc32 (0, nullptr, 0), 0u);
}

bytes
gnu_section (uint64_t size, const bytes &stream)
{
  // The old section form: "ZLIB", a 64-bit big-endian decompressed size, then the zlib stream.
  bytes section = to_bytes ("ZLIB");
  for (int shift = 56; shift >= 0; shift -= 8)
    section.push_back (static_cast<unsigned char> (size >> shift));
  return concat (section, stream);
}

struct error_log
{
  std::string message;
  int errnum = 0;
};

void
record_error (void *data, const char *message, int errnum)
{
  // data is the error_log given to the decoder; only the latest message and error number are kept.
  auto *log = static_cast<error_log *> (data);
  log->message = message;
  log->errnum = errnum;
}

TEST (StackscanZlibSection, OldForm)
{
  stackscan_state state {};
  unsigned char *out;
  size_t size;
  bytes section = gnu_section (5, stored_stream ("hello"));
  // Returns 1 with a buffer holding the decoded bytes.
  ASSERT_EQ (stackscan_decode_zlib_section (&state, section.data (),
                                            section.size (), record_error,
                                            nullptr, &out, &size),
             1);
  ASSERT_NE (out, nullptr);
  EXPECT_EQ (bytes (out, out + size), to_bytes ("hello"));

  bytes wrong = gnu_section (6, stored_stream ("hello"));
  // A size field that does not match the stream still returns 1, but with no buffer and size 0. A
  // mismatch yields no data but is not an error.
  EXPECT_EQ (stackscan_decode_zlib_section (&state, wrong.data (),
                                            wrong.size (), record_error,
                                            nullptr, &out, &size),
             1);
  EXPECT_EQ (out, nullptr);
  EXPECT_EQ (size, 0u);

  bytes plain = stored_stream ("hello-hello");
  // Without the "ZLIB" prefix nothing is decoded.
  EXPECT_EQ (stackscan_decode_zlib_section (&state, plain.data (),
                                            plain.size (), record_error,
                                            nullptr, &out, &size),
             1);
  EXPECT_EQ (out, nullptr);
  // Eleven bytes are shorter than the 12-byte prefix and size field.
  EXPECT_EQ (stackscan_decode_zlib_section (&state, section.data (), 11,
                                            record_error, nullptr, &out,
                                            &size),
             1);
  EXPECT_EQ (out, nullptr);

  /* A block that was not filled goes back to the allocator.  */
  stackscan_state fresh {};
  bytes short_data = gnu_section (5000, stored_stream ("hello"));
  EXPECT_EQ (stackscan_decode_zlib_section (&fresh, short_data.data (),
                                            short_data.size (), record_error,
                                            nullptr, &out, &size),
             1);
  EXPECT_EQ (out, nullptr);
  // The layout the allocator uses for free-list entries: a next pointer, then the entry's size.
  struct free_entry
  {
    free_entry *next;
    size_t size;
  };
  bool kept = false;
  // The 5000-byte block allocated for the failed decode must be on the free list.
  for (auto *entry = static_cast<free_entry *> (fresh.free_list); entry;
       entry = entry->next)
    kept |= entry->size == 5000;
  EXPECT_TRUE (kept);

  error_log log;
  // A size near UINT64_MAX cannot be allocated; this is the only case here that returns 0 and
  // reports "mmap" with ENOMEM.
  bytes huge = gnu_section (UINT64_MAX - 2, stored_stream ("hello"));
  EXPECT_EQ (stackscan_decode_zlib_section (&state, huge.data (), huge.size (),
                                            record_error, &log, &out, &size),
             0);
  EXPECT_EQ (log.message, "mmap");
  EXPECT_EQ (log.errnum, ENOMEM);
}

} // namespace
