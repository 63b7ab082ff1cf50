/* The fix-it edit context and its unified diff.  Files and lines are made
   on demand when a hint touches them; only lines that carry an edit are
   copied, the rest are read back from the source cache when a diff or a
   whole file is asked for.  */
#include "diagnostics/edit-context.h"

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/pretty-print.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "locations/source-cache.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/vec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reports a broken internal consistency rule of this file, naming the function where it was found.
#define consistency_failure(line, function) \
  report_internal_assertion_failure ("edit-context", line, function)

/* One in-line edit: columns at or after COLUMN moved by DELTA.  */
struct line_event
{
  // The column, in the line's coordinates as they stood when this edit was applied; later edits
  // compare their own columns with it in those same coordinates.
  int32_t column;
  // The change in the line's length made by the edit; negative when it removed more text than it
  // added.
  int32_t delta;
};

// A whole line added above a source line, kept without its newline; the text is owned and freed by
// release_line.
struct inserted_line
{
  char *text;
  int length;
};

// The working copy of one source line, made the first time a hint touches it; `content` is owned,
// NUL-terminated and kept shorter than `allocated`. `events` stays null until the first in-line
// edit, and `inserted` stays null until the first added line.
struct workspace_line
{
  int line;
  char *content;
  int32_t length;
  int32_t allocated;
  vec<line_event> *events;
  vec<inserted_line> *inserted;
};

// `workspace` gives access to the source cache. `name` is the map key and is not freed here.
// `line_count` is -1 until get_num_lines has counted the lines.
struct workspace_file
{
  fixit_workspace *workspace;
  const char *name;
  /* Line number -> workspace_line.  */
  splay_map lines;
  int line_count;
};

// A line that has only gained lines above it has no events, so it counts as unedited and is shown
// as context.
bool
actually_edited_p (const workspace_line *line)
{
  return !vec_safe_is_empty (line->events);
}

// The value deleter of a file's line map: it frees the content, each inserted text, both vectors
// and then the line itself.
void
release_line (splay_value value)
{
  workspace_line *line = (workspace_line *) value;
  free (line->content);
  for (unsigned i = 0; i < vec_safe_length (line->inserted); i++)
    free ((*line->inserted)[i].text);
  vec_free (line->inserted);
  vec_free (line->events);
  free (line);
}

// The value deleter of the workspace's file map; each line of the file is released before the file
// is freed.
void
release_file (splay_value value)
{
  workspace_file *file = (workspace_file *) value;
  splay_map_delete_all (&file->lines);
  free (file);
}

void
file_init (workspace_file *file, fixit_workspace *workspace,
           const char *name)
{
  file->workspace = workspace;
  file->name = name;
  splay_map_init (&file->lines, splay_compare_ints, nullptr, release_line);
  // -1 marks the line count as not yet known, so that get_num_lines counts the lines at most once.
  file->line_count = -1;
}

workspace_file *
get_file (fixit_workspace *workspace, const char *name)
{
  splay_node *node = splay_map_lookup (&workspace->files, (splay_key) name);
  return node ? (workspace_file *) node->value : nullptr;
}

workspace_file *
get_or_insert_file (fixit_workspace *workspace, const char *name)
{
  if (workspace_file *file = get_file (workspace, name))
    return file;
  workspace_file *file = (workspace_file *) malloc_or_exit (sizeof *file);
  file_init (file, workspace, name);
  splay_map_insert (&workspace->files, (splay_key) name, (splay_value) file);
  return file;
}

workspace_line *
get_line (workspace_file *file, int line)
{
  splay_node *node = splay_map_lookup (&file->lines, (splay_key) line);
  return node ? (workspace_line *) node->value : nullptr;
}

// Returns null when the source cache has no such line, for example past the end of the file, so
// that a hint on it fails.
workspace_line *
get_or_insert_line (workspace_file *file, int number)
{
  if (workspace_line *line = get_line (file, number))
    return line;
  source_text original = source_cache_line_text (file->workspace->cache,
                                                 file->name, number);
  if (!original.text)
    return nullptr;
  workspace_line *line = (workspace_line *) malloc_or_exit (sizeof *line);
  line->line = number;
  line->length = (int32_t) original.length;
  // Doubling leaves room for edits that grow the line and keeps the terminating NUL inside the
  // block.
  line->allocated = (line->length + 1) * 2;
  line->content = (char *) malloc_or_exit (line->allocated);
  memcpy (line->content, original.text, original.length);
  line->content[line->length] = '\0';
  line->events = nullptr;
  line->inserted = nullptr;
  splay_map_insert (&file->lines, (splay_key) number, (splay_value) line);
  return line;
}

int
get_num_lines (workspace_file *file, bool *missing_trailing_newline)
{
  // The out parameter is required.
  if (!missing_trailing_newline)
    consistency_failure (680, "get_num_lines");
  source_cache *cache = file->workspace->cache;
  if (file->line_count < 0)
    {
      int count = 0;
      while (source_cache_line_text (cache, file->name, count + 1).text)
        count++;
      file->line_count = count;
    }
  *missing_trailing_newline = missing_trailing_newline_p (cache, file->name);
  // The newline flag is read again on each call, while the line count comes from the stored value.
  return file->line_count;
}

// Maps a column of the original line to the current content by applying each edit in order. With
// one edit {3, +2}, column 5 becomes 7 and column 2 stays 2.
int
workspace_line_effective_column (const workspace_line *line, int column)
{
  for (unsigned i = 0; i < vec_safe_length (line->events); i++)
    {
      const line_event &e = (*line->events)[i];
      if (column >= e.column)
        column += e.delta;
    }
  return column;
}

void
ensure_terminated (workspace_line *line)
{
  if (line->length >= line->allocated)
    consistency_failure (894, "ensure_terminated");
  line->content[line->length] = '\0';
}

// Applies one hint to the line. A hint whose text ends in a newline is not placed at its columns;
// it is queued above the line. Otherwise the half-open span [start, next) is replaced in place: on
// "abcdef", columns 3 to 5 with "XYZW" give change 2 and "abXYZWef", and the event {3, 2} is
// recorded.
bool
apply_fixit (workspace_line *line, int start_column, int next_column,
             const char *text, int length)
{
  /* Any text ending in a newline is a whole line to insert, an empty one
     included: inside the line it would leave the diff's line counts
     wrong.  */
  if (length >= 1 && text[length - 1] == '\n')
    {
      inserted_line whole = { strndup_or_exit (text, length - 1), length - 1 };
      vec_safe_push (line->inserted, whole);
      return true;
    }
  int start = workspace_line_effective_column (line, start_column);
  int next = workspace_line_effective_column (line, next_column);
  /* An earlier edit that removed the text this one is about maps it before
     the line: the two edits overlap and cannot both be applied.  */
  if (start < 1 || next < 1)
    return false;
  int start_offset = start - 1;
  int next_offset = next - 1;
  // Rejects a reversed span or one past the end; false leaves the line as it was.
  if (next < start || start_offset > line->length
      || next_offset > line->length)
    return false;
  int change = length - (next - start);
  int new_length = line->length + change;
  if (new_length >= line->allocated)
    {
      line->allocated = (new_length + 1) * 2;
      line->content
        = (char *) realloc_or_exit (line->content, line->allocated);
    }
  // The tail after the replaced span moves first, so that the copy below cannot overwrite bytes
  // that are still to be moved.
  memmove (line->content + start_offset + length,
           line->content + next_offset, line->length - next_offset);
  memcpy (line->content + start_offset, text, length);
  line->length = new_length;
  ensure_terminated (line);
  vec_safe_push (line->events, line_event { start, change });
  return true;
}

bool
apply_hint (fixit_workspace *workspace, const edit_hint *hint)
{
  resolved_position start = location_to_position (hint->start);
  resolved_position next = location_to_position (hint->next);
  // Only single-line hints with known columns in a real file can be applied.
  if (!start.file || start.file != next.file || start.line != next.line
      || start.column == 0 || next.column == 0)
    return false;
  workspace_file *file = get_or_insert_file (workspace, start.file);
  // Once an earlier hint has made the workspace invalid, the hints after it stop here.
  if (!workspace->valid)
    return false;
  workspace_line *line = get_or_insert_line (file, start.line);
  if (!line)
    return false;
  return apply_fixit (line, start.column, next.column, hint->text,
                      (int) hint->length);
}

/* Output.  */

void
put_span (text_formatter *f, const char *text, size_t length)
{
  pp_put_text_span (f, text, text + length);
}

void
put_original_line (text_formatter *f, workspace_file *file, int number)
{
  source_text text
    = source_cache_line_text (file->workspace->cache, file->name, number);
  if (text.text)
    put_span (f, text.text, text.length);
}

/* After the file's last line when it has no newline, so that the diff
   applies and gives the file its missing newline back as it was.  */
void
maybe_mark_missing_newline (text_formatter *f, int number,
                            int line_without_newline)
{
  if (number == line_without_newline)
    pp_put_string (f, "\\ No newline at end of file\n");
}

// Prints the removals for the whole run first, in the delete colour, and then the additions. For
// each line the additions are its inserted lines, then the line itself: with '+' when it was
// edited and ' ' when it only gained lines above it.
void
print_run_of_changed_lines (text_formatter *f, workspace_file *file,
                            int first, int last, int line_without_newline)
{
  bool color = f->show_color;
  pp_put_string (f, color_start_for (color, "diff-delete"));
  for (int number = first; number <= last; number++)
    {
      workspace_line *line = get_line (file, number);
      if (!line)
        consistency_failure (586, "print_run_of_changed_lines");
      if (!actually_edited_p (line))
        continue;
      pp_put_char (f, '-');
      put_original_line (f, file, number);
      pp_put_newline (f);
      maybe_mark_missing_newline (f, number, line_without_newline);
    }
  pp_put_string (f, color_stop_for (color));
  pp_put_string (f, color_start_for (color, "diff-insert"));
  for (int number = first; number <= last; number++)
    {
      workspace_line *line = get_line (file, number);
      if (!line)
        consistency_failure (605, "print_run_of_changed_lines");
      for (unsigned i = 0; i < vec_safe_length (line->inserted); i++)
        {
          const inserted_line &whole = (*line->inserted)[i];
          pp_put_char (f, '+');
          put_span (f, whole.text, whole.length);
          pp_put_newline (f);
        }
      pp_put_char (f, actually_edited_p (line) ? '+' : ' ');
      put_span (f, line->content, line->length);
      pp_put_newline (f);
      maybe_mark_missing_newline (f, number, line_without_newline);
    }
  pp_put_string (f, color_stop_for (color));
}

/* Prints the hunk of old lines FIRST to LAST; returns its new line
   count.  */
int
print_hunk (text_formatter *f, workspace_file *file, int first, int last,
            int new_first, int line_without_newline)
{
  // Each line that gained lines above it adds that many lines to the new side. An edited line is
  // one removal and one addition, so every line counts at least 1. Example: five old lines with
  // one inserted line give -1,5 +1,6.
  int new_count = 0;
  for (int number = first; number <= last; number++)
    {
      workspace_line *line = get_line (file, number);
      new_count += line ? (int) vec_safe_length (line->inserted) + 1 : 1;
    }
  bool color = f->show_color;
  char header[96];
  snprintf (header, sizeof header, "%s -%i,%i +%i,%i %s", "@@", first,
            last - first + 1, new_first, new_count, "@@\n");
  pp_put_string (f, color_start_for (color, "diff-hunk"));
  pp_put_string (f, header);
  pp_put_string (f, color_stop_for (color));

  // Lines that no hint touched are printed straight from the source cache as context.
  int number = first;
  while (number <= last)
    {
      if (!get_line (file, number))
        {
          pp_put_char (f, ' ');
          put_original_line (f, file, number);
          pp_put_newline (f);
          maybe_mark_missing_newline (f, number, line_without_newline);
          number++;
          continue;
        }
      /* A line that only gains lines above it stays an unchanged line of
         the diff, so it cannot share a run with edited lines: their
         removals would be listed before it although they follow it.  */
      int run_last = number;
      if (actually_edited_p (get_line (file, number)))
        while (run_last < last)
          {
            workspace_line *next = get_line (file, run_last + 1);
            if (!next || !actually_edited_p (next))
              break;
            run_last++;
          }
      print_run_of_changed_lines (f, file, number, run_last,
                                  line_without_newline);
      number = run_last + 1;
    }
  return new_count;
}

// The last context line after LINE. An edited line is followed by three context lines. A line that
// only gained lines above it is printed as context itself, so two more lines give three context
// lines after the last change.
int
context_end (const workspace_line *line)
{
  return line->line + (actually_edited_p (line) ? 3 : 2);
}

void
print_file_diff (text_formatter *f, workspace_file *file,
                 bool show_file_names)
{
  bool color = f->show_color;
  if (show_file_names)
    {
      pp_put_string (f, color_start_for (color, "diff-filename"));
      pp_put_string (f, "--- ");
      pp_put_string (f, file->name);
      pp_put_newline (f);
      pp_put_string (f, "+++ ");
      pp_put_string (f, file->name);
      pp_put_newline (f);
      pp_put_string (f, color_stop_for (color));
    }
  bool missing_newline;
  int line_count = get_num_lines (file, &missing_newline);
  int delta = 0;
  splay_node *node = splay_map_min (&file->lines);
  while (node)
    {
      workspace_line *edited = (workspace_line *) node->value;
      int first = edited->line - 3 < 1 ? 1 : edited->line - 3;
      while (splay_node *next
             = splay_map_successor (&file->lines, edited->line))
        {
          workspace_line *candidate = (workspace_line *) next->value;
          if (context_end (edited) < candidate->line - 3)
            break;
          edited = candidate;
        }
      int last = context_end (edited);
      if (last > line_count)
        last = line_count;
      int new_count = print_hunk (f, file, first, last, delta + first,
                                  missing_newline ? line_count : 0);
      delta += new_count - (last - first + 1);
      node = splay_map_successor (&file->lines, edited->line);
    }
}

struct diff_walk
{
  text_formatter *formatter;
  bool show_file_names;
};

int
diff_one_file (splay_node *node, void *data)
{
  diff_walk *walk = (diff_walk *) data;
  print_file_diff (walk->formatter, (workspace_file *) node->value,
                   walk->show_file_names);
  return 0;
}

/* The formatter's text as a new allocation, bytes after a NUL included.  */
char *
take_text (text_formatter *f)
{
  const char *text = pp_text_so_far (f);
  // The length is measured from the buffer rather than with strlen.
  size_t length = f->output->current->next_free - text;
  return (char *) memdup_padded_or_exit (text, length, length + 1);
}

bool
diff_in_color_p ()
{
  // The diff is coloured only when the global formatter shows colour; there is none when no global
  // state exists.
  return global_diagnostics && global_diagnostics->formatter
         && global_diagnostics->formatter->show_color;
}

} // namespace

// Files are keyed by name with string comparison, and their values are freed through release_file.
// A new workspace starts valid.
void
fixit_workspace_init (fixit_workspace *workspace, source_cache *cache)
{
  workspace->cache = cache;
  workspace->valid = true;
  splay_map_init (&workspace->files, splay_compare_strings, nullptr,
                  release_file);
}

void
fixit_workspace_fini (fixit_workspace *workspace)
{
  splay_map_delete_all (&workspace->files);
}

fixit_workspace *
fixit_workspace_create (source_cache *cache)
{
  fixit_workspace *workspace
    = (fixit_workspace *) malloc_or_exit (sizeof *workspace);
  fixit_workspace_init (workspace, cache);
  return workspace;
}

void
fixit_workspace_destroy (fixit_workspace *workspace)
{
  // A null workspace is accepted and ignored.
  if (!workspace)
    return;
  fixit_workspace_fini (workspace);
  free (workspace);
}

// Applies every hint of LOCATION. A location marked impossible, or any hint that cannot be
// applied, makes the whole workspace invalid. After that, later calls do nothing and the diff and
// content functions return null.
void
fixit_workspace_add_hints (fixit_workspace *workspace,
                           ranged_location *location)
{
  if (!workspace->valid)
    return;
  if (location->impossible_fixit)
    {
      workspace->valid = false;
      return;
    }
  for (int i = 0; i < location->hint_count; i++)
    if (!apply_hint (workspace, ranged_location_hint_at (location, i)))
      workspace->valid = false;
}

char *
fixit_workspace_diff (fixit_workspace *workspace, bool show_file_names)
{
  if (!workspace->valid)
    return nullptr;
  text_formatter f (0);
  f.show_color = diff_in_color_p ();
  diff_walk walk = { &f, show_file_names };
  // Prints one diff per touched file, in the order of the file map; files that no hint touched
  // print nothing.
  splay_map_walk (&workspace->files, diff_one_file, &walk);
  return take_text (&f);
}

char *
fixit_workspace_content (fixit_workspace *workspace, const char *file_name)
{
  if (!workspace->valid)
    return nullptr;
  /* A file no hint touched reads as it is.  */
  workspace_file untouched;
  // The stack file is only read, through lookups and the line count, so its empty line map needs
  // no release.
  workspace_file *file = get_file (workspace, file_name);
  if (!file)
    {
      file_init (&untouched, workspace, file_name);
      file = &untouched;
    }
  bool missing_newline;
  int line_count = get_num_lines (file, &missing_newline);
  text_formatter f (0);
  for (int number = 1; number <= line_count; number++)
    {
      if (workspace_line *line = get_line (file, number))
        {
          for (unsigned i = 0; i < vec_safe_length (line->inserted); i++)
            {
              const inserted_line &whole = (*line->inserted)[i];
              put_span (&f, whole.text, whole.length);
              pp_put_newline (&f);
            }
          put_span (&f, line->content, line->length);
        }
      else
        {
          source_text text
            = source_cache_line_text (workspace->cache, file_name, number);
          // A line that the count included but the cache can no longer supply makes the whole
          // result null.
          if (!text.text)
            return nullptr;
          put_span (&f, text.text, text.length);
        }
      // Lines are joined by newlines. A final newline is added only when the source had one, so a
      // two-line file without it reads "a\nb".
      if (number < line_count)
        pp_put_newline (&f);
    }
  if (!missing_newline)
    pp_put_newline (&f);
  return take_text (&f);
}

// Columns on files or lines that no hint changed are returned as they are.
int
fixit_workspace_effective_column (fixit_workspace *workspace,
                                  const char *file_name, int line, int column)
{
  workspace_file *file = get_file (workspace, file_name);
  if (!file)
    return column;
  workspace_line *edited = get_line (file, line);
  if (!edited)
    return column;
  return workspace_line_effective_column (edited, column);
}
