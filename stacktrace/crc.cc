/* The reflected CRC-32 shared by xz streams and debug links, eight bytes
   at a time: the mini debug information and debug files it runs over are
   megabytes long.  */
#include "stacktrace/stacktrace.h"

#include "stacktrace/decode-common.h"

namespace {

using namespace stackscan_decode;

constexpr auto crc32_table = make_reflected_crc_tables<uint32_t> (0xEDB88320u);

} // namespace

uint32_t
stackscan_crc32 (uint32_t crc, const unsigned char *data, size_t length)
{
  const auto &t = crc32_table.entries;
  crc = ~crc;
  for (; length >= 8; length -= 8, data += 8)
    {
      crc ^= load_le32 (data);
      uint32_t high = load_le32 (data + 4);
      crc = t[7][crc & 0xff] ^ t[6][(crc >> 8) & 0xff]
            ^ t[5][(crc >> 16) & 0xff] ^ t[4][crc >> 24] ^ t[3][high & 0xff]
            ^ t[2][(high >> 8) & 0xff] ^ t[1][(high >> 16) & 0xff]
            ^ t[0][high >> 24];
    }
  for (; length > 0; --length)
    crc = t[0][(crc ^ *data++) & 0xff] ^ (crc >> 8);
  return ~crc;
}
