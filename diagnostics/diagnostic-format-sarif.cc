/* The SARIF output format: the sinks, the results with their rules and
   CWE references, the invocation and the log around them.  The location
   level objects are in diagnostic-format-sarif-locations.cc.  */
#include "diagnostics/diagnostic-format-sarif.h"

#include "diagnostics/diagnostic-format-json.h"
#include "diagnostics/diagnostic-path.h"
#include "diagnostics/pretty-print.h"
#include "diagnostics/seams.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"

#include "tav-config.h"

#include <cstdlib>
#include <cstring>

namespace {

/* The published schema of SARIF 2.1.0, errata 01 edition.  */
const char sarif_schema_uri[]
  = "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
    "sarif-schema-2.1.0.json";

[[noreturn]] void
sarif_failure (int line, const char *function)
{
  report_internal_assertion_failure ("diagnostic-format-sarif", line,
                                     function);
}

/* Sets KEY to TEXT when the client gave one, freeing it when OWNED.  */
void
put_client_text (json_map *object, const char *key, const char *text,
                 bool owned = false)
{
  if (!text)
    return;
  json_map_put_text (object, key, text);
  if (owned)
    free (const_cast<char *> (text));
}

/* The "level" of a result, or null for the kinds that have none.  */
const char *
result_level (int kind)
{
  switch (kind)
    {
    case REPORT_ERROR:
      return "error";
    case REPORT_WARNING:
      return "warning";
    case REPORT_ANACHRONISM:
    case REPORT_NOTE:
      return "note";
    default:
      return nullptr;
    }
}

/* Makes one object per extension of the tool.  */
class extension_collector : public tool_extension_visitor
{
public:
  json_list *extensions = nullptr;

  void visit (const tool_extension_identity &extension) override
  {
    json_map *object = new json_map;
    put_client_text (object, "name", extension.name ());
    put_client_text (object, "fullName", extension.full_name ());
    put_client_text (object, "version", extension.version ());
    if (!extensions)
      extensions = new json_list;
    extensions->append (object);
  }
};

} // namespace

/* The SARIF object classes.  */

sarif_invocation_map::sarif_invocation_map ()
  : notifications (new json_list), execution_successful (true)
{
  /* Set now so that the map owns the list from the start; completion only
     updates the flag, which keeps its place before the list.  */
  json_map_put_flag (this, "executionSuccessful", true);
  set ("toolExecutionNotifications", notifications);
}

void
sarif_result_map::add_related_location (json_map *location)
{
  if (!related_locations)
    {
      related_locations = new json_list;
      set ("relatedLocations", related_locations);
    }
  related_locations->append (location);
}

json_map *
sarif_properties (json_map *object)
{
  json_node *existing = object->get ("properties");
  if (existing && existing->node_kind () == JSON_OBJECT)
    return static_cast<json_map *> (existing);
  json_map *properties = new sarif_properties_map;
  object->set ("properties", properties);
  return properties;
}

/* The assembler.  */

sarif_log_assembler::sarif_log_assembler (diagnostics_state *state,
                                          bool formatted)
  : state (state), invocation (new sarif_invocation_map),
    results (new json_list), current_result (nullptr), seen_relative_uri (false),
    rules (new json_list), tab_stop (state->tab_stop), formatted (formatted)
{
}

sarif_log_assembler::~sarif_log_assembler ()
{
  /* Still here when no log was written.  */
  delete invocation;
  delete results;
  delete rules;
  for (const char *id : rule_ids)
    free (const_cast<char *> (id));
}

void
sarif_log_assembler::assemble_report (diagnostic_report *report,
                                      int incoming_kind)
{
  if (report->kind == REPORT_ICE || report->kind == REPORT_ICE_NO_BACKTRACE)
    add_notification (report);
  else if (current_result)
    current_result->add_related_location (make_related_location (report));
  else
    {
      current_result = make_result (report, incoming_kind);
      results->append (current_result);
    }
}

void
sarif_log_assembler::add_notification (diagnostic_report *report)
{
  invocation->execution_successful = false;
  json_map *notification = new sarif_notification_map;
  notification->set ("locations", make_locations (report->location));
  notification->set ("message", take_message ());
  json_map_put_text (notification, "level", "error");
  invocation->notifications->append (notification);
}

/* The formatter's text as a message object; the text is then
   discarded.  */
json_map *
sarif_log_assembler::take_message ()
{
  json_map *message = make_message (pp_text_so_far (state->formatter));
  pp_reset_output_area (state->formatter);
  return message;
}

sarif_result_map *
sarif_log_assembler::make_result (diagnostic_report *report,
                                  int incoming_kind)
{
  sarif_result_map *result = new sarif_result_map;
  char *rule_id = make_rule_id (report, incoming_kind);
  json_map_put_text (result, "ruleId", rule_id);
  free (rule_id);
  if (report->metadata)
    {
      if (report->metadata->cwe != 0)
        result->set ("taxa", make_cwe_reference (report->metadata->cwe));
      report->metadata->add_sarif_properties (result);
    }
  if (const char *level = result_level (report->kind))
    json_map_put_text (result, "level", level);
  result->set ("message", take_message ());

  const ranged_location *rl = report->location;
  result->set ("locations", make_locations (rl));
  /* A code flow needs at least one thread flow, so a path without events
     would make the log invalid.  */
  if (rl->path && rl->path->event_count () > 0)
    {
      json_list *flows = new json_list;
      flows->append (make_code_flow (rl->path));
      result->set ("codeFlows", flows);
    }
  if (rl->hint_count > 0)
    {
      json_list *fixes = new json_list;
      fixes->append (make_fix (rl));
      result->set ("fixes", fixes);
    }
  return result;
}

/* The option that controls the report, described once in the rules; or
   the kind it came in as.  */
char *
sarif_log_assembler::make_rule_id (diagnostic_report *report,
                                   int incoming_kind)
{
  char *option = state->option_name
                   ? state->option_name (state, report->option,
                                         incoming_kind, report->kind)
                   : nullptr;
  if (!option)
    {
      const char *kind_text = report_kind_text[incoming_kind];
      size_t length = strlen (kind_text);
      if (length < 3 || strcmp (kind_text + length - 2, ": ") != 0)
        sarif_failure (__LINE__, "make_rule_id_for_diagnostic_kind");
      return strndup_or_exit (kind_text, length - 2);
    }

  const char **slot = rule_ids.find_slot (option, INSERT);
  if (*slot)
    return option;
  *slot = strdup_or_exit (option);
  json_map *rule = new json_map;
  json_map_put_text (rule, "id", option);
  if (state->option_url)
    put_client_text (rule, "helpUri",
                     state->option_url (state, report->option,
                                        state->language_mask),
                     true);
  rules->append (rule);
  return option;
}

json_list *
sarif_log_assembler::make_cwe_reference (int cwe)
{
  if (cwe <= 0)
    sarif_failure (__LINE__,
                   "make_reporting_descriptor_reference_object_for_cwe_id");
  *cwe_ids.find_slot ((uint32_t) cwe, INSERT) = (uint32_t) cwe;
  json_map *reference = new json_map;
  char *id = alloc_printf ("%i", cwe);
  json_map_put_text (reference, "id", id);
  free (id);
  json_map *component = new json_map;
  json_map_put_text (component, "name", "cwe");
  reference->set ("toolComponent", component);
  json_list *taxa = new json_list;
  taxa->append (reference);
  return taxa;
}

/* A diagram goes with the result it illustrates, as a location that holds
   only a message: the alternative text, and the drawing as indented
   preformatted text.  */
void
sarif_log_assembler::emit_diagram (text_formatter *formatter,
                                   const text_art_diagram *diagram)
{
  if (!current_result)
    sarif_failure (__LINE__, "emit_diagram");
  json_map *message = make_message (diagram_alternative_text (diagram));
  char *saved_prefix = pp_release_prefix (formatter);
  pp_install_prefix (formatter, nullptr);
  print_diagram_canvas (formatter, diagram, 4);
  json_map_put_text (message, "markdown", pp_text_so_far (formatter));
  pp_reset_output_area (formatter);
  pp_install_prefix (formatter, saved_prefix);

  json_map *location = new json_map;
  location->set ("message", message);
  current_result->add_related_location (location);
}

/* The log.  */

void
sarif_log_assembler::complete_invocation ()
{
  json_map_put_flag (invocation, "executionSuccessful",
                     invocation->execution_successful);
  if (state->client_hooks)
    state->client_hooks->add_invocation_properties (invocation);
}

void
sarif_log_assembler::write_sarif_log (FILE *stream)
{
  complete_invocation ();
  json_map *log = make_log ();
  json_write_to_stream (log, stream, formatted);
  fputc ('\n', stream);
  delete log;
}

json_map *
sarif_log_assembler::make_log ()
{
  json_map *log = new json_map;
  json_map_put_text (log, "$schema", sarif_schema_uri);
  json_map_put_text (log, "version", "2.1.0");
  json_list *runs = new json_list;
  runs->append (make_run ());
  log->set ("runs", runs);
  return log;
}

/* Hands the invocation, the results and the rules over to the run.  */
json_map *
sarif_log_assembler::make_run ()
{
  json_map *run = new json_map;
  run->set ("tool", make_tool ());
  if (cwe_ids.live_count () > 0)
    {
      json_list *taxonomies = new json_list;
      taxonomies->append (make_cwe_taxonomy ());
      run->set ("taxonomies", taxonomies);
    }
  json_list *invocations = new json_list;
  invocations->append (invocation);
  invocation = nullptr;
  run->set ("invocations", invocations);
  if (seen_relative_uri)
    {
      json_map *bases = new json_map;
      bases->set ("PWD", make_pwd_artifact_location ());
      run->set ("originalUriBaseIds", bases);
    }
  run->set ("artifacts", make_artifacts ());
  run->set ("results", results);
  results = nullptr;
  current_result = nullptr;
  return run;
}

json_map *
sarif_log_assembler::make_tool ()
{
  const tool_identity *identity
    = state->client_hooks ? state->client_hooks->get_tool_identity ()
                          : nullptr;
  json_map *tool = new json_map;
  tool->set ("driver", make_driver (identity));
  if (identity)
    {
      extension_collector collector;
      identity->for_each_extension (collector);
      if (collector.extensions)
        tool->set ("extensions", collector.extensions);
    }
  return tool;
}

/* Consumers need a name: without one from the client the program's own
   name and version stand in.  */
json_map *
sarif_log_assembler::make_driver (const tool_identity *identity)
{
  json_map *driver = new json_map;
  if (identity)
    {
      const char *name = identity->name ();
      json_map_put_text (driver, "name", name ? name : program_name);
      put_client_text (driver, "fullName", identity->full_name (), true);
      put_client_text (driver, "version", identity->version ());
      put_client_text (driver, "informationUri",
                       identity->information_uri (), true);
    }
  else
    {
      json_map_put_text (driver, "name", program_name);
      json_map_put_text (driver, "version", TAV_VERSION);
    }
  driver->set ("rules", rules);
  rules = nullptr;
  return driver;
}

json_map *
sarif_log_assembler::make_cwe_taxonomy ()
{
  json_map *taxonomy = new json_map;
  json_map_put_text (taxonomy, "name", "CWE");
  json_map_put_text (taxonomy, "version", "4.7");
  json_map_put_text (taxonomy, "organization", "MITRE");
  taxonomy->set ("shortDescription",
                 make_message ("The MITRE Common Weakness Enumeration"));
  json_list *taxa = new json_list;
  for (uint32_t cwe : cwe_ids)
    {
      json_map *taxon = new json_map;
      char *text = alloc_printf ("%i", (int) cwe);
      json_map_put_text (taxon, "id", text);
      free (text);
      put_client_text (taxon, "helpUri", cwe_page_url (cwe), true);
      taxa->append (taxon);
    }
  taxonomy->set ("taxa", taxa);
  return taxonomy;
}

/* Sinks.  */

void
sarif_sink::on_end_diagnostic (diagnostic_report *report, int incoming_kind)
{
  assembler.assemble_report (report, incoming_kind);
}

void
sarif_sink::show_diagram (const text_art_diagram *diagram)
{
  assembler.emit_diagram (state->formatter, diagram);
}

sarif_sink_stream::~sarif_sink_stream ()
{
  assembler.write_sarif_log (stream);
}

sarif_sink_file::sarif_sink_file (diagnostics_state *state, bool formatted,
                                  const char *base_file_name)
  : sarif_sink (state, formatted),
    base_file_name (base_file_name ? strdup_or_exit (base_file_name)
                                   : nullptr)
{
}

sarif_sink_file::~sarif_sink_file ()
{
  if (FILE *stream = open_output_file (base_file_name, ".sarif"))
    {
      assembler.write_sarif_log (stream);
      fclose (stream);
    }
}

void
sarif_internal_error_hook (diagnostics_state *state)
{
  /* The hook stays when another output replaces the log; that output's
     internal-error ending is the plain one.  */
  if (!dynamic_cast<sarif_sink *> (state->sink))
    return;
  shutdown_diagnostics (state);
  print_notice (stderr, "Internal compiler error:\n");
}

static void
prepare_state_for_sarif (diagnostics_state *state)
{
  disable_text_decorations (state);
  state->ice_hook = sarif_internal_error_hook;
}

report_sink *
create_sarif_sink (diagnostics_state *state, const char *base_file_name,
                   int format, bool formatted)
{
  prepare_state_for_sarif (state);
  if (format == 3)
    return new sarif_sink_stream (state, formatted, stderr);
  return new sarif_sink_file (state, formatted, base_file_name);
}

void
sarif_output_to_stream (diagnostics_state *state, FILE *stream,
                        bool formatted)
{
  prepare_state_for_sarif (state);
  install_report_sink (state, new sarif_sink_stream (state, formatted, stream));
}
