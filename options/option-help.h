/* The --help, --help= and --target-help listings of the option table:
   sections chosen by class and language, each option with its help text or
   its current state wrapped to the terminal width, then the value lists of
   enum and target-supplied arguments.  */
#ifndef TAV_OPTIONS_OPTION_HELP_H
#define TAV_OPTIONS_OPTION_HELP_H

#include <cstddef>
#include <cstdint>

#include "options/option-table.h"

struct help_class_row
{
  const char *name;
  uint32_t flag;
};

/* The classes a --help= item may name, then a row with no name.  */
extern const help_class_row help_class_rows[];

void print_specific_help (uint32_t include, uint32_t exclude, uint32_t any,
                          option_settings *settings, uint32_t language_mask);
void list_matching_options (uint32_t include, uint32_t exclude, uint32_t any,
                            int columns, option_settings *settings,
                            uint32_t language_mask);
void process_help_argument (option_settings *settings,
                            uint32_t language_mask, const char *argument);
void print_hardened_options (void);
/* LEFT (LEFT_LENGTH bytes) in the left column and HELP beside it, cut into
   lines that fit COLUMNS.  */
void wrap_help (const char *help, const char *left, size_t left_length,
                int columns);

#endif
