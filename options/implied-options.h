/* Options that other options switch on, for the common options and per
   option language, and the copying of the warning settings that the
   preprocessor keeps a copy of.  */
#ifndef TAV_OPTIONS_IMPLIED_OPTIONS_H
#define TAV_OPTIONS_IMPLIED_OPTIONS_H

#include <cstdint>

#include "options/decode.h"
#include "options/option-table.h"

struct diagnostics_state;
struct option_handler_set;
struct preprocessor_settings;
typedef uint32_t location_id;

/* Applies the table shared by all languages to the decoded option, and returns the result of
   apply_implied, which is true. */
bool common_handle_option_auto (option_settings *settings,
                                option_settings *explicit_settings,
                                const parsed_option *decoded,
                                uint32_t language_mask, int kind,
                                location_id location,
                                const option_handler_set *handlers,
                                diagnostics_state *state);

/* The signature shared by all the per-language handlers below. TRIGGER is the index of the option
   just handled and is matched against each row's trigger. ARGUMENT is accepted but not read, and
   VALUE feeds each matching row's rule. */
typedef bool implied_options_fn (option_settings *settings,
                                 option_settings *explicit_settings,
                                 size_t trigger, const char *argument,
                                 int64_t value, uint32_t language_mask,
                                 int kind, location_id location,
                                 const option_handler_set *handlers,
                                 diagnostics_state *state);

/* The ada, adascil, adawhy, go, welddump and modula2 handlers walk an empty table, so they
   generate nothing and just return true. */
implied_options_fn implied_options_ada;
implied_options_fn implied_options_adascil;
implied_options_fn implied_options_adawhy;
implied_options_fn implied_options_c;
implied_options_fn implied_options_cxx;
implied_options_fn implied_options_d;
implied_options_fn implied_options_fortran;
implied_options_fn implied_options_go;
implied_options_fn implied_options_lto;
implied_options_fn implied_options_welddump;
implied_options_fn implied_options_modula2;
/* The objc and objcxx handlers reuse the C and C++ tables but leave out the rows marked as not
   belonging to the Objective-C variants. */
implied_options_fn implied_options_objc;
implied_options_fn implied_options_objcxx;
implied_options_fn implied_options_rust;

/* Writes the current value of OPTION_INDEX into its paired preprocessor field. An option with no
   paired field leaves PREPROCESSOR untouched. */
void copy_option_to_preprocessor (const option_settings *settings,
                                  size_t option_index,
                                  preprocessor_settings *preprocessor);
/* Copies each paired preprocessor field back into SETTINGS. Afterwards every listed option holds
   the preprocessor's value, converted by the field's kind. */
void copy_preprocessor_warnings_to_options (
  option_settings *settings, const preprocessor_settings *preprocessor);

#endif
