/* Dependency output.  The record collects names while the run goes on;
   the writers at the end turn it into make rules, module lines or the
   module-dependency JSON, and a precompiled header keeps its list in a
   small binary form.  */
#include "libvesk/mkdeps.h"

#include "libvesk/charset.h"
#include "libvesk/directives.h"
#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/paths.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Appends ITEM and grows the array by doubling, so an empty list gets room for 16 and the 17th and
// 33rd pushes reallocate to 32 and 64 items; realloc_or_exit has no failure return, so a push
// always succeeds.
template <typename T>
void
list_push (deps_list<T> *list, T item)
{
  if (list->count == list->capacity)
    {
      list->capacity = list->capacity ? list->capacity * 2 : 16;
      list->items = static_cast<T *> (
          realloc_or_exit (list->items, list->capacity * sizeof (T)));
    }
  list->items[list->count++] = item;
}

// Frees each name and then the array; count and items are left as they were, so the list is only
// fit to be dropped afterwards.
void
free_names (deps_list<char *> *list)
{
  for (uint32_t i = 0; i < list->count; i++)
    free (list->items[i]);
  free (list->items);
}

bool
starts_with (const char *text, const char *prefix)
{
  // An empty prefix matches any text.
  return strncmp (text, prefix, strlen (prefix)) == 0;
}

} // namespace

dependency_record *
deps_create ()
{
  // calloc_or_exit zeroes every list, pointer and flag, so a fresh record is empty and needs no
  // further setup.
  auto *record = static_cast<dependency_record *> (
      calloc_or_exit (1, sizeof (dependency_record)));
  // Index 1 keeps the first dependency, the main file, out of the phony rules;
  // deps_push_dependency lowers it to 0 when the main file has no name.
  record->first_phony_index = 1;
  return record;
}

void
deps_release (dependency_record *record)
{
  // A null record is accepted and ignored.
  if (!record)
    return;
  free_names (&record->targets);
  free_names (&record->dependencies);
  free (record->primary_output);
  free_names (&record->outputs);
  for (uint32_t i = 0; i < record->vpath.count; i++)
    free (record->vpath.items[i].directory);
  free (record->vpath.items);
  free_names (&record->imports);
  free (record->module_name);
  free (record->module_file);
  free (record->quote_buffer.bytes);
  free (record);
}

/* The newest vpath directory wins.  An empty directory never matches: it
   would take the leading '/' off every absolute name.  */
const char *
deps_strip_vpath (const dependency_record *record, const char *name)
{
  // Counting down from the end tries the most recently pushed directory first. With "src",
  // "src/a.c" becomes "a.c", while "srcx/a.c" (no '/' after the prefix) and "src/../b.c" are left
  // whole.
  for (uint32_t i = record->vpath.count; i-- > 0;)
    {
      const deps_vpath_entry &entry = record->vpath.items[i];
      if (entry.length != 0
          && strncmp (name, entry.directory, entry.length) == 0
          && name[entry.length] == '/'
          && !starts_with (name + entry.length + 1, "../"))
        {
          name += entry.length + 1;
          break;
        }
    }
  // Each leading "./" is removed along with any slashes after it, so "././/x.h" becomes "x.h".
  while (starts_with (name, "./"))
    {
      name += 2;
      while (*name == '/')
        name++;
    }
  return name;
}

void
deps_push_target (dependency_record *record, const char *name, int quote)
{
  // The stored name is a private copy of the stripped name, so the caller's string may be freed at
  // once.
  char *copy = strdup_or_exit (deps_strip_vpath (record, name));
  // A nonzero QUOTE means the name is raw and is escaped when written: write_targets quotes every
  // target at or past quoted_target_count.
  if (quote)
    {
      list_push (&record->targets, copy);
      return;
    }
  /* Already quoted names form the front section; the target that stood at
     the insertion point moves to the end.  */
  uint32_t at = record->quoted_target_count++;
  // Example: targets [A, B] with none pre-quoted; pushing X gives at 0, A is appended and slot 0
  // takes X, leaving [X, B, A], so the raw section keeps its names but not their order.
  if (at == record->targets.count)
    list_push (&record->targets, copy);
  else
    {
      list_push (&record->targets, record->targets.items[at]);
      record->targets.items[at] = copy;
    }
}

void
deps_target_from_source (dependency_record *record, const char *source_name)
{
  // Only a record with no targets yet gets one derived from the source.
  if (record->targets.count != 0)
    return;
  if (source_name[0] == '\0')
    {
      list_push (&record->targets, strdup_or_exit ("-"));
      return;
    }
  // The stem is the base name before its last dot: "dir/foo.c" gives "foo.o", "Makefile" gives
  // "Makefile.o".
  const char *base = path_basename (source_name);
  const char *dot = strrchr (base, '.');
  size_t stem = dot ? (size_t) (dot - base) : strlen (base);
  // stem + 3 holds the stem, ".o" and the terminator that the second memcpy copies.
  char *target = static_cast<char *> (malloc_or_exit (stem + 3));
  memcpy (target, base, stem);
  memcpy (target + stem, ".o", 3);
  // Pushed as a raw name so it is escaped on output; the temporary is freed because
  // deps_push_target keeps its own copy.
  deps_push_target (record, target, 1);
  free (target);
}

void
deps_push_output (dependency_record *record, const char *name, int primary)
{
  char *copy = strdup_or_exit (deps_strip_vpath (record, name));
  if (!primary)
    {
      list_push (&record->outputs, copy);
      return;
    }
  // A second primary output demotes the earlier one to the plain outputs instead of losing it.
  if (record->primary_output)
    list_push (&record->outputs, record->primary_output);
  record->primary_output = copy;
}

void
deps_push_dependency (dependency_record *record, const char *name)
{
  // Named dependencies are stripped and copied; an empty name is not stored and matters only when
  // it comes first.
  if (name[0] != '\0')
    list_push (&record->dependencies,
               strdup_or_exit (deps_strip_vpath (record, name)));
  else if (record->dependencies.count == 0)
    /* An unnamed main file: every dependency gets a phony rule.  */
    record->first_phony_index = 0;
}

void
deps_push_vpath (dependency_record *record, const char *list)
{
  // Splits LIST at each ':'. "a::b" stores "a", "" and "b", a trailing colon adds nothing, and an
  // empty LIST stores one empty entry; empty entries never match in deps_strip_vpath.
  const char *piece = list;
  do
    {
      const char *colon = strchr (piece, ':');
      size_t length = colon ? (size_t) (colon - piece) : strlen (piece);
      list_push (&record->vpath,
                 deps_vpath_entry{ strndup_or_exit (piece, length), length });
      piece += length;
      if (*piece == ':')
        piece++;
    }
  while (*piece != '\0');
}

void
deps_add_module_target (dependency_record *record, const char *module_name,
                        const char *module_file, int header_unit,
                        int is_interface)
{
  // A record holds one module target; a second call is reported as an internal assertion failure.
  if (record->module_name)
    report_internal_assertion_failure ("libvesk/mkdeps", __LINE__,
                                       "deps_add_module_target");
  record->module_name = strdup_or_exit (module_name);
  // The module file is optional and stays null when not given; the two flags are stored as plain
  // booleans.
  record->module_file = module_file ? strdup_or_exit (module_file) : nullptr;
  record->header_unit = header_unit != 0;
  record->is_interface = is_interface != 0;
}

void
deps_push_module_import (dependency_record *record, const char *module_name)
{
  // Import names are copied as given, without the vpath stripping applied to other names.
  list_push (&record->imports, strdup_or_exit (module_name));
}

/* Make rules.  */

namespace {

void
quote_put (make_quote_buffer &buffer, size_t *used, char c)
{
  // Before each byte at least 4 bytes must be free; growth is (size + 16) * 2, so 0 becomes 32 and
  // 32 becomes 96.
  if (buffer.size - *used < 4)
    {
      buffer.size = (buffer.size + 16) * 2;
      buffer.bytes
          = static_cast<char *> (realloc_or_exit (buffer.bytes, buffer.size));
    }
  buffer.bytes[(*used)++] = c;
}

/* A blank ends a make word unless escaped, and the backslashes before it
   then escape one another, so they are doubled first.  */
void
quote_text (make_quote_buffer &buffer, size_t *used, const char *text)
{
  size_t backslashes = 0;
  for (const char *p = text; *p; p++)
    {
      char c = *p;
      if (c == ' ' || c == '\t')
        {
          for (; backslashes; backslashes--)
            quote_put (buffer, used, '\\');
          quote_put (buffer, used, '\\');
        }
      else if (c == '#')
        quote_put (buffer, used, '\\');
      else if (c == '$')
        quote_put (buffer, used, '$');
      // Only an unbroken run of backslashes directly before a blank counts; any other byte resets
      // the count.
      backslashes = c == '\\' ? backslashes + 1 : 0;
      quote_put (buffer, used, c);
    }
}

/* One word of a rule; returns the column after it.  Column 0 means the
   word starts its line.  */
unsigned
write_make_word (const dependency_record *record, const char *word,
                 FILE *stream, unsigned column, unsigned width, bool quote,
                 const char *suffix = nullptr)
{
  // make_quote returns the record's shared buffer, so WORD is valid only until the next quoting
  // call; its length is taken straight away.
  if (quote)
    word = make_quote (record, word, suffix);
  size_t length = strlen (word);
  if (column != 0)
    {
      // Example with width 72: at column 70 a 5-byte word would end at 75, so the line is
      // continued with " \" and a newline, and the word goes out after one blank, returning column
      // 6. A word at column 0 is never wrapped, however long.
      if (width != 0 && column + length > width)
        {
          fputs (" \\\n", stream);
          column = 0;
        }
      fputc (' ', stream);
      column++;
    }
  fputs (word, stream);
  return column + (unsigned) length;
}

unsigned
write_text (const char *text, FILE *stream, unsigned column)
{
  // Text written here is not quoted and never causes a wrap.
  fputs (text, stream);
  return column + (unsigned) strlen (text);
}

unsigned
write_targets (const dependency_record *record, FILE *stream, unsigned width)
{
  unsigned column = 0;
  // Targets in the front section were pushed already quoted and are written as they are; the rest
  // are escaped.
  for (uint32_t i = 0; i < record->targets.count; i++)
    column = write_make_word (record, record->targets.items[i], stream, column,
                              width, i >= record->quoted_target_count);
  return column;
}

void
write_dependency_rule (const dependency_record *record, FILE *stream,
                       unsigned width, const char *module_file)
{
  unsigned column = write_targets (record, stream, width);
  // With module lines on, the module file is added to the targets of the dependency rule.
  if (module_file)
    column
        = write_make_word (record, module_file, stream, column, width, true);
  column = write_text (":", stream, column);
  for (uint32_t i = 0; i < record->dependencies.count; i++)
    column = write_make_word (record, record->dependencies.items[i], stream,
                              column, width, true);
  fputc ('\n', stream);
}

void
write_phony_rules (const dependency_record *record, FILE *stream)
{
  // Each dependency from first_phony_index on gets an empty rule of its own.
  for (uint32_t i = record->first_phony_index;
       i < record->dependencies.count; i++)
    fprintf (stream, "%s:\n",
             make_quote (record, record->dependencies.items[i], nullptr));
}

void
write_imports (const dependency_record *record, FILE *stream, unsigned width,
               unsigned column)
{
  // Each import is written as a make word with ".c++m" appended, escaped along with the name, and
  // the line is ended.
  for (uint32_t i = 0; i < record->imports.count; i++)
    column = write_make_word (record, record->imports.items[i], stream, column,
                              width, true, ".c++m");
  fputc ('\n', stream);
}

void
write_module_lines (const dependency_record *record, FILE *stream,
                    unsigned width)
{
  // The targets, and the module file when there is one, depend on each imported module.
  if (record->imports.count)
    {
      unsigned column = write_targets (record, stream, width);
      if (record->module_file)
        column = write_make_word (record, record->module_file, stream, column,
                                  width, true);
      write_imports (record, stream, width, write_text (":", stream, column));
    }
  // For a named module with a file, "NAME.c++m" depends on the file and is declared phony.
  if (record->module_name && record->module_file)
    {
      unsigned column = write_make_word (record, record->module_name, stream,
                                         0, width, true, ".c++m");
      column = write_text (":", stream, column);
      write_make_word (record, record->module_file, stream, column, width,
                       true);
      fputc ('\n', stream);
      column = write_text (".PHONY:", stream, 0);
      write_make_word (record, record->module_name, stream, column, width,
                       true, ".c++m");
      fputc ('\n', stream);
      // Unless this is a header unit, the module file gets an order-only prerequisite, written
      // after '|', on the first target.
      if (!record->header_unit && record->targets.count)
        {
          column = write_make_word (record, record->module_file, stream, 0,
                                    width, true);
          column = write_text (":|", stream, column);
          // The first target is escaped only when no target was pushed already quoted, because
          // otherwise slot 0 holds a quoted name.
          write_make_word (record, record->targets.items[0], stream, column,
                           width, record->quoted_target_count == 0);
          fputc ('\n', stream);
        }
    }
  if (record->imports.count)
    write_imports (record, stream, width,
                   write_text ("CXX_IMPORTS +=", stream, 0));
}

} // namespace

const char *
make_quote (const dependency_record *record, const char *text,
            const char *suffix)
{
  // The buffer is written through a const record and reused by every call, so each result replaces
  // the one before.
  make_quote_buffer &buffer = record->quote_buffer;
  size_t used = 0;
  // Either part may be null; with both null the result is an empty string.
  if (text)
    quote_text (buffer, &used, text);
  if (suffix)
    quote_text (buffer, &used, suffix);
  quote_put (buffer, &used, '\0');
  return buffer.bytes;
}

namespace {

/* Make has no escape for a newline: a name holding one would end its
   rule early and could start a recipe line.  The first such name, or
   null.  */
const char *
name_with_newline (const dependency_record *record)
{
  // These are the lists and names that the make writers print.
  for (const deps_list<char *> *list :
       { &record->targets, &record->dependencies, &record->imports })
    for (uint32_t i = 0; i < list->count; i++)
      if (strchr (list->items[i], '\n'))
        return list->items[i];
  for (const char *name : { record->module_name, record->module_file })
    if (name && strchr (name, '\n'))
      return name;
  return nullptr;
}

} // namespace

void
deps_emit_make_rules (preprocessor_state *state, FILE *stream, unsigned width)
{
  const dependency_record *record = state->deps_record;
  if (!record)
    return;
  // If any name holds a newline, an error is issued and nothing is written.
  if (const char *name = name_with_newline (record))
    {
      issue_diagnostic_at_location (state, DL_ERROR, 0,
                                    "cannot write \"%s\" in a make rule: "
                                    "the name holds a newline",
                                    name);
      return;
    }
  // A width of 0 turns wrapping off; any other width is raised to at least 34.
  if (width != 0 && width < 34)
    width = 34;
  const preprocessor_settings &settings = state->settings;
  // With an output format set, only the dependency rule and the phony rules are written, and
  // nothing at all when there are no dependencies.
  if (settings.deps_output_format)
    {
      if (record->dependencies.count == 0)
        return;
      write_dependency_rule (record, stream, width, nullptr);
      write_phony_rules (record, stream);
      return;
    }
  bool module_lines = settings.deps_module_lines;
  // Whether phony rules follow depends on deps_phony_rules; the module lines are written even when
  // there are no dependencies.
  if (record->dependencies.count)
    {
      write_dependency_rule (record, stream, width,
                             module_lines ? record->module_file : nullptr);
      if (settings.deps_phony_rules)
        write_phony_rules (record, stream);
    }
  if (module_lines)
    write_module_lines (record, stream, width);
}

/* Module-dependency JSON.  */

namespace {

/* A name as a JSON string.  Bytes that are not part of a valid UTF-8
   sequence are escaped by their value so the document stays valid.  */
void
write_json_string (const char *name, FILE *stream)
{
  const unsigned char *p = reinterpret_cast<const unsigned char *> (name);
  const unsigned char *end = p + strlen (name);
  fputc ('"', stream);
  while (p < end)
    {
      unsigned char c = *p;
      // A byte of 0x80 or above starts a multibyte sequence, copied raw when it decodes to a code
      // point up to 0x10ffff in at most 4 bytes.
      if (c >= 0x80)
        {
          const unsigned char *sequence = p;
          uint32_t value;
          if (utf8_read_code_point (&p, end - p, &value)
              && p - sequence <= 4 && value <= 0x10ffff)
            fwrite (sequence, 1, p - sequence, stream);
          else
            {
              p = sequence + 1;
              fprintf (stream, "\\u%04x", c);
            }
          continue;
        }
      // Control bytes and DEL are escaped by value; backslash and quote get a backslash.
      if (c < 0x20 || c == 0x7f)
        fprintf (stream, "\\u%04x", c);
      else
        {
          if (c == '\\' || c == '"')
            fputc ('\\', stream);
          fputc (c, stream);
        }
      p++;
    }
  fputc ('"', stream);
}

void
write_json_named_entry (const char *key, const char *name, FILE *stream)
{
  fprintf (stream, "\"%s\": ", key);
  write_json_string (name, stream);
}

} // namespace

void
deps_emit_module_json (const dependency_record *record, FILE *stream)
{
  // A single rule is written; primary-output, outputs and provides appear only when set, while
  // requires is always present, possibly empty.
  fputs ("{\n\"rules\": [\n{\n", stream);
  if (record->primary_output)
    {
      write_json_named_entry ("primary-output", record->primary_output,
                              stream);
      fputs (",\n", stream);
    }
  if (record->outputs.count)
    {
      fputs ("\"outputs\": [\n", stream);
      for (uint32_t i = 0; i < record->outputs.count; i++)
        {
          write_json_string (record->outputs.items[i], stream);
          // A comma follows every output except the last.
          fputs (i + 1 < record->outputs.count ? ",\n" : "\n", stream);
        }
      fputs ("],\n", stream);
    }
  if (record->module_name)
    {
      fputs ("\"provides\": [\n{\n", stream);
      write_json_named_entry ("logical-name", record->module_name, stream);
      fprintf (stream, ",\n\"is-interface\": %s\n}\n],\n",
               record->is_interface ? "true" : "false");
    }
  fputs ("\"requires\": [\n", stream);
  for (uint32_t i = 0; i < record->imports.count; i++)
    {
      if (i)
        fputs (",\n", stream);
      fputs ("{\n", stream);
      write_json_named_entry ("logical-name", record->imports.items[i],
                              stream);
      fputs ("\n}\n", stream);
    }
  fputs ("]\n}\n],\n\"version\": 0,\n\"revision\": 0\n}\n", stream);
}

/* The binary dependency list.  */

namespace {

bool
write_count (uint64_t value, FILE *stream)
{
  // Each count is the raw 8 bytes of a uint64_t in host byte order; read_count expects the same.
  return fwrite (&value, sizeof value, 1, stream) == 1;
}

bool
read_count (uint64_t *value, FILE *stream)
{
  return fread (value, sizeof *value, 1, stream) == 1;
}

/* Reads LENGTH bytes and a terminator into *BUFFER.  The buffer grows with
   the bytes that actually arrive, so a corrupt length gives a short read
   rather than one enormous allocation.  */
bool
read_name (char **buffer, size_t *size, uint64_t length, FILE *stream)
{
  // Bytes are read in chunks of at most 65536, the buffer growing to done + want + 512 when
  // needed.
  const uint64_t step = 1 << 16;
  uint64_t done = 0;
  while (true)
    {
      // Example: length 200000 reads 65536 three times and then 3392. Length 0 reads nothing but
      // still grows an empty buffer and stores the terminator.
      uint64_t want = length - done < step ? length - done : step;
      if (*size < done + want + 1)
        {
          *size = (size_t) (done + want + 512);
          *buffer = static_cast<char *> (realloc_or_exit (*buffer, *size));
        }
      if (fread (*buffer + done, 1, want, stream) != want)
        return false;
      done += want;
      if (done == length)
        break;
    }
  (*buffer)[length] = '\0';
  return true;
}

} // namespace

int
deps_write_list (const dependency_record *record, FILE *stream)
{
  // The layout is the count, then for each name its length and its bytes, with no terminator; -1
  // reports any short write, 0 success.
  if (!write_count (record->dependencies.count, stream))
    return -1;
  for (uint32_t i = 0; i < record->dependencies.count; i++)
    {
      const char *name = record->dependencies.items[i];
      size_t length = strlen (name);
      if (!write_count (length, stream)
          || fwrite (name, 1, length, stream) != length)
        return -1;
    }
  return 0;
}

int
deps_read_list (dependency_record *record, FILE *stream,
                const char *self_name)
{
  uint64_t count;
  if (!read_count (&count, stream))
    return -1;
  char *buffer = nullptr;
  size_t size = 0;
  // One buffer is reused for every name, which works because deps_push_dependency stores a copy.
  for (uint64_t i = 0; i < count; i++)
    {
      uint64_t length;
      if (!read_count (&length, stream)
          || !read_name (&buffer, &size, length, stream))
        {
          free (buffer);
          return -1;
        }
      // A name equal to SELF_NAME under path_compare is not recorded; the rest go through vpath
      // stripping again as they are pushed.
      if (self_name && path_compare (buffer, self_name) != 0)
        deps_push_dependency (record, buffer);
    }
  free (buffer);
  return 0;
}

/* The file layer records through the state.  */
void
deps_push_dependency (preprocessor_state *state, const char *path)
{
  // Nothing is recorded when the state yields no dependency record.
  if (dependency_record *record = dependency_record_of (state))
    deps_push_dependency (record, path);
}

void
write_dependency_outputs (preprocessor_state *state, FILE *make_stream,
                          FILE *module_stream)
{
  // The module JSON is written only for output format 1 and goes out before the make rules, which
  // use a width of 72 and need a nonzero deps_kind.
  if (module_stream && state->settings.deps_output_format == 1)
    deps_emit_module_json (dependency_record_of (state), module_stream);
  if (state->settings.deps_kind != 0 && make_stream)
    deps_emit_make_rules (state, make_stream, 72);
}
