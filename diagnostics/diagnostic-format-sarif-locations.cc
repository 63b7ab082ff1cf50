/* The location-level objects of the SARIF log: locations with their
   regions and source snippets, logical locations, the artifacts of the run
   with their contents, fixes and the code flows of event paths.  Kept
   apart from the results because everything here reads source positions
   and source text.  */
#include "diagnostics/diagnostic-format-sarif.h"

#include "diagnostics/diagnostic-path.h"
#include "libvesk/charset.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "locations/source-cache.h"
#include "utility/alloc.h"
#include "utility/paths.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reports an internal assertion failure for this module, tagged with the caller's line and a
// function name, and does not return, so the callers below can index or dereference right after
// the check.
[[noreturn]] void
sarif_failure (int line, const char *function)
{
  report_internal_assertion_failure ("diagnostic-format-sarif", line,
                                     function);
}

/* A growing run of bytes.  */
struct byte_buffer
{
  // Heap storage owned by the buffer and released in the destructor; copying is deleted so that
  // two buffers never free the same block.
  char *data = nullptr;
  size_t length = 0;
  size_t capacity = 0;

  byte_buffer () = default;
  byte_buffer (const byte_buffer &) = delete;
  byte_buffer &operator= (const byte_buffer &) = delete;
  ~byte_buffer () { free (data); }

  void append (const char *bytes, size_t n)
  {
    // One byte more than the content is reserved for the terminating NUL, and capacity doubles
    // past the need: appending 5 bytes to an empty buffer reserves (0 + 5 + 1) * 2 = 12.
    if (length + n + 1 > capacity)
      {
        capacity = (length + n + 1) * 2;
        data = static_cast<char *> (realloc_or_exit (data, capacity));
      }
    memcpy (data + length, bytes, n);
    length += n;
    // The content stays NUL-terminated after every append, so text () can be passed on as a C
    // string.
    data[length] = '\0';
  }
  void append (const char *text) { append (text, strlen (text)); }
  // An empty buffer has no storage yet, so it yields an empty literal instead of null.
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
  // The NUL test is needed because strchr also matches the set's own terminator, which would
  // accept '\0' as a path byte.
  return c != '\0' && strchr ("-._~!$&'()*+,;=:@/", c) != nullptr;
}

/* NAME as a URI reference, every other byte percent-encoded.  In a
   relative reference a colon before the first '/' would read as the end
   of a scheme, so it is encoded too.  */
void
append_uri_path (byte_buffer &out, const char *name, bool relative)
{
  static const char hex[] = "0123456789ABCDEF";
  // Only a relative reference has a first segment to protect; for an absolute path every colon is
  // kept as it is.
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
      // Each rejected byte becomes '%' and two uppercase hex digits; a space (0x20) becomes "%20",
      // and in a relative "a:b/c:d" only the first colon is escaped, giving "a%3Ab/c:d".
      char escape[3] = { '%', hex[*p >> 4], hex[*p & 0xf] };
      out.append (escape, 3);
    }
}

// One row of the table that gives the SARIF name for each logical entity kind.
struct sarif_kind_row
{
  logical_entity_kind kind;
  const char *text;
};

// Indexed directly by the kind's value, so the rows must stay in enum order with each row's kind
// equal to its index; the NONE row has no text, so such entities get no "kind" key.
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

// Adds KEY only when TEXT is non-null, so missing names leave the key out rather than writing a
// null.
void
put_text_if (json_map *object, const char *key, const char *text)
{
  if (text)
    json_map_put_text (object, key, text);
}

// Builds the one-element "logicalLocations" list for ENTITY; each name the entity cannot give, and
// a kind without SARIF text, is left out of the object.
json_list *
make_logical_locations (const logical_entity *entity)
{
  json_map *object = new json_map;
  put_text_if (object, "name", entity->short_name ());
  put_text_if (object, "fullyQualifiedName", entity->fully_qualified_name ());
  put_text_if (object, "decoratedName", entity->decorated_name ());
  put_text_if (object, "kind", maybe_get_sarif_kind (entity->kind ()));
  json_list *list = new json_list;
  list->append (object);
  return list;
}

/* The texts of the meaning's known parts, or null when it has none.  */
json_list *
maybe_make_kinds (const event_meaning &meaning)
{
  // When all three parts are zero there is no list at all; a meaning whose parts have no text
  // still gets a list, which can be empty.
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
  // Locations with no caret or the builtin location have no source text to point into.
  if (caret == 0 || caret == BUILTIN_LOCATION)
    return false;
  location_extent extent = location_extent_of (set, location);
  resolved_position caret_position = location_to_position (caret);
  *start = location_to_position (extent.start);
  *finish = location_to_position (extent.finish);
  // Fails unless the caret, start and finish all resolve into one file and the start has a real
  // line, so the callers can read lines of start.file from start.line on.
  return caret_position.file == start->file && start->line > 0
         && finish->file == start->file;
}

} // namespace

// Range-checked lookup in sarif_kinds; a kind outside the table is an internal failure rather than
// a read past the array.
const char *
maybe_get_sarif_kind (int kind)
{
  if (kind < 0 || (size_t) kind >= sizeof sarif_kinds / sizeof sarif_kinds[0])
    sarif_failure (__LINE__, "maybe_get_sarif_kind");
  return sarif_kinds[kind].text;
}

// The flow's "locations" list is kept in a member as well as in the map, so make_code_flow can
// append events to it after the map has taken it.
sarif_thread_flow_map::sarif_thread_flow_map (const event_thread &thread)
  : locations (new json_list)
{
  event_label name = thread.thread_name ();
  // The thread's name becomes the flow's id; the label's text is freed afterwards only when the
  // label marks it owned.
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

// Column and snippet computations all read source through this cache, so a state without one is an
// internal failure rather than a null dereference.
source_cache *
sarif_log_assembler::cache ()
{
  if (!state->cache)
    sarif_failure (__LINE__, "get_source_cache");
  return state->cache;
}

/* Locations.  */

json_list *
sarif_log_assembler::make_locations (const ranged_location *location)
{
  // Only primary locations ask the client for the current logical entity; related locations pass
  // null and get no "logicalLocations".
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
  // Only the first location of the ranged location becomes the physical location; its column
  // override fills in a missing start column.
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
  // Takes the formatter's current text as the message, so it must run after the related report has
  // been formatted.
  json_map *object = make_location (report->location, nullptr);
  object->set ("message", take_message ());
  return object;
}

json_map *
sarif_log_assembler::maybe_make_physical_location (location_id location,
                                                   int column_override)
{
  // Zero, the builtin location and a position without a file give no physical location, and the
  // caller then omits the key.
  if (location == 0 || location == BUILTIN_LOCATION)
    return nullptr;
  resolved_position position = location_to_position (location);
  if (!position.file)
    return nullptr;
  json_map *object = new json_map;
  // The file is recorded in the artifacts set here, so make_artifacts lists exactly the files some
  // physical location pointed into.
  object->set ("artifactLocation", make_artifact_location (position.file));
  *artifacts.find_slot (position.file, INSERT) = position.file;
  if (json_map *region = maybe_make_region (location, column_override))
    object->set ("region", region);
  if (json_map *context = maybe_make_context_region (location))
    object->set ("contextRegion", context);
  return object;
}

json_map *
sarif_log_assembler::make_artifact_location (const char *file_name)
{
  // Anything not starting with '/' is relative, an empty name included, and is then resolved
  // against the "PWD" base that make_run adds when seen_relative_uri is set.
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
  // Without a current directory the base is an empty object.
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
  // Tab stops use the text output's setting, and each code point is measured by its display width.
  display_width_policy policy = { tab_stop, 1, code_point_width };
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
  // A location with no column takes the caller's override; an override of 0 leaves startColumn
  // out.
  if (start.column == 0)
    start.column = column_override;
  if (start.column > 0)
    json_map_put_int (region, "startColumn", sarif_column (start));
  if (finish.line > 0 && finish.line != start.line)
    json_map_put_int (region, "endLine", finish.line);
  // SARIF's endColumn points one past the last character, while finish is the last character
  // itself: a token in columns 5 to 7 gives startColumn 5 and endColumn 8.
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

  // The snippet holds every whole line from start to finish, each followed by '\n', not just the
  // located range.
  byte_buffer lines;
  for (int line = start.line; line <= finish.line; line++)
    {
      source_text text = source_cache_line_text (cache (), start.file, line);
      // If any line cannot be read, the region is returned with its line numbers but without a
      // snippet.
      if (!text.text)
        return region;
      lines.append (text.text, text.length);
      lines.append ("\n", 1);
    }
  // Text that is not valid UTF-8 cannot go into a JSON string, so the snippet is dropped and the
  // region kept.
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
  // NEXT is already past the replaced text, so unlike maybe_make_region there is no + 1: replacing
  // columns 3 to 5 with next at 6 gives endColumn 6, and an insertion where start equals next
  // gives an empty region.
  json_map_put_int (region, "endColumn", sarif_column (next));
  return region;
}

/* Artifacts.  */

json_list *
sarif_log_assembler::make_artifacts ()
{
  json_list *list = new json_list;
  // One artifact for each file recorded by maybe_make_physical_location, in the set's iteration
  // order.
  for (const char *file_name : artifacts)
    list->append (make_artifact (file_name));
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
    put_text_if (artifact, "sourceLanguage",
                 state->client_hooks->source_language (file_name));
  return artifact;
}

/* The whole file, when it can be read and is UTF-8.  */
json_map *
sarif_log_assembler::maybe_make_artifact_contents (const char *file_name)
{
  // Unreadable files and files that are not valid UTF-8 give no "contents" key rather than a
  // partial or invalid string.
  source_text content = source_cache_file_content (cache (), file_name);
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
  // Precondition: with no file at the report's location there must be at least one hint, which
  // make_result ensures by calling only when hint_count is positive.
  if (!position.file)
    position = location_to_position (ranged_location_hint_at (location, 0)
                                       ->start);
  json_map *change = new json_map;
  // If neither the location nor the first hint resolves to a file, the change names an empty
  // relative URI.
  change->set ("artifactLocation",
               make_artifact_location (position.file ? position.file : ""));
  json_list *replacements = new json_list;
  // All hints go into the one artifact change, as replacements in hint order.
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
  // Maps each thread id to the flow created for it, so later events of that thread reach the same
  // flow through the reference returned below.
  hash_map<int_hash<int, -1, -2>, sarif_thread_flow_map *> by_thread;
  for (unsigned i = 0; i < path->event_count (); i++)
    {
      const path_event *event = path->event_at (i);
      int thread_id = event->thread_id_of ();
      bool existed;
      sarif_thread_flow_map *&flow
        = by_thread.get_or_insert (thread_id, &existed);
      // A thread's first event validates its id against the path's thread count, creates its flow
      // and appends it, which fixes the flows' order; events on threads 0, 1, 0 give flows for 0
      // (events 1 and 3) and 1 (event 2).
      if (!existed)
        {
          if (thread_id < 0 || (unsigned) thread_id >= path->thread_count ())
            sarif_failure (__LINE__, "make_code_flow_object");
          flow = new sarif_thread_flow_map (*path->thread_at (thread_id));
          thread_flows->append (flow);
        }
      // The event's index across the whole path, not within its thread, is passed on to become
      // executionOrder.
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
  // The event adds its own properties before the standard keys are set.
  event.add_sarif_properties (object);
  object->set ("location", make_event_location (event));
  if (json_list *kinds = maybe_make_kinds (event.meaning_of ()))
    object->set ("kinds", kinds);
  /* Nesting levels start at 0; a negative depth has no level to give.  */
  if (event.stack_depth_of () >= 0)
    json_map_put_int (object, "nestingLevel", event.stack_depth_of ());
  // executionOrder is 1-based and counts over all threads, so it stays unique across the code
  // flow.
  json_map_put_int (object, "executionOrder", (int64_t) index + 1);
  return object;
}

json_map *
sarif_log_assembler::make_event_location (const path_event &event)
{
  json_map *object = new json_map;
  // Events have no column override, so a location without a column gets no startColumn.
  if (json_map *physical
      = maybe_make_physical_location (event.location_of (), 0))
    object->set ("physicalLocation", physical);
  if (const logical_entity *entity = event.logical_location_of ())
    object->set ("logicalLocations", make_logical_locations (entity));
  // The description's text is freed after use only when the label marks it owned.
  event_label description = event.description_of ();
  object->set ("message", make_message (description.text));
  if (description.owned)
    free (description.text);
  return object;
}
