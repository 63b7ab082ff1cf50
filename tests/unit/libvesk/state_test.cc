// Preprocessing states: the language table, defaults, built-in names, the
// steps after option handling, and what destruction leaves alone.
#include "host.h"

#include "libvesk/lex.h"

#include <cstring>

namespace {

// Fixture over an already-created preprocessor state; each test calls create to pick a language
// row, and a later create replaces the earlier state.
class State : public PreprocessorHost
{
protected:
  ident_node *node (const char *name)
  {
    // The false argument makes this a lookup only: a missing name gives nullptr. That is what lets
    // tests check that a name was never entered into the table.
    return ident_table_find (state->identifiers, ubytes (name), strlen (name),
                             false);
  }
  // Counts every identifier whose node type is NODE_BUILTIN_MACRO. The count is passed through the
  // void pointer, so the lambda needs no captures.
  int builtin_count ()
  {
    int count = 0;
    ident_table_each (
      state->identifiers,
      [] (void *, ident_node *n, void *counter) {
        if (node_type (n) == NODE_BUILTIN_MACRO)
          ++*static_cast<int *> (counter);
        return 1;
      },
      &count);
    return count;
  }
  // Returns the texts of the standard macros that would be predefined, in the order
  // standard_macro_texts gives them. HOSTED selects the value of __STDC_HOSTED__.
  std::vector<std::string> standard_macros (bool hosted)
  {
    // The largest case in StandardMacrosPerLanguage yields six texts, within these eight slots.
    const char *texts[8];
    int n = standard_macro_texts (state, hosted, texts);
    return std::vector<std::string> (texts, texts + n);
  }
};

// The tests only check whether a hook is installed, not its answer: setting any query_attribute
// hook is what brings the four query built-ins into register_builtin_names.
int
dummy_attribute_query (preprocessor_state *, int)
{
  return 0;
}

// Every row: the state takes the row's 23 bytes into the settings and
// starts from the same defaults.
TEST_F (State, EveryLanguageRowCreatesAState)
{
  // Each pass builds a fresh state, so every row is checked against the same untouched defaults.
  for (int row = 0; row < LANGUAGE_ROW_COUNT; row++)
    {
      create (row);
      const preprocessor_settings *s = get_preprocessor_settings (state);
      EXPECT_EQ (s->language, row);
      // The fields are listed in the table's column order, so columns[column] lines up with
      // language_table_byte (row, column). Any nonzero byte counts as true.
      const bool columns[LANGUAGE_COLUMN_COUNT] = {
        s->c99_features, s->is_cxx, s->extra_number_forms, s->ucn_identifiers,
        s->c11_identifier_chars, s->xid_identifier_chars, s->strict_iso,
        s->accept_digraphs, s->prefixed_unicode_literals,
        s->raw_string_literals, s->user_defined_literals, s->binary_literals,
        s->quote_digit_separators, s->accept_trigraphs, s->u8_char_literals,
        s->va_opt_support, s->scope_token, s->decimal_float_constants,
        s->size_t_suffixes, s->elifdef_directives,
        s->standard_warning_directive, s->delimited_escapes,
        s->true_false_in_if,
      };
      for (int column = 0; column < LANGUAGE_COLUMN_COUNT; column++)
        EXPECT_EQ (columns[column], language_table_byte (row, column) != 0)
          << "row " << row << " column " << column;
      // From here on, the checks are defaults that do not depend on the row.
      EXPECT_TRUE (s->drop_comments);
      EXPECT_EQ (s->warn_trigraph_use, 2);
      EXPECT_STREQ (s->input_charset_name, "UTF-8");
      EXPECT_EQ (s->wide_charset_name, nullptr);
      EXPECT_EQ (s->include_depth_limit, 200);
      EXPECT_EQ (state->keep_comments_now, 0);
      EXPECT_EQ (state->build_time, -1);
      EXPECT_EQ (state->padding_template.kind, TOKEN_PADDING);
      EXPECT_EQ (state->eof_template.kind, TOKEN_EOF);
      // A new state starts at the base of its first token run, and that run holds TOKEN_RUN_SIZE
      // tokens.
      EXPECT_EQ (state->current_token, state->first_token_run.base);
      EXPECT_EQ (state->first_token_run.limit - state->first_token_run.base,
                 TOKEN_RUN_SIZE);
      EXPECT_EQ (get_line_map_set (state), &maps);
      // __VA_ARGS__, __VA_OPT__ and defined are entered when the state is made. node_defined must
      // be the very node a lookup of "defined" finds.
      EXPECT_NE (node ("__VA_ARGS__"), nullptr);
      EXPECT_TRUE (state->node_va_opt->flags & IDF_CHECK_ON_USE);
      EXPECT_EQ (state->node_defined, node ("defined"));
    }
}

TEST_F (State, LanguageRowsSpotChecks)
{
  struct
  {
    int row;
    bool trigraphs, digraphs, cxx, strict;
  } cases[] = {
    { lang_c89, true, false, false, true },
    { lang_c94, true, true, false, true },
    { lang_c17_ext, false, true, false, false },
    { lang_cxx98, true, true, true, true },
    { lang_cxx26_ext, false, true, true, false },
    { lang_asm, false, false, false, false },
  };
  // A sample of rows: strict C and C++ accept trigraphs, the _ext rows and lang_asm do not, and
  // lang_c89 and lang_asm lack digraphs.
  for (const auto &k : cases)
    {
      create (k.row);
      const preprocessor_settings *s = get_preprocessor_settings (state);
      EXPECT_EQ (s->accept_trigraphs, k.trigraphs) << k.row;
      EXPECT_EQ (s->accept_digraphs, k.digraphs) << k.row;
      EXPECT_EQ (s->is_cxx, k.cxx) << k.row;
      EXPECT_EQ (s->strict_iso, k.strict) << k.row;
    }
}

TEST_F (State, StandardMacrosPerLanguage)
{
  struct
  {
    int row;
    bool unicode_literals;
    bool objc;
    std::vector<std::string> macros;
  } cases[] = {
    { lang_c89, false, false, { "__STDC__ 1", "__STDC_HOSTED__ 1" } },
    { lang_c94, false, false,
      { "__STDC__ 1", "__STDC_VERSION__ 199409L", "__STDC_HOSTED__ 1" } },
    { lang_c89_ext, true, false,
      { "__STDC__ 1", "__STDC_UTF_16__ 1", "__STDC_UTF_32__ 1",
        "__STDC_HOSTED__ 1" } },
    { lang_cxx98, true, false,
      { "__STDC__ 1", "__cplusplus 199711L", "__STDC_HOSTED__ 1" } },
    { lang_c11, false, true,
      { "__STDC__ 1", "__STDC_VERSION__ 201112L", "__STDC_UTF_16__ 1",
        "__STDC_UTF_32__ 1", "__STDC_HOSTED__ 1", "__OBJC__ 1" } },
    { lang_cxx23_ext, false, false,
      { "__STDC__ 1", "__cplusplus 202302L", "__STDC_UTF_16__ 1",
        "__STDC_UTF_32__ 1", "__STDC_HOSTED__ 1" } },
    { lang_asm, false, false,
      { "__STDC__ 1", "__ASSEMBLER__ 1", "__STDC_HOSTED__ 1" } },
  };
  // c89_ext gains the two UTF macros only because prefixed_unicode_literals is set here, while c11
  // lists them with the flag left alone. Setting is_objc appends __OBJC__ 1 last.
  for (const auto &k : cases)
    {
      create (k.row);
      preprocessor_settings *s = get_preprocessor_settings (state);
      if (k.unicode_literals)
        s->prefixed_unicode_literals = true;
      s->is_objc = k.objc;
      EXPECT_EQ (standard_macros (true), k.macros) << k.row;
    }
  // With hosted false only the last text changes, to "__STDC_HOSTED__ 0".
  create (lang_c17);
  EXPECT_EQ (standard_macros (false).back (), "__STDC_HOSTED__ 0");
}

TEST_F (State, StdcAsABuiltinInSystemHeaders)
{
  create (lang_c17_ext);
  get_preprocessor_settings (state)->stdc_zero_in_system_headers = true;
  get_preprocessor_hooks (state)->query_attribute = dummy_attribute_query;
  define_standard_macros (state, true);
  // With stdc_zero_in_system_headers, define_standard_macros makes __STDC__ a built-in: 14 base
  // built-ins + 4 query built-ins + __STDC__ = 19. Its text then leaves the standard list, so
  // __STDC_VERSION__ comes first.
  EXPECT_EQ (builtin_count (), 19);
  EXPECT_EQ (node ("__STDC__")->value.builtin_kind, 7u);
  EXPECT_EQ (standard_macros (true).front (), "__STDC_VERSION__ 201710L");

  // Only register_builtin_names runs here, so even with the same flag __STDC__ is not a built-in
  // (18 = 14 + 4), and "__STDC__ 1" still leads the texts.
  create (lang_c17);
  get_preprocessor_settings (state)->stdc_zero_in_system_headers = true;
  get_preprocessor_hooks (state)->query_attribute = dummy_attribute_query;
  register_builtin_names (state);
  EXPECT_EQ (builtin_count (), 18);
  EXPECT_EQ (standard_macros (true).front (), "__STDC__ 1");
}

TEST_F (State, BuiltinNamesAndTheirFlags)
{
  create (lang_c17_ext);
  register_builtin_names (state);
  // Without an attribute query the four query built-ins stay ordinary
  // identifiers.
  EXPECT_EQ (builtin_count (), 14);
  EXPECT_EQ (node ("__has_attribute"), nullptr);
  EXPECT_EQ (node ("__has_builtin"), nullptr);
  ident_node *line = node ("__LINE__");
  EXPECT_EQ (node_type (line), NODE_BUILTIN_MACRO);
  EXPECT_TRUE (line->flags & IDF_WARN_REDEFINE);
  EXPECT_FALSE (node ("__DATE__")->flags & IDF_WARN_REDEFINE);
  EXPECT_EQ (node ("__COUNTER__")->value.builtin_kind, 10u);

  // An attribute hook is installed, yet lang_asm still gets only the 14 base built-ins.
  create (lang_asm);
  get_preprocessor_hooks (state)->query_attribute = dummy_attribute_query;
  register_builtin_names (state);
  EXPECT_EQ (builtin_count (), 14);

  // Traditional mode keeps the query built-ins but drops _Pragma: 18 - 1 = 17.
  create (lang_c17_ext);
  get_preprocessor_settings (state)->traditional_mode = true;
  get_preprocessor_hooks (state)->query_attribute = dummy_attribute_query;
  register_builtin_names (state);
  EXPECT_EQ (builtin_count (), 17);
  EXPECT_EQ (node ("_Pragma"), nullptr);

  // A name taken over by a macro becomes a built-in again.
  ident_node *file = node ("__FILE__");
  set_node_type (file, NODE_USER_MACRO);
  reinstate_builtin_node (state, "__FILE__");
  EXPECT_EQ (node_type (file), NODE_BUILTIN_MACRO);
  // reinstate_builtin_node restores the same node in place, with the builtin_kind it had before.
  EXPECT_EQ (file->value.builtin_kind, 2u);
}

TEST_F (State, OperatorWordsByKind)
{
  // Operator words are looked up by token kind. A kind with no word, such as 0, gives nullptr.
  EXPECT_STREQ (cxx_operator_word (15), "and");
  EXPECT_STREQ (cxx_operator_word (35), "xor_eq");
  EXPECT_EQ (cxx_operator_word (0), nullptr);
}

TEST_F (State, FinishingTheOptionSetup)
{
  // Each row gives the input flags and what finish_option_setup should leave behind.
  struct
  {
    int row;
    bool preprocessed, traditional, directives_only;
    int trigraph_warning, expansion_blocked;
    bool trigraphs, traditional_after;
  } cases[] = {
    { lang_c89, false, false, false, 0, 0, true, false },
    { lang_c89_ext, false, false, false, 1, 0, false, false },
    { lang_c89, false, true, false, 0, 0, false, true },
    { lang_c89, true, true, false, 0, 1, true, false },
    { lang_c89_ext, true, false, true, 1, 0, false, false },
  };
  // Examples traced from the rows. Plain lang_c89 lowers the default trigraph warning from 2 to 0
  // and keeps trigraphs, while lang_c89_ext warns at 1 without them. Traditional mode alone drops
  // trigraphs. Preprocessed input turns traditional mode off and sets expansion_blocked to 1.
  for (const auto &k : cases)
    {
      create (k.row);
      preprocessor_settings *s = get_preprocessor_settings (state);
      s->input_preprocessed = k.preprocessed;
      s->traditional_mode = k.traditional;
      s->directives_only_mode = k.directives_only;
      finish_option_setup (state);
      EXPECT_EQ (s->warn_trigraph_use, k.trigraph_warning) << k.row;
      EXPECT_EQ (state->expansion_blocked, k.expansion_blocked) << k.row;
      EXPECT_EQ (s->accept_trigraphs, k.trigraphs) << k.row;
      EXPECT_EQ (s->traditional_mode, k.traditional_after) << k.row;
    }

  // For C++ the traditional-differences warning is cleared.
  create (lang_cxx17);
  get_preprocessor_settings (state)->warn_traditional_diffs = true;
  finish_option_setup (state);
  EXPECT_FALSE (get_preprocessor_settings (state)->warn_traditional_diffs);
}

TEST_F (State, OperatorWordsAndModuleKeywordsAreMarked)
{
  // cxx_modules and warn_cxx_operator_words together mark both the operator words and the module
  // keywords.
  create (lang_cxx20);
  preprocessor_settings *s = get_preprocessor_settings (state);
  s->cxx_modules = true;
  s->warn_cxx_operator_words = true;
  finish_option_setup (state);
  ident_node *bitor_node = node ("bitor");
  EXPECT_EQ (bitor_node->flags
               & (IDF_OPERATOR_WORD | IDF_CHECK_ON_USE
                  | IDF_WARN_OPERATOR_NAME),
             IDF_OPERATOR_WORD | IDF_CHECK_ON_USE | IDF_WARN_OPERATOR_NAME);
  EXPECT_EQ (node_small_value (bitor_node), 10u);
  // Slot 1 pairs the user-visible "module" with a distinct internal node spelled with a trailing
  // space. Only the visible one carries IDF_MODULE_WORD. Slot 3 uses "__import" for both.
  EXPECT_EQ (state->module_keywords[1].keyword, node ("module"));
  EXPECT_EQ (state->module_keywords[1].internal, node ("module "));
  EXPECT_TRUE (node ("module")->flags & IDF_MODULE_WORD);
  EXPECT_FALSE (node ("module ")->flags & IDF_MODULE_WORD);
  EXPECT_EQ (state->module_keywords[3].keyword, node ("__import"));
  EXPECT_EQ (state->module_keywords[3].internal, node ("__import"));

  // C with the C++-compatibility warning: checked, not an operator.
  create (lang_c17);
  get_preprocessor_settings (state)->warn_cxx_operator_words = true;
  finish_option_setup (state);
  EXPECT_EQ (node ("and")->flags & (IDF_OPERATOR_WORD | IDF_CHECK_ON_USE),
             IDF_CHECK_ON_USE);

  // Without the warning, C never enters "and" at all, so the lookup-only node () finds nothing.
  create (lang_c17);
  finish_option_setup (state);
  EXPECT_EQ (node ("and"), nullptr);
}

TEST_F (State, QueriesWithoutAHookAnswerZero)
{
  create (lang_cxx17);
  // With no hooks installed, each host query answers 0 whatever its argument.
  EXPECT_EQ (host_attribute_query (state, 0), 0);
  EXPECT_EQ (host_builtin_query (state), 0);
  EXPECT_EQ (host_feature_query (state, 1), 0);
  preprocessor_hooks *hooks = get_preprocessor_hooks (state);
  hooks->query_attribute
    = [] (preprocessor_state *, int standard) { return 10 + standard; };
  hooks->query_builtin = [] (preprocessor_state *) { return 7; };
  hooks->query_feature
    = [] (preprocessor_state *, int feature) { return 20 + feature; };
  // Each host query returns its hook's result, with the argument passed through: 10 + 1 = 11, 20 +
  // 0 = 20.
  EXPECT_EQ (host_attribute_query (state, 1), 11);
  EXPECT_EQ (host_builtin_query (state), 7);
  EXPECT_EQ (host_feature_query (state, 0), 20);
}

TEST_F (State, TrigraphMap)
{
  create (lang_c89);
  const char *pairs = "=#([/\\)]'^<{!|>}-~";
  // The string holds pairs: pairs[i] indexes the map, and pairs[i + 1] is the expected entry. The
  // loop stops at the terminating zero.
  for (int i = 0; pairs[i]; i += 2)
    EXPECT_EQ (trigraph_map[(unsigned char) pairs[i]], pairs[i + 1]);
  // A character with no pair in the string maps to 0.
  EXPECT_EQ (trigraph_map['?'], 0);
}

TEST_F (State, HostTablesOutliveTheState)
{
  // The host builds the identifier and poison tables itself, with a heap allocator, so every node
  // can be freed one by one afterwards.
  ident_table *names = ident_table_create (8);
  names->node_allocator = heap_node;
  ident_table *poison = ident_table_create (4);
  poison->node_allocator = heap_node;
  preprocessor_state *own
    = create_preprocessor (lang_cxx17, names, &maps, poison);
  // A state given host tables records itself as the table's owner but does not own the
  // identifiers.
  EXPECT_FALSE (own->owns_identifiers);
  EXPECT_EQ (names->owner, own);
  ident_node *defined = own->node_defined;
  destroy_preprocessor (own);
  // After destroy_preprocessor the host's table still holds the same "defined" node. The host then
  // frees the nodes before the tables.
  EXPECT_EQ (ident_table_find (names, ubytes ("defined"), 7, false), defined);
  ident_table_each (names, free_heap_node, nullptr);
  ident_table_destroy (names);
  ident_table_destroy (poison);
}

// The poison-location and missing-path tables are made when first needed:
// a state that poisons no name and misses no file never pays for them, and
// one that does reports as before.
class FirstUse : public SourceHost
{
};

TEST_F (FirstUse, RarelyNeededTablesAreMadeWhenNeeded)
{
  start (lang_c17, "#pragma TAV poison bad\nbad\n");
  EXPECT_EQ (state->poison_locations, nullptr);
  EXPECT_EQ (state->missing_path_table, nullptr);
  // Lexes to EOF so that the poisoned use is reached and reported.
  while (_cpp_lex_token (state)->kind != TOKEN_EOF)
    ;
  EXPECT_NE (state->poison_locations, nullptr);
  // Poisoning creates only the poison-location table. No include fails, so the missing-path table
  // stays unmade.
  EXPECT_EQ (state->missing_path_table, nullptr);
  ASSERT_EQ (reports ().size (), 2u);
  EXPECT_EQ (reports ()[0].message, "attempt to use poisoned \"bad\"");
  EXPECT_EQ (reports ()[1].message, "poisoned here");
}

} // namespace
