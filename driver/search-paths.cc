/* The driver's search lists.  Entries are never removed.  A stored prefix
   has already been through key translation and dot-dot collapsing, so the
   walk only ever joins texts.  */
#include "driver/search-paths.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/driver-state.h"
#include "driver/env-manager.h"
#include "options/hooks.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/obstack.h"
#include "utility/paths.h"

// Each list starts empty; longest_length grows as entries are linked and is what walk_prefix_dirs
// sizes its candidate buffer from, while the third member names the list.
search_path_list program_search_list = { nullptr, 0, "exec" };
search_path_list library_search_list = { nullptr, 0, "startfile" };
search_path_list include_search_list = { nullptr, 0, "include" };
// Starts as the configured prefix; set_standard_prefix replaces it, and rewrite_to_prefix_key
// compares paths against whatever it holds at the time.
char *standard_prefix = const_cast<char *> (TAV_PREFIX);
const char *target_version_subdir = TAV_TARGET "/" TAV_VERSION_NUMBER "/";
const char *target_subdir = TAV_TARGET "/";
// select_multilib fills these three; a value of "." counts as no subdirectory when the walk adds
// suffixes.
char *multilib_subdir;
char *os_multilib_subdir;
char *multiarch_subdir;
char *sysroot_suffix;

/* A value that names itself ("@TAV" whose TAV_ROOT is "@TAV/x") would
   otherwise be translated for ever.  */
static const int max_prefix_translations = 32;

// Takes ownership of NAME, freeing it whenever a translation happens, and gives back the
// translated text. The key runs from after the leading '@' or '$' up to the first '/'. For
// example, "@TAV/lib" with TAV_ROOT unset and standard_prefix "/opt/t" becomes "/opt/t/lib".
char *
translate_prefixed_path (char *name)
{
  int translations = 0;
  // The result is tested again, so a value that itself starts with '@' or '$' is translated in
  // turn.
  while (name[0] == '@' || name[0] == '$')
    {
      size_t key_length = strcspn (name + 1, "/");
      char *key = strndup_or_exit (name + 1, key_length);
      if (++translations > max_prefix_translations)
        {
          char *head = strndup_or_exit (name, key_length + 1);
          fatal_error (0, "path prefix %qs keeps translating to another "
                          "prefix",
                       head);
        }
      const char *value;
      if (name[0] == '@')
        {
          char *variable = join_strings (key, "_ROOT", nullptr);
          value = env.getenv (variable);
          free (variable);
          // An '@' key falls back to the current standard prefix, while a '$' key falls back only
          // to the configured prefix.
          if (!value)
            value = standard_prefix ? standard_prefix : TAV_PREFIX;
        }
      else
        {
          value = env.getenv (key);
          if (!value)
            value = TAV_PREFIX;
        }
      free (key);
      // The text after the key, including its '/', is kept as written.
      char *result = join_strings (value, name + 1 + key_length, nullptr);
      free (name);
      name = result;
    }
  return name;
}

/* The start of the component that a "/../" at DOTS cancels, or null when
   the step must stay as written.  A bare "." component cancels nothing, so
   the one before it is taken.  */
static char *
cancelled_component (char *text, char *dots)
{
  // DOTS points just past a '/', so the walk starts on that slash and steps back over any run of
  // slashes before taking the component in front of them.
  char *p = dots - 1;
  for (;;)
    {
      while (p > text && *p == '/')
        p--;
      char *end = p + 1;
      while (p > text && p[-1] != '/')
        p--;
      // In "/a/./../c" the "." is passed over and "a" is returned, so the collapse gives "/c".
      if (!(end - p == 1 && *p == '.') || p == text)
        break;
      p--;
    }
  // A ".." component, a component that starts with '.', or the root slash cannot be cancelled.
  if (*p == '.' || *p == '/')
    return nullptr;
  return p;
}

/* Drops dir/../ steps whose dir is not a searchable directory: they come
   from configured paths that do not exist here.  Once a step is real, the
   rest of the path is left alone.  */
static void
collapse_dot_dot_steps (char *text)
{
  char *p = text;
  // Only a "../" that begins a component counts; a trailing ".." with no slash after it is never
  // touched.
  while ((p = strchr (p, '.')) != nullptr)
    {
      if (p == text || p[-1] != '/' || strncmp (p, "../", 3) != 0)
        {
          p++;
          continue;
        }
      *p = '\0';
      // The text up to and including the slash before "../" is tested with a temporary terminator,
      // which is put back at once.
      bool searchable = access (text, X_OK) == 0;
      *p = '.';
      // With the hook set, every step is dropped even when its directory exists.
      if (searchable && !target_option_hooks.always_strip_dotdot)
        return;
      char *start = cancelled_component (text, p);
      if (!start)
        return;
      char *rest = p + 3;
      while (*rest == '/')
        rest++;
      memmove (start, rest, strlen (rest) + 1);
      // Scanning resumes at the join point, so "/a/b/c/../../d" loses both steps in turn.
      p = start;
    }
}

// Gives a new string that the caller owns. With a standard prefix of "/usr/t", a path of
// "/usr/t/lib" and a key of "TAV", the path becomes "@TAV/lib" and is translated at once. A key
// that starts with '$' is used without the '@'.
char *
rewrite_to_prefix_key (const char *path, const char *key)
{
  size_t length = strlen (standard_prefix);
  char *text;
  // The prefix must end at a component boundary, so "/usr/tx" does not match "/usr/t".
  if (key && path_compare_n (path, standard_prefix, length) == 0
      && (path[length] == '/' || path[length] == '\0'))
    text = translate_prefixed_path (
      join_strings (key[0] == '$' ? "" : "@", key, path + length, nullptr));
  else
    text = strdup_or_exit (path);
  collapse_dot_dot_steps (text);
  return text;
}

/* Where an entry of PRIORITY goes: after every entry whose priority is not
   higher.  */
static search_path_entry **
insertion_link (search_path_list *list, int priority)
{
  search_path_entry **link = &list->first;
  // The "<=" keeps entries of equal priority in the order they were added, and lower numbers come
  // first.
  while (*link && (*link)->priority <= priority)
    link = &(*link)->next;
  return link;
}

static search_path_entry *
link_search_prefix (search_path_list *list, search_path_entry **link,
                    const char *prefix, const char *key, int priority,
                    int machine_suffix_mode, int os_multilib)
{
  // The entry owns the rewritten directory, not PREFIX, so the caller may free PREFIX afterwards.
  char *directory = rewrite_to_prefix_key (prefix, key);
  int length = (int) strlen (directory);
  // Every candidate is this directory plus a suffix, so the longest directory bounds the walk's
  // buffer.
  if (length > list->longest_length)
    list->longest_length = length;
  search_path_entry *entry
      = static_cast<search_path_entry *> (malloc_or_exit (sizeof *entry));
  entry->directory = directory;
  entry->next = *link;
  entry->machine_suffix_mode = machine_suffix_mode;
  entry->priority = priority;
  entry->os_multilib = os_multilib;
  *link = entry;
  return entry;
}

search_path_entry *
insert_search_prefix (search_path_list *list, const char *prefix,
                      const char *key, int priority, int machine_suffix_mode,
                      int os_multilib)
{
  return link_search_prefix (list, insertion_link (list, priority), prefix,
                             key, priority, machine_suffix_mode, os_multilib);
}

void
insert_search_prefixes (search_path_list *list, const char *const *prefixes,
                        size_t count, const char *key, int priority,
                        int machine_suffix_mode, int os_multilib)
{
  /* Each entry goes right after the one before, so the list is walked
     once, not once per entry.  */
  search_path_entry **link = insertion_link (list, priority);
  // Linking each entry after the one before keeps the prefixes in array order within their
  // priority.
  for (size_t i = 0; i < count; i++)
    link = &link_search_prefix (list, link, prefixes[i], key, priority,
                                machine_suffix_mode, os_multilib)
                ->next;
}

void
add_sysroot_prefix (const char *prefix, const char *key)
{
  if (prefix[0] != '/')
    fatal_error (0, "system path %qs is not absolute", prefix);
  if (!target_sysroot)
    {
      insert_search_prefix (&library_search_list, prefix, key, 1, 0, 1);
      return;
    }
  size_t length = strlen (target_sysroot);
  // Only one trailing slash is dropped, so "/sr/" joined with "/usr/lib" gives "/sr/usr/lib".
  if (length > 0 && target_sysroot[length - 1] == '/')
    length--;
  char *root = strndup_or_exit (target_sysroot, length);
  char *path = join_strings (root, sysroot_suffix ? sysroot_suffix : "",
                             prefix, nullptr);
  /* A sysroot moves with the driver.  */
  insert_search_prefix (&library_search_list, path, "TAV", 1, 0, 1);
  free (path);
  free (root);
}

static char *
with_slash (const char *directory)
{
  return join_strings (directory, "/", nullptr);
}

static bool
real_subdir_p (const char *subdir)
{
  return subdir && strcmp (subdir, ".") != 0;
}

static void
copy_at (char *buffer, size_t offset, const char *text)
{
  strcpy (buffer + offset, text);
}

void *
walk_prefix_dirs (search_path_list *list, bool use_multilib,
                  size_t extra_space, prefix_walk_callback *callback,
                  void *data)
{
  char *multilib_text = nullptr;
  char *os_multilib_text = nullptr;
  char *multiarch_text = nullptr;
  char *version_suffix = nullptr;
  char *target_suffix = nullptr;
  // A subdirectory of "." adds nothing and stays null here, which also stops a second pass that
  // would only repeat the first.
  if (use_multilib && real_subdir_p (multilib_subdir))
    multilib_text = with_slash (multilib_subdir);
  if (use_multilib && real_subdir_p (os_multilib_subdir))
    os_multilib_text = with_slash (os_multilib_subdir);
  if (multiarch_subdir)
    multiarch_text = with_slash (multiarch_subdir);

  char *buffer = nullptr;
  void *result = nullptr;
  bool skip_multilib = false;
  bool skip_os_multilib = false;
  // Pass 0 tries the multilib forms. Pass 1 runs only when some multilib text was set and nothing
  // was found, and it uses the plain forms.
  for (int pass = 0; pass < 2 && !result; pass++)
    {
      const char *multilib = multilib_text ? multilib_text : "";
      const char *os_multilib = os_multilib_text ? os_multilib_text : "";
      version_suffix = join_strings (target_version_subdir, multilib, nullptr);
      target_suffix = join_strings (target_subdir, multilib, nullptr);
      if (!buffer)
        {
          // The buffer is sized once, in pass 0, where every suffix is at its longest; the target
          // suffix is never longer than the version suffix because it is a prefix of it.
          size_t longest = strlen (version_suffix);
          if (strlen (os_multilib) > longest)
            longest = strlen (os_multilib);
          if (multiarch_text && strlen (multiarch_text) > longest)
            longest = strlen (multiarch_text);
          buffer = static_cast<char *> (malloc_or_exit (
            (size_t) list->longest_length + extra_space + 1 + longest));
        }
      for (search_path_entry *entry = list->first; entry && !result;
           entry = entry->next)
        {
          size_t length = strlen (entry->directory);
          memcpy (buffer, entry->directory, length);
          int mode = entry->machine_suffix_mode;
          // With multilib "32" and entry "/p/", pass 0 tries "/p/" plus target_version_subdir plus
          // "32/", and pass 1 tries the same without "32/".
          if (!skip_multilib)
            {
              copy_at (buffer, length, version_suffix);
              result = callback (buffer, data);
              if (!result && mode == 2)
                {
                  copy_at (buffer, length, target_suffix);
                  result = callback (buffer, data);
                }
              /* The multiarch form does not depend on the multilib, so
                 the second pass has tried it already.  */
              if (!result && mode == 0 && multiarch_text && pass == 0)
                {
                  copy_at (buffer, length, multiarch_text);
                  result = callback (buffer, data);
                }
            }
          // Entries of modes 1 and 2 get only the version-based forms; only mode 0 also tries the
          // bare multilib or OS-multilib form.
          if (result || mode != 0)
            continue;
          // The os_multilib flag decides which of the two subdirectory texts the entry takes.
          bool skipped
            = entry->os_multilib ? skip_os_multilib : skip_multilib;
          if (skipped)
            continue;
          copy_at (buffer, length,
                   entry->os_multilib ? os_multilib : multilib);
          result = callback (buffer, data);
        }
      free (version_suffix);
      free (target_suffix);
      // When neither text was set, a second pass would produce the very same candidates.
      if (result || (!multilib_text && !os_multilib_text))
        break;
      /* One more pass with the plain forms of the texts that were set and
         without the candidates that would only repeat the first pass.  */
      if (multilib_text)
        {
          free (multilib_text);
          multilib_text = nullptr;
        }
      else
        skip_multilib = true;
      if (os_multilib_text)
        {
          free (os_multilib_text);
          os_multilib_text = nullptr;
        }
      else
        skip_os_multilib = true;
    }
  free (multilib_text);
  free (os_multilib_text);
  free (multiarch_text);
  // A callback may hand back the buffer itself; ownership then passes to the caller, so it must
  // not be freed here.
  if (result != buffer)
    free (buffer);
  return result;
}

// The name and its optional suffix are appended to each candidate directory and tested with the
// access mode in mode.
struct file_probe
{
  const char *name;
  const char *suffix;
  size_t name_length;
  size_t suffix_length;
  int mode;
};

static bool
accessible_p (const char *path, int mode)
{
  // access reports X_OK on a searchable directory, so directories are ruled out first.
  if (mode == X_OK)
    {
      struct stat st;
      if (stat (path, &st) != 0 || S_ISDIR (st.st_mode))
        return false;
    }
  return access (path, mode) == 0;
}

static void *
probe_prefix_candidate (char *buffer, void *data)
{
  file_probe *probe = static_cast<file_probe *> (data);
  char *end = buffer + strlen (buffer);
  memcpy (end, probe->name, probe->name_length + 1);
  // When a suffix is given, the name with the suffix is tried before the bare name in the same
  // directory.
  if (probe->suffix_length)
    {
      memcpy (end + probe->name_length, probe->suffix,
              probe->suffix_length + 1);
      if (accessible_p (buffer, probe->mode))
        return buffer;
      end[probe->name_length] = '\0';
    }
  return accessible_p (buffer, probe->mode) ? buffer : nullptr;
}

char *
search_prefix_list (search_path_list *list, const char *name, int mode,
                    bool use_multilib)
{
  // An absolute name bypasses the lists and is tested as written; the result is a fresh copy.
  if (name[0] == '/')
    return access (name, mode) == 0 ? strdup_or_exit (name) : nullptr;
  // The extra space passed to the walk is the room that probe_prefix_candidate needs to append the
  // name and suffix.
  file_probe probe = { name, "", strlen (name), 0, mode };
  return static_cast<char *> (walk_prefix_dirs (
    list, use_multilib, probe.name_length + probe.suffix_length,
    probe_prefix_candidate, &probe));
}

char *
locate_program (const char *name)
{
  // Only these two tools are tried in the bin directory first; it is joined to the name with no
  // slash added between them.
  static const char *const fixed[] = { "as", "ld" };
  for (const char *tool : fixed)
    if (strcmp (name, tool) == 0)
      {
        char *path = join_strings (TAV_BIN_DIR, name, nullptr);
        if (access (path, X_OK) == 0)
          return path;
        free (path);
      }
  return search_prefix_list (&program_search_list, name, X_OK, false);
}

struct path_text_builder
{
  obstack *text;
  bool check_directories;
  bool first;
};

static void *
append_prefix_to_path_text (char *directory, void *data)
{
  path_text_builder *builder = static_cast<path_text_builder *> (data);
  if (builder->check_directories && !path_is_directory (directory, false))
    return nullptr;
  if (!builder->first)
    obstack_append_byte (builder->text, ':');
  builder->first = false;
  obstack_append (builder->text, directory, strlen (directory));
  // Returning null never stops the walk, so every candidate from both passes is visited.
  return nullptr;
}

// Builds "VARIABLE=dir1:dir2" on env_text_obstack and returns the closed text. With no directories
// the result is just "VARIABLE=".
char *
prefix_list_to_path_variable (search_path_list *list, const char *variable,
                              bool check_directories, bool use_multilib)
{
  if (!env_text_obstack.chunk)
    setup_env_text_obstack ();
  obstack_append (&env_text_obstack, variable, strlen (variable));
  obstack_append_byte (&env_text_obstack, '=');
  path_text_builder builder = { &env_text_obstack, check_directories, true };
  // The callback appends nothing to the buffer, so no extra space is asked for.
  walk_prefix_dirs (list, use_multilib, 0, append_prefix_to_path_text,
                    &builder);
  obstack_append_byte (&env_text_obstack, '\0');
  return static_cast<char *> (obstack_close_object (&env_text_obstack));
}

bool
path_is_directory (const char *path, bool linker_directories)
{
  size_t length = strlen (path);
  bool slash = length > 0 && path[length - 1] == '/';
  // Appending "/." (or "." after a trailing slash) makes stat resolve the path as a directory.
  char *formed = join_strings (path, slash ? "." : "/.", nullptr);
  bool answer;
  // For linker use, "/lib" and "/usr/lib" are reported as not directories, with or without a
  // trailing slash.
  if (linker_directories
      && (strcmp (formed, "/lib/.") == 0 || strcmp (formed, "/usr/lib/.") == 0))
    answer = false;
  else
    {
      struct stat st;
      answer = stat (formed, &st) == 0 && S_ISDIR (st.st_mode);
    }
  free (formed);
  return answer;
}

// Copies only the first LENGTH characters, so TEXT need not be terminated there.
void
set_standard_prefix (const char *text, size_t length)
{
  standard_prefix = strndup_or_exit (text, length);
}
