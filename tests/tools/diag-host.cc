// Test host of the diagnostics library: decodes its options as a C compiler
// proper would, then makes the reports a small script describes, so that
// locations, ranges, fix-it hints, event paths and the output formats can
// be seen end to end.  See README.md in this folder for the script language.
#include "diagnostics/diagnostic-path.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/edit-context.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "options/options.h"
#include "utility/char-class.h"

#include "proper-host.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// C, with the classes every language takes.
const uint32_t host_language_mask
  = 0x8 | option_class_common | option_class_target;

// Every location of the script is on one map per source file.  Each map
// gives columns column_bits bits, the layout that starting its first line
// with column_hint chooses, so that every column up to max_column maps.
const unsigned column_bits = 11;
const uint32_t column_hint = 1u << (column_bits - 1);
const uint32_t max_column = (1u << column_bits) - 1;
const uint32_t max_line = 65535;
// Ranges of a caret below the packed-range limit are packed into up to
// this many bits below the column.
const unsigned max_range_bits = 5;

// Where the script is being read, for messages about it.
struct script_position
{
  const char *name;
  unsigned line;
};

script_position where;

[[noreturn]] void
script_error (const char *format, ...)
{
  fprintf (stderr, "diag-host: %s:%u: ", where.name, where.line);
  va_list ap;
  va_start (ap, format);
  vfprintf (stderr, format, ap);
  va_end (ap);
  fputc ('\n', stderr);
  exit (2);
}

// A bounded cursor over the rest of one script line.
struct cursor
{
  const char *p;

  void skip_blanks ()
  {
    while (*p == ' ' || *p == '\t')
      p++;
  }
  bool at_end ()
  {
    skip_blanks ();
    return *p == '\0';
  }
  // The next blank-delimited word.
  std::string word ()
  {
    skip_blanks ();
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t')
      p++;
    return std::string (start, p);
  }
  void expect_end ()
  {
    if (!at_end ())
      script_error ("unexpected text '%s'", p);
  }
};

uint32_t
hex_digits (const char *&p, int count)
{
  uint32_t value = 0;
  for (int i = 0; i < count; i++, p++)
    {
      unsigned digit = hex_digit_values[(unsigned char) *p];
      if (digit > 15)
        script_error ("escape needs %d hexadecimal digits", count);
      value = value * 16 + digit;
    }
  return value;
}

void
append_utf8 (std::string &out, uint32_t c)
{
  if (c > 0x10ffff)
    script_error ("code point U+%X is out of range", c);
  if (c < 0x80)
    out += (char) c;
  else if (c < 0x800)
    {
      out += (char) (0xc0 | (c >> 6));
      out += (char) (0x80 | (c & 0x3f));
    }
  else if (c < 0x10000)
    {
      out += (char) (0xe0 | (c >> 12));
      out += (char) (0x80 | ((c >> 6) & 0x3f));
      out += (char) (0x80 | (c & 0x3f));
    }
  else
    {
      out += (char) (0xf0 | (c >> 18));
      out += (char) (0x80 | ((c >> 12) & 0x3f));
      out += (char) (0x80 | ((c >> 6) & 0x3f));
      out += (char) (0x80 | (c & 0x3f));
    }
}

// A double-quoted text with C escapes.  The texts reach the library as C
// strings, so a NUL would cut them short: it is refused.
std::string
quoted (cursor &c)
{
  c.skip_blanks ();
  if (*c.p != '"')
    script_error ("expected a quoted text");
  c.p++;
  std::string out;
  for (;;)
    {
      char ch = *c.p++;
      if (ch == '\0')
        script_error ("unterminated quoted text");
      if (ch == '"')
        break;
      if (ch != '\\')
        {
          out += ch;
          continue;
        }
      ch = *c.p++;
      uint32_t code;
      switch (ch)
        {
        case 'n':
          out += '\n';
          continue;
        case 't':
          out += '\t';
          continue;
        case '\\':
        case '"':
          out += ch;
          continue;
        case 'x':
          code = hex_digits (c.p, 2);
          if (code == 0)
            script_error ("a NUL cannot be part of a text");
          out += (char) code;
          continue;
        case 'u':
        case 'U':
          code = hex_digits (c.p, ch == 'u' ? 4 : 8);
          if (code == 0)
            script_error ("a NUL cannot be part of a text");
          append_utf8 (out, code);
          continue;
        default:
          script_error ("unknown escape '\\%c'", ch ? ch : '0');
        }
    }
  return out;
}

long
number (cursor &c, long low, long high, const char *what)
{
  c.skip_blanks ();
  errno = 0;
  char *end;
  long value = strtol (c.p, &end, 10);
  if (end == c.p || errno == ERANGE || value < low || value > high)
    script_error ("bad %s", what);
  c.p = end;
  return value;
}

// The line maps of the script's source files.
struct host_locations
{
  line_map_set set;
  const file_line_map *map = nullptr;
  std::deque<std::string> paths;

  host_locations ()
  {
    line_map_set_init (&set, BUILTIN_LOCATION);
    current_line_map_set = &set;
  }
  ~host_locations ()
  {
    current_line_map_set = nullptr;
    line_map_set_free (&set);
  }

  // The most range bits that let a map starting now hold max_line lines
  // below the packed-range limit.  A file is laid out before its lines are
  // known, and the script may name any line of it, so every map is laid
  // out for the longest file; like a compiler proper's long files, maps
  // get fewer range bits as the location space fills up, never fewer
  // column bits.
  unsigned range_bits_for_next_map () const
  {
    for (unsigned bits = max_range_bits; bits > 0; bits--)
      {
        uint64_t granule = (uint64_t) 1 << bits;
        uint64_t start = ((uint64_t) set.highest_location + granule)
                         & ~(granule - 1);
        uint64_t end = start + ((uint64_t) max_line << (column_bits + bits));
        if (end <= LINE_MAP_PACKED_RANGE_LIMIT)
          return bits;
      }
    return 0;
  }

  void enter (const std::string &path)
  {
    paths.push_back (path);
    set.default_range_bits = range_bits_for_next_map ();
    line_map_set_add (&set, map ? LC_RENAME : LC_ENTER, 0,
                      paths.back ().c_str (), 1);
    line_map_set_start_line (&set, 1, column_hint);
    map = last_file_map (&set);
  }

  location_id at (long line, long column)
  {
    if (!map)
      script_error ("a location needs a 'source' line first");
    // Beyond this bound the line maps would drop the column, and once the
    // ordinary locations are spent a new map starts at 0 and its lines
    // would read as an earlier file's: a report at the wrong place is
    // worse than none.
    uint64_t location
      = map->start_location
        + ((uint64_t) (line - map->first_line) << map->column_and_range_bits)
        + ((uint64_t) column << map->range_bits);
    if (map->start_location == 0
        || location >= LINE_MAP_MAX_LOCATION_WITH_COLS)
      script_error ("no room is left among the locations for %ld:%ld", line,
                    column);
    return line_map_set_line_column_location (&set, map, (uint32_t) line,
                                              (uint32_t) column);
  }

  location_id point (cursor &c)
  {
    long line = number (c, 1, max_line, "line");
    if (*c.p != ':')
      script_error ("expected LINE:COL");
    c.p++;
    long column = number (c, 0, max_column, "column");
    return at (line, column);
  }

  // LINE:COL, LINE:COL-LINE:COL or "-".
  location_id parse (cursor &c)
  {
    c.skip_blanks ();
    if (*c.p == '-' && (c.p[1] == '\0' || c.p[1] == ' ' || c.p[1] == '\t'))
      {
        c.p++;
        return 0;
      }
    location_id start = point (c);
    if (*c.p != '-')
      return start;
    c.p++;
    location_id finish = point (c);
    return location_make (start, start, finish);
  }
};

host_locations *locations;

// Texts that must outlive a report: function names, which also serve as
// the functions' handles, and thread names.
std::set<std::string> interned;

const char *
intern (const std::string &text)
{
  return interned.insert (text).first->c_str ();
}

// One report being put together from its line and its indented lines.
struct report_build
{
  int kind;
  std::string text;
  ranged_location rl;
  int option = 0;
  report_metadata metadata;
  bool has_metadata = false;
  std::unique_ptr<recorded_event_path> path;
  int thread = 0;
  std::deque<std::string> texts;
  std::vector<std::unique_ptr<span_caption>> captions;
  std::vector<std::unique_ptr<report_rule>> rules;

  report_build () { ranged_location_init (&rl, &locations->set, 0, nullptr); }
  ~report_build () { ranged_location_release (&rl); }
  report_build (const report_build &) = delete;
  report_build &operator= (const report_build &) = delete;

  const char *keep (std::string text)
  {
    texts.push_back (std::move (text));
    return texts.back ().c_str ();
  }
  const span_caption *caption (std::string text)
  {
    captions.push_back (
      std::make_unique<plain_span_caption> (keep (std::move (text))));
    return captions.back ().get ();
  }
  recorded_event_path *event_path ()
  {
    if (!path)
      {
        path = std::make_unique<recorded_event_path> (
          global_diagnostics->formatter);
        rl.path = path.get ();
      }
    return path.get ();
  }
};

// The indented lines.  Those of the "before" phase shape the report and
// run before it is made; those of the "after" phase add to the report's
// group once it has been made.
enum item_phase
{
  BEFORE_REPORT,
  AFTER_REPORT
};

struct item_keyword
{
  const char *name;
  item_phase phase;
  void (*apply) (report_build &report, cursor &c);
};

void
item_range (report_build &r, cursor &c)
{
  location_id location = locations->parse (c);
  const span_caption *caption = nullptr;
  if (!c.at_end ())
    caption = r.caption (quoted (c));
  ranged_location_push_span (&r.rl, location, SPAN_UNDERLINE_ONLY, caption);
}

void
item_label (report_build &r, cursor &c)
{
  r.rl.inline_spans[0].caption = r.caption (quoted (c));
}

void
item_escape (report_build &r, cursor &)
{
  r.rl.escape_source = true;
}

void
item_insert (report_build &r, cursor &c)
{
  location_id location = locations->point (c);
  ranged_location_insert_before (&r.rl, location, quoted (c).c_str ());
}

void
item_replace (report_build &r, cursor &c)
{
  location_id location = locations->parse (c);
  ranged_location_replace (&r.rl, location, quoted (c).c_str ());
}

void
item_remove (report_build &r, cursor &c)
{
  ranged_location_remove (&r.rl, locations->parse (c));
}

void
item_option (report_build &r, cursor &c)
{
  std::string name = c.word ();
  const char *text = name.c_str ();
  if (*text == '-')
    text++;
  size_t index = lookup_option_text (text, host_language_mask);
  if (index >= option_index_count)
    script_error ("unknown option '%s'", name.c_str ());
  r.option = (int) index;
}

void
item_cwe (report_build &r, cursor &c)
{
  r.metadata.cwe = (int) number (c, 0, 0x7fffffff, "CWE number");
  r.has_metadata = true;
}

void
item_rule (report_build &r, cursor &c)
{
  r.rules.push_back (
    std::make_unique<report_rule> (r.keep (quoted (c)), nullptr));
  r.metadata.add_rule (r.rules.back ().get ());
  r.has_metadata = true;
}

void
item_event (report_build &r, cursor &c)
{
  location_id location = locations->parse (c);
  int depth = (int) number (c, -1000000, 1000000, "stack depth");
  std::string function = quoted (c);
  std::string text = quoted (c);
  r.event_path ()->record_thread_event (
    r.thread, location, function.empty () ? nullptr : intern (function),
    depth, "%s", text.c_str ());
}

void
item_thread (report_build &r, cursor &c)
{
  r.thread = r.event_path ()->record_thread (intern (quoted (c)));
}

// The rows' text without escapes, one line per row.
std::string
diagram_alt_text (const std::vector<styled_text> &rows)
{
  std::string text;
  for (const styled_text &row : rows)
    {
      if (&row != &rows.front ())
        text += '\n';
      for (const styled_unichar &cell : row.cells)
        {
          // A cell may hold a value beyond Unicode that the parser read
          // from a raw byte sequence.
          append_utf8 (text, cell.code > 0x10ffff ? 0xfffd : cell.code);
          for (uint32_t mark : cell.combining)
            append_utf8 (text, mark);
          if (cell.emoji)
            append_utf8 (text, 0xfe0f);
        }
    }
  return text;
}

// Frames the WIDTH x HEIGHT inside of the grid with the theme's lines.
void
paint_frame (const drawing_theme *theme, cell_grid *grid, int width,
             int height)
{
  int right = width + 1, bottom = height + 1;
  cell_grid_paint (grid, 0, 0,
                   theme->junction_char (DIRECTION_DOWN | DIRECTION_RIGHT));
  cell_grid_paint (grid, right, 0,
                   theme->junction_char (DIRECTION_DOWN | DIRECTION_LEFT));
  cell_grid_paint (grid, 0, bottom,
                   theme->junction_char (DIRECTION_UP | DIRECTION_RIGHT));
  cell_grid_paint (grid, right, bottom,
                   theme->junction_char (DIRECTION_UP | DIRECTION_LEFT));
  styled_unichar across
    = theme->junction_char (DIRECTION_LEFT | DIRECTION_RIGHT);
  cell_grid_fill (grid, 1, 0, width, 1, across);
  cell_grid_fill (grid, 1, bottom, width, 1, across);
  styled_unichar down = theme->junction_char (DIRECTION_UP | DIRECTION_DOWN);
  cell_grid_fill (grid, 0, 1, 1, height, down);
  cell_grid_fill (grid, right, 1, 1, height, down);
}

// Each text is one row of a boxed diagram shown under the report.
void
item_diagram (report_build &, cursor &c)
{
  style_registry registry;
  std::vector<styled_text> rows;
  int width = 0;
  do
    {
      rows.push_back (styled_text_from_escaped (&registry, quoted (c).c_str ()));
      width = std::max (width, styled_text_width (rows.back ()));
    }
  while (!c.at_end ());
  const drawing_theme *theme = global_diagnostics->theme;
  if (!theme)
    return;
  int height = (int) rows.size ();
  cell_grid grid;
  cell_grid_init (&grid, { width + 2, height + 2 }, &registry);
  paint_frame (theme, &grid, width, height);
  for (int y = 0; y < height; y++)
    cell_grid_paint_text (&grid, 1, y + 1, rows[y]);
  std::string alt_text = diagram_alt_text (rows);
  text_art_diagram diagram = { &grid, alt_text.c_str () };
  emit_diagram (global_diagnostics, &diagram);
}

const item_keyword item_keywords[] = {
  { "range", BEFORE_REPORT, item_range },
  { "label", BEFORE_REPORT, item_label },
  { "escape", BEFORE_REPORT, item_escape },
  { "insert", BEFORE_REPORT, item_insert },
  { "replace", BEFORE_REPORT, item_replace },
  { "remove", BEFORE_REPORT, item_remove },
  { "option", BEFORE_REPORT, item_option },
  { "cwe", BEFORE_REPORT, item_cwe },
  { "rule", BEFORE_REPORT, item_rule },
  { "event", BEFORE_REPORT, item_event },
  { "thread", BEFORE_REPORT, item_thread },
  { "diagram", AFTER_REPORT, item_diagram },
};

const item_keyword *
find_item_keyword (const std::string &name)
{
  for (const item_keyword &k : item_keywords)
    if (name == k.name)
      return &k;
  script_error ("unknown indented keyword '%s'", name.c_str ());
}

struct kind_keyword
{
  const char *name;
  int kind;
};

const kind_keyword kind_keywords[] = {
  { "error", REPORT_ERROR },   { "warning", REPORT_WARNING },
  { "pedwarn", REPORT_PEDWARN }, { "note", REPORT_NOTE },
  { "fatal", REPORT_FATAL },   { "sorry", REPORT_SORRY },
  { "ice", REPORT_ICE },
};

const kind_keyword *
find_kind (const std::string &name)
{
  for (const kind_keyword &k : kind_keywords)
    if (name == k.name)
      return &k;
  return nullptr;
}

bool
emit (report_build &r, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  bool emitted = emit_meta_va (r.kind, &r.rl,
                               r.has_metadata ? &r.metadata : nullptr,
                               r.option, format, &ap);
  va_end (ap);
  return emitted;
}

// One script line with its number.
struct script_line
{
  unsigned number;
  std::string text;
};

bool
indented (const script_line &line)
{
  return line.text[0] == ' ' || line.text[0] == '\t';
}

// Applies the indented lines of PHASE in order.
void
apply_items (report_build &r, const std::vector<script_line> &items,
             item_phase phase)
{
  for (const script_line &item : items)
    {
      where.line = item.number;
      cursor c = { item.text.c_str () };
      const item_keyword *keyword = find_item_keyword (c.word ());
      if (keyword->phase != phase)
        continue;
      keyword->apply (r, c);
      c.expect_end ();
    }
}

void
run_report (const kind_keyword *kind, cursor &c,
            const std::vector<script_line> &items, bool in_group)
{
  report_build r;
  r.kind = kind->kind;
  ranged_location_set_span (&r.rl, 0, locations->parse (c),
                            SPAN_UNDERLINE_WITH_CARET);
  r.text = quoted (c);
  c.expect_end ();
  unsigned report_line = where.line;
  apply_items (r, items, BEFORE_REPORT);
  if (!in_group)
    open_report_group ();
  where.line = report_line;
  emit (r, "%s", r.text.c_str ());
  apply_items (r, items, AFTER_REPORT);
  if (!in_group)
    close_report_group ();
}

std::vector<script_line>
read_script (const char *name)
{
  FILE *f = fopen (name, "r");
  if (!f)
    {
      fprintf (stderr, "diag-host: cannot open %s: %s\n", name,
               strerror (errno));
      exit (2);
    }
  std::vector<script_line> lines;
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  unsigned number = 0;
  while ((length = getline (&buffer, &capacity, f)) >= 0)
    {
      number++;
      std::string text (buffer, (size_t) length);
      while (!text.empty () && (text.back () == '\n' || text.back () == '\r'))
        text.pop_back ();
      size_t first = text.find_first_not_of (" \t");
      if (first == std::string::npos || text[first] == '#')
        continue;
      lines.push_back ({ number, text });
    }
  free (buffer);
  fclose (f);
  return lines;
}

void
run_script (const char *name)
{
  where = { name, 0 };
  std::vector<script_line> lines = read_script (name);
  bool in_group = false;
  for (size_t i = 0; i < lines.size ();)
    {
      const script_line &line = lines[i++];
      where.line = line.number;
      if (indented (line))
        script_error ("an indented line needs a report above it");
      cursor c = { line.text.c_str () };
      std::string keyword = c.word ();
      if (keyword == "source")
        {
          c.skip_blanks ();
          if (!*c.p)
            script_error ("'source' needs a path");
          locations->enter (c.p);
        }
      else if (keyword == "group" || keyword == "end")
        {
          c.expect_end ();
          if (in_group == (keyword == "group"))
            script_error ("unbalanced '%s'", keyword.c_str ());
          in_group = keyword == "group";
          if (in_group)
            open_report_group ();
          else
            close_report_group ();
        }
      else if (const kind_keyword *kind = find_kind (keyword))
        {
          std::vector<script_line> items;
          while (i < lines.size () && indented (lines[i]))
            items.push_back (lines[i++]);
          run_report (kind, c, items, in_group);
        }
      else
        script_error ("unknown keyword '%s'", keyword.c_str ());
    }
  if (in_group)
    script_error ("'group' without 'end'");
}

// A dump base is the start of a file name: an empty one, or one that ends
// in '/', would have the outputs written as hidden files.
void
check_dump_base (const parsed_option &option)
{
  if (option.option_index != OPT_dumpbase || !option.argument)
    return;
  size_t length = strlen (option.argument);
  if (length == 0 || option.argument[length - 1] == '/')
    {
      fprintf (stderr,
               "diag-host: -dumpbase '%s' names no file: it must not be "
               "empty or end in '/'\n",
               option.argument);
      exit (2);
    }
}

void
apply_options (int argc, char **argv, const char *script)
{
  option_settings *settings = &global_option_settings;
  settings->main_input_base_name = script;

  parsed_option *decoded;
  unsigned count;
  decode_argument_vector (argc, argv, host_language_mask, &decoded, &count);
  for (unsigned i = 1; i < count; i++)
    {
      if (decoded[i].option_index == option_index_input_file)
        {
          fprintf (stderr, "diag-host: only one script, given last\n");
          exit (2);
        }
      check_dump_base (decoded[i]);
    }
  option_handler_set handlers = {};
  handlers.unknown_option_callback = report_unknown_option;
  handlers.wrong_language_callback = report_other_language_option;
  handlers.entry_count = 2;
  handlers.entries[0] = { common_handle_option, option_class_common };
  handlers.entries[1] = { target_handle_option, option_class_target };
  auto apply = [&] (const parsed_option &option) {
    read_cmdline_option (settings, &explicit_option_settings, &option, 0,
                         host_language_mask, &handlers, global_diagnostics);
  };
  apply_output_format_first (decoded, count, apply);
  free (decoded);
}

} // namespace

int
main (int argc, char **argv)
{
  if (argc < 2)
    {
      fprintf (stderr, "usage: diag-host [OPTION...] SCRIPT\n");
      return 2;
    }
  set_program_name ("diag-host");
  diagnostics_state *state = global_diagnostics;
  prepare_option_obstack ();
  init_options_struct (&global_option_settings, &explicit_option_settings);
  start_proper_diagnostics (host_language_mask);

  const char *script = argv[argc - 1];
  // The script is not an option: the vector handed to decoding ends
  // before it.
  argv[argc - 1] = nullptr;
  apply_options (argc - 1, argv, script);
  bool generate_patch
    = option_field_value (&global_option_settings,
                          OPT_fdiagnostics_generate_patch)
      != 0;
  if (generate_patch)
    create_edit_context (state);

  host_locations maps;
  locations = &maps;
  run_script (script);

  if (generate_patch && state->edit_context)
    if (char *diff = fixit_workspace_diff (state->edit_context, true))
      {
        fputs (diff, stderr);
        free (diff);
      }
  // Shutting down writes the JSON or SARIF document, whose loss the
  // status must show.
  shutdown_diagnostics (state);
  return proper_exit_status (state);
}
