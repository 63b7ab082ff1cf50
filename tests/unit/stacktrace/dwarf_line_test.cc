/* Line programs of versions 2 to 5 on hand-made .debug_line sections: the
   header and its file names, the state machine, the sorted rows and the
   errors that make a unit's line information unusable.  */
#include "dwarf_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

namespace {

// A file table entry. Its directory index is written as a ULEB128 before version 5 and as one
// data1 byte in version 5, so in version 5 it must fit in a byte.
struct file_entry
{
  std::string name;
  uint64_t directory;
};

// Header fields of a generated unit. With the defaults line_base -5, line_range 14 and opcode_base
// 13, opcodes 1 to 12 are standard and special opcodes start at 13.
struct line_layout
{
  int version = 4;
  int minimum_instruction_length = 1;
  int line_base = -5;
  int line_range = 14;
  int opcode_base = 13;
  std::vector<std::string> directories;
  std::vector<file_entry> files;
};

// Operand counts of the standard opcodes 1 to 12, in DWARF order, written into
// standard_opcode_lengths.
const unsigned char standard_lengths[] = { 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1 };

/* The header fields behind header_length and the tables.  */
dwarf_bytes
header_body (const line_layout &layout)
{
  dwarf_bytes body;
  body.u8 (layout.minimum_instruction_length);
  // maximum_operations_per_instruction exists only from version 4 on, which
  // Version2HasNoMaximumOperations relies on.
  if (layout.version >= 4)
    body.u8 (1);
  // default_is_stmt comes next, then line_base as one byte, so -5 is written as 0xfb.
  body.u8 (1).u8 ((unsigned char) layout.line_base).u8 (layout.line_range)
      .u8 (layout.opcode_base);
  // Opcodes above 12 are declared with two operands, which DefineFileAndUnknownOpcodes uses to
  // skip opcode 13.
  for (int i = 1; i < layout.opcode_base; ++i)
    body.u8 (i <= 12 ? standard_lengths[i - 1] : 2);
  // Before version 5, directories and files are NUL-terminated lists, each ended by an empty
  // entry. Each file carries its directory index, a zero time and a zero length.
  if (layout.version < 5)
    {
      for (const std::string &directory : layout.directories)
        body.str (directory);
      body.u8 (0);
      for (const file_entry &file : layout.files)
        body.str (file.name).uleb (file.directory).uleb (0).uleb (0);
      body.u8 (0);
      return body;
    }
  // Version 5 tables start with one directory format, DW_LNCT_path as DW_FORM_string (1, 0x08),
  // then the count and the names; the first name is directory 0.
  body.u8 (1).uleb (1).uleb (0x08).uleb (layout.directories.size ());
  for (const std::string &directory : layout.directories)
    body.str (directory);
  // Two file formats follow: the path as DW_FORM_string and DW_LNCT_directory_index as
  // DW_FORM_data1 (2, 0x0b). With no files, these six bytes and the zero count are what the
  // no-name case cuts off.
  body.u8 (2).uleb (1).uleb (0x08).uleb (2).uleb (0x0b)
      .uleb (layout.files.size ());
  for (const file_entry &file : layout.files)
    body.str (file.name).u8 (file.directory);
  return body;
}

// damaged_unit patches this byte layout. Bytes 0 to 3 hold the unit length and bytes 4 and 5 the
// version. In version 5, byte 6 is the address size 8 and byte 7 the segment selector size 0. The
// 32-bit header length follows.
dwarf_bytes
line_unit (const line_layout &layout, const dwarf_bytes &program)
{
  dwarf_bytes header = header_body (layout);
  dwarf_bytes body;
  body.u16 (layout.version);
  if (layout.version >= 5)
    body.u8 (8).u8 (0);
  body.u32 (header.size ()).append (header).append (program);
  dwarf_bytes unit;
  return unit.unit (body);
}

// An extended opcode: a 0 byte, then a length of 9 covering the sub-opcode DW_LNE_set_address (2)
// and eight address bytes, which matches the unit's address size of 8.
dwarf_bytes &
set_address (dwarf_bytes &program, uint64_t address)
{
  return program.u8 (0).uleb (9).u8 (2).u64 (address);
}

// Extended DW_LNE_end_sequence: length 1, sub-opcode 1.
dwarf_bytes &
end_sequence (dwarf_bytes &program)
{
  return program.u8 (0).uleb (1).u8 (1);
}

// A table row as the tests compare it: address, file name and line.
typedef std::tuple<uint64_t, std::string, int> row;

// Each test builds a section, hands it to load and reads back the resulting row array. The state
// reports errors into log.
struct line_fixture : ::testing::Test
{
  dwarf_log log;
  stackscan_state *state
      = stackscan_state_create (nullptr, 0, log_dwarf_error, &log);
  stackscan_dwarf_record record;
  stackscan_unit unit;
  line_program_header header;
  dwarf_bytes section;
  line_row *rows = nullptr;
  size_t count = 0;

  line_fixture ()
  {
    // Zeroing leaves line_offset at 0, so the table is read from the start of the section.
    // comp_dir is where the tests below expect directory-0 files of versions 4 and below to be
    // found.
    memset (&record, 0, sizeof record);
    memset (&unit, 0, sizeof unit);
    unit.address_size = 8;
    unit.name = "unit.c";
    unit.comp_dir = "/comp";
  }

  int
  load (const dwarf_bytes &bytes)
  {
    // The record points into this member copy, so the bytes stay valid for the whole test.
    section = bytes;
    record.sections.data[DEBUG_LINE] = section.bytes ();
    record.sections.size[DEBUG_LINE] = section.size ();
    // Returns 1 and fills rows and count on success. The header is then released at once, since
    // the tests need only the rows; on failure it is left alone.
    int ok = load_unit_line_table (state, &record, log_dwarf_error, &log,
                                   &unit, &header, &rows, &count);
    if (ok)
      release_line_program_header (state, &header, log_dwarf_error, &log);
    return ok;
  }

  // Flattens the rows for comparison and shows a null file name as (null).
  std::vector<row>
  table () const
  {
    std::vector<row> out;
    for (size_t i = 0; i < count; ++i)
      out.emplace_back (rows[i].address,
                        rows[i].file_name ? rows[i].file_name : "(null)",
                        rows[i].line);
    return out;
  }
};

TEST_F (line_fixture, SpecialOpcodeOfVersion4)
{
  line_layout layout;
  layout.minimum_instruction_length = 4;
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  set_address (program, 0x1000).u8 (1).u8 (0x4b);
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x1000, "/comp/a.c", 1 },
                                          { 0x1010, "/comp/a.c", 2 } }));
  // The array holds one more row past count, an end marker with every address bit set and no file.
  EXPECT_EQ (rows[count].address, ~0ull) << "the closing row";
  EXPECT_EQ (rows[count].file_name, nullptr);
}

TEST_F (line_fixture, FileNamesOfVersion3)
{
  // Without comp_dir, a directory-0 file keeps its bare name. Directory 1 is src, an absolute name
  // is kept as given, and file 0 stands for the unit's own name.
  unit.comp_dir = nullptr;
  line_layout layout;
  layout.version = 3;
  layout.directories = { "src" };
  layout.files = { { "b.c", 1 }, { "b.c", 0 }, { "/abs/c.c", 1 } };
  dwarf_bytes program;
  set_address (program, 0x10).u8 (1);
  // Opcode 4 sets the file, 2 advances the address by 1 and 1 copies a row.
  program.u8 (4).uleb (2).u8 (2).uleb (1).u8 (1);
  program.u8 (4).uleb (3).u8 (2).uleb (1).u8 (1);
  program.u8 (4).uleb (0).u8 (2).uleb (1).u8 (1);
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x10, "src/b.c", 1 },
                                          { 0x11, "b.c", 1 },
                                          { 0x12, "/abs/c.c", 1 },
                                          { 0x13, "unit.c", 1 } }));
}

TEST_F (line_fixture, Version2HasNoMaximumOperations)
{
  line_layout layout;
  layout.version = 2;
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  // Opcode 3 advances the line by 4 to 5 before the copy. Opcode 9 adds the fixed 16-bit 0x20 to
  // reach 0x60.
  set_address (program, 0x40).u8 (3).sleb (4).u8 (1).u8 (9).u16 (0x20)
      .u8 (1);
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x40, "/comp/a.c", 5 },
                                          { 0x60, "/comp/a.c", 5 } }));
}

TEST_F (line_fixture, TablesOfVersion5)
{
  line_layout layout;
  layout.version = 5;
  layout.directories = { "/comp", "inc" };
  layout.files = { { "main.c", 0 }, { "h.h", 1 } };
  dwarf_bytes program;
  // The file register starts at 1, which in version 5 is the second entry, h.h in inc. set_file 0
  // then selects main.c under /comp, and advance_pc 8 puts its row at 0x108.
  set_address (program, 0x100).u8 (1).u8 (4).uleb (0).u8 (2).uleb (8)
      .u8 (1);
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x100, "inc/h.h", 1 },
                                          { 0x108, "/comp/main.c", 1 } }));
}

TEST_F (line_fixture, SequencesAreSortedAndKeepTheirOrderAtOneAddress)
{
  line_layout layout;
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  set_address (program, 0x200).u8 (1).u8 (2).uleb (4);
  end_sequence (program);
  set_address (program, 0x100).u8 (1);
  program.u8 (3).sleb (1).u8 (1);  // same address, next line
  program.u8 (1);                  // a repeat: dropped
  program.u8 (2).uleb (0x100);     // no end_sequence at the end
  program.u8 (3).sleb (1).u8 (1);
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x100, "/comp/a.c", 1 },
                                          { 0x100, "/comp/a.c", 2 },
                                          { 0x200, "/comp/a.c", 1 },
                                          { 0x200, "/comp/a.c", 3 } }));
  EXPECT_EQ (find_line_row (rows, count, 0xff), nullptr);
  EXPECT_EQ (find_line_row (rows, count, 0x100)->line, 2);
  EXPECT_EQ (find_line_row (rows, count, 0x1ff)->line, 2);
  EXPECT_EQ (find_line_row (rows, count, 0x5000)->line, 3);
}

TEST_F (line_fixture, DefineFileAndUnknownOpcodes)
{
  line_layout layout;
  // With opcode_base 14, opcode 13 lies below the special opcodes but has no standard meaning, so
  // the reader must skip the two operands the header declares for it.
  layout.opcode_base = 14;
  layout.directories = { "d" };
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  set_address (program, 0x10);
  // DW_LNE_define_file (3) adds n.c in directory 1, which is d.
  program.u8 (0).uleb (7).u8 (3).str ("n.c").uleb (1).uleb (0).uleb (0);
  program.u8 (13).uleb (300).uleb (1);        // two operands, skipped
  program.u8 (0).uleb (3).u8 (0x80).u8 (1).u8 (2);  // unknown extended
  program.u8 (0).uleb (2).u8 (4).uleb (5);    // a discriminator
  program.u8 (1);
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x10, "d/n.c", 1 } }));
}

TEST_F (line_fixture, ConstAddPcUsesTheLineRange)
{
  line_layout layout;
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  // Opcode 8, DW_LNS_const_add_pc, advances the address as special opcode 255 would, by (255 - 13)
  // / 14 = 17, before the copy.
  set_address (program, 0).u8 (8).u8 (1);
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (std::get<0> (table ()[0]), (255u - 13) / 14);
}

/* Advances far past what a row's line can hold: no overflow, the rows out
   of range are dropped, and a line brought back into range counts again.  */
TEST_F (line_fixture, LinesOutOfRangeAreDropped)
{
  line_layout layout;
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  set_address (program, 0x10);
  // Three advances of -2^30 take the line from 1 to 1 - 3 * 2^30, below what an int can hold.
  for (int i = 0; i < 3; ++i)
    program.u8 (3).sleb (-((int64_t) 1 << 30));
  program.u8 (1).u8 (0x4b);                 // both dropped, at 0x10 and 0x14
  program.u8 (3).sleb ((int64_t) 3 << 30).u8 (1);         // line 2 at 0x14
  program.u8 (3).sleb (INT64_MAX).u8 (2).uleb (1).u8 (1);  // dropped
  // Two advances of INT64_MAX plus one of 2 add 2^64 in all, so the test expects the line register
  // to wrap back to 2. The special opcode then makes it 3 at 0x15 + 4 = 0x19.
  program.u8 (3).sleb (INT64_MAX).u8 (3).sleb (2).u8 (0x4b);  // line 3
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x14, "/comp/a.c", 2 },
                                          { 0x19, "/comp/a.c", 3 } }));
}

/* A line stepped below 1 names no line of the file: -41 and 0 are dropped
   as out-of-range lines are.  */
TEST_F (line_fixture, LinesBelowOneAreDropped)
{
  line_layout layout;
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  set_address (program, 0x10);
  program.u8 (3).sleb (-42).u8 (1);                   // -41 at 0x10
  program.u8 (2).uleb (4).u8 (3).sleb (41).u8 (1);    // 0 at 0x14
  program.u8 (2).uleb (4).u8 (3).sleb (1).u8 (1);     // line 1 at 0x18
  ASSERT_EQ (load (line_unit (layout, program)), 1);
  EXPECT_EQ (table (), (std::vector<row>{ { 0x18, "/comp/a.c", 1 } }));
}

// One damaged unit. what names the damage and version is the unit's version. message is the single
// expected log entry, or null for none, and errnum is that entry's error number.
struct line_error_case
{
  const char *what;
  int version;
  const char *message;
  int errnum;
};

// Lets googletest print a case by its damage and version instead of as raw bytes.
void
PrintTo (const line_error_case &c, std::ostream *out)
{
  *out << c.what << " in version " << c.version;
}

class line_error_test : public line_fixture,
                        public ::testing::WithParamInterface<line_error_case>
{
};

// Starts from a valid unit with one row and damages it as WHAT says: first in the layout or
// program, or afterwards in the built bytes.
dwarf_bytes
damaged_unit (const line_error_case &c)
{
  line_layout layout;
  layout.version = c.version;
  layout.files = { { "a.c", 0 } };
  dwarf_bytes program;
  set_address (program, 0x10).u8 (1);
  std::string what = c.what;
  // The damages here are directory 5 in a table with no directories, file 9 in a table of one, no
  // program at all, and a defined file naming directory 7.
  if (what == "bad-directory")
    layout.files = { { "a.c", 5 } };
  else if (what == "bad-file")
    program.u8 (4).uleb (9);
  else if (what == "no-rows")
    program.data.clear ();
  else if (what == "define-file")
    program.u8 (0).uleb (5).u8 (3).str ("x").uleb (7).uleb (0).uleb (0);
  dwarf_bytes unit = line_unit (layout, program);
  // Byte 4 is the low byte of the version, reported at offset 6, just past the two version bytes.
  // Byte 7 is the version 5 segment selector size, reported at offset 8. A unit length one past
  // the section's end fails at offset 4, where the unit's contents begin.
  if (what == "version")
    unit.data[4] = (unsigned char) c.version;
  else if (what == "segment")
    unit.data[7] = 4;
  else if (what == "length")
    unit.data[0] += 1;
  else if (what == "no-name")
    {
      /* The file format lists only a directory index.  */
      layout.files.clear ();
      layout.directories = { "d" };
      dwarf_bytes header = header_body (layout);
      // Cuts the six bytes of file formats and file count, then writes one format,
      // DW_LNCT_directory_index as data1, and one file in directory 0, so that no file entry has a
      // name.
      header.data.resize (header.size () - 6);
      header.u8 (1).uleb (2).uleb (0x0b).uleb (1).u8 (0);
      dwarf_bytes body;
      // No line program follows this header.
      body.u16 (5).u8 (8).u8 (0).u32 (header.size ()).append (header);
      unit.data.clear ();
      unit.unit (body);
    }
  return unit;
}

TEST_P (line_error_test, FailsTheUnitWithItsMessage)
{
  const line_error_case &c = GetParam ();
  EXPECT_EQ (load (damaged_unit (c)), 0);
  // A null message means the unit fails without logging, as it does for an empty program.
  if (c.message)
    EXPECT_EQ (log.errors, one_error (c.message, c.errnum));
  else
    EXPECT_TRUE (log.errors.empty ());
}

INSTANTIATE_TEST_SUITE_P (
    Errors, line_error_test,
    ::testing::Values (
        line_error_case{ "version", 6,
                         "unsupported line number version in .debug_line "
                         "at 6",
                         -1 },
        line_error_case{ "version", 1,
                         "unsupported line number version in .debug_line "
                         "at 6",
                         -1 },
        line_error_case{ "segment", 5,
                         "non-zero segment_selector_size not supported in "
                         ".debug_line at 8",
                         -1 },
        line_error_case{ "length", 4, "DWARF underflow in .debug_line at 4",
                         0 },
        line_error_case{ "bad-directory", 4,
                         "invalid directory index in line number program "
                         "header",
                         0 },
        line_error_case{ "bad-directory", 5,
                         "invalid directory index in line number program "
                         "header",
                         0 },
        line_error_case{ "bad-file", 4,
                         "invalid file number in line number program", 0 },
        line_error_case{ "define-file", 3,
                         "invalid directory index in line number program",
                         0 },
        line_error_case{ "no-name", 5,
                         "missing file name in line number program header",
                         0 },
        line_error_case{ "no-rows", 4, nullptr, 0 }),
    [] (const ::testing::TestParamInfo<line_error_case> &info) {
      // googletest names may hold only letters, digits and underscores, so dashes become
      // underscores. The version suffix keeps the two version cases and the two bad-directory
      // cases apart.
      std::string name = info.param.what;
      for (char &c : name)
        if (c == '-')
          c = '_';
      return name + "_v" + std::to_string (info.param.version);
    });

TEST_F (line_fixture, OffsetsOutsideTheSectionFail)
{
  // A line offset of 1 in a one-byte section is expected to be out of range.
  unit.line_offset = 1;
  dwarf_bytes one;
  one.u8 (0);
  EXPECT_EQ (load (one), 0);
  EXPECT_EQ (log.errors, one_error ("unit line offset out of range", 0));
}

} // namespace
