/* The target's option hooks: one constant record of slots that the option
   library calls for target-specific behaviour, and the family of small
   default functions that fill the slots a target leaves alone.  */
#ifndef TAV_OPTIONS_HOOKS_H
#define TAV_OPTIONS_HOOKS_H

#include <cstdint>

#include "options/option-table.h"
#include "utility/vec.h"

struct parsed_option;
struct switch_record;
struct level_default_row;
typedef uint32_t location_id;

/* Declared as a function type rather than a pointer type, so the record's slot holds a pointer to
   it and the default below can be declared directly with it. */
typedef const char *multilib_directory_fn (const switch_record *switches,
                                           int switch_count,
                                           const char *multilib_dir,
                                           const char *defaults,
                                           const char *select,
                                           const char *matches,
                                           const char *exclusions,
                                           const char *reuse);

/* Each function slot must hold a callable function, a default from below if the target supplies
   none. level_defaults points at a table of per-level rows and is not called. */
struct target_option_hook_record
{
  bool (*option_handler) (option_settings *settings,
                          option_settings *explicit_settings,
                          const parsed_option *decoded, location_id location);
  void (*settings_init) (option_settings *settings);
  const level_default_row *level_defaults;
  /* Starting bits for the target's flag word; the record defined in hooks.cc sets none. */
  uint32_t default_target_flags;
  int (*unwind_style) (option_settings *settings);
  /* The default answers false whatever REPORT says and leaves SETTINGS unread. */
  bool (*supports_split_stack) (bool report, option_settings *settings);
  /* A null result means no list of accepted values is offered for OPTION_INDEX and PREFIX; the
     default always returns null. */
  vec<const char *> *(*option_valid_values) (int option_index,
                                             const char *prefix);
  multilib_directory_fn *multilib_directory;
  bool unwind_tables_default;
  bool have_named_sections;
  bool always_strip_dotdot;
};

/* Defined const in hooks.cc, so every slot and flag is fixed when the program is built and nothing
   can reassign a slot at run time. */
extern const target_option_hook_record target_option_hooks;

/* The default family.  Each ignores the arguments it does not name.  */
void hook_void_void (void);
void hook_void_settings (option_settings *settings);
bool hook_bool_void_false (void);
bool hook_bool_void_true (void);
bool hook_bool_bool_settings_false (bool report, option_settings *settings);
bool hook_bool_target_option_true (option_settings *settings,
                                   option_settings *explicit_settings,
                                   const parsed_option *decoded,
                                   location_id location);
void *hook_ptr_void_null (void);
vec<const char *> *hook_valid_values_null (int option_index,
                                           const char *prefix);
int hook_int_void_2 (void);
int hook_int_settings_2 (option_settings *settings);
/* Takes untyped pointers so one definition can answer any three-pointer predicate whose result
   depends only on whether the last pointer is null. */
bool hook_bool_third_null_p (const void *first, const void *second,
                             const void *third);
multilib_directory_fn hook_multilib_directory_third;
/* Declared [[noreturn]], so a call is never expected to hand an int back to the caller even though
   the signature names one. */
[[noreturn]] int hook_int_rtx_insn_unreachable (void);

#endif
