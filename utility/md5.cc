/* MD5 (RFC 1321).  The rounds are the RFC's; the buffering and the stream
   reading are fixed so that every caller pays for a copy only when its data
   is unaligned or does not fill a block.  */
#include "utility/md5.h"

#include <cstring>

// MD5 as in RFC 1321, over a caller-held md5_state. The state must first be set up by md5_begin;
// md5_feed is then called any number of times, and md5_end pads the message and writes the 16-byte
// digest. md5_feed keeps at most 64 unprocessed bytes between calls and hands whole 64-byte blocks
// to md5_blocks. md5_blocks updates the four chaining words and the 64-bit byte count.
// md5_of_block and md5_of_stream run that sequence over a memory block or a stdio stream.
enum : size_t
{
  MD5_BLOCK = 64,
  MD5_STREAM_BUFFER = 4096
};

// Assembled byte by byte, so the value is the little-endian word at any host byte order or
// alignment.
static inline uint32_t
load_le32 (const unsigned char *p)
{
  return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16
         | (uint32_t) p[3] << 24;
}

static inline void
store_le32 (unsigned char *p, uint32_t value)
{
  p[0] = (unsigned char) value;
  p[1] = (unsigned char) (value >> 8);
  p[2] = (unsigned char) (value >> 16);
  p[3] = (unsigned char) (value >> 24);
}

// Picks, bit by bit, y where x is 1 and z where x is 0; the XOR form is that selection, (x & y) |
// (~x & z).
static inline uint32_t
round_f (uint32_t x, uint32_t y, uint32_t z)
{
  return z ^ (x & (y ^ z));
}

// Picks x where z is 1 and y where z is 0.
static inline uint32_t
round_g (uint32_t x, uint32_t y, uint32_t z)
{
  return y ^ (z & (x ^ y));
}

static inline uint32_t
round_h (uint32_t x, uint32_t y, uint32_t z)
{
  return x ^ y ^ z;
}

static inline uint32_t
round_i (uint32_t x, uint32_t y, uint32_t z)
{
  return y ^ (x | ~z);
}

// S ranges over 4 to 23 at every call, so neither shift reaches 32.
template <uint32_t (*F) (uint32_t, uint32_t, uint32_t)>
static inline void
step (uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t,
      int s)
{
  a += F (b, c, d) + x + t;
  a = ((a << s) | (a >> (32 - s))) + b;
}

// Must precede any feed, since md5_feed and md5_end read buffer_length and the totals.
void
md5_begin (md5_state *state)
{
  state->a = 0x67452301;
  state->b = 0xefcdab89;
  state->c = 0x98badcfe;
  state->d = 0x10325476;
  state->total[0] = state->total[1] = 0;
  state->buffer_length = 0;
}

// Keeps the byte count as a 64-bit value in two words, carrying on wraparound: with total[0] at
// 0xFFFFFFF0, adding 0x20 leaves 0x10, which is below 0x20, so total[1] gains one.
static void
add_to_count (md5_state *state, size_t length)
{
  uint32_t low = (uint32_t) length;
  state->total[0] += low;
  if (state->total[0] < low)
    ++state->total[1];
  state->total[1] += (uint32_t) ((uint64_t) length >> 32);
}

// LENGTH must be a multiple of 64: the loop reads one full block per pass and has no tail
// handling.
void
md5_blocks (const void *bytes, size_t length, md5_state *state)
{
  const unsigned char *p = static_cast<const unsigned char *> (bytes);
  const unsigned char *end = p + length;
  add_to_count (state, length);

  uint32_t a = state->a, b = state->b, c = state->c, d = state->d;
  for (; p < end; p += MD5_BLOCK)
    {
      uint32_t x[16];
      for (int i = 0; i < 16; ++i)
        x[i] = load_le32 (p + 4 * i);
      // Kept for the feed-forward that ends each block.
      uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

      step<round_f> (a, b, c, d, x[0], 0xd76aa478, 7);
      step<round_f> (d, a, b, c, x[1], 0xe8c7b756, 12);
      step<round_f> (c, d, a, b, x[2], 0x242070db, 17);
      step<round_f> (b, c, d, a, x[3], 0xc1bdceee, 22);
      step<round_f> (a, b, c, d, x[4], 0xf57c0faf, 7);
      step<round_f> (d, a, b, c, x[5], 0x4787c62a, 12);
      step<round_f> (c, d, a, b, x[6], 0xa8304613, 17);
      step<round_f> (b, c, d, a, x[7], 0xfd469501, 22);
      step<round_f> (a, b, c, d, x[8], 0x698098d8, 7);
      step<round_f> (d, a, b, c, x[9], 0x8b44f7af, 12);
      step<round_f> (c, d, a, b, x[10], 0xffff5bb1, 17);
      step<round_f> (b, c, d, a, x[11], 0x895cd7be, 22);
      step<round_f> (a, b, c, d, x[12], 0x6b901122, 7);
      step<round_f> (d, a, b, c, x[13], 0xfd987193, 12);
      step<round_f> (c, d, a, b, x[14], 0xa679438e, 17);
      step<round_f> (b, c, d, a, x[15], 0x49b40821, 22);

      step<round_g> (a, b, c, d, x[1], 0xf61e2562, 5);
      step<round_g> (d, a, b, c, x[6], 0xc040b340, 9);
      step<round_g> (c, d, a, b, x[11], 0x265e5a51, 14);
      step<round_g> (b, c, d, a, x[0], 0xe9b6c7aa, 20);
      step<round_g> (a, b, c, d, x[5], 0xd62f105d, 5);
      step<round_g> (d, a, b, c, x[10], 0x02441453, 9);
      step<round_g> (c, d, a, b, x[15], 0xd8a1e681, 14);
      step<round_g> (b, c, d, a, x[4], 0xe7d3fbc8, 20);
      step<round_g> (a, b, c, d, x[9], 0x21e1cde6, 5);
      step<round_g> (d, a, b, c, x[14], 0xc33707d6, 9);
      step<round_g> (c, d, a, b, x[3], 0xf4d50d87, 14);
      step<round_g> (b, c, d, a, x[8], 0x455a14ed, 20);
      step<round_g> (a, b, c, d, x[13], 0xa9e3e905, 5);
      step<round_g> (d, a, b, c, x[2], 0xfcefa3f8, 9);
      step<round_g> (c, d, a, b, x[7], 0x676f02d9, 14);
      step<round_g> (b, c, d, a, x[12], 0x8d2a4c8a, 20);

      step<round_h> (a, b, c, d, x[5], 0xfffa3942, 4);
      step<round_h> (d, a, b, c, x[8], 0x8771f681, 11);
      step<round_h> (c, d, a, b, x[11], 0x6d9d6122, 16);
      step<round_h> (b, c, d, a, x[14], 0xfde5380c, 23);
      step<round_h> (a, b, c, d, x[1], 0xa4beea44, 4);
      step<round_h> (d, a, b, c, x[4], 0x4bdecfa9, 11);
      step<round_h> (c, d, a, b, x[7], 0xf6bb4b60, 16);
      step<round_h> (b, c, d, a, x[10], 0xbebfbc70, 23);
      step<round_h> (a, b, c, d, x[13], 0x289b7ec6, 4);
      step<round_h> (d, a, b, c, x[0], 0xeaa127fa, 11);
      step<round_h> (c, d, a, b, x[3], 0xd4ef3085, 16);
      step<round_h> (b, c, d, a, x[6], 0x04881d05, 23);
      step<round_h> (a, b, c, d, x[9], 0xd9d4d039, 4);
      step<round_h> (d, a, b, c, x[12], 0xe6db99e5, 11);
      step<round_h> (c, d, a, b, x[15], 0x1fa27cf8, 16);
      step<round_h> (b, c, d, a, x[2], 0xc4ac5665, 23);

      step<round_i> (a, b, c, d, x[0], 0xf4292244, 6);
      step<round_i> (d, a, b, c, x[7], 0x432aff97, 10);
      step<round_i> (c, d, a, b, x[14], 0xab9423a7, 15);
      step<round_i> (b, c, d, a, x[5], 0xfc93a039, 21);
      step<round_i> (a, b, c, d, x[12], 0x655b59c3, 6);
      step<round_i> (d, a, b, c, x[3], 0x8f0ccc92, 10);
      step<round_i> (c, d, a, b, x[10], 0xffeff47d, 15);
      step<round_i> (b, c, d, a, x[1], 0x85845dd1, 21);
      step<round_i> (a, b, c, d, x[8], 0x6fa87e4f, 6);
      step<round_i> (d, a, b, c, x[15], 0xfe2ce6e0, 10);
      step<round_i> (c, d, a, b, x[6], 0xa3014314, 15);
      step<round_i> (b, c, d, a, x[13], 0x4e0811a1, 21);
      step<round_i> (a, b, c, d, x[4], 0xf7537e82, 6);
      step<round_i> (d, a, b, c, x[11], 0xbd3af235, 10);
      step<round_i> (c, d, a, b, x[2], 0x2ad7d2bb, 15);
      step<round_i> (b, c, d, a, x[9], 0xeb86d391, 21);

      a += a0;
      b += b0;
      c += c0;
      d += d0;
    }
  state->a = a;
  state->b = b;
  state->c = c;
  state->d = d;
}

void
md5_feed (const void *bytes, size_t length, md5_state *state)
{
  const unsigned char *p = static_cast<const unsigned char *> (bytes);

  // Tops up the pending bytes to at most 128. Only when more than 64 are waiting are whole blocks
  // hashed and the rest moved to the front. Waiting 40 plus 30 gives 70: one block is hashed and 6
  // bytes remain. Waiting 40 plus 100 takes 88, which makes 128, so both blocks are hashed and 12
  // input bytes are left for below.
  if (state->buffer_length != 0 && length != 0)
    {
      size_t waiting = state->buffer_length;
      size_t add = length < 128 - waiting ? length : 128 - waiting;
      memcpy (state->buffer + waiting, p, add);
      waiting += add;
      // Strictly greater, so exactly 64 waiting bytes stay buffered, and buffer_length never
      // exceeds 64 after this call.
      if (waiting > MD5_BLOCK)
        {
          size_t whole = waiting & ~(MD5_BLOCK - 1);
          md5_blocks (state->buffer, whole, state);
          waiting -= whole;
          memmove (state->buffer, state->buffer + whole, waiting);
        }
      state->buffer_length = (uint32_t) waiting;
      p += add;
      length -= add;
    }

  /* Whole blocks straight from the caller's memory when aligned; otherwise
     through the buffer one block at a time.  */
  if (length > MD5_BLOCK)
    {
      if ((uintptr_t) p % alignof (uint32_t) == 0)
        {
          // Rounds down to whole blocks: with 130 bytes, 128 are hashed in place and 2 are
          // buffered.
          size_t whole = length & ~(MD5_BLOCK - 1);
          md5_blocks (p, whole, state);
          p += whole;
          length -= whole;
        }
      else
        while (length > MD5_BLOCK)
          {
            memcpy (state->buffer, p, MD5_BLOCK);
            md5_blocks (state->buffer, MD5_BLOCK, state);
            p += MD5_BLOCK;
            length -= MD5_BLOCK;
          }
    }

  // Either the buffer was emptied above or the input was used up there, so the pending bytes stay
  // within 64.
  if (length > 0)
    {
      memcpy (state->buffer + state->buffer_length, p, length);
      state->buffer_length += (uint32_t) length;
    }
}

// Writes the four chaining words as 16 little-endian bytes without padding, so it gives the final
// digest only after md5_end.
void *
md5_result (const md5_state *state, void *result)
{
  unsigned char *out = static_cast<unsigned char *> (result);
  store_le32 (out, state->a);
  store_le32 (out + 4, state->b);
  store_le32 (out + 8, state->c);
  store_le32 (out + 12, state->d);
  return result;
}

void *
md5_end (md5_state *state, void *result)
{
  size_t waiting = state->buffer_length;
  // The padding needs a 0x80 byte and an 8-byte length after the data. Up to 55 bytes, these fit
  // one block: 55 + 1 + 8 = 64. From 56 bytes, two blocks are needed.
  size_t size = waiting < 56 ? MD5_BLOCK : 2 * MD5_BLOCK;
  // Counted before the length is stored. The count that md5_blocks then adds for the padding does
  // not reach the digest.
  add_to_count (state, waiting);

  state->buffer[waiting] = 0x80;
  memset (state->buffer + waiting + 1, 0, size - 8 - waiting - 1);
  // The message length in bits is the byte count shifted left by 3; bits 29 to 31 of the low word
  // move into the high word.
  store_le32 (state->buffer + size - 8, state->total[0] << 3);
  store_le32 (state->buffer + size - 4,
              state->total[1] << 3 | state->total[0] >> 29);
  md5_blocks (state->buffer, size, state);
  return md5_result (state, result);
}

void *
md5_of_block (const void *bytes, size_t length, void *result)
{
  md5_state state;
  md5_begin (&state);
  md5_feed (bytes, length, &state);
  return md5_end (&state, result);
}

int
md5_of_stream (FILE *stream, void *result)
{
  md5_state state;
  md5_begin (&state);
  alignas (uint32_t) unsigned char buffer[MD5_STREAM_BUFFER];
  size_t filled;
  for (;;)
    {
      filled = 0;
      size_t n;
      // fread may return fewer bytes than asked without reaching the end. The loop keeps reading
      // until the buffer is full or a read returns nothing.
      do
        {
          n = fread (buffer + filled, 1, MD5_STREAM_BUFFER - filled, stream);
          filled += n;
        }
      while (filled < MD5_STREAM_BUFFER && n != 0);
      // A short buffer means end of file or an error. Each full buffer is 4096 bytes, a multiple
      // of 64, and aligned, so it goes straight to md5_blocks.
      if (filled < MD5_STREAM_BUFFER)
        break;
      md5_blocks (buffer, MD5_STREAM_BUFFER, &state);
    }

  // On a read error the function returns 1 before md5_end, and RESULT is not written.
  if (ferror (stream))
    return 1;
  if (filled > 0)
    md5_feed (buffer, filled, &state);
  md5_end (&state, result);
  return 0;
}
