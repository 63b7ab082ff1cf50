/* The token kind table and the small operations on tokens: spelling them
   into buffers and streams, naming their kinds, comparing them for macro
   redefinition, and deciding whether two printed tokens would run
   together.  */
#include "libvesk/errors.h"
#include "libvesk/internal.h"

#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"

#include <cstdlib>
#include <cstring>

// Spells, prints, names and compares preprocessing tokens, all driven by token_kinds, a table
// indexed by kind that records how each kind is spelled. A token's spelling category picks its
// path: fixed kinds use the table text or a digraph form, names use their identifier node,
// literals use their stored bytes, and the remaining kinds cannot be spelled.
// token_spelling_length gives an upper bound that token_spell_into stays within, and
// token_spelling_copy pairs the two over scratch memory. tokens_equivalent compares flags and the
// union member that token_value_kind selects, and tokens_would_paste decides whether two adjacent
// printed tokens could lex differently without a space.
#define FIXED(text) { SPELLED_FIXED, text }
#define BY_NODE(name) { SPELLED_BY_NODE, name }
#define BY_TEXT(name) { SPELLED_BY_TEXT, name }
#define UNSPELLABLE(name) { NOT_SPELLABLE, name }

// One row per token_kind in enum order, since every lookup indexes the table by kind. For fixed
// kinds the text is the spelling itself; for the other categories it is only a kind name, which
// token_kind_name returns and the unspellable-token diagnostic prints.
const token_kind_row token_kinds[TOKEN_KIND_COUNT] = {
  FIXED ("="),   FIXED ("!"),   FIXED (">"),   FIXED ("<"),
  FIXED ("+"),   FIXED ("-"),   FIXED ("*"),   FIXED ("/"),
  FIXED ("%"),   FIXED ("&"),   FIXED ("|"),   FIXED ("^"),
  FIXED (">>"),  FIXED ("<<"),  FIXED ("~"),   FIXED ("&&"),
  FIXED ("||"),  FIXED ("?"),   FIXED (":"),   FIXED (","),
  FIXED ("("),   FIXED (")"),   UNSPELLABLE ("EOF"),
  FIXED ("=="),  FIXED ("!="),  FIXED (">="),  FIXED ("<="),
  FIXED ("<=>"), FIXED ("+="),  FIXED ("-="),  FIXED ("*="),
  FIXED ("/="),  FIXED ("%="),  FIXED ("&="),  FIXED ("|="),
  FIXED ("^="),  FIXED (">>="), FIXED ("<<="), FIXED ("#"),
  FIXED ("##"),  FIXED ("["),   FIXED ("]"),   FIXED ("{"),
  FIXED ("}"),   FIXED (";"),   FIXED ("..."), FIXED ("++"),
  FIXED ("--"),  FIXED ("->"),  FIXED ("."),   FIXED ("::"),
  FIXED ("->*"), FIXED (".*"),  FIXED ("@"),
  BY_NODE ("NAME"),
  BY_NODE ("AT_NAME"),
  BY_TEXT ("NUMBER"),
  BY_TEXT ("CHAR"),
  BY_TEXT ("WCHAR"),
  BY_TEXT ("CHAR16"),
  BY_TEXT ("CHAR32"),
  BY_TEXT ("UTF8CHAR"),
  BY_TEXT ("OTHER"),
  BY_TEXT ("STRING"),
  BY_TEXT ("WSTRING"),
  BY_TEXT ("STRING16"),
  BY_TEXT ("STRING32"),
  BY_TEXT ("UTF8STRING"),
  BY_TEXT ("OBJC_STRING"),
  BY_TEXT ("HEADER_NAME"),
  BY_TEXT ("UNEVAL_STRING"),
  BY_TEXT ("CHAR_USERDEF"),
  BY_TEXT ("WCHAR_USERDEF"),
  BY_TEXT ("CHAR16_USERDEF"),
  BY_TEXT ("CHAR32_USERDEF"),
  BY_TEXT ("UTF8CHAR_USERDEF"),
  BY_TEXT ("STRING_USERDEF"),
  BY_TEXT ("WSTRING_USERDEF"),
  BY_TEXT ("STRING16_USERDEF"),
  BY_TEXT ("STRING32_USERDEF"),
  BY_TEXT ("UTF8STRING_USERDEF"),
  BY_TEXT ("COMMENT"),
  UNSPELLABLE ("MACRO_ARG"),
  UNSPELLABLE ("PRAGMA"),
  UNSPELLABLE ("PRAGMA_EOL"),
  UNSPELLABLE ("PADDING"),
};

#undef FIXED
#undef BY_NODE
#undef BY_TEXT
#undef UNSPELLABLE

namespace {

/* The spellings of the kinds from TOKEN_HASH to TOKEN_CLOSE_BRACE when
   written as digraphs.  */
const char *const digraph_forms[] = { "%:", "%:%:", "<:", ":>", "<%", "%>" };

spelling_category
category_of (const preprocessing_token *token)
{
  // The kind indexes token_kinds directly, so it must be below TOKEN_KIND_COUNT.
  return token_kinds[token->kind].category;
}

bool
is_operator_word (const preprocessing_token *token)
{
  // A token with this flag keeps an operator's kind and fixed category, but the functions here
  // spell, print and paste-check it as a name.
  return token->flags & TF_OPERATOR_WORD;
}

// Digraph forms exist only for the six kinds TOKEN_HASH through TOKEN_CLOSE_BRACE, whose enum
// order matches digraph_forms: TOKEN_OPEN_SQUARE minus TOKEN_HASH is 2, giving "<:". Outside that
// range the digraph flag is ignored and the table text is returned, which for non-fixed kinds is
// the kind name.
const char *
fixed_spelling (int kind, uint16_t flags)
{
  if ((flags & TF_DIGRAPH_SPELLING) && kind >= TOKEN_HASH
      && kind <= TOKEN_CLOSE_BRACE)
    return digraph_forms[kind - TOKEN_HASH];
  return token_kinds[kind].text;
}

// Returns the end of the copied bytes so that spellers can return it directly; a zero count skips
// memcpy, so an empty source is never handed to it.
unsigned char *
copy_bytes (unsigned char *buffer, const void *bytes, size_t n)
{
  if (n)
    memcpy (buffer, bytes, n);
  return buffer + n;
}

/* Writes "\U" and eight lower-case hexadecimal digits.  */
void
write_ucn (unsigned char *buffer, uint32_t value)
{
  // Exactly ten bytes are written with no terminator; digits go from the high nibble down, so 0xe9
  // becomes \U000000e9.
  static const char digits[] = "0123456789abcdef";
  buffer[0] = '\\';
  buffer[1] = 'U';
  for (int i = 0; i < 8; i++)
    buffer[2 + i] = (unsigned char) digits[(value >> (28 - 4 * i)) & 0xf];
}

/* Reads a token's kind for the paste check: an operator word counts as a
   name.  */
int
paste_kind (const preprocessing_token *token)
{
  return is_operator_word (token) ? TOKEN_NAME : token->kind;
}

bool
is_string_kind (int kind)
{
  // Only the five plain string kinds count; user-defined, header-name, unevaluated and Objective-C
  // strings do not, so only these may take a suffix in the paste check.
  return kind == TOKEN_STRING || kind == TOKEN_WSTRING
         || kind == TOKEN_STRING16 || kind == TOKEN_STRING32
         || kind == TOKEN_UTF8STRING;
}

bool
text_is_identifier_like (preprocessor_state *state,
                         const preprocessing_token *token)
{
  // Every byte must be an identifier-start or digit character, or '$' when the dollar setting
  // allows it; empty text passes. A NUMBER such as 123 passes, so printing it right after the name
  // x would form x123.
  const unsigned char *text = token->value.literal.text;
  for (uint32_t i = 0; i < token->value.literal.length; i++)
    {
      unsigned char c = text[i];
      bool ok = (char_class_table[c] & (CC_IDSTART | CC_DIGIT))
                || (c == '$' && state->settings.dollar_in_identifiers);
      if (!ok)
        return false;
    }
  return true;
}

} // namespace

// Decodes one UTF-8 sequence at TEXT, writes it as a ten-byte UCN and returns the bytes consumed.
// The leading one bits of the lead byte give the length (at most 7), the lead's remaining bits the
// top of the value, and each continuation byte six more bits. For 0xC3 0xA9 the length is 2, the
// lead keeps 0xC3 & 0x1f = 0x03, and (0x03 << 6) | 0x29 = 0xe9 gives \U000000e9. A byte below 0x80
// returns 1 and is still written as a UCN.
int
utf8_to_ucn (unsigned char *buffer, const unsigned char *text)
{
  unsigned char lead = text[0];
  int length = 1;
  uint32_t value = lead;
  if (lead >= 0x80)
    {
      length = 0;
      while (length < 7 && (lead & (0x80u >> length)))
        length++;
      value = lead & (0xffu >> (length + 1));
      for (int i = 1; i < length; i++)
        {
          // A continuation byte must have the form 10xxxxxx; any other is reported as an internal
          // assertion failure.
          if ((text[i] & 0xc0) != 0x80)
            report_internal_assertion_failure ("libvesk/lex", __LINE__,
                                               __func__);
          value = (value << 6) | (text[i] & 0x3f);
        }
    }
  write_ucn (buffer, value);
  return length;
}

unsigned char *
spell_identifier_ucn (unsigned char *buffer, const ident_node *node)
{
  // ASCII bytes are copied as they are and each multibyte character becomes exactly ten bytes, so
  // the output never exceeds ten times the node's length, the bound token_spelling_length allows.
  // Nothing is terminated.
  for (uint32_t i = 0; i < node->length;)
    {
      unsigned char c = node->text[i];
      if (c < 0x80)
        {
          *buffer++ = c;
          i++;
          continue;
        }
      i += (uint32_t) utf8_to_ucn (buffer, node->text + i);
      buffer += 10;
    }
  return buffer;
}

unsigned
token_spelling_length (const preprocessing_token *token)
{
  // An upper bound rather than the exact length: callers size buffers with it before calling
  // token_spell_into.
  switch (category_of (token))
    {
    case SPELLED_BY_NODE:
      {
        /* Each byte may come back as a ten-byte UCN; as written, a
           named escape (\N{...}) can be longer still.  */
        unsigned length = token->value.identifier.node->length * 10;
        const ident_node *spelling = token->value.identifier.spelling;
        // The larger of the two bounds is kept: a three-byte name allows 30 bytes unless its
        // written spelling is longer.
        if (spelling && spelling->length > length)
          length = spelling->length;
        return length;
      }
    case SPELLED_BY_TEXT:
      return token->value.literal.length;
    default:
      // Fixed spellings, digraphs included, are at most four bytes ("%:%:"), so 6 covers them;
      // unspellable kinds write nothing.
      return 6;
    }
}

// Writes TOKEN at BUFFER without a terminator and returns the end; the buffer needs
// token_spelling_length bytes. AS_WRITTEN selects, for names and operator words, the identifier's
// recorded spelling node instead of the UCN form of its node.
unsigned char *
token_spell_into (preprocessor_state *state, const preprocessing_token *token,
                  unsigned char *buffer, bool as_written)
{
  switch (category_of (token))
    {
    case SPELLED_FIXED:
      // An operator word with the digraph flag still takes the fixed path; otherwise it falls
      // through and is spelled from its identifier like a name.
      if (!is_operator_word (token) || (token->flags & TF_DIGRAPH_SPELLING))
        {
          const char *text = fixed_spelling (token->kind, token->flags);
          return copy_bytes (buffer, text, strlen (text));
        }
      [[fallthrough]];
    case SPELLED_BY_NODE:
      if (!as_written)
        return spell_identifier_ucn (buffer, token->value.identifier.node);
      return copy_bytes (buffer, token->value.identifier.spelling->text,
                         token->value.identifier.spelling->length);
    case SPELLED_BY_TEXT:
      return copy_bytes (buffer, token->value.literal.text,
                         token->value.literal.length);
    case NOT_SPELLABLE:
      // Reaching here is an internal compiler error; nothing is written and BUFFER comes back
      // unchanged.
      issue_diagnostic (state, DL_ICE, "unspellable token %s",
                        token_kinds[token->kind].text);
      return buffer;
    }
  return buffer;
}

unsigned char *
token_spelling_copy (preprocessor_state *state,
                     const preprocessing_token *token)
{
  // Names are spelled in UCN form; the extra reserved byte holds the terminating NUL, and the
  // result lives in scratch memory.
  unsigned char *buffer
    = scratch_reserve (state, token_spelling_length (token) + 1);
  unsigned char *end = token_spell_into (state, token, buffer, false);
  *end = '\0';
  return buffer;
}

/* Most tokens are a few bytes: put byte by byte into the stream's buffer
   they cost a fraction of a call to fwrite, and the bytes reach the
   stream's buffer, and so the file, exactly as fwrite would put them.  */
static void
put_bytes (const unsigned char *bytes, size_t n, FILE *stream)
{
  // Above sixteen bytes a single fwrite call replaces the per-byte loop.
  if (n > 16)
    {
      fwrite (bytes, 1, n, stream);
      return;
    }
  for (size_t i = 0; i < n; i++)
    putc_unlocked (bytes[i], stream);
}

/* Identifiers on a stream: ASCII as it is, every other character as a
   UCN.  */
static void
write_identifier (const ident_node *node, FILE *stream)
{
  /* Nearly every name is plain ASCII and is written as it is stored,
     without a copy.  */
  uint32_t plain = 0;
  // Counts the ASCII prefix; only when it covers the whole name is the stored text written
  // directly.
  while (plain < node->length && node->text[plain] < 0x80)
    plain++;
  if (plain == node->length)
    {
      put_bytes (node->text, node->length, stream);
      return;
    }
  // The worst case is ten output bytes per byte of the name, as in spell_identifier_ucn.
  unsigned char *buffer = static_cast<unsigned char *> (
    malloc_or_exit ((size_t) node->length * 10 + 1));
  unsigned char *end = spell_identifier_ucn (buffer, node);
  fwrite (buffer, 1, (size_t) (end - buffer), stream);
  free (buffer);
}

// Prints TOKEN to STREAM as token_spell_into would with AS_WRITTEN false, except that a header
// name is wrapped in double quotes and an unspellable token prints nothing and raises no
// diagnostic.
void
token_write (const preprocessing_token *token, FILE *stream)
{
  switch (category_of (token))
    {
    case SPELLED_FIXED:
      if (!is_operator_word (token) || (token->flags & TF_DIGRAPH_SPELLING))
        {
          for (const char *p = fixed_spelling (token->kind, token->flags); *p;
               p++)
            putc_unlocked (*p, stream);
          return;
        }
      [[fallthrough]];
    case SPELLED_BY_NODE:
      write_identifier (token->value.identifier.node, stream);
      return;
    case SPELLED_BY_TEXT:
      if (token->kind == TOKEN_HEADER_NAME)
        putc ('"', stream);
      put_bytes (token->value.literal.text, token->value.literal.length,
                 stream);
      if (token->kind == TOKEN_HEADER_NAME)
        putc ('"', stream);
      return;
    case NOT_SPELLABLE:
      return;
    }
}

const char *
token_kind_name (int kind, uint16_t flags)
{
  // Digraph spelling is checked first, then operator words, whose name comes from
  // cxx_operator_word; otherwise the table text is returned, so TOKEN_NUMBER gives "NUMBER" and
  // TOKEN_PLUS gives "+".
  if (flags & TF_DIGRAPH_SPELLING)
    return fixed_spelling (kind, flags);
  if (flags & TF_OPERATOR_WORD)
    return cxx_operator_word (kind);
  return token_kinds[kind].text;
}

bool
tokens_equivalent (const preprocessing_token *a, const preprocessing_token *b)
{
  // Decides whether two tokens count as the same in a macro redefinition. Kind and every flag bit
  // must match, so a token with TF_SPACE_BEFORE never equals one without it.
  if (a->kind != b->kind || a->flags != b->flags)
    return false;
  switch (token_value_kind (a))
    {
    case TV_TEXT:
      return a->value.literal.length == b->value.literal.length
             && memcmp (a->value.literal.text, b->value.literal.text,
                        a->value.literal.length)
                  == 0;
    case TV_IDENTIFIER:
      return a->value.identifier.node == b->value.identifier.node
             && a->value.identifier.spelling == b->value.identifier.spelling;
    case TV_ARG_INDEX:
      return a->value.macro_arg.index == b->value.macro_arg.index
             && a->value.macro_arg.spelling == b->value.macro_arg.spelling;
    case TV_TOKEN_NUMBER:
      return a->value.token_number == b->value.token_number;
    default:
      return true;
    }
}

bool
tokens_would_paste (preprocessor_state *state,
                    const preprocessing_token *first,
                    const preprocessing_token *second)
{
  // True when printing SECOND right after FIRST could let them lex as other tokens, so the printer
  // needs a space between them. C is the first character of SECOND's fixed spelling, or 0 when
  // SECOND is not fixed or is an operator word; operator words enter through paste_kind as names.
  int a = paste_kind (first);
  int b = paste_kind (second);
  int c = 0;
  if (category_of (second) == SPELLED_FIXED && !is_operator_word (second))
    c = fixed_spelling (second->kind, second->flags)[0];

  // Kinds up to TOKEN_LSHIFT take a following '=': '<' before '=' or '==' would print as "<=".
  if (c == '=' && a <= TOKEN_LSHIFT)
    return true;
  // Each case lists what extends the first token, as '>' before '>' making ">>" or '<=' before '>'
  // making "<=>"; characters that start digraphs, such as ':' and '%' after '<', are included.
  switch (a)
    {
    case TOKEN_GREATER:
    case TOKEN_LESS_EQ:
      return c == '>';
    case TOKEN_LESS:
      return c == '<' || c == ':' || c == '%';
    case TOKEN_PLUS:
      return c == '+';
    case TOKEN_MINUS:
      return c == '-' || c == '>';
    case TOKEN_DIV:
      return c == '/' || c == '*';
    case TOKEN_MOD:
    case TOKEN_COLON:
      return c == ':' || c == '>';
    case TOKEN_AND:
      return c == '&';
    case TOKEN_OR:
      return c == '|';
    case TOKEN_HASH:
      return c == '#' || c == '%';
    case TOKEN_DEREF:
      return c == '*';
    case TOKEN_DOT:
      // A number after '.' would join it into a number such as ".5".
      return c == '.' || c == '%' || b == TOKEN_NUMBER;
    case TOKEN_NAME:
    case TOKEN_PRAGMA:
      // A name directly before a character or string literal would form a prefixed literal; a
      // number counts only when its text is identifier-like.
      return b == TOKEN_NAME || b == TOKEN_CHAR || b == TOKEN_STRING
             || (b == TOKEN_NUMBER && text_is_identifier_like (state, second));
    case TOKEN_NUMBER:
      // A number absorbs names, numbers, character literals, '.' and signs, as "1e" before "+"
      // would.
      return b == TOKEN_NAME || b == TOKEN_NUMBER || b == TOKEN_CHAR
             || c == '.' || c == '+' || c == '-';
    case TOKEN_OTHER:
      {
        // An OTHER token with empty text has lead 0 and so matches nothing.
        unsigned char lead = first->value.literal.length
                               ? first->value.literal.text[0]
                               : 0;
        // A lone backslash followed by a name could read as a UCN; an '@' in Objective-C joins a
        // following name or string.
        if (lead == '\\')
          return b == TOKEN_NAME;
        return lead == '@' && state->settings.is_objc
               && (b == TOKEN_NAME || b == TOKEN_STRING);
      }
    default:
      // Only plain strings with user-defined literals enabled remain; a following name, or a text
      // token starting with an identifier character, would become their suffix.
      if (!is_string_kind (a) || !state->settings.user_defined_literals)
        return false;
      if (b == TOKEN_NAME)
        return true;
      if (category_of (second) != SPELLED_BY_TEXT
          || !second->value.literal.length)
        return false;
      return char_class_table[second->value.literal.text[0]] & CC_IDSTART;
    }
}

int
token_value_kind (const preprocessing_token *token)
{
  switch (category_of (token))
    {
    case SPELLED_BY_NODE:
      return TV_IDENTIFIER;
    case SPELLED_BY_TEXT:
      return TV_TEXT;
    case SPELLED_FIXED:
      if (is_operator_word (token))
        return TV_IDENTIFIER;
      return token->kind == TOKEN_PASTE ? TV_TOKEN_NUMBER : TV_NONE;
    case NOT_SPELLABLE:
      break;
    }
  switch (token->kind)
    {
    case TOKEN_PADDING:
      return TV_SOURCE;
    case TOKEN_MACRO_ARG:
      return TV_ARG_INDEX;
    case TOKEN_PRAGMA:
      return TV_PRAGMA_ID;
    default:
      return TV_NONE;
    }
}

bool
token_is_identifier_named (const preprocessing_token *token,
                           const char *text)
{
  // Only TOKEN_NAME tokens can match, so an operator word never does; TEXT must be NUL-terminated
  // and matches only on equal length and bytes.
  if (token->kind != TOKEN_NAME)
    return false;
  const ident_node *node = token->value.identifier.node;
  return strlen (text) == node->length
         && memcmp (node->text, text, node->length) == 0;
}
