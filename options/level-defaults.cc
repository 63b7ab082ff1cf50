/* Option defaults by optimisation level and the finishing step of the
   settings.  The level defaults are applied as generated options and never
   consult the explicitly-set twin, so a host that wants the user's options
   to win applies them afterwards; the finishing rules do consult it.  */
#include "options/level-defaults.h"

#include <cerrno>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "options/decode.h"
#include "options/hooks.h"
#include "options/opts-common.h"
#include "options/opts.h"
#include "utility/assert-handler.h"

// Only ever set to true here, by finish_hardening, when the stack-protector level was left unset
// and -fhardened chose it; nothing shown clears it again.
bool stack_protector_from_hardened;

// Rows are level class, option index, argument and value, ended by the LEVEL_END row where
// apply_table stops. Rows run in order, so a later row for the same option wins: at -O3 both
// fvect_cost_model_ rows apply and -1 replaces -3. For a plain flag, a row whose class does not
// apply still writes the opposite value. For example, fomit_frame_pointer gets 0 at -O0, and
// fsemantic_interposition gets 1 without -Ofast.
const level_default_row common_level_defaults[] = {
  { LEVEL_1, OPT_fcombine_stack_adjustments, nullptr, 1 },
  { LEVEL_1, OPT_fcompare_elim, nullptr, 1 },
  { LEVEL_1, OPT_fcprop_registers, nullptr, 1 },
  { LEVEL_1, OPT_fdefer_pop, nullptr, 1 },
  { LEVEL_1, OPT_fforward_propagate, nullptr, 1 },
  { LEVEL_1, OPT_fguess_branch_probability, nullptr, 1 },
  { LEVEL_1, OPT_fipa_profile, nullptr, 1 },
  { LEVEL_1, OPT_fipa_pure_const, nullptr, 1 },
  { LEVEL_1, OPT_fipa_reference, nullptr, 1 },
  { LEVEL_1, OPT_fipa_reference_addressable, nullptr, 1 },
  { LEVEL_1, OPT_fmerge_constants, nullptr, 1 },
  { LEVEL_1, OPT_fomit_frame_pointer, nullptr, 1 },
  { LEVEL_1, OPT_freorder_blocks, nullptr, 1 },
  { LEVEL_1, OPT_fshrink_wrap, nullptr, 1 },
  { LEVEL_1, OPT_fsplit_wide_types, nullptr, 1 },
  { LEVEL_1, OPT_fthread_jumps, nullptr, 1 },
  { LEVEL_1, OPT_ftree_builtin_call_dce, nullptr, 1 },
  { LEVEL_1, OPT_ftree_ccp, nullptr, 1 },
  { LEVEL_1, OPT_ftree_ch, nullptr, 1 },
  { LEVEL_1, OPT_ftree_coalesce_vars, nullptr, 1 },
  { LEVEL_1, OPT_ftree_copy_prop, nullptr, 1 },
  { LEVEL_1, OPT_ftree_dce, nullptr, 1 },
  { LEVEL_1, OPT_ftree_dominator_opts, nullptr, 1 },
  { LEVEL_1, OPT_ftree_fre, nullptr, 1 },
  { LEVEL_1, OPT_ftree_sink, nullptr, 1 },
  { LEVEL_1, OPT_ftree_slsr, nullptr, 1 },
  { LEVEL_1, OPT_ftree_ter, nullptr, 1 },
  { LEVEL_1, OPT_fvar_tracking, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fbranch_count_reg, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fdse, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fif_conversion, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fif_conversion2, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_finline_functions_called_once, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fmove_loop_invariants, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fmove_loop_stores, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fssa_phiopt, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_fipa_modref, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_ftree_bit_ccp, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_ftree_dse, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_ftree_pta, nullptr, 1 },
  { LEVEL_1_NO_DEBUG, OPT_ftree_sra, nullptr, 1 },
  { LEVEL_2, OPT_fcaller_saves, nullptr, 1 },
  { LEVEL_2, OPT_fcode_hoisting, nullptr, 1 },
  { LEVEL_2, OPT_fcrossjumping, nullptr, 1 },
  { LEVEL_2, OPT_fcse_follow_jumps, nullptr, 1 },
  { LEVEL_2, OPT_fdevirtualize, nullptr, 1 },
  { LEVEL_2, OPT_fdevirtualize_speculatively, nullptr, 1 },
  { LEVEL_2, OPT_fexpensive_optimizations, nullptr, 1 },
  { LEVEL_2, OPT_fgcse, nullptr, 1 },
  { LEVEL_2, OPT_fhoist_adjacent_loads, nullptr, 1 },
  { LEVEL_2, OPT_findirect_inlining, nullptr, 1 },
  { LEVEL_2, OPT_finline_small_functions, nullptr, 1 },
  { LEVEL_2, OPT_fipa_bit_cp, nullptr, 1 },
  { LEVEL_2, OPT_fipa_cp, nullptr, 1 },
  { LEVEL_2, OPT_fipa_icf, nullptr, 1 },
  { LEVEL_2, OPT_fipa_ra, nullptr, 1 },
  { LEVEL_2, OPT_fipa_sra, nullptr, 1 },
  { LEVEL_2, OPT_fipa_vrp, nullptr, 1 },
  { LEVEL_2, OPT_fisolate_erroneous_paths_dereference, nullptr, 1 },
  { LEVEL_2, OPT_flra_remat, nullptr, 1 },
  { LEVEL_2, OPT_foptimize_sibling_calls, nullptr, 1 },
  { LEVEL_2, OPT_fpartial_inlining, nullptr, 1 },
  { LEVEL_2, OPT_fpeephole2, nullptr, 1 },
  { LEVEL_2, OPT_freorder_functions, nullptr, 1 },
  { LEVEL_2, OPT_frerun_cse_after_loop, nullptr, 1 },
  { LEVEL_2, OPT_fschedule_insns2, nullptr, 1 },
  { LEVEL_2, OPT_fstrict_aliasing, nullptr, 1 },
  { LEVEL_2, OPT_fstore_merging, nullptr, 1 },
  { LEVEL_2, OPT_ftree_pre, nullptr, 1 },
  { LEVEL_2, OPT_ftree_switch_conversion, nullptr, 1 },
  { LEVEL_2, OPT_ftree_tail_merge, nullptr, 1 },
  { LEVEL_2, OPT_ftree_vrp, nullptr, 1 },
  { LEVEL_2, OPT_fvect_cost_model_, nullptr, -3 },
  { LEVEL_2, OPT_finline_functions, nullptr, 1 },
  { LEVEL_2, OPT_ftree_loop_distribute_patterns, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_falign_functions, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_falign_jumps, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_falign_labels, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_falign_loops, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_foptimize_strlen, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_freorder_blocks_algorithm_, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_ftree_loop_vectorize, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_ftree_slp_vectorize, nullptr, 1 },
  { LEVEL_2_SPEED, OPT_fopenmp_target_simd_clone_, nullptr, 2 },
  { LEVEL_2_SPEED, OPT_fschedule_insns, nullptr, 1 },
  { LEVEL_3, OPT_fgcse_after_reload, nullptr, 1 },
  { LEVEL_3, OPT_fipa_cp_clone, nullptr, 1 },
  { LEVEL_3, OPT_floop_interchange, nullptr, 1 },
  { LEVEL_3, OPT_floop_unroll_and_jam, nullptr, 1 },
  { LEVEL_3, OPT_fpeel_loops, nullptr, 1 },
  { LEVEL_3, OPT_fpredictive_commoning, nullptr, 1 },
  { LEVEL_3, OPT_fsplit_loops, nullptr, 1 },
  { LEVEL_3, OPT_fsplit_paths, nullptr, 1 },
  { LEVEL_3, OPT_ftree_loop_distribution, nullptr, 1 },
  { LEVEL_3, OPT_ftree_partial_pre, nullptr, 1 },
  { LEVEL_3, OPT_funswitch_loops, nullptr, 1 },
  { LEVEL_3, OPT_fvect_cost_model_, nullptr, -1 },
  { LEVEL_3, OPT_fversion_loops_for_strides, nullptr, 1 },
  { LEVEL_3, OPT__param_max_inline_insns_auto_, nullptr, 30 },
  { LEVEL_3, OPT__param_early_inlining_insns_, nullptr, 14 },
  { LEVEL_3, OPT__param_inline_heuristics_hint_percent_, nullptr, 600 },
  { LEVEL_3, OPT__param_inline_min_speedup_, nullptr, 15 },
  { LEVEL_3, OPT__param_max_inline_insns_single_, nullptr, 200 },
  { LEVEL_FAST, OPT_ffast_math, nullptr, 1 },
  { LEVEL_FAST, OPT_fallow_store_data_races, nullptr, 1 },
  { LEVEL_FAST, OPT_fsemantic_interposition, nullptr, 0 },
  { LEVEL_END, 0, nullptr, 0 },
};

// Same row shape as the common table. If a target hook supplies this table, apply_level_defaults
// runs it after the common one. Its LEVEL_ALL fomit_frame_pointer 0 row would then override the
// common LEVEL_1 row at every level.
const level_default_row target_level_defaults[] = {
  { LEVEL_1, OPT_fsection_anchors, nullptr, 1 },
  { LEVEL_ALL, OPT_fomit_frame_pointer, nullptr, 0 },
  { LEVEL_1, OPT_fsched_pressure, nullptr, 1 },
  { LEVEL_2, OPT_free, nullptr, 1 },
  { LEVEL_2, OPT_mearly_ra_, nullptr, 0 },
  { LEVEL_ALL, OPT_fasynchronous_unwind_tables, nullptr, 1 },
  { LEVEL_ALL, OPT_funwind_tables, nullptr, 1 },
  { LEVEL_ALL, OPT__param_stack_clash_protection_guard_size_, nullptr, 16 },
  { LEVEL_END, 0, nullptr, 0 },
};

namespace {

// Tags each consistency check with the "opts" component name so a failure reports where it came
// from.
#define opts_check(condition, line, function) \
  check_internal_consistency (condition, "opts", line, function)

// Decides whether a row's class covers the current state. -Os gives level 2 with size, so LEVEL_2
// applies but LEVEL_2_SPEED does not. -Og gives level 1 with debug, so LEVEL_1 applies but
// LEVEL_1_NO_DEBUG does not.
bool
level_class_applies (int level_class, int level, bool size, bool fast,
                     bool debug)
{
  switch (level_class)
    {
    case LEVEL_ALL:
      return true;
    case LEVEL_NONE:
      return level == 0;
    case LEVEL_1:
      return level >= 1;
    case LEVEL_1_SPEED:
      return level >= 1 && !size && !debug;
    case LEVEL_1_NO_DEBUG:
      return level >= 1 && !debug;
    case LEVEL_2:
      return level >= 2;
    case LEVEL_2_SPEED:
      return level >= 2 && !size && !debug;
    case LEVEL_3:
      return level >= 3;
    // This class also applies at -Os and -Oz, although their level is only 2.
    case LEVEL_3_OR_SIZE:
      return level >= 3 || size;
    case LEVEL_SIZE:
      return size;
    case LEVEL_FAST:
      return fast;
    // A class value outside the known set is reported as an internal failure.
    default:
      report_internal_assertion_failure ("opts", 525, "maybe_default_option");
    }
}

// Feeds every row of one table through maybe_default_option, using the level state already stored
// in settings by apply_level_defaults.
void
apply_table (option_settings *settings, option_settings *explicit_settings,
             const level_default_row *rows, uint32_t language_mask,
             const option_handler_set *handlers, location_id location,
             diagnostics_state *state)
{
  // A null table, such as a target hook with no level defaults, applies nothing.
  if (!rows)
    return;
  // opt_size is passed as a bool, so -Oz (size 2) is treated exactly like -Os (size 1) by the
  // tables.
  for (const level_default_row *row = rows; row->level != LEVEL_END; row++)
    maybe_default_option (settings, explicit_settings, row,
                          settings->opt_level, settings->opt_size != 0,
                          settings->opt_fast != 0, settings->opt_debug != 0,
                          language_mask, handlers, location, state);
}

// Overwrites all four fields together, so the last -O form wins outright: "-Ofast -O2" ends with
// fast back at 0.
void
set_level (option_settings *settings, int level, int size, int fast,
           int debug)
{
  settings->opt_level = level;
  settings->opt_size = size;
  settings->opt_fast = fast;
  settings->opt_debug = debug;
}

}  // namespace

// Writes one table row into settings. If the row's class applies, the row's value is used.
// Otherwise a plain flag gets the opposite value, and a parameter, an enum choice or an option
// without a negative form is left alone. The result goes through apply_generated_option like any
// generated option.
void
maybe_default_option (option_settings *settings,
                      option_settings *explicit_settings,
                      const level_default_row *row, int level, bool size,
                      bool fast, bool debug, uint32_t language_mask,
                      const option_handler_set *handlers,
                      location_id location, diagnostics_state *state)
{
  // These invariants match the only combinations set_level is called with: size only at level 2,
  // fast only at 3, debug only at 1.
  opts_check (!size || level == 2, 471, __func__);
  opts_check (!fast || level == 3, 473, __func__);
  opts_check (!debug || level == 1, 475, __func__);
  bool applies = level_class_applies (row->level, level, size, fast, debug);
  const option_descriptor *option = &option_table[row->option_index];
  int64_t value = row->value;
  if (!applies)
    {
      /* A plain flag takes the opposite value where its class does not
         apply; parameters and enum choices keep theirs.  */
      if (row->argument || (option->attributes & option_attr_no_negative)
          || (option->flags & option_class_params))
        return;
      // A row value of 0 becomes 1 and any nonzero value becomes 0. For example,
      // fomit_frame_pointer's value 1 becomes 0 at -O0.
      value = row->value == 0 ? 1 : 0;
    }
  apply_generated_option (settings, explicit_settings, row->option_index,
                          row->argument, value, language_mask, 0, location,
                          handlers, true, state);
}

// First finds the effective optimisation level from the parsed options, with the last -O form
// winning. Then it runs the common table, then a few hand-written defaults that yield to explicit
// settings, and finally the target's table. The target table runs last, so its rows override
// common rows for the same option.
void
apply_level_defaults (option_settings *settings,
                      option_settings *explicit_settings,
                      const parsed_option *options, unsigned count,
                      location_id location, uint32_t language_mask,
                      const option_handler_set *handlers,
                      diagnostics_state *state)
{
  bool openacc = false;
  // The scan starts at index 1, so element 0 of the parsed options is never examined.
  for (unsigned i = 1; i < count; i++)
    {
      const parsed_option *o = &options[i];
      switch (o->option_index)
        {
        case OPT_O:
          // A bare "-O" or "-O" with an empty argument means level 1.
          if (!o->argument || !*o->argument)
            set_level (settings, 1, 0, 0, 0);
          else
            {
              int error = 0;
              // For example, "-O2" gives 2 and "-O1000" is clamped to 255. Any other parse error
              // or a negative number is reported, and the previous level stays in force.
              int64_t n = parse_integer_argument (o->argument, &error, false);
              /* A number too large for any type still means "the highest
                 level".  */
              if (error == ERANGE)
                set_level (settings, 255, 0, 0, 0);
              else if (error || n < 0)
                error_at_loc (location, "argument to %<-O%> should be a "
                              "non-negative integer, %<g%>, %<s%>, %<z%> or "
                              "%<fast%>");
              else
                set_level (settings, n > 255 ? 255 : (int) n, 0, 0, 0);
            }
          break;
        case OPT_Ofast:
          set_level (settings, 3, 0, 1, 0);
          break;
        case OPT_Og:
          set_level (settings, 1, 0, 0, 1);
          break;
        // -Os and -Oz both sit at level 2. Only the size value differs (1 or 2), and the tables
        // see both simply as "size".
        case OPT_Os:
          set_level (settings, 2, 1, 0, 0);
          break;
        case OPT_Oz:
          set_level (settings, 2, 2, 0, 0);
          break;
        // Only records that some positive -fopenacc was seen; it is used after the table pass to
        // default ipa_pta.
        case OPT_fopenacc:
          if (o->value)
            openacc = true;
          break;
        default:
          break;
        }
    }

  // The common table runs before the hand rules below. Those rules write settings directly and
  // each checks the explicit twin, so a user's value for those fields is kept.
  apply_table (settings, explicit_settings, common_level_defaults,
               language_mask, handlers, location, state);
  // OpenACC turns on ipa_pta unless the user set that flag themselves.
  if (openacc && !explicit_settings->flag_ipa_pta)
    settings->flag_ipa_pta = 1;
  if (settings->opt_level >= 2
      && !explicit_settings->param_max_fields_for_field_sensitive)
    settings->param_max_fields_for_field_sensitive = 100;
  // Both -Os and -Oz leave opt_size nonzero, so both get a crossjump minimum of 1.
  if (settings->opt_size && !explicit_settings->param_min_crossjump_insns)
    settings->param_min_crossjump_insns = 1;
  // Only -Og sets opt_debug, so only it limits combine to 2 instructions here.
  if (settings->opt_debug && !explicit_settings->param_max_combine_insns)
    settings->param_max_combine_insns = 2;
  apply_table (settings, explicit_settings, target_option_hooks.level_defaults,
               language_mask, handlers, location, state);
}

namespace {

/* -fsanitize= groups the finishing rules name.  */
const uint32_t SAN_ADDRESS = 0x1;
// Each single-bit mask tests one group in sanitize_flags. SAN_NULL_CHECKS has several bits set, so
// a test with it succeeds if any one of them is on.
const uint32_t SAN_THREAD = 0x8;
const uint32_t SAN_LEAK = 0x10;
const uint32_t SAN_POINTER_COMPARE = 0x4000000;
const uint32_t SAN_POINTER_SUBTRACT = 0x8000000;
const uint32_t SAN_HWADDRESS = 0x10000000;
const uint32_t SAN_USER_HWADDRESS = 0x20000000;
const uint32_t SAN_NULL_CHECKS = 0x180400;
// These three take their values from masks defined outside this file, so they stay in step with
// them.
const uint32_t SAN_USER_ADDRESS = SANITIZE_USER_ADDRESS;
const uint32_t SAN_KERNEL_ADDRESS = SANITIZE_KERNEL_ADDRESS;
const uint32_t SAN_UNREACHABLE = SANITIZE_UNREACHABLE;

// Puts dumpdir in front of a dumpbase that has no '/'. The completed flag makes any later call a
// no-op, so the directory is never added twice.
void
finish_dump_base (option_settings *s)
{
  if (!s->opt_dumpbase || s->dump_base_completed)
    return;
  if (!strchr (s->opt_dumpbase, '/') && s->opt_dumpdir)
    s->opt_dumpbase = option_text_concat (s->opt_dumpdir, s->opt_dumpbase,
                                          (const char *) nullptr);
  s->dump_base_completed = 1;
}

// Settles section anchors and toplevel reordering. Each rule reports an error only when the user
// explicitly enabled the conflicting option; otherwise it clears the option silently.
void
finish_section_anchors (option_settings *s, option_settings *t,
                        location_id location)
{
  // Without unit-at-a-time, both anchors and toplevel reorder are forced to 0. Toplevel reorder is
  // reported only when its value is exactly 1; any other nonzero value is cleared quietly.
  if (!s->flag_unit_at_a_time)
    {
      if (t->flag_section_anchors && s->flag_section_anchors)
        error_at_loc (location, "section anchors must be disabled when "
                      "unit-at-a-time is disabled");
      s->flag_section_anchors = 0;
      if (s->flag_toplevel_reorder == 1)
        error_at_loc (location, "toplevel reorder must be disabled when "
                      "unit-at-a-time is disabled");
      s->flag_toplevel_reorder = 0;
    }
  // A self test never goes past syntax checking. finish_debug later reads flag_syntax_only, so
  // this must run first.
  if (s->flag_self_test)
    s->flag_syntax_only = 1;
  if (s->flag_zil_tm && s->flag_non_call_exceptions)
    unimplemented_at_loc (location, "transactional memory is not supported "
                          "with non-call exceptions");
  // At -O0 with toplevel reorder at 2, both are cleared unless anchors were explicitly requested
  // and are on. Because of the else-if, that case falls through with nothing cleared.
  if (s->opt_level == 0 && s->flag_toplevel_reorder == 2)
    {
      if (!(t->flag_section_anchors && s->flag_section_anchors))
        {
          s->flag_section_anchors = 0;
          s->flag_toplevel_reorder = 0;
        }
    }
  else if (s->flag_toplevel_reorder == 0)
    {
      if (t->flag_section_anchors && s->flag_section_anchors)
        error_at_loc (location, "section anchors must be disabled when "
                      "toplevel reorder is disabled");
      s->flag_section_anchors = 0;
    }
}

// Applies the -fhardened defaults and resolves pic/pie. Unset values are negative, and explicit
// choices earn a warning rather than being overridden.
void
finish_hardening (option_settings *s, option_settings *t,
                  location_id location)
{
  bool hardened = s->flag_hardened;
  if (hardened)
    {
      // An unset auto-var-init takes 2 under -fhardened. An explicit choice other than 2 is kept
      // and warned about.
      if (!t->flag_trivial_auto_var_init)
        s->flag_trivial_auto_var_init = 2;
      else if (s->flag_trivial_auto_var_init != 2)
        warning_at_loc (location, OPT_Whardened,
                        "%<-ftrivial-auto-var-init=zero%> is not enabled by "
                        "%<-fhardened%> because it was specified on the "
                        "command line");
    }
  // Pic and pie are resolved only once, guarded by options_finished. For example, with both unset,
  // -fhardened gives 2/2 and no hardening gives 0/0. Pie 1 with pic unset copies pie into pic. Pie
  // unset with pic given sets pie to 0.
  if (!s->options_finished)
    {
      bool pic_given = s->flag_pic >= 0;
      if (s->flag_pie < 0 && !pic_given)
        s->flag_pic = s->flag_pie = hardened ? 2 : 0;
      else if (s->flag_pie < 0)
        s->flag_pie = 0;
      else if (s->flag_pie == 0 && !pic_given)
        s->flag_pic = 0;
      else if (s->flag_pie != 0)
        s->flag_pic = s->flag_pie;
      // For example, an explicit pic of 1 with pie 0 marks the code as shared-library code.
      if (pic_given && s->flag_pie == 0 && s->flag_pic)
        s->shared_library_code = 1;
      s->options_finished = 1;
    }
  // A negative level means unset. -fhardened then picks 3; otherwise it becomes 0.
  if (s->flag_stack_protect < 0)
    {
      s->flag_stack_protect = hardened ? 3 : 0;
      if (hardened)
        stack_protector_from_hardened = true;
    }
  else if (hardened && s->flag_stack_protect != 3)
    warning_at_loc (0, OPT_Whardened,
                    "%<-fstack-protector-strong%> is not enabled by "
                    "%<-fhardened%> because it was specified on the command "
                    "line");
}

// Sets the -O0 inlining state, the default for traps on unreachable code, and the
// stack-conservation parameters. Each default yields to an explicit setting where the twin is
// checked.
void
finish_inlining_and_stack (option_settings *s, option_settings *t)
{
  if (s->opt_level == 0)
    {
      s->warn_inline = 0;
      s->flag_inline = 1;
    }
  // At -O0 or -Og, unreachable points become traps unless the user decided otherwise.
  if ((s->opt_level == 0 || s->opt_debug) && !t->flag_unreachable_traps)
    s->flag_unreachable_traps = 1;
  // Outer-loop pipelining depends on pipelining itself, so it is dropped whenever pipelining is
  // off.
  if (!s->flag_sel_sched_pipelining)
    s->flag_sel_sched_pipelining_outer_loops = 0;
  // -fconserve-stack lowers the large-frame limits to 100 and 40, leaving any explicitly given
  // values in place.
  if (s->flag_conserve_stack)
    {
      if (!t->param_large_stack_frame)
        s->param_large_stack_frame = 100;
      if (!t->param_large_stack_frame_growth)
        s->param_large_stack_frame_growth = 40;
    }
}

// Does nothing unless LTO is on. Then it asks for LTO output, clears whole-program mode, and makes
// fat objects mandatory when the linker plugin was explicitly turned off.
void
finish_lto (option_settings *s, option_settings *t, location_id location)
{
  if (!s->flag_lto_value)
    return;
  s->lto_output_wanted = 1;
  s->flag_whole_program = 0;
  // The condition holds when fat objects are off and the user explicitly gave the linker-plugin
  // option with it disabled.
  if (!s->flag_fat_lto_objects && t->flag_use_linker_plugin
      && !s->flag_use_linker_plugin)
    {
      // The error is raised only when the user explicitly asked for -fno-fat-lto-objects; either
      // way fat objects are forced on.
      if (t->flag_fat_lto_objects)
        error_at_loc (location, "%<-fno-fat-lto-objects%> are supported only "
                      "with linker plugin");
      s->flag_fat_lto_objects = 1;
    }
  // Split DWARF is dropped with a note. Because finish_lto runs before finish_split_stack, the
  // pub-sections rule there never fires under LTO.
  if (s->debug_opt_split_dwarf)
    {
      inform_at_loc (location, "%<-gsplit-dwarf%> is not supported with LTO, "
                     "disabling");
      s->debug_opt_split_dwarf = 0;
    }
}

// Resolves -fsplit-stack against target support and reconciles it with block partitioning.
// finish_option_settings calls this before check_reorder_partition_support, so partitioning may
// already be off by then.
void
finish_split_stack (option_settings *s, option_settings *t,
                    location_id location)
{
  // -1 means unset and becomes 0.
  if (s->flag_split_stack == -1)
    s->flag_split_stack = 0;
  if (s->flag_split_stack
      && !target_option_hooks.supports_split_stack (true, s))
    {
      error_at_loc (location, "%<-fsplit-stack%> is not supported by this "
                    "compiler configuration");
      s->flag_split_stack = 0;
    }
  // With split stack, a partitioning that came only by default is dropped. An explicit one is kept
  // and pulls in function reordering unless that was set explicitly.
  if (s->flag_split_stack && s->flag_reorder_blocks_and_partition)
    {
      if (!t->flag_reorder_blocks_and_partition)
        s->flag_reorder_blocks_and_partition = 0;
      else if (!t->flag_reorder_functions)
        s->flag_reorder_functions = 1;
    }
  else if (!s->flag_split_stack && s->flag_reorder_blocks_and_partition
           && !t->flag_reorder_functions)
    s->flag_reorder_functions = 1;
  if (s->debug_opt_split_dwarf)
    s->debug_generate_pub_sections = 2;
}

// Validates the sanitizer combination and adjusts the optimisations that sanitizers conflict with.
// Only the use-after-scope and stack-reuse rules consult the explicit twin.
void
finish_sanitizers (option_settings *s, option_settings *t,
                   location_id location)
{
  uint32_t on = s->sanitize_flags;
  // Pointer compare and subtract checks need user or kernel address sanitizing to be on.
  if (!(on & (SAN_USER_ADDRESS | SAN_KERNEL_ADDRESS)))
    {
      if (on & SAN_POINTER_COMPARE)
        error_at_loc (location, "%<-fsanitize=pointer-compare%> must be "
                      "combined with %<-fsanitize=address%> or "
                      "%<-fsanitize=kernel-address%>");
      if (on & SAN_POINTER_SUBTRACT)
        error_at_loc (location, "%<-fsanitize=pointer-subtract%> must be "
                      "combined with %<-fsanitize=address%> or "
                      "%<-fsanitize=kernel-address%>");
    }
  // Each pair is handed to report_conflicting_sanitizer_options with the location.
  static const uint32_t conflicts[][2] = {
    { SAN_THREAD, SAN_ADDRESS }, { SAN_THREAD, SAN_HWADDRESS },
    { SAN_LEAK, SAN_THREAD }, { SAN_HWADDRESS, SAN_ADDRESS },
    { SAN_USER_HWADDRESS, SANITIZE_KERNEL_HWADDRESS_ONLY },
    { SANITIZE_USER_ADDRESS, SANITIZE_KERNEL_ADDRESS },
  };
  for (const auto &pair : conflicts)
    report_conflicting_sanitizer_options (s, location, pair[0], pair[1]);
  // sanitizer_names ends at the first row with an empty name. Each row whose bits overlap the
  // recover flags but which cannot recover is reported.
  for (const sanitizer_name_row *row = sanitizer_names; row->name[0]; row++)
    if ((row->flags & s->sanitize_recover_flags) && !row->can_recover)
      error_at_loc (location, "%<-fsanitize-recover=%s%> is not supported",
                    row->name);
  // The vptr row is skipped in the trap check, so it is never reported here.
  for (const sanitizer_name_row *row = sanitizer_names; row->name[0]; row++)
    if (row->flags != SANITIZE_VPTR
        && (row->flags & s->sanitize_trap_flags) && !row->can_trap)
      error_at_loc (location, "%<-fsanitize-trap=%s%> is not supported",
                    row->name);
  // If any bit of the null-check mask is on, null pointer checks are no longer deleted.
  if (on & SAN_NULL_CHECKS)
    s->flag_delete_null_pointer_checks = 0;
  // Any sanitizer other than leak or unreachable disables aggressive loop optimisation.
  if (on & ~(SAN_LEAK | SAN_UNREACHABLE))
    {
      s->flag_aggressive_loop_optimizations = 0;
      if ((on & (SAN_USER_ADDRESS | SAN_USER_HWADDRESS))
          && !t->flag_sanitize_address_use_after_scope)
        s->flag_sanitize_address_use_after_scope = 1;
    }
  // Use-after-scope needs stack reuse 0. Only an explicitly given stack-reuse value is reported;
  // any other value is simply set to 0.
  if (s->flag_sanitize_address_use_after_scope && s->flag_stack_reuse != 0)
    {
      if (t->flag_stack_reuse)
        error_at_loc (location, "%<-fsanitize-address-use-after-scope%> "
                      "requires %<-fstack-reuse=none%> option");
      s->flag_stack_reuse = 0;
    }
  if ((on & SANITIZE_USER_ADDRESS) && s->flag_zil_tm)
    unimplemented_at_loc (location, "transactional memory is not supported "
                          "with %<-fsanitize=address%>");
  if ((on & SANITIZE_KERNEL_ADDRESS) && s->flag_zil_tm)
    unimplemented_at_loc (location, "transactional memory is not supported "
                          "with %<-fsanitize=kernel-address%>");
}

// One option that live patching restricts. text names it in the error; a null text uses the fixed
// -fipa-modref message. level_one_only limits the row to live-patching level 1.
struct live_patching_row
{
  size_t option_index;
  const char *text;
  bool level_one_only;
};

const live_patching_row live_patching_rows[] = {
  { OPT_fipa_cp_clone, "-fipa-cp-clone", true },
  { OPT_fipa_sra, "-fipa-sra", true },
  { OPT_fpartial_inlining, "-fpartial-inlining", true },
  { OPT_fipa_cp, "-fipa-cp", true },
  { OPT_fwhole_program, "-fwhole-program", false },
  { OPT_fipa_pta, "-fipa-pta", false },
  { OPT_fipa_reference, "-fipa-reference", false },
  { OPT_fipa_ra, "-fipa-ra", false },
  { OPT_fipa_icf, "-fipa-icf", false },
  { OPT_fipa_icf_functions, "-fipa-icf-functions", false },
  { OPT_fipa_icf_variables, "-fipa-icf-variables", false },
  { OPT_fipa_bit_cp, "-fipa-bit-cp", false },
  { OPT_fipa_vrp, "-fipa-vrp", false },
  { OPT_fipa_pure_const, "-fipa-pure-const", false },
  { OPT_fipa_modref, nullptr, false },
  { OPT_fipa_reference_addressable, "-fipa-reference-addressable", false },
  { OPT_fipa_stack_alignment, "-fipa-stack-alignment", false },
};

// Walks live_patching_rows for the given live-patching level. An option the user explicitly
// enabled is reported as incompatible; every other option in the rows is set to 0.
void
control_options_for_live_patching (option_settings *s, option_settings *t,
                                   location_id location, int level)
{
  // Only levels 0 to 2 are accepted.
  opts_check (level >= 0, 842, __func__);
  opts_check (level <= 2, 967, __func__);
  for (const live_patching_row &row : live_patching_rows)
    {
      // For example, at level 2, -fipa-cp is skipped and keeps its value, while -fipa-icf is still
      // cleared.
      if (row.level_one_only && level != 1)
        continue;
      // The named live-patching choice follows the row: level-one-only rows name
      // inline-only-static alone, the others name both choices.
      const char *live = row.level_one_only
        ? "-flive-patching=inline-only-static"
        : "-flive-patching=inline-only-static|inline-clone";
      // An option given explicitly but disabled also reaches the else branch and is written to 0.
      bool given = option_field_value (t, row.option_index) != 0;
      if (given && option_field_value (s, row.option_index))
        {
          if (row.text)
            error_at_loc (location, "%qs is incompatible with %qs", row.text,
                          live);
          else
            error_at_loc (location, "%<-fipa-modref%> is incompatible with "
                          "%qs", live);
        }
      else
        set_option_field (s, row.option_index, 0);
    }
}

// Rejects live patching at level 1 and vtable verification under LTO, applies the live-patching
// restrictions, and derives loop-growth, complex-arithmetic and cost-model defaults.
void
finish_loops_and_arithmetic (option_settings *s, option_settings *t,
                             location_id location)
{
  if (s->flag_live_patching == 1 && s->flag_lto_value)
    unimplemented_at_loc (location, "live patching (with %qs) is not "
                          "supported with LTO", "inline-only-static");
  if (s->flag_vtable_verify && s->flag_lto_value)
    unimplemented_at_loc (location, "vtable verification is not supported "
                          "with LTO");
  if (s->flag_live_patching)
    control_options_for_live_patching (s, t, location, s->flag_live_patching);
  // Unless set explicitly, the value is derived. For example, -O3 gives 1, and -O2 without
  // unrolling or peeling gives 0.
  if (!t->flag_unroll_completely_grow_size)
    s->flag_unroll_completely_grow_size
      = s->flag_unroll_loops || s->flag_peel_loops || s->opt_level > 2;
  // Limited range selects method 0. An explicit negative form restores the default method.
  if (s->flag_cx_limited_range)
    s->complex_method = 0;
  else if (t->flag_cx_limited_range)
    s->complex_method = s->complex_method_default;
  // This runs after the limited-range rule, so when both are on, Fortran rules win with method 1.
  if (s->flag_cx_fortran_rules)
    s->complex_method = 1;
  else if (t->flag_cx_fortran_rules)
    s->complex_method = s->complex_method_default;
  // At -O2, an explicitly requested vectoriser with no explicit cost model gets -2 instead of the
  // table's -3.
  if (s->opt_level == 2
      && (t->flag_tree_loop_vectorize || t->flag_tree_vectorize)
      && !t->flag_vect_cost_model)
    s->flag_vect_cost_model = -2;
}

// Runs after the steps above, so it sees their results. It resolves the debug toggle, then
// defaults and validates the variable-tracking flags, each derived value building on the previous
// one.
void
finish_debug (option_settings *s, option_settings *t, location_id location)
{
  // The toggle flips the level. For example, 0 becomes 2, and DWARF2 is chosen if no format was
  // set; 3 becomes 0.
  if (s->debug_opt_toggle)
    {
      s->debug_opt_toggle = 0;
      if (s->debug_level == 0)
        {
          s->debug_level = 2;
          if (s->debug_format_set == DEBUG_FORMAT_NONE)
            s->debug_format_set = DEBUG_FORMAT_DWARF2;
        }
      else
        s->debug_level = 0;
    }
  bool selective = s->flag_selective_scheduling || s->flag_selective_scheduling2;
  bool dwarf = debug_format_has_dwarf (s);
  if (!t->debug_opt_statement_frontiers)
    s->debug_opt_statement_frontiers
      = s->opt_level != 0 && s->debug_level >= 2 && dwarf && !selective;
  // With too little debug info or no DWARF, all three tracking flags are cleared. A warning is
  // given only when the user explicitly asked for tracking and its value is exactly 1.
  if (s->debug_level < 2 || !dwarf)
    {
      if ((t->flag_var_tracking && s->flag_var_tracking == 1)
          || (t->flag_var_tracking_uninit && s->flag_var_tracking_uninit == 1))
        warning_at_loc (0, 0, s->debug_level < 2
                        ? "variable tracking requested, but useless unless "
                          "producing debug info"
                        : "variable tracking requested, but not supported by "
                          "this debug format");
      s->flag_var_tracking = 0;
      s->flag_var_tracking_uninit = 0;
      s->flag_var_tracking_assignments = 0;
    }
  // This runs after the clearing above, so the copies here become 0 whenever tracking was
  // disabled.
  if (!t->flag_var_tracking_uninit)
    s->flag_var_tracking_uninit = s->flag_var_tracking;
  if (!t->flag_var_tracking_assignments)
    s->flag_var_tracking_assignments = s->flag_var_tracking && !selective;
  if (s->flag_var_tracking_assignments_toggle)
    s->flag_var_tracking_assignments = !s->flag_var_tracking_assignments;
  if (s->flag_var_tracking_assignments)
    {
      // Assignments on with tracking off sets both flags to -1.
      if (!s->flag_var_tracking)
        s->flag_var_tracking = s->flag_var_tracking_assignments = -1;
      if (selective)
        warning_at_loc (location, 0, "var-tracking-assignments changes "
                        "selective scheduling");
    }
  // A syntax-only run produces no debug info and resets opt_p.
  if (s->flag_syntax_only)
    {
      s->debug_format_set = DEBUG_FORMAT_NONE;
      s->opt_p = 0;
    }
  if (s->warn_strict_flex_arrays && s->flag_strict_flex_arrays == 0)
    {
      s->warn_strict_flex_arrays = 0;
      warning_at_loc (0, 0, "%<-Wstrict-flex-arrays%> is ignored when "
                      "%<-fstrict-flex-arrays%> is not present");
    }
}

}  // namespace

// The order of the steps matters. Section anchors must set syntax_only before finish_debug reads
// it. LTO clears split DWARF before finish_split_stack tests it. Split stack may drop partitioning
// before the partition check runs last.
void
finish_option_settings (option_settings *settings,
                        option_settings *explicit_settings,
                        location_id location)
{
  finish_dump_base (settings);
  finish_section_anchors (settings, explicit_settings, location);
  finish_hardening (settings, explicit_settings, location);
  finish_inlining_and_stack (settings, explicit_settings);
  finish_lto (settings, explicit_settings, location);
  finish_split_stack (settings, explicit_settings, location);
  finish_sanitizers (settings, explicit_settings, location);
  finish_loops_and_arithmetic (settings, explicit_settings, location);
  finish_debug (settings, explicit_settings, location);
  check_reorder_partition_support (settings, explicit_settings, location);
}

// Turns off -freorder-blocks-and-partition where exceptions, unwind info or missing named sections
// rule it out, and falls back to plain block reordering. The first rule that applies clears the
// flag, so the later rules find it off and at most one note is printed.
void
check_reorder_partition_support (option_settings *s, option_settings *t,
                                 location_id location)
{
  int style = target_option_hooks.unwind_style (s);
  // Unwind styles 1 and 4 or above are treated as unsuitable.
  bool unsuitable = style == 1 || style >= 4;
  bool by_default = target_option_hooks.unwind_tables_default;
  struct rule { bool applies; const char *note; };
  const rule rules[] = {
    { s->flag_exceptions && unsuitable,
      "%<-freorder-blocks-and-partition%> does not work with exceptions on "
      "this architecture" },
    { s->flag_unwind_tables && !by_default && unsuitable,
      "%<-freorder-blocks-and-partition%> does not support unwind info on "
      "this architecture" },
    { !target_option_hooks.have_named_sections
        || (s->flag_unwind_tables && by_default && unsuitable),
      "%<-freorder-blocks-and-partition%> does not work on this "
      "architecture" },
  };
  for (const rule &r : rules)
    if (r.applies && s->flag_reorder_blocks_and_partition)
      {
        // The note is printed only when the user explicitly asked for partitioning; the flag is
        // cleared either way.
        if (t->flag_reorder_blocks_and_partition)
          inform_at_loc (location, r.note);
        s->flag_reorder_blocks_and_partition = 0;
        s->flag_reorder_blocks = 1;
      }
}

// True only when all six math settings match: no trapping, unsafe optimisations on, finite-only
// math, no signed zeros, no errno and excess precision 1.
bool
fast_math_in_effect (const option_settings *s)
{
  return !s->flag_trapping_math && s->flag_unsafe_math_optimizations
         && s->flag_finite_math_only && !s->flag_signed_zeros
         && !s->flag_math_errno && s->flag_excess_precision == 1;
}

// Applies the same test to the saved settings, leaving out the excess-precision check.
bool
fast_math_in_effect_saved (const saved_math_settings *saved)
{
  return !saved->flag_trapping_math && saved->flag_unsafe_math_optimizations
         && saved->flag_finite_math_only && !saved->flag_signed_zeros
         && !saved->flag_math_errno;
}
