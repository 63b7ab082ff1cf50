// A diagnostics test with a line-map set installed as the reports' set
// and a scratch directory for source files.
#ifndef TAV_TESTS_LOCATED_FIXTURE_H
#define TAV_TESTS_LOCATED_FIXTURE_H

#include "diagnostics-fixture.h"

#include "locations/input.h"

#include <cstdio>
#include <string>
#include <deque>

class LocatedReport : public DiagnosticsTest
{
protected:
  line_map_set set;
  std::string dir;

  void SetUp () override
  {
    DiagnosticsTest::SetUp ();
    line_map_set_init (&set, BUILTIN_LOCATION);
    set.default_range_bits = 5;
    current_line_map_set = &set;
    char pattern[] = "/tmp/tav-diag-XXXXXX";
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

  void enter (const char *name, unsigned system_level = 0)
  {
    line_map_set_add (&set, LC_ENTER, system_level, name, 1);
  }
  void leave () { line_map_set_add (&set, LC_LEAVE, 0, nullptr, 0); }
  location_id at (uint32_t line, uint32_t column)
  {
    line_map_set_start_line (&set, line, 80);
    return line_map_set_column_location (&set, column);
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
  // A deque, so that the names handed out stay where they are.
  std::deque<std::string> names;
};

#endif
