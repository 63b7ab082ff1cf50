/* The JSON output format: report objects in a fixed member order, grouped
   notes under "children", and the document written when the sink goes.  */
#include "diagnostics/diagnostic-format-json.h"

#include "diagnostics/pretty-print.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"
#include "utility/argvec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

void
disable_text_decorations (diagnostics_state *state)
{
  state->show_cwe = false;
  state->show_rules = false;
  state->show_option = false;
  state->path_printer = nullptr;
  state->formatter->show_color = false;
  /* A text report's finish leaves its prefix on the formatter for the
     next one, and a document's message is the formatter's whole text.  */
  pp_install_prefix (state->formatter, nullptr);
}

/* Locations.  */

static void
show_columns (const json_position_columns &columns, int origin, int unit)
{
  // Both columns are stored counted from 1 and shifted to ORIGIN only here, so show_run_columns
  // can apply a later origin to the same position; "column" repeats the byte column when UNIT is 1
  // and the display column otherwise.
  int display = column_from_origin (columns.display, origin);
  int byte = column_from_origin (columns.byte, origin);
  columns.display_member->value = display;
  columns.byte_member->value = byte;
  columns.column_member->value = unit == 1 ? byte : display;
}

static json_int *
put_int_member (json_map *object, const char *key)
{
  // The member starts at 0 and its pointer is handed back, so its value can be set now or
  // rewritten when the document is written.
  json_int *member = new json_int (0);
  object->set (key, member);
  return member;
}

/* The columns show the state's origin and unit; in a document, the run's
   replace them when it is written, so the position goes on POSITIONS.  */
static json_map *
json_from_position (diagnostics_state *state, resolved_position position,
                    vec<json_position_columns> **positions)
{
  json_map *result = new json_map;
  if (position.file)
    json_map_put_text (result, "file", position.file);
  json_map_put_int (result, "line", position.line);

  // Only unit 0 (display) and unit 1 (byte) are known; any other value goes to the assertion
  // handler.
  int unit = state->column_unit;
  if (unit != 0 && unit != 1)
    report_internal_assertion_failure ("diagnostic-format-json", __LINE__,
                                       "json_from_expanded_location");
  json_position_columns columns;
  // Both units are computed whatever the state's unit is, so a later change of unit needs no new
  // position lookup.
  columns.display = column_in_unit (state, position, 0);
  columns.byte = column_in_unit (state, position, 1);
  columns.display_member = put_int_member (result, "display-column");
  columns.byte_member = put_int_member (result, "byte-column");
  columns.column_member = put_int_member (result, "column");
  show_columns (columns, state->column_origin, unit);
  // With POSITIONS null, as for json_from_expanded_location, the object keeps the columns it was
  // made with.
  if (positions)
    vec_safe_push (*positions, columns);
  return result;
}

static json_map *
json_from_location (diagnostics_state *state, location_id location,
                    vec<json_position_columns> **positions)
{
  return json_from_position (state, location_to_position (location),
                             positions);
}

json_map *
json_from_expanded_location (diagnostics_state *state, location_id location)
{
  return json_from_location (state, location, nullptr);
}

/* The caret of a report's first range.  A report the preprocessor places
   by a line and a column of its own carries that column beside the
   location, as the text's position does.  */
static json_map *
json_from_primary_caret (diagnostics_state *state, const ranged_location *rl,
                         location_id caret,
                         vec<json_position_columns> **positions)
{
  resolved_position position = location_to_position (caret);
  // A zero column_override means none, and the resolved column stands.
  if (rl->column_override)
    position.column = static_cast<int> (rl->column_override);
  return json_from_position (state, position, positions);
}

/* One object per range of the report whose caret is known.  */
static json_list *
json_locations (diagnostics_state *state, const ranged_location *rl,
                vec<json_position_columns> **positions)
{
  line_map_set *set = current_line_map_set;
  json_list *result = new json_list;
  for (int i = 0; i < rl->range_count; i++)
    {
      const location_span *span = ranged_location_span_at (rl, i);
      // A range whose caret resolves to 0 is left out, so the list can hold fewer objects than
      // range_count.
      location_id caret = location_caret_only (set, span->location);
      if (caret == 0)
        continue;
      json_map *object = new json_map;
      object->set ("caret",
                   i == 0 ? json_from_primary_caret (state, rl, caret,
                                                     positions)
                          : json_from_location (state, caret, positions));
      location_extent extent = location_extent_of (set, span->location);
      // Start and finish are written only when known and different from the caret; a range of a
      // single point gets just "caret".
      if (extent.start != 0 && extent.start != caret)
        object->set ("start",
                     json_from_location (state, extent.start, positions));
      if (extent.finish != 0 && extent.finish != caret)
        object->set ("finish",
                     json_from_location (state, extent.finish, positions));
      if (span->caption)
        {
          bool caller_frees = false;
          // The callback says through CALLER_FREES whether the label was allocated; only then is
          // it freed once it has been put into the object.
          char *text = span->caption->text_for_range (i, &caller_frees);
          if (text)
            {
              json_map_put_text (object, "label", text);
              if (caller_frees)
                free (text);
            }
        }
      result->append (object);
    }
  return result;
}

static json_list *
json_fixits (diagnostics_state *state, const ranged_location *rl,
             vec<json_position_columns> **positions)
{
  json_list *result = new json_list;
  for (int i = 0; i < rl->hint_count; i++)
    {
      const edit_hint *hint = ranged_location_hint_at (rl, i);
      json_map *object = new json_map;
      object->set ("start",
                   json_from_location (state, hint->start, positions));
      object->set ("next", json_from_location (state, hint->next, positions));
      // The replacement text is taken by its length rather than by a terminating NUL.
      object->set ("string", new string (hint->text, hint->length));
      result->append (object);
    }
  return result;
}

/* Sinks.  */

json_sink::json_sink (diagnostics_state *state, bool formatted)
  : report_sink (state), document (new json_list), positions (nullptr),
    entry_origins (nullptr), current_report (nullptr),
    current_children (nullptr), formatted (formatted)
{
}

json_sink::~json_sink ()
{
  delete document;
  vec_free (positions);
  vec_free (entry_origins);
}

void
json_sink::group_closed ()
{
  // With both cleared, the next report becomes a new top-level entry rather than a child.
  current_report = nullptr;
  current_children = nullptr;
}

/* Takes an owned text from a callback, if it gave one.  */
static void
put_owned_text (json_map *object, const char *key, char *text)
{
  if (!text)
    return;
  json_map_put_text (object, key, text);
  free (text);
}

void
json_sink::on_end_diagnostic (diagnostic_report *report, int incoming_kind)
{
  json_map *object = new json_map;

  // Kind texts end in ": ", which is cut off: "warning: " (9 characters) gives "warning". A text
  // shorter than 3 characters or lacking the suffix goes to the assertion handler.
  const char *kind_text = report_kind_text[report->kind];
  size_t length = strlen (kind_text);
  if (length < 3 || strcmp (kind_text + length - 2, ": ") != 0)
    report_internal_assertion_failure ("diagnostic-format-json", __LINE__,
                                       "on_end_diagnostic");
  object->set ("kind", new string (kind_text, length - 2));

  text_formatter *f = state->formatter;
  // The message is everything the formatter has gathered for this report, and clearing the area
  // keeps that text out of the next report's message.
  json_map_put_text (object, "message", pp_text_so_far (f));
  pp_reset_output_area (f);

  // Each callback gives an allocated text or null; put_owned_text leaves the member out on null
  // and frees the text otherwise.
  if (state->option_name)
    put_owned_text (object, "option",
                    state->option_name (state, report->option, incoming_kind,
                                        report->kind));
  if (state->option_url)
    put_owned_text (object, "option_url",
                    state->option_url (state, report->option,
                                       state->language_mask));

  // Once an entry is made, each later report goes into its "children" until group_closed clears
  // current_report.
  if (current_report)
    {
      if (!current_children)
        report_internal_assertion_failure ("diagnostic-format-json", __LINE__,
                                           "on_end_diagnostic");
      current_children->append (object);
    }
  else
    {
      document->append (object);
      current_report = object;
      current_children = new json_list;
      object->set ("children", current_children);
      json_int *origin = put_int_member (object, "column-origin");
      origin->value = state->column_origin;
      // The origin member is recorded so that show_run_columns can rewrite it with the run's final
      // origin.
      vec_safe_push (entry_origins, origin);
    }

  const ranged_location *rl = report->location;
  object->set ("locations", json_locations (state, rl, &positions));
  if (rl->hint_count > 0)
    object->set ("fixits", json_fixits (state, rl, &positions));
  if (report->metadata)
    {
      json_map *metadata = new json_map;
      // A CWE of 0 is left out, but "metadata" is still set, empty, whenever the report has
      // metadata.
      if (report->metadata->cwe != 0)
        json_map_put_int (metadata, "cwe", report->metadata->cwe);
      object->set ("metadata", metadata);
    }
  /* A callback with nothing to say about the path leaves the member
     out.  */
  if (rl->path && state->path_to_json)
    if (void *path = state->path_to_json (state, rl->path))
      object->set ("path", static_cast<json_node *> (path));
  // This flag is written for every report, whether it is true or false.
  json_map_put_flag (object, "escape-source", rl->escape_source);
}

void
json_sink::show_run_columns ()
{
  for (unsigned i = 0; i < vec_safe_length (entry_origins); i++)
    (*entry_origins)[i]->value = state->column_origin;
  for (unsigned i = 0; i < vec_safe_length (positions); i++)
    show_columns ((*positions)[i], state->column_origin, state->column_unit);
}

void
json_sink::write_document (FILE *stream)
{
  // Columns are settled before serialising, since json_write_to_stream prints the values the
  // members hold at that moment.
  show_run_columns ();
  json_write_to_stream (document, stream, formatted);
  fputc ('\n', stream);
}

json_sink_stderr::~json_sink_stderr ()
{
  // The document is written only now, when the sink is destroyed, so every report the sink
  // received is in it.
  write_document (stderr);
  finish_output_stream (state, stderr);
}

// The base name is copied, so the caller's text need not outlive the sink; a null name stays null.
json_sink_file::json_sink_file (diagnostics_state *state, bool formatted,
                                const char *base_file_name)
  : json_sink (state, formatted),
    base_file_name (base_file_name ? strdup_or_exit (base_file_name)
                                   : nullptr)
{
}

output_file
open_output_file (char *base_file_name, const char *suffix)
{
  // The null pointer ends the variadic list of strings and is cast so that it is passed as a
  // pointer.
  char *path = join_strings (base_file_name, suffix, (const char *) nullptr);
  free (base_file_name);
  FILE *stream = fopen (path, "w");
  if (!stream)
    print_notice (stderr, "error: unable to open '%s' for writing: %s\n",
                  path, errno_text (errno));
  // The path is returned even when opening failed; the caller owns it until close_output_file
  // frees it.
  return { stream, path };
}

/* What went wrong with the text written on STREAM, or 0.  A full device
   only shows once the buffered text goes out, and a failed write leaves
   its mark on the stream.  */
static int
flushed_stream_error (FILE *stream)
{
  // errno is cleared first so that a value left by an earlier call is not reported; a failure that
  // sets no errno is reported as EIO.
  errno = 0;
  if (fflush (stream) != 0 || ferror (stream))
    return errno ? errno : EIO;
  return 0;
}

bool
close_output_file (diagnostics_state *state, output_file file)
{
  bool written = file.stream != nullptr;
  if (file.stream)
    {
      int error = flushed_stream_error (file.stream);
      // An fclose error is used only when the flush found none, so the first failure is the one
      // reported; the stream is closed either way.
      if (fclose (file.stream) != 0 && error == 0)
        error = errno ? errno : EIO;
      if (error != 0)
        {
          print_notice (stderr, "error: unable to write '%s': %s\n",
                        file.path, errno_text (error));
          written = false;
        }
    }
  free (file.path);
  // A file that never opened also counts as lost output, though only the failure to open it was
  // reported.
  if (!written)
    state->output_lost = true;
  return written;
}

bool
finish_output_stream (diagnostics_state *state, FILE *stream)
{
  if (flushed_stream_error (stream) == 0)
    return true;
  state->output_lost = true;
  return false;
}

json_sink_file::~json_sink_file ()
{
  // open_output_file frees base_file_name, so the copy the constructor made is released here; with
  // no stream nothing is written, and close_output_file records the loss.
  output_file file = open_output_file (base_file_name, ".tav.json");
  if (file.stream)
    write_document (file.stream);
  close_output_file (state, file);
}

void
json_internal_error_hook (diagnostics_state *state)
{
  /* The hook stays when another output replaces the document; that
     output's internal-error ending is its own.  */
  if (!dynamic_cast<json_sink *> (state->sink))
    return;
  // Shutting down comes before the notice, so the document reaches standard error ahead of the
  // internal-error text.
  shutdown_diagnostics (state);
  print_notice (stderr, "Internal compiler error:\n");
}

report_sink *
create_json_sink (diagnostics_state *state, const char *base_file_name,
                  int format, bool formatted)
{
  disable_text_decorations (state);
  /* An internal error ends the run without a shut-down; the document,
     with the internal error in it, is written before the backtrace.  */
  state->ice_hook = json_internal_error_hook;
  // Format 1 writes on standard error; any other value gives the file sink.
  if (format == 1)
    return new json_sink_stderr (state, formatted);
  return new json_sink_file (state, formatted, base_file_name);
}
