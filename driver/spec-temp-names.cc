/* Temporary-name directives, which decide when two commands share a file,
   when a pipe takes its place and which names -save-temps keeps, and the
   directory directives that turn search lists into options.  */
#include "driver/spec-interp.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "driver/temporaries.h"
#include "options/options.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/char-class.h"
#include "utility/paths.h"

// Holds the name most recently handed out by expand_temp_name, either a kept -save-temps name or a
// temporary file.
const char *last_temp_name;
const char *sysroot_headers_suffix;

// There is one entry per suffix and unique flag. %g and %U reuse the entry's file_name, so
// commands naming the same suffix share one file, while %u and %j replace it with a new file. The
// entry owns suffix.
struct temp_name_entry
{
  char *suffix;
  int suffix_length;
  int unique;
  char *file_name;
  int file_name_length;
  temp_name_entry *next;
};

static temp_name_entry *temp_name_list;
/* Names made here that no entry holds any more; they live for the run.  */
static vec<char *> *kept_temp_names;

/* The input's device and inode, once examined.  */
static dev_t input_device;
static ino_t input_inode;

static bool
suffix_char_p (char c)
{
  return c == '.' || spec_alnum_p (c);
}

// Steps over a suffix and a trailing "%O" without using them, for directives that produce no file
// name.
static const char *
skip_suffix (const char *p)
{
  while (suffix_char_p (*p))
    p++;
  if (p[0] == '%' && p[1] == 'O')
    p += 2;
  return p;
}

// Delete mark 0 keeps this word from being treated as a temporary file.
static void
append_word_text (const char *text)
{
  spec_append_text (text, strlen (text));
  arg_delete_mark = 0;
  spec_mark_pending ();
}

// %j uses /dev/null only when it exists, is not a directory and is writable.
static bool
dev_null_usable (void)
{
  struct stat st;
  return stat ("/dev/null", &st) == 0 && !S_ISDIR (st.st_mode)
         && access ("/dev/null", W_OK) == 0;
}

/* Whether NAME reaches the current input's file.  */
static bool
same_file_as_input (const char *name)
{
  // The input's stat result is cached through input_stat_state: 0 means not yet examined, 1 means
  // device and inode are known, and -1 means stat failed, in which case no name matches. Comparing
  // device and inode also catches another spelling of the input, such as a link.
  if (input_stat_state == 0)
    {
      struct stat st;
      if (stat (current_input_name, &st) == 0)
        {
          input_device = st.st_dev;
          input_inode = st.st_ino;
          input_stat_state = 1;
        }
      else
        input_stat_state = -1;
    }
  struct stat st;
  return input_stat_state == 1 && stat (name, &st) == 0
         && st.st_dev == input_device && st.st_ino == input_inode;
}

/* The name -save-temps keeps, or null when it would overwrite the input.  */
static char *
kept_temp_name (const char *suffix)
{
  // With no output base, no input base and no dash added to the dump directory, the suffix loses
  // its first character: suffix ".i" gives dump_dir followed by "i".
  if (suffix[0] && output_base_length == 0 && input_base_length == 0
      && !dump_dir_dash_added)
    suffix++;
  // The output base wins over the input base: dump_dir "d/", input base "foo" and suffix ".s" give
  // "d/foo.s".
  const char *base = output_base_length > 0 ? output_base : input_base_name;
  size_t base_length
    = output_base_length > 0 ? output_base_length : input_base_length;
  size_t suffix_length = strlen (suffix);
  char *name = static_cast<char *> (
    malloc_or_exit (dump_dir_length + base_length + suffix_length + 1));
  /* With no input and no output base there is no base at all.  */
  if (dump_dir_length)
    memcpy (name, dump_dir, dump_dir_length);
  if (base_length)
    memcpy (name + dump_dir_length, base, base_length);
  memcpy (name + dump_dir_length + base_length, suffix, suffix_length + 1);
  // A kept name that is the input, by spelling or by file identity, gives null. The caller then
  // falls back to a temporary file instead of overwriting the source.
  if (current_input_name
      && (path_compare (name, current_input_name) == 0
          || same_file_as_input (name)))
    {
      free (name);
      return nullptr;
    }
  return name;
}

static temp_name_entry *
find_temp_name_entry (const char *suffix, size_t length, int unique)
{
  // The unique flag is part of the key, so "%g.s" and "%u.s" never share an entry.
  for (temp_name_entry *t = temp_name_list; t; t = t->next)
    if ((size_t) t->suffix_length == length
        && memcmp (t->suffix, suffix, length) == 0 && t->unique == unique)
      return t;
  return nullptr;
}

const char *
expand_temp_name (char letter, const char *p, const char *spec)
{
  bool pipe = global_option_settings.opt_pipe;
  // Under -pipe, %| becomes the word "-" and %m produces nothing. Both drop their suffix.
  if (letter == '|' && pipe)
    {
      append_word_text ("-");
      return skip_suffix (p);
    }
  if (letter == 'm' && pipe)
    return skip_suffix (p);
  // Without -save-temps, %j writes to /dev/null when that can be used.
  if (letter == 'j' && save_temps_mode == SAVE_TEMPS_NONE
      && dev_null_usable ())
    {
      append_word_text ("/dev/null");
      return p;
    }

  const char *start = p;
  while (suffix_char_p (*p))
    p++;
  char *suffix = strndup_or_exit (start, p - start);
  // "%O" adds ".o" to the suffix read so far, so ".x%O" gives ".x.o". Suffix characters straight
  // after "%O" are fatal.
  if (p[0] == '%' && p[1] == 'O')
    {
      p += 2;
      if (suffix_char_p (*p))
        fatal_error (0, "spec %qs has invalid %<%%0%c%>", spec, *p);
      suffix = join_strings_replacing (suffix, suffix, ".o", nullptr);
    }
  // When compare_debug_state is negative, ".gk" goes in front: ".s" becomes ".gk.s".
  if (compare_debug_state < 0)
    suffix = join_strings_replacing (suffix, ".gk", suffix, nullptr);

  // Under -save-temps a kept name is used when one is found. It is never registered for removal,
  // and its word gets no delete mark.
  if (save_temps_mode != SAVE_TEMPS_NONE)
    {
      char *kept = kept_temp_name (suffix);
      if (kept)
        {
          free (suffix);
          vec_safe_push (kept_temp_names, kept);
          last_temp_name = kept;
          append_word_text (kept);
          return p;
        }
    }

  int unique = letter == 'u' || letter == 'U' || letter == 'j';
  size_t length = strlen (suffix);
  temp_name_entry *t = find_temp_name_entry (suffix, length, unique);
  if (!t)
    {
      t = static_cast<temp_name_entry *> (calloc_or_exit (1, sizeof *t));
      t->suffix = suffix;
      t->suffix_length = (int) length;
      t->unique = unique;
      t->next = temp_name_list;
      temp_name_list = t;
    }
  else
    free (suffix);
  // %u and %j always make a new file. The previous name, already registered for removal, moves to
  // kept_temp_names so its text stays valid. %g and %U make a file only on the entry's first use,
  // so "%u.s" followed by "%U.s" in one spec name the same new file.
  if (!t->file_name || letter == 'u' || letter == 'j')
    {
      if (t->file_name)
        vec_safe_push (kept_temp_names, t->file_name);
      t->file_name = temp_file_create (t->suffix);
      /* The file exists from now on; a spec error that stops its word must
         not leave it behind.  */
      remember_temp_file (t->file_name, true, false);
      t->file_name_length = (int) strlen (t->file_name);
      last_temp_name = t->file_name;
    }
  spec_append_text (t->file_name, t->file_name_length);
  // Delete mark 1 marks this word as a temporary file name.
  arg_delete_mark = 1;
  spec_mark_pending ();
  return p;
}

/* What one directory directive asks of each directory.  */
struct spec_path_request
{
  // Describes a directory directive's request: the option word, a subdirectory added to each
  // directory, whether option and directory are separate words, and whether the directory is
  // resolved first.
  const char *option;
  const char *append;
  size_t append_length;
  unsigned char separate;
  unsigned char resolve;
};

// Called by walk_prefix_dirs for each directory in BUFFER, and returns null every time. A
// directory that cannot be resolved, or that is not a directory once the subdirectory is added,
// produces nothing.
static void *
emit_prefix_dir (char *buffer, void *data)
{
  const spec_path_request *request
    = static_cast<const spec_path_request *> (data);
  char *resolved = nullptr;
  char *path = buffer;
  if (request->resolve)
    {
      resolved = path_resolve_copy (buffer);
      if (!resolved)
        return nullptr;
      path = resolved;
    }
  if (request->append)
    strcat (path, request->append);
  if (path_is_directory (path, true))
    {
      // Each piece goes through do_spec_1, with a space after the directory to end the word. With
      // separate clear, the option and the directory form a single word, as in "-L/usr/lib".
      do_spec_1 (request->option, 1, nullptr);
      if (request->separate)
        do_spec_1 (" ", 0, nullptr);
      size_t length = strlen (path);
      // A trailing slash is cut only when nothing was appended: "/usr/lib/" gives "-L/usr/lib",
      // while "/" stays as it is. The slash is put back afterwards.
      bool cut = !request->append && length > 1 && path[length - 1] == '/';
      if (cut)
        path[length - 1] = '\0';
      do_spec_1 (path, 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
      if (cut)
        path[length - 1] = '/';
    }
  free (resolved);
  return nullptr;
}

static void
walk_with_request (search_path_list *list, bool use_multilib,
                   const spec_path_request &request)
{
  // emit_prefix_dir only reads the request through this pointer.
  void *found = walk_prefix_dirs (list, use_multilib, request.append_length,
                                  emit_prefix_dir,
                                  const_cast<spec_path_request *> (&request));
  (void) found;
}

void
emit_library_dirs (bool as_rpath)
{
  // For -L, the library list is walked with multilib directories, giving one word per directory.
  // For -rpath, each directory is resolved first and follows "-rpath" as a separate word.
  spec_path_request request = {};
  request.option = as_rpath ? "-rpath" : "-L";
  request.separate = as_rpath;
  request.resolve = as_rpath;
  walk_with_request (&library_search_list, true, request);
}

static void
emit_option_pair (const char *option, const char *value)
{
  do_spec_1 (option, 1, nullptr);
  do_spec_1 (" ", 0, nullptr);
  do_spec_1 (value, 1, nullptr);
  do_spec_1 (" ", 0, nullptr);
}

static void
emit_system_includes (const char *append)
{
  // Each include directory followed by APPEND becomes "-isystem" and that path as two words, when
  // the path is a directory. Multilib directories are not walked.
  spec_path_request request = {};
  request.option = "-isystem";
  request.append = append;
  request.append_length = strlen (append);
  request.separate = 1;
  walk_with_request (&include_search_list, false, request);
}

void
emit_include_options (void)
{
  if (multilib_subdir)
    emit_option_pair ("-imultilib", multilib_subdir);
  if (multiarch_subdir)
    emit_option_pair ("-imultiarch", multiarch_subdir);
  if (exec_prefix)
    emit_option_pair ("-iprefix", exec_prefix);
  // The -isysroot value is the sysroot followed by the headers suffix, so "/sys" and "/usr" give
  // "/sys/usr". It is emitted when a sysroot was given, or when a target sysroot has a headers
  // suffix.
  if (sysroot_given || (target_sysroot && sysroot_headers_suffix))
    {
      char *root = join_strings (target_sysroot ? target_sysroot : "",
                                 sysroot_headers_suffix
                                   ? sysroot_headers_suffix
                                   : "",
                                 nullptr);
      emit_option_pair ("-isysroot", root);
      free (root);
    }
  // The plain include directories come before any include-fixed ones.
  emit_system_includes ("include");
  // With a nonempty sysroot headers suffix spec, include-fixed takes the multilib subdirectory, as
  // in "include-fixed/m32". Otherwise a multiarch subdirectory puts "include-fixed/" plus that
  // subdirectory ahead of plain include-fixed.
  if (spec_sysroot_hdrs_suffix_spec[0])
    {
      char *append = join_strings ("include-fixed/",
                                   multilib_subdir ? multilib_subdir : "",
                                   nullptr);
      emit_system_includes (append);
      free (append);
    }
  else if (multiarch_subdir)
    {
      char *append
        = join_strings ("include-fixed/", multiarch_subdir, nullptr);
      emit_system_includes (append);
      free (append);
      emit_system_includes ("include-fixed");
    }
  else
    emit_system_includes ("include-fixed");
}
