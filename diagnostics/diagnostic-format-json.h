/* The JSON output format: every report becomes an object of one array, a
   note made inside a group going under the group's first report, and the
   array is written on standard error or to "BASE.tav.json" when the
   format is destroyed.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTIC_FORMAT_JSON_H
#define TAV_DIAGNOSTICS_DIAGNOSTIC_FORMAT_JSON_H

#include "diagnostics/diagnostic.h"
#include "diagnostics/json.h"

/* Switches off what would put text of its own into a report's message (the
   CWE, rules and option suffixes, the path printer, colour and the prefix
   an earlier text report left), as a machine-readable format needs.  */
void disable_text_decorations (diagnostics_state *state);

/* The file a document is written to, and its name.  */
struct output_file
{
  FILE *stream;
  char *path;
};

/* Opens BASE_FILE_NAME followed by SUFFIX for writing; when it cannot, says
   so on standard error and gives a null stream.  Frees BASE_FILE_NAME.  */
output_file open_output_file (char *base_file_name, const char *suffix);

/* Closes FILE, if it was opened, and frees its name.  False when the
   document did not reach the file whole (said on standard error when the
   writing failed), which STATE then records as lost output.  */
bool close_output_file (diagnostics_state *state, output_file file);

/* Sends on what is buffered for STREAM, which a document was written on
   and which stays open.  False when the document did not get through
   whole, which STATE then records as lost output; nothing is said, since
   the stream that failed is standard error or one its caller owns.  */
bool finish_output_stream (diagnostics_state *state, FILE *stream);

/* A new object describing LOCATION: file, line and the columns.  */
json_map *json_from_expanded_location (diagnostics_state *state,
                                       location_id location);

/* The columns of a position object of a document, counted from 1 (-1 for
   none), and the members that show them.  */
struct json_position_columns
{
  int display;
  int byte;
  json_int *display_member;
  json_int *byte_member;
  json_int *column_member;
};

class json_sink : public report_sink
{
public:
  json_sink (diagnostics_state *state, bool formatted);
  ~json_sink () override;
  void group_opened () override {}
  void group_closed () override;
  void report_starting (diagnostic_report *) override {}
  void on_end_diagnostic (diagnostic_report *report,
                          int incoming_kind) override;
  void show_diagram (const text_art_diagram *) override {}
  bool document_p () const override { return true; }

protected:
  /* Writes the document on STREAM with a newline after it.  */
  void write_document (FILE *stream);

private:
  void show_run_columns ();

  json_list *document;
  /* Every position object of the document, and every entry's
     "column-origin".  They show the run's column origin and unit as they
     stand when the document is written: an entry made before an option
     that changes them (an option's own report) agrees with the rest.  */
  vec<json_position_columns> *positions;
  vec<json_int *> *entry_origins;
  json_map *current_report;
  json_list *current_children;
  bool formatted;
};

class json_sink_stderr : public json_sink
{
public:
  json_sink_stderr (diagnostics_state *state, bool formatted)
    : json_sink (state, formatted)
  {
  }
  ~json_sink_stderr () override;
  bool owns_stderr () const override { return true; }
};

class json_sink_file : public json_sink
{
public:
  json_sink_file (diagnostics_state *state, bool formatted,
                  const char *base_file_name);
  ~json_sink_file () override;
  bool owns_stderr () const override { return false; }

private:
  char *base_file_name;
};

/* Writes the document when an internal error ends the run.  */
void json_internal_error_hook (diagnostics_state *state);
/* The sink of format 1 (standard error) or 2 (a file), with the state's
   text decorations switched off and the internal-error hook installed.  */
report_sink *create_json_sink (diagnostics_state *state,
                               const char *base_file_name, int format,
                               bool formatted);

#endif
