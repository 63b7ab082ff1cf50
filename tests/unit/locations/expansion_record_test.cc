// Recording an argument's tokens as one run against recording them one
// at a time: the two must leave a map that reads back alike once packed,
// whatever its length and however the definition's own tokens
// fall among the arguments'.
#include "fixture.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

fake_ident_node node_m = { "M" };

enum : uint32_t
{
  MOST_TOKENS = 1100
};

// Which tokens of a map of COUNT come from an argument.  RANDOM holds a
// fixed draw per token.
struct argument_mix
{
  const char *what;
  bool (*argument_p) (uint32_t token, uint32_t count, uint32_t random);
};

const argument_mix mixes[] = {
  { "all definition", [] (uint32_t, uint32_t, uint32_t) { return false; } },
  { "all argument", [] (uint32_t, uint32_t, uint32_t) { return true; } },
  { "alternating", [] (uint32_t t, uint32_t, uint32_t) { return t % 2 == 1; } },
  { "argument at the start",
    [] (uint32_t t, uint32_t, uint32_t) { return t == 0; } },
  { "argument at the end",
    [] (uint32_t t, uint32_t count, uint32_t) { return t == count - 1; } },
  { "argument in the middle",
    [] (uint32_t t, uint32_t count, uint32_t) { return t == count / 2; } },
  { "random, half argument",
    [] (uint32_t, uint32_t, uint32_t r) { return r % 2 == 0; } },
  { "random, few argument",
    [] (uint32_t, uint32_t, uint32_t r) { return r % 8 == 0; } },
  { "random, few definition",
    [] (uint32_t, uint32_t, uint32_t r) { return r % 8 != 0; } },
};

// How the tokens are recorded: every one in order, or every third from
// the second passed over, so that runs start past the last token
// recorded and maps end in tokens without locations.
enum recording_order
{
  IN_ORDER,
  SKIPPING_AHEAD
};

bool
passed_over_p (recording_order order, uint32_t token)
{
  return order == SKIPPING_AHEAD && token % 3 == 1;
}

class ExpansionRecord : public LocationTest
{
protected:
  // The set recorded one token at a time; SET takes runs.
  line_map_set one_by_one;
  location_id point = 0, s = 0, d = 0;

  void SetUp () override
  {
    LocationTest::SetUp ();
    line_map_set_init (&one_by_one, BUILTINS_LOCATION_FOR_TESTS);
    one_by_one.default_range_bits = set.default_range_bits;
    line_map_set_add (&one_by_one, LC_ENTER, 0, "a.c", 1);
    enter ("a.c");
    point = at (1, 1), s = at (2, 1), d = at (3, 1);
  }
  void TearDown () override
  {
    line_map_set_free (&one_by_one);
    LocationTest::TearDown ();
  }
};

// The first token whose locations differ between the two maps or from
// EXPECTED, as a message; empty when none does.
std::string
first_difference (const expansion_map *runs, const expansion_map *singles,
                  const std::vector<expansion_token_pair> &expected)
{
  for (uint32_t t = 0; t < expected.size (); t++)
    {
      expansion_token_pair a = expansion_map_token_pair (runs, t);
      expansion_token_pair b = expansion_map_token_pair (singles, t);
      const expansion_token_pair &e = expected[t];
      if (a.spelling != e.spelling || a.definition != e.definition
          || b.spelling != e.spelling || b.definition != e.definition)
        return "token " + std::to_string (t) + ": recorded "
               + std::to_string (e.spelling) + ", "
               + std::to_string (e.definition) + "; runs give "
               + std::to_string (a.spelling) + ", "
               + std::to_string (a.definition) + "; one by one "
               + std::to_string (b.spelling) + ", "
               + std::to_string (b.definition);
    }
  return "";
}

TEST_F (ExpansionRecord, RunsLeaveMapsAsTokensOneByOne)
{
  std::mt19937 draw (6502);
  std::vector<uint32_t> random (MOST_TOKENS);
  for (uint32_t &r : random)
    r = static_cast<uint32_t> (draw ());
  for (recording_order order : { IN_ORDER, SKIPPING_AHEAD })
    for (const argument_mix &mix : mixes)
      {
        // A fresh pair of sets for each mix keeps the store small.
        start_over ();
        for (uint32_t count = 1; count <= MOST_TOKENS; count++)
          {
            std::string what = std::string (mix.what)
                               + (order == IN_ORDER ? ", in order"
                                                    : ", skipping ahead")
                               + ", " + std::to_string (count) + " tokens";
            const expansion_map *runs = line_map_set_open_expansion (
                &set, macro_node (node_m), point, count);
            const expansion_map *singles = line_map_set_open_expansion (
                &one_by_one, macro_node (node_m), point, count);
            ASSERT_TRUE (runs && singles) << what;
            std::vector<expansion_token_pair> expected (count, { 0, 0 });
            std::vector<location_id> spellings;
            std::vector<location_id> virtual_runs (count, 0);
            std::vector<location_id> virtual_singles (count, 0);
            uint32_t run_number = 0;
            for (uint32_t t = 0; t < count;)
              {
                if (passed_over_p (order, t))
                  {
                    t++;
                    continue;
                  }
                if (!mix.argument_p (t, count, random[t]))
                  {
                    location_id here = d + 32 * t;
                    expected[t] = { here, here };
                    virtual_singles[t]
                        = expansion_map_record_token (singles, t, here, here);
                    virtual_runs[t]
                        = expansion_map_record_token (runs, t, here, here);
                    t++;
                    continue;
                  }
                // One parameter's tokens: an argument's expansion spells
                // them at consecutive locations, a plain argument's as
                // they lie in the source.
                uint32_t first = t;
                location_id parameter = d + 32 * (first + 1) + 7;
                spellings.clear ();
                for (; t < count && !passed_over_p (order, t)
                       && mix.argument_p (t, count, random[t]);
                     t++)
                  {
                    uint32_t j = t - first;
                    location_id spelling = s + 4096 * run_number
                                           + (run_number % 2 ? 32 * j : j);
                    spellings.push_back (spelling);
                    expected[t] = { spelling, parameter };
                    virtual_singles[t] = expansion_map_record_token (
                        singles, t, spelling, parameter);
                  }
                expansion_map_record_tokens (
                    runs, first, static_cast<uint32_t> (spellings.size ()),
                    spellings.data (), parameter, &virtual_runs[first]);
                run_number++;
              }
            EXPECT_EQ (runs->start_location, singles->start_location) << what;
            EXPECT_EQ (virtual_runs, virtual_singles) << what;
            line_map_set_close_expansion (&set, runs);
            line_map_set_close_expansion (&one_by_one, singles);
            EXPECT_EQ (first_difference (runs, singles, expected), "")
                << what;
            if (HasFailure ())
              return;
          }
      }
}

} // namespace
