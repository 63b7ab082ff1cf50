// Puts the spec list, the static specs, the link command and the compilers
// table back to their start-up state between tests.
#ifndef TAV_TESTS_SPEC_TEST_SUPPORT_H
#define TAV_TESTS_SPEC_TEST_SUPPORT_H

#include "driver-test-support.h"
#include "driver/driver.h"

#include <cstdlib>

inline void
reset_specs ()
{
  for (static_spec_row &row : static_spec_rows)
    {
      if (row.allocated)
        free (const_cast<char *> (*row.value_ref));
      row.allocated = 0;
      row.user_set = 0;
      row.next = nullptr;
      if (row.value_ref != &version_number)
        *row.value_ref = row.default_value;
    }
  spec_list_head = nullptr;
  if (spec_link_command != builtin_link_command)
    free (const_cast<char *> (spec_link_command));
  spec_link_command = builtin_link_command;
  free (compilers);
  compilers = nullptr;
  copy_builtin_compilers ();
}

// Driver, diagnostics and spec state as a fresh run has them before it
// expands specs.
inline void
prepare_spec_expansion ()
{
  static bool ready;
  if (!ready)
    obstack_setup (&driver_text_obstack, 0, 0, chunk_block_get,
                   chunk_block_put);
  ready = true;
  reset_driver_state ();
  prepare_driver_diagnostics ();
  reset_specs ();
  spec_function_depth = 0;
  response_file_open = false;
}

#endif
