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

static bool
list_has (temp_file_node *list, const char *name)
{
  for (temp_file_node *node = list; node; node = node->next)
    if (path_compare (node->name, name) == 0)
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

/* Empties *LIST, freeing its nodes and the names that OTHER, the other
   list, does not share.  */
static void
free_temp_list (temp_file_node *volatile *list, temp_file_node *other)
{
  temp_file_node *node = *list;
  *list = nullptr;
  while (node)
    {
      temp_file_node *next = node->next;
      if (!list_has (other, node->name))
        free (const_cast<char *> (node->name));
      free (node);
      node = next;
    }
}

void
remember_temp_file (const char *name, bool always, bool on_failure)
{
  /* One copy serves both lists.  */
  char *copy = strdup_or_exit (name);
  bool kept = false;
  if (always && !list_has (always_delete_list, copy))
    {
      push_front (&always_delete_list, copy);
      kept = true;
    }
  if (on_failure && !list_has (failure_delete_list, copy))
    {
      push_front (&failure_delete_list, copy);
      kept = true;
    }
  if (!kept)
    free (copy);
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
