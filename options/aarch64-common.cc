/* Target option handling of the 64-bit Arm target: the handler of the
   target's options, extension suffixes in both directions, and the
   rewrite of an -mcpu= value into the -march= value the assembler takes.  */
#include "options/aarch64-common.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "locations/line-map.h"
#include "options/decode.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

namespace {

// Passed with __LINE__ and __func__ to the internal assertion report in aarch64_rewrite_mcpu, so
// the report names where the failed check lives.
constexpr const char *source_name = "common/config/aarch64/aarch64-common";

// Scans rows up to the empty-name terminator and returns the first whose name equals the first
// length bytes of name, or null. Lengths are compared first, so "sve" never matches "sve2", and
// name may be an unterminated slice of a "+"-separated list.
const target_extension_row *
find_extension_row (const char *name, size_t length)
{
  for (const target_extension_row *row = target_extension_table; row->name[0];
       row++)
    if (strlen (row->name) == length && memcmp (row->name, name, length) == 0)
      return row;
  return nullptr;
}

/* The "crypto" row stands for aes and sha2 together.  */
isa_flags
suffix_test_bits (const target_extension_row *row)
{
  if (row->canonical == ISA_FLAG_CRYPTO)
    return ISA_FLAG_AES | ISA_FLAG_SHA2;
  return row->canonical;
}

// Copies lead and then name with no terminator, and returns the new end so that calls chain; the
// caller reserves the room and writes the final '\0'.
char *
append_word (char *end, const char *lead, const char *name)
{
  size_t lead_length = strlen (lead), name_length = strlen (name);
  memcpy (end, lead, lead_length);
  memcpy (end + lead_length, name, name_length);
  return end + lead_length + name_length;
}

// Writes decoded->value, narrowed to int, through the field address looked up by option index, so
// that field must be an int.
void
set_int_field (option_settings *settings, const parsed_option *decoded)
{
  *(int *) option_field_address ((int) decoded->option_index, settings)
    = (int) decoded->value;
}

} // namespace

// asm_isa_flags keeps the full set, and only isa_flags loses the fp row's flags_off bits under
// general-regs-only. For example, flags_armv8_a leaves only ISA_ARCH_ARMV8_A. The table must hold
// an fp row.
void
apply_isa_flags (option_settings *settings, isa_flags flags)
{
  settings->asm_isa_flags = flags;
  if (settings->target_flags & TARGET_FLAG_GENERAL_REGS_ONLY)
    {
      const target_extension_row *fp = find_extension_row ("fp", 2);
      flags &= ~fp->flags_off;
    }
  settings->isa_flags = flags;
}

// Returns true for every option and ignores the ones it does not list. The -march=, -mcpu= and
// -mtune= cases store the argument pointer itself in the option's field, so a later one replaces
// an earlier one.
bool
aarch64_target_option_handler (option_settings *settings, option_settings *,
                               const parsed_option *decoded, location_id)
{
  switch (decoded->option_index)
    {
    case OPT_march_:
    case OPT_mcpu_:
    case OPT_mtune_:
      *(const char **) option_field_address ((int) decoded->option_index,
                                             settings)
        = decoded->argument;
      break;
    case OPT_mgeneral_regs_only:
      settings->target_flags |= TARGET_FLAG_GENERAL_REGS_ONLY;
      // Recomputes isa_flags from asm_isa_flags, so the fp-dependent bits are dropped even when
      // -march= came earlier.
      apply_isa_flags (settings, settings->asm_isa_flags);
      break;
    case OPT_mstrict_align:
      if (decoded->value)
        settings->target_flags |= TARGET_FLAG_STRICT_ALIGN;
      else
        settings->target_flags &= ~TARGET_FLAG_STRICT_ALIGN;
      break;
    case OPT_mfix_cortex_a53_835769:
    case OPT_momit_leaf_frame_pointer:
    case OPT_moutline_atomics:
      set_int_field (settings, decoded);
      break;
    default:
      break;
    }
  return true;
}

/* Each word starts with the character that precedes it ("+"), which is
   skipped unseen.  Words before an unknown one keep their effect.  */
int
parse_extension_list (const char *text, isa_flags *flags, char **invalid_name)
{
  // A null or empty text parses as an empty list. For "+crc+nofp", crc ORs in crc's flags_on, then
  // nofp clears fp's flags_off. A bare "+" or "+no" gives an empty name and returns
  // EXTENSION_LIST_MISSING, and so does the trailing "+" in "+crc+".
  while (text && *text)
    {
      text++;
      const char *end = strchr (text, '+');
      size_t length = end ? (size_t) (end - text) : strlen (text);
      bool removing = length >= 2 && text[0] == 'n' && text[1] == 'o';
      const char *name = removing ? text + 2 : text;
      size_t name_length = removing ? length - 2 : length;
      if (name_length == 0)
        return EXTENSION_LIST_MISSING;
      const target_extension_row *row = find_extension_row (name, name_length);
      if (!row)
        {
          // The caller owns the copy of the unknown name; a null invalid_name skips the copy.
          if (invalid_name)
            *invalid_name = strndup_or_exit (name, name_length);
          return EXTENSION_LIST_INVALID;
        }
      if (removing)
        *flags &= ~row->flags_off;
      else
        *flags |= row->flags_on;
      text = end;
    }
  return EXTENSION_LIST_OK;
}

void
list_extension_names (vec<const char *> **names)
{
  for (const target_extension_row *row = target_extension_table; row->name[0];
       row++)
    vec_safe_push (*names, (const char *) row->name);
}

/* The first pass runs from the last row so that an extension covering
   others is chosen before them and they are then left out; crc is always
   printed when wanted except on armv8-r.  */
char *
extension_suffix_for_isa_flags (isa_flags wanted, isa_flags defaults)
{
  isa_flags current = defaults;
  isa_flags always = (defaults & ISA_ARCH_ARMV8_R) ? 0 : ISA_FLAG_CRC;
  size_t row_count = 0;
  while (target_extension_table[row_count].name[0])
    row_count++;

  // Holds one mark per row, so the table may have at most 64 rows.
  bool added[64] = {};
  for (size_t i = row_count; i-- > 0;)
    {
      const target_extension_row *row = &target_extension_table[i];
      isa_flags bits = suffix_test_bits (row);
      // Takes a row when all of its test bits are wanted and each one is either missing from
      // current or in the always set. For thunderx, crypto is taken first and sets aes and sha2,
      // so their rows are skipped; crc is taken too, and table order gives "+crc+crypto".
      if ((bits & wanted) == bits && (bits & (~current | always)) == bits)
        {
          added[i] = true;
          current |= row->flags_on;
        }
    }

  /* Each row is printed at most once, either way.  */
  size_t room = 1;
  // The worst case is every row printed as "+no" and its name (3 plus the name's length), plus 1
  // for the terminator.
  for (size_t i = 0; i < row_count; i++)
    room += 3 + strlen (target_extension_table[i].name);
  char *text = (char *) malloc_or_exit (room);
  char *end = text;
  for (size_t i = 0; i < row_count; i++)
    if (added[i])
      end = append_word (end, "+", target_extension_table[i].name);

  const isa_flags aes_sha2 = ISA_FLAG_AES | ISA_FLAG_SHA2;
  for (size_t i = 0; i < row_count; i++)
    {
      const target_extension_row *row = &target_extension_table[i];
      // Recomputed for each row because current shrinks. When aes and sha2 are both unwanted and
      // sm4 is absent, their rows are skipped and the crypto row prints one "+nocrypto". If sm4
      // were present, crypto's flags_off would clear it as well.
      bool crypto_removes_them = (current & ~wanted & aes_sha2) == aes_sha2
                                 && !(current & ISA_FLAG_SM4);
      if ((row->canonical & aes_sha2) && crypto_removes_them)
        continue;
      // Rows go in table order, so "+nofp" clears simd and the rest of its flags_off before those
      // rows are reached, and they then print nothing.
      if (current & ~wanted & suffix_test_bits (row))
        {
          end = append_word (end, "+no", row->name);
          current &= ~row->flags_off;
        }
    }
  *end = '\0';
  return text;
}

const target_core_row *
find_core_row (const char *name, size_t length)
{
  for (const target_core_row *row = target_core_table; row->name[0]; row++)
    if (strlen (row->name) == length && memcmp (row->name, name, length) == 0)
      return row;
  return nullptr;
}

const target_arch_row *
find_arch_row (int arch_index)
{
  for (const target_arch_row *row = target_arch_table;
       row->arch_index != ARCH_NONE; row++)
    if (row->arch_index == arch_index)
      return row;
  return nullptr;
}

char *
rewrite_mcpu_value (const char *value)
{
  // For "cortex-a53+nocrc", the core name is the 10 bytes before "+", and its row gives armv8-a
  // flags with crc. "+nocrc" clears crc, so the suffix is empty and the result is "armv8-a". An
  // unknown core, or an arch index with no row, is fatal.
  const char *extensions = strchr (value, '+');
  size_t length = extensions ? (size_t) (extensions - value) : strlen (value);
  const target_core_row *core = find_core_row (value, length);
  const target_arch_row *arch = core ? find_arch_row (core->arch_index)
                                     : nullptr;
  if (!arch)
    fatal_error (UNKNOWN_LOCATION, "unknown value %qs for %<-mcpu%>", value);

  /* An unknown extension ends the list quietly: the compiler proper has
     already reported it.  */
  isa_flags flags = core->flags;
  parse_extension_list (extensions, &flags, nullptr);
  char *suffix = extension_suffix_for_isa_flags (flags, arch->flags);
  char *result = alloc_printf ("%s%s", arch->name, suffix);
  free (suffix);
  return result;
}

const char *
aarch64_rewrite_mcpu (int argc, const char **argv)
{
  // Only the last argument is rewritten, so the last -mcpu= given wins. The returned string is
  // newly allocated.
  if (argc < 1)
    report_internal_assertion_failure (source_name, __LINE__, __func__);
  return rewrite_mcpu_value (argv[argc - 1]);
}
