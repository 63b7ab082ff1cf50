/* Preprocessed text in the conventional form: a line marker when the
   file changes or the output would lie more than 8 lines from its source,
   blank lines for smaller gaps, one blank before a token that had white
   space before it or would paste with the one before.  */
#include "text-output.h"

#include "host-options.h"

#include "libvesk/buffer.h"
#include "libvesk/directives.h"
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"

#include <cstring>
#include <deque>
#include <string>

namespace {

enum
{
  LARGEST_BLANK_GAP = 8
};

struct text_printer
{
  FILE *out;
  bool markers;
  bool keep_includes;
  /* The source line the next output line stands for.  */
  uint32_t source_line;
  const char *file;
  /* Something was written on the current output line.  */
  bool printed;
  const preprocessing_token *previous;
};

text_printer printer;

/* Directory records of the chains live as long as the run.  */
std::deque<search_dir> chain_records;
std::deque<std::string> chain_names;

void
end_output_line ()
{
  if (printer.printed)
    {
      putc ('\n', printer.out);
      printer.printed = false;
      printer.source_line++;
    }
}

void
write_marker (uint32_t line, const char *file, const char *flags)
{
  end_output_line ();
  if (printer.markers)
    fprintf (printer.out, "# %u \"%s\"%s\n", line, file, flags);
  printer.source_line = line;
  printer.file = file;
  printer.previous = nullptr;
}

/* Brings the output to source LINE of the current file.  */
void
move_to_line (uint32_t line)
{
  end_output_line ();
  if (line < printer.source_line
      || line - printer.source_line > LARGEST_BLANK_GAP)
    {
      write_marker (line, printer.file, "");
      return;
    }
  if (printer.markers)
    for (; printer.source_line < line; printer.source_line++)
      putc ('\n', printer.out);
  printer.source_line = line;
}

void
on_enter_file (preprocessor_state *, const file_line_map *map)
{
  if (!map)
    return;
  std::string flags;
  if (map->reason == LC_ENTER && map->included_from)
    flags += " 1";
  else if (map->reason == LC_LEAVE)
    flags += " 2";
  if (map->system_level)
    flags += " 3";
  write_marker (map->first_line, map->file_name, flags.c_str ());
}

void
on_include_directive (preprocessor_state *state, location_id location,
                      const unsigned char *directive, const char *header,
                      int angled, const preprocessing_token **)
{
  line_map_set *maps = get_line_map_set (state);
  const file_line_map *map = last_file_map (maps);
  move_to_line (map ? file_map_line (map, location) : printer.source_line);
  fprintf (printer.out, "#%s %c%s%c\n", directive, angled ? '<' : '"',
           header, angled ? '>' : '"');
  printer.source_line++;
}

uint32_t
line_of (preprocessor_state *state, location_id location)
{
  line_map_set *maps = get_line_map_set (state);
  const line_map *map = nullptr;
  location_id where = linemap_resolve_location (maps, location, 0, &map);
  return (uint32_t) linemap_expand_location (maps, map, where).line;
}

void
write_token (preprocessor_state *state, const preprocessing_token *token)
{
  uint32_t line = line_of (state, token->location);
  if (!printer.printed || line != printer.source_line)
    {
      if (line != printer.source_line || printer.printed)
        move_to_line (line);
      printer.previous = nullptr;
    }
  if ((token->flags & TF_SPACE_BEFORE)
      || (printer.previous
          && tokens_would_paste (state, printer.previous, token)))
    putc (' ', printer.out);
  token_write (token, printer.out);
  printer.printed = true;
  printer.previous = token;
}

void
add_chain (const std::vector<std::string> &dirs, unsigned char level,
           search_dir **head, search_dir **tail)
{
  for (const std::string &dir : dirs)
    {
      chain_names.push_back (dir);
      chain_records.push_back ({});
      search_dir *record = &chain_records.back ();
      record->name = chain_names.back ().c_str ();
      record->system_level = level;
      if (*tail)
        (*tail)->next = record;
      else
        *head = record;
      *tail = record;
    }
}

} // namespace

void
install_host_search_chains (preprocessor_state *state,
                            const host_command_line &line)
{
  search_dir *quote = nullptr, *tail = nullptr;
  add_chain (line.quote_dirs, 0, &quote, &tail);
  search_dir *bracket = nullptr, *bracket_tail = nullptr;
  add_chain (line.bracket_dirs, 0, &bracket, &bracket_tail);
  add_chain (line.system_dirs, 1, &bracket, &bracket_tail);
  add_chain (line.after_dirs, 1, &bracket, &bracket_tail);
  if (tail)
    tail->next = bracket;
  else
    quote = bracket;
  install_search_chains (state, quote, bracket, false);
}

void
write_preprocessed_text (preprocessor_state *state,
                         const host_command_line &line, FILE *out)
{
  printer = { out, !line.no_line_markers, line.dump_letter == 'I', 1, "",
              false, nullptr };
  preprocessor_hooks *hooks = get_preprocessor_hooks (state);
  hooks->on_enter_file = on_enter_file;
  if (printer.keep_includes)
    hooks->on_include_directive = on_include_directive;
  /* -H lists the headers, not the main file.  */
  if (!begin_main_file (state, line.file, false))
    return;
  get_line_map_set (state)->trace_includes = line.list_headers;
  size_t next_include = 0;
  auto push_next_include = [&] () {
    while (next_include < line.includes.size ())
      if (push_command_line_include (state,
                                     line.includes[next_include++].c_str ()))
        {
          state->current_buffer->return_at_eof = true;
          return;
        }
  };
  push_next_include ();
  for (;;)
    {
      const preprocessing_token *token = next_expanded_token_at (state,
                                                                 nullptr);
      if (token->kind == TOKEN_EOF)
        {
          if (!state->current_buffer)
            break;
          push_next_include ();
          continue;
        }
      if (token->kind != TOKEN_PADDING)
        write_token (state, token);
    }
  end_output_line ();
  if (line.list_headers)
    suggest_include_guards (state);
}
