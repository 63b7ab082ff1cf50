/* Character-set converters: literals go from UTF-8 to the five execution
   character sets, and input files in another character set come to UTF-8.
   UTF-8, UTF-16 and UTF-32 in either byte order are converted here; every
   other pair goes to the C library's iconv.  */
#ifndef TAV_LIBVESK_CHARSET_CONVERSION_H
#define TAV_LIBVESK_CHARSET_CONVERSION_H

#include <cstddef>
#include <cstdint>

struct preprocessor_state;

/* A growable byte buffer that a conversion appends to.  It belongs to
   whoever set it up; conversions grow it with the exiting reallocation and
   update the length only when they succeed.  */
struct conversion_output
{
  unsigned char *text;
  size_t allocated;
  size_t length;
};

/* False with errno set on failure: EILSEQ for malformed input, EINVAL for
   input that ends inside a character, or whatever iconv said.  */
typedef bool (*conversion_fn) (int64_t handle, const unsigned char *input,
                               size_t length, conversion_output *output);

struct charset_converter
{
  conversion_fn function;
  /* The iconv descriptor, a built-in function's byte order (0 little-,
     1 big-endian), or -1 for the identity.  */
  int64_t handle;
  /* Bits of one code unit of the target set; -1 until set.  */
  int width;
  /* Borrowed names that must outlive the converter.  */
  const char *from;
  const char *to;
};

enum
{
  CONVERTER_NARROW,
  CONVERTER_UTF8,
  CONVERTER_CHAR16,
  CONVERTER_CHAR32,
  CONVERTER_WIDE,
  CONVERTER_COUNT
};

bool convert_identity (int64_t handle, const unsigned char *input,
                       size_t length, conversion_output *output);
bool iconv_converter_run (int64_t handle, const unsigned char *input,
                          size_t length, conversion_output *output);
bool utf8_to_utf32 (int64_t handle, const unsigned char *input, size_t length,
                    conversion_output *output);
bool utf8_to_utf16 (int64_t handle, const unsigned char *input, size_t length,
                    conversion_output *output);
bool utf32_to_utf8 (int64_t handle, const unsigned char *input, size_t length,
                    conversion_output *output);
bool utf16_to_utf8 (int64_t handle, const unsigned char *input, size_t length,
                    conversion_output *output);
bool count_only_converter (int64_t handle, const unsigned char *input,
                           size_t length, conversion_output *output);

/* Writes the shortest form of VALUE (up to 0x7FFFFFFF, six bytes) at OUT
   and returns the number of bytes.  */
int utf8_write_code_point (uint32_t value, unsigned char *out);

charset_converter open_converter (preprocessor_state *state, const char *to,
                                  const char *from);
void close_converter (charset_converter *converter);
void init_converters (preprocessor_state *state);
void close_converters (preprocessor_state *state);
const charset_converter *literal_converter (preprocessor_state *state,
                                            int token_kind);
unsigned char source_char_to_execution (preprocessor_state *state,
                                        uint32_t c);
const unsigned char *transcode_input_buffer (preprocessor_state *state,
                                             const char *input_charset,
                                             unsigned char *buffer,
                                             size_t allocated, size_t length,
                                             unsigned char **out_allocation,
                                             size_t *out_length);
/* Writes the sentinel the lexer relies on (a line end, then zero bytes,
   16 in all) after the LENGTH bytes of UTF-8 at BUFFER, which has room
   for it, and gives the text's start past any byte-order mark with its
   length in *OUT_LENGTH.  */
const unsigned char *terminate_input_text (unsigned char *buffer,
                                           size_t length,
                                           size_t *out_length);
const char *default_input_charset (void);
bool charset_is_utf8 (const char *name);

#endif
