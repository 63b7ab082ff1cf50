/* The Zstandard decoder on hand-made frames: raw, RLE and compressed
   blocks, RLE and repeated sequence tables, and the frame header checks.
   The reference-encoder comparisons are end-to-end tests.  */
#include "stacktrace/stacktrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

/* Magic number, a single-segment descriptor and a 1-byte content size.  */
bytes
frame_header (unsigned char size, unsigned char descriptor = 0x20)
{
  return {0x28, 0xb5, 0x2f, 0xfd, descriptor, size};
}

bytes
block (unsigned type, bool last, const bytes &content, size_t size)
{
  uint32_t header = static_cast<uint32_t> (size << 3 | type << 1 | last);
  bytes out = {static_cast<unsigned char> (header),
               static_cast<unsigned char> (header >> 8),
               static_cast<unsigned char> (header >> 16)};
  out.insert (out.end (), content.begin (), content.end ());
  return out;
}

/* A compressed block: raw literals "abcd", one sequence whose three
   tables are given by MODES (RLE symbols follow when a mode is 1): literal
   length code LL, offset code 2 with extra bits 0 (offset 1), match length
   code 0 (3 bytes).  */
bytes
sequence_block (bool last, unsigned char modes, unsigned char ll = 4)
{
  bytes content = {4 << 3, 'a', 'b', 'c', 'd', 1, modes};
  if (modes == 0x54)
    content.insert (content.end (), {ll, 2, 0});
  /* The two offset bits (0) under the end marker.  */
  content.push_back (0x04);
  return block (2, last, content, content.size ());
}

bytes
concat (std::initializer_list<bytes> parts)
{
  bytes out;
  for (const bytes &part : parts)
    out.insert (out.end (), part.begin (), part.end ());
  return out;
}

bool
decode (const bytes &frame, size_t size, std::string *text = nullptr)
{
  std::vector<uint16_t> scratch (STACKSCAN_DECODE_SCRATCH_SIZE / 2);
  bytes out (size);
  bool ok = stackscan_zstd_decode (frame.data (), frame.size (),
                                   scratch.data (), out.data (), size);
  if (text)
    text->assign (out.begin (), out.end ());
  return ok;
}

TEST (StackscanZstd, RawAndRleBlocks)
{
  bytes frame = concat ({frame_header (5), block (0, false, {'a', 'b'}, 2),
                         block (1, true, {'c'}, 3)});
  std::string text;
  ASSERT_TRUE (decode (frame, 5, &text));
  EXPECT_EQ (text, "abccc");
  EXPECT_FALSE (decode (frame, 4));
  EXPECT_FALSE (decode (frame, 6));
  /* No block with the last-block bit.  */
  EXPECT_FALSE (decode (concat ({frame_header (2),
                                 block (0, false, {'a', 'b'}, 2)}),
                        2));
  /* A reserved block type.  */
  EXPECT_FALSE (decode (concat ({frame_header (0), block (3, true, {}, 0)}),
                        0));
}

TEST (StackscanZstd, EmptyFrame)
{
  EXPECT_TRUE (decode (concat ({frame_header (0), block (0, true, {}, 0)}), 0));
}

TEST (StackscanZstd, RleSequenceTables)
{
  std::string text;
  ASSERT_TRUE (decode (concat ({frame_header (7), sequence_block (true, 0x54)}),
                       7, &text));
  EXPECT_EQ (text, "abcdddd");
  /* No literals before the match: offset 1 reaches before the output.  */
  EXPECT_FALSE (
      decode (concat ({frame_header (7), sequence_block (true, 0x54, 0)}), 7));
  /* A literal-length symbol above 35.  */
  EXPECT_FALSE (
      decode (concat ({frame_header (7), sequence_block (true, 0x54, 36)}), 7));
}

TEST (StackscanZstd, RepeatedTablesNeedAnEarlierBlock)
{
  EXPECT_FALSE (
      decode (concat ({frame_header (7), sequence_block (true, 0xfc)}), 7));
  std::string text;
  ASSERT_TRUE (decode (concat ({frame_header (14), sequence_block (false, 0x54),
                                sequence_block (true, 0xfc)}),
                       14, &text));
  EXPECT_EQ (text, "abcddddabcdddd");
}

TEST (StackscanZstd, TreelessLiteralsNeedAnEarlierTable)
{
  /* Treeless literals, 1 stream, 4 bytes from 1 byte of stream.  */
  bytes content = {0x03 | 4 << 4, 1 << 6, 0, 0x01, 0};
  EXPECT_FALSE (decode (concat ({frame_header (4),
                                 block (2, true, content, content.size ())}),
                        4));
}

TEST (StackscanZstd, FrameHeaderChecks)
{
  bytes body = block (1, true, {'z'}, 3);
  EXPECT_TRUE (decode (concat ({frame_header (3), body}), 3));
  /* Without the single-segment flag a window descriptor comes first.  */
  EXPECT_FALSE (decode (concat ({{0x28, 0xb5, 0x2f, 0xfd, 0x00, 0x00}, body}),
                        3));
  /* A dictionary identifier.  */
  EXPECT_FALSE (decode (concat ({{0x28, 0xb5, 0x2f, 0xfd, 0x21, 0x01, 0x03},
                                 body}),
                        3));
  /* The reserved bit.  */
  EXPECT_FALSE (decode (concat ({frame_header (3, 0x28), body}), 3));
  /* Magic number.  */
  bytes wrong = concat ({frame_header (3), body});
  wrong[0] = 0x29;
  EXPECT_FALSE (decode (wrong, 3));
  /* A 2-byte content size counts from 256.  */
  bytes two = {0x28, 0xb5, 0x2f, 0xfd, 0x60, 0x01, 0x00};
  EXPECT_TRUE (decode (concat ({two, block (1, true, {'y'}, 257)}), 257));
  EXPECT_FALSE (decode ({0x28, 0xb5, 0x2f}, 0));
}

TEST (StackscanZstd, ContentChecksum)
{
  /* "abccc" in one raw block, as the zstd tool writes it with its
     checksum (the low 32 bits of the content's XXH64).  */
  bytes frame = {0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x05, 0x29, 0x00, 0x00,
                 'a',  'b',  'c',  'c',  'c',  0x91, 0x04, 0x47, 0x81};
  std::string text;
  ASSERT_TRUE (decode (frame, 5, &text));
  EXPECT_EQ (text, "abccc");
  bytes wrong = frame;
  wrong.back () ^= 0x80;
  EXPECT_FALSE (decode (wrong, 5));
  EXPECT_FALSE (decode (bytes (frame.begin (), frame.end () - 1), 5));
  EXPECT_FALSE (decode (concat ({frame, {0}}), 5));
}

} // namespace
