// Throughput of the stack trace library's zlib, Zstandard and xz decoders
// beside the system's zlib, libzstd and liblzma on the same inputs, in one
// run.  A reference library that the build did not find is skipped with a
// message, and so is the library's own decoder for that format, since its
// input is made with the reference encoder.
#include "stacktrace/stacktrace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef TAV_BENCH_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef TAV_BENCH_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef TAV_BENCH_HAVE_LZMA
#include <lzma.h>
#endif

namespace {

typedef std::vector<unsigned char> bytes;

// Every input is exactly 4 MiB (4 << 20 = 4194304 bytes), so the throughput of every decoder on
// both kinds compares directly.
const size_t input_size = 4u << 20;

// Text shaped like the string and line sections of debug information:
// paths, identifiers and numbers from a small vocabulary.
bytes
make_text ()
{
  // Twenty entries, the count that the index below takes its remainder by; adding a word means
  // changing that 20 too.
  static const char *const words[]
      = {"/usr/src/lib/",  "stackscan_", "buffer",   "state",  "const ",
         "unsigned long ", "operator",   "::iterator", ".cc:",   "int ",
         "_ZN4tav",        "allocator<", "char>",    "size_t ", "return ",
         "\n",             "  ",         "(void *)", "dwarf_", "line_"};
  bytes out;
  // A fixed seed and the linear congruential step below make the same text on every run, so
  // compressed sizes and times repeat.
  uint32_t seed = 12345;
  while (out.size () < input_size)
    {
      seed = seed * 1103515245u + 12345u;
      const char *word = words[(seed >> 16) % 20];
      out.insert (out.end (), word, word + strlen (word));
      // Roughly one word in seven is followed by a number below 100000.
      if ((seed >> 8) % 7 == 0)
        {
          std::string number = std::to_string ((seed >> 4) % 100000);
          out.insert (out.end (), number.begin (), number.end ());
        }
    }
  out.resize (input_size);
  return out;
}

// Machine code and tables: this program's own file, repeated to size.
bytes
make_binary ()
{
  std::ifstream file ("/proc/self/exe", std::ios::binary);
  bytes image ((std::istreambuf_iterator<char> (file)),
               std::istreambuf_iterator<char> ());
  // If the file cannot be read, 4096 bytes all 0x5a are repeated instead, which compress far
  // better than machine code.
  if (image.empty ())
    image.assign (4096, 0x5a);
  bytes out;
  // Whole copies are appended and the last is cut: an image of 1.5 MiB is copied three times, to
  // 4.5 MiB, and cut back to 4 MiB.
  while (out.size () < input_size)
    out.insert (out.end (), image.begin (), image.end ());
  out.resize (input_size);
  return out;
}

const bytes &
input (int kind)
{
  // Function-local statics, built on the first call and shared by every later benchmark; kind 0 is
  // the text and any other kind the binary, matching Arg (0) and Arg (1).
  static const bytes text = make_text ();
  static const bytes binary = make_binary ();
  return kind == 0 ? text : binary;
}

void
finish (benchmark::State &state, const bytes &original, bool ok)
{
  if (!ok)
    state.SkipWithError ("decoding failed");
  // Bytes processed count the decoded size per iteration, so the reported rate is output
  // throughput.
  state.SetBytesProcessed (static_cast<int64_t> (state.iterations ())
                           * static_cast<int64_t> (original.size ()));
  state.SetLabel (state.range (0) == 0 ? "text" : "binary");
}

#ifdef TAV_BENCH_HAVE_ZLIB
bytes
zlib_compress (const bytes &data)
{
  uLongf length = compressBound (data.size ());
  bytes out (length);
  // Level 6; the buffer sized by compressBound is then trimmed to the length compress2 stores.
  compress2 (out.data (), &length, data.data (), data.size (), 6);
  out.resize (length);
  return out;
}

void
BM_zlib_stackscan (benchmark::State &state)
{
  const bytes &original = input (static_cast<int> (state.range (0)));
  bytes compressed = zlib_compress (original);
  bytes output (original.size ());
  // Allocated once, outside the timed loop, so the rounds time only decoding.
  std::vector<uint16_t> scratch (STACKSCAN_DECODE_SCRATCH_SIZE / 2);
  bool ok = true;
  // Combined with &= so that one failed round marks the whole benchmark; the output is compared
  // only after the loop, untimed, against the last round's result.
  for (auto _ : state)
    ok &= stackscan_inflate (compressed.data (), compressed.size (),
                             scratch.data (), output.data (), output.size ());
  finish (state, original, ok && output == original);
}
BENCHMARK (BM_zlib_stackscan)->Arg (0)->Arg (1);

void
BM_zlib_reference (benchmark::State &state)
{
  const bytes &original = input (static_cast<int> (state.range (0)));
  bytes compressed = zlib_compress (original);
  bytes output (original.size ());
  bool ok = true;
  for (auto _ : state)
    {
      // Reset each round, since uncompress replaces it with the length it wrote.
      uLongf length = output.size ();
      ok &= uncompress (output.data (), &length, compressed.data (),
                        compressed.size ())
            == Z_OK;
    }
  finish (state, original, ok && output == original);
}
BENCHMARK (BM_zlib_reference)->Arg (0)->Arg (1);
#endif

#ifdef TAV_BENCH_HAVE_ZSTD
// One single-segment frame with a checksum, as a linker writes it.
bytes
zstd_compress (const bytes &data)
{
  ZSTD_CCtx *context = ZSTD_createCCtx ();
  // Level 3 and a 2^23-byte (8 MiB) window, larger than the 4 MiB input, so any match distance
  // within it is allowed; the checksum flag adds a content checksum to the frame.
  ZSTD_CCtx_setParameter (context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter (context, ZSTD_c_windowLog, 23);
  ZSTD_CCtx_setParameter (context, ZSTD_c_checksumFlag, 1);
  bytes out (ZSTD_compressBound (data.size ()));
  size_t length = ZSTD_compress2 (context, out.data (), out.size (),
                                  data.data (), data.size ());
  ZSTD_freeCCtx (context);
  // On error the result is empty, and decoding nothing cannot reproduce the original, so the check
  // in finish fails.
  out.resize (ZSTD_isError (length) ? 0 : length);
  return out;
}

void
BM_zstd_stackscan (benchmark::State &state)
{
  const bytes &original = input (static_cast<int> (state.range (0)));
  bytes compressed = zstd_compress (original);
  bytes output (original.size ());
  std::vector<uint16_t> scratch (STACKSCAN_DECODE_SCRATCH_SIZE / 2);
  bool ok = true;
  for (auto _ : state)
    ok &= stackscan_zstd_decode (compressed.data (), compressed.size (),
                                 scratch.data (), output.data (),
                                 output.size ());
  finish (state, original, ok && output == original);
}
BENCHMARK (BM_zstd_stackscan)->Arg (0)->Arg (1);

void
BM_zstd_reference (benchmark::State &state)
{
  const bytes &original = input (static_cast<int> (state.range (0)));
  bytes compressed = zstd_compress (original);
  bytes output (original.size ());
  // One decompression context reused by every round, as the scratch buffer is for the library's
  // decoder.
  ZSTD_DCtx *context = ZSTD_createDCtx ();
  bool ok = true;
  for (auto _ : state)
    ok &= ZSTD_decompressDCtx (context, output.data (), output.size (),
                               compressed.data (), compressed.size ())
          == original.size ();
  ZSTD_freeDCtx (context);
  finish (state, original, ok && output == original);
}
BENCHMARK (BM_zstd_reference)->Arg (0)->Arg (1);
#endif

#ifdef TAV_BENCH_HAVE_LZMA
bytes
xz_compress (const bytes &data)
{
  // Level 6 with a CRC32 check; lzma_stream_buffer_bound gives room for the worst case, and the
  // buffer is trimmed to the length written.
  bytes out (lzma_stream_buffer_bound (data.size ()));
  size_t length = 0;
  lzma_easy_buffer_encode (6, LZMA_CHECK_CRC32, nullptr, data.data (),
                           data.size (), out.data (), &length, out.size ());
  out.resize (length);
  return out;
}

void
BM_xz_stackscan (benchmark::State &state)
{
  const bytes &original = input (static_cast<int> (state.range (0)));
  bytes compressed = xz_compress (original);
  bool ok = true;
  size_t size = 0;
  for (auto _ : state)
    {
      // A fresh state each round, so that no round reuses the blocks that
      // the previous one gave back.
      stackscan_state scan {};
      unsigned char *output = nullptr;
      // The decoder hands back its own output buffer and size; the size check and memcmp run
      // inside the timed loop, as in the reference, and the buffer is freed with that same size
      // each round.
      ok &= stackscan_xz_decode (&scan, compressed.data (), compressed.size (),
                                 nullptr, nullptr, &output, &size)
            && size == original.size ()
            && memcmp (output, original.data (), size) == 0;
      stackscan_free (&scan, output, size, nullptr, nullptr);
    }
  finish (state, original, ok);
}
BENCHMARK (BM_xz_stackscan)->Arg (0)->Arg (1);

void
BM_xz_reference (benchmark::State &state)
{
  const bytes &original = input (static_cast<int> (state.range (0)));
  bytes compressed = xz_compress (original);
  bool ok = true;
  for (auto _ : state)
    {
      // A new buffer each round, so the reference also pays for an allocation, as the library's
      // decoder does when it hands back its own buffer.
      bytes output (original.size ());
      // No memory limit, flags 0 and the default allocator; in_position and out_position start at
      // 0 and are advanced by the decoder.
      uint64_t memory_limit = UINT64_MAX;
      size_t in_position = 0;
      size_t out_position = 0;
      ok &= lzma_stream_buffer_decode (&memory_limit, 0, nullptr,
                                       compressed.data (), &in_position,
                                       compressed.size (), output.data (),
                                       &out_position, output.size ())
                == LZMA_OK
            && memcmp (output.data (), original.data (), output.size ()) == 0;
    }
  finish (state, original, ok);
}
BENCHMARK (BM_xz_reference)->Arg (0)->Arg (1);
#endif

// Says which comparisons this build left out.
struct missing_references
{
  // The constructor of a namespace-scope object runs during static initialisation, before any
  // benchmark, printing one line for each reference library the build left out.
  missing_references ()
  {
#ifndef TAV_BENCH_HAVE_ZLIB
    fprintf (stderr, "zlib not found: skipping the zlib comparison\n");
#endif
#ifndef TAV_BENCH_HAVE_ZSTD
    fprintf (stderr, "libzstd not found: skipping the Zstandard comparison\n");
#endif
#ifndef TAV_BENCH_HAVE_LZMA
    fprintf (stderr, "liblzma not found: skipping the xz comparison\n");
#endif
  }
} announce_missing;

} // namespace
