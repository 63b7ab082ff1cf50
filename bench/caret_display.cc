// The caret display's cost per report as the source cache serves it:
// reports on a late line of a file against the same number on its first
// line (the two times should match), and reports on every line of a file
// at two sizes (the time should grow with the count, not its square).
// Each report's location is made just before the report, as a compiler
// proper makes locations while it reads.
#include "diagnostics/diagnostics.h"
#include "locations/locations.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A source file of numbered lines, removed when the run ends.
class source_file
{
public:
  explicit source_file (int lines)
  {
    char pattern[] = "/tmp/tav-bench-caret-XXXXXX";
    int fd = mkstemp (pattern);
    if (fd < 0)
      abort ();
    path = pattern;
    std::string text;
    for (int i = 1; i <= lines; i++)
      text += "  int value_" + std::to_string (i) + " = unknown_name;\n";
    if (write (fd, text.data (), text.size ()) != (ssize_t) text.size ())
      abort ();
    close (fd);
  }
  ~source_file () { unlink (path.c_str ()); }
  source_file (const source_file &) = delete;
  source_file &operator= (const source_file &) = delete;

  std::string path;
};

// A fresh diagnostics state that shows carets and writes to /dev/null, and
// a line map over FILE with room for every line.
class caret_run
{
public:
  explicit caret_run (const source_file &file)
  {
    init_diagnostics_state (global_diagnostics, 0);
    choose_color_mode (global_diagnostics, 0);
    global_diagnostics->caret.show_caret = true;
    sink = fopen ("/dev/null", "w");
    global_diagnostics->formatter->output->stream = sink;
    line_map_set_init (&set, BUILTIN_LOCATION);
    current_line_map_set = &set;
    map = line_map_set_add (&set, LC_ENTER, 0, file.path.c_str (), 1);
    line_map_set_start_line (&set, 1, 100);
  }
  ~caret_run ()
  {
    shutdown_diagnostics (global_diagnostics);
    current_line_map_set = nullptr;
    line_map_set_free (&set);
    fclose (sink);
  }
  caret_run (const caret_run &) = delete;
  caret_run &operator= (const caret_run &) = delete;

  void report (uint32_t line, uint32_t column)
  {
    location_id at
      = line_map_set_line_column_location (&set, map, line, column);
    error_at_loc (at, "'unknown_name' undeclared");
  }

private:
  FILE *sink;
  line_map_set set;
  const file_line_map *map;
};

const int same_line_reports = 4000;

// 4,000 reports, all on line LINE of a 4,000-line file.  Their columns
// differ, since a report at the location of the one before shows no
// excerpt.
void
BM_caret_same_line (benchmark::State &state)
{
  source_file file (same_line_reports);
  uint32_t line = (uint32_t) state.range (0);
  for (auto _ : state)
    {
      caret_run run (file);
      for (int i = 0; i < same_line_reports; i++)
        run.report (line, 1 + i % 30);
    }
  state.SetItemsProcessed (state.iterations () * same_line_reports);
}
BENCHMARK (BM_caret_same_line)
  ->Arg (1)
  ->Arg (same_line_reports)
  ->Unit (benchmark::kMillisecond);

// One report on each line of an N-line file, in order.
void
BM_caret_distinct_lines (benchmark::State &state)
{
  int lines = (int) state.range (0);
  source_file file (lines);
  for (auto _ : state)
    {
      caret_run run (file);
      for (int line = 1; line <= lines; line++)
        run.report ((uint32_t) line, 19);
    }
  state.SetItemsProcessed (state.iterations () * lines);
  state.SetComplexityN (lines);
}
BENCHMARK (BM_caret_distinct_lines)
  ->Arg (2000)
  ->Arg (16000)
  ->Unit (benchmark::kMillisecond)
  ->Complexity (benchmark::oN);

} // namespace
