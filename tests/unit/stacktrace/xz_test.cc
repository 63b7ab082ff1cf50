/* The xz decoder on streams built here: LZMA2 chunks from a small range
   encoder, wrapped in the stream, block, index and footer the format
   prescribes.  The reference-tool comparisons are end-to-end tests.  */
#include "stacktrace/stacktrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

void
append (bytes &out, const bytes &more)
{
  out.insert (out.end (), more.begin (), more.end ());
}

void
append_le32 (bytes &out, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    out.push_back (static_cast<unsigned char> (value >> (8 * i)));
}

void
append_varint (bytes &out, uint64_t value)
{
  do
    {
      unsigned char byte = value & 0x7f;
      value >>= 7;
      out.push_back (byte | (value ? 0x80 : 0));
    }
  while (value);
}

void
pad4 (bytes &out)
{
  while (out.size () % 4)
    out.push_back (0);
}

uint32_t
crc32 (const bytes &data, size_t from = 0, size_t to = SIZE_MAX)
{
  to = to < data.size () ? to : data.size ();
  return stackscan_crc32 (0, data.data () + from, to - from);
}

/* A stream with CRC-32 checks holding one block of LZMA2 CHUNKS (without
   the end marker) that decode to CONTENT.  The block header holds FIELDS
   (flags, sizes and the filter) after its size byte.  */
bytes
xz_stream (const bytes &chunks, const std::string &content,
           const bytes &fields = {0x00, 0x21, 0x01, 0x00})
{
  bytes stream = {0xfd, '7', 'z', 'X', 'Z', 0, 0, 1};
  append_le32 (stream, stackscan_crc32 (0, stream.data () + 6, 2));

  bytes block = {0};
  append (block, fields);
  pad4 (block);
  block[0] = static_cast<unsigned char> (block.size () / 4);
  append_le32 (block, crc32 (block));
  append (block, chunks);
  block.push_back (0);
  size_t unpadded = block.size () + 4;
  pad4 (block);
  append_le32 (block, stackscan_crc32 (
                          0, reinterpret_cast<const unsigned char *> (
                                 content.data ()),
                          content.size ()));
  append (stream, block);

  bytes index = {0, 1};
  append_varint (index, unpadded);
  append_varint (index, content.size ());
  pad4 (index);
  append_le32 (index, crc32 (index));
  append (stream, index);

  bytes footer;
  append_le32 (footer, static_cast<uint32_t> (index.size () / 4 - 1));
  footer.push_back (0);
  footer.push_back (1);
  append_le32 (stream, crc32 (footer));
  append (stream, footer);
  stream.push_back ('Y');
  stream.push_back ('Z');
  return stream;
}

bytes
stored_chunk (bool reset_dictionary, const std::string &text)
{
  bytes chunk = {static_cast<unsigned char> (reset_dictionary ? 1 : 2),
                 static_cast<unsigned char> ((text.size () - 1) >> 8),
                 static_cast<unsigned char> (text.size () - 1)};
  chunk.insert (chunk.end (), text.begin (), text.end ());
  return chunk;
}

/* The LZMA range encoder, for as much of the model as the tests use.  */
struct range_encoder
{
  uint64_t low = 0;
  uint32_t range = 0xffffffff;
  unsigned char cache = 0;
  uint64_t cache_size = 1;
  bytes out;

  void
  shift_low ()
  {
    if (static_cast<uint32_t> (low) < 0xff000000u || (low >> 32) != 0)
      {
        unsigned char carry = static_cast<unsigned char> (low >> 32);
        unsigned char pending = cache;
        do
          {
            out.push_back (static_cast<unsigned char> (pending + carry));
            pending = 0xff;
          }
        while (--cache_size != 0);
        cache = static_cast<unsigned char> (low >> 24);
      }
    ++cache_size;
    low = (low & 0x00ffffff) << 8;
  }

  void
  bit (uint16_t &probability, unsigned value)
  {
    uint32_t bound = (range >> 11) * probability;
    if (value == 0)
      {
        range = bound;
        probability += (2048 - probability) >> 5;
      }
    else
      {
        low += bound;
        range -= bound;
        probability -= probability >> 5;
      }
    while (range < (1u << 24))
      {
        range <<= 8;
        shift_low ();
      }
  }

  void
  tree (uint16_t *probabilities, unsigned bits, unsigned value)
  {
    unsigned symbol = 1;
    for (unsigned i = bits; i-- > 0;)
      {
        unsigned b = (value >> i) & 1;
        bit (probabilities[symbol], b);
        symbol = symbol << 1 | b;
      }
  }

  bytes
  finish ()
  {
    for (int i = 0; i < 5; ++i)
      shift_low ();
    return out;
  }
};

/* The probabilities an LZMA chunk with a state reset starts from, for
   state 0 and position state 0.  */
struct model
{
  uint16_t is_match = 1024;
  uint16_t is_rep = 1024;
  uint16_t choice = 1024;
  uint16_t low[8];
  uint16_t slot[64];
  uint16_t special[114];
  uint16_t literal[0x300];

  model ()
  {
    for (uint16_t &p : low)
      p = 1024;
    for (uint16_t &p : slot)
      p = 1024;
    for (uint16_t &p : special)
      p = 1024;
    for (uint16_t &p : literal)
      p = 1024;
  }
};

/* An LZMA chunk with a state reset and lc=0 lp=0 pb=0 whose only symbol
   is a match of length 2 at DISTANCE (1-5).  */
bytes
match_chunk (bool reset_dictionary, unsigned distance)
{
  model m;
  range_encoder rc;
  rc.bit (m.is_match, 1);
  rc.bit (m.is_rep, 0);
  rc.bit (m.choice, 0);
  rc.tree (m.low, 3, 0);
  unsigned zero_based = distance - 1;
  unsigned slot = zero_based < 4 ? zero_based : 4;
  rc.tree (m.slot, 6, slot);
  if (slot == 4)
    /* One reversed bit from the special probabilities.  */
    rc.bit (m.special[0], zero_based - 4);
  bytes packed = rc.finish ();
  bytes chunk = {static_cast<unsigned char> (reset_dictionary ? 0xe0 : 0xc0),
                 0, 1,
                 static_cast<unsigned char> ((packed.size () - 1) >> 8),
                 static_cast<unsigned char> (packed.size () - 1), 0};
  append (chunk, packed);
  return chunk;
}

/* An LZMA chunk with a state reset and lc=0 lp=0 pb=0 holding TEXT as
   plain literals.  */
bytes
literal_chunk (bool reset_dictionary, const std::string &text)
{
  model m;
  range_encoder rc;
  for (unsigned char c : text)
    {
      rc.bit (m.is_match, 0);
      rc.tree (m.literal, 8, c);
    }
  bytes packed = rc.finish ();
  bytes chunk = {static_cast<unsigned char> (reset_dictionary ? 0xe0 : 0xc0),
                 0, static_cast<unsigned char> (text.size () - 1),
                 static_cast<unsigned char> ((packed.size () - 1) >> 8),
                 static_cast<unsigned char> (packed.size () - 1), 0};
  append (chunk, packed);
  return chunk;
}

bool
decode (const bytes &stream, std::string *text = nullptr)
{
  stackscan_state state {};
  unsigned char *out = nullptr;
  size_t size = 0;
  int ok = stackscan_xz_decode (&state, stream.data (), stream.size (),
                                nullptr, nullptr, &out, &size);
  if (ok && text)
    text->assign (out, out + size);
  return ok;
}

bytes
chunks (std::initializer_list<bytes> parts)
{
  bytes out;
  for (const bytes &part : parts)
    append (out, part);
  return out;
}

TEST (StackscanXz, StoredAndLiteralChunks)
{
  std::string text;
  ASSERT_TRUE (decode (xz_stream (chunks ({stored_chunk (true, "abcd"),
                                           stored_chunk (false, "ef")}),
                                  "abcdef"),
                       &text));
  EXPECT_EQ (text, "abcdef");
  ASSERT_TRUE (decode (xz_stream (literal_chunk (true, "lzma"), "lzma"),
                       &text));
  EXPECT_EQ (text, "lzma");
}

TEST (StackscanXz, MatchesStayAfterTheDictionaryReset)
{
  std::string text;
  bytes after_reset = chunks ({stored_chunk (true, "abcd"),
                               stored_chunk (true, "efgh"),
                               match_chunk (false, 4)});
  ASSERT_TRUE (decode (xz_stream (after_reset, "abcdefghef"), &text));
  EXPECT_EQ (text, "abcdefghef");
  bytes across = chunks ({stored_chunk (true, "abcd"),
                          stored_chunk (true, "efgh"),
                          match_chunk (false, 5)});
  EXPECT_FALSE (decode (xz_stream (across, "abcdefghde")));
  bytes without_reset = chunks ({stored_chunk (true, "abcd"),
                                 stored_chunk (false, "efgh"),
                                 match_chunk (false, 5)});
  ASSERT_TRUE (decode (xz_stream (without_reset, "abcdefghde"), &text));
  EXPECT_EQ (text, "abcdefghde");
  /* A match as the very first symbol.  */
  EXPECT_FALSE (decode (xz_stream (match_chunk (true, 1), "xx")));
}

TEST (StackscanXz, ChunkRules)
{
  /* An LZMA chunk before any properties were given.  */
  bytes chunk = literal_chunk (true, "ab");
  chunk[0] = 0xa0;
  chunk.erase (chunk.begin () + 5);
  EXPECT_FALSE (decode (xz_stream (chunk, "ab")));
  /* Control bytes 3 to 0x7f.  */
  EXPECT_FALSE (decode (xz_stream ({3, 0, 0, 'a'}, "a")));
  /* More output than the index declares.  */
  EXPECT_FALSE (decode (xz_stream (stored_chunk (true, "abc"), "ab")));
  /* Less: the output must be complete.  */
  EXPECT_FALSE (decode (xz_stream (stored_chunk (true, "ab"), "abc")));
}

/* A size in the block header must be written in its shortest form: a
   trailing zero byte only pads it.  */
TEST (StackscanXz, BlockHeaderSizesAreMinimal)
{
  bytes chunk = stored_chunk (true, "abcd");
  unsigned char compressed = static_cast<unsigned char> (chunk.size () + 1);
  EXPECT_TRUE (decode (xz_stream (chunk, "abcd",
                                  {0x40, compressed, 0x21, 0x01, 0x00})));
  EXPECT_FALSE (decode (xz_stream (
      chunk, "abcd",
      {0x40, static_cast<unsigned char> (compressed | 0x80), 0x00, 0x21,
       0x01, 0x00})));
}

TEST (StackscanXz, CheckAndIndex)
{
  bytes stream = xz_stream (stored_chunk (true, "abcd"), "abcd");
  EXPECT_TRUE (decode (stream));
  /* The CRC-32 of the output sits before the index.  */
  bytes wrong = stream;
  size_t index_size = (wrong[wrong.size () - 8] + 1u) * 4;
  wrong[wrong.size () - 12 - index_size - 1] ^= 1;
  EXPECT_FALSE (decode (wrong));
  /* Check type 10 (SHA-256) in the header.  */
  bytes sha = stream;
  sha[7] = 10;
  EXPECT_FALSE (decode (sha));
  EXPECT_FALSE (decode (bytes (stream.begin (), stream.begin () + 23)));
}

} // namespace
