/* Applying decoded options: handler sets, the store of a value into its
   settings field, option errors in their fixed order, generated and
   reclassified warning options, option state queries, and the quoted
   option lists of the link-wrapper interface.  */
#ifndef TAV_OPTIONS_OPTS_COMMON_H
#define TAV_OPTIONS_OPTS_COMMON_H

#include <cstdint>

#include "options/decode.h"
#include "options/option-table.h"
#include "utility/vec.h"

struct diagnostics_state;
struct obstack;
struct option_handler_set;
typedef uint32_t location_id;

/* The deferred variable's vector of entries.  */
struct deferred_option_list : vec<deferred_option>
{
};

/* A handler of a handler set; true when it handled the option.  */
typedef bool option_handler_type (option_settings *settings,
                                  option_settings *explicit_settings,
                                  const parsed_option *decoded,
                                  uint32_t language_mask, int kind,
                                  location_id location,
                                  const option_handler_set *handlers,
                                  diagnostics_state *state,
                                  void (*extra_hook) (void));
typedef option_handler_type *option_handler_fn;

struct option_handler_entry
{
  option_handler_fn handler;
  uint32_t mask;
};

enum
{
  OPTION_HANDLER_CAPACITY = 3
};

struct option_handler_set
{
  bool (*unknown_option_callback) (const parsed_option *decoded);
  void (*wrong_language_callback) (const parsed_option *decoded,
                                   uint32_t language_mask);
  void (*extra_hook) (void);
  uint64_t entry_count;
  option_handler_entry entries[OPTION_HANDLER_CAPACITY];
};

struct option_value_snapshot
{
  const void *data;
  size_t size;
  unsigned char state;
};

void read_cmdline_option (option_settings *settings,
                          option_settings *explicit_settings,
                          const parsed_option *decoded, location_id location,
                          uint32_t language_mask,
                          const option_handler_set *handlers,
                          diagnostics_state *state);
bool report_option_errors (location_id location, const option_descriptor *row,
                           const char *given_text, const char *argument,
                           int error_bits, uint32_t language_mask);
void store_option_value (option_settings *settings,
                         option_settings *explicit_settings,
                         size_t option_index, int64_t value,
                         const char *argument, int kind, location_id location,
                         diagnostics_state *state, int64_t mask);
bool run_option_handlers (option_settings *settings,
                          option_settings *explicit_settings,
                          const parsed_option *decoded,
                          uint32_t language_mask, int kind,
                          location_id location,
                          const option_handler_set *handlers, bool generated,
                          diagnostics_state *state);
bool apply_generated_option (option_settings *settings,
                             option_settings *explicit_settings,
                             size_t option_index, const char *argument,
                             int64_t value, uint32_t language_mask, int kind,
                             location_id location,
                             const option_handler_set *handlers,
                             bool generated, diagnostics_state *state);
void control_warning_option (size_t option_index, int kind,
                             const char *argument, bool imply,
                             location_id location, uint32_t language_mask,
                             const option_handler_set *handlers,
                             option_settings *settings,
                             option_settings *explicit_settings,
                             diagnostics_state *state);
int option_flag_state (size_t option_index, uint32_t language_mask,
                       option_settings *settings);
bool capture_option_value (option_settings *settings, size_t option_index,
                           option_value_snapshot *snapshot);
/* Integer-like fields (integers, flags, sizes, enums) read and written by
   option index, at the width the row gives them.  A text field reads as 1
   when set.  */
int64_t option_field_value (option_settings *settings, size_t option_index);
void set_option_field (option_settings *settings, size_t option_index,
                       int64_t value);

/* CANDIDATES must hold at least one text; *LIST is a new text.  */
const char *candidates_list_and_hint (const char *text, char **list,
                                      const vec<const char *> *candidates);
/* Leaves the null-terminated word pointers open on O for the caller to
   finish.  */
void split_quoted_options (const char *text, obstack *o, int *count);
void prepend_assembler_words (const char *text, obstack *o);

#endif
