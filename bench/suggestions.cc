// Did-you-mean speed: building the candidate list of every option spelling
// once, and finding the closest candidate for misspelt options against it.
#include "options/options.h"

#include <benchmark/benchmark.h>

namespace {

void
build_candidates (benchmark::State &state)
{
  for (auto _ : state)
    {
      option_suggester suggester;
      build_option_suggestions (&suggester, nullptr);
      benchmark::DoNotOptimize (suggester.holder);
    }
}
BENCHMARK (build_candidates)->Unit (benchmark::kMillisecond);

void
closest_option (benchmark::State &state)
{
  static const char *const misspelt[]
    = { "Wunused-vairable", "fsanitize=adress", "fno-comon",
        "fdiagnostics-colour=always", "mstrict-algn", "xyzzy" };
  option_suggester suggester;
  build_option_suggestions (&suggester, nullptr);
  for (auto _ : state)
    for (const char *text : misspelt)
      benchmark::DoNotOptimize (suggest_option (&suggester, text));
  state.SetItemsProcessed (state.iterations () * 6);
}
BENCHMARK (closest_option)->Unit (benchmark::kMicrosecond);

} // namespace
