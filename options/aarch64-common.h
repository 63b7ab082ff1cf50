/* Target option hooks of the 64-bit Arm target: the instruction-set flag
   set, the extension, architecture and processor tables, the parser and
   printer of extension suffixes, the -mcpu= rewrite for the assembler and
   the target option handler.  */
#ifndef TAV_OPTIONS_AARCH64_COMMON_H
#define TAV_OPTIONS_AARCH64_COMMON_H

#include <cstdint>

#include "options/option-table.h"
#include "utility/vec.h"

struct parsed_option;
typedef uint32_t location_id;

/* Bits 3-47 are the extensions in table order, bits 48-63 the
   architectures; bits 0-2 stay clear.  */
typedef uint64_t isa_flags;

enum : isa_flags
{
  ISA_FLAG_RNG = (isa_flags) 1 << 3,
  ISA_FLAG_FLAGM = (isa_flags) 1 << 4,
  ISA_FLAG_LSE = (isa_flags) 1 << 5,
  ISA_FLAG_FP = (isa_flags) 1 << 6,
  ISA_FLAG_SIMD = (isa_flags) 1 << 7,
  ISA_FLAG_DOTPROD = (isa_flags) 1 << 8,
  ISA_FLAG_SM4 = (isa_flags) 1 << 9,
  ISA_FLAG_RDMA = (isa_flags) 1 << 10,
  ISA_FLAG_CRC = (isa_flags) 1 << 11,
  ISA_FLAG_SHA2 = (isa_flags) 1 << 12,
  ISA_FLAG_AES = (isa_flags) 1 << 13,
  ISA_FLAG_CRYPTO = (isa_flags) 1 << 14,
  ISA_FLAG_SHA3 = (isa_flags) 1 << 15,
  ISA_FLAG_FP16 = (isa_flags) 1 << 16,
  ISA_FLAG_FP16FML = (isa_flags) 1 << 17,
  ISA_FLAG_RCPC = (isa_flags) 1 << 18,
  ISA_FLAG_RCPC3 = (isa_flags) 1 << 19,
  ISA_FLAG_I8MM = (isa_flags) 1 << 20,
  ISA_FLAG_BF16 = (isa_flags) 1 << 21,
  ISA_FLAG_SVE = (isa_flags) 1 << 22,
  ISA_FLAG_F32MM = (isa_flags) 1 << 23,
  ISA_FLAG_F64MM = (isa_flags) 1 << 24,
  ISA_FLAG_SVE2 = (isa_flags) 1 << 25,
  ISA_FLAG_SVE2_AES = (isa_flags) 1 << 26,
  ISA_FLAG_SVE2_BITPERM = (isa_flags) 1 << 27,
  ISA_FLAG_SVE2_SHA3 = (isa_flags) 1 << 28,
  ISA_FLAG_SVE2_SM4 = (isa_flags) 1 << 29,
  ISA_FLAG_SME = (isa_flags) 1 << 30,
  ISA_FLAG_MEMTAG = (isa_flags) 1 << 31,
  ISA_FLAG_SB = (isa_flags) 1 << 32,
  ISA_FLAG_PREDRES = (isa_flags) 1 << 33,
  ISA_FLAG_SSBS = (isa_flags) 1 << 34,
  ISA_FLAG_PROFILE = (isa_flags) 1 << 35,
  ISA_FLAG_TME = (isa_flags) 1 << 36,
  ISA_FLAG_PAUTH = (isa_flags) 1 << 37,
  ISA_FLAG_LS64 = (isa_flags) 1 << 38,
  ISA_FLAG_SME_F64F64 = (isa_flags) 1 << 39,
  ISA_FLAG_SME_I16I64 = (isa_flags) 1 << 40,
  ISA_FLAG_SME2 = (isa_flags) 1 << 41,
  ISA_FLAG_MOPS = (isa_flags) 1 << 42,
  ISA_FLAG_CSSC = (isa_flags) 1 << 43,
  ISA_FLAG_LSE128 = (isa_flags) 1 << 44,
  ISA_FLAG_D128 = (isa_flags) 1 << 45,
  ISA_FLAG_THE = (isa_flags) 1 << 46,
  ISA_FLAG_GCS = (isa_flags) 1 << 47,
  ISA_ARCH_ARMV8_A = (isa_flags) 1 << 48,
  ISA_ARCH_ARMV8_1_A = (isa_flags) 1 << 49,
  ISA_ARCH_ARMV8_2_A = (isa_flags) 1 << 50,
  ISA_ARCH_ARMV8_3_A = (isa_flags) 1 << 51,
  ISA_ARCH_ARMV8_4_A = (isa_flags) 1 << 52,
  ISA_ARCH_ARMV8_5_A = (isa_flags) 1 << 53,
  ISA_ARCH_ARMV8_6_A = (isa_flags) 1 << 54,
  ISA_ARCH_ARMV8_7_A = (isa_flags) 1 << 55,
  ISA_ARCH_ARMV8_8_A = (isa_flags) 1 << 56,
  ISA_ARCH_ARMV8_9_A = (isa_flags) 1 << 57,
  ISA_ARCH_ARMV8_R = (isa_flags) 1 << 58,
  ISA_ARCH_ARMV9_A = (isa_flags) 1 << 59,
  ISA_ARCH_ARMV9_1_A = (isa_flags) 1 << 60,
  ISA_ARCH_ARMV9_2_A = (isa_flags) 1 << 61,
  ISA_ARCH_ARMV9_3_A = (isa_flags) 1 << 62,
  ISA_ARCH_ARMV9_4_A = (isa_flags) 1 << 63,
};

enum : int
{
  ARCH_ARMV8_A = 0,
  ARCH_ARMV8_1_A = 1,
  ARCH_ARMV8_2_A = 2,
  ARCH_ARMV8_3_A = 3,
  ARCH_ARMV8_4_A = 4,
  ARCH_ARMV8_5_A = 5,
  ARCH_ARMV8_6_A = 6,
  ARCH_ARMV8_7_A = 7,
  ARCH_ARMV8_8_A = 8,
  ARCH_ARMV8_9_A = 9,
  ARCH_ARMV8_R = 10,
  ARCH_ARMV9_A = 11,
  ARCH_ARMV9_1_A = 12,
  ARCH_ARMV9_2_A = 13,
  ARCH_ARMV9_3_A = 14,
  ARCH_ARMV9_4_A = 15,
  ARCH_NONE = 16
};

/* Bits of the settings' target flags word that the handler changes.  */
enum : int
{
  TARGET_FLAG_GENERAL_REGS_ONLY = 2,
  TARGET_FLAG_STRICT_ALIGN = 4
};

/* The texts of the processor tables are held in the rows themselves rather
   than pointed at: a table of pointers would be relocated at every start of
   a static position-independent driver, which then writes every page it
   lies on.  */
struct target_extension_row
{
  char name[16];
  isa_flags canonical;
  /* Adding the extension adds these: its bit and what it requires.  */
  isa_flags flags_on;
  /* Removing it removes these: its bit and what depends on it.  */
  isa_flags flags_off;
  /* Blank-separated words of a host's "Features" line that prove the
     extension; empty when it cannot be detected.  */
  char cpuinfo_words[24];
};

struct target_arch_row
{
  int arch_index;
  char name[16];
  isa_flags flags;
};

/* A variant that matches every variant the host reports.  */
constexpr uint32_t CORE_VARIANT_ANY = 0xffffffff;

struct target_core_row
{
  char name[24];
  int arch_index;
  isa_flags flags;
  /* How the host reports the processor; a big.LITTLE pair holds the big
     core's part shifted left by 12 bits, ORed with the little core's.  */
  uint8_t implementer;
  uint32_t part;
  uint32_t variant;
  bool has_identity;
};

/* Each table ends in a row with an empty name.  */
extern const target_extension_row target_extension_table[];
extern const target_arch_row target_arch_table[];
extern const target_core_row target_core_table[];

enum : int
{
  EXTENSION_LIST_OK = 0,
  EXTENSION_LIST_MISSING = 1,
  EXTENSION_LIST_INVALID = 2
};

bool aarch64_target_option_handler (option_settings *settings,
                                    option_settings *explicit_settings,
                                    const parsed_option *decoded,
                                    location_id location);
void apply_isa_flags (option_settings *settings, isa_flags flags);
int parse_extension_list (const char *text, isa_flags *flags,
                          char **invalid_name);
void list_extension_names (vec<const char *> **names);
char *extension_suffix_for_isa_flags (isa_flags wanted, isa_flags defaults);
const target_core_row *find_core_row (const char *name, size_t length);
const target_arch_row *find_arch_row (int arch_index);
char *rewrite_mcpu_value (const char *value);
const char *aarch64_rewrite_mcpu (int argc, const char **argv);

#endif
