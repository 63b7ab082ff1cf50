/* The SARIF output format: the reports of a run become one SARIF 2.1.0 log
   with a single run, assembled in memory as the reports arrive and written
   on a stream or to "BASE.sarif" when the format is destroyed.  Also the
   interfaces through which a client describes the tool, the entity being
   compiled and the source languages.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTIC_FORMAT_SARIF_H
#define TAV_DIAGNOSTICS_DIAGNOSTIC_FORMAT_SARIF_H

#include "diagnostics/diagnostic.h"
#include "diagnostics/json.h"
#include "utility/hash-table.h"

#include <cstdio>

class event_path;
class path_event;
class event_thread;
struct ranged_location;
struct edit_hint;

/* The "properties" object of OBJECT, made when it has none; the way for
   clients to add properties of their own.  */
json_map *sarif_properties (json_map *object);

/* What a logical entity is, with its SARIF "kind" text.  */
enum logical_entity_kind
{
  LOGICAL_ENTITY_NONE = 0,
  LOGICAL_ENTITY_FUNCTION = 1,
  LOGICAL_ENTITY_MEMBER = 2,
  LOGICAL_ENTITY_MODULE = 3,
  LOGICAL_ENTITY_NAMESPACE = 4,
  LOGICAL_ENTITY_TYPE = 5,
  LOGICAL_ENTITY_RETURN_TYPE = 6,
  LOGICAL_ENTITY_PARAMETER = 7,
  LOGICAL_ENTITY_VARIABLE = 8
};

/* Null for LOGICAL_ENTITY_NONE.  */
const char *maybe_get_sarif_kind (int kind);

/* A named entity of the program (a function, a type ...).  */
class logical_entity
{
public:
  virtual ~logical_entity () {}
  /* Texts or null.  */
  virtual const char *short_name () const = 0;
  virtual const char *fully_qualified_name () const = 0;
  virtual const char *decorated_name () const = 0;
  virtual logical_entity_kind kind () const = 0;
};

/* One extension of the tool (a plug-in), handed to a visitor.  */
class tool_extension_identity
{
public:
  virtual ~tool_extension_identity () {}
  /* Texts or null.  */
  virtual const char *name () const = 0;
  virtual const char *full_name () const = 0;
  virtual const char *version () const = 0;
};

class tool_extension_visitor
{
public:
  virtual ~tool_extension_visitor () {}
  virtual void visit (const tool_extension_identity &extension) = 0;
};

/* The tool a client says it is.  */
class tool_identity
{
public:
  virtual ~tool_identity () {}
  /* Texts or null; the full name and the information address are new
     texts that the caller frees.  */
  virtual const char *name () const = 0;
  virtual char *full_name () const = 0;
  virtual const char *version () const = 0;
  virtual char *information_uri () const = 0;
  virtual void for_each_extension (tool_extension_visitor &visitor) const = 0;
};

/* The objects of the log that keep pointers to members they own.  */
class sarif_invocation_map : public json_map
{
public:
  sarif_invocation_map ();
  json_list *notifications;
  bool execution_successful;
};

class sarif_result_map : public json_map
{
public:
  sarif_result_map () : related_locations (nullptr) {}
  /* Made and set as "relatedLocations" on first use.  */
  void add_related_location (json_map *location);

private:
  json_list *related_locations;
};

class sarif_notification_map : public json_map
{
};

class sarif_thread_flow_map : public json_map
{
public:
  explicit sarif_thread_flow_map (const event_thread &thread);
  json_list *locations;
};

class sarif_flow_location_map : public json_map
{
};

class sarif_properties_map : public json_map
{
};

/* Builds the log of one run while the reports come in.  */
class sarif_log_assembler
{
public:
  sarif_log_assembler (diagnostics_state *state, bool formatted);
  ~sarif_log_assembler ();
  sarif_log_assembler (const sarif_log_assembler &) = delete;
  sarif_log_assembler &operator= (const sarif_log_assembler &) = delete;

  void assemble_report (diagnostic_report *report, int incoming_kind);
  void group_closed () { current_result = nullptr; }
  void emit_diagram (text_formatter *formatter,
                     const text_art_diagram *diagram);
  /* Writes the log and a newline on STREAM and gives the log up.  */
  void write_sarif_log (FILE *stream);

private:
  /* Results, rules and the log.  */
  sarif_result_map *make_result (diagnostic_report *report,
                                 int incoming_kind);
  void add_notification (diagnostic_report *report);
  char *make_rule_id (diagnostic_report *report, int incoming_kind);
  json_list *make_cwe_reference (int cwe);
  static json_map *make_message (const char *text);
  json_map *take_message ();
  void complete_invocation ();
  json_map *make_log ();
  json_map *make_run ();
  json_map *make_tool ();
  json_map *make_driver (const tool_identity *identity);
  json_map *make_cwe_taxonomy ();

  /* Locations, artifacts, fixes and code flows.  */
  json_list *make_locations (const ranged_location *location);
  json_map *make_location (const ranged_location *location,
                           const logical_entity *entity);
  json_map *maybe_make_physical_location (location_id location,
                                          int column_override);
  /* Adds FILE_NAME to the artifacts unless a name of the same text is
     there.  */
  void note_artifact (const char *file_name);
  json_map *make_artifact_location (const char *file_name);
  json_map *make_pwd_artifact_location ();
  json_map *maybe_make_region (location_id location, int column_override);
  json_map *maybe_make_context_region (location_id location);
  json_map *make_fixit_region (const edit_hint *hint);
  int sarif_column (resolved_position position);
  json_map *make_related_location (diagnostic_report *report);
  json_list *make_artifacts ();
  json_map *make_artifact (const char *file_name);
  json_map *maybe_make_artifact_contents (const char *file_name);
  json_map *make_fix (const ranged_location *location);
  json_map *make_replacement (const edit_hint *hint);
  json_map *make_code_flow (const event_path *path);
  json_map *make_flow_location (const path_event &event, unsigned index);
  json_map *make_event_location (const path_event &event);
  source_cache *cache ();

  diagnostics_state *state;
  sarif_invocation_map *invocation;
  json_list *results;
  sarif_result_map *current_result;
  /* File names by their text, and the same names in the order first met,
     the order of the log's artifacts.  A file reached by two include
     spellings has two copies of its name, and the log must list it once.
     The names belong to the line maps.  */
  hash_table<text_key_hash> artifacts;
  /* Every copy of a name met so far, by identity, and the last one: a
     location's name is nearly always the last one or one already met, and
     hashing its text for each location would cost more than the rest of
     the lookup.  */
  hash_table<pointer_hash<const char>> artifact_names_met;
  const char *last_artifact_name;
  vec<const char *> *artifact_order;
  bool seen_relative_uri;
  /* Owned copies of the rule ids already described in RULES.  */
  hash_table<text_key_hash> rule_ids;
  json_list *rules;
  hash_table<int_hash<uint32_t, 0, 1>> cwe_ids;
  bool formatted;
};

class sarif_sink : public report_sink
{
public:
  sarif_sink (diagnostics_state *state, bool formatted)
    : report_sink (state), assembler (state, formatted)
  {
  }
  void group_opened () override {}
  void group_closed () override { assembler.group_closed (); }
  void report_starting (diagnostic_report *) override {}
  void on_end_diagnostic (diagnostic_report *report,
                          int incoming_kind) override;
  void show_diagram (const text_art_diagram *diagram) override;
  bool document_p () const override { return true; }

protected:
  sarif_log_assembler assembler;
};

/* Writes the log on a stream it does not own.  */
class sarif_sink_stream : public sarif_sink
{
public:
  sarif_sink_stream (diagnostics_state *state, bool formatted, FILE *stream)
    : sarif_sink (state, formatted), stream (stream)
  {
  }
  ~sarif_sink_stream () override;
  bool owns_stderr () const override { return stream == stderr; }

private:
  FILE *stream;
};

/* Writes the log to "BASE.sarif".  */
class sarif_sink_file : public sarif_sink
{
public:
  sarif_sink_file (diagnostics_state *state, bool formatted,
                   const char *base_file_name);
  ~sarif_sink_file () override;
  bool owns_stderr () const override { return false; }

private:
  char *base_file_name;
};

/* Writes the log, then says so on standard error; the internal-error
   ending goes on with the backtrace.  */
void sarif_internal_error_hook (diagnostics_state *state);

/* The sink of format 3 (standard error) or 4 (a file), with the state
   made ready for it.  */
report_sink *create_sarif_sink (diagnostics_state *state,
                                const char *base_file_name, int format,
                                bool formatted);
/* Installs a SARIF output writing to STREAM, which the caller keeps.  */
void sarif_output_to_stream (diagnostics_state *state, FILE *stream,
                             bool formatted);

#endif
