/* Brace selectors: the %{...} grammar, the output of kept switches as
   words, the rule that decides whether a later switch overrides an earlier
   one, and the scan that marks every switch a spec names as used.  */
#include "driver/spec-interp.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/driver-state.h"
#include "driver/spec-list.h"
#include "utility/alloc.h"
#include "utility/char-class.h"

// Characters that may form a selector atom, so an atom such as "Wl,-rpath" or "mabi=lp64" is read
// as one word.
static bool
atom_char_p (char c)
{
  return spec_alnum_p (c) || c == '_' || c == '+' || c == ',' || c == '-'
         || c == '.' || c == '=' || c == '@';
}

static const char *
skip_blanks (const char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

// Whether a switch still counts for a selector test; the answer is kept in the switch's state
// bits, so each switch is checked against later switches at most once. A prefix length of -1 means
// an exact test.
bool
switch_is_live (int index, int prefix_length)
{
  switch_record &sw = switch_table[index];
  // A decided state is reused: a switch is live only if it was marked live and neither killed by a
  // later switch nor removed by a self spec.
  if (sw.state != 0)
    return (sw.state & SWITCH_LIVE)
           && !(sw.state & (SWITCH_DEAD | SWITCH_REMOVED_FOR_GOOD));
  /* A one-letter prefix such as "f" would match every negating switch.  */
  if (prefix_length == 0 || prefix_length == 1)
    return true;
  const char *name = sw.text;
  switch (name[0])
    {
    // Any later optimisation switch kills this one: for "O2 ... Os" the "O2" is dead. It is marked
    // validated so it draws no unused-switch complaint.
    case 'O':
      for (int i = index + 1; i < switch_count; i++)
        if (switch_table[i].text[0] == 'O')
          {
            sw.validated = 1;
            sw.state = SWITCH_DEAD;
            return false;
          }
      break;
    case 'W':
    case 'f':
    case 'm':
    case 'g':
      {
        // A negated switch such as "fno-inline" is overridden by a later "finline": later+1 and
        // name+4 are both "inline". A plain "finline" is overridden by a later "fno-inline".
        bool negated = strncmp (name + 1, "no-", 3) == 0;
        for (int i = index + 1; i < switch_count; i++)
          {
            const char *later = switch_table[i].text;
            if (later[0] != name[0])
              continue;
            bool overrides
              = negated ? strcmp (later + 1, name + 4) == 0
                        : strncmp (later + 1, "no-", 3) == 0
                            && strcmp (later + 4, name + 1) == 0;
            if (overrides)
              {
                if (sw.known)
                  sw.validated = 1;
                sw.state = SWITCH_DEAD;
                return false;
              }
          }
      }
      break;
    default:
      break;
    }
  // No later switch overrides this one, so it stays live for every later test.
  sw.state |= SWITCH_LIVE;
  return true;
}

// Writes the switch and its arguments as words; with OMIT_FIRST_WORD only the arguments are
// written, each preceded by a space.
void
emit_switch (int index, bool omit_first_word)
{
  switch_record &sw = switch_table[index];
  if (sw.state & SWITCH_REMOVED)
    return;
  if (!omit_first_word)
    {
      do_spec_1 ("-", 0, nullptr);
      do_spec_1 (sw.text, 1, nullptr);
    }
  for (const char *const *arg = sw.arguments; arg && *arg; arg++)
    {
      do_spec_1 (" ", 0, nullptr);
      if (!suffix_override)
        {
          do_spec_1 (*arg, 1, nullptr);
          continue;
        }
      /* The argument's own suffix gives way to the override.  */
      size_t length = strlen (*arg);
      size_t cut = length;
      // Only a dot after the last '/' is cut: with override ".s", "dir/a.b/out.o" becomes
      // "dir/a.b/out.s", while "dir.x/out" has no such dot and becomes "dir.x/out.s".
      for (size_t p = length; p-- > 0 && (*arg)[p] != '/';)
        if ((*arg)[p] == '.')
          {
            cut = p;
            break;
          }
      char *text = static_cast<char *> (
        malloc_or_exit (cut + strlen (suffix_override) + 1));
      memcpy (text, *arg, cut);
      strcpy (text + cut, suffix_override);
      do_spec_1 (text, 1, nullptr);
      free (text);
    }
  do_spec_1 (" ", 0, nullptr);
  sw.validated = 1;
}

// A starred atom is a prefix test, so a starred atom of length 0 matches every text; an unstarred
// one needs the whole text to equal the atom.
static bool
text_matches (const char *text, const char *atom, size_t length,
              bool starred)
{
  if (length != 0 && text[0] != atom[0])
    return false;
  if (starred)
    return strncmp (text, atom, length) == 0;
  return strlen (text) == length && memcmp (text, atom, length) == 0;
}

/* A test for D or U followed by a macro name also matches the form in
   which the name was a separate word.  */
static bool
macro_switch_matches (const switch_record &sw, const char *atom,
                      size_t length, bool starred)
{
  if (!sw.arguments || !sw.arguments[0] || length == 0
      || (sw.text[0] != 'D' && sw.text[0] != 'U') || atom[0] != sw.text[0])
    return false;
  // The atom's first letter was matched above; the rest is compared with the separate argument, so
  // "DFOO" matches the switch "D" with argument "FOO".
  const char *argument = sw.arguments[0];
  if (strncmp (argument, atom + 1, length - 1) != 0)
    return false;
  return starred
         || (sw.text[1] == '\0' && strlen (argument) == length - 1);
}

bool
switch_test_matches (const char *atom, size_t length, bool starred)
{
  for (int i = 0; i < switch_count; i++)
    {
      const switch_record &sw = switch_table[i];
      // Exact tests pass -1 so later overriding switches are considered; starred tests pass the
      // prefix length, and a length of 0 or 1 skips that check.
      if (text_matches (sw.text, atom, length, starred)
          && switch_is_live (i, starred ? (int) length : -1))
        return true;
      if (macro_switch_matches (sw, atom, length, starred)
          && switch_is_live (i, starred ? 1 : -1))
        return true;
    }
  return false;
}

// Compares the current compiler row's key, less its first character, with the whole atom; with no
// row or an empty key nothing matches.
static bool
language_test_matches (const char *atom, size_t length)
{
  if (!current_compiler_row || !current_compiler_row->key
      || !current_compiler_row->key[0])
    return false;
  return text_matches (current_compiler_row->key + 1, atom, length, false);
}

/* One term of a selector, as read.  */
struct brace_term
{
  const char *atom;
  size_t length;
  bool negated;
  bool suffix;
  bool language;
  bool starred;
  bool function;
  bool function_value;
};

[[noreturn]] static void
invalid_braces (const char *whole, char at)
{
  fatal_error (0, "braced spec %qs is invalid at %qc", whole, at);
}

/* Reads the term at P; escaped atoms are copied into a buffer that goes on
   ESCAPED so that it outlives the selector.  */
static const char *
read_term (const char *p, const char *whole, brace_term &term,
           vec<char *> *&escaped)
{
  // The term is reset so that flags from the previous term never carry over.
  term = brace_term ();
  p = skip_blanks (p);
  if (*p == '!')
    {
      term.negated = true;
      p = skip_blanks (p + 1);
    }
  // A "%:" term calls the spec function as it is read, even in a choice that will not be tested; a
  // null return ends the whole selector with null.
  if (p[0] == '%' && p[1] == ':')
    {
      term.function = true;
      p = call_spec_function (p + 2, &term.function_value, nullptr);
      if (!p)
        return nullptr;
      return skip_blanks (p);
    }
  if (*p == '.')
    term.suffix = true, p++;
  else if (*p == ',')
    term.language = true, p++;
  const char *start = p;
  bool has_escape = false;
  // A backslash takes the next character into the atom whatever it is, so "a\}b" reads as the
  // three-character atom "a}b".
  while (atom_char_p (*p) || *p == '\\')
    {
      if (*p == '\\')
        {
          if (p[1] == '\0')
            fatal_error (0, "braced spec %qs ends in escape", whole);
          has_escape = true;
          p++;
        }
      p++;
    }
  term.atom = start;
  term.length = p - start;
  if (has_escape)
    {
      // Removing escapes only shortens the atom, so the raw length plus one byte is enough for the
      // copy.
      char *copy = static_cast<char *> (malloc_or_exit (term.length + 1));
      size_t n = 0;
      for (const char *q = start; q < p; q++)
        {
          if (*q == '\\')
            q++;
          copy[n++] = *q;
        }
      copy[n] = '\0';
      vec_safe_push (escaped, copy);
      term.atom = copy;
      term.length = n;
    }
  if (*p == '*')
    term.starred = true, p++;
  return skip_blanks (p);
}

/* Where a choice's body ends, and whether it substitutes %*.  */
static const char *
find_body_end (const char *body, bool &substituting)
{
  // Nested braces raise the level, so a ';' or "%*" inside an inner selector does not count for
  // this body; the result points at the ending ';' or '}'.
  int level = 1;
  const char *p = body;
  substituting = false;
  for (;; p++)
    {
      if (*p == '{')
        level++;
      else if (*p == '}')
        {
          if (--level == 0)
            return p;
        }
      else if (*p == ';' && level == 1)
        return p;
      else if (*p == '%' && p[1] == '*' && level == 1)
        substituting = true;
      else if (*p == '\0')
        fatal_error (0, "braced spec body %qs is invalid", body);
    }
}

static int
expand_body (const char *body, const char *end, bool substituting,
             const brace_term &matched)
{
  // Trailing blanks before the ';' or '}' are dropped, and the body is copied so it can be
  // expanded as a terminated text.
  while (end > body && (end[-1] == ' ' || end[-1] == '\t'))
    end--;
  char *copy = strndup_or_exit (body, end - body);
  int value = 0;
  if (!substituting)
    value = do_spec_1 (copy, 0, nullptr);
  else
    for (int i = 0; i < switch_count && value >= 0; i++)
      if (strncmp (switch_table[i].text, matched.atom, matched.length) == 0
          && switch_is_live (i, (int) matched.length))
        {
          // Each live switch starting with the matched atom gets one expansion, with the rest of
          // its text as the value of %*: atom "D" and switch "DFOO" give "FOO". Its arguments
          // follow, and the suffix override is cleared so it applies to this switch only.
          value = do_spec_1 (copy, 0, switch_table[i].text + matched.length);
          emit_switch (i, true);
          suffix_override = nullptr;
        }
  free (copy);
  return value;
}

// Switch lists write their switches in switch-table order, not in the order the selector names
// them; clearing the flag leaves the next list a clean table.
static void
emit_ordered_switches (void)
{
  for (int i = 0; i < switch_count; i++)
    if (switch_table[i].ordering)
      {
        switch_table[i].ordering = 0;
        emit_switch (i, false);
      }
}

static void
free_escaped (vec<char *> *escaped)
{
  for (unsigned i = 0; i < vec_safe_length (escaped); i++)
    free ((*escaped)[i]);
  free (escaped);
}

// One selector: either a switch list such as "a&b*" ended by '}', or choices of '|'-joined terms
// each followed by ':' and a body, separated by ';', where only the first matching choice is
// expanded and an empty term before ':' is the final otherwise branch.
static const char *
expand_braces_1 (const char *p, const char *whole, vec<char *> *&escaped)
{
  bool switch_list = false;
  bool choice_seen = false;
  bool n_way = false;
  bool earlier_choice_matched = false;
  bool otherwise_seen = false;

  /* State of the current choice.  */
  bool choice_matched = false;
  bool choice_starred = true;
  brace_term matched_term = brace_term ();

  for (;;)
    {
      // An otherwise branch must be the last choice; any term after it is an error.
      if (otherwise_seen)
        invalid_braces (whole, *skip_blanks (p));
      brace_term term;
      p = read_term (p, whole, term, escaped);
      if (!p)
        return nullptr;
      char separator = *p;
      bool empty = !term.function && term.length == 0;

      // '&' or a closing '}' right after a term makes a switch list, which allows only plain
      // switch atoms and no choices.
      if (separator == '&' || separator == '}')
        {
          if (choice_seen || n_way || term.negated || term.suffix
              || term.language || term.function || empty)
            invalid_braces (whole, separator);
          switch_list = true;
          for (int i = 0; i < switch_count; i++)
            if (text_matches (switch_table[i].text, term.atom, term.length,
                              term.starred)
                && switch_is_live (i, term.starred ? (int) term.length : -1))
              switch_table[i].ordering = 1;
          if (separator == '}')
            {
              emit_ordered_switches ();
              return p + 1;
            }
          p++;
          continue;
        }

      if (separator != '|' && separator != ':')
        invalid_braces (whole, separator);
      if (switch_list)
        invalid_braces (whole, separator);
      choice_seen = true;

      // An empty term is valid only as an otherwise branch: after a ';', followed by ':', with no
      // modifiers. It matches when no earlier choice did.
      if (empty)
        {
          if (!n_way || choice_matched || separator == '|' || term.negated
              || term.suffix || term.language || term.starred)
            invalid_braces (whole, separator);
          otherwise_seen = true;
          choice_matched = !earlier_choice_matched;
          choice_starred = false;
        }
      else
        {
          if ((term.suffix || term.language) && term.starred)
            invalid_braces (whole, separator);
          // The choice counts as starred only while every term in it is starred; "%*" in the body
          // needs that.
          if (!term.starred)
            choice_starred = false;
          // Once a term of this choice or of an earlier one has matched, later terms are not
          // tested.
          if (!choice_matched && !earlier_choice_matched)
            {
              bool result;
              if (term.function)
                result = term.function_value;
              else if (term.suffix)
                result = text_matches (input_suffix, term.atom, term.length,
                                       false);
              else if (term.language)
                result = language_test_matches (term.atom, term.length);
              else
                result = switch_test_matches (term.atom, term.length,
                                              term.starred);
              // A '!' inverts the test; the matching term is kept so a "%*" body knows the prefix.
              if (result != term.negated)
                {
                  choice_matched = true;
                  matched_term = term;
                }
            }
        }

      p++;
      if (separator == '|')
        continue;

      /* A body follows the ':'.  */
      bool substituting;
      const char *end = find_body_end (p, substituting);
      if (substituting && !choice_starred)
        fatal_error (0, "braced spec body %qs is invalid", p);
      // A negative result from the body ends the selector with null.
      if (choice_matched && !earlier_choice_matched
          && expand_body (p, end, substituting, matched_term) < 0)
        return nullptr;
      p = end;
      if (*p == '}')
        return p + 1;
      /* ';': the next choice of an N-way selector.  */
      p++;
      n_way = true;
      earlier_choice_matched |= choice_matched;
      choice_matched = false;
      choice_starred = true;
      matched_term = brace_term ();
    }
}

const char *
expand_braced_spec (const char *p)
{
  vec<char *> *escaped = nullptr;
  // P is just after the '{', so P - 1 gives the whole selector for error messages. Escaped copies
  // are freed only here, because a matched term may point into one until its body is expanded.
  const char *result = expand_braces_1 (p, p - 1, escaped);
  free_escaped (escaped);
  return result;
}

/* P is just after a "%": a selector or %< there has its switches marked;
   the result is where the scan goes on.  */
static const char *
mark_construct_after_percent (const char *p, bool user)
{
  // "%{", "%W{" and "%@{" start selectors; "%<" is one unbraced term. Anything else is left for
  // the caller to step over.
  if (*p == '{')
    return mark_switches_used_by_spec (p + 1, user, true);
  if (*p == '<')
    return mark_switches_used_by_spec (p + 1, user, false);
  if ((*p == 'W' || *p == '@') && p[1] == '{')
    return mark_switches_used_by_spec (p + 2, user, true);
  return p;
}

// Marks as validated every switch that a selector names, without evaluating it; with USER set,
// unknown switches count too. Braced scans return just after the closing '}'.
const char *
mark_switches_used_by_spec (const char *p, bool user, bool braced)
{
  for (;;)
    {
      p = skip_blanks (p);
      if (*p == '!')
        p++;
      p = skip_blanks (p);
      // Suffix and language terms test the input file or the compiler, not switches, so they mark
      // nothing.
      bool suffix = false;
      if (*p == '.' || *p == ',')
        suffix = true, p++;
      const char *atom = p;
      while (atom_char_p (*p))
        p++;
      size_t length = p - atom;
      bool starred = false;
      if (*p == '*')
        starred = true, p++;
      p = skip_blanks (p);
      /* Every selector of every spec is matched against the switches, so
         the ones already validated are passed over without a comparison.  */
      if (!suffix)
        for (int i = 0; i < switch_count; i++)
          {
            switch_record &sw = switch_table[i];
            if (!sw.validated && (sw.known || user)
                && text_matches (sw.text, atom, length, starred))
              sw.validated = 1;
          }
      if (!braced)
        return p;
      char c = *p;
      if (c == '\0')
        return p;
      p++;
      // After ':' the body is skipped up to its ';' or '}', with nested % constructs scanned
      // recursively so their braces do not end this body early.
      if (c == '|' || c == '&')
        continue;
      if (c != ':')
        return p;
      while (*p && *p != ';' && *p != '}')
        {
          if (*p != '%')
            {
              p++;
              continue;
            }
          p = mark_construct_after_percent (p + 1, user);
        }
      if (*p == '\0')
        return p;
      if (*p++ == '}')
        return p;
    }
}

void
mark_switches_used_in_spec (const char *spec, bool user)
{
  const char *p = spec;
  while (*p)
    {
      if (*p++ == '%')
        p = mark_construct_after_percent (p, user);
    }
}

// Covers every compiler spec, every named spec and the link command; a named spec set by the user
// may also validate switches the option table does not know.
void
mark_switches_used_by_all_specs (void)
{
  for (int i = 0; i < compiler_count; i++)
    if (compilers[i].spec)
      mark_switches_used_in_spec (compilers[i].spec, false);
  for (static_spec_row *row = spec_list_head; row; row = row->next)
    if (*row->value_ref)
      mark_switches_used_in_spec (*row->value_ref, row->user_set);
  mark_switches_used_in_spec (spec_link_command, false);
}
