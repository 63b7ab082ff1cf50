/* Character-name escapes in identifiers as the lexer needs them until the
   character-set stage provides the real reader: \u or \U escapes with
   their fixed number of digits, checked like UTF-8 identifier
   characters.  */
#include "libvesk/charset-conversion.h"
#include "libvesk/lex.h"
#include "utility/char-class.h"

int
_cpp_valid_ucn (preprocessor_state *state, const unsigned char **cursor,
                const unsigned char *limit, int position,
                normalization_tracker *tracker, uint32_t *code_point,
                location_extent *, literal_location_cursor *)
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
      || (position != ESCAPE_IN_LITERAL
          && !check_identifier_code_point (state, c, tracker)))
    return 0;
  *cursor = p;
  *code_point = c;
  return 1;
}

// Copies the spelling to the stack with each escape written as its UTF-8 bytes, then interns that;
// the digits are not tested again here.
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
          out += utf8_write_code_point (value, out);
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
