// The debugging dumps and the line-table statistics, against golden text.
#include "fixture.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace
{

// Output written to a FILE, captured in memory.
class Captured
{
public:
  // open_memstream keeps buffer and size current after each fflush or fclose, and the buffer stays
  // the caller's to free afterwards, which the destructor does.
  Captured () { stream = open_memstream (&buffer, &size); }
  ~Captured () { free (buffer); }
  std::string text ()
  {
    // Flushing first makes size cover everything the dump wrote; the copy is taken before fclose,
    // and closing leaves stream null, so each Captured is read once.
    fflush (stream);
    std::string result (buffer, size);
    fclose (stream);
    stream = nullptr;
    return result;
  }
  FILE *stream;

private:
  char *buffer = nullptr;
  size_t size = 0;
};

// The dumps print map addresses, which change from run to run, so the expected text formats the
// same pointers with %p to match them.
std::string
address (const void *p)
{
  char text[32];
  snprintf (text, sizeof text, "%p", p);
  return text;
}

// Named "A", which is why the dumps below show "Macro: A".
fake_ident_node node_a = { "A" };

using Dump = LocationTest;

TEST_F (Dump, OrdinaryAndExpansionMaps)
{
  enter ("a.c");
  at (1, 1);
  enter ("b.h", 4);
  at (4, 1);
  // Marking only map 1 makes SYSP read yes for b.h and no for a.c.
  set.ordinary.maps[1].system_level = 1;
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), 32, 3);

  Captured out;
  line_map_dump_map (out.stream, &set, 1, false);
  line_map_dump_map (out.stream, &set, 0, false);
  line_map_dump_map (out.stream, &set, 0, true);
  set.ordinary.maps[0].reason = 7;
  line_map_dump_map (out.stream, &set, 0, false);
  EXPECT_EQ (out.text (),
             "Map #1 [" + address (map (1))
                 + "] - LOC: 96 - REASON: LC_ENTER - SYSP: yes\n"
                   "File: b.h:4\n"
                   "Included from: [0] a.c\n"
                   "\n"
                   "Map #0 ["
                 + address (map (0))
                 + "] - LOC: 32 - REASON: LC_ENTER - SYSP: no\n"
                   "File: a.c:1\n"
                   "Included from: [-1] None\n"
                   "\n"
                   "Map #0 ["
                 + address (m)
                 + "] - LOC: 2147483645 - REASON: LC_ENTER_MACRO - SYSP: no\n"
                   "Macro: A (3 tokens)\n"
                   "\n"
                   "Map #0 ["
                 + address (map (0))
                 + "] - LOC: 32 - REASON: ??? - SYSP: no\n"
                   "File: a.c:1\n"
                   "Included from: [-1] None\n"
                   "\n");
}

// With two ordinary maps and one macro map, the counts passed to the dump decide how many of each
// follow the fixed header.
TEST_F (Dump, WholeSet)
{
  enter ("a.c");
  at (1, 1);
  enter ("b.h");
  at (1, 1);
  line_map_set_open_expansion (&set, macro_node (node_a), 32, 1);
  Captured out;
  // Asks for one ordinary map and up to five macro maps; only map 0 of each is printed, since one
  // ordinary map is requested and only one macro map exists.
  line_map_set_dump (out.stream, &set, 1, 5);
  // A null set adds nothing to the stream: the expected text holds the header just once.
  line_map_set_dump (out.stream, nullptr, 1, 1);
  std::string header = "# of ordinary maps:  2\n"
                       "# of macro maps:     1\n"
                       "Include stack depth: 2\n"
                       "Highest location:    128\n";
  // The single-map dumps serve as the expected pieces, so this test checks only the header and the
  // section framing around them.
  Captured one;
  line_map_dump_map (one.stream, &set, 0, false);
  Captured macro;
  line_map_dump_map (macro.stream, &set, 0, true);
  EXPECT_EQ (out.text (), header + "\nOrdinary line maps\n" + one.text ()
                              + "\n" + "\nMacro line maps\n" + macro.text ()
                              + "\n");
  Captured bare;
  // Zero counts leave just the header.
  line_map_set_dump (bare.stream, &set, 0, 0);
  EXPECT_EQ (bare.text (), header);
}

// x (a.c 1:11) prints as 384, and the token t is reported at a.c 1:11 with R:384, so it resolves
// to x rather than to y; the reserved locations 0 and 1 print -1 fields and a null map.
TEST_F (Dump, SingleLocations)
{
  enter ("a.c");
  location_id x = at (1, 11);
  enter ("b.h");
  location_id y = at (2, 3);
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), x, 1);
  location_id t = expansion_map_record_token (m, 0, y, x);

  Captured out;
  line_map_dump_location (&set, x, out.stream);
  fputc ('\n', out.stream);
  line_map_dump_location (&set, y, out.stream);
  fputc ('\n', out.stream);
  line_map_dump_location (&set, t, out.stream);
  fputc ('\n', out.stream);
  line_map_dump_location (&set, 0, out.stream);
  line_map_dump_location (&set, 1, out.stream);
  EXPECT_EQ (out.text (),
             "{P:a.c;F:<NULL>;L:1;C:11;S:0;M:" + address (map (0))
                 + ";E:0,LOC:384,R:384}\n"
                   "{P:b.h;F:a.c;L:2;C:3;S:0;M:"
                 + address (map (1)) + ";E:0,LOC:" + std::to_string (y)
                 + ",R:" + std::to_string (y)
                 + "}\n"
                   "{P:a.c;F:N/A;L:1;C:11;S:0;M:"
                 + address (map (0)) + ";E:1,LOC:" + std::to_string (t)
                 + ",R:384}\n"
                   "{P:;F:;L:-1;C:-1;S:-1;M:"
                 + address (nullptr) + ";E:-1,LOC:1,R:1}");
}

// The sizes printed below come from these struct sizes: one ordinary map is 24 bytes and 256
// allocated are 6144, and the macro map's 32 plus 24 bytes of token locations give 56, so 24 + 56
// = 80 used.
TEST_F (Dump, Statistics)
{
  ASSERT_EQ (sizeof (file_line_map), 24u);
  ASSERT_EQ (sizeof (expansion_map), 32u);
  ASSERT_EQ (sizeof (combined_location_entry), 32u);
  enter ("a.c");
  location_id x = at (1, 1);
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), x, 3);
  expansion_map_record_token (m, 0, x, x);
  expansion_map_record_token (m, 1, x, x + 32);
  line_map_set_combine (&set, x, { x, x }, nullptr, 1);
  set.packed_range_count = 20000;
  set.unpacked_range_count = 10485760;
  // 10 tokens over 3 expansions prints as an average of 3, as whole-number division.
  expanded_macro_count = 3;
  macro_token_count = 10;

  Captured out;
  print_line_map_statistics_of (out.stream, &set);
  // The globals are zeroed before the check, so a failing comparison still leaves them clean for
  // later tests.
  expanded_macro_count = 0;
  macro_token_count = 0;
  EXPECT_EQ (out.text (),
             "Number of expanded macros:                         3\n"
             "Average number of tokens per macro expansion:      3\n"
             "\n"
             "Line Table allocations during the compilation process\n"
             "Number of ordinary maps used:            1 \n"
             "Ordinary map used size:                 24 \n"
             "Number of ordinary maps allocated:     256 \n"
             "Ordinary maps allocated size:         6144 \n"
             "Number of macro maps used:               1 \n"
             "Macro maps used size:                   32 \n"
             "Macro maps locations size:              24 \n"
             "Macro maps size:                        56 \n"
             "Duplicated maps locations size:          8 \n"
             "Total allocated maps size:              14k\n"
             "Total used maps size:                   80 \n"
             "Ad-hoc table size:                    4096 \n"
             "Ad-hoc table entries used:               1 \n"
             "optimized_ranges:                       19k\n"
             "unoptimized_ranges:                     10M\n"
             "\n");

  // 20000 was shown as 19k and 10485760 as 10M, while 10239 is still printed in full.
  set.packed_range_count = 10239;
  Captured small;
  print_line_map_statistics_of (small.stream, &set);
  EXPECT_NE (
      small.text ().find ("optimized_ranges:                    10239 \n"),
      std::string::npos);
}

// Holds each note's location and format; the variadic arguments are not kept.
struct note
{
  location_id location;
  std::string format;
};
std::vector<note> notes;

void
record_note (location_id location, const char *format, ...)
{
  notes.push_back ({ location, format });
}

TEST_F (Dump, LocationSpace)
{
  ScratchFiles files;
  std::string path = files.write ("a.c", "ab\ncd\n");
  set.default_range_bits = 0;
  line_map_set_add (&set, LC_ENTER, 0, path.c_str (), 1);
  line_map_set_start_line (&set, 1, 3);
  line_map_set_start_line (&set, 2, 3);
  line_map_set_column_location (&set, 2);
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), 3, 2);
  expansion_map_record_token (m, 0, 3, 3);
  expansion_map_record_token (m, 1, 2147483647, 2147483647);

  notes.clear ();
  // The note hook is swapped for the recorder and put back before any check, so a failure cannot
  // leave it replaced.
  auto saved_note = location_dump_note;
  location_dump_note = record_note;
  Captured out;
  dump_location_info (out.stream);
  location_dump_note = saved_note;
  std::string indent (3 + 5 + path.size () + 6, ' ');
  EXPECT_EQ (out.text (),
             "RESERVED LOCATIONS\n"
             "  location_t interval: 0 <= loc < 2\n"
             "\n"
             "ORDINARY MAP: 0\n"
             "  location_t interval: 2 <= loc < 132\n"
             "  file: "
                 + path
                 + "\n"
                   "  starting at line: 1\n"
                   "  column and range bits: 7\n"
                   "  column bits: 7\n"
                   "  range bits: 0\n"
                   "  reason: 0 (LC_ENTER)\n"
                   "  included from location: 0\n"
                 + path + ":  1|loc:    2|ab\n" + indent + "|00\n" + indent
                 + "|00\n" + indent + "|34\n" + path + ":  2|loc:  130|cd\n"
                 + indent + "|11\n" + indent + "|33\n" + indent
                 + "|12\n"
                   "\n"
                   "UNALLOCATED LOCATIONS\n"
                   "  location_t interval: 132 <= loc < 2147483646\n"
                   "\n"
                   "MACRO 0: A (2 tokens)\n"
                   "  location_t interval: 2147483646 <= loc < 2147483648\n"
                   "  map->start_location: 2147483646\n"
                   "  macro_locations:\n"
                   "    0: 3, 3\n"
                   "    1: 2147483647, 2147483647\n"
                   "x-location == y-location == 2147483647 encodes token # 1\n"
                   "\n"
                   "MAX_LOCATION_T\n"
                   "  location_t interval: 2147483647 <= loc < 2147483648\n"
                   "\n"
                   "AD-HOC LOCATIONS\n"
                   "  location_t interval: 2147483648 <= loc < 4294967295\n"
                   "\n");
  ASSERT_EQ (notes.size (), 2u);
  EXPECT_EQ (notes[0].location, 3u);
  EXPECT_EQ (notes[0].format, "expansion point is location %i");
  EXPECT_EQ (notes[1].location, 3u);
  EXPECT_EQ (notes[1].format,
             "token %u has %<x-location == y-location == %u%>");
}

// The default hook writes to stderr with a "note: " prefix, fills in %u, and turns %< and %> into
// plain quotes.
TEST_F (Dump, DefaultNotesArePlainText)
{
  testing::internal::CaptureStderr ();
  location_dump_note (5, "token %u has %<x-location == %u%>", 1u, 7u);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
             "note: token 1 has 'x-location == 7'\n");
}

} // namespace
