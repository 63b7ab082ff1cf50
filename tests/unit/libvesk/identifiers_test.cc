// The identifier table: hashing, probing over deleted slots, growth, walks,
// purges and the statistics report.
#include "host.h"

#include <cstdlib>
#include <cstring>

namespace {

class IdentTable : public ::testing::Test
{
protected:
  ident_table *table = nullptr;

  // Creates a table of 2^order slots: order 4 gives the 16 slots the report shows, order 13 gives
  // 8192. Nodes come from heap_node, so TearDown can hand them to free().
  void make (unsigned order)
  {
    table = ident_table_create (order);
    table->node_allocator = heap_node;
  }
  void TearDown () override
  {
    // Frees every node still held in a slot. This must run before ident_table_destroy, while the
    // slots can still be walked.
    ident_table_each (table, free_heap_node, nullptr);
    // Purged nodes are no longer reachable from the slots.
    for (ident_node *n : purged)
      free (n);
    ident_table_destroy (table);
  }
  // With insert false this is a pure lookup: an absent name gives nullptr and leaves element_count
  // as it was.
  ident_node *intern (const std::string &name, bool insert = true)
  {
    return ident_table_find (table, ubytes (name), name.size (), insert);
  }
  // Each test pushes every node it purges here. TearDown frees them, because the walk in TearDown
  // no longer reaches them.
  std::vector<ident_node *> purged;
};

TEST (IdentHash, MatchesTheRecurrence)
{
  EXPECT_EQ (ident_hash (ubytes (""), 0), 0u);
  // Recomputes the hash by hand. Each byte less 113 is added to h times 67, with unsigned
  // wraparound, and the length is added at the end. For "a" the byte term wraps to 2^32 - 16, so
  // the hash is 2^32 - 15.
  uint32_t h = 0;
  for (char c : std::string ("abc"))
    h = h * 67 + (uint32_t) ((unsigned char) c - 113);
  EXPECT_EQ (ident_hash (ubytes ("abc"), 3), h + 3);
}

TEST_F (IdentTable, InternsOnce)
{
  make (4);
  ident_node *a = intern ("alpha");
  EXPECT_EQ (intern ("alpha"), a);
  EXPECT_STREQ (reinterpret_cast<const char *> (a->text), "alpha");
  EXPECT_EQ (a->length, 5u);
  EXPECT_EQ (a->hash, ident_hash (ubytes ("alpha"), 5));
  // A prefix of an interned name is a different name, not a partial match.
  EXPECT_NE (intern ("alph"), a);
  // The empty name is a real entry with hash 0. It counts toward element_count, making three with
  // alpha and alph.
  ident_node *empty = intern ("");
  EXPECT_EQ (empty->hash, 0u);
  EXPECT_EQ (intern (""), empty);
  EXPECT_EQ (table->element_count, 3u);
  EXPECT_EQ (intern ("never", false), nullptr);
  EXPECT_EQ (table->element_count, 3u);
}

TEST_F (IdentTable, GrowsAtThreeQuarters)
{
  // With 8192 slots the limit is three quarters, 6144 entries. The loop stops one short, so the
  // table must not have grown yet.
  make (13);
  for (int i = 0; i < 6143; i++)
    intern ("n" + std::to_string (i));
  EXPECT_EQ (table->slot_count, 8192u);
  // Re-interning an existing name is a hit and inserts nothing, so it cannot trigger growth.
  ident_node *first = intern ("n0");
  // This is the 6144th entry, and it doubles the slots to 16384.
  intern ("n6143");
  EXPECT_EQ (table->slot_count, 16384u);
  EXPECT_EQ (table->element_count, 6144u);
  // Nodes keep their addresses across growth; only the slot array is rebuilt.
  EXPECT_EQ (intern ("n0", false), first);
  EXPECT_EQ (intern ("n6143", false)->length, 5u);
}

int
purge_named (void *, ident_node *node, void *name)
{
  // A nonzero result tells ident_table_purge to remove the node, so only the node whose text
  // equals name is purged.
  return strcmp (reinterpret_cast<const char *> (node->text),
                 static_cast<const char *> (name))
         == 0;
}

// Two names that share a first slot in a small table: the second probes
// past the first.
std::pair<std::string, std::string>
colliding_pair (uint32_t mask)
{
  // The search tries name pairs c<i> and c<j> with j up to 63 past i. It returns the first pair
  // whose hashes agree under mask, so both names share a home slot.
  for (int i = 0;; i++)
    for (int j = i + 1; j < i + 64; j++)
      {
        std::string a = "c" + std::to_string (i), b = "c" + std::to_string (j);
        if ((ident_hash (ubytes (a), a.size ()) & mask)
            == (ident_hash (ubytes (b), b.size ()) & mask))
          return { a, b };
      }
}

TEST_F (IdentTable, DeletedSlotsAreProbedPastAndReused)
{
  make (4);
  auto names = colliding_pair (15);
  ident_node *a = intern (names.first);
  ident_node *b = intern (names.second);
  // The purge callback takes a non-const pointer, so the name is duplicated. It is freed once the
  // purge has returned.
  char *first = strdup (names.first.c_str ());
  ident_table_purge (table, purge_named, first);
  free (first);
  // The purged node stays allocated until TearDown, so a->hash below can still be read.
  purged.push_back (a);
  // The lookup passes the deleted slot and finds the second name.
  EXPECT_EQ (intern (names.second), b);
  EXPECT_EQ (intern (names.first, false), nullptr);
  // A new insertion takes the deleted slot.
  uint32_t home = a->hash & 15;
  ident_node *again = intern (names.first);
  EXPECT_NE (again, a);
  EXPECT_EQ (table->slots[home], again);
  // The count is three after two inserts, one purge and one reinsertion, so the purge did not
  // lower it.
  EXPECT_EQ (table->element_count, 3u);
}

// A table that adopts a saved slot array finds every name in it, the one
// that probed past another included, and grows from it.
TEST_F (IdentTable, AdoptedSlotsAreSearched)
{
  make (4);
  auto names = colliding_pair (15);
  ident_node *a = intern (names.first);
  ident_node *b = intern (names.second);
  // Copies the 16 slot pointers. The restored table then shares nodes a and b with the fixture's
  // table, and TearDown frees them there.
  ident_node **saved = static_cast<ident_node **> (
    malloc (table->slot_count * sizeof *saved));
  memcpy (saved, table->slots, table->slot_count * sizeof *saved);

  ident_table *restored = ident_table_create (2);
  restored->node_allocator = heap_node;
  // Loads 16 slots holding 2 elements, matching the table they were copied from.
  ident_table_load (restored, saved, 16, 2, true);
  auto find = [&] (const std::string &name, bool insert) {
    return ident_table_find (restored, ubytes (name), name.size (), insert);
  };
  EXPECT_EQ (find (names.first, false), a);
  EXPECT_EQ (find (names.second, false), b);
  EXPECT_EQ (find ("absent", false), nullptr);
  std::vector<ident_node *> added;
  // The 2 loaded names plus 12 new ones pass three quarters of 16 (12 entries), so the table grows
  // once, to 32. Three quarters of 32 is 24, more than 14, so it does not grow again.
  for (int i = 0; i < 12; i++)
    added.push_back (find ("m" + std::to_string (i), true));
  EXPECT_EQ (restored->slot_count, 32u);
  EXPECT_EQ (find (names.second, false), b);
  EXPECT_EQ (find ("m11", false), added.back ());
  // Only the added nodes belong to this test. They are freed by hand because the fixture never
  // walks the restored table.
  for (ident_node *node : added)
    free (node);
  ident_table_destroy (restored);
}

int
count_and_stop (void *, ident_node *, void *counter)
{
  // Returning 0 ends the walk after the first node, so the count is 1 even though three names are
  // interned.
  ++*static_cast<int *> (counter);
  return 0;
}

TEST_F (IdentTable, EachStopsAtAZeroResult)
{
  make (4);
  intern ("x");
  intern ("y");
  intern ("z");
  int visited = 0;
  ident_table_each (table, count_and_stop, &visited);
  EXPECT_EQ (visited, 1);
}

int
purge_all (void *, ident_node *, void *)
{
  // Purges every node it is shown.
  return 1;
}

TEST_F (IdentTable, ReportAfterPurgingEverything)
{
  make (4);
  for (const char *name : { "abc", "def", "ghi" })
    purged.push_back (intern (name));
  ident_table_purge (table, purge_all, nullptr);
  testing::internal::CaptureStderr ();
  ident_table_report (table);
  std::string report = testing::internal::GetCapturedStderr ();
  // Every label is padded so that its value starts at column 32. For example, "entries:" is 8
  // characters followed by 24 blanks. The purge leaves 3 entries, all of them deleted, and 0
  // identifiers.
  EXPECT_NE (report.find ("\nString pool\nentries:" + std::string (24, ' ')
                          + "3\n"),
             std::string::npos)
    << report;
  EXPECT_NE (report.find ("deleted:" + std::string (24, ' ') + "3\n"),
             std::string::npos);
  EXPECT_NE (report.find ("identifiers:" + std::string (20, ' ')
                          + "0 (0.00%)\n"),
             std::string::npos);
  EXPECT_NE (report.find ("slots:" + std::string (26, ' ') + "16\n"),
             std::string::npos);
}

TEST_F (IdentTable, ReportOfEqualLengths)
{
  make (4);
  intern ("ab");
  intern ("cd");
  testing::internal::CaptureStderr ();
  ident_table_report (table);
  std::string report = testing::internal::GetCapturedStderr ();
  // Two names of two bytes each give a mean of 2.00 and a spread of 0.00.
  EXPECT_NE (report.find ("avg. entry:" + std::string (21, ' ')
                          + "2.00 bytes (+/- 0.00)\n"),
             std::string::npos)
    << report;
  EXPECT_NE (report.find ("longest entry:" + std::string (18, ' ') + "2\n"),
             std::string::npos);
  EXPECT_NE (report.find ("table size:" + std::string (21, ' ') + "128 \n"),
             std::string::npos);
}

TEST (ApproxSqrt, Newton)
{
  // An input of zero must give exactly zero.
  EXPECT_EQ (approx_sqrt (0), 0);
  EXPECT_NEAR (approx_sqrt (2), 1.41421, 1e-4);
  EXPECT_NEAR (approx_sqrt (1e6), 1000, 1e-4);
}

class StateIdentifiers : public PreprocessorHost
{
};

TEST_F (StateIdentifiers, MacroQueriesNeverInsert)
{
  create (lang_c17_ext);
  uint32_t before = state->identifiers->element_count;
  // Asking about an unknown name must not intern it, so element_count stays as it was.
  EXPECT_FALSE (identifier_is_macro (state, ubytes ("nothing"), 7));
  EXPECT_EQ (state->identifiers->element_count, before);
  register_builtin_names (state);
  EXPECT_TRUE (identifier_is_macro (state, ubytes ("__LINE__"), 8));
  // Unlike the macro query, lookup_identifier interns "plain".
  ident_node *name = lookup_identifier (state, ubytes ("plain"), 5);
  EXPECT_FALSE (identifier_is_macro (state, ubytes ("plain"), 5));
  set_node_type (name, NODE_USER_MACRO);
  EXPECT_TRUE (identifier_is_macro (state, ubytes ("plain"), 5));
  // A macro parameter is not counted as a macro, while a user macro is.
  set_node_type (name, NODE_MACRO_PARAMETER);
  EXPECT_FALSE (identifier_is_macro (state, ubytes ("plain"), 5));
}

} // namespace
