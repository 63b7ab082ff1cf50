// A diagnostics state over real source files: files written to a scratch
// directory, a line map with locations for every line of the current file,
// and ranged locations built from line and column pairs.
#ifndef TAV_TESTS_DIAGNOSTICS_SOURCE_FIXTURE_H
#define TAV_TESTS_DIAGNOSTICS_SOURCE_FIXTURE_H

#include "diagnostics-fixture.h"

#include "locations/input.h"
#include "locations/ranged-location.h"

#include <cstdio>
#include <string>
#include <deque>

class SourceTest : public DiagnosticsTest
{
protected:
  line_map_set set;
  std::string dir;
  std::deque<std::string> names;
  const file_line_map *map = nullptr;

  void SetUp () override
  {
    DiagnosticsTest::SetUp ();
    line_map_set_init (&set, BUILTIN_LOCATION);
    set.default_range_bits = 5;
    current_line_map_set = &set;
    char pattern[] = "/tmp/tav-caret-XXXXXX";
    if (!mkdtemp (pattern))
      abort ();
    dir = pattern;
  }
  void TearDown () override
  {
    DiagnosticsTest::TearDown ();
    current_line_map_set = nullptr;
    line_map_set_free (&set);
    std::string command = "rm -rf " + dir;
    if (system (command.c_str ()) != 0)
      abort ();
  }

  // A file in the scratch directory; the name lives as long as the test.
  const char *file (const char *name, const std::string &content)
  {
    names.push_back (dir + "/" + name);
    FILE *f = fopen (names.back ().c_str (), "wb");
    fwrite (content.data (), 1, content.size (), f);
    fclose (f);
    return names.back ().c_str ();
  }
  // Writes CONTENT to NAME and enters it, with room for LINES lines of up
  // to WIDTH columns.
  const char *source (const char *name, const std::string &content,
                      uint32_t lines = 30, uint32_t width = 250)
  {
    map = line_map_set_add (&set, LC_ENTER, 0, file (name, content), 1);
    line_map_set_start_line (&set, 1, width);
    line_map_set_start_line (&set, lines, width);
    return map->file_name;
  }
  location_id at (uint32_t line, uint32_t column)
  {
    return line_map_set_line_column_location (&set, map, line, column);
  }
  // A range whose caret is its start.
  location_id range (uint32_t line, uint32_t first, uint32_t last_line,
                     uint32_t last)
  {
    return location_make (at (line, first), at (line, first),
                          at (last_line, last));
  }
  location_id range (uint32_t line, uint32_t first, uint32_t last)
  {
    return range (line, first, line, last);
  }
};

// "line 1" to "line COUNT", one a line.
inline std::string
numbered_lines (int count)
{
  std::string text;
  for (int i = 1; i <= count; i++)
    text += "line " + std::to_string (i) + "\n";
  return text;
}

#endif
