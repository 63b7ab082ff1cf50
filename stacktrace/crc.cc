/* The reflected CRC-32 shared by xz streams and debug links.  */
#include "stacktrace/stacktrace.h"

namespace {

struct crc32_table
{
  uint32_t entries[256];
};

constexpr crc32_table
make_crc32_table ()
{
  crc32_table table {};
  for (uint32_t i = 0; i < 256; ++i)
    {
      uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit)
        crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      table.entries[i] = crc;
    }
  return table;
}

constexpr crc32_table crc32_entries = make_crc32_table ();

} // namespace

uint32_t
stackscan_crc32 (uint32_t crc, const unsigned char *data, size_t length)
{
  crc = ~crc;
  for (size_t i = 0; i < length; ++i)
    crc = crc32_entries.entries[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}
