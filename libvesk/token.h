/* The token record that every stage after line cleaning works on, and the
   runs of token slots the lexer fills.  The kind table and the operations
   that spell, print and compare tokens build on this record.  */
#ifndef TAV_LIBVESK_TOKEN_H
#define TAV_LIBVESK_TOKEN_H

#include <cstdint>

struct ident_node;
typedef uint32_t location_id;

/* The kinds the state itself makes tokens of; the full kind table keeps
   these numbers.  */
enum : uint8_t
{
  TOKEN_EOF = 22,
  TOKEN_CHAR = 57,
  TOKEN_WCHAR = 58,
  TOKEN_CHAR16 = 59,
  TOKEN_CHAR32 = 60,
  TOKEN_UTF8CHAR = 61,
  TOKEN_STRING = 63,
  TOKEN_WSTRING = 64,
  TOKEN_STRING16 = 65,
  TOKEN_STRING32 = 66,
  TOKEN_UTF8STRING = 67,
  TOKEN_PADDING = 85
};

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

/* One run of token slots; runs are chained and the chain only grows.  */
struct token_chunk
{
  token_chunk *next;
  token_chunk *prev;
  preprocessing_token *base;
  preprocessing_token *limit;
};

enum
{
  TOKEN_RUN_SIZE = 250
};

void token_chunk_init (token_chunk *run, unsigned count);

#endif
