/* The source cache: a small table of recently used files, each read
   incrementally and split into lines on demand, with an index of where
   every line read so far lies, so that going back to an earlier line costs
   no reading at all.  Only regular files are read.  */
#ifndef TAV_LOCATIONS_SOURCE_CACHE_H
#define TAV_LOCATIONS_SOURCE_CACHE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

template <typename T> struct vec;

enum
{
  SOURCE_CACHE_SLOTS = 16
};

/* Where the text of one line lies in a slot's data.  */
struct source_line_record
{
  uint64_t start;
  uint64_t end;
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
  /* Line N of the file at index N - 1, for every line up to the current
     one.  */
  vec<source_line_record> *line_records;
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
