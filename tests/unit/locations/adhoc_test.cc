// Expansion maps and ad-hoc locations: numbering downward from the top of
// the space, packed ranges, shared entries and the index that survives the
// entry array moving.
#include "fixture.h"

#include "utility/alloc.h"
#include "utility/big-block.h"
#include "utility/kept-memory.h"

#include "../utility/fresh-mapping.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace
{

using Expansion = LocationTest;
using Adhoc = LocationTest;

fake_ident_node node_a = { "A" };
fake_ident_node node_b = { "B" };

TEST_F (Expansion, MapsAreNumberedDownwardFromTheTop)
{
  enter ("a.c");
  location_id point = at (1, 1);
  EXPECT_FALSE (line_map_set_has_expansion_maps (&set));
  const expansion_map *m1
      = line_map_set_open_expansion (&set, macro_node (node_a), point, 3);
  EXPECT_EQ (m1->start_location, MAX_LOCATION_T - 2);
  EXPECT_TRUE (map_is_expansion_kind (m1));
  EXPECT_STREQ (expansion_map_macro_name (m1), "A");
  const expansion_map *m2
      = line_map_set_open_expansion (&set, macro_node (node_b), point, 2);
  EXPECT_EQ (m2->start_location, MAX_LOCATION_T - 4);
  EXPECT_TRUE (line_map_set_has_expansion_maps (&set));
  EXPECT_EQ (lowest_expansion_location (&set), MAX_LOCATION_T - 4);

  // Pointers into the map array are stable only until the next map.
  const expansion_map *first = &set.expansion.maps[0];
  EXPECT_EQ (expansion_map_record_token (first, 2, point, point + 32),
             MAX_LOCATION_T);
  EXPECT_EQ (expansion_map_token_pair (first, 2).spelling, point);
  EXPECT_EQ (expansion_map_token_pair (first, 2).definition, point + 32);
  EXPECT_EQ (expansion_map_token_pair (first, 0).spelling, 0u);
  EXPECT_EQ (expansion_map_token_pair (first, 0).definition, 0u);

  EXPECT_TRUE (location_is_from_expansion (&set, MAX_LOCATION_T - 4));
  EXPECT_FALSE (location_is_from_expansion (&set, MAX_LOCATION_T - 5));
  EXPECT_FALSE (location_is_from_expansion (&set, point));
  EXPECT_FALSE (map_is_expansion_kind (map (0)));
  EXPECT_FALSE (map_is_expansion_kind (nullptr));
}

TEST_F (Expansion, LookupFindsEveryMapWhateverTheCache)
{
  enter ("a.c");
  location_id point = at (1, 1);
  uint32_t counts[] = { 4, 1, 7, 2, 5 };
  for (uint32_t n : counts)
    line_map_set_open_expansion (&set, macro_node (node_a), point, n);
  // Visit the maps' first and last tokens in an order that moves the cache
  // both ways.
  uint32_t order[] = { 0, 4, 2, 3, 1, 0, 2 };
  for (uint32_t i : order)
    {
      const expansion_map *m = &set.expansion.maps[i];
      for (location_id l :
           { m->start_location, m->start_location + m->token_count - 1 })
        {
          EXPECT_EQ (line_map_set_find_expansion_map (&set, l), m) << i;
          EXPECT_EQ (line_map_set_find (&set, l), m);
        }
    }
  // Below the lowest start there is no expansion map.
  EXPECT_EQ (line_map_set_find_expansion_map (&set, point), nullptr);
}

TEST_F (Expansion, OpeningFailsWhenOrdinaryLocationsWouldBeReached)
{
  enter ("a.c");
  location_id point = at (1, 1);
  const uint32_t n = 5;
  line_map_set_open_expansion (&set, macro_node (node_a), point, 1);
  // Pretend earlier expansions used the space down to just above the
  // ordinary limit.
  set.expansion.maps[0].start_location = LINE_MAP_ORDINARY_LIMIT + n - 1;
  EXPECT_EQ (line_map_set_open_expansion (&set, macro_node (node_a), point, n),
             nullptr);
  set.expansion.maps[0].start_location = LINE_MAP_ORDINARY_LIMIT + n;
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), point, n);
  ASSERT_NE (m, nullptr);
  EXPECT_EQ (m->start_location, LINE_MAP_ORDINARY_LIMIT);
  // A count larger than the whole space must not wrap around.
  EXPECT_EQ (line_map_set_open_expansion (&set, macro_node (node_a), point,
                                          0x90000000u),
             nullptr);
}

TEST_F (Expansion, RecordingPastTheTokenCountIsAConsistencyFailure)
{
  enter ("a.c");
  location_id point = at (1, 1);
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), point, 2);
  EXPECT_DEATH (expansion_map_record_token (m, 2, point, point),
                "internal compiler error: in expansion_map_record_token");
}

// A map is packed when it is closed; every token reads back what was
// recorded for it last, and a token never recorded reads back as 0, 0.
struct recorded
{
  uint32_t index;
  location_id spelling, definition;
};

// Every third token of COUNT spelled where it stands in the definition,
// the others scattered argument tokens: smallest kept with one location
// for the definition's tokens.
std::vector<recorded>
shared_among_argument (uint32_t count, location_id s, location_id d)
{
  std::vector<recorded> tokens;
  for (uint32_t t = 0; t < count; t++)
    if (t % 3 == 0)
      tokens.push_back ({ t, d + 32 * t, d + 32 * t });
    else
      tokens.push_back ({ t, s + 5 * t, d });
  return tokens;
}

TEST_F (Expansion, ClosingKeepsEveryTokensLocations)
{
  enter ("a.c");
  location_id point = at (1, 1);
  location_id d = at (2, 3), s = at (3, 5);
  struct packing_case
  {
    const char *what;
    uint32_t count;
    std::vector<recorded> tokens;
  };
  const packing_case cases[] = {
    { "an argument's tokens", 6,
      { { 0, s, d }, { 1, s + 1, d }, { 2, s + 2, d }, { 3, s + 3, d } } },
    { "tokens of the definition", 3,
      { { 0, d, d }, { 1, d + 32, d + 32 }, { 2, d + 64, d + 64 } } },
    { "definition, argument, definition, argument", 8,
      { { 0, d, d },
        { 1, s, d + 32 },
        { 2, s + 1, d + 32 },
        { 3, s + 2, d + 32 },
        { 4, d + 64, d + 64 },
        { 5, s + 7, d + 96 },
        { 6, s + 8, d + 96 } } },
    { "one argument after another", 4,
      { { 0, s, d }, { 1, s + 1, d }, { 2, s + 2, d + 32 }, { 3, s + 3, d + 32 } } },
    { "a token without locations inside", 5,
      { { 0, s, d }, { 2, s + 2, d }, { 3, s + 3, d }, { 4, s + 4, d } } },
    { "unknown spellings", 3, { { 0, 0, d }, { 1, 0, d }, { 2, 0, d } } },
    { "spellings counting past the top", 3,
      { { 0, 0xfffffffe, d }, { 1, 0xffffffff, d }, { 2, 0, d } } },
    { "a token written again", 4,
      { { 0, s, d }, { 1, s + 1, d }, { 2, s + 2, d }, { 2, s + 9, d + 32 } } },
    { "nothing", 2, {} },
    { "tokens passed over, then written", 5,
      { { 0, d, d },
        { 3, s, d },
        { 1, d + 32, d + 32 },
        { 3, d + 64, d + 64 },
        { 2, s + 2, d } } },
    // 4 runs and 3 shared tokens of 7: 48 bytes either way.
    { "runs as small as shared locations", 7,
      { { 0, d, d },
        { 1, d + 1, d },
        { 2, d + 64, d + 64 },
        { 3, d + 65, d + 64 },
        { 4, d + 128, d + 128 },
        { 5, s, d + 32 },
        { 6, s + 1, d + 32 } } },
    { "one token", 1, { { 0, s, d } } },
    { "one token written again", 1, { { 0, s, d }, { 0, d, d } } },
    { "one token without locations", 1, { { 0, 0, 0 } } },
    { "no token", 0, {} },
    { "definition tokens among an argument's, over several words", 70,
      shared_among_argument (70, s, d) },
  };
  // Each case in a small map and in one with room for many more tokens
  // than it gets, which is packed another way (a map of at most one
  // token is not staged at all).
  for (uint32_t room : { 0u, 100u })
    for (const packing_case &c : cases)
      {
        uint32_t count = c.count + room;
        const expansion_map *m = line_map_set_open_expansion (
            &set, macro_node (node_a), point, count);
        std::vector<expansion_token_pair> expected (count, { 0, 0 });
        for (const recorded &r : c.tokens)
          {
            expansion_map_record_token (m, r.index, r.spelling, r.definition);
            expected[r.index] = { r.spelling, r.definition };
          }
        line_map_set_close_expansion (&set, m);
        for (uint32_t t = 0; t < count; t++)
          {
            expansion_token_pair pair = expansion_map_token_pair (m, t);
            EXPECT_EQ (pair.spelling, expected[t].spelling)
                << c.what << ", room " << room << ", token " << t;
            EXPECT_EQ (pair.definition, expected[t].definition)
                << c.what << ", room " << room << ", token " << t;
          }
      }
}

// An open map's pairs go back to the stage when it closes; under
// AddressSanitizer a stale read of them is reported until the stage hands
// that room out again.
TEST_F (Expansion, RoomAClosedMapGaveBackIsOutOfBoundsUntilReused)
{
#if !defined(TAV_KEPT_MEMORY_CHECKED)
  GTEST_SKIP () << "built without AddressSanitizer";
#else
  enter ("a.c");
  location_id point = at (1, 1);
  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), point, 10);
  expansion_map_record_token (m, 1, point, point);
  // The header is two 32-bit words; the pairs follow it.
  const volatile location_id *sixth_pair
      = reinterpret_cast<const location_id *> (m->locations) + 2 + 2 * 5;
  line_map_set_close_expansion (&set, m);
  EXPECT_DEATH ({ (void) *sixth_pair; }, "use-after-poison");
  const expansion_map *next
      = line_map_set_open_expansion (&set, macro_node (node_b), point, 10);
  ASSERT_NE (next, nullptr);
  (void) *sixth_pair;
#endif
}

// An open map is not cleared when it is opened: a token passed over reads
// back as 0, 0 while the map is open and after, even in room where a
// closed map's pairs lay.
TEST_F (Expansion, TokensPassedOverReadAsUnrecorded)
{
  enter ("a.c");
  location_id point = at (1, 1), s = at (2, 1), d = at (3, 1);
  for (uint32_t count : { 10u, 300u })
    {
      const expansion_map *full
          = line_map_set_open_expansion (&set, macro_node (node_a), point,
                                         count);
      for (uint32_t t = 0; t < count; t++)
        expansion_map_record_token (full, t, s + t, d);
      line_map_set_close_expansion (&set, full);

      const expansion_map *m = line_map_set_open_expansion (
          &set, macro_node (node_b), point, count);
      expansion_map_record_token (m, 2, s, d);
      expansion_map_record_token (m, count - 2, s + 9, d);
      auto expect_only_the_two = [&] (const char *when) {
        for (uint32_t t = 0; t < count; t++)
          {
            expansion_token_pair pair = expansion_map_token_pair (m, t);
            location_id spelling = t == 2 ? s : t == count - 2 ? s + 9 : 0;
            location_id definition = spelling ? d : 0;
            EXPECT_EQ (pair.spelling, spelling) << when << ", token " << t;
            EXPECT_EQ (pair.definition, definition)
                << when << ", token " << t;
          }
      };
      expect_only_the_two ("open");
      line_map_set_close_expansion (&set, m);
      expect_only_the_two ("closed");
    }
}

// An owner may keep the set's arrays in big blocks: the expansion maps'
// array then grows from malloc'ed memory into a mapping and on, and every
// map is found again with its tokens.
TEST_F (Expansion, MapsKeptInBigBlocksSurviveTheirGrowth)
{
  start_over ();
  set.reallocator = big_block_resize;
  set.releaser = big_block_put;
  enter ("a.c");
  location_id point = at (1, 1), d = at (2, 1);
  const uint32_t count = 200000;
  for (uint32_t i = 0; i < count; i++)
    {
      const expansion_map *m = line_map_set_open_expansion (
          &set, macro_node (i % 2 ? node_a : node_b), point, 2);
      expansion_map_record_token (m, 0, d + i, d + i);
      expansion_map_record_token (m, 1, point, d);
      line_map_set_close_expansion (&set, m);
    }
  ASSERT_EQ (set.expansion.used, count);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < count; i += 997)
    {
      const expansion_map *m = line_map_set_find_expansion_map (
          &set, set.expansion.maps[i].start_location + 1);
      wrong += m != &set.expansion.maps[i]
               || expansion_map_token_pair (m, 0).spelling != d + i
               || expansion_map_token_pair (m, 1).definition != d;
    }
  EXPECT_EQ (wrong, 0u);
}

// How many blocks `put_and_map_again` found a place for.
size_t blocks_mapped_again;

// Puts BLOCK back, then maps its first page again and reads it, as the
// next included file mapped there would be.  The page of a block carved
// from the heap is still in use, and is not mapped again.
void
put_and_map_again (void *block)
{
  big_block_put (block);
  size_t page = system_page_size ();
  if (block)
    blocks_mapped_again += read_fresh_mapping_at (
        static_cast<char *> (block) - (uintptr_t) block % page, page);
}

// The stage's spare chunk is kept memory.  A spare large enough to be a
// mapping of its own goes back to the system once a larger chunk takes its
// place, and when the set is freed; a file mapped where it lay must then
// read without a report.  Each large map is opened while a small one is,
// as an invocation's map is while __VA_OPT__ pre-expands its variable
// argument, so that closing the small one pops the large one's chunk.
TEST_F (Expansion, StageChunksGoBackWithoutTheirMarks)
{
  start_over ();
  set.reallocator = big_block_resize;
  set.releaser = put_and_map_again;
  blocks_mapped_again = 0;
  enter ("a.c");
  location_id point = at (1, 1);
  auto open = [&] (uint32_t count) {
    line_map_set_open_expansion (&set, macro_node (node_a), point, count);
    return set.expansion.used - 1;
  };
  auto close = [&] (uint32_t index) {
    line_map_set_close_expansion (&set, &set.expansion.maps[index]);
  };
  for (uint32_t large : { 40000u, 80000u })
    {
      uint32_t outer = open (10);
      close (open (large));
      close (outer);
    }
  EXPECT_EQ (blocks_mapped_again, 1u);
  start_over ();
  EXPECT_EQ (blocks_mapped_again, 2u);
}

// Maps are open while others nest inside them; closing one before a map
// opened after it, or never closing one, loses nothing, and a closed map
// takes no more tokens.
TEST_F (Expansion, MapsClosedInAnyOrderKeepTheirLocations)
{
  enter ("a.c");
  location_id point = at (1, 1), d = at (2, 1);
  auto open = [&] (uint32_t count) {
    line_map_set_open_expansion (&set, macro_node (node_a), point, count);
    return set.expansion.used - 1;
  };
  auto fill = [&] (uint32_t index) {
    const expansion_map *m = &set.expansion.maps[index];
    for (uint32_t t = 0; t < m->token_count; t++)
      expansion_map_record_token (m, t, index * 1000 + t * (index % 3),
                                  d + index);
  };
  auto holds_its_tokens = [&] (uint32_t index) {
    const expansion_map *m = &set.expansion.maps[index];
    for (uint32_t t = 0; t < m->token_count; t++)
      {
        expansion_token_pair pair = expansion_map_token_pair (m, t);
        if (pair.spelling != index * 1000 + t * (index % 3)
            || pair.definition != d + index)
          return false;
      }
    return true;
  };
  auto close = [&] (uint32_t index) {
    line_map_set_close_expansion (&set, &set.expansion.maps[index]);
  };

  // Three maps of each size, the first closed while the second is still
  // open; the large ones do not fit in a chunk of the stage.
  uint32_t a = 0;
  for (uint32_t size : { 10u, 20000u })
    {
      a = open (size);
      fill (a);
      uint32_t b = open (size);
      fill (b);
      close (a);
      uint32_t c = open (size);
      fill (c);
      EXPECT_TRUE (holds_its_tokens (a));
      EXPECT_TRUE (holds_its_tokens (b));
      close (c);
      close (b);
      for (uint32_t index : { a, b, c })
        EXPECT_TRUE (holds_its_tokens (index)) << size << " " << index;
    }

  // Maps nested deep enough to go over several chunks of the stage and
  // back, twice, the innermost left open the second time.
  for (int round = 0; round < 2; round++)
    {
      std::vector<uint32_t> nest;
      for (int depth = 0; depth < 3000; depth++)
        {
          nest.push_back (open (40));
          fill (nest.back ());
        }
      for (size_t i = nest.size () - round; i-- > 0;)
        close (nest[i]);
      for (uint32_t index : nest)
        ASSERT_TRUE (holds_its_tokens (index)) << index;
    }

  EXPECT_DEATH (expansion_map_record_token (&set.expansion.maps[a], 0, point,
                                            point),
                "internal compiler error: in expansion_map_record_token");
}

TEST_F (Adhoc, ShortRangesArePackedIntoTheRangeBits)
{
  enter ("a.c");
  location_id l = at (1, 4);
  location_id packed
      = line_map_set_combine (&set, l, { l, l + 3 * 32 }, nullptr, 0);
  EXPECT_EQ (packed, l | 3);
  EXPECT_EQ (set.packed_range_count, 1u);
  location_extent e = location_extent_of (&set, packed);
  EXPECT_EQ (e.start, l);
  EXPECT_EQ (e.finish, l + 96);
  EXPECT_EQ (location_caret_only (&set, packed), l);
  EXPECT_FALSE (location_is_caret_only (&set, packed));
  EXPECT_TRUE (location_is_caret_only (&set, l));

  // 32 columns do not fit in 5 range bits.
  location_id wide
      = line_map_set_combine (&set, l, { l, l + 32 * 32 }, nullptr, 0);
  EXPECT_TRUE (location_is_adhoc (wide));
  EXPECT_EQ (set.unpacked_range_count, 1u);
  e = location_extent_of (&set, wide);
  EXPECT_EQ (e.finish, l + 32 * 32);
  EXPECT_FALSE (location_is_caret_only (&set, wide));
  EXPECT_EQ (location_caret_only (&set, wide), l);
}

// A range in the file being read and one in an earlier file pack alike; a
// range that ends in an expansion takes an entry.
TEST_F (Adhoc, RangesPackAlikeInEveryOrdinaryMap)
{
  enter ("a.c");
  location_id early = at (1, 4);
  enter ("b.h");
  location_id late = at (2, 7);
  ASSERT_LT (early, map (1)->start_location);
  EXPECT_EQ (line_map_set_combine (&set, early, { early, early + 64 },
                                   nullptr, 0),
             early | 2);
  EXPECT_EQ (line_map_set_combine (&set, late, { late, late + 64 }, nullptr,
                                   0),
             late | 2);
  EXPECT_EQ (set.packed_range_count, 2u);
  EXPECT_EQ (set.adhoc.count, 0u);

  const expansion_map *m
      = line_map_set_open_expansion (&set, macro_node (node_a), late, 1);
  location_id past = m->start_location;
  EXPECT_TRUE (location_is_adhoc (
      line_map_set_combine (&set, late, { late, past }, nullptr, 0)));
  EXPECT_EQ (set.packed_range_count, 2u);
}

TEST_F (Adhoc, EntriesAreMadeOnlyWhenNeededAndShared)
{
  enter ("a.c");
  location_id l = at (1, 4);
  int data;
  EXPECT_EQ (line_map_set_combine (&set, l, { l, l }, nullptr, 0), l);
  EXPECT_EQ (line_map_set_combine (&set, 0, { 0, 0 }, nullptr, 0), 0u);
  EXPECT_EQ (set.adhoc.count, 0u);

  location_id d1 = line_map_set_combine (&set, l, { l, l }, nullptr, 1);
  EXPECT_EQ (d1, ADHOC_LOCATION_BIT | 0);
  EXPECT_EQ (location_discriminator (&set, d1), 1u);
  EXPECT_EQ (location_discriminator (&set, l), 0u);
  location_id with_data = line_map_set_combine (&set, l, { l, l }, &data, 0);
  EXPECT_EQ (adhoc_entry_data (&set, with_data), &data);
  // Unknown caret with data still needs an entry.
  location_id unknown = line_map_set_combine (&set, 0, { 0, 0 }, &data, 0);
  EXPECT_TRUE (location_is_adhoc (unknown));

  EXPECT_EQ (line_map_set_combine (&set, l, { l, l }, nullptr, 1), d1);
  EXPECT_EQ (set.adhoc.count, 3u);
  // An ad-hoc caret stands for its own caret.
  EXPECT_EQ (line_map_set_combine (&set, d1, { l, l }, nullptr, 1), d1);
  EXPECT_EQ (adhoc_entry_caret (&set, d1), l);
  EXPECT_EQ (adhoc_entry_discriminator (&set, d1), 1u);
}

TEST_F (Adhoc, CaretOnlyClearsTheRangeBitsOfAStoredCaret)
{
  enter ("a.c");
  location_id l = at (1, 4);
  location_id a
      = line_map_set_combine (&set, l | 2, { l, l + 64 * 32 }, nullptr, 0);
  EXPECT_EQ (location_caret_only (&set, a), l);
  EXPECT_EQ (location_caret_only (&set, 1), 1u);
}

TEST_F (Adhoc, Packability)
{
  enter ("a.c");
  location_id l = at (1, 4);
  int data;
  struct
  {
    location_id caret;
    location_extent extent;
    void *data;
    uint32_t discriminator;
    bool packable;
  } cases[] = {
    { l, { l, l + 64 }, nullptr, 0, true },
    { l, { l, l + 64 }, &data, 0, false },
    { l, { l, l + 64 }, nullptr, 2, false },
    { l, { l + 32, l + 64 }, nullptr, 0, false },
    { l + 64, { l + 64, l }, nullptr, 0, false },
    { 1, { 1, l }, nullptr, 0, false },
    { LINE_MAP_PACKED_RANGE_LIMIT,
      { LINE_MAP_PACKED_RANGE_LIMIT, LINE_MAP_PACKED_RANGE_LIMIT },
      nullptr,
      0,
      false },
    { l, { l, ADHOC_LOCATION_BIT }, nullptr, 0, false },
  };
  for (auto &c : cases)
    EXPECT_EQ (location_range_packable (&set, c.caret, c.extent, c.data,
                                        c.discriminator),
               c.packable)
        << (&c - cases);
  // With expansion maps, no end may reach the lowest expansion location.
  line_map_set_open_expansion (&set, macro_node (node_a), l, 1);
  EXPECT_FALSE (
      location_range_packable (&set, l, { l, MAX_LOCATION_T }, nullptr, 0));
  EXPECT_TRUE (location_range_packable (&set, l, { l, l + 64 }, nullptr, 0));
  EXPECT_TRUE (location_is_caret_only (&set, MAX_LOCATION_T));
  EXPECT_EQ (location_extent_of (&set, MAX_LOCATION_T).start, MAX_LOCATION_T);
}

// A reallocator that always moves the block, so that any use of the old
// address after growth is caught.
void *
moving_realloc (void *block, size_t size)
{
  void *fresh = malloc (size);
  if (block)
    {
      memcpy (fresh, block, std::min (size, malloc_usable_size (block)));
      free (block);
    }
  return fresh;
}

TEST_F (Adhoc, TheIndexFollowsTheEntriesWhenTheyMove)
{
  set.reallocator = moving_realloc;
  enter ("a.c");
  location_id l = at (1, 4);
  std::vector<location_id> made;
  for (uint32_t i = 0; i < 300; i++)
    made.push_back (line_map_set_combine (&set, l, { l, l }, nullptr, i + 1));
  EXPECT_EQ (set.adhoc.count, 300u);
  EXPECT_EQ (set.adhoc.allocated, 512u);
  for (uint32_t i = 0; i < 300; i++)
    {
      EXPECT_EQ (made[i], ADHOC_LOCATION_BIT | i);
      EXPECT_EQ (adhoc_entry_discriminator (&set, made[i]), i + 1);
      // The index still finds every entry at its new address.
      EXPECT_EQ (line_map_set_combine (&set, l, { l, l }, nullptr, i + 1),
                 made[i]);
    }
  EXPECT_EQ (set.adhoc.count, 300u);
}

TEST_F (Adhoc, RebuildingTheIndex)
{
  enter ("a.c");
  location_id l = at (1, 4);
  location_id a = line_map_set_combine (&set, l, { l, l }, nullptr, 7);
  line_map_set_release_adhoc (&set);
  EXPECT_EQ (set.adhoc_index, nullptr);
  line_map_set_rebuild_adhoc_index (&set);
  EXPECT_EQ (line_map_set_combine (&set, l, { l, l }, nullptr, 7), a);
  EXPECT_EQ (set.adhoc.count, 1u);
}

// Entries made in the lexer's order of increasing carets, interleaved with
// entries whose caret goes back, repeats or lies in an expansion, are each
// found again whatever order they are asked for in.
TEST_F (Adhoc, EveryEntryIsFoundAgainWhateverTheOrderItWasMadeIn)
{
  set.default_range_bits = 0; // every range needs an entry
  enter ("a.c");
  const expansion_map *expansion
      = line_map_set_open_expansion (&set, macro_node (node_a), at (1, 1), 50);
  location_id virtual_base = expansion->start_location;
  int data;
  struct made
  {
    location_id caret, start, finish;
    void *data;
    uint32_t discriminator;
    location_id result;
  };
  std::vector<made> keys;
  auto combine = [&] (location_id caret, location_id start,
                      location_id finish, void *with, uint32_t discriminator) {
    location_id result = line_map_set_combine (&set, caret, { start, finish },
                                               with, discriminator);
    keys.push_back ({ caret, start, finish, with, discriminator, result });
  };
  std::vector<location_id> earlier;
  for (uint32_t line = 2; line < 400; line++)
    for (uint32_t column = 1; column < 60; column += 7)
      {
        location_id l = at (line, column);
        combine (l, l, l + 4, nullptr, 0);
        earlier.push_back (l);
        if (column == 8)
          {
            // Back to an earlier caret with another range, the same caret
            // again with a discriminator, and a token of an expansion.
            location_id back = earlier[earlier.size () / 2];
            combine (back, back, back + 9, nullptr, 0);
            combine (l, l, l + 4, nullptr, line);
            combine (l, l, l, &data, 0);
            location_id v = virtual_base + line % 50;
            combine (v, l, l + 2, nullptr, 0);
          }
      }
  uint32_t count = set.adhoc.count;
  EXPECT_EQ (count, keys.size ()) << "every key was new";
  std::vector<size_t> order (keys.size ());
  for (size_t i = 0; i < order.size (); i++)
    order[i] = (i * 7919) % order.size ();
  for (size_t i : order)
    {
      const made &k = keys[i];
      ASSERT_EQ (line_map_set_combine (&set, k.caret, { k.start, k.finish },
                                       k.data, k.discriminator),
                 k.result)
          << i;
      EXPECT_EQ (adhoc_entry_caret (&set, k.result), k.caret);
      EXPECT_EQ (adhoc_entry_extent (&set, k.result).finish, k.finish);
    }
  EXPECT_EQ (set.adhoc.count, count);
}

// An index rebuilt over entries that repeat answers with the last copy, as
// inserting them one by one does.
TEST_F (Adhoc, RebuiltIndexKeepsTheLastOfEqualEntries)
{
  set.default_range_bits = 0;
  enter ("a.c");
  location_id a = at (2, 1), b = at (3, 1), c = at (4, 1);
  line_map_set_combine (&set, a, { a, a + 3 }, nullptr, 0);
  line_map_set_combine (&set, c, { c, c + 3 }, nullptr, 0);
  line_map_set_combine (&set, b, { b, b + 3 }, nullptr, 0); // goes back
  ASSERT_EQ (set.adhoc.count, 3u);
  // Restored entries: copies of the first and the third at the end.
  set.adhoc.entries = static_cast<combined_location_entry *> (realloc (
      set.adhoc.entries, 5 * sizeof (combined_location_entry)));
  set.adhoc.allocated = 5;
  set.adhoc.entries[3] = set.adhoc.entries[0];
  set.adhoc.entries[4] = set.adhoc.entries[2];
  set.adhoc.count = 5;
  line_map_set_rebuild_adhoc_index (&set);
  EXPECT_EQ (line_map_set_combine (&set, a, { a, a + 3 }, nullptr, 0),
             ADHOC_LOCATION_BIT | 3);
  EXPECT_EQ (line_map_set_combine (&set, b, { b, b + 3 }, nullptr, 0),
             ADHOC_LOCATION_BIT | 4);
  EXPECT_EQ (line_map_set_combine (&set, c, { c, c + 3 }, nullptr, 0),
             ADHOC_LOCATION_BIT | 1);
  EXPECT_EQ (set.adhoc.count, 5u);
}

TEST_F (Adhoc, CaretStartFinish)
{
  enter ("a.c");
  location_id caret = at (1, 6);
  location_id start = line_map_set_column_location (&set, 4);
  location_id finish = line_map_set_combine (
      &set, caret + 64, { caret + 64, caret + 64 + 2 * 32 }, nullptr, 0);
  location_id r
      = location_from_caret_start_finish (&set, caret, start, finish);
  ASSERT_TRUE (location_is_adhoc (r));
  EXPECT_EQ (adhoc_entry_caret (&set, r), caret);
  EXPECT_EQ (adhoc_entry_extent (&set, r).start, start);
  EXPECT_EQ (adhoc_entry_extent (&set, r).finish, caret + 64 + 64);
}

} // namespace
