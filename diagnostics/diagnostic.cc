/* The diagnostic engine.  Every report of the program passes through
   `report_diagnostic` here: the state and its classification, the report
   road with its endings, the assertion handler and the internal-error
   backtrace, the reporting entry points and the plain text rendering.  */
#include "diagnostics/diagnostic.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/diagnostic-format-json.h"
#include "diagnostics/diagnostic-format-sarif.h"
#include "diagnostics/diagnostic-show-locus.h"
#include "diagnostics/edit-context.h"
#include "stacktrace/stacktrace.h"
#include "diagnostics/text-art/theme.h"
#include "diagnostics/url-provider.h"
#include "libvesk/charset.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "locations/source-cache.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/char-class.h"
#include "utility/demangle.h"
#include "utility/hash-table.h"
#include "utility/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

/* Process-wide values.  */

const char *program_name = "";
// Location used by the entry points that take none of their own: internal_error,
// internal_error_no_backtrace, warning_here, error_here and unimplemented_here all report at
// whatever this holds when they are called.
location_id current_input_location = 0;

// Keeps only the text after the last '/', so "a/b/prog" gives "prog" and a name without a slash is
// used as given. The stored pointer points into ARGV0 itself, so that string has to stay alive for
// as long as program_name is printed.
void
set_program_name (const char *argv0)
{
  const char *slash = strrchr (argv0, '/');
  program_name = slash ? slash + 1 : argv0;
}

// Static storage, so it is zero before init_diagnostics_state resets and fills it;
// global_diagnostics is the state that the reporting entry points, print_notice and
// report_internal_assertion_failure use.
static diagnostics_state global_state;
diagnostics_state *global_diagnostics = &global_state;

/* Kinds.  */

const char *const report_kind_text[REPORT_LAST + 1] = {
  "",
  "",
  "fatal error: ",
  "internal compiler error: ",
  "error: ",
  "sorry, unimplemented: ",
  "warning: ",
  "anachronism: ",
  "note: ",
  "debug: ",
  "path: ",
  "pedwarn: ",
  "permerror: ",
  "error: ",
  "internal compiler error: ",
  "must-not-happen",
};

// Indexed by the same report kind as report_kind_text, and sized the same; a nullptr entry means
// the kind is printed without colour.
const char *const report_kind_color[REPORT_LAST + 1] = {
  nullptr,
  nullptr,
  "error",
  "error",
  "error",
  "error",
  "warning",
  "warning",
  "note",
  "note",
  "path",
  nullptr,
  nullptr,
  nullptr,
  "error",
  nullptr,
};

// An out-of-range kind gives nullptr instead of reading outside the table, and callers treat
// nullptr as "no colour".
const char *
kind_color_name (int kind)
{
  if (kind < 0 || kind > REPORT_LAST)
    return nullptr;
  return report_kind_color[kind];
}

/* The colour start of a kind, empty for a kind without colour.  */
static const char *
kind_color_start (text_formatter *f, int kind)
{
  // Start and stop both test the same name, so a kind without colour yields two empty strings and
  // a coloured kind yields a matched start/stop pair.
  const char *name = kind_color_name (kind);
  return name ? color_start_for (f->show_color, name, strlen (name)) : "";
}

static const char *
kind_color_stop (text_formatter *f, int kind)
{
  return kind_color_name (kind) ? color_stop_for (f->show_color) : "";
}

/* Metadata.  */

char *
report_rule::description_text () const
{
  // Returns a fresh heap copy that the caller must free, as put_rules_suffix does; nullptr when
  // there is no description, which makes put_rules_suffix skip the rule entirely.
  return description ? strdup_or_exit (description) : nullptr;
}

char *
report_rule::url_text () const
{
  // Same pattern as description_text: a heap copy or nullptr; put_rules_suffix frees it after
  // ending the hyperlink.
  return url ? strdup_or_exit (url) : nullptr;
}

report_metadata::~report_metadata ()
{
  // Frees the vector only; the rules it points at are not deleted here.
  vec_free (rules);
}

// The base metadata contributes no SARIF properties.
void
report_metadata::add_sarif_properties (json_map *) const
{
}

void
report_metadata::add_rule (report_rule *rule)
{
  // Rules are printed by put_rules_suffix in the order they were added.
  vec_safe_push (rules, rule);
}

char *
cwe_page_url (unsigned cwe)
{
  // Heap string built from the CWE number; put_cwe_suffix frees it right after starting the
  // hyperlink.
  return alloc_printf ("https://cwe.mitre.org/data/definitions/%i.html",
                       (int) cwe);
}

/* Reports.  */

void
diagnostic_set_info_translated (diagnostic_report *report, const char *format,
                                va_list *args, ranged_location *location,
                                int kind)
{
  // The null check comes before any field is written, so a null location stops the program before
  // the report is half filled.
  if (!location)
    report_internal_assertion_failure ("diagnostic", 459,
                                       "diagnostic_set_info_translated");
  report->message.format = format;
  report->message.args = args;
  // errno is captured at set-up, so the value present when the report was made is the one the
  // formatter later sees, even if calls on the way to printing change errno.
  report->message.saved_errno = errno;
  report->message.data = nullptr;
  report->message.location = location;
  // The message and the report share one ranged location; the caller keeps ownership of it, and
  // the emit functions release it after the report is done.
  report->location = location;
  report->metadata = nullptr;
  report->extra_data = nullptr;
  report->kind = kind;
  report->option = 0;
  // Points the location list at the report's own storage and empties it, so get_current_override's
  // push starts from an empty list.
  report->locations = report->location_storage.get ();
  report->locations->used = 0;
  report->all_in_system_header = false;
}

void
diagnostic_set_info (diagnostic_report *report, const char *format,
                     va_list *args, ranged_location *location, int kind)
{
  // Same precondition as the translated variant; no translation step happens here, it just
  // forwards.
  if (!location)
    report_internal_assertion_failure ("diagnostic", 477,
                                       "diagnostic_set_info");
  diagnostic_set_info_translated (report, format, args, location, kind);
}

void
diagnostic_report_release (diagnostic_report *report)
{
  // Frees the location list that get_current_override or the set_locations hook filled; every emit
  // path calls this after report_diagnostic.
  vec_free (report->locations);
}

/* The set of include locations whose chain has been printed.  A location
   number is its own hash; 0 marks an empty slot and 1 a removed one.  */
struct includes_seen_set
{
  // Keyed by the included_from location of an include map; include_already_reported inserts each
  // include site once, so a second report from the same header prints no chain.
  hash_table<int_hash<location_id, 0, 1>> table;

  static void *operator new (size_t size) { return malloc_or_exit (size); }
  static void operator delete (void *block) { free (block); }
};

/* State set-up and settings.  */

static int
extra_output_from_environment (void)
{
  // Unset or any other value gives 0, meaning no parseable fix-it lines. With 1, report_diagnostic
  // passes column unit 1 (the resolved column as it stands); with 2 it passes 0 (display columns).
  const char *value = getenv ("TAV_EXTRA_DIAGNOSTIC_OUTPUT");
  if (!value)
    return 0;
  if (strcmp (value, "fixits-v1") == 0)
    return 1;
  if (strcmp (value, "fixits-v2") == 0)
    return 2;
  return 0;
}

// Resets the whole state first, so calling this on a used state drops its old pointers without
// freeing them; pair it with shutdown_diagnostics.
void
init_diagnostics_state (diagnostics_state *state, int option_count)
{
  *state = diagnostics_state ();
  // The formatter has to exist before choose_caret_width below, which reads its line_cutoff and,
  // when that is 0, the stream behind its output.
  state->formatter = new text_formatter (0);
  state->cache = (source_cache *) malloc_or_exit (sizeof (source_cache));
  source_cache_init (state->cache);
  state->option_count = option_count;
  state->classification.option_count = option_count;
  // Zeroed memory, so every option starts with kind 0 until reclassify_option sets it;
  // get_current_override reads this array when no history entry applies.
  state->classification.kinds
    = (int *) calloc_or_exit (option_count, sizeof (int));
  state->caret.show_caret = false;
  choose_caret_width (state, state->formatter->line_cutoff);
  // All three caret characters start as '^'.
  state->caret.caret_chars[0] = '^';
  state->caret.caret_chars[1] = '^';
  state->caret.caret_chars[2] = '^';
  // The plain text sink drives these hooks: report_starting calls text_starter and
  // on_end_diagnostic calls text_finaliser, so replacing a hook changes plain text output only.
  state->text_starter = begin_text_report;
  state->span_start = print_span_header;
  state->text_finaliser = finish_text_report;
  state->extra_output = extra_output_from_environment ();
  // Column unit 0 makes column_in_unit compute display columns with this tab stop of 8;
  // column_origin is handed to column_from_origin when columns are printed.
  state->column_unit = 0;
  state->column_origin = 1;
  state->tab_stop = 8;
  // Plain text is the sink until diagnostic_output_format_init or install_report_sink replaces it;
  // report_diagnostic asserts that some sink exists.
  state->sink = new plain_text_sink (state);
  /* The location library cannot see this one; its dumps report their
     notes through the hook.  */
  location_dump_note = inform_at_loc;
  // LANG set to exactly "C" selects charset 1; an unset LANG or any other value selects 3.
  const char *lang = getenv ("LANG");
  set_text_art_charset (state, lang && strcmp (lang, "C") == 0 ? 1 : 3);
}

// Returns false when output_lost was set, so callers learn that some output did not get through.
bool
shutdown_diagnostics (diagnostics_state *state)
{
  // The sink goes first because plain_text_sink's destructor prints the warnings-as-errors summary
  // through state->formatter, which is deleted further down.
  delete state->sink;
  state->sink = nullptr;
  drawing_theme_destroy (state->theme);
  state->theme = nullptr;
  // Each pointer is set to nullptr after it is freed, so later code that tests the state
  // (print_notice's sink test, report_internal_assertion_failure's formatter test) sees that the
  // objects are gone.
  if (state->cache)
    {
      source_cache_fini (state->cache);
      free (state->cache);
      state->cache = nullptr;
    }
  free (state->classification.kinds);
  state->classification.kinds = nullptr;
  vec_free (state->classification.push_stack);
  vec_free (state->classification.history);
  delete state->formatter;
  state->formatter = nullptr;
  fixit_workspace_destroy (state->edit_context);
  state->edit_context = nullptr;
  delete state->includes_seen;
  state->includes_seen = nullptr;
  delete state->client_hooks;
  state->client_hooks = nullptr;
  delete state->urls;
  state->urls = nullptr;
  return !state->output_lost;
}

// A negative mode means COLOR_AUTO; the chosen setting is stored on the formatter, where
// kind_color_start and location_prefix_text read it.
bool
choose_color_mode (diagnostics_state *state, int mode)
{
  if (mode < 0)
    mode = COLOR_AUTO;
  state->formatter->show_color = colorize_init (mode);
  return state->formatter->show_color;
}

int
choose_url_mode (diagnostics_state *state, int mode)
{
  // Same convention as choose_color_mode; put_cwe_suffix, put_rules_suffix and put_option_suffix
  // add links only when this is not URL_FORMAT_NONE.
  if (mode < 0)
    mode = COLOR_AUTO;
  state->formatter->url_format = determine_url_format (mode);
  return state->formatter->url_format;
}

/* COLUMNS as a positive int; a value that does not fit counts as absent
   rather than wrapping into a small or negative width.  */
int
columns_from_environment (void)
{
  // "120" gives 120; unset, "0", "-5", non-numeric text (strtol yields 0) and values beyond int
  // all give INT_MAX.
  const char *value = getenv ("COLUMNS");
  if (!value)
    return INT_MAX;
  // Cleared because strtol sets errno only when it fails, so a stale ERANGE would otherwise reject
  // a valid value.
  errno = 0;
  long columns = strtol (value, nullptr, 10);
  if (errno == ERANGE || columns <= 0 || columns > INT_MAX)
    return INT_MAX;
  return (int) columns;
}

void
choose_caret_width (diagnostics_state *state, int width)
{
  // long, so that subtracting 1 cannot overflow int. Width 80 gives 79; width 1 gives 0 and width
  // -5 gives -6, both of which become INT_MAX. On a terminal with COLUMNS unset the result is
  // INT_MAX - 1, and when the output is not a terminal the width is INT_MAX.
  long result;
  if (width != 0)
    result = (long) width - 1;
  else if (isatty (fileno (state->formatter->output->stream)))
    result = (long) columns_from_environment () - 1;
  else
    result = INT_MAX;
  state->caret.caret_width = result < 1 ? INT_MAX : (int) result;
}

void
install_report_sink (diagnostics_state *state, report_sink *sink)
{
  // The state takes ownership of SINK and deletes the previous one, whose destructor may still
  // print through the formatter.
  delete state->sink;
  state->sink = sink;
}

void
diagnostic_output_format_init (diagnostics_state *state,
                               const char *base_file_name, int format,
                               bool json_formatted)
{
  // Format 0 keeps the current sink; 1 and 2 install a JSON sink and 3 and 4 a SARIF sink, each
  // with the format number passed on; anything else is an internal error.
  if (format == 0)
    return;
  if (format < 0 || format > 4)
    report_internal_assertion_failure ("diagnostic", 2455,
                                       "diagnostic_output_format_init");
  report_sink *sink
    = format <= 2
        ? create_json_sink (state, base_file_name, format, json_formatted)
        : create_sarif_sink (state, base_file_name, format, json_formatted);
  install_report_sink (state, sink);
}

void
set_text_art_charset (diagnostics_state *state, int charset)
{
  // The old theme is destroyed first, so charset 0 leaves no theme at all, and emit_diagram then
  // prints nothing.
  drawing_theme_destroy (state->theme);
  state->theme = nullptr;
  if (charset < 0 || charset > 3)
    report_internal_assertion_failure ("diagnostic", 2496,
                                       "set_text_art_charset");
  if (charset != 0)
    state->theme = drawing_theme_create (charset);
}

void
install_url_provider (diagnostics_state *state, url_provider *provider)
{
  // Takes ownership of PROVIDER and deletes the previous one; shutdown_diagnostics deletes the
  // last one.
  delete state->urls;
  state->urls = provider;
}

void
install_client_hooks (diagnostics_state *state, report_client_hooks *hooks)
{
  // Same ownership rule as install_url_provider.
  delete state->client_hooks;
  state->client_hooks = hooks;
}

void
install_option_callbacks (diagnostics_state *state,
                          option_enabled_fn option_enabled, void *data,
                          option_name_fn option_name, option_url_fn option_url,
                          uint32_t language_mask)
{
  // A null option_enabled means every option counts as enabled, both in reclassify_option and in
  // get_current_override.
  state->option_enabled = option_enabled;
  state->option_callback_data = data;
  state->option_name = option_name;
  state->option_url = option_url;
  state->language_mask = language_mask;
}

void
set_input_charset_hook (diagnostics_state *state, input_charset_fn callback,
                        bool skip_bom)
{
  // Needs the cache that init_diagnostics_state creates, so it must be called after init and
  // before shutdown.
  source_cache_set_charset_hook (state->cache, callback, skip_bom);
}

void
create_edit_context (diagnostics_state *state)
{
  // Replaces any earlier workspace. report_diagnostic adds each emitted report's hints to it
  // unless the location is marked impossible_fixit.
  fixit_workspace_destroy (state->edit_context);
  state->edit_context = nullptr;
  if (!state->cache)
    report_internal_assertion_failure ("diagnostic", 448,
                                       "create_edit_context");
  state->edit_context = fixit_workspace_create (state->cache);
}

void
emit_diagram (diagnostics_state *state, const text_art_diagram *diagram)
{
  // Without a theme (charset 0) a diagram is silently dropped, not an error.
  if (!state->theme)
    return;
  if (!state->sink)
    report_internal_assertion_failure ("diagnostic", 2262, "emit_diagram");
  state->sink->show_diagram (diagram);
}

bool
errors_were_reported (void)
{
  // Counts only errors and sorry reports; warnings promoted by -Werror are counted under
  // REPORT_WERROR and do not make this true.
  return global_diagnostics->counts[REPORT_ERROR] != 0
         || global_diagnostics->counts[REPORT_SORRY] != 0;
}

/* The plain text output.  */

void *
report_sink::operator new (size_t size)
{
  // Sinks come from malloc_or_exit, so a failed allocation ends the process instead of throwing;
  // operator delete frees the same memory.
  return malloc_or_exit (size);
}

void
report_sink::operator delete (void *block)
{
  free (block);
}

plain_text_sink::~plain_text_sink ()
{
  // Prints the summary only when some warning was promoted to an error: "all" when
  // warnings_are_errors is set, otherwise "some", meaning promoted through classification.
  if (state->counts[REPORT_WERROR] == 0 || !state->formatter)
    return;
  text_formatter *f = state->formatter;
  pp_print_unwrapped (f, "%s: %s warnings being treated as errors",
                      program_name,
                      state->warnings_are_errors ? "all" : "some");
  pp_end_line_and_flush (f);
}

void
plain_text_sink::report_starting (diagnostic_report *report)
{
  // For the plain text sink this runs begin_text_report by default: the include chain, then the
  // location and kind prefix.
  state->text_starter (state, report);
}

void
plain_text_sink::on_end_diagnostic (diagnostic_report *report,
                                    int incoming_kind)
{
  state->text_finaliser (state, report, incoming_kind);
}

void
plain_text_sink::show_diagram (const text_art_diagram *diagram)
{
  text_formatter *f = state->formatter;
  // The prefix is taken off so the diagram lines are not prefixed by the report's location, then
  // put back for what follows.
  char *saved_prefix = pp_release_prefix (f);
  pp_install_prefix (f, nullptr);
  pp_put_newline (f);
  print_diagram_canvas (f, diagram, 2);
  pp_put_newline (f);
  pp_install_prefix (f, saved_prefix);
  pp_flush_if_enabled (f);
}

/* Classification.  */

int
reclassify_option (option_kind_table *table, diagnostics_state *state,
                   int option, int kind, location_id location)
{
  /* A negative kind would later index the kind texts; it is refused like
     one past the last.  */
  if (option < 0 || option >= table->option_count || kind < 0
      || kind > REPORT_ICE_NO_BACKTRACE)
    return 0;
  // Location 0 sets the option's kind for the whole run and returns the old one. A nonzero
  // location first turns an unspecified kind into UNCHANGED or IGNORED according to
  // option_enabled, then lets the newest history entry for the option override that, and appends
  // the new entry. Example: setting option 5 to warning at one location and then to error at a
  // later one returns warning from the second call.
  int previous = table->kinds[option];
  if (location == 0)
    {
      table->kinds[option] = kind;
      return previous;
    }
  if (previous == REPORT_UNSPECIFIED)
    {
      bool enabled = !state->option_enabled
                     || state->option_enabled (option, state->language_mask,
                                               state->option_callback_data);
      previous = enabled ? REPORT_UNCHANGED : REPORT_IGNORED;
      table->kinds[option] = previous;
    }
  for (unsigned i = vec_safe_length (table->history); i-- > 0;)
    if ((*table->history)[i].option == option)
      {
        previous = (*table->history)[i].kind;
        break;
      }
  vec_safe_push (table->history, { location, option, kind });
  return previous;
}

void
push_kind_history (option_kind_table *table)
{
  // Records the history length at the push; pop_kind_history stores it so kind_from_history can
  // jump over the entries made between push and pop.
  vec_safe_push (table->push_stack, (int) vec_safe_length (table->history));
}

void
pop_kind_history (option_kind_table *table, location_id location)
{
  // With no push on the stack the length is 0, so the pop entry skips back to the start of the
  // history.
  int length = 0;
  if (!vec_safe_is_empty (table->push_stack))
    length = table->push_stack->pop ();
  // The option field of a pop entry holds the saved length, not an option number.
  vec_safe_push (table->history, { location, length, (int) REPORT_POP });
}

int
kind_from_history (option_kind_table *table, const diagnostic_report *report)
{
  // For each of the report's locations in turn, the history is walked from newest to oldest.
  // Entries where linemap_compare_locations(entry, where) is negative are skipped, and the first
  // entry for option 0 or for the report's option decides the kind. 0 means no entry applied.
  unsigned length = vec_safe_length (table->history);
  if (length == 0)
    return 0;
  for (unsigned l = 0; l < vec_safe_length (report->locations); l++)
    {
      location_id where = (*report->locations)[l];
      for (int i = (int) length - 1; i >= 0; i--)
        {
          const kind_history_entry &entry = (*table->history)[i];
          if (linemap_compare_locations (current_line_map_set, entry.location,
                                         where)
              < 0)
            continue;
          // Setting i to the saved length makes the loop's decrement continue just below the push.
          // Example: with history A0 B1 C2 D3 and POP4 holding 2, i goes from 4 to 2 and then to
          // 1, so C and D are skipped and B is tested next.
          if (entry.kind == REPORT_POP)
            {
              /* Skip the closed scope: continue just below its start.  */
              if (entry.option < i)
                i = entry.option;
              continue;
            }
          // An entry for option 0 applies to every option.
          if (entry.option == 0 || entry.option == report->option)
            return entry.kind;
        }
    }
  return 0;
}

bool
get_current_override (diagnostics_state *state, diagnostic_report *report)
{
  // The locations have to be filled here before kind_from_history reads them. By default they hold
  // only the first location, and all_in_system_header comes from that location alone.
  if (state->set_locations)
    state->set_locations (state, report);
  else
    {
      location_id first = ranged_location_loc_at (report->location, 0);
      vec_safe_push (report->locations, first);
      report->all_in_system_header
        = location_system_level (report->location->set, first) != 0;
    }
  int option = report->option;
  // Option 0 and the permissive option skip classification entirely: the kind stays as given and
  // the report goes ahead.
  if (option == 0 || option == state->permissive_option)
    return true;
  // A disabled option drops the report before any history or per-option kind is consulted.
  if (state->option_enabled
      && !state->option_enabled (option, state->language_mask,
                                 state->option_callback_data))
    return false;
  int kind = kind_from_history (&state->classification, report);
  if (kind != 0)
    {
      report->kind = kind;
      return kind != REPORT_IGNORED;
    }
  // The bounds check comes before the per-option kind is read, so a bad option number is an
  // internal error instead of an out-of-range read.
  if (option < 0 || option >= state->option_count)
    report_internal_assertion_failure ("diagnostic", 272,
                                       "get_current_override");
  kind = state->classification.kinds[option];
  // Unspecified and unchanged leave the caller's kind in place; any other stored kind replaces it,
  // and IGNORED then suppresses the report.
  if (kind != REPORT_UNSPECIFIED && kind != REPORT_UNCHANGED)
    report->kind = kind;
  return report->kind != REPORT_IGNORED;
}

bool
would_warn_at (diagnostics_state *state, location_id location, int option)
{
  // Runs a warning through the same classification as report_diagnostic, but prints and counts
  // nothing. A warning that classification turns into an error still gives true, and
  // warnings_are_errors is not consulted here.
  if (state->inhibit_warnings)
    return false;
  if (location_system_level (current_line_map_set, location) != 0
      && !state->warn_system_headers)
    return false;
  // Both the location and the report live only for this check and are released before returning.
  ranged_location rl;
  ranged_location_init (&rl, current_line_map_set, location, nullptr);
  diagnostic_report report;
  diagnostic_set_info (&report, "", nullptr, &rl, REPORT_WARNING);
  report.option = option;
  bool result = get_current_override (state, &report);
  diagnostic_report_release (&report);
  ranged_location_release (&rl);
  return result;
}

/* Report groups.  */

void
open_report_group (diagnostics_state *state)
{
  // Groups nest; only the outermost close reaches the sink.
  state->group_depth++;
}

void
close_report_group (diagnostics_state *state)
{
  // The sink hears group_closed only for the outermost group, and only if something was emitted in
  // it. Opening is lazy (report_diagnostic calls group_opened on the first emission), so an empty
  // group produces neither call.
  if (--state->group_depth == 0)
    {
      if (state->group_emissions > 0)
        state->sink->group_closed ();
      state->group_emissions = 0;
    }
}

void
open_report_group (void)
{
  // These overloads act on global_diagnostics; emit_with_kind wraps every report it makes in one
  // of these pairs.
  open_report_group (global_diagnostics);
}

void
close_report_group (void)
{
  close_report_group (global_diagnostics);
}

/* The report road.  */

static void
put_cwe_suffix (diagnostics_state *state, diagnostic_report *report)
{
  // Prints " [CWE-n]" in the kind's colour, as a link when the formatter emits links; nothing when
  // there is no metadata or the CWE is 0.
  const report_metadata *metadata = report->metadata;
  if (!metadata || metadata->cwe == 0)
    return;
  text_formatter *f = state->formatter;
  char *saved_prefix = pp_release_prefix (f);
  pp_put_string (f, " [");
  pp_put_string (f, kind_color_start (f, report->kind));
  if (f->url_format != URL_FORMAT_NONE)
    {
      char *url = cwe_page_url (metadata->cwe);
      pp_begin_url (f, url);
      free (url);
    }
  pp_print_formatted (f, "CWE-%i", metadata->cwe);
  pp_install_prefix (f, saved_prefix);
  if (f->url_format != URL_FORMAT_NONE)
    pp_finish_url (f);
  pp_put_string (f, kind_color_stop (f, report->kind));
  pp_put_string (f, "]");
}

/* " [", the kind's colour, TEXT (a hyperlink to URL when there is one),
   the colour stop and "]".  */
static void
put_bracketed_suffix (text_formatter *f, int kind, const char *text,
                      const char *url)
{
  // Example: kind warning, TEXT "-Wfoo" and no URL give " [-Wfoo]" with the warning colour around
  // the text.
  pp_put_string (f, " [");
  pp_put_string (f, kind_color_start (f, kind));
  if (url)
    pp_begin_url (f, url);
  pp_put_string (f, text);
  if (url)
    pp_finish_url (f);
  pp_put_string (f, kind_color_stop (f, kind));
  pp_put_string (f, "]");
}

static void
put_rules_suffix (diagnostics_state *state, diagnostic_report *report)
{
  // Each rule with a description adds one bracketed suffix; a URL is fetched only when links are
  // printed, and both strings are freed after use.
  const report_metadata *metadata = report->metadata;
  if (!metadata)
    return;
  text_formatter *f = state->formatter;
  char *saved_prefix = pp_release_prefix (f);
  for (unsigned i = 0; i < vec_safe_length (metadata->rules); i++)
    {
      const report_rule *rule = (*metadata->rules)[i];
      char *description = rule->description_text ();
      if (!description)
        continue;
      char *url = f->url_format != URL_FORMAT_NONE ? rule->url_text ()
                                                   : nullptr;
      put_bracketed_suffix (f, report->kind, description, url);
      free (description);
      free (url);
    }
  pp_install_prefix (f, saved_prefix);
}

static void
put_option_suffix (diagnostics_state *state, diagnostic_report *report,
                   int incoming_kind)
{
  if (!state->option_name)
    return;
  // The hook gets the kind before -Werror promotion and the final kind; a null result means no
  // suffix.
  char *name = state->option_name (state, report->option, incoming_kind,
                                   report->kind);
  if (!name)
    return;
  text_formatter *f = state->formatter;
  char *url = nullptr;
  if (f->url_format != URL_FORMAT_NONE && state->option_url)
    url = state->option_url (state, report->option, state->language_mask);
  put_bracketed_suffix (f, report->kind, name, url);
  free (name);
  free (url);
}

static source_cache *
state_source_cache (diagnostics_state *state)
{
  // Every path that needs source text goes through this check, so using the cache after
  // shutdown_diagnostics is an internal error, not a null dereference.
  if (!state->cache)
    report_internal_assertion_failure ("diagnostic", 493, "get_file_cache");
  return state->cache;
}

/* The ending of an internal error that follows earlier errors: those are
   the likely cause, so no backtrace is wanted.  A location without a file
   names the program instead.  */
[[noreturn]] static void
bail_out_after_errors (diagnostic_report *report)
{
  // Only the first location of the report is used; with a file, the message reads "file:line:
  // confused by earlier errors, bailing out".
  resolved_position where
    = location_to_position (ranged_location_loc_at (report->location, 0));
  if (where.file)
    print_notice (stderr, "%s:%d: confused by earlier errors, bailing out\n",
                  where.file, where.line);
  else
    print_notice (stderr, "%s: confused by earlier errors, bailing out\n",
                  program_name);
  // Exit status 4 is the same one end_internal_error uses.
  exit (4);
}

/* The report's message on the formatter, with the output format's start
   of the report between its formatting and its output; WITH_SUFFIXES adds
   what the text gives after the message.  */
static void
format_report_message (diagnostics_state *state, diagnostic_report *report,
                       int incoming_kind, bool with_suffixes)
{
  // The sink's start runs between formatting and output, so what it prints (for plain text, the
  // include chain and the prefix) comes before the message text.
  text_formatter *f = state->formatter;
  pp_format (f, &report->message, state->urls);
  state->sink->report_starting (report);
  pp_output_formatted_text (f, state->urls);
  if (!with_suffixes)
    return;
  if (state->show_cwe)
    put_cwe_suffix (state, report);
  if (state->show_rules)
    put_rules_suffix (state, report);
  if (state->show_option)
    put_option_suffix (state, report, incoming_kind);
}

bool
report_diagnostic (diagnostics_state *state, diagnostic_report *report)
{
  // Warnings and pedwarns are settled first: a pedwarn becomes an error under pedantic_errors,
  // otherwise a warning. incoming_kind keeps the kind before -Werror promotion.
  if (!state->sink)
    report_internal_assertion_failure ("diagnostic", 1520,
                                       "report_diagnostic");

  // Example: a pedwarn with pedantic_errors off and warnings_are_errors on has incoming_kind
  // WARNING and final kind ERROR, and is counted under REPORT_WERROR further down.
  bool was_warning = report->kind == REPORT_WARNING
                     || report->kind == REPORT_PEDWARN;
  int incoming_kind = report->kind;
  if (was_warning)
    {
      if (state->inhibit_warnings)
        return false;
      if (report->kind == REPORT_PEDWARN)
        report->kind = state->pedantic_errors ? REPORT_ERROR : REPORT_WARNING;
      incoming_kind = report->kind;
      if (report->kind == REPORT_WARNING && state->warnings_are_errors)
        report->kind = REPORT_ERROR;
    }
  // Notes are dropped before classification, so a suppressed note never touches the history or the
  // counters.
  if (report->kind == REPORT_NOTE && state->inhibit_notes)
    return false;

  // Gives the formatter access to the report's extra data; it is cleared again after output so it
  // does not outlive this call.
  report->message.data = &report->extra_data;
  if (!get_current_override (state, report))
    return false;

  // This comes after the override because the override fills all_in_system_header, and it also
  // catches reports that classification turned into warnings, which the earlier inhibit test did
  // not see.
  if (was_warning || report->kind == REPORT_WARNING)
    {
      if (!state->warn_system_headers && report->all_in_system_header)
        return false;
      if (state->inhibit_warnings)
        return false;
    }

  /* The limit ends the run as the fatal endings do, with the JSON or SARIF
     document of the reports made so far written, or its loss reported.  */
  if (report->kind != REPORT_NOTE && report->kind != REPORT_ICE)
    enforce_error_limit (state, true);

  bool is_ice = report->kind == REPORT_ICE
                || report->kind == REPORT_ICE_NO_BACKTRACE;
  // lock counts reports in progress. An internal error raised while exactly one report is underway
  // is let through after flushing that report's partial line; any other nesting ends in
  // abort_on_reentry.
  if (state->lock > 0)
    {
      if (is_ice && state->lock == 1)
        pp_end_line_and_flush (state->formatter);
      else
        abort_on_reentry (state);
    }
  state->lock++;

  // An internal error after earlier errors exits quietly through bail_out_after_errors unless
  // abort_on_error is set; otherwise the callback sees the raw format and arguments before
  // anything is printed.
  if (is_ice)
    {
      if ((state->counts[REPORT_ERROR] > 0 || state->counts[REPORT_SORRY] > 0)
          && !state->abort_on_error)
        bail_out_after_errors (report);
      if (state->internal_error_callback)
        state->internal_error_callback (state, report->message.format,
                                        report->message.args);
    }

  /* A kind outside the counters cannot be printed either; stop before it
     is counted out of bounds.  */
  if (report->kind < 0 || report->kind > REPORT_ICE_NO_BACKTRACE)
    report_internal_assertion_failure ("diagnostic", 598,
                                       "diagnostic_build_prefix");
  // A warning promoted by -Werror is counted apart from real errors, so errors_were_reported
  // ignores it while enforce_error_limit still counts it.
  if (incoming_kind == REPORT_WARNING && report->kind == REPORT_ERROR)
    state->counts[REPORT_WERROR]++;
  else
    state->counts[report->kind]++;

  // The sink learns of a group at its first emitted report, not when the group was opened.
  if (state->group_emissions == 0)
    state->sink->group_opened ();
  state->group_emissions++;

  text_formatter *f = state->formatter;
  // Document sinks get the message without suffixes; the pp_plain_layout object is held only while
  // the message is formatted.
  if (state->sink->document_p ())
    {
      /* The document has members of its own for the option, the CWE and
         the rules.  */
      pp_plain_layout plain (f);
      format_report_message (state, report, incoming_kind, false);
    }
  else
    format_report_message (state, report, incoming_kind, true);
  state->sink->on_end_diagnostic (report, incoming_kind);

  // Parseable fix-it lines go to the same formatter right after the report; extra output 1 asks
  // for unit 1 columns and 2 for display columns.
  if (state->extra_output == 1 || state->extra_output == 2)
    {
      print_parseable_fixits (state_source_cache (state), f, report->location,
                              state->extra_output == 1 ? 1 : 0,
                              state->tab_stop);
      pp_flush_if_enabled (f);
    }

  // May end the process (fatal, internal errors, -Wfatal-errors), so what follows runs only for
  // kinds whose ending returns.
  action_after_output (state, report->kind);

  report->extra_data = nullptr;
  // Hints reach the edit workspace only after a report was emitted; a location flagged
  // impossible_fixit contributes none.
  if (state->edit_context && !report->location->impossible_fixit)
    fixit_workspace_add_hints (state->edit_context, report->location);

  // The lock is released before the path is printed, so reports made by the path printer do not
  // count as re-entry.
  state->lock--;
  print_report_path (state, report);
  return true;
}

void
print_report_path (diagnostics_state *state, diagnostic_report *report)
{
  // Does nothing unless a path printer is installed and the location carries a path.
  if (state->path_printer && report->location && report->location->path)
    state->path_printer (state, report->location->path);
}

void
enforce_error_limit (diagnostics_state *state, bool flush)
{
  // A limit of 0 means no limit. Errors, sorry reports and -Werror warnings all count, and the run
  // ends as soon as the count reaches the limit.
  int limit = state->max_errors;
  if (limit == 0)
    return;
  int count = state->counts[REPORT_ERROR] + state->counts[REPORT_SORRY]
              + state->counts[REPORT_WERROR];
  if (limit > count)
    return;
  print_notice (stderr, "compilation terminated due to -fmax-errors=%u.\n",
                (unsigned) limit);
  // With FLUSH, shutting down deletes the sink first, which lets a document sink write what it
  // collected before exit(1).
  if (flush)
    shutdown_diagnostics (state);
  exit (1);
}

/* Where the function that raised the internal error resumes: the return
   address into it, noted by the first entry point of the road it called.
   The backtrace starts at that frame, so the road's own frames are never
   printed, with or without debug information.  0: nothing noted, every
   frame is printed.  The process ends right after the backtrace, so a
   note is only taken back when the walk cannot find its frame.  */
static uintptr_t internal_error_origin;

void
note_internal_error_origin (const void *return_address)
{
  // Only the first note is kept, so the outermost entry point wins.
  // report_internal_assertion_failure, when called from internal_error's own path, cannot move the
  // origin into the road's frames.
  if (!internal_error_origin)
    internal_error_origin = (uintptr_t) return_address;
}

/* Where the caller of an entry point of the road resumes.  The entry
   point must never be inlined, or the address would be its caller's
   caller's.  */
#define CALLER() __builtin_extract_return_addr (__builtin_return_address (0))
// Each entry point that uses this is marked noinline, so the address is really its caller's.
#define NOTE_CALLER() note_internal_error_origin (CALLER ())

/* Frames of the backtrace are counted in *DATA.  */

static const char *const backtrace_stop_names[] = {
  "main",
  "toplev::main",
  "execute_one_pass",
  "compile_file",
};

/* Demangled with parameters and the full texts of standard
   abbreviations.  */
static const unsigned int backtrace_demangle_options = 0x400b;

// A name matches a stop entry only when the entry is followed by '(' or the end of the name, so
// "main(int, char**)" and "main" stop the walk but "main_loop" does not.
static bool
is_stop_frame (const char *name)
{
  for (const char *stop : backtrace_stop_names)
    {
      size_t length = strlen (stop);
      if (strncmp (name, stop, length) == 0
          && (name[length] == '(' || name[length] == '\0'))
        return true;
    }
  return false;
}

/* The return address is one past the call, so the calling frame's pc is
   the one before it.  */
static bool
is_origin_frame (uint64_t pc)
{
  // Example: with an origin noted as 0x1001, the frame whose pc is 0x1000 is the origin.
  return pc + 1 == internal_error_origin;
}

int
backtrace_frame_printer (void *data, uint64_t pc, const char *file, int line,
                         const char *function)
{
  // While an origin is pending, every frame before it is skipped; the origin frame itself is
  // printed and clears the pending origin, so all later frames print too.
  int *count = (int *) data;
  /* The road's own frames are noise in front of the failing caller.  Every
     inlined level at the origin's pc is the raising code's.  */
  if (internal_error_origin)
    {
      if (!is_origin_frame (pc))
        return 0;
      internal_error_origin = 0;
    }
  // Frames with neither a file nor a function are skipped without being counted.
  if (!file && !function)
    return 0;
  // The test comes before the increment, so at most 20 frames are printed; a count of 20 or a stop
  // frame returns 1 to end the walk.
  if (*count > 19)
    return 1;
  ++*count;
  if (!function)
    {
      fprintf (stderr, "0x%lx %s\n\t%s:%d\n", (unsigned long) pc, "???", file,
               line);
      return 0;
    }
  // The stop test uses the demangled name when demangling worked, so mangled names of the stop
  // functions are recognised too.
  char *demangled = demangle_to_text (function, backtrace_demangle_options);
  const char *name = demangled ? demangled : function;
  int result = 0;
  if (is_stop_frame (name))
    result = 1;
  else
    fprintf (stderr, "0x%lx %s\n\t%s:%d\n", (unsigned long) pc, name,
             file ? file : "???", line);
  free (demangled);
  return result;
}

void
backtrace_error_printer (void *, const char *message, int errnum)
{
  // Negative error numbers are ignored; 0 prints the message alone, and anything else appends ": "
  // and the error text.
  if (errnum < 0)
    return;
  fprintf (stderr, "%s%s%s\n", message, errnum == 0 ? "" : ": ",
           errnum == 0 ? "" : errno_text (errnum));
}

static int
find_origin_frame (void *, uint64_t pc, const char *, int, const char *)
{
  // Returns 1 at the origin frame, and print_backtrace takes the walk's nonzero result to mean the
  // origin was found.
  return is_origin_frame (pc);
}

/* The printing walk reports what goes wrong.  */
static void
ignore_backtrace_error (void *, const char *, int)
{
}

/* Prints the backtrace of the running program; returns the number of
   frames printed.  The noted origin may never show up in the walk (a tail
   call left no frame for it, or the walk cannot see that frame): then
   every frame is printed, as with nothing noted, rather than none.  Both
   walks start here with the same skip, so they see the same frames.  */
static int
print_backtrace (void)
{
  // When the scan state cannot be created, 0 frames are reported, and end_internal_error then
  // leaves out the request to include a backtrace.
  int count = 0;
  stackscan_state *scan
    = stackscan_state_create (nullptr, 0, backtrace_error_printer, nullptr);
  if (!scan)
    return 0;
  // A noted origin that the first walk does not find is cleared, so the printing walk prints every
  // frame instead of skipping them all.
  if (internal_error_origin
      && !stackscan_walk (scan, 2, find_origin_frame, ignore_backtrace_error,
                          nullptr))
    internal_error_origin = 0;
  stackscan_walk (scan, 2, backtrace_frame_printer, backtrace_error_printer,
                  &count);
  return count;
}

[[noreturn]] static void
end_internal_error (diagnostics_state *state, int kind)
{
  // The hook is cleared before it is called, so a failure inside it that reaches this point again
  // does not run it a second time.
  if (state->ice_hook)
    {
      ice_hook_fn hook = state->ice_hook;
      state->ice_hook = nullptr;
      hook (state);
    }
  // Only REPORT_ICE prints a backtrace; the no-backtrace kind gets 0 frames and so also skips the
  // backtrace request below.
  int frames = kind == REPORT_ICE ? print_backtrace () : 0;
  // With abort_on_error the process aborts after the backtrace, before the bug-report notices are
  // printed.
  if (state->abort_on_error)
    abort ();
  if (state->report_bug)
    print_notice (stderr,
                  "Please submit a full bug report, with preprocessed "
                  "source.\n");
  else
    print_notice (stderr,
                  "Please submit a full bug report, with preprocessed source "
                  "(by using -freport-bug).\n");
  if (frames > 0)
    print_notice (stderr,
                  "Please include the complete backtrace with any bug "
                  "report.\n");
  print_notice (stderr, "See %s for instructions.\n", TAV_BUGURL);
  exit (4);
}

void
action_after_output (diagnostics_state *state, int kind)
{
  // Warnings, anachronisms, notes and debug reports return. Errors and sorry reports return unless
  // abort_on_error or fatal_errors is set. Fatal errors and both internal error kinds never
  // return. Any other kind is an internal error, since earlier steps should have resolved it.
  switch (kind)
    {
    case REPORT_WARNING:
    case REPORT_ANACHRONISM:
    case REPORT_NOTE:
    case REPORT_DEBUG:
      return;
    case REPORT_ERROR:
    case REPORT_SORRY:
      if (state->abort_on_error)
        abort ();
      if (state->fatal_errors)
        {
          print_notice (stderr,
                        "compilation terminated due to -Wfatal-errors.\n");
          shutdown_diagnostics (state);
          exit (1);
        }
      return;
    case REPORT_FATAL:
      if (state->abort_on_error)
        abort ();
      print_notice (stderr, "compilation terminated.\n");
      shutdown_diagnostics (state);
      exit (1);
    case REPORT_ICE:
    case REPORT_ICE_NO_BACKTRACE:
      end_internal_error (state, kind);
    default:
      report_internal_assertion_failure ("diagnostic", 810,
                                         "action_after_output");
    }
}

[[gnu::noinline]] void
abort_on_reentry (diagnostics_state *state)
{
  // The caller is noted first, so the backtrace starts at whatever re-entered the road.
  NOTE_CALLER ();
  // Partial output is flushed only at low nesting, so a deeply nested failure does not write
  // through a formatter that is in the middle of a report.
  if (state->lock <= 2)
    pp_end_line_and_flush (state->formatter);
  print_notice (stderr,
                "internal compiler error: error reporting routines "
                "re-entered.\n");
  action_after_output (state, REPORT_ICE);
  exit (4);
}

const char *
shorten_source_path (const char *path)
{
  // Leading "../" parts are dropped; a path that is then relative is returned as it stands.
  const char *rest = path;
  while (strncmp (rest, "../", 3) == 0)
    rest += 3;
  if (*rest != '/')
    return rest;
  // For an absolute path, the longest directory prefix it shares with this file's own path is cut
  // off. Example: with this file at "/s/t/diagnostics/diagnostic.cc", the path
  // "/s/t/locations/input.cc" gives "locations/input.cc".
  const char *own = __FILE__;
  const char *result = rest;
  for (size_t i = 0; rest[i] && rest[i] == own[i]; i++)
    if (rest[i] == '/')
      result = rest + i + 1;
  return result;
}

[[gnu::noinline]] void
report_internal_assertion_failure (const char *source_name, int line,
                                   const char *function_name)
{
  // While the formatter exists the failure goes through internal_error and never returns here.
  // Before init or after shutdown it is printed directly, followed by a backtrace and abort.
  NOTE_CALLER ();
  if (global_diagnostics->formatter)
    internal_error ("in %s, at %s:%d", function_name,
                    shorten_source_path (source_name), line);
  print_notice (stderr, "internal compiler error: ");
  print_notice (stderr, "in %s, at %s:%d", function_name,
                shorten_source_path (source_name), line);
  print_notice (stderr, "\n");
  print_backtrace ();
  abort ();
}

/* Text output.  */

int
column_in_unit (diagnostics_state *state, resolved_position position,
                int unit)
{
  // The cache check runs before anything else, even for unit 1, and a column of 0 or less means
  // there is no column, returned as -1.
  source_cache *cache = state_source_cache (state);
  if (position.column <= 0)
    return -1;
  switch (unit)
    {
    case 0:
      {
        // Display width with the state's tab stop; a result of 0 or less also counts as no column.
        display_width_policy policy
          = { state->tab_stop, 1, code_point_width };
        int column = position_display_column (cache, position, policy);
        return column <= 0 ? -1 : column;
      }
    case 1:
      return position.column;
    default:
      report_internal_assertion_failure ("diagnostic", 513,
                                         "convert_column_unit");
    }
}

int
column_for_output (diagnostics_state *state, resolved_position position)
{
  // The column in the configured unit, then shifted by column_origin; a -1 column is passed
  // through to column_from_origin as it is.
  return column_from_origin (
    column_in_unit (state, position, state->column_unit),
    state->column_origin);
}

/* ":LINE" or ":LINE:COLUMN" into BUFFER; nothing for line 0, no column
   when COLUMN is negative.  */
static void
format_line_and_column (char (&buffer)[32], int line, int column)
{
  if (line == 0)
    buffer[0] = '\0';
  else if (column < 0)
    snprintf (buffer, sizeof buffer, ":%d", line);
  else
    snprintf (buffer, sizeof buffer, ":%d:%d", line, column);
}

char *
location_prefix_text (diagnostics_state *state, resolved_position position)
{
  text_formatter *f = state->formatter;
  // A position without a file is labelled with the program name, and the built-in location gets no
  // line or column.
  const char *file = position.file ? position.file : program_name;
  char line_and_column[32] = "";
  if (strcmp (file, builtin_location_name ()) != 0)
    {
      int column = state->show_column ? column_for_output (state, position)
                                      : -1;
      format_line_and_column (line_and_column, position.line, column);
    }
  // Heap string such as "a.c:12:5:" wrapped in the "locus" colour; callers free it.
  return alloc_printf ("%s%s%s:%s", color_start_for (f->show_color, "locus", 5),
                       file, line_and_column, color_stop_for (f->show_color));
}

char *
locus_label_text (diagnostics_state *state, const char *text)
{
  text_formatter *f = state->formatter;
  // Heap string "TEXT: " in the locus colour; the caller frees it.
  return alloc_printf ("%s%s:%s ", color_start_for (f->show_color, "locus", 5),
                       text, color_stop_for (f->show_color));
}

void
print_span_header (diagnostics_state *state, resolved_position position)
{
  // Prints the location prefix of a span on a line of its own; it is the default span_start hook.
  char *text = location_prefix_text (state, position);
  pp_put_string (state->formatter, text);
  free (text);
  pp_put_newline (state->formatter);
}

char *
diagnostic_build_prefix (diagnostics_state *state, diagnostic_report *report)
{
  // The kind is checked before it indexes report_kind_text. The prefix comes from the first
  // resolved position, for example "a.c:3:1: error: " with colours around the parts.
  int kind = report->kind;
  if (kind < 0 || kind > REPORT_ICE_NO_BACKTRACE)
    report_internal_assertion_failure ("diagnostic", 598,
                                       "diagnostic_build_prefix");
  text_formatter *f = state->formatter;
  char *location = location_prefix_text (
    state, ranged_location_resolved (report->location, 0));
  char *prefix = alloc_printf ("%s %s%s%s", location,
                               kind_color_start (f, kind),
                               report_kind_text[kind],
                               kind_color_stop (f, kind));
  free (location);
  return prefix;
}

void
begin_text_report (diagnostics_state *state, diagnostic_report *report)
{
  // The include chain is printed before the prefix is installed, so the chain lines carry no
  // prefix.
  report_include_chain (state, ranged_location_loc_at (report->location, 0));
  pp_install_prefix (state->formatter,
                     diagnostic_build_prefix (state, report));
}

void
finish_text_report (diagnostics_state *state, diagnostic_report *report, int)
{
  text_formatter *f = state->formatter;
  // The prefix comes off for the source excerpt so the quoted lines are not prefixed, and goes
  // back on for whatever follows.
  char *saved_prefix = pp_release_prefix (f);
  pp_put_newline (f);
  if (!report->location)
    report_internal_assertion_failure ("diagnostic", 925,
                                       "diagnostic_show_locus");
  print_source_excerpt (state, report->location, report->kind, nullptr);
  pp_install_prefix (f, saved_prefix);
  pp_flush_if_enabled (f);
}

static bool
is_module_map (const file_line_map *map)
{
  // Null-tolerant, since file_line_map_includer gives nullptr at the outermost file.
  return map && map->reason == LC_MODULE;
}

bool
include_already_reported (diagnostics_state *state, const file_line_map *map)
{
  // The main file counts as already reported, which ends every chain there.
  if (file_map_is_main (map))
    return true;
  /* A module's own source file shows up as a rename inside the module.  */
  const file_line_map *probe = map;
  if (map->reason == LC_RENAME)
    probe = file_line_map_includer (current_line_map_set, map);
  // A module map is never recorded and always gives false, so the chain continues through it.
  if (is_module_map (probe))
    return false;
  if (!state->includes_seen)
    state->includes_seen = new includes_seen_set ();
  // Uses the include site as the key: the first visit stores it and returns false, and every later
  // visit returns true.
  location_id *slot
    = state->includes_seen->table.find_slot (map->included_from, INSERT);
  if (*slot != 0)
    return true;
  *slot = map->included_from;
  return false;
}

// Index: 6 when the previous map was a module, else 4 when this map is a module, else 2 while an
// include phrase is still due, else 0; plus 1 after the first entry. The first entry always has
// base 2, 4 or 6, so index 0 is never chosen.
static const char *const include_phrases[8] = {
  nullptr,
  "                 from",
  "In file included from",
  "        included from",
  "In module",
  "of module",
  "In module imported at",
  "imported at",
};

void
report_include_chain (diagnostics_state *state, location_id location)
{
  text_formatter *f = state->formatter;
  // A pending newline is written even when no chain follows.
  if (f->need_newline)
    {
      pp_put_newline (f);
      f->need_newline = false;
    }
  if (location <= BUILTIN_LOCATION)
    return;
  line_map_set *set = current_line_map_set;
  const line_map *found = nullptr;
  linemap_resolve_location (set, location, RESOLVE_DEFINITION_LOCATION,
                            &found);
  // The same map as the previous report prints nothing, so consecutive reports in one header show
  // the chain once.
  if (!found || found == state->last_include_map)
    return;
  const file_line_map *map = as_file_map (found);
  state->last_include_map = map;
  if (include_already_reported (state, map))
    return;

  bool first = true;
  bool need_include = true;
  bool was_module = is_module_map (map);
  for (;;)
    {
      location_id where = map->included_from;
      map = file_line_map_includer (set, map);
      if (!map)
        break;
      bool is_module = is_module_map (map);
      resolved_position position = linemap_expand_location (set, map, where);
      int column = -1;
      if (first && state->show_column)
        column = column_for_output (state, position);
      char line_and_column[32];
      format_line_and_column (line_and_column, position.line, column);
      int phrase = (was_module   ? 6
                    : is_module  ? 4
                    : need_include ? 2
                                 : 0)
                   + (first ? 0 : 1);
      // After a module the entries continue on the same line separated by ", ", otherwise each
      // goes on a new line.
      const char *separator = first ? "" : was_module ? ", " : ",\n";
      pp_print_unwrapped (f, "%s%s %r%s%s%R", separator,
                          include_phrases[phrase], "locus", map->file_name,
                          line_and_column);
      // The walk stops at the first map that was already reported, including the main file.
      if (include_already_reported (state, map))
        break;
      first = false;
      need_include = was_module;
      was_module = is_module;
    }
  pp_print_unwrapped (f, ":");
  pp_put_newline (f);
}

void
print_inline_note (diagnostics_state *state, location_id location,
                   const char *format, ...)
{
  // Writes straight to the formatter with its own prefix: no classification, counting, group, sink
  // or -Werror handling, and no include chain.
  if (state->inhibit_notes)
    return;
  va_list ap;
  va_start (ap, format);
  ranged_location rl;
  ranged_location_init (&rl, current_line_map_set, location, nullptr);
  diagnostic_report report;
  diagnostic_set_info (&report, format, &ap, &rl, REPORT_NOTE);
  text_formatter *f = state->formatter;
  char *saved_prefix = pp_release_prefix (f);
  pp_install_prefix (f, diagnostic_build_prefix (state, &report));
  pp_format (f, &report.message, nullptr);
  pp_output_formatted_text (f, nullptr);
  // The prefix built for the note is freed before the caller's saved prefix goes back in.
  pp_free_prefix (f);
  pp_install_prefix (f, saved_prefix);
  pp_put_newline (f);
  print_source_excerpt (state, &rl, REPORT_NOTE, nullptr);
  diagnostic_report_release (&report);
  ranged_location_release (&rl);
  va_end (ap);
}

void
print_escaped_string (text_formatter *formatter, const char *text)
{
  if (!formatter)
    report_internal_assertion_failure ("diagnostic", 1171,
                                       "print_escaped_string");
  if (!text)
    report_internal_assertion_failure ("diagnostic", 1172,
                                       "print_escaped_string");
  // Tab, newline, quote and backslash get their escapes; other bytes the character table marks
  // unprintable become three octal digits, e.g. byte 200 becomes "\310". The top digit uses only
  // two bits because a byte has eight.
  pp_put_char (formatter, '"');
  for (const unsigned char *p = (const unsigned char *) text; *p; p++)
    {
      switch (*p)
        {
        case '\t':
          pp_put_string (formatter, "\\t");
          break;
        case '\n':
          pp_put_string (formatter, "\\n");
          break;
        case '"':
          pp_put_string (formatter, "\\\"");
          break;
        case '\\':
          pp_put_string (formatter, "\\\\");
          break;
        default:
          if (char_class_table[*p] & CC_PRINT)
            pp_put_char (formatter, *p);
          else
            {
              char octal[8];
              snprintf (octal, sizeof octal, "\\%o%o%o", (*p >> 6) & 3,
                        (*p >> 3) & 7, *p & 7);
              pp_put_string (formatter, octal);
            }
        }
    }
  pp_put_char (formatter, '"');
}

/* A fix-it column in the unit asked for; -1 when the position has none.  */
static int
fixit_column (source_cache *cache, resolved_position position,
              int column_unit, int tab_stop)
{
  // Unit 1 returns the resolved column as it stands; otherwise it is a display column computed
  // with TAB_STOP.
  if (position.column <= 0)
    return -1;
  if (column_unit == 1)
    return position.column;
  display_width_policy policy = { tab_stop, 1, code_point_width };
  return position_display_column (cache, position, policy);
}

void
print_parseable_fixits (source_cache *cache, text_formatter *formatter,
                        ranged_location *location, int column_unit,
                        int tab_stop)
{
  if (!formatter)
    report_internal_assertion_failure ("diagnostic", 1222,
                                       "print_parseable_fixits");
  if (!location)
    report_internal_assertion_failure ("diagnostic", 1223,
                                       "print_parseable_fixits");
  // One line per hint in the form fix-it:"a.c":{3:5-3:8}:"text", with the prefix removed so the
  // lines are bare.
  char *saved_prefix = pp_release_prefix (formatter);
  for (int i = 0; i < location->hint_count; i++)
    {
      const edit_hint *hint = ranged_location_hint_at (location, i);
      resolved_position start = location_to_position (hint->start);
      resolved_position next = location_to_position (hint->next);
      pp_put_string (formatter, "fix-it:");
      print_escaped_string (formatter, start.file);
      pp_print_formatted (
        formatter, ":{%i:%i-%i:%i}:", start.line,
        fixit_column (cache, start, column_unit, tab_stop), next.line,
        fixit_column (cache, next, column_unit, tab_stop));
      print_escaped_string (formatter, hint->text);
      pp_put_newline (formatter);
    }
  pp_install_prefix (formatter, saved_prefix);
}

int
num_digits (int n)
{
  // 0 to 9 give 1, 10 gives 2, 12345 gives 5; a negative number is an internal error.
  if (n < 0)
    report_internal_assertion_failure ("diagnostic", 1661, "num_digits");
  int digits = 1;
  while (n >= 10)
    {
      n /= 10;
      digits++;
    }
  return digits;
}

void
print_notice (FILE *stream, const char *format, ...)
{
  // Notices for stderr are dropped while the sink owns stderr, so they do not mix into a document
  // written there; other streams always get them.
  if (stream == stderr && global_diagnostics->sink
      && global_diagnostics->sink->owns_stderr ())
    return;
  va_list ap;
  va_start (ap, format);
  vfprintf (stream, format, ap);
  va_end (ap);
}

/* Reporting entry points.  */

/* A ranged location at a location number, on the stack of an entry
   point.  */
struct stack_location
{
  // Releases its ranged location when the entry point returns; copying is deleted so that no copy
  // releases it a second time.
  ranged_location rl;
  explicit stack_location (location_id location)
  {
    ranged_location_init (&rl, current_line_map_set, location, nullptr);
  }
  ~stack_location () { ranged_location_release (&rl); }
  stack_location (const stack_location &) = delete;
  stack_location &operator= (const stack_location &) = delete;
};

static bool
emit_report (ranged_location *location, report_metadata *metadata,
             int option, const char *format, va_list *args, int kind)
{
  // A permerror becomes a warning under permissive and an error otherwise. Option -1 stands for
  // the permissive option, which get_current_override treats like 0. Only warnings, pedwarns and
  // permerrors carry an option; other kinds keep the 0 set by diagnostic_set_info.
  diagnostics_state *state = global_diagnostics;
  diagnostic_report report;
  diagnostic_set_info (&report, format, args, location, kind);
  if (kind == REPORT_PERMERROR)
    {
      report.kind = state->permissive ? REPORT_WARNING : REPORT_ERROR;
      report.option = option == -1 ? state->permissive_option : option;
    }
  else if (kind == REPORT_WARNING || kind == REPORT_PEDWARN)
    report.option = option;
  report.metadata = metadata;
  bool emitted = report_diagnostic (state, &report);
  diagnostic_report_release (&report);
  return emitted;
}

/* The common core of the entry points with a kind, a group round the
   report.  */
static bool
emit_with_kind (ranged_location *location, report_metadata *metadata,
                int option, const char *format, va_list *args, int kind)
{
  // Every report made here is its own group unless an outer group is already open.
  open_report_group ();
  bool emitted = emit_report (location, metadata, option, format, args, kind);
  close_report_group ();
  return emitted;
}

/* The same at a location number.  */
static bool
emit_at_number (location_id location, int option, const char *format,
                va_list *args, int kind)
{
  // The stack location lives only until this returns, which is after report_diagnostic is done
  // with it.
  stack_location where (location);
  return emit_with_kind (&where.rl, nullptr, option, format, args, kind);
}

/* The same at a caller's ranged location, which must be given: a null one
   is an internal error naming the entry point, raised by its CALLER.  */
static bool
emit_at_ranged (ranged_location *location, const void *caller, int line,
                const char *function, report_metadata *metadata, int option,
                const char *format, va_list *args, int kind)
{
  // The caller is noted before the assertion, so the backtrace starts at the code that passed the
  // null location instead of at the entry point.
  if (!location)
    {
      note_internal_error_origin (caller);
      report_internal_assertion_failure ("diagnostic", line, function);
    }
  return emit_with_kind (location, metadata, option, format, args, kind);
}

/* Singular or plural; no message catalogue exists, so the singular form is
   for a count of exactly 1.  */
static const char *
plural_format (uint64_t count, const char *singular, const char *plural)
{
  // Count 1 gives the singular form; 0, 2 and every other count give the plural.
  return count == 1 ? singular : plural;
}

/* The variadic entry points differ only in how they hand their arguments
   on: each makes one call CALL between va_start and va_end, whose result
   is left in EMITTED.  */
#define WITH_ARGUMENTS(last, call)                                            \
  va_list ap;                                                                 \
  va_start (ap, last);                                                        \
  [[maybe_unused]] bool emitted = call;                                       \
  va_end (ap)

/* An entry point with a kind notes its caller when the kind is an internal
   error with a backtrace, or when the location it was given is missing.  */
#define NOTE_CALLER_OF_INTERNAL_ERROR(kind, location)                         \
  do                                                                          \
    if ((kind) == REPORT_ICE || !(location))                                  \
      NOTE_CALLER ();                                                         \
  while (0)

[[gnu::noinline]] bool
emit_at_loc (int kind, location_id location, int option, const char *format,
             ...)
{
  // The location here is a number, never a missing pointer, so only an internal error kind notes
  // the caller.
  NOTE_CALLER_OF_INTERNAL_ERROR (kind, true);
  WITH_ARGUMENTS (format,
                  emit_at_number (location, option, format, &ap, kind));
  return emitted;
}

[[gnu::noinline]] bool
emit_at (int kind, ranged_location *location, int option, const char *format,
         ...)
{
  NOTE_CALLER_OF_INTERNAL_ERROR (kind, location);
  /* No check of its own: a null location stops in
     `diagnostic_set_info`.  */
  WITH_ARGUMENTS (format, emit_with_kind (location, nullptr, option, format,
                                          &ap, kind));
  return emitted;
}

[[gnu::noinline]] bool
emit_at_loc_va (int kind, location_id location, int option,
                const char *format, va_list *args)
{
  // The va_list variants call emit_report directly and open no report group of their own.
  NOTE_CALLER_OF_INTERNAL_ERROR (kind, true);
  stack_location where (location);
  return emit_report (&where.rl, nullptr, option, format, args, kind);
}

[[gnu::noinline]] bool
emit_meta_va (int kind, ranged_location *location, report_metadata *metadata,
              int option, const char *format, va_list *args)
{
  NOTE_CALLER_OF_INTERNAL_ERROR (kind, location);
  return emit_report (location, metadata, option, format, args, kind);
}

bool
permerror_at_loc (location_id location, const char *format, ...)
{
  // Option -1 selects the permissive option in emit_report.
  WITH_ARGUMENTS (format, emit_at_number (location, -1, format, &ap,
                                          REPORT_PERMERROR));
  return emitted;
}

bool
permerror_opt_at_loc (location_id location, int option, const char *format,
                      ...)
{
  WITH_ARGUMENTS (format, emit_at_number (location, option, format, &ap,
                                          REPORT_PERMERROR));
  return emitted;
}

[[gnu::noinline]] bool
permerror (ranged_location *location, const char *format, ...)
{
  // The caller's address is taken here, in the noinline entry point, and handed on, so a null
  // location is blamed on the caller.
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 2063, "permerror",
                                  nullptr, -1, format, &ap, REPORT_PERMERROR));
  return emitted;
}

[[gnu::noinline]] bool
permerror_opt (ranged_location *location, int option, const char *format, ...)
{
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 2094, "permerror_opt",
                                  nullptr, option, format, &ap,
                                  REPORT_PERMERROR));
  return emitted;
}

/* The endings leave the process inside the road; coming back is an
   internal error of its own.  */

void
fatal_error (location_id location, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  // Option 0 skips classification, so no option setting can suppress or reclassify a fatal error.
  emit_at_number (location, 0, format, &ap, REPORT_FATAL);
  va_end (ap);
  report_internal_assertion_failure ("diagnostic", 2220, "fatal_error");
}

[[gnu::noinline]] void
internal_error (const char *format, ...)
{
  // Reports at current_input_location; the caller noted here is where the backtrace starts.
  NOTE_CALLER ();
  va_list ap;
  va_start (ap, format);
  emit_at_number (current_input_location, 0, format, &ap, REPORT_ICE);
  va_end (ap);
  report_internal_assertion_failure ("diagnostic", 2235, "internal_error");
}

void
internal_error_no_backtrace (const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  // No caller is noted, since this kind prints no backtrace.
  emit_at_number (current_input_location, 0, format, &ap,
                  REPORT_ICE_NO_BACKTRACE);
  va_end (ap);
  report_internal_assertion_failure ("diagnostic", 2251,
                                     "internal_error_no_backtrace");
}

void
error_n_at_loc (location_id location, uint64_t count, const char *singular,
                const char *plural, ...)
{
  // PLURAL is the va_start anchor because it is the last named parameter; the result is not passed
  // back.
  WITH_ARGUMENTS (plural,
                  emit_at_number (location, 0,
                                  plural_format (count, singular, plural),
                                  &ap, REPORT_ERROR));
}

bool
warning_n_at_loc (location_id location, int option, uint64_t count,
                  const char *singular, const char *plural, ...)
{
  WITH_ARGUMENTS (plural,
                  emit_at_number (location, option,
                                  plural_format (count, singular, plural),
                                  &ap, REPORT_WARNING));
  return emitted;
}

[[gnu::noinline]] bool
warning_n (ranged_location *location, int option, uint64_t count,
           const char *singular, const char *plural, ...)
{
  // Same as warning_n_at_loc but at a ranged location, which must not be null.
  WITH_ARGUMENTS (plural,
                  emit_at_ranged (location, CALLER (), 1968, "warning_n",
                                  nullptr, option,
                                  plural_format (count, singular, plural),
                                  &ap, REPORT_WARNING));
  return emitted;
}

void
inform_n_at_loc (location_id location, uint64_t count, const char *singular,
                 const char *plural, ...)
{
  WITH_ARGUMENTS (plural,
                  emit_at_number (location, 0,
                                  plural_format (count, singular, plural),
                                  &ap, REPORT_NOTE));
}

[[gnu::noinline]] bool
warning_at (ranged_location *location, int option, const char *format, ...)
{
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 1933, "warning_at",
                                  nullptr, option, format, &ap,
                                  REPORT_WARNING));
  return emitted;
}

[[gnu::noinline]] bool
warning_meta (ranged_location *location, report_metadata *metadata,
              int option, const char *format, ...)
{
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 1950, "warning_meta",
                                  metadata, option, format, &ap,
                                  REPORT_WARNING));
  return emitted;
}

[[gnu::noinline]] bool
pedwarn (ranged_location *location, int option, const char *format, ...)
{
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 2029, "pedwarn",
                                  nullptr, option, format, &ap,
                                  REPORT_PEDWARN));
  return emitted;
}

bool
warning_at_loc (location_id location, int option, const char *format, ...)
{
  WITH_ARGUMENTS (format, emit_at_number (location, option, format, &ap,
                                          REPORT_WARNING));
  return emitted;
}

bool
pedwarn_at_loc (location_id location, int option, const char *format, ...)
{
  WITH_ARGUMENTS (format, emit_at_number (location, option, format, &ap,
                                          REPORT_PEDWARN));
  return emitted;
}

bool
warning_here (int option, const char *format, ...)
{
  // Reports at current_input_location with the given option.
  WITH_ARGUMENTS (format, emit_at_number (current_input_location, option,
                                          format, &ap, REPORT_WARNING));
  return emitted;
}

[[gnu::noinline]] void
inform (ranged_location *location, const char *format, ...)
{
  // Notes carry option 0, so classification never changes them; inhibit_notes is the only thing
  // that suppresses them.
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 1873, "inform",
                                  nullptr, 0, format, &ap, REPORT_NOTE));
}

[[gnu::noinline]] void
error_at (ranged_location *location, const char *format, ...)
{
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 2149, "error_at",
                                  nullptr, 0, format, &ap, REPORT_ERROR));
}

[[gnu::noinline]] void
error_meta (ranged_location *location, report_metadata *metadata,
            const char *format, ...)
{
  WITH_ARGUMENTS (format,
                  emit_at_ranged (location, CALLER (), 2164, "error_meta",
                                  metadata, 0, format, &ap, REPORT_ERROR));
}

void
inform_at_loc (location_id location, const char *format, ...)
{
  WITH_ARGUMENTS (format, emit_at_number (location, 0, format, &ap,
                                          REPORT_NOTE));
}

void
error_at_loc (location_id location, const char *format, ...)
{
  WITH_ARGUMENTS (format, emit_at_number (location, 0, format, &ap,
                                          REPORT_ERROR));
}

void
unimplemented_at_loc (location_id location, const char *format, ...)
{
  WITH_ARGUMENTS (format, emit_at_number (location, 0, format, &ap,
                                          REPORT_SORRY));
}

void
error_here (const char *format, ...)
{
  WITH_ARGUMENTS (format, emit_at_number (current_input_location, 0,
                                          format, &ap, REPORT_ERROR));
}

void
unimplemented_here (const char *format, ...)
{
  WITH_ARGUMENTS (format, emit_at_number (current_input_location, 0,
                                          format, &ap, REPORT_SORRY));
}

#undef WITH_ARGUMENTS

void
inform_debug_path (const event_path *path)
{
  // A note at location 0 that carries PATH; report_diagnostic hands the path to the path printer
  // after the note, if one is installed.
  stack_location where (0);
  where.rl.path = path;
  emit_with_kind (&where.rl, nullptr, 0, "debug path", nullptr, REPORT_NOTE);
}

void
print_unadorned (const char *format, ...)
{
  // Prints with no prefix, classification, counting or sink, and ends the line and flushes; errno
  // is captured at call time, as diagnostic_set_info does.
  text_formatter *f = global_diagnostics->formatter;
  va_list ap;
  va_start (ap, format);
  format_call call = { format, &ap, errno, nullptr, nullptr };
  pp_format_unwrapped (f, &call);
  pp_end_line_and_flush (f);
  va_end (ap);
}
