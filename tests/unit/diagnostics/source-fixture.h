// Source files with locations for every line: the current file's line map
// is laid out once for all its lines, so locations can be asked for in any
// order, and ranged locations are built from line and column pairs.
#ifndef TAV_TESTS_DIAGNOSTICS_SOURCE_FIXTURE_H
#define TAV_TESTS_DIAGNOSTICS_SOURCE_FIXTURE_H

#include "located-fixture.h"

#include "locations/ranged-location.h"

class SourceTest : public LocatedReport
{
protected:
  const file_line_map *map = nullptr;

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
