/* Character names, identifier characters and universal character names:
   the Unicode knowledge of the lexer and of literal interpretation.  The
   name set and the identifier-character table are generated from the
   Unicode Character Database by gen-identifier-tables.py.  */
#ifndef TAV_LIBVESK_IDENTIFIER_CHARS_H
#define TAV_LIBVESK_IDENTIFIER_CHARS_H

#include <cstddef>
#include <cstdint>

struct preprocessor_state;
struct ident_node;
struct location_extent;
struct literal_location_cursor;

/* How far an identifier, number or suffix read so far is from the
   normalization forms: 0 normalized, 1 in NFC but not NFKC, 2 not in NFC
   for a Hangul or "maybe" reason, 3 not in NFC.  */
struct normalization_tracker
{
  uint32_t last_starter;
  uint8_t last_class;
  int level;
};

/* Escape positions: where a character name or UTF-8 character stands.  */
enum
{
  ESCAPE_IN_LITERAL = 0,
  ESCAPE_IDENTIFIER_START = 1,
  ESCAPE_IDENTIFIER_REST = 2
};

/* Bits of an identifier-character range.  */
enum
{
  IDCHAR_C99 = 0x001,
  IDCHAR_C99_DIGIT = 0x002,
  IDCHAR_CXX98 = 0x004,
  IDCHAR_C11 = 0x008,
  IDCHAR_C11_NOT_START = 0x010,
  IDCHAR_XID_CONTINUE = 0x020,
  IDCHAR_XID_CONTINUE_ONLY = 0x040,
  IDCHAR_NFC_OR_ASCII = 0x080,
  IDCHAR_NFC_STABLE = 0x100,
  IDCHAR_NFKC_STABLE = 0x200,
  IDCHAR_NFC_MAYBE = 0x400,
  IDCHAR_ANY_LANGUAGE = 0x02D
};

/* The code points after the previous range's LAST up to this LAST.  */
struct identifier_char_range
{
  uint16_t flags;
  uint8_t combining_class;
  uint8_t zero;
  uint32_t last;
};

enum
{
  IDENTIFIER_CHAR_RANGE_COUNT = 2770,
  /* The longest character name; longer texts never name a character.  */
  UNICODE_NAME_MAX = 88
};

const identifier_char_range *identifier_char_range_of (uint32_t c);

/* The code point named by TEXT, or -1.  With LOOSE_OUTPUT (room for
   UNICODE_NAME_MAX + 1 bytes) TEXT is a name already reduced for loose
   matching, and the output receives the canonical spelling found.  */
int lookup_unicode_name (const char *text, size_t length, char *loose_output);

/* 0 not allowed, 1 allowed anywhere, 2 allowed but not at the start.  */
int check_identifier_code_point (preprocessor_state *state, uint32_t c,
                                 normalization_tracker *tracker);
/* 3 may start and continue an identifier, 2 may only continue, 0 neither,
   by the XID rules.  */
int identifier_char_kind (uint32_t c);
/* 1 when the UTF-8 character at *CURSOR was taken, 0 when it ends the
   identifier (the cursor then stays).  */
int decode_identifier_char (preprocessor_state *state,
                            const unsigned char **cursor,
                            const unsigned char *limit, int position,
                            normalization_tracker *tracker,
                            uint32_t *code_point);

/* Reads the universal character name whose letter is just before *CURSOR.
   1 when an escape was read (the cursor moves past it and *CODE_POINT is
   set, also after an error); 0 when the text is not to be treated as an
   escape (identifier positions only; the cursor stays).  With a location
   cursor, CHAR_RANGE is extended over each character consumed.  */
int _cpp_valid_ucn (preprocessor_state *state, const unsigned char **cursor,
                    const unsigned char *limit, int position,
                    normalization_tracker *tracker, uint32_t *code_point,
                    location_extent *char_range,
                    literal_location_cursor *location_cursor);
/* The interned identifier of SPELLING with its escapes written as UTF-8.  */
ident_node *identifier_ucns_to_utf8 (preprocessor_state *state,
                                     const unsigned char *spelling,
                                     size_t length);

#endif
