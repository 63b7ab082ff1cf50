/* Include search and the file cache: finding the file an #include names
   along the search chains (with header maps and precompiled-header
   candidates), remembering every search, every file and every path known
   to be missing, deciding whether a found file is entered at all, and
   pushing its buffer.  */
#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/mkdeps.h"

#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/md5.h"
#include "utility/open-hash.h"
#include "utility/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Declared here because should_enter needs it, while its definition needs once_only_row, which is
// declared after the anonymous namespace closes.
static bool once_only_table_says (preprocessor_state *state,
                                  include_file *file, bool import);

enum
{
  // Initial slot count passed to open_hash_create_with_alloc by new_table, for the file, directory
  // and missing-path tables alike.
  TABLE_SLOTS = 127,
  // Entries per file_cache_block; new_cache_entry chains a fresh block when the current one is
  // full.
  CACHE_BLOCK_ENTRIES = 127,
  // Starting buffer size for a header-map word; read_map_word doubles it as needed.
  HEADER_NAME_WORD = 20,
  // Initial header-map array size: four name/path pairs plus the null terminator.
  HEADER_MAP_FIRST = 9,
  // Slots added each time add_map_pair runs out of room.
  HEADER_MAP_STEP = 8,
  // Extra bytes given to each precompiled-header candidate path beyond the directory and entry
  // name; sprintf needs two of them, for the '/' and the terminator.
  PCH_NAME_SLACK = 65
};

/* One remembered search: the file found for a name from a start
   directory, or (start null) a directory record.  */
struct file_cache_entry
{
  // Links entries for the same name that were searched from different start directories;
  // cached_file walks this chain to find the one for its start.
  file_cache_entry *next;
  // Null marks a directory record, and entry_name then keys the entry by dir->name instead of
  // file->name.
  search_dir *start_dir;
  // Where the search was made; search_found compares it with a location bound.
  location_id location;
  include_file *file;
  // Set only in directory records made by lookup_dir; release_file_layer frees every record it
  // finds here.
  search_dir *dir;
};

// Entries are bump-allocated from these blocks and never freed one by one, so pointers held by the
// hash tables stay valid until release_file_layer frees whole blocks, newest first through
// previous.
struct file_cache_block
{
  file_cache_block *previous;
  // Number of entries handed out from this block, at most CACHE_BLOCK_ENTRIES.
  unsigned used;
  file_cache_entry entries[CACHE_BLOCK_ENTRIES];
};

namespace {

// Both tables store cache entries keyed by this text, so a lookup can pass the raw name string as
// the key with text_hash of it.
const char *
entry_name (const file_cache_entry *entry)
{
  return entry->start_dir ? entry->file->name : entry->dir->name;
}

// Must agree with the text_hash (name) that callers pass to the *_hashed lookups, since rehashing
// uses this function.
hashval_t
hash_entry (const void *element)
{
  return text_hash (entry_name (static_cast<const file_cache_entry *> (
    element)));
}

// The key is always a plain name string, compared with path_compare against the entry's name.
int
entry_matches (const void *element, const void *key)
{
  return path_compare (
           entry_name (static_cast<const file_cache_entry *> (element)),
           static_cast<const char *> (key))
         == 0;
}

// In the missing-path table the elements are the copied path strings themselves.
hashval_t
hash_path (const void *element)
{
  return text_hash (element);
}

int
path_matches (const void *element, const void *key)
{
  return path_compare (static_cast<const char *> (element),
                       static_cast<const char *> (key))
         == 0;
}

// No element deleter is given, so destroying a table never frees its elements; cache entries live
// in blocks and missing-path texts in their obstack.
open_hash_table *
new_table (open_hash_hash_fn hash, open_hash_eq_fn eq)
{
  return open_hash_create_with_alloc (TABLE_SLOTS, hash, eq, nullptr,
                                      calloc_or_exit, free);
}

// Bump allocation: the first call, or a full block, chains a new zeroed block in front of the old
// one.
file_cache_entry *
new_cache_entry (preprocessor_state *state)
{
  file_cache_block *block = state->cache_entry_blocks;
  if (!block || block->used == CACHE_BLOCK_ENTRIES)
    {
      file_cache_block *fresh = static_cast<file_cache_block *> (
        calloc_or_exit (1, sizeof (file_cache_block)));
      fresh->previous = block;
      state->cache_entry_blocks = block = fresh;
    }
  // Callers overwrite the whole entry with an aggregate, so stale fields never leak through.
  return &block->entries[block->used++];
}

/* DIR's name and NAME joined by one '/'.  */
char *
join_path (const char *dir, const char *name)
{
  // Example: "inc" and "a.h" give "inc/a.h"; "inc/" gives the same; an empty DIR gives "a.h"
  // unchanged, which is how absolute_path_dir and fake_start_dir pass names through.
  size_t length = strlen (dir);
  bool slash = length && dir[length - 1] != '/';
  return alloc_printf ("%s%s%s", dir, slash ? "/" : "", name);
}

/* The directory record of NAME, made on first use.  */
search_dir *
lookup_dir (preprocessor_state *state, const char *name,
            unsigned char system_level, search_dir *next)
{
  // An existing record is returned as is, so SYSTEM_LEVEL and NEXT only take effect for the first
  // caller with this name.
  void **slot = open_hash_slot_hashed (state->dir_table, name,
                                       text_hash (name), INSERT);
  if (*slot)
    return static_cast<file_cache_entry *> (*slot)->dir;
  // Zeroed, so header_map and construct start null; the header map loads on first use.
  search_dir *dir
    = static_cast<search_dir *> (calloc_or_exit (1, sizeof (search_dir)));
  dir->name = strdup_or_exit (name);
  dir->length = (uint32_t) strlen (name);
  dir->system_level = system_level;
  dir->next = next;
  // The record is kept in a cache entry so release_file_layer can find and free it.
  file_cache_entry *entry = new_cache_entry (state);
  *entry = { nullptr, nullptr, 0, nullptr, dir };
  *slot = entry;
  return dir;
}

// Falls back to the main source file when no buffer is active.
include_file *
file_of_current_buffer (preprocessor_state *state)
{
  return state->current_buffer ? state->current_buffer->file
                               : state->main_source_file;
}

/* The directory a quoted include from FILE starts in.  */
search_dir *
directory_of_file (preprocessor_state *state, include_file *file)
{
  // With no current file, quoted includes search the quote chain directly.
  if (!file)
    return state->quote_chain;
  // Computed once and cached on the file; free_file releases it.
  if (!file->directory_text)
    {
      const char *path = file->path ? file->path : file->name;
      // Keeps everything up to and including the last slash: "src/x/a.c" gives "src/x/", while
      // "a.c" gives "", which join_path leaves as the bare name.
      file->directory_text
        = strndup_or_exit (path, (size_t) (path_basename (path) - path));
    }
  unsigned char level
    = state->current_buffer ? state->current_buffer->system_level : 0;
  // The record continues into the quote chain, so a quoted include looks in the includer's
  // directory first and then along the quote chain.
  return lookup_dir (state, file->directory_text, level, state->quote_chain);
}

/* The table of missing paths is made when the first path is missed:
   many runs never miss one, and every block made up front is paid by
   every run.  */
bool
is_missing_path (preprocessor_state *state, const char *path)
{
  // With no table yet, nothing has been missed.
  return state->missing_path_table
         && open_hash_find_hashed (state->missing_path_table, path,
                                   text_hash (path))
              != nullptr;
}

void
note_missing_path (preprocessor_state *state, const char *path)
{
  // Created on the first miss.
  if (!state->missing_path_table)
    state->missing_path_table = new_table (hash_path, path_matches);
  void **slot = open_hash_slot_hashed (state->missing_path_table, path,
                                       text_hash (path), INSERT);
  // The text is copied into the obstack so callers can free their path; noting a path a second
  // time keeps the first copy.
  if (!*slot)
    *slot = obstack_copy_object (&state->missing_path_texts, path,
                                 strlen (path) + 1);
}

bool
open_file_entry (include_file *file)
{
  // errno is read right after the open, before any other call can change it; a failed open leaves
  // a negative descriptor.
  int fd = open_source_file (file->path, &file->status);
  file->descriptor = fd;
  file->error = fd < 0 ? errno : 0;
  return fd >= 0;
}

void
close_descriptor (include_file *file)
{
  // The descriptor is always reset to -1, so a second call closes nothing.
  if (file->descriptor > 0)
    close (file->descriptor);
  file->descriptor = -1;
}

/* Header maps.  */

bool
map_space (int c)
{
  // NUL counts as a separator too, so a stray zero byte ends a word.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v'
         || c == '\f' || c == '\0';
}

/* Reads one word; null at the end of the file or line.  */
char *
read_map_word (FILE *stream)
{
  // When nothing is read before a separator or EOF, the result is an empty string rather than
  // null, and load_header_map treats an empty path as no entry.
  size_t capacity = HEADER_NAME_WORD, length = 0;
  char *word = static_cast<char *> (malloc_or_exit (capacity));
  int c;
  while ((c = getc (stream)) != EOF && !map_space (c))
    {
      // Grows when only the terminator's byte is left: with capacity 20, the 20th character
      // doubles it to 40.
      if (length + 1 == capacity)
        word = static_cast<char *> (realloc_or_exit (word, capacity *= 2));
      word[length++] = (char) c;
    }
  // The separator is pushed back so the caller's skip loops see the newline that ends the line.
  if (c != EOF)
    ungetc (c, stream);
  word[length] = '\0';
  return word;
}

void
add_map_pair (char ***map, size_t *count, size_t *capacity, char *name,
              char *path)
{
  // Needs room for two pointers plus the null terminator. From capacity 9, the fifth pair (count
  // 8) needs 11, so capacity becomes 17.
  if (*count + 3 > *capacity)
    {
      *capacity += HEADER_MAP_STEP;
      *map = static_cast<char **> (
        realloc_or_exit (*map, *capacity * sizeof (char *)));
    }
  (*map)[(*count)++] = name;
  (*map)[(*count)++] = path;
  (*map)[*count] = nullptr;
}

void
load_header_map (search_dir *dir)
{
  // The map is stored before the open, so a directory without a map file keeps an empty,
  // null-terminated map and header_map_path never retries the load.
  size_t count = 0, capacity = HEADER_MAP_FIRST;
  char **map
    = static_cast<char **> (calloc_or_exit (capacity, sizeof (char *)));
  dir->header_map = map;
  char *file_name = join_path (dir->name, "header.tav");
  FILE *stream = fopen (file_name, "r");
  free (file_name);
  if (!stream)
    return;
  // One pair per line: skip whitespace, read the name, skip blanks, read the path, discard the
  // rest of the line.
  for (;;)
    {
      int c;
      while ((c = getc (stream)) != EOF && map_space (c))
        ;
      if (c == EOF)
        break;
      ungetc (c, stream);
      char *name = read_map_word (stream);
      // Only spaces and tabs are skipped here, so a name alone on its line reads an empty path at
      // the newline and is dropped.
      while ((c = getc (stream)) == ' ' || c == '\t')
        ;
      if (c != EOF)
        ungetc (c, stream);
      char *path = read_map_word (stream);
      while ((c = getc (stream)) != EOF && c != '\n')
        ;
      if (!*path)
        {
          free (name);
          free (path);
          continue;
        }
      // Relative targets are joined to the map's directory: in "inc", the line "a.h sub/a.h" maps
      // a.h to "inc/sub/a.h".
      if (path[0] != '/')
        {
          char *joined = join_path (dir->name, path);
          free (path);
          path = joined;
        }
      add_map_pair (&map, &count, &capacity, name, path);
    }
  // Stored again because add_map_pair may have moved the array.
  dir->header_map = map;
  fclose (stream);
}

void
free_header_map (search_dir *dir)
{
  // Nulling the pointer lets the map be reloaded later; install_search_chains relies on this to
  // drop maps of reused records.
  if (!dir->header_map)
    return;
  for (char **p = dir->header_map; *p; p++)
    free (*p);
  free (dir->header_map);
  dir->header_map = nullptr;
}

/* The path a header map of DIR (or of its sub-directories) gives NAME.  */
char *
header_map_path (preprocessor_state *state, search_dir *dir,
                 const char *name)
{
  // Tries DIR's map, then moves one component down. For dir "inc" and name "sys/a.h": no match, so
  // dir becomes the record for "inc/sys/" and name becomes "a.h"; that map is tried, and with no
  // slash left the search returns null.
  for (;;)
    {
      if (!dir->header_map)
        load_header_map (dir);
      for (char **p = dir->header_map; *p; p += 2)
        if (path_compare (p[0], name) == 0)
          return strdup_or_exit (p[1]);
      const char *slash = strchr (name, '/');
      // Absolute names, names with no further component, and names starting with '/' end the walk.
      if (name[0] == '/' || !slash || slash == name)
        return nullptr;
      char *part = strndup_or_exit (name, (size_t) (slash + 1 - name));
      char *sub = join_path (dir->name, part);
      free (part);
      // Sub-directory records are kept in dir_table with no next, and release_file_layer frees
      // them.
      dir = lookup_dir (state, sub, dir->system_level, nullptr);
      free (sub);
      name = slash + 1;
    }
}

/* Precompiled-header candidates.  */

bool
pch_candidates_wanted (preprocessor_state *state, const include_file *file)
{
  // Needs a non-empty name and the host's validity hook.
  if (!*file->name || !state->hooks.pch_is_valid)
    return false;
  // file_list is newest first and FILE is not listed yet, so this is true only while the main
  // source file is the most recently listed file that is not an implicit preinclude.
  for (const include_file *f = state->file_list; f; f = f->next_file)
    if (!f->implicit_preinclude)
      return f == state->main_source_file;
  return false;
}

bool
check_pch_candidate (preprocessor_state *state, include_file *file,
                     char *candidate)
{
  // The path is swapped so open_file_entry opens the candidate; it is put back afterwards and the
  // error cleared, so a rejected candidate never becomes FILE's own error.
  char *saved = file->path;
  file->path = candidate;
  bool valid = false;
  if (open_file_entry (file))
    {
      valid = state->hooks.pch_is_valid (state, candidate, file->descriptor);
      // A valid candidate keeps its descriptor open for pch_read in should_enter.
      if (!valid)
        close_descriptor (file);
    }
  // Listing format: one dot per include depth past the first, then '!' for a valid candidate or
  // 'x' for a rejected one.
  if (state->settings.list_include_names)
    {
      uint32_t depth = state->location_maps->depth;
      for (uint32_t i = 1; i < depth; i++)
        putc ('.', stderr);
      fprintf (stderr, "%c %s\n", valid ? '!' : 'x', candidate);
    }
  file->path = saved;
  file->error = 0;
  // FILE takes ownership of CANDIDATE here; should_enter or free_file frees it.
  if (valid)
    file->precompiled = candidate;
  return valid;
}

bool
try_pch_directory (preprocessor_state *state, include_file *file,
                   const char *candidate)
{
  // Entries are tried in readdir order, skipping "." and "..", until one is valid.
  DIR *dir = opendir (candidate);
  if (!dir)
    return false;
  bool valid = false;
  size_t base = strlen (candidate);
  while (!valid)
    {
      struct dirent *entry = readdir (dir);
      if (!entry)
        break;
      if (strcmp (entry->d_name, ".") == 0
          || strcmp (entry->d_name, "..") == 0)
        continue;
      char *path = static_cast<char *> (
        malloc_or_exit (base + strlen (entry->d_name) + PCH_NAME_SLACK));
      sprintf (path, "%s/%s", candidate, entry->d_name);
      valid = check_pch_candidate (state, file, path);
      // A valid path is kept by file->precompiled, so only rejected ones are freed.
      if (!valid)
        free (path);
    }
  closedir (dir);
  return valid;
}

/* True when a valid candidate ends the search.  */
bool
try_pch_candidates (preprocessor_state *state, include_file *file,
                    bool *invalid_pch)
{
  if (!pch_candidates_wanted (state, file))
    return false;
  // Example: "inc/a.h" gives the candidate "inc/a.h.tph"; a directory of that name has its entries
  // tried instead.
  char *candidate = alloc_printf ("%s.tph", file->path);
  struct stat status;
  bool valid = false;
  if (stat (candidate, &status) == 0)
    {
      valid = S_ISDIR (status.st_mode)
                ? try_pch_directory (state, file, candidate)
                : check_pch_candidate (state, file, candidate);
      // A candidate that exists but is rejected is remembered, so not_found can report invalid
      // precompiled headers if the search then fails.
      if (!valid)
        *invalid_pch = true;
    }
  // Freed unless it became file->precompiled; in the directory case the kept string is a different
  // one, so the candidate itself is always freed.
  if (!file->precompiled || file->precompiled != candidate)
    free (candidate);
  return valid;
}

/* Reporting.  */

bool
includer_is_system (preprocessor_state *state)
{
  // True only when the current buffer is at a system level and the line maps have passed their
  // first line.
  return state->location_maps->highest_line >= 2 && state->current_buffer
         && state->current_buffer->system_level;
}

void
open_failure_diagnostic (preprocessor_state *state, include_file *file,
                         bool angle, location_id location)
{
  const preprocessor_settings &s = state->settings;
  const char *name = file->path ? file->path : file->name;
  // Level 1 for angle includes or system includers, 0 otherwise. deps_kind above the level means
  // dependency output covers this header: a missing one may be added as a dependency and, with no
  // other output, not reported at all.
  int level = angle || includer_is_system (state) ? 1 : 0;
  // issue_errno_for_file reports from errno, so the file's saved error is put back there.
  errno = file->error;
  if (s.deps_kind > level)
    {
      if (s.deps_missing_headers && file->error == ENOENT)
        {
          deps_push_dependency (state, file->name);
          if (!s.deps_with_output)
            return;
        }
      issue_errno_for_file (state, DL_FATAL, name, location);
    }
  else if (s.deps_kind && !s.deps_with_output)
    issue_errno_for_file (state, DL_WARNING, name, location);
  else
    issue_errno_for_file (state, DL_FATAL, name, location);
}

/* Searching.  */

/* The path to try for FILE in DIR, or null for a miss.  */
char *
candidate_path (preprocessor_state *state, include_file *file,
                search_dir *dir)
{
  char *path = nullptr;
  // A header-map hit wins; otherwise the directory's construct hook, if any, builds the path.
  if (state->settings.use_header_maps)
    path = header_map_path (state, dir, file->name);
  if (!path)
    path = dir->construct ? dir->construct (file->name, dir)
                          : join_path (dir->name, file->name);
  if (!path)
    return nullptr;
  // For system directories the resolved path replaces the built one only when strictly shorter.
  if (state->settings.shorten_system_header_paths && dir->system_level)
    {
      char *real = path_resolve_copy (path);
      if (real && strlen (real) < strlen (path))
        {
          free (path);
          path = real;
        }
      else
        free (real);
    }
  return path;
}

/* One directory of the search: true when the search ends there, with the
   file opened, a valid precompiled candidate, or an error kept.  */
bool
search_in_dir (preprocessor_state *state, include_file *file,
               search_dir *dir, int kind, bool *invalid_pch,
               location_id location)
{
  char *path = candidate_path (state, file, dir);
  // Paths already known to be missing are skipped without touching the filesystem.
  if (!path || is_missing_path (state, path))
    {
      free (path);
      file->error = ENOENT;
      return false;
    }
  // FILE owns the path; the candidate from an earlier directory is freed.
  free (file->path);
  file->path = path;
  file->directory = dir;
  // A valid precompiled candidate ends the search with file->path still naming the header.
  if (try_pch_candidates (state, file, invalid_pch))
    return true;
  if (open_file_entry (file))
    return true;
  // Errors other than ENOENT, such as a permission failure, end the search here instead of trying
  // later directories.
  if (file->error != ENOENT)
    {
      /* A question asked in #if reports nothing; an #include of the
         file reports it at its own location.  */
      if (kind == LOOKUP_HAS_INCLUDE)
        file->deferred_error = true;
      else
        open_failure_diagnostic (state, file, false, location);
      return true;
    }
  // Only ENOENT is remembered, so later lookups of this path skip it.
  note_missing_path (state, path);
  free (file->path);
  file->path = nullptr;
  return false;
}

include_file *
cached_file (preprocessor_state *state, const char *name, search_dir *start)
{
  // The bucket holds one chain per name; entries differ by start directory.
  void *head = open_hash_find_hashed (state->file_table, name,
                                      text_hash (name));
  for (auto *e = static_cast<file_cache_entry *> (head); e; e = e->next)
    if (e->start_dir == start)
      return e->file;
  return nullptr;
}

void
add_cache_entry (preprocessor_state *state, include_file *file,
                 search_dir *start, location_id location)
{
  void **slot = open_hash_slot_hashed (state->file_table, file->name,
                                       text_hash (file->name), INSERT);
  // Prepended to the chain, which may be an empty slot that find_file reserved.
  file_cache_entry *entry = new_cache_entry (state);
  *entry = { static_cast<file_cache_entry *> (*slot), start, location, file,
             nullptr };
  *slot = entry;
}

// Drops the slot find_file reserved when the search ended without a cache entry, so no empty slot
// stays behind.
void
remove_empty_slot (preprocessor_state *state, const char *name)
{
  void **slot = open_hash_slot_hashed (state->file_table, name,
                                       text_hash (name), NO_INSERT);
  if (slot && !*slot)
    open_hash_vacate_slot (state->file_table, slot);
}

// Does not close the descriptor; callers close it first when it may be open.
void
free_file (include_file *file)
{
  release_file_text (file->allocation, file->mapping);
  free (file->name);
  free (file->path);
  free (file->precompiled);
  free (file->directory_text);
  free (file);
}

/* The end of the chain was reached without finding FILE: the host's
   last chance, then the report.  Returns the file to use, or null.  */
include_file *
not_found (preprocessor_state *state, include_file *file, bool angle,
           int kind, bool invalid_pch, location_id location, bool *listed)
{
  // The host gets a last chance and may set file->directory through the out parameter.
  if (state->hooks.find_missing_header)
    {
      const char *path = state->hooks.find_missing_header (
        state, file->name, reinterpret_cast<void **> (&file->directory));
      if (path)
        {
          free (file->path);
          file->path = strdup_or_exit (path);
          if (open_file_entry (file))
            {
              // A file the host supplies is listed here and returned without a cache entry; LISTED
              // tells find_file to skip its own listing and caching.
              file->next_file = state->file_list;
              state->file_list = file;
              remove_empty_slot (state, file->name);
              *listed = true;
              return file;
            }
        }
    }
  // The path is reset to the name as written, so reports show that name.
  free (file->path);
  file->path = strdup_or_exit (file->name);
  file->error = ENOENT;
  if (invalid_pch)
    {
      issue_diagnostic (state, DL_ERROR,
                        "one or more PCH files were found, but they were "
                        "invalid");
      if (!state->settings.warn_invalid_pch)
        issue_diagnostic (state, DL_NOTE,
                          "use -Winvalid-pch for more information");
    }
  // Forced lookups (default includes) fail silently: the file is freed and null returned.
  if (kind == LOOKUP_FORCED)
    {
      char *name = strdup_or_exit (file->name);
      free_file (file);
      remove_empty_slot (state, name);
      free (name);
      return nullptr;
    }
  // A __has_include-style lookup keeps the error for a later #include of the same name to report.
  if (kind == LOOKUP_HAS_INCLUDE)
    file->deferred_error = true;
  else
    open_failure_diagnostic (state, file, angle, location);
  return file;
}

/* Reading.  */

bool
read_file_contents (preprocessor_state *state, include_file *file,
                    location_id location, const char *charset)
{
  decoded_file_text text = { nullptr, nullptr, 0 };
  file_mapping mapping;
  bool ok = read_open_file (state, file->path, file->descriptor,
                            file->status, charset, location, &text,
                            &mapping);
  // text_valid mirrors the result; on success st_size becomes the decoded length, which later size
  // comparisons use.
  file->text_valid = ok;
  if (!ok)
    return false;
  file->allocation = text.allocation;
  file->mapping = mapping;
  file->text = reinterpret_cast<const unsigned char *> (text.text);
  file->status.st_size = (off_t) text.length;
  return true;
}

bool
ensure_file_read (preprocessor_state *state, include_file *file,
                  location_id location)
{
  // Files flagged not to read, or with an earlier error, are never read.
  if (file->do_not_read || file->error)
    return false;
  if (file->descriptor < 0 && !open_file_entry (file))
    {
      open_failure_diagnostic (state, file, false, location);
      return false;
    }
  if (!read_file_contents (state, file, location,
                           state->settings.input_charset_name))
    file->do_not_read = true;
  // The descriptor is closed whether or not the read worked.
  close_descriptor (file);
  return file->text_valid;
}

/* Whether FILE's contents equal OTHER's, reading OTHER when needed.  */
bool
same_contents (preprocessor_state *state, include_file *file,
               include_file *other)
{
  // Three cases: OTHER's text is valid (or unread and read now) and compared directly; OTHER
  // failed to read, giving false; or OTHER's text is in use by a buffer, which push_file_buffer
  // marks by clearing text_valid.
  if (other->text_valid
      || (!other->text && ensure_file_read (state, other, 0)))
    return other->status.st_size == file->status.st_size
           && memcmp (other->text, file->text, (size_t) file->status.st_size)
                == 0;
  if (!other->text)
    return false;
  /* OTHER is being read as a buffer right now: compare a fresh copy.  */
  include_file *copy = static_cast<include_file *> (
    calloc_or_exit (1, sizeof (include_file)));
  copy->name = strdup_or_exit (other->name);
  copy->path = strdup_or_exit (other->path);
  copy->directory = other->directory;
  copy->descriptor = -1;
  bool same = ensure_file_read (state, copy, 0)
              && copy->status.st_size == file->status.st_size
              && memcmp (copy->text, file->text, (size_t) file->status.st_size)
                   == 0;
  free_file (copy);
  return same;
}

bool
seen_before_in_once_only (preprocessor_state *state, include_file *file,
                          bool import)
{
  for (include_file *other = state->file_list; other;
       other = other->next_file)
    {
      // For #import every listed file is a candidate; for other includes only once-only files are.
      if (other == file || other->error)
        continue;
      if (!import && !other->once_only)
        continue;
      // Modification time is the cheap first filter, then size, then contents.
      if (other->status.st_mtime != file->status.st_mtime)
        continue;
      struct stat before = other->status;
      // When OTHER's text is not in memory its size is taken from a fresh stat; a failed stat
      // skips it.
      if (!other->text_valid && !other->text)
        {
          struct stat now;
          if (stat (other->path, &now) != 0
              || now.st_size != file->status.st_size)
            continue;
        }
      else if (before.st_size != file->status.st_size)
        continue;
      if (same_contents (state, file, other))
        return true;
    }
  return false;
}

/* A header unit the host translated: two empty lines, then its text
   (whose terminator becomes the last newline).  */
void
push_translated_text (preprocessor_state *state, char *text)
{
  unsigned char *lines = padded_copy ("\n", 1);
  // Each buffer owns its copy through text_to_free; the host's text is freed once copied, and the
  // length includes its terminator.
  open_buffer (state, lines, 2, true)->text_to_free = lines;
  size_t length = strlen (text);
  unsigned char *copy = padded_copy (text, length);
  free (text);
  open_buffer (state, copy, length + 1, true)->text_to_free = copy;
}

/* Steps 1-5 of entering: whether FILE is to be entered at all.  */
bool
should_enter (preprocessor_state *state, include_file *file, int type,
              location_id location, bool *translated)
{
  bool import = type == INCLUDE_IMPORT;
  // Step 1: a file already once-only is never entered again.
  if (file->once_only)
    return false;
  if (import)
    {
      // Step 2: #import makes the file once-only itself, and skips it while it is still on the
      // include stack.
      flag_file_once_only (state, file);
      if (file->stack_count)
        return false;
    }
  // Step 3: a recorded guard macro that is defined skips the file without reading it.
  if (file->guard_macro && node_is_macro_p (file->guard_macro))
    return false;
  // Step 4: a precompiled candidate is handed to the host with its descriptor, which this layer
  // then forgets; the header's own text is never entered.
  if (file->precompiled)
    {
      if (state->hooks.pch_read)
        state->hooks.pch_read (state, file->precompiled, file->descriptor,
                               file->path);
      file->descriptor = -1;
      free (file->precompiled);
      file->precompiled = nullptr;
      return false;
    }
  // Step 5: decided once per file. Only includes below INCLUDE_MAIN other than #include_next are
  // offered to the host; translated text replaces the file, which becomes once-only.
  if (file->header_unit == HEADER_UNIT_UNDECIDED)
    {
      file->header_unit = HEADER_UNIT_ORDINARY;
      if (type < INCLUDE_MAIN && type != INCLUDE_NEXT
          && state->hooks.include_translation)
        {
          char *text = state->hooks.include_translation (
            state, state->location_maps, location, file->path);
          if (text)
            {
              push_translated_text (state, text);
              file->header_unit = HEADER_UNIT_TRANSLATED;
              flag_file_once_only (state, file);
              *translated = true;
              return true;
            }
        }
    }
  // The text must be read before the content-based once-only checks.
  if (!file->text_valid && !ensure_file_read (state, file, location))
    return false;
  if (once_only_table_says (state, file, import))
    return false;
  // Skipped until some file has been flagged once-only.
  if (state->once_only_seen && seen_before_in_once_only (state, file, import))
    return false;
  return true;
}

unsigned char
entry_level (preprocessor_state *state, const include_file *file)
{
  unsigned char buffer_level
    = state->current_buffer ? state->current_buffer->system_level : 0;
  unsigned char dir_level = file->directory ? file->directory->system_level
                                            : 0;
  // The higher of the includer's and the directory's system levels: buffer 0 and directory 2 give
  // 2.
  return buffer_level > dir_level ? buffer_level : dir_level;
}

void
push_file_buffer (preprocessor_state *state, include_file *file,
                  unsigned char level)
{
  const preprocessor_settings &s = state->settings;
  // A dependency is added only on the first entry, and for system headers only when deps_kind is
  // above 1; the main file is skipped when settings ask.
  if (!file->stack_count
      && s.deps_kind > (level ? 1 : 0)
      && !(file == state->main_source_file && s.deps_skip_main_file))
    deps_push_dependency (state, file->path);
  file->stack_count++;
  // Clearing text_valid marks the text as in use by a buffer; same_contents relies on this.
  file->text_valid = false;
  input_buffer *buffer = open_buffer (
    state, const_cast<unsigned char *> (file->text),
    (size_t) file->status.st_size,
    s.input_preprocessed && !s.directives_only_mode);
  buffer->system_level = level;
  // The buffer takes over the allocation; finish_file_buffer releases it.
  buffer->text_to_free = file->allocation;
  buffer->text_mapping = file->mapping;
  buffer->file = file;
  // Guard detection restarts for the new buffer; finish_file_buffer adopts the candidate if
  // detection is still open.
  state->guard_candidate = nullptr;
  state->guard_candidate_open = true;
}

} // namespace

/* The once-only table a precompiled header carries.  */

struct once_only_row
{
  // Rows are compared as raw bytes: size, then digest, then the flag. once_only_table_says
  // compares size and digest the same way, so byte order rather than numeric order is what
  // matters.
  uint64_t size;
  unsigned char digest[16];
  unsigned char once_only;
  // Zeroed padding, so equal rows compare equal byte for byte.
  unsigned char zero[7];
};

// Rows are written to and read from the table file as 32-byte records.
static_assert (sizeof (once_only_row) == 32, "rows are 32 bytes");

namespace {

int
compare_rows (const void *a, const void *b)
{
  return memcmp (a, b, sizeof (once_only_row));
}

} // namespace

static bool
once_only_table_says (preprocessor_state *state, include_file *file,
                      bool import)
{
  const once_only_table &pch_once_table = state->pch_once_table;
  // No table, or an ordinary include when no row is once-only, means nothing to learn.
  if (!pch_once_table.rows || (!import && !pch_once_table.any_once_only))
    return false;
  once_only_row key = {};
  key.size = (uint64_t) file->status.st_size;
  // The key hashes the decoded text and its length, like the written rows.
  md5_of_block (file->text, (size_t) file->status.st_size, key.digest);
  size_t low = 0, high = pch_once_table.count;
  while (low < high)
    {
      size_t middle = (low + high) / 2;
      const once_only_row &row = pch_once_table.rows[middle];
      int order = memcmp (&row.size, &key.size, sizeof key.size);
      if (!order)
        order = memcmp (row.digest, key.digest, sizeof key.digest);
      // For an ordinary include only once-only rows count. With equal size and digest, rows with
      // flag 1 sort after flag 0, so a match with flag 0 moves the search right to look for one.
      if (!order && !import && !row.once_only)
        order = -1;
      if (!order)
        {
          // With a null state the file is flagged without touching once_only_seen; #import flagged
          // it already in should_enter.
          if (!import)
            flag_file_once_only (nullptr, file);
          return true;
        }
      if (order < 0)
        low = middle + 1;
      else
        high = middle;
    }
  return false;
}

bool
write_once_only_entries (preprocessor_state *state, FILE *stream)
{
  size_t count = 0;
  // Counts files entered at least once without error and not flagged unreadable; the same test
  // picks them below.
  for (include_file *f = state->file_list; f; f = f->next_file)
    count += f->stack_count && !f->error && !f->do_not_read;
  // One extra row keeps the allocation non-zero when no file qualifies.
  once_only_row *rows = static_cast<once_only_row *> (
    calloc_or_exit (count + 1, sizeof (once_only_row)));
  size_t n = 0;
  bool any = false;
  for (include_file *f = state->file_list; f; f = f->next_file)
    {
      if (!f->stack_count || f->error || f->do_not_read)
        continue;
      once_only_row &row = rows[n++];
      row.size = (uint64_t) f->status.st_size;
      row.once_only = f->once_only;
      any |= f->once_only;
      // The digest comes from the text in memory when valid, otherwise from rereading the file
      // from disk.
      if (f->text_valid)
        {
          md5_of_block (f->text, (size_t) f->status.st_size, row.digest);
          continue;
        }
      int saved = f->descriptor;
      FILE *in = fopen (f->path, "rb");
      if (!in)
        {
          f->error = errno;
          open_failure_diagnostic (state, f, false, 0);
          free (rows);
          return false;
        }
      md5_of_stream (in, row.digest);
      fclose (in);
      f->descriptor = saved;
    }
  qsort (rows, n, sizeof (once_only_row), compare_rows);
  // 16-byte header: the row count as 8 native bytes, byte 8 set when any row is once-only, the
  // rest zero. Example: three files, one once-only, give count 3, flag 1, then 96 bytes of rows.
  unsigned char header[16] = {};
  uint64_t count64 = n;
  memcpy (header, &count64, 8);
  header[8] = any;
  bool ok = fwrite (header, sizeof header, 1, stream) == 1
            && (n == 0 || fwrite (rows, n * sizeof (once_only_row), 1, stream)
                            == 1);
  free (rows);
  return ok;
}

bool
load_once_only_entries (preprocessor_state *state, FILE *stream)
{
  unsigned char header[16];
  if (fread (header, sizeof header, 1, stream) != 1)
    return false;
  uint64_t count;
  memcpy (&count, header, 8);
  /* The count comes from a file: it must fit in what the file still
     holds before anything is allocated for it.  */
  struct stat status;
  // Example: a 1000-byte file positioned at 16 holds at most 984 / 32 = 30 rows, so a larger count
  // is refused.
  long here = ftell (stream);
  if (fstat (fileno (stream), &status) != 0 || here < 0
      || !S_ISREG (status.st_mode) || status.st_size < here
      || count > (uint64_t) (status.st_size - here) / sizeof (once_only_row))
    return false;
  once_only_row *rows = static_cast<once_only_row *> (
    calloc_or_exit ((size_t) count + 1, sizeof (once_only_row)));
  if (count && fread (rows, sizeof (once_only_row), (size_t) count, stream)
                 != count)
    {
      free (rows);
      return false;
    }
  // A successful load replaces any earlier table.
  free (state->pch_once_table.rows);
  state->pch_once_table = { count, header[8] != 0, rows };
  return true;
}

/* The life of the layer.  */

void
init_file_layer (preprocessor_state *state)
{
  // Both tables hold cache entries and share the same key rules.
  state->file_table = new_table (hash_entry, entry_matches);
  state->dir_table = new_table (hash_entry, entry_matches);
  state->cache_entry_blocks = nullptr;
  // Makes the first block at once, then resets it so nothing is counted as handed out.
  new_cache_entry (state);
  state->cache_entry_blocks->used = 0;
  state->missing_path_table = nullptr;
  obstack_setup (&state->missing_path_texts, 0, 0, malloc_or_exit, free);
  // Empty names make join_path return the file name unchanged: "/usr/a.h" stays "/usr/a.h".
  state->absolute_path_dir.name = "";
  state->fake_start_dir.name = "";
  state->file_layer_ready = true;
}

void
release_file_layer (preprocessor_state *state)
{
  // Runs only after init_file_layer, so a second release does nothing.
  if (!state->file_layer_ready)
    return;
  for (file_cache_block *block = state->cache_entry_blocks; block;)
    {
      // Only directory records have dir set; their maps, names and records are freed with the
      // blocks.
      for (unsigned i = 0; i < block->used; i++)
        if (search_dir *dir = block->entries[i].dir)
          {
            free_header_map (dir);
            free (const_cast<char *> (dir->name));
            free (dir);
          }
      file_cache_block *previous = block->previous;
      free (block);
      block = previous;
    }
  /* The host owns its chain records, but their header maps are ours.  */
  for (search_dir *dir = state->quote_chain; dir; dir = dir->next)
    free_header_map (dir);
  open_hash_destroy (state->file_table);
  open_hash_destroy (state->dir_table);
  if (state->missing_path_table)
    open_hash_destroy (state->missing_path_table);
  state->missing_path_table = nullptr;
  obstack_release_to (&state->missing_path_texts, nullptr);
  // Every listed file is closed and freed; cache entries only point at listed files.
  for (include_file *f = state->file_list; f;)
    {
      include_file *next = f->next_file;
      close_descriptor (f);
      free_file (f);
      f = next;
    }
  state->file_list = nullptr;
  state->main_source_file = nullptr;
  state->cache_entry_blocks = nullptr;
  state->file_layer_ready = false;
}

void
reset_file_layer (preprocessor_state *state)
{
  release_file_layer (state);
  init_file_layer (state);
}

void
install_search_chains (preprocessor_state *state, search_dir *quote,
                       search_dir *bracket, bool quote_ignores_source)
{
  state->quote_chain = quote;
  // bracket_chain starts at QUOTE's head and moves to BRACKET only if the walk meets it; with no
  // quote chain it is BRACKET itself.
  state->bracket_chain = quote;
  state->quote_chain_skips_current_dir = quote_ignores_source;
  for (search_dir *dir = quote; dir; dir = dir->next)
    {
      // Stale header maps of reused records are dropped and lengths recomputed from the names.
      free_header_map (dir);
      dir->length = (uint32_t) strlen (dir->name);
      if (dir == bracket)
        state->bracket_chain = bracket;
    }
  if (!quote)
    state->bracket_chain = bracket;
}

search_dir *
start_include_chain (preprocessor_state *state, const char *name, bool angle,
                     int type, bool quiet)
{
  // Absolute names use absolute_path_dir, whose empty name leaves the path as written.
  if (name[0] == '/')
    return &state->absolute_path_dir;
  include_file *file = file_of_current_buffer (state);
  search_dir *dir;
  // #include_next resumes after the directory where the current file was found.
  if (type == INCLUDE_NEXT && file && file->directory
      && file->directory != &state->absolute_path_dir)
    dir = file->directory->next;
  else if (angle)
    dir = state->bracket_chain;
  else if (type == INCLUDE_COMMAND_LINE)
    dir = lookup_dir (state, "./", 0, state->quote_chain);
  else if (state->quote_chain_skips_current_dir)
    dir = state->quote_chain;
  else
    dir = directory_of_file (state, file);
  // QUIET suppresses the error for __has_include-style probes.
  if (!dir && !quiet)
    issue_diagnostic (state, DL_ERROR,
                      "no include path in which to search for %s", name);
  return dir;
}

include_file *
find_file (preprocessor_state *state, const char *name, search_dir *start,
           bool angle, int kind, location_id location)
{
  if (!start)
    {
      issue_diagnostic_at_location (state, DL_ICE, location,
                                    "NULL directory in find_file");
      return nullptr;
    }
  // A cached search for this name and start is reused; a kept error is reported on the first
  // normal lookup and then cleared.
  if (include_file *known = cached_file (state, name, start))
    {
      if (kind == LOOKUP_NORMAL && known->deferred_error)
        {
          open_failure_diagnostic (state, known, angle, location);
          known->deferred_error = false;
        }
      return known;
    }
  // Reserves the name's slot before searching; remove_empty_slot drops it when the search ends
  // without a cache entry.
  open_hash_slot_hashed (state->file_table, name, text_hash (name), INSERT);

  include_file *file = static_cast<include_file *> (
    calloc_or_exit (1, sizeof (include_file)));
  file->name = strdup_or_exit (name);
  file->directory = start;
  file->descriptor = -1;
  include_file *includer = file_of_current_buffer (state);
  // Files included from an implicit preinclude are implicit preincludes too.
  file->implicit_preinclude
    = kind == LOOKUP_FORCED || (includer && includer->implicit_preinclude);

  search_dir *reused_from = nullptr;
  bool passed_bracket = false, passed_quote = false;
  // Fake lookups never search or read; the path is the name itself.
  if (kind == LOOKUP_FAKE)
    {
      file->do_not_read = true;
      file->path = strdup_or_exit (name);
    }
  else
    {
      bool invalid_pch = false;
      search_dir *dir = start;
      while (!search_in_dir (state, file, dir, kind, &invalid_pch,
                             location))
        {
          dir = dir->next;
          if (!dir)
            break;
          // At a chain head, an earlier search from that head gives the same result, so it is
          // reused. Example: from "src/" into the quote chain's head, a cached entry for that head
          // replaces this search.
          passed_bracket |= dir == state->bracket_chain;
          passed_quote |= dir == state->quote_chain;
          if (dir == state->bracket_chain || dir == state->quote_chain)
            if (include_file *known = cached_file (state, name, dir))
              {
                free_file (file);
                file = known;
                reused_from = dir;
                break;
              }
        }
      if (!dir)
        {
          bool listed = false;
          file = not_found (state, file, angle, kind, invalid_pch, location,
                            &listed);
          // Null (a forced miss) or a host-listed file returns without more caching.
          if (!file || listed)
            return file;
        }
    }

  // A reused file is already listed.
  if (!reused_from)
    {
      file->next_file = state->file_list;
      state->file_list = file;
    }
  add_cache_entry (state, file, start, location);
  // The file is also cached under each chain head the search passed, so searches starting there
  // hit the cache; duplicates, START and the reused head already have entries.
  search_dir *heads[2] = { passed_bracket ? state->bracket_chain : nullptr,
                           passed_quote ? state->quote_chain : nullptr };
  if (heads[1] == heads[0])
    heads[1] = nullptr;
  for (search_dir *head : heads)
    if (head && head != start && head != reused_from)
      add_cache_entry (state, file, head, location);
  return file;
}

bool
enter_file_buffer (preprocessor_state *state, include_file *file, int type,
                   location_id location)
{
  bool translated = false;
  if (!should_enter (state, file, type, location, &translated))
    return false;
  unsigned char level = entry_level (state, file);
  if (!translated)
    push_file_buffer (state, file, level);

  line_map_set *maps = state->location_maps;
  if (type <= INCLUDE_IMPORT
      && maps->highest_location != LINE_MAP_ORDINARY_LIMIT - 1)
    {
      // For plain includes and #import, the highest location is stepped back by one unless it sits
      // just below LINE_MAP_ORDINARY_LIMIT.
      maps->highest_location--;
      if (translated)
        {
          const file_line_map *map = last_file_map (maps);
          uint32_t line = map ? file_map_line (map, maps->highest_line) : 1;
          line_map_set_start_line (maps, line ? line - 1 : 0, 0);
        }
    }
  if (!translated)
    announce_file_change (state, LC_ENTER, file->path,
                          type == INCLUDE_MAIN_LINE_ZERO ? 0 : 1, level);
  return true;
}

bool
process_include (preprocessor_state *state, const char *name, bool angle,
                 int type, location_id location)
{
  if (type == INCLUDE_COMMAND_LINE && state->current_run
      && state->current_token != state->current_run->base)
    state->current_token[-1].location = 0;
  search_dir *dir = start_include_chain (state, name, angle, type, false);
  if (!dir)
    return false;
  // Only INCLUDE_FORCED includes may be missing without a report.
  int kind = type == INCLUDE_FORCED ? LOOKUP_FORCED : LOOKUP_NORMAL;
  include_file *file = find_file (state, name, dir, angle, kind, location);
  if (!file)
    return false;
  return enter_file_buffer (state, file, type, location);
}

bool
push_command_line_include (preprocessor_state *state, const char *name)
{
  // A quoted include at the highest line so far.
  return process_include (state, name, false, INCLUDE_COMMAND_LINE,
                          state->location_maps->highest_line);
}

bool
enter_default_include (preprocessor_state *state, const char *name)
{
  // An angle include that is skipped silently when missing.
  return process_include (state, name, true, INCLUDE_FORCED,
                          state->location_maps->highest_line);
}

namespace {

bool
starts_with_marker (const input_buffer *buffer, const unsigned char *at)
{
  // Matches "# 0 " or "# 1 " with at least four bytes left.
  return buffer->limit - at >= 4 && at[0] == '#' && at[1] == ' '
         && (at[2] == '0' || at[2] == '1') && at[3] == ' ';
}

/* Preprocessed input starts with a marker naming the file and may follow
   it with one naming the directory it was produced in; the second is
   consumed here so that it never reaches the output as a file change.  */
void
read_leading_markers (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  // Without a leading marker, the last file map is announced again as a verbatim rename.
  if (!buffer || buffer->limit - buffer->text_start < 5
      || !starts_with_marker (buffer, buffer->text_start))
    {
      const file_line_map *map = last_file_map (state->location_maps);
      if (map)
        announce_file_change (state, LC_RENAME_VERBATIM, map->file_name, 1,
                              map->system_level);
      return;
    }
  // The first marker is lexed and run as a directive.
  lex_token_from_buffer (state);
  dispatch_directive (state, false);

  buffer = state->current_buffer;
  // The next line starts at next_line when the buffer still needs one, otherwise at the cursor.
  const unsigned char *next = buffer->need_line ? buffer->next_line
                                                : buffer->cursor;
  if (starts_with_marker (buffer, next))
    {
      lex_token_from_buffer (state);
      lex_token_from_buffer (state);
      const preprocessing_token *name = lex_token_from_buffer (state);
      uint32_t length = name->value.literal.length;
      const unsigned char *text = name->value.literal.text;
      // Example: a string token "\"/w//\"" of length 6 ends in "//" before its closing quote, and
      // the hook receives "/w".
      if (name->kind == TOKEN_STRING && length >= 5 && text[0] == '"'
          && text[length - 3] == '/' && text[length - 2] == '/')
        {
          if (state->hooks.on_working_dir)
            {
              char *dir = static_cast<char *> (malloc_or_exit (length - 3));
              memcpy (dir, text + 1, length - 4);
              dir[length - 4] = '\0';
              state->hooks.on_working_dir (state, dir);
              free (dir);
            }
        }
      else
        backup_lexer_tokens (state, 3);
    }

  line_map_set *maps = state->location_maps;
  const file_line_map *newest = last_file_map (maps);
  // A trailing verbatim rename map is folded away.
  if (newest && newest->reason == LC_RENAME_VERBATIM)
    line_map_set_fold_last_map (maps);
}

} // namespace

const char *
begin_main_file (preprocessor_state *state, const char *name, bool injected)
{
  const preprocessor_settings &s = state->settings;
  if (s.deps_kind)
    deps_target_from_source (dependency_record_of (state), name);
  search_dir *start = &state->absolute_path_dir;
  // main_file_search 2 starts at the quote chain and 3 at the bracket chain, unless the input is
  // preprocessed; a null chain falls back to absolute_path_dir.
  if (!s.input_preprocessed && s.main_file_search == 2)
    start = state->quote_chain;
  else if (!s.input_preprocessed && s.main_file_search == 3)
    start = state->bracket_chain;
  include_file *file
    = find_file (state, name, start ? start : &state->absolute_path_dir,
                 false, LOOKUP_NORMAL, 0);
  // A main file found with an error is not entered.
  if (!file || file->error)
    return nullptr;
  state->main_source_file = file;
  int type = injected || s.input_preprocessed ? INCLUDE_MAIN_LINE_ZERO
                                              : INCLUDE_MAIN;
  if (!enter_file_buffer (state, file, type, 0))
    return nullptr;
  if (s.input_preprocessed)
    read_leading_markers (state);
  const file_line_map *map = last_file_map (state->location_maps);
  state->main_file_start_loc = map ? map->start_location : 0;
  // The name from the line map, which a leading marker may have changed, wins over the path.
  return map ? map->file_name : file->path;
}

bool
header_would_be_found (preprocessor_state *state, const char *name,
                       bool angle, int type)
{
  search_dir *dir = start_include_chain (state, name, angle, type, true);
  if (!dir)
    return false;
  // LOOKUP_HAS_INCLUDE keeps errors for later, so a file that exists but cannot be opened still
  // counts as found.
  include_file *file
    = find_file (state, name, dir, angle, LOOKUP_HAS_INCLUDE, 0);
  /* EINVAL is the opener's refusal of what is not a regular file, which
     no #include can read.  */
  return file && file->error != ENOENT && file->error != EINVAL;
}

namespace {

/* The file an #include of NAME would find, or null when none is found
   without error.  */
include_file *
file_an_include_finds (preprocessor_state *state, const char *name,
                       bool angle, location_id location)
{
  // Errors are reported at LOCATION like a real #include; any error gives null.
  search_dir *dir
    = start_include_chain (state, name, angle, INCLUDE_PLAIN, false);
  if (!dir)
    return nullptr;
  include_file *file
    = find_file (state, name, dir, angle, LOOKUP_NORMAL, location);
  return file && !file->error ? file : nullptr;
}

} // namespace

const char *
find_include_path (preprocessor_state *state, const char *name, bool angle,
                   location_id location)
{
  include_file *file = file_an_include_finds (state, name, angle, location);
  return file ? file->path : nullptr;
}

const char *
probe_header_unit (preprocessor_state *state, const char *name, bool angle,
                   location_id location)
{
  include_file *file = file_an_include_finds (state, name, angle, location);
  if (!file)
    return nullptr;
  // The file is only named, not entered; marking it translated and once-only keeps later includes
  // of it from reading the text.
  close_descriptor (file);
  file->header_unit = HEADER_UNIT_TRANSLATED;
  flag_file_once_only (state, file);
  return file->path;
}

void
fake_include (preprocessor_state *state, const char *name)
{
  // Records NAME as searched and found without reading it.
  find_file (state, name, &state->fake_start_dir, false, LOOKUP_FAKE, 0);
}

namespace {

bool
search_found (preprocessor_state *state, const char *name, bool bounded,
              location_id location)
{
  void *head = open_hash_find_hashed (state->file_table, name,
                                      text_hash (name));
  for (auto *e = static_cast<file_cache_entry *> (head); e; e = e->next)
    if (!e->file->error && (!bounded || e->location <= location))
      return true;
  return false;
}

} // namespace

bool
file_was_included (preprocessor_state *state, const char *name)
{
  return search_found (state, name, false, 0);
}

bool
file_included_before (preprocessor_state *state, const char *name,
                      location_id location)
{
  // Ad hoc locations are reduced to their caret before comparing.
  if (location_is_adhoc (location))
    location = adhoc_entry_caret (state->location_maps, location);
  return search_found (state, name, true, location);
}

int
file_newer_than_current (preprocessor_state *state, const char *name,
                         bool angle)
{
  // Returns -1 when not found, 0 with no current file, else 1 or 0 by modification time.
  include_file *file = file_an_include_finds (state, name, angle, 0);
  if (!file)
    return -1;
  close_descriptor (file);
  include_file *current = file_of_current_buffer (state);
  if (!current)
    return 0;
  return file->status.st_mtime > current->status.st_mtime;
}

void
flag_file_once_only (preprocessor_state *state, include_file *file)
{
  file->once_only = true;
  // A null state flags the file only, leaving once_only_seen as it was.
  if (state)
    state->once_only_seen = true;
}

void
finish_file_buffer (preprocessor_state *state, include_file *file,
                    void *text_to_free, file_mapping *mapping)
{
  // The guard candidate is adopted only if detection is still open and no guard was recorded
  // before.
  if (state->guard_candidate_open && !file->guard_macro)
    file->guard_macro = state->guard_candidate;
  state->guard_candidate_open = false;
  check_mapped_file (state, file->path, mapping);
  release_file_text (text_to_free, *mapping);
  // When the buffer held the file's own text, the file forgets it and clears text_valid, so a
  // later entry reads it again.
  if (text_to_free && text_to_free == file->allocation)
    {
      file->allocation = nullptr;
      file->mapping = {};
      file->text = nullptr;
      file->text_valid = false;
    }
}

void
suggest_include_guards (preprocessor_state *state)
{
  std::size_t count = 0, capacity = 16;
  const char **paths = static_cast<const char **> (
    malloc_or_exit (capacity * sizeof (const char *)));
  // Scans only file_table slots; each slot's head entry gives the file.
  for (size_t i = 0; i < state->file_table->size; i++)
    {
      void *slot = state->file_table->slots[i];
      if (slot == OPEN_HASH_EMPTY || slot == OPEN_HASH_DELETED)
        continue;
      include_file *f = static_cast<file_cache_entry *> (slot)->file;
      // Lists files entered exactly once, with no guard, not once-only and not the main file,
      // sorted by path.
      if (f->once_only || f->guard_macro || f->stack_count != 1
          || f == state->main_source_file)
        continue;
      if (count == capacity)
        paths = static_cast<const char **> (
          realloc_or_exit (paths, (capacity *= 2) * sizeof (const char *)));
      paths[count++] = f->path;
    }
  if (count)
    {
      qsort (paths, count, sizeof (const char *),
             [] (const void *a, const void *b) {
               return strcmp (*static_cast<const char *const *> (a),
                              *static_cast<const char *const *> (b));
             });
      fputs ("Multiple include guards may be useful for:\n", stderr);
      for (size_t i = 0; i < count; i++)
        fprintf (stderr, "%s\n", paths[i]);
    }
  free (paths);
}

void
cpp_retrofit_as_include (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  // Only a single outermost buffer can be retrofitted; anything else is an internal failure.
  if (!buffer || buffer->enclosing)
    report_internal_assertion_failure ("libvesk/files", 1190,
                                       "cpp_retrofit_as_include");
  include_file *main = state->main_source_file;
  if (main && main->name)
    for (search_dir *dir = state->quote_chain; dir; dir = dir->next)
      {
        size_t n = dir->length;
        // The first quote directory whose name is followed by '/' in the main file's name becomes
        // its directory: "inc" matches "inc/a.c".
        if (path_compare_n (dir->name, main->name, n) == 0
            && main->name[n] == '/')
          {
            main->directory = dir;
            if (dir->system_level)
              set_buffer_system_level (state, true, false);
            break;
          }
      }
  // Guard detection is reopened for the main buffer.
  state->guard_candidate = nullptr;
  state->guard_candidate_open = true;
}

void
change_file (preprocessor_state *state, int reason, const char *name)
{
  announce_file_change (state, reason, name, 1, 0);
}

const char *
include_file_name (const include_file *file)
{
  return file->name;
}

const char *
include_file_path (const include_file *file)
{
  return file->path;
}

const struct stat *
include_file_status (const include_file *file)
{
  return &file->status;
}

search_dir *
include_file_dir (const include_file *file)
{
  return file->directory;
}

bool
file_has_error (const include_file *file)
{
  return file->error != 0;
}

include_file *
main_include_file (preprocessor_state *state)
{
  // Null until begin_main_file sets it and again after release_file_layer.
  return state->main_source_file;
}
