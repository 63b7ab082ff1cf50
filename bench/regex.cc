// The regular-expression engine against the C library's regexec: the
// driver's version pattern, a fastmap-skipping search through a long text,
// a backtracking pattern with groups, and nested loops whose bodies can
// match empty on a run of a's they cannot match.
#include "utility/regex.h"

#include <benchmark/benchmark.h>

#include <regex.h>
#include <string>

namespace {

// Anchored at both ends, it accepts dot-separated numbers whose parts are 0 or start with 1-9:
// "14.2.0" matches, while "01.2" and "1..2" do not.
const char version_pattern[] = "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$";

std::string
long_text (size_t length)
{
  std::string text;
  // Whole phrases are appended until the length is reached, so the text can run a phrase past
  // LENGTH; "needle42" comes after that, which makes the search pattern's only match the last
  // bytes of the text.
  for (size_t i = 0; text.size () < length; i++)
    text += "lorem ipsum dolor sit amet " + std::to_string (i) + " ";
  text += "needle42";
  return text;
}

void
run_ours (benchmark::State &state, const char *pattern, int flags,
          const std::string &text)
{
  // Compiled once outside the timed loop, so the iterations time only pattern_execute; on failure
  // the benchmark is skipped and its loop runs no iterations.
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
  // Takes the same pattern, text, flags and four spans as run_ours, so the two benchmarks of a
  // pair differ only in the engine.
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
  // Each iteration compiles and releases, so the figure is the whole cost of a compiled pattern's
  // life.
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

// Searches through a long text of state.range (0) bytes.
void
BM_regex_text_ours (benchmark::State &state, const char *pattern)
{
  run_ours (state, pattern, PATTERN_EXTENDED,
            long_text ((size_t) state.range (0)));
}

void
BM_regex_text_host (benchmark::State &state, const char *pattern)
{
  run_host (state, pattern, REG_EXTENDED, long_text ((size_t) state.range (0)));
}

// Searches a run of state.range (0) a's.
void
BM_regex_run_ours (benchmark::State &state, const char *pattern)
{
  run_ours (state, pattern, PATTERN_EXTENDED,
            std::string ((size_t) state.range (0), 'a'));
}

void
BM_regex_run_host (benchmark::State &state, const char *pattern)
{
  run_host (state, pattern, REG_EXTENDED,
            std::string ((size_t) state.range (0), 'a'));
}

const char search_pattern[] = "needle[0-9]+";
// No text from long_text contains an x, so this never matches: the engine has to try the groups
// from every start before it fails.
const char groups_pattern[] = "([a-z]+) ([a-z]+|[0-9]+)*x";
// Both nested patterns need a c, which a run of a's lacks, and their inner a? can match empty, so
// each start has many ways to fail; the two differ only in writing the repetition as {1,} or +.
const char open_nested_pattern[] = "((a?){1,}b?){1,}c";
const char plus_nested_pattern[] = "((a?)+b?)+c";

} // namespace

BENCHMARK (BM_regex_version_ours);
BENCHMARK (BM_regex_version_host);
BENCHMARK (BM_regex_compile_version_ours);
BENCHMARK (BM_regex_compile_version_host);
BENCHMARK_CAPTURE (BM_regex_text_ours, search, search_pattern)
    ->Arg (1 << 10)
    ->Arg (1 << 16);
BENCHMARK_CAPTURE (BM_regex_text_host, search, search_pattern)
    ->Arg (1 << 10)
    ->Arg (1 << 16);
BENCHMARK_CAPTURE (BM_regex_text_ours, groups, groups_pattern)->Arg (1 << 10);
BENCHMARK_CAPTURE (BM_regex_text_host, groups, groups_pattern)->Arg (1 << 10);
// Runs of 16, 30 and 200 show whether the failing search grows with the run or faster.
BENCHMARK_CAPTURE (BM_regex_run_ours, open_nested, open_nested_pattern)
    ->Arg (16)
    ->Arg (30)
    ->Arg (200);
BENCHMARK_CAPTURE (BM_regex_run_host, open_nested, open_nested_pattern)
    ->Arg (16)
    ->Arg (30)
    ->Arg (200);
BENCHMARK_CAPTURE (BM_regex_run_ours, plus_nested, plus_nested_pattern)
    ->Arg (16)
    ->Arg (30)
    ->Arg (200);
BENCHMARK_CAPTURE (BM_regex_run_host, plus_nested, plus_nested_pattern)
    ->Arg (16)
    ->Arg (30)
    ->Arg (200);
