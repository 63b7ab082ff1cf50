// The lexer seen through the token fetcher: token kinds by dialect, the
// reports of numbers, comments, literals and stray bytes, fall-through
// comments, kept comments, header names, module control lines, lookahead
// and the classification of bidirectional controls.
#include "host.h"

#include "libvesk/buffer.h"
#include "libvesk/lex.h"
#include "utility/kept-memory.h"

#include <cstring>
#include <functional>

namespace {

class Lexer : public SourceHost
{
protected:
  // KIND:SPELLING of one token.
  std::string describe (const preprocessing_token *token)
  {
    // This token is described by kind alone, without a spelling.
    if (token->kind == TOKEN_PRAGMA_EOL)
      return "PRAGMA_EOL";
    return std::string (token_kinds[token->kind].text) + ":"
           + token_text (state, token);
  }
  // The tokens up to the end of the file, separated by blanks.
  std::string tokens ()
  {
    std::string all;
    for (;;)
      {
        // Tokens are drawn through the fetcher. The EOF token ends the list and is not included.
        const preprocessing_token *token = _cpp_lex_token (state);
        if (token->kind == TOKEN_EOF)
          return all;
        all += (all.empty () ? "" : " ") + describe (token);
      }
  }
  std::vector<std::string> messages ()
  {
    std::vector<std::string> texts;
    // Only the texts are kept, in the order they were reported.
    for (const recorded_report &report : reports ())
      texts.push_back (report.message);
    return texts;
  }
};

TEST_F (Lexer, TokenKindsByDialect)
{
  // Each row lexes the text under one language and compares the kinds and spellings. For example,
  // "0x1p-3" is a single number only from C99 on; C89 splits it into 0x1p, - and 3. A "<::" in
  // C++11 is "<" followed by "::", but "<:::" begins with the "<:" digraph. "<=>" is one token
  // only in C++20.
  const struct
  {
    int language;
    const char *text;
    const char *tokens;
  } cases[] = {
    { lang_cxx14, "1'000'000 1''0", "NUMBER:1'000'000 NUMBER:1''0" },
    { lang_cxx14, "12'", "NUMBER:12 OTHER:'" },
    { lang_c17, "1'0", "NUMBER:1 OTHER:'0" },
    { lang_c89, "0x1p-3 1e+5", "NUMBER:0x1p -:- NUMBER:3 NUMBER:1e+5" },
    { lang_c99, "0x1p-3 .5 1..2", "NUMBER:0x1p-3 NUMBER:.5 NUMBER:1..2" },
    { lang_cxx11, "a<::b", "NAME:a <:< ::::: NAME:b" },
    { lang_cxx11, "a<:::b", "NAME:a [:<: ::::: NAME:b" },
    { lang_cxx98, "a<::b", "NAME:a [:<: ::: NAME:b" },
    { lang_cxx17, "a<=>b", "NAME:a <=:<= >:> NAME:b" },
    { lang_cxx20, "a<=>b", "NAME:a <=>:<=> NAME:b" },
    { lang_c89, "<% %:", "<:< %:% %:% :::" },
    { lang_c94, "<% %: %:%: %:%", "{:<% #:%: ##:%:%: #:%: %:%" },
    { lang_c17, ".* ->* ...", ".:. *:* ->:-> *:* ...:..." },
    { lang_cxx17, "a and_eq b compl c", "NAME:a &=:and_eq NAME:b ~:compl NAME:c" },
    { lang_c17, "a and b", "NAME:a NAME:and NAME:b" },
    { lang_c89, "u\"a\" L'b' R\"c\"", "NAME:u STRING:\"a\" WCHAR:L'b' NAME:R STRING:\"c\"" },
    { lang_c17_ext, "u8'a' u8\"b\"", "NAME:u8 CHAR:'a' UTF8STRING:u8\"b\"" },
    { lang_c23, "u8'a'", "UTF8CHAR:u8'a'" },
    { lang_cxx11, "u8R\"(x)\" LR\"y(z)y\"", "UTF8STRING:u8R\"(x)\" WSTRING:LR\"y(z)y\"" },
    { lang_cxx11, "\"a\"_s 'b'_t", "STRING_USERDEF:\"a\"_s CHAR_USERDEF:'b'_t" },
    { lang_cxx98, "\"a\"_s", "STRING:\"a\" NAME:_s" },
    { lang_c17, "$a b$ \\ ` \x7f @", "NAME:$a NAME:b$ OTHER:\\ OTHER:` OTHER:\x7f @:@" },
    { lang_c17_ext, "x\\u00e9y \xc3\xa9", "NAME:x\\u00e9y NAME:\xc3\xa9" },
    { lang_c17, "a\\\nb \"c\\\nd\"", "NAME:ab STRING:\"cd\"" },
  };
  for (const auto &k : cases)
    {
      // start builds a fresh state for each row, so nothing from earlier rows carries over.
      start (k.language, k.text);
      EXPECT_EQ (tokens (), k.tokens) << k.text;
    }
}

TEST_F (Lexer, Reports)
{
  using tweak_fn = std::function<void (preprocessor_settings &)>;
  // Each row gives the full list of messages expected from lexing its text. An empty list means no
  // report. For example, the C90 line-comment warning comes once per file with a note after it,
  // and assembly language does not report an unterminated character constant.
  const struct
  {
    int language;
    const char *text;
    // An optional change to the settings, applied before lexing; nullptr leaves the defaults.
    tweak_fn tweak;
    std::vector<std::string> messages;
  } cases[] = {
    { lang_cxx14, "1''0 1'0''", nullptr, { "adjacent digit separators" } },
    { lang_c17_ext, "$a $b", nullptr, { "'$' in identifier or number" } },
    { lang_c17, "/* x", nullptr, { "unterminated comment" } },
    { lang_c89, "a // b\n// c", nullptr,
      { "C++ style comments are not allowed in ISO C90",
        "(this will be reported only once per input file)" } },
    { lang_c89_ext, "// b\n// c",
      [] (preprocessor_settings &s) { s.pedantic = true; },
      { "C++ style comments are not allowed in ISO C90",
        "(this will be reported only once per input file)" } },
    { lang_c99, "// b",
      [] (preprocessor_settings &s) { s.compat_c90_warnings = 1; },
      { "C++ style comments are incompatible with C90",
        "(this will be reported only once per input file)" } },
    { lang_c17, "// a \\\n b\n/* /* */ /*/ */",
      [] (preprocessor_settings &s) { s.warn_comment_nesting = true; },
      { "multi-line comment", "\"/*\" within comment" } },
    { lang_c17, "'ab", nullptr, { "missing terminating ' character" } },
    { lang_c17, "\"a\\", nullptr, { "missing terminating \" character" } },
    { lang_asm, "'ab", nullptr, {} },
    { lang_c17, "\x80 \xf0\x90\x80x",
      [] (preprocessor_settings &s) { s.warn_bad_utf8 = 1; },
      { "invalid UTF-8 character <80>",
        "invalid UTF-8 character <f0><90><80>" } },
    { lang_c17, "/* \xff */ \"\xc3\"",
      [] (preprocessor_settings &s) { s.warn_bad_utf8 = 1; },
      { "invalid UTF-8 character <ff>", "invalid UTF-8 character <c3>" } },
    { lang_c17, "__VA_ARGS__", nullptr,
      { "__VA_ARGS__ can only appear in the expansion of a C99 variadic "
        "macro" } },
    { lang_c17, "and",
      [] (preprocessor_settings &s) { s.warn_cxx_operator_words = true; },
      { "identifier \"and\" is a special operator name in C++" } },
    { lang_c17, "e\xcc\x81x \xc2\xaa 1\xc2\xaa", nullptr,
      { "`e\\U00000301x' is not in NFC" } },
    { lang_c17, "\xc2\xaa 1\xc2\xaa",
      [] (preprocessor_settings &s) { s.normalization_check = 0; },
      { "`\\U000000aa' is not in NFKC", "`1\xc2\xaa' is not in NFKC" } },
    // A suffix's warning names the whole literal, so it waits until the
    // token has its kind and text.
    { lang_cxx11, "\"ab\"_e\xcc\x81x 'c'_e\xcc\x81x R\"(r)\"_e\xcc\x81x",
      nullptr,
      { "`\"ab\"_e\xcc\x81x' is not in NFC",
        "`'c'_e\xcc\x81x' is not in NFC",
        "`R\"(r)\"_e\xcc\x81x' is not in NFC" } },
    { lang_cxx11, "R\"12345678901234567(x)\"", nullptr,
      { "raw string delimiter longer than 16 characters" } },
    { lang_cxx11, "R\"(x", nullptr, { "unterminated raw string" } },
  };
  for (const auto &k : cases)
    {
      start (k.language, k.text, k.tweak);
      tokens ();
      EXPECT_EQ (messages (), k.messages) << k.text;
    }
}

TEST_F (Lexer, NulBytesAreReportedOncePerRun)
{
  // The text is 10 bytes with embedded NULs. The two NULs outside the literal are dropped with one
  // report. The NUL inside the literal is kept, so the expected string is 24 bytes, and it gets
  // its own report.
  start (lang_c17, std::string ("a \0\0 b \"\0\"", 10));
  EXPECT_EQ (tokens (), std::string ("NAME:a NAME:b STRING:\"\0\"", 24));
  EXPECT_EQ (messages (),
             (std::vector<std::string>{ "null character(s) ignored",
                                        "null character(s) preserved in "
                                        "literal" }));
}

TEST_F (Lexer, InvalidUtf8IsReportedAtItsOwnColumn)
{
  start (lang_c17, "ab \x80",
         [] (preprocessor_settings &s) { s.warn_bad_utf8 = 1; });
  tokens ();
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].cause, WC_INVALID_UTF8);
  // In "ab \x80" the bad byte is the fourth character, so the report points at column 4.
  EXPECT_EQ (reports ()[0].column_override, 4u);
}

// The direct lexer is used where a '#' line must not run as a directive.
// The continuation bytes that one state's report covered are its own: a
// later state reports a stray continuation byte.
TEST_F (Lexer, ANewStateStartsWithoutTheLastStatesInvalidUtf8Bytes)
{
  auto warn = [] (preprocessor_settings &s) { s.warn_bad_utf8 = 1; };
  start (lang_c17, "\xf0\x80\x80\x80", warn);
  // Only one token is lexed, so this state is left after the report of its four-byte sequence.
  _cpp_lex_token (state);
  EXPECT_EQ (messages (), (std::vector<std::string>{
                            "invalid UTF-8 character <f0><80><80><80>" }));
  start (lang_c17, "\x80", warn);
  tokens ();
  EXPECT_EQ (messages (),
             (std::vector<std::string>{ "invalid UTF-8 character <80>" }));
}

TEST_F (Lexer, FormFeedInsideADirective)
{
  start (lang_c17, "# \f x\n");
  // Pedantic mode is switched on after start and before lexing; it is needed for the form-feed
  // report.
  get_preprocessor_settings (state)->pedantic = true;
  EXPECT_EQ (describe (lex_token_from_buffer (state)), "#:#");
  // Directive mode is entered after the '#', as directive handling would enter it.
  set_slot_holder (state, &state->directive_mode, 1);
  EXPECT_EQ (describe (lex_token_from_buffer (state)), "NAME:x");
  const preprocessing_token *eof = lex_token_from_buffer (state);
  // The tokens of a directive end at its line's end, giving EOF here.
  EXPECT_EQ (eof->kind, TOKEN_EOF);
  // The end of a directive line sits on its newline.
  EXPECT_EQ (linemap_expand_location (&maps, last_file_map (&maps),
                                      location_caret_of (&maps,
                                                         eof->location))
               .column,
             6);
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].message, "form feed in preprocessing directive");
  EXPECT_EQ (reports ()[0].column_override, 3u);
}

TEST_F (Lexer, RawStringsEndWithTheirDirectiveLine)
{
  start (lang_cxx11, "# R\"(a\nb)\"\n");
  lex_token_from_buffer (state);
  set_slot_holder (state, &state->directive_mode, 1);
  // The raw string cannot continue past the directive's line. It becomes an OTHER token holding
  // only "R\"(a".
  EXPECT_EQ (describe (lex_token_from_buffer (state)), "OTHER:R\"(a");
  EXPECT_EQ (lex_token_from_buffer (state)->kind, TOKEN_EOF);
  EXPECT_EQ (messages (),
             (std::vector<std::string>{ "unterminated raw string" }));
}

size_t comment_bytes;

void
note_comment (preprocessor_state *, location_id, const unsigned char *text,
              size_t length)
{
  // Every comment passed to the hook starts at its opening slash.
  EXPECT_EQ (text[0], '/');
  comment_bytes += length;
}

TEST_F (Lexer, TheHostHearsOfEveryComment)
{
  start (lang_c17, "a /* b */ c // d\n");
  comment_bytes = 0;
  get_preprocessor_hooks (state)->on_comment = note_comment;
  EXPECT_EQ (tokens (), "NAME:a NAME:c");
  // The block comment is 7 bytes and the line comment 4: the newline is not counted.
  EXPECT_EQ (comment_bytes, 7u + 4u);
}

TEST_F (Lexer, MacroSuffixesAreGivenBack)
{
  start (lang_cxx11, "\"%\"PRId64 \"%\"_x\n");
  set_node_type (lookup_identifier_text (state, "PRId64"), NODE_USER_MACRO);
  set_node_type (lookup_identifier_text (state, "_x"), NODE_USER_MACRO);
  // The macro name after "%" is split off again with a warning. The suffix _x stays part of a
  // user-defined literal.
  EXPECT_EQ (tokens (),
             "STRING:\"%\" NAME:PRId64 STRING_USERDEF:\"%\"_x");
  EXPECT_EQ (messages (),
             (std::vector<std::string>{
               "invalid suffix on literal; C++11 requires a space between "
               "literal and string macro" }));

  start (lang_cxx98, "\"%\"PRId64\n",
         [] (preprocessor_settings &s) { s.compat_cxx11_warnings = 1; });
  set_node_type (lookup_identifier_text (state, "PRId64"), NODE_USER_MACRO);
  EXPECT_EQ (tokens (), "STRING:\"%\" NAME:PRId64");
  EXPECT_EQ (messages (),
             (std::vector<std::string>{
               "C++11 requires a space between string literal and macro" }));
}

TEST_F (Lexer, PoisonedIdentifiers)
{
  start (lang_c17, "bad");
  ident_node *node = lookup_identifier_text (state, "bad");
  // Both flags are set so that lexing the name checks it and reports the poisoning.
  node->flags |= IDF_POISON | IDF_CHECK_ON_USE;
  tokens ();
  EXPECT_EQ (messages (),
             (std::vector<std::string>{ "attempt to use poisoned \"bad\"" }));
}

TEST_F (Lexer, FallThroughComments)
{
  // Level 0 never marks and level 5 accepts none of these comments. Level 1 accepts any comment.
  // Levels 2 to 4 accept narrower spellings: case, spacing and punctuation decide each row.
  const struct
  {
    int level;
    const char *comment;
    bool marks;
  } cases[] = {
    { 0, "/* fallthrough */", false },
    { 1, "/* anything */", true },
    { 2, "/* Falls-through */", true },
    { 2, "// FALL THRU", true },
    { 2, "/* then fallthrough here */", true },
    { 2, "/* fallfallthrough */", false },
    { 3, "/* else fall through. */", true },
    { 3, "/* else Fall through */", false },
    { 3, "/* Else falls  through */", false },
    { 3, "// fall through - because", true },
    { 3, "// fall through, ok", false },
    { 3, "//-fallthrough", true },
    { 3, "// -fallthrough", false },
    { 3, "/* Intentionally fall-through */", true },
    { 3, "/* FALLS THROUGH */", true },
    { 4, "/* FALLTHROUGH */", true },
    { 4, "/*FALLTHRU*/", true },
    { 4, "/* @fallthrough@ */", false },
    { 4, "/*@fallthrough@*/", true },
    { 4, "//lint -fallthrough ", true },
    { 4, "/* fall through */", false },
    { 5, "/* FALLTHROUGH */", false },
  };
  for (const auto &k : cases)
    {
      // The comment is followed by an identifier on the next line and then a number.
      start (lang_c17, std::string (k.comment) + "\n  x 1",
             [&k] (preprocessor_settings &s) {
               s.fallthrough_comment_level = (unsigned char) k.level;
             });
      const preprocessing_token *name = _cpp_lex_token (state);
      // The mark lands on the first token after the comment.
      EXPECT_EQ ((name->flags & TF_FALLTHROUGH_BEFORE) != 0, k.marks)
        << k.level << " " << k.comment;
      // Only an identifier carries the mark.
      EXPECT_FALSE (_cpp_lex_token (state)->flags & TF_FALLTHROUGH_BEFORE);
    }
}

TEST_F (Lexer, KeptComments)
{
  start (lang_c17, "a /* b */ // c */ d\n");
  // Keeping comments turns them into COMMENT tokens and records them in the lexer's comment table.
  state->keep_comments_now = 1;
  EXPECT_EQ (tokens (), "NAME:a COMMENT:/* b */ COMMENT:// c */ d");
  comment_table table = lexer_comments (state);
  ASSERT_EQ (table.count, 2);
  EXPECT_STREQ (table.entries[1].text, "// c */ d");

  // Inside a directive a line comment becomes a block comment whose
  // slashes next to a star cannot end it early.
  start (lang_c17, "# // x */ y /*\n");
  state->keep_comments_now = 1;
  lex_token_from_buffer (state);
  set_slot_holder (state, &state->directive_mode, 1);
  EXPECT_EQ (describe (lex_token_from_buffer (state)), "COMMENT:/* x *| y |**/");
}

TEST_F (Lexer, HeaderNames)
{
  start (lang_c17, "<stdio.h> <a\\b> <open\n");
  // In angled-header mode, <...> is a header name with any backslash kept. Without a closing '>',
  // the text is lexed as ordinary tokens.
  state->angled_header_mode = 1;
  EXPECT_EQ (tokens (),
             "HEADER_NAME:<stdio.h> HEADER_NAME:<a\\b> <:< NAME:open");
}

TEST_F (Lexer, SkippedGroupsGiveOnlyTheEnd)
{
  start (lang_c17, "a b\nc\n");
  // While a block is being skipped, nothing is returned before the end of the file.
  state->skipping_block = 1;
  EXPECT_EQ (tokens (), "");
}

// A token a skipped group drops gives back the scratch room its text took;
// under AddressSanitizer a stale read of that room is reported until the
// scratch texts take it again.
TEST_F (Lexer, RoomADroppedTokenGaveBackIsOutOfBoundsUntilReused)
{
#if !defined(TAV_KEPT_MEMORY_CHECKED)
  GTEST_SKIP () << "built without AddressSanitizer";
#else
  start (lang_c17, "a \"a literal that is dropped\" b\nc\n");
  state->skipping_block = 1;
  // The literal after a is dropped, and its text gave its scratch room back.
  EXPECT_EQ (describe (lex_token_past_skipped (state)), "NAME:a");
  const volatile unsigned char *text = state->scratch_pool_b->cursor;
  EXPECT_EQ (describe (lex_token_past_skipped (state)), "NAME:c");
  // The scratch cursor has not moved since the drop, so text points into room that was given back.
  EXPECT_EQ (state->scratch_pool_b->cursor, text);
  EXPECT_DEATH ({ (void) text[4]; }, "use-after-poison");
  // The copy is 27 bytes, the same length as the dropped literal with its quotes, so it lands at
  // text. Byte 4 of the copy is 'x'.
  scratch_copy (state, ubytes ("a text of the same length.."), 27);
  EXPECT_EQ (text[4], 'x');
#endif
}

TEST_F (Lexer, ModuleControlLines)
{
  auto modules = [] (preprocessor_settings &s) { s.cxx_modules = true; };
  start (lang_cxx20, "export import foo;\nimport\nx\n", modules);
  // The host sees the keywords as the spaced names no source can spell;
  // their spellings stay as written.
  std::string names;
  for (int i = 0; i < 2; i++)
    {
      // The first two tokens are the keywords of the control line.
      const preprocessing_token *token = _cpp_lex_token (state);
      EXPECT_TRUE (token->flags & TF_NEVER_EXPAND);
      names += reinterpret_cast<const char *> (
        token->value.identifier.node->text);
      names += "|";
    }
  // The node texts have a trailing blank, unlike the spellings the tokens keep.
  EXPECT_EQ (names, "export |import |");
  EXPECT_EQ (state->header_unit_countdown, 3);
  EXPECT_EQ (tokens (), "NAME:foo ;:; PRAGMA_EOL NAME:import NAME:x");

  start (lang_cxx20, "export int x;\nmodule m;\n", modules);
  EXPECT_EQ (tokens (), "NAME:export NAME:int NAME:x ;:; NAME:module "
                        "NAME:m ;:; PRAGMA_EOL");
  EXPECT_TRUE (messages ().empty ());

  start (lang_cxx20, "", modules);
  // The text pushed next is lexed as an included file, so the module line there is reported.
  line_map_set_add (&maps, LC_ENTER, 0, "inc.h", 1);
  push ("module;\n");
  tokens ();
  EXPECT_EQ (messages (),
             (std::vector<std::string>{
               "module control-line cannot be in included file" }));
}

std::vector<std::string> first_tokens;

void
note_new_line (preprocessor_state *, const preprocessing_token *token, int)
{
  // Names are recorded by node text and other tokens by kind text.
  first_tokens.push_back (
    token->kind == TOKEN_NAME
      ? reinterpret_cast<const char *> (token->value.identifier.node->text)
      : token_kinds[token->kind].text);
}

TEST_F (Lexer, TheHostHearsOfEachLineOnce)
{
  start (lang_c17, "a b\\\n c\nd\n\ne");
  first_tokens.clear ();
  get_preprocessor_hooks (state)->on_new_line = note_new_line;
  // Peeking four tokens ahead reaches e without firing the line hook.
  EXPECT_EQ (describe (peek_token_ahead (state, 4)), "NAME:e");
  EXPECT_TRUE (first_tokens.empty ());
  tokens ();
  // The spliced "c" belongs to a's line, and the blank line adds nothing. The hook fires once for
  // each line with tokens and once more for EOF.
  EXPECT_EQ (first_tokens,
             (std::vector<std::string>{ "a", "d", "e", "EOF" }));
}

TEST_F (Lexer, LineBreaksInsideMacroArgumentsAreWhiteSpace)
{
  start (lang_c17, "a\nb\n");
  _cpp_lex_token (state);
  // While macro arguments are gathered, a line break is marked as both a space and a line start.
  state->reading_macro_args = 2;
  const preprocessing_token *b = _cpp_lex_token (state);
  EXPECT_EQ (b->flags & (TF_SPACE_BEFORE | TF_LINE_START),
             TF_SPACE_BEFORE | TF_LINE_START);
  // The end of the file while gathering arguments leaves the buffer open.
  EXPECT_EQ (_cpp_lex_token (state)->kind, TOKEN_EOF);
  EXPECT_NE (state->current_buffer, nullptr);
}

TEST_F (Lexer, PeekingAheadLeavesTheStreamAlone)
{
  start (lang_c17, "a + b\nc");
  // Peek offsets count from 0 at the next token, so 2 is b.
  EXPECT_EQ (describe (peek_token_ahead (state, 2)), "NAME:b");
  EXPECT_EQ (describe (peek_token_ahead (state, 0)), "NAME:a");
  // Peeking past the end gives EOF.
  EXPECT_EQ (peek_token_ahead (state, 9)->kind, TOKEN_EOF);
  EXPECT_EQ (tokens (), "NAME:a +:+ NAME:b NAME:c");
}

TEST_F (Lexer, InsertedSlotsGoBeforeTheLookaheads)
{
  start (lang_c17, "a b c");
  _cpp_lex_token (state);
  _cpp_lex_token (state);
  _cpp_lex_token (state);
  // The last two tokens, b and c, are put back as lookaheads.
  backup_lexer_tokens (state, 2);
  preprocessing_token *slot = insert_token_slot (state);
  slot->kind = TOKEN_COMMA;
  // The inserted slot sits before those lookaheads, so later reads return only b and c. The slot
  // keeps the kind set on it.
  EXPECT_EQ (tokens (), "NAME:b NAME:c");
  EXPECT_EQ (describe (slot), ",:,");
}

TEST_F (Lexer, ManyTokensOnOneLineSpanRuns)
{
  std::string text;
  // 600 names on one line; peeking 520 ahead must carry across several runs of token storage.
  for (int i = 0; i < 600; i++)
    text += "x ";
  start (lang_c17, text);
  EXPECT_EQ (describe (peek_token_ahead (state, 520)), "NAME:x");
  int count = 0;
  while (_cpp_lex_token (state)->kind != TOKEN_EOF)
    count++;
  EXPECT_EQ (count, 600);
}

// Texts allocated with nothing after their newline: whatever ends a line,
// the lexer reads nothing beyond it.
TEST_F (Lexer, NothingIsReadPastTheLastNewline)
{
  const char *endings[] = {
    "a %", "a %:", "a <", "a <:", "a .", "a ..", "a u8", "a u", "a R",
    "a \xe2", "a \xe2\x80", "\"\\N{", "\"\\u20", "a\\u{20", "1e",
    "/* *", "// \xe2\x80", "a ?", "a ??", "R\"(", "R\"x", "'\\", "a $",
  };
  for (const char *ending : endings)
    {
      create (lang_cxx23);
      // Bidirectional-control checks, bad-UTF-8 warnings and trigraphs are all switched on, so
      // their scanning paths also meet each ending.
      get_preprocessor_settings (state)->bidi_warning_mode = 7;
      get_preprocessor_settings (state)->warn_bad_utf8 = 1;
      get_preprocessor_settings (state)->accept_trigraphs = true;
      finish_option_setup (state);
      line_map_set_free (&maps);
      line_map_set_init (&maps, 1);
      line_map_set_add (&maps, LC_ENTER, 0, "t.c", 1);
      line_map_set_start_line (&maps, 1, 0);
      size_t length = strlen (ending);
      unsigned char *copy = padded_copy (ending, length);
      open_buffer (state, copy, length, false)->text_to_free = copy;
      // There is nothing to compare. Each ending only has to be lexed to EOF.
      tokens ();
    }
}

// The bound under which the lexer skips the test for due line notes may
// lie below the next note, never above it: a sanitized build makes a bound
// that would pass a splice by an internal error.
TEST_F (Lexer, ANoteBoundAboveTheNextNoteIsAnInternalError)
{
#if !defined(TAV_SANITIZED_BUILD)
  GTEST_SKIP () << "the check is compiled out without the sanitizers";
#else
  start (lang_c17, "a \\\nb\n");
  EXPECT_EQ (describe (_cpp_lex_token (state)), "NAME:a");
  input_buffer *buffer = state->current_buffer;
  ASSERT_LT (buffer->note_index, buffer->note_count);
  // Moves the bound one past the next note's position, so the splice note would be passed by.
  buffer->next_note_position = buffer->notes[buffer->note_index].position + 1;
  EXPECT_DEATH (_cpp_lex_token (state), "internal compiler error: in notes_due");
#endif
}

TEST_F (Lexer, BidiClassification)
{
  const struct
  {
    const char *text;
    bool long_form;
    bidi_control_kind kind;
  } cases[] = {
    { "202A", false, BIDI_LRE },    { "202e", false, BIDI_RLO },
    { "2066", false, BIDI_LRI },    { "2069", false, BIDI_PDI },
    { "200F", false, BIDI_RLM },    { "202F", false, BIDI_NONE },
    { "0000202C", true, BIDI_PDF }, { "0001202A", true, BIDI_NONE },
    { "{0000202A}", false, BIDI_LRE }, { "{202G}", false, BIDI_NONE },
    { "{2068}", false, BIDI_FSI },
  };
  // Hex digits match in either case, and "202F" is not a control. The long form must start with
  // 0000. A braced form accepts eight digits, and a bad hex digit gives BIDI_NONE.
  for (const auto &k : cases)
    EXPECT_EQ (classify_bidi_ucn (reinterpret_cast<const unsigned char *> (
                                    k.text),
                                  k.long_form)
                 .kind,
               k.kind)
      << k.text;
  EXPECT_STREQ (bidi_to_str (BIDI_RLM), "U+200F (RIGHT-TO-LEFT MARK)");
}

TEST_F (Lexer, BidiNamedEscapesAndNesting)
{
  start (lang_cxx23,
         "\"\\N{RIGHT-TO-LEFT OVERRIDE}\" \"\\N{right-to-left override}\"\n",
         [] (preprocessor_settings &s) { s.bidi_warning_mode = 7; });
  // With warning mode 7, this pair of literals gives exactly the two messages below.
  tokens ();
  EXPECT_EQ (messages (),
             (std::vector<std::string>{
               "found problematic Unicode character \"U+202E "
               "(RIGHT-TO-LEFT OVERRIDE)\"",
               "unpaired UTF-8 bidirectional control character detected" }));

  // Seventeen embeddings overflow the inline frames; all are reported.
  std::string line = "// ";
  for (int i = 0; i < 17; i++)
    line += "\xe2\x80\xaa";
  start (lang_c17, line,
         [] (preprocessor_settings &s) { s.bidi_warning_mode = 1; });
  _cpp_lex_token (state);
  // All seventeen embeddings in the comment are covered by a single report in the plural.
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].message,
             "unpaired UTF-8 bidirectional control characters detected");
  // No embedding frames remain after the line.
  EXPECT_EQ (bidi_stack_depth (), 0u);
}

} // namespace
