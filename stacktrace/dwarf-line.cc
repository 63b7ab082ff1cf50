/* DWARF line programs of versions 2 to 5: the header with its directory
   and file tables, the line state machine, and the sorted table of rows
   that a pc is looked up in.  Read once per unit, on the first lookup that
   lands in it.  */
#include "stacktrace/dwarf.h"

#include <climits>
#include <cstring>

// Every call returns the same static row, so a caller can tell this marker from a real table by
// its address.
line_row *
unusable_line_rows ()
{
  static line_row marker;
  return &marker;
}

const char *
join_path (stackscan_state *state, const char *directory, const char *name,
           stackscan_error_fn error_callback, void *data)
{
  // The joined name needs two bytes beyond the parts, for the slash and the NUL. "/src" and "a.c"
  // take 9 bytes and give "/src/a.c".
  size_t directory_length = strlen (directory);
  size_t name_length = strlen (name);
  char *joined = (char *) stackscan_alloc (
      state, directory_length + name_length + 2, error_callback, data);
  if (!joined)
    return nullptr;
  memcpy (joined, directory, directory_length);
  joined[directory_length] = '/';
  memcpy (joined + directory_length + 1, name, name_length + 1);
  return joined;
}

/* A file name as the tables hold it: absolute names and names without a
   directory stand as they are, the others are joined to theirs.  */
static const char *
file_in_directory (stackscan_state *state, const char *directory,
                   const char *name, stackscan_error_fn error_callback,
                   void *data)
{
  // A null directory, as from a version 5 entry with no directory index, leaves the name as it is.
  if (name[0] == '/' || !directory)
    return name;
  return join_path (state, directory, name, error_callback, data);
}

static const char **
allocate_names (stackscan_state *state, size_t count,
                stackscan_error_fn error_callback, void *data)
{
  // Zero entries get no block. Callers that add 1 for entry 0 never ask for zero.
  if (count == 0)
    return nullptr;
  // A count whose byte size would overflow gets null, like a failed allocation.
  if (count > SIZE_MAX / sizeof (const char *))
    return nullptr;
  return (const char **) stackscan_alloc (state, count * sizeof (const char *),
                                          error_callback, data);
}

/* Versions 2 to 4: the directory strings up to the empty one, entry 0
   being the unit's compilation directory.  */
static int
read_v4_directories (stackscan_state *state, stackscan_unit *unit,
                     stackscan_dwarf_cursor *cursor,
                     line_program_header *header)
{
  // A first pass on a copy of the cursor counts the strings, so the array can be sized before the
  // second pass reads them for real.
  stackscan_dwarf_cursor counter = *cursor;
  size_t count = 0;
  for (;;)
    {
      const char *text = read_string (&counter);
      if (!text)
        return 0;
      if (!*text)
        break;
      ++count;
    }
  header->directories = allocate_names (state, count + 1,
                                        cursor->error_callback, cursor->data);
  if (!header->directories)
    return 0;
  header->directory_count = count + 1;
  // Entry 0 is the compilation directory, so a file entry with directory index 0 is joined to it.
  header->directories[0] = unit->comp_dir;
  for (size_t i = 1; i <= count; ++i)
    header->directories[i] = read_string (cursor);
  // This consumes the empty string that ends the table, leaving the cursor on the file table.
  read_string (cursor);
  return 1;
}

static int
count_v4_files (stackscan_dwarf_cursor *counter, size_t *count)
{
  *count = 0;
  for (;;)
    {
      const char *name = read_string (counter);
      if (!name)
        return 0;
      if (!*name)
        return 1;
      // Each entry carries a directory index, a modification time and a length, all ULEB128;
      // read_v4_files keeps only the index.
      read_uleb128 (counter);
      read_uleb128 (counter);
      read_uleb128 (counter);
      // One test after the three reads catches an underflow in any of them.
      if (counter->underflow_reported)
        return 0;
      ++*count;
    }
}

/* The name of a file entry of versions 2 to 4 or of DW_LNE_define_file;
   null after a report.  */
static const char *
v4_file_name (stackscan_state *state, const line_program_header *header,
              const char *name, uint64_t directory_index,
              const char *bad_index_message, stackscan_error_fn error_callback,
              void *data)
{
  if (name[0] == '/')
    return name;
  if (directory_index >= header->directory_count)
    {
      error_callback (data, bad_index_message, 0);
      return nullptr;
    }
  return file_in_directory (state, header->directories[directory_index],
                            name, error_callback, data);
}

static int
read_v4_files (stackscan_state *state, stackscan_unit *unit,
               stackscan_dwarf_cursor *cursor, line_program_header *header)
{
  size_t count;
  stackscan_dwarf_cursor counter = *cursor;
  if (!count_v4_files (&counter, &count))
    return 0;
  header->files = allocate_names (state, count + 1, cursor->error_callback,
                                  cursor->data);
  if (!header->files)
    return 0;
  header->file_count = count + 1;
  // Entry 0 stands for the unit's own name, and the table's files take indexes 1 to COUNT.
  header->files[0] = unit->name;
  for (size_t i = 1; i <= count; ++i)
    {
      const char *name = read_string (cursor);
      uint64_t directory_index = read_uleb128 (cursor);
      read_uleb128 (cursor);
      read_uleb128 (cursor);
      header->files[i] = v4_file_name (
          state, header, name, directory_index,
          "invalid directory index in line number program header",
          cursor->error_callback, cursor->data);
      if (!header->files[i])
        return 0;
    }
  read_string (cursor);
  return 1;
}

enum
{
  DW_LNCT_path = 1,
  DW_LNCT_directory_index = 2
};

/* One version 5 entry format: its (content type, form) pairs.  */
struct entry_format
{
  size_t count;
  // The format's pair count is read from one byte, so at most 255 pairs, which these arrays hold.
  uint64_t types[256];
  uint64_t forms[256];
};

/* One version 5 directory or file entry; null after a report.  */
static const char *
read_v5_entry (stackscan_state *state, stackscan_dwarf_record *record,
               stackscan_unit *unit, stackscan_dwarf_cursor *cursor,
               int is_64, const line_program_header *header,
               const entry_format *format)
{
  const char *name = nullptr;
  const char *directory = nullptr;
  for (size_t i = 0; i < format->count; ++i)
    {
      attribute_value value;
      // Every attribute is decoded, used or not, so the cursor stays on the entry's boundaries.
      if (!decode_attribute_value ((int) format->forms[i], 0, cursor, is_64, 5,
                                   header->address_size, &record->sections,
                                   record->alternate, &value))
        return nullptr;
      // Content types other than the path and the directory index are skipped. So is a directory
      // index that does not decode to an unsigned value.
      if (format->types[i] == DW_LNCT_path)
        {
          if (!string_form_text (&record->sections, is_64, record->big_endian,
                                 unit->string_offsets_base, &value,
                                 cursor->error_callback, cursor->data, &name))
            return nullptr;
        }
      else if (format->types[i] == DW_LNCT_directory_index
               && value.kind == attr_unsigned)
        {
          if (value.u.uint >= header->directory_count)
            {
              cursor->error_callback (
                  cursor->data,
                  "invalid directory index in line number program header", 0);
              return nullptr;
            }
          // The index is valid only because the directory table is read before the file table.
          directory = header->directories[value.u.uint];
        }
    }
  if (!name)
    {
      cursor->error_callback (cursor->data,
                              "missing file name in line number program header",
                              0);
      return nullptr;
    }
  return file_in_directory (state, directory, name, cursor->error_callback,
                            cursor->data);
}

/* Version 5: a format, then the entries read attribute by attribute; for
   the directories and then for the files.  */
static int
read_entry_table (stackscan_state *state, stackscan_dwarf_record *record,
                  stackscan_unit *unit, stackscan_dwarf_cursor *cursor,
                  int is_64, const line_program_header *header,
                  size_t *out_count, const char ***out_names)
{
  entry_format format;
  format.count = read_byte (cursor);
  for (size_t i = 0; i < format.count; ++i)
    {
      format.types[i] = read_uleb128 (cursor);
      format.forms[i] = read_uleb128 (cursor);
    }
  uint64_t count = read_uleb128 (cursor);
  if (cursor->underflow_reported)
    return 0;
  *out_count = 0;
  *out_names = nullptr;
  // An empty table is fine and leaves the count at 0 and the names null.
  if (count == 0)
    return 1;
  // Entries with no attributes could carry no name.
  if (format.count == 0)
    {
      cursor->error_callback (cursor->data,
                              "missing file name in line number program header",
                              0);
      return 0;
    }
  /* Every entry takes at least one byte, which bounds a corrupt count.  */
  if (count > cursor->left)
    {
      // Advancing one past the end makes the cursor report the underflow. 1000 entries with 10
      // bytes left are refused here, before any allocation.
      advance (cursor, cursor->left + 1);
      return 0;
    }
  const char **names = allocate_names (state, count, cursor->error_callback,
                                       cursor->data);
  if (!names)
    return 0;
  *out_names = names;
  *out_count = count;
  // The names and count were stored before the entries are read, so a failing entry still leaves
  // release_line_program_header a block of the right size to free.
  for (uint64_t i = 0; i < count; ++i)
    {
      names[i] = read_v5_entry (state, record, unit, cursor, is_64, header,
                                &format);
      if (!names[i])
        return 0;
    }
  return 1;
}

void
release_line_program_header (stackscan_state *state,
                             line_program_header *header,
                             stackscan_error_fn error_callback, void *data)
{
  // The sizes given back must match those allocated, which is why the counts are kept until here.
  if (header->directories)
    stackscan_free (state, header->directories,
                    header->directory_count * sizeof (const char *),
                    error_callback, data);
  if (header->files)
    stackscan_free (state, header->files,
                    header->file_count * sizeof (const char *),
                    error_callback, data);
  // The reset makes a second release free nothing.
  header->directories = nullptr;
  header->files = nullptr;
  header->directory_count = 0;
  header->file_count = 0;
}

/* The fixed fields behind header_length, up to the directory table.  */
static int
read_header_fields (stackscan_dwarf_cursor *cursor,
                    line_program_header *header)
{
  header->minimum_instruction_length = read_byte (cursor);
  // Versions before 4 have no maximum_operations field, and 1 gives plain address advances.
  header->maximum_operations = header->version >= 4 ? read_byte (cursor) : 1;
  // default_is_stmt is skipped because no row records it.
  read_byte (cursor);
  header->line_base = (int8_t) read_byte (cursor);
  header->line_range = read_byte (cursor);
  header->opcode_base = read_byte (cursor);
  // This points into the section at the operand counts of standard opcodes 1 to opcode_base - 1,
  // hence the skip of opcode_base - 1 bytes.
  header->opcode_lengths = cursor->position;
  if (header->opcode_base > 0)
    advance (cursor, header->opcode_base - 1);
  return !cursor->underflow_reported;
}

static int
parse_line_program_header (stackscan_state *state,
                           stackscan_dwarf_record *record,
                           stackscan_unit *unit, stackscan_dwarf_cursor *cursor,
                           int is_64, line_program_header *header)
{
  if (!read_header_fields (cursor, header))
    return 0;
  if (header->version < 5)
    return read_v4_directories (state, unit, cursor, header)
           && read_v4_files (state, unit, cursor, header);
  // Directories are read first, because file entries check their directory index against the count
  // read here.
  return read_entry_table (state, record, unit, cursor, is_64, header,
                           &header->directory_count, &header->directories)
         && read_entry_table (state, record, unit, cursor, is_64, header,
                              &header->file_count, &header->files);
}

/* The line state machine's registers.  */
struct line_registers
{
  uint64_t address;
  uint64_t op_index;
  const char *file;
  /* Wraps modulo 2^64, so that no advance can overflow; a row is made only
     while the value fits a row's line.  */
  uint64_t line;
};

struct line_machine
{
  stackscan_state *state;
  stackscan_dwarf_record *record;
  line_program_header *header;
  stackscan_error_fn error_callback;
  void *data;
  // Rows are collected in program order; finish_rows sorts them.
  range_vector rows;
  // This is the file the registers return to at the start of each sequence.
  const char *initial_file;
  line_registers registers;
};

static int
add_line_row (line_machine *machine)
{
  // A row's address is the program's address plus the record's base_address.
  uint64_t address = machine->record->base_address
                     + machine->registers.address;
  const char *file = machine->registers.file;
  int64_t wide_line = (int64_t) machine->registers.line;
  /* A line below 1 or one no row can hold comes from a malformed program;
     the row would only name a line the file does not have.  */
  if (wide_line < 1 || wide_line > INT_MAX)
    return 1;
  int line = (int) wide_line;
  range_vector *rows = &machine->rows;
  if (rows->count)
    {
      const line_row *last = (const line_row *) rows->buffer.base
                             + rows->count - 1;
      // A row that repeats the last one in address, file and line adds nothing and is dropped.
      // File names are compared as pointers.
      if (last->address == address && last->file_name == file
          && last->line == line)
        return 1;
    }
  line_row *row = (line_row *) stackscan_buffer_grow (
      machine->state, sizeof (line_row), machine->error_callback,
      machine->data, &rows->buffer);
  if (!row)
    return 0;
  row->address = address;
  row->file_name = file;
  row->line = line;
  // The row's position in program order lets the sort keep rows at one address in the order they
  // were made.
  row->sequence = (int) rows->count;
  ++rows->count;
  return 1;
}

static uint64_t
quotient (uint64_t dividend, uint64_t divisor)
{
  // A zero divisor from a corrupt header gives 0 instead of a division fault.
  return divisor ? dividend / divisor : 0;
}

static uint64_t
modulo (uint64_t dividend, uint64_t divisor)
{
  // With a zero divisor the whole dividend stays as the remainder.
  return divisor ? dividend % divisor : dividend;
}

static void
advance_pc (line_machine *machine, uint64_t operations)
{
  line_registers *r = &machine->registers;
  uint64_t maximum = machine->header->maximum_operations;
  uint64_t sum = r->op_index + operations;
  // With minimum_instruction_length 4 and maximum_operations 1, advancing 3 operations adds 12 to
  // the address and leaves op_index at 0.
  r->address += quotient (machine->header->minimum_instruction_length * sum,
                        maximum);
  r->op_index = modulo (sum, maximum);
}

/* Special opcodes and DW_LNS_const_add_pc compute in 32 bits.  */
static void
advance_pc_32 (line_machine *machine, uint32_t operations)
{
  line_registers *r = &machine->registers;
  uint32_t maximum = machine->header->maximum_operations;
  // Here the sum and product wrap at 2^32 rather than 2^64.
  uint32_t sum = (uint32_t) r->op_index + operations;
  r->address += (uint32_t) quotient (
      (uint32_t) (machine->header->minimum_instruction_length * sum), maximum);
  r->op_index = (uint32_t) modulo (sum, maximum);
}

static int
special_opcode (line_machine *machine, unsigned opcode)
{
  const line_program_header *h = machine->header;
  // Example: opcode_base 13, line_base -5, line_range 14 and opcode 50 give adjusted 37. That is
  // an advance of 37 / 14 = 2 operations and a line change of -5 + 37 % 14 = 4.
  uint32_t adjusted = opcode - h->opcode_base;
  advance_pc_32 (machine, (uint32_t) quotient (adjusted, h->line_range));
  // A negative change wraps the unsigned line, which is why the line is kept modulo 2^64.
  machine->registers.line += (uint64_t) (h->line_base
                                         + (int) modulo (adjusted,
                                                         h->line_range));
  return add_line_row (machine);
}

static void
reset_registers (line_machine *machine)
{
  machine->registers.address = 0;
  machine->registers.op_index = 0;
  machine->registers.file = machine->initial_file;
  machine->registers.line = 1;
}

enum
{
  DW_LNE_end_sequence = 1,
  DW_LNE_set_address = 2,
  DW_LNE_define_file = 3,
  DW_LNE_set_discriminator = 4
};

static int
define_file (line_machine *machine, stackscan_dwarf_cursor *cursor)
{
  const char *name = read_string (cursor);
  // The directory index is cut to 32 bits before it is checked.
  uint32_t directory_index = (uint32_t) read_uleb128 (cursor);
  read_uleb128 (cursor);
  read_uleb128 (cursor);
  if (cursor->underflow_reported)
    return 0;
  const char *file = v4_file_name (machine->state, machine->header, name,
                                   directory_index,
                                   "invalid directory index in line number "
                                   "program",
                                   machine->error_callback, machine->data);
  if (!file)
    return 0;
  // The defined file becomes current at once. It does not join the file table, so DW_LNS_set_file
  // cannot name it.
  machine->registers.file = file;
  return 1;
}

static int
extended_opcode (line_machine *machine, stackscan_dwarf_cursor *cursor)
{
  uint64_t length = read_uleb128 (cursor);
  uint8_t sub_opcode = read_byte (cursor);
  if (cursor->underflow_reported)
    return 0;
  switch (sub_opcode)
    {
    case DW_LNE_end_sequence:
      reset_registers (machine);
      return 1;
    case DW_LNE_set_address:
      // The address is read with the header's address size, which version 5 takes from the line
      // header and older versions from the unit.
      machine->registers.address
          = read_address (cursor, machine->header->address_size);
      return !cursor->underflow_reported;
    case DW_LNE_define_file:
      return define_file (machine, cursor);
    case DW_LNE_set_discriminator:
      read_uleb128 (cursor);
      return !cursor->underflow_reported;
    default:
      // The length counts the sub-opcode byte already read, so an unknown extended opcode skips
      // LENGTH - 1 bytes.
      return advance (cursor, length - 1);
    }
}

enum
{
  DW_LNS_copy = 1,
  DW_LNS_advance_pc,
  DW_LNS_advance_line,
  DW_LNS_set_file,
  DW_LNS_set_column,
  DW_LNS_negate_stmt,
  DW_LNS_set_basic_block,
  DW_LNS_const_add_pc,
  DW_LNS_fixed_advance_pc,
  DW_LNS_set_prologue_end,
  DW_LNS_set_epilogue_begin,
  DW_LNS_set_isa
};

static int
set_file (line_machine *machine, stackscan_dwarf_cursor *cursor)
{
  uint64_t index = read_uleb128 (cursor);
  if (cursor->underflow_reported)
    return 0;
  if (index >= machine->header->file_count)
    {
      machine->error_callback (machine->data,
                               "invalid file number in line number program",
                               0);
      return 0;
    }
  machine->registers.file = machine->header->files[index];
  return 1;
}

static int
standard_opcode (line_machine *machine, stackscan_dwarf_cursor *cursor,
                 unsigned opcode)
{
  const line_program_header *h = machine->header;
  switch (opcode)
    {
    case 0:
      return extended_opcode (machine, cursor);
    case DW_LNS_copy:
      return add_line_row (machine);
    case DW_LNS_advance_pc:
      advance_pc (machine, read_uleb128 (cursor));
      break;
    case DW_LNS_advance_line:
      machine->registers.line += (uint64_t) read_sleb128 (cursor);
      break;
    case DW_LNS_set_file:
      return set_file (machine, cursor);
    case DW_LNS_set_column:
    case DW_LNS_set_isa:
      read_uleb128 (cursor);
      break;
    case DW_LNS_negate_stmt:
    case DW_LNS_set_basic_block:
    case DW_LNS_set_prologue_end:
    case DW_LNS_set_epilogue_begin:
      break;
    case DW_LNS_const_add_pc:
      // This is the advance of special opcode 255: with opcode_base 13 and line_range 14, (255 -
      // 13) / 14 = 17 operations.
      advance_pc_32 (machine,
                     (uint32_t) quotient (255 - h->opcode_base, h->line_range));
      break;
    case DW_LNS_fixed_advance_pc:
      // The operand is added to the address itself, without minimum_instruction_length, and
      // op_index is cleared.
      machine->registers.address += read_uint16 (cursor);
      machine->registers.op_index = 0;
      break;
    default:
      // Standard opcodes this code does not know are skipped by the operand count the header
      // gives, each operand read as ULEB128.
      for (unsigned i = 0; i < h->opcode_lengths[opcode - 1]; ++i)
        read_uleb128 (cursor);
      break;
    }
  return !cursor->underflow_reported;
}

static int
run_line_program (line_machine *machine, stackscan_dwarf_cursor *cursor)
{
  const line_program_header *h = machine->header;
  // The file at index 1 starts each sequence, or an empty name when the table has fewer than two
  // entries.
  machine->initial_file = h->file_count >= 2 ? h->files[1] : "";
  reset_registers (machine);
  // The cursor is limited to the unit, so the loop ends at the unit's last byte. Any failing
  // opcode abandons the whole table.
  while (cursor->left)
    {
      unsigned opcode = read_byte (cursor);
      int ok = opcode >= (unsigned) h->opcode_base
                   ? special_opcode (machine, opcode)
                   : standard_opcode (machine, cursor, opcode);
      if (!ok)
        return 0;
    }
  return 1;
}

static int
compare_line_rows (const void *left, const void *right)
{
  const line_row *a = (const line_row *) left;
  const line_row *b = (const line_row *) right;
  if (a->address != b->address)
    return a->address < b->address ? -1 : 1;
  // Ties on address fall back to program order, which the sort alone might not keep.
  return a->sequence < b->sequence ? -1 : a->sequence > b->sequence ? 1 : 0;
}

/* The closing row lets a search read the next row's address without a
   bounds test.  */
static int
finish_rows (line_machine *machine, line_row **rows, size_t *row_count)
{
  // The closing row is added beyond the count, so it is never found as a match.
  line_row *closing = (line_row *) stackscan_buffer_grow (
      machine->state, sizeof (line_row), machine->error_callback,
      machine->data, &machine->rows.buffer);
  if (!closing)
    return 0;
  // This is the largest address, above any real row.
  closing->address = ~(uint64_t) 0;
  closing->file_name = nullptr;
  closing->line = 0;
  closing->sequence = 0;
  stackscan_buffer_release (machine->state, &machine->rows.buffer,
                            machine->error_callback, machine->data);
  *rows = (line_row *) machine->rows.buffer.base;
  *row_count = machine->rows.count;
  // Only COUNT rows are sorted, so the closing row stays at the end.
  stackscan_sort (*rows, *row_count, sizeof (line_row), compare_line_rows);
  return 1;
}

/* The unit's part of .debug_line: its length, version and address size,
   and a cursor limited to it.  */
static int
open_line_unit (stackscan_dwarf_record *record, stackscan_unit *unit,
                stackscan_error_fn error_callback, void *data,
                stackscan_dwarf_cursor *cursor, int *is_64,
                line_program_header *header)
{
  size_t size = record->sections.size[DEBUG_LINE];
  // An offset at or past the end of .debug_line is reported rather than read.
  if (unit->line_offset >= size)
    {
      error_callback (data, "unit line offset out of range", 0);
      return 0;
    }
  cursor_init (cursor, ".debug_line", record->sections.data[DEBUG_LINE],
               unit->line_offset, size, record->big_endian, error_callback,
               data);
  uint64_t length = read_uint32 (cursor);
  *is_64 = length == 0xffffffff;
  // A 32-bit length of 0xffffffff marks the 64-bit format: the real length follows in 8 bytes, and
  // header offsets are 8 bytes wide.
  if (*is_64)
    length = read_uint64 (cursor);
  if (cursor->underflow_reported)
    return 0;
  if (length > cursor->left)
    {
      // Advancing past the end makes the cursor report the unit that claims too much.
      advance (cursor, cursor->left + 1);
      return 0;
    }
  // From here on the cursor cannot read past the unit, whatever its contents say.
  cursor->left = length;
  header->version = read_uint16 (cursor);
  if (cursor->underflow_reported)
    return 0;
  if (header->version < 2 || header->version > 5)
    {
      cursor_error (cursor, "unsupported line number version", -1);
      return 0;
    }
  header->address_size = unit->address_size;
  if (header->version == 5)
    {
      header->address_size = read_byte (cursor);
      uint8_t selector_size = read_byte (cursor);
      if (cursor->underflow_reported)
        return 0;
      // Only a zero segment selector size is accepted.
      if (selector_size != 0)
        {
          cursor_error (cursor, "non-zero segment_selector_size not supported",
                        -1);
          return 0;
        }
    }
  return 1;
}

int
load_unit_line_table (stackscan_state *state, stackscan_dwarf_record *record,
                      stackscan_error_fn error_callback, void *data,
                      stackscan_unit *unit, line_program_header *header,
                      line_row **rows, size_t *row_count)
{
  // The header is zeroed so that a failure releases nothing that was not allocated.
  memset (header, 0, sizeof *header);
  stackscan_dwarf_cursor cursor;
  int is_64;
  if (!open_line_unit (record, unit, error_callback, data, &cursor, &is_64,
                       header))
    return 0;
  uint64_t header_length = read_offset (&cursor, is_64);
  if (cursor.underflow_reported)
    return 0;
  if (header_length > cursor.left)
    {
      advance (&cursor, cursor.left + 1);
      return 0;
    }
  // The header is parsed on a copy limited to header_length, while the main cursor skips straight
  // to the program. Header bytes the parser leaves unread therefore do not shift the program's
  // start.
  stackscan_dwarf_cursor header_cursor = cursor;
  header_cursor.left = header_length;
  advance (&cursor, header_length);
  header->program = cursor;
  if (!parse_line_program_header (state, record, unit, &header_cursor, is_64,
                                  header))
    {
      release_line_program_header (state, header, error_callback, data);
      return 0;
    }
  line_machine machine;
  memset (&machine, 0, sizeof machine);
  machine.state = state;
  machine.record = record;
  machine.header = header;
  machine.error_callback = error_callback;
  machine.data = data;
  // A unit that yields no rows fails like a broken one.
  if (!run_line_program (&machine, &cursor) || cursor.underflow_reported
      || machine.rows.count == 0
      || !finish_rows (&machine, rows, row_count))
    {
      // The row buffer is freed at its full size, including the spare room it grew.
      if (machine.rows.buffer.base)
        stackscan_free (state, machine.rows.buffer.base,
                        machine.rows.buffer.size + machine.rows.buffer.spare,
                        error_callback, data);
      release_line_program_header (state, header, error_callback, data);
      return 0;
    }
  return 1;
}

const line_row *
find_line_row (const line_row *rows, size_t count, uint64_t pc)
{
  // Given the number of rows whose address is at or below PC, the last such row is returned. When
  // there is none, the result is null.
  size_t below = entries_at_or_below (rows, count, &line_row::address, pc);
  return below ? &rows[below - 1] : nullptr;
}
