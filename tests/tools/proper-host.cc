/* A compiler proper's start-up as the test hosts play it.  */
#include "proper-host.h"

#include "diagnostics/diagnostics.h"
#include "options/options.h"

#include <string>

namespace {

// Adapts option_flag_state to the callback form that install_option_callbacks takes; DATA is the
// option_settings given there, here global_option_settings.
int
host_option_enabled (int option, uint32_t language_mask, void *data)
{
  return option_flag_state ((size_t) option, language_mask,
                            static_cast<option_settings *> (data));
}

void
take_initial_diagnostics_settings (diagnostics_state *state,
                                   option_settings *settings)
{
  // Any nonzero field value counts as on.
  auto flag = [settings] (size_t index) {
    return option_field_value (settings, index) != 0;
  };
  state->caret.show_caret = flag (OPT_fdiagnostics_show_caret);
  state->caret.show_labels = flag (OPT_fdiagnostics_show_labels);
  state->caret.show_line_numbers = flag (OPT_fdiagnostics_show_line_numbers);
  state->show_column = flag (OPT_fshow_column);
  state->show_option = flag (OPT_fdiagnostics_show_option);
  state->show_cwe = flag (OPT_fdiagnostics_show_cwe);
  state->show_rules = flag (OPT_fdiagnostics_show_rules);
  state->caret.min_margin_width = (int) option_field_value (
    settings, OPT_fdiagnostics_minimum_margin_width_);
  state->path_format
    = (int) option_field_value (settings, OPT_fdiagnostics_path_format_);
}

// Joins the names of the languages whose bits are set, in bit order, with '/': flags 0b101 gives
// the name of language 0, then '/', then the name of language 2. With no bit set below
// option_language_count the result is empty.
std::string
language_names (uint64_t flags)
{
  std::string names;
  for (unsigned i = 0; i < option_language_count; i++)
    if (flags & (1u << i))
      {
        if (!names.empty ())
          names += '/';
        names += option_language_name (i);
      }
  return names;
}

} // namespace

void
start_proper_diagnostics (uint32_t language_mask)
{
  // The state is initialised before any mode or callback is installed, and the option values are
  // copied last, after the callbacks are in place.
  diagnostics_state *state = global_diagnostics;
  init_diagnostics_state (state, option_index_count);
  choose_color_mode (state, -1);
  choose_url_mode (state, -1);
  install_url_provider (state, create_quoted_text_urlifier (language_mask));
  install_option_callbacks (state, host_option_enabled,
                            &global_option_settings, diagnostic_option_text,
                            option_documentation_url, language_mask);
  take_initial_diagnostics_settings (state, &global_option_settings);
}

bool
report_unknown_option (const parsed_option *)
{
  // Reports nothing and always returns true.
  return true;
}

void
report_other_language_option (const parsed_option *decoded,
                              uint32_t language_mask)
{
  // Location 0 and option 0; the second list is masked with option_language_mask, so only language
  // bits of the run's mask are named.
  warning_at_loc (0, 0, "command-line option %qs is valid for %s but not "
                        "for %s",
                  decoded->given_text,
                  language_names (option_table[decoded->option_index].flags)
                    .c_str (),
                  language_names (language_mask & option_language_mask)
                    .c_str ());
}

int
output_format_pass (const parsed_option &option)
{
  /* A rejected option is not applied, so it changes nothing the format
     reads or undoes; its report must reach the format's output.  */
  if (option.error_bits || option.warning_message)
    return PASS_OTHERS;
  // For example, -ftabstop= lands in PASS_FORMAT, so it is applied alongside -fdiagnostics-format=
  // in command-line order, before every PASS_OTHERS option.
  switch (option.option_index)
    {
    case OPT_dumpbase:
    case OPT_fdiagnostics_json_formatting:
      return PASS_FORMAT_READERS;
    case OPT_fdiagnostics_format_:
    case OPT_ftabstop_:
    case OPT_fdiagnostics_color_:
    case OPT_fdiagnostics_show_option:
    case OPT_fdiagnostics_show_cwe:
    case OPT_fdiagnostics_show_rules:
      return PASS_FORMAT;
    default:
      return PASS_OTHERS;
    }
}

int
proper_exit_status (const diagnostics_state *state)
{
  const int *counts = state->counts;
  // Any error, sorry or -Werror count, or a lost document, gives 1.
  return counts[REPORT_ERROR] || counts[REPORT_SORRY] || counts[REPORT_WERROR]
             || state->output_lost
           ? 1
           : 0;
}
