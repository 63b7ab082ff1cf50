/* Dump and output names.  The rules are order-sensitive: each step reads
   what the steps before it left, so they stay one sequence of small
   calls in `derive_dump_names`.  */
#include "driver/dump-names.h"

#include <cstdlib>
#include <cstring>

#include "driver/driver-state.h"
#include "driver/spec-interp.h"
#include "options/option-table.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/paths.h"

// True only when an output name is set and names neither standard output ("-") nor "/dev/null", so
// auxiliary names may be built from it.
static bool
real_output_file_p (void)
{
  return output_name && strcmp (output_name, "-") != 0
         && strcmp (output_name, "/dev/null") != 0;
}

static bool
ends_with (const char *text, const char *suffix)
{
  // The m <= n test keeps text + n - m inside TEXT; an empty SUFFIX matches any text.
  size_t n = strlen (text), m = strlen (suffix);
  return m <= n && strcmp (text + n - m, suffix) == 0;
}

/* -1 with no language input, the index of the only one, or -2.  */
static int
single_input_index (void)
{
  // Inputs whose language starts with '*' are never counted, and with -fwpa set neither are "lto"
  // inputs; an input with a null language counts.
  const char *wpa = global_option_settings.flag_wpa_value;
  int found = -1;
  for (int i = 0; i < input_count; i++)
    {
      const char *language = input_files[i].language;
      if (language && (language[0] == '*'
                       || (wpa && strcmp (language, "lto") == 0)))
        continue;
      // A second counted input returns -2 at once, without scanning the rest.
      if (found != -1)
        return -2;
      found = i;
    }
  return found;
}

static void
set_text (char *&field, char *value)
{
  // The field owns its text: the old one is freed before VALUE is taken, so VALUE must be heap
  // text or null.
  free (field);
  field = value;
}

/* DUMP_DIR followed by BASE and "-" (BASE's first LENGTH characters).  */
static void
extend_dump_dir (const char *base, size_t length)
{
  // Copying only LENGTH characters lets callers drop an extension without touching BASE; e.g.
  // dump_dir "out/", BASE "foo.c", LENGTH 3 gives "out/foo-".
  char *piece = strndup_or_exit (base, length);
  set_text (dump_dir, join_strings (dump_dir ? dump_dir : "", piece, "-",
                                    nullptr));
  free (piece);
  // Records the trailing '-' so `switch_to_link_dump_prefix` can turn it into '.'.
  dump_dir_dash_added = true;
}

/* Position of the last '.' after the first character, or null.  */
static const char *
last_suffix (const char *base)
{
  const char *dot = strrchr (base, '.');
  // A dot at the first character (as in ".rc") is not a suffix, so null comes back.
  return dot && dot != base ? dot : nullptr;
}

static void
choose_dump_dir (void)
{
  // An explicit -dumpdir stays unless save-temps overrides it, and an output of "-" or "/dev/null"
  // leaves dump_dir as it is; otherwise the prefix becomes the output name's text in front of its
  // base name ("build/" for "build/x.o"), or null under save-temps in the current directory, with
  // no output, or with no directory part.
  if ((dump_dir && !save_temps_beats_dumpdir)
      || (output_name && !real_output_file_p ()))
    return;
  if (save_temps_mode != SAVE_TEMPS_CWD && output_name)
    {
      const char *base = path_basename (output_name);
      set_text (dump_dir, base == output_name
                            ? nullptr
                            : strndup_or_exit (output_name,
                                               base - output_name));
    }
  else
    set_text (dump_dir, nullptr);
}

/* The base of the linked output's auxiliary names; a new text.  */
static char *
link_base_name (void)
{
  // Without a real output file the base is "a".
  if (!real_output_file_p ())
    return strdup_or_exit ("a");
  const char *base = path_basename (output_name);
  size_t length = strlen (base);
  // A -dumpbase-ext that ends the base is cut, but never the whole base; without one, only a
  // ".exe" suffix or the exact name "a.out" is cut: "prog.exe" gives "prog", "a.out" gives "a",
  // "lib.so" stays.
  if (dump_base_ext)
    {
      size_t ext = strlen (dump_base_ext);
      if (length > ext && ends_with (base, dump_base_ext))
        length -= ext;
    }
  else if (const char *suffix = last_suffix (base))
    if (strcmp (suffix, ".exe") == 0 || strcmp (base, "a.out") == 0)
      length = suffix - base;
  return strndup_or_exit (base, length);
}

/* True when NAME is LINK_BASE, a '.', and a suffix without another '.'.  */
static bool
named_after_link_base_p (const char *name, const char *link_base)
{
  // With LINK_BASE "foo": "foo.c" is true, "foo.x.c" is false (second dot) and "foobar.c" is false
  // (no '.' after "foo").
  size_t n = strlen (link_base);
  return strncmp (name, link_base, n) == 0 && name[n] == '.'
         && !strchr (name + n + 1, '.');
}

static void
set_output_base (char *value)
{
  set_text (output_base, value);
  // Keeps the cached length in step with the text for later prefix arithmetic.
  output_base_length = strlen (value);
}

static void
derive_link_names (bool explicit_dir, int single)
{
  // Runs only when -dumpbase is absent or empty.
  driver_check (!dump_base || !*dump_base, __LINE__, __func__);
  char *link_base = link_base_name ();
  driver_check (!output_base, __LINE__, __func__);
  // An empty -dumpbase, or a single input named after the link base, makes the link base the
  // output base; otherwise the dump prefix gains "linkbase-", e.g. -o prog with a.c and b.c gives
  // "prog-".
  if (dump_base
      || (single >= 0
          && named_after_link_base_p (path_basename (input_files[single].name),
                                      link_base)))
    set_output_base (strdup_or_exit (link_base));
  else
    extend_dump_dir (link_base, strlen (link_base));
  free (link_base);
  // The extension survives only with an explicit dump directory and no -dumpbase.
  if (!explicit_dir || dump_base)
    set_text (dump_base_ext, nullptr);
}

static void
derive_output_base (int single)
{
  driver_check (!output_base, __LINE__, __func__);
  if (dump_base)
    {
      // -dumpbase must not reach here with several counted inputs.
      driver_check (single != -2, __LINE__, __func__);
      // The extension is cut from -dumpbase: "x.c" with ".c" gives "x"; without -dumpbase, a real
      // output "build/x.o" gives "x", and otherwise output_base stays null.
      size_t length = strlen (dump_base);
      if (dump_base_ext)
        length -= strlen (dump_base_ext);
      set_output_base (strndup_or_exit (dump_base, length));
    }
  else if (real_output_file_p ())
    {
      const char *base = path_basename (output_name);
      const char *suffix = last_suffix (base);
      set_output_base (
        strndup_or_exit (base, suffix ? suffix - base : strlen (base)));
    }
}

void
derive_dump_names (void)
{
  // Read before `choose_dump_dir` may replace dump_dir.
  bool explicit_dir = dump_dir != nullptr;
  int single = single_input_index ();

  choose_dump_dir ();
  // Must follow `choose_dump_dir`, which tests for SAVE_TEMPS_CWD; any mode but none becomes
  // SAVE_TEMPS_DUMP.
  if (save_temps_mode != SAVE_TEMPS_NONE)
    save_temps_mode = SAVE_TEMPS_DUMP;
  // A -dumpbase holding a directory part drops the dump directory.
  if (dump_dir && dump_base && path_basename (dump_base) != dump_base)
    set_text (dump_dir, nullptr);
  // The extension is kept only when it is shorter than a nonempty -dumpbase and ends it.
  if (dump_base_ext && dump_base && *dump_base
      && (strlen (dump_base_ext) >= strlen (dump_base)
          || !ends_with (dump_base, dump_base_ext)))
    set_text (dump_base_ext, nullptr);

  // A nonempty -dumpbase with several inputs, or while linking without an explicit directory,
  // becomes part of the prefix: "foo.c" with ext ".c" adds "foo-", and both -dumpbase values are
  // cleared.
  if (dump_base && *dump_base
      && (single == -2 || (!stop_before_link && !explicit_dir)))
    {
      size_t length = strlen (dump_base);
      if (dump_base_ext)
        length -= strlen (dump_base_ext);
      extend_dump_dir (dump_base, length);
      set_text (dump_base, nullptr);
      set_text (dump_base_ext, nullptr);
    }
  else if (!stop_before_link
           && (!explicit_dir || (dump_base && !*dump_base)))
    derive_link_names (explicit_dir, single);

  // An empty -dumpbase never gets an output base here; a nonempty one does, and so does a run that
  // stops before linking.
  if ((dump_base || stop_before_link) && !(dump_base && !*dump_base))
    derive_output_base (single);

  // Cached for `switch_to_link_dump_prefix`, which adjusts it without recounting.
  dump_dir_length = dump_dir ? strlen (dump_dir) : 0;
  if (dump_base_ext)
    {
      // At the end an extension exists only together with a nonempty -dumpbase that it ends.
      if (!dump_base || !*dump_base)
        set_text (dump_base_ext, nullptr);
      else
        driver_check (ends_with (dump_base, dump_base_ext), __LINE__,
                      __func__);
    }
}

void
switch_to_link_dump_prefix (void)
{
  // An output base is appended with '.': dump_dir "out/" and "prog" give "out/prog.", and the
  // length grows by 5.
  if (output_base && *output_base)
    {
      set_text (dump_dir, join_strings (dump_dir ? dump_dir : "", output_base,
                                        ".", nullptr));
      dump_dir_length += output_base_length + 1;
      dump_dir_dash_added = true;
    }
  else if (dump_dir_dash_added)
    {
      // Otherwise a trailing '-' left by `extend_dump_dir` becomes '.'.
      driver_check (dump_dir_length > 0
                      && dump_dir[dump_dir_length - 1] == '-',
                    __LINE__, __func__);
      dump_dir[dump_dir_length - 1] = '.';
    }
  if (dump_dir_dash_added)
    {
      driver_check (dump_dir_length > 0
                      && dump_dir[dump_dir_length - 1] == '.',
                    __LINE__, __func__);
      // The '.' stays in the text but leaves the counted length.
      dump_dir_length--;
    }
  set_text (output_base, nullptr);
  output_base_length = 0;
  /* Link-time names come from the prefix alone: the last compiled input's
     base name must not leak into them (a.res, not ah.res).  */
  input_base_name = nullptr;
  input_base_length = input_full_base_length = 0;
}
