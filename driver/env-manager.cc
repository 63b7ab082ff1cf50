/* The environment manager and the exports built from the driver's state.
   Every export but SOURCE_DATE_EPOCH passes through `env_manager::xput`, so
   -v shows the whole environment the sub-programs get.  */
#include "driver/env-manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/command-line.h"
#include "driver/driver-options.h"
#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "options/option-table.h"
#include "utility/alloc.h"
#include "utility/argvec.h"

// The one manager that every export and restore goes through.
env_manager env;
// Holds the finished export texts that putenv points at.
obstack env_text_obstack;

void
env_manager::set_modes (bool can_restore_flag, bool debug_flag)
{
  can_restore = can_restore_flag;
  debug = debug_flag;
}

const char *
env_manager::getenv (const char *name)
{
  // Under debug each lookup and its result are traced to stderr.
  const char *value = ::getenv (name);
  if (debug)
    fprintf (stderr, "env_manager::getenv (%s) -> %s\n", name,
             value ? value : "(null)");
  return value;
}

int
env_manager::xput (const char *text)
{
  if (debug)
    fprintf (stderr, "env_manager::xput (%s)\n", text);
  // With -v each export is printed, so the user sees the environment the sub-programs get.
  if (global_option_settings.opt_v)
    print_notice (stderr, "%s\n", text);
  // In restore mode the name and a copy of its old value are saved before putenv; TEXT must
  // contain '='.
  if (can_restore)
    {
      const char *equals = strchr (text, '=');
      driver_check (equals != nullptr, __LINE__, __func__);
      char *name = strndup_or_exit (text, equals - text);
      const char *old = ::getenv (name);
      if (debug)
        fprintf (stderr, "saving old value: %s\n", old ? old : "(null)");
      saved_value pair = { name, old ? strdup_or_exit (old) : nullptr };
      vec_safe_push (saved, pair);
    }
  // putenv keeps TEXT itself, so TEXT must outlive the process's use of the variable.
  return putenv (const_cast<char *> (text));
}

void
env_manager::restore (void)
{
  driver_check (can_restore, __LINE__, __func__);
  // Walking backward leaves each name with its value from before its first export: A unset, then
  // A=1 and A=2, restores A=1 and then unsets A.
  for (unsigned i = vec_safe_length (saved); i-- > 0;)
    {
      saved_value &pair = (*saved)[i];
      if (debug)
        printf ("restoring saved key: %s value: %s\n", pair.name,
                pair.value ? pair.value : "(null)");
      if (pair.value)
        setenv (pair.name, pair.value, 1);
      else
        unsetenv (pair.name);
      free (pair.name);
      free (pair.value);
    }
  // Emptied, so a second restore changes nothing.
  vec_safe_truncate (saved, 0);
}

void
setup_env_text_obstack (void)
{
  obstack_setup (&env_text_obstack, 0, 0, chunk_block_get, chunk_block_put);
}

void
append_shell_quoted (obstack *o, const char *text)
{
  // "it's" is written as 'it'\''s'.
  obstack_append_byte (o, '\'');
  for (const char *p = text; *p; p++)
    if (*p == '\'')
      obstack_append (o, "'\\''", 4);
    else
      obstack_append_byte (o, *p);
  obstack_append_byte (o, '\'');
}

static void
export_finished_text (void)
{
  // The terminator finishes the object that becomes the export text.
  obstack_append_byte (&env_text_obstack, '\0');
  env.xput (static_cast<char *> (obstack_close_object (&env_text_obstack)));
}

static void
append_text (const char *text)
{
  /* The exports after the driver's name add to the obstack as it stands;
     a lone caller (a test, a finalised run) needs it started.  */
  if (!env_text_obstack.chunk)
    setup_env_text_obstack ();
  obstack_append (&env_text_obstack, text, strlen (text));
}

void
export_switches_to_env (void)
{
  // The result reads like WEAVER_TAV_OPTIONS='-c' '-o' 'x.o', each switch prefixed with '-' and
  // each argument quoted separately.
  append_text ("WEAVER_TAV_OPTIONS=");
  for (int i = 0; i < switch_count; i++)
    {
      const switch_record &sw = switch_table[i];
      /* The blank comes before the skip, so a removed switch leaves two
         blanks behind; readers split on runs of blanks anyway.  */
      if (i != 0)
        obstack_append_byte (&env_text_obstack, ' ');
      // Removed switches are left out unless marked as still exported.
      if ((sw.state & SWITCH_REMOVED) && !(sw.state & SWITCH_STILL_EXPORTED))
        continue;
      char *word = join_strings ("-", sw.text, nullptr);
      append_shell_quoted (&env_text_obstack, word);
      free (word);
      for (const char *const *arg = sw.arguments; arg && *arg; arg++)
        {
          obstack_append_byte (&env_text_obstack, ' ');
          append_shell_quoted (&env_text_obstack, *arg);
        }
    }
  if (dump_dir)
    {
      // The separator is needed only when switches were written before.
      if (switch_count != 0)
        obstack_append_byte (&env_text_obstack, ' ');
      append_text ("'-dumpdir' ");
      append_shell_quoted (&env_text_obstack, dump_dir);
    }
  export_finished_text ();
}

void
export_driver_name (const char *argv0)
{
  // A fresh start, so the text is not appended to an unfinished object.
  setup_env_text_obstack ();
  append_text ("WEAVER_TAV=");
  append_text (argv0);
  export_finished_text ();
}

char *
escape_blanks (const char *path)
{
  size_t extra = 0;
  for (const char *p = path; *p; p++)
    extra += *p == ' ' || *p == '\t';
  char *out = static_cast<char *> (malloc_or_exit (strlen (path) + extra + 1));
  char *q = out;
  for (const char *p = path; *p; p++)
    {
      if (*p == ' ' || *p == '\t')
        *q++ = '\\';
      *q++ = *p;
    }
  *q = '\0';
  return out;
}

void
export_weldrun_path (void)
{
  // No link step and no weldrun found both mean no export.
  if (stop_before_link)
    return;
  char *path = locate_program ("weldrun");
  if (!path)
    return;
  char *escaped = escape_blanks (path);
  free (path);
  set_static_spec (&spec_weldrun, escaped, true);
  setup_env_text_obstack ();
  append_text ("WEAVER_WELDRUN=");
  append_text (escaped);
  export_finished_text ();
}

void
export_offload_targets (void)
{
  if (offload_target_list && *offload_target_list)
    {
      append_text ("OFFLOAD_TARGET_NAMES=");
      append_text (offload_target_list);
      export_finished_text ();
    }
  // The list is freed in every case, so a second call exports nothing.
  free (offload_target_list);
  offload_target_list = nullptr;
}

void
export_assembler_options (void)
{
  // An empty or absent vector exports nothing.
  if (vec_safe_is_empty (assembler_options))
    return;
  setup_env_text_obstack ();
  append_text ("WEAVER_AS_OPTIONS=");
  for (unsigned i = 0; i < assembler_options->length (); i++)
    {
      if (i != 0)
        obstack_append_byte (&env_text_obstack, ' ');
      append_shell_quoted (&env_text_obstack, (*assembler_options)[i]);
    }
  export_finished_text ();
}
