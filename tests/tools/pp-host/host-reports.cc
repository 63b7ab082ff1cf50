/* pp-host's hook for the preprocessor's reports.  */
#include "host-reports.h"

#include "diagnostics/diagnostics.h"
#include "libvesk/preprocessor.h"
#include "options/options.h"
#include "utility/assert-handler.h"

namespace {

/* The warning switch the host gives each warning cause of the library.  */
struct cause_option
{
  int cause;
  unsigned option;
};

const cause_option cause_options[] = {
  { WC_DEPRECATED, OPT_Wdeprecated },
  { WC_COMMENT, OPT_Wcomment },
  { WC_TRIGRAPHS, OPT_Wtrigraphs },
  { WC_MULTICHAR, OPT_Wmultichar },
  { WC_TRADITIONAL, OPT_Wtraditional },
  { WC_LONG_LONG, OPT_Wlong_long },
  { WC_ENDIF_LABELS, OPT_Wendif_labels },
  { WC_VARIADIC_MACROS, OPT_Wvariadic_macros },
  { WC_BUILTIN_MACRO_REDEFINED, OPT_Wbuiltin_macro_redefined },
  { WC_UNDEF, OPT_Wundef },
  { WC_UNUSED_MACROS, OPT_Wunused_macros },
  { WC_NORMALIZE, OPT_Wnormalized_ },
  { WC_WARNING_DIRECTIVE, OPT_Wcpp },
  { WC_LITERAL_SUFFIX, OPT_Wliteral_suffix },
  { WC_SIZE_T_LITERALS, OPT_Wcxx23_extensions },
  { WC_DATE_TIME, OPT_Wdate_time },
  { WC_PEDANTIC, OPT_Wpedantic },
  { WC_C90_C99_COMPAT, OPT_Wc90_c99_compat },
  { WC_C11_C23_COMPAT, OPT_Wc11_c23_compat },
  { WC_CXX11_COMPAT, OPT_Wcxx11_compat },
  { WC_EXPANSION_TO_DEFINED, OPT_Wexpansion_to_defined },
  { WC_BIDIRECTIONAL, OPT_Wbidi_chars_ },
  { WC_INVALID_UTF8, OPT_Winvalid_utf8 },
  { WC_UNICODE, OPT_Wunicode },
};

unsigned
option_for_cause (int cause)
{
  for (const cause_option &row : cause_options)
    if (row.cause == cause)
      return row.option;
  return 0;
}

int
report_kind_for_level (int level)
{
  static const int kinds[] = { REPORT_WARNING, REPORT_WARNING, REPORT_PEDWARN,
                               REPORT_ERROR,   REPORT_ICE,     REPORT_NOTE,
                               REPORT_FATAL };
  return level >= 0 && level <= DL_FATAL ? kinds[level] : REPORT_ERROR;
}

/* The JSON and SARIF outputs start a new entry only when a group closes.
   The preprocessor gives a report's notes right after the report, so its
   group stays open until the preprocessor's next report that is not a
   note.  A note then goes under the report before it; after a report that
   was not shown (a warning switched off) it is an entry of its own rather
   than a note of some earlier report.  */
bool library_group_open;

} // namespace

bool
emit_library_report (preprocessor_state *, int level, int cause,
                     ranged_location *location, const char *format,
                     va_list *args)
{
  if (level != DL_NOTE || !library_group_open)
    {
      end_library_report_group ();
      open_report_group ();
      library_group_open = true;
    }
  diagnostics_state *state = global_diagnostics;
  bool saved_system_headers = state->warn_system_headers;
  if (level == DL_WARNING_SYSHDR)
    state->warn_system_headers = true;
  bool reported = emit_meta_va (report_kind_for_level (level), location,
                                nullptr, (int) option_for_cause (cause),
                                format, args);
  state->warn_system_headers = saved_system_headers;
  return reported;
}

void
end_library_report_group ()
{
  if (library_group_open)
    close_report_group ();
  library_group_open = false;
}

namespace {

void
emit_host_report (int kind, location_id location, const char *format,
                  va_list *args)
{
  end_library_report_group ();
  open_report_group ();
  emit_at_loc_va (kind, location, 0, format, args);
  close_report_group ();
}

} // namespace

void
host_error (location_id location, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  emit_host_report (REPORT_ERROR, location, format, &args);
  va_end (args);
}

void
host_fatal_error (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  emit_host_report (REPORT_FATAL, 0, format, &args);
  va_end (args);
  /* The report road ends the run after a fatal error.  */
  report_internal_assertion_failure ("pp-host", __LINE__, "host_fatal_error");
}
