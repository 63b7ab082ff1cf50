// JSON documents as the structured outputs build them: setting keys on a
// large object, which the key table keeps constant-time on average, and
// printing a document of report objects compact and formatted.
#include "diagnostics/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void
BM_json_map_set (benchmark::State &state)
{
  std::vector<std::string> keys;
  // Keys are made before timing, so only the puts are measured.
  for (int64_t i = 0; i < state.range (0); i++)
    keys.push_back ("key" + std::to_string (i));
  for (auto _ : state)
    {
      // A fresh object each iteration makes every put add a key rather than replace one.
      json_map object;
      for (const std::string &key : keys)
        json_map_put_int (&object, key.c_str (), 1);
      // Reading a key back keeps the filled object from being optimized away.
      benchmark::DoNotOptimize (object.get ("key0"));
    }
  state.SetComplexityN (state.range (0));
}
// Range uses its default multiplier of 8, giving 64, 512, 4096 and 16384 keys; linear total time
// means constant time per put.
BENCHMARK (BM_json_map_set)->Range (64, 16384)->Complexity (benchmark::oN);

json_list *
report_document (int reports)
{
  json_list *document = new json_list;
  for (int i = 0; i < reports; i++)
    {
      json_map *report = new json_map;
      json_map_put_text (report, "kind", "warning");
      // The quote and the tab both need escaping in JSON, so writing goes through the escape path.
      json_map_put_text (report, "message", "value \"x\" is unused\there");
      report->set ("children", new json_list);
      json_map_put_int (report, "column-origin", 1);
      json_list *locations = new json_list;
      json_map *caret = new json_map;
      json_map_put_text (caret, "file", "src/file.c");
      json_map_put_int (caret, "line", i + 1);
      json_map_put_int (caret, "column", 7);
      json_map *location = new json_map;
      location->set ("caret", caret);
      locations->append (location);
      report->set ("locations", locations);
      json_map_put_flag (report, "escape-source", false);
      document->append (report);
    }
  return document;
}

void
BM_json_write (benchmark::State &state)
{
  // The document is built once, outside the timed loop, and every iteration writes the same one.
  json_list *document = report_document ((int) state.range (0));
  FILE *sink = fopen ("/dev/null", "w");
  // A nonzero second argument asks for the formatted layout, zero for the compact one.
  for (auto _ : state)
    json_write_to_stream (document, sink, state.range (1) != 0);
  fclose (sink);
  delete document;
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_json_write)->Args ({ 1000, 0 })->Args ({ 1000, 1 });

} // namespace
