/* What the driver reads of its spec table before the table itself is
   built in: the cross_compile value and the -dumpspecs listing.  */
#include "driver/command-line.h"
#include "driver/driver-options.h"
#include "driver/driver-state.h"

const char *
cross_compile_spec_text (void)
{
  return "0";
}

const char *weldrun_spec = "";

void
set_weldrun_spec (char *value)
{
  weldrun_spec = value;
}

void
dump_spec_list (void)
{
}

/* Spec set-up marks every switch some spec names; until the specs are
   read, the switches the option table knows stand for those.  */
void
validate_switches_from_specs (void)
{
  for (int i = 0; i < switch_count; i++)
    if (switch_table[i].known)
      switch_table[i].validated = 1;
}
