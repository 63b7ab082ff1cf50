/* The source cache: a small table of recently used files, each read
   incrementally and split into lines on demand, with a sparse index of
   where lines lie, so that going back to an earlier line costs no reading
   at all.  Only regular files are read, and no line or whole file beyond
   SOURCE_CACHE_READ_LIMIT bytes is handed out.  */
#ifndef TAV_LOCATIONS_SOURCE_CACHE_H
#define TAV_LOCATIONS_SOURCE_CACHE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

template <typename T> struct vec;

enum
{
  SOURCE_CACHE_SLOTS = 16,
  /* One line start is kept for every so many lines: showing any line read
     before walks at most this many lines, and the index costs a small
     fraction of the file.  */
  SOURCE_CACHE_LINES_PER_RECORD = 128
};

/* A line longer than this shows as if its file were missing, and a file
   larger than this gives no whole content: a source file has no such
   lines, and a sparse or runaway file must not fill memory.  */
const size_t SOURCE_CACHE_READ_LIMIT = size_t (4) << 20;

/* A line past the limit, and the offset in the data where the line after
   it starts.  */
struct source_overlong_line
{
  uint64_t line;
  uint64_t after;
};

struct source_cache_slot
{
  uint32_t use_count;
  char *path;
  FILE *stream;
  char *data;
  /* Bytes of the allocation before DATA: a skipped byte-order mark, or
     what a converted buffer holds before its text.  */
  int32_t hidden_prefix;
  size_t capacity;
  size_t bytes_read;
  size_t next_line_start;
  uint64_t current_line;
  bool missing_trailing_newline;
  /* At index K, where line K * SOURCE_CACHE_LINES_PER_RECORD + 1 starts,
     for every such line up to the current one.  */
  vec<uint64_t> *line_starts;
  /* The overlong lines read so far, in order.  */
  vec<source_overlong_line> *overlong_lines;
  /* The last line answered and where its text lies, so that asking for it
     again walks nothing and asking for a line a little after it walks
     little.  */
  uint64_t cursor_line;
  size_t cursor_start;
  size_t cursor_end;
  /* The rest of the current overlong line is still to be read and
     dropped; its last byte read so far was a carriage return.  */
  bool skipping_overlong;
  bool overlong_ends_in_cr;
};

/* The name of a file's character set, or null for UTF-8 that needs no
   conversion.  */
typedef const char *(*source_charset_fn) (const char *path);

struct source_cache
{
  source_cache_slot *slots;
  source_charset_fn charset_callback;
  bool skip_bom;
};

/* A range of bytes inside a slot buffer; valid until the next call on the
   cache.  */
struct source_text
{
  const char *text;
  size_t length;
};

const char *no_input_charset (const char *path);
void source_cache_init (source_cache *cache);
void source_cache_set_charset_hook (source_cache *cache,
                                    source_charset_fn callback, bool skip_bom);
void source_cache_fini (source_cache *cache);
source_text source_cache_line_text (source_cache *cache, const char *path,
                                    uint64_t line);
source_text source_cache_file_content (source_cache *cache, const char *path);
bool missing_trailing_newline_p (source_cache *cache, const char *path);
void forcibly_evict_file (source_cache *cache, const char *path);

#endif
