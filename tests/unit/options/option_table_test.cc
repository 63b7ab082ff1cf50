// The generated option table and its lookups: row indices, back chains,
// lookups by text with abbreviations, the integer parser, enum values,
// prefix rules and settings fields.
#include "options/options.h"
#include "row-index.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every language and every class that a host can decode with.
const uint32_t all_bits = 0x3f3fffu;
// Bit 3 is the C language mask. The lookup cases contrast it with the driver class: a row of the
// wrong language must still be found there.
const uint32_t lang_c = 1u << 3;

// Both lookups must agree on each index. row takes the full text, such as "-Wall", while
// lookup_option_text takes the text after the leading '-', such as "Wall", and both give 468.
TEST (OptionTable, IndicesOfNamedRows)
{
  struct case_row { const char *text; size_t index; };
  const case_row cases[] = {
    { "-###", 0 }, { "-Wall", 468 }, { "-fdiagnostics-color=", 1167 },
    { "-o", 2016 }, { "-z", 2161 }, { "-Werror=", 633 },
  };
  // With 2162 rows the last index is 2161, which is why "-z", the greatest text, sits there.
  EXPECT_EQ (option_row_count, 2162u);
  for (const case_row &c : cases)
    {
      EXPECT_EQ (row (c.text), c.index) << c.text;
      // The + 1 drops the leading '-', because lookup_option_text works on the text after it.
      EXPECT_EQ (lookup_option_text (c.text + 1, all_bits), c.index) << c.text;
    }
  EXPECT_EQ ((size_t) OPT_Wall, 468u);
}

// The table must be strictly ascending by strcmp, so no two rows share a text. Each stored length
// leaves out the leading '-'.
TEST (OptionTable, RowsAreInByteOrderWithLengths)
{
  for (size_t i = 0; i < option_row_count; i++)
    {
      const char *text = option_table[i].text ();
      // For "-Wall" strlen gives 5 and text_length holds 4.
      EXPECT_EQ (option_table[i].text_length, strlen (text) - 1);
      if (i)
        EXPECT_LT (strcmp (option_table[i - 1].text (), text), 0);
    }
}

// Walks the back_chain links from a row until the option_index_count sentinel. The expected lists
// show texts that are prefixes of the start text, longest first: "-gdwarf-" gives "-gdwarf", then
// "-g".
std::vector<std::string>
chain_of (const char *text)
{
  std::vector<std::string> out;
  // The start row itself is never pushed; only the rows its links reach are.
  for (size_t i = option_table[row (text)].back_chain; i != option_index_count;
       i = option_table[i].back_chain)
    out.push_back (option_table[i].text ());
  return out;
}

// An empty list means the row's first link is already the sentinel.
TEST (OptionTable, BackChains)
{
  using list = std::vector<std::string>;
  EXPECT_EQ (chain_of ("-gdwarf-"), (list { "-gdwarf", "-g" }));
  EXPECT_EQ (chain_of ("-gno-pubnames"), (list { "-gno-", "-g" }));
  EXPECT_EQ (chain_of ("-fcheck=bounds"), (list { "-fcheck=" }));
  EXPECT_EQ (chain_of ("-objects"), (list { "-o" }));
  EXPECT_EQ (chain_of ("-Wall"), list {});
  EXPECT_EQ (chain_of ("-###"), list {});
}

// Each input is the text after the leading '-', looked up under the given mask. A null expected
// text stands for option_index_unknown.
TEST (OptionTable, LookupByText)
{
  struct case_row { const char *input; uint32_t mask; const char *expected; };
  const case_row cases[] = {
    // Wrong-language match, then a real one.
    { "Wall", option_class_driver, "-Wall" },
    { "Wall", lang_c, "-Wall" },
    { "fdiagnostics-color=always", option_class_driver, "-fdiagnostics-color=" },
    { "fdiagnostics-color", all_bits, "-fdiagnostics-color" },
    { "ofoo", option_class_driver, "-o" },
    // "--" abbreviations: unique, tolerating the "=" twin, ambiguous.
    { "-verb", option_class_driver, "--verbose" },
    { "-he", option_class_driver, "--help" },
    { "-for-a", option_class_driver, "--for-assembler" },
    { "-comp", option_class_driver, nullptr },
    { "-for", option_class_driver, nullptr },
    // The placeholder stops "-g" from taking no-foo as its argument.
    { "gno-foo", all_bits, nullptr },
    { "nonexistent-option", all_bits, nullptr },
    { "", all_bits, nullptr },
  };
  // Each case is checked alone, so a failing input is named in the message.
  for (const case_row &c : cases)
    {
      size_t got = lookup_option_text (c.input, c.mask);
      size_t want = c.expected ? row (c.expected) : option_index_unknown;
      EXPECT_EQ (got, want) << c.input;
    }
}

// A failure returns -1 together with a nonzero error. "18446744073709551615" also returns -1 but
// with error 0, because every one of its 64 bits is set and that reads as -1 in int64_t. The units
// flag alone allows a suffix: "10kB" is 10 * 1000, "10KiB" is 10 * 1024.
TEST (OptionTable, IntegerParser)
{
  struct case_row { const char *text; bool units; int64_t value; int error; };
  const case_row cases[] = {
    { "0", false, 0, 0 },
    { "42", false, 42, 0 },
    { "0x10", false, 16, 0 },
    { "0X1f", false, 31, 0 },
    // A text that is all decimal digits is read as decimal.
    { "010", false, 10, 0 },
    { "010x", false, -1, EINVAL },
    { "011 ", false, -1, EINVAL },
    { "18446744073709551615", false, -1, 0 },
    // Results never depend on the C library: no "0b" numbers.
    { "0b101", false, -1, EINVAL },
    { "08", false, 8, 0 },
    { "08x", false, -1, EINVAL },
    { "0x", false, -1, EINVAL },
    { "12 ", false, -1, EINVAL },
    { "-1", false, -1, EINVAL },
    { "+1", false, -1, EINVAL },
    { "", false, -1, EINVAL },
    { "3kB", false, -1, EINVAL },
    // Too large for 64 bits: an error, never a wrapped or saturated value.
    { "18446744073709551616", false, -1, ERANGE },
    { "99999999999999999999999", true, -1, ERANGE },
    { "0x10000000000000000", false, -1, ERANGE },
    { "02000000000000000000000", false, -1, ERANGE },
    // Units, each in its accepted cases.
    { "10kB", true, 10000, 0 },
    { "10KB", true, 10240, 0 },
    { "10KiB", true, 10240, 0 },
    { "10kib", true, 10240, 0 },
    { "2MB", true, 2000000, 0 },
    { "2MiB", true, 2 << 20, 0 },
    { "2mib", true, 2 << 20, 0 },
    { "1gb", true, 1000000000, 0 },
    { "1GiB", true, 1LL << 30, 0 },
    { "1tb", true, 1000000000000LL, 0 },
    { "1TiB", true, 1LL << 40, 0 },
    { "1pb", true, 1000000000000000LL, 0 },
    { "1PiB", true, 1LL << 50, 0 },
    { "1EB", true, 1000000000000000000LL, 0 },
    { "1eib", true, 1LL << 60, 0 },
    { "10", true, 10, 0 },
    // An overflowing product means "beyond any size" (all bits set).
    { "18446744073709551615EiB", true, -1, 0 },
    { "16EiB", true, -1, 0 },
    // Rejected units and shapes.
    { "10kb", true, -1, EINVAL },
    { "10mb", true, -1, EINVAL },
    { "10Kb", true, -1, EINVAL },
    { "10 kB", true, -1, EINVAL },
    { "10B", true, -1, EINVAL },
    { "10kBx", true, -1, EINVAL },
    { "0x10kB", true, -1, EINVAL },
    { "0x10", true, -1, EINVAL },
  };
  for (const case_row &c : cases)
    {
      // The error starts at a value the parser never uses, so a case expecting 0 proves the parser
      // wrote 0 and did not leave the variable alone.
      int error = 12345;
      int64_t got = parse_integer_argument (c.text, &error, c.units);
      EXPECT_EQ (got, c.value) << c.text;
      EXPECT_EQ (error, c.error) << c.text;
    }
}

// Without an error pointer the result goes to errno. A good number also sets errno back to 0, as
// the second call shows after the EINVAL of "x".
TEST (OptionTable, IntegerParserUsesErrnoWithoutPointer)
{
  errno = 0;
  EXPECT_EQ (parse_integer_argument ("x", nullptr, false), -1);
  EXPECT_EQ (errno, EINVAL);
  EXPECT_EQ (parse_integer_argument ("7", nullptr, false), 7);
  EXPECT_EQ (errno, 0);
}

// Reaches an option's value list in two steps: its row names a descriptor through enum_index, and
// the descriptor hands out the list.
const option_enum_value *
values_of (const char *option)
{
  size_t descriptor = option_table[row (option)].enum_index;
  return option_enum_descriptors[descriptor].values ();
}

TEST (OptionTable, EnumLookups)
{
  const option_enum_value *color = values_of ("-fdiagnostics-color=");
  int64_t value = 99;
  // A length of 5 limits the match to "never" in "never,auto", which stores 0. A length of 0 takes
  // the whole text, so "never,auto" and the prefix "nev" both fail with -1, while "auto" stores 2.
  EXPECT_EQ (lookup_enum_value (color, "never,auto", 5, &value, 0), 2);
  EXPECT_EQ (value, 0);
  EXPECT_EQ (lookup_enum_value (color, "never,auto", 0, &value, 0), -1);
  EXPECT_EQ (lookup_enum_value (color, "nev", 0, &value, 0), -1);
  EXPECT_EQ (lookup_enum_value (color, "auto", 0, &value, 0), 1);
  EXPECT_EQ (value, 2);

  // Value 1 of the format list maps to "json". Value 7 has no entry in the color list, and text is
  // set to null rather than left holding "json".
  const char *text = nullptr;
  EXPECT_FALSE (canonical_enum_text (values_of ("-fdiagnostics-format="),
                                     &text, 1, 0));
  EXPECT_STREQ (text, "json");
  EXPECT_FALSE (canonical_enum_text (color, &text, 7, 0));
  EXPECT_EQ (text, nullptr);
  // A list that holds only its zero terminator still gives false, with no entry to match.
  static const option_enum_value empty[] = { { 0, 0, 0 } };
  EXPECT_FALSE (canonical_enum_text (empty, &text, 0, 0));

  // The value goes through an int. "al" is refused because only whole value texts are taken here,
  // not prefixes.
  int v = -5;
  EXPECT_TRUE (opt_enum_arg_to_value (row ("-fdiagnostics-color="), "always",
                                      &v, 0));
  EXPECT_EQ (v, 1);
  EXPECT_FALSE (opt_enum_arg_to_value (row ("-fdiagnostics-color="), "al",
                                       &v, 0));
}

// Asking for an enum value of a row with no enum aborts the process. The message names the
// function that checks for this.
TEST (OptionTableDeathTest, EnumValueOfAnOptionWithoutEnum)
{
  int v;
  EXPECT_DEATH (opt_enum_arg_to_value (row ("-Wall"), "x", &v, 0),
                "opt_enum_arg_to_value, at opts-common:329");
}

// Each of the 67 descriptors serves a 4-byte variable. -3 must survive a round trip through setter
// and getter, which catches a lost sign. Values are counted up to the entry whose text() is null,
// 242 in all.
TEST (OptionTable, EnumDescriptors)
{
  EXPECT_EQ (option_enum_descriptor_count, 67u);
  unsigned values = 0;
  for (unsigned i = 0; i < option_enum_descriptor_count; i++)
    {
      const option_enum_descriptor *e = &option_enum_descriptors[i];
      EXPECT_EQ (e->variable_size, 4u);
      for (const option_enum_value *v = e->values (); v->text (); v++)
        values++;
      int variable = 0;
      e->setter (&variable, -3);
      EXPECT_EQ (variable, -3);
      EXPECT_EQ (e->getter (&variable), -3);
    }
  EXPECT_EQ (values, 242u);
}

// A match returns the prefix and sets repl to its replacement. For "-Wno-error" that is the prefix
// "-Wno-" with "-W" in its place. A text with no rule returns null.
TEST (OptionTable, PrefixRemapping)
{
  struct case_row { const char *text; const char *prefix; const char *repl; };
  const case_row cases[] = {
    { "--no-foo", "--", "-f" },
    { "-Wno-error", "-Wno-", "-W" },
    { "--machine=no-x", "--machine=", "-m" },
    { "-Wall", nullptr, nullptr },
  };
  for (const case_row &c : cases)
    {
      const char *repl = nullptr;
      const char *prefix = remap_option_prefix (c.text, strlen (c.text), &repl);
      if (!c.prefix)
        {
          EXPECT_EQ (prefix, nullptr) << c.text;
          continue;
        }
      EXPECT_STREQ (prefix, c.prefix) << c.text;
      EXPECT_STREQ (repl, c.repl) << c.text;
    }
  const char *repl = nullptr;
  // The prefix must fit the given length.
  EXPECT_EQ (remap_option_prefix ("-Wno-error", 4, &repl), nullptr);
  EXPECT_EQ (option_prefix_rule_count, 18u);
}

// Row 0, "-###", has no field, so it gives null for any settings. A field sits at the same offset
// in the global and explicit settings.
TEST (OptionTable, FieldAddresses)
{
  option_settings other;
  EXPECT_EQ (option_field_address (0, &global_option_settings), nullptr);
  EXPECT_EQ (option_field_address (0, &other), nullptr);
  int wall = (int) row ("-Wall");
  char *a = (char *) option_field_address (wall, &global_option_settings);
  char *b = (char *) option_field_address (wall, &explicit_option_settings);
  ASSERT_NE (a, nullptr);
  EXPECT_EQ (a - (char *) &global_option_settings,
             b - (char *) &explicit_option_settings);
  // Rows of one equals variable share their field.
  EXPECT_EQ (option_field_address ((int) row ("-fpic"), &other),
             option_field_address ((int) row ("-fPIC"), &other));
}

TEST (OptionTable, InitialImage)
{
  const option_settings &image = option_settings_image;
  const option_descriptor *stack = &option_table[row ("-Wstack-usage=")];
  int64_t size;
  // The field is read with memcpy at a byte offset, so no alignment or type of the bytes is
  // assumed.
  memcpy (&size, (const char *) &image + stack->settings_offset, sizeof size);
  EXPECT_EQ (size, INT64_MAX);
  int pic;
  memcpy (&pic, (const char *) &image
                  + option_table[row ("-fpic")].settings_offset, sizeof pic);
  EXPECT_EQ (pic, -1);
  EXPECT_EQ (image.complex_method, 1);
  EXPECT_EQ (image.debug_level, 0);
}

// A row that is its own negation points at its own index, and a row with no negation holds -1.
// Each listed group is a ring: every member points at the next one and the last points back at the
// first. For example "-fpie" leads back to "-fPIC".
TEST (OptionTable, NegationRings)
{
  for (const char *own : { "-Wall", "-Werror", "-fstack-protector",
                           "-static-libtav", "-pipe" })
    EXPECT_EQ (option_table[row (own)].negation_ring, (int32_t) row (own)) << own;
  for (const char *none : { "-O", "-I", "-Wl,", "-g", "-o", "-E", "-std=c99" })
    EXPECT_EQ (option_table[row (none)].negation_ring, -1) << none;
  const std::vector<std::vector<const char *>> rings = {
    { "-Qn", "-Qy" }, { "-cpp", "-nocpp" }, { "-fPIC", "-fPIE", "-fpic", "-fpie" },
    { "-fuse-ld=ploc", "-fuse-ld=frell" },
    { "-gzil-pubnames", "-gno-pubnames", "-gpubnames" },
    { "-pie", "-no-pie", "-shared", "-static-pie" },
  };
  for (const auto &ring : rings)
    for (size_t i = 0; i < ring.size (); i++)
      EXPECT_EQ (option_table[row (ring[i])].negation_ring,
                 (int32_t) row (ring[(i + 1) % ring.size ()]))
        << ring[i];
  // "-cpp=" points into the "-cpp" ring at "-nocpp", yet no ring member points back at it.
  EXPECT_EQ (option_table[row ("-cpp=")].negation_ring, (int32_t) row ("-nocpp"));
}

// No row may use flag bits in 0xfc00c000 or attribute bits in 0xe01e. The count of rows carrying
// the driver class must be 246.
TEST (OptionTable, FlagsAndAttributes)
{
  unsigned driver = 0;
  for (size_t i = 0; i < option_row_count; i++)
    {
      const option_descriptor *r = &option_table[i];
      driver += (r->flags & option_class_driver) != 0;
      EXPECT_EQ (r->flags & 0xfc00c000u, 0u) << r->text ();
      EXPECT_EQ (r->attributes & 0xe01eu, 0u) << r->text ();
    }
  EXPECT_EQ (driver, 246u);
  EXPECT_TRUE (option_table[row ("-fkeep-inline-dllexport")].attributes
               & option_attr_disabled);
  EXPECT_TRUE (option_table[row ("-march=")].attributes
               & option_attr_lower_case);
  // The range bounds 2 and 4 hold the smallest and largest value this param allows.
  EXPECT_EQ (option_table[row ("--param=max-combine-insns=")].range_min, 2);
  EXPECT_EQ (option_table[row ("--param=max-combine-insns=")].range_max, 4);
  // "-gstabs" aliases the removed-option index rather than a real row.
  EXPECT_EQ (option_table[row ("-gstabs")].alias_target,
             (unsigned) option_index_removed);
}

}  // namespace
