/* Creating and destroying a preprocessing state, the language table that
   sets a dialect's features, the built-in names, and the steps a host runs
   once its options are final.  */
#include "libvesk/buffer.h"
#include "libvesk/internal.h"
#include "libvesk/lex.h"
#include "libvesk/pragmas.h"
#include "libvesk/literals.h"
#include "libvesk/macro.h"
#include "libvesk/mkdeps.h"

#include "utility/alloc.h"
#include "utility/big-block.h"

#include <cstdlib>
#include <cstring>

// Indexed by an unsigned byte value; a nonzero entry is the byte that character stands for, and
// every byte not written by fill_trigraph_map keeps the zero of static storage.
unsigned char trigraph_map[256];

namespace {

/* Byte K of a row goes to the field of column K.  */
const unsigned char language_table[LANGUAGE_ROW_COUNT][LANGUAGE_COLUMN_COUNT] = {
  { 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 }, /* lang_c89_ext */
  { 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 }, /* lang_c99_ext */
  { 1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 }, /* lang_c11_ext */
  { 1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 }, /* lang_c17_ext */
  { 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1 }, /* lang_c23_ext */
  { 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, /* lang_c89 */
  { 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, /* lang_c94 */
  { 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, /* lang_c99 */
  { 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, /* lang_c11 */
  { 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, /* lang_c17 */
  { 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1 }, /* lang_c23 */
  { 0, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx98_ext */
  { 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx98 */
  { 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx11_ext */
  { 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx11 */
  { 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx14_ext */
  { 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx14 */
  { 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx17_ext */
  { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx17 */
  { 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx20_ext */
  { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1 }, /* lang_cxx20 */
  { 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1 }, /* lang_cxx23_ext */
  { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1 }, /* lang_cxx23 */
  { 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1 }, /* lang_cxx26_ext */
  { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1 }, /* lang_cxx26 */
  { 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, /* lang_asm */
};

// Entry K is the bool field that column K of language_table sets, so adding a dialect feature
// needs a new entry here, a new byte in every row, and a larger LANGUAGE_COLUMN_COUNT;
// set_state_defaults also relies on this list to know which fields survive its reset.
bool preprocessor_settings::*const language_columns[LANGUAGE_COLUMN_COUNT] = {
  &preprocessor_settings::c99_features,
  &preprocessor_settings::is_cxx,
  &preprocessor_settings::extra_number_forms,
  &preprocessor_settings::ucn_identifiers,
  &preprocessor_settings::c11_identifier_chars,
  &preprocessor_settings::xid_identifier_chars,
  &preprocessor_settings::strict_iso,
  &preprocessor_settings::accept_digraphs,
  &preprocessor_settings::prefixed_unicode_literals,
  &preprocessor_settings::raw_string_literals,
  &preprocessor_settings::user_defined_literals,
  &preprocessor_settings::binary_literals,
  &preprocessor_settings::quote_digit_separators,
  &preprocessor_settings::accept_trigraphs,
  &preprocessor_settings::u8_char_literals,
  &preprocessor_settings::va_opt_support,
  &preprocessor_settings::scope_token,
  &preprocessor_settings::decimal_float_constants,
  &preprocessor_settings::size_t_suffixes,
  &preprocessor_settings::elifdef_directives,
  &preprocessor_settings::standard_warning_directive,
  &preprocessor_settings::delimited_escapes,
  &preprocessor_settings::true_false_in_if,
};

/* The version macro each row defines, or null.  */
const char *const version_macros[LANGUAGE_ROW_COUNT] = {
  nullptr,
  "__STDC_VERSION__ 199901L",
  "__STDC_VERSION__ 201112L",
  "__STDC_VERSION__ 201710L",
  "__STDC_VERSION__ 202000L",
  nullptr,
  "__STDC_VERSION__ 199409L",
  "__STDC_VERSION__ 199901L",
  "__STDC_VERSION__ 201112L",
  "__STDC_VERSION__ 201710L",
  "__STDC_VERSION__ 202000L",
  "__cplusplus 199711L",
  "__cplusplus 199711L",
  "__cplusplus 201103L",
  "__cplusplus 201103L",
  "__cplusplus 201402L",
  "__cplusplus 201402L",
  "__cplusplus 201703L",
  "__cplusplus 201703L",
  "__cplusplus 202002L",
  "__cplusplus 202002L",
  "__cplusplus 202302L",
  "__cplusplus 202302L",
  "__cplusplus 202400L",
  "__cplusplus 202400L",
  "__ASSEMBLER__ 1",
};

struct builtin_name
{
  // Not owned; every row points at a string literal.
  const char *name;
  // Byte count without the terminator, taken from sizeof in NAME, so lookups never need strlen.
  uint16_t length;
  // For operator-word rows a token kind, for built-in macro rows the builtin kind stored in the
  // node.
  uint16_t value;
  // Nonzero makes make_builtin_node add IDF_WARN_REDEFINE.
  uint8_t flag;
};

// sizeof text - 1 gives the length only because text is always a string literal: "and" has sizeof
// 4, so length 3.
#define NAME(text, value, flag) { text, sizeof text - 1, value, flag }

/* Rows 0-10: the C++ operator words with the token kind each stands for;
   rows 11-29: the built-in macros with their kind, flagged when
   redefining them is warned about.  */
const builtin_name builtin_name_table[] = {
  NAME ("and", TOKEN_AND_AND, 0),
  NAME ("and_eq", TOKEN_AND_EQ, 0),
  NAME ("bitand", TOKEN_AND, 0),
  NAME ("bitor", TOKEN_OR, 0),
  NAME ("compl", TOKEN_COMPL, 0),
  NAME ("not", TOKEN_NOT, 0),
  NAME ("not_eq", TOKEN_NOT_EQ, 0),
  NAME ("or", TOKEN_OR_OR, 0),
  NAME ("or_eq", TOKEN_OR_EQ, 0),
  NAME ("xor", TOKEN_XOR, 0),
  NAME ("xor_eq", TOKEN_XOR_EQ, 0),
  NAME ("__TIMESTAMP__", 9, 0),
  NAME ("__TIME__", 6, 0),
  NAME ("__DATE__", 1, 0),
  NAME ("__FILE__", 2, 0),
  NAME ("__FILE_NAME__", 3, 0),
  NAME ("__BASE_FILE__", 4, 0),
  NAME ("__LINE__", 0, 1),
  NAME ("__INCLUDE_LEVEL__", 5, 1),
  NAME ("__COUNTER__", 10, 1),
  NAME ("__has_attribute", 11, 1),
  NAME ("__has_c_attribute", 12, 1),
  NAME ("__has_cpp_attribute", 11, 1),
  NAME ("__has_builtin", 13, 1),
  NAME ("__has_include", 14, 1),
  NAME ("__has_include_next", 15, 1),
  NAME ("__has_feature", 16, 1),
  NAME ("__has_extension", 17, 1),
  NAME ("_Pragma", 8, 1),
  NAME ("__STDC__", 7, 1),
};

#undef NAME

// The first six names are row indices into builtin_name_table and must move with it; the last
// three are builtin kinds compared against a row's value, not row numbers.
enum
{
  // Row 0 through row 10 are the eleven operator words that mark_operator_words and
  // cxx_operator_word scan.
  FIRST_OPERATOR_WORD = 0,
  LAST_OPERATOR_WORD = 10,
  FIRST_BUILTIN_MACRO = 11,
  // Row 27 is __has_extension, so traditional mode registers neither _Pragma nor __STDC__.
  LAST_TRADITIONAL_BUILTIN = 27,
  PRAGMA_OPERATOR_ROW = 28,
  STDC_ROW = 29,
  // __has_attribute and __has_cpp_attribute both carry kind 11, so this one value covers both
  // rows.
  BUILTIN_HAS_ATTRIBUTE = 11,
  BUILTIN_HAS_C_ATTRIBUTE = 12,
  BUILTIN_HAS_BUILTIN = 13
};

void
fill_trigraph_map (void)
{
  // Read two characters at a time: the even one indexes trigraph_map and the odd one after it is
  // stored there.
  static const char pairs[] = "=#([/\\)]'^<{!|>}-~";
  // The loop stops at the terminator, which falls on an even index because the string has an even
  // length.
  for (size_t i = 0; pairs[i]; i += 2)
    trigraph_map[(unsigned char) pairs[i]] = (unsigned char) pairs[i + 1];
}

void
one_time_initialisation (void)
{
  // A static flag, so only the first create_preprocessor in a process runs the global setup; later
  // calls return at once.
  static bool done;
  if (done)
    return;
  done = true;
  lex_global_init ();
  fill_trigraph_map ();
  install_string_literal_interpreter ();
}

void
set_state_defaults (preprocessor_state *state, line_map_set *maps)
{
  // select_language must already have run, since only the language and its column fields are
  // carried over the reset.
  int language = state->settings.language;
  preprocessor_settings language_fields = state->settings;
  // Every other setting goes back to its default-constructed value, so options a host set before
  // creation do not survive here.
  state->settings = preprocessor_settings ();
  state->settings.language = language;
  for (bool preprocessor_settings::*field : language_columns)
    state->settings.*field = language_fields.*field;
  // Comments are kept unless drop_comments is set in the settings just restored.
  state->keep_comments_now = !state->settings.drop_comments;
  state->location_maps = maps;
  state->padding_template.kind = TOKEN_PADDING;
  state->padding_template.value.source = nullptr;
  state->eof_template.kind = TOKEN_EOF;
  state->eof_template.flags = 0;
}

ident_node *
builtin_row_node (preprocessor_state *state, const builtin_name &row)
{
  return lookup_identifier (state,
                            reinterpret_cast<const unsigned char *> (row.name),
                            row.length);
}

void
make_builtin_node (preprocessor_state *state, const builtin_name &row)
{
  // The node is found by the row's spelling and length, then retyped as a built-in macro whatever
  // it was before.
  ident_node *node = builtin_row_node (state, row);
  set_node_type (node, NODE_BUILTIN_MACRO);
  node->value.builtin_kind = row.value;
  if (row.flag)
    node->flags |= IDF_WARN_REDEFINE;
}

void
free_token_runs (preprocessor_state *state)
{
  // The first run's storage comes from malloc in token_chunk_init, unlike later runs, which live
  // in token_run_store.
  free (state->first_token_run.base);
  free (state->run_index);
  state->run_index = nullptr;
  state->run_index_count = state->run_index_size = 0;
  /* The store's big blocks clear the marks of the slots given back.  */
  state->first_token_run.next = nullptr;
  // A store that never got a chunk has nothing to release.
  if (state->token_run_store.chunk)
    obstack_release_to (&state->token_run_store, nullptr);
}

void
mark_module_keywords (preprocessor_state *state)
{
  // Each spelling ends in a space, so the spelling and its bare word are two distinct identifiers:
  // internal keeps the space and keyword does not.
  static const char *const keywords[] = { "export ", "module ", "import " };
  for (int i = 0; i < 3; i++)
    {
      const char *spelling = keywords[i];
      ident_node *internal = lookup_identifier_text (state, spelling);
      // Drops the trailing space: "export " has length 7, so the copy is the 6 characters
      // "export".
      char *bare = strndup_or_exit (spelling, strlen (spelling) - 1);
      ident_node *keyword = lookup_identifier_text (state, bare);
      free (bare);
      keyword->flags |= IDF_MODULE_WORD;
      // Slots 0 to 2 pair the bare word a source can spell with its spaced twin.
      state->module_keywords[i] = { keyword, internal };
    }
  ident_node *import = lookup_identifier_text (state, "__import");
  import->flags |= IDF_MODULE_WORD;
  // __import has no spaced twin, so slot 3 pairs it with itself.
  state->module_keywords[3] = { import, import };
}

void
mark_operator_words (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  uint32_t flags;
  // C++ with operator words on marks them as operators, adding the use-time check and warning only
  // when asked; otherwise a warning request alone marks them for that check, and with neither
  // there is nothing to mark.
  if (s.is_cxx && s.cxx_operator_words)
    flags = IDF_OPERATOR_WORD
            | (s.warn_cxx_operator_words
                 ? IDF_CHECK_ON_USE | IDF_WARN_OPERATOR_NAME
                 : 0);
  else if (s.warn_cxx_operator_words)
    flags = IDF_CHECK_ON_USE | IDF_WARN_OPERATOR_NAME;
  else
    return;
  for (int i = FIRST_OPERATOR_WORD; i <= LAST_OPERATOR_WORD; i++)
    {
      ident_node *node = builtin_row_node (state, builtin_name_table[i]);
      node->flags |= flags;
      // Each node keeps its token kind, so a later lookup can turn the word into its operator.
      set_node_small_value (node, builtin_name_table[i].value);
    }
}

} // namespace

/* The slots are not cleared: every slot is written whole before it is
   read, by the lexer or by whoever inserts it, and a run is made when a
   line's tokens outgrow the runs so far, where clearing cost as much as
   the allocation.  */
void
token_chunk_init (token_chunk *run, unsigned count)
{
  // Always the last link, since the run is new.
  run->next = nullptr;
  run->base = static_cast<preprocessing_token *> (
    malloc_or_exit ((size_t) count * sizeof (preprocessing_token)));
  // One past the last slot, so count slots fit between base and limit.
  run->limit = run->base + count;
}

unsigned char
language_table_byte (int language, int column)
{
  // No bounds check: language must be below LANGUAGE_ROW_COUNT and column below
  // LANGUAGE_COLUMN_COUNT.
  return language_table[language][column];
}

void
select_language (preprocessor_state *state, int language)
{
  // Any nonzero byte becomes true; for example the lang_asm row has only column 2 set, so
  // extra_number_forms becomes true and the other 22 fields false.
  state->settings.language = language;
  for (int column = 0; column < LANGUAGE_COLUMN_COUNT; column++)
    state->settings.*language_columns[column]
      = language_table[language][column] != 0;
}

preprocessor_state *
create_preprocessor (int language, ident_table *host_identifiers,
                     line_map_set *maps, ident_table *host_poison_table)
{
  one_time_initialisation ();
  // Zero-filled, so every pointer, count and flag not set below starts as null, zero or false.
  preprocessor_state *state = static_cast<preprocessor_state *> (
    calloc_or_exit (1, sizeof *state));
  // Contexts stack from the one embedded in the state, so no allocation is needed to begin.
  state->current_context = &state->outermost_context;
  // Must precede set_state_defaults, which keeps only the language columns this call sets.
  select_language (state, language);
  set_state_defaults (state, maps);

  /* No request of the expanded stream is served yet.  */
  state->slot_pins = 1;
  // The first run is sized TOKEN_RUN_SIZE; current_run and current_token start at its first slot
  // before it is indexed.
  token_chunk_init (&state->first_token_run, TOKEN_RUN_SIZE);
  state->current_run = &state->first_token_run;
  state->current_token = state->first_token_run.base;
  index_token_run (state, &state->first_token_run);

  state->scratch_pool_a = pool_block_new (MEMORY_BLOCK_MINIMUM);
  state->scratch_pool_b = pool_block_new (MEMORY_BLOCK_MINIMUM);
  state->build_time = -1;
  state->macro_push_stack = nullptr;

  obstack_setup (&state->buffer_obstack, 0, 0, malloc_or_exit, free);
  // The identifier table is set up before the file layer, and the built-in names are registered
  // later by define_standard_macros.
  init_identifier_table (state, host_identifiers, host_poison_table);
  init_file_layer (state);
  return state;
}

void
finish_preprocessing (preprocessor_state *state, FILE *make_stream,
                      FILE *module_stream)
{
  // The callback treats its first argument as the state and reports each identifier through
  // report_unused_macro, before any buffer is left.
  if (state->settings.warn_unused_macro_defs)
    walk_identifiers (
      state,
      [] (void *owner, ident_node *node, void *) {
        return report_unused_macro (static_cast<preprocessor_state *> (owner),
                                    node, nullptr);
      },
      nullptr);
  // leave_buffer is called until current_buffer is null, so every open buffer is closed before the
  // dependency outputs are written.
  while (state->current_buffer)
    leave_buffer (state);
  write_dependency_outputs (state, make_stream, module_stream);
  if (state->settings.list_include_names)
    suggest_include_guards (state);
}

void
destroy_preprocessor (preprocessor_state *state)
{
  // Everything is freed through pointers held in state, so state itself is freed last; freeing
  // state first would lose every one of them.
  free (state->if_op_stack);
  release_pushed_macros (state);
  while (state->current_buffer)
    leave_buffer (state);
  release_file_layer (state);
  free (state->pch_once_table.rows);
  free (state->traditional_output.base);
  vec_free (state->traditional_output.definition_blocks);
  free (state->macro_text_buffer);
  state->macro_text_buffer = nullptr;
  state->macro_text_size = 0;
  deps_release (state->deps_record);
  // Releasing to null gives back every object in the obstack.
  obstack_release_to (&state->buffer_obstack, nullptr);
  release_identifier_table (state);
  close_converters (state);
  pool_block_free_chain (state->scratch_pool_a);
  pool_block_free_chain (state->scratch_pool_b);
  // Freed like the two pools made in create_preprocessor, though this pool is not created in this
  // file.
  pool_block_free_chain (state->scratch_pool_c);
  for (memory_block *free_list : state->context_blocks)
    pool_block_free_chain (free_list);
  free_token_runs (state);
  release_saved_comments (state);
  free_spare_contexts (state->outermost_context.next);
  free (state);
}

preprocessor_settings *
get_preprocessor_settings (preprocessor_state *state)
{
  return &state->settings;
}

preprocessor_hooks *
get_preprocessor_hooks (preprocessor_state *state)
{
  return &state->hooks;
}

void
set_preprocessor_hooks (preprocessor_state *state,
                        const preprocessor_hooks *hooks)
{
  // Copied by value, so the caller's struct need not outlive the call.
  state->hooks = *hooks;
}

void
set_line_map_set (preprocessor_state *state, line_map_set *maps)
{
  state->location_maps = maps;
}

line_map_set *
get_line_map_set (preprocessor_state *state)
{
  return state->location_maps;
}

location_id
main_file_start (preprocessor_state *state)
{
  return state->main_file_start_loc;
}

void
finish_option_setup (preprocessor_state *state)
{
  preprocessor_settings &s = state->settings;
  // C++ input always turns off warnings about traditional differences.
  if (s.is_cxx)
    s.warn_traditional_diffs = false;
  if (s.input_preprocessed)
    {
      // Preprocessed input blocks expansion unless directives-only mode is on, and never runs in
      // traditional mode.
      if (!s.directives_only_mode)
        state->expansion_blocked = 1;
      s.traditional_mode = false;
      // A warn_trigraph_use of 2 resolves from the dialect: 0 when trigraphs are accepted, 1 when
      // they are not.
      if (s.warn_trigraph_use == 2)
        s.warn_trigraph_use = !s.accept_trigraphs;
    }
  else
    {
      if (s.warn_trigraph_use == 2)
        s.warn_trigraph_use = !s.accept_trigraphs;
      // Traditional mode then overrides that choice, disabling trigraphs and their warning.
      if (s.traditional_mode)
        {
          s.accept_trigraphs = false;
          s.warn_trigraph_use = 0;
        }
    }
  // Keywords are marked only after every option above is final, since mark_operator_words reads
  // the adjusted settings.
  if (s.cxx_modules)
    mark_module_keywords (state);
  mark_operator_words (state);
}

void
register_builtin_names (preprocessor_state *state)
{
  const preprocessor_settings &s = state->settings;
  // Traditional mode stops at row 27; __STDC__ zero in system headers without strict ISO runs to
  // row 29, so __STDC__ becomes built in; otherwise it stops at row 28, and standard_macro_texts
  // defines __STDC__ as text.
  int last = s.traditional_mode                                 ? LAST_TRADITIONAL_BUILTIN
             : s.stdc_zero_in_system_headers && !s.strict_iso ? STDC_ROW
                                                                : PRAGMA_OPERATOR_ROW;
  // Assembly, or a host without query_attribute, gets none of the three query rows, so those names
  // stay ordinary identifiers.
  bool queries = s.language != lang_asm && state->hooks.query_attribute;
  for (int i = FIRST_BUILTIN_MACRO; i <= last; i++)
    {
      const builtin_name &row = builtin_name_table[i];
      bool query_row = row.value == BUILTIN_HAS_ATTRIBUTE
                       || row.value == BUILTIN_HAS_C_ATTRIBUTE
                       || row.value == BUILTIN_HAS_BUILTIN;
      if (query_row && !queries)
        continue;
      make_builtin_node (state, row);
    }
}

void
reinstate_builtin_node (preprocessor_state *state, const char *name)
{
  // Searches every macro row, 11 to 29, by exact name regardless of mode; a name not in them is
  // ignored.
  for (int i = FIRST_BUILTIN_MACRO; i <= STDC_ROW; i++)
    if (strcmp (builtin_name_table[i].name, name) == 0)
      {
        make_builtin_node (state, builtin_name_table[i]);
        return;
      }
}

const char *
cxx_operator_word (int token_kind)
{
  // Reverse lookup over the eleven operator words; the first row with that kind wins, and any
  // other kind gives null.
  for (int i = FIRST_OPERATOR_WORD; i <= LAST_OPERATOR_WORD; i++)
    if (builtin_name_table[i].value == token_kind)
      return builtin_name_table[i].name;
  return nullptr;
}

int
standard_macro_texts (preprocessor_state *state, bool hosted,
                      const char *texts[8])
{
  const preprocessor_settings &s = state->settings;
  int count = 0;
  // __STDC__ 1 is written as text just when register_builtin_names left it out as a built-in,
  // outside traditional mode.
  if (!s.traditional_mode
      && (!s.stdc_zero_in_system_headers || s.strict_iso))
    texts[count++] = "__STDC__ 1";
  if (version_macros[s.language])
    texts[count++] = version_macros[s.language];
  // The C++98 rows have prefixed_unicode_literals set yet skip both UTF macros.
  if (s.prefixed_unicode_literals && s.language != lang_cxx98_ext
      && s.language != lang_cxx98)
    {
      texts[count++] = "__STDC_UTF_16__ 1";
      texts[count++] = "__STDC_UTF_32__ 1";
    }
  // Always written, so count is at least 1 and at most 6, within the 8 slots.
  texts[count++] = hosted ? "__STDC_HOSTED__ 1" : "__STDC_HOSTED__ 0";
  if (s.is_objc)
    texts[count++] = "__OBJC__ 1";
  return count;
}

void
define_standard_macros (preprocessor_state *state, bool hosted)
{
  // Built-ins come first, so the text definitions below follow every built-in name.
  register_builtin_names (state);
  const char *texts[8];
  int count = standard_macro_texts (state, hosted, texts);
  for (int i = 0; i < count; i++)
    define_macro_from_text (state, texts[i]);
}

int
host_attribute_query (preprocessor_state *state, int standard_syntax)
{
  // With no host hook every query answers 0.
  if (!state->hooks.query_attribute)
    return 0;
  return state->hooks.query_attribute (state, standard_syntax);
}

int
host_builtin_query (preprocessor_state *state)
{
  return state->hooks.query_builtin ? state->hooks.query_builtin (state) : 0;
}

int
host_feature_query (preprocessor_state *state, int feature)
{
  if (!state->hooks.query_feature)
    return 0;
  return state->hooks.query_feature (state, feature);
}
