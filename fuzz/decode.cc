/* Fuzz target of one of the stack trace library's decoders, chosen at
   build time by FUZZ_DECODER (zlib, zlib-gnu, zstd or xz).  For the forms
   without a size of their own, the first two bytes give the decoded size a
   section header would declare.  */
#include "fuzz/fuzz-support.h"
#include "stacktrace/stacktrace.h"

#include <cstring>

#ifndef FUZZ_DECODER
#error "FUZZ_DECODER names the decoder under test"
#endif

namespace {

void
ignore_error (void *, const char *, int)
{
}

void
decode_sized (stackscan_state *state, const uint8_t *data, size_t size)
{
  if (size < 2)
    return;
  size_t out_size = (size_t) data[0] << 8 | data[1];
  unsigned char *out = static_cast<unsigned char *> (
      stackscan_alloc (state, out_size, ignore_error, nullptr));
  if (!out)
    return;
  if (strcmp (FUZZ_DECODER, "zstd") == 0)
    stackscan_decode_zstd (state, data + 2, size - 2, ignore_error, nullptr,
                           out, out_size);
  else
    {
      auto *scratch = static_cast<uint16_t *> (stackscan_alloc (
          state, STACKSCAN_DECODE_SCRATCH_SIZE, ignore_error, nullptr));
      if (scratch)
        stackscan_inflate (data + 2, size - 2, scratch, out, out_size);
    }
}

void
decode_unsized (stackscan_state *state, const uint8_t *data, size_t size)
{
  unsigned char *out = nullptr;
  size_t out_size = 0;
  if (strcmp (FUZZ_DECODER, "zlib-gnu") == 0)
    stackscan_decode_zlib_section (state, data, size, ignore_error, nullptr,
                                   &out, &out_size);
  else
    stackscan_decode_xz (state, data, size, ignore_error, nullptr, &out,
                         &out_size);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  stackscan_state state;
  memset (&state, 0, sizeof state);
  fuzz_watch_mappings ();
  if (strcmp (FUZZ_DECODER, "zlib") == 0 || strcmp (FUZZ_DECODER, "zstd") == 0)
    decode_sized (&state, data, size);
  else
    decode_unsized (&state, data, size);
  fuzz_sweep_mappings ();
  return 0;
}
