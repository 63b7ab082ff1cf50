/* Foundations of the DWARF reader: the bounded cursor with its error
   reports, the integer and LEB128 readers, abbreviation tables, attribute
   values of every form, address and string indexes, and the address
   ranges a DIE covers.  Debug data comes from outside the program, so
   every length and index is checked before it is used.  */
#include "stacktrace/dwarf.h"

#include <cstdio>
#include <cstring>

void
cursor_init (stackscan_dwarf_cursor *cursor, const char *name,
             const unsigned char *start, size_t offset, size_t size,
             int big_endian, stackscan_error_fn error_callback, void *data)
{
  // Points the cursor OFFSET bytes into a region of SIZE bytes that starts at START. The caller
  // must keep OFFSET no larger than SIZE, because left is computed by unsigned subtraction. NAME
  // only labels error messages, and start is kept so that offsets are reported relative to the
  // section.
  cursor->name = name;
  cursor->start = start;
  cursor->position = start + offset;
  cursor->left = size - offset;
  cursor->big_endian = big_endian;
  cursor->error_callback = error_callback;
  cursor->data = data;
  cursor->underflow_reported = 0;
}

size_t
cursor_offset (const stackscan_dwarf_cursor *cursor)
{
  // This is the offset from the section start, not from where the cursor was placed: a cursor set
  // at offset 16 that has read 4 bytes reports 20.
  return cursor->position - cursor->start;
}

void
cursor_error (stackscan_dwarf_cursor *cursor, const char *message,
              int errnum)
{
  char text[200];
  // snprintf cuts messages longer than the buffer instead of writing past it, and the offset is
  // printed as an int.
  snprintf (text, sizeof text, "%s in %s at %d", message, cursor->name,
            (int) cursor_offset (cursor));
  // Every cursor error goes through the callback given at init, together with its opaque data
  // pointer, so the reader never prints anything itself.
  cursor->error_callback (cursor->data, text, errnum);
}

static void
report_underflow (stackscan_dwarf_cursor *cursor)
{
  // Once a read has run short, later reads on the same cursor fail as well; this flag keeps them
  // to a single report. Callers test the flag after a group of reads instead of checking each
  // return value.
  if (cursor->underflow_reported)
    return;
  cursor->underflow_reported = 1;
  cursor_error (cursor, "DWARF underflow", 0);
}

/* Takes COUNT bytes, or reports an underflow and gives null.  */
static const unsigned char *
take (stackscan_dwarf_cursor *cursor, size_t count)
{
  // On a short read nothing moves: position and left stay as they were, so the cursor still points
  // at the bytes that did not fit.
  if (count > cursor->left)
    {
      report_underflow (cursor);
      return nullptr;
    }
  const unsigned char *bytes = cursor->position;
  cursor->position += count;
  cursor->left -= count;
  return bytes;
}

static uint64_t
read_unsigned (stackscan_dwarf_cursor *cursor, size_t size)
{
  const unsigned char *bytes = take (cursor, size);
  // A short read yields 0, which looks the same as a real zero; only the underflow flag tells them
  // apart.
  if (!bytes)
    return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i)
    {
      // Bytes are folded in most significant first, so for little-endian data the loop walks from
      // the last byte back. The bytes 34 12 read as 16 bits give 0x1234 little-endian and 0x3412
      // big-endian.
      size_t at = cursor->big_endian ? i : size - 1 - i;
      value = (value << 8) | bytes[at];
    }
  return value;
}

uint8_t
read_byte (stackscan_dwarf_cursor *cursor)
{
  return read_unsigned (cursor, 1);
}

uint16_t
read_uint16 (stackscan_dwarf_cursor *cursor)
{
  return read_unsigned (cursor, 2);
}

uint32_t
read_uint24 (stackscan_dwarf_cursor *cursor)
{
  // Three bytes, used by the strx3 and addrx3 forms; the result fits in the low 24 bits.
  return read_unsigned (cursor, 3);
}

uint32_t
read_uint32 (stackscan_dwarf_cursor *cursor)
{
  return read_unsigned (cursor, 4);
}

uint64_t
read_uint64 (stackscan_dwarf_cursor *cursor)
{
  return read_unsigned (cursor, 8);
}

uint64_t
read_offset (stackscan_dwarf_cursor *cursor, int is_64)
{
  // IS_64 selects the 64-bit DWARF format, in which section offsets are eight bytes instead of
  // four.
  return is_64 ? read_uint64 (cursor) : read_uint32 (cursor);
}

uint64_t
read_address (stackscan_dwarf_cursor *cursor, int address_size)
{
  // Only these sizes are accepted, which keeps read_unsigned within the eight bytes a uint64_t can
  // hold. On any other size nothing is consumed and 0 is returned.
  if (address_size != 1 && address_size != 2 && address_size != 4
      && address_size != 8)
    {
      cursor_error (cursor, "unrecognized address size", 0);
      return 0;
    }
  return read_unsigned (cursor, address_size);
}

/* Bits beyond the 64th are dropped with one report per number.  */
static uint64_t
read_leb128 (stackscan_dwarf_cursor *cursor, int is_signed)
{
  // Each byte adds seven bits, lowest group first, and a set top bit means another byte follows.
  // For example, E5 8E 26 gives 0x65 + (0x0e << 7) + (0x26 << 14) = 624485.
  uint64_t result = 0;
  unsigned shift = 0;
  int overflowed = 0;
  uint8_t byte;
  do
    {
      const unsigned char *at = take (cursor, 1);
      // A number cut off by the end of the data gives 0 with the underflow flag set, and the bytes
      // already taken stay consumed.
      if (!at)
        return 0;
      byte = *at;
      // Past bit 63 a further shift would be undefined, so later groups are dropped. The loop
      // still consumes them, so the cursor ends up after the whole number.
      if (shift <= 63)
        result |= (uint64_t) (byte & 0x7f) << shift;
      else if (!overflowed)
        {
          overflowed = 1;
          cursor_error (cursor,
                        is_signed ? "signed LEB128 overflows uint64_t"
                                  : "LEB128 overflows uint64_t",
                        0);
        }
      shift += 7;
    }
  while (byte & 0x80);
  // Sign extension fills every bit above the last group when that group's 0x40 bit is set. A
  // single byte 7f gives 0x7f | (~0 << 7), which is -1 as int64_t. Once shift has passed 63 every
  // bit is already assigned and nothing is filled.
  if (is_signed && (byte & 0x40) && shift <= 63)
    result |= ~(uint64_t) 0 << shift;
  return result;
}

uint64_t
read_uleb128 (stackscan_dwarf_cursor *cursor)
{
  return read_leb128 (cursor, 0);
}

int64_t
read_sleb128 (stackscan_dwarf_cursor *cursor)
{
  // The cast back to signed keeps the two's complement bit pattern built by read_leb128.
  return (int64_t) read_leb128 (cursor, 1);
}

int
advance (stackscan_dwarf_cursor *cursor, size_t count)
{
  // Returns 1 after skipping COUNT bytes, or 0 with an underflow report and the cursor unmoved.
  return take (cursor, count) != nullptr;
}

const char *
read_string (stackscan_dwarf_cursor *cursor)
{
  // The string must end with a NUL inside the remaining data. A string that runs to the end of the
  // section is reported as an underflow instead of being read past the end.
  const void *end = memchr (cursor->position, 0, cursor->left);
  if (!end)
    {
      report_underflow (cursor);
      return nullptr;
    }
  const char *text = (const char *) cursor->position;
  // Consumes the text plus its NUL, so the cursor lands on the byte after the terminator. The
  // returned pointer aims into the section data, not at a copy.
  take (cursor, (const unsigned char *) end - cursor->position + 1);
  return text;
}

/* Abbreviation tables.  */

static int
compare_abbreviations (const void *left, const void *right)
{
  uint64_t a = ((const stackscan_abbrev *) left)->code;
  uint64_t b = ((const stackscan_abbrev *) right)->code;
  // Compares instead of subtracting, because the difference of two 64-bit codes would not fit in
  // the int result.
  return a < b ? -1 : a > b ? 1 : 0;
}

/* Reads one attribute specification; 0 at the table's closing pair.  */
static int
read_attribute_spec (stackscan_dwarf_cursor *cursor,
                     stackscan_abbrev_attr *attr)
{
  // Name and form are both ULEB128 numbers, truncated to int.
  attr->name = (int) read_uleb128 (cursor);
  attr->form = (int) read_uleb128 (cursor);
  // Only implicit_const carries a third number, a SLEB128 stored in the spec itself. Reading it
  // for any other form would misalign the rest of the table.
  attr->implicit_value
      = attr->name != 0 && attr->form == DW_FORM_implicit_const
            ? read_sleb128 (cursor)
            : 0;
  // A zero name ends the list whatever form comes with it. The form has already been consumed, so
  // the cursor sits past the pair.
  return attr->name != 0;
}

/* The first pass: how many abbreviations the table holds.  */
static size_t
count_abbreviations (stackscan_dwarf_cursor *cursor)
{
  // Walks the same layout that read_abbreviation reads: code, tag, children byte, then attribute
  // specs up to a zero name. A zero code ends the table.
  size_t count = 0;
  // If a read runs short, both loops stop; the caller then checks the flag instead of using the
  // count.
  while (!cursor->underflow_reported && read_uleb128 (cursor) != 0)
    {
      read_uleb128 (cursor);
      read_byte (cursor);
      stackscan_abbrev_attr attr;
      while (!cursor->underflow_reported
             && read_attribute_spec (cursor, &attr))
        ;
      ++count;
    }
  return count;
}

static size_t
count_attribute_specs (stackscan_dwarf_cursor cursor)
{
  // The cursor is taken by value, so counting leaves the caller's position at the first spec,
  // ready for the real read that follows.
  size_t count = 0;
  stackscan_abbrev_attr attr;
  while (!cursor.underflow_reported && read_attribute_spec (&cursor, &attr))
    ++count;
  return count;
}

static int
read_abbreviation (stackscan_state *state, stackscan_dwarf_cursor *cursor,
                   stackscan_abbrev *abbrev)
{
  abbrev->code = read_uleb128 (cursor);
  abbrev->tag = (int) read_uleb128 (cursor);
  abbrev->has_children = read_byte (cursor);
  // The count is taken first so the array can be sized exactly before any spec is stored.
  abbrev->attr_count = count_attribute_specs (*cursor);
  abbrev->attrs = nullptr;
  if (abbrev->attr_count)
    {
      abbrev->attrs = (stackscan_abbrev_attr *) stackscan_alloc (
          state, abbrev->attr_count * sizeof (stackscan_abbrev_attr),
          cursor->error_callback, cursor->data);
      if (!abbrev->attrs)
        {
          // Zeroing the count keeps release_abbreviation_table from freeing a size that has no
          // array behind it.
          abbrev->attr_count = 0;
          return 0;
        }
      // These reads repeat the specs just counted on the copy, so they fill exactly attr_count
      // entries.
      for (size_t i = 0; i < abbrev->attr_count; ++i)
        read_attribute_spec (cursor, &abbrev->attrs[i]);
    }
  stackscan_abbrev_attr closing;
  // Consumes the zero pair that closes this abbreviation, leaving the cursor on the next code.
  read_attribute_spec (cursor, &closing);
  return !cursor->underflow_reported;
}

int
load_abbreviation_table (stackscan_state *state, uint64_t offset,
                         const unsigned char *section, size_t size,
                         int big_endian, stackscan_error_fn error_callback,
                         void *data, stackscan_abbrevs *abbrevs)
{
  abbrevs->count = 0;
  abbrevs->abbrevs = nullptr;
  // An offset equal to the size would leave no data at all, so it is rejected too.
  if (offset >= size)
    {
      error_callback (data, "abbrev offset out of range", 0);
      return 0;
    }
  stackscan_dwarf_cursor cursor;
  cursor_init (&cursor, ".debug_abbrev", section, offset, size, big_endian,
               error_callback, data);
  // A copy of the cursor does the counting pass, while the original still points at the first
  // abbreviation for the reading pass.
  stackscan_dwarf_cursor counter = cursor;
  size_t count = count_abbreviations (&counter);
  if (counter.underflow_reported)
    return 0;
  // An empty table, whose first code is zero, is valid: count stays 0 and the array stays null.
  if (count == 0)
    return 1;
  stackscan_abbrev *table = (stackscan_abbrev *) stackscan_alloc (
      state, count * sizeof (stackscan_abbrev), error_callback, data);
  if (!table)
    return 0;
  // Zeroing lets release_abbreviation_table run on a partly read table, because entries not yet
  // reached have null attrs and zero counts.
  memset (table, 0, count * sizeof (stackscan_abbrev));
  abbrevs->abbrevs = table;
  abbrevs->count = count;
  for (size_t i = 0; i < count; ++i)
    if (!read_abbreviation (state, &cursor, &table[i]))
      {
        // The partial table is released and abbrevs is left at zero and null, so the caller has
        // nothing to free.
        release_abbreviation_table (state, abbrevs, error_callback, data);
        return 0;
      }
  // Codes can appear in any order in the section, and the binary search in find_abbreviation
  // relies on this sort by code.
  stackscan_sort (table, count, sizeof (stackscan_abbrev),
                  compare_abbreviations);
  return 1;
}

void
release_abbreviation_table (stackscan_state *state,
                            stackscan_abbrevs *abbrevs,
                            stackscan_error_fn error_callback, void *data)
{
  // Each size passed to stackscan_free is the size the array was allocated with: count times
  // element size.
  for (size_t i = 0; i < abbrevs->count; ++i)
    if (abbrevs->abbrevs[i].attrs)
      stackscan_free (state, abbrevs->abbrevs[i].attrs,
                      abbrevs->abbrevs[i].attr_count
                          * sizeof (stackscan_abbrev_attr),
                      error_callback, data);
  if (abbrevs->abbrevs)
    stackscan_free (state, abbrevs->abbrevs,
                    abbrevs->count * sizeof (stackscan_abbrev),
                    error_callback, data);
  // Leaves an empty table, so a second release frees nothing.
  abbrevs->count = 0;
  abbrevs->abbrevs = nullptr;
}

const stackscan_abbrev *
find_abbreviation (const stackscan_abbrevs *abbrevs, uint64_t code,
                   stackscan_error_fn error_callback, void *data)
{
  /* Tables numbered from 1 without gaps need no search.  */
  if (code - 1 < abbrevs->count && abbrevs->abbrevs[code - 1].code == code)
    return &abbrevs->abbrevs[code - 1];
  // Binary search over the sorted codes. With codes 1, 5, 9 and code 5, the first middle is index
  // 1, which matches. Code 0 wraps code - 1 to the maximum, so it skips the fast path and is
  // searched for like any other code.
  size_t low = 0, high = abbrevs->count;
  while (low < high)
    {
      size_t middle = low + (high - low) / 2;
      uint64_t found = abbrevs->abbrevs[middle].code;
      if (found == code)
        return &abbrevs->abbrevs[middle];
      if (found < code)
        low = middle + 1;
      else
        high = middle;
    }
  // Reported through the callback only, since there is no cursor here to supply an offset.
  error_callback (data, "invalid abbreviation code", 0);
  return nullptr;
}

/* Attribute values.  */

/* A string at OFFSET in a string section: null when the offset is outside
   it or no NUL ends the string inside it.  */
static const char *
section_string (const unsigned char *section, size_t size, uint64_t offset)
{
  if (offset >= size || !memchr (section + offset, 0, size - offset))
    return nullptr;
  return (const char *) section + offset;
}

// Resolves a string-section offset to text. On failure it reports MESSAGE at the cursor position
// of the attribute being read.
static int
string_at_offset (stackscan_dwarf_cursor *cursor, const unsigned char *section,
                  size_t size, uint64_t offset, const char *message,
                  attribute_value *value)
{
  const char *text = section_string (section, size, offset);
  if (!text)
    {
      cursor_error (cursor, message, 0);
      return 0;
    }
  value->kind = attr_string;
  value->u.string = text;
  return 1;
}

static int
set_value (attribute_value *value, attribute_value_kind kind, uint64_t number)
{
  // Always returns 1, so each case can return it directly; read failures are judged by the caller
  // from the underflow flag.
  value->kind = kind;
  value->u.uint = number;
  return 1;
}

static int
skip_block (stackscan_dwarf_cursor *cursor, uint64_t length,
            attribute_value_kind kind, attribute_value *value)
{
  // The length was just read from this same cursor. If that read ran short, the length is a
  // meaningless 0, so nothing more is consumed.
  if (cursor->underflow_reported)
    return 0;
  // Block contents are not kept: only the kind is recorded, and the bytes are stepped over.
  value->kind = kind;
  value->u.uint = 0;
  return advance (cursor, length);
}

// Form codes as numbered in the DWARF format, compared against the forms stored in abbreviation
// specs. The GNU values are extension codes above the standard range.
enum
{
  DW_FORM_addr = 0x01,
  DW_FORM_block2 = 0x03,
  DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08,
  DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12,
  DW_FORM_ref4 = 0x13,
  DW_FORM_ref8 = 0x14,
  DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
  DW_FORM_sec_offset = 0x17,
  DW_FORM_exprloc = 0x18,
  DW_FORM_flag_present = 0x19,
  DW_FORM_strx = 0x1a,
  DW_FORM_addrx = 0x1b,
  DW_FORM_ref_sup4 = 0x1c,
  DW_FORM_strp_sup = 0x1d,
  DW_FORM_data16 = 0x1e,
  DW_FORM_line_strp = 0x1f,
  DW_FORM_loclistx = 0x22,
  DW_FORM_rnglistx = 0x23,
  DW_FORM_ref_sup8 = 0x24,
  DW_FORM_strx1 = 0x25,
  DW_FORM_strx2 = 0x26,
  DW_FORM_strx3 = 0x27,
  DW_FORM_strx4 = 0x28,
  DW_FORM_addrx1 = 0x29,
  DW_FORM_addrx2 = 0x2a,
  DW_FORM_addrx3 = 0x2b,
  DW_FORM_addrx4 = 0x2c,
  DW_FORM_GNU_addr_index = 0x1f01,
  DW_FORM_GNU_str_index = 0x1f02,
  DW_FORM_GNU_ref_alt = 0x1f20,
  DW_FORM_GNU_strp_alt = 0x1f21
};

/* The forms whose value is a plain number read from the data, with the
   kind and the reader that take it.  */
static int
decode_number_form (int form, stackscan_dwarf_cursor *cursor, int is_64,
                    attribute_value *value)
{
  // Every form handled here returns 1 through set_value, and any other form returns -1, so the
  // caller can tell which forms it still has to decode. A read that runs short still returns 1
  // with a value of 0.
  switch (form)
    {
    case DW_FORM_data1:
    // A flag is stored as the byte read, so any nonzero byte counts as true.
    case DW_FORM_flag:
      return set_value (value, attr_unsigned, read_byte (cursor));
    case DW_FORM_data2:
      return set_value (value, attr_unsigned, read_uint16 (cursor));
    case DW_FORM_data4:
      return set_value (value, attr_unsigned, read_uint32 (cursor));
    case DW_FORM_data8:
      return set_value (value, attr_unsigned, read_uint64 (cursor));
    case DW_FORM_udata:
      return set_value (value, attr_unsigned, read_uleb128 (cursor));
    case DW_FORM_sdata:
      return set_value (value, attr_signed, read_sleb128 (cursor));
    // flag_present takes no bytes; listing the attribute at all is its value.
    case DW_FORM_flag_present:
      return set_value (value, attr_unsigned, 1);
    // The ref forms hold offsets relative to their own unit. They are kept as attr_unit_ref so
    // they are not mixed up with section-wide offsets.
    case DW_FORM_ref1:
      return set_value (value, attr_unit_ref, read_byte (cursor));
    case DW_FORM_ref2:
      return set_value (value, attr_unit_ref, read_uint16 (cursor));
    case DW_FORM_ref4:
      return set_value (value, attr_unit_ref, read_uint32 (cursor));
    case DW_FORM_ref8:
      return set_value (value, attr_unit_ref, read_uint64 (cursor));
    case DW_FORM_ref_udata:
      return set_value (value, attr_unit_ref, read_uleb128 (cursor));
    case DW_FORM_sec_offset:
      return set_value (value, attr_section_ref, read_offset (cursor, is_64));
    case DW_FORM_ref_sup4:
      return set_value (value, attr_section_ref, read_uint32 (cursor));
    case DW_FORM_ref_sup8:
      return set_value (value, attr_section_ref, read_uint64 (cursor));
    // These index forms are stored as raw numbers; turning them into addresses or strings is left
    // to whoever uses the value.
    case DW_FORM_loclistx:
    case DW_FORM_GNU_addr_index:
    case DW_FORM_GNU_str_index:
      return set_value (value, attr_section_ref, read_uleb128 (cursor));
    case DW_FORM_rnglistx:
      return set_value (value, attr_rnglists_index, read_uleb128 (cursor));
    case DW_FORM_ref_sig8:
      return set_value (value, attr_type_ref, read_uint64 (cursor));
    case DW_FORM_strx:
      return set_value (value, attr_string_index, read_uleb128 (cursor));
    case DW_FORM_strx1:
      return set_value (value, attr_string_index, read_byte (cursor));
    case DW_FORM_strx2:
      return set_value (value, attr_string_index, read_uint16 (cursor));
    case DW_FORM_strx3:
      return set_value (value, attr_string_index, read_uint24 (cursor));
    case DW_FORM_strx4:
      return set_value (value, attr_string_index, read_uint32 (cursor));
    case DW_FORM_addrx:
      return set_value (value, attr_address_index, read_uleb128 (cursor));
    case DW_FORM_addrx1:
      return set_value (value, attr_address_index, read_byte (cursor));
    case DW_FORM_addrx2:
      return set_value (value, attr_address_index, read_uint16 (cursor));
    case DW_FORM_addrx3:
      return set_value (value, attr_address_index, read_uint24 (cursor));
    case DW_FORM_addrx4:
      return set_value (value, attr_address_index, read_uint32 (cursor));
    default:
      return -1;
    }
}

int
decode_attribute_value (int form, int64_t implicit_value,
                        stackscan_dwarf_cursor *cursor, int is_64,
                        int version, int address_size,
                        const stackscan_dwarf_sections *sections,
                        const stackscan_dwarf_record *alternate,
                        attribute_value *value)
{
  // Number forms are tried first, and the switch below handles only the forms for which that
  // returns -1.
  int number = decode_number_form (form, cursor, is_64, value);
  // The number readers cannot fail on their own, so success here depends only on whether any of
  // their reads ran short.
  if (number >= 0)
    return !cursor->underflow_reported;
  switch (form)
    {
    case DW_FORM_addr:
      // read_address rejects unknown address sizes through the cursor's error report.
      set_value (value, attr_address, read_address (cursor, address_size));
      return !cursor->underflow_reported;
    case DW_FORM_block2:
      return skip_block (cursor, read_uint16 (cursor), attr_block, value);
    case DW_FORM_block4:
      return skip_block (cursor, read_uint32 (cursor), attr_block, value);
    case DW_FORM_block:
      return skip_block (cursor, read_uleb128 (cursor), attr_block, value);
    case DW_FORM_block1:
      return skip_block (cursor, read_byte (cursor), attr_block, value);
    case DW_FORM_exprloc:
      // An expression location is skipped like a block but marked attr_expression so it can be
      // told apart.
      return skip_block (cursor, read_uleb128 (cursor), attr_expression,
                         value);
    case DW_FORM_data16:
      // Sixteen-byte constants do not fit in the value union, so they are only skipped.
      return skip_block (cursor, 16, attr_block, value);
    case DW_FORM_string:
      value->kind = attr_string;
      value->u.string = read_string (cursor);
      // A null from read_string means no terminator was found before the end of the section.
      return value->u.string != nullptr;
    case DW_FORM_strp:
      {
        uint64_t offset = read_offset (cursor, is_64);
        // The offset is looked up only after a complete read, so a truncated offset is never
        // resolved as 0.
        if (cursor->underflow_reported)
          return 0;
        return string_at_offset (cursor, sections->data[DEBUG_STR],
                                 sections->size[DEBUG_STR], offset,
                                 "DW_FORM_strp out of range", value);
      }
    case DW_FORM_line_strp:
      {
        uint64_t offset = read_offset (cursor, is_64);
        if (cursor->underflow_reported)
          return 0;
        return string_at_offset (cursor, sections->data[DEBUG_LINE_STR],
                                 sections->size[DEBUG_LINE_STR], offset,
                                 "DW_FORM_line_strp out of range", value);
      }
    case DW_FORM_strp_sup:
    case DW_FORM_GNU_strp_alt:
      {
        uint64_t offset = read_offset (cursor, is_64);
        if (cursor->underflow_reported)
          return 0;
        // Without an alternate file the attribute is kept as attr_none instead of failing, so
        // decoding of the entry goes on.
        if (!alternate)
          return set_value (value, attr_none, 0);
        return string_at_offset (cursor, alternate->sections.data[DEBUG_STR],
                                 alternate->sections.size[DEBUG_STR], offset,
                                 "DW_FORM_strp_sup out of range", value);
      }
    case DW_FORM_GNU_ref_alt:
      {
        uint64_t offset = read_offset (cursor, is_64);
        if (cursor->underflow_reported)
          return 0;
        // The offset into the alternate file's info is kept only when an alternate exists;
        // otherwise the value becomes attr_none with 0.
        return set_value (value, alternate ? attr_alt_info_ref : attr_none,
                          alternate ? offset : 0);
      }
    case DW_FORM_ref_addr:
      // Version 2 units encode this reference with the address size; later versions use the offset
      // size.
      set_value (value, attr_info_ref,
                 version == 2 ? read_address (cursor, address_size)
                              : read_offset (cursor, is_64));
      return !cursor->underflow_reported;
    case DW_FORM_implicit_const:
      // The value lives in the abbreviation itself, so nothing is read from the unit data.
      value->kind = attr_unsigned;
      value->u.sint = implicit_value;
      return 1;
    case DW_FORM_indirect:
      {
        // The real form is read from the data, just before the value it describes.
        uint64_t actual = read_uleb128 (cursor);
        if (cursor->underflow_reported)
          return 0;
        if (actual == DW_FORM_implicit_const)
          {
            cursor_error (cursor, "DW_FORM_indirect to DW_FORM_implicit_const",
                          0);
            return 0;
          }
        /* A chain of indirections is consumed one form at a time; each
           step takes at least one byte, so the chain ends.  */
        if (actual == DW_FORM_indirect || actual > 0xffff)
          {
            // Refusing another indirect, or any code beyond 16 bits, keeps the recursive call
            // below to a single level.
            cursor_error (cursor, "unrecognized DWARF form", -1);
            return 0;
          }
        // The implicit value passed is 0, since an indirect form is never allowed to reach
        // implicit_const.
        return decode_attribute_value ((int) actual, 0, cursor, is_64,
                                       version, address_size, sections,
                                       alternate, value);
      }
    default:
      // Unknown forms are fatal because their size is unknown, so the rest of the entry cannot be
      // located.
      cursor_error (cursor, "unrecognized DWARF form", -1);
      return 0;
    }
}

/* BASE + INDEX * SIZE, false when it does not fit in 64 bits.  */
static bool
index_offset (uint64_t base, uint64_t index, uint64_t size, uint64_t *offset)
{
  uint64_t scaled;
  // Uses the compiler's checked arithmetic builtins. For example, base 8, index 2 and size 8 give
  // 24.
  return !__builtin_mul_overflow (index, size, &scaled)
         && !__builtin_add_overflow (base, scaled, offset);
}

int
address_from_index (const stackscan_dwarf_sections *sections,
                    uint64_t address_base, int address_size, int big_endian,
                    uint64_t index, stackscan_error_fn error_callback,
                    void *data, uint64_t *address)
{
  uint64_t offset;
  size_t size = sections->size[DEBUG_ADDR];
  // The entry must lie wholly inside .debug_addr. With a 32-byte section, base 8 and size 8, index
  // 2 gives offset 24, which leaves exactly 8 bytes and passes; index 3 gives 32 and fails.
  // Testing offset > size first keeps size - offset from wrapping.
  if (!index_offset (address_base, index, address_size, &offset)
      || offset > size || size - offset < (uint64_t) address_size)
    {
      error_callback (data, "DW_FORM_addrx value out of range", 0);
      return 0;
    }
  stackscan_dwarf_cursor cursor;
  // A fresh cursor over .debug_addr, so read errors name that section.
  cursor_init (&cursor, ".debug_addr", sections->data[DEBUG_ADDR], offset,
               size, big_endian, error_callback, data);
  *address = read_address (&cursor, address_size);
  return !cursor.underflow_reported;
}

int
string_form_text (const stackscan_dwarf_sections *sections, int is_64,
                  int big_endian, uint64_t string_offsets_base,
                  const attribute_value *value,
                  stackscan_error_fn error_callback, void *data,
                  const char **string)
{
  // A string that was read inline or from a string section is handed back as it is.
  if (value->kind == attr_string)
    {
      *string = value->u.string;
      return 1;
    }
  // Any other kind is not a string form: the call succeeds and leaves *string untouched.
  if (value->kind != attr_string_index)
    return 1;
  // Entries in .debug_str_offsets are section offsets, so their size follows the 32- or 64-bit
  // format.
  uint64_t entry_size = is_64 ? 8 : 4;
  uint64_t offset;
  size_t size = sections->size[DEBUG_STR_OFFSETS];
  if (!index_offset (string_offsets_base, value->u.uint, entry_size, &offset)
      || offset > size || size - offset < entry_size)
    {
      error_callback (data, "DW_FORM_strx value out of range", 0);
      return 0;
    }
  stackscan_dwarf_cursor cursor;
  cursor_init (&cursor, ".debug_str_offsets",
               sections->data[DEBUG_STR_OFFSETS], offset, size, big_endian,
               error_callback, data);
  // The bounds check above ensures the full entry is present for this read.
  uint64_t string_offset = read_offset (&cursor, is_64);
  const char *text = section_string (sections->data[DEBUG_STR],
                                     sections->size[DEBUG_STR],
                                     string_offset);
  if (!text)
    {
      // The error is reported at the position in .debug_str_offsets just after the entry that held
      // the bad offset.
      cursor_error (&cursor, "DW_FORM_strx offset out of range", 0);
      return 0;
    }
  *string = text;
  return 1;
}

/* Address ranges.  */

int
note_pc_attribute (int attribute, const attribute_value *value,
                   pc_range *range)
{
  // Records raw pc attribute values; indexes are only flagged here and are looked up later by
  // add_low_high_range. Returns 1 for any of the three pc attributes, even when the value's kind
  // is not accepted, and 0 for every other attribute.
  switch (attribute)
    {
    case DW_AT_low_pc:
      if (value->kind == attr_address || value->kind == attr_address_index)
        {
          range->low = value->u.uint;
          range->have_low = 1;
          range->low_is_address_index = value->kind == attr_address_index;
        }
      return 1;
    case DW_AT_high_pc:
      if (value->kind == attr_address || value->kind == attr_unsigned
          || value->kind == attr_address_index)
        {
          range->high = value->u.uint;
          range->have_high = 1;
          // An unsigned high pc is a length measured from low pc, not an address;
          // add_low_high_range adds the two together.
          range->high_is_relative = value->kind == attr_unsigned;
          range->high_is_address_index = value->kind == attr_address_index;
        }
      return 1;
    case DW_AT_ranges:
      // Unsigned values are accepted as section offsets alongside sec_offset. A rnglistx index is
      // flagged for lookup through rnglists_base.
      if (value->kind == attr_unsigned || value->kind == attr_section_ref
          || value->kind == attr_rnglists_index)
        {
          range->ranges = value->u.uint;
          range->have_ranges = 1;
          range->ranges_is_index = value->kind == attr_rnglists_index;
        }
      return 1;
    default:
      return 0;
    }
}

/* Units and functions merge a range only into the entry just before it,
   when that entry has the same owner and ends where (or one byte before
   where) the new range starts.  */
template <typename Entry, typename Owner>
static int
append_range (stackscan_state *state, Owner *Entry::*owner_field,
              Owner *owner, uint64_t low, uint64_t high,
              stackscan_error_fn error_callback, void *data,
              range_vector *vector)
{
  // Only the last entry is checked, so ranges of one owner merge only when they are added in
  // order. [0x100,0x200) followed by [0x200,0x280) for the same owner becomes one entry
  // [0x100,0x280); a range starting at 0x201 merges too.
  if (vector->count)
    {
      Entry *last = (Entry *) vector->buffer.base + vector->count - 1;
      if (last->*owner_field == owner
          && (last->high == low || last->high + 1 == low))
        {
          // The earlier entry is only widened, never shrunk, when the new range ends before it.
          if (high > last->high)
            last->high = high;
          return 1;
        }
    }
  Entry *entry = (Entry *) stackscan_buffer_grow (state, sizeof (Entry),
                                                  error_callback, data,
                                                  &vector->buffer);
  // When the buffer cannot grow, nothing is appended and the count stays the same.
  if (!entry)
    return 0;
  entry->low = low;
  entry->high = high;
  // The member pointer lets one template fill the owner field of either entry type.
  entry->*owner_field = owner;
  ++vector->count;
  return 1;
}

int
add_unit_range (stackscan_state *state, void *owner, uint64_t low,
                uint64_t high, stackscan_error_fn error_callback, void *data,
                range_vector *vector)
{
  // Both adders share one signature, so either can be passed to gather_address_ranges as the range
  // callback.
  return append_range (state, &unit_range::unit, (stackscan_unit *) owner,
                       low, high, error_callback, data, vector);
}

int
push_function_range (stackscan_state *state, void *owner, uint64_t low,
                     uint64_t high, stackscan_error_fn error_callback,
                     void *data, range_vector *vector)
{
  return append_range (state, &function_range::function,
                       (stackscan_function *) owner, low, high,
                       error_callback, data, vector);
}

/* What the range readers need besides the list itself.  */
struct range_sink
{
  stackscan_state *state;
  const stackscan_dwarf_sections *sections;
  // Added to both ends of every range in emit_range before the range is passed on.
  uint64_t base_address;
  int big_endian;
  // Supplies address size, offset format, address base and range-list base for the lookups.
  const stackscan_unit *unit;
  // Receives each finished range together with owner and vector.
  range_callback_fn range_callback;
  void *owner;
  stackscan_error_fn error_callback;
  void *data;
  range_vector *vector;
};

static int
emit_range (range_sink *sink, uint64_t low, uint64_t high)
{
  // Both ends are shifted by base_address and handed to the range callback with the owner and
  // vector.
  return sink->range_callback (sink->state, sink->owner,
                               sink->base_address + low,
                               sink->base_address + high,
                               sink->error_callback, sink->data,
                               sink->vector);
}

static int
indexed_address (range_sink *sink, uint64_t index, uint64_t *address)
{
  // Resolves an index through the unit's .debug_addr base and address size.
  return address_from_index (sink->sections, sink->unit->address_base,
                             sink->unit->address_size, sink->big_endian,
                             index, sink->error_callback, sink->data,
                             address);
}

/* Low and high pc, each possibly an index into .debug_addr.  */
static int
add_low_high_range (range_sink *sink, const pc_range *range)
{
  uint64_t low = range->low, high = range->high;
  if (range->low_is_address_index && !indexed_address (sink, low, &low))
    return 0;
  if (range->high_is_address_index && !indexed_address (sink, high, &high))
    return 0;
  // For example, low 0x1000 with a relative high of 0x40 gives the range 0x1000 to 0x1040.
  if (range->high_is_relative)
    high += low;
  return emit_range (sink, low, high);
}

/* The address that stands for "new base" in a .debug_ranges pair.  */
static uint64_t
base_selector (int address_size)
{
  // All ones across the address width, for example 0xffffffff for four-byte addresses. Eight bytes
  // takes all 64 bits directly, because shifting by 64 would be undefined.
  return address_size >= 8 ? ~(uint64_t) 0
                           : ((uint64_t) 1 << (8 * address_size)) - 1;
}

static int
add_debug_ranges (range_sink *sink, uint64_t offset, uint64_t unit_base)
{
  size_t size = sink->sections->size[DEBUG_RANGES];
  if (offset >= size)
    {
      sink->error_callback (sink->data, "ranges offset out of range", 0);
      return 0;
    }
  stackscan_dwarf_cursor cursor;
  cursor_init (&cursor, ".debug_ranges", sink->sections->data[DEBUG_RANGES],
               offset, size, sink->big_endian, sink->error_callback,
               sink->data);
  int address_size = sink->unit->address_size;
  // Entries are relative to the unit's base address until a base-selection pair replaces it.
  uint64_t base = unit_base;
  for (;;)
    {
      uint64_t first = read_address (&cursor, address_size);
      uint64_t second = read_address (&cursor, address_size);
      if (cursor.underflow_reported)
        return 0;
      // A pair of zeros ends the list.
      if (first == 0 && second == 0)
        return 1;
      // When the first value is all ones, the second becomes the base for the pairs that follow.
      // With four-byte addresses, ffffffff 00400000 and then 10 20 give 0x400010 to 0x400020,
      // before base_address is added.
      if (first == base_selector (address_size))
        base = second;
      else if (!emit_range (sink, base + first, base + second))
        return 0;
    }
}

/* Where a DW_AT_ranges value of a version 5 unit starts in
   .debug_rnglists.  */
static int
rnglists_offset (range_sink *sink, uint64_t value, int is_index,
                 uint64_t *offset)
{
  size_t size = sink->sections->size[DEBUG_RNGLISTS];
  if (!is_index)
    {
      // A plain section offset only has to fall inside .debug_rnglists.
      if (value >= size)
        {
          sink->error_callback (sink->data, "rnglists offset out of range",
                                0);
          return 0;
        }
      *offset = value;
      return 1;
    }
  // An index selects an entry of the offset table at rnglists_base, and that entry holds an offset
  // relative to the same base. For a 32-bit unit with base 12 and index 1, the entry sits at 16;
  // if it holds 8, the list starts at 20.
  uint64_t base = sink->unit->rnglists_base;
  uint64_t entry_size = sink->unit->is_64 ? 8 : 4;
  uint64_t entry;
  if (!index_offset (base, value, entry_size, &entry) || entry > size
      || size - entry < entry_size)
    {
      sink->error_callback (sink->data, "rnglists offset out of range", 0);
      return 0;
    }
  stackscan_dwarf_cursor cursor;
  cursor_init (&cursor, ".debug_rnglists",
               sink->sections->data[DEBUG_RNGLISTS], entry, size,
               sink->big_endian, sink->error_callback, sink->data);
  uint64_t relative = read_offset (&cursor, sink->unit->is_64);
  // The sum is checked for wrapping and must fall inside the section.
  if (__builtin_add_overflow (relative, base, offset) || *offset >= size)
    {
      sink->error_callback (sink->data, "rnglists index offset out of range",
                            0);
      return 0;
    }
  return 1;
}

// Entry kinds in .debug_rnglists, numbered from 0 in this order.
enum
{
  DW_RLE_end_of_list,
  DW_RLE_base_addressx,
  DW_RLE_startx_endx,
  DW_RLE_startx_length,
  DW_RLE_offset_pair,
  DW_RLE_base_address,
  DW_RLE_start_end,
  DW_RLE_start_length
};

/* One range list entry; 1 to go on, 0 on failure, 2 at its end.  */
static int
read_rnglists_entry (range_sink *sink, stackscan_dwarf_cursor *cursor,
                     uint64_t *base)
{
  int address_size = sink->unit->address_size;
  // Each entry is a kind byte followed by operands whose layout depends on the kind.
  uint8_t kind = read_byte (cursor);
  if (cursor->underflow_reported)
    return 0;
  uint64_t first, second;
  switch (kind)
    {
    case DW_RLE_end_of_list:
      return 2;
    case DW_RLE_base_addressx:
      first = read_uleb128 (cursor);
      // A new base taken from .debug_addr, used by the offset pairs that follow in this list.
      return !cursor->underflow_reported && indexed_address (sink, first, base);
    case DW_RLE_startx_endx:
      first = read_uleb128 (cursor);
      second = read_uleb128 (cursor);
      return !cursor->underflow_reported && indexed_address (sink, first, &first)
             && indexed_address (sink, second, &second)
             && emit_range (sink, first, second);
    case DW_RLE_startx_length:
      first = read_uleb128 (cursor);
      second = read_uleb128 (cursor);
      // The start comes from .debug_addr and the ULEB128 length is added to it.
      return !cursor->underflow_reported && indexed_address (sink, first, &first)
             && emit_range (sink, first, first + second);
    case DW_RLE_offset_pair:
      first = read_uleb128 (cursor);
      second = read_uleb128 (cursor);
      // Only offset pairs use the current base; the other kinds give full addresses.
      return !cursor->underflow_reported
             && emit_range (sink, *base + first, *base + second);
    case DW_RLE_base_address:
      *base = read_address (cursor, address_size);
      return !cursor->underflow_reported;
    case DW_RLE_start_end:
      first = read_address (cursor, address_size);
      second = read_address (cursor, address_size);
      return !cursor->underflow_reported && emit_range (sink, first, second);
    case DW_RLE_start_length:
      first = read_address (cursor, address_size);
      second = read_uleb128 (cursor);
      return !cursor->underflow_reported
             && emit_range (sink, first, first + second);
    default:
      // Unknown kinds stop the list, because their operand layout is not known.
      cursor_error (cursor, "unrecognized DW_RLE value", -1);
      return 0;
    }
}

static int
add_rnglists_ranges (range_sink *sink, uint64_t unit_base, uint64_t value,
                     int is_index)
{
  uint64_t offset;
  if (!rnglists_offset (sink, value, is_index, &offset))
    return 0;
  stackscan_dwarf_cursor cursor;
  cursor_init (&cursor, ".debug_rnglists",
               sink->sections->data[DEBUG_RNGLISTS], offset,
               sink->sections->size[DEBUG_RNGLISTS], sink->big_endian,
               sink->error_callback, sink->data);
  uint64_t base = unit_base;
  for (;;)
    {
      int r = read_rnglists_entry (sink, &cursor, &base);
      // 2 ends the list successfully and 0 aborts it; ranges emitted before a failure stay in the
      // vector.
      if (r != 1)
        return r == 2;
    }
}

int
gather_address_ranges (stackscan_state *state,
                       const stackscan_dwarf_sections *sections,
                       uint64_t base_address, int big_endian,
                       const stackscan_unit *unit, uint64_t unit_base_address,
                       const pc_range *range, range_callback_fn range_callback,
                       void *owner, stackscan_error_fn error_callback,
                       void *data, range_vector *vector)
{
  // The values are positional, so they must follow the order of the fields in range_sink.
  range_sink sink = { state,          sections, base_address, big_endian,
                      unit,           range_callback, owner,  error_callback,
                      data,           vector };
  // A low and high pair takes precedence; DW_AT_ranges is used only when one of the two is
  // missing.
  if (range->have_low && range->have_high)
    return add_low_high_range (&sink, range);
  // Version 5 units keep their lists in .debug_rnglists and earlier units in .debug_ranges, and
  // the two formats differ.
  if (range->have_ranges && unit->version >= 5)
    return add_rnglists_ranges (&sink, unit_base_address, range->ranges,
                                range->ranges_is_index);
  if (range->have_ranges)
    return add_debug_ranges (&sink, range->ranges, unit_base_address);
  // A DIE with neither kind of range adds nothing, and this is not an error.
  return 1;
}
