/* The Fortran driver's personality: its own version banner, the refusal of
   an output file without inputs, the Fortran runtime and maths libraries
   placed around the user's libraries, and the runtime's specs file read
   before the link.  */
#include "personality/personality.h"

#include <cstdio>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/spec-interp.h"
#include "options/options.h"
#include "tav-config.h"
#include "utility/alloc.h"

/* Null when nothing is linked, which also tells the before-link hook that
   the runtime's specs are not wanted.  */
static const char *runtime_library_name;

/* The rebuilt record list.  It stays the incoming array for as long as it
   agrees with it, so that an unchanged command line is not copied.  */
static const parsed_option *incoming_records;
// While no private copy exists, this counts how many leading incoming records the output has
// matched so far.
static unsigned incoming_count;
// Points at the caller's array until the first record that differs. From then on it is a block
// from malloc_or_exit holding rebuilt_capacity records.
static parsed_option *rebuilt_records;
static unsigned rebuilt_count;
static size_t rebuilt_capacity;
// Set once the private copy exists. The "Driving:" trace at the end is printed only then.
static bool rebuilt_p;

/* Where the runtime library stands relative to the maths library.  */
enum link_state
{
  STATE_ORDINARY,
  // The user's -ltavfortran was just replaced by the runtime library, and no record has followed
  // yet.
  STATE_RUNTIME_ADDED,
  // The user's -lm came right after that runtime library, so no -lm is appended at the end.
  STATE_MATHS_FOLLOWS
};

// Set by -x with any language but "none". While it is set, -l records pass through untouched, and
// an -x none is appended before the generated libraries.
static bool x_language_pending;
static link_state library_state;
// -static-libtavfortran without -static: only the runtime is wrapped in -Wl,-Bstatic and
// -Wl,-Bdynamic, since -static already makes the whole link static.
static bool runtime_static;

static bool
same_text_p (const char *a, const char *b)
{
  if (!a || !b)
    return a == b;
  return strcmp (a, b) == 0;
}

static bool
same_record_p (const parsed_option &a, const parsed_option &b)
{
  if (a.option_index != b.option_index
      || !same_text_p (a.argument, b.argument)
      || !same_text_p (a.given_text, b.given_text)
      || a.canonical_count != b.canonical_count || a.value != b.value
      || a.error_bits != b.error_bits)
    return false;
  // The canonical words are compared by their text, so equal records built from different strings
  // still match.
  for (int i = 0; i < 4; i++)
    if (!same_text_p (a.canonical_words[i], b.canonical_words[i]))
      return false;
  return true;
}

static void
append_rebuilt_option (const parsed_option &record)
{
  if (!rebuilt_p)
    {
      // A record equal to the incoming one at the same position only advances the count; the
      // output is still the caller's array.
      if (rebuilt_count < incoming_count
          && same_record_p (record, incoming_records[rebuilt_count]))
        {
          rebuilt_count++;
          return;
        }
      // Room for four records per incoming one plus twenty: 10 incoming records give 60 slots. The
      // limit is fixed from here on, and exceeding it is fatal rather than a reallocation.
      rebuilt_capacity = 4 * (size_t) incoming_count + 20;
      rebuilt_records = static_cast<parsed_option *> (
        malloc_or_exit (rebuilt_capacity * sizeof (parsed_option)));
      memcpy (rebuilt_records, incoming_records,
              rebuilt_count * sizeof (parsed_option));
      rebuilt_p = true;
    }
  if (rebuilt_count >= rebuilt_capacity)
    fatal_error (current_input_location,
                 "overflowed output argument list for %qs",
                 record.given_text);
  rebuilt_records[rebuilt_count++] = record;
}

static void
append_generated (size_t option_index, const char *argument)
{
  parsed_option record;
  generate_option (option_index, argument, 1, option_class_driver, &record);
  append_rebuilt_option (record);
}

static void
add_fortran_runtime_library (void)
{
  // -Bstatic goes before and -Bdynamic after, so only the runtime is linked statically and later
  // libraries go back to dynamic linking.
  if (runtime_static)
    append_generated (OPT_Wl_, "-Bstatic");
  append_generated (OPT_l, "tavfortran");
  if (runtime_static)
    append_generated (OPT_Wl_, "-Bdynamic");
}

/* The maths library goes right after a runtime library that nothing else
   followed.  */
static void
close_runtime_library (void)
{
  // This holds only when the runtime came from the user's -ltavfortran and the record now
  // following is not -lm.
  if (library_state == STATE_RUNTIME_ADDED)
    append_generated (OPT_l, "m");
  library_state = STATE_ORDINARY;
}

[[noreturn]] static void
print_fortran_version (void)
{
  printf ("ZIL Fortran %s%s\n", TAV_PKGVERSION, TAV_VERSION);
  printf ("Copyright (C) %s %s\n", "2024", TAV_COPYRIGHT_HOLDER);
  fputs (TAV_WARRANTY_TEXT "\n", stdout);
  exit_with_cleanup (0);
}

// Example: "-ltavfortran -lm" becomes the runtime records, then -lm, in STATE_MATHS_FOLLOWS, so
// nothing more is appended at the end.
static void
rewrite_library (const parsed_option &record)
{
  if (x_language_pending)
    {
      library_state = STATE_ORDINARY;
      append_rebuilt_option (record);
    }
  else if (strcmp (record.argument, "m") == 0)
    {
      // Otherwise the runtime is inserted right before the user's -lm, leaving the state as it
      // was.
      if (library_state == STATE_RUNTIME_ADDED)
        library_state = STATE_MATHS_FOLLOWS;
      else
        add_fortran_runtime_library ();
      append_rebuilt_option (record);
    }
  else if (strcmp (record.argument, "tavfortran") == 0)
    {
      x_language_pending = false;
      library_state = STATE_RUNTIME_ADDED;
      // The user's record itself is not appended; the generated runtime records take its place.
      add_fortran_runtime_library ();
    }
  else
    {
      close_runtime_library ();
      append_rebuilt_option (record);
    }
}

static void
rewrite_record (const parsed_option &record)
{
  // A record missing its argument is copied untouched and leaves the link state as it was.
  if (record.error_bits & OPTION_ERROR_MISSING_ARGUMENT)
    {
      append_rebuilt_option (record);
      return;
    }
  if (record.option_index == option_index_input_file)
    {
      const char *name = record.argument;
      // An empty name changes nothing. Standard input, or an input not under -x, ends a runtime
      // run and adds -lm. An input under -x resets the state without adding it.
      if (name[0] == '\0')
        ;
      else if (strcmp (name, "-") == 0 || !x_language_pending)
        close_runtime_library ();
      else
        library_state = STATE_ORDINARY;
      append_rebuilt_option (record);
      return;
    }
  if (record.option_index == OPT_l)
    {
      rewrite_library (record);
      return;
    }
  // Any other option ends a runtime run before it is copied.
  close_runtime_library ();
  // -x none ends the language override; any other language starts one.
  if (record.option_index == OPT_x)
    x_language_pending = strcmp (record.argument, "none") != 0;
  append_rebuilt_option (record);
}

int
lang_specific_driver (parsed_option **options, unsigned *option_count,
                      int *added_library_count)
{
  /* The libraries added here are left uncounted: they come only with
     inputs of the user's own, so the driver's "no input files" test is
     not misled either way.  */
  (void) added_library_count;
  // A link with the runtime is assumed until the scan below finds an option that stops before the
  // link.
  const parsed_option *in = *options;
  unsigned count = *option_count;
  incoming_records = in;
  incoming_count = count;
  rebuilt_records = *options;
  rebuilt_count = 0;
  rebuilt_capacity = count;
  rebuilt_p = false;
  x_language_pending = false;
  library_state = STATE_ORDINARY;
  runtime_library_name = "tavfortran";
  // With only the program name there is nothing to rewrite and no runtime specs to include.
  if (count < 2)
    {
      runtime_library_name = nullptr;
      return 0;
    }

  bool verbose = false;
  bool static_wanted = false;
  bool static_seen = false;
  unsigned outputs = 0;
  unsigned inputs = 0;
  for (unsigned i = 1; i < count; i++)
    {
      if (in[i].error_bits & OPTION_ERROR_MISSING_ARGUMENT)
        continue;
      switch (in[i].option_index)
        {
        case OPT__help:
          return 0;
        case OPT__version:
          // This call does not return, so this case never falls into the next.
          print_fortran_version ();
        case OPT_c:
        case OPT_E:
        case OPT_S:
        case OPT_fsyntax_only:
        case OPT_nodefaultlibs:
        case OPT_nostdlib:
        case OPT_r:
          // These options stop before the link or drop the default libraries, so neither the
          // runtime nor its specs are wanted.
          runtime_library_name = nullptr;
          break;
        case OPT_o:
          outputs++;
          break;
        case OPT_l:
        // An -l counts as an input, so "-o out -lfoo" is not refused below and still gets the
        // runtime.
        case option_index_input_file:
          inputs++;
          break;
        case OPT_static_libtavfortran:
          static_wanted = true;
          break;
        case OPT_static:
          static_seen = true;
          break;
        case OPT_v:
          verbose = true;
          break;
        default:
          break;
        }
    }
  if (outputs && !inputs)
    fatal_error (current_input_location,
                 "no input files; unwilling to write output files");
  if (!inputs)
    runtime_library_name = nullptr;
  runtime_static = static_wanted && !static_seen;

  append_rebuilt_option (in[0]);
  for (unsigned i = 1; i < count; i++)
    rewrite_record (in[i]);
  // The command line is closed with -x none if a language is still in effect. The runtime follows
  // only from the ordinary state, since a trailing user -ltavfortran has already added it. Then
  // -lm follows unless the user's -lm came right after the runtime.
  if (runtime_library_name)
    {
      if (x_language_pending)
        append_generated (OPT_x, "none");
      if (library_state == STATE_ORDINARY)
        add_fortran_runtime_library ();
      if (library_state != STATE_MATHS_FOLLOWS)
        append_generated (OPT_l, "m");
    }

  if (verbose && rebuilt_p)
    {
      fputs ("Driving:", stderr);
      for (unsigned i = 0; i < rebuilt_count; i++)
        fprintf (stderr, " %s", rebuilt_records[i].given_text);
      fputc ('\n', stderr);
    }
  *options = rebuilt_records;
  *option_count = rebuilt_count;
  return 0;
}

int
personality_before_link (void)
{
  // This depends on lang_specific_driver having run first and left the name set.
  if (runtime_library_name)
    run_spec ("%:include(libtavfortran.spec)");
  return 0;
}
