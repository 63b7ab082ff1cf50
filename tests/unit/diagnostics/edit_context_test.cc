// The fix-it edit context: edits applied in original column numbers, the
// edited text of a file, unified diffs with their hunks, and the
// workspace spoilt by one hint it cannot apply.  Also the splay map that
// holds its files and lines.
#include "source-fixture.h"

#include "diagnostics/edit-context.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Returns true only for a non-empty text whose last byte is a newline; the length test keeps an
// empty text from reading the byte before it.
bool
edit_hint_text_ends_line (const char *text)
{
  size_t length = strlen (text);
  return length != 0 && text[length - 1] == '\n';
}

// Each test gets a fresh fix-it workspace over the source cache of the global state, with helpers
// that add hints, read back the diff and the edited text, and check the diff against the patch
// program.
class EditContext : public SourceTest
{
protected:
  fixit_workspace workspace;

  void SetUp () override
  {
    SourceTest::SetUp ();
    // The workspace reads lines through the state's cache, so it is set up only after the base
    // fixture has built the state.
    fixit_workspace_init (&workspace, state ()->cache);
  }
  void TearDown () override
  {
    // Finished before the base teardown, while the cache it was built over still exists.
    fixit_workspace_fini (&workspace);
    SourceTest::TearDown ();
  }

  // Adds one report's hints: each {line, first column, next column, text}.
  struct edit
  {
    uint32_t line;
    uint32_t start;
    uint32_t next;
    const char *text;
  };
  void add (std::initializer_list<edit> edits)
  {
    ranged_location rl;
    ranged_location_init (&rl, &set, at (1, 1), nullptr);
    for (const edit &e : edits)
      ranged_location_add_hint (&rl, at (e.line, e.start),
                                at (e.line, e.next), e.text);
    fixit_workspace_add_hints (&workspace, &rl);
    // The location is released right after the add, before any diff or content is asked for.
    ranged_location_release (&rl);
  }

  std::string diff (bool names = false)
  {
    // A null result means the workspace is spoilt; it becomes the text "(null)" so tests can
    // compare it like any other string.
    char *text = fixit_workspace_diff (&workspace, names);
    if (!text)
      return "(null)";
    std::string result = text;
    free (text);
    return result;
  }
  std::string content (const char *name)
  {
    // Same null convention as diff; otherwise the text is taken into a std::string and the heap
    // copy freed.
    char *text = fixit_workspace_content (&workspace, name);
    if (!text)
      return "(null)";
    std::string result = text;
    free (text);
    return result;
  }

  // The diff, applied to NAME by the patch program, must give the edited
  // text the workspace reports.
  void expect_patch_gives_content (const char *name)
  {
    // Without a patch program on the path the check cannot run, so the test is skipped rather than
    // failed.
    if (system ("patch --version >/dev/null 2>&1") != 0)
      GTEST_SKIP () << "no patch program";
    std::string patch_file = dir + "/edits.diff";
    std::string patched = dir + "/patched";
    FILE *f = fopen (patch_file.c_str (), "w");
    // File names are turned on because patch needs the "---" and "+++" headers to accept the diff.
    fputs (diff (true).c_str (), f);
    fclose (f);
    // "-o" writes the patched text to a separate file, leaving the source unchanged for the
    // content call that follows.
    std::string command = "patch -s -o " + patched + " " + name + " < "
                          + patch_file;
    ASSERT_EQ (system (command.c_str ()), 0) << diff (true);
    std::string text;
    f = fopen (patched.c_str (), "rb");
    for (int c; (c = fgetc (f)) != EOF;)
      text += (char) c;
    fclose (f);
    EXPECT_EQ (text, content (name));
  }
};

TEST_F (EditContext, LaterColumnsReferToTheOriginalLine)
{
  // Columns are 1-based: "456" (columns 5 to 7) becomes "xxxxx", and "Y" goes in before original
  // column 9, the '8', giving "0123xxxxx7Y89AB".
  const char *name = source ("a.c", "0123456789AB\n");
  add ({ { 1, 5, 8, "xxxxx" } });
  add ({ { 1, 9, 9, "Y" } });
  EXPECT_EQ (content (name), "0123xxxxx7Y89AB\n");
  // Original column 8 ('7') moves right by 2 because three bytes became five, landing at 10;
  // column 9 also moves past the inserted "Y", to 12.
  EXPECT_EQ (fixit_workspace_effective_column (&workspace, name, 1, 8), 10);
  EXPECT_EQ (fixit_workspace_effective_column (&workspace, name, 1, 9), 12);
  EXPECT_EQ (fixit_workspace_effective_column (&workspace, name, 1, 3), 3);
  // Columns before any edit, lines with no edits and unknown files all come back as given.
  EXPECT_EQ (fixit_workspace_effective_column (&workspace, name, 2, 9), 9);
  EXPECT_EQ (fixit_workspace_effective_column (&workspace, "other", 1, 9), 9);
}

TEST_F (EditContext, HunkAroundOneReplacement)
{
  const char *name = source ("a.c", numbered_lines (20));
  add ({ { 10, 1, 5, "LINE" } });
  EXPECT_EQ (diff (true), std::string ("--- ") + name + "\n+++ " + name
                            + "\n"
                              "@@ -7,7 +7,7 @@\n"
                              " line 7\n"
                              " line 8\n"
                              " line 9\n"
                              "-line 10\n"
                              "+LINE 10\n"
                              " line 11\n"
                              " line 12\n"
                              " line 13\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, HunksAtTheEdgesOfTheFile)
{
  const char *name = source ("a.c", numbered_lines (10));
  add ({ { 2, 6, 7, "two" }, { 10, 6, 8, "ten" } });
  EXPECT_EQ (diff (), "@@ -1,5 +1,5 @@\n"
                      " line 1\n"
                      "-line 2\n"
                      "+line two\n"
                      " line 3\n"
                      " line 4\n"
                      " line 5\n"
                      "@@ -7,4 +7,4 @@\n"
                      " line 7\n"
                      " line 8\n"
                      " line 9\n"
                      "-line 10\n"
                      "+line ten\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, EditsSixLinesApartShareAHunk)
{
  const char *name = source ("a.c", numbered_lines (20));
  add ({ { 5, 1, 2, "L" }, { 11, 1, 2, "L" } });
  EXPECT_EQ (diff (), "@@ -2,13 +2,13 @@\n"
                      " line 2\n"
                      " line 3\n"
                      " line 4\n"
                      "-line 5\n"
                      "+Line 5\n"
                      " line 6\n"
                      " line 7\n"
                      " line 8\n"
                      " line 9\n"
                      " line 10\n"
                      "-line 11\n"
                      "+Line 11\n"
                      " line 12\n"
                      " line 13\n"
                      " line 14\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, EditsSevenLinesApartGetTwoHunks)
{
  const char *name = source ("a.c", numbered_lines (20));
  // Six unchanged lines (6 to 11) lie between the edits; the ranges 2 to 8 and 9 to 15 only touch,
  // and two hunks result.
  add ({ { 5, 1, 2, "L" }, { 12, 1, 2, "L" } });
  std::string d = diff ();
  EXPECT_EQ (d.substr (0, 16), "@@ -2,7 +2,7 @@\n");
  EXPECT_NE (d.find ("@@ -9,7 +9,7 @@\n line 9\n"), std::string::npos) << d;
  expect_patch_gives_content (name);
}

TEST_F (EditContext, AdjacentEditedLinesFormOneRun)
{
  const char *name = source ("a.c", numbered_lines (3));
  // Consecutive changed lines form one run: all removals come first, then all additions.
  add ({ { 1, 1, 2, "L" }, { 2, 1, 2, "L" } });
  EXPECT_EQ (diff (), "@@ -1,3 +1,3 @@\n"
                      "-line 1\n"
                      "-line 2\n"
                      "+Line 1\n"
                      "+Line 2\n"
                      " line 3\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, WholeLineInsertion)
{
  const char *name = source ("a.c", numbered_lines (10));
  add ({ { 5, 1, 1, "inserted\n" } });
  // The line after the insertion stays in the run with a blank, and the
  // hunk ends a line earlier than for an edit inside a line.
  EXPECT_EQ (diff (), "@@ -2,6 +2,7 @@\n"
                      " line 2\n"
                      " line 3\n"
                      " line 4\n"
                      "+inserted\n"
                      " line 5\n"
                      " line 6\n"
                      " line 7\n");
  std::string edited = numbered_lines (10);
  edited.insert (edited.find ("line 5"), "inserted\n");
  EXPECT_EQ (content (name), edited);
  expect_patch_gives_content (name);
}

TEST_F (EditContext, LineOnlyGainingALineDoesNotJoinTheEditsAfterIt)
{
  const char *name = source ("a.c", numbered_lines (3));
  add ({ { 1, 1, 1, "new\n" }, { 2, 1, 2, "L" } });
  EXPECT_EQ (diff (), "@@ -1,3 +1,4 @@\n"
                      "+new\n"
                      " line 1\n"
                      "-line 2\n"
                      "+Line 2\n"
                      " line 3\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, InsertedEmptyLineKeepsTheDiffCountsRight)
{
  const char *name = source ("a.c", numbered_lines (3));
  // The blank new line is written as a bare "+" line, and it still counts: 3 old lines become 4
  // new ones.
  add ({ { 2, 1, 1, "\n" } });
  EXPECT_EQ (diff (), "@@ -1,3 +1,4 @@\n"
                      " line 1\n"
                      "+\n"
                      " line 2\n"
                      " line 3\n");
  EXPECT_EQ (content (name), "line 1\n\nline 2\nline 3\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, LaterHunksShiftTheirNewStart)
{
  const char *name = source ("a.c", numbered_lines (20));
  add ({ { 2, 1, 1, "a\n" }, { 15, 1, 5, "" } });
  std::string d = diff ();
  EXPECT_EQ (d.substr (0, 16), "@@ -1,4 +1,5 @@\n");
  EXPECT_NE (d.find ("@@ -12,7 +13,7 @@\n"), std::string::npos) << d;
  expect_patch_gives_content (name);
}

TEST_F (EditContext, RandomEditsGiveDiffsThatApply)
{
  const char *name = source ("a.c", numbered_lines (15));
  // Fixed seed, so every run makes the same 40 rounds of edits.
  std::mt19937 random (11);
  static const char *const texts[] = { "", "x", "longer text", "new line\n" };
  int applied = 0;
  for (int round = 0; round < 40; round++)
    {
      // A spoilt workspace stays spoilt, so each round starts from a new one.
      fixit_workspace_fini (&workspace);
      fixit_workspace_init (&workspace, state ()->cache);
      int reports = 1 + random () % 4;
      for (int r = 0; r < reports; r++)
        {
          uint32_t line = 1 + random () % 15;
          const char *text = texts[random () % 4];
          // Texts ending in a newline are placed at column 1 with an empty range, as whole-line
          // insertions; the others replace up to two bytes starting within columns 1 to 7.
          uint32_t start = edit_hint_text_ends_line (text)
                             ? 1
                             : 1 + random () % 7;
          uint32_t next = edit_hint_text_ends_line (text)
                            ? 1
                            : start + random () % 3;
          add ({ { line, start, next, text } });
        }
      // Rounds whose edits overlap or fall outside a line give "(null)" and are counted as not
      // applied.
      if (diff () != "(null)")
        {
          expect_patch_gives_content (name);
          applied++;
        }
    }
  // Edits that overlap spoil a workspace; most rounds must not.
  EXPECT_GT (applied, 20);
}

TEST_F (EditContext, ContentKeepsAMissingTrailingNewline)
{
  const char *name = source ("a.c", "one\ntwo");
  // The file ends without a newline, and the edited text keeps it that way.
  add ({ { 2, 1, 4, "2" } });
  EXPECT_EQ (content (name), "one\n2");
}

TEST_F (EditContext, DiffMarksAMissingTrailingNewline)
{
  const char *name = source ("a.c", "one\ntwo\nthree");
  add ({ { 3, 1, 6, "THREE" } });
  // The marker follows both the removed and the added form of the last line, since neither ends in
  // a newline.
  EXPECT_EQ (diff (), "@@ -1,3 +1,3 @@\n"
                      " one\n"
                      " two\n"
                      "-three\n"
                      "\\ No newline at end of file\n"
                      "+THREE\n"
                      "\\ No newline at end of file\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, MissingNewlineAfterContextAndInsertions)
{
  const char *name = source ("a.c", "one\ntwo\nthree");
  add ({ { 2, 1, 4, "TWO" } });
  // Here the unterminated last line is unchanged context, so it gets the only marker.
  EXPECT_EQ (diff (), "@@ -1,3 +1,3 @@\n"
                      " one\n"
                      "-two\n"
                      "+TWO\n"
                      " three\n"
                      "\\ No newline at end of file\n");
  expect_patch_gives_content (name);
}

TEST_F (EditContext, UntouchedFileReadsAsItIs)
{
  const char *name = source ("a.c", "one\ntwo\n");
  EXPECT_EQ (content (name), "one\ntwo\n");
  // With no hints the edited text is read as it stands, and the diff is an empty string rather
  // than null.
  EXPECT_EQ (diff (), "");
}

TEST_F (EditContext, FilesInNameOrder)
{
  // b.c is edited first, yet a.c comes first in the diff, so files are ordered by name and not by
  // when they were added.
  const char *b = source ("b.c", "b\n");
  add ({ { 1, 1, 2, "B" } });
  const char *a = source ("a.c", "a\n");
  add ({ { 1, 1, 2, "A" } });
  EXPECT_EQ (diff (true), std::string ("--- ") + a + "\n+++ " + a
                            + "\n@@ -1,1 +1,1 @@\n-a\n+A\n--- " + b
                            + "\n+++ " + b + "\n@@ -1,1 +1,1 @@\n-b\n+B\n");
}

TEST_F (EditContext, HintAcrossLinesSpoilsTheWorkspace)
{
  const char *name = source ("a.c", numbered_lines (3));
  add ({ { 1, 1, 2, "L" } });
  ranged_location rl;
  ranged_location_init (&rl, &set, at (1, 1), nullptr);
  ranged_location_add_hint (&rl, at (1, 1), at (2, 1), "x");
  fixit_workspace_add_hints (&workspace, &rl);
  ranged_location_release (&rl);
  // The valid edit from the earlier report is lost as well: both the diff and the content of the
  // spoilt workspace are null.
  EXPECT_EQ (diff (), "(null)");
  EXPECT_EQ (content (name), "(null)");
}

TEST_F (EditContext, UnreadableLineSpoilsTheWorkspace)
{
  source ("a.c", numbered_lines (3));
  add ({ { 7, 1, 2, "x" } });
  EXPECT_EQ (diff (), "(null)");
}

TEST_F (EditContext, EditBeyondTheLineSpoilsTheWorkspace)
{
  source ("a.c", "ab\n");
  // Columns 5 and 6 lie past the end of "ab".
  add ({ { 1, 5, 6, "x" } });
  EXPECT_EQ (diff (), "(null)");
}

TEST_F (EditContext, OverlappingEditsSpoilTheWorkspace)
{
  source ("a.c", "0123456789\n");
  add ({ { 1, 1, 6, "" } });
  // Columns 3 and 4 fall inside the deletion of columns 1 to 5; the two edits come from separate
  // reports and still spoil the workspace.
  add ({ { 1, 3, 5, "" } });
  EXPECT_EQ (diff (), "(null)");
}

TEST_F (EditContext, DiffIsColouredWithTheStateFormatter)
{
  const char *name = source ("a.c", "a\n");
  add ({ { 1, 1, 2, "A" } });
  choose_color_mode (state (), 1);
  // Headers are bold, the hunk header cyan, removals red and additions green, each closed by an
  // SGR reset with an erase to the end of the line.
  EXPECT_EQ (diff (true), std::string ("\033[01m\033[K--- ") + name + "\n+++ "
                            + name
                            + "\n\033[m\033[K\033[36m\033[K@@ -1,1 +1,1 @@\n"
                              "\033[m\033[K\033[31m\033[K-a\n\033[m\033[K"
                              "\033[32m\033[K+A\n\033[m\033[K");
}

// Counters at namespace scope because the release callbacks are captureless lambdas that can only
// reach globals.
int released_keys;
int released_values;

TEST (SplayMap, OrderLookupAndRelease)
{
  splay_map map;
  splay_map_init (
    &map, splay_compare_ints, [] (splay_key) { released_keys++; },
    [] (splay_value) { released_values++; });
  std::vector<int> keys;
  // Keys 0, 3, …, 1497 (500 of them), shuffled so the tree is not built in key order.
  for (int i = 0; i < 500; i++)
    keys.push_back (i * 3);
  std::mt19937 random (7);
  std::shuffle (keys.begin (), keys.end (), random);
  for (int k : keys)
    splay_map_insert (&map, (splay_key) k, (splay_value) (k + 1));
  // A duplicate key replaces the value: only the old value is released here, and the key passed in
  // is not, since released_keys reaches exactly 500 below.
  splay_map_insert (&map, (splay_key) 30, (splay_value) 99);
  EXPECT_EQ (released_values, 1);

  std::vector<int> walked;
  splay_map_walk (
    &map,
    [] (splay_node *node, void *data) {
      ((std::vector<int> *) data)->push_back ((int) node->key);
      return 0;
    },
    &walked);
  ASSERT_EQ (walked.size (), 500u);
  EXPECT_TRUE (std::is_sorted (walked.begin (), walked.end ()));

  // A lookup after the replacement sees the new value, 99.
  EXPECT_EQ (splay_map_lookup (&map, (splay_key) 30)->value, 99u);
  EXPECT_EQ (splay_map_lookup (&map, (splay_key) 31), nullptr);
  // The successor is the smallest key strictly greater: 31 gives 33, 33 gives 36, and the largest
  // key, 1497, gives null.
  EXPECT_EQ (splay_map_successor (&map, (splay_key) 31)->key, 33u);
  EXPECT_EQ (splay_map_successor (&map, (splay_key) 33)->key, 36u);
  EXPECT_EQ (splay_map_successor (&map, (splay_key) 1497), nullptr);
  EXPECT_EQ (splay_map_min (&map)->key, 0u);

  splay_map_delete_all (&map);
  EXPECT_EQ (released_keys, 500);
  // 501 values: the 500 nodes plus the one replaced by the duplicate insert.
  EXPECT_EQ (released_values, 501);
  EXPECT_EQ (map.root, nullptr);
}

TEST (SplayMap, SortedInsertionsStayUsable)
{
  // Keys in order make the deepest tree; walking and deleting must not
  // recurse.
  splay_map map;
  // Null release callbacks are accepted when keys and values own nothing.
  splay_map_init (&map, splay_compare_ints, nullptr, nullptr);
  // 100000 keys inserted in order.
  for (int i = 0; i < 100000; i++)
    splay_map_insert (&map, (splay_key) i, 0);
  int count = 0;
  splay_map_walk (
    &map,
    [] (splay_node *, void *data) {
      ++*(int *) data;
      return 0;
    },
    &count);
  EXPECT_EQ (count, 100000);
  splay_map_delete_all (&map);
}

} // namespace
