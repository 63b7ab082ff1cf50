/* Locale-independent character classes and case maps.  The whole program
   tests characters through these tables so that what it does never depends
   on the locale it runs in.  Bytes 0x80-0xFF belong to no class.  */
#ifndef TAV_UTILITY_CHAR_CLASS_H
#define TAV_UTILITY_CHAR_CLASS_H

#include <cstdint>

enum : uint16_t
{
  CC_BLANK = 0x001,
  CC_CONTROL = 0x002,
  CC_DIGIT = 0x004,
  CC_LOWER = 0x008,
  CC_PRINT = 0x010,
  CC_PUNCT = 0x020,
  CC_SPACE = 0x040,
  CC_UPPER = 0x080,
  CC_XDIGIT = 0x100,
  CC_IDSTART = 0x200,
  CC_VSPACE = 0x400,
  CC_NVSPACE = 0x800
};

extern const uint16_t char_class_table[256];
extern const unsigned char char_lower_map[256];
extern const unsigned char char_upper_map[256];
extern const unsigned char hex_digit_values[256];

/* Tests byte C against the class bits MASK.  */
inline bool
char_class_p (unsigned char c, uint16_t mask)
{
  return (char_class_table[c] & mask) != 0;
}

/* The hexadecimal-digit table is constant data; kept for callers that
   initialise it before use.  */
void hex_digit_values_init (void);

#endif
