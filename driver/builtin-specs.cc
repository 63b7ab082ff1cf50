/* The built-in spec table and compilers table, and their set-up at start:
   the data itself comes from the generated .def files beside this one.  */
#include "driver/builtin-specs.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/driver-state.h"
#include "driver/spec-list.h"
#include "options/options.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/obstack.h"

// The .def file is read several times with different meanings for its macros; in this first pass
// each spec becomes a read-only text NAME_builtin and a variable spec_NAME that starts out
// pointing at it.
#define SPEC(NAME, VALUE)                                                    \
  static const char NAME##_builtin[] = VALUE;                                \
  const char *spec_##NAME = NAME##_builtin;
// The version spec gets no text here; its row points at version_number instead.
#define SPEC_VERSION(NAME)
#define SPEC_MULTILIB(NAME, VALUE) SPEC (NAME, VALUE)
// The link command gets an array and a variable but no row in the static table.
#define LINK_COMMAND(VALUE)                                                  \
  const char builtin_link_command[] = VALUE;                                 \
  const char *spec_link_command = builtin_link_command;
// This text is used only by asm_cpu_spec_row, which is kept out of static_spec_rows.
#define ASM_CPU_SPEC(VALUE) static const char asm_cpu_spec_text[] = VALUE;
#include "driver/builtin-specs.def"
#undef SPEC
#undef SPEC_VERSION
#undef SPEC_MULTILIB
#undef LINK_COMMAND
#undef ASM_CPU_SPEC

/* A row's default is the text its variable starts with; the version's
   variable starts empty and is set by the command-line processing.  */
#define SPEC_ROW(NAME, VARIABLE, DEFAULT)                                    \
  { #NAME, nullptr, &VARIABLE, nullptr, sizeof #NAME - 1, 0, 0, DEFAULT },
// Second pass: each spec becomes one row, in the same order as the .def lists it. Its name length
// comes from the literal, so for a name asm, sizeof "asm" is 4 and the length is 3.
#define SPEC(NAME, VALUE) SPEC_ROW (NAME, spec_##NAME, NAME##_builtin)
#define SPEC_VERSION(NAME) SPEC_ROW (NAME, version_number, nullptr)
#define SPEC_MULTILIB(NAME, VALUE)                                           \
  SPEC_ROW (NAME, spec_##NAME, NAME##_builtin)
#define LINK_COMMAND(VALUE)
#define ASM_CPU_SPEC(VALUE)
static_spec_row static_spec_rows[static_spec_count] = {
#include "driver/builtin-specs.def"
};
#undef SPEC_ROW
#undef SPEC
#undef SPEC_VERSION
#undef SPEC_MULTILIB
#undef LINK_COMMAND
#undef ASM_CPU_SPEC

static_assert (sizeof static_spec_rows / sizeof static_spec_rows[0]
                 == static_spec_count,
               "every static spec has a row");

/* The spec texts of the compilers table as the members of one record, each
   named after the line of its row, so that a row can name its text by the
   member's offset.  */
#define SPEC_MEMBER_PASTE(LINE) spec_of_line_##LINE
// The extra level of macro makes __LINE__ expand to a number before it is pasted. Without it,
// every member would get the same name and they would collide. This also means each COMPILER entry
// must sit on its own line of the .def.
#define SPEC_MEMBER(LINE) SPEC_MEMBER_PASTE (LINE)
#define COMPILER(KEY, SPEC, HAS_CPP, COMBINABLE)                             \
  char SPEC_MEMBER (__LINE__)[sizeof SPEC];
// The record's char arrays lie in one object with no pointers in it, so it needs no relocation.
// Each array is sized to hold its literal and the NUL that ends it.
struct builtin_compiler_specs
{
#include "driver/compilers-table.def"
};
#undef COMPILER

#define COMPILER(KEY, SPEC, HAS_CPP, COMBINABLE) SPEC,
// The members are filled in .def order from the spec literals by aggregate initialization.
static constexpr builtin_compiler_specs builtin_compiler_spec_texts = {
#include "driver/compilers-table.def"
};
#undef COMPILER

// Each of the three passes reads the same .def, so __LINE__ names the same member here as it did
// in the record. KEY must fit in key_text's 24 bytes, NUL included.
#define COMPILER(KEY, SPEC, HAS_CPP, COMBINABLE)                             \
  { KEY, offsetof (builtin_compiler_specs, SPEC_MEMBER (__LINE__)),          \
    (HAS_CPP) != 0, COMBINABLE },
const builtin_compiler_row builtin_compilers[builtin_compiler_count] = {
#include "driver/compilers-table.def"
};
#undef COMPILER
#undef SPEC_MEMBER
#undef SPEC_MEMBER_PASTE

const char *
builtin_compiler_row::spec () const
{
  // Adding a member's offset to the record's start gives that member's NUL-terminated text.
  return reinterpret_cast<const char *> (&builtin_compiler_spec_texts)
         + spec_offset;
}

const char *
builtin_compiler_row::cpp_spec () const
{
  // Every row that has a cpp spec returns the same cpp text.
  return has_cpp_spec ? cpp_builtin : nullptr;
}

compiler_row *compilers;
int compiler_count;

static_spec_row *
link_static_spec_rows (static_spec_row *next)
{
  // After this, walking next from the first row visits the table in order and then moves on to
  // NEXT.
  for (int i = 0; i < static_spec_count - 1; i++)
    static_spec_rows[i].next = &static_spec_rows[i + 1];
  static_spec_rows[static_spec_count - 1].next = next;
  return &static_spec_rows[0];
}

// This row keeps its value in its own value_slot, as nodes added at run time do. 12 is the length
// of "asm_cpu_spec", and a null next ends the list.
static static_spec_row asm_cpu_spec_row
  = { "asm_cpu_spec", asm_cpu_spec_text, &asm_cpu_spec_row.value_slot,
      nullptr, 12, 0, 0, asm_cpu_spec_text };

static void
append_text (obstack *o, const char *text)
{
  obstack_append (o, text, strlen (text));
}

/* The static and the shared form of one library word, chosen by the link
   options.  */
static void
append_libtav_forms (obstack *o, const char *library, const char *eh_library)
{
  // For -ltav this gives "-ltav -ltav_eh" when linking statically. Without -shared-libtav it gives
  // "-ltav --push-state --as-needed -ltav_s --pop-state". With -shared-libtav it gives -ltav_s,
  // plus -ltav unless -shared is given. The five closing braces at the end match the five groups
  // still open.
  append_text (o, "%{static|static-libtav|static-pie:");
  append_text (o, library);
  append_text (o, " ");
  append_text (o, eh_library);
  append_text (o, "}%{!static:%{!static-libtav:%{!static-pie:"
                  "%{!shared-libtav:");
  append_text (o, library);
  append_text (o, " --push-state --as-needed -ltav_s --pop-state}"
                  "%{shared-libtav:-ltav_s%{!shared: ");
  append_text (o, library);
  append_text (o, "}}}}}");
}

static char *
rewrite_libtav (const char *value)
{
  obstack o;
  obstack_setup (&o, 0, 0, malloc_or_exit, free);
  for (const char *p = value; *p;)
    {
      // A match counts only at the start of the value or right after a blank.
      bool word_start = p == value || p[-1] == ' ';
      if (word_start && strncmp (p, "-ltav", 5) == 0)
        {
          append_libtav_forms (&o, "-ltav", "-ltav_eh");
          p += 5;
        }
      else if (word_start && strncmp (p, "libtav.a%s", 10) == 0)
        {
          append_libtav_forms (&o, "libtav.a%s", "libtav_eh.a%s");
          p += 10;
        }
      else
        obstack_append_byte (&o, *p++);
    }
  // The NUL makes the closed object a C string. It is copied out before the obstack is released,
  // because the release frees it.
  obstack_append_byte (&o, '\0');
  char *result = strdup_or_exit (
    static_cast<const char *> (obstack_close_object (&o)));
  obstack_release_to (&o, nullptr);
  return result;
}

void
load_builtin_specs (void)
{
  if (global_option_settings.opt_v)
    fputs ("Using built-in specs.\n", stderr);
  // The static rows come first in the list, and asm_cpu_spec_row ends it.
  spec_list_head = link_static_spec_rows (&asm_cpu_spec_row);
  // rewrite_libtav reads the built-in value before set_static_spec replaces it. Passing true makes
  // the row own the new heap text.
  set_static_spec (&spec_libtav, rewrite_libtav (spec_libtav), true);
  set_static_spec (&spec_link,
                   join_strings ("%{!static|static-pie:--eh-frame-hdr} ",
                                 spec_link, nullptr),
                   true);
}

void
set_static_spec (const char **value_ref, const char *value, bool allocated)
{
  // Rows are matched by the address of their variable. Only a value the row owns is freed. An
  // address with no row, such as asm_cpu_spec_row's slot, ends in the driver_check failure.
  for (static_spec_row &row : static_spec_rows)
    if (row.value_ref == value_ref)
      {
        if (row.allocated)
          free (const_cast<char *> (*value_ref));
        *value_ref = value;
        row.allocated = allocated;
        return;
      }
  driver_check (false, __LINE__, __func__);
}

void
copy_builtin_compilers (void)
{
  // The extra zeroed row from calloc is the all-zero row that ends the table.
  compilers = static_cast<compiler_row *> (
    calloc_or_exit (builtin_compiler_count + 1, sizeof (compiler_row)));
  for (int i = 0; i < builtin_compiler_count; i++)
    {
      const builtin_compiler_row &row = builtin_compilers[i];
      // Offsets become pointers here, so the run's table can hold rows added from specs files.
      compilers[i] = { row.key (), row.spec (), row.cpp_spec (),
                       row.combinable };
    }
  compiler_count = builtin_compiler_count;
}

static bool
preprocess_only_p (void)
{
  // Switch texts are stored without their leading '-', so -E is held as "E".
  for (int i = 0; i < switch_count; i++)
    if (strcmp (switch_table[i].text, "E") == 0)
      return true;
  return false;
}

static const compiler_row *
find_language_row (const char *language, const char *name)
{
  // Searching from the end lets a row added later win over a built-in row with the same key.
  // Language rows have keys of the form "@LANGUAGE".
  for (int i = compiler_count - 1; i >= 0; i--)
    {
      const char *key = compilers[i].key;
      if (key[0] != '@' || strcmp (key + 1, language) != 0)
        continue;
      if (name && strcmp (name, "-") == 0
          && (strcmp (key, "@c-header") == 0
              || strcmp (key, "@c++-header") == 0)
          && !preprocess_only_p ())
        fatal_error (0, "cannot use %<-%> as input filename for a "
                        "precompiled header");
      return &compilers[i];
    }
  error_at_loc (0, "language %s not recognized", language);
  return nullptr;
}

const compiler_row *
find_compiler_row (const char *name, size_t length, const char *language)
{
  // A language starting with '*' marks linker input, such as the words that
  // add_hardening_link_options adds, which no compiler takes.
  if (language && language[0] == '*')
    return nullptr;
  if (language)
    return find_language_row (language, name);
  if (!name)
    return nullptr;
  const compiler_row *found = nullptr;
  bool standard_input = length == 1 && name[0] == '-';
  // A suffix key must be strictly shorter than the name. So "a.c" (length 3) matches ".c" (length
  // 2), but a file named ".c" does not. Because of the "- found" condition, the first match from
  // the end wins.
  for (int i = compiler_count - 1; i >= 0 && !found; i--)
    {
      const char *key = compilers[i].key;
      size_t key_length = strlen (key);
      if ((standard_input && strcmp (key, "-") == 0)
          || (key_length < length
              && memcmp (name + length - key_length, key, key_length) == 0))
        found = &compilers[i];
    }
  // A spec "@c" sends the search to the language row "@c". A spec "@*..." gives null.
  if (!found || found->spec[0] != '@')
    return found;
  const char *redirect = found->spec + 1;
  if (redirect[0] == '*')
    return nullptr;
  return find_language_row (redirect, nullptr);
}
