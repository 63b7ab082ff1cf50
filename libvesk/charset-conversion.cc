/* Converters between UTF-8, UTF-16 and UTF-32, the iconv road for every
   other pair, the five execution-charset converters of a state and the
   conversion of whole input files to UTF-8.  */
#include "libvesk/charset-conversion.h"

#include "libvesk/buffer.h"
#include "libvesk/charset.h"
#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "utility/alloc.h"
#include "utility/argvec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <strings.h>

namespace {

// OUTPUT_GROWTH is the step by which the built-in converters grow their output, and the first
// growth an empty iconv output gets; WHOLE_FILE_MINIMUM is the least room a whole-file conversion
// starts with; TRIM_SLACK is the most spare room transcode_input_buffer leaves after a file's text
// before shrinking the block.
enum
{
  OUTPUT_GROWTH = 256,
  WHOLE_FILE_MINIMUM = 65536,
  TRIM_SLACK = 4096
};

// PAIR is matched, ignoring case, against the two set names joined as "from/to"; BYTE_ORDER
// becomes the converter's handle, 0 for little-endian and 1 for big-endian units.
struct builtin_conversion
{
  const char *pair;
  conversion_fn function;
  int64_t byte_order;
};

const builtin_conversion builtin_conversions[] = {
  { "UTF-8/UTF-32LE", utf8_to_utf32, 0 },
  { "UTF-8/UTF-32BE", utf8_to_utf32, 1 },
  { "UTF-8/UTF-16LE", utf8_to_utf16, 0 },
  { "UTF-8/UTF-16BE", utf8_to_utf16, 1 },
  { "UTF-32LE/UTF-8", utf32_to_utf8, 0 },
  { "UTF-32BE/UTF-8", utf32_to_utf8, 1 },
  { "UTF-16LE/UTF-8", utf16_to_utf8, 0 },
  { "UTF-16BE/UTF-8", utf16_to_utf8, 1 },
};

/* Makes room for at least NEEDED more bytes, growing by whole steps of
   OUTPUT_GROWTH as the built-in converters do.  */
void
reserve_output (conversion_output *output, size_t used, size_t needed)
{
  // Assumes USED does not exceed the allocation. For example, with 256 allocated, 250 used and 10
  // needed, 4 bytes are missing, so one step brings the allocation to 512.
  if (output->allocated - used >= needed)
    return;
  size_t missing = needed - (output->allocated - used);
  size_t steps = (missing + OUTPUT_GROWTH - 1) / OUTPUT_GROWTH;
  output->allocated += steps * OUTPUT_GROWTH;
  output->text = static_cast<unsigned char *> (
    realloc_or_exit (output->text, output->allocated));
}

/* Bytes a UTF-8 sequence with this lead byte claims; 0 for a byte that
   starts none.  */
size_t
utf8_sequence_length (unsigned char lead)
{
  // ASCII bytes stand alone; below, a lead byte of the form 10xxxxxx is a continuation byte and
  // starts nothing.
  if (lead < 0x80)
    return 1;
  if ((lead & 0x40) == 0)
    return 0;
  // Counts the lead's high one bits: 0xE2 (1110 0010) gives 3, 0xFC gives 6, and 0xFE, with seven,
  // runs the count past 6 and gives 0.
  size_t n = 2;
  while (n <= 6 && (lead & (0x80u >> n)) != 0)
    n++;
  return n <= 6 ? n : 0;
}

/* Reads one character, telling a sequence cut short by the end of the
   input (EINVAL) from a malformed one (EILSEQ).  */
bool
read_utf8_character (const unsigned char **input, const unsigned char *end,
                     uint32_t *value)
{
  // The caller loops only while bytes remain, so AVAILABLE is at least 1. With "E2 82" at the end,
  // both bytes fit a cut-short sequence, giving EINVAL; with "E2 41" the 0x41 is no continuation
  // byte, giving EILSEQ.
  size_t available = (size_t) (end - *input);
  size_t claimed = utf8_sequence_length (**input);
  if (claimed > available)
    {
      /* A sequence that is already broken before the end is malformed.  */
      for (size_t i = 1; i < available; i++)
        if (((*input)[i] & 0xc0) != 0x80)
          {
            errno = EILSEQ;
            return false;
          }
      errno = EINVAL;
      return false;
    }
  if (!utf8_read_code_point (input, available, value))
    {
      errno = EILSEQ;
      return false;
    }
  return true;
}

// BIG_ENDIAN nonzero puts the most significant byte first: 0x1234 in two bytes is 12 34, otherwise
// 34 12.
void
write_unit (unsigned char *out, uint32_t unit, int bytes, int64_t big_endian)
{
  for (int i = 0; i < bytes; i++)
    {
      int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
      out[i] = (unsigned char) (unit >> shift);
    }
}

// The inverse of write_unit, with the same byte order rule.
uint32_t
read_unit (const unsigned char *in, int bytes, int64_t big_endian)
{
  uint32_t unit = 0;
  for (int i = 0; i < bytes; i++)
    {
      int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
      unit |= (uint32_t) in[i] << shift;
    }
  return unit;
}

bool
names_equal (const char *a, const char *b)
{
  return strcasecmp (a, b) == 0;
}

} // namespace

// Peels 6-bit continuation payloads off the low end until what is left fits the lead byte of that
// length. For 0x20AC the tail is AC then 82, 2 remains, and 2 fits a 3-byte lead (room 0x0f). The
// lead is the low byte of 0xff00 shifted by the length, here 0xE0, ORed with 2: E2 82 AC.
int
utf8_write_code_point (uint32_t value, unsigned char *out)
{
  if (value < 0x80)
    {
      out[0] = (unsigned char) value;
      return 1;
    }
  /* Payload bits a lead byte of each length can carry.  */
  static const uint32_t lead_room[7] = { 0, 0, 0x1f, 0x0f, 0x07, 0x03, 0x01 };
  unsigned char tail[6];
  int n = 0;
  do
    {
      tail[n++] = (unsigned char) (0x80 | (value & 0x3f));
      value >>= 6;
    }
  while (value > lead_room[n + 1]);
  int length = n + 1;
  out[0] = (unsigned char) ((0xff00u >> length) | value);
  // The tail was collected least significant first, so it is written back in reverse.
  for (int i = 1; i < length; i++)
    out[i] = tail[length - 1 - i];
  return length;
}

// Appends the input unchanged. On growth a quarter is added as headroom, so 100 needed bytes
// allocate 125. An empty input on a null output skips memcpy, which must not get a null pointer.
bool
convert_identity (int64_t, const unsigned char *input, size_t length,
                  conversion_output *output)
{
  size_t needed = output->length + length;
  if (needed > output->allocated)
    {
      output->allocated = needed + needed / 4;
      output->text = static_cast<unsigned char *> (
        realloc_or_exit (output->text, output->allocated));
    }
  if (length)
    memcpy (output->text + output->length, input, length);
  output->length = needed;
  return true;
}

/* Output space doubles when full, so a large input converts in linear
   time.  */
static void
grow_iconv_output (conversion_output *output, char **out, size_t *room)
{
  // USED counts every byte written so far, earlier output included. Space doubles once past
  // OUTPUT_GROWTH (300 becomes 600, 0 becomes 256). OUT is re-derived because realloc may move the
  // block.
  size_t used = output->allocated - *room;
  size_t growth = output->allocated < OUTPUT_GROWTH ? OUTPUT_GROWTH
                                                    : output->allocated;
  output->allocated += growth;
  output->text = static_cast<unsigned char *> (
    realloc_or_exit (output->text, output->allocated));
  *out = reinterpret_cast<char *> (output->text) + used;
  *room = output->allocated - used;
}

bool
iconv_converter_run (int64_t handle, const unsigned char *input,
                     size_t length, conversion_output *output)
{
  iconv_t cd = reinterpret_cast<iconv_t> (handle);
  // The all-null call returns the descriptor to its initial shift state, so state left by an
  // earlier run does not carry into this input.
  if (iconv (cd, nullptr, nullptr, nullptr, nullptr) == (size_t) -1)
    return false;

  char *in = const_cast<char *> (reinterpret_cast<const char *> (input));
  size_t in_left = length;
  char *out = reinterpret_cast<char *> (output->text) + output->length;
  size_t room = output->allocated - output->length;
  /* iconv wants somewhere to write even when there is no room.  */
  if (!output->text)
    grow_iconv_output (output, &out, &room);
  while (in_left)
    {
      if (iconv (cd, &in, &in_left, &out, &room) != (size_t) -1)
        continue;
      // Only E2BIG is recoverable. EILSEQ or EINVAL fail with output->length unchanged, though the
      // block may have grown.
      if (errno != E2BIG)
        return false;
      grow_iconv_output (output, &out, &room);
    }
  // The flush call with no input writes any closing shift sequence; it is retried once after
  // growing when there was no room for it.
  if (iconv (cd, nullptr, nullptr, &out, &room) == (size_t) -1)
    {
      if (errno != E2BIG)
        return false;
      grow_iconv_output (output, &out, &room);
      if (iconv (cd, nullptr, nullptr, &out, &room) == (size_t) -1)
        return false;
    }
  output->length = output->allocated - room;
  return true;
}

/* Sets errno and fails, the way every conversion reports.  */
static bool
fail_with (int error)
{
  errno = error;
  return false;
}

/* Writes one character of a UTF-8 input in the target form; false with
   errno set when the target cannot hold it.  */
typedef bool (*character_writer) (conversion_output *output, size_t *used,
                                  uint32_t c, int64_t byte_order);

// USED runs apart from output->length, so a failure partway leaves the recorded length as it was,
// as the conversion contract requires.
static bool
convert_from_utf8 (const unsigned char *input, size_t length,
                   conversion_output *output, int64_t byte_order,
                   character_writer write)
{
  const unsigned char *end = input + length;
  size_t used = output->length;
  while (input < end)
    {
      uint32_t c;
      if (!read_utf8_character (&input, end, &c)
          || !write (output, &used, c, byte_order))
        return false;
    }
  output->length = used;
  return true;
}

// Writes each decoded value as it is, with no range check.
static bool
write_utf32 (conversion_output *output, size_t *used, uint32_t c,
             int64_t byte_order)
{
  reserve_output (output, *used, 4);
  write_unit (output->text + *used, c, 4, byte_order);
  *used += 4;
  return true;
}

static bool
write_utf16 (conversion_output *output, size_t *used, uint32_t c,
             int64_t byte_order)
{
  // Values beyond U+10FFFF have no UTF-16 form. Above 0xFFFF a surrogate pair is written: U+1F600
  // minus 0x10000 is 0xF600, giving D83D from the high 10 bits and DE00 from the low 10.
  if (c > 0x10ffff)
    return fail_with (EILSEQ);
  if (c <= 0xffff)
    {
      reserve_output (output, *used, 2);
      write_unit (output->text + *used, c, 2, byte_order);
      *used += 2;
      return true;
    }
  reserve_output (output, *used, 4);
  write_unit (output->text + *used, 0xd800 + ((c - 0x10000) >> 10), 2,
              byte_order);
  write_unit (output->text + *used + 2, 0xdc00 + (c & 0x3ff), 2, byte_order);
  *used += 4;
  return true;
}

// Writes one space per character whatever its value, so the output length counts the characters
// while decoding still rejects malformed input.
static bool
write_space (conversion_output *output, size_t *used, uint32_t, int64_t)
{
  reserve_output (output, *used, 1);
  output->text[(*used)++] = ' ';
  return true;
}

bool
utf8_to_utf32 (int64_t byte_order, const unsigned char *input, size_t length,
               conversion_output *output)
{
  return convert_from_utf8 (input, length, output, byte_order, write_utf32);
}

bool
utf8_to_utf16 (int64_t byte_order, const unsigned char *input, size_t length,
               conversion_output *output)
{
  return convert_from_utf8 (input, length, output, byte_order, write_utf16);
}

bool
count_only_converter (int64_t, const unsigned char *input, size_t length,
                      conversion_output *output)
{
  return convert_from_utf8 (input, length, output, 0, write_space);
}

static void
append_utf8 (conversion_output *output, size_t *used, uint32_t c)
{
  // Six bytes is the longest form utf8_write_code_point writes.
  unsigned char encoded[6];
  int n = utf8_write_code_point (c, encoded);
  reserve_output (output, *used, (size_t) n);
  memcpy (output->text + *used, encoded, (size_t) n);
  *used += (size_t) n;
}

bool
utf32_to_utf8 (int64_t byte_order, const unsigned char *input, size_t length,
               conversion_output *output)
{
  // A length not a multiple of 4 ends inside a unit, so EINVAL. Surrogate values and anything
  // above 0x7ffffffe are rejected, which keeps every value within the six-byte UTF-8 form.
  if (length % 4)
    return fail_with (EINVAL);
  size_t used = output->length;
  for (size_t i = 0; i < length; i += 4)
    {
      uint32_t c = read_unit (input + i, 4, byte_order);
      if ((c >= 0xd800 && c <= 0xdfff) || c > 0x7ffffffe)
        return fail_with (EILSEQ);
      append_utf8 (output, &used, c);
    }
  output->length = used;
  return true;
}

bool
utf16_to_utf8 (int64_t byte_order, const unsigned char *input, size_t length,
               conversion_output *output)
{
  if (length % 2)
    return fail_with (EINVAL);
  size_t used = output->length;
  for (size_t i = 0; i < length; i += 2)
    {
      uint32_t c = read_unit (input + i, 2, byte_order);
      // A low surrogate with no high one before it is malformed.
      if (c >= 0xdc00 && c <= 0xdfff)
        return fail_with (EILSEQ);
      if (c >= 0xd800 && c <= 0xdbff)
        {
          // Lengths are even here, so a high surrogate in the last unit has no partner: the input
          // ends inside a character.
          if (i + 2 >= length)
            return fail_with (EINVAL);
          uint32_t low = read_unit (input + i + 2, 2, byte_order);
          if (low < 0xdc00 || low > 0xdfff)
            return fail_with (EILSEQ);
          // D83D DE00 gives 0x3D * 1024 + 0x200 + 0x10000 = 0x1F600. The extra step of 2 skips the
          // low unit consumed here.
          c = (c - 0xd800) * 1024 + (low - 0xdc00) + 0x10000;
          i += 2;
        }
      append_utf8 (output, &used, c);
    }
  output->length = used;
  return true;
}

charset_converter
open_converter (preprocessor_state *state, const char *to, const char *from)
{
  // Starts as the identity with handle and width -1. A failed iconv_open returns with that
  // function still set, after an error report when STATE is non-null, so the caller gets a
  // pass-through converter.
  charset_converter result = { convert_identity, -1, -1, from, to };
  if (names_equal (from, to))
    return result;

  char *pair = join_strings (from, "/", to, nullptr);
  for (const builtin_conversion &row : builtin_conversions)
    if (names_equal (pair, row.pair))
      {
        free (pair);
        result.function = row.function;
        result.handle = row.byte_order;
        return result;
      }
  free (pair);

  iconv_t cd = iconv_open (to, from);
  result.handle = reinterpret_cast<int64_t> (cd);
  if (cd == (iconv_t) -1)
    {
      // EINVAL from iconv_open means the pair is unsupported; other errors are reported by errno.
      if (state && errno == EINVAL)
        issue_diagnostic (state, DL_ERROR,
                          "conversion from %s to %s not supported by iconv",
                          from, to);
      else if (state)
        issue_errno (state, DL_ERROR, "iconv_open");
      return result;
    }
  result.function = iconv_converter_run;
  return result;
}

void
close_converter (charset_converter *converter)
{
  // Only iconv converters hold a resource: identity, built-in and failed opens are left alone, so
  // a failed descriptor is never closed.
  if (converter->function == iconv_converter_run)
    iconv_close (reinterpret_cast<iconv_t> (converter->handle));
}

static const char *
unit_charset (bool big_endian, int bits)
{
  if (bits == 32)
    return big_endian ? "UTF-32BE" : "UTF-32LE";
  return big_endian ? "UTF-16BE" : "UTF-16LE";
}

// Each width is set after opening because open_converter leaves it at -1. The narrow and UTF-8
// converters both come out as the identity when the narrow set is unnamed.
void
init_converters (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  charset_converter *c = state->converters;
  const char *narrow
    = s.narrow_charset_name ? s.narrow_charset_name : "UTF-8";
  c[CONVERTER_NARROW] = open_converter (state, narrow, "UTF-8");
  c[CONVERTER_NARROW].width = (int) s.char_bits;
  c[CONVERTER_UTF8] = open_converter (state, "UTF-8", "UTF-8");
  c[CONVERTER_UTF8].width = (int) s.char_bits;
  c[CONVERTER_CHAR16]
    = open_converter (state, unit_charset (s.big_endian_units, 16), "UTF-8");
  c[CONVERTER_CHAR16].width = 16;
  c[CONVERTER_CHAR32]
    = open_converter (state, unit_charset (s.big_endian_units, 32), "UTF-8");
  c[CONVERTER_CHAR32].width = 32;

  // Without a named wide set, a wchar of 32 or more bits takes UTF-32, 16 to 31 take UTF-16, and
  // narrower takes UTF-8, in the state's unit byte order.
  const char *wide = s.wide_charset_name;
  if (!wide)
    wide = s.wchar_bits >= 32   ? unit_charset (s.big_endian_units, 32)
           : s.wchar_bits >= 16 ? unit_charset (s.big_endian_units, 16)
                                : "UTF-8";
  c[CONVERTER_WIDE] = open_converter (state, wide, "UTF-8");
  c[CONVERTER_WIDE].width = (int) s.wchar_bits;
}

void
close_converters (preprocessor_state *state)
{
  // Safe to call on every slot, since close_converter acts only on iconv converters.
  for (charset_converter &converter : state->converters)
    close_converter (&converter);
}

const charset_converter *
literal_converter (preprocessor_state *state, int token_kind)
{
  switch (token_kind)
    {
    case TOKEN_WCHAR:
    case TOKEN_WSTRING:
      return &state->converters[CONVERTER_WIDE];
    case TOKEN_CHAR16:
    case TOKEN_STRING16:
      return &state->converters[CONVERTER_CHAR16];
    case TOKEN_CHAR32:
    case TOKEN_STRING32:
      return &state->converters[CONVERTER_CHAR32];
    case TOKEN_UTF8CHAR:
    case TOKEN_UTF8STRING:
      return &state->converters[CONVERTER_UTF8];
    // Plain character and string literals and any other kind use the narrow set.
    default:
      return &state->converters[CONVERTER_NARROW];
    }
}

unsigned char
source_char_to_execution (preprocessor_state *state, uint32_t c)
{
  // Only characters up to 126 are accepted; anything higher is an internal error, with 0 returned.
  if (c > 126)
    {
      issue_diagnostic (
        state, DL_ICE,
        "character 0x%lx is not in the basic source character set\n",
        (unsigned long) c);
      return 0;
    }
  unsigned char byte = (unsigned char) c;
  // One byte allocated and none used; the converter grows the block if the narrow set needs more.
  conversion_output output
    = { static_cast<unsigned char *> (malloc_or_exit (1)), 1, 0 };
  const charset_converter &narrow = state->converters[CONVERTER_NARROW];
  bool converted = narrow.function (narrow.handle, &byte, 1, &output);
  unsigned char result = output.text[0];
  size_t length = output.length;
  free (output.text);
  if (!converted)
    {
      issue_errno (state, DL_ICE, "converting to execution character set");
      return 0;
    }
  // A source character taking several bytes, or none, in the narrow set cannot be returned as one
  // byte.
  if (length != 1)
    {
      issue_diagnostic (
        state, DL_ICE,
        "character 0x%lx is not unibyte in execution character set",
        (unsigned long) c);
      return 0;
    }
  return result;
}

/* Converts a whole buffer that is not UTF-8 already; the input buffer is
   freed.  */
static void
convert_whole_buffer (preprocessor_state *state, charset_converter *converter,
                      const char *input_charset, unsigned char **buffer,
                      size_t *allocated, size_t *length)
{
  // Starts at the input length or 64 KiB, whichever is larger, to cut down regrowth. The input is
  // freed and the converter closed whether or not the conversion succeeds.
  size_t size = *length > WHOLE_FILE_MINIMUM ? *length : WHOLE_FILE_MINIMUM;
  conversion_output output
    = { static_cast<unsigned char *> (malloc_or_exit (size)), size, 0 };
  bool converted
    = converter->function (converter->handle, *buffer, *length, &output);
  free (*buffer);
  close_converter (converter);
  if (!converted)
    {
      // With no state to report to, the failure comes back as a null buffer of length 0; with a
      // state it is reported and the text becomes empty.
      if (!state)
        {
          free (output.text);
          *buffer = nullptr;
          *allocated = *length = 0;
          return;
        }
      issue_diagnostic (state, DL_ERROR, "failure to convert %s to %s",
                        input_charset, "UTF-8");
      output.length = 0;
    }
  *buffer = output.text;
  *allocated = output.allocated;
  *length = output.length;
}

const unsigned char *
transcode_input_buffer (preprocessor_state *state, const char *input_charset,
                        unsigned char *buffer, size_t allocated,
                        size_t length, unsigned char **out_allocation,
                        size_t *out_length)
{
  charset_converter converter
    = open_converter (state, "UTF-8", input_charset);
  if (converter.function != convert_identity)
    {
      convert_whole_buffer (state, &converter, input_charset, &buffer,
                            &allocated, &length);
      if (!buffer)
        {
          *out_allocation = nullptr;
          *out_length = 0;
          return nullptr;
        }
    }

  // terminate_input_text needs BUFFER_PADDING spare bytes, and more than TRIM_SLACK is given back:
  // a 1000-byte text in a 65536-byte block is cut to 1016 bytes.
  size_t spare = allocated - length;
  if (spare > TRIM_SLACK || spare < BUFFER_PADDING)
    {
      allocated = length + BUFFER_PADDING;
      buffer = static_cast<unsigned char *> (
        realloc_or_exit (buffer, allocated));
    }
  *out_allocation = buffer;
  return terminate_input_text (buffer, length, out_length);
}

const unsigned char *
terminate_input_text (unsigned char *buffer, size_t length,
                      size_t *out_length)
{
  // The padding is zeroed first, then the byte at LENGTH becomes the line end: a carriage return
  // when the text's last byte is one, otherwise a newline.
  memset (buffer + length, 0, BUFFER_PADDING);
  buffer[length] = length && buffer[length - 1] == '\r' ? '\r' : '\n';
  // The returned start and length skip the byte-order mark bytes utf8_bom_length counts; the
  // allocation itself still begins at BUFFER.
  int bom = utf8_bom_length (buffer, length);
  *out_length = length - (size_t) bom;
  return buffer + bom;
}

const char *
default_input_charset (void)
{
  return "UTF-8";
}

// The name is compared ignoring case, so "utf-8" counts too.
bool
charset_is_utf8 (const char *name)
{
  return names_equal (name, "UTF-8");
}
