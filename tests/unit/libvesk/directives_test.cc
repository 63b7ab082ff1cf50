// Directive dispatch: recognising a directive after '#', the lines handed
// back as text, unknown directives with and without a suggestion, and
// running a directive from a text.
#include "host.h"

#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/lex.h"

#include <cstring>

namespace {

// text lexes up to TOKEN_EOF and joins the spellings with single blanks, so the source's spacing
// does not reach the comparison; messages joins every report with " | " and is empty when there
// are none.
class Directives : public SourceHost
{
protected:
  // The spellings of the tokens left as text, separated by blanks.
  std::string text ()
  {
    std::string all;
    for (;;)
      {
        const preprocessing_token *token = _cpp_lex_token (state);
        if (token->kind == TOKEN_EOF)
          return all;
        all += (all.empty () ? "" : " ") + token_text (state, token);
      }
  }
  std::string messages ()
  {
    std::string all;
    for (const recorded_report &r : reports ())
      all += (all.empty () ? "" : " | ") + r.message;
    return all;
  }
};

TEST_F (Directives, NamesAreMarkedInTheIdentifierTable)
{
  create (lang_c17);
  // Every row before DIR_LINEMARKER has its name marked IDF_DIRECTIVE, with the row index stored
  // as the node's small value.
  for (int row = 0; row < DIR_LINEMARKER; row++)
    {
      ident_node *node = lookup_identifier (
        state,
        reinterpret_cast<const unsigned char *> (directive_table[row].name),
        directive_table[row].name_length);
      EXPECT_TRUE (node->flags & IDF_DIRECTIVE);
      EXPECT_EQ (node_small_value (node), (unsigned) row);
    }
  // The linemarker row has no name, so it cannot be reached by spelling.
  EXPECT_STREQ (directive_names[DIR_LINEMARKER], nullptr);
}

// One source run in one language: the tokens expected back as text, and the expected messages
// joined as by messages().
struct dispatch_case
{
  int language;
  const char *source;
  const char *text;
  const char *messages;
};

TEST_F (Directives, DispatchesOrHandsTheLineBack)
{
  // Blanks after '#' and a lone '#' are accepted; in lang_asm a number or unknown name after '#'
  // comes back as text with '#' as its own token; a skipped group ignores unknown names and
  // #define; an unknown directive is reported and its line dropped; an open #if is reported at the
  // end of input.
  static const dispatch_case cases[] = {
    { lang_c17, "#  define X\n#ifdef X\nyes\n#endif", "yes", "" },
    { lang_c17, "#\nplain", "plain", "" },
    { lang_asm, "#33 is text", "# 33 is text", "" },
    { lang_asm, "#foo bar", "# foo bar", "" },
    { lang_c17, "#if 0\n#foo\n#define Y\n#else\nelse\n#endif\n#ifdef Y\nno\n"
                "#endif",
      "else", "" },
    { lang_c17, "#inclde <x.h>\nafter", "after",
      "invalid preprocessing directive #inclde" },
    { lang_c17_ext, "#elifdef X", "", "#elifdef without #if" },
    { lang_c17, "#if 1\nopen", "open", "unterminated #if" },
  };
  for (const dispatch_case &c : cases)
    {
      start (c.language, c.source);
      EXPECT_EQ (text (), c.text) << c.source;
      EXPECT_EQ (messages (), c.messages) << c.source;
    }
}

TEST_F (Directives, ElifdefIsNoDirectiveInStrictOlderDialects)
{
  // Inside a skipped group the lang_c17 #elifdef passes silently, but outside one it is an invalid
  // directive.
  start (lang_c17, "#if 0\n#elifdef X\n#endif");
  text ();
  EXPECT_EQ (messages (), "");
  start (lang_c17, "#elifdef X");
  text ();
  EXPECT_EQ (messages (), "invalid preprocessing directive #elifdef");
}

TEST_F (Directives, PreprocessedInputRunsOnlyUnindentedDirectives)
{
  auto preprocessed = [] (preprocessor_settings &s) {
    s.input_preprocessed = true;
  };
  // Expected: the indented #define and the #ifdef come back as text, while the unindented #define
  // Y leaves no tokens.
  start (lang_c17, " #define X 1\n#define Y 1\n#ifdef Y\n", preprocessed);
  EXPECT_EQ (text (), "# define X 1 # ifdef Y");
}

// Always suggests "include", whatever the misspelling and the candidates.
const char *
suggest_include (preprocessor_state *, const char *, const char *const *)
{
  return "include";
}

TEST_F (Directives, AnUnknownDirectiveGetsTheHostsSuggestion)
{
  start (lang_c17, "#inclde <x.h>");
  get_preprocessor_hooks (state)->suggest_directive = suggest_include;
  text ();
  EXPECT_EQ (messages (),
             "invalid preprocessing directive #inclde; did you mean "
             "#include?");
  // The suggestion is appended to the single error rather than reported separately.
  EXPECT_EQ (reports ().size (), 1u);
}

// Set by the hook; the test starts it at -1 so that a hook that never ran cannot pass as zero
// comments.
int comments_handed_over;

void
count_include_comments (preprocessor_state *, location_id,
                        const unsigned char *, const char *, int,
                        const preprocessing_token **comments)
{
  comments_handed_over = 0;
  // The comment array ends with a null entry; a null array counts as zero.
  for (; comments && *comments; comments++)
    comments_handed_over++;
}

TEST_F (Directives, KeptCommentsAfterAnIncludeGoToTheHost)
{
  // drop_comments is turned off so the comment after the header name reaches the hook as its one
  // entry.
  start (lang_c17, "#include <none.h> /* why */\n", [] (preprocessor_settings &s) {
    s.drop_comments = false;
  });
  get_preprocessor_hooks (state)->on_include_directive
    = count_include_comments;
  comments_handed_over = -1;
  text ();
  EXPECT_EQ (comments_handed_over, 1);
  // A plain identifier after the header name is reported as extra tokens, the first and only
  // message checked here.
  start (lang_c17, "#include \"none.h\" stray\n");
  get_preprocessor_hooks (state)->on_include_directive
    = count_include_comments;
  text ();
  EXPECT_EQ (reports ()[0].message, "extra tokens at end of #include directive");
}

TEST_F (Directives, DirectivesRunFromAText)
{
  start (lang_c17, "#ifdef FROM_TEXT\nseen\n#endif");
  // The length is the byte count of the text, 11 for "FROM_TEXT 1"; the macro is defined before
  // lexing starts, so the #ifdef sees it.
  execute_directive_line (state, DIR_DEFINE, "FROM_TEXT 1", 11);
  EXPECT_EQ (text (), "seen");
  execute_directive_line (state, DIR_UNDEF, "defined", 7);
  EXPECT_EQ (messages (), "\"defined\" cannot be used as a macro name");
}

// The rest of a directive's line, macros expanded, written as one line:
// a blank where white space stood before a token and where two tokens
// would otherwise join, never before the first.
TEST_F (Directives, RestOfLineIsWrittenExpanded)
{
  // Both macros are defined before the line is pushed; the expected output keeps "next" out, so
  // only the rest of the current line is written.
  start (lang_c17, "");
  execute_directive_line (state, DIR_DEFINE, "M(x) [x]", 8);
  execute_directive_line (state, DIR_DEFINE, "N tail", 6);
  push (" a  M(b)c  N\nnext\n");
  prepare_logical_line (state);
  // directive_mode is on only for the duration of the write and is reset afterwards.
  set_slot_holder (state, &state->directive_mode, 1);
  char *written = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream (&written, &size);
  write_rest_of_line (state, stream);
  fclose (stream);
  set_slot_holder (state, &state->directive_mode, 0);
  EXPECT_EQ (std::string (written, size), "a[b]c tail\n");
  free (written);
  EXPECT_EQ (messages (), "");
}

// parse_line_number returns true for invalid text; single separators between digits are allowed, a
// doubled or trailing one is not, and 4294967296, one past the largest uint32_t, wraps to 0 with
// wrapped set.
TEST_F (Directives, LineNumbersWrapAndTakeSeparators)
{
  struct
  {
    const char *text;
    bool invalid;
    uint32_t number;
    bool wrapped;
  } cases[] = {
    { "1000", false, 1000, false },
    { "1'000", false, 1000, false },
    { "1''0", true, 0, false },
    { "1'", true, 0, false },
    { "4294967295", false, 4294967295u, false },
    { "4294967296", false, 0, true },
    { "12a", true, 0, false },
  };
  for (const auto &c : cases)
    {
      uint32_t number = 0;
      bool wrapped = false;
      bool invalid = parse_line_number (
        reinterpret_cast<const unsigned char *> (c.text), strlen (c.text),
        &number, &wrapped);
      EXPECT_EQ (invalid, c.invalid) << c.text;
      // Number and wrapped are compared only when the text parsed.
      if (!invalid)
        {
          EXPECT_EQ (number, c.number) << c.text;
          EXPECT_EQ (wrapped, c.wrapped) << c.text;
        }
    }
}

} // namespace
