/* MD5 message digests (RFC 1321) of memory blocks, of streams read to their
   end, and of data fed in pieces of any size.  */
#ifndef TAV_UTILITY_MD5_H
#define TAV_UTILITY_MD5_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct md5_state
{
  uint32_t a, b, c, d;
  uint32_t total[2];          /* bytes processed, low half first */
  uint32_t buffer_length;     /* bytes waiting in the buffer */
  alignas (uint32_t) unsigned char buffer[128];
};

void md5_begin (md5_state *state);
void md5_blocks (const void *bytes, size_t length, md5_state *state);
void md5_feed (const void *bytes, size_t length, md5_state *state);
void *md5_end (md5_state *state, void *result);
void *md5_result (const md5_state *state, void *result);
void *md5_of_block (const void *bytes, size_t length, void *result);
int md5_of_stream (FILE *stream, void *result);

#endif
