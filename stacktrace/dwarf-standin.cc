/* Stand-in for the DWARF reader until it arrives: objects with debug
   sections are accepted, and frames keep the names of the symbol tables
   without a file or line.  */
#include "stacktrace/elf-reader.h"

int
stackscan_dwarf_add (stackscan_state *, uintptr_t,
                     const stackscan_dwarf_sections *, int,
                     stackscan_dwarf_record *, stackscan_error_fn, void *,
                     stackscan_pc_lookup_fn *,
                     stackscan_dwarf_record **record)
{
  if (record)
    *record = nullptr;
  return 1;
}
