/* Temporary-file lists and their deletion.  The signal path must stay
   async-signal-safe: it only stats and unlinks, and never reports (the
   diagnostics engine allocates and uses stdio).  */
#include "driver/temporaries.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "options/option-table.h"
#include "utility/alloc.h"
#include "utility/paths.h"

temp_file_node *volatile always_delete_list;
temp_file_node *volatile failure_delete_list;

/* The stored text on LIST equal to NAME, or null.  */
static const char *
stored_name (temp_file_node *list, const char *name)
{
  for (temp_file_node *node = list; node; node = node->next)
    if (path_compare (node->name, name) == 0)
      return node->name;
  return nullptr;
}

static bool
list_holds_text (temp_file_node *list, const char *text)
{
  for (temp_file_node *node = list; node; node = node->next)
    if (node->name == text)
      return true;
  return false;
}

static void
push_front (temp_file_node *volatile *list, const char *name)
{
  temp_file_node *node
    = static_cast<temp_file_node *> (malloc_or_exit (sizeof *node));
  node->name = name;
  node->next = *list;
  *list = node;
}

/* Empties *LIST, freeing its nodes and the texts that OTHER, the other
   list, does not share.  */
static void
free_temp_list (temp_file_node *volatile *list, temp_file_node *other)
{
  temp_file_node *node = *list;
  *list = nullptr;
  while (node)
    {
      temp_file_node *next = node->next;
      if (!list_holds_text (other, node->name))
        free (const_cast<char *> (node->name));
      free (node);
      node = next;
    }
}

void
remember_temp_file (const char *name, bool always, bool on_failure)
{
  const char *in_always = stored_name (always_delete_list, name);
  const char *in_failure = stored_name (failure_delete_list, name);
  /* One text serves both lists, so that emptying one list knows which
     texts the other still holds.  */
  const char *text = in_always ? in_always : in_failure;
  if (always && !in_always)
    {
      if (!text)
        text = strdup_or_exit (name);
      push_front (&always_delete_list, text);
    }
  if (on_failure && !in_failure)
    {
      if (!text)
        text = strdup_or_exit (name);
      push_front (&failure_delete_list, text);
    }
}

/* Only regular files: a name that now names a directory, a device or
   nothing is left alone.  */
static bool
remove_if_regular (const char *name)
{
  struct stat st;
  if (stat (name, &st) < 0 || !S_ISREG (st.st_mode))
    return true;
  return unlink (name) == 0;
}

void
unlink_regular_file (const char *name)
{
  if (!remove_if_regular (name) && global_option_settings.opt_v)
    error_at_loc (0, "%s: %m", name);
}

void
delete_always_temps (void)
{
  for (temp_file_node *node = always_delete_list; node; node = node->next)
    unlink_regular_file (node->name);
  free_temp_list (&always_delete_list, failure_delete_list);
}

void
delete_failure_temps (void)
{
  for (temp_file_node *node = failure_delete_list; node; node = node->next)
    unlink_regular_file (node->name);
}

void
forget_failure_temps (void)
{
  free_temp_list (&failure_delete_list, always_delete_list);
}

void
on_fatal_signal (int signal_number)
{
  signal (signal_number, SIG_DFL);
  for (temp_file_node *node = failure_delete_list; node; node = node->next)
    remove_if_regular (node->name);
  for (temp_file_node *node = always_delete_list; node; node = node->next)
    remove_if_regular (node->name);
  always_delete_list = nullptr;
  kill (getpid (), signal_number);
}

void
install_fatal_signal_handlers (void)
{
  static const int fatal_signals[] = { SIGINT, SIGHUP, SIGTERM, SIGPIPE };
  for (int sig : fatal_signals)
    if (signal (sig, SIG_IGN) != SIG_IGN)
      signal (sig, on_fatal_signal);
}
