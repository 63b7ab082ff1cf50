// Tokens: the kind table, spelling into buffers and streams, kind names,
// equivalence and the paste check.
#include "host.h"

#include <cstdio>
#include <cstring>

namespace {

class Tokens : public PreprocessorHost
{
protected:
  // Every Tokens test starts from a lang_cxx17_ext state.
  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    create (lang_cxx17_ext);
  }
  // A zeroed token with only a kind and flags set; the value and location stay zero.
  preprocessing_token op (int kind, uint16_t flags = 0)
  {
    preprocessing_token t = {};
    t.kind = (uint8_t) kind;
    t.flags = flags;
    return t;
  }
  // The node and the spelling are looked up separately, so a token can spell differently from the
  // identifier it names.
  preprocessing_token name (const char *text, const char *spelling = nullptr)
  {
    preprocessing_token t = op (TOKEN_NAME);
    t.value.identifier.node = lookup_identifier_text (state, text);
    t.value.identifier.spelling
      = lookup_identifier_text (state, spelling ? spelling : text);
    return t;
  }
  preprocessing_token literal (int kind, const char *text)
  {
    preprocessing_token t = op (kind);
    t.value.literal.length = (uint32_t) strlen (text);
    t.value.literal.text = reinterpret_cast<const unsigned char *> (text);
    return t;
  }
  // token_spell_into returns the end of what it wrote. The 256-byte buffer is enough for every
  // token used here.
  std::string spell (const preprocessing_token &t, bool as_written = false)
  {
    unsigned char buffer[256];
    unsigned char *end = token_spell_into (state, &t, buffer, as_written);
    return std::string (reinterpret_cast<char *> (buffer), end - buffer);
  }
  int value_kind (preprocessing_token t) { return token_value_kind (&t); }
  std::string written (const preprocessing_token &t)
  {
    char *text = nullptr;
    size_t size = 0;
    // token_write prints to a memory stream. fclose completes text and size, and the caller frees
    // the text afterwards.
    FILE *stream = open_memstream (&text, &size);
    token_write (&t, stream);
    fclose (stream);
    std::string result (text, size);
    free (text);
    return result;
  }
};

TEST_F (Tokens, KindTable)
{
  EXPECT_STREQ (token_kinds[TOKEN_SPACESHIP].text, "<=>");
  EXPECT_STREQ (token_kinds[TOKEN_EOF].text, "EOF");
  EXPECT_EQ (token_kinds[TOKEN_EOF].category, NOT_SPELLABLE);
  EXPECT_EQ (token_kinds[TOKEN_ATSIGN].category, SPELLED_FIXED);
  EXPECT_STREQ (token_kinds[TOKEN_COMMENT].text, "COMMENT");
  // Pins these kinds' numeric values, so reordering the kind enumeration fails here.
  EXPECT_EQ (TOKEN_COMMENT, 81);
  EXPECT_EQ (TOKEN_PADDING, 85);
  // User-defined literal kinds follow their plain kinds.
  EXPECT_EQ (TOKEN_CHAR + 14, TOKEN_CHAR_USERDEF);
  EXPECT_EQ (TOKEN_UTF8STRING + 13, TOKEN_UTF8STRING_USERDEF);
}

TEST_F (Tokens, SpellingOperatorsDigraphsAndWords)
{
  // TF_DIGRAPH_SPELLING switches both spelling and token_kind_name to the digraph form.
  EXPECT_EQ (spell (op (TOKEN_HASH, TF_DIGRAPH_SPELLING)), "%:");
  EXPECT_EQ (spell (op (TOKEN_PASTE, TF_DIGRAPH_SPELLING)), "%:%:");
  EXPECT_EQ (spell (op (TOKEN_CLOSE_BRACE, TF_DIGRAPH_SPELLING)), "%>");
  EXPECT_EQ (spell (op (TOKEN_LSHIFT_EQ)), "<<=");
  EXPECT_STREQ (token_kind_name (TOKEN_HASH, TF_DIGRAPH_SPELLING), "%:");
  // TF_OPERATOR_WORD makes the kind name the word, while without the flag the punctuator is named.
  EXPECT_STREQ (token_kind_name (TOKEN_OR_EQ, TF_OPERATOR_WORD), "or_eq");
  EXPECT_STREQ (token_kind_name (TOKEN_OR_EQ, 0), "|=");
  EXPECT_STREQ (token_kind_name (TOKEN_NAME, 0), "NAME");

  // A token of kind TOKEN_AND flagged as an operator word spells from its identifier node, and its
  // value is still an identifier.
  preprocessing_token word = name ("bitand");
  word.kind = TOKEN_AND;
  word.flags = TF_OPERATOR_WORD;
  EXPECT_EQ (spell (word), "bitand");
  EXPECT_EQ (written (word), "bitand");
  EXPECT_EQ (token_value_kind (&word), TV_IDENTIFIER);
}

TEST_F (Tokens, IdentifiersSpellWithUcnsWhenCanonical)
{
  preprocessing_token t = name ("caf\xc3\xa9", "caf\\u00e9");
  // The default spelling is canonical, using the long \U form. as_written keeps the spelling
  // node's text.
  EXPECT_EQ (spell (t), "caf\\U000000e9");
  EXPECT_EQ (spell (t, true), "caf\\u00e9");
  EXPECT_EQ (written (t), "caf\\U000000e9");
  // The length is larger than the 13 bytes spelled, so it is not the exact size of the spelling.
  EXPECT_EQ (token_spelling_length (&t), 50u);
  EXPECT_STREQ (reinterpret_cast<char *> (token_spelling_copy (state, &t)),
                "caf\\U000000e9");
  preprocessing_token smile = name ("\xf0\x9f\x98\x80");
  // A name with no separate spelling is still spelled in the \U form.
  EXPECT_EQ (spell (smile), "\\U0001f600");
  // The match is against the node's text, not the spelling, and the whole name must match.
  EXPECT_TRUE (token_is_identifier_named (&t, "caf\xc3\xa9"));
  EXPECT_FALSE (token_is_identifier_named (&t, "caf"));
}

TEST_F (Tokens, LiteralsAndUnspellableKinds)
{
  preprocessing_token s = literal (TOKEN_STRING, "\"a b\"");
  EXPECT_EQ (spell (s), "\"a b\"");
  EXPECT_EQ (token_spelling_length (&s), 5u);
  // A header name is written in double quotes.
  EXPECT_EQ (written (literal (TOKEN_HEADER_NAME, "stdio.h")),
             "\"stdio.h\"");
  preprocessing_token dot = op (TOKEN_DOT);
  // A one-character punctuator reports 6, another value that is not the exact spelled size.
  EXPECT_EQ (token_spelling_length (&dot), 6u);

  // Spelling a padding token writes nothing and records an internal-error report.
  EXPECT_EQ (spell (op (TOKEN_PADDING)), "");
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].level, DL_ICE);
  EXPECT_EQ (reports ()[0].message, "unspellable token PADDING");
  EXPECT_EQ (written (op (TOKEN_EOF)), "");
}

TEST_F (Tokens, Equivalence)
{
  // token_number takes part in the comparison, but location does not.
  preprocessing_token a = op (TOKEN_PASTE), b = op (TOKEN_PASTE);
  a.value.token_number = 1;
  b.value.token_number = 2;
  EXPECT_FALSE (tokens_equivalent (&a, &b));
  b.value.token_number = 1;
  b.location = 99;
  EXPECT_TRUE (tokens_equivalent (&a, &b));
  preprocessing_token p1 = op (TOKEN_PADDING), p2 = op (TOKEN_PADDING);
  p2.value.source = &a;
  // A padding token's source is ignored.
  EXPECT_TRUE (tokens_equivalent (&p1, &p2));
  preprocessing_token spaced = op (TOKEN_PLUS, TF_SPACE_BEFORE);
  preprocessing_token plain = op (TOKEN_PLUS);
  // TF_SPACE_BEFORE counts: the same punctuator with and without it differs.
  EXPECT_FALSE (tokens_equivalent (&spaced, &plain));
  preprocessing_token x1 = literal (TOKEN_NUMBER, "12"),
                      x2 = literal (TOKEN_NUMBER, "12"),
                      x3 = literal (TOKEN_NUMBER, "13");
  // Literals compare by kind and text. Names compare by identifier node.
  EXPECT_TRUE (tokens_equivalent (&x1, &x2));
  EXPECT_FALSE (tokens_equivalent (&x1, &x3));
  preprocessing_token n1 = name ("n"), n2 = name ("n"), m = name ("m");
  EXPECT_TRUE (tokens_equivalent (&n1, &n2));
  EXPECT_FALSE (tokens_equivalent (&n1, &m));
}

TEST_F (Tokens, PasteCheck)
{
  struct
  {
    preprocessing_token first, second;
    bool paste;
  } cases[] = {
    { op (TOKEN_PLUS), op (TOKEN_PLUS), true },
    { op (TOKEN_PLUS), op (TOKEN_EQ), true },
    { op (TOKEN_PLUS), op (TOKEN_MINUS), false },
    { op (TOKEN_LSHIFT), op (TOKEN_EQ_EQ), true },
    { op (TOKEN_MINUS), op (TOKEN_GREATER), true },
    { op (TOKEN_LESS), op (TOKEN_COLON), true },
    { op (TOKEN_LESS), op (TOKEN_OPEN_BRACE, TF_DIGRAPH_SPELLING), true },
    { op (TOKEN_MOD), op (TOKEN_GREATER), true },
    { op (TOKEN_OR), op (TOKEN_OR_OR), true },
    { op (TOKEN_HASH), op (TOKEN_HASH, TF_DIGRAPH_SPELLING), true },
    { op (TOKEN_DEREF), op (TOKEN_MULT), true },
    { op (TOKEN_DIV), op (TOKEN_MULT), true },
    { op (TOKEN_COMMA), op (TOKEN_COMMA), false },
    { name ("a"), literal (TOKEN_NUMBER, "1e3"), true },
    { name ("a"), literal (TOKEN_NUMBER, "1.0"), false },
    { name ("a"), literal (TOKEN_NUMBER, "1$"), true },
    { name ("a"), name ("b"), true },
    { name ("a"), literal (TOKEN_STRING, "\"s\""), true },
    { name ("a"), literal (TOKEN_WSTRING, "L\"s\""), false },
    { op (TOKEN_DOT), literal (TOKEN_NUMBER, "5"), true },
    { op (TOKEN_DOT), op (TOKEN_DOT), true },
    { literal (TOKEN_NUMBER, "1"), op (TOKEN_PLUS), true },
    { literal (TOKEN_NUMBER, "1"), op (TOKEN_DOT), true },
    { literal (TOKEN_NUMBER, "1"), op (TOKEN_MULT), false },
    { literal (TOKEN_OTHER, "\\"), name ("u"), true },
    { literal (TOKEN_OTHER, "@"), name ("u"), false },
    { literal (TOKEN_STRING, "\"s\""), name ("x"), true },
    { literal (TOKEN_STRING, "\"s\""), literal (TOKEN_NUMBER, "_x"), true },
    { literal (TOKEN_STRING, "\"s\""), literal (TOKEN_NUMBER, "1"), false },
  };
  // The index is printed so that a failing row can be found.
  for (size_t i = 0; i < std::size (cases); i++)
    EXPECT_EQ (tokens_would_paste (state, &cases[i].first, &cases[i].second),
               cases[i].paste)
      << i;

  // An operator word pastes as a name; '@' pastes only in Objective-C.
  preprocessing_token word = name ("and");
  word.kind = TOKEN_AND_AND;
  word.flags = TF_OPERATOR_WORD;
  preprocessing_token x = name ("x");
  EXPECT_TRUE (tokens_would_paste (state, &word, &x));
  preprocessing_token at = literal (TOKEN_OTHER, "@");
  get_preprocessor_settings (state)->is_objc = true;
  EXPECT_TRUE (tokens_would_paste (state, &at, &x));
  get_preprocessor_settings (state)->user_defined_literals = false;
  preprocessing_token s = literal (TOKEN_STRING, "\"s\"");
  EXPECT_FALSE (tokens_would_paste (state, &s, &x));
}

TEST_F (Tokens, ValueKinds)
{
  // The value kind follows from the token kind alone. Comma and EOF carry no value.
  EXPECT_EQ (value_kind (op (TOKEN_PADDING)), TV_SOURCE);
  EXPECT_EQ (value_kind (op (TOKEN_MACRO_ARG)), TV_ARG_INDEX);
  EXPECT_EQ (value_kind (op (TOKEN_PRAGMA)), TV_PRAGMA_ID);
  EXPECT_EQ (value_kind (op (TOKEN_PASTE)), TV_TOKEN_NUMBER);
  EXPECT_EQ (value_kind (op (TOKEN_COMMA)), TV_NONE);
  EXPECT_EQ (value_kind (op (TOKEN_EOF)), TV_NONE);
  EXPECT_EQ (value_kind (literal (TOKEN_COMMENT, "/**/")), TV_TEXT);
}

} // namespace
