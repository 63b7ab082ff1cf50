/* pp-host's option handling: the language from -x or the file's suffix,
   the dialect row from -std=, -ansi and -traditional-cpp, and a handler
   for the options that belong to the preprocessor.  */
#include "host-options.h"

#include "../proper-host.h"
#include "host-reports.h"

#include "diagnostics/diagnostics.h"
#include "libvesk/internal.h"

#include <cstring>

namespace {

// Language bits: is_cxx_language and implied_options_for test them, and host_language_masks joins
// all four for the first decoding, before the language is known.
enum : uint32_t
{
  MASK_C = 1u << 3,
  MASK_CXX = 1u << 4,
  MASK_OBJC = 1u << 11,
  MASK_OBJCXX = 1u << 12
};

// Rows give the -x name, the language bits, the default dialect row and the Objective-C flag. The
// suffix table refers to rows by position, so their order must stay. Assembler shares the C bits
// but keeps lang_asm whatever -std= says.
const source_language languages[] = {
  { "c", MASK_C, lang_c17_ext, false },
  { "c++", MASK_CXX, lang_cxx17_ext, false },
  { "assembler-with-cpp", MASK_C, lang_asm, false },
  { "objective-c", MASK_OBJC, lang_c17_ext, true },
  { "objective-c++", MASK_OBJCXX, lang_cxx17_ext, true },
};

struct suffix_language
{
  const char *suffix;
  int language;
};

// Matched exactly against the text from the last dot, so case counts: ".c" is row 0 (C) but ".C"
// is row 1 (C++). No suffix here picks objective-c++; it needs -x.
const suffix_language suffixes[] = {
  { ".c", 0 },   { ".i", 0 },   { ".cc", 1 }, { ".cp", 1 },
  { ".cpp", 1 }, { ".cxx", 1 }, { ".C", 1 },  { ".ii", 1 },
  { ".S", 2 },   { ".m", 3 },
};

struct dialect_option
{
  unsigned option;
  int row;
};

// Scanned in full for every decoded option, so when several -std= options are given the last one
// wins.
const dialect_option dialects[] = {
  { OPT_std_c90, lang_c89 },
  { OPT_std_iso9899_199409, lang_c94 },
  { OPT_std_c99, lang_c99 },
  { OPT_std_c11, lang_c11 },
  { OPT_std_c17, lang_c17 },
  { OPT_std_c23, lang_c23 },
  { OPT_std_zil, lang_c17_ext },
  { OPT_std_zil90, lang_c89_ext },
  { OPT_std_zil99, lang_c99_ext },
  { OPT_std_zil11, lang_c11_ext },
  { OPT_std_zil17, lang_c17_ext },
  { OPT_std_zil23, lang_c23_ext },
  { OPT_std_cxx98, lang_cxx98 },
  { OPT_std_cxx11, lang_cxx11 },
  { OPT_std_cxx14, lang_cxx14 },
  { OPT_std_cxx17, lang_cxx17 },
  { OPT_std_cxx20, lang_cxx20 },
  { OPT_std_cxx23, lang_cxx23 },
  { OPT_std_cxx26, lang_cxx26 },
  { OPT_std_zilxx98, lang_cxx98_ext },
  { OPT_std_zilxx11, lang_cxx11_ext },
  { OPT_std_zilxx14, lang_cxx14_ext },
  { OPT_std_zilxx17, lang_cxx17_ext },
  { OPT_std_zilxx20, lang_cxx20_ext },
  { OPT_std_zilxx23, lang_cxx23_ext },
  { OPT_std_zilxx26, lang_cxx26_ext },
};

/* The language of the one handler set the options are applied with.  */
host_command_line *current_line;

bool
is_cxx_language (const source_language *language)
{
  return language->mask & (MASK_CXX | MASK_OBJCXX);
}

// Chosen by the whole mask; assembler carries MASK_C and so gets the C handler through the default
// case.
implied_options_fn *
implied_options_for (const source_language *language)
{
  switch (language->mask)
    {
    case MASK_CXX:
      return implied_options_cxx;
    case MASK_OBJC:
      return implied_options_objc;
    case MASK_OBJCXX:
      return implied_options_objcxx;
    default:
      return implied_options_c;
    }
}

// A null FILE leaves deps_file alone, so an earlier -MF survives -M or -MM. deps_only is always
// the opposite of with_output.
void
set_deps (host_command_line *line, int kind, bool with_output,
          const char *file)
{
  line->deps_kind = kind;
  line->deps_with_output = with_output;
  line->deps_only = !with_output;
  if (file)
    line->deps_file = file;
}

/* Records a preprocessor option; false when the option is not one.  */
bool
record_preprocessor_option (host_command_line *line,
                            const parsed_option *decoded)
{
  const char *arg = decoded->argument;
  switch (decoded->option_index)
    {
    case OPT_I:
      line->bracket_dirs.push_back (arg);
      break;
    case OPT_iquote:
      line->quote_dirs.push_back (arg);
      break;
    case OPT_isystem:
      line->system_dirs.push_back (arg);
      break;
    case OPT_idirafter:
      line->after_dirs.push_back (arg);
      break;
    case OPT_nostdinc:
      line->nostdinc = true;
      break;
    case OPT_include:
      line->includes.push_back (arg);
      break;
    case OPT_imacros:
      line->imacros.push_back (arg);
      break;
    case OPT_D:
    case OPT_U:
    case OPT_A:
      // The second character of the option's own text is kept as the kind, which
      // apply_command_line_definitions dispatches on, treating anything that is neither 'D' nor
      // 'U' as an assertion.
      line->directives.push_back (
        { option_table[decoded->option_index].text ()[1], arg });
      break;
    case OPT_undef:
      line->undef = true;
      break;
    case OPT_trigraphs:
      line->accept_trigraphs = true;
      break;
    case OPT_traditional_cpp:
      line->traditional = true;
      break;
    case OPT_P:
      line->no_line_markers = true;
      break;
    case OPT_C:
      line->keep_comments = true;
      break;
    case OPT_CC:
      // -CC implies -C as well.
      line->keep_comments = line->keep_comments_in_macros = true;
      break;
    case OPT_H:
      line->list_headers = true;
      break;
    case OPT_M:
      set_deps (line, 2, false, nullptr);
      break;
    case OPT_MM:
      set_deps (line, 1, false, nullptr);
      break;
    case OPT_MD:
      set_deps (line, 2, true, arg);
      break;
    case OPT_MMD:
      set_deps (line, 1, true, arg);
      break;
    case OPT_MF:
      line->deps_file = arg;
      break;
    case OPT_MG:
      line->deps_missing_headers = true;
      break;
    case OPT_MP:
      line->deps_phony = true;
      break;
    case OPT_MT:
    case OPT_MQ:
      line->deps_targets.push_back ({ arg, decoded->option_index == OPT_MQ });
      break;
    case OPT_fdeps_format_:
      line->deps_format = arg;
      break;
    case OPT_fdeps_file_:
      line->deps_json_file = arg;
      break;
    case OPT_fdeps_target_:
      line->deps_json_target = arg;
      break;
    // A false return sends the option on to the language's implied options.
    default:
      return false;
    }
  return true;
}

/* The handler of every option of the input's language: preprocessor
   options are recorded for the state, the rest switch on what they imply
   for the language.  */
bool
host_handle_option (option_settings *settings,
                    option_settings *explicit_settings,
                    const parsed_option *decoded, uint32_t language_mask,
                    int kind, location_id location,
                    const option_handler_set *handlers,
                    diagnostics_state *state, void (*) (void))
{
  // current_line must already be set by init_host_handler_set, since this handler's arguments
  // carry no command line.
  if (record_preprocessor_option (current_line, decoded))
    return true;
  return implied_options_for (current_line->language) (
    settings, explicit_settings, decoded->option_index, decoded->argument,
    decoded->value, language_mask, kind, location, handlers, state);
}

/* The host's own switches, which the option table does not know; any
   other unknown word is reported.  */
bool
take_host_switch (const parsed_option *decoded)
{
  // The switch is only recorded and false is returned for it; any other unknown word goes to
  // report_unknown_option.
  if (strcmp (decoded->given_text, "--no-skipped-line-scan") == 0)
    {
      current_line->no_skipped_line_scan = true;
      return false;
    }
  return report_unknown_option (decoded);
}

} // namespace

const uint32_t host_language_masks = MASK_C | MASK_CXX | MASK_OBJC
                                     | MASK_OBJCXX;

// -x wins over the suffix, and an unknown -x name is fatal. Otherwise the suffix from the last dot
// decides: "a.tar.cc" gives ".cc" and C++. A name without a dot or with an unknown suffix is
// fatal, so there is no return after the last call.
const source_language *
choose_language (const char *x_language, const char *file)
{
  if (x_language)
    {
      for (const source_language &language : languages)
        if (strcmp (language.name, x_language) == 0)
          return &language;
      host_fatal_error ("language %s not recognized", x_language);
    }
  const char *dot = strrchr (file, '.');
  if (dot)
    for (const suffix_language &row : suffixes)
      if (strcmp (dot, row.suffix) == 0)
        return &languages[row.language];
  host_fatal_error ("cannot tell the language of %s; give it with -x", file);
}

// decoded[0] is the program name, so the scan starts at 1, and options with errors are ignored.
// The last dialect option wins: "-std=c99 -ansi" for C gives lang_c89, and "-ansi -std=c99" gives
// lang_c99.
int
choose_language_row (host_command_line *line, const parsed_option *decoded,
                     unsigned count)
{
  const source_language *language = line->language;
  int row = language->default_row;
  if (row == lang_asm)
    return row;
  for (unsigned i = 1; i < count; i++)
    {
      if (decoded[i].error_bits)
        continue;
      if (decoded[i].option_index == OPT_ansi)
        row = is_cxx_language (language) ? lang_cxx98 : lang_c89;
      for (const dialect_option &dialect : dialects)
        if (dialect.option == decoded[i].option_index)
          row = dialect.row;
    }
  return row;
}

// The set is cleared first so every callback not set here is null; entry 0 takes options of the
// input's language, entry 1 the common ones.
void
init_host_handler_set (option_handler_set *handlers, host_command_line *line)
{
  current_line = line;
  *handlers = {};
  handlers->unknown_option_callback = take_host_switch;
  handlers->wrong_language_callback = report_other_language_option;
  handlers->entry_count = 2;
  handlers->entries[0] = { host_handle_option, line->language->mask };
  handlers->entries[1] = { common_handle_option, option_class_common };
}

void
note_dump_letters (host_command_line *line, const parsed_option *decoded)
{
  if (decoded->option_index != OPT_d || decoded->error_bits)
    return;
  for (const char *p = decoded->argument; *p; p++)
    if (strchr ("MDNI", *p))
      line->dump_letter = *p;
}

void
apply_host_settings (host_command_line *line, preprocessor_state *state)
{
  preprocessor_settings *s = get_preprocessor_settings (state);
  const option_settings &o = global_option_settings;
  s->is_objc = line->language->objc;
  /* The target's character types, as its compiler proper sets them: plain
     char is unsigned unless -fsigned-char says otherwise, and wchar_t is
     an unsigned 32-bit type.  */
  s->char_is_unsigned = !o.flag_signed_char;
  s->wchar_is_unsigned = true;
  s->wchar_bits = 32;
  // The host's flags are applied only when set, so the state's own defaults stay in force
  // otherwise.
  if (line->accept_trigraphs)
    s->accept_trigraphs = true;
  if (line->traditional)
    s->traditional_mode = true;
  if (line->keep_comments)
    s->drop_comments = false;
  if (line->keep_comments_in_macros)
    s->drop_comments_in_macros = false;
  // Must follow the drop_comments change above so that -C takes effect from the first token.
  state->keep_comments_now = !s->drop_comments;
  s->list_include_names = line->list_headers;
  // Only an option given explicitly replaces the state's default.
  if (explicit_option_settings.flag_dollars_in_identifiers)
    s->dollar_in_identifiers = o.flag_dollars_in_identifiers;
  if (explicit_option_settings.flag_extended_identifiers)
    s->ucn_identifiers = o.flag_extended_identifiers;
  s->directives_only_mode = o.flag_directives_only;
  s->warn_unused_macro_defs = o.warn_unused_macros;
  /* Only -dM walks the identifier table, whose order the names of skipped
     groups change.  */
  s->intern_skipped_names = line->dump_letter == 'M';
  s->skipped_line_scan = !line->no_skipped_line_scan;
  // Values above 2 are clamped: a tracking level of 5 becomes 2.
  if (explicit_option_settings.flag_track_macro_expansion_value)
    s->macro_expansion_tracking
      = (unsigned char) (o.flag_track_macro_expansion_value > 2
                           ? 2
                           : o.flag_track_macro_expansion_value);
  s->input_preprocessed = o.flag_preprocessed;
  if (o.flag_input_charset)
    s->input_charset_name = o.flag_input_charset;
  if (o.flag_exec_charset)
    s->narrow_charset_name = o.flag_exec_charset;
  if (o.flag_wide_exec_charset)
    s->wide_charset_name = o.flag_wide_exec_charset;
  s->include_depth_limit = o.flag_max_include_depth;
  s->deps_kind = line->deps_kind;
  s->deps_with_output = line->deps_with_output;
  s->deps_missing_headers = line->deps_missing_headers;
  s->deps_phony_rules = line->deps_phony;
  // Only the exact name "p1689r5" is accepted; any other name is reported as an error, the run
  // goes on, and no JSON file is opened later.
  s->deps_output_format
    = line->deps_format && strcmp (line->deps_format, "p1689r5") == 0;
  if (line->deps_format && !s->deps_output_format)
    host_error (0, "%<-fdeps-format=%> unknown format %qs", line->deps_format);
}
