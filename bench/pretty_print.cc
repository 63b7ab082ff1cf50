// Formatting report-sized messages through the directive language, with and
// without wrapping, the path every report takes.
#include "diagnostics/diagnostics.h"

#include <benchmark/benchmark.h>

namespace {

void
BM_pp_print_formatted (benchmark::State &state)
{
  text_formatter f ((int) state.range (0));
  for (auto _ : state)
    {
      pp_print_formatted (&f, "%s:%d:%d: %<%s%> was declared %qs here, %lu "
                              "times over; see the manual for more",
                          "file.c", 12, 34, "name", "static", 3UL);
      benchmark::DoNotOptimize (pp_text_so_far (&f));
      pp_reset_output_area (&f);
    }
}
BENCHMARK (BM_pp_print_formatted)->Arg (0)->Arg (40);

} // namespace
