/* Spec functions that look at the environment, the file system, the
   switches and the -fcompare-debug state: getenv, the if-exists family,
   the output-list edits, version comparison, specs inclusion, file and
   plug-in directory lookup, the compare-debug options and the Fortran
   pre-include lookup.  */
#include "driver/spec-functions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "driver/env-manager.h"
#include "driver/spec-interp.h"
#include "driver/spec-list.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/paths.h"
#include "utility/regex.h"

char *compare_dump_names[2];

/* Set in the first compilation of an input and emptied in its second, so
   that both compilations get the same -frandom-seed.  */
static char random_seed_text[19];

static const char *
copy_text (const char *text)
{
  append_spec_text (text);
  return finish_spec_text ();
}

/* Takes FOUND (a heap text).  */
static const char *
adopt_text (char *found)
{
  const char *copy = copy_text (found);
  free (found);
  return copy;
}

const char *
spec_fn_getenv (int argc, const char **argv)
{
  if (argc != 2)
    return nullptr;
  const char *name = argv[0];
  const char *value = env.getenv (name);
  char *missing = nullptr;
  if (!value)
    {
      if (!undefined_env_allowed)
        fatal_error (0, "environment variable %qs not defined", name);
      value = missing = join_strings ("/", name, nullptr);
    }
  /* The value reaches the command as it stands, whatever spec characters
     it holds.  */
  for (const char *p = value; *p; p++)
    {
      obstack_append_byte (&driver_text_obstack, '\\');
      obstack_append_byte (&driver_text_obstack, *p);
    }
  free (missing);
  append_spec_text (argv[1]);
  return finish_spec_text ();
}

const char *
spec_fn_if_exists_then_else (int argc, const char **argv)
{
  if (argc != 2 && argc != 3)
    return nullptr;
  if (readable_absolute_path_p (argv[0]))
    return argv[1];
  return argc == 3 ? argv[2] : nullptr;
}

/* Every input output that names FILE becomes REPLACEMENT (null: none).
   Self specs run before the table exists: there is nothing to edit yet.  */
static void
edit_compiled_outputs (const char *file, const char *replacement)
{
  for (int i = 0; compiled_outputs && i < input_count; i++)
    if (compiled_outputs[i] && path_compare (compiled_outputs[i], file) == 0)
      compiled_outputs[i] = replacement ? copy_text (replacement) : nullptr;
}

const char *
replace_outfile_spec_function (int argc, const char **argv)
{
  driver_check (argc == 2, __LINE__, __func__);
  edit_compiled_outputs (argv[0], argv[1]);
  return nullptr;
}

const char *
remove_outfile_spec_function (int argc, const char **argv)
{
  driver_check (argc == 1, __LINE__, __func__);
  edit_compiled_outputs (argv[0], nullptr);
  return nullptr;
}

int
compare_version_strings (const char *a, const char *b)
{
  compiled_pattern pattern;
  if (pattern_compile (&pattern, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
                       PATTERN_EXTENDED | PATTERN_NOSUB)
      != PATTERN_OK)
    driver_check (false, __LINE__, __func__);
  const char *texts[2] = { a, b };
  for (const char *text : texts)
    {
      /* A version of tens of thousands of parts runs the matcher out of
         room before it is shown valid: a bad version all the same, not a
         fault of the driver.  */
      int status = pattern_execute (&pattern, text, 0, nullptr, 0);
      if (status == PATTERN_NO_MATCH || status == PATTERN_NO_MEMORY)
        fatal_error (0, "invalid version number %qs", text);
      driver_check (status == PATTERN_OK, __LINE__, __func__);
    }
  pattern_release (&pattern);
  return strverscmp (a, b);
}

/* The value of the last live switch that begins with PREFIX: its text
   after PREFIX, or null.  */
static const char *
last_switch_value (const char *prefix)
{
  size_t length = strlen (prefix);
  const char *value = nullptr;
  for (int i = 0; i < switch_count; i++)
    if (strncmp (switch_table[i].text, prefix, length) == 0
        && switch_is_live (i, (int) length))
      value = switch_table[i].text + length;
  return value;
}

const char *
version_compare_spec_function (int argc, const char **argv)
{
  if (argc < 3)
    fatal_error (0, "too few arguments to %%:version-compare");
  const char *op = argv[0];
  driver_check (op[0] != '\0', __LINE__, __func__);
  int versions = (op[1] == '<' || op[1] == '>') && op[0] != '!' ? 2 : 1;
  if (argc != 3 + versions)
    fatal_error (0, "too many arguments to %%:version-compare");

  const char *value = last_switch_value (argv[1 + versions]);
  int c1 = -1;
  int c2 = -1;
  if (value)
    {
      c1 = compare_version_strings (value, argv[1]);
      if (versions == 2)
        c2 = compare_version_strings (value, argv[2]);
    }

  bool result;
  if (strcmp (op, ">=") == 0)
    result = c1 >= 0;
  else if (strcmp (op, "!<") == 0)
    result = c1 >= 0 || !value;
  else if (strcmp (op, "<") == 0)
    /* Like ">=", false without the switch; "!>" is the form that holds
       then.  */
    result = value && c1 < 0;
  else if (strcmp (op, "!>") == 0)
    result = c1 < 0 || !value;
  else if (strcmp (op, "><") == 0)
    result = c1 >= 0 && c2 < 0;
  else if (strcmp (op, "<>") == 0)
    result = c1 < 0 || c2 >= 0;
  else
    fatal_error (0, "unknown operator %qs in %%:version-compare", op);
  return result ? argv[argc - 1] : nullptr;
}

static char *
find_library_file (const char *name)
{
  return search_prefix_list (&library_search_list, name, R_OK, true);
}

const char *
include_spec_function (int argc, const char **argv)
{
  driver_check (argc == 1, __LINE__, __func__);
  char *found = find_library_file (argv[0]);
  load_specs_file (found ? found : argv[0], false, false);
  free (found);
  return nullptr;
}

const char *
find_file_spec_function (int argc, const char **argv)
{
  driver_check (argc == 1, __LINE__, __func__);
  const char *name = argv[0];
  if (name[0] == '/')
    return readable_absolute_path_p (name) ? copy_text (name) : name;
  char *found = find_library_file (name);
  return found ? adopt_text (found) : name;
}

const char *
find_plugindir_spec_function (int argc, const char **)
{
  driver_check (argc == 0, __LINE__, __func__);
  char *found = find_library_file ("plugin");
  append_spec_text ("-iplugindir=");
  append_spec_text (found ? found : "plugin");
  free (found);
  return finish_spec_text ();
}

/* Eight bytes of the system's random source, or when it gives nothing, the
   time mixed with the process id.  */
static unsigned long
random_seed_number (void)
{
  unsigned long number = 0;
  int fd = open ("/dev/urandom", O_RDONLY);
  if (fd >= 0)
    {
      if (read (fd, &number, sizeof number) != (ssize_t) sizeof number)
        number = 0;
      close (fd);
    }
  if (number == 0)
    {
      struct timeval now;
      gettimeofday (&now, nullptr);
      number = ((unsigned long) now.tv_sec * 1000 + now.tv_usec / 1000)
               ^ (unsigned long) getpid ();
    }
  return number;
}

/* The last word that expanding SPEC gives, or null without any.  */
static const char *
last_word_of (const char *spec)
{
  expand_spec_text (spec, nullptr);
  do_spec_1 (" ", 0, nullptr);
  if (vec_safe_is_empty (command_words))
    return nullptr;
  return command_words->last ();
}

const char *
compare_debug_dump_opt_spec_function (int argc, const char **)
{
  if (argc != 0)
    fatal_error (0, "too many arguments to %%:compare-debug-dump-opt");
  const char *given = last_word_of ("%{fdump-final-insns=*:%*}");
  char *name;
  const char *option = nullptr;
  if (given && strcmp (given, ".") != 0)
    {
      if (compare_debug_state == 0)
        return nullptr;
      name = strdup_or_exit (given);
    }
  else
    {
      if (!given && compare_debug_state == 0)
        return nullptr;
      const char *made
        = last_word_of (given ? "%B.gkd"
                              : "%{!save-temps*:%g.gkd}%{save-temps*:%B.gkd}");
      driver_check (made != nullptr, __LINE__, __func__);
      name = strdup_or_exit (made);
      append_spec_text ("-fdump-final-insns=");
      append_quoted_spec_text (name);
      option = finish_spec_text ();
    }

  int which = compare_debug_state < 0;
  free (compare_dump_names[which]);
  compare_dump_names[which] = name;

  if (compare_debug_state >= 0)
    snprintf (random_seed_text, sizeof random_seed_text, "%#lx",
              random_seed_number ());
  if (!random_seed_text[0])
    return option;
  append_spec_text ("%{!frandom-seed=*:-frandom-seed=");
  append_spec_text (random_seed_text);
  append_spec_text ("} ");
  if (option)
    append_spec_text (option);
  if (compare_debug_state < 0)
    random_seed_text[0] = '\0';
  return finish_spec_text ();
}

const char *
spec_fn_compare_debug_self_opt (int argc, const char **)
{
  if (argc != 0)
    fatal_error (0, "too many arguments to %%:compare-debug-self-opt");
  if (compare_debug_state >= 0)
    return nullptr;
  append_spec_text ("%<o %<MD %<MMD %<MF* %<MG %<MP %<MQ* %<MT* "
                    "%<fdump-final-insns=* -w -S -o %j "
                    "%{!fcompare-debug-second:-fcompare-debug-second} ");
  append_spec_text (compare_debug_option ? compare_debug_option : "");
  return finish_spec_text ();
}

static void
free_search_list (search_path_list *list)
{
  for (search_path_entry *entry = list->first, *next; entry; entry = next)
    {
      next = entry->next;
      free (entry->directory);
      free (entry);
    }
  list->first = nullptr;
}

const char *
spec_fn_fortran_preinclude_file (int argc, const char **argv)
{
  if (argc != 3)
    return nullptr;
  search_path_list preinclude = { nullptr, 0, "preinclude" };
  insert_search_prefix (&preinclude, argv[2], nullptr, 0, 0, 0);
  insert_search_prefix (&preinclude,
                        TAV_LIB_DIR TAV_TARGET "/" TAV_VERSION_NUMBER
                        "/../../../../../" TAV_TARGET "/include/finclude/",
                        nullptr, 0, 0, 0);
  const char *system_dir = "/usr/include/finclude/";
  if (target_sysroot)
    {
      size_t length = strlen (target_sysroot);
      if (length > 0 && target_sysroot[length - 1] == '/')
        length--;
      char *root = strndup_or_exit (target_sysroot, length);
      char *dir = join_strings (
        root, sysroot_headers_suffix ? sysroot_headers_suffix : "",
        system_dir, nullptr);
      /* A sysroot moves with the driver.  */
      insert_search_prefix (&preinclude, dir, "TAV", 0, 0, 0);
      free (dir);
      free (root);
    }
  else
    insert_search_prefix (&preinclude, system_dir, nullptr, 0, 0, 0);

  char *found = search_prefix_list (&include_search_list, argv[1], R_OK,
                                    false);
  if (!found)
    found = search_prefix_list (&preinclude, argv[1], R_OK, false);
  free_search_list (&preinclude);
  if (!found)
    return nullptr;
  append_spec_text (argv[0]);
  append_spec_text (found);
  free (found);
  return finish_spec_text ();
}

/* The target functions hand back heap texts; the result of a call lives
   on with the spec it is expanded into.  */
static const char *
adopt_target_text (const char *found)
{
  return found ? adopt_text (const_cast<char *> (found)) : nullptr;
}

const char *
local_cpu_detect_spec_function (int argc, const char **argv)
{
  return adopt_target_text (host_detect_local_cpu (argc, argv));
}

const char *
rewrite_mcpu_spec_function (int argc, const char **argv)
{
  return adopt_target_text (aarch64_rewrite_mcpu (argc, argv));
}
