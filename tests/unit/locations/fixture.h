// A line-map set built the way the preprocessor builds one, installed as
// the process-wide set for the duration of a test.
#ifndef TAV_TESTS_LOCATIONS_FIXTURE_H
#define TAV_TESTS_LOCATIONS_FIXTURE_H

#include "locations/locations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Every identifier node begins with its spelling; that is all the
// location library reads of one.
struct fake_ident_node
{
  const char *text;
};

inline const ident_node *
macro_node (const fake_ident_node &node)
{
  return reinterpret_cast<const ident_node *> (&node);
}

class LocationTest : public ::testing::Test
{
protected:
  line_map_set set;

  void SetUp () override
  {
    line_map_set_init (&set, BUILTINS_LOCATION_FOR_TESTS);
    set.default_range_bits = 5;
    current_line_map_set = &set;
  }
  void TearDown () override
  {
    current_line_map_set = nullptr;
    line_map_set_free (&set);
  }

  static constexpr location_id BUILTINS_LOCATION_FOR_TESTS = 1;

  // A fresh set, for each row of a table of cases.
  void start_over ()
  {
    TearDown ();
    SetUp ();
  }

  const file_line_map *enter (const char *name, uint32_t line = 1)
  {
    return line_map_set_add (&set, LC_ENTER, 0, name, line);
  }
  // Starts LINE with room for 80 columns and returns the location of
  // COLUMN on it.
  location_id at (uint32_t line, uint32_t column)
  {
    line_map_set_start_line (&set, line, 80);
    return line_map_set_column_location (&set, column);
  }
  const file_line_map *map (uint32_t index)
  {
    return &set.ordinary.maps[index];
  }
};

// A scratch directory whose files vanish with it.
class ScratchFiles
{
public:
  ScratchFiles ()
  {
    char pattern[] = "/tmp/tav-locations-XXXXXX";
    dir = mkdtemp (pattern);
  }
  ~ScratchFiles ()
  {
    std::string command = "rm -rf '" + dir + "'";
    if (system (command.c_str ()) != 0)
      ADD_FAILURE () << "could not remove " << dir;
  }
  std::string write (const std::string &name, const std::string &bytes)
  {
    std::string path = dir + "/" + name;
    FILE *f = fopen (path.c_str (), "wb");
    fwrite (bytes.data (), 1, bytes.size (), f);
    fclose (f);
    return path;
  }

private:
  std::string dir;
};

// A line-map set with a source cache over files of a scratch directory.
class CacheTest : public LocationTest
{
protected:
  source_cache cache;
  ScratchFiles files;

  void SetUp () override
  {
    LocationTest::SetUp ();
    source_cache_init (&cache);
  }
  void TearDown () override
  {
    source_cache_fini (&cache);
    LocationTest::TearDown ();
  }
  // Line N of PATH as the cache gives it.
  std::string line (const std::string &path, uint64_t n)
  {
    source_text t = source_cache_line_text (&cache, path.c_str (), n);
    return t.text ? std::string (t.text, t.length) : "<none>";
  }
};

#endif
