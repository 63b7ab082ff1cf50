/* Preprocessed text in the conventional form: a line marker when the
   file changes or the output would lie more than 8 lines from its source,
   blank lines for smaller gaps, one blank before a token that had white
   space before it or would paste with the one before.  */
#include "text-output.h"

#include "host-input.h"
#include "host-options.h"

#include "libvesk/buffer.h"
#include "libvesk/directives-only.h"
#include "libvesk/directives.h"
#include "libvesk/expr.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
#include "locations/line-map.h"

#include <cstdarg>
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
  /* -dM: the text is read but not written.  */
  bool silent;
  /* Inside begin_main_file.  */
  bool starting;
  /* A padding token stood for a macro name that began a logical line.  */
  bool line_start_pending;
};

text_printer printer;

/* Directory records of the chains live as long as the run.  */
std::deque<search_dir> chain_records;
std::deque<std::string> chain_names;

void
end_output_line ()
{
  if (printer.printed && !printer.silent)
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
  if (printer.markers && !printer.silent)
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
  if (printer.markers && !printer.silent)
    for (; printer.source_line < line; printer.source_line++)
      putc ('\n', printer.out);
  printer.source_line = line;
}

void
on_enter_file (preprocessor_state *, const file_line_map *map)
{
  if (!map || printer.starting)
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

/* Padding tokens say where white space stood around a macro expansion:
   SOURCE is the token whose white space counts, and a padding token
   without source asks that the neighbours not be glued together.  */
struct padding_memory
{
  bool avoid_paste;
  const preprocessing_token *source;
};

padding_memory padding;

void
note_padding (const preprocessing_token *token)
{
  if (token->value.source && (token->value.source->flags & TF_LINE_START))
    printer.line_start_pending = true;
  padding.avoid_paste = true;
  if (!padding.source
      || (!(padding.source->flags & TF_SPACE_BEFORE) && !token->value.source))
    padding.source = token->value.source;
}

bool
space_wanted (preprocessor_state *state, const preprocessing_token *token)
{
  if (!padding.avoid_paste)
    return token->flags & TF_SPACE_BEFORE;
  const preprocessing_token *source = padding.source ? padding.source : token;
  return (source->flags & TF_SPACE_BEFORE)
         || (printer.previous
             && tokens_would_paste (state, printer.previous, token));
}

/* LOCATION is the token's virtual location: tokens of a macro expansion
   stand on the line of its expansion point.  */
void
write_token (preprocessor_state *state, const preprocessing_token *token,
             location_id location)
{
  if (printer.silent)
    return;
  /* Without line markers a logical line stays one output line, also
     when line splices spread it over several source lines; only a token
     that may start a line needs its own line looked up.  */
  uint32_t line = !printer.markers && printer.printed
                          && !printer.line_start_pending
                          && !(token->flags & TF_LINE_START)
                      ? printer.source_line
                      : line_of (state, location);
  printer.line_start_pending = false;
  if (!printer.printed || line != printer.source_line)
    {
      if (line != printer.source_line || printer.printed)
        move_to_line (line);
      printer.previous = nullptr;
      padding = {};
    }
  if (space_wanted (state, token)
      || (printer.previous && !(token->flags & TF_SPACE_BEFORE)
          && !padding.avoid_paste
          && tokens_would_paste (state, printer.previous, token)))
    putc_unlocked (' ', printer.out);
  padding = {};
  token_write (token, printer.out);
  printer.printed = true;
  printer.previous = token;
}

/* -fdirectives-only: text passes through as written; after a directive
   the output catches up with the source line; module control lines come
   as tokens.  */
void
write_directives_only (preprocessor_state *state, int kind, void *data, ...)
{
  va_list args;
  va_start (args, data);
  if (kind == 0)
    {
      unsigned line_breaks = va_arg (args, unsigned);
      const unsigned char *text = va_arg (args, const unsigned char *);
      size_t length = va_arg (args, size_t);
      if (!printer.silent)
        fwrite (text, 1, length, printer.out);
      printer.source_line += line_breaks;
      printer.printed = length && text[length - 1] != '\n';
    }
  else if (kind == 1)
    move_to_line (line_of (state, va_arg (args, location_id)));
  else
    {
      const preprocessing_token *token
        = va_arg (args, const preprocessing_token *);
      location_id location = va_arg (args, location_id);
      if (token->kind == TOKEN_PRAGMA_EOL)
        end_output_line ();
      else
        write_token (state, token, location);
    }
  va_end (args);
}

/* -dD and -dN: a definition or removal written where it stands.  */
void
write_directive_line (preprocessor_state *state, location_id location,
                      const char *directive, const unsigned char *text)
{
  if (printer.silent)
    return;
  move_to_line (line_of (state, location));
  fprintf (printer.out, "#%s %s\n", directive,
           reinterpret_cast<const char *> (text));
  printer.source_line++;
  printer.previous = nullptr;
}

char dump_letter;

void
on_macro_defined (preprocessor_state *state, location_id location,
                  ident_node *node)
{
  const unsigned char *text = dump_letter == 'N'
                                ? node->text
                                : definition_of_macro_node (state, node);
  if (text)
    write_directive_line (state, location, "define", text);
}

void
on_macro_undefined (preprocessor_state *state, location_id location,
                    ident_node *node)
{
  write_directive_line (state, location, "undef", node->text);
}

/* A pragma the library does not know is passed on as it stands.  */
void
on_deferred_pragma (preprocessor_state *state, location_id location)
{
  if (printer.silent)
    {
      while (next_expanded_token (state)->kind != TOKEN_EOF)
        ;
      return;
    }
  move_to_line (line_of (state, location));
  fputs ("#pragma", printer.out);
  for (;;)
    {
      const preprocessing_token *token = next_expanded_token (state);
      if (token->kind == TOKEN_EOF)
        break;
      if (token->kind == TOKEN_PADDING)
        continue;
      putc (' ', printer.out);
      token_write (token, printer.out);
    }
  putc ('\n', printer.out);
  printer.source_line++;
  printer.previous = nullptr;
}

int
write_macro_definition (void *state, ident_node *node, void *)
{
  if (node_type (node) == NODE_USER_MACRO)
    {
      const unsigned char *text = definition_of_macro_node (
        static_cast<preprocessor_state *> (state), node);
      if (text)
        fprintf (printer.out, "#define %s\n",
                 reinterpret_cast<const char *> (text));
    }
  return 1;
}

/* A traditional-mode line: the scanner's output buffer as it stands.  */
void
write_traditional_line (preprocessor_state *state)
{
  const auto &text = state->traditional_output;
  if (printer.silent)
    return;
  move_to_line (line_of (state, text.first_line));
  fwrite (text.base, 1, (size_t) (text.current - text.base), printer.out);
  for (const unsigned char *p = text.base; p < text.current; p++)
    printer.source_line += *p == '\n';
  printer.printed = true;
  end_output_line ();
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
              false, nullptr, line.dump_letter == 'M', false, false };
  dump_letter = line.dump_letter;
  /* A host may preprocess several texts in one process: the padding seen
     last points into the tokens of a state that may be gone.  */
  padding = {};
  preprocessor_hooks *hooks = get_preprocessor_hooks (state);
  hooks->on_enter_file = on_enter_file;
  hooks->on_deferred_pragma = on_deferred_pragma;
  if (dump_letter == 'D' || dump_letter == 'N')
    {
      hooks->on_macro_defined = on_macro_defined;
      hooks->on_macro_undefined = on_macro_undefined;
    }
  if (printer.keep_includes)
    hooks->on_include_directive = on_include_directive;
  /* -H lists the headers, not the main file.  */
  /* The main file's first maps may be merged before begin_main_file
     returns, so only the map that survives is announced.  */
  printer.starting = true;
  bool begun = begin_main_file (state, line.file, false);
  printer.starting = false;
  if (!begun)
    return;
  on_enter_file (state, last_file_map (get_line_map_set (state)));
  get_line_map_set (state)->trace_includes = line.list_headers;
  host_input input = { state, &line, 0 };
  begin_forced_files (&input);
  if (state->settings.directives_only_mode)
    cpp_directive_only_process (state, nullptr, write_directives_only);
  else if (state->settings.traditional_mode)
    for (;;)
      {
        if (trad_fetch_line (state))
          write_traditional_line (state);
        else if (!state->current_buffer)
          break;
        else
          begin_next_include (&input);
      }
  else
    for (;;)
      {
        location_id location = 0;
        const preprocessing_token *token
          = next_input_token (&input, &location);
        if (token->kind == TOKEN_EOF)
          break;
        if (token->kind == TOKEN_PADDING)
          note_padding (token);
        else
          write_token (state, token, location);
      }
  end_output_line ();
  if (printer.silent)
    walk_identifiers (state, write_macro_definition, nullptr);
}
