/* The SARIF output format: the sinks, the results with their rules and
   CWE references, the invocation and the log around them, and the
   location-level objects: locations with their regions and source
   snippets, logical locations, the artifacts of the run with their
   contents, fixes and the code flows of event paths.  */
#include "diagnostics/diagnostic-format-sarif.h"

#include "diagnostics/diagnostic-format-json.h"
#include "diagnostics/diagnostic-path.h"
#include "diagnostics/pretty-print.h"
#include "diagnostics/text-art/theme.h"
#include "diagnostics/text-art/types.h"
#include "libvesk/charset.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "locations/source-cache.h"
#include "utility/alloc.h"
#include "utility/paths.h"

#include "tav-config.h"

#include <cstdlib>
#include <cstring>

namespace {

/* The published schema of SARIF 2.1.0, errata 01 edition.  */
const char sarif_schema_uri[]
  = "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
    "sarif-schema-2.1.0.json";

// Reports an internal assertion failure for this module with the given line and function name;
// every use is a check that stops on impossible input.
#define sarif_failure(line, function)                                         \
  report_internal_assertion_failure ("diagnostic-format-sarif", line,         \
                                     function)

/* Sets KEY to TEXT when the client gave one, freeing it when OWNED.  */
void
put_client_text (json_map *object, const char *key, const char *text,
                 bool owned = false)
{
  // A null text leaves KEY out; OWNED texts are freed only after they have been put, and only when
  // non-null.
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
  // Anachronisms are reported as notes; every other kind, such as the internal-error kinds, gets
  // no "level" key.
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
  // Created on the first visit only, so make_tool can leave "extensions" out when the tool has
  // none.
  json_list *extensions = nullptr;

  // Called once per extension; none of its texts are marked owned, so none are freed here.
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
  // The list pointer is kept as a member so add_notification can append to it after the map owns
  // it.
  set ("toolExecutionNotifications", notifications);
}

// The list is created and attached on first use, so results without related locations carry no
// "relatedLocations" key.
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
  // Several writers share one "properties" object: an existing object is returned, and anything
  // else under that key is replaced by a new properties map.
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
    results (new json_list), current_result (nullptr),
    last_artifact_name (nullptr), artifact_order (nullptr),
    seen_relative_uri (false),
    rules (new json_list), formatted (formatted)
{
}

// make_run and make_driver hand these to the log and set the pointers to null, so after a write
// these deletes act on null.
sarif_log_assembler::~sarif_log_assembler ()
{
  /* Still here when no log was written.  */
  delete invocation;
  delete results;
  delete rules;
  vec_free (artifact_order);
  // The rule-id set owns the copies made in make_rule_id.
  for (const char *id : rule_ids)
    free (const_cast<char *> (id));
}

void
sarif_log_assembler::assemble_report (diagnostic_report *report,
                                      int incoming_kind)
{
  // Internal-error reports become tool notifications rather than results; other reports become a
  // related location of the current result while there is one, and a new result otherwise.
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
  // Any notification marks the run failed; complete_invocation writes the flag out.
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
  // The formatter's text for the report just formatted; resetting afterwards keeps it from leaking
  // into the next message, so each call consumes exactly one report's text.
  json_map *message = make_message (pp_text_so_far (state->formatter));
  pp_reset_output_area (state->formatter);
  return message;
}

sarif_result_map *
sarif_log_assembler::make_result (diagnostic_report *report,
                                  int incoming_kind)
{
  sarif_result_map *result = new sarif_result_map;
  // make_rule_id returns a heap string in both its paths, freed once it has been put.
  char *rule_id = make_rule_id (report, incoming_kind);
  json_map_put_text (result, "ruleId", rule_id);
  free (rule_id);
  if (report->metadata)
    {
      // A CWE of 0 means none; a positive one is also recorded for the run's taxonomy.
      if (report->metadata->cwe != 0)
        result->set ("taxa", make_cwe_reference (report->metadata->cwe));
      report->metadata->add_sarif_properties (result);
    }
  if (const char *level = result_level (report->kind))
    json_map_put_text (result, "level", level);
  // Taken before the locations are built, while the formatter still holds this report's text.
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
  // make_fix relies on this check, since it may read the first hint when the location has no file.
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
  // The client's option-name callback may be absent, or return null for reports that no option
  // controls.
  char *option = state->option_name
                   ? state->option_name (state, report->option,
                                         incoming_kind, report->kind)
                   : nullptr;
  if (!option)
    {
      // Without an option the kind's text minus its trailing ": " is used: "error: " (length 7)
      // gives the first 5 bytes, "error".
      const char *kind_text = report_kind_text[incoming_kind];
      size_t length = strlen (kind_text);
      // A kind text shorter than 3 bytes or not ending in ": " cannot be trimmed this way and is
      // an internal failure.
      if (length < 3 || strcmp (kind_text + length - 2, ": ") != 0)
        sarif_failure (__LINE__, "make_rule_id_for_diagnostic_kind");
      return strndup_or_exit (kind_text, length - 2);
    }

  // The set keeps its own copy, so each option gets one rule entry however often it is reported; a
  // repeat returns the option without adding a rule.
  const char **slot = rule_ids.find_slot (option, INSERT);
  if (*slot)
    return option;
  *slot = strdup_or_exit (option);
  json_map *rule = new json_map;
  json_map_put_text (rule, "id", option);
  // The help URI comes from the client and is freed after being put.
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
  // Only positive CWE ids are valid; the id is recorded once in cwe_ids however many results name
  // it.
  if (cwe <= 0)
    sarif_failure (__LINE__,
                   "make_reporting_descriptor_reference_object_for_cwe_id");
  *cwe_ids.find_slot ((uint32_t) cwe, INSERT) = (uint32_t) cwe;
  // The reference gives the id as decimal text, so 476 becomes "476", and names the "cwe"
  // component, which matches the taxonomy make_run adds.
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
  // A diagram can only be attached to a result already started.
  if (!current_result)
    sarif_failure (__LINE__, "emit_diagram");
  json_map *message = make_message (diagram_alternative_text (diagram));
  // The prefix is taken out and cleared so that the drawing's lines carry none; it is put back
  // after the text has been read.
  char *saved_prefix = pp_release_prefix (formatter);
  pp_install_prefix (formatter, nullptr);
  {
    // The plain layout lives only inside this block, which ends before the formatter's text is
    // read.
    pp_plain_layout plain (formatter);
    // The indent of 4 makes each line of the drawing a Markdown indented code block.
    print_diagram_canvas (formatter, diagram, 4);
  }
  json_map_put_text (message, "markdown", pp_text_so_far (formatter));
  pp_reset_output_area (formatter);
  // Resetting before restoring the prefix keeps the drawing out of the next message.
  pp_install_prefix (formatter, saved_prefix);

  json_map *location = new json_map;
  location->set ("message", message);
  current_result->add_related_location (location);
}

/* The log.  */

void
sarif_log_assembler::complete_invocation ()
{
  // Overwrites the flag set in the constructor with the outcome recorded by add_notification.
  json_map_put_flag (invocation, "executionSuccessful",
                     invocation->execution_successful);
  // Lets the client add its own properties before the invocation is handed to the run.
  if (state->client_hooks)
    state->client_hooks->add_invocation_properties (invocation);
}

void
sarif_log_assembler::write_sarif_log (FILE *stream)
{
  // Must run before make_log, since make_run hands the invocation over and leaves the pointer
  // null; the log can thus be written only once.
  complete_invocation ();
  json_map *log = make_log ();
  json_write_to_stream (log, stream, formatted);
  fputc ('\n', stream);
  // Deleting the log frees the whole tree, including the invocation, results and rules handed to
  // it.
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
  // Taxonomies appear only when some result named a CWE.
  if (cwe_ids.live_count () > 0)
    {
      json_list *taxonomies = new json_list;
      taxonomies->append (make_cwe_taxonomy ());
      run->set ("taxonomies", taxonomies);
    }
  json_list *invocations = new json_list;
  invocations->append (invocation);
  // The run now owns the invocation; the null keeps the destructor from deleting it again.
  invocation = nullptr;
  run->set ("invocations", invocations);
  // A base for "PWD" is given only when some artifact location used a relative URI.
  if (seen_relative_uri)
    {
      json_map *bases = new json_map;
      bases->set ("PWD", make_pwd_artifact_location ());
      run->set ("originalUriBaseIds", bases);
    }
  // Built after the results, so every file that a result's locations pointed into has been noted.
  run->set ("artifacts", make_artifacts ());
  run->set ("results", results);
  // The results list now belongs to the run, and current_result, which points into it, is cleared
  // with it.
  results = nullptr;
  current_result = nullptr;
  return run;
}

json_map *
sarif_log_assembler::make_tool ()
{
  // Without client hooks there is no tool identity and the driver falls back to the program's own
  // name.
  const tool_identity *identity
    = state->client_hooks ? state->client_hooks->get_tool_identity ()
                          : nullptr;
  json_map *tool = new json_map;
  tool->set ("driver", make_driver (identity));
  if (identity)
    {
      extension_collector collector;
      identity->for_each_extension (collector);
      // Only an identity with at least one extension produces "extensions".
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
      // A client identity without a name still gets the program name, since consumers need one.
      json_map_put_text (driver, "name", name ? name : program_name);
      // fullName and informationUri are owned by this call and freed after use; name and version
      // are not.
      put_client_text (driver, "fullName", identity->full_name (), true);
      put_client_text (driver, "version", identity->version ());
      put_client_text (driver, "informationUri",
                       identity->information_uri (), true);
    }
  else
    {
      json_map_put_text (driver, "name", program_name);
      // TAV_VERSION comes from the build configuration.
      json_map_put_text (driver, "version", TAV_VERSION);
    }
  // The driver takes over the rules collected by make_rule_id; the null keeps the destructor from
  // deleting them again.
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
  // One taxon per CWE id recorded by make_cwe_reference, each id once.
  for (uint32_t cwe : cwe_ids)
    {
      json_map *taxon = new json_map;
      char *text = alloc_printf ("%i", (int) cwe);
      json_map_put_text (taxon, "id", text);
      free (text);
      // The page URL is owned and freed once put; a null URL leaves "helpUri" out.
      put_client_text (taxon, "helpUri", cwe_page_url (cwe), true);
      taxa->append (taxon);
    }
  taxonomy->set ("taxa", taxa);
  return taxonomy;
}

/* Locations, artifacts, fixes and code flows.  */

namespace {

/* A growing run of bytes.  */
struct byte_buffer
{
  // Heap storage owned by the buffer and released in the destructor; copying is deleted so two
  // buffers never free the same block.
  char *data = nullptr;
  size_t length = 0;
  size_t capacity = 0;

  byte_buffer () = default;
  byte_buffer (const byte_buffer &) = delete;
  byte_buffer &operator= (const byte_buffer &) = delete;
  ~byte_buffer () { free (data); }

  void append (const char *bytes, size_t n)
  {
    if (length + n + 1 > capacity)
      {
        // Keeps room for a terminating NUL and doubles past the need: appending 5 bytes to an
        // empty buffer reserves (0 + 5 + 1) * 2 = 12.
        capacity = (length + n + 1) * 2;
        data = static_cast<char *> (realloc_or_exit (data, capacity));
      }
    memcpy (data + length, bytes, n);
    length += n;
    // The content is NUL-terminated after every append, so text () can be handed on as a C string.
    data[length] = '\0';
  }
  void append (const char *text) { append (text, strlen (text)); }
  const char *text () const { return data ? data : ""; }
};

/* Bytes that a URI path may hold as they are: the unreserved characters,
   the sub-delimiters, ':', '@' and '/'.  */
bool
uri_path_byte_p (unsigned char c)
{
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
      || (c >= '0' && c <= '9'))
    return true;
  // The NUL test is needed because strchr also matches the set's own terminator.
  return c != '\0' && strchr ("-._~!$&'()*+,;=:@/", c) != nullptr;
}

/* NAME as a URI reference, every other byte percent-encoded.  In a
   relative reference a colon before the first '/' would read as the end
   of a scheme, so it is encoded too.  */
void
append_uri_path (byte_buffer &out, const char *name, bool relative)
{
  static const char hex[] = "0123456789ABCDEF";
  // Only relative references have a first segment whose colon must be escaped.
  bool first_segment = relative;
  for (const unsigned char *p = (const unsigned char *) name; *p; p++)
    {
      if (*p == '/')
        first_segment = false;
      if (uri_path_byte_p (*p) && !(first_segment && *p == ':'))
        {
          out.append ((const char *) p, 1);
          continue;
        }
      // A rejected byte becomes '%' and two uppercase hex digits: a space gives "%20", and a
      // relative "a:b/c:d" gives "a%3Ab/c:d".
      char escape[3] = { '%', hex[*p >> 4], hex[*p & 0xf] };
      out.append (escape, 3);
    }
}

struct sarif_kind_row
{
  logical_entity_kind kind;
  const char *text;
};

// Indexed by the kind's value, so each row's kind must equal its index; the NONE row has no text
// and its entities get no "kind" key.
const sarif_kind_row sarif_kinds[] = {
  { LOGICAL_ENTITY_NONE, nullptr },
  { LOGICAL_ENTITY_FUNCTION, "function" },
  { LOGICAL_ENTITY_MEMBER, "member" },
  { LOGICAL_ENTITY_MODULE, "module" },
  { LOGICAL_ENTITY_NAMESPACE, "namespace" },
  { LOGICAL_ENTITY_TYPE, "type" },
  { LOGICAL_ENTITY_RETURN_TYPE, "returnType" },
  { LOGICAL_ENTITY_PARAMETER, "parameter" },
  { LOGICAL_ENTITY_VARIABLE, "variable" },
};

json_list *
make_logical_locations (const logical_entity *entity)
{
  json_map *object = new json_map;
  put_client_text (object, "name", entity->short_name ());
  put_client_text (object, "fullyQualifiedName",
                   entity->fully_qualified_name ());
  put_client_text (object, "decoratedName", entity->decorated_name ());
  put_client_text (object, "kind", maybe_get_sarif_kind (entity->kind ()));
  json_list *list = new json_list;
  list->append (object);
  return list;
}

/* The texts of the meaning's known parts, or null when it has none.  */
json_list *
maybe_make_kinds (const event_meaning &meaning)
{
  // All-zero parts give no list; parts without text are skipped, so the list may still come out
  // empty.
  if (meaning.verb == 0 && meaning.noun == 0 && meaning.property == 0)
    return nullptr;
  json_list *kinds = new json_list;
  const char *texts[] = { maybe_get_verb_str (meaning.verb),
                          maybe_get_noun_str (meaning.noun),
                          maybe_get_property_str (meaning.property) };
  for (const char *text : texts)
    if (text)
      kinds->append (new string (text));
  return kinds;
}

/* The two ends of a location's extent, with the checks a region needs:
   the caret, start and finish in one file and a start line.  */
bool
resolve_region_ends (location_id location, resolved_position *start,
                     resolved_position *finish)
{
  line_map_set *set = current_line_map_set;
  location_id caret = location_caret_only (set, location);
  if (caret == 0 || caret == BUILTIN_LOCATION)
    return false;
  location_extent extent = location_extent_of (set, location);
  resolved_position caret_position = location_to_position (caret);
  *start = location_to_position (extent.start);
  *finish = location_to_position (extent.finish);
  // Fails unless the caret, start and finish share one file and the start has a real line, so
  // callers can read lines of start.file.
  return caret_position.file == start->file && start->line > 0
         && finish->file == start->file;
}

} // namespace

const char *
maybe_get_sarif_kind (int kind)
{
  // A kind outside the table is an internal failure rather than a read past the array.
  if (kind < 0 || (size_t) kind >= sizeof sarif_kinds / sizeof sarif_kinds[0])
    sarif_failure (__LINE__, "maybe_get_sarif_kind");
  return sarif_kinds[kind].text;
}

sarif_thread_flow_map::sarif_thread_flow_map (const event_thread &thread)
  : locations (new json_list)
{
  // The thread's name becomes the flow's id; the label's text is freed afterwards only when it is
  // owned.
  event_label name = thread.thread_name ();
  json_map_put_text (this, "id", name.text);
  if (name.owned)
    free (name.text);
  set ("locations", locations);
}

json_map *
sarif_log_assembler::make_message (const char *text)
{
  json_map *message = new json_map;
  json_map_put_text (message, "text", text);
  return message;
}

source_cache *
sarif_log_assembler::cache ()
{
  // Column and snippet work reads source through this cache, so a missing one is an internal
  // failure.
  if (!state->cache)
    sarif_failure (__LINE__, "get_source_cache");
  return state->cache;
}

/* Locations.  */

json_list *
sarif_log_assembler::make_locations (const ranged_location *location)
{
  // Only primary locations ask the client for the current logical entity; related locations pass
  // null.
  const logical_entity *entity
    = state->client_hooks ? state->client_hooks->current_logical_entity ()
                          : nullptr;
  json_list *list = new json_list;
  list->append (make_location (location, entity));
  return list;
}

json_map *
sarif_log_assembler::make_location (const ranged_location *location,
                                    const logical_entity *entity)
{
  json_map *object = new json_map;
  if (json_map *physical = maybe_make_physical_location (
        ranged_location_loc_at (location, 0), location->column_override))
    object->set ("physicalLocation", physical);
  if (entity)
    object->set ("logicalLocations", make_logical_locations (entity));
  return object;
}

json_map *
sarif_log_assembler::make_related_location (diagnostic_report *report)
{
  // Consumes the formatter's text, so the related report must already be formatted.
  json_map *object = make_location (report->location, nullptr);
  object->set ("message", take_message ());
  return object;
}

json_map *
sarif_log_assembler::maybe_make_physical_location (location_id location,
                                                   int column_override)
{
  // Zero, the builtin location and positions without a file give no physical location.
  if (location == 0 || location == BUILTIN_LOCATION)
    return nullptr;
  resolved_position position = location_to_position (location);
  if (!position.file)
    return nullptr;
  json_map *object = new json_map;
  object->set ("artifactLocation", make_artifact_location (position.file));
  // Records the file so that it gets an entry in the run's "artifacts".
  note_artifact (position.file);
  if (json_map *region = maybe_make_region (location, column_override))
    object->set ("region", region);
  if (json_map *context = maybe_make_context_region (location))
    object->set ("contextRegion", context);
  return object;
}

void
sarif_log_assembler::note_artifact (const char *file_name)
{
  // A pointer comparison catches the common case of consecutive locations in the same file without
  // a hash lookup.
  if (file_name == last_artifact_name)
    return;
  last_artifact_name = file_name;
  // Each name is looked up in artifacts only on its first meeting; later meetings stop here.
  const char **met = artifact_names_met.find_slot (file_name, INSERT);
  if (*met)
    return;
  *met = file_name;
  const char **slot = artifacts.find_slot (file_name, INSERT);
  if (!*slot)
    {
      *slot = file_name;
      // artifact_order keeps first-seen order, which make_artifacts follows: files met as a, b, a,
      // c are listed a, b, c.
      vec_safe_push (artifact_order, file_name);
    }
}

json_map *
sarif_log_assembler::make_artifact_location (const char *file_name)
{
  // Anything not starting with '/' is relative, an empty name included, and is resolved against
  // the "PWD" base that make_run adds once seen_relative_uri is set.
  bool relative = file_name[0] != '/';
  byte_buffer uri;
  append_uri_path (uri, file_name, relative);
  json_map *object = new json_map;
  json_map_put_text (object, "uri", uri.text ());
  if (relative)
    {
      json_map_put_text (object, "uriBaseId", "PWD");
      seen_relative_uri = true;
    }
  return object;
}

json_map *
sarif_log_assembler::make_pwd_artifact_location ()
{
  json_map *object = new json_map;
  const char *directory = current_directory ();
  if (!directory)
    return object;
  byte_buffer uri;
  uri.append ("file://");
  append_uri_path (uri, directory, false);
  if (uri.data[uri.length - 1] != '/')
    uri.append ("/");
  json_map_put_text (object, "uri", uri.text ());
  return object;
}

/* Regions.  */

/* The 1-based display column of POSITION, whatever column unit and origin
   the text output uses.  */
int
sarif_log_assembler::sarif_column (resolved_position position)
{
  // Tab stops follow the state's setting, and each code point counts by its display width.
  display_width_policy policy = { state->tab_stop, 1, code_point_width };
  return position_display_column (cache (), position, policy);
}

json_map *
sarif_log_assembler::maybe_make_region (location_id location,
                                        int column_override)
{
  resolved_position start, finish;
  if (!resolve_region_ends (location, &start, &finish))
    return nullptr;
  json_map *region = new json_map;
  json_map_put_int (region, "startLine", start.line);
  // A missing column takes the caller's override; an override of 0 leaves startColumn out.
  if (start.column == 0)
    start.column = column_override;
  if (start.column > 0)
    json_map_put_int (region, "startColumn", sarif_column (start));
  if (finish.line > 0 && finish.line != start.line)
    json_map_put_int (region, "endLine", finish.line);
  // finish is the last character while endColumn points one past it: columns 5 to 7 give
  // startColumn 5 and endColumn 8.
  if (finish.column > 0)
    json_map_put_int (region, "endColumn", sarif_column (finish) + 1);
  return region;
}

json_map *
sarif_log_assembler::maybe_make_context_region (location_id location)
{
  resolved_position start, finish;
  if (!resolve_region_ends (location, &start, &finish))
    return nullptr;
  json_map *region = new json_map;
  json_map_put_int (region, "startLine", start.line);
  if (finish.line > 0 && finish.line != start.line)
    json_map_put_int (region, "endLine", finish.line);

  byte_buffer lines;
  for (int line = start.line; line <= finish.line; line++)
    {
      source_text text = source_cache_line_text (cache (), start.file, line);
      // Any unreadable line leaves the region without a snippet; each line read is followed by
      // '\n'.
      if (!text.text)
        return region;
      lines.append (text.text, text.length);
      lines.append ("\n", 1);
    }
  // Text that is not valid UTF-8 cannot be a JSON string, so only the snippet is dropped.
  if (!utf8_text_is_valid ((const unsigned char *) lines.text (),
                           lines.length))
    return region;
  json_map *snippet = new json_map;
  snippet->set ("text", new string (lines.text (), lines.length));
  region->set ("snippet", snippet);
  return region;
}

/* The text a hint replaces; the next location is already just past it.  */
json_map *
sarif_log_assembler::make_fixit_region (const edit_hint *hint)
{
  resolved_position start = location_to_position (hint->start);
  resolved_position next = location_to_position (hint->next);
  json_map *region = new json_map;
  json_map_put_int (region, "startLine", start.line);
  json_map_put_int (region, "startColumn", sarif_column (start));
  if (next.line != start.line)
    json_map_put_int (region, "endLine", next.line);
  // No + 1 here, since NEXT is already past the replaced text: columns 3 to 5 with next at 6 give
  // endColumn 6.
  json_map_put_int (region, "endColumn", sarif_column (next));
  return region;
}

/* Artifacts.  */

json_list *
sarif_log_assembler::make_artifacts ()
{
  json_list *list = new json_list;
  // One artifact per noted file, in the order they were first met.
  for (unsigned i = 0; i < vec_safe_length (artifact_order); i++)
    list->append (make_artifact ((*artifact_order)[i]));
  return list;
}

json_map *
sarif_log_assembler::make_artifact (const char *file_name)
{
  json_map *artifact = new json_map;
  artifact->set ("location", make_artifact_location (file_name));
  if (json_map *contents = maybe_make_artifact_contents (file_name))
    artifact->set ("contents", contents);
  if (state->client_hooks)
    put_client_text (artifact, "sourceLanguage",
                 state->client_hooks->source_language (file_name));
  return artifact;
}

/* The whole file, when it can be read and is UTF-8.  */
json_map *
sarif_log_assembler::maybe_make_artifact_contents (const char *file_name)
{
  source_text content = source_cache_file_content (cache (), file_name);
  // Unreadable or non-UTF-8 files get no "contents" key.
  if (!content.text
      || !utf8_text_is_valid ((const unsigned char *) content.text,
                              content.length))
    return nullptr;
  json_map *contents = new json_map;
  contents->set ("text", new string (content.text, content.length));
  return contents;
}

/* Fixes.  */

json_map *
sarif_log_assembler::make_fix (const ranged_location *location)
{
  /* A report at no location may still carry hints: their file stands in
     for the report's.  */
  resolved_position position
    = location_to_position (ranged_location_loc_at (location, 0));
  // Precondition: at least one hint, which make_result ensures by calling only when hint_count is
  // positive.
  if (!position.file)
    position = location_to_position (ranged_location_hint_at (location, 0)
                                       ->start);
  json_map *change = new json_map;
  change->set ("artifactLocation",
               make_artifact_location (position.file ? position.file : ""));
  json_list *replacements = new json_list;
  // All hints become replacements in one artifact change, in hint order.
  for (int i = 0; i < location->hint_count; i++)
    replacements->append (
      make_replacement (ranged_location_hint_at (location, i)));
  change->set ("replacements", replacements);

  json_list *changes = new json_list;
  changes->append (change);
  json_map *fix = new json_map;
  fix->set ("artifactChanges", changes);
  return fix;
}

json_map *
sarif_log_assembler::make_replacement (const edit_hint *hint)
{
  json_map *replacement = new json_map;
  replacement->set ("deletedRegion", make_fixit_region (hint));
  json_map *content = new json_map;
  content->set ("text", new string (hint->text, hint->length));
  replacement->set ("insertedContent", content);
  return replacement;
}

/* Code flows.  */

/* One thread flow per thread, in the order of each thread's first
   event.  */
json_map *
sarif_log_assembler::make_code_flow (const event_path *path)
{
  json_list *thread_flows = new json_list;
  hash_map<int_hash<int, -1, -2>, sarif_thread_flow_map *> by_thread;
  for (unsigned i = 0; i < path->event_count (); i++)
    {
      const path_event *event = path->event_at (i);
      int thread_id = event->thread_id_of ();
      bool existed;
      sarif_thread_flow_map *&flow
        = by_thread.get_or_insert (thread_id, &existed);
      // A thread's first event checks its id against the path's thread count, creates its flow and
      // fixes its place; events on threads 0, 1, 0 give flows 0 (events 1, 3) and 1 (event 2).
      if (!existed)
        {
          if (thread_id < 0 || (unsigned) thread_id >= path->thread_count ())
            sarif_failure (__LINE__, "make_code_flow_object");
          flow = new sarif_thread_flow_map (*path->thread_at (thread_id));
          thread_flows->append (flow);
        }
      flow->locations->append (make_flow_location (*event, i));
    }
  json_map *code_flow = new json_map;
  code_flow->set ("threadFlows", thread_flows);
  return code_flow;
}

json_map *
sarif_log_assembler::make_flow_location (const path_event &event,
                                         unsigned index)
{
  json_map *object = new sarif_flow_location_map;
  event.add_sarif_properties (object);
  object->set ("location", make_event_location (event));
  if (json_list *kinds = maybe_make_kinds (event.meaning_of ()))
    object->set ("kinds", kinds);
  /* Nesting levels start at 0; a negative depth has no level to give.  */
  if (event.stack_depth_of () >= 0)
    json_map_put_int (object, "nestingLevel", event.stack_depth_of ());
  // 1-based and counted over the whole path, so executionOrder is unique across threads.
  json_map_put_int (object, "executionOrder", (int64_t) index + 1);
  return object;
}

json_map *
sarif_log_assembler::make_event_location (const path_event &event)
{
  json_map *object = new json_map;
  // Events pass no column override, so a location without a column gets no startColumn.
  if (json_map *physical
      = maybe_make_physical_location (event.location_of (), 0))
    object->set ("physicalLocation", physical);
  if (const logical_entity *entity = event.logical_location_of ())
    object->set ("logicalLocations", make_logical_locations (entity));
  event_label description = event.description_of ();
  object->set ("message", make_message (description.text));
  if (description.owned)
    free (description.text);
  return object;
}

/* Sinks.  */

void
sarif_sink::on_end_diagnostic (diagnostic_report *report, int incoming_kind)
{
  // Every finished report goes to the assembler, which decides between result, related location
  // and notification.
  assembler.assemble_report (report, incoming_kind);
}

void
sarif_sink::show_diagram (const text_art_diagram *diagram)
{
  // Diagrams are drawn with the state's formatter and attached to the current result.
  assembler.emit_diagram (state->formatter, diagram);
}

sarif_sink_stream::~sarif_sink_stream ()
{
  // The stream sink writes the whole log only when it is destroyed, then lets the state finish the
  // stream.
  assembler.write_sarif_log (stream);
  finish_output_stream (state, stream);
}

// The base name is copied, since the log is written in the destructor, after the caller's string
// may be gone.
sarif_sink_file::sarif_sink_file (diagnostics_state *state, bool formatted,
                                  const char *base_file_name)
  : sarif_sink (state, formatted),
    base_file_name (base_file_name ? strdup_or_exit (base_file_name)
                                   : nullptr)
{
}

sarif_sink_file::~sarif_sink_file ()
{
  // The file's name is the base name plus ".sarif"; the log is written only if the file opened,
  // and the file is closed either way.
  output_file file = open_output_file (base_file_name, ".sarif");
  if (file.stream)
    assembler.write_sarif_log (file.stream);
  close_output_file (state, file);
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
  // Decorations are turned off so the formatter text copied into messages carries none.
  disable_text_decorations (state);
  state->ice_hook = sarif_internal_error_hook;
}

report_sink *
create_sarif_sink (diagnostics_state *state, const char *base_file_name,
                   int format, bool formatted)
{
  prepare_state_for_sarif (state);
  // Format 3 writes the log to stderr; every other value writes a file named from the base name.
  if (format == 3)
    return new sarif_sink_stream (state, formatted, stderr);
  return new sarif_sink_file (state, formatted, base_file_name);
}

void
sarif_output_to_stream (diagnostics_state *state, FILE *stream,
                        bool formatted)
{
  prepare_state_for_sarif (state);
  // Unlike create_sarif_sink, the sink is installed into the state here rather than returned.
  install_report_sink (state,
                       new sarif_sink_stream (state, formatted, stream));
}
