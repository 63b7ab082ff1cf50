/* The common option handler and its companions (settings initialisation,
   the target entry, the option-text callback), and the parsers of the
   option arguments that have a syntax of their own: debug formats and
   levels, sanitizer lists, -fzero-call-used-regs=, alignment values,
   patch areas, and the producer string.  */
#ifndef TAV_OPTIONS_OPTS_H
#define TAV_OPTIONS_OPTS_H

#include <cstdint>

#include "options/decode.h"
#include "options/option-table.h"
#include "options/opts-common.h"
#include "utility/vec.h"


/* Debug-format bits of `debug_format_set`.  */
enum : uint32_t
{
  DEBUG_FORMAT_NONE = 0,
  DEBUG_FORMAT_DWARF2 = 2,
  DEBUG_FORMAT_VMS = 4,
  DEBUG_FORMAT_CTF = 8,
  DEBUG_FORMAT_BTF = 16
};

extern const char *const debug_format_names[5];

/* The names are held in the rows, not pointed at, so that the tables stay
   read-only and unrelocated in a static position-independent driver.  */
struct sanitizer_name_row
{
  char name[32];
  uint32_t flags;
  size_t name_length;
  bool can_recover;
  bool can_trap;
};

/* 33 rows, then a row with an empty name.  */
extern const sanitizer_name_row sanitizer_names[];

struct zero_call_used_regs_row
{
  char text[16];
  uint32_t value;
};

extern const zero_call_used_regs_row zero_call_used_regs_options[];

/* Sanitizer groups the handlers and the parsers name.  */
enum : uint32_t
{
  SANITIZE_ADDRESS_ON = 0x1,
  SANITIZE_USER_ADDRESS = 0x2,
  SANITIZE_KERNEL_ADDRESS = 0x4,
  SANITIZE_KERNEL_HWADDRESS = 0x50000000,
  SANITIZE_KERNEL_HWADDRESS_ONLY = 0x40000000,
  SANITIZE_UNDEFINED = 0x37e7fe0,
  SANITIZE_UNDEFINED_NONDEFAULT = 0x818000,
  SANITIZE_UNREACHABLE = 0x100,
  SANITIZE_RETURN = 0x800,
  SANITIZE_VPTR = 0x400000,
  SANITIZE_ALL = 0xffffffff
};

/* An owned list of texts, for the settings fields that collect the parts
   of comma-separated arguments.  */
struct string_list
{
  vec<char *> *items;
};

/* The --help= arguments, acted on once all options are read.  */
extern vec<const char *> *deferred_help_arguments;
extern bool canon_prefix_map_flag;

option_handler_type common_handle_option;
option_handler_type target_handle_option;
void init_options_struct (option_settings *settings,
                          option_settings *explicit_settings);
char *diagnostic_option_text (diagnostics_state *state, int option_index,
                              int raised_kind, int final_kind);
void split_escaped_comma_list (void **holder, const char *text);
void apply_profile_feedback_defaults (option_settings *settings,
                                      option_settings *explicit_settings,
                                      int64_t value);

/* Debug formats and levels.  */
void set_debug_level (uint32_t format, const char *level_text,
                      option_settings *settings,
                      option_settings *explicit_settings,
                      location_id location);
int debug_set_to_format (uint32_t set);
int count_debug_formats (uint32_t set);
const char *debug_format_names_text (uint32_t set);
bool debug_format_has_btf (void);
bool debug_format_bit32_set (void);
bool debug_format_has_ctf (void);
bool debug_format_has_ctf_or_btf (void);
bool debug_format_has_dwarf (const option_settings *settings);
void parse_struct_debug_detailed (option_settings *settings,
                                  location_id location, const char *spec);

/* Sanitizers.  */
uint32_t parse_sanitizer_list (const char *text, location_id location,
                               size_t option_index, uint32_t bits,
                               bool positive, bool complain);
const char *sanitizer_name_for_flags (const option_settings *settings,
                                      uint32_t bits);
void report_conflicting_sanitizer_options (const option_settings *settings,
                                           location_id location,
                                           uint32_t first, uint32_t second);
uint32_t parse_sanitize_attribute_list (char *text);

/* Code-generation arguments.  */
uint32_t parse_zero_call_used_regs (const char *text);
bool parse_align_values (const char *text, const char *name,
                         vec<int> *&values, bool complain,
                         location_id location);
void check_align_argument (location_id location, const char *text,
                           const char *name, int *flag_field,
                           const char **text_field);
void parse_patch_area (const char *text, bool complain, uint64_t *first,
                       uint64_t *second);

/* Path texts.  */
void cut_short_suffix (char *name, size_t length);
size_t path_base_length (const char *path, const char **base);

/* The options a run records, and the producer string built from them.  */
char *recorded_command_line (const parsed_option *options, unsigned count);
char *producer_text (const char *language, const parsed_option *options,
                     unsigned count);

#endif
