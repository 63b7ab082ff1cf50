/* Builds, once per suggester, every spelling under which an option may be
   given (negative and long prefixes, enum values, sanitizer names), and
   answers suggestions and completions from it.  Nothing here is run on an
   ordinary command line.  */
#include "options/opt-suggestions.h"

#include <cstdio>
#include <cstring>

#include "options/hooks.h"
#include "options/opts.h"
#include "options/spellcheck.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/assert-handler.h"

// Hands the condition and its tag arguments to check_internal_consistency exactly as given; the
// tag values are passed through unchanged.
#define suggestions_assert(condition, source, line, function)                \
  check_internal_consistency (condition, source, line, function)

// A suggester that was never built has no holder and owns nothing. Otherwise it frees each
// candidate string, then the vector, then the holder. Copying is deleted, so only one suggester
// frees a given list.
option_suggester::~option_suggester ()
{
  if (!holder)
    return;
  if (holder->texts)
    for (const char *text : *holder->texts)
      free (const_cast<char *> (text));
  vec_free (holder->texts);
  free (holder);
}

static void
add_candidate (vec<const char *> *&candidates, char *text)
{
  // The list takes ownership of TEXT, and the destructor frees it later, so TEXT must be a fresh
  // heap copy.
  vec_safe_push (candidates, (const char *) text);
}

// Pushes OPTION_TEXT without its '-', then one more form for each prefix rule whose replacement
// starts OPTION_TEXT. That form is the rule's prefix (without its '-') followed by the rest, with
// a space and the rule's next-word start between them when the rule has one. Rules marked negated
// are skipped when NO_NEGATIVE is set.
static void
add_forms (vec<const char *> *&candidates, const char *option_text,
           bool no_negative)
{
  add_candidate (candidates, strdup_or_exit (option_text + 1));
  for (unsigned i = 0; i < option_prefix_rule_count; i++)
    {
      const option_prefix_rule *rule = &option_prefix_rules[i];
      if (rule->negated && no_negative)
        continue;
      size_t length = strlen (rule->replacement ());
      if (strncmp (option_text, rule->replacement (), length) != 0)
        continue;
      const char *rest = option_text + length;
      char *form
        = rule->next_word_start ()
            ? join_strings (rule->prefix () + 1, " ", rule->next_word_start (),
                            rest, (const char *) nullptr)
            : join_strings (rule->prefix () + 1, rest, (const char *) nullptr);
      add_candidate (candidates, form);
    }
  // Gives "--param=foo" a second, spaced spelling. The copy drops one '-', so "-param=foo" has its
  // '=' at index 6 (the same character the assert checks at index 7 of the original), and it
  // becomes "-param foo".
  if (strncmp (option_text, "--param", 7) == 0)
    {
      suggestions_assert (option_text[7] == '=', "opts-common", 549,
                          "add_misspelling_candidates");
      char *spaced = strdup_or_exit (option_text + 1);
      spaced[6] = ' ';
      add_candidate (candidates, spaced);
    }
}

void
add_misspelling_candidates (vec<const char *> *&candidates,
                            const option_descriptor *row,
                            const char *option_text)
{
  // Placeholder rows contribute no spellings at all.
  if (placeholder_row_p (row))
    return;
  add_forms (candidates, option_text,
             (row->attributes & option_attr_no_negative) != 0);
}

static void
add_joined_forms (vec<const char *> *&candidates,
                  const option_descriptor *row, const char *option_text,
                  const char *value, bool no_negative)
{
  char *text = join_strings (option_text, value, (const char *) nullptr);
  // With NO_NEGATIVE, the negated prefix rules are skipped whatever the row's own no-negative
  // attribute says.
  if (no_negative)
    {
      if (!placeholder_row_p (row))
        add_forms (candidates, text, true);
    }
  else
    add_misspelling_candidates (candidates, row, text);
  // Each pushed form is a new allocation, so the joined text can be freed here.
  free (text);
}

static void
add_sanitizer_forms (vec<const char *> *&candidates,
                     const option_descriptor *row, bool plain_sanitize)
{
  // First the bare option text, then that text joined with each sanitizer name, up to the entry
  // with an empty name.
  add_misspelling_candidates (candidates, row, row->text ());
  for (const sanitizer_name_row *s = sanitizer_names; s->name[0]; s++)
    {
      /* "all" is never a positive -fsanitize= value; offer only its
         negative spelling.  */
      if (plain_sanitize && s->flags == 0xffffffffu)
        add_joined_forms (candidates, row, "-fno-sanitize=", s->name, true);
      else
        add_joined_forms (candidates, row, row->text (), s->name, false);
    }
}

static void
add_enum_forms (vec<const char *> *&candidates, const option_descriptor *row)
{
  // The value list ends at the first entry whose text is null, and each value adds the option text
  // joined to it.
  const option_enum_value *values
    = option_enum_descriptors[row->enum_index].values ();
  for (unsigned i = 0; values[i].text (); i++)
    add_joined_forms (candidates, row, row->text (), values[i].text (), false);
  add_misspelling_candidates (candidates, row, row->text ());
}

static void
add_target_forms (vec<const char *> *&candidates, size_t index,
                  const char *prefix)
{
  const option_descriptor *row = &option_table[index];
  // When the target lists no values, or returns no vector, only the plain option spellings are
  // added. The hook's vector is freed here because every pushed form is built from a copy.
  vec<const char *> *values
    = target_option_hooks.option_valid_values ((int) index, prefix);
  if (vec_safe_is_empty (values))
    add_misspelling_candidates (candidates, row, row->text ());
  else
    for (const char *value : *values)
      add_joined_forms (candidates, row, row->text (), value, false);
  vec_free (values);
}

void
build_option_suggestions (option_suggester *suggester, const char *prefix)
{
  // A suggester is built once; its holder must still be null when this runs.
  suggestions_assert (suggester->holder == nullptr, "opt-suggestions", 98,
                      __func__);
  // calloc_or_exit zeroes the holder, so its text vector starts null and the first push creates
  // it.
  suggester->holder = static_cast<option_candidate_list *> (
    calloc_or_exit (1, sizeof (option_candidate_list)));
  vec<const char *> *&candidates = suggester->holder->texts;
  for (size_t i = 0; i < option_row_count; i++)
    {
      const option_descriptor *row = &option_table[i];
      // Only the two sanitizer options list their values from the sanitizer name table. The
      // negative-only handling of the value flagged in that table applies to the plain -fsanitize=
      // row alone.
      if (i == OPT_fsanitize_ || i == OPT_fsanitize_recover_)
        add_sanitizer_forms (candidates, row, i == OPT_fsanitize_);
      else if (row->variable_kind == option_var_enum)
        add_enum_forms (candidates, row);
      else if (row->flags & option_class_target)
        add_target_forms (candidates, i, prefix);
      else
        add_misspelling_candidates (candidates, row, row->text ());
    }
}

const char *
suggest_option (option_suggester *suggester, const char *misspelt)
{
  // The list is built lazily with a null prefix, so the target hooks are asked for their values
  // without one.
  if (!suggester->holder)
    build_option_suggestions (suggester, nullptr);
  suggestions_assert (!vec_safe_is_empty (suggester->holder->texts),
                      "opt-suggestions", 42, __func__);
  return find_closest_string (misspelt, suggester->holder->texts);
}

void
get_completions (option_suggester *suggester, const char *prefix,
                 vec<char *> *&results)
{
  // An empty or null prefix returns nothing, and the list is not built.
  if (!prefix || !*prefix)
    return;
  // Candidates are stored without a leading '-', so one dash is dropped before matching. For
  // example, "-fsan" is matched as "fsan", and each match comes back with the '-' put back.
  if (*prefix == '-')
    prefix++;
  // Only a list built here passes the prefix to the target hooks. A list built earlier, by
  // suggest_option or an earlier call, is reused as it stands.
  if (!suggester->holder)
    build_option_suggestions (suggester, prefix);
  vec<const char *> *candidates = suggester->holder->texts;
  suggestions_assert (!vec_safe_is_empty (candidates), "opt-suggestions", 70,
                      __func__);
  size_t length = strlen (prefix);
  // Matches are appended in list order, and each one is a new string that the caller owns.
  for (const char *candidate : *candidates)
    if (strncmp (candidate, prefix, length) == 0)
      vec_safe_push (results,
                     join_strings ("-", candidate, (const char *) nullptr));
}

void
print_option_completions (option_suggester *suggester, const char *prefix)
{
  // Each completion is printed on its own line and freed; then the vector itself is freed.
  vec<char *> *results = nullptr;
  get_completions (suggester, prefix, results);
  if (results)
    for (char *text : *results)
      {
        puts (text);
        free (text);
      }
  vec_free (results);
}
