/* The instruction-set extensions, architectures and processors of the
   64-bit Arm target: what -march=, -mcpu= and -mtune= name and what host
   processor detection matches against.  Kept apart from the option code
   because it is data that grows with every new processor.  */
#include "options/aarch64-common.h"

namespace {

/* Flags of each architecture: its own bit, the bits of the architectures
   it includes and its mandatory extensions, most of them built on the
   architecture they extend.  */
constexpr isa_flags flags_armv8_a
  = ISA_ARCH_ARMV8_A | ISA_FLAG_FP | ISA_FLAG_SIMD;
// Adds the armv8.1-a bit, lse, rdma and crc to armv8-a. Extensions in an architecture's flags are
// never taken by the suffix pass, except crc, which is in the always set there. So a core wanting
// crc on armv8.1-a or later still prints "+crc", while lse and rdma are left out.
constexpr isa_flags flags_armv8_1_a
  = flags_armv8_a | ISA_ARCH_ARMV8_1_A | ISA_FLAG_LSE | ISA_FLAG_RDMA |
    ISA_FLAG_CRC;
// Adds only its own bit. For cortex-a55 (these flags plus dotprod, fp16 and rcpc), the reverse
// pass takes rcpc, fp16, dotprod and crc, giving "armv8.2-a+dotprod+crc+fp16+rcpc". For a64fx
// (fp16 and sve), sve's flags_on already sets fp16, so the result is "armv8.2-a+crc+sve".
constexpr isa_flags flags_armv8_2_a
  = flags_armv8_1_a | ISA_ARCH_ARMV8_2_A;
// Adds its own bit, rcpc and pauth to armv8.2-a. From here on rcpc and pauth are defaults, so a
// core at these levels that wants them does not print them, and one that lacks them prints
// "+norcpc" or "+nopauth".
constexpr isa_flags flags_armv8_3_a
  = flags_armv8_2_a | ISA_ARCH_ARMV8_3_A | ISA_FLAG_RCPC | ISA_FLAG_PAUTH;
// Adds flagm, dotprod and fp16fml. armv8-r is built on this set rather than on armv8.5-a, so it
// shares these extensions but not the sb, predres and ssbs that armv8.5-a adds.
constexpr isa_flags flags_armv8_4_a
  = flags_armv8_3_a | ISA_ARCH_ARMV8_4_A | ISA_FLAG_FLAGM | ISA_FLAG_DOTPROD |
    ISA_FLAG_FP16FML;
// Adds sb, predres and ssbs. armv9-a starts from this set, so these three are defaults for every
// armv9 architecture as well.
constexpr isa_flags flags_armv8_5_a
  = flags_armv8_4_a | ISA_ARCH_ARMV8_5_A | ISA_FLAG_SB | ISA_FLAG_PREDRES |
    ISA_FLAG_SSBS;
// Adds i8mm and bf16. For ampere1, fp16 and sha3 are taken before crypto; sha3's flags_on sets
// sha2, so crypto fails its test and aes prints alone, giving "armv8.6-a+rng+crc+aes+sha3+fp16".
constexpr isa_flags flags_armv8_6_a
  = flags_armv8_5_a | ISA_ARCH_ARMV8_6_A | ISA_FLAG_I8MM | ISA_FLAG_BF16;
// Adds only its own bit. ampere1b prints "armv8.7-a+rng+sm4+crc+aes+sha3+fp16+memtag+cssc"; as
// with ampere1, sha3 brings in sha2, so aes is printed instead of crypto.
constexpr isa_flags flags_armv8_7_a
  = flags_armv8_6_a | ISA_ARCH_ARMV8_7_A;
// Adds mops. armv9.3-a also ORs in mops, so mops is a default from armv8.8-a and from armv9.3-a
// on.
constexpr isa_flags flags_armv8_8_a
  = flags_armv8_7_a | ISA_ARCH_ARMV8_8_A | ISA_FLAG_MOPS;
// Adds cssc. This set and armv9.4-a are the only architecture sets here that hold cssc.
constexpr isa_flags flags_armv8_9_a
  = flags_armv8_8_a | ISA_ARCH_ARMV8_9_A | ISA_FLAG_CSSC;
// Built on armv8.4-a, so it holds crc. Its own bit empties the always set when suffixes are
// printed. cortex-r82 wants exactly these flags, so nothing is taken or removed and the result is
// "armv8-r".
constexpr isa_flags flags_armv8_r
  = flags_armv8_4_a | ISA_ARCH_ARMV8_R;
// Built on armv8.5-a, so it lacks i8mm and bf16 but adds fp16, sve and sve2 to its own bit.
// cortex-a510 lists i8mm and bf16 itself and prints "armv9-a+crc+i8mm+bf16+sve2-bitperm+memtag".
constexpr isa_flags flags_armv9_a
  = flags_armv8_5_a | ISA_ARCH_ARMV9_A | ISA_FLAG_FP16 | ISA_FLAG_SVE |
    ISA_FLAG_SVE2;
// ORs in the ISA_ARCH_ARMV8_6_A bit along with its own, and adds i8mm and bf16, so it holds every
// extension of armv8.6-a.
constexpr isa_flags flags_armv9_1_a
  = flags_armv9_a | ISA_ARCH_ARMV8_6_A | ISA_ARCH_ARMV9_1_A | ISA_FLAG_I8MM |
    ISA_FLAG_BF16;
// Pairs the armv8.7-a bit with its own and adds no extension. cortex-a520 prints
// "armv9.2-a+crc+sve2-bitperm+memtag".
constexpr isa_flags flags_armv9_2_a
  = flags_armv9_1_a | ISA_ARCH_ARMV8_7_A | ISA_ARCH_ARMV9_2_A;
// Adds the armv8.8-a bit and mops. For fujitsu-monaka, the sve2-sm4, sve2-sha3 and sve2-aes rows
// set sm4, sha2, sha3 and aes through their flags_on, so those rows and crypto are skipped. The
// result is "armv9.3-a+rng+crc+sve2-aes+sve2-bitperm+sve2-sha3+sve2-sm4+ls64".
constexpr isa_flags flags_armv9_3_a
  = flags_armv9_2_a | ISA_ARCH_ARMV8_8_A | ISA_ARCH_ARMV9_3_A | ISA_FLAG_MOPS;
// Adds the armv8.9-a bit, its own bit and cssc on top of armv9.3-a.
constexpr isa_flags flags_armv9_4_a
  = flags_armv9_3_a | ISA_ARCH_ARMV8_9_A | ISA_ARCH_ARMV8_R |
    ISA_ARCH_ARMV9_4_A | ISA_FLAG_CSSC;

} // namespace

// Row order must match the bit order, rng at bit 3 through gcs at bit 47. The suffix printer reads
// forward for output and "+no" removals, and backward to choose covering rows. flags_on lists a
// row's bit and all it needs, so "+sve2-aes" also sets aes, fp16, sve and sve2. flags_off lists
// what falls with it, so "+nofp" clears simd and the crypto, sve and sme families. The fp row must
// stay, because apply_isa_flags looks it up. The empty-name row ends every scan and the row count.
const target_extension_row target_extension_table[] = {
  { "rng", ISA_FLAG_RNG,
    ISA_FLAG_RNG,
    ISA_FLAG_RNG,
    "rng" },
  { "flagm", ISA_FLAG_FLAGM,
    ISA_FLAG_FLAGM,
    ISA_FLAG_FLAGM,
    "flagm" },
  { "lse", ISA_FLAG_LSE,
    ISA_FLAG_LSE,
    ISA_FLAG_LSE | ISA_FLAG_LSE128 | ISA_FLAG_D128,
    "atomics" },
  { "fp", ISA_FLAG_FP,
    ISA_FLAG_FP,
    ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_DOTPROD | ISA_FLAG_SM4 |
    ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO | ISA_FLAG_SHA3 |
    ISA_FLAG_FP16 | ISA_FLAG_I8MM | ISA_FLAG_BF16 | ISA_FLAG_SVE |
    ISA_FLAG_F32MM | ISA_FLAG_F64MM | ISA_FLAG_SVE2 | ISA_FLAG_SVE2_AES |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SVE2_SM4 |
    ISA_FLAG_SME | ISA_FLAG_SME_F64F64 | ISA_FLAG_SME_I16I64 | ISA_FLAG_SME2,
    "fp" },
  { "simd", ISA_FLAG_SIMD,
    ISA_FLAG_SIMD | ISA_FLAG_FP,
    ISA_FLAG_SIMD | ISA_FLAG_DOTPROD | ISA_FLAG_SM4 | ISA_FLAG_SHA2 |
    ISA_FLAG_AES | ISA_FLAG_CRYPTO | ISA_FLAG_SHA3 | ISA_FLAG_I8MM |
    ISA_FLAG_SVE | ISA_FLAG_F32MM | ISA_FLAG_F64MM | ISA_FLAG_SVE2 |
    ISA_FLAG_SVE2_AES | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_SVE2_SHA3 |
    ISA_FLAG_SVE2_SM4 | ISA_FLAG_SME | ISA_FLAG_SME_F64F64 |
    ISA_FLAG_SME_I16I64 | ISA_FLAG_SME2,
    "asimd" },
  { "dotprod", ISA_FLAG_DOTPROD,
    ISA_FLAG_DOTPROD | ISA_FLAG_FP | ISA_FLAG_SIMD,
    ISA_FLAG_DOTPROD,
    "asimddp" },
  { "sm4", ISA_FLAG_SM4,
    ISA_FLAG_SM4 | ISA_FLAG_FP | ISA_FLAG_SIMD,
    ISA_FLAG_SM4 | ISA_FLAG_SVE2_SM4,
    "sm3 sm4" },
  { "rdma", ISA_FLAG_RDMA,
    ISA_FLAG_RDMA | ISA_FLAG_FP | ISA_FLAG_SIMD,
    ISA_FLAG_RDMA,
    "asimdrdm" },
  { "crc", ISA_FLAG_CRC,
    ISA_FLAG_CRC,
    ISA_FLAG_CRC,
    "crc32" },
  { "sha2", ISA_FLAG_SHA2,
    ISA_FLAG_SHA2 | ISA_FLAG_FP | ISA_FLAG_SIMD,
    ISA_FLAG_SHA2 | ISA_FLAG_CRYPTO | ISA_FLAG_SHA3 | ISA_FLAG_SVE2_SHA3,
    "sha1 sha2" },
  { "aes", ISA_FLAG_AES,
    ISA_FLAG_AES | ISA_FLAG_FP | ISA_FLAG_SIMD,
    ISA_FLAG_AES | ISA_FLAG_CRYPTO | ISA_FLAG_SVE2_AES,
    "aes" },
  { "crypto", ISA_FLAG_CRYPTO,
    ISA_FLAG_CRYPTO | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_SHA2 |
    ISA_FLAG_AES,
    ISA_FLAG_CRYPTO | ISA_FLAG_SM4 | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_SHA3 | ISA_FLAG_SVE2_AES | ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SVE2_SM4,
    "aes pmull sha1 sha2" },
  { "sha3", ISA_FLAG_SHA3,
    ISA_FLAG_SHA3 | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_SHA2,
    ISA_FLAG_SHA3 | ISA_FLAG_SVE2_SHA3,
    "sha3 sha512" },
  { "fp16", ISA_FLAG_FP16,
    ISA_FLAG_FP16 | ISA_FLAG_FP,
    ISA_FLAG_FP16 | ISA_FLAG_FP16FML | ISA_FLAG_SVE | ISA_FLAG_F32MM |
    ISA_FLAG_F64MM | ISA_FLAG_SVE2 | ISA_FLAG_SVE2_AES |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SVE2_SM4 |
    ISA_FLAG_SME | ISA_FLAG_SME_F64F64 | ISA_FLAG_SME_I16I64 | ISA_FLAG_SME2,
    "fphp asimdhp" },
  { "fp16fml", ISA_FLAG_FP16FML,
    ISA_FLAG_FP16FML | ISA_FLAG_FP | ISA_FLAG_FP16,
    ISA_FLAG_FP16FML,
    "asimdfhm" },
  { "rcpc", ISA_FLAG_RCPC,
    ISA_FLAG_RCPC,
    ISA_FLAG_RCPC | ISA_FLAG_RCPC3,
    "lrcpc" },
  { "rcpc3", ISA_FLAG_RCPC3,
    ISA_FLAG_RCPC3 | ISA_FLAG_RCPC,
    ISA_FLAG_RCPC3,
    "lrcpc3" },
  { "i8mm", ISA_FLAG_I8MM,
    ISA_FLAG_I8MM | ISA_FLAG_FP | ISA_FLAG_SIMD,
    ISA_FLAG_I8MM,
    "i8mm" },
  { "bf16", ISA_FLAG_BF16,
    ISA_FLAG_BF16 | ISA_FLAG_FP | ISA_FLAG_SIMD,
    ISA_FLAG_BF16 | ISA_FLAG_SME | ISA_FLAG_SME_F64F64 | ISA_FLAG_SME_I16I64 |
    ISA_FLAG_SME2,
    "bf16" },
  { "sve", ISA_FLAG_SVE,
    ISA_FLAG_SVE | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16,
    ISA_FLAG_SVE | ISA_FLAG_F32MM | ISA_FLAG_F64MM | ISA_FLAG_SVE2 |
    ISA_FLAG_SVE2_AES | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_SVE2_SHA3 |
    ISA_FLAG_SVE2_SM4 | ISA_FLAG_SME | ISA_FLAG_SME_F64F64 |
    ISA_FLAG_SME_I16I64 | ISA_FLAG_SME2,
    "sve" },
  { "f32mm", ISA_FLAG_F32MM,
    ISA_FLAG_F32MM | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 |
    ISA_FLAG_SVE,
    ISA_FLAG_F32MM,
    "f32mm" },
  { "f64mm", ISA_FLAG_F64MM,
    ISA_FLAG_F64MM | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 |
    ISA_FLAG_SVE,
    ISA_FLAG_F64MM,
    "f64mm" },
  { "sve2", ISA_FLAG_SVE2,
    ISA_FLAG_SVE2 | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 | ISA_FLAG_SVE,
    ISA_FLAG_SVE2 | ISA_FLAG_SVE2_AES | ISA_FLAG_SVE2_BITPERM |
    ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SVE2_SM4 | ISA_FLAG_SME |
    ISA_FLAG_SME_F64F64 | ISA_FLAG_SME_I16I64 | ISA_FLAG_SME2,
    "sve2" },
  { "sve2-aes", ISA_FLAG_SVE2_AES,
    ISA_FLAG_SVE2_AES | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_AES |
    ISA_FLAG_FP16 | ISA_FLAG_SVE | ISA_FLAG_SVE2,
    ISA_FLAG_SVE2_AES,
    "sveaes" },
  { "sve2-bitperm", ISA_FLAG_SVE2_BITPERM,
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 |
    ISA_FLAG_SVE | ISA_FLAG_SVE2,
    ISA_FLAG_SVE2_BITPERM,
    "svebitperm" },
  { "sve2-sha3", ISA_FLAG_SVE2_SHA3,
    ISA_FLAG_SVE2_SHA3 | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_SHA2 |
    ISA_FLAG_SHA3 | ISA_FLAG_FP16 | ISA_FLAG_SVE | ISA_FLAG_SVE2,
    ISA_FLAG_SVE2_SHA3,
    "svesha3" },
  { "sve2-sm4", ISA_FLAG_SVE2_SM4,
    ISA_FLAG_SVE2_SM4 | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_SM4 |
    ISA_FLAG_FP16 | ISA_FLAG_SVE | ISA_FLAG_SVE2,
    ISA_FLAG_SVE2_SM4,
    "svesm4" },
  { "sme", ISA_FLAG_SME,
    ISA_FLAG_SME | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 |
    ISA_FLAG_BF16 | ISA_FLAG_SVE | ISA_FLAG_SVE2,
    ISA_FLAG_SME | ISA_FLAG_SME_F64F64 | ISA_FLAG_SME_I16I64 | ISA_FLAG_SME2,
    "sme" },
  { "memtag", ISA_FLAG_MEMTAG,
    ISA_FLAG_MEMTAG,
    ISA_FLAG_MEMTAG,
    "" },
  { "sb", ISA_FLAG_SB,
    ISA_FLAG_SB,
    ISA_FLAG_SB,
    "sb" },
  { "predres", ISA_FLAG_PREDRES,
    ISA_FLAG_PREDRES,
    ISA_FLAG_PREDRES,
    "" },
  { "ssbs", ISA_FLAG_SSBS,
    ISA_FLAG_SSBS,
    ISA_FLAG_SSBS,
    "ssbs" },
  { "profile", ISA_FLAG_PROFILE,
    ISA_FLAG_PROFILE,
    ISA_FLAG_PROFILE,
    "" },
  { "tme", ISA_FLAG_TME,
    ISA_FLAG_TME,
    ISA_FLAG_TME,
    "" },
  { "pauth", ISA_FLAG_PAUTH,
    ISA_FLAG_PAUTH,
    ISA_FLAG_PAUTH,
    "paca pacg" },
  { "ls64", ISA_FLAG_LS64,
    ISA_FLAG_LS64,
    ISA_FLAG_LS64,
    "" },
  { "sme-f64f64", ISA_FLAG_SME_F64F64,
    ISA_FLAG_SME_F64F64 | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 |
    ISA_FLAG_BF16 | ISA_FLAG_SVE | ISA_FLAG_SVE2 | ISA_FLAG_SME,
    ISA_FLAG_SME_F64F64,
    "" },
  { "sme-i16i64", ISA_FLAG_SME_I16I64,
    ISA_FLAG_SME_I16I64 | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 |
    ISA_FLAG_BF16 | ISA_FLAG_SVE | ISA_FLAG_SVE2 | ISA_FLAG_SME,
    ISA_FLAG_SME_I16I64,
    "" },
  { "sme2", ISA_FLAG_SME2,
    ISA_FLAG_SME2 | ISA_FLAG_FP | ISA_FLAG_SIMD | ISA_FLAG_FP16 |
    ISA_FLAG_BF16 | ISA_FLAG_SVE | ISA_FLAG_SVE2 | ISA_FLAG_SME,
    ISA_FLAG_SME2,
    "sme2" },
  { "mops", ISA_FLAG_MOPS,
    ISA_FLAG_MOPS,
    ISA_FLAG_MOPS,
    "" },
  { "cssc", ISA_FLAG_CSSC,
    ISA_FLAG_CSSC,
    ISA_FLAG_CSSC,
    "cssc" },
  { "lse128", ISA_FLAG_LSE128,
    ISA_FLAG_LSE128 | ISA_FLAG_LSE,
    ISA_FLAG_LSE128 | ISA_FLAG_D128,
    "lse128" },
  { "d128", ISA_FLAG_D128,
    ISA_FLAG_D128 | ISA_FLAG_LSE | ISA_FLAG_LSE128,
    ISA_FLAG_D128,
    "d128" },
  { "the", ISA_FLAG_THE,
    ISA_FLAG_THE,
    ISA_FLAG_THE,
    "the" },
  { "gcs", ISA_FLAG_GCS,
    ISA_FLAG_GCS,
    ISA_FLAG_GCS,
    "gcs" },
  { "", 0, 0, 0, "" },
};

// find_arch_row searches by arch_index, not by position, and stops at the ARCH_NONE row. A row's
// name becomes the start of the rewritten -mcpu= value, and its flags are the defaults that the
// suffix is measured against. Each name must fit 16 bytes with its terminator.
const target_arch_row target_arch_table[] = {
  { ARCH_ARMV8_A, "armv8-a", flags_armv8_a },
  { ARCH_ARMV8_1_A, "armv8.1-a", flags_armv8_1_a },
  { ARCH_ARMV8_2_A, "armv8.2-a", flags_armv8_2_a },
  { ARCH_ARMV8_3_A, "armv8.3-a", flags_armv8_3_a },
  { ARCH_ARMV8_4_A, "armv8.4-a", flags_armv8_4_a },
  { ARCH_ARMV8_5_A, "armv8.5-a", flags_armv8_5_a },
  { ARCH_ARMV8_6_A, "armv8.6-a", flags_armv8_6_a },
  { ARCH_ARMV8_7_A, "armv8.7-a", flags_armv8_7_a },
  { ARCH_ARMV8_8_A, "armv8.8-a", flags_armv8_8_a },
  { ARCH_ARMV8_9_A, "armv8.9-a", flags_armv8_9_a },
  { ARCH_ARMV8_R, "armv8-r", flags_armv8_r },
  { ARCH_ARMV9_A, "armv9-a", flags_armv9_a },
  { ARCH_ARMV9_1_A, "armv9.1-a", flags_armv9_1_a },
  { ARCH_ARMV9_2_A, "armv9.2-a", flags_armv9_2_a },
  { ARCH_ARMV9_3_A, "armv9.3-a", flags_armv9_3_a },
  { ARCH_ARMV9_4_A, "armv9.4-a", flags_armv9_4_a },
  { ARCH_NONE, "", 0 },
};

// find_core_row returns the first row whose name matches, so of the two "generic" rows the first
// one wins, and -mcpu=generic becomes "armv8-a". arch_index must name a row of target_arch_table,
// or rewrite_mcpu_value stops fatally. A pair's part packs two values, so (0xd07 << 12) | 0xd03 is
// 0xd07d03. Names must fit 24 bytes, and the empty-name row ends the scan.
const target_core_row target_core_table[] = {
  { "cortex-a34", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, 0xd02, CORE_VARIANT_ANY, true },
  { "cortex-a35", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, 0xd04, CORE_VARIANT_ANY, true },
  { "cortex-a53", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, 0xd03, CORE_VARIANT_ANY, true },
  { "cortex-a57", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, 0xd07, CORE_VARIANT_ANY, true },
  { "cortex-a72", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, 0xd08, CORE_VARIANT_ANY, true },
  { "cortex-a73", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, 0xd09, CORE_VARIANT_ANY, true },
  { "thunderx", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa0, CORE_VARIANT_ANY, true },
  { "thunderxt88p1", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa1, 0x0, true },
  { "thunderxt88", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa1, CORE_VARIANT_ANY, true },
  { "octeontx", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa0, CORE_VARIANT_ANY, true },
  { "octeontx81", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa2, CORE_VARIANT_ANY, true },
  { "octeontx83", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa3, CORE_VARIANT_ANY, true },
  { "thunderxt81", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa2, CORE_VARIANT_ANY, true },
  { "thunderxt83", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x43, 0xa3, CORE_VARIANT_ANY, true },
  { "ampere1", ARCH_ARMV8_6_A,
    flags_armv8_6_a | ISA_FLAG_RNG | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_SHA3 | ISA_FLAG_FP16,
    0xc0, 0xac3, CORE_VARIANT_ANY, true },
  { "ampere1a", ARCH_ARMV8_6_A,
    flags_armv8_6_a | ISA_FLAG_RNG | ISA_FLAG_SM4 | ISA_FLAG_SHA2 |
    ISA_FLAG_AES | ISA_FLAG_SHA3 | ISA_FLAG_FP16 | ISA_FLAG_MEMTAG,
    0xc0, 0xac4, CORE_VARIANT_ANY, true },
  { "ampere1b", ARCH_ARMV8_7_A,
    flags_armv8_7_a | ISA_FLAG_RNG | ISA_FLAG_SM4 | ISA_FLAG_SHA2 |
    ISA_FLAG_AES | ISA_FLAG_SHA3 | ISA_FLAG_FP16 | ISA_FLAG_MEMTAG |
    ISA_FLAG_CSSC,
    0xc0, 0xac5, CORE_VARIANT_ANY, true },
  { "emag", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x50, 0x0, 0x3, true },
  { "xgene1", ARCH_ARMV8_A,
    flags_armv8_a,
    0x50, 0x0, CORE_VARIANT_ANY, true },
  { "falkor", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_RDMA | ISA_FLAG_CRC | ISA_FLAG_SHA2 |
    ISA_FLAG_AES | ISA_FLAG_CRYPTO,
    0x51, 0xc00, CORE_VARIANT_ANY, true },
  { "qdf24xx", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_RDMA | ISA_FLAG_CRC | ISA_FLAG_SHA2 |
    ISA_FLAG_AES | ISA_FLAG_CRYPTO,
    0x51, 0xc00, CORE_VARIANT_ANY, true },
  { "exynos-m1", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x53, 0x1, CORE_VARIANT_ANY, true },
  { "phecda", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO,
    0x68, 0x0, CORE_VARIANT_ANY, true },
  { "thunderx2t99p1", ARCH_ARMV8_1_A,
    flags_armv8_1_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO,
    0x42, 0x516, CORE_VARIANT_ANY, true },
  { "vulcan", ARCH_ARMV8_1_A,
    flags_armv8_1_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO,
    0x42, 0x516, CORE_VARIANT_ANY, true },
  { "thunderx2t99", ARCH_ARMV8_1_A,
    flags_armv8_1_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO,
    0x43, 0xaf, CORE_VARIANT_ANY, true },
  { "cortex-a55", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC,
    0x41, 0xd05, CORE_VARIANT_ANY, true },
  { "cortex-a75", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC,
    0x41, 0xd0a, CORE_VARIANT_ANY, true },
  { "cortex-a76", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC,
    0x41, 0xd0b, CORE_VARIANT_ANY, true },
  { "cortex-a76ae", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS,
    0x41, 0xd0e, CORE_VARIANT_ANY, true },
  { "cortex-a77", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS,
    0x41, 0xd0d, CORE_VARIANT_ANY, true },
  { "cortex-a78", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS | ISA_FLAG_PROFILE,
    0x41, 0xd41, CORE_VARIANT_ANY, true },
  { "cortex-a78ae", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS | ISA_FLAG_PROFILE,
    0x41, 0xd42, CORE_VARIANT_ANY, true },
  { "cortex-a78c", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_FLAGM | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 |
    ISA_FLAG_RCPC | ISA_FLAG_SSBS | ISA_FLAG_PROFILE | ISA_FLAG_PAUTH,
    0x41, 0xd4b, CORE_VARIANT_ANY, true },
  { "cortex-a65", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS,
    0x41, 0xd06, CORE_VARIANT_ANY, true },
  { "cortex-a65ae", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS,
    0x41, 0xd43, CORE_VARIANT_ANY, true },
  { "cortex-x1", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS | ISA_FLAG_PROFILE,
    0x41, 0xd44, CORE_VARIANT_ANY, true },
  { "cortex-x1c", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS | ISA_FLAG_PROFILE | ISA_FLAG_PAUTH,
    0x41, 0xd4c, CORE_VARIANT_ANY, true },
  { "neoverse-n1", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_PROFILE,
    0x41, 0xd0c, CORE_VARIANT_ANY, true },
  { "ares", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_PROFILE,
    0x41, 0xd0c, CORE_VARIANT_ANY, true },
  { "neoverse-e1", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC |
    ISA_FLAG_SSBS,
    0x41, 0xd4a, CORE_VARIANT_ANY, true },
  { "octeontx2", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_PROFILE,
    0x43, 0xb0, CORE_VARIANT_ANY, true },
  { "octeontx2t98", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_PROFILE,
    0x43, 0xb1, CORE_VARIANT_ANY, true },
  { "octeontx2t96", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_PROFILE,
    0x43, 0xb2, CORE_VARIANT_ANY, true },
  { "octeontx2t93", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_PROFILE,
    0x43, 0xb2, CORE_VARIANT_ANY, true },
  { "octeontx2f95", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_PROFILE,
    0x43, 0xb3, CORE_VARIANT_ANY, true },
  { "octeontx2f95n", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_PROFILE,
    0x43, 0xb4, CORE_VARIANT_ANY, true },
  { "octeontx2f95mm", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_PROFILE,
    0x43, 0xb5, CORE_VARIANT_ANY, true },
  { "a64fx", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_FP16 | ISA_FLAG_SVE,
    0x46, 0x1, CORE_VARIANT_ANY, true },
  { "fujitsu-monaka", ARCH_ARMV9_3_A,
    flags_armv9_3_a | ISA_FLAG_RNG | ISA_FLAG_SM4 | ISA_FLAG_SHA2 |
    ISA_FLAG_AES | ISA_FLAG_CRYPTO | ISA_FLAG_SHA3 | ISA_FLAG_SVE2_AES |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SVE2_SM4 |
    ISA_FLAG_LS64,
    0x46, 0x3, CORE_VARIANT_ANY, true },
  { "hip12", ARCH_ARMV8_7_A,
    flags_armv8_7_a | ISA_FLAG_RNG | ISA_FLAG_SM4 | ISA_FLAG_SHA2 |
    ISA_FLAG_AES | ISA_FLAG_SHA3 | ISA_FLAG_FP16 | ISA_FLAG_RCPC3 |
    ISA_FLAG_SVE | ISA_FLAG_SVE2 | ISA_FLAG_SVE2_AES | ISA_FLAG_SVE2_BITPERM |
    ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SVE2_SM4 | ISA_FLAG_PROFILE | ISA_FLAG_LS64,
    0x48, 0xd06, CORE_VARIANT_ANY, true },
  { "tsv110", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO |
    ISA_FLAG_FP16,
    0x48, 0xd01, CORE_VARIANT_ANY, true },
  { "thunderx3t110", ARCH_ARMV8_3_A,
    flags_armv8_3_a | ISA_FLAG_SM4 | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_CRYPTO | ISA_FLAG_SHA3 | ISA_FLAG_FP16FML,
    0x43, 0xb8, 0xa, true },
  { "neoverse-v1", ARCH_ARMV8_4_A,
    flags_armv8_4_a | ISA_FLAG_RNG | ISA_FLAG_FP16 | ISA_FLAG_I8MM |
    ISA_FLAG_BF16 | ISA_FLAG_SVE | ISA_FLAG_SSBS | ISA_FLAG_PROFILE,
    0x41, 0xd40, CORE_VARIANT_ANY, true },
  { "zeus", ARCH_ARMV8_4_A,
    flags_armv8_4_a | ISA_FLAG_RNG | ISA_FLAG_FP16 | ISA_FLAG_I8MM |
    ISA_FLAG_BF16 | ISA_FLAG_SVE | ISA_FLAG_SSBS | ISA_FLAG_PROFILE,
    0x41, 0xd40, CORE_VARIANT_ANY, true },
  { "neoverse-512tvb", ARCH_ARMV8_4_A,
    flags_armv8_4_a | ISA_FLAG_RNG | ISA_FLAG_FP16 | ISA_FLAG_I8MM |
    ISA_FLAG_BF16 | ISA_FLAG_SVE | ISA_FLAG_SSBS | ISA_FLAG_PROFILE,
    0xff, 0xffffffff, CORE_VARIANT_ANY, true },
  { "saphira", ARCH_ARMV8_4_A,
    flags_armv8_4_a | ISA_FLAG_SHA2 | ISA_FLAG_AES | ISA_FLAG_CRYPTO,
    0x51, 0xc01, CORE_VARIANT_ANY, true },
  { "cortex-a57.cortex-a53", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, (0xd07 << 12) | 0xd03, CORE_VARIANT_ANY, true },
  { "cortex-a72.cortex-a53", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, (0xd08 << 12) | 0xd03, CORE_VARIANT_ANY, true },
  { "cortex-a73.cortex-a35", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, (0xd09 << 12) | 0xd04, CORE_VARIANT_ANY, true },
  { "cortex-a73.cortex-a53", ARCH_ARMV8_A,
    flags_armv8_a | ISA_FLAG_CRC,
    0x41, (0xd09 << 12) | 0xd03, CORE_VARIANT_ANY, true },
  { "cortex-a75.cortex-a55", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC,
    0x41, (0xd0a << 12) | 0xd05, CORE_VARIANT_ANY, true },
  { "cortex-a76.cortex-a55", ARCH_ARMV8_2_A,
    flags_armv8_2_a | ISA_FLAG_DOTPROD | ISA_FLAG_FP16 | ISA_FLAG_RCPC,
    0x41, (0xd0b << 12) | 0xd05, CORE_VARIANT_ANY, true },
  { "cortex-r82", ARCH_ARMV8_R,
    flags_armv8_r,
    0x41, 0xd15, CORE_VARIANT_ANY, true },
  { "cortex-a510", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_I8MM | ISA_FLAG_BF16 | ISA_FLAG_SVE2_BITPERM |
    ISA_FLAG_MEMTAG,
    0x41, 0xd46, CORE_VARIANT_ANY, true },
  { "cortex-a520", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG,
    0x41, 0xd80, CORE_VARIANT_ANY, true },
  { "cortex-a710", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_I8MM | ISA_FLAG_BF16 | ISA_FLAG_SVE2_BITPERM |
    ISA_FLAG_MEMTAG,
    0x41, 0xd47, CORE_VARIANT_ANY, true },
  { "cortex-a715", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_I8MM | ISA_FLAG_BF16 | ISA_FLAG_SVE2_BITPERM |
    ISA_FLAG_MEMTAG,
    0x41, 0xd4d, CORE_VARIANT_ANY, true },
  { "cortex-a720", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG |
    ISA_FLAG_PROFILE,
    0x41, 0xd81, CORE_VARIANT_ANY, true },
  { "cortex-a725", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG |
    ISA_FLAG_PROFILE,
    0x41, 0xd87, CORE_VARIANT_ANY, true },
  { "cortex-x2", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_I8MM | ISA_FLAG_BF16 | ISA_FLAG_SVE2_BITPERM |
    ISA_FLAG_MEMTAG,
    0x41, 0xd48, CORE_VARIANT_ANY, true },
  { "cortex-x3", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_I8MM | ISA_FLAG_BF16 | ISA_FLAG_SVE2_BITPERM |
    ISA_FLAG_MEMTAG,
    0x41, 0xd4e, CORE_VARIANT_ANY, true },
  { "cortex-x4", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG |
    ISA_FLAG_PROFILE,
    0x41, 0xd82, CORE_VARIANT_ANY, true },
  { "cortex-x925", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG |
    ISA_FLAG_PROFILE,
    0x41, 0xd85, CORE_VARIANT_ANY, true },
  { "neoverse-n2", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_RNG | ISA_FLAG_I8MM | ISA_FLAG_BF16 |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG | ISA_FLAG_PROFILE,
    0x41, 0xd49, CORE_VARIANT_ANY, true },
  { "cobalt-100", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_RNG | ISA_FLAG_I8MM | ISA_FLAG_BF16 |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG | ISA_FLAG_PROFILE,
    0x6d, 0xd49, CORE_VARIANT_ANY, true },
  { "neoverse-n3", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_RNG | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG |
    ISA_FLAG_PROFILE,
    0x41, 0xd8e, CORE_VARIANT_ANY, true },
  { "neoverse-v2", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_RNG | ISA_FLAG_I8MM | ISA_FLAG_BF16 |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG | ISA_FLAG_PROFILE,
    0x41, 0xd4f, CORE_VARIANT_ANY, true },
  { "grace", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_SM4 | ISA_FLAG_SHA2 | ISA_FLAG_AES |
    ISA_FLAG_SHA3 | ISA_FLAG_I8MM | ISA_FLAG_BF16 | ISA_FLAG_SVE2_AES |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_SVE2_SHA3 | ISA_FLAG_SVE2_SM4 |
    ISA_FLAG_PROFILE,
    0x41, 0xd4f, CORE_VARIANT_ANY, true },
  { "neoverse-v3", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_RNG | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG |
    ISA_FLAG_PROFILE | ISA_FLAG_LS64,
    0x41, 0xd84, CORE_VARIANT_ANY, true },
  { "neoverse-v3ae", ARCH_ARMV9_2_A,
    flags_armv9_2_a | ISA_FLAG_RNG | ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG |
    ISA_FLAG_PROFILE | ISA_FLAG_LS64,
    0x41, 0xd83, CORE_VARIANT_ANY, true },
  { "demeter", ARCH_ARMV9_A,
    flags_armv9_a | ISA_FLAG_RNG | ISA_FLAG_I8MM | ISA_FLAG_BF16 |
    ISA_FLAG_SVE2_BITPERM | ISA_FLAG_MEMTAG | ISA_FLAG_PROFILE,
    0x41, 0xd4f, CORE_VARIANT_ANY, true },
  { "generic", ARCH_ARMV8_A,
    flags_armv8_a,
    0x0, 0x0, CORE_VARIANT_ANY, true },
  { "generic-armv8-a", ARCH_ARMV8_A,
    flags_armv8_a,
    0x0, 0x0, CORE_VARIANT_ANY, true },
  { "generic-armv9-a", ARCH_ARMV9_A,
    flags_armv9_a,
    0x0, 0x0, CORE_VARIANT_ANY, true },
  { "generic", ARCH_ARMV8_A,
    flags_armv8_a,
    0, 0, 0, false },
  { "", ARCH_NONE, 0, 0, 0, 0, false },
};
