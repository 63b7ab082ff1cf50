/* Inside the stack trace library: the DWARF reader's records.  The bounded
   cursor, forms and ranges (dwarf-read.cc), the line programs
   (dwarf-line.cc) and the units, functions and pc lookup (dwarf.cc) share
   them; nothing outside the library sees them.  */
#ifndef TAV_STACKTRACE_DWARF_H
#define TAV_STACKTRACE_DWARF_H

#include "stacktrace/elf-reader.h"
#include "stacktrace/stacktrace.h"

#include <cstddef>
#include <cstdint>

/* Every read of debug data goes through one of these; a sub-reader copies
   it.  Only the first underflow of a cursor is reported.  */
struct stackscan_dwarf_cursor
{
  const char *name;
  const unsigned char *start;
  const unsigned char *position;
  size_t left;
  int big_endian;
  stackscan_error_fn error_callback;
  void *data;
  int underflow_reported;
};

void cursor_init (stackscan_dwarf_cursor *cursor, const char *name,
                  const unsigned char *start, size_t offset, size_t size,
                  int big_endian, stackscan_error_fn error_callback,
                  void *data);
void cursor_error (stackscan_dwarf_cursor *cursor, const char *message,
                   int errnum);
size_t cursor_offset (const stackscan_dwarf_cursor *cursor);
uint8_t read_byte (stackscan_dwarf_cursor *cursor);
uint16_t read_uint16 (stackscan_dwarf_cursor *cursor);
uint32_t read_uint24 (stackscan_dwarf_cursor *cursor);
uint32_t read_uint32 (stackscan_dwarf_cursor *cursor);
uint64_t read_uint64 (stackscan_dwarf_cursor *cursor);
uint64_t read_offset (stackscan_dwarf_cursor *cursor, int is_64);
uint64_t read_address (stackscan_dwarf_cursor *cursor, int address_size);
/* LEB128 packs seven bits per byte, low group first, and sets the top bit on every byte but the
   last; the bytes E5 8E 26 decode to 624485. */
uint64_t read_uleb128 (stackscan_dwarf_cursor *cursor);
/* The signed form sign-extends from bit 6 of the last byte, so the single byte 7F decodes to -1. */
int64_t read_sleb128 (stackscan_dwarf_cursor *cursor);
int advance (stackscan_dwarf_cursor *cursor, size_t count);
const char *read_string (stackscan_dwarf_cursor *cursor);

/* One attribute specification of an abbreviation: which attribute it is and how its value is
   encoded in each DIE that uses the abbreviation. */
struct stackscan_abbrev_attr
{
  int name;
  int form;
  /* Holds the value of a DW_FORM_implicit_const attribute, which in DWARF sits in the abbreviation
     rather than in the DIE; decode_attribute_value takes it beside the form. */
  int64_t implicit_value;
};

struct stackscan_abbrev
{
  /* The code that a DIE gives to select this abbreviation; find_abbreviation looks entries up by
     it. */
  uint64_t code;
  int tag;
  /* In DWARF, a DIE whose abbreviation has children is followed by its child DIEs and a null
     entry, which a walk over the entries must either descend into or skip. */
  int has_children;
  size_t attr_count;
  stackscan_abbrev_attr *attrs;
};

struct stackscan_abbrevs
{
  size_t count;
  stackscan_abbrev *abbrevs;
};

int load_abbreviation_table (stackscan_state *state, uint64_t offset,
                             const unsigned char *section, size_t size,
                             int big_endian, stackscan_error_fn error_callback,
                             void *data, stackscan_abbrevs *abbrevs);
void release_abbreviation_table (stackscan_state *state,
                                 stackscan_abbrevs *abbrevs,
                                 stackscan_error_fn error_callback,
                                 void *data);
const stackscan_abbrev *find_abbreviation (const stackscan_abbrevs *abbrevs,
                                           uint64_t code,
                                           stackscan_error_fn error_callback,
                                           void *data);

/* Groups decoded attribute values by the class of their form, so a caller can act on what a value
   means without checking the form again. */
enum attribute_value_kind
{
  attr_none,
  attr_address,
  /* The index kinds hold a position in a table rather than the final value: an address index goes
     through address_from_index with an address base, and a string index goes through
     string_form_text with a string offsets base. */
  attr_address_index,
  attr_unsigned,
  attr_signed,
  attr_string,
  attr_string_index,
  attr_unit_ref,
  attr_info_ref,
  attr_alt_info_ref,
  attr_section_ref,
  attr_type_ref,
  attr_rnglists_index,
  attr_block,
  attr_expression
};

struct attribute_value
{
  attribute_value_kind kind;
  /* Only one member is meaningful at a time, so kind must be checked before a member is read. */
  union
  {
    uint64_t uint;
    int64_t sint;
    const char *string;
  } u;
};

/* Declared ahead so that decode_attribute_value can take the alternate record by pointer before
   the full type appears below. */
struct stackscan_dwarf_record;

int decode_attribute_value (int form, int64_t implicit_value,
                            stackscan_dwarf_cursor *cursor, int is_64,
                            int version, int address_size,
                            const stackscan_dwarf_sections *sections,
                            const stackscan_dwarf_record *alternate,
                            attribute_value *value);
int address_from_index (const stackscan_dwarf_sections *sections,
                        uint64_t address_base, int address_size,
                        int big_endian, uint64_t index,
                        stackscan_error_fn error_callback, void *data,
                        uint64_t *address);
int string_form_text (const stackscan_dwarf_sections *sections, int is_64,
                      int big_endian, uint64_t string_offsets_base,
                      const attribute_value *value,
                      stackscan_error_fn error_callback, void *data,
                      const char **string);

/* What one DIE says about the addresses it covers.  */
struct pc_range
{
  /* DWARF lets a DIE give its addresses either as a low/high pair or as a DW_AT_ranges list, so
     each part carries its own have flag. */
  uint64_t low;
  int have_low;
  int low_is_address_index;
  uint64_t high;
  int have_high;
  /* Set when high is a length measured from low, as DWARF 4 and later allow for a constant-class
     DW_AT_high_pc; low 0x1000 with high 0x40 then covers 0x1000 up to 0x1040. */
  int high_is_relative;
  int high_is_address_index;
  uint64_t ranges;
  int have_ranges;
  /* Tells a DWARF 5 range list index, which is counted from a rnglists base, apart from a direct
     section offset. */
  int ranges_is_index;
};

/* Takes DW_AT_low_pc, DW_AT_high_pc or DW_AT_ranges into RANGE; 1 when
   ATTRIBUTE was one of them.  */
int note_pc_attribute (int attribute, const attribute_value *value,
                       pc_range *range);

/* A growable table of {low, high, owner} entries; units and functions
   each gather their ranges into one.  */
struct range_vector
{
  stackscan_buffer buffer;
  size_t count;
};

struct stackscan_unit;
struct stackscan_function;

/* unit_range and function_range both begin with uint64_t low and high, which lets
   entries_at_or_below search either one through a member pointer such as &unit_range::low. */
struct unit_range
{
  uint64_t low;
  uint64_t high;
  stackscan_unit *unit;
};

struct function_range
{
  uint64_t low;
  uint64_t high;
  stackscan_function *function;
};

/* add_unit_range and push_function_range both match this type, so either one can be passed to
   gather_address_ranges as the place each found range goes; OWNER passes through untyped. */
typedef int (*range_callback_fn) (stackscan_state *state, void *owner,
                                  uint64_t low, uint64_t high,
                                  stackscan_error_fn error_callback,
                                  void *data, range_vector *vector);

int add_unit_range (stackscan_state *state, void *owner, uint64_t low,
                    uint64_t high, stackscan_error_fn error_callback,
                    void *data, range_vector *vector);
int push_function_range (stackscan_state *state, void *owner, uint64_t low,
                         uint64_t high, stackscan_error_fn error_callback,
                         void *data, range_vector *vector);
int gather_address_ranges (stackscan_state *state,
                           const stackscan_dwarf_sections *sections,
                           uint64_t base_address, int big_endian,
                           const stackscan_unit *unit,
                           uint64_t unit_base_address, const pc_range *range,
                           range_callback_fn range_callback, void *owner,
                           stackscan_error_fn error_callback, void *data,
                           range_vector *vector);

/* One row of a unit's line table; the table is sorted by address, then by
   the order in which the program produced the rows.  */
struct line_row
{
  uint64_t address;
  const char *file_name;
  int line;
  int sequence;
};

struct line_program_header
{
  int version;
  int address_size;
  /* These are line program parameters from the DWARF header. A special opcode is first reduced by
     opcode_base: with opcode_base 13, line_base -5 and line_range 14, opcode 75 gives 62, which
     advances the address by 62 / 14 = 4 instruction lengths and the line by -5 + 62 % 14 = 1. */
  int minimum_instruction_length;
  int maximum_operations;
  int line_base;
  int line_range;
  int opcode_base;
  /* In DWARF this holds the operand count of each standard opcode, one byte for each opcode from 1
     up to opcode_base - 1. */
  const unsigned char *opcode_lengths;
  size_t directory_count;
  const char **directories;
  size_t file_count;
  const char **files;
  /* A cursor positioned over the line program's opcodes, separate from the header fields above. */
  stackscan_dwarf_cursor program;
};

struct stackscan_unit
{
  const unsigned char *die_data;
  size_t die_length;
  size_t die_offset;
  uint64_t start_offset;
  uint64_t end_offset;
  int version;
  int is_64;
  int address_size;
  uint64_t line_offset;
  uint64_t string_offsets_base;
  uint64_t address_base;
  uint64_t rnglists_base;
  const char *name;
  const char *comp_dir;
  const char *absolute_name;
  stackscan_abbrevs abbrevs;
  line_row *rows;
  size_t row_count;
  function_range *functions;
  size_t function_count;
};

struct stackscan_function
{
  const char *name;
  /* These hold DW_AT_call_file and DW_AT_call_line, which in DWARF give the place an inlined
     subroutine was called from. */
  const char *call_file;
  int call_line;
  /* Each entry points to another stackscan_function, so inlined calls can nest to any depth. */
  function_range *inlined;
  size_t inlined_count;
};

struct stackscan_dwarf_record
{
  /* Records are chained into a singly linked list through next. */
  stackscan_dwarf_record *next;
  /* decode_attribute_value receives an alternate record so that attr_alt_info_ref values, which
     refer into another record's debug information, can be resolved. */
  stackscan_dwarf_record *alternate;
  uintptr_t base_address;
  unit_range *unit_map;
  size_t unit_map_count;
  stackscan_unit **units;
  size_t unit_count;
  stackscan_dwarf_sections sections;
  int big_endian;
  range_vector functions;
};

/* The marker of a unit whose line information cannot be read.  */
line_row *unusable_line_rows ();

int load_unit_line_table (stackscan_state *state,
                          stackscan_dwarf_record *record,
                          stackscan_error_fn error_callback, void *data,
                          stackscan_unit *unit, line_program_header *header,
                          line_row **rows, size_t *row_count);
void release_line_program_header (stackscan_state *state,
                                  line_program_header *header,
                                  stackscan_error_fn error_callback,
                                  void *data);
const line_row *find_line_row (const line_row *rows, size_t count,
                               uint64_t pc);

/* Joins DIRECTORY, '/' and NAME into a new block; null after an
   allocation failure.  */
const char *join_path (stackscan_state *state, const char *directory,
                       const char *name, stackscan_error_fn error_callback,
                       void *data);

int find_unit_ranges (stackscan_state *state,
                      const stackscan_dwarf_record *record,
                      stackscan_unit *unit, stackscan_dwarf_cursor *cursor,
                      stackscan_error_fn error_callback, void *data,
                      range_vector *vector);
int load_function_entries (stackscan_state *state,
                           const stackscan_dwarf_record *record,
                           const stackscan_unit *unit, uint64_t base,
                           stackscan_dwarf_cursor *cursor,
                           const line_program_header *header,
                           stackscan_error_fn error_callback, void *data,
                           range_vector *outer, range_vector *inlined);
const char *referenced_name (const stackscan_dwarf_record *record,
                             const stackscan_unit *unit, int attribute,
                             const attribute_value *value,
                             stackscan_error_fn error_callback, void *data);
int report_inlined_calls (uint64_t pc, const stackscan_function *function,
                          stackscan_frame_fn frame_callback, void *data,
                          const char **file, int *line);

int stackscan_dwarf_pc_lookup (stackscan_state *state, uint64_t pc,
                               stackscan_frame_fn frame_callback,
                               stackscan_error_fn error_callback, void *data);
int stackscan_dwarf_lookup (stackscan_state *state,
                            stackscan_dwarf_record *record, uint64_t pc,
                            stackscan_frame_fn frame_callback,
                            stackscan_error_fn error_callback, void *data,
                            int *found);

/* How many entries of TABLE, sorted by FIELD, have FIELD at or below
   VALUE.  */
template <typename Entry>
size_t
entries_at_or_below (const Entry *table, size_t count,
                     uint64_t Entry::*field, uint64_t value)
{
  /* The search keeps entries before low at or below VALUE and entries from high onward above it,
     which assumes TABLE is sorted by FIELD. With lows 0x100, 0x200, 0x200, 0x400 and VALUE 0x200
     it returns 3, so index 2 is the last match; VALUE 0x50 or an empty table returns 0, which a
     caller must check before subtracting one. */
  size_t low = 0, high = count;
  while (low < high)
    {
      /* Written as low plus half the gap so that adding low and high cannot overflow size_t. */
      size_t middle = low + (high - low) / 2;
      /* Using <= moves past equal entries, so every duplicate is counted; < would instead count
         only entries strictly below VALUE. */
      if (table[middle].*field <= value)
        low = middle + 1;
      else
        high = middle;
    }
  /* When the loop ends, low equals high and marks the boundary between the two groups. */
  return low;
}

/* DWARF constants the reader acts on.  */
enum
{
  /* These are numeric codes fixed by the DWARF standard. They must match the encoded data exactly
     and are not listed in numeric order. */
  DW_TAG_entry_point = 0x03,
  DW_TAG_inlined_subroutine = 0x1d,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_subprogram = 0x2e,
  /* A DWARF 5 skeleton unit stands in for a split unit whose full entries are kept in a separate
     file. */
  DW_TAG_skeleton_unit = 0x4a,

  DW_AT_name = 0x03,
  DW_AT_stmt_list = 0x10,
  DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12,
  DW_AT_comp_dir = 0x1b,
  /* In DWARF, DW_AT_abstract_origin and DW_AT_specification point to another DIE, which may carry
     the name that this DIE lacks. */
  DW_AT_abstract_origin = 0x31,
  DW_AT_specification = 0x47,
  DW_AT_ranges = 0x55,
  DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59,
  DW_AT_linkage_name = 0x6e,
  /* These are the DWARF 5 bases that string, address and range list index forms are counted from. */
  DW_AT_str_offsets_base = 0x72,
  DW_AT_addr_base = 0x73,
  DW_AT_rnglists_base = 0x74,
  /* A vendor code in the range that DWARF reserves for extensions, at or above 0x2000. */
  DW_AT_MIPS_linkage_name = 0x2007,

  DW_FORM_implicit_const = 0x21,
  /* This form refers to a type unit by an 8-byte signature rather than by an offset. */
  DW_FORM_ref_sig8 = 0x20
};

#endif
