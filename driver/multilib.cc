/* Multilib selection.  The texts are read character by character each time
   they are used, so a fault in a text is reported only when it is read; a
   specs file may replace any of them before the selection runs.  */
#include "driver/multilib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "options/hooks.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/obstack.h"

/* The configured pieces of each built text, in the order they are
   joined.  */
#define SPEC(NAME, VALUE)
#define SPEC_VERSION(NAME)
#define SPEC_MULTILIB(NAME, VALUE)                                           \
  static const char *const NAME##_pieces[] = { VALUE, nullptr };
#define LINK_COMMAND(VALUE)
#define ASM_CPU_SPEC(VALUE)
#include "driver/builtin-specs.def"
#undef SPEC
#undef SPEC_VERSION
#undef SPEC_MULTILIB
#undef LINK_COMMAND
#undef ASM_CPU_SPEC

static obstack multilib_obstack;

/* An option word that the defaults text names.  */
struct default_option
{
  const char *text;
  int length;
};

/* An option word the matcher takes as given.  */
struct matched_option
{
  const char *text;
  const char *replacement;
  int length;
  int replacement_length;
};

static default_option *default_options;
static int default_option_count;
static bool default_options_split;

static matched_option *matched_options;
static int matched_option_count;

static const char *
join_pieces (const char *const *pieces, const char *separator)
{
  for (const char *const *piece = pieces; *piece; piece++)
    {
      if (piece != pieces)
        obstack_append (&multilib_obstack, separator, strlen (separator));
      obstack_append (&multilib_obstack, *piece, strlen (*piece));
    }
  obstack_append_byte (&multilib_obstack, '\0');
  return static_cast<const char *> (obstack_close_object (&multilib_obstack));
}

void
build_multilib_strings (void)
{
  obstack_setup (&multilib_obstack, 0, 0, malloc_or_exit, free);
  set_static_spec (&spec_multilib, join_pieces (multilib_pieces, ""), false);
  set_static_spec (&spec_multilib_matches,
                   join_pieces (multilib_matches_pieces, ""), false);
  set_static_spec (&spec_multilib_exclusions,
                   join_pieces (multilib_exclusions_pieces, ""), false);
  set_static_spec (&spec_multilib_reuse,
                   join_pieces (multilib_reuse_pieces, ""), false);
  set_static_spec (&spec_multilib_defaults,
                   join_pieces (multilib_defaults_pieces, " "), false);
}

static bool
same_word (const char *a, size_t a_length, const char *b, size_t b_length)
{
  return a_length == b_length && memcmp (a, b, a_length) == 0;
}

/* The position of the first STOP at or after P; the text ending first is
   a fault of the text being read.  */
static const char *
scan_to (const char *p, char stop, void (*fault) (void))
{
  while (*p != stop)
    {
      if (!*p)
        fault ();
      p++;
    }
  return p;
}

/* The defaults text is split once; the selection and the listing both
   test words against it.  */
static void
split_default_options (void)
{
  if (default_options_split)
    return;
  default_options_split = true;
  const char *text = spec_multilib_defaults;
  int count = 0;
  for (const char *p = text; *p;)
    {
      p += strspn (p, " \t");
      if (!*p)
        break;
      count++;
      p += strcspn (p, " \t");
    }
  default_options = static_cast<default_option *> (
    malloc_or_exit ((count ? count : 1) * sizeof (default_option)));
  for (const char *p = text; *p;)
    {
      p += strspn (p, " \t");
      if (!*p)
        break;
      size_t length = strcspn (p, " \t");
      default_option *d = &default_options[default_option_count++];
      obstack_append_terminated (&multilib_obstack, p, length);
      d->text = static_cast<const char *> (
        obstack_close_object (&multilib_obstack));
      d->length = (int) length;
      p += length;
    }
}

static bool
default_option_p (const char *text, size_t length)
{
  for (int i = 0; i < default_option_count; i++)
    if (same_word (text, length, default_options[i].text,
                   default_options[i].length))
      return true;
  return false;
}

static bool
matched_option_p (const char *text, size_t length)
{
  for (int i = 0; i < matched_option_count; i++)
    if (same_word (text, length, matched_options[i].replacement,
                   matched_options[i].replacement_length))
      return true;
  return false;
}

/* One OPTION REPLACEMENT pair of the matches text.  */
struct match_pair
{
  const char *option;
  size_t option_length;
  const char *replacement;
  size_t replacement_length;
};

[[noreturn]] static void
invalid_matches_text (void)
{
  fatal_error (0, "multilib spec %qs is invalid", spec_multilib_matches);
}

/* The pairs ended by ';'; a last pair that runs to the end of the text is
   checked but left out.  */
static match_pair *
read_match_pairs (int *count)
{
  const char *text = spec_multilib_matches;
  size_t room = 1;
  for (const char *p = text; *p; p++)
    room += *p == ';';
  match_pair *pairs
    = static_cast<match_pair *> (malloc_or_exit (room * sizeof (match_pair)));
  *count = 0;
  const char *p = text;
  while (*p)
    {
      if (*p == '\n')
        {
          p++;
          continue;
        }
      const char *option = p;
      p = scan_to (p, ' ', invalid_matches_text);
      size_t option_length = p - option;
      const char *replacement = ++p;
      while (*p && *p != ';')
        {
          if (*p == ' ')
            invalid_matches_text ();
          p++;
        }
      if (!*p)
        break;
      pairs[(*count)++]
        = { option, option_length, replacement, (size_t) (p - replacement) };
      p++;
    }
  return pairs;
}

static void
append_matched_option (const char *text, const char *replacement,
                       size_t replacement_length)
{
  matched_option *m = &matched_options[matched_option_count++];
  m->text = text;
  m->replacement = replacement;
  m->length = (int) strlen (text);
  m->replacement_length = (int) replacement_length;
}

/* Whether some "/"-separated alternative of the group from P to END
   satisfies TEST.  */
template <typename predicate>
static bool
group_has (const char *p, const char *end, predicate test)
{
  while (p < end)
    {
      const char *slash
        = static_cast<const char *> (memchr (p, '/', end - p));
      const char *alt_end = slash ? slash : end;
      if (test (p, (size_t) (alt_end - p)))
        return true;
      p = alt_end + 1;
    }
  return false;
}

/* A default joins the given options unless another alternative of its
   group in the options text was given already.  */
static void
add_default_if_group_free (const default_option *d)
{
  const char *p = spec_multilib_options;
  while (*p)
    {
      const char *group_end = p + strcspn (p, " ");
      if (group_has (p, group_end, [d] (const char *alt, size_t length) {
            return same_word (alt, length, d->text, d->length);
          }))
        {
          if (!group_has (p, group_end, matched_option_p))
            append_matched_option (d->text, d->text, d->length);
          return;
        }
      p = *group_end ? group_end + 1 : group_end;
    }
}

static void
build_matched_options (void)
{
  split_default_options ();
  int room = default_option_count + (switch_count ? switch_count : 1);
  matched_options = static_cast<matched_option *> (
    malloc_or_exit (room * sizeof (matched_option)));
  int pair_count;
  match_pair *pairs = read_match_pairs (&pair_count);
  for (int i = 0; i < switch_count; i++)
    {
      const switch_record *s = &switch_table[i];
      if (s->state & SWITCH_REMOVED)
        continue;
      size_t length = strlen (s->text);
      for (int j = 0; j < pair_count; j++)
        if (same_word (s->text, length, pairs[j].option,
                       pairs[j].option_length))
          {
            append_matched_option (s->text, pairs[j].replacement,
                                   pairs[j].replacement_length);
            break;
          }
    }
  free (pairs);
  for (int i = 0; i < default_option_count; i++)
    add_default_if_group_free (&default_options[i]);
}

int
match_multilib_option (const char *text, size_t length)
{
  if (!matched_options)
    build_matched_options ();
  return matched_option_p (text, length);
}

/* Evaluates the words of an entry, up to its ';', with EVALUATE (word,
   length, negated), which gives whether the word is satisfied; after the
   first that is not, the rest go unevaluated.  Gives whether the last
   evaluated word was satisfied and leaves P after the ';'.  A NUL before
   the ';' calls FAULT.  */
template <typename evaluator>
static bool
evaluate_entry (const char **p, void (*fault) (void), evaluator evaluate)
{
  const char *q = *p;
  bool ok = true;
  while (*q != ';')
    {
      if (!*q)
        fault ();
      if (!ok || *q == ' ')
        {
          q++;
          continue;
        }
      bool negated = *q == '!';
      if (negated)
        q++;
      const char *word = q;
      while (*q != ' ' && *q != ';')
        {
          if (!*q)
            fault ();
          q++;
        }
      ok = evaluate (word, (size_t) (q - word), negated);
    }
  *p = q + 1;
  return ok;
}

static bool
given_as_written (const char *word, size_t length, bool negated)
{
  return match_multilib_option (word, length) != negated;
}

[[noreturn]] static void
invalid_exclusions_in_selection (void)
{
  fatal_error (0, "multilib exclusions %qs is invalid",
               spec_multilib_exclusions);
}

static bool
excluded_by_command_line (void)
{
  const char *p = spec_multilib_exclusions;
  while (*p)
    {
      if (*p == '\n')
        p++;
      else if (evaluate_entry (&p, invalid_exclusions_in_selection,
                               given_as_written))
        return true;
    }
  return false;
}

[[noreturn]] static void
invalid_select_in_selection (void)
{
  fatal_error (0, "multilib select %qs %qs is invalid", spec_multilib,
               spec_multilib_reuse);
}

/* A default counts as given for a line, but a line that needs one does
   not name an OS directory.  */
static bool
select_line_fits (const char **p, bool *all_non_default)
{
  *all_non_default = true;
  return evaluate_entry (p, invalid_select_in_selection,
                         [&] (const char *word, size_t length, bool negated) {
                           bool ok = given_as_written (word, length, negated);
                           if (!ok)
                             *all_non_default = false;
                           return ok || default_option_p (word, length);
                         });
}

/* DIR:OS[:ARCH] of a line that fits without help of a default.  */
static void
set_os_directories (const char *colon, const char *dir_end)
{
  const char *os = colon + 1;
  const char *second = static_cast<const char *> (
    memchr (os, ':', dir_end - os));
  const char *os_end = second ? second : dir_end;
  free (os_multilib_subdir);
  os_multilib_subdir = os_end == os ? strdup_or_exit (".")
                                    : strndup_or_exit (os, os_end - os);
  if (second)
    {
      free (multiarch_subdir);
      multiarch_subdir = strndup_or_exit (second + 1, dir_end - second - 1);
    }
}

static void
select_from_lines (const char *lines)
{
  bool first = true;
  const char *p = lines;
  while (*p)
    {
      if (*p == '\n')
        {
          p++;
          continue;
        }
      const char *dir = p;
      p = scan_to (p, ' ', invalid_select_in_selection);
      const char *dir_end = p++;
      bool all_non_default;
      bool ok = select_line_fits (&p, &all_non_default);
      const char *colon
        = static_cast<const char *> (memchr (dir, ':', dir_end - dir));
      if (ok && first)
        {
          if (!same_word (dir, dir_end - dir, ".", 1))
            multilib_subdir
              = strndup_or_exit (dir, (colon ? colon : dir_end) - dir);
          first = false;
        }
      if (all_non_default && colon)
        {
          set_os_directories (colon, dir_end);
          return;
        }
    }
}

void
select_multilib (void)
{
  split_default_options ();
  if (excluded_by_command_line ())
    return;
  char *joined = nullptr;
  if (*spec_multilib_reuse)
    joined = join_strings (spec_multilib, spec_multilib_reuse, nullptr);
  select_from_lines (joined ? joined : spec_multilib);
  free (joined);

  multilib_subdir = const_cast<char *> (target_option_hooks.multilib_directory (
    switch_table, switch_count, multilib_subdir, spec_multilib_defaults,
    spec_multilib, spec_multilib_matches, spec_multilib_exclusions,
    spec_multilib_reuse));
  if (!multilib_subdir && os_multilib_subdir
      && strcmp (os_multilib_subdir, ".") == 0)
    {
      free (os_multilib_subdir);
      os_multilib_subdir = nullptr;
    }
  else if (multilib_subdir && !os_multilib_subdir)
    os_multilib_subdir = strdup_or_exit (multilib_subdir);
}

[[noreturn]] static void
invalid_select_in_listing (void)
{
  fatal_error (0, "multilib select %qs is invalid", spec_multilib);
}

[[noreturn]] static void
invalid_exclusions_in_listing (void)
{
  fatal_error (0, "multilib exclusion %qs is invalid",
               spec_multilib_exclusions);
}

/* The option words of one select line, between its directory and ';'.  */
struct line_words
{
  const char *start;
  const char *end;
};

/* Calls VISIT with each blank-separated word of WORDS; stops and gives
   false as soon as VISIT does.  */
template <typename visitor>
static bool
each_word (line_words words, visitor visit)
{
  for (const char *p = words.start; p < words.end;)
    {
      if (*p == ' ')
        {
          p++;
          continue;
        }
      const char *word = p;
      while (p < words.end && *p != ' ')
        p++;
      if (!visit (word, (size_t) (p - word)))
        return false;
    }
  return true;
}

static bool
line_has_word (line_words words, const char *text, size_t length)
{
  return !each_word (words, [&] (const char *word, size_t word_length) {
    return !same_word (word, word_length, text, length);
  });
}

/* An exclusion entry removes a line when each of its words, "!" and all,
   is one of the line's words or a default.  */
static bool
excluded_from_listing (line_words words)
{
  const char *p = spec_multilib_exclusions;
  while (*p)
    {
      if (*p == '\n')
        {
          p++;
          continue;
        }
      const char *entry = p;
      p = scan_to (p, ';', invalid_exclusions_in_listing);
      line_words entry_words = { entry, p++ };
      if (each_word (entry_words, [&] (const char *word, size_t length) {
            return line_has_word (words, word, length)
                   || default_option_p (word, length);
          }))
        return true;
    }
  return false;
}

/* A line whose plain words are all defaults was listed already as the
   line without them; a line with no plain word at all is still listed.  */
static bool
only_defaults_p (line_words words)
{
  bool plain_seen = false;
  bool all_plain_default = each_word (words, [&] (const char *word,
                                                  size_t length) {
    if (word[0] == '!')
      return !default_option_p (word + 1, length - 1);
    plain_seen = true;
    return default_option_p (word, length);
  });
  return plain_seen && all_plain_default;
}

static void
print_extra_words (void)
{
  line_words extra
    = { spec_multilib_extra, spec_multilib_extra + strlen (spec_multilib_extra) };
  each_word (extra, [] (const char *word, size_t length) {
    printf ("@%.*s", (int) length, word);
    return true;
  });
}

void
print_multilib_list (void)
{
  split_default_options ();
  const char *last_dir = nullptr;
  size_t last_dir_length = 0;
  const char *p = spec_multilib;
  while (*p)
    {
      if (*p == '\n')
        {
          p++;
          continue;
        }
      const char *dir = p;
      p = scan_to (p, ' ', invalid_select_in_listing);
      size_t dir_length = p - dir;
      line_words words = { ++p, nullptr };
      p = scan_to (p, ';', invalid_select_in_listing);
      words.end = p++;

      if (dir[0] == '.' && dir[1] == ':' && dir[2] != ':')
        continue;
      if (excluded_from_listing (words))
        continue;
      bool repeated = last_dir
                      && same_word (dir, dir_length, last_dir, last_dir_length);
      last_dir = dir;
      last_dir_length = dir_length;
      if (repeated || only_defaults_p (words))
        continue;

      printf ("%.*s;", (int) strcspn (dir, ": "), dir);
      each_word (words, [] (const char *word, size_t length) {
        if (word[0] != '!')
          printf ("@%.*s", (int) length, word);
        return true;
      });
      print_extra_words ();
      putchar ('\n');
    }
}
