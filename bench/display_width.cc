// Display-width walking over source-like lines: ASCII, mixed CJK and emoji,
// and invalid bytes; the caret display walks every shown line this way.
#include "libvesk/libvesk.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One policy for every run; code_point_width is also timed alone below.
const display_width_policy policy = { 8, 1, code_point_width };

std::string
bench_line (int kind)
{
  // The kind picks one of three pieces, and the piece is repeated until the line holds at least
  // 4096 bytes, so the line can run past 4096 by less than one piece.
  std::string piece;
  switch (kind)
    {
    case 0:
      piece = "  int value = compute (argument, 42);\t// note\n";
      break;
    case 1:
      piece = "x = \"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 caf\xc3\xa9\xcc\x81\";";
      break;
    default:
      piece = "bad \xff\xfe \xc0\x80 \xed\xa0\x80 end";
      break;
    }
  std::string line;
  while (line.size () < 4096)
    line += piece;
  return line;
}

void
BM_display_column_at_byte (benchmark::State &state)
{
  std::string line = bench_line (state.range (0));
  const unsigned char *bytes
      = reinterpret_cast<const unsigned char *> (line.data ());
  // The byte offset asked for is the line's full length, the same figure counted per iteration
  // below.
  for (auto _ : state)
    benchmark::DoNotOptimize (
        display_column_at_byte (bytes, line.size (), line.size (), policy));
  state.SetBytesProcessed (state.iterations () * line.size ());
}
BENCHMARK (BM_display_column_at_byte)->Arg (0)->Arg (1)->Arg (2);

void
BM_code_point_width (benchmark::State &state)
{
  uint32_t c = 0;
  for (auto _ : state)
    {
      benchmark::DoNotOptimize (code_point_width (c));
      // 7919 shares no factor with 0x110000, so c visits every value below it before repeating;
      // from 0x10FFFF it wraps to 7918.
      c = (c + 7919) % 0x110000;
    }
}
BENCHMARK (BM_code_point_width);

} // namespace
