/* Default target hooks and the target's hook record.  The defaults answer
   with a constant or pass an argument through, so that callers never test
   a slot for null.  */
#include "options/hooks.h"

#include "options/aarch64-common.h"
#include "options/level-defaults.h"
#include "utility/assert-handler.h"

void
hook_void_void (void)
{
}

void
hook_void_settings (option_settings *)
{
}

bool
hook_bool_void_false (void)
{
  return false;
}

bool
hook_bool_void_true (void)
{
  return true;
}

bool
hook_bool_bool_settings_false (bool, option_settings *)
{
  return false;
}

bool
hook_bool_target_option_true (option_settings *, option_settings *,
                              const parsed_option *, location_id)
{
  return true;
}

void *
hook_ptr_void_null (void)
{
  return nullptr;
}

vec<const char *> *
hook_valid_values_null (int, const char *)
{
  return nullptr;
}

int
hook_int_void_2 (void)
{
  return 2;
}

int
hook_int_settings_2 (option_settings *)
{
  return 2;
}

// True exactly when the third pointer is null; the first two pointers are never read, so this
// default answers any such three-pointer predicate from its last argument alone.
bool
hook_bool_third_null_p (const void *, const void *, const void *third)
{
  return third == nullptr;
}

// Returns the multilib directory it was given, unchanged, and ignores the switch list, its count
// and all five spec strings.
const char *
hook_multilib_directory_third (const switch_record *, int,
                               const char *multilib_dir, const char *,
                               const char *, const char *, const char *,
                               const char *)
{
  return multilib_dir;
}

// Any call to this default reports an internal assertion failure through the shared handler.
int
hook_int_rtx_insn_unreachable (void)
{
  report_internal_assertion_failure ("hooks", 0, __func__);
}

// Initialised by position, so the entries must follow the field order of
// target_option_hook_record. The handler comes from the aarch64 code, settings init does nothing,
// the unwind style answers 2, split stack is reported unsupported, and no valid-value list is
// offered. Of the three trailing flags, only have_named_sections is set.
const target_option_hook_record target_option_hooks = {
  aarch64_target_option_handler,
  hook_void_settings,
  target_level_defaults,
  0,
  hook_int_settings_2,
  hook_bool_bool_settings_false,
  hook_valid_values_null,
  hook_multilib_directory_third,
  false,
  true,
  false,
};
