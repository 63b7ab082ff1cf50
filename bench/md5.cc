// MD5 throughput over blocks of a few sizes, from one-shot digests of short
// texts up to the stream reader's 4096-byte rounds and beyond.
#include "utility/md5.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<unsigned char>
bench_bytes (size_t length)
{
  std::vector<unsigned char> bytes (length);
  for (size_t i = 0; i < length; ++i)
    bytes[i] = (unsigned char) (i * 131 + 7);
  return bytes;
}

void
BM_md5_of_block (benchmark::State &state)
{
  size_t length = (size_t) state.range (0);
  std::vector<unsigned char> bytes = bench_bytes (length);
  unsigned char digest[16];
  for (auto _ : state)
    {
      md5_of_block (bytes.data (), length, digest);
      benchmark::DoNotOptimize (digest);
    }
  state.SetBytesProcessed ((int64_t) state.iterations () * (int64_t) length);
}
BENCHMARK (BM_md5_of_block)->Arg (64)->Arg (1024)->Arg (4096)->Arg (1 << 20);

// Pieces starting one byte off a word boundary take the buffered path.
void
BM_md5_feed_unaligned (benchmark::State &state)
{
  size_t piece = (size_t) state.range (0);
  std::vector<unsigned char> bytes = bench_bytes (piece + 1);
  unsigned char digest[16];
  for (auto _ : state)
    {
      md5_state md5;
      md5_begin (&md5);
      for (int i = 0; i < 64; ++i)
        md5_feed (bytes.data () + 1, piece, &md5);
      md5_end (&md5, digest);
      benchmark::DoNotOptimize (digest);
    }
  state.SetBytesProcessed ((int64_t) state.iterations () * 64
                           * (int64_t) piece);
}
BENCHMARK (BM_md5_feed_unaligned)->Arg (65)->Arg (4096);

} // namespace
