// The target's extension, architecture and processor tables, extension
// lists in both directions, the -mcpu= rewrite for the assembler and the
// target option handler.
#include "options/options.h"

#include "../diagnostics/diagnostics-fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Copies a heap string returned by the code under test into a std::string and releases it with
// free, so table cases can compare with EXPECT_EQ without leaking. The argument must come from
// malloc and must not be used afterwards.
std::string
take (char *text)
{
  std::string result = text;
  free (text);
  return result;
}

// Returns the ISA flags of the architecture row with the given index, so expected values are built
// from the table itself rather than from hand-written constants.
isa_flags
arch_flags (int index)
{
  return find_arch_row (index)->flags;
}

// Walks each table up to its sentinel row (an empty name, or ARCH_NONE) and checks the bit layout
// the flag arithmetic relies on.
TEST (TargetTables, RowsAreConsistent)
{
  unsigned extensions = 0;
  for (const target_extension_row *row = target_extension_table; row->name[0];
       row++, extensions++)
    {
      // Extension k owns bit 3 + k: the first row has bit 1 << 3 and the 45th has 1 << 47, just
      // below the architecture bits that start at 48. Turning an extension on, or off, always
      // includes its own bit.
      EXPECT_EQ (row->canonical, (isa_flags) 1 << (3 + extensions))
        << row->name;
      EXPECT_EQ (row->flags_on & row->canonical, row->canonical);
      EXPECT_EQ (row->flags_off & row->canonical, row->canonical);
    }
  EXPECT_EQ (extensions, 45u);

  unsigned archs = 0;
  for (const target_arch_row *row = target_arch_table;
       row->arch_index != ARCH_NONE; row++, archs++)
    {
      // Rows are stored in index order, and row i sets bit 48 + i; the 16 rows use bits 48 through
      // 63.
      EXPECT_EQ (row->arch_index, (int) archs);
      EXPECT_TRUE (row->flags & ((isa_flags) 1 << (48 + archs))) << row->name;
      // No architecture row sets any of the three lowest bits.
      EXPECT_FALSE (row->flags & 7);
    }
  EXPECT_EQ (archs, 16u);

  unsigned cores = 0;
  for (const target_core_row *row = target_core_table; row->name[0];
       row++, cores++)
    {
      // Each processor's flags contain every flag of its architecture, so a processor can only add
      // extensions to its architecture.
      isa_flags arch = arch_flags (row->arch_index);
      EXPECT_EQ (row->flags & arch, arch) << row->name;
      // The check is positional: rows 0 to 84 have an identity and the last row, the 86th, does
      // not.
      EXPECT_EQ (row->has_identity, cores < 85) << row->name;
    }
  EXPECT_EQ (cores, 86u);
}

TEST (TargetTables, GenericFindsTheFirstRow)
{
  // The lookup takes a name and its length (7 for "generic"). "cortex-a5" finds nothing even
  // though it is a prefix of "cortex-a53", so a prefix alone does not match. An empty name finds
  // nothing either.
  const target_core_row *row = find_core_row ("generic", 7);
  ASSERT_NE (row, nullptr);
  EXPECT_TRUE (row->has_identity);
  EXPECT_EQ (find_core_row ("", 0), nullptr);
  EXPECT_EQ (find_core_row ("cortex-a5", 9), nullptr);
}

TEST (TargetTables, ExtensionNamesInTableOrder)
{
  // The vector starts null and the call allocates it; the caller frees it with vec_free. Names
  // come out in table order, with crypto at index 11 and gcs last, at 44.
  vec<const char *> *names = nullptr;
  list_extension_names (&names);
  ASSERT_EQ (vec_safe_length (names), 45u);
  EXPECT_STREQ ((*names)[0], "rng");
  EXPECT_STREQ ((*names)[11], "crypto");
  EXPECT_STREQ ((*names)[44], "gcs");
  vec_free (names);
}

// One parse: the text, the flags before it, the expected return code, the flags after it, and the
// name handed back for an unknown word (null when there is none).
struct extension_list_case
{
  const char *text;
  isa_flags start;
  int result;
  isa_flags flags;
  const char *invalid;
};

TEST (ParseExtensionList, Table)
{
  // These are the flags "+crypto" turns on when parsing starts from nothing.
  const isa_flags crypto_on = ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_SHA2
                              | ISA_FLAG_AES | ISA_FLAG_CRYPTO;
  // Turning crypto off from this set leaves only fp, simd and crc. So "+nocrypto" also clears sm4,
  // sha3 and the sve2 crypto extensions, which depend on it.
  const isa_flags many = crypto_on | ISA_FLAG_SM4 | ISA_FLAG_SHA3
                         | ISA_FLAG_SVE2_AES | ISA_FLAG_SVE2_SM4
                         | ISA_FLAG_SVE2_SHA3 | ISA_FLAG_CRC;
  const extension_list_case cases[] = {
    { "", 0, 0, 0, nullptr },
    { "+crypto", 0, 0, crypto_on, nullptr },
    { "+nocrypto", many, 0, ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_CRC,
      nullptr },
    { "+crc+nocrc", 0, 0, 0, nullptr },
    { "+nofp", ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_SVE | ISA_FLAG_CRC, 0,
      ISA_FLAG_CRC, nullptr },
    { "+sve2-sm4", 0, 0,
      ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_SM4 | ISA_FLAG_FP16
        | ISA_FLAG_SVE | ISA_FLAG_SVE2 | ISA_FLAG_SVE2_SM4,
      nullptr },
    // A word that is exactly "no", and an empty word, name nothing.
    { "+no", 0, 1, 0, nullptr },
    { "+crc++lse", 0, 1, ISA_FLAG_CRC, nullptr },
    // The words before an unknown one keep their effect.
    { "+crc+foo+lse", 0, 2, ISA_FLAG_CRC, "foo" },
    { "+nofoo", ISA_FLAG_CRC, 2, ISA_FLAG_CRC, "foo" },
    { "+Crc", 0, 2, 0, "Crc" },
    { "+crc+", 0, 1, ISA_FLAG_CRC, nullptr },
  };
  for (const extension_list_case &c : cases)
    {
      // The flags are in-out. Parsing starts from c.start, and on an error the flags keep what the
      // earlier words did. The codes are: 0 on success, 1 for an empty word or a bare "no", and 2
      // for an unknown word.
      isa_flags flags = c.start;
      char *invalid = nullptr;
      EXPECT_EQ (parse_extension_list (c.text, &flags, &invalid), c.result)
        << c.text;
      EXPECT_EQ (flags, c.flags) << c.text;
      // The name is allocated text set only for code 2. Names are matched case-sensitively, so
      // "Crc" is unknown.
      if (c.invalid)
        EXPECT_STREQ (invalid, c.invalid) << c.text;
      else
        EXPECT_EQ (invalid, nullptr) << c.text;
      free (invalid);
    }
  // Without a place for the name an unknown word is still an error.
  isa_flags flags = 0;
  // Without a place for the name, code 2 is still returned. A null text parses as an empty list
  // and gives 0.
  EXPECT_EQ (parse_extension_list ("+bar", &flags, nullptr), 2);
  EXPECT_EQ (parse_extension_list (nullptr, &flags, nullptr), 0);
}

// Flags wanted, flags the base architecture already gives, and the "+ext"/"+noext" text expected
// to turn the second into the first.
struct suffix_case
{
  isa_flags wanted;
  isa_flags defaults;
  const char *suffix;
};

TEST (ExtensionSuffix, Table)
{
  // Defaults are taken from architecture rows, so each expected suffix names only differences from
  // that architecture.
  const isa_flags v8 = arch_flags (ARCH_ARMV8_A);
  const isa_flags v8r = arch_flags (ARCH_ARMV8_R);
  const isa_flags aes_sha2 = ISA_FLAG_AES | ISA_FLAG_SHA2;
  const suffix_case cases[] = {
    { v8, v8, "" },
    // crypto stands for aes and sha2 together, both ways.
    { v8 | aes_sha2 | ISA_FLAG_CRYPTO, v8, "+crypto" },
    { v8, v8 | aes_sha2 | ISA_FLAG_CRYPTO, "+nocrypto" },
    { v8 | aes_sha2, v8, "+crypto" },
    // With sm4 kept, aes and sha2 go one by one.
    { v8 | ISA_FLAG_SM4, v8 | ISA_FLAG_SM4 | aes_sha2, "+nosha2+noaes" },
    { v8 | ISA_FLAG_SHA2, v8 | aes_sha2 | ISA_FLAG_CRYPTO, "+noaes" },
    // crc is printed whenever wanted, except where armv8-r implies it.
    { v8r, v8r, "" },
    { arch_flags (ARCH_ARMV8_1_A), arch_flags (ARCH_ARMV8_1_A), "+crc" },
    // An extension covering others is chosen first.
    { v8 | ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SHA2 | ISA_FLAG_SHA3 | ISA_FLAG_FP16
        | ISA_FLAG_SVE | ISA_FLAG_SVE2,
      v8, "+sve2-sha3" },
    { v8 & ~(ISA_FLAG_FP | ISA_FLAG_SIMD), v8, "+nofp" },
    { (v8 | ISA_FLAG_LSE) & ~ISA_FLAG_SIMD, v8, "+lse+nosimd" },
  };
  for (const suffix_case &c : cases)
    EXPECT_EQ (take (extension_suffix_for_isa_flags (c.wanted, c.defaults)),
               c.suffix)
      << c.suffix;
}

// Each -mcpu= value becomes the processor's architecture followed by a suffix for its extensions,
// after applying the value's own "+" words. Unknown words ("+foo") and a bare "+no" are dropped
// silently. "+nocrypto" on thunderx leaves crc, and a dotted pair of processors is accepted.
TEST (RewriteMcpu, Table)
{
  const char *const cases[][2] = {
    { "cortex-a53", "armv8-a+crc" },
    { "cortex-a53+nocrc", "armv8-a" },
    { "cortex-a53+nofp", "armv8-a+crc+nofp" },
    { "cortex-a53+foo+crc", "armv8-a+crc" },
    { "neoverse-n1+crypto", "armv8.2-a+dotprod+crc+crypto+fp16+rcpc+profile" },
    { "cortex-r82", "armv8-r" },
    { "grace", "armv9-a+crc+i8mm+bf16+sve2-aes+sve2-bitperm+sve2-sha3+"
               "sve2-sm4+profile" },
    { "generic", "armv8-a" },
    { "thunderx+nocrypto", "armv8-a+crc" },
    { "cortex-a76.cortex-a55", "armv8.2-a+dotprod+crc+fp16+rcpc" },
    { "cortex-a53+no", "armv8-a+crc" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (take (rewrite_mcpu_value (c[0])), c[1]) << c[0];
}

// The argument count is passed along with the array, and only the last argument is rewritten. With
// two arguments the result comes from "cortex-a57+nocrc"; with one it comes from "cortex-a53".
TEST (RewriteMcpu, SpecFunctionRewritesTheLastArgument)
{
  const char *argv[] = { "cortex-a53", "cortex-a57+nocrc" };
  EXPECT_EQ (take ((char *) aarch64_rewrite_mcpu (2, argv)), "armv8-a");
  EXPECT_EQ (take ((char *) aarch64_rewrite_mcpu (1, argv)), "armv8-a+crc");
}

// Each value runs in a child process because the fatal error exits with status 1. The message
// quotes the value exactly as given: a wrong case, a bare extension list and empty text all fail.
TEST (RewriteMcpu, UnknownProcessorIsFatal)
{
  for (const char *value : { "cortex-a5", "+crc", "", "Cortex-A53" })
    {
      child_result r = run_in_child ([value] {
        start_diagnostics ();
        rewrite_mcpu_value (value);
      });
      EXPECT_TRUE (r.exited_with (1)) << value;
      EXPECT_EQ (r.err, std::string ("tav: fatal error: unknown value '")
                          + value
                          + "' for '-mcpu'\ncompilation terminated.\n");
    }
}

// Zero arguments trip an internal check, which aborts. The message names the function and its
// source.
TEST (RewriteMcpu, NoArgumentIsAnInternalError)
{
  child_result r = run_in_child ([] { aarch64_rewrite_mcpu (0, nullptr); });
  EXPECT_TRUE (r.aborted ());
  EXPECT_NE (r.err.find ("in aarch64_rewrite_mcpu, at "
                         "common/config/aarch64/aarch64-common:"),
             std::string::npos)
    << r.err;
}

// Each test starts from a copy of option_settings_image, the default settings, so a test can
// compare any field with its default.
class TargetHandler : public ::testing::Test
{
protected:
  option_settings settings;

  static void SetUpTestSuite ()
  {
    // The option obstack is set up once per suite; a null chunk means it has not been prepared
    // yet.
    if (!option_obstack.chunk)
      prepare_option_obstack ();
  }

  void SetUp () override { settings = option_settings_image; }

  // Decodes one option word and hands it to the target handler.
  void apply (const char *word)
  {
    // The decoder takes a null-terminated array of mutable word pointers, hence the cast.
    char *words[] = { const_cast<char *> (word), nullptr };
    parsed_option decoded;
    decode_cmdline_option (words, option_class_driver | option_class_target,
                           &decoded);
    // The word must decode cleanly for the driver and target classes, and the handler must accept
    // it. The ASSERT only leaves this helper, not the test.
    ASSERT_EQ (decoded.error_bits, 0) << word;
    EXPECT_TRUE (aarch64_target_option_handler (&settings, nullptr,
                                                &decoded, 0));
  }
};

// The three texts are stored as given, with no check that the names exist. The ISA flags stay at
// their defaults.
TEST_F (TargetHandler, StoresProcessorTextsUnchecked)
{
  apply ("-march=armv8.2-a+nosuch");
  apply ("-mcpu=no-such-cpu");
  apply ("-mtune=cortex-a53");
  EXPECT_STREQ (settings.target_arch, "armv8.2-a+nosuch");
  EXPECT_STREQ (settings.target_cpu, "no-such-cpu");
  EXPECT_STREQ (settings.target_tune, "cortex-a53");
  EXPECT_EQ (settings.isa_flags, option_settings_image.isa_flags);
}

TEST_F (TargetHandler, GeneralRegsOnlyDropsTheFpFamily)
{
  // Besides the architecture's own flags, SVE, FP16 and CRC are added, so the result shows which
  // flags survive.
  const isa_flags asm_flags = arch_flags (ARCH_ARMV8_A) | ISA_FLAG_SVE
                              | ISA_FLAG_FP16 | ISA_FLAG_CRC;
  settings.asm_isa_flags = asm_flags;
  apply ("-mgeneral-regs-only");
  EXPECT_EQ (settings.target_flags & TARGET_FLAG_GENERAL_REGS_ONLY,
             TARGET_FLAG_GENERAL_REGS_ONLY);
  // The assembler's flags are left untouched, while isa_flags loses the floating-point family.
  // Only ISA_ARCH_ARMV8_A and CRC remain.
  EXPECT_EQ (settings.asm_isa_flags, asm_flags);
  EXPECT_EQ (settings.isa_flags, ISA_ARCH_ARMV8_A | ISA_FLAG_CRC);

  // Later flag sets lose the family too.
  apply_isa_flags (&settings, asm_flags | ISA_FLAG_LSE);
  // Once the option is set, apply_isa_flags keeps removing the family: LSE survives, while SVE and
  // FP16 are dropped again.
  EXPECT_EQ (settings.isa_flags,
             ISA_ARCH_ARMV8_A | ISA_FLAG_CRC | ISA_FLAG_LSE);
}

// The negative form clears the same bit that the positive form set.
TEST_F (TargetHandler, StrictAlignTurnsOnAndOff)
{
  apply ("-mstrict-align");
  EXPECT_EQ (settings.target_flags & TARGET_FLAG_STRICT_ALIGN,
             TARGET_FLAG_STRICT_ALIGN);
  apply ("-mno-strict-align");
  EXPECT_EQ (settings.target_flags & TARGET_FLAG_STRICT_ALIGN, 0);
}

// Each option writes 1, or 0 for its "no-" form, into its own field. A later negative form
// overrides an earlier positive one.
TEST_F (TargetHandler, FlagOptionsStoreTheirValue)
{
  apply ("-mfix-cortex-a53-835769");
  apply ("-mno-omit-leaf-frame-pointer");
  apply ("-mno-outline-atomics");
  EXPECT_EQ (settings.target_fix_cortex_a53_835769, 1);
  EXPECT_EQ (settings.target_omit_leaf_frame_pointer, 0);
  EXPECT_EQ (settings.target_outline_atomics, 0);
  apply ("-mno-fix-cortex-a53-835769");
  EXPECT_EQ (settings.target_fix_cortex_a53_835769, 0);
}

// These options are accepted, but neither changes target_flags or either ISA flag set.
TEST_F (TargetHandler, OtherTargetOptionsChangeNothing)
{
  apply ("-mbig-endian");
  apply ("-mabi=ilp32");
  EXPECT_EQ (settings.target_flags, option_settings_image.target_flags);
  EXPECT_EQ (settings.isa_flags, option_settings_image.isa_flags);
  EXPECT_EQ (settings.asm_isa_flags, option_settings_image.asm_isa_flags);
}

} // namespace
