/* Option defaults by optimisation level, and the finishing step that makes
   a finished settings record consistent and reports the combinations that
   cannot work.  */
#ifndef TAV_OPTIONS_LEVEL_DEFAULTS_H
#define TAV_OPTIONS_LEVEL_DEFAULTS_H

#include <cstdint>

#include "options/option-table.h"

struct diagnostics_state;
struct option_handler_set;
struct parsed_option;
typedef uint32_t location_id;

/* When a row applies: L is the level, S size, F fast, D debug.  */
enum level_class : int32_t
{
  LEVEL_END = 0,
  LEVEL_ALL = 1,        /* always */
  LEVEL_NONE = 2,       /* L = 0 */
  LEVEL_1 = 3,          /* L >= 1 */
  LEVEL_1_SPEED = 4,    /* L >= 1, not S, not D */
  LEVEL_1_NO_DEBUG = 5, /* L >= 1, not D */
  LEVEL_2 = 6,          /* L >= 2 */
  LEVEL_2_SPEED = 7,    /* L >= 2, not S, not D */
  LEVEL_3 = 8,          /* L >= 3 */
  LEVEL_3_OR_SIZE = 9,  /* L >= 3 or S */
  LEVEL_SIZE = 10,      /* S */
  LEVEL_FAST = 11       /* F */
};

struct level_default_row
{
  int32_t level;
  uint64_t option_index;
  const char *argument;
  int32_t value;
};

/* Both tables end in a row of class LEVEL_END.  */
extern const level_default_row common_level_defaults[];
extern const level_default_row target_level_defaults[];

/* Set when the strong stack protector came from -fhardened.  */
extern bool stack_protector_from_hardened;

/* The fast-math settings of a saved optimisation record.  */
struct saved_math_settings
{
  int flag_trapping_math;
  int flag_unsafe_math_optimizations;
  int flag_finite_math_only;
  int flag_signed_zeros;
  int flag_math_errno;
};

void maybe_default_option (option_settings *settings,
                           option_settings *explicit_settings,
                           const level_default_row *row, int level,
                           bool size, bool fast, bool debug,
                           uint32_t language_mask,
                           const option_handler_set *handlers,
                           location_id location, diagnostics_state *state);
void apply_level_defaults (option_settings *settings,
                           option_settings *explicit_settings,
                           const parsed_option *options, unsigned count,
                           location_id location, uint32_t language_mask,
                           const option_handler_set *handlers,
                           diagnostics_state *state);
void finish_option_settings (option_settings *settings,
                             option_settings *explicit_settings,
                             location_id location);
void check_reorder_partition_support (option_settings *settings,
                                      option_settings *explicit_settings,
                                      location_id location);
bool fast_math_in_effect (const option_settings *settings);
bool fast_math_in_effect_saved (const saved_math_settings *saved);

#endif
