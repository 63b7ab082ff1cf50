/* The token record that every stage after line cleaning works on, and the
   runs of token slots the lexer fills.  The kind table and the operations
   that spell, print and compare tokens build on this record.  */
#ifndef TAV_LIBVESK_TOKEN_H
#define TAV_LIBVESK_TOKEN_H

#include <cstdint>
#include <cstdio>

struct ident_node;
typedef uint32_t location_id;

/* Token kinds: the row numbers of the kind table.  Kinds up to
   TOKEN_LSHIFT can take a following '=' to form another operator.  */
enum token_kind : uint8_t
{
  TOKEN_EQ,
  TOKEN_NOT,
  TOKEN_GREATER,
  TOKEN_LESS,
  TOKEN_PLUS,
  TOKEN_MINUS,
  TOKEN_MULT,
  TOKEN_DIV,
  TOKEN_MOD,
  TOKEN_AND,
  TOKEN_OR,
  TOKEN_XOR,
  TOKEN_RSHIFT,
  TOKEN_LSHIFT,
  TOKEN_COMPL,
  TOKEN_AND_AND,
  TOKEN_OR_OR,
  TOKEN_QUERY,
  TOKEN_COLON,
  TOKEN_COMMA,
  TOKEN_OPEN_PAREN,
  TOKEN_CLOSE_PAREN,
  TOKEN_EOF,
  TOKEN_EQ_EQ,
  TOKEN_NOT_EQ,
  TOKEN_GREATER_EQ,
  TOKEN_LESS_EQ,
  TOKEN_SPACESHIP,
  TOKEN_PLUS_EQ,
  TOKEN_MINUS_EQ,
  TOKEN_MULT_EQ,
  TOKEN_DIV_EQ,
  TOKEN_MOD_EQ,
  TOKEN_AND_EQ,
  TOKEN_OR_EQ,
  TOKEN_XOR_EQ,
  TOKEN_RSHIFT_EQ,
  TOKEN_LSHIFT_EQ,
  TOKEN_HASH,
  TOKEN_PASTE,
  TOKEN_OPEN_SQUARE,
  TOKEN_CLOSE_SQUARE,
  TOKEN_OPEN_BRACE,
  TOKEN_CLOSE_BRACE,
  TOKEN_SEMICOLON,
  TOKEN_ELLIPSIS,
  TOKEN_PLUS_PLUS,
  TOKEN_MINUS_MINUS,
  TOKEN_DEREF,
  TOKEN_DOT,
  TOKEN_SCOPE,
  TOKEN_DEREF_STAR,
  TOKEN_DOT_STAR,
  TOKEN_ATSIGN,
  TOKEN_NAME,
  TOKEN_AT_NAME,
  TOKEN_NUMBER,
  TOKEN_CHAR,
  TOKEN_WCHAR,
  TOKEN_CHAR16,
  TOKEN_CHAR32,
  TOKEN_UTF8CHAR,
  TOKEN_OTHER,
  TOKEN_STRING,
  TOKEN_WSTRING,
  TOKEN_STRING16,
  TOKEN_STRING32,
  TOKEN_UTF8STRING,
  TOKEN_OBJC_STRING,
  TOKEN_HEADER_NAME,
  TOKEN_UNEVAL_STRING,
  TOKEN_CHAR_USERDEF,
  TOKEN_WCHAR_USERDEF,
  TOKEN_CHAR16_USERDEF,
  TOKEN_CHAR32_USERDEF,
  TOKEN_UTF8CHAR_USERDEF,
  TOKEN_STRING_USERDEF,
  TOKEN_WSTRING_USERDEF,
  TOKEN_STRING16_USERDEF,
  TOKEN_STRING32_USERDEF,
  TOKEN_UTF8STRING_USERDEF,
  TOKEN_COMMENT,
  TOKEN_MACRO_ARG,
  TOKEN_PRAGMA,
  TOKEN_PRAGMA_EOL,
  TOKEN_PADDING,
  TOKEN_KIND_COUNT
};

/* How a kind is spelled.  */
enum spelling_category : uint32_t
{
  SPELLED_FIXED = 0,
  SPELLED_BY_NODE = 1,
  SPELLED_BY_TEXT = 2,
  NOT_SPELLABLE = 3
};

struct token_kind_row
{
  spelling_category category;
  const char *text;
};

extern const token_kind_row token_kinds[TOKEN_KIND_COUNT];

enum : uint16_t
{
  TF_SPACE_BEFORE = 0x0001,
  TF_DIGRAPH_SPELLING = 0x0002,
  TF_HASH_OPERAND = 0x0004,
  TF_PASTE_WITH_NEXT = 0x0008,
  TF_OPERATOR_WORD = 0x0010,
  TF_FALLTHROUGH_BEFORE = 0x0020,
  TF_DOUBLE_COLON = 0x0080,
  TF_OPERATOR_DIGRAPH = 0x0100,
  TF_SPACE_BEFORE_OPERATOR = 0x0200,
  TF_NEVER_EXPAND = 0x0400,
  TF_FROM_PRAGMA_OPERATOR = 0x0800,
  TF_LINE_START = 0x1000
};

struct preprocessing_token
{
  location_id location;
  uint8_t kind;
  uint16_t flags;
  union
  {
    struct
    {
      ident_node *node;
      ident_node *spelling;
    } identifier;
    struct
    {
      uint32_t length;
      const unsigned char *text;
    } literal;
    struct
    {
      uint32_t index;
      ident_node *spelling;
    } macro_arg;
    uint32_t token_number;
    const preprocessing_token *source;
    uint32_t pragma_id;
  } value;
};

/* One run of token slots; runs are chained and the chain only grows.  The
   ordinal is the run's place in the chain (the first is 0), so that slots
   of different runs can be compared.  */
struct token_chunk
{
  token_chunk *next;
  token_chunk *prev;
  preprocessing_token *base;
  preprocessing_token *limit;
  uint32_t ordinal;
};

enum
{
  TOKEN_RUN_SIZE = 250
};

void token_chunk_init (token_chunk *run, unsigned count);

struct preprocessor_state;

/* Which member of a token's value is in use.  */
enum token_value_member
{
  TV_IDENTIFIER = 0,
  TV_SOURCE = 1,
  TV_TEXT = 2,
  TV_ARG_INDEX = 3,
  TV_TOKEN_NUMBER = 4,
  TV_PRAGMA_ID = 5,
  TV_NONE = 6
};

unsigned token_spelling_length (const preprocessing_token *token);
unsigned char *token_spell_into (preprocessor_state *state,
                                 const preprocessing_token *token,
                                 unsigned char *buffer, bool as_written);
unsigned char *spell_identifier_ucn (unsigned char *buffer,
                                     const ident_node *node);
int utf8_to_ucn (unsigned char *buffer, const unsigned char *text);
unsigned char *token_spelling_copy (preprocessor_state *state,
                                    const preprocessing_token *token);
void token_write (const preprocessing_token *token, FILE *stream);
const char *token_kind_name (int kind, uint16_t flags);
bool tokens_equivalent (const preprocessing_token *a,
                        const preprocessing_token *b);
bool tokens_would_paste (preprocessor_state *state,
                         const preprocessing_token *first,
                         const preprocessing_token *second);
int token_value_kind (const preprocessing_token *token);
bool token_is_identifier_named (const preprocessing_token *token,
                                const char *text);

#endif
