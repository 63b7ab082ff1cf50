/* The diagnostic engine: the one diagnostics state through which every
   message of a program goes, the report kinds with their per-option
   classification, the report road that filters, counts, formats and ends
   the run, the output-format interface, the printf-like reporting entry
   points and the plain text rendering of a report.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTIC_H
#define TAV_DIAGNOSTICS_DIAGNOSTIC_H

#include "diagnostics/pretty-print.h"
#include "locations/line-map.h"
#include "utility/assert-handler.h"
#include "utility/vec.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

class url_provider;
class event_path;
class drawing_theme;
class json_map;
class fixit_workspace;
struct source_cache;
struct ranged_location;
struct text_art_diagram;
struct diagnostics_state;
struct diagnostic_report;

/* The program name, set once at start-up from argv[0]; reports whose
   location has no file print it in place of a file position.  */
extern const char *program_name;
void set_program_name (const char *argv0);

/* The location of internal errors and of the entry points that take none;
   always 0 in the drivers.  */
extern location_id current_input_location;

enum report_kind
{
  REPORT_UNSPECIFIED = 0,
  REPORT_IGNORED = 1,
  REPORT_FATAL = 2,
  REPORT_ICE = 3,
  REPORT_ERROR = 4,
  REPORT_SORRY = 5,
  REPORT_WARNING = 6,
  REPORT_ANACHRONISM = 7,
  REPORT_NOTE = 8,
  REPORT_DEBUG = 9,
  REPORT_PATH = 10,
  REPORT_PEDWARN = 11,
  REPORT_PERMERROR = 12,
  /* Never the kind of a report: its counter counts warnings turned into
     errors by -Werror.  */
  REPORT_WERROR = 13,
  REPORT_ICE_NO_BACKTRACE = 14,
  REPORT_LAST = 15,
  /* Only inside the classification: the end of a pushed scope in the
     history, and an option explicitly at its default kind.  */
  REPORT_POP = 16,
  REPORT_UNCHANGED = 17
};

enum { REPORT_KIND_COUNT = REPORT_LAST };

/* The kind texts that begin a report, and the colour names of the kinds
   (null for a kind without colour); indexed by kind.  */
extern const char *const report_kind_text[REPORT_LAST + 1];
extern const char *const report_kind_color[REPORT_LAST + 1];
const char *kind_color_name (int kind);

/* One rule a report is about, with a description and a documentation
   address; both texts are borrowed.  */
class report_rule
{
public:
  report_rule (const char *description, const char *url)
    : description (description), url (url)
  {
  }
  virtual ~report_rule () {}
  /* New texts the caller frees, or null.  */
  virtual char *description_text () const;
  virtual char *url_text () const;

private:
  const char *description;
  const char *url;
};

/* The CWE identifier and the rules of a report.  The rules are borrowed.  */
class report_metadata
{
public:
  report_metadata () : cwe (0), rules (nullptr) {}
  virtual ~report_metadata ();
  /* Lets the metadata add properties to the SARIF result made for its
     report.  */
  virtual void add_sarif_properties (json_map *result) const;

  void add_rule (report_rule *rule);

  int cwe;
  vec<report_rule *> *rules;
};

/* The public definition page of a CWE weakness, as a new text.  */
char *cwe_page_url (unsigned cwe);

/* One report on its way through the road; lives on the stack of the
   reporting function.  The message comes first so that a report can be
   handed wherever a format call is wanted.  */
struct diagnostic_report
{
  format_call message;
  ranged_location *location;
  report_metadata *metadata;
  void *extra_data;
  int kind;
  int option;
  /* The locations the report is classified by; eight fit in the report's
     own storage.  */
  vec<location_id> *locations;
  embedded_vec<location_id, 8> location_storage;
  bool all_in_system_header;
};

void diagnostic_set_info_translated (diagnostic_report *report,
                                     const char *format, va_list *args,
                                     ranged_location *location, int kind);
void diagnostic_set_info (diagnostic_report *report, const char *format,
                          va_list *args, ranged_location *location, int kind);
/* Frees what the report's location list took from the heap.  */
void diagnostic_report_release (diagnostic_report *report);

/* The per-option classification with its location-based history.  */
struct kind_history_entry
{
  location_id location;
  int option;
  int kind;
};

struct option_kind_table
{
  int option_count;
  int *kinds;
  vec<kind_history_entry> *history;
  /* History lengths at each open push.  */
  vec<int> *push_stack;
};

/* Every output format implements this; the state owns its one sink.  */
class report_sink
{
public:
  explicit report_sink (diagnostics_state *state) : state (state) {}
  virtual ~report_sink () {}
  virtual void group_opened () = 0;
  virtual void group_closed () = 0;
  virtual void report_starting (diagnostic_report *report) = 0;
  virtual void on_end_diagnostic (diagnostic_report *report,
                                  int incoming_kind)
    = 0;
  virtual void show_diagram (const text_art_diagram *diagram) = 0;
  /* True when the format writes machine-readable output to standard
     error, so that nothing else may go there.  */
  virtual bool owns_stderr () const = 0;
  /* True when the format keeps its reports in a document (JSON, SARIF):
     a document's message is the plain message, which the terminal's
     layout, colour, hyperlinks and suffixes never reach.  */
  virtual bool document_p () const { return false; }

  report_sink (const report_sink &) = delete;
  report_sink &operator= (const report_sink &) = delete;

  /* Sinks live on the exiting allocation like everything else.  */
  static void *operator new (size_t size);
  static void operator delete (void *block);

protected:
  diagnostics_state *state;
};

class plain_text_sink : public report_sink
{
public:
  explicit plain_text_sink (diagnostics_state *state) : report_sink (state) {}
  ~plain_text_sink () override;
  void group_opened () override {}
  void group_closed () override {}
  void report_starting (diagnostic_report *report) override;
  void on_end_diagnostic (diagnostic_report *report,
                          int incoming_kind) override;
  void show_diagram (const text_art_diagram *diagram) override;
  bool owns_stderr () const override { return false; }
};

class tool_identity;
class logical_entity;

/* What a client tells the SARIF output about itself: the tool, the entity
   being compiled, the language of a source file, and properties of the
   run.  Every operation says nothing unless the client says otherwise.  */
class report_client_hooks
{
public:
  virtual ~report_client_hooks () {}
  virtual const tool_identity *get_tool_identity () const { return nullptr; }
  virtual const logical_entity *current_logical_entity () const
  {
    return nullptr;
  }
  virtual const char *source_language (const char *) const { return nullptr; }
  virtual void add_invocation_properties (json_map *) const {}
};

typedef void (*text_starter_fn) (diagnostics_state *state,
                                 diagnostic_report *report);
typedef void (*span_start_fn) (diagnostics_state *state,
                               resolved_position position);
typedef void (*text_finaliser_fn) (diagnostics_state *state,
                                   diagnostic_report *report,
                                   int incoming_kind);
typedef void (*internal_error_fn) (diagnostics_state *state,
                                   const char *format, va_list *args);
typedef int (*option_enabled_fn) (int option, uint32_t language_mask,
                                  void *data);
typedef char *(*option_name_fn) (diagnostics_state *state, int option,
                                 int incoming_kind, int kind);
typedef char *(*option_url_fn) (diagnostics_state *state, int option,
                                uint32_t language_mask);
typedef void (*path_printer_fn) (diagnostics_state *state,
                                 const event_path *path);
typedef void *(*path_to_json_fn) (diagnostics_state *state,
                                  const event_path *path);
typedef void (*set_locations_fn) (diagnostics_state *state,
                                  diagnostic_report *report);
typedef void (*ice_hook_fn) (diagnostics_state *state);
typedef const char *(*input_charset_fn) (const char *path);

/* What the caret display reads of the state.  */
struct caret_options
{
  bool show_caret;
  int caret_width;
  char caret_chars[3];
  bool colorize_source;
  bool show_labels;
  bool show_line_numbers;
  int min_margin_width;
  bool show_ruler;
};

template <typename Descriptor> struct hash_table;
struct includes_seen_set;

struct diagnostics_state
{
  text_formatter *formatter;
  source_cache *cache;
  int counts[REPORT_KIND_COUNT];
  bool warnings_are_errors;
  int option_count;
  option_kind_table classification;
  bool show_cwe;
  bool show_rules;
  int path_format;
  bool show_path_depths;
  bool show_option;
  bool abort_on_error;
  bool show_column;
  bool pedantic_errors;
  bool permissive;
  int permissive_option;
  bool fatal_errors;
  bool inhibit_warnings;
  bool warn_system_headers;
  int max_errors;
  text_starter_fn text_starter;
  span_start_fn span_start;
  text_finaliser_fn text_finaliser;
  internal_error_fn internal_error_callback;
  option_enabled_fn option_enabled;
  void *option_callback_data;
  option_name_fn option_name;
  option_url_fn option_url;
  uint32_t language_mask;
  url_provider *urls;
  path_printer_fn path_printer;
  path_to_json_fn path_to_json;
  location_id last_caret_location;
  const file_line_map *last_include_map;
  int lock;
  bool inhibit_notes;
  caret_options caret;
  bool report_bug;
  int extra_output;
  int column_unit;
  int column_origin;
  int tab_stop;
  int escape_format;
  fixit_workspace *edit_context;
  int group_depth;
  int group_emissions;
  report_sink *sink;
  set_locations_fn set_locations;
  ice_hook_fn ice_hook;
  includes_seen_set *includes_seen;
  report_client_hooks *client_hooks;
  drawing_theme *theme;
  /* A JSON or SARIF document could not be written whole: the run has
     lost its reports, which its exit status must show.  */
  bool output_lost;
};

/* The one state of the process.  */
extern diagnostics_state *global_diagnostics;

void init_diagnostics_state (diagnostics_state *state, int option_count);
/* False when a JSON or SARIF document of the run, this one or one
   written earlier when its format was replaced, could not be written.  */
bool shutdown_diagnostics (diagnostics_state *state);
bool choose_color_mode (diagnostics_state *state, int mode);
int choose_url_mode (diagnostics_state *state, int mode);
int columns_from_environment (void);
void choose_caret_width (diagnostics_state *state, int width);
void diagnostic_output_format_init (diagnostics_state *state,
                                    const char *base_file_name, int format,
                                    bool json_formatted);
void install_report_sink (diagnostics_state *state, report_sink *sink);
void set_text_art_charset (diagnostics_state *state, int charset);
void install_url_provider (diagnostics_state *state, url_provider *provider);
void install_client_hooks (diagnostics_state *state,
                           report_client_hooks *hooks);
void install_option_callbacks (diagnostics_state *state,
                               option_enabled_fn option_enabled, void *data,
                               option_name_fn option_name,
                               option_url_fn option_url,
                               uint32_t language_mask);
void set_input_charset_hook (diagnostics_state *state,
                             input_charset_fn callback, bool skip_bom);
void create_edit_context (diagnostics_state *state);
void emit_diagram (diagnostics_state *state,
                   const text_art_diagram *diagram);
bool errors_were_reported (void);

/* Classification.  */
int reclassify_option (option_kind_table *table, diagnostics_state *state,
                       int option, int kind, location_id location);
void push_kind_history (option_kind_table *table);
void pop_kind_history (option_kind_table *table, location_id location);
int kind_from_history (option_kind_table *table,
                       const diagnostic_report *report);
bool get_current_override (diagnostics_state *state,
                           diagnostic_report *report);
bool would_warn_at (diagnostics_state *state, location_id location,
                    int option);

void open_report_group (void);
void close_report_group (void);
void open_report_group (diagnostics_state *state);
void close_report_group (diagnostics_state *state);

/* The report road.  */
bool report_diagnostic (diagnostics_state *state, diagnostic_report *report);
void enforce_error_limit (diagnostics_state *state, bool flush);
void action_after_output (diagnostics_state *state, int kind);
[[noreturn]] void abort_on_reentry (diagnostics_state *state);
void print_report_path (diagnostics_state *state, diagnostic_report *report);
const char *shorten_source_path (const char *path);

/* Notes where the function that raised an internal error resumes (the
   return address into it); the backtrace starts at that frame.  The first
   note stands.  */
void note_internal_error_origin (const void *return_address);

/* The per-frame and error callbacks of the internal-error backtrace.  */
int backtrace_frame_printer (void *data, uint64_t pc, const char *file,
                             int line, const char *function);
void backtrace_error_printer (void *data, const char *message, int errnum);

/* Text output.  */
int column_for_output (diagnostics_state *state, resolved_position position);
/* POSITION's column in UNIT (0 display columns, 1 bytes), counted from 1
   whatever the column origin; -1 when it has none.  */
int column_in_unit (diagnostics_state *state, resolved_position position,
                    int unit);
/* COLUMN of `column_in_unit` counted from ORIGIN.  */
inline int
column_from_origin (int column, int origin)
{
  return column < 0 ? -1 : origin - 1 + column;
}
char *location_prefix_text (diagnostics_state *state,
                            resolved_position position);
void print_span_header (diagnostics_state *state, resolved_position position);
char *diagnostic_build_prefix (diagnostics_state *state,
                               diagnostic_report *report);
void begin_text_report (diagnostics_state *state, diagnostic_report *report);
void finish_text_report (diagnostics_state *state, diagnostic_report *report,
                         int incoming_kind);
void report_include_chain (diagnostics_state *state, location_id location);
bool include_already_reported (diagnostics_state *state,
                               const file_line_map *map);
void print_inline_note (diagnostics_state *state, location_id location,
                        const char *format, ...);
void print_escaped_string (text_formatter *formatter, const char *text);
void print_parseable_fixits (source_cache *cache, text_formatter *formatter,
                             ranged_location *location, int column_unit,
                             int tab_stop);
int num_digits (int n);
void print_notice (FILE *stream, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));
char *locus_label_text (diagnostics_state *state, const char *text);

/* Reporting entry points on the global state.  */
bool emit_at_loc (int kind, location_id location, int option,
                  const char *format, ...);
bool emit_at (int kind, ranged_location *location, int option,
              const char *format, ...);
/* The two argument-list forms open no report group: their caller does.
   The JSON and SARIF outputs end an entry only when a group closes, so
   reports given through them outside any group all go under the first of
   them, as its notes would.  */
bool emit_at_loc_va (int kind, location_id location, int option,
                     const char *format, va_list *args);
bool emit_meta_va (int kind, ranged_location *location,
                   report_metadata *metadata, int option, const char *format,
                   va_list *args);
bool permerror_at_loc (location_id location, const char *format, ...);
bool permerror_opt_at_loc (location_id location, int option,
                           const char *format, ...);
bool permerror (ranged_location *location, const char *format, ...);
bool permerror_opt (ranged_location *location, int option,
                    const char *format, ...);
[[noreturn]] void fatal_error (location_id location, const char *format, ...);
[[noreturn]] void internal_error (const char *format, ...);
[[noreturn]] void internal_error_no_backtrace (const char *format, ...);
void error_n_at_loc (location_id location, uint64_t count,
                     const char *singular, const char *plural, ...);
bool warning_n_at_loc (location_id location, int option, uint64_t count,
                       const char *singular, const char *plural, ...);
bool warning_n (ranged_location *location, int option, uint64_t count,
                const char *singular, const char *plural, ...);
void inform_n_at_loc (location_id location, uint64_t count,
                      const char *singular, const char *plural, ...);
bool warning_at (ranged_location *location, int option, const char *format,
                 ...);
bool warning_meta (ranged_location *location, report_metadata *metadata,
                   int option, const char *format, ...);
bool pedwarn (ranged_location *location, int option, const char *format, ...);
bool warning_at_loc (location_id location, int option, const char *format,
                     ...);
bool pedwarn_at_loc (location_id location, int option, const char *format,
                     ...);
bool warning_here (int option, const char *format, ...);
void inform (ranged_location *location, const char *format, ...);
void error_at (ranged_location *location, const char *format, ...);
void error_meta (ranged_location *location, report_metadata *metadata,
                 const char *format, ...);
void inform_at_loc (location_id location, const char *format, ...);
void error_at_loc (location_id location, const char *format, ...);
void unimplemented_at_loc (location_id location, const char *format, ...);
void error_here (const char *format, ...);
void unimplemented_here (const char *format, ...);
void inform_debug_path (const event_path *path);
void print_unadorned (const char *format, ...);

#endif
