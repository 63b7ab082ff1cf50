/* pp-host: the preprocessor library seen end to end.  It plays the part of
   a compiler proper: decodes its command line with the option table under
   the input's language, applies the diagnostics options through the common
   handler and the preprocessor options to a preprocessing state, reports
   through the diagnostics library, and then runs the requested mode.

     pp-host [--tokens | --convert] [OPTION...] FILE  */
#include "diagnostics/diagnostics.h"
#include "libvesk/errors.h"
#include "libvesk/buffer.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
#include "libvesk/pragmas.h"
#include "locations/input.h"
#include "locations/line-map.h"
#include "options/options.h"
#include "utility/alloc.h"
#include "utility/big-block.h"
#include "utility/paths.h"

#include "../proper-host.h"
#include "host-deps.h"
#include "host-input.h"
#include "host-options.h"
#include "host-reports.h"
#include "text-output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : unsigned
{
  HOST_RANGE_BITS = 5
};

enum host_mode
{
  MODE_TEXT,
  MODE_TOKENS,
  MODE_CONVERT
};

/* Splits off the host's own words: the mode, -x and -o.  */
bool
take_host_words (int argc, char **argv, host_command_line *line,
                 std::vector<char *> *rest)
{
  rest->push_back (argv[0]);
  for (int i = 1; i < argc; i++)
    {
      const char *word = argv[i];
      if (strcmp (word, "--tokens") == 0 || strcmp (word, "--convert") == 0)
        {
          if (line->mode != MODE_TEXT)
            return false;
          line->mode = word[2] == 't' ? MODE_TOKENS : MODE_CONVERT;
        }
      else if ((strcmp (word, "-x") == 0 || strcmp (word, "-o") == 0)
               && i + 1 < argc)
        (word[1] == 'x' ? line->x_language : line->output) = argv[++i];
      else if (strncmp (word, "-x", 2) == 0 && word[2])
        line->x_language = word + 2;
      else if (strncmp (word, "-o", 2) == 0 && word[2])
        line->output = word + 2;
      else
        rest->push_back (argv[i]);
    }
  rest->push_back (nullptr);
  return true;
}

/* Finds the one input file among the decoded words.  */
void
take_input_file (const parsed_option *decoded, unsigned count,
                 host_command_line *line)
{
  for (unsigned i = 1; i < count; i++)
    if (decoded[i].option_index == option_index_input_file)
      {
        if (line->file)
          host_fatal_error ("too many input files");
        line->file = decoded[i].argument;
      }
  if (!line->file)
    host_fatal_error ("no input files");
}

void
apply_all_options (host_command_line *line, const parsed_option *decoded,
                   unsigned count, preprocessor_state *state)
{
  option_handler_set handlers;
  init_host_handler_set (&handlers, line);
  copy_preprocessor_warnings_to_options (&global_option_settings,
                                         get_preprocessor_settings (state));
  /* A compiler proper shows #warning texts unless told -Wno-cpp.  */
  global_option_settings.warn_cpp = 1;
  auto apply = [&] (const parsed_option &option) {
    if (option.option_index == option_index_input_file)
      return;
    note_dump_letters (line, &option);
    read_cmdline_option (&global_option_settings, &explicit_option_settings,
                         &option, 0,
                         line->language->mask | option_class_common,
                         &handlers, global_diagnostics);
  };
  apply_output_format_first (decoded, count, apply);
  for (size_t index = 0; index < option_index_count; index++)
    copy_option_to_preprocessor (&global_option_settings, index,
                                 get_preprocessor_settings (state));
  apply_host_settings (line, state);
}

FILE *
open_output (const host_command_line &line)
{
  if (!line.output || strcmp (line.output, "-") == 0)
    return stdout;
  FILE *out = fopen (line.output, "wb");
  if (!out)
    host_fatal_error ("opening output file %s: %s", line.output,
                      errno_text (errno));
  return out;
}

/* Where the text goes when only the dependency rules are wanted.  */
FILE *
open_discard ()
{
  FILE *out = fopen ("/dev/null", "w");
  if (!out)
    host_fatal_error ("opening /dev/null: %s", errno_text (errno));
  return out;
}

void
close_output (FILE *out, const host_command_line &line)
{
  if ((out == stdout ? fflush (out) : fclose (out)) != 0)
    host_error (0, "writing output file %s: %s",
                line.output ? line.output : "stdout", errno_text (errno));
}

/* The input file in the input character set, as UTF-8.  */
decoded_file_text
read_input (preprocessor_state *state, const host_command_line &line)
{
  const char *charset = get_preprocessor_settings (state)->input_charset_name;
  return read_source_file (state, line.file, charset, 0);
}

/* The whole file in the input character set, written as UTF-8.  */
void
run_convert (preprocessor_state *state, const host_command_line &line)
{
  decoded_file_text text = read_input (state, line);
  if (!text.allocation)
    return;
  FILE *out = open_output (line);
  fwrite (text.text, 1, text.length, out);
  close_output (out, line);
  free (text.allocation);
}

/* One line per token of the stream: kind, spelling as written, the line
   and column of its expansion point, then its white-space flags.  */
void
write_token_line (preprocessor_state *state, const preprocessing_token *token,
                  location_id location, FILE *out)
{
  line_map_set *maps = get_line_map_set (state);
  const line_map *map = nullptr;
  location_id where
    = linemap_resolve_location (maps, location, 0, &map);
  resolved_position position = linemap_expand_location (maps, map, where);
  std::string spelling (token_spelling_length (token), '\0');
  unsigned char *start = reinterpret_cast<unsigned char *> (&spelling[0]);
  spelling.resize ((size_t) (token_spell_into (state, token, start, true)
                             - start));
  fprintf (out, "%s '%s' %d:%d%s%s\n", token_kinds[token->kind].text,
           spelling.c_str (), position.line, position.column,
           token->flags & TF_SPACE_BEFORE ? " space" : "",
           token->flags & TF_LINE_START ? " bol" : "");
}

/* The macro-expanded stream, one line per token, with the -imacros and
   -include files read as the text mode reads them.  */
void
run_tokens (preprocessor_state *state, const host_command_line &line)
{
  install_host_search_chains (state, line);
  if (!begin_main_file (state, line.file, false))
    return;
  FILE *out = open_output (line);
  host_input input = { state, &line, 0 };
  begin_forced_files (&input);
  for (;;)
    {
      location_id location = 0;
      const preprocessing_token *token = next_input_token (&input, &location);
      if (token->kind == TOKEN_EOF)
        break;
      if (token->kind != TOKEN_PADDING)
        write_token_line (state, token, location, out);
    }
  close_output (out, line);
}

/* SOURCE_DATE_EPOCH fixes the build time, as a compiler proper lets it
   for reproducible builds; -1 when it is unset or not a plain number.  */
int64_t
build_epoch_from_environment (preprocessor_state *)
{
  const char *text = getenv ("SOURCE_DATE_EPOCH");
  if (!text || !*text)
    return -1;
  char *end;
  errno = 0;
  long long value = strtoll (text, &end, 10);
  if (errno || *end || value < 0 || value > 253402300799LL)
    {
      host_error (0, "environment variable %qs must expand to a "
                  "non-negative integer less than or equal to %wd",
                  "SOURCE_DATE_EPOCH", (int64_t) 253402300799LL);
      return -1;
    }
  return value;
}

/* __has_feature and __has_extension: the host reads the parenthesized
   name itself, as a compiler proper does, and knows no features.  */
int
answer_no_feature (preprocessor_state *state, int)
{
  const preprocessing_token *token;
  for (int i = 0; i < 3; i++)
    {
      do
        token = next_expanded_token (state);
      while (token->kind == TOKEN_PADDING);
      static const uint8_t expected[] = { TOKEN_OPEN_PAREN, TOKEN_NAME,
                                          TOKEN_CLOSE_PAREN };
      if (token->kind != expected[i])
        {
          if (token->kind == TOKEN_EOF)
            _cpp_backup_tokens (state, 1);
          host_error (token->location,
                      "missing '(', feature name or ')' after "
                      "%<__has_feature%>");
          return 0;
        }
    }
  return 0;
}

/* The parenthesized operand of an attribute or built-in query, read to
   its balancing ')' since an attribute may carry a scope and arguments.  */
void
skip_query_operand (preprocessor_state *state, const char *query)
{
  const preprocessing_token *token;
  int depth = 0;
  do
    {
      do
        token = next_expanded_token (state);
      while (token->kind == TOKEN_PADDING);
      if (token->kind == TOKEN_EOF || (depth == 0
                                       && token->kind != TOKEN_OPEN_PAREN))
        {
          if (token->kind == TOKEN_EOF)
            _cpp_backup_tokens (state, 1);
          host_error (token->location, "missing '(' or ')' after %qs", query);
          return;
        }
      if (token->kind == TOKEN_OPEN_PAREN)
        depth++;
      else if (token->kind == TOKEN_CLOSE_PAREN)
        depth--;
    }
  while (depth > 0);
}

/* The host is a compiler proper without attributes or built-in
   functions: every query answers 0.  */
int
answer_no_attribute (preprocessor_state *state, int standard_syntax)
{
  skip_query_operand (state, standard_syntax ? "__has_c_attribute"
                                             : "__has_attribute");
  return 0;
}

int
answer_no_builtin (preprocessor_state *state)
{
  skip_query_operand (state, "__has_builtin");
  return 0;
}

/* The library's own predefined macros, then -D, -U and -A in
   command-line order, as a compiler proper applies them before the
   main file.  */
void
apply_command_line_definitions (preprocessor_state *state,
                                const host_command_line &line)
{
  define_standard_macros (state, true);
  for (const command_line_directive &directive : line.directives)
    {
      const char *text = directive.text.c_str ();
      if (directive.kind == 'D')
        define_from_option (state, text);
      else if (directive.kind == 'U')
        undefine_from_option (state, text);
      else if (text[0] == '-')
        unassert_from_option (state, text + 1);
      else
        assert_from_option (state, text);
    }
}

} // namespace

int
main (int argc, char **argv)
{
  set_program_name (argv[0]);
  prepare_option_obstack ();
  init_options_struct (&global_option_settings, &explicit_option_settings);

  host_command_line line = {};
  std::vector<char *> words;
  if (!take_host_words (argc, argv, &line, &words))
    {
      fprintf (stderr, "usage: %s [--tokens | --convert] [OPTION...] FILE\n",
               program_name);
      return 1;
    }

  /* The first decoding only finds the input, whose suffix may choose the
     language; the options are decoded again under that language.  */
  parsed_option *decoded;
  unsigned count;
  decode_argument_vector ((int) words.size () - 1, words.data (),
                          host_language_masks | option_class_common,
                          &decoded, &count);
  stdio_skip_locking ();
  start_proper_diagnostics (0);
  take_input_file (decoded, count, &line);
  free (decoded);
  /* Without -dumpbase a JSON or SARIF file is named after the input, as
     the diagnostics host names it after its script.  */
  global_option_settings.main_input_base_name = line.file;
  line.language = choose_language (line.x_language, line.file);
  decode_argument_vector ((int) words.size () - 1, words.data (),
                          line.language->mask | option_class_common, &decoded,
                          &count);
  global_diagnostics->language_mask = line.language->mask;

  line_map_set maps;
  line_map_set_init (&maps, 1);
  /* The expansion maps' array grows to tens of megabytes on macro-heavy
     input; in a big block it grows without a copy, which would hold the
     old array and the new at once.  */
  maps.reallocator = big_block_resize;
  maps.releaser = big_block_put;
  /* As a compiler proper does: a token's range then packs into its
     location, and only a token wider than the range bits allow takes an
     ad-hoc entry.  Without them every token of more than one column
     would.  */
  maps.default_range_bits = HOST_RANGE_BITS;
  current_line_map_set = &maps;
  preprocessor_state *state = create_preprocessor (
    choose_language_row (&line, decoded, count), nullptr, &maps, nullptr);
  get_preprocessor_hooks (state)->emit_diagnostic = emit_library_report;
  get_preprocessor_hooks (state)->query_build_epoch
    = build_epoch_from_environment;
  get_preprocessor_hooks (state)->query_feature = answer_no_feature;
  get_preprocessor_hooks (state)->query_attribute = answer_no_attribute;
  get_preprocessor_hooks (state)->query_builtin = answer_no_builtin;
  apply_all_options (&line, decoded, count, state);
  finish_option_setup (state);

  /* Traditional mode has no token stream of its own: its text is only
     ever given back as text.  */
  bool refused = line.mode == MODE_TOKENS
                 && get_preprocessor_settings (state)->traditional_mode;
  if (refused)
    fprintf (stderr, "%s: --tokens cannot be used with -traditional-cpp\n",
             program_name);
  else if (line.mode == MODE_CONVERT)
    run_convert (state, line);
  else if (line.mode == MODE_TOKENS)
    {
      init_converters (state);
      apply_command_line_definitions (state, line);
      run_tokens (state, line);
    }
  else
    {
      init_converters (state);
      apply_command_line_definitions (state, line);
      install_host_search_chains (state, line);
      start_dependency_output (state, line);
      FILE *out
        = dependencies_only (line) ? open_discard () : open_output (line);
      write_preprocessed_text (state, line, out);
      if (dependencies_only (line))
        fclose (out);
      else
        close_output (out, line);
      finish_dependency_output (state, line);
    }

  /* A JSON or SARIF document is written only when the state is shut down,
     while the file names its locations point at are still there; its loss
     must show in the status.  The plain text has nothing left to write,
     and its run ends without the clean-up, as a compiler proper's does.
     The sink installed decides, not the format's last value: text given
     after a document format keeps the document.  */
  end_library_report_group ();
  if (!dynamic_cast<const plain_text_sink *> (global_diagnostics->sink))
    shutdown_diagnostics (global_diagnostics);
  destroy_preprocessor (state);
  free (decoded);
  current_line_map_set = nullptr;
  line_map_set_free (&maps);
  return refused ? 1 : proper_exit_status (global_diagnostics);
}
