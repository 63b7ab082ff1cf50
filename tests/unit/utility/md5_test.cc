// MD5 digests: RFC 1321 vectors, piecewise feeding, padding boundaries and
// stream reading, with md5sum as the outside reference.
#include "utility/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes two lowercase hex digits per byte, high nibble first, which is the form md5sum prints.
std::string
hex (const unsigned char digest[16])
{
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i)
    {
      text += digits[digest[i] >> 4];
      text += digits[digest[i] & 15];
    }
  return text;
}

std::string
digest_of (const void *bytes, size_t length)
{
  unsigned char digest[16];
  // md5_of_block returns the digest buffer it was given, and this checks that too.
  EXPECT_EQ (md5_of_block (bytes, length, digest), digest);
  return hex (digest);
}

// The pattern repeats only every 251 bytes, and 251 shares no factor with 64, so within the
// lengths used here no two 64-byte blocks are equal.
std::vector<unsigned char>
pattern (size_t length)
{
  std::vector<unsigned char> bytes (length);
  for (size_t i = 0; i < length; ++i)
    bytes[i] = (unsigned char) ((i * 7 + 3) % 251);
  return bytes;
}

// The cases cover empty input, short strings, 62 bytes just under one block and 80 bytes reaching
// into a second block.
TEST (Md5, Rfc1321TestSuite)
{
  struct vector_case
  {
    const char *text;
    const char *digest;
  } cases[] = {
    { "", "d41d8cd98f00b204e9800998ecf8427e" },
    { "a", "0cc175b9c0f1b6a831c399e269772661" },
    { "abc", "900150983cd24fb0d6963f7d28e17f72" },
    { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
    { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
    { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
      "d174ab98d277d9f5a5611c2c9f419d9f" },
    { "1234567890123456789012345678901234567890"
      "1234567890123456789012345678901234567890",
      "57edf4a22be3c955ac49da2e2107b67a" },
  };
  for (const vector_case &c : cases)
    EXPECT_EQ (digest_of (c.text, strlen (c.text)), c.digest) << c.text;
}

// Bytes left waiting decide whether the padding takes one block or two.
TEST (Md5, PaddingAtBlockBoundaries)
{
  // The waiting column shows what md5_feed keeps. Up to 64 bytes fed at once all stay buffered;
  // longer input is consumed in whole blocks, so 119 leaves 55, 120 leaves 56 and 128 leaves
  // nothing.
  struct padding_case
  {
    size_t length;
    uint32_t waiting;
    const char *digest;
  } cases[] = {
    { 55, 55, "030157be00035d098644cfc70e5deaea" },
    { 56, 56, "8e758df1ec8681fc06daa64253668f13" },
    { 64, 64, "7a0cbe2eab91195c56eae7f83588d243" },
    { 119, 55, "c78b1987e67f5f382adb7de5fed3e55e" },
    { 120, 56, "4bebaf2293f8b2e434f1a4f024eea593" },
    { 128, 0, "087b965e51e4b1200ebfd13e9761caa5" },
  };
  for (const padding_case &c : cases)
    {
      std::vector<unsigned char> bytes = pattern (c.length);
      md5_state state;
      md5_begin (&state);
      md5_feed (bytes.data (), bytes.size (), &state);
      // The buffer is checked before md5_end, so each case really lies on the intended side of the
      // 55/56 boundary.
      EXPECT_EQ (state.buffer_length, c.waiting) << c.length;
      unsigned char digest[16];
      md5_end (&state, digest);
      EXPECT_EQ (hex (digest), c.digest) << c.length;
    }
}

TEST (Md5, PiecesInAnyAlignmentGiveTheWholeDigest)
{
  const size_t total = 3000;
  std::vector<unsigned char> whole = pattern (total);
  std::string expected = digest_of (whole.data (), total);

  // The sets have pieces on both sides of 64 in both orders, exact blocks and odd mixes, cycled
  // until 3000 bytes are fed.
  const size_t piece_sets[][5] = {
    { 1, 63, 64, 65, 200 },
    { 200, 65, 64, 63, 1 },
    { 64, 64, 64, 64, 64 },
    { 129, 3, 127, 1, 64 },
  };
  // The same bytes copied at every offset within a word, so that the pieces
  // start both aligned and unaligned.
  for (size_t offset = 0; offset < 4; ++offset)
    for (const auto &pieces : piece_sets)
      {
        // Storage of uint32_t starts at least 4-aligned, and adding offset 0 to 3 gives each
        // alignment; (3000 / 4 + 2) * 4 = 3008 bytes holds 3000 bytes at offset 3.
        std::vector<uint32_t> storage (total / 4 + 2);
        unsigned char *source
            = reinterpret_cast<unsigned char *> (storage.data ()) + offset;
        memcpy (source, whole.data (), total);
        md5_state state;
        md5_begin (&state);
        size_t done = 0;
        for (int i = 0; done < total; i = (i + 1) % 5)
          {
            // The last piece is cut to what remains, so the total is exactly 3000.
            size_t n = std::min (pieces[i], total - done);
            md5_feed (source + done, n, &state);
            done += n;
          }
        // A final empty feed with a null pointer must leave the state unchanged.
        md5_feed (nullptr, 0, &state);
        unsigned char digest[16];
        md5_end (&state, digest);
        EXPECT_EQ (hex (digest), expected)
            << "offset " << offset << ", first piece " << pieces[0];
      }
}

TEST (Md5, CountCarriesIntoTheHighHalf)
{
  md5_state state;
  md5_begin (&state);
  // 0xffffffc0 is 64 bytes short of wrapping; 128 more bytes make 0x1_00000040, so the low word is
  // 0x40 and 1 carries into total[1].
  state.total[0] = 0xffffffc0u;
  std::vector<unsigned char> block = pattern (128);
  md5_blocks (block.data (), 128, &state);
  EXPECT_EQ (state.total[0], 0x40u);
  EXPECT_EQ (state.total[1], 1u);
}

TEST (Md5, ResultWithoutEndGivesTheChainingWords)
{
  md5_state state;
  md5_begin (&state);
  unsigned char words[16];
  // md5_result writes the current chaining words with no padding, so right after md5_begin it
  // shows the starting state.
  md5_result (&state, words);
  EXPECT_EQ (hex (words), "0123456789abcdeffedcba9876543210");
}

// A stream of LENGTH pattern bytes in an anonymous temporary file.
FILE *
pattern_stream (size_t length)
{
  // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a value;
  // tmpfile's file goes away when it is closed.
  FILE *stream = tmpfile ();
  EXPECT_NE (stream, nullptr);
  std::vector<unsigned char> bytes = pattern (length);
  EXPECT_EQ (fwrite (bytes.data (), 1, length, stream), length);
  // Rewinding is needed because the write left the position at the end.
  rewind (stream);
  return stream;
}

TEST (Md5, StreamsOfWholeAndPartialBuffers)
{
  // 8192 ends with an empty final round; the others with a partial one.
  for (size_t length : { (size_t) 0, (size_t) 4096, (size_t) 8192,
                         (size_t) 8193, (size_t) 5000 })
    {
      FILE *stream = pattern_stream (length);
      unsigned char digest[16];
      // 0 means success, and the digest must match the in-memory digest of the same bytes; length
      // 0 gives the empty-input digest.
      EXPECT_EQ (md5_of_stream (stream, digest), 0) << length;
      std::vector<unsigned char> bytes = pattern (length);
      EXPECT_EQ (hex (digest), digest_of (bytes.data (), length)) << length;
      fclose (stream);
    }
}

TEST (Md5, StreamAgreesWithMd5sum)
{
  std::string path = testing::TempDir () + "md5_stream_XXXXXX";
  int fd = mkstemp (path.data ());
  ASSERT_GE (fd, 0);
  // 1048576 + 12345 bytes is over a megabyte, and 12345 = 192 * 64 + 57, so the data ends in a
  // partial block.
  std::vector<unsigned char> bytes (1 << 20 | 12345);
  unsigned seed = 12345;
  for (unsigned char &b : bytes)
    {
      // A linear congruential generator fills the file; each byte is taken from bits 16 to 23 of
      // its state.
      seed = seed * 1103515245u + 12345u;
      b = (unsigned char) (seed >> 16);
    }
  ASSERT_EQ (write (fd, bytes.data (), bytes.size ()),
             (ssize_t) bytes.size ());
  close (fd);

  FILE *stream = fopen (path.c_str (), "rb");
  ASSERT_NE (stream, nullptr);
  unsigned char digest[16];
  EXPECT_EQ (md5_of_stream (stream, digest), 0);
  fclose (stream);

  std::string command = "md5sum '" + path + "'";
  FILE *pipe = popen (command.c_str (), "r");
  ASSERT_NE (pipe, nullptr);
  char line[256] = "";
  // md5sum prints the 32 hex digits first and the file name after them, so only the first 32
  // characters are compared.
  ASSERT_NE (fgets (line, sizeof line, pipe), nullptr);
  // Exit status 0 from pclose means md5sum itself succeeded.
  EXPECT_EQ (pclose (pipe), 0);
  unlink (path.c_str ());
  EXPECT_EQ (hex (digest), std::string (line, 32));
}

TEST (Md5, ReadErrorGivesOneAndNoDigest)
{
  // Opening a directory succeeds here, but reading it fails.
  FILE *stream = fopen (testing::TempDir ().c_str (), "r");
  ASSERT_NE (stream, nullptr);
  unsigned char digest[16];
  // The 0xaa fill shows any write to the digest on failure.
  memset (digest, 0xaa, sizeof digest);
  EXPECT_EQ (md5_of_stream (stream, digest), 1);
  // The return of 1 goes with the stream's error flag being set.
  EXPECT_TRUE (ferror (stream));
  fclose (stream);
  for (unsigned char b : digest)
    EXPECT_EQ (b, 0xaa);
}

} // namespace
