/* Stand-ins for the decoders of compressed debug data until they arrive:
   nothing decodes, so compressed sections count as absent.  */
#include "stacktrace/elf-reader.h"

uint32_t
stackscan_crc32 (uint32_t crc, const unsigned char *data, size_t length)
{
  crc = ~crc;
  for (size_t i = 0; i < length; ++i)
    {
      crc ^= data[i];
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc >> 1) ^ (0xedb88320u & -(crc & 1));
    }
  return ~crc;
}

bool
stackscan_inflate (const unsigned char *, size_t, uint16_t *, unsigned char *,
                   size_t)
{
  return false;
}

bool
stackscan_adler32_matches (const unsigned char *, const unsigned char *,
                           size_t)
{
  return false;
}

int
stackscan_zlib_section_decode (stackscan_state *, const unsigned char *,
                               size_t, uint16_t *, stackscan_error_fn, void *,
                               unsigned char **out, size_t *out_size)
{
  *out = nullptr;
  *out_size = 0;
  // This reports success with a null, empty image.
  return 1;
}

bool
stackscan_zstd_decode (const unsigned char *, size_t, uint16_t *,
                       unsigned char *, size_t)
{
  return false;
}

int
stackscan_xz_decode (stackscan_state *, const unsigned char *, size_t,
                     stackscan_error_fn, void *, unsigned char **out,
                     size_t *out_size)
{
  *out = nullptr;
  *out_size = 0;
  // With 0 and a null image, read_mini_debug_info gives up and the object keeps its own sections.
  return 0;
}
