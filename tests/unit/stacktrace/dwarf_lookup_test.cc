/* Units, functions and the pc lookup on a small hand-made program: one
   unit with a function, two nested inlined calls and a function whose name
   reference loops, in DWARF 4 and in DWARF 5 with indexed strings and
   addresses; and units whose DIEs nest deeper than the reader goes.  */
#include "dwarf_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

namespace {

// DWARF form codes for the attributes the abbreviations below use; strx1 and addrx1 appear only in
// the DWARF 5 layout.
enum
{
  FORM_addr = 0x01,
  FORM_data1 = 0x0b,
  FORM_data4 = 0x06,
  FORM_string = 0x08,
  FORM_ref4 = 0x13,
  FORM_sec_offset = 0x17,
  FORM_strx1 = 0x25,
  FORM_addrx1 = 0x29
};

// Abbreviation codes start at 1 because a code of 0 ends a child list and ends the abbreviation
// table.
enum
{
  CODE_unit = 1,
  CODE_function,
  CODE_declaration,
  CODE_inlined,
  CODE_loop,
  CODE_loop_user
};

// rows_start is the address of the line program's first row. Every later row is a relative step
// from it, so changing it shifts all five rows.
struct program_layout
{
  int version;
  uint64_t rows_start = 0x1000;
};

// Each entry is a code, a tag and a children flag, then attribute and form pairs ended by two
// zeros; the final zero ends the table. The unit, f and both inlined calls have children, while
// the declaration, the loop and its user do not.
dwarf_bytes
abbreviations (const program_layout &layout)
{
  // In DWARF 5 the unit's name and low pc become one-byte indices into .debug_str_offsets and
  // .debug_addr, resolved through the two base attributes.
  bool v5 = layout.version >= 5;
  dwarf_bytes a;
  a.uleb (CODE_unit).uleb (DW_TAG_compile_unit).u8 (1);
  a.uleb (DW_AT_name).uleb (v5 ? FORM_strx1 : FORM_string);
  a.uleb (DW_AT_comp_dir).uleb (FORM_string);
  a.uleb (DW_AT_stmt_list).uleb (FORM_sec_offset);
  a.uleb (DW_AT_low_pc).uleb (v5 ? FORM_addrx1 : FORM_addr);
  a.uleb (DW_AT_high_pc).uleb (FORM_data4);
  if (v5)
    /* Behind the attributes that need them.  */
    a.uleb (DW_AT_str_offsets_base).uleb (FORM_sec_offset)
        .uleb (DW_AT_addr_base).uleb (FORM_sec_offset);
  a.uleb (0).uleb (0);
  a.uleb (CODE_function).uleb (DW_TAG_subprogram).u8 (1);
  a.uleb (DW_AT_name).uleb (FORM_string);
  a.uleb (DW_AT_low_pc).uleb (v5 ? FORM_addrx1 : FORM_addr);
  a.uleb (DW_AT_high_pc).uleb (FORM_data4).uleb (0).uleb (0);
  a.uleb (CODE_declaration).uleb (DW_TAG_subprogram).u8 (0);
  a.uleb (DW_AT_name).uleb (FORM_string);
  a.uleb (DW_AT_linkage_name).uleb (FORM_string).uleb (0).uleb (0);
  a.uleb (CODE_inlined).uleb (DW_TAG_inlined_subroutine).u8 (1);
  a.uleb (DW_AT_abstract_origin).uleb (FORM_ref4);
  a.uleb (DW_AT_low_pc).uleb (FORM_addr);
  a.uleb (DW_AT_high_pc).uleb (FORM_data4);
  a.uleb (DW_AT_call_file).uleb (FORM_data1);
  a.uleb (DW_AT_call_line).uleb (FORM_data1);
  a.uleb (DW_AT_name).uleb (FORM_string).uleb (0).uleb (0);
  a.uleb (CODE_loop).uleb (DW_TAG_subprogram).u8 (0);
  a.uleb (DW_AT_specification).uleb (FORM_ref4).uleb (0).uleb (0);
  a.uleb (CODE_loop_user).uleb (DW_TAG_subprogram).u8 (0);
  a.uleb (DW_AT_abstract_origin).uleb (FORM_ref4);
  a.uleb (DW_AT_low_pc).uleb (FORM_addr);
  a.uleb (DW_AT_high_pc).uleb (FORM_data4).uleb (0).uleb (0);
  return a.uleb (0);
}

/* The unit: f covers [0x1000, 0x1080) with g inlined at [0x1010, 0x1030)
   and g again inlined inside that at [0x1018, 0x101c); h at
   [0x1080, 0x1090) names itself only through a reference loop.  */
dwarf_bytes
info_unit (const program_layout &layout)
{
  bool v5 = layout.version >= 5;
  // The unit header is a 4-byte length, a 2-byte version, a 4-byte abbreviation offset and a
  // 1-byte address size, 11 bytes in all; DWARF 5 adds a unit type byte, giving 12.
  size_t header_size = v5 ? 12 : 11;
  dwarf_bytes dies;
  dies.uleb (CODE_unit);
  // In DWARF 5 the name is strx1 index 0. With str_offsets_base 4 it reads the second u32 of the
  // offsets table, 0, which is "unit.c" in .debug_str.
  if (v5)
    dies.u8 (0);
  else
    dies.str ("unit.c");
  // A stmt_list of 0 points at the only line program, at the start of .debug_line.
  dies.str ("/comp").u32 (0);
  // addrx1 index 0 with addr_base 8 reads the second u64 of .debug_addr, 0x1000, the same low pc
  // that DWARF 4 stores inline.
  if (v5)
    dies.u8 (0);
  else
    dies.u64 (0x1000);
  // A high_pc in data4 form is a length, so the unit covers [0x1000, 0x1100).
  dies.u32 (0x100);
  // str_offsets_base 4 and addr_base 8, in the order the abbreviation lists them.
  if (v5)
    dies.u32 (4).u32 (8);
  // ref4 values count from the unit's start, so the header size is added. In DWARF 4 the
  // declaration's offset is 11 plus the DIE bytes written so far.
  uint64_t declaration = header_size + dies.size ();
  dies.uleb (CODE_declaration).str ("g").str ("_Z1gv");
  dies.uleb (CODE_function).str ("f");
  if (v5)
    dies.u8 (0);
  else
    dies.u64 (0x1000);
  dies.u32 (0x80);
  /* The inlined calls' own DW_AT_name comes after the origin and must not
     replace its linkage name.  */
  dies.uleb (CODE_inlined).u32 (declaration).u64 (0x1010).u32 (0x20).u8 (1)
      .u8 (7).str ("plain");
  dies.uleb (CODE_inlined).u32 (declaration).u64 (0x1018).u32 (0x4).u8 (1)
      .u8 (9).str ("plain");
  // The two zeros end the inner and then the outer inlined call's child lists, so the DIEs that
  // follow are still in f's list.
  dies.uleb (0).uleb (0);
  // The loop DIE's offset is taken before the DIE is written, so its DW_AT_specification points at
  // itself.
  uint64_t loop = header_size + dies.size ();
  dies.uleb (CODE_loop).u32 (loop);
  // h's abstract origin is the self-referring DIE, so following references from h never reaches a
  // DW_AT_name.
  dies.uleb (CODE_loop_user).u32 (loop).u64 (0x1080).u32 (0x10);
  dies.uleb (0);

  // DWARF 5 puts unit type 1 (compile) and the address size before the abbreviation offset;
  // earlier versions put the offset first.
  dwarf_bytes body;
  body.u16 (layout.version);
  if (v5)
    body.u8 (1).u8 (8).u32 (0);
  else
    body.u32 (0).u8 (8);
  body.append (dies);
  dwarf_bytes unit;
  return unit.unit (body);
}

/* Rows at 0x1000 (10), 0x1010 (20), 0x1018 (30), 0x101c (40) and 0x1080
   (50), all in the unit's one file.  */
dwarf_bytes
line_unit (const program_layout &layout)
{
  bool v5 = layout.version >= 5;
  dwarf_bytes header;
  // The minimum instruction length is 1; version 4 and later add a maximum operations per
  // instruction field.
  header.u8 (1);
  if (layout.version >= 4)
    header.u8 (1);
  // These are default_is_stmt 1, line_base -5, line_range 14 and opcode_base 13; the 12 lengths
  // that follow give the operand counts of standard opcodes 1 through 12.
  header.u8 (1).u8 ((unsigned char) -5).u8 (14).u8 (13);
  for (unsigned char length : { 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1 })
    header.u8 (length);
  // DWARF 5 lists one directory, "/comp", then two files, both "unit.c" in directory 0. call_file
  // 1 therefore names unit.c both with DWARF 5's 0-based file numbers and with the older 1-based
  // single entry below.
  if (v5)
    header.u8 (1).uleb (1).uleb (FORM_string).uleb (1).str ("/comp")
        .u8 (2).uleb (1).uleb (FORM_string).uleb (2).uleb (FORM_data1)
        .uleb (2).str ("unit.c").u8 (0).str ("unit.c").u8 (0);
  else
    header.u8 (0).str ("unit.c").uleb (0).uleb (0).uleb (0).u8 (0);
  dwarf_bytes program;
  program.u8 (0).uleb (9).u8 (2).u64 (layout.rows_start);
  program.u8 (3).sleb (9).u8 (1);
  for (auto step : { std::pair<int, int>{ 0x10, 10 }, { 8, 10 }, { 4, 10 },
                     { 0x64, 10 } })
    program.u8 (2).uleb (step.first).u8 (3).sleb (step.second).u8 (1);
  // Advancing 0x80 more, to 0x1100, and ending the sequence makes the last row cover [0x1080,
  // 0x1100), which ends where the unit's range ends.
  program.u8 (2).uleb (0x80).u8 (0).uleb (1).u8 (1);
  dwarf_bytes body;
  body.u16 (layout.version);
  // DWARF 5 adds address size 8 and segment selector size 0 ahead of the header length.
  if (v5)
    body.u8 (8).u8 (0);
  body.u32 (header.size ()).append (header).append (program);
  dwarf_bytes unit;
  return unit.unit (body);
}

// pc, file, function and line, in the order log_frame stores them.
typedef std::tuple<uint64_t, std::string, std::string, int> frame;

/* The frame and error callbacks of a lookup share their data.  */
struct frame_log
{
  std::vector<frame> frames;
  // A stop_at of 0 never stops the walk; otherwise it is the frame count at which log_frame
  // returns non-zero.
  int stop_at = 0;
  dwarf_log errors;
};

// Both callbacks of a lookup get the same data pointer, so errors land in that frame_log's own
// list.
void
log_lookup_error (void *data, const char *message, int errnum)
{
  log_dwarf_error (&static_cast<frame_log *> (data)->errors, message, errnum);
}

int
log_frame (void *data, uint64_t pc, const char *file, int line,
           const char *function)
{
  frame_log *log = static_cast<frame_log *> (data);
  // Null file or function pointers are stored as "(null)" so the expectations can compare plain
  // strings.
  log->frames.emplace_back (pc, file ? file : "(null)",
                            function ? function : "(null)", line);
  return log->stop_at && (int) log->frames.size () == log->stop_at ? 7 : 0;
}

// Parameterized on the DWARF version; each test builds one unit with add and then queries it.
struct lookup_fixture : ::testing::TestWithParam<int>
{
  dwarf_log errors;
  stackscan_state *state
      = stackscan_state_create (nullptr, 0, log_dwarf_error, &errors);
  // strings, offsets and addresses are appended to on every add call, so each fixture calls add
  // once.
  dwarf_bytes info, abbrev, line, strings, offsets, addresses;
  stackscan_dwarf_sections sections;
  stackscan_dwarf_record *record = nullptr;
  stackscan_pc_lookup_fn pc_lookup = nullptr;

  int
  add (const program_layout &layout, uintptr_t base = 0)
  {
    info = info_unit (layout);
    abbrev = abbreviations (layout);
    line = line_unit (layout);
    strings.str ("unit.c");
    offsets.u32 (0).u32 (0);
    addresses.u64 (0).u64 (0x1000);
    memset (&sections, 0, sizeof sections);
    // Sections left null here keep the zero data and size set by the memset.
    const dwarf_bytes *parts[DEBUG_MAX] = {};
    parts[DEBUG_INFO] = &info;
    parts[DEBUG_ABBREV] = &abbrev;
    parts[DEBUG_LINE] = &line;
    parts[DEBUG_STR] = &strings;
    parts[DEBUG_STR_OFFSETS] = &offsets;
    parts[DEBUG_ADDR] = &addresses;
    for (int i = 0; i < DEBUG_MAX; ++i)
      if (parts[i])
        {
          sections.data[i] = parts[i]->bytes ();
          sections.size[i] = parts[i]->size ();
        }
    return add_sections (base);
  }

  int
  add_sections (uintptr_t base = 0)
  {
    // Registers the sections at load address base. On success it fills in pc_lookup and record and
    // returns 1.
    return stackscan_dwarf_add (state, base, &sections, 0, nullptr,
                                log_dwarf_error, &errors, &pc_lookup,
                                &record);
  }

  std::vector<frame>
  look_up (uint64_t pc, int stop_at = 0, int *found_out = nullptr)
  {
    frame_log log;
    log.stop_at = stop_at;
    int found;
    stackscan_dwarf_lookup (state, record, pc, log_frame, log_lookup_error,
                            &log, &found);
    // Errors reported during the lookup are appended to the fixture's list, so tests check
    // add-time and lookup-time errors together.
    errors.errors.insert (errors.errors.end (), log.errors.errors.begin (),
                          log.errors.errors.end ());
    if (found_out)
      *found_out = found;
    return log.frames;
  }
};

TEST_P (lookup_fixture, FunctionsAndInlinedCallsInnermostFirst)
{
  // The one-element braces set only version; rows_start stays 0x1000.
  ASSERT_EQ (add ({ GetParam () }), 1);
  EXPECT_EQ (pc_lookup, stackscan_dwarf_pc_lookup);
  const std::string file = "/comp/unit.c";
  EXPECT_EQ (look_up (0x1004),
             (std::vector<frame>{ { 0x1004, file, "f", 10 } }));
  EXPECT_EQ (look_up (0x1012),
             (std::vector<frame>{ { 0x1012, file, "_Z1gv", 20 },
                                  { 0x1012, file, "f", 7 } }));
  EXPECT_EQ (look_up (0x1019),
             (std::vector<frame>{ { 0x1019, file, "_Z1gv", 30 },
                                  { 0x1019, file, "_Z1gv", 9 },
                                  { 0x1019, file, "f", 7 } }));
  // Ranges are half-open, so 0x101c is past the inner call [0x1018, 0x101c) and only the outer
  // call remains.
  EXPECT_EQ (look_up (0x101c),
             (std::vector<frame>{ { 0x101c, file, "_Z1gv", 40 },
                                  { 0x101c, file, "f", 7 } }));
  EXPECT_TRUE (errors.errors.empty ());
}

TEST_P (lookup_fixture, AReferenceLoopEndsWithoutAName)
{
  ASSERT_EQ (add ({ GetParam () }), 1);
  EXPECT_EQ (look_up (0x1084),
             (std::vector<frame>{ { 0x1084, "/comp/unit.c", "(null)", 50 } }));
}

TEST_P (lookup_fixture, ANonZeroResultStopsTheReports)
{
  ASSERT_EQ (add ({ GetParam () }), 1);
  EXPECT_EQ (look_up (0x1019, 2).size (), 2u);
}

TEST_P (lookup_fixture, PcsOutsideEveryUnitAreNotFound)
{
  ASSERT_EQ (add ({ GetParam () }), 1);
  int found = 1;
  // 0x1100 is the unit's exclusive end, 0xfff lies just before its start, and ~0 is the largest
  // pc.
  EXPECT_TRUE (look_up (0x1100, 0, &found).empty ());
  EXPECT_EQ (found, 0);
  EXPECT_TRUE (look_up (0xfff, 0, &found).empty ());
  EXPECT_EQ (found, 0);
  EXPECT_TRUE (look_up (~0ull, 0, &found).empty ());
  EXPECT_EQ (found, 0);
}

TEST_P (lookup_fixture, TheLoadAddressMovesEveryRange)
{
  // With base 0x40000, the pc 0x41012 maps to 0x1012 in the sections and finds g and f, while a
  // plain 0x1012 is outside every moved range.
  ASSERT_EQ (add ({ GetParam () }, 0x40000), 1);
  EXPECT_EQ (look_up (0x41012).size (), 2u);
  int found = 1;
  look_up (0x1012, 0, &found);
  EXPECT_EQ (found, 0);
}

TEST_P (lookup_fixture, APcBeforeTheFirstRowGivesTheUnitName)
{
  ASSERT_EQ (add ({ GetParam (), 0x1008 }), 1);
  EXPECT_EQ (look_up (0x1004),
             (std::vector<frame>{ { 0x1004, "/comp/unit.c", "(null)", 0 } }));
}

TEST_P (lookup_fixture, TheStateListRunsEveryRecord)
{
  ASSERT_EQ (add ({ GetParam () }), 1);
  frame_log log;
  // Goes through the state's list rather than a given record; the return is 0 when every frame
  // callback returned 0.
  EXPECT_EQ (stackscan_dwarf_pc_lookup (state, 0x1004, log_frame,
                                        log_lookup_error, &log),
             0);
  EXPECT_EQ (log.frames.size (), 1u);
  /* No record holds this pc and the state has no symbols: a bare pc.  */
  log.frames.clear ();
  stackscan_dwarf_pc_lookup (state, 0x9000, log_frame, log_lookup_error,
                             &log);
  EXPECT_EQ (log.frames,
             (std::vector<frame>{ { 0x9000, "(null)", "(null)", 0 } }));
  EXPECT_TRUE (log.errors.errors.empty ());
}

void
name_every_address (stackscan_state *, uint64_t address,
                    stackscan_symbol_fn symbol_callback, stackscan_error_fn,
                    void *data)
{
  // Names every address "from_symbols", as the symbol lookup the state consults when DWARF gives
  // nothing.
  symbol_callback (data, address, "from_symbols", address, 1);
}

TEST_P (lookup_fixture, PcsWithoutDwarfKeepTheirSymbolNames)
{
  ASSERT_EQ (add ({ GetParam () }), 1);
  // Installed after add, so it affects only the lookup below.
  state->symbol_lookup = name_every_address;
  frame_log log;
  stackscan_dwarf_pc_lookup (state, 0x9000, log_frame, log_lookup_error,
                             &log);
  EXPECT_EQ (log.frames, (std::vector<frame>{ { 0x9000, "(null)",
                                                "from_symbols", 0 } }));
  EXPECT_TRUE (log.errors.errors.empty ());
}

TEST_P (lookup_fixture, AnUnusableLineProgramIsReportedOnce)
{
  ASSERT_EQ (add ({ GetParam () }), 1);
  // Byte 4 is the low byte of the line unit's version, just after its 4-byte length. It is changed
  // after add and the lookup still sees it, so the line program is read only when a pc needs it.
  line.data[4] = 6;
  // Both lookups give a bare pc with no file, yet only one error is expected, so the failed
  // program is not read again.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ (look_up (0x1004),
               (std::vector<frame>{ { 0x1004, "(null)", "(null)", 0 } }));
  EXPECT_EQ (errors.errors,
             one_error ("unsupported line number version in .debug_line at 6",
                        -1));
}

TEST_P (lookup_fixture, AThreadedStateReadsTheSameTables)
{
  // Replaces the fixture's state, before anything is added, with one created with 1 as its second
  // argument.
  state = stackscan_state_create (nullptr, 1, log_dwarf_error, &errors);
  ASSERT_EQ (add ({ GetParam () }), 1);
  for (int i = 0; i < 2; ++i)
    {
      // Each pc is looked up twice, so the second lookup runs after the first has already read the
      // unit.
      EXPECT_EQ (look_up (0x1019).size (), 3u);
      EXPECT_EQ (look_up (0x1004).size (), 1u);
    }
  // The state's lookup data is the record that add returned.
  EXPECT_EQ (state->pc_lookup_data, record);
  EXPECT_TRUE (errors.errors.empty ());
}

// Versions 2 through 4 use inline strings and addresses; version 5 uses the indexed forms.
INSTANTIATE_TEST_SUITE_P (Versions, lookup_fixture,
                          ::testing::Values (2, 3, 4, 5));

// Not parameterized: each test builds its own sections from a DWARF 4 layout, or from none.
struct unit_error_fixture : lookup_fixture
{
};

TEST_F (unit_error_fixture, UnitsOfAnUnknownVersionFailTheObject)
{
  program_layout layout = { 4 };
  info = info_unit (layout);
  abbrev = abbreviations (layout);
  // Version 6 in the info unit's header fails add as a whole and leaves no lookup function set.
  info.data[4] = 6;
  memset (&sections, 0, sizeof sections);
  sections.data[DEBUG_INFO] = info.bytes ();
  sections.size[DEBUG_INFO] = info.size ();
  sections.data[DEBUG_ABBREV] = abbrev.bytes ();
  sections.size[DEBUG_ABBREV] = abbrev.size ();
  EXPECT_EQ (add_sections (), 0);
  EXPECT_EQ (errors.errors,
             one_error ("unrecognized DWARF version in .debug_info at 6", -1));
  EXPECT_EQ (pc_lookup, nullptr);
}

TEST_F (unit_error_fixture, TruncatedUnitsAndBadCodesFailTheObject)
{
  program_layout layout = { 4 };
  dwarf_bytes whole = info_unit (layout);
  abbrev = abbreviations (layout);
  memset (&sections, 0, sizeof sections);
  sections.data[DEBUG_ABBREV] = abbrev.bytes ();
  sections.size[DEBUG_ABBREV] = abbrev.size ();
  info = whole;
  // Cutting 10 bytes leaves a unit length larger than the data behind it, reported at offset 4,
  // where the unit's contents begin.
  info.data.resize (info.size () - 10);
  sections.data[DEBUG_INFO] = info.bytes ();
  sections.size[DEBUG_INFO] = info.size ();
  EXPECT_EQ (add_sections (), 0);
  dwarf_bytes bad = whole;
  // Byte 11 is the first byte after the 11-byte DWARF 4 header, the unit DIE's abbreviation code;
  // 0x7e matches no entry in the table.
  bad.data[11] = 0x7e;
  sections.data[DEBUG_INFO] = bad.bytes ();
  sections.size[DEBUG_INFO] = bad.size ();
  EXPECT_EQ (add_sections (), 0);
  std::vector<std::pair<std::string, int>> expected
      = { { "DWARF underflow in .debug_info at 4", 0 },
          { "invalid abbreviation code", 0 } };
  EXPECT_EQ (errors.errors, expected);
}

TEST_F (unit_error_fixture, AnEmptyInfoSectionGivesARecordWithoutUnits)
{
  // With every section empty, add still succeeds and gives a record with no units.
  memset (&sections, 0, sizeof sections);
  ASSERT_EQ (add_sections (), 1);
  EXPECT_EQ (record->unit_count, 0u);
  EXPECT_EQ (record->unit_map_count, 0u);
}

// Codes for the nesting tests, numbered from 1 under the same rule as the first set.
enum
{
  CODE_nest_unit = 1,
  CODE_nest_unit_with_range,
  CODE_nest_function,
  CODE_nest_block,
  CODE_nest_inlined
};

// The DWARF tag value for a lexical block.
const int TAG_lexical_block = 0x0b;

dwarf_bytes
nesting_abbreviations ()
{
  dwarf_bytes a;
  // The two unit forms differ only in whether the unit DIE carries its own low and high pc.
  for (int code : { CODE_nest_unit, CODE_nest_unit_with_range })
    {
      a.uleb (code).uleb (DW_TAG_compile_unit).u8 (1);
      a.uleb (DW_AT_name).uleb (FORM_string);
      a.uleb (DW_AT_comp_dir).uleb (FORM_string);
      a.uleb (DW_AT_stmt_list).uleb (FORM_sec_offset);
      if (code == CODE_nest_unit_with_range)
        a.uleb (DW_AT_low_pc).uleb (FORM_addr)
            .uleb (DW_AT_high_pc).uleb (FORM_data4);
      a.uleb (0).uleb (0);
    }
  a.uleb (CODE_nest_function).uleb (DW_TAG_subprogram).u8 (1);
  a.uleb (DW_AT_name).uleb (FORM_string);
  a.uleb (DW_AT_low_pc).uleb (FORM_addr);
  a.uleb (DW_AT_high_pc).uleb (FORM_data4).uleb (0).uleb (0);
  // A lexical block has children and no attributes, so each level costs two bytes: its code and a
  // closing zero.
  a.uleb (CODE_nest_block).uleb (TAG_lexical_block).u8 (1).uleb (0).uleb (0);
  // Here g is inlined under its own name with no origin, and it has no children.
  a.uleb (CODE_nest_inlined).uleb (DW_TAG_inlined_subroutine).u8 (0);
  a.uleb (DW_AT_name).uleb (FORM_string);
  a.uleb (DW_AT_low_pc).uleb (FORM_addr);
  a.uleb (DW_AT_high_pc).uleb (FORM_data4);
  a.uleb (DW_AT_call_file).uleb (FORM_data1);
  a.uleb (DW_AT_call_line).uleb (FORM_data1).uleb (0).uleb (0);
  return a.uleb (0);
}

/* A DWARF 4 unit whose function f [0x1000, 0x1080) holds DEPTH nested
   lexical blocks around a call of g inlined at [0x1010, 0x1030).  When the
   unit DIE has a range of its own the unit scan stops there, and only the
   first lookup walks the nesting.  */
dwarf_bytes
nested_unit (int depth, bool unit_range)
{
  dwarf_bytes dies;
  dies.uleb (unit_range ? CODE_nest_unit_with_range : CODE_nest_unit)
      .str ("unit.c").str ("/comp").u32 (0);
  if (unit_range)
    dies.u64 (0x1000).u32 (0x100);
  dies.uleb (CODE_nest_function).str ("f").u64 (0x1000).u32 (0x80);
  // Each block opens a child list inside the previous one; the inlined g sits at the innermost
  // level.
  for (int i = 0; i < depth; ++i)
    dies.uleb (CODE_nest_block);
  dies.uleb (CODE_nest_inlined).str ("g").u64 (0x1010).u32 (0x20).u8 (1)
      .u8 (7);
  // The zeros close the blocks, then f and then the unit.
  for (int i = 0; i < depth; ++i)
    dies.uleb (0);
  dies.uleb (0).uleb (0);
  dwarf_bytes body;
  // The DWARF 4 header holds version 4, abbreviation offset 0 and address size 8.
  body.u16 (4).u32 (0).u8 (8).append (dies);
  dwarf_bytes unit;
  return unit.unit (body);
}

struct nesting_fixture : lookup_fixture
{
  int
  add_nested (int depth, bool unit_range)
  {
    info = nested_unit (depth, unit_range);
    abbrev = nesting_abbreviations ();
    line = line_unit ({ 4 });
    memset (&sections, 0, sizeof sections);
    sections.data[DEBUG_INFO] = info.bytes ();
    sections.size[DEBUG_INFO] = info.size ();
    sections.data[DEBUG_ABBREV] = abbrev.bytes ();
    sections.size[DEBUG_ABBREV] = abbrev.size ();
    sections.data[DEBUG_LINE] = line.bytes ();
    sections.size[DEBUG_LINE] = line.size ();
    return add_sections ();
  }

  void
  expect_one_nesting_report ()
  {
    // Only the message prefix and the -1 code are checked; the offset after the prefix is not.
    const std::string text = "DWARF DIE nesting too deep in .debug_info at ";
    ASSERT_EQ (errors.errors.size (), 1u);
    EXPECT_EQ (errors.errors[0].first.substr (0, text.size ()), text);
    EXPECT_EQ (errors.errors[0].second, -1);
  }
};

/* Far deeper than the stack could take one call per level.  */
const int crafted_depth = 100000;

TEST_F (nesting_fixture, TooDeepForTheUnitScanLeavesOnlyTheSymbols)
{
  // Without a unit range, add must walk f's DIEs to learn the unit's ranges. The depth then fails
  // the whole object, and the state's lookup falls back to symbol names.
  EXPECT_EQ (add_nested (crafted_depth, false), 0);
  EXPECT_EQ (pc_lookup, nullptr);
  expect_one_nesting_report ();
  state->symbol_lookup = name_every_address;
  frame_log log;
  stackscan_dwarf_pc_lookup (state, 0x1012, log_frame, log_lookup_error,
                             &log);
  EXPECT_EQ (log.frames, (std::vector<frame>{ { 0x1012, "(null)",
                                                "from_symbols", 0 } }));
  EXPECT_TRUE (log.errors.errors.empty ());
}

TEST_F (nesting_fixture, TooDeepForTheFunctionsLeavesOnlyTheLines)
{
  // With the unit's own range, add stops at the unit DIE and succeeds without errors. The lookup
  // then meets the nesting while reading functions and gives only the line row.
  ASSERT_EQ (add_nested (crafted_depth, true), 1);
  EXPECT_TRUE (errors.errors.empty ());
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ (look_up (0x1012), (std::vector<frame>{ { 0x1012,
                                                        "/comp/unit.c",
                                                        "(null)", 20 } }));
  // Two lookups, one report: the failed function read is not repeated.
  expect_one_nesting_report ();
}

TEST_F (nesting_fixture, ModestNestingReadsNormally)
{
  for (bool unit_range : { false, true })
    {
      SCOPED_TRACE (unit_range ? "unit range" : "ranges from the scan");
      // A new state for each pass, so the second pass starts without the first pass's record.
      state = stackscan_state_create (nullptr, 0, log_dwarf_error, &errors);
      // 200 levels of blocks stay within the reader's depth limit in both modes.
      ASSERT_EQ (add_nested (200, unit_range), 1);
      const std::string file = "/comp/unit.c";
      EXPECT_EQ (look_up (0x1012),
                 (std::vector<frame>{ { 0x1012, file, "g", 20 },
                                      { 0x1012, file, "f", 7 } }));
      EXPECT_TRUE (errors.errors.empty ());
    }
}

} // namespace

namespace {

/* Every single-byte change of the hand-made sections is read without a
   read past any section's end (the sanitizers watch exact-size copies) and
   without a crash, whether it is reported or not.  */
TEST (dwarf_damage, EverySingleByteChangeIsHandled)
{
  dwarf_log errors;
  stackscan_state *state
      = stackscan_state_create (nullptr, 0, log_dwarf_error, &errors);
  ASSERT_NE (state, nullptr);
  // Covers both the inline-string layout and the indexed DWARF 5 one.
  for (int version : { 4, 5 })
    {
      program_layout layout = { version };
      dwarf_bytes strings, offsets, addresses;
      strings.str ("unit.c");
      offsets.u32 (0).u32 (0);
      addresses.u64 (0).u64 (0x1000);
      dwarf_bytes originals[DEBUG_MAX];
      originals[DEBUG_INFO] = info_unit (layout);
      originals[DEBUG_ABBREV] = abbreviations (layout);
      originals[DEBUG_LINE] = line_unit (layout);
      originals[DEBUG_STR] = strings;
      originals[DEBUG_STR_OFFSETS] = offsets;
      originals[DEBUG_ADDR] = addresses;
      // Each byte of the three sections is set in turn to zero, one, the largest one-byte LEB128
      // value, a LEB128 continuation byte and all ones.
      for (int damaged : { DEBUG_INFO, DEBUG_ABBREV, DEBUG_LINE })
        for (size_t at = 0; at < originals[damaged].size (); ++at)
          for (unsigned char value : { 0x00, 0x01, 0x7f, 0x80, 0xff })
            {
              // Each section gets a heap buffer of exactly its size, freed when the iteration
              // ends.
              std::vector<std::unique_ptr<unsigned char[]>> copies;
              stackscan_dwarf_sections sections;
              memset (&sections, 0, sizeof sections);
              for (int i = 0; i < DEBUG_MAX; ++i)
                {
                  size_t size = originals[i].size ();
                  if (!size)
                    continue;
                  copies.emplace_back (new unsigned char[size]);
                  memcpy (copies.back ().get (), originals[i].bytes (), size);
                  if (i == damaged)
                    copies.back ()[at] = value;
                  sections.data[i] = copies.back ().get ();
                  sections.size[i] = size;
                }
              stackscan_pc_lookup_fn lookup = nullptr;
              stackscan_dwarf_record *record = nullptr;
              // A rejected object is acceptable here; only the lookups of accepted objects are
              // exercised.
              if (!stackscan_dwarf_add (state, 0, &sections, 0, nullptr,
                                        log_dwarf_error, &errors, &lookup,
                                        &record))
                continue;
              frame_log log;
              // These pcs fall in f alone, in one inlined call, in both, in h, and at the last
              // byte of the unit's range.
              for (uint64_t pc : { 0x1004, 0x1012, 0x1019, 0x1084, 0x10ff })
                {
                  int found;
                  stackscan_dwarf_lookup (state, record, pc, log_frame,
                                          log_lookup_error, &log, &found);
                }
              /* The record stays in the state's list, but its sections go
                 away with this iteration.  */
              state->pc_lookup_data = nullptr;
            }
    }
}

} // namespace
