/* Location expansion as reports see it: a location's caret, start or finish
   seen from where it was spelled or from its expansion point, the
   conveniences that work on the process-wide line-map set, the source text
   between two locations, and the string-concatenation database with the
   substring locations built on it.  */
#ifndef TAV_LOCATIONS_INPUT_H
#define TAV_LOCATIONS_INPUT_H

#include "locations/line-map.h"

struct source_cache;
struct display_width_policy;

/* The set that reports and the conveniences below use; null until a client
   installs one.  */
extern line_map_set *current_line_map_set;

enum location_aspect
{
  LOCATION_ASPECT_CARET = 0,
  LOCATION_ASPECT_START = 1,
  LOCATION_ASPECT_FINISH = 2
};

const char *builtin_location_name (void);
resolved_position expand_location_1 (line_map_set *set, location_id location,
                                     bool expansion_point, int aspect);
resolved_position location_to_position (location_id location);
resolved_position position_at_spelling (location_id location, int aspect);
resolved_position position_for_aspect (line_map_set *set, location_id location,
                                       int aspect);
int position_display_column (source_cache *cache,
                             const resolved_position &position,
                             const display_width_policy &policy);
bool location_is_builtin_token (location_id location);
location_id location_outside_system_header (location_id location);
location_id location_expansion_point (location_id location);
location_id location_make (location_id caret, location_id start,
                           location_id finish);
location_id location_make_with_extent (location_id caret,
                                       location_extent extent);
location_id location_set_discriminator (location_id location,
                                        uint32_t discriminator);
uint32_t location_discriminator_of (location_id location);
bool location_has_discriminator (location_id location);
char *text_between_locations (source_cache *cache, location_id start,
                              location_id end);

/* Line-table statistics of the process-wide set, on standard error.  */
void print_line_map_statistics (void);

/* The location space of the process-wide set, map by map, with the source
   lines and their location numbers.  Remarks about single locations go
   through the note reporter, which the diagnostics replace; by default it
   prints "note: " and the remark on standard error.  */
extern void (*location_dump_note) (location_id location, const char *format,
                                   ...);
void dump_location_info (FILE *stream);

/* The string-concatenation database: the string tokens that were joined
   into one literal, keyed by the first token's location.  */
struct string_concat_db;
void concat_table_init (string_concat_db **db);
void concat_table_free (string_concat_db *db);
location_id location_concat_key (location_id location);
void record_string_concatenation (string_concat_db *db, int count,
                                  const location_id *locations);
bool get_string_concatenation (string_concat_db *db, location_id location,
                               int *count, location_id **locations);

/* Substring locations need the preprocessor's reading of string literals,
   which this library cannot do itself: the preprocessor installs its
   interpreter here.  Without one, `get_location_within_string` answers
   that literal interpretation is not available.  */
struct preprocessor_state;

/* One string token of a literal: a copy of its spelling, and the location
   of its first character.  */
struct literal_piece
{
  const char *text;
  size_t length;
  location_id first_location;
};

/* The source range of one character of the interpreted string.  */
struct substring_range
{
  location_id start;
  location_id finish;
};

struct string_literal_interpreter
{
  /* The macro-expansion tracking level of the state's settings.  */
  int (*macro_tracking_level) (const preprocessor_state *state);
  /* Interprets the pieces as one literal of TOKEN_KIND: on success stores a
     new array (freed by the caller) of one range per character and its
     length and returns null; otherwise returns a text naming why not.  */
  const char *(*gather_spans) (preprocessor_state *state,
                               const literal_piece *pieces, int count,
                               int token_kind, substring_range **ranges,
                               int *range_count);
};

extern const string_literal_interpreter *string_literal_interpreter_hook;

const char *
get_location_within_string (preprocessor_state *state, source_cache *cache,
                            string_concat_db *db, location_id string_location,
                            int token_kind, int caret_index, int start_index,
                            int end_index, location_id *location);

#endif
