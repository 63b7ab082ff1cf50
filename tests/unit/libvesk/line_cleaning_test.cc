// Line cleaning: splices, trigraphs and carriage returns become one
// logical line with notes; the notes give their warnings and new source
// lines when the lexer passes them.
#include "host.h"

#include "libvesk/buffer.h"

#include <cstring>

namespace {

class LineCleaning : public PreprocessorHost
{
protected:
  std::vector<unsigned char *> texts;

  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    create (lang_c17_ext);
    line_map_set_add (&maps, LC_ENTER, 0, "t.c", 1);
    line_map_set_start_line (&maps, 1, 0);
  }
  void TearDown () override
  {
    PreprocessorHost::TearDown ();
    for (unsigned char *text : texts)
      free (text);
  }
  // A buffer as the file reader makes it: the text, a '\n' at the limit,
  // and padding.
  input_buffer *push (const std::string &text, bool clean = false)
  {
    unsigned char *copy = padded_copy (text.data (), text.size ());
    texts.push_back (copy);
    return open_buffer (state, copy, text.size (), clean);
  }
  // The next logical line, without its newline; "<end>" at the end.
  std::string line ()
  {
    if (!fetch_fresh_line (state))
      return "<end>";
    input_buffer *b = state->current_buffer;
    unsigned char *end = b->cursor;
    while (*end != '\n')
      end++;
    b->need_line = true;
    return std::string (reinterpret_cast<char *> (b->cursor), end - b->cursor);
  }
  // Passes the lexer's cursor over the whole current line.
  void pass_line (bool in_comment = false)
  {
    input_buffer *b = state->current_buffer;
    while (*b->cursor != '\n')
      b->cursor++;
    _cpp_process_line_notes (state, in_comment);
  }
  std::vector<int> note_kinds ()
  {
    std::vector<int> kinds;
    input_buffer *b = state->current_buffer;
    for (unsigned i = 0; i < b->note_count; i++)
      kinds.push_back (b->notes[i].kind);
    return kinds;
  }
};

TEST_F (LineCleaning, LinesOfAText)
{
  const struct
  {
    std::string text;
    bool clean;
    std::vector<std::string> lines;
  } cases[] = {
    { "a\nb\n", false, { "a", "b", "<end>" } },
    { "a\nb", false, { "a", "b", "<end>" } },
    { "", false, { "<end>" } },
    { "a\r\nb\r\n", false, { "a", "b", "<end>" } },
    { "a\rb\r", false, { "a", "b", "<end>" } },
    { "one \\\ntwo\n", false, { "one two", "<end>" } },
    { "x\\\ny\\\nz\nw\n", false, { "xyz", "w", "<end>" } },
    { "x\\\r\ny\n", false, { "xy", "<end>" } },
    { "p \\ \n", false, { "p ", "<end>" } },
    { "not \\ a splice\\x\n", false, { "not \\ a splice\\x", "<end>" } },
    { "a\\\nb\n", true, { "a\\", "b", "<end>" } },
    { "a\r", true, { "a", "<end>" } },
    { "a\r\nb", true, { "a", "b", "<end>" } },
  };
  for (const auto &k : cases)
    {
      push (k.text, k.clean);
      for (const std::string &expected : k.lines)
        EXPECT_EQ (line (), expected) << k.text;
      leave_buffer (state);
    }
}

TEST_F (LineCleaning, SpliceWithSpaceIsNotedAndReported)
{
  push ("a \\  \nb\n");
  EXPECT_EQ (line (), "a b");
  EXPECT_EQ (note_kinds (), (std::vector<int>{ ' ', '\n' }));
  input_buffer *b = state->current_buffer;
  EXPECT_EQ (b->notes[0].position, b->text_start + 2);
  uint32_t before = location_line_number (&maps, maps.highest_line);
  pass_line ();
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_WARNING);
  EXPECT_EQ (reports ()[0].message, "backslash and newline separated by space");
  EXPECT_EQ (reports ()[0].column_override, 3u);
  EXPECT_EQ (location_line_number (&maps, maps.highest_line), before + 1);
  EXPECT_EQ (b->line_base, b->text_start + 2);

  // Inside a comment the space is not worth a warning.
  push ("c \\ \nd\n");
  line ();
  pass_line (true);
  EXPECT_EQ (reports ().size (), 1u);
}

TEST_F (LineCleaning, TrigraphsDisabledAreNotedNotReplaced)
{
  get_preprocessor_settings (state)->warn_trigraph_use = 1;
  push ("??= x\n");
  EXPECT_EQ (line (), "??= x");
  EXPECT_EQ (note_kinds (), (std::vector<int>{ '=', '\n' }));
  pass_line ();
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].cause, WC_TRIGRAPHS);
  EXPECT_EQ (reports ()[0].message,
             "trigraph ??= ignored, use -trigraphs to enable");
  EXPECT_EQ (reports ()[0].column_override, 1u);
}

TEST_F (LineCleaning, TrigraphsEnabledAreReplaced)
{
  preprocessor_settings *s = get_preprocessor_settings (state);
  s->accept_trigraphs = true;
  s->warn_trigraph_use = 1;
  push ("a??(1??) ??' b\n");
  EXPECT_EQ (line (), "a[1] ^ b");
  pass_line ();
  ASSERT_EQ (reports ().size (), 3u);
  EXPECT_EQ (reports ()[0].message, "trigraph ??( converted to [");
  EXPECT_EQ (reports ()[0].column_override, 2u);
  EXPECT_EQ (reports ()[2].message, "trigraph ??' converted to ^");

  // The backslash trigraph before a newline splices.
  push ("x??/\ny\n");
  EXPECT_EQ (line (), "xy");
  EXPECT_EQ (note_kinds (), (std::vector<int>{ '/', '\\', '\n' }));
}

TEST_F (LineCleaning, TrigraphWarningsOffSayNothing)
{
  get_preprocessor_settings (state)->warn_trigraph_use = 0;
  push ("??=\n");
  line ();
  pass_line ();
  EXPECT_TRUE (reports ().empty ());
}

TEST_F (LineCleaning, CommentTrigraphsThatWouldSplice)
{
  get_preprocessor_settings (state)->warn_trigraph_use = 1;
  push ("// x ??/  \ny\n");
  line ();
  pass_line (true);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].message,
             "trigraph ??/ ignored, use -trigraphs to enable");
  push ("// x ??= y\n");
  line ();
  pass_line (true);
  EXPECT_EQ (reports ().size (), 1u);
}

TEST_F (LineCleaning, BackslashNewlineAtEndOfFile)
{
  push ("a\\\n");
  EXPECT_EQ (line (), "a");
  pass_line ();
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_PEDWARN);
  EXPECT_EQ (reports ()[0].message, "backslash-newline at end of file");
  EXPECT_EQ (line (), "<end>");
}

TEST_F (LineCleaning, NestedBuffersAndDirectives)
{
  push ("outer\n");
  push ("inner\n");
  EXPECT_EQ (line (), "inner");
  EXPECT_EQ (line (), "outer");
  EXPECT_EQ (line (), "<end>");

  state->current_buffer->need_line = true;
  set_slot_holder (state, &state->directive_mode, 1);
  EXPECT_FALSE (fetch_fresh_line (state));
  set_slot_holder (state, &state->directive_mode, 0);

  push ("only\n")->return_at_eof = true;
  EXPECT_EQ (line (), "only");
  EXPECT_EQ (line (), "<end>");
  EXPECT_NE (state->current_buffer->enclosing, nullptr);
}

// Both ways of finding the next byte line cleaning must look at agree,
// whichever byte of an eight- or sixteen-byte block it is, and neither
// reads past the padding after the line end: each text is given exactly
// that much room, so AddressSanitizer sees a read beyond it.
TEST (CleaningScanners, AgreeWhereverTheByteLies)
{
  using scanner = unsigned char *(*) (unsigned char *);
  const scanner scanners[] = {
    next_cleaning_byte_by_words,
#if defined(__SSE2__)
    next_cleaning_byte_by_blocks,
#endif
  };
  const std::string a15 (15, 'a'), a16 (16, 'a');
  const struct
  {
    std::string text; // followed by the line end and the padding
    size_t start;
    size_t found;
  } cases[] = {
    { "", 0, 0 },
    { "abcdefg\\", 0, 7 },       // the last byte of the first word
    { "abcdefgh?", 0, 8 },        // the first byte of the second
    { "abcdefghijklmno\r", 0, 15 }, // the last byte of the first block
    { a16 + "\\", 0, 16 },        // the first byte of the second
    { a16 + "abcdef\n", 0, 22 },   // inside the second block, third word
    { "a??=", 1, 1 },
    { "a\nb", 2, 3 },              // a line end before the start is passed
    // Only the line end: the last byte of a block, or the first of the
    // block whose last byte is the last of the padding.
    { a15, 0, 15 },
    { a16, 0, 16 },
    { a15 + a16, 0, 31 },
    { a16 + a16, 16, 32 },
    { a16 + a16, 5, 32 },         // blocks read from an odd start
    { a15, 14, 15 },
    // Bytes one bit or one step away from the four, and a null byte.
    { "\xdc\xbf\x8a\x8d[]>@\t\v\f\x0e\x01\x7f\xff", 0, 15 },
    { std::string ("\0\0\0\0\0\0\0\0\0?", 10), 0, 9 },
  };
  for (const auto &c : cases)
    for (scanner next : scanners)
      {
        size_t length = c.text.size ();
        unsigned char *text = static_cast<unsigned char *> (
          malloc (length + BUFFER_PADDING));
        memset (text, 0, length + BUFFER_PADDING);
        memcpy (text, c.text.data (), length);
        text[length] = '\n';
        EXPECT_EQ (next (text + c.start) - text, (ptrdiff_t) c.found)
          << testing::PrintToString (c.text) << " from " << c.start;
        free (text);
      }
}

TEST_F (LineCleaning, NotesArrayGrows)
{
  std::string text;
  for (int i = 0; i < 150; i++)
    text += "??=";
  push (text + "\n");
  line ();
  EXPECT_EQ (state->current_buffer->note_count, 151u);
  EXPECT_GE (state->current_buffer->note_capacity, 151u);
}

} // namespace
