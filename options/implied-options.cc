/* The implied-option tables.  Each row names a trigger, an option it
   switches on and the rule that gives the value; a row runs only when the
   user left the implied option alone, and the generated option runs
   through the handlers again, so implications chain.  */
#include "options/implied-options.h"

#include "libvesk/preprocessor-settings.h"
#include "options/opts-common.h"
#include "utility/assert-handler.h"

namespace {

// Decides how a row turns the trigger's value into the value handed to the implied option;
// implied_value below applies it.
enum implied_rule : uint8_t
{
  // Passes the trigger's value through unchanged, so turning the trigger off with 0 also hands 0
  // to the implied option.
  PLAIN,
  // The three *_IF_ON rules give a fixed level when the trigger is nonzero and 0 otherwise. For a
  // trigger value of 1 they give 1, 2 and 3; for 0 they all give 0.
  ONE_IF_ON,
  TWO_IF_ON,
  THREE_IF_ON,
  // The two format rules give 1 only when the trigger is nonzero and the recorded -Wformat= level
  // is above 0, or above 1 for the next rule, and 0 otherwise. At level 1, an ABOVE_0 row gets 1
  // while an ABOVE_1 row gets 0.
  IF_FORMAT_ABOVE_0,
  IF_FORMAT_ABOVE_1,
  // Ignores the trigger's value and gives 1 only when both -Wunused and -Wextra are already
  // nonzero in the settings. Rows under either trigger therefore reach the same answer.
  IF_UNUSED_AND_EXTRA
};

/* Rows marked so belong to the C and C++ tables but not to their
   Objective-C variants.  */
enum : uint8_t
{
  // A row's dialects bits are ANDed with the caller's skip mask. A row holding 0 never matches any
  // mask, so it always runs.
  ALL_DIALECTS = 0,
  NOT_OBJC = 1
};

// One implication: when the option numbered trigger is handled, the option numbered implied
// receives the value that rule computes.
struct implied_option
{
  unsigned trigger;
  unsigned implied;
  implied_rule rule;
  uint8_t dialects;
};

// A row array paired with its length. The walk reads rows only while the index is below count, so
// a null pointer with count 0 is valid.
struct implied_table
{
  const implied_option *rows;
  size_t count;
};

// Only valid on a true array and not on a pointer, since count is derived from sizeof; for
// example, a 4-row array gives count 4.
#define TABLE(rows) { rows, sizeof (rows) / sizeof (rows)[0] }

// Rows consulted for every language through common_handle_option_auto. One target can be a trigger
// further down: -Wextra yields -Wuninitialized, whose own row yields -Wmaybe_uninitialized.
// -Wunused-parameter has rows under both -Wextra and -Wunused, and both rows use the same rule.
const implied_option common_rows[] = {
  { OPT_Wextra, OPT_Wabsolute_value, PLAIN, 0 },
  { OPT_Wextra, OPT_Wcast_function_type, PLAIN, 0 },
  { OPT_Wextra, OPT_Wclobbered, PLAIN, 0 },
  { OPT_Wextra, OPT_Wempty_body, PLAIN, 0 },
  { OPT_Wextra, OPT_Wexpansion_to_defined, PLAIN, 0 },
  { OPT_Wextra, OPT_Wignored_qualifiers, PLAIN, 0 },
  { OPT_Wextra, OPT_Wmissing_field_initializers, PLAIN, 0 },
  { OPT_Wextra, OPT_Wmissing_parameter_type, PLAIN, 0 },
  { OPT_Wextra, OPT_Wold_style_declaration, PLAIN, 0 },
  { OPT_Wextra, OPT_Woverride_init, PLAIN, 0 },
  { OPT_Wextra, OPT_Wsign_compare, PLAIN, 0 },
  { OPT_Wextra, OPT_Wsized_deallocation, PLAIN, 0 },
  { OPT_Wextra, OPT_Wtype_limits, PLAIN, 0 },
  { OPT_Wextra, OPT_Wuninitialized, PLAIN, 0 },
  { OPT_Wextra, OPT_Wunused_but_set_parameter, IF_UNUSED_AND_EXTRA, 0 },
  { OPT_Wextra, OPT_Wunused_parameter, IF_UNUSED_AND_EXTRA, 0 },
  { OPT_Wpedantic, OPT_Wexpansion_to_defined, PLAIN, 0 },
  { OPT_Wshadow, OPT_Wshadow_ivar, PLAIN, 0 },
  { OPT_Wshadow, OPT_Wshadow_local_, PLAIN, 0 },
  { OPT_Wshadow_local_, OPT_Wshadow_compatible_local_, PLAIN, 0 },
  { OPT_Wuninitialized, OPT_Wmaybe_uninitialized, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_but_set_parameter, IF_UNUSED_AND_EXTRA, 0 },
  { OPT_Wunused, OPT_Wunused_but_set_variable, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_function, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_label, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_local_typedefs, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_parameter, IF_UNUSED_AND_EXTRA, 0 },
  { OPT_Wunused, OPT_Wunused_value, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_variable, PLAIN, 0 },
  { OPT_fnon_call_exceptions, OPT_fexceptions, PLAIN, 0 },
  { OPT_ftree_vectorize, OPT_ftree_loop_vectorize, PLAIN, 0 },
  { OPT_ftree_vectorize, OPT_ftree_slp_vectorize, PLAIN, 0 },
  { OPT_funroll_all_loops, OPT_funroll_loops, PLAIN, 0 },
  { OPT_funroll_loops, OPT_frename_registers, PLAIN, 0 },
  { OPT_funroll_loops, OPT_fweb, PLAIN, 0 },
  { OPT_fvar_tracking_uninit, OPT_fvar_tracking, PLAIN, 0 },
};

// Rows shared verbatim by the C and C++ tables, all triggered by -Wformat=. The ABOVE_1 rows need
// a format level of 2 or more, and the others need any nonzero level.
#define FORMAT_ROWS                                                          \
  { OPT_Wformat_, OPT_Wformat_contains_nul, IF_FORMAT_ABOVE_0, 0 },          \
  { OPT_Wformat_, OPT_Wformat_diag, IF_FORMAT_ABOVE_0, 0 },                  \
  { OPT_Wformat_, OPT_Wformat_extra_args, IF_FORMAT_ABOVE_0, 0 },            \
  { OPT_Wformat_, OPT_Wformat_nonliteral, IF_FORMAT_ABOVE_1, 0 },            \
  { OPT_Wformat_, OPT_Wformat_overflow_, IF_FORMAT_ABOVE_0, 0 },             \
  { OPT_Wformat_, OPT_Wformat_security, IF_FORMAT_ABOVE_1, 0 },              \
  { OPT_Wformat_, OPT_Wformat_truncation_, IF_FORMAT_ABOVE_0, 0 },           \
  { OPT_Wformat_, OPT_Wformat_y2k, IF_FORMAT_ABOVE_1, 0 },                   \
  { OPT_Wformat_, OPT_Wformat_zero_length, IF_FORMAT_ABOVE_0, 0 },           \
  { OPT_Wformat_, OPT_Wnonnull, IF_FORMAT_ABOVE_0, 0 }

// Also serves Objective-C, with the NOT_OBJC rows skipped. A target can appear under more than one
// trigger, as -Wmain does under -Wall and -Wpedantic, and each such row is tried on its own.
const implied_option c_rows[] = {
  { OPT_Wabi, OPT_Wpsabi, PLAIN, 0 },
  { OPT_Wall, OPT_Waddress, PLAIN, 0 },
  { OPT_Wall, OPT_Warray_bounds_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Warray_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Warray_parameter_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wbool_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wbool_operation, PLAIN, 0 },
  { OPT_Wall, OPT_Wchar_subscripts, PLAIN, 0 },
  { OPT_Wall, OPT_Wcomment, PLAIN, 0 },
  { OPT_Wall, OPT_Wdangling_pointer_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wduplicate_decl_specifier, PLAIN, 0 },
  { OPT_Wall, OPT_Wenum_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wenum_int_mismatch, PLAIN, 0 },
  { OPT_Wall, OPT_Wformat_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wframe_address, PLAIN, 0 },
  { OPT_Wall, OPT_Wimplicit, PLAIN, 0 },
  { OPT_Wall, OPT_Winfinite_recursion, PLAIN, 0 },
  { OPT_Wall, OPT_Wint_in_bool_context, PLAIN, 0 },
  { OPT_Wall, OPT_Wlogical_not_parentheses, PLAIN, 0 },
  { OPT_Wall, OPT_Wmain, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wmaybe_uninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wmemset_elt_size, PLAIN, 0 },
  { OPT_Wall, OPT_Wmemset_transposed_args, PLAIN, 0 },
  { OPT_Wall, OPT_Wmisleading_indentation, PLAIN, NOT_OBJC },
  { OPT_Wall, OPT_Wmismatched_dealloc, PLAIN, 0 },
  { OPT_Wall, OPT_Wmismatched_new_delete, PLAIN, 0 },
  { OPT_Wall, OPT_Wmissing_attributes, PLAIN, 0 },
  { OPT_Wall, OPT_Wmissing_braces, PLAIN, 0 },
  { OPT_Wall, OPT_Wmultistatement_macros, PLAIN, 0 },
  { OPT_Wall, OPT_Wnonnull, PLAIN, 0 },
  { OPT_Wall, OPT_Wnonnull_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wopenmp_simd, PLAIN, NOT_OBJC },
  { OPT_Wall, OPT_Wpacked_not_aligned, PLAIN, 0 },
  { OPT_Wall, OPT_Wparentheses, PLAIN, 0 },
  { OPT_Wall, OPT_Wpointer_sign, PLAIN, 0 },
  { OPT_Wall, OPT_Wrestrict, PLAIN, 0 },
  { OPT_Wall, OPT_Wreturn_type, PLAIN, 0 },
  { OPT_Wall, OPT_Wsequence_point, PLAIN, 0 },
  { OPT_Wall, OPT_Wsizeof_array_div, PLAIN, 0 },
  { OPT_Wall, OPT_Wsizeof_pointer_div, PLAIN, 0 },
  { OPT_Wall, OPT_Wsizeof_pointer_memaccess, PLAIN, 0 },
  { OPT_Wall, OPT_Wstrict_aliasing_, THREE_IF_ON, 0 },
  { OPT_Wall, OPT_Wstrict_overflow_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wstringop_overflow_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wstringop_overread, PLAIN, 0 },
  { OPT_Wall, OPT_Wstringop_truncation, PLAIN, 0 },
  { OPT_Wall, OPT_Wswitch, PLAIN, 0 },
  { OPT_Wall, OPT_Wtautological_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wtrigraphs, PLAIN, 0 },
  { OPT_Wall, OPT_Wuninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wunknown_pragmas, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wunused, PLAIN, 0 },
  { OPT_Wall, OPT_Wuse_after_free_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wvla_parameter, PLAIN, 0 },
  { OPT_Wall, OPT_Wvolatile_register_var, PLAIN, 0 },
  { OPT_Wall, OPT_Wzero_length_bounds, PLAIN, 0 },
  { OPT_Wcxx_compat, OPT_Wenum_compare, PLAIN, 0 },
  { OPT_Wcxx_compat, OPT_Wenum_int_mismatch, PLAIN, 0 },
  { OPT_Wc90_c99_compat, OPT_Wlong_long, PLAIN, 0 },
  { OPT_Wconversion, OPT_Wfloat_conversion, PLAIN, 0 },
  { OPT_Wconversion, OPT_Wsign_conversion, PLAIN, 0 },
  { OPT_Wextra, OPT_Walloc_size, PLAIN, 0 },
  { OPT_Wextra, OPT_Wcalloc_transposed_args, PLAIN, 0 },
  { OPT_Wextra, OPT_Wenum_conversion, PLAIN, 0 },
  { OPT_Wextra, OPT_Wimplicit_fallthrough_, THREE_IF_ON, 0 },
  { OPT_Wextra, OPT_Wstring_compare, PLAIN, 0 },
  FORMAT_ROWS,
  { OPT_Wimplicit, OPT_Wimplicit_function_declaration, PLAIN, 0 },
  { OPT_Wimplicit, OPT_Wimplicit_int, PLAIN, 0 },
  { OPT_Wparentheses, OPT_Wdangling_else, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wendif_labels, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wmain, TWO_IF_ON, 0 },
  { OPT_Wpedantic, OPT_Woverlength_strings, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wpointer_arith, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wpointer_sign, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wvariadic_macros, PLAIN, 0 },
  { OPT_Wtraditional, OPT_Wvariadic_macros, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_variable, PLAIN, 0 },
  { OPT_Wunused_variable, OPT_Wunused_const_variable_, ONE_IF_ON, 0 },
};

// Also serves Objective-C++, with the NOT_OBJC rows skipped. Unlike the C table, -Wall here also
// reaches -Wsign-compare and the C++ compatibility warnings.
const implied_option cxx_rows[] = {
  { OPT_Wabi, OPT_Wnoexcept_type, PLAIN, 0 },
  { OPT_Wabi, OPT_Wpsabi, PLAIN, 0 },
  { OPT_Wall, OPT_Waddress, PLAIN, 0 },
  { OPT_Wall, OPT_Waligned_new_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Warray_bounds_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Warray_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Warray_parameter_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wbool_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wbool_operation, PLAIN, 0 },
  { OPT_Wall, OPT_Wcxx11_compat, PLAIN, 0 },
  { OPT_Wall, OPT_Wcxx14_compat, PLAIN, 0 },
  { OPT_Wall, OPT_Wcxx17_compat, PLAIN, 0 },
  { OPT_Wall, OPT_Wcxx20_compat, PLAIN, 0 },
  { OPT_Wall, OPT_Wcatch_value_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wchar_subscripts, PLAIN, 0 },
  { OPT_Wall, OPT_Wclass_memaccess, PLAIN, 0 },
  { OPT_Wall, OPT_Wcomment, PLAIN, 0 },
  { OPT_Wall, OPT_Wdangling_pointer_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wdangling_reference, PLAIN, 0 },
  { OPT_Wall, OPT_Wdelete_non_virtual_dtor, PLAIN, 0 },
  { OPT_Wall, OPT_Wformat_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wframe_address, PLAIN, 0 },
  { OPT_Wall, OPT_Winfinite_recursion, PLAIN, 0 },
  { OPT_Wall, OPT_Winit_self, PLAIN, 0 },
  { OPT_Wall, OPT_Wint_in_bool_context, PLAIN, 0 },
  { OPT_Wall, OPT_Wlogical_not_parentheses, PLAIN, 0 },
  { OPT_Wall, OPT_Wmaybe_uninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wmemset_elt_size, PLAIN, 0 },
  { OPT_Wall, OPT_Wmemset_transposed_args, PLAIN, 0 },
  { OPT_Wall, OPT_Wmisleading_indentation, PLAIN, NOT_OBJC },
  { OPT_Wall, OPT_Wmismatched_dealloc, PLAIN, 0 },
  { OPT_Wall, OPT_Wmismatched_new_delete, PLAIN, 0 },
  { OPT_Wall, OPT_Wmissing_attributes, PLAIN, 0 },
  { OPT_Wall, OPT_Wmultistatement_macros, PLAIN, 0 },
  { OPT_Wall, OPT_Wnarrowing, PLAIN, 0 },
  { OPT_Wall, OPT_Wnonnull, PLAIN, 0 },
  { OPT_Wall, OPT_Wnonnull_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wopenmp_simd, PLAIN, NOT_OBJC },
  { OPT_Wall, OPT_Woverloaded_virtual_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wpacked_not_aligned, PLAIN, 0 },
  { OPT_Wall, OPT_Wparentheses, PLAIN, 0 },
  { OPT_Wall, OPT_Wpessimizing_move, PLAIN, 0 },
  { OPT_Wall, OPT_Wrange_loop_construct, PLAIN, 0 },
  { OPT_Wall, OPT_Wreorder, PLAIN, 0 },
  { OPT_Wall, OPT_Wrestrict, PLAIN, 0 },
  { OPT_Wall, OPT_Wreturn_type, PLAIN, 0 },
  { OPT_Wall, OPT_Wself_move, PLAIN, 0 },
  { OPT_Wall, OPT_Wsequence_point, PLAIN, 0 },
  { OPT_Wall, OPT_Wsign_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wsizeof_array_div, PLAIN, 0 },
  { OPT_Wall, OPT_Wsizeof_pointer_div, PLAIN, 0 },
  { OPT_Wall, OPT_Wsizeof_pointer_memaccess, PLAIN, 0 },
  { OPT_Wall, OPT_Wstrict_aliasing_, THREE_IF_ON, 0 },
  { OPT_Wall, OPT_Wstrict_overflow_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wstringop_overflow_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wstringop_overread, PLAIN, 0 },
  { OPT_Wall, OPT_Wstringop_truncation, PLAIN, 0 },
  { OPT_Wall, OPT_Wswitch, PLAIN, 0 },
  { OPT_Wall, OPT_Wtautological_compare, PLAIN, 0 },
  { OPT_Wall, OPT_Wtrigraphs, PLAIN, 0 },
  { OPT_Wall, OPT_Wuninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wunknown_pragmas, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Wunused, PLAIN, 0 },
  { OPT_Wall, OPT_Wuse_after_free_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wvla_parameter, PLAIN, 0 },
  { OPT_Wall, OPT_Wvolatile_register_var, PLAIN, 0 },
  { OPT_Wall, OPT_Wzero_length_bounds, PLAIN, 0 },
  { OPT_Wcxx11_compat, OPT_Wnarrowing, PLAIN, 0 },
  { OPT_Wcxx17_compat, OPT_Wnoexcept_type, PLAIN, 0 },
  { OPT_Wconversion, OPT_Wfloat_conversion, PLAIN, 0 },
  { OPT_Weffcxx, OPT_Wdelete_non_virtual_dtor, PLAIN, 0 },
  { OPT_Weffcxx, OPT_Wnon_virtual_dtor, PLAIN, 0 },
  { OPT_Wextra, OPT_Walloc_size, PLAIN, 0 },
  { OPT_Wextra, OPT_Wcalloc_transposed_args, PLAIN, 0 },
  { OPT_Wextra, OPT_Wdeprecated_copy, PLAIN, 0 },
  { OPT_Wextra, OPT_Wimplicit_fallthrough_, THREE_IF_ON, 0 },
  { OPT_Wextra, OPT_Wredundant_move, PLAIN, 0 },
  { OPT_Wextra, OPT_Wstring_compare, PLAIN, 0 },
  FORMAT_ROWS,
  { OPT_Wparentheses, OPT_Wdangling_else, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wendif_labels, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wmain, TWO_IF_ON, 0 },
  { OPT_Wpedantic, OPT_Woverlength_strings, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wpointer_arith, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wvariadic_macros, PLAIN, 0 },
  { OPT_Wtraditional, OPT_Wvariadic_macros, PLAIN, 0 },
  { OPT_Wunused, OPT_Wunused_variable, PLAIN, 0 },
};

// Every D row is triggered by -Wextra and passes its value through unchanged.
const implied_option d_rows[] = {
  { OPT_Wextra, OPT_Waddress, PLAIN, 0 },
  { OPT_Wextra, OPT_Wcast_result, PLAIN, 0 },
  { OPT_Wextra, OPT_Wmismatched_special_enum, PLAIN, 0 },
  { OPT_Wextra, OPT_Wunknown_pragmas, PLAIN, 0 },
};

// Almost every row is a plain warning implication; the last one is triggered by a
// language-standard option instead.
const implied_option fortran_rows[] = {
  { OPT_Wall, OPT_Waliasing, PLAIN, 0 },
  { OPT_Wall, OPT_Wampersand, PLAIN, 0 },
  { OPT_Wall, OPT_Wc_binding_type, PLAIN, 0 },
  { OPT_Wall, OPT_Wcharacter_truncation, PLAIN, 0 },
  { OPT_Wall, OPT_Wconversion, PLAIN, 0 },
  { OPT_Wall, OPT_Winteger_division, PLAIN, 0 },
  { OPT_Wall, OPT_Wintrinsic_shadow, PLAIN, 0 },
  { OPT_Wall, OPT_Wintrinsics_std, PLAIN, 0 },
  { OPT_Wall, OPT_Wline_truncation, PLAIN, 0 },
  { OPT_Wall, OPT_Wmaybe_uninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wreal_q_constant, PLAIN, 0 },
  { OPT_Wall, OPT_Wreturn_type, PLAIN, 0 },
  { OPT_Wall, OPT_Wsurprising, PLAIN, 0 },
  { OPT_Wall, OPT_Wtabs, PLAIN, 0 },
  { OPT_Wall, OPT_Wtarget_lifetime, PLAIN, 0 },
  { OPT_Wall, OPT_Wundefined_do_loop, PLAIN, 0 },
  { OPT_Wall, OPT_Wuninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wunused, PLAIN, 0 },
  { OPT_Wall, OPT_Wunused_dummy_argument, PLAIN, 0 },
  { OPT_Wall, OPT_Wzerotrip, PLAIN, 0 },
  { OPT_Wextra, OPT_Wcompare_reals, PLAIN, 0 },
  { OPT_Wextra, OPT_Wdo_subscript, PLAIN, 0 },
  { OPT_Wextra, OPT_Wfunction_elimination, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wampersand, PLAIN, 0 },
  { OPT_Wpedantic, OPT_Wtabs, PLAIN, 0 },
  { OPT_Wrealloc_lhs_all, OPT_Wrealloc_lhs, PLAIN, 0 },
  { OPT_std_legacy, OPT_fallow_argument_mismatch, PLAIN, 0 },
};

// The link-time table keeps three of the format rows, all with the ABOVE_0 rule, plus a subset of
// the -Wall rows.
const implied_option lto_rows[] = {
  { OPT_Wall, OPT_Warray_bounds_, ONE_IF_ON, 0 },
  { OPT_Wall, OPT_Winfinite_recursion, PLAIN, 0 },
  { OPT_Wall, OPT_Wmaybe_uninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wnonnull, PLAIN, 0 },
  { OPT_Wall, OPT_Wstringop_overflow_, TWO_IF_ON, 0 },
  { OPT_Wall, OPT_Wstringop_overread, PLAIN, 0 },
  { OPT_Wall, OPT_Wstringop_truncation, PLAIN, 0 },
  { OPT_Wall, OPT_Wuninitialized, PLAIN, 0 },
  { OPT_Wall, OPT_Wuse_after_free_, TWO_IF_ON, 0 },
  { OPT_Wformat_, OPT_Wformat_overflow_, IF_FORMAT_ABOVE_0, 0 },
  { OPT_Wformat_, OPT_Wformat_truncation_, IF_FORMAT_ABOVE_0, 0 },
  { OPT_Wformat_, OPT_Wnonnull, IF_FORMAT_ABOVE_0, 0 },
};

// A single row, whose rule maps any nonzero value to 1.
const implied_option rust_rows[] = {
  { OPT_Wunused_variable, OPT_Wunused_const_variable_, ONE_IF_ON, 0 },
};

// VALUE is the trigger's value. SETTINGS is read only by the IF_UNUSED_AND_EXTRA rule. For
// example, a THREE_IF_ON row with value 1 returns 3, and a PLAIN row with value 5 returns 5.
int64_t
implied_value (implied_rule rule, int64_t value, option_settings *settings)
{
  switch (rule)
    {
    case PLAIN:
      return value;
    case ONE_IF_ON:
      return value ? 1 : 0;
    case TWO_IF_ON:
      return value ? 2 : 0;
    case THREE_IF_ON:
      return value ? 3 : 0;
    case IF_FORMAT_ABOVE_0:
      // The && produces a bool, which the int64_t return turns into 0 or 1.
      return value
             && option_field_value (&global_option_settings, OPT_Wformat_) > 0;
    case IF_FORMAT_ABOVE_1:
      return value
             && option_field_value (&global_option_settings, OPT_Wformat_) > 1;
    case IF_UNUSED_AND_EXTRA:
      // Reads the settings being updated, so the result reflects whether both options are on at
      // the moment the row runs.
      return option_field_value (settings, OPT_Wunused)
             && option_field_value (settings, OPT_Wextra);
    }
  // Reached only by a rule value outside the enumerators, which then behaves like PLAIN.
  return value;
}

// True when the explicit settings hold a nonzero entry for INDEX. If the option has no field
// address there, the && stops before any value is read, and the option counts as not given.
bool
given_by_user_p (option_settings *explicit_settings, size_t index)
{
  return option_field_address ((int) index, explicit_settings)
         && option_field_value (explicit_settings, index) != 0;
}

// Walks the whole table for each handled option. Each row that matches the trigger, is not
// excluded by the skip mask, and whose target the user did not give generates its implied option
// with the rule's value. Returns true whatever the rows do.
bool
apply_implied (implied_table table, uint8_t skipped_dialects,
               option_settings *settings, option_settings *explicit_settings,
               size_t trigger, int64_t value, uint32_t language_mask,
               int kind, location_id location,
               const option_handler_set *handlers, diagnostics_state *state)
{
  for (size_t i = 0; i < table.count; i++)
    {
      const implied_option *row = &table.rows[i];
      if (row->trigger != trigger || (row->dialects & skipped_dialects))
        continue;
      // Skips the row when the user already gave the implied option, so an implication never
      // overrides that choice.
      if (given_by_user_p (explicit_settings, row->implied))
        continue;
      // Passes no argument text, the computed numeric value, and the caller's language mask, kind,
      // location, handlers and diagnostics state unchanged.
      apply_generated_option (settings, explicit_settings, row->implied,
                              nullptr,
                              implied_value (row->rule, value, settings),
                              language_mask, kind, location, handlers, true,
                              state);
    }
  return true;
}

} // namespace

// Unlike the per-language handlers, this one takes the trigger index and value from DECODED and
// uses an empty skip mask, so every common row is eligible.
bool
common_handle_option_auto (option_settings *settings,
                           option_settings *explicit_settings,
                           const parsed_option *decoded,
                           uint32_t language_mask, int kind,
                           location_id location,
                           const option_handler_set *handlers,
                           diagnostics_state *state)
{
  // A decoded option with more than two canonical parts is reported as an internal assertion
  // failure before its rows are applied.
  if (decoded->canonical_count > 2)
    report_internal_assertion_failure ("options", 22912, __func__);
  return apply_implied (TABLE (common_rows), 0, settings, explicit_settings,
                        decoded->option_index, decoded->value, language_mask,
                        kind, location, handlers, state);
}

// Each expansion defines one implied_options_fn around apply_implied. The unnamed const char *
// parameter receives the option's argument text and is never read, because every rule works from
// the numeric value.
#define LANGUAGE_HANDLER(name, table, skipped)                              \
  bool name (option_settings *settings, option_settings *explicit_settings, \
             size_t trigger, const char *, int64_t value,                   \
             uint32_t language_mask, int kind, location_id location,        \
             const option_handler_set *handlers, diagnostics_state *state)  \
  {                                                                          \
    return apply_implied (table, skipped, settings, explicit_settings,       \
                          trigger, value, language_mask, kind, location,     \
                          handlers, state);                                  \
  }

// The table for languages without implications; with count 0, apply_implied returns true without
// reading a row.
static const implied_table no_rows = { nullptr, 0 };

// The Objective-C and Objective-C++ handlers reuse the C and C++ tables with NOT_OBJC as their
// skip mask; every other handler skips nothing.
LANGUAGE_HANDLER (implied_options_ada, no_rows, 0)
LANGUAGE_HANDLER (implied_options_adascil, no_rows, 0)
LANGUAGE_HANDLER (implied_options_adawhy, no_rows, 0)
LANGUAGE_HANDLER (implied_options_c, TABLE (c_rows), 0)
LANGUAGE_HANDLER (implied_options_cxx, TABLE (cxx_rows), 0)
LANGUAGE_HANDLER (implied_options_d, TABLE (d_rows), 0)
LANGUAGE_HANDLER (implied_options_fortran, TABLE (fortran_rows), 0)
LANGUAGE_HANDLER (implied_options_go, no_rows, 0)
LANGUAGE_HANDLER (implied_options_lto, TABLE (lto_rows), 0)
LANGUAGE_HANDLER (implied_options_welddump, no_rows, 0)
LANGUAGE_HANDLER (implied_options_modula2, no_rows, 0)
LANGUAGE_HANDLER (implied_options_objc, TABLE (c_rows), NOT_OBJC)
LANGUAGE_HANDLER (implied_options_objcxx, TABLE (cxx_rows), NOT_OBJC)
LANGUAGE_HANDLER (implied_options_rust, TABLE (rust_rows), 0)

/* The preprocessor's copies of the warning settings.  Four of them are
   plain flags on its side.  */
namespace {

// Tells the copy routines which type sits at a pair's offset, and so which cast and conversion
// they use to read and write it.
enum pp_field_kind : uint8_t
{
  // A bool field: writing stores value != 0, and reading gives 0 or 1.
  PP_BOOL,
  // Writing stores the value converted to unsigned char, so with eight-bit chars 258 is stored as
  // 2 and reads back as 2.
  PP_BYTE,
  // Writing converts to signed char, so -1 is stored and read back as -1.
  PP_SIGNED_BYTE,
  // Narrows the 64-bit value to int on write and widens it back on read.
  PP_INT,
  // A one-byte field written as 0 or 1 like PP_BOOL, but read back as an unsigned byte.
  PP_FLAG
};

// Binds an option index to a preprocessor_settings field by byte offset, so one write routine and
// one read routine can handle every listed field.
struct preprocessor_pair
{
  unsigned option;
  size_t offset;
  pp_field_kind kind;
};

// Fails to compile if FIELD is not a member of preprocessor_settings. KIND must match that
// member's real type, since nothing checks it.
#define PAIR(option, field, kind)                                            \
  { option, offsetof (preprocessor_settings, field), kind }

// Each option appears at most once here, so a call to copy_option_to_preprocessor writes at most
// one field.
const preprocessor_pair preprocessor_pairs[] = {
  PAIR (OPT_Wbidi_chars_, bidi_warning_mode, PP_BYTE),
  PAIR (OPT_Wbuiltin_macro_redefined, warn_builtin_redefinition, PP_BOOL),
  PAIR (OPT_Wcxx_compat, warn_cxx_operator_words, PP_BOOL),
  PAIR (OPT_Wcxx11_compat, compat_cxx11_warnings, PP_FLAG),
  PAIR (OPT_Wcxx20_compat, warn_cxx20_compat, PP_FLAG),
  PAIR (OPT_Wc11_c23_compat, compat_c23_warnings, PP_SIGNED_BYTE),
  PAIR (OPT_Wc90_c99_compat, compat_c90_warnings, PP_SIGNED_BYTE),
  PAIR (OPT_Wcomment, warn_comment_nesting, PP_BOOL),
  PAIR (OPT_Wdate_time, warn_time_macros, PP_BOOL),
  PAIR (OPT_Wdeprecated, warn_deprecated_forms, PP_BOOL),
  PAIR (OPT_Wendif_labels, warn_directive_trailing_tokens, PP_BOOL),
  PAIR (OPT_Wexpansion_to_defined, warn_defined_from_macro, PP_BOOL),
  PAIR (OPT_Winvalid_pch, warn_invalid_pch, PP_FLAG),
  PAIR (OPT_Winvalid_utf8, warn_bad_utf8, PP_BYTE),
  PAIR (OPT_Wliteral_suffix, warn_literal_suffix_spacing, PP_BOOL),
  PAIR (OPT_Wlong_long, warn_long_long_constants, PP_BOOL),
  PAIR (OPT_Wmissing_include_dirs, warn_missing_include_dirs, PP_BOOL),
  PAIR (OPT_Wmultichar, warn_multichar_constants, PP_BOOL),
  PAIR (OPT_Wnormalized_, normalization_check, PP_INT),
  PAIR (OPT_Wpedantic, pedantic, PP_BOOL),
  PAIR (OPT_Wtraditional, warn_traditional_diffs, PP_BOOL),
  PAIR (OPT_Wtrigraphs, warn_trigraph_use, PP_BYTE),
  PAIR (OPT_Wundef, warn_undefined_in_if, PP_BOOL),
  PAIR (OPT_Wunicode, warn_unicode, PP_FLAG),
  PAIR (OPT_Wvariadic_macros, warn_variadic_forms, PP_BOOL),
};

#undef PAIR

// Stores VALUE at the pair's offset with the width and conversion its kind names; a kind outside
// the five enumerators writes nothing.
void
write_preprocessor_field (preprocessor_settings *preprocessor,
                          const preprocessor_pair &pair, int64_t value)
{
  // Adding the offset to a char pointer counts it in bytes, which is the unit offsetof gives.
  char *field = reinterpret_cast<char *> (preprocessor) + pair.offset;
  switch (pair.kind)
    {
    case PP_BOOL:
      *reinterpret_cast<bool *> (field) = value != 0;
      break;
    case PP_FLAG:
      *reinterpret_cast<unsigned char *> (field) = value != 0;
      break;
    case PP_BYTE:
      *reinterpret_cast<unsigned char *> (field) = (unsigned char) value;
      break;
    case PP_SIGNED_BYTE:
      *reinterpret_cast<signed char *> (field) = (signed char) value;
      break;
    case PP_INT:
      *reinterpret_cast<int *> (field) = (int) value;
      break;
    }
}

// Returns the field widened to int64_t. An unsigned byte holding 200 returns 200, and a signed
// byte holding -3 returns -3.
int64_t
read_preprocessor_field (const preprocessor_settings *preprocessor,
                         const preprocessor_pair &pair)
{
  const char *field
    = reinterpret_cast<const char *> (preprocessor) + pair.offset;
  switch (pair.kind)
    {
    case PP_BOOL:
      return *reinterpret_cast<const bool *> (field);
    case PP_FLAG:
    case PP_BYTE:
      return *reinterpret_cast<const unsigned char *> (field);
    case PP_SIGNED_BYTE:
      return *reinterpret_cast<const signed char *> (field);
    case PP_INT:
      return *reinterpret_cast<const int *> (field);
    }
  // Only a kind outside the enumerators reaches this line, and such a pair reads as 0.
  return 0;
}

} // namespace

// Scans every pair for OPTION_INDEX and writes the option's current value into the matching field.
// An option with no pair leaves PREPROCESSOR unchanged.
void
copy_option_to_preprocessor (const option_settings *settings,
                             size_t option_index,
                             preprocessor_settings *preprocessor)
{
  for (const preprocessor_pair &pair : preprocessor_pairs)
    if (pair.option == option_index)
      write_preprocessor_field (
        preprocessor, pair,
        option_field_value (const_cast<option_settings *> (settings),
                            option_index));
}

// Overwrites every listed option in SETTINGS with its preprocessor field, including options the
// preprocessor never changed. A PP_BOOL or PP_FLAG field that was written by the copy above comes
// back as 0 or 1.
void
copy_preprocessor_warnings_to_options (
  option_settings *settings, const preprocessor_settings *preprocessor)
{
  for (const preprocessor_pair &pair : preprocessor_pairs)
    set_option_field (settings, pair.option,
                      read_preprocessor_field (preprocessor, pair));
}
