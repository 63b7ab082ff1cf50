/* Include search, the file cache, header maps and precompiled-header
   candidates: the records the include directives and the host share.  */
#ifndef TAV_LIBVESK_FILES_H
#define TAV_LIBVESK_FILES_H

#include "libvesk/preprocessor.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

struct include_file;

/* What a file's bytes looked like when it was opened: its size and the
   time of its last write, to the nanosecond.  The time of its last change
   of status is left out: a rename, a new link or a change of mode moves it
   without touching a byte.  */
struct file_stamp
{
  off_t size;
  struct timespec modified;
};

/* How a file's text is held: in a block from the allocator (SIZE 0), or
   as a private mapping of the file of SIZE bytes.  A mapping shows what
   other processes write to the file in every page the lexer has not
   written to, so it keeps a DESCRIPTOR of the file (-1 once a change has
   been reported) and the file's STAMP, to tell at the end whether the
   text read was the file as it was when opened.  */
struct file_mapping
{
  size_t size;
  int descriptor;
  file_stamp stamp;
};

/* A directory of a search chain.  The host owns the chain records.  */
struct search_dir
{
  search_dir *next;
  const char *name;
  uint32_t length;
  /* 0 user, 1 system, 2 system with implicit extern "C".  */
  unsigned char system_level;
  /* Null until loaded: {header name, path} pairs ended by a null entry.  */
  char **header_map;
  /* When set, gives the path to try for a name, or null for none.  */
  char *(*construct) (const char *name, search_dir *dir);
};

enum include_type
{
  INCLUDE_PLAIN = 0,
  INCLUDE_NEXT = 1,
  INCLUDE_IMPORT = 2,
  INCLUDE_COMMAND_LINE = 3,
  INCLUDE_FORCED = 4,
  INCLUDE_MAIN = 5,
  INCLUDE_MAIN_LINE_ZERO = 6
};

enum lookup_kind
{
  LOOKUP_NORMAL = 0,
  LOOKUP_FAKE = 1,
  LOOKUP_FORCED = 2,
  LOOKUP_HAS_INCLUDE = 3
};

enum : uint8_t
{
  HEADER_UNIT_UNDECIDED = 0,
  HEADER_UNIT_TRANSLATED = 1,
  HEADER_UNIT_ORDINARY = 3
};

struct include_file
{
  char *name;
  char *path;
  char *precompiled;
  char *directory_text;
  include_file *next_file;
  const unsigned char *text;
  void *allocation;
  /* How ALLOCATION holds the text.  */
  file_mapping mapping;
  ident_node *guard_macro;
  search_dir *directory;
  struct stat status;
  int descriptor;
  int error;
  uint16_t stack_count;
  bool once_only;
  bool do_not_read;
  bool text_valid;
  bool implicit_preinclude;
  bool deferred_error;
  uint8_t header_unit;
};

void init_file_layer (preprocessor_state *state);
void release_file_layer (preprocessor_state *state);
void reset_file_layer (preprocessor_state *state);
void install_search_chains (preprocessor_state *state, search_dir *quote,
                            search_dir *bracket, bool quote_ignores_source);

search_dir *start_include_chain (preprocessor_state *state, const char *name,
                                 bool angle, int type, bool quiet);
include_file *find_file (preprocessor_state *state, const char *name,
                         search_dir *start, bool angle, int kind,
                         location_id location);
bool enter_file_buffer (preprocessor_state *state, include_file *file,
                        int type, location_id location);
bool process_include (preprocessor_state *state, const char *name,
                      bool angle, int type, location_id location);
bool push_command_line_include (preprocessor_state *state, const char *name);
bool enter_default_include (preprocessor_state *state, const char *name);
const char *begin_main_file (preprocessor_state *state, const char *name,
                             bool injected);

bool header_would_be_found (preprocessor_state *state, const char *name,
                            bool angle, int type);
const char *find_include_path (preprocessor_state *state, const char *name,
                               bool angle, location_id location);
const char *probe_header_unit (preprocessor_state *state, const char *name,
                               bool angle, location_id location);
void fake_include (preprocessor_state *state, const char *name);
bool file_was_included (preprocessor_state *state, const char *name);
bool file_included_before (preprocessor_state *state, const char *name,
                           location_id location);
int file_newer_than_current (preprocessor_state *state, const char *name,
                             bool angle);
void flag_file_once_only (preprocessor_state *state, include_file *file);
void finish_file_buffer (preprocessor_state *state, include_file *file,
                         void *text_to_free, file_mapping *mapping);
void suggest_include_guards (preprocessor_state *state);
void cpp_retrofit_as_include (preprocessor_state *state);
void change_file (preprocessor_state *state, int reason, const char *name);

bool write_once_only_entries (preprocessor_state *state, FILE *stream);
bool load_once_only_entries (preprocessor_state *state, FILE *stream);

const char *include_file_name (const include_file *file);
const char *include_file_path (const include_file *file);
const struct stat *include_file_status (const include_file *file);
search_dir *include_file_dir (const include_file *file);
bool file_has_error (const include_file *file);
include_file *main_include_file (preprocessor_state *state);

/* The file reader underneath: opening (directories refused as missing,
   FIFOs and character devices as invalid) and reading a whole open file
   converted to UTF-8.  Given MAPPING and a state, the reader may map a
   file of at least the settings' `map_files_from` bytes rather than read
   it, and describes in *MAPPING how it holds the text, which is then
   given back with `release_file_text`.  A file that another process
   writes to while it is being read draws the error "FILE changed while it
   was being read": at once when it was read, else where the lexer meets
   the change (`report_changed_file`) or at the end of the text
   (`check_mapped_file`), once.  */
int open_source_file (const char *path, struct stat *status);
bool read_open_file (preprocessor_state *state, const char *path, int fd,
                     const struct stat &status, const char *charset,
                     location_id location, decoded_file_text *result,
                     file_mapping *mapping);
void release_file_text (void *allocation, const file_mapping &mapping);
void check_mapped_file (preprocessor_state *state, const char *path,
                        file_mapping *mapping);
void report_changed_file (preprocessor_state *state, const char *path,
                          file_mapping *mapping);

#endif
