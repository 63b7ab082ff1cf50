/* Archive-tool wrapper: runs the system's archiver, symbol lister or archive
   indexer with the link-time-optimisation plug-in added in front of the
   user's arguments.  The tool it wraps is fixed at build time through
   TAV_WRAPPED_TOOL; one source serves all three programs.  */
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/paths.h"
#include "utility/pex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TAV_WRAPPED_TOOL
#error "TAV_WRAPPED_TOOL names the tool this program wraps"
#endif

// Searched for first in the tool directories and then in PATH, and joined after "tav-" for the
// name the pipeline reports.
static const char tool_name[] = TAV_WRAPPED_TOOL;
// Joined to TAV_EXEC_PREFIX to stand for the running program's path when that variable is set.
static const char own_name[] = "tav-" TAV_WRAPPED_TOOL;
// True only when wrapping "ar"; only then may the first argument get a dash put in front of it.
static const bool archiver_rule = strcmp (TAV_WRAPPED_TOOL, "ar") == 0;
// Looked up only in the tool directories, never in PATH, and must be readable.
static const char plugin_name[] = "libweldplug.so";

// One entry of a search list; the node owns its heap copy of the directory.
struct tool_dir
{
  char *dir;
  tool_dir *next;
};

struct tool_dir_list
{
  tool_dir *first;
  int longest;
};

// The plug-in and the tool are looked up here first; this list holds the configured directories
// plus any -B directory.
static tool_dir_list tool_dirs;
// Built from PATH, and searched only for the tool when it is not found in the tool directories.
static tool_dir_list path_dirs;
static bool tool_search_trace;

void
set_tool_search_trace (bool on)
{
  tool_search_trace = on;
}

// The directory is copied, so the caller may free its own text. Appending walks to the end of the
// list, so list order is search order.
static void
add_tool_dir (tool_dir_list *list, const char *dir, bool at_front)
{
  tool_dir *entry = (tool_dir *) malloc_or_exit (sizeof *entry);
  entry->dir = strdup_or_exit (dir);
  entry->next = nullptr;
  int length = (int) strlen (dir);
  if (length > list->longest)
    list->longest = length;
  if (at_front)
    {
      entry->next = list->first;
      list->first = entry;
      return;
    }
  tool_dir **end = &list->first;
  while (*end)
    end = &(*end)->next;
  *end = entry;
}

static void
append_tool_dir (tool_dir_list *list, const char *dir)
{
  add_tool_dir (list, dir, false);
}

static void
prepend_tool_dir (tool_dir_list *list, const char *dir)
{
  add_tool_dir (list, dir, true);
}

// Splits at ':' and gives each element a trailing '/', so a name can be joined straight onto it.
// An empty element becomes "./". For example "/usr/bin::/opt" gives "/usr/bin/", "./" and "/opt/",
// and a trailing ':' adds a final "./".
static void
tool_dirs_from_string (const char *text, tool_dir_list *list)
{
  const char separator = ':';
  if (tool_search_trace)
    fprintf (stderr, "Convert string '%s' into prefixes, separator = '%c'\n",
             text, separator);
  const char *start = text;
  for (;;)
    {
      const char *end = strchr (start, separator);
      size_t length = end ? (size_t) (end - start) : strlen (start);
      char *element;
      if (length == 0)
        element = strdup_or_exit ("./");
      else if (start[length - 1] == '/')
        element = strndup_or_exit (start, length);
      else
        {
          // Two extra bytes: copying the two-byte "/" adds the slash and the terminator.
          element = (char *) malloc_or_exit (length + 2);
          memcpy (element, start, length);
          memcpy (element + length, "/", 2);
        }
      if (tool_search_trace)
        fprintf (stderr, "  - add prefix: %s\n", element);
      append_tool_dir (list, element);
      free (element);
      if (!end)
        break;
      start = end + 1;
    }
}

static void
tool_dirs_from_env (const char *variable, tool_dir_list *list)
{
  if (const char *value = getenv (variable))
    tool_dirs_from_string (value, list);
}

// An absolute NAME is checked on its own. Otherwise the first directory, in list order, holding a
// non-directory that passes `access` with MODE wins. The result is a heap path owned by the
// caller, or null.
static char *
find_in_tool_dirs (const tool_dir_list *list, const char *name, int mode)
{
  if (tool_search_trace)
    fprintf (stderr, "Looking for '%s'\n", name);
  if (name[0] == '/')
    {
      if (access (name, mode) == 0)
        {
          if (tool_search_trace)
            fprintf (stderr, "  - found: absolute path\n");
          return strdup_or_exit (name);
        }
      if (tool_search_trace)
        fprintf (stderr, "  - failed to locate using absolute path\n");
      return nullptr;
    }
  if (!list->first)
    {
      if (tool_search_trace)
        fprintf (stderr, "  - failed: no entries in prefix list\n");
      return nullptr;
    }
  for (const tool_dir *entry = list->first; entry; entry = entry->next)
    {
      char *path = join_strings (entry->dir, name, nullptr);
      struct stat st;
      // Directories are refused because a searchable directory would pass the X_OK test.
      if (stat (path, &st) == 0 && !S_ISDIR (st.st_mode)
          && access (path, mode) == 0)
        return path;
      free (path);
    }
  return nullptr;
}

static const char *
run_tool_once (int flags, const char *executable, char *const *argv,
               const char *program_name, const char *out_name,
               const char *err_name, int *status, int *errnum)
{
  pex_pipeline *pex = pex_create (0, program_name, nullptr);
  const char *error = pex_run_stage (pex, flags, executable, argv, out_name,
                                     err_name, errnum);
  // The status is read only when the stage started. A failed read counts as an error with no
  // errno.
  if (!error && !pex_get_status (pex, 1, status))
    {
      *errnum = 0;
      error = "pex_get_status failed";
    }
  pex_release (pex);
  return error;
}

/* A configured directory where the running program really is, or as
   configured when that cannot be worked out.  */
static char *
relocated_dir (const char *own_path, const char *configured)
{
  // `path_relocate` moves CONFIGURED from where TAV_BIN_DIR was to where OWN_PATH is. Either
  // branch returns a heap copy the caller frees.
  char *dir = path_relocate (own_path, TAV_BIN_DIR, configured);
  return dir ? dir : strdup_or_exit (configured);
}

static void
remove_argument (int *argc, char **argv, int index)
{
  // Moves argc - index pointers, which includes the null at argv[argc], so the vector stays
  // null-terminated.
  memmove (&argv[index], &argv[index + 1],
           (size_t) (*argc - index) * sizeof (char *));
  --*argc;
}

/* Takes the first -B option out of the arguments and puts its directory in
   front of both search lists; false when -B lacks its value.  */
static bool
take_prefix_option (int *argc, char **argv)
{
  // Accepts "-Bdir" or "-B dir" and handles only the first one. For example {prog, "-B", "/x",
  // "rc"} becomes {prog, "rc"}, with "/x/" at the front of both lists. False only when a bare -B
  // is the last argument.
  for (int i = 0; i < *argc; i++)
    {
      if (strncmp (argv[i], "-B", 2) != 0)
        continue;
      const char *value = argv[i] + 2;
      remove_argument (argc, argv, i);
      if (!*value)
        {
          if (i >= *argc)
            return false;
          value = argv[i];
          remove_argument (argc, argv, i);
        }
      size_t length = strlen (value);
      // A slash is added unless the value is empty or already ends in '/'.
      char *dir = join_strings (
          value, length > 0 && value[length - 1] != '/' ? "/" : "", nullptr);
      prepend_tool_dir (&path_dirs, dir);
      prepend_tool_dir (&tool_dirs, dir);
      free (dir);
      return true;
    }
  return true;
}

/* Writes the command after the tool's name into FILE_NAME; 0 on success,
   else the message's format.  */
static const char *
write_response_file (const char *file_name, char *const *words)
{
  // Returns a format with one %s for the caller to fill with the file name. The stream is closed
  // on the write-failure path too.
  FILE *stream = fopen (file_name, "w");
  if (!stream)
    return "Cannot open temporary file %s\n";
  if (argvec_write (words, stream) != 0)
    {
      fclose (stream);
      return "Cannot write to temporary file %s\n";
    }
  if (fclose (stream) == -1)
    return "Cannot close temporary file %s\n";
  return nullptr;
}

/* The wrapper's exit status for the tool's wait status.  */
static int
status_of_tool (const char *tool_path, int status)
{
  // An exit code is passed on. A stop, a continue or a signal all become 1, and a signal is also
  // reported.
  if (status == 0)
    return 0;
  if (WIFSTOPPED (status))
    return 1;
  if (WIFEXITED (status))
    return WEXITSTATUS (status);
  if (WIFCONTINUED (status))
    return 1;
  int sig = WTERMSIG (status);
  fprintf (stderr, "%s terminated with signal %d [%s]%s\n", tool_path, sig,
           strsignal (sig), WCOREDUMP (status) ? ", core dumped" : "");
  return 1;
}

int
main (int argc, char **argv)
{
  // The prefix is joined straight to own_name, so it must end in '/' itself.
  const char *exec_prefix = getenv ("TAV_EXEC_PREFIX");
  char *own_path = exec_prefix ? join_strings (exec_prefix, own_name, nullptr)
                               : strdup_or_exit (argv[0]);
  char *lib_dir = relocated_dir (own_path, TAV_LIB_DIR);
  char *libexec_dir = relocated_dir (own_path, TAV_LIBEXEC_DIR);

  // The plug-in's directory under lib_dir, which also leads back to the target's bin directory.
  // Each string has no ':' unless the configured directory has one, so each adds one entry.
  char *dir = join_strings (lib_dir, TAV_TARGET "/" TAV_VERSION_NUMBER "/",
                            "../../../../../", TAV_TARGET "/bin", nullptr);
  tool_dirs_from_string (dir, &tool_dirs);
  free (dir);
  dir = join_strings (libexec_dir, TAV_TARGET "/" TAV_VERSION_NUMBER "/",
                      nullptr);
  tool_dirs_from_string (dir, &tool_dirs);
  free (dir);
  tool_dirs_from_env ("PATH", &path_dirs);

  // Done before any search so the -B directory is tried first. The usage text names tav-ar
  // whatever tool is wrapped.
  if (!take_prefix_option (&argc, argv))
    {
      fprintf (stderr, "Usage: tav-ar [-B prefix] ar arguments ...\n");
      return 1;
    }

  char *plugin = find_in_tool_dirs (&tool_dirs, plugin_name, R_OK);
  if (!plugin)
    {
      fprintf (stderr, "%s: Cannot find plugin '%s'\n", argv[0], plugin_name);
      return 1;
    }
  char *tool = find_in_tool_dirs (&tool_dirs, tool_name, X_OK);
  if (!tool)
    tool = find_in_tool_dirs (&path_dirs, tool_name, X_OK);
  if (!tool)
    {
      fprintf (stderr, "%s: Cannot find binary '%s'\n", argv[0], tool_name);
      return 1;
    }

  char **given = argv;
  // When @file arguments were expanded, argv becomes a new vector. Only then is the whole command
  // written back out to a response file.
  argvec_expand_at_files (&argc, &argv);
  char *response_file = argv != given ? temp_file_create ("") : nullptr;

  char *dashed = nullptr;
  char *undashed = nullptr;
  // With --plugin and its value placed first, a bare key such as "rcs" would no longer lead, so it
  // becomes "-rcs".
  if (archiver_rule && argc > 1 && argv[1][0] != '-')
    {
      undashed = argv[1];
      argv[1] = dashed = join_strings ("-", undashed, nullptr);
    }

  // Room for the tool, "--plugin", the plug-in, the argc - 1 user arguments and the closing null.
  char **command
      = (char **) malloc_or_exit ((size_t) (argc + 3) * sizeof (char *));
  command[0] = tool;
  command[1] = (char *) "--plugin";
  command[2] = plugin;
  for (int i = 1; i < argc; i++)
    command[i + 2] = argv[i];
  command[argc + 2] = nullptr;

  /* A response file that cannot be written ends the run through the same
     clean-up as every other ending.  */
  char *response_word = nullptr;
  const char *write_failure = nullptr;
  if (response_file)
    {
      // Everything after the tool's name goes into the file, and the command shrinks to the tool
      // plus "@file".
      write_failure = write_response_file (response_file, command + 1);
      if (write_failure)
        fprintf (stderr, write_failure, response_file);
      else
        {
          response_word = join_strings ("@", response_file, nullptr);
          command[1] = response_word;
          command[2] = nullptr;
        }
    }

  char *program_name = join_strings ("tav-", tool, nullptr);
  int result = 1;
  if (!write_failure)
    {
      int status = 0, errnum = 0;
      const char *error
          = run_tool_once (PEX_FINAL_STAGE | PEX_USE_PATH, tool, command,
                           program_name, nullptr, nullptr, &status, &errnum);
      if (error)
        fprintf (stderr, "Error running %s: %s\n", tool, error);
      else
        result = status_of_tool (tool, status);
    }

  // The temporary file is removed whether or not the run succeeded.
  if (response_file)
    remove (response_file);
  free (program_name);
  free (response_word);
  free (response_file);
  free (command);
  // The original string is put back so that `argvec_free` frees what it owns; the dashed copy is
  // freed on its own.
  if (dashed)
    argv[1] = undashed;
  free (dashed);
  if (argv != given)
    argvec_free (argv);
  free (tool);
  free (plugin);
  free (libexec_dir);
  free (lib_dir);
  free (own_path);
  return result;
}
