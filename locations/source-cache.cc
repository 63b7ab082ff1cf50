/* The source cache.  Files are read piecemeal as lines are asked for, so a
   report about line 3 of a large file reads only its start; the start of
   every 128th line read is indexed, so showing a line costs the same
   wherever it lies while the index stays a small fraction of the file;
   slot buffers are kept across reuse so that a busy cache stops
   allocating.  */
#include "locations/source-cache.h"

#include "libvesk/charset.h"
#include "libvesk/preprocessor.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/paths.h"
#include "utility/vec.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

enum
{
  SOURCE_CACHE_FIRST_BUFFER = 4096
};

const char *
no_input_charset (const char *)
{
  return nullptr;
}

static void
slot_reset (source_cache_slot *slot)
{
  slot->use_count = 0;
  slot->bytes_read = 0;
  slot->next_line_start = 0;
  slot->current_line = 0;
  slot->missing_trailing_newline = true;
  vec_safe_truncate (slot->line_starts, 0);
  vec_safe_truncate (slot->overlong_lines, 0);
  slot->cursor_line = 0;
  slot->cursor_start = slot->cursor_end = 0;
  slot->skipping_overlong = false;
  slot->overlong_ends_in_cr = false;
}

void
source_cache_init (source_cache *cache)
{
  cache->slots = static_cast<source_cache_slot *> (
      calloc_or_exit (SOURCE_CACHE_SLOTS, sizeof (source_cache_slot)));
  for (int i = 0; i < SOURCE_CACHE_SLOTS; i++)
    cache->slots[i].missing_trailing_newline = true;
  cache->charset_callback = no_input_charset;
  cache->skip_bom = false;
}

void
source_cache_set_charset_hook (source_cache *cache, source_charset_fn callback,
                               bool skip_bom)
{
  cache->skip_bom = skip_bom;
  cache->charset_callback = callback ? callback : no_input_charset;
}

void
source_cache_fini (source_cache *cache)
{
  for (int i = SOURCE_CACHE_SLOTS; i-- > 0;)
    {
      source_cache_slot *slot = &cache->slots[i];
      free (slot->path);
      if (slot->stream)
        fclose (slot->stream);
      if (slot->data)
        free (slot->data - slot->hidden_prefix);
      vec_free (slot->line_starts);
      vec_free (slot->overlong_lines);
    }
  free (cache->slots);
  cache->slots = nullptr;
}

/* Moves the start of the data by OFFSET bytes within its allocation: a
   positive offset hides bytes, a negative one uncovers them.  */
static void
offset_buffer (source_cache_slot *slot, int32_t offset)
{
  if (offset < 0 && -offset > slot->hidden_prefix)
    report_internal_assertion_failure ("input", 176, "offset_buffer");
  if (offset > 0 && static_cast<size_t> (offset) > slot->capacity)
    report_internal_assertion_failure ("input", 178, "offset_buffer");
  slot->data += offset;
  slot->capacity -= offset;
  slot->hidden_prefix += offset;
}

static void
maybe_grow (source_cache_slot *slot)
{
  if (slot->bytes_read != slot->capacity)
    return;
  if (!slot->data)
    {
      if (slot->capacity != 0 || slot->hidden_prefix != 0)
        report_internal_assertion_failure ("input", 605, "maybe_grow");
      slot->data
          = static_cast<char *> (malloc_or_exit (SOURCE_CACHE_FIRST_BUFFER));
      slot->capacity = SOURCE_CACHE_FIRST_BUFFER;
      return;
    }
  int32_t prefix = slot->hidden_prefix;
  offset_buffer (slot, -prefix);
  /* A buffer taken over from an empty converted file may have no room at
     all; doubling nothing would never make any.  */
  slot->capacity
      = slot->capacity ? slot->capacity * 2 : SOURCE_CACHE_FIRST_BUFFER;
  slot->data
      = static_cast<char *> (realloc_or_exit (slot->data, slot->capacity));
  offset_buffer (slot, prefix);
}

/* Reads more of the file into the buffer; true when any byte came.  */
static bool
source_cache_slot_read (source_cache_slot *slot)
{
  if (!slot->stream || feof (slot->stream) || ferror (slot->stream))
    return false;
  maybe_grow (slot);
  size_t n = fread (slot->data + slot->bytes_read, 1,
                    slot->capacity - slot->bytes_read, slot->stream);
  if (ferror (slot->stream))
    return false;
  slot->bytes_read += n;
  return n > 0;
}

static bool
read_due (const source_cache_slot *slot)
{
  return slot->stream
         && (slot->bytes_read == 0 || slot->bytes_read == slot->capacity
             || slot->next_line_start + 1 >= slot->bytes_read);
}

/* Looks for the end of the line that starts at START.  On success END is
   where the line's text stops and AFTER where the next line begins.  A
   carriage return that is the last byte read is not decided yet.  */
static bool
find_line_end (const source_cache_slot *slot, size_t start, size_t *end,
               size_t *after)
{
  const char *data = slot->data;
  for (size_t i = start; i < slot->bytes_read; i++)
    {
      if (data[i] == '\n')
        {
          *end = i;
          *after = i + 1;
          return true;
        }
      if (data[i] == '\r')
        {
          if (i + 1 == slot->bytes_read)
            return false;
          if (data[i + 1] == '\n')
            {
              /* The text of a CRLF line keeps its CR.  */
              *end = i + 1;
              *after = i + 2;
            }
          else
            {
              *end = i;
              *after = i + 1;
            }
          return true;
        }
    }
  return false;
}

/* Where the file's last line, which starts at START and has no "\n"
   after it, ends.  True when a final carriage return ends it.  */
static bool
last_line_end (const source_cache_slot *slot, size_t start, size_t *end,
               size_t *after)
{
  *end = *after = slot->bytes_read;
  if (*end > start && slot->data[*end - 1] == '\r')
    {
      --*end;
      return true;
    }
  return false;
}

/* Where a line read before ends: one without a terminator in the data is
   the file's last.  */
static void
line_bounds (const source_cache_slot *slot, size_t start, size_t *end,
             size_t *after)
{
  if (!find_line_end (slot, start, end, after))
    last_line_end (slot, start, end, after);
}

/* Reads and drops the rest of an overlong line, in the room after the
   data; what follows its terminator is kept as the next line's start.  */
static void
skip_overlong_rest (source_cache_slot *slot)
{
  slot->skipping_overlong = false;
  bool after_cr = slot->overlong_ends_in_cr;
  slot->missing_trailing_newline = !after_cr;
  for (;;)
    {
      maybe_grow (slot);
      char *room = slot->data + slot->bytes_read;
      size_t n = fread (room, 1, slot->capacity - slot->bytes_read,
                        slot->stream);
      if (n == 0)
        return;
      size_t i = 0;
      if (after_cr)
        i = room[0] == '\n';
      else
        {
          while (i < n && room[i] != '\n' && room[i] != '\r')
            i++;
          if (i == n)
            continue;
          slot->missing_trailing_newline = false;
          if (room[i] == '\r' && i + 1 == n)
            {
              after_cr = true;
              continue;
            }
          i += room[i] == '\r' && room[i + 1] == '\n' ? 2 : 1;
        }
      memmove (room, room + i, n - i);
      slot->bytes_read += n - i;
      return;
    }
}

/* Reads the line after the current one.  An overlong line counts as read
   but gives a null text.  False when no line is left.  */
static bool
get_next_line (source_cache_slot *slot, source_text *line)
{
  if (slot->skipping_overlong)
    skip_overlong_rest (slot);
  if (read_due (slot))
    source_cache_slot_read (slot);
  size_t start = slot->next_line_start;
  if (start >= slot->bytes_read)
    return false;

  size_t end, after;
  bool found = find_line_end (slot, start, &end, &after);
  while (!found && slot->bytes_read - start <= SOURCE_CACHE_READ_LIMIT
         && source_cache_slot_read (slot))
    found = find_line_end (slot, start, &end, &after);
  if (slot->stream && ferror (slot->stream))
    return false;
  bool overlong;
  if (found || slot->bytes_read - start <= SOURCE_CACHE_READ_LIMIT)
    {
      slot->missing_trailing_newline
          = !found && !last_line_end (slot, start, &end, &after);
      overlong = end - start > SOURCE_CACHE_READ_LIMIT;
    }
  else
    {
      /* Its bytes are dropped now and the rest of it only when a later
         line is asked for, so a huge line costs no more than the limit
         unless something after it is wanted.  */
      overlong = true;
      slot->overlong_ends_in_cr = slot->data[slot->bytes_read - 1] == '\r';
      slot->skipping_overlong = slot->stream != nullptr;
      slot->missing_trailing_newline = false;
      slot->bytes_read = after = start;
    }

  slot->current_line++;
  if ((slot->current_line - 1) % SOURCE_CACHE_LINES_PER_RECORD == 0)
    vec_safe_push (slot->line_starts, uint64_t (start));
  slot->next_line_start = after;
  if (overlong)
    {
      vec_safe_push (slot->overlong_lines,
                     source_overlong_line{ slot->current_line, after });
      *line = { nullptr, 0 };
      return true;
    }
  slot->cursor_line = slot->current_line;
  slot->cursor_start = start;
  slot->cursor_end = end;
  *line = { slot->data + start, end - start };
  return true;
}

/* Line N, which was read before, found by walking from the nearest known
   line start at or before it.  */
static bool
find_read_line (source_cache_slot *slot, uint64_t n, source_text *line)
{
  if (slot->cursor_line == n)
    {
      *line = { slot->data + slot->cursor_start,
                slot->cursor_end - slot->cursor_start };
      return true;
    }
  uint64_t record = (n - 1) / SOURCE_CACHE_LINES_PER_RECORD;
  uint64_t at = record * SOURCE_CACHE_LINES_PER_RECORD + 1;
  size_t pos = (*slot->line_starts)[record];
  if (slot->cursor_line >= at && slot->cursor_line <= n)
    {
      at = slot->cursor_line;
      pos = slot->cursor_start;
    }
  const vec<source_overlong_line> *overlong = slot->overlong_lines;
  unsigned next_overlong = 0, count = vec_safe_length (overlong);
  for (unsigned high = count; next_overlong < high;)
    {
      unsigned middle = next_overlong + (high - next_overlong) / 2;
      if ((*overlong)[middle].line < at)
        next_overlong = middle + 1;
      else
        high = middle;
    }
  size_t end, after;
  for (;; at++)
    {
      bool skipped = next_overlong < count
                     && (*overlong)[next_overlong].line == at;
      if (at == n && skipped)
        return false;
      if (at == n)
        break;
      if (skipped)
        pos = (*overlong)[next_overlong++].after;
      else
        {
          line_bounds (slot, pos, &end, &after);
          pos = after;
        }
    }
  line_bounds (slot, pos, &end, &after);
  slot->cursor_line = n;
  slot->cursor_start = pos;
  slot->cursor_end = end;
  *line = { slot->data + pos, end - pos };
  return true;
}

/* Reading only ever moves forward: a line already read is found from the
   index.  */
static bool
read_line_num (source_cache_slot *slot, uint64_t n, source_text *line)
{
  if (n == 0)
    report_internal_assertion_failure ("input", 844, "read_line_num");
  if (n <= slot->current_line)
    return find_read_line (slot, n, line);
  source_text text = { nullptr, 0 };
  while (slot->current_line < n)
    if (!get_next_line (slot, &text))
      return false;
  *line = text;
  return text.text != nullptr;
}

static bool
source_cache_slot_open (source_cache *cache, source_cache_slot *slot,
                        const char *path, FILE *stream,
                        uint32_t highest_use_count)
{
  free (slot->path);
  slot->path = strdup_or_exit (path);
  if (slot->stream)
    fclose (slot->stream);
  slot->stream = stream;
  if (slot->data)
    offset_buffer (slot, -slot->hidden_prefix);
  slot_reset (slot);
  slot->use_count = highest_use_count + 1;

  const char *charset = cache->charset_callback (path);
  if (charset)
    {
      fclose (slot->stream);
      slot->stream = nullptr;
      decoded_file_text converted = read_file_as_utf8 (path, charset);
      if (!converted.allocation)
        return false;
      free (slot->data);
      slot->data = const_cast<char *> (converted.text);
      slot->bytes_read = slot->capacity = converted.length;
      slot->hidden_prefix = static_cast<int32_t> (
          converted.text - static_cast<const char *> (converted.allocation));
      return true;
    }
  if (cache->skip_bom && source_cache_slot_read (slot))
    {
      int bom = utf8_bom_length (
          reinterpret_cast<const unsigned char *> (slot->data),
          slot->bytes_read);
      offset_buffer (slot, bom);
      slot->bytes_read -= bom;
    }
  return true;
}

static source_cache_slot *
source_cache_choose_slot (source_cache *cache, uint32_t *highest_use_count)
{
  source_cache_slot *slots = cache->slots;
  int choice = 0;
  uint32_t highest = slots[0].use_count;
  for (int i = 1; i < SOURCE_CACHE_SLOTS; i++)
    {
      const source_cache_slot *slot = &slots[i];
      if (slot->use_count < slots[choice].use_count)
        choice = i;
      if (!slot->path)
        {
          if (slots[choice].path || slots[choice].use_count > slot->use_count)
            choice = i;
          if (slot->use_count > highest)
            highest = slot->use_count;
          break;
        }
      if (slot->use_count > highest)
        highest = slot->use_count;
    }
  *highest_use_count = highest;
  return &slots[choice];
}

/* A stream on PATH when it names a regular file, else null.  A device or a
   FIFO may give bytes without end or none at all, so it is no more a
   source file than a missing one.  */
static FILE *
open_regular_stream (const char *path)
{
  struct stat status;
  int fd = open_regular_file (path, &status, OPEN_REGULAR_ONLY);
  if (fd < 0)
    return nullptr;
  FILE *stream = fdopen (fd, "r");
  if (!stream)
    close (fd);
  return stream;
}

static source_cache_slot *
source_cache_add_file (source_cache *cache, const char *path)
{
  FILE *stream = open_regular_stream (path);
  if (!stream)
    return nullptr;
  uint32_t highest;
  source_cache_slot *slot = source_cache_choose_slot (cache, &highest);
  if (!source_cache_slot_open (cache, slot, path, stream, highest))
    return nullptr;
  return slot;
}

static source_cache_slot *
lookup_file (source_cache *cache, const char *path)
{
  if (!path)
    report_internal_assertion_failure ("input", 315, "lookup_file");
  source_cache_slot *found = nullptr;
  for (int i = 0; i < SOURCE_CACHE_SLOTS; i++)
    {
      source_cache_slot *slot = &cache->slots[i];
      if (slot->path && strcmp (slot->path, path) == 0)
        {
          slot->use_count++;
          found = slot;
        }
    }
  if (found)
    {
      found->use_count++;
      return found;
    }
  return source_cache_add_file (cache, path);
}

source_text
source_cache_line_text (source_cache *cache, const char *path, uint64_t line)
{
  source_text text = { nullptr, 0 };
  if (!path || line == 0)
    return text;
  source_cache_slot *slot = lookup_file (cache, path);
  if (!slot || !read_line_num (slot, line, &text))
    return { nullptr, 0 };
  return text;
}

source_text
source_cache_file_content (source_cache *cache, const char *path)
{
  if (!path)
    return { nullptr, 0 };
  source_cache_slot *slot = lookup_file (cache, path);
  if (!slot)
    return { nullptr, 0 };
  source_text line;
  while (slot->bytes_read <= SOURCE_CACHE_READ_LIMIT
         && vec_safe_is_empty (slot->overlong_lines)
         && get_next_line (slot, &line))
    ;
  if (slot->bytes_read > SOURCE_CACHE_READ_LIMIT
      || !vec_safe_is_empty (slot->overlong_lines))
    return { nullptr, 0 };
  return { slot->data, slot->bytes_read };
}

bool
missing_trailing_newline_p (source_cache *cache, const char *path)
{
  if (!path)
    report_internal_assertion_failure ("input", 359,
                                       "missing_trailing_newline_p");
  source_cache_slot *slot = lookup_file (cache, path);
  return slot && slot->missing_trailing_newline;
}

void
forcibly_evict_file (source_cache *cache, const char *path)
{
  if (!path)
    report_internal_assertion_failure ("input", 342, "forcibly_evict_file");
  for (int i = 0; i < SOURCE_CACHE_SLOTS; i++)
    {
      source_cache_slot *slot = &cache->slots[i];
      if (!slot->path || strcmp (slot->path, path) != 0)
        continue;
      free (slot->path);
      slot->path = nullptr;
      if (slot->stream)
        fclose (slot->stream);
      slot->stream = nullptr;
      slot_reset (slot);
      return;
    }
}
