/* Fuzz target of the preprocessor.  The input's first byte is
   ROW + LANGUAGE_ROW_COUNT * N: ROW chooses the language row, N (0 to 9)
   a row of `location_settings`, the macro-expansion tracking level and
   the line maps' range bits.  N 0 is the library's defaults (level 2, no
   range bits), so that an input whose first byte is below the row count
   keeps the settings it was found with.  The second byte chooses how the
   text is read and given back:

     bit 0  the macro-expanded token stream instead of the text output
            (not in traditional mode, whose text is only read as text),
            with the names of skipped groups interned as for a host
            that walks the identifier table; the text output leaves
            them out, as a run without a dump of the macros does
     bit 1  traditional mode          bit 2  directives-only mode
     bit 3  trigraphs                 bit 4  comments kept
     bit 5  UCNs and extended characters in identifiers
     bits 6-7  the bidirectional-control warning mode

   The rest is cut at "\x01" bytes into the main file and the include files
   a.h, b.h and c.h, written to the scratch directory, which is both the
   quote chain and, as a system directory, the bracket chain.  Reading is
   confined to the scratch directory, so that an #include of any absolute
   path opens nothing outside it.

   Each input is read twice: with the scan that passes the plain lines of
   skipped groups, and with every skipped line lexed.  The scan restates
   the lexer, so any difference between the two readings in the output (the
   text, or each token of the stream with its locations), in the reports
   (each with its level, locations and message) or in whether the reading
   ended early is a finding: the target aborts with both.

   Shapes that take exponential time or memory by design (macros whose
   expansions multiply, traditional mode's recursion through 20 contexts,
   files that include each other) are bounded here rather than by the
   engine's timeout, so that a timeout or running out of memory is a
   finding.  */
#include "fuzz/fuzz-support.h"
#include "tests/tools/pp-host/host-options.h"
#include "tests/tools/pp-host/text-output.h"

#include "libvesk/charset-conversion.h"
#include "libvesk/files.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/macro.h"
#include "locations/line-map.h"
#include "locations/ranged-location.h"
#include "utility/big-block.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const file_names[] = { "main.c", "a.h", "b.h", "c.h" };

/* What the reading under way gave: its reports and, in the token stream
   mode, its tokens (the text goes to the run's stream).  */
std::string reports;
std::string stream_tokens;

void
append_number (std::string *to, uint64_t n)
{
  char digits[24];
  snprintf (digits, sizeof digits, " %llu", (unsigned long long) n);
  *to += digits;
}

/* An ad-hoc location's number depends on the entries made before it, and
   the lexer makes some for the tokens of skipped lines that the scan never
   reads: what it stands for is compared instead.  */
void
append_location (std::string *to, line_map_set *maps, location_id location)
{
  if (!location_is_adhoc (location))
    {
      append_number (to, location);
      return;
    }
  location_extent extent = adhoc_entry_extent (maps, location);
  *to += " (";
  append_number (to, adhoc_entry_caret (maps, location));
  append_number (to, extent.start);
  append_number (to, extent.finish);
  *to += ')';
}

bool
record_report (preprocessor_state *state, int level, int cause,
               ranged_location *location, const char *format, va_list *args)
{
  char message[512];
  va_list copy;
  va_copy (copy, *args);
  vsnprintf (message, sizeof message, format, copy);
  va_end (copy);
  append_number (&reports, (uint64_t) level);
  append_number (&reports, (uint64_t) cause);
  for (int i = 0; i < location->range_count; i++)
    append_location (&reports, state->location_maps,
                     ranged_location_loc_at (location, i));
  append_number (&reports, location->column_override);
  reports += ' ';
  reports += message;
  reports += '\n';
  return true;
}

void
record_token (preprocessor_state *state, const preprocessing_token *token,
              location_id location)
{
  append_number (&stream_tokens, token->kind);
  append_number (&stream_tokens, token->flags);
  /* A padding token's location and its source's slot are what the slots
     held before, which depends on the tokens lexed into them (skipped ones
     too); only what the text makes of them is compared.  */
  if (token->kind == TOKEN_PADDING)
    {
      stream_tokens += token->value.source ? " source\n" : "\n";
      return;
    }
  append_location (&stream_tokens, state->location_maps, token->location);
  append_location (&stream_tokens, state->location_maps, location);
  /* The end of an included file has no spelling.  */
  if (token->kind == TOKEN_EOF)
    {
      stream_tokens += '\n';
      return;
    }
  unsigned length = token_spelling_length (token);
  std::string spelling (length + 1, '\0');
  unsigned char *start = reinterpret_cast<unsigned char *> (&spelling[0]);
  spelling.resize ((size_t) (token_spell_into (state, token, start, true)
                             - start));
  stream_tokens += ' ';
  stream_tokens += spelling;
  stream_tokens += '\n';
}

/* Files that include each other several times make a tree of inclusions
   exponential in the depth limit, slow by nature and not a fault: after
   this many inclusions in one input, no further one is entered.  */
const int inclusion_budget = 16;
int inclusions;

void
count_inclusion (preprocessor_state *state, location_id,
                 const unsigned char *, const char *, int,
                 const preprocessing_token **)
{
  if (++inclusions >= inclusion_budget)
    get_preprocessor_settings (state)->include_depth_limit = 0;
}

/* A fixed build time keeps __DATE__ and __TIME__ the same on replay.  */
int64_t
fixed_epoch (preprocessor_state *)
{
  return 1700000000;
}

/* Tokens (bytes in traditional mode) that expansions may produce in one
   input, and the depth at which traditional mode calls a function-like
   macro recursive: each well beyond what a few kilobytes of ordinary text
   need.  */
const size_t expansion_budget = 1 << 14;
const int traditional_recursion_depth = 6;

/* The files stay from one input to the next and are rewritten only when
   their text changes: making and deleting them each time cost more than
   most inputs' preprocessing, and a mutation mostly changes one piece.  A
   file the input does not give is removed, so that including it still
   fails as it would.  */
bool file_present[4];
bool file_known[4];
std::string file_text[4];

void
write_file (size_t index, const std::string &text)
{
  if (file_known[index] && file_text[index] == text)
    return;
  file_known[index] = false;
  std::string name = fuzz_scratch_dir () + file_names[index];
  int fd = open (name.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0)
    return;
  file_present[index] = true;
  size_t done = 0;
  while (done < text.size ())
    {
      ssize_t wrote = write (fd, text.data () + done, text.size () - done);
      if (wrote <= 0)
        break;
      done += (size_t) wrote;
    }
  close (fd);
  /* A short write leaves the file unlike the text: written again next
     time.  */
  if (done == text.size ())
    {
      file_known[index] = true;
      file_text[index] = text;
    }
}

void
write_files (const std::vector<std::string> &pieces)
{
  for (size_t i = 0; i < 4; i++)
    if (i < pieces.size ())
      write_file (i, pieces[i]);
    else if (file_present[i])
      {
        unlink ((fuzz_scratch_dir () + file_names[i]).c_str ());
        file_present[i] = file_known[i] = false;
      }
}

/* The tracking level and range bits that N chooses: every level with
   each of no range bits, the compiler proper's 5 and a single bit, whose
   ranges are nearly all too wide to pack; and 12, which uses up the
   locations that can carry a range within a few thousand lines (fewer
   when they are long).  */
struct location_setting
{
  unsigned char tracking;
  unsigned char range_bits;
};
const location_setting location_settings[] = {
  { 2, 0 }, { 0, 0 }, { 1, 0 }, { 2, 5 }, { 0, 5 },
  { 1, 5 }, { 2, 1 }, { 0, 1 }, { 1, 1 }, { 2, 12 },
};
const size_t location_setting_count
  = sizeof location_settings / sizeof location_settings[0];

struct run
{
  int row;
  location_setting locations;
  unsigned flags;
  std::string main_name;
  bool skipped_line_scan;
  FILE *out;
};

void
preprocess (void *arg)
{
  const run &r = *static_cast<run *> (arg);
  line_map_set maps;
  line_map_set_init (&maps, 1);
  maps.reallocator = big_block_resize;
  maps.releaser = big_block_put;
  maps.default_range_bits = r.locations.range_bits;
  preprocessor_state *state
    = create_preprocessor (r.row, nullptr, &maps, nullptr);
  preprocessor_hooks *hooks = get_preprocessor_hooks (state);
  hooks->emit_diagnostic = record_report;
  hooks->query_build_epoch = fixed_epoch;
  hooks->on_include_directive = count_inclusion;
  inclusions = 0;
  preprocessor_settings *settings = get_preprocessor_settings (state);
  settings->traditional_mode = r.flags & 2;
  settings->directives_only_mode = r.flags & 4;
  settings->accept_trigraphs = r.flags & 8;
  settings->drop_comments = !(r.flags & 16);
  state->keep_comments_now = r.flags & 16;
  settings->ucn_identifiers = r.flags & 32;
  settings->intern_skipped_names = r.flags & 1;
  settings->skipped_line_scan = r.skipped_line_scan;
  settings->bidi_warning_mode = (unsigned char) (r.flags >> 6);
  settings->macro_expansion_tracking = r.locations.tracking;
  settings->expansion_budget = expansion_budget;
  settings->traditional_recursion_depth = traditional_recursion_depth;
  /* Files of 4 KiB or more are mapped, as only those of 1 MiB are
     otherwise, so that the lexer also meets texts that are mappings;
     mapping every file made each run pay for two mappings and an unmapping
     per file, which took most of the run's time on a virtual machine.  */
  settings->map_files_from = 4096;
  finish_option_setup (state);
  init_converters (state);
  define_standard_macros (state, true);

  /* The records stay alive for the state's whole life.  */
  search_dir bracket = {};
  bracket.name = fuzz_scratch_dir ().c_str ();
  bracket.system_level = 1;
  search_dir quote = {};
  quote.name = bracket.name;
  quote.next = &bracket;
  install_search_chains (state, &quote, &bracket, false);

  if ((r.flags & 1) && !settings->traditional_mode)
    {
      if (begin_main_file (state, r.main_name.c_str (), false))
        for (;;)
          {
            location_id location = 0;
            const preprocessing_token *token
              = next_expanded_token_at (state, &location);
            if (token->kind == TOKEN_EOF && !state->current_buffer)
              break;
            record_token (state, token, location);
          }
    }
  else
    {
      host_command_line line = {};
      line.file = r.main_name.c_str ();
      write_preprocessed_text (state, line, r.out);
    }
  destroy_preprocessor (state);
  line_map_set_free (&maps);
}

/* What one reading gave, and whether it ended early.  */
struct reading
{
  std::string text;
  std::string tokens;
  std::string reports;
  bool exited;
};

reading
read_input (run &r, bool skipped_line_scan)
{
  char *text = nullptr;
  size_t length = 0;
  r.skipped_line_scan = skipped_line_scan;
  r.out = open_memstream (&text, &length);
  if (!r.out)
    abort ();
  reports.clear ();
  stream_tokens.clear ();
  /* The bidirectional contexts outlive a state: each reading starts with
     none open.  */
  bidi_stack_clear ();
  reading result;
  result.exited = fuzz_run_catching_exit (preprocess, &r, false);
  fclose (r.out);
  result.text.assign (text, length);
  free (text);
  result.tokens.swap (stream_tokens);
  result.reports.swap (reports);
  return result;
}

void
report_difference (const char *what, const std::string &scanned,
                   const std::string &lexed)
{
  fprintf (stderr,
           "skipped lines scanned and lexed differ in the %s\n--- scanned\n",
           what);
  fwrite (scanned.data (), 1, scanned.size (), stderr);
  fputs ("\n--- lexed\n", stderr);
  fwrite (lexed.data (), 1, lexed.size (), stderr);
  fputc ('\n', stderr);
  abort ();
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
  run r;
  r.row = data[0] % LANGUAGE_ROW_COUNT;
  r.locations = location_settings[data[0] / LANGUAGE_ROW_COUNT
                                  % location_setting_count];
  r.flags = data[1];
  r.main_name = fuzz_scratch_dir () + file_names[0];
  std::vector<std::string> pieces
    = fuzz_split (data + 2, size - 2, '\x01', 4);
  write_files (pieces);
  fuzz_confine (true);
  reading scanned = read_input (r, true);
  reading lexed = read_input (r, false);
  fuzz_confine (false);
  if (scanned.exited != lexed.exited)
    report_difference ("early end", scanned.exited ? "ended" : "went on",
                       lexed.exited ? "ended" : "went on");
  if (scanned.reports != lexed.reports)
    report_difference ("reports", scanned.reports, lexed.reports);
  if (scanned.text != lexed.text)
    report_difference ("text", scanned.text, lexed.text);
  if (scanned.tokens != lexed.tokens)
    report_difference ("tokens", scanned.tokens, lexed.tokens);
  return 0;
}
