/* The DWARF reader's foundations on hand-made bytes: the bounded cursor,
   LEB128, abbreviation tables, attribute forms, indexes and address
   ranges.  */
#include "dwarf_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// Gives each test a fresh error log, byte buffer and cursor. Bytes must be appended to section
// before start() is called, because cursor_init receives the buffer's pointer and size as they are
// at that moment.
struct cursor_fixture : ::testing::Test
{
  // Collects every message passed to log_dwarf_error, each as a text and an error number. Tests
  // compare the whole list against one_error or a vector of pairs.
  dwarf_log log;
  dwarf_bytes section;
  stackscan_dwarf_cursor cursor;

  // Re-initializing rewinds the cursor, so a test can call start() twice to read the same bytes
  // under different settings. The section name given here is the one quoted in error messages.
  void
  start (size_t offset = 0, const char *name = ".debug_info")
  {
    cursor_init (&cursor, name, section.bytes (), offset, section.size (), 0,
                 log_dwarf_error, &log);
  }
};

TEST_F (cursor_fixture, UnderflowIsReportedOnceWithItsOffset)
{
  // 122 bytes with a start of 120 leave exactly two readable bytes, fewer than any of the three
  // reads below needs.
  section.data.assign (122, 'a');
  start (120);
  // A read that does not fit returns zero, not a partial value.
  EXPECT_EQ (read_uint32 (&cursor), 0u);
  EXPECT_EQ (read_uint64 (&cursor), 0u);
  EXPECT_EQ (read_string (&cursor), nullptr);
  // Three failed reads leave only one message. It names offset 120, where the first failing read
  // began, not the end of the data.
  EXPECT_EQ (log.errors, one_error ("DWARF underflow in .debug_info at 120", 0));
  // The failed reads consumed nothing, so a two-byte read still gets the bytes 'a' 'a'.
  EXPECT_EQ (read_uint16 (&cursor), 0x6161u) << "the two bytes are still there";
}

TEST_F (cursor_fixture, IntegersFollowTheByteOrder)
{
  // Distinct bytes make any swap visible: little-endian order gives 0x030201 and big-endian order
  // gives 0x010203 from the same three bytes.
  section.u8 (0x01).u8 (0x02).u8 (0x03).u8 (0x04);
  start ();
  EXPECT_EQ (read_uint24 (&cursor), 0x030201u);
  // big_endian is set on the cursor after start(), since start() re-initializes the whole cursor.
  start ();
  cursor.big_endian = 1;
  EXPECT_EQ (read_uint24 (&cursor), 0x010203u);
  // The 24-bit read consumed exactly three bytes, leaving the fourth byte next.
  EXPECT_EQ (read_byte (&cursor), 0x04u);
}

TEST_F (cursor_fixture, AddressSizesOtherThanOneTwoFourOrEightAreRefused)
{
  // u64 writes the low byte first, so the first four bytes hold 0x55667788 and a four-byte address
  // read returns just that half.
  section.u64 (0x1122334455667788);
  start ();
  EXPECT_EQ (read_address (&cursor, 4), 0x55667788u);
  // Size 3 is refused with a zero result. The message gives offset 4 because the first read had
  // already consumed four bytes.
  EXPECT_EQ (read_address (&cursor, 3), 0u);
  EXPECT_EQ (log.errors,
             one_error ("unrecognized address size in .debug_info at 4", 0));
}

TEST_F (cursor_fixture, TenByteLeb128FillsBit63WithoutReport)
{
  // Nine continuation bytes carry seven zero bits each, 63 in all, so the tenth byte's value 1
  // lands exactly at bit 63. That is the last bit a uint64_t holds, so no overflow is reported.
  for (int i = 0; i < 9; ++i)
    section.u8 (0x80);
  section.u8 (0x01);
  start ();
  EXPECT_EQ (read_uleb128 (&cursor), 1ull << 63);
  EXPECT_TRUE (log.errors.empty ());
}

TEST_F (cursor_fixture, EleventhLeb128ByteIsReportedOnce)
{
  // Eleven 0xff continuation bytes and a final 0x7f make a twelve-byte number. The bits that fit
  // are all set, giving ~0, and the excess bytes produce a single message rather than one per
  // byte.
  for (int i = 0; i < 11; ++i)
    section.u8 (0xff);
  section.u8 (0x7f).u8 (0x05);
  start ();
  EXPECT_EQ (read_uleb128 (&cursor), ~0ull);
  EXPECT_EQ (log.errors,
             one_error ("LEB128 overflows uint64_t in .debug_info at 11", 0));
  // The reader still moves past the end of the overlong number, so the byte after it is read next.
  EXPECT_EQ (read_byte (&cursor), 0x05u) << "the whole number was read";
}

TEST_F (cursor_fixture, SignedLeb128IsSignExtended)
{
  // 63 and -64 are the largest and smallest values one signed LEB128 byte holds, with bit 6 as the
  // sign, while -1000000 needs several bytes. All four must come back with their sign extended.
  section.sleb (-2).sleb (63).sleb (-64).sleb (-1000000);
  start ();
  EXPECT_EQ (read_sleb128 (&cursor), -2);
  EXPECT_EQ (read_sleb128 (&cursor), 63);
  EXPECT_EQ (read_sleb128 (&cursor), -64);
  EXPECT_EQ (read_sleb128 (&cursor), -1000000);
  EXPECT_TRUE (log.errors.empty ());
}

TEST_F (cursor_fixture, SignedLeb128OverflowHasItsOwnText)
{
  // Ten continuation bytes and a terminator make eleven bytes. That is more than 64 bits even
  // though the value is zero, so the signed reader reports an overflow under its own text.
  for (int i = 0; i < 10; ++i)
    section.u8 (0x80);
  section.u8 (0x00);
  start ();
  read_sleb128 (&cursor);
  EXPECT_EQ (log.errors, one_error ("signed LEB128 overflows uint64_t in "
                                    ".debug_info at 11",
                                    0));
}

TEST_F (cursor_fixture, Leb128WithoutItsLastByteIsAnUnderflow)
{
  // Both bytes have the continuation bit set and then the section ends, so the number is
  // incomplete. The result is zero and the underflow is reported at offset 2, the end of the data.
  section.u8 (0x80).u8 (0x80);
  start ();
  EXPECT_EQ (read_uleb128 (&cursor), 0u);
  EXPECT_EQ (log.errors, one_error ("DWARF underflow in .debug_info at 2", 0));
}

/* Abbreviation tables.  */

struct abbrev_fixture : ::testing::Test
{
  dwarf_log log;
  // The state is created with the same log callback, so errors from table loading and from the
  // state land in one list.
  stackscan_state *state
      = stackscan_state_create (nullptr, 0, log_dwarf_error, &log);
  dwarf_bytes section;
  stackscan_abbrevs abbrevs;

  // Returns load_abbreviation_table's result: 1 when the table at OFFSET was parsed into abbrevs,
  // 0 when it failed after logging.
  int
  load (uint64_t offset = 0)
  {
    return load_abbreviation_table (state, offset, section.bytes (),
                                    section.size (), 0, log_dwarf_error, &log,
                                    &abbrevs);
  }
};

TEST_F (abbrev_fixture, CodesAreFoundDirectlyOrBySearch)
{
  // Each entry is a code, tag 0x2e, a children byte set only for code 5, one attribute 0x03 with
  // form 0x08, and the 0,0 pair ending its attributes. The codes are neither sorted nor
  // contiguous, so lookup cannot simply index by code.
  for (uint64_t code : { 9, 2, 1, 5, 3 })
    section.uleb (code).uleb (0x2e).u8 (code == 5).uleb (0x03).uleb (0x08)
        .uleb (0).uleb (0);
  // A zero code ends the table.
  section.uleb (0);
  ASSERT_EQ (load (), 1);
  ASSERT_EQ (abbrevs.count, 5u);
  // Every code must be found with its own children flag and its single attribute, whatever its
  // position in the section.
  for (uint64_t code : { 1, 2, 3, 5, 9 })
    {
      const stackscan_abbrev *found
          = find_abbreviation (&abbrevs, code, log_dwarf_error, &log);
      ASSERT_NE (found, nullptr) << code;
      EXPECT_EQ (found->code, code);
      EXPECT_EQ (found->has_children, code == 5);
      ASSERT_EQ (found->attr_count, 1u);
      EXPECT_EQ (found->attrs[0].form, 0x08);
    }
  // Code 4 lies within the range of stored codes but is absent. The lookup returns null and logs
  // one error.
  EXPECT_EQ (find_abbreviation (&abbrevs, 4, log_dwarf_error, &log), nullptr);
  EXPECT_EQ (log.errors, one_error ("invalid abbreviation code", 0));
  // Releasing the table resets its count to zero.
  release_abbreviation_table (state, &abbrevs, log_dwarf_error, &log);
  EXPECT_EQ (abbrevs.count, 0u);
}

TEST_F (abbrev_fixture, ImplicitConstantsAndEntriesWithoutAttributes)
{
  // Code 1 has only the terminating pair and no attributes, so no attribute array is kept for it.
  section.uleb (1).uleb (0x11).u8 (1).uleb (0).uleb (0);
  // Code 2's attribute uses form 0x21, the implicit constant, whose value -7 follows as a signed
  // LEB128 inside the table itself. The three zeros then end its attributes and the table.
  section.uleb (2).uleb (0x34).u8 (0).uleb (0x3a).uleb (0x21).sleb (-7)
      .uleb (0).uleb (0).uleb (0);
  ASSERT_EQ (load (), 1);
  EXPECT_EQ (abbrevs.abbrevs[0].attr_count, 0u);
  EXPECT_EQ (abbrevs.abbrevs[0].attrs, nullptr);
  ASSERT_EQ (abbrevs.abbrevs[1].attr_count, 1u);
  EXPECT_EQ (abbrevs.abbrevs[1].attrs[0].implicit_value, -7);
}

TEST_F (abbrev_fixture, BadOffsetsAndCutTablesFail)
{
  // The entry stops after its first attribute name, before the form, so the section is four bytes
  // long.
  section.uleb (1).uleb (0x11).u8 (1).uleb (0x03);
  // An offset equal to the section size is refused as out of range rather than read as an empty
  // table.
  EXPECT_EQ (load (section.size ()), 0);
  EXPECT_EQ (log.errors, one_error ("abbrev offset out of range", 0));
  // Cleared so that the next call's message is checked on its own.
  log.errors.clear ();
  EXPECT_EQ (load (), 0);
  // Loading from the start reaches the missing form and underflows at offset 4, the section's end.
  EXPECT_EQ (log.errors, one_error ("DWARF underflow in .debug_abbrev at 4", 0));
}

TEST_F (abbrev_fixture, AnEmptyTableIsNoError)
{
  // A table holding only its terminator is valid and yields no entries.
  section.uleb (0);
  EXPECT_EQ (load (), 1);
  EXPECT_EQ (abbrevs.count, 0u);
  EXPECT_TRUE (log.errors.empty ());
}

/* Attribute forms.  */

struct form_case
{
  // The form code as passed to decode_attribute_value.
  int form;
  // The encoded bytes. The cursor covers exactly these bytes.
  std::vector<unsigned char> data;
  attribute_value_kind kind;
  // The expected integer result. It is not checked for block, expression and string kinds, whose
  // results are not held as an integer.
  uint64_t value;
  // The expected cursor offset after decoding, that is, the form's encoded length.
  size_t consumed;
};

// Lets gtest name a failing parameter by its form instead of dumping the whole structure.
void
PrintTo (const form_case &c, std::ostream *out)
{
  *out << "form " << c.form;
}

class form_test : public ::testing::TestWithParam<form_case>
{
};

TEST_P (form_test, ReadsItsKindValueAndLength)
{
  const form_case &c = GetParam ();
  dwarf_log log;
  stackscan_dwarf_sections sections;
  memset (&sections, 0, sizeof sections);
  stackscan_dwarf_cursor cursor;
  cursor_init (&cursor, ".debug_info", c.data.data (), 0, c.data.size (), 0,
               log_dwarf_error, &log);
  attribute_value value;
  // Decoded with an implicit value of 42, version 4 and address size 8. That is why form 0x01
  // reads eight bytes and form 0x21 yields 42 without reading any bytes.
  ASSERT_EQ (decode_attribute_value (c.form, 42, &cursor, 0, 4, 8, &sections,
                                     nullptr, &value),
             1);
  EXPECT_EQ (value.kind, c.kind);
  if (c.kind != attr_block && c.kind != attr_expression
      && c.kind != attr_string)
    EXPECT_EQ (value.u.uint, c.value);
  // Checking the final offset proves that each form consumes exactly its own length, which every
  // later attribute in a DIE depends on.
  EXPECT_EQ (cursor_offset (&cursor), c.consumed);
  EXPECT_TRUE (log.errors.empty ());
}

// Worked examples from the rows: 0x03 reads a two-byte length of 2 and then two bytes, four in
// all. 0x0d reads 0x7f as -1, seen through the uint member as ~0. 0x0f reads 0x80 0x01 as 128.
// 0x16 first reads the form 0x0b and then one byte of that form. 0x19 and 0x21 read nothing. 0x26
// to 0x28 read two to four little-endian bytes, so 7,1,2 gives 0x20107.
INSTANTIATE_TEST_SUITE_P (
    Forms, form_test,
    ::testing::Values (
        form_case{ 0x01, { 1, 2, 3, 4, 5, 6, 7, 8 }, attr_address,
                   0x0807060504030201, 8 },
        form_case{ 0x03, { 2, 0, 9, 9 }, attr_block, 0, 4 },
        form_case{ 0x04, { 1, 0, 0, 0, 9 }, attr_block, 0, 5 },
        form_case{ 0x05, { 0x34, 0x12 }, attr_unsigned, 0x1234, 2 },
        form_case{ 0x06, { 1, 0, 0, 0 }, attr_unsigned, 1, 4 },
        form_case{ 0x07, { 1, 0, 0, 0, 0, 0, 0, 0 }, attr_unsigned, 1, 8 },
        form_case{ 0x08, { 'a', 'b', 0 }, attr_string, 0, 3 },
        form_case{ 0x09, { 3, 0, 0, 0 }, attr_block, 0, 4 },
        form_case{ 0x0a, { 1, 7 }, attr_block, 0, 2 },
        form_case{ 0x0b, { 0xfe }, attr_unsigned, 0xfe, 1 },
        form_case{ 0x0c, { 1 }, attr_unsigned, 1, 1 },
        form_case{ 0x0d, { 0x7f }, attr_signed, ~0ull, 1 },
        form_case{ 0x0f, { 0x80, 0x01 }, attr_unsigned, 128, 2 },
        form_case{ 0x10, { 5, 0, 0, 0 }, attr_info_ref, 5, 4 },
        form_case{ 0x11, { 5 }, attr_unit_ref, 5, 1 },
        form_case{ 0x12, { 5, 0 }, attr_unit_ref, 5, 2 },
        form_case{ 0x13, { 5, 0, 0, 0 }, attr_unit_ref, 5, 4 },
        form_case{ 0x14, { 5, 0, 0, 0, 0, 0, 0, 0 }, attr_unit_ref, 5, 8 },
        form_case{ 0x15, { 5 }, attr_unit_ref, 5, 1 },
        form_case{ 0x16, { 0x0b, 9 }, attr_unsigned, 9, 2 },
        form_case{ 0x17, { 8, 0, 0, 0 }, attr_section_ref, 8, 4 },
        form_case{ 0x18, { 2, 0x91, 0x00 }, attr_expression, 0, 3 },
        form_case{ 0x19, {}, attr_unsigned, 1, 0 },
        form_case{ 0x1a, { 3 }, attr_string_index, 3, 1 },
        form_case{ 0x1b, { 3 }, attr_address_index, 3, 1 },
        form_case{ 0x1c, { 4, 0, 0, 0 }, attr_section_ref, 4, 4 },
        form_case{ 0x1d, { 4, 0, 0, 0 }, attr_none, 0, 4 },
        form_case{ 0x1e, std::vector<unsigned char> (16, 1), attr_block, 0,
                   16 },
        form_case{ 0x20, { 1, 0, 0, 0, 0, 0, 0, 0 }, attr_type_ref, 1, 8 },
        form_case{ 0x21, {}, attr_unsigned, 42, 0 },
        form_case{ 0x22, { 2 }, attr_section_ref, 2, 1 },
        form_case{ 0x23, { 2 }, attr_rnglists_index, 2, 1 },
        form_case{ 0x24, { 1, 0, 0, 0, 0, 0, 0, 0 }, attr_section_ref, 1, 8 },
        form_case{ 0x25, { 7 }, attr_string_index, 7, 1 },
        form_case{ 0x26, { 7, 1 }, attr_string_index, 0x107, 2 },
        form_case{ 0x27, { 7, 1, 2 }, attr_string_index, 0x20107, 3 },
        form_case{ 0x28, { 7, 0, 0, 1 }, attr_string_index, 0x1000007, 4 },
        form_case{ 0x29, { 7 }, attr_address_index, 7, 1 },
        form_case{ 0x2a, { 7, 1 }, attr_address_index, 0x107, 2 },
        form_case{ 0x2b, { 7, 1, 2 }, attr_address_index, 0x20107, 3 },
        form_case{ 0x2c, { 7, 0, 0, 1 }, attr_address_index, 0x1000007, 4 },
        form_case{ 0x1f01, { 6 }, attr_section_ref, 6, 1 },
        form_case{ 0x1f02, { 6 }, attr_section_ref, 6, 1 },
        form_case{ 0x1f20, { 6, 0, 0, 0 }, attr_none, 0, 4 },
        form_case{ 0x1f21, { 6, 0, 0, 0 }, attr_none, 0, 4 }),
    [] (const ::testing::TestParamInfo<form_case> &info) {
      // Sixteen bytes hold the longest name, "form_0x1f21", with its NUL.
      char name[16];
      snprintf (name, sizeof name, "form_0x%x", info.param.form);
      return std::string (name);
    });

// Like form_test, but the version can be chosen, the address size is 4 and the implicit value is
// 0. Every decode builds a new cursor over data's current bytes, so a test can refill data between
// calls.
struct form_error_fixture : ::testing::Test
{
  dwarf_log log;
  stackscan_dwarf_sections sections;
  dwarf_bytes data;
  attribute_value value;

  // Zeroing leaves every section pointer null and every size zero unless a test sets one.
  form_error_fixture () { memset (&sections, 0, sizeof sections); }

  int
  decode (int form, int version = 4)
  {
    stackscan_dwarf_cursor cursor;
    cursor_init (&cursor, ".debug_info", data.bytes (), 0, data.size (), 0,
                 log_dwarf_error, &log);
    return decode_attribute_value (form, 0, &cursor, 0, version, 4, &sections,
                                   nullptr, &value);
  }
};

TEST_F (form_error_fixture, UnknownFormsAreUnsupported)
{
  data.u8 (0);
  // A byte is available, but form 0x02 is not recognized, so nothing is decoded.
  EXPECT_EQ (decode (0x02), 0);
  // This error carries errnum -1, unlike the 0 of the range errors.
  EXPECT_EQ (log.errors,
             one_error ("unrecognized DWARF form in .debug_info at 0", -1));
}

TEST_F (form_error_fixture, IndirectionToAnImplicitConstantFails)
{
  // Form 0x16 reads the actual form from the data. Here that form is 0x21, whose value lives in
  // the abbreviation and cannot be given indirectly. The message offset 1 lies just after that
  // one-byte form.
  data.uleb (0x21);
  EXPECT_EQ (decode (0x16), 0);
  EXPECT_EQ (log.errors,
             one_error ("DW_FORM_indirect to DW_FORM_implicit_const in "
                        ".debug_info at 1",
                        0));
}

TEST_F (form_error_fixture, StringOffsetsOutsideTheirSectionFail)
{
  // Three bytes: "x" with its NUL at offsets 0 and 1, then "y" with no terminator at offset 2.
  static const unsigned char strings[] = { 'x', 0, 'y' };
  sections.data[DEBUG_STR] = strings;
  sections.size[DEBUG_STR] = sizeof strings;
  data.u32 (0);
  // Form 0x0e reads a four-byte offset into .debug_str.
  ASSERT_EQ (decode (0x0e), 1);
  EXPECT_STREQ (value.u.string, "x");
  data.data.clear ();
  // Offset 3 equals the section size, so it is refused.
  data.u32 (3);
  EXPECT_EQ (decode (0x0e), 0);
  /* "y" has no NUL inside the section: not read past its end.  */
  data.data.clear ();
  data.u32 (2);
  EXPECT_EQ (decode (0x0e), 0);
  data.data.clear ();
  data.u32 (0);
  // Form 0x1f looks in .debug_line_str, which this fixture leaves empty. Even offset 0 fails,
  // under that form's own message.
  EXPECT_EQ (decode (0x1f), 0);
  // Each message quotes offset 4, where the cursor stands after reading the four-byte offset.
  std::vector<std::pair<std::string, int>> expected
      = { { "DW_FORM_strp out of range in .debug_info at 4", 0 },
          { "DW_FORM_strp out of range in .debug_info at 4", 0 },
          { "DW_FORM_line_strp out of range in .debug_info at 4", 0 } };
  EXPECT_EQ (log.errors, expected);
}

TEST_F (form_error_fixture, ReferenceAddressesAreAddressesInVersion2)
{
  data.u32 (0x11223344);
  // In version 2, form 0x10 is decoded with the fixture's four-byte address size, and all four
  // bytes come back as the value.
  ASSERT_EQ (decode (0x10, 2), 1);
  EXPECT_EQ (value.u.uint, 0x11223344u);
}

/* Address and string indexes.  */

struct index_fixture : ::testing::Test
{
  dwarf_log log;
  stackscan_dwarf_sections sections;
  dwarf_bytes addresses, offsets, strings;

  // Three eight-byte addresses: 0, 0x1000 and 0x2000. The strings are "first\0second\0", so
  // "second" starts at 6. The four-byte offsets table holds 0, 6 and 100, and its last entry lies
  // past the 13-byte string section.
  index_fixture ()
  {
    memset (&sections, 0, sizeof sections);
    addresses.u64 (0).u64 (0x1000).u64 (0x2000);
    strings.str ("first").str ("second");
    offsets.u32 (0).u32 (6).u32 (100);
    sections.data[DEBUG_ADDR] = addresses.bytes ();
    sections.size[DEBUG_ADDR] = addresses.size ();
    sections.data[DEBUG_STR] = strings.bytes ();
    sections.size[DEBUG_STR] = strings.size ();
    sections.data[DEBUG_STR_OFFSETS] = offsets.bytes ();
    sections.size[DEBUG_STR_OFFSETS] = offsets.size ();
  }

  // Resolves INDEX through the offsets table starting at BASE. Returns null when string_form_text
  // fails.
  const char *
  string (uint64_t index, uint64_t base = 0)
  {
    // The kind comes first, and the braces fill the union's first member, which here holds the
    // index.
    attribute_value value = { attr_string_index, { index } };
    const char *text = nullptr;
    if (!string_form_text (&sections, 0, 0, base, &value, log_dwarf_error,
                           &log, &text))
      return nullptr;
    return text;
  }
};

TEST_F (index_fixture, AddressIndexesReadDebugAddr)
{
  uint64_t address = 0;
  // With base 8 and eight-byte entries, index 1 reads offset 8 + 1 × 8 = 16, the third address,
  // 0x2000.
  EXPECT_EQ (address_from_index (&sections, 8, 8, 0, 1, log_dwarf_error, &log,
                                 &address),
             1);
  EXPECT_EQ (address, 0x2000u);
  // Index 2 gives offset 24, equal to the section size, so nothing is read.
  EXPECT_EQ (address_from_index (&sections, 8, 8, 0, 2, log_dwarf_error, &log,
                                 &address),
             0);
  /* Base plus index times size wraps around: refused, not read.  */
  EXPECT_EQ (address_from_index (&sections, 16, 8, 0, 1ull << 61,
                                 log_dwarf_error, &log, &address),
             0);
  std::vector<std::pair<std::string, int>> expected
      = { { "DW_FORM_addrx value out of range", 0 },
          { "DW_FORM_addrx value out of range", 0 } };
  EXPECT_EQ (log.errors, expected);
}

TEST_F (index_fixture, StringIndexesReadTheOffsetsTable)
{
  // Base 0 and index 0 read offset entry 0, which is 0, giving "first". Base 4 makes index 0 read
  // the entry at 4, which is 6, giving "second".
  EXPECT_STREQ (string (0), "first");
  EXPECT_STREQ (string (0, 4), "second");
  // Index 3 needs bytes 12 to 15 of a 12-byte table, so it is refused as a bad index.
  EXPECT_EQ (string (3), nullptr);
  // Index 2 reads the entry 100, which lies outside .debug_str, so the failure names the offsets
  // section.
  EXPECT_EQ (string (2), nullptr);
  // 2^62 entries of four bytes wrap to 0, so base 8 plus 0 would look valid. The wrap is caught
  // and reported as a bad index.
  EXPECT_EQ (string (1ull << 62, 8), nullptr);
  std::vector<std::pair<std::string, int>> expected
      = { { "DW_FORM_strx value out of range", 0 },
          { "DW_FORM_strx offset out of range in .debug_str_offsets at 12",
            0 },
          { "DW_FORM_strx value out of range", 0 } };
  EXPECT_EQ (log.errors, expected);
}

TEST_F (index_fixture, OtherKindsLeaveTheTextAlone)
{
  // The value is not a string index, so the call succeeds without changing text.
  attribute_value value = { attr_unsigned, { 1 } };
  const char *text = "kept";
  EXPECT_EQ (string_form_text (&sections, 0, 0, 0, &value, log_dwarf_error,
                               &log, &text),
             1);
  EXPECT_STREQ (text, "kept");
}

/* Address ranges.  */

struct range_fixture : ::testing::Test
{
  // Each test starts with a version-4 unit of eight-byte addresses and an empty range vector.
  // ranges holds the bytes that are read as either range section.
  dwarf_log log;
  stackscan_state *state
      = stackscan_state_create (nullptr, 0, log_dwarf_error, &log);
  stackscan_dwarf_sections sections;
  stackscan_unit unit;
  range_vector vector;
  dwarf_bytes ranges;

  range_fixture ()
  {
    memset (&sections, 0, sizeof sections);
    memset (&unit, 0, sizeof unit);
    memset (&vector, 0, sizeof vector);
    unit.version = 4;
    unit.address_size = 8;
  }

  // Points both .debug_ranges and .debug_rnglists at ranges on every call, because a test may
  // replace ranges' bytes, and so their storage, between calls. 0x10000 is added to every address
  // gathered, and each range goes to add_unit_range with the unit as its owner.
  int
  gather (const pc_range &range, uint64_t unit_base = 0)
  {
    sections.data[DEBUG_RANGES] = ranges.bytes ();
    sections.size[DEBUG_RANGES] = ranges.size ();
    sections.data[DEBUG_RNGLISTS] = ranges.bytes ();
    sections.size[DEBUG_RNGLISTS] = ranges.size ();
    return gather_address_ranges (state, &sections, 0x10000, 0, &unit,
                                  unit_base, &range, add_unit_range, &unit,
                                  log_dwarf_error, &log, &vector);
  }

  // Reads the vector's raw buffer as unit_range entries, in the order they were added.
  std::vector<std::pair<uint64_t, uint64_t>>
  gathered () const
  {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    const unit_range *entries = (const unit_range *) vector.buffer.base;
    for (size_t i = 0; i < vector.count; ++i)
      out.emplace_back (entries[i].low, entries[i].high);
    return out;
  }
};

TEST_F (range_fixture, LowAndRelativeHighPc)
{
  // Low 0x100 with a relative high of 0x20 ends at 0x120. Adding the 0x10000 passed by gather
  // gives 0x10100 to 0x10120.
  pc_range range = {};
  range.low = 0x100;
  range.have_low = 1;
  range.high = 0x20;
  range.have_high = 1;
  range.high_is_relative = 1;
  ASSERT_EQ (gather (range), 1);
  EXPECT_EQ (gathered (),
             (std::vector<std::pair<uint64_t, uint64_t>>{ { 0x10100,
                                                            0x10120 } }));
}

TEST_F (range_fixture, DebugRangesWithABaseSelectorOfFourBytes)
{
  unit.address_size = 4;
  // With four-byte addresses, the pair 0x10, 0x20 sits on the unit base 0x1000. 0xffffffff then
  // selects 0x500 as the base for the pair 1, 8, and 0, 0 ends the list.
  ranges.u32 (0x10).u32 (0x20).u32 (0xffffffff).u32 (0x500).u32 (0x1)
      .u32 (0x8).u32 (0).u32 (0);
  pc_range range = {};
  range.have_ranges = 1;
  ASSERT_EQ (gather (range, 0x1000), 1);
  // Each range is offset by its base and then by 0x10000, so 0x1010 becomes 0x11010 and 0x501
  // becomes 0x10501.
  EXPECT_EQ (gathered (), (std::vector<std::pair<uint64_t, uint64_t>>{
                              { 0x11010, 0x11020 }, { 0x10501, 0x10508 } }));
}

TEST_F (range_fixture, DebugRangesErrors)
{
  ranges.u64 (0x10).u64 (0x20);
  pc_range range = {};
  range.have_ranges = 1;
  // Offset 16 equals the section size, so no list is read.
  range.ranges = 16;
  EXPECT_EQ (gather (range), 0);
  range.ranges = 0;
  // From offset 0 the single pair is read, but the section ends before a terminating pair. The
  // list underflows at 16 and the whole call fails.
  EXPECT_EQ (gather (range), 0);
  std::vector<std::pair<std::string, int>> expected
      = { { "ranges offset out of range", 0 },
          { "DWARF underflow in .debug_ranges at 16", 0 } };
  EXPECT_EQ (log.errors, expected);
}

TEST_F (range_fixture, RangeListsOfVersion5)
{
  unit.version = 5;
  dwarf_bytes addresses;
  addresses.u64 (0x3000).u64 (0x3100);
  sections.data[DEBUG_ADDR] = addresses.bytes ();
  sections.size[DEBUG_ADDR] = addresses.size ();
  ranges.u8 (4).uleb (0x10).uleb (0x20)      // offset pair on the unit base
      .u8 (5).u64 (0x4000)                   // base address
      .u8 (4).uleb (0x1).uleb (0x2)          // offset pair on it
      .u8 (1).uleb (1)                       // base address from index 1
      .u8 (4).uleb (0x0).uleb (0x8)          // offset pair on it
      .u8 (2).uleb (0).uleb (1)              // start and end indexes
      .u8 (3).uleb (1).uleb (0x4)            // start index and length, merged
      .u8 (6).u64 (0x5000).u64 (0x5010)      // start and end
      .u8 (7).u64 (0x6000).uleb (0x10)       // start and length
      .u8 (0);
  pc_range range = {};
  range.have_ranges = 1;
  // Traced with unit base 0x100 and the 0x10000 shift: 0x110 to 0x120, then 0x4001 to 0x4002 on
  // base 0x4000, then 0x3100 to 0x3108 on the base from address index 1. Indexes 0 and 1 give
  // 0x3000 to 0x3100, and the next range, 0x3100 to 0x3104, extends it because it starts at that
  // range's end.
  ASSERT_EQ (gather (range, 0x100), 1);
  EXPECT_EQ (gathered (), (std::vector<std::pair<uint64_t, uint64_t>>{
                              { 0x10110, 0x10120 },
                              { 0x14001, 0x14002 },
                              { 0x13100, 0x13108 },
                              { 0x13000, 0x13104 },
                              { 0x15000, 0x15010 },
                              { 0x16000, 0x16010 } }));
  EXPECT_TRUE (log.errors.empty ());
}

TEST_F (range_fixture, RangeListErrors)
{
  unit.version = 5;
  // 9 is not a range-list entry kind, so the first byte fails with errnum -1 and offset 1, just
  // past it.
  ranges.u8 (9);
  pc_range range = {};
  range.have_ranges = 1;
  EXPECT_EQ (gather (range), 0);
  // An offset pair whose second number is missing: the list underflows at 2, the section's end.
  ranges.data.assign ({ 4, 1 });
  EXPECT_EQ (gather (range), 0);
  // Offset 2 equals the size of the two-byte section.
  range.ranges = 2;
  EXPECT_EQ (gather (range), 0);
  std::vector<std::pair<std::string, int>> expected
      = { { "unrecognized DW_RLE value in .debug_rnglists at 1", -1 },
          { "DWARF underflow in .debug_rnglists at 2", 0 },
          { "rnglists offset out of range", 0 } };
  EXPECT_EQ (log.errors, expected);
}

TEST_F (range_fixture, RangeListIndexesGoThroughTheOffsetTable)
{
  unit.version = 5;
  // With rnglists_base 4, index 0 reads the four-byte entry at 4, which holds 4. The list then
  // starts at base plus 4, offset 8, where a start-end entry gives 0x10 to 0x20.
  unit.rnglists_base = 4;
  ranges.u32 (0).u32 (4).u8 (6).u64 (0x10).u64 (0x20).u8 (0);
  pc_range range = {};
  range.have_ranges = 1;
  range.ranges_is_index = 1;
  ASSERT_EQ (gather (range), 1);
  EXPECT_EQ (gathered (),
             (std::vector<std::pair<uint64_t, uint64_t>>{ { 0x10010,
                                                            0x10020 } }));
  // Both this index and the huge one below are refused, each under one of the two messages. 2^62
  // four-byte entries would wrap to zero.
  range.ranges = 1;
  EXPECT_EQ (gather (range), 0);
  range.ranges = 1ull << 62;
  EXPECT_EQ (gather (range), 0);
  std::vector<std::pair<std::string, int>> expected
      = { { "rnglists index offset out of range", 0 },
          { "rnglists offset out of range", 0 } };
  EXPECT_EQ (log.errors, expected);
}

TEST_F (range_fixture, AdjacentRangesOfOneOwnerMerge)
{
  function_range *entries;
  // f and g serve only as distinct owner pointers. Their contents are never read or set here.
  stackscan_function f, g;
  ASSERT_EQ (push_function_range (state, &f, 0x100, 0x200, log_dwarf_error,
                                  &log, &vector),
             1);
  // This range starts one past the previous range's end and has the same owner, so it extends the
  // first entry to 0x300 instead of adding a new one.
  push_function_range (state, &f, 0x201, 0x300, log_dwarf_error, &log,
                       &vector);
  // A different owner starts a new entry even though its range abuts f's.
  push_function_range (state, &g, 0x300, 0x400, log_dwarf_error, &log,
                       &vector);
  // f again, but the last entry belongs to g, so f gets a second entry rather than merging with
  // its first.
  push_function_range (state, &f, 0x400, 0x500, log_dwarf_error, &log,
                       &vector);
  ASSERT_EQ (vector.count, 3u);
  entries = (function_range *) vector.buffer.base;
  EXPECT_EQ (entries[0].low, 0x100u);
  EXPECT_EQ (entries[0].high, 0x300u);
  EXPECT_EQ (entries[1].function, &g);
  EXPECT_EQ (entries[2].function, &f);
}

} // namespace
