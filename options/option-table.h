/* The option table and the tables generated with it: rows of every option
   the drivers know, enum-argument descriptors, prefix rules, the settings
   record with its initial image, and the documentation suffixes.  Also the
   read-only lookups over them.  */
#ifndef TAV_OPTIONS_OPTION_TABLE_H
#define TAV_OPTIONS_OPTION_TABLE_H

#include <cstddef>
#include <cstdint>

#include "options/options-generated.h"

/* Languages (bits 0-13) and classes of the flags column.  */
enum : uint32_t
{
  option_class_params = 0x10000,
  option_class_warnings = 0x20000,
  option_class_optimizers = 0x40000,
  option_class_driver = 0x80000,
  option_class_target = 0x100000,
  option_class_common = 0x200000,
  option_takes_joined = 0x400000,
  option_takes_separate = 0x800000,
  option_undocumented = 0x1000000,
  option_not_recorded = 0x2000000,
  option_language_mask = 0x3fff
};

/* The attributes column.  */
enum : uint16_t
{
  option_attr_disabled = 0x1,
  option_attr_extra_separate = 0x6,
  option_attr_separate_alias = 0x8,
  option_attr_negative_alias = 0x10,
  option_attr_no_driver_argument = 0x20,
  option_attr_driver_rejects = 0x40,
  option_attr_no_negative = 0x80,
  option_attr_empty_ok = 0x100,
  option_attr_unsigned = 0x200,
  option_attr_wide = 0x400,
  option_attr_lower_case = 0x800,
  option_attr_size_units = 0x1000
};

enum option_variable_kind : int32_t
{
  option_var_integer,
  option_var_equals,
  option_var_clear_bits,
  option_var_set_bits,
  option_var_size,
  option_var_string,
  option_var_enum,
  option_var_deferred
};

/* Indices that follow the last row.  */
enum : unsigned
{
  option_index_count = 2162,
  option_index_unknown = 2163,
  option_index_ignored = 2164,
  option_index_removed = 2165,
  option_index_program_name = 2166,
  option_index_input_file = 2167
};

/* Every text of the generated tables, each ended by a NUL, in one
   read-only array.  The tables hold offsets into it instead of pointers: a
   driver linked as a static position-independent program then has nothing
   in them to relocate at start-up, so they stay shared with the program
   file and only the pages a run reads are ever loaded.  Offset 0 is no
   text.  */
extern const char option_strings[];

inline const char *
option_string (uint32_t offset)
{
  return offset ? option_strings + offset : nullptr;
}

/* The text columns are offsets into option_strings; the accessors of the
   same names give the texts (null where a row has none).  */
struct option_descriptor
{
  uint32_t text_offset;
  uint32_t help_offset;
  uint32_t missing_argument_message_offset;
  uint32_t warning_message_offset;
  uint32_t alias_positive_argument_offset;
  uint32_t alias_negative_argument_offset;
  uint16_t alias_target;
  uint16_t back_chain;
  uint8_t text_length;
  int32_t negation_ring;
  uint32_t flags;
  uint16_t attributes;
  uint16_t settings_offset;
  uint16_t enum_index;
  int32_t variable_kind;
  int64_t value;
  int32_t range_min;
  int32_t range_max;

  const char *text () const { return option_strings + text_offset; }
  const char *help () const { return option_string (help_offset); }
  const char *missing_argument_message () const
  {
    return option_string (missing_argument_message_offset);
  }
  const char *warning_message () const
  {
    return option_string (warning_message_offset);
  }
  const char *alias_positive_argument () const
  {
    return option_string (alias_positive_argument_offset);
  }
  const char *alias_negative_argument () const
  {
    return option_string (alias_negative_argument_offset);
  }
};

enum : int32_t
{
  ENUM_VALUE_CANONICAL = 1,
  ENUM_VALUE_DRIVER_ONLY = 2
};

/* One value row; a row without text ends a descriptor's values.  */
struct option_enum_value
{
  uint32_t text_offset;
  int32_t value;
  int32_t flags;

  const char *text () const { return option_string (text_offset); }
};

/* All value rows of all descriptors, each descriptor's run ended by a row
   without text.  */
extern const option_enum_value option_enum_values[];

/* Stores VALUE as the 32-bit enum variable at VARIABLE, and reads it.  */
void enum_variable_setter (void *variable, int value);
int enum_variable_getter (const void *variable);

/* The setter and getter are members rather than stored function pointers,
   which the start-up would have to relocate.  Every enum variable is a
   32-bit int (variable_size 4), so every descriptor's pair is the one
   pair above.  */
struct option_enum_descriptor
{
  uint32_t help_header_offset;
  uint32_t unknown_value_message_offset;
  uint32_t values_index;
  uint64_t variable_size;

  const char *help_header () const
  {
    return option_string (help_header_offset);
  }
  const char *unknown_value_message () const
  {
    return option_string (unknown_value_message_offset);
  }
  const option_enum_value *values () const
  {
    return &option_enum_values[values_index];
  }
  void setter (void *variable, int value) const;
  int getter (const void *variable) const;
};

struct option_prefix_rule
{
  uint32_t prefix_offset;
  uint32_t next_word_start_offset;
  uint32_t replacement_offset;
  uint8_t more_text_required;
  uint8_t negated;

  const char *prefix () const { return option_string (prefix_offset); }
  const char *next_word_start () const
  {
    return option_string (next_word_start_offset);
  }
  const char *replacement () const
  {
    return option_string (replacement_offset);
  }
};

/* Documentation suffixes of one row: the default and the variants for the
   D and Fortran language bits, each null when absent.  */
struct option_url_entry
{
  uint32_t suffix_offset;
  uint32_t d_suffix_offset;
  uint32_t fortran_suffix_offset;

  const char *suffix () const { return option_string (suffix_offset); }
  const char *d_suffix () const { return option_string (d_suffix_offset); }
  const char *fortran_suffix () const
  {
    return option_string (fortran_suffix_offset);
  }
};

/* One entry of a deferred option list.  */
struct deferred_option
{
  uint64_t option_index;
  const char *argument;
  int32_t value;
};

extern const option_descriptor option_table[];
extern const unsigned option_row_count;
/* Offsets into option_strings of the language names, by flag bit.  */
extern const uint32_t option_language_offsets[];
extern const unsigned option_language_count;

inline const char *
option_language_name (unsigned bit)
{
  return option_strings + option_language_offsets[bit];
}
extern const option_enum_descriptor option_enum_descriptors[];
extern const unsigned option_enum_descriptor_count;
extern const option_prefix_rule option_prefix_rules[];
extern const unsigned option_prefix_rule_count;
extern const option_url_entry option_url_table[];
extern const option_settings option_settings_image;

extern option_settings global_option_settings;
extern option_settings explicit_option_settings;

size_t lookup_option_text (const char *text, uint32_t language_mask);
int64_t parse_integer_argument (const char *text, int *error,
                                bool size_units);
int lookup_enum_value (const option_enum_value *values, const char *text,
                       size_t length, int64_t *value, uint32_t language_mask);
bool canonical_enum_text (const option_enum_value *values,
                          const char **text, int value,
                          uint32_t language_mask);
bool opt_enum_arg_to_value (size_t option_index, const char *text,
                            int *value, uint32_t language_mask);
const char *remap_option_prefix (const char *text, size_t length,
                                 const char **replacement);
void *option_field_address (int option_index, option_settings *settings);

/* The one joined, undocumented row of no language and no driver, target
   or common class; lookups and the suggestion builder stop at it.  */
bool placeholder_row_p (const option_descriptor *row);

/* True when row FLAGS apply under MASK (decoding and generated options).  */
bool option_fits_mask (uint32_t flags, uint32_t mask);

#endif
