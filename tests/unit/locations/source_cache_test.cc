// The source cache: line splitting, the trailing-newline flag, byte-order
// marks, the line index, slot choice and reuse, buffer growth and files
// read through a character-set converter.
#include "fixture.h"

#include "utility/vec.h"

#include <cstring>
#include <string>

namespace
{

class SourceCache : public CacheTest
{
protected:
  source_cache_slot *slot_of (const std::string &path)
  {
    for (int i = 0; i < SOURCE_CACHE_SLOTS; i++)
      if (cache.slots[i].path && path == cache.slots[i].path)
        return &cache.slots[i];
    return nullptr;
  }
  int slot_index (const std::string &path)
  {
    source_cache_slot *s = slot_of (path);
    return s ? static_cast<int> (s - cache.slots) : -1;
  }

  // A file's bytes and the lines it reads as.
  struct split_case
  {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
    bool missing_newline;
  };
  // Reads C's file forward and then back, answered from the index.
  std::string expect_lines (const split_case &c)
  {
    std::string path = files.write (std::string (c.name) + ".c", c.bytes);
    for (size_t i = 0; i < c.lines.size (); i++)
      EXPECT_EQ (line (path, i + 1), c.lines[i]);
    EXPECT_EQ (line (path, c.lines.size () + 1), "<none>");
    EXPECT_EQ (missing_trailing_newline_p (&cache, path.c_str ()),
               c.missing_newline);
    for (size_t i = c.lines.size (); i-- > 0;)
      EXPECT_EQ (line (path, i + 1), c.lines[i]);
    return path;
  }
};

TEST_F (SourceCache, LineSplitting)
{
  split_case cases[] = {
    { "lf", "one\ntwo\n", { "one", "two" }, false },
    { "no final newline", "one\ntwo", { "one", "two" }, true },
    { "crlf keeps its cr", "a\r\nb\r\n", { "a\r", "b\r" }, false },
    { "mixed", "a\r\nb\rc", { "a\r", "b", "c" }, true },
    { "final lone cr", "x\r", { "x" }, false },
    { "empty lines", "\n\n", { "", "" }, false },
    { "empty file", "", {}, true },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      expect_lines (c);
    }
}

TEST_F (SourceCache, UnreadableFilesAndBadArguments)
{
  EXPECT_EQ (line ("/nonexistent/file.c", 1), "<none>");
  EXPECT_FALSE (missing_trailing_newline_p (&cache, "/nonexistent/file.c"));
  std::string path = files.write ("a.c", "a\n");
  EXPECT_EQ (line (path, 0), "<none>");
  EXPECT_EQ (source_cache_line_text (&cache, nullptr, 1).text, nullptr);
  EXPECT_EQ (source_cache_file_content (&cache, "/nonexistent").text, nullptr);
  EXPECT_DEATH (missing_trailing_newline_p (&cache, nullptr),
                "in missing_trailing_newline_p, at input:359");
  EXPECT_DEATH (forcibly_evict_file (&cache, nullptr),
                "in forcibly_evict_file, at input:342");
}

TEST_F (SourceCache, WholeContent)
{
  std::string path = files.write ("a.c", "a\nbc\r\nd");
  line (path, 1);
  source_text all = source_cache_file_content (&cache, path.c_str ());
  EXPECT_EQ (std::string (all.text, all.length), "a\nbc\r\nd");
}

TEST_F (SourceCache, ByteOrderMark)
{
  std::string path = files.write ("bom.c", "\xEF\xBB\xBFhi\nthere\n");
  EXPECT_EQ (line (path, 1), "\xEF\xBB\xBFhi");
  forcibly_evict_file (&cache, path.c_str ());
  source_cache_set_charset_hook (&cache, nullptr, true);
  EXPECT_EQ (cache.charset_callback, no_input_charset);
  EXPECT_EQ (line (path, 1), "hi");
  EXPECT_EQ (line (path, 2), "there");
  source_text all = source_cache_file_content (&cache, path.c_str ());
  EXPECT_EQ (std::string (all.text, all.length), "hi\nthere\n");
  // The hidden prefix is undone when the slot takes another file.
  forcibly_evict_file (&cache, path.c_str ());
  std::string other = files.write ("other.c", "zz\n");
  EXPECT_EQ (line (other, 1), "zz");
  EXPECT_EQ (slot_index (other), 0);
}

std::string
numbered_lines (int count)
{
  std::string text;
  for (int i = 1; i <= count; i++)
    text += "line " + std::to_string (i) + "\n";
  return text;
}

TEST_F (SourceCache, EveryLineReadIsFoundAgain)
{
  std::string path
    = files.write ("long.c", "\xEF\xBB\xBF" + numbered_lines (300));
  source_cache_set_charset_hook (&cache, nullptr, true);
  EXPECT_EQ (line (path, 300), "line 300");
  source_cache_slot *slot = slot_of (path);
  // Lines 1, 129 and 257 start a stretch of the index.
  EXPECT_EQ (vec_safe_length (slot->line_starts), 3u);
  // Earlier lines, and the last one again, are found without reading,
  // inside the data that follows the hidden byte-order mark.
  for (int n : { 3, 1, 300, 299, 17, 128, 129, 130, 256, 257, 18 })
    {
      EXPECT_EQ (line (path, n), "line " + std::to_string (n));
      EXPECT_EQ (slot->current_line, 300u);
    }
  EXPECT_EQ (line (path, 301), "<none>");
  // A slot taken by another file starts a new index.
  forcibly_evict_file (&cache, path.c_str ());
  EXPECT_EQ (vec_safe_length (slot->line_starts), 0u);
  std::string other = files.write ("other.c", numbered_lines (2));
  EXPECT_EQ (line (other, 2), "line 2");
  EXPECT_EQ (line (other, 1), "line 1");
  EXPECT_EQ (vec_safe_length (slot_of (other)->line_starts), 1u);
}

// Lines past the limit read as missing, the lines around them do not, and
// the file gives no whole content.  The 8 MiB cases put the long line's
// terminator across the point where the read that found it too long
// stopped.
TEST_F (SourceCache, OverlongLines)
{
  const size_t limit = SOURCE_CACHE_READ_LIMIT;
  const size_t buffer = 2 * limit;
  split_case cases[] = {
    { "at the limit", "a\n" + std::string (limit, 'x') + "\nb\n",
      { "a", std::string (limit, 'x'), "b" }, false },
    { "one past", "a\n" + std::string (limit + 1, 'x') + "\nb\n",
      { "a", "<none>", "b" }, false },
    { "long", "a\n" + std::string (limit * 3, 'x') + "\r\nb\n",
      { "a", "<none>", "b" }, false },
    { "crlf split", "a\n" + std::string (buffer - 3, 'x') + "\r\nb\n",
      { "a", "<none>", "b" }, false },
    { "cr split", "a\n" + std::string (buffer - 3, 'x') + "\rb\n",
      { "a", "<none>", "b" }, false },
    { "final cr", "a\n" + std::string (buffer - 3, 'x') + "\r",
      { "a", "<none>" }, false },
    { "last", "a\n" + std::string (limit * 3, 'x'), { "a", "<none>" },
      true },
    { "two", std::string (limit * 2, 'x') + "\n" + std::string (limit * 2, 'y')
                 + "\nc",
      { "<none>", "<none>", "c" }, true },
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      std::string path = expect_lines (c);
      EXPECT_EQ (source_cache_file_content (&cache, path.c_str ()).text,
                 nullptr);
      forcibly_evict_file (&cache, path.c_str ());
    }
}

TEST_F (SourceCache, OverlongLineIsNotReadPast)
{
  // Only what the limit needs is read until a later line is asked for.
  std::string path = files.write (
    "huge.c", std::string (SOURCE_CACHE_READ_LIMIT * 8, 'x') + "\nb\n");
  EXPECT_EQ (line (path, 1), "<none>");
  source_cache_slot *slot = slot_of (path);
  EXPECT_LE (slot->capacity, 2 * SOURCE_CACHE_READ_LIMIT);
  EXPECT_EQ (ftell (slot->stream), long (2 * SOURCE_CACHE_READ_LIMIT));
  EXPECT_EQ (line (path, 2), "b");
  EXPECT_LE (slot->capacity, 2 * SOURCE_CACHE_READ_LIMIT);
}

TEST_F (SourceCache, WholeContentStopsAtTheLimit)
{
  std::string lines;
  while (lines.size () <= SOURCE_CACHE_READ_LIMIT)
    lines += numbered_lines (1000);
  std::string big = files.write ("big.c", lines);
  std::string fits = files.write (
    "fits.c", lines.substr (0, SOURCE_CACHE_READ_LIMIT));
  EXPECT_EQ (source_cache_file_content (&cache, big.c_str ()).text, nullptr);
  EXPECT_EQ (line (big, 3), "line 3");
  source_text all = source_cache_file_content (&cache, fits.c_str ());
  EXPECT_EQ (all.length, SOURCE_CACHE_READ_LIMIT);
}

TEST_F (SourceCache, SlotChoiceAndEviction)
{
  std::vector<std::string> paths;
  for (int i = 0; i < 19; i++)
    paths.push_back (files.write ("f" + std::to_string (i) + ".c",
                                  "file " + std::to_string (i) + "\n"));
  for (int i = 0; i < 16; i++)
    {
      EXPECT_EQ (line (paths[i], 1), "file " + std::to_string (i));
      EXPECT_EQ (slot_index (paths[i]), i);
      EXPECT_EQ (cache.slots[i].use_count, static_cast<uint32_t> (i + 1));
    }
  // A hit counts twice.
  line (paths[0], 1);
  EXPECT_EQ (cache.slots[0].use_count, 3u);
  // The least used slot is replaced: slot 1 now, not slot 0.
  EXPECT_EQ (line (paths[16], 1), "file 16");
  EXPECT_EQ (slot_index (paths[16]), 1);
  EXPECT_EQ (slot_index (paths[1]), -1);
  EXPECT_EQ (cache.slots[1].use_count, 17u);

  // An evicted slot is taken before the occupied slots after it.
  forcibly_evict_file (&cache, paths[5].c_str ());
  EXPECT_EQ (cache.slots[5].path, nullptr);
  EXPECT_EQ (cache.slots[5].use_count, 0u);
  EXPECT_TRUE (cache.slots[5].missing_trailing_newline);
  EXPECT_EQ (line (paths[17], 1), "file 17");
  EXPECT_EQ (slot_index (paths[17]), 5);
  forcibly_evict_file (&cache, "/not/cached");
  // The evicted file comes back into the first of the least used slots.
  EXPECT_EQ (line (paths[5], 1), "file 5");
  EXPECT_EQ (slot_index (paths[5]), 0);
}

TEST_F (SourceCache, BufferGrowsWhileLinesAreRead)
{
  std::string text;
  for (int i = 0; i < 100; i++)
    text += std::string (98, 'a' + i % 26) + std::to_string (i % 10) + "\n";
  std::string path = files.write ("big.c", text);
  // The buffer starts at 4096 bytes and doubles whenever a line is asked
  // for while it is full.
  std::vector<size_t> capacities;
  for (int i = 0; i < 100; i++)
    {
      EXPECT_EQ (line (path, i + 1),
                 std::string (98, 'a' + i % 26) + std::to_string (i % 10));
      size_t capacity = slot_of (path)->capacity;
      if (capacities.empty () || capacities.back () != capacity)
        capacities.push_back (capacity);
    }
  EXPECT_EQ (capacities, (std::vector<size_t>{ 4096, 8192, 16384 }));
  EXPECT_EQ (line (path, 101), "<none>");
  EXPECT_EQ (line (path, 7), std::string (98, 'a' + 6) + "6");
}

// Files ending in ".lat" are Latin-1 and ".u16" little-endian UTF-16.
const char *
charset_by_suffix (const char *path)
{
  size_t n = strlen (path);
  if (n > 4 && strcmp (path + n - 4, ".lat") == 0)
    return "ISO-8859-1";
  if (n > 4 && strcmp (path + n - 4, ".u16") == 0)
    return "UTF-16LE";
  return nullptr;
}

TEST_F (SourceCache, FilesInANamedCharacterSet)
{
  std::string good = files.write ("good.lat", "caf\xe9\ndef\n");
  std::string marked = files.write (
    "marked.u16", std::string ("\xff\xfex\0\n\0y\0\n\0", 10));
  std::string odd = files.write ("odd.u16", std::string ("x\0\n", 3));
  std::string empty = files.write ("empty.lat", "");
  std::string plain = files.write ("plain.c", "caf\xe9\n");
  source_cache_set_charset_hook (&cache, charset_by_suffix, false);

  EXPECT_EQ (line (good, 2), "def");
  EXPECT_EQ (line (good, 1), "caf\xc3\xa9");
  EXPECT_EQ (slot_of (good)->stream, nullptr);
  // The byte-order mark, converted to UTF-8, stays hidden before the text.
  EXPECT_EQ (line (marked, 2), "y");
  EXPECT_EQ (slot_of (marked)->hidden_prefix, 3);
  // A file that does not convert has no lines.
  EXPECT_EQ (line (odd, 1), "<none>");
  EXPECT_EQ (line (plain, 1), "caf\xe9");

  // A converted file keeps its overlong lines but does not show them.
  std::string wide = files.write (
    "wide.lat", "a\n" + std::string (SOURCE_CACHE_READ_LIMIT + 1, 'x')
                  + "\nb\n" + std::string (SOURCE_CACHE_READ_LIMIT + 1, 'y'));
  EXPECT_EQ (line (wide, 4), "<none>");
  EXPECT_EQ (line (wide, 3), "b");
  EXPECT_EQ (line (wide, 2), "<none>");
  EXPECT_EQ (line (wide, 1), "a");
  EXPECT_EQ (line (wide, 5), "<none>");

  // A slot whose converted buffer was empty still reads the next file.
  EXPECT_EQ (line (empty, 1), "<none>");
  int reused = slot_index (empty);
  forcibly_evict_file (&cache, empty.c_str ());
  std::string after = files.write ("after.c", "xyz\n");
  EXPECT_EQ (line (after, 1), "xyz");
  EXPECT_EQ (slot_index (after), reused);
}

} // namespace
