// The regular-expression engine against the C library's regexec: the
// driver's version pattern, a fastmap-skipping search through a long text
// and a backtracking pattern with groups.
#include "utility/regex.h"

#include <benchmark/benchmark.h>

#include <regex.h>
#include <string>

namespace {

const char version_pattern[] = "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$";

std::string
long_text (size_t length)
{
  std::string text;
  for (size_t i = 0; text.size () < length; i++)
    text += "lorem ipsum dolor sit amet " + std::to_string (i) + " ";
  text += "needle42";
  return text;
}

void
run_ours (benchmark::State &state, const char *pattern, int flags,
          const std::string &text)
{
  compiled_pattern compiled{};
  if (pattern_compile (&compiled, pattern, flags) != 0)
    state.SkipWithError ("pattern does not compile");
  pattern_match_span spans[4];
  for (auto _ : state)
    benchmark::DoNotOptimize (
        pattern_execute (&compiled, text.c_str (), 4, spans, 0));
  pattern_release (&compiled);
}

void
run_host (benchmark::State &state, const char *pattern, int flags,
          const std::string &text)
{
  regex_t compiled;
  if (regcomp (&compiled, pattern, flags) != 0)
    state.SkipWithError ("pattern does not compile");
  regmatch_t spans[4];
  for (auto _ : state)
    benchmark::DoNotOptimize (regexec (&compiled, text.c_str (), 4, spans, 0));
  regfree (&compiled);
}

void
BM_regex_version_ours (benchmark::State &state)
{
  run_ours (state, version_pattern, PATTERN_EXTENDED | PATTERN_NOSUB,
            "14.2.0");
}

void
BM_regex_version_host (benchmark::State &state)
{
  run_host (state, version_pattern, REG_EXTENDED | REG_NOSUB, "14.2.0");
}

void
BM_regex_compile_version_ours (benchmark::State &state)
{
  for (auto _ : state)
    {
      compiled_pattern compiled{};
      benchmark::DoNotOptimize (pattern_compile (
          &compiled, version_pattern, PATTERN_EXTENDED | PATTERN_NOSUB));
      pattern_release (&compiled);
    }
}

void
BM_regex_compile_version_host (benchmark::State &state)
{
  for (auto _ : state)
    {
      regex_t compiled;
      benchmark::DoNotOptimize (
          regcomp (&compiled, version_pattern, REG_EXTENDED | REG_NOSUB));
      regfree (&compiled);
    }
}

void
BM_regex_search_ours (benchmark::State &state)
{
  run_ours (state, "needle[0-9]+", PATTERN_EXTENDED,
            long_text ((size_t) state.range (0)));
}

void
BM_regex_search_host (benchmark::State &state)
{
  run_host (state, "needle[0-9]+", REG_EXTENDED,
            long_text ((size_t) state.range (0)));
}

void
BM_regex_groups_ours (benchmark::State &state)
{
  run_ours (state, "([a-z]+) ([a-z]+|[0-9]+)*x", PATTERN_EXTENDED,
            long_text ((size_t) state.range (0)));
}

void
BM_regex_groups_host (benchmark::State &state)
{
  run_host (state, "([a-z]+) ([a-z]+|[0-9]+)*x", REG_EXTENDED,
            long_text ((size_t) state.range (0)));
}

} // namespace

BENCHMARK (BM_regex_version_ours);
BENCHMARK (BM_regex_version_host);
BENCHMARK (BM_regex_compile_version_ours);
BENCHMARK (BM_regex_compile_version_host);
BENCHMARK (BM_regex_search_ours)->Arg (1 << 10)->Arg (1 << 16);
BENCHMARK (BM_regex_search_host)->Arg (1 << 10)->Arg (1 << 16);
BENCHMARK (BM_regex_groups_ours)->Arg (1 << 10);
BENCHMARK (BM_regex_groups_host)->Arg (1 << 10);
