/* Command execution: runs one command group that the spec interpreter has
   built in `command_words` as one process pipeline, echoes it under -v and
   -###, and folds the programs' statuses, signals and times into the
   driver's state and reports.  */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

#include "diagnostics/diagnostic.h"
#include "driver/crash-repro.h"
#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "driver/spec-interp.h"
#include "options/options.h"
#include "utility/alloc.h"
#include "utility/char-class.h"
#include "utility/obstack.h"
#include "utility/pex.h"

int commands_run;

/* One program of the group: its name as the spec wrote it, its argument
   vector (a slice of `command_words`) and the path lookup found.  */
struct command
{
  const char *prog;
  const char **argv;
  char *found;
};

/* The copy of the -wrapper text whose pieces lead `command_words`.  */
static char *wrapper_copy;

void
insert_wrapper (const char *wrapper)
{
  free (wrapper_copy);
  wrapper_copy = strdup_or_exit (wrapper);
  char *p = wrapper_copy;
  while (*p == ',')
    p++;
  unsigned index = 0;
  for (;;)
    {
      vec_safe_insert (command_words, index++, (const char *) p);
      p = strchr (p, ',');
      if (!p)
        break;
      while (*p == ',')
        *p++ = '\0';
    }
}

static bool
plain_word_p (const char *word)
{
  if (!*word)
    return false;
  for (const char *p = word; *p; p++)
    if (!spec_alnum_p (*p) && *p != '_' && *p != '-' && *p != '.' && *p != '/')
      return false;
  return true;
}

static void
append_text (obstack *o, const char *text)
{
  obstack_append (o, text, strlen (text));
}

/* Appends WORD in double quotes with a backslash before each double quote,
   backslash and dollar sign.  */
static void
append_quoted (obstack *o, const char *word)
{
  obstack_append_byte (o, '"');
  for (const char *p = word; *p; p++)
    {
      if (*p == '"' || *p == '\\' || *p == '$')
        obstack_append_byte (o, '\\');
      obstack_append_byte (o, *p);
    }
  obstack_append_byte (o, '"');
}

/* Writes the text built on O to STREAM with one call and frees it.  Standard
   error is unbuffered: a write for every word and quoted character made the
   echo of a long command line the costliest part of a -### run.  */
static void
write_built_text (obstack *o, FILE *stream)
{
  fwrite (o->object_base, 1, obstack_object_size (o), stream);
  obstack_release_to (o, nullptr);
  fflush (stream);
}

static void
echo_word (obstack *o, const char *word, bool quote)
{
  obstack_append_byte (o, ' ');
  if (!*word)
    append_text (o, "\"\"");
  else if (!quote || plain_word_p (word))
    append_text (o, word);
  else
    append_quoted (o, word);
}

static void
echo_commands (const command *commands, int count)
{
  bool quote = echo_only_count != 0;
  /* A small first chunk: most groups fit in it, and a longer one moves to a
     larger chunk, rather than every run taking a fresh page of heap.  */
  obstack lines;
  obstack_setup (&lines, 512, 0, malloc_or_exit, free);
  if (help_requested)
    obstack_append_byte (&lines, '\n');
  for (int i = 0; i < count; i++)
    {
      for (const char **word = commands[i].argv; *word; word++)
        echo_word (&lines, *word, quote);
      append_text (&lines, i + 1 < count ? " |\n" : "\n");
    }
  write_built_text (&lines, stderr);
}

static void
locate_command (command *c)
{
  c->found = locate_program (c->prog);
  if (c->found)
    c->argv[0] = c->found;
}

/* Splits `command_words` into its programs; the result has COUNT rows.  */
static command *
split_commands (bool wrapped, int *count)
{
  *count = 1;
  for (unsigned i = 0; i < command_words->length (); i++)
    if (strcmp ((*command_words)[i], "|") == 0)
      ++*count;
  vec_safe_push (command_words, (const char *) nullptr);
  const char **words = command_words->address ();

  command *commands
      = (command *) calloc_or_exit ((size_t) *count, sizeof (command));
  commands[0].prog = words[0];
  commands[0].argv = words;
  if (!wrapped)
    locate_command (&commands[0]);
  int n = 1;
  unsigned length = command_words->length () - 1;
  for (unsigned i = 0; i < length; i++)
    if (strcmp (words[i], "|") == 0)
      {
        words[i] = nullptr;
        commands[n].prog = words[i + 1];
        commands[n].argv = &words[i + 1];
        locate_command (&commands[n]);
        n++;
      }
  return commands;
}

static void
run_commands (pex_pipeline *pex, command *commands, int count)
{
  for (int i = 0; i < count; i++)
    {
      int flags = i == count - 1 ? PEX_FINAL_STAGE : 0;
      if (!commands[i].found)
        flags |= PEX_USE_PATH;
      const char *executable = commands[i].argv[0];
      int errnum;
      const char *step
          = pex_run_stage (pex, flags, executable,
                           (char *const *) commands[i].argv, nullptr,
                           nullptr, &errnum);
      if (step)
        {
          errno = errnum;
          if (errnum)
            fatal_error (0, "cannot execute %qs: %s: %m", executable, step);
          fatal_error (0, "cannot execute %qs: %s", executable, step);
        }
      if (i > 0)
        {
          free (commands[i].found);
          commands[i].found = nullptr;
        }
    }
}

/* True when WORD must be quoted in the -time=FILE log.  */
static bool
log_quote_p (const char *word)
{
  for (const char *p = word; *p; p++)
    if (*p == '"' || *p == '\\' || *p == '$'
        || char_class_p ((unsigned char) *p, CC_SPACE))
      return true;
  return false;
}

static void
report_times (const command *c, const pex_child_time *time)
{
  double ut = (double) time->user_seconds
              + (double) time->user_microseconds / 1000000.0;
  double st = (double) time->system_seconds
              + (double) time->system_microseconds / 1000000.0;
  if (ut + st == 0.0)
    return;
  if (global_option_settings.opt_time)
    print_notice (stderr, "# %s %.2f %.2f\n", c->prog, ut, st);
  if (time_log)
    {
      fprintf (time_log, "%g %g %s", ut, st, c->prog);
      obstack line;
      obstack_setup (&line, 0, 0, malloc_or_exit, free);
      for (const char **word = c->argv + 1; *word; word++)
        {
          obstack_append_byte (&line, ' ');
          if (log_quote_p (*word))
            append_quoted (&line, *word);
          else
            append_text (&line, *word);
        }
      obstack_append_byte (&line, '\n');
      write_built_text (&line, time_log);
    }
}

/* True when program 0's internal error should be rerun for a bug report:
   a compiler proper, known by its base name.  */
static bool
crash_repro_wanted (const command *c, int index, int code)
{
  if (!global_option_settings.flag_report_bug || index != 0 || code != 4)
    return false;
  const char *slash = strrchr (c->argv[0], '/');
  return slash && strncmp (slash + 1, "kiln", 4) == 0;
}

/* Folds one program's wait status into the driver's state; false when the
   group failed because of it.  */
static bool
fold_status (const command *c, int index, int status)
{
  if (WIFSTOPPED (status) || WIFCONTINUED (status))
    return true;
  if (WIFEXITED (status))
    {
      int code = WEXITSTATUS (status);
      if (code == 0)
        return true;
      if (crash_repro_wanted (c, index, code))
        try_crash_reproduction (c->argv, c->found == nullptr);
      if (code > greatest_child_status)
        greatest_child_status = code;
      return false;
    }
  int sig = WTERMSIG (status);
  if (sig == SIGPIPE && (signalled_children != 0 || greatest_child_status > 0))
    {
      signalled_children++;
      return false;
    }
  if (sig == SIGINT || sig == SIGQUIT || sig == SIGTERM || sig == SIGKILL)
    fatal_error (0, "%s signal terminated program %s", strsignal (sig),
                 c->prog);
  internal_error_no_backtrace ("%s signal terminated program %s",
                               strsignal (sig), c->prog);
}

int
execute (void)
{
  driver_check (spec_function_depth == 0, __LINE__, __func__);
  const char *wrapper = global_option_settings.opt_wrapper;
  char *wrapped_found = nullptr;
  if (wrapper)
    {
      wrapped_found = locate_program ((*command_words)[0]);
      if (wrapped_found)
        (*command_words)[0] = wrapped_found;
      insert_wrapper (wrapper);
    }
  int count;
  command *commands = split_commands (wrapper != nullptr, &count);

  if (global_option_settings.opt_v || echo_only_count)
    echo_commands (commands, count);
  if (echo_only_count)
    {
      commands_run++;
      free (commands[0].found);
      free (wrapped_found);
      free (commands);
      return 0;
    }

  bool timing = global_option_settings.opt_time || time_log;
  pex_pipeline *pex
      = pex_create (PEX_VIA_PIPES | (timing ? PEX_TIME_CHILDREN : 0),
                    program_name, last_temp_name);
  run_commands (pex, commands, count);
  commands_run++;

  int *statuses = (int *) malloc_or_exit ((size_t) count * sizeof (int));
  if (!pex_get_status (pex, count, statuses))
    fatal_error (0, "failed to get exit status: %m");
  pex_child_time *times = nullptr;
  if (timing)
    {
      times = (pex_child_time *) malloc_or_exit ((size_t) count
                                                 * sizeof (pex_child_time));
      if (!pex_child_times (pex, count, times))
        fatal_error (0, "failed to get process times: %m");
    }
  pex_release (pex);

  int result = 0;
  for (int i = 0; i < count; i++)
    {
      if (!fold_status (&commands[i], i, statuses[i]))
        result = -1;
      if (timing)
        report_times (&commands[i], &times[i]);
    }
  free (times);
  free (statuses);
  free (commands[0].found);
  free (wrapped_found);
  free (commands);
  return result;
}
