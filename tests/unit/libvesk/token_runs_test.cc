// Appending a run of tokens to an expansion's buffer against appending
// them one at a time: tokens_buff_add_tokens must leave the buffer, its
// locations and the expansion map as the same tokens_buff_add_token calls
// would, through each of its ways of recording.
#include "libvesk/internal.h"
#include "libvesk/macro.h"
#include "libvesk/token.h"
#include "locations/line-map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum : uint32_t
{
  /* Tokens the buffer holds before the run, and map entries recorded
     before it.  */
  HELD = 3,
  FIRST_INDEX = 5,
  ROOM = 96,
  DEFINITION = 77777
};

// The location library reads only an identifier node's first field, its
// spelling.
const char *const macro_name = "M";

struct appending_case
{
  const char *what;
  bool tracked;
  bool mapped;
  bool same_index;
  bool given_locations;
};

const appending_case cases[] = {
  { "untracked", false, false, false, false },
  { "tracked without a map, given locations", true, false, false, true },
  { "tracked without a map, the tokens' own", true, false, false, false },
  { "one entry for all, given locations", true, true, true, true },
  { "one entry for all, the tokens' own", true, true, true, false },
  { "an entry each, given locations", true, true, false, true },
  { "an entry each, the tokens' own", true, true, false, false },
};

// One of the two buffers, with its own set and map.
struct appended
{
  line_map_set maps;
  const expansion_map *map = nullptr;
  std::vector<const preprocessing_token *> slots;
  std::vector<location_id> locations;
  memory_block block;

  explicit appended (const std::vector<preprocessing_token> &tokens)
      : slots (ROOM, nullptr), locations (ROOM, 0)
  {
    line_map_set_init (&maps, 1);
    line_map_set_add (&maps, LC_ENTER, 0, "a.c", 1);
    location_id point = line_map_set_start_line (&maps, 1, 80);
    map = line_map_set_open_expansion (
        &maps, reinterpret_cast<const ident_node *> (&macro_name), point,
        ROOM);
    for (uint32_t i = 0; i < FIRST_INDEX; i++)
      expansion_map_record_token (map, i, 3000 + i, 3000 + i);
    for (uint32_t i = 0; i < HELD; i++)
      {
        slots[i] = &tokens[i];
        locations[i] = 4000 + i;
      }
    block.next = nullptr;
    block.base = reinterpret_cast<unsigned char *> (slots.data ());
    block.cursor = block.base + HELD * sizeof slots[0];
    block.limit = block.base + ROOM * sizeof slots[0];
  }
  ~appended () { line_map_set_free (&maps); }
};

// The first difference between the buffers A and B, as a message; empty
// when they are alike.
std::string
first_difference (const appended &a, const appended &b)
{
  if (a.block.cursor - a.block.base != b.block.cursor - b.block.base)
    return "cursor";
  for (uint32_t i = 0; i < ROOM; i++)
    {
      if (a.slots[i] != b.slots[i])
        return "token " + std::to_string (i);
      if (a.locations[i] != b.locations[i])
        return "location " + std::to_string (i) + ": "
               + std::to_string (a.locations[i]) + " and "
               + std::to_string (b.locations[i]);
      expansion_token_pair p = expansion_map_token_pair (a.map, i);
      expansion_token_pair q = expansion_map_token_pair (b.map, i);
      if (p.spelling != q.spelling || p.definition != q.definition)
        return "map entry " + std::to_string (i);
    }
  return "";
}

TEST (TokenRuns, AddedAsARunAsOneByOne)
{
  std::vector<preprocessing_token> tokens (ROOM);
  std::vector<const preprocessing_token *> apart (ROOM);
  std::vector<location_id> apart_locations (ROOM);
  for (uint32_t i = 0; i < ROOM; i++)
    {
      tokens[i] = {};
      tokens[i].location = 1000 + 32 * i;
      apart[i] = &tokens[i];
      apart_locations[i] = 5000 + i;
    }
  for (const appending_case &c : cases)
    // A substitution may copy from tokens already in its own buffer,
    // there overlapping what it writes.
    for (bool from_own : { false, true })
      for (uint32_t count : { 0u, 1u, 40u })
        {
          std::string what = std::string (c.what)
                             + (from_own ? ", from its own buffer" : "")
                             + ", " + std::to_string (count) + " tokens";
          appended run (tokens), one_by_one (tokens);
          for (appended *side : { &run, &one_by_one })
            {
              const preprocessing_token *const *from
                  = from_own ? &side->slots[1] : apart.data ();
              const location_id *from_locations
                  = !c.given_locations ? nullptr
                    : from_own         ? &side->locations[1]
                                       : apart_locations.data ();
              location_id *locations
                  = c.tracked ? side->locations.data () : nullptr;
              const expansion_map *map = c.mapped ? side->map : nullptr;
              if (side == &run)
                tokens_buff_add_tokens (&side->block, locations, from,
                                        from_locations, count, DEFINITION,
                                        map, FIRST_INDEX, c.same_index);
              else
                for (uint32_t j = 0; j < count; j++)
                  tokens_buff_add_token (
                      &side->block, locations, from[j],
                      from_locations ? from_locations[j] : from[j]->location,
                      DEFINITION, map,
                      c.same_index ? FIRST_INDEX : FIRST_INDEX + j);
            }
          EXPECT_EQ (first_difference (run, one_by_one), "")
              << what << ", open";
          line_map_set_close_expansion (&run.maps, run.map);
          line_map_set_close_expansion (&one_by_one.maps, one_by_one.map);
          EXPECT_EQ (first_difference (run, one_by_one), "")
              << what << ", packed";
        }
}

} // namespace
