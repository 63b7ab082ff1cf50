/* Fuzz target of the ELF reader (and, through it, of the DWARF reader and
   the decoders of compressed sections): the input is an object file read
   from memory; its symbols and lines are then looked up at a few addresses
   taken from the input.  The object's name lies in the scratch directory,
   and the target is confined there, so that debug links and build ids the
   input names open nothing outside it.  */
#include "fuzz/fuzz-support.h"
#include "stacktrace/elf-reader.h"

#include <cstring>

namespace {

void
ignore_error (void *, const char *, int)
{
}

void
ignore_symbol (void *, uint64_t, const char *, uint64_t, uint64_t)
{
}

int
ignore_frame (void *, uint64_t, const char *, int, const char *)
{
  return 0;
}

uint64_t
address_at (const uint8_t *data, size_t size, size_t offset)
{
  uint64_t value = 0;
  for (size_t i = 0; i < 8 && offset + i < size; i++)
    value |= (uint64_t) data[offset + i] << (8 * i);
  return value;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string name = fuzz_scratch_dir () + "object";
  stackscan_state state;
  memset (&state, 0, sizeof state);
  fuzz_watch_mappings ();
  state.file_name = name.c_str ();
  fuzz_confine (true);
  stackscan_pc_lookup_fn pc_lookup = stackscan_nodebug_lookup;
  int found_symbols = 0, found_dwarf = 0;
  int r = stackscan_elf_add (&state, name.c_str (), -1, data, size, 0,
                             nullptr, ignore_error, nullptr, &pc_lookup,
                             &found_symbols, &found_dwarf, nullptr, 0, 0,
                             nullptr, 0);
  if (r == 1)
    {
      state.pc_lookup = pc_lookup;
      for (size_t offset : { (size_t) 0x18, (size_t) 0x20, size / 2 })
        {
          uint64_t address = address_at (data, size, offset);
          if (found_symbols && state.symbol_lookup)
            stackscan_lookup_symbol (&state, address, ignore_symbol,
                                     ignore_error, nullptr);
          stackscan_lookup_pc (&state, address, ignore_frame, ignore_error,
                               nullptr);
        }
    }
  fuzz_confine (false);
  fuzz_sweep_mappings ();
  return 0;
}
