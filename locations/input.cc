/* Location expansion for reports.  The diagnostics never look at maps
   directly: they ask here for the position of a location's caret, start or
   finish, and for the source text a range covers.  */
#include "locations/input.h"

#include "libvesk/charset.h"
#include "locations/source-cache.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/hash-table.h"

#include <cstring>
#include <new>

// The process-wide line-map set; every function here that takes no set argument works on it, and
// some of them bail out or change behaviour when it is null.
line_map_set *current_line_map_set;

const char *
builtin_location_name (void)
{
  return "<built-in>";
}

/* Ad-hoc entries are read from the process-wide set; a caller that works on
   a set of its own without installing it still gets its own entries rather
   than a null dereference.  */
static line_map_set *
adhoc_set (line_map_set *set)
{
  // Prefers the installed set over the one passed in, so ad-hoc entries come from the global set
  // whenever one is installed.
  return current_line_map_set ? current_line_map_set : set;
}

// Unwraps an ad-hoc location to its caret while keeping its data, resolves the caret to its
// spelling or its expansion point, and for the start or finish aspect recurses on that endpoint of
// the range. When it recurses, the returned position carries the endpoint's own data, not the data
// taken from the original ad-hoc entry.
resolved_position
expand_location_1 (line_map_set *set, location_id location,
                   bool expansion_point, int aspect)
{
  if (aspect < LOCATION_ASPECT_CARET || aspect > LOCATION_ASPECT_FINISH)
    report_internal_assertion_failure ("input", 260, "expand_location_1");
  line_map_set *entries = adhoc_set (set);
  void *data = nullptr;
  // With no set to read ad-hoc entries from, an ad-hoc location goes on unchanged.
  if (location_is_adhoc (location) && entries)
    {
      data = adhoc_entry_data (entries, location);
      location = adhoc_entry_caret (entries, location);
    }

  const line_map *map = nullptr;
  // Reserved locations are not resolved, so map stays null when it is expanded below.
  if (location >= RESERVED_LOCATION_COUNT)
    {
      if (!expansion_point)
        {
          // Reserved expansions are skipped first so that spelling resolution starts from a real
          // macro location.
          location
              = location_skip_reserved_expansions (set, location, nullptr);
          location = linemap_resolve_location (
              set, location, RESOLVE_SPELLING_LOCATION, &map);
        }
      else
        location = linemap_resolve_location (set, location,
                                             RESOLVE_EXPANSION_POINT, &map);
      if (aspect != LOCATION_ASPECT_CARET && entries)
        {
          location_extent extent = location_extent_of (entries, location);
          location_id end
              = aspect == LOCATION_ASPECT_START ? extent.start : extent.finish;
          // The recursion happens only when the endpoint differs from the resolved location; a
          // location whose range collapses to its caret is expanded directly.
          if (end != location)
            return expand_location_1 (set, end, expansion_point, aspect);
        }
    }

  resolved_position position = linemap_expand_location (set, map, location);
  position.data = data;
  // Clearing the file lets callers such as position_display_column and text_between_locations
  // treat an unknown location as having no place in any file.
  if (location == UNKNOWN_LOCATION)
    position.file = nullptr;
  else if (location == BUILTIN_LOCATION)
    position.file = builtin_location_name ();
  return position;
}

resolved_position
location_to_position (location_id location)
{
  // Uses the expansion point and the caret, as used for the main position of a report.
  return expand_location_1 (current_line_map_set, location, true,
                            LOCATION_ASPECT_CARET);
}

resolved_position
position_at_spelling (location_id location, int aspect)
{
  return expand_location_1 (current_line_map_set, location, false, aspect);
}

resolved_position
position_for_aspect (line_map_set *set, location_id location, int aspect)
{
  return expand_location_1 (set, location, false, aspect);
}

// Converts a 1-based byte column into a display column using the cached text of its line,
// according to the width policy.
int
position_display_column (source_cache *cache,
                         const resolved_position &position,
                         const display_width_policy &policy)
{
  if (!position.file || !*position.file || position.line == 0
      || position.column == 0)
    return position.column;
  source_text line
      = source_cache_line_text (cache, position.file, position.line);
  return display_column_at_byte (
      reinterpret_cast<const unsigned char *> (line.text),
      static_cast<int> (line.length), position.column, policy);
}

bool
location_is_builtin_token (location_id location)
{
  return linemap_resolve_location (current_line_map_set, location,
                                   RESOLVE_SPELLING_LOCATION, nullptr)
         == BUILTIN_LOCATION;
}

location_id
location_expansion_point (location_id location)
{
  return linemap_resolve_location (current_line_map_set, location,
                                   RESOLVE_EXPANSION_POINT, nullptr);
}

// For a location inside a system header (nonzero level), tries its expansion point; this is used
// only when that point itself lies outside system headers, otherwise the original location is
// kept.
location_id
location_outside_system_header (location_id location)
{
  line_map_set *set = current_line_map_set;
  if (location_system_level (set, location) == 0)
    return location;
  location_id point = location_expansion_point (location);
  return location_system_level (set, point) == 0 ? point : location;
}

location_id
location_make (location_id caret, location_id start, location_id finish)
{
  return location_from_caret_start_finish (current_line_map_set, caret, start,
                                           finish);
}

location_id
location_make_with_extent (location_id caret, location_extent extent)
{
  line_map_set *set = current_line_map_set;
  // The caret is stripped of any existing range first, so only the given extent applies; no data
  // is attached and the discriminator is 0.
  return line_map_set_combine (set, location_caret_only (set, caret), extent,
                               nullptr, 0);
}

location_id
location_set_discriminator (location_id location, uint32_t discriminator)
{
  line_map_set *set = current_line_map_set;
  // Keeps the caret, extent and ad-hoc data of the location, changing only its discriminator; an
  // unknown location keeps an unknown caret.
  location_id caret = location == UNKNOWN_LOCATION
                          ? UNKNOWN_LOCATION
                          : location_caret_only (set, location);
  void *data = location_is_adhoc (location) ? adhoc_entry_data (set, location)
                                            : nullptr;
  return line_map_set_combine (set, caret, location_extent_of (set, location),
                               data, discriminator);
}

uint32_t
location_discriminator_of (location_id location)
{
  return location_discriminator (current_line_map_set, location);
}

bool
location_has_discriminator (location_id location)
{
  return location_discriminator_of (location) != 0;
}

void
print_line_map_statistics (void)
{
  // Nothing is printed when no set is installed.
  if (current_line_map_set)
    print_line_map_statistics_of (stderr, current_line_map_set);
}

/* Text between two locations.  */

/* A growing text; the pieces of a multi-line range are joined here.  */
struct text_builder
{
  // Heap text that is always NUL-terminated after the first append; the caller owns it and frees
  // it.
  char *text;
  size_t length;
};

static void
append_text (text_builder *b, const char *text, size_t length)
{
  // Grows by exactly the appended length plus the terminator on each call; memcpy is skipped for
  // zero length, so an empty append with a null source is allowed.
  b->text = static_cast<char *> (
      realloc_or_exit (b->text, b->length + length + 1));
  if (length)
    memcpy (b->text + b->length, text, length);
  b->length += length;
  b->text[b->length] = '\0';
}

/* A line after the first: its leading blanks and tabs become one blank.  */
static void
append_continuation (text_builder *b, const char *text, size_t length)
{
  // For example, "\t  x = 1;" is appended as " x = 1;", while a line with no leading blanks is
  // joined to the previous one with no separator.
  size_t skip = 0;
  while (skip < length && (text[skip] == ' ' || text[skip] == '\t'))
    skip++;
  if (skip)
    append_text (b, " ", 1);
  append_text (b, text + skip, length - skip);
}

static char *
text_on_one_line (source_cache *cache, const resolved_position &start,
                  const resolved_position &end)
{
  // Columns are 1-based and inclusive: start 3 and end 5 give length 3, copying the bytes at
  // offsets 2 to 4, and the line must hold at least 5 bytes.
  if (start.column == 0 || end.column == 0 || end.column < start.column)
    return nullptr;
  source_text line = source_cache_line_text (cache, start.file, start.line);
  if (!line.text || line.length < static_cast<size_t> (end.column))
    return nullptr;
  size_t length = end.column - start.column + 1;
  // Allocates one byte more than the copied length.
  return static_cast<char *> (memdup_padded_or_exit (
      line.text + start.column - 1, length, length + 1));
}

// Returns a heap copy of the source from the start of START_LOCATION's range to the finish of
// END_LOCATION's range, both at their spelling, or null when they are in different files, in
// reverse line order, have a zero column, or the lines are too short.
char *
text_between_locations (source_cache *cache, location_id start_location,
                        location_id end_location)
{
  resolved_position start
      = position_at_spelling (start_location, LOCATION_ASPECT_START);
  resolved_position end
      = position_at_spelling (end_location, LOCATION_ASPECT_FINISH);
  if (!start.file || !end.file || strcmp (start.file, end.file) != 0
      || end.line < start.line)
    return nullptr;
  if (start.line == end.line)
    return text_on_one_line (cache, start, end);
  if (start.column == 0 || end.column == 0)
    return nullptr;

  text_builder b = { nullptr, 0 };
  // Allocates the buffer up front so that it is non-null and terminated before any line is added.
  append_text (&b, "", 0);
  for (int n = start.line; n <= end.line; n++)
    {
      source_text line = source_cache_line_text (cache, start.file, n);
      if (n == start.line)
        {
          size_t skip = start.column - 1;
          // A first line shorter than the start offset means the position does not fit the text;
          // the partial result is freed.
          if (line.length < skip)
            {
              free (b.text);
              return nullptr;
            }
          append_text (&b, line.text + skip, line.length - skip);
        }
      else if (n == end.line)
        {
          // The end column is inclusive, so the last line must hold end.column bytes, all of which
          // are copied.
          if (line.length < static_cast<size_t> (end.column))
            {
              free (b.text);
              return nullptr;
            }
          append_continuation (&b, line.text, end.column);
        }
      else if (line.length)
        append_continuation (&b, line.text, line.length);
    }
  return b.text;
}

/* The string-concatenation database.  */

struct string_concatenation
{
  // One recorded concatenation: COUNT string-token locations in a heap array owned by the record.
  int count;
  location_id *locations;
};

struct concat_entry
{
  location_id key;
  string_concatenation *value;
};

struct concat_hasher
{
  typedef concat_entry value_type;
  typedef location_id compare_type;
  // Keys 0 and 1 mark empty and deleted slots, so those two values can never be stored as real
  // keys; zeroed storage counts as empty.
  static const bool empty_zero_p = true;

  static hashval_t hash (const value_type &e) { return e.key; }
  static bool equal (const value_type &a, const compare_type &b)
  {
    return a.key == b;
  }
  static void mark_empty (value_type &e) { e.key = 0; }
  static void mark_deleted (value_type &e) { e.key = 1; }
  static bool is_empty (const value_type &e) { return e.key == 0; }
  static bool is_deleted (const value_type &e) { return e.key == 1; }
};

struct string_concat_db
{
  hash_table<concat_hasher> table;
  explicit string_concat_db (size_t size) : table (size) {}
};

void
concat_table_init (string_concat_db **db)
{
  // The table is built by placement new in a malloc'd block, so concat_table_free must run the
  // destructor explicitly and free the block, not use delete.
  void *block = malloc_or_exit (sizeof (string_concat_db));
  *db = new (block) string_concat_db (64);
}

static void
free_concatenation (string_concatenation *c)
{
  free (c->locations);
  free (c);
}

void
concat_table_free (string_concat_db *db)
{
  if (!db)
    return;
  // Frees the record of each entry the table visits before the table itself is destroyed.
  for (concat_entry &entry : db->table)
    free_concatenation (entry.value);
  db->~string_concat_db ();
  free (db);
}

location_id
location_concat_key (location_id location)
{
  line_map_set *set = current_line_map_set;
  location_id spelling = linemap_resolve_location (
      set, location, RESOLVE_SPELLING_LOCATION, nullptr);
  // All locations whose spelling ranges start at the same point share one key; without a set the
  // spelling location itself is the key.
  return set ? location_extent_of (set, spelling).start : spelling;
}

void
record_string_concatenation (string_concat_db *db, int count,
                             const location_id *locations)
{
  // A concatenation needs at least two pieces and a location array.
  if (count <= 1)
    report_internal_assertion_failure ("input", 1565,
                                       "record_string_concatenation");
  if (!locations)
    report_internal_assertion_failure ("input", 1566,
                                       "record_string_concatenation");
  location_id key = location_concat_key (locations[0]);
  // Keys whose caret is a reserved location are not recorded, and get_string_concatenation skips
  // them in the same way.
  if (location_caret_of (current_line_map_set, key) < RESERVED_LOCATION_COUNT)
    return;
  string_concatenation *record
      = static_cast<string_concatenation *> (malloc_or_exit (sizeof *record));
  record->count = count;
  // The record owns its own copy of the array, so the caller may reuse LOCATIONS.
  record->locations = static_cast<location_id *> (memdup_padded_or_exit (
      locations, count * sizeof (location_id), count * sizeof (location_id)));
  concat_entry *slot = db->table.find_slot_with_hash (key, key, INSERT);
  // Recording the same key again frees the earlier record and replaces it; a fresh slot is still
  // empty and does not hold this key.
  if (slot->key == key && slot->value)
    free_concatenation (slot->value);
  slot->key = key;
  slot->value = record;
}

bool
get_string_concatenation (string_concat_db *db, location_id location,
                          int *count, location_id **locations)
{
  if (!count)
    report_internal_assertion_failure ("input", 1593,
                                       "get_string_concatenation");
  if (!locations)
    report_internal_assertion_failure ("input", 1594,
                                       "get_string_concatenation");
  location_id key = location_concat_key (location);
  if (location_caret_of (current_line_map_set, key) < RESERVED_LOCATION_COUNT)
    return false;
  // On a miss, *COUNT and *LOCATIONS are left untouched.
  concat_entry *entry = db->table.find_with_hash (key, key);
  if (!entry)
    return false;
  *count = entry->value->count;
  *locations = entry->value->locations;
  return true;
}

/* Substring locations.  */

const string_literal_interpreter *string_literal_interpreter_hook;

static bool
same_name (const char *a, const char *b)
{
  // Two null names are equal; a null name never equals a non-null one.
  return a == b || (a && b && strcmp (a, b) == 0);
}

/* Checks one string token of a literal and copies its spelling; null on
   success, else why not.  */
static const char *
read_literal_piece (source_cache *cache, location_id string_location,
                    literal_piece *piece)
{
  line_map_set *set = current_line_map_set;
  location_extent extent = location_extent_of (set, string_location);
  // A piece spelled inside a macro expansion is accepted only when its range collapses to one
  // location.
  if (location_is_from_expansion (set, extent.start))
    {
      if (extent.start != extent.finish)
        return "macro expansion";
    }
  else
    {
      if (extent.start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
      if (extent.finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";
    }

  resolved_position start
      = position_at_spelling (extent.start, LOCATION_ASPECT_START);
  resolved_position finish
      = position_at_spelling (extent.finish, LOCATION_ASPECT_FINISH);
  // File names are compared as pointers here.
  if (start.file != finish.file)
    return "range endpoints are in different files";
  if (start.line != finish.line)
    return "range endpoints are on different lines";
  if (start.column > finish.column)
    return "range endpoints are reversed";

  source_text line = source_cache_line_text (cache, start.file, start.line);
  if (!line.text)
    return "unable to read source line";
  if (start.column < 1)
    return "zero start column";
  // Inclusive columns again: start 10 and finish 14 give a 5-byte piece, so the line needs at
  // least 14 bytes.
  size_t length = finish.column - start.column + 1;
  if (line.length < start.column - 1 + length)
    return "line is not wide enough";

  const line_map *start_map, *finish_map;
  linemap_resolve_location (set, extent.start, RESOLVE_SPELLING_LOCATION,
                            &start_map);
  linemap_resolve_location (set, extent.finish, RESOLVE_SPELLING_LOCATION,
                            &finish_map);
  if (!start_map || !finish_map)
    return "failed to get ordinary maps";
  const file_line_map *sm = as_file_map (start_map);
  const file_line_map *fm = as_file_map (finish_map);
  // Two different maps are accepted as long as they name the same file.
  if (sm != fm && !same_name (sm->file_name, fm->file_name))
    return "start and finish are spelled in different ordinary maps";
  if (!same_name (sm->file_name, start.file))
    return "mismatching file after resolving linemap";

  // The piece owns this copy; get_location_within_string frees it.
  piece->text = static_cast<const char *> (memdup_padded_or_exit (
      line.text + start.column - 1, length, length + 1));
  piece->length = length;
  piece->first_location
      = line_map_set_line_column_location (set, fm, start.line, start.column);
  return nullptr;
}

static const char *
check_index (int index, int count, const char *failure)
{
  // Valid indexes run from 0 to COUNT - 1.
  return index < 0 || index >= count ? failure : nullptr;
}

const char *
get_location_within_string (preprocessor_state *state, source_cache *cache,
                            string_concat_db *db, location_id string_location,
                            int token_kind, int caret_index, int start_index,
                            int end_index, location_id *location)
{
  if (!location)
    report_internal_assertion_failure ("input", 1838,
                                       "get_location_within_string");
  if (!state)
    report_internal_assertion_failure ("input", 1666,
                                       "get_substring_ranges_for_loc");
  // Each bail-out from here on returns a reason string; null means *LOCATION was set.
  if (string_location == UNKNOWN_LOCATION || !current_line_map_set)
    return "unknown location";
  const string_literal_interpreter *interpreter
      = string_literal_interpreter_hook;
  if (!interpreter)
    return "string literal interpretation not available";
  if (interpreter->macro_tracking_level (state) != 2)
    return "track_macro_expansion != 2";
  if (current_line_map_set->seen_line_directive)
    return "seen line directive";

  int count = 1;
  // Without a database or a recorded concatenation, the literal is treated as one piece, its own
  // location.
  location_id *strings = &string_location;
  if (db)
    get_string_concatenation (db, string_location, &count, &strings);

  // Zeroed pieces mean that pieces left unread after a failure hold null text, which the cleanup
  // loop frees harmlessly.
  literal_piece *pieces = static_cast<literal_piece *> (
      calloc_or_exit (count, sizeof (literal_piece)));
  const char *failure = nullptr;
  for (int i = 0; i < count && !failure; i++)
    failure = read_literal_piece (cache, strings[i], &pieces[i]);

  substring_range *ranges = nullptr;
  int range_count = 0;
  if (!failure)
    failure = interpreter->gather_spans (state, pieces, count, token_kind,
                                         &ranges, &range_count);
  // The copied spellings are freed whether or not the interpreter succeeded.
  for (int i = 0; i < count; i++)
    free (const_cast<char *> (pieces[i].text));
  free (pieces);
  if (failure)
    {
      free (ranges);
      return failure;
    }

  failure = check_index (caret_index, range_count, "caret_idx out of range");
  if (!failure)
    failure = check_index (start_index, range_count, "start_idx out of range");
  if (!failure)
    failure = check_index (end_index, range_count, "end_idx out of range");
  // For example, caret 2, start 0 and end 4 give a caret at the start of range 2 and a range from
  // the start of range 0 to the finish of range 4.
  if (!failure)
    *location
        = location_make (ranges[caret_index].start, ranges[start_index].start,
                         ranges[end_index].finish);
  free (ranges);
  return failure;
}
