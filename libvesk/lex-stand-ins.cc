/* Identifier characters and character-name escapes as the lexer needs
   them until the character-set stage provides the real readers: UTF-8
   characters outside the general punctuation block, and \u or \U escapes
   with their fixed number of digits.  */
#include "libvesk/charset.h"
#include "libvesk/lex.h"
#include "utility/char-class.h"

namespace {

bool
allowed_in_identifier (uint32_t c)
{
  return c >= 0xC0 && c <= 0x10FFFF && !(c >= 0x2000 && c <= 0x206F)
         && c != 0xD7 && c != 0xF7;
}

void
write_utf8 (uint32_t c, unsigned char **out)
{
  unsigned char *p = *out;
  if (c < 0x80)
    *p++ = (unsigned char) c;
  else if (c < 0x800)
    {
      *p++ = (unsigned char) (0xC0 | (c >> 6));
      *p++ = (unsigned char) (0x80 | (c & 0x3F));
    }
  else if (c < 0x10000)
    {
      *p++ = (unsigned char) (0xE0 | (c >> 12));
      *p++ = (unsigned char) (0x80 | ((c >> 6) & 0x3F));
      *p++ = (unsigned char) (0x80 | (c & 0x3F));
    }
  else
    {
      *p++ = (unsigned char) (0xF0 | (c >> 18));
      *p++ = (unsigned char) (0x80 | ((c >> 12) & 0x3F));
      *p++ = (unsigned char) (0x80 | ((c >> 6) & 0x3F));
      *p++ = (unsigned char) (0x80 | (c & 0x3F));
    }
  *out = p;
}

} // namespace

int
_cpp_valid_ucn (preprocessor_state *, const unsigned char **cursor,
                const unsigned char *limit, int position,
                normalization_tracker *, uint32_t *code_point, void *, void *)
{
  const unsigned char *p = *cursor;
  int digits = p[-1] == 'u' ? 4 : p[-1] == 'U' ? 8 : 0;
  uint32_t c = 0;
  *code_point = 0;
  for (int i = 0; i < digits; i++, p++)
    {
      if (p >= limit || !char_class_p (*p, CC_XDIGIT))
        return 0;
      c = c * 16 + hex_digit_values[*p];
    }
  if (!digits
      || (position != ESCAPE_IN_LITERAL && !allowed_in_identifier (c)))
    return 0;
  *cursor = p;
  *code_point = c;
  return 1;
}

ident_node *
identifier_ucns_to_utf8 (preprocessor_state *state,
                         const unsigned char *spelling, size_t length)
{
  unsigned char *text = static_cast<unsigned char *> (
    __builtin_alloca (length + 1));
  unsigned char *out = text;
  for (size_t i = 0; i < length;)
    {
      unsigned char c = spelling[i];
      if (c == '\\' && i + 1 < length
          && (spelling[i + 1] == 'u' || spelling[i + 1] == 'U'))
        {
          int digits = spelling[i + 1] == 'u' ? 4 : 8;
          uint32_t value = 0;
          for (int d = 0; d < digits; d++)
            value = value * 16 + hex_digit_values[spelling[i + 2 + d]];
          write_utf8 (value, &out);
          i += 2 + (size_t) digits;
        }
      else
        {
          *out++ = c;
          i++;
        }
    }
  return lookup_identifier (state, text, (size_t) (out - text));
}
