/* The spec list and the specs-file reader.  The reader works on a copy of
   the file with its line ends normalised; every offset it reports counts
   in that copy.  */
#include "driver/spec-list.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/search-paths.h"
#include "options/options.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/char-class.h"

// Built on first use by define_named_spec or dump_spec_list. find_named_spec does not build it, so
// it returns null while this is still null.
static_spec_row *spec_list_head;
/* Files being read, the outermost one included.  */
static int specs_file_depth;
/* Deeper %include chains are refused rather than exhausting the stack.  */
static const int max_specs_file_depth = 100;

static bool
verbose_p (void)
{
  return global_option_settings.opt_v != 0;
}

static bool
space_p (char c)
{
  return char_class_p ((unsigned char) c, CC_SPACE);
}

static bool
letter_p (char c)
{
  return char_class_p ((unsigned char) c, CC_LOWER | CC_UPPER);
}

static bool
blank_p (char c)
{
  // Unlike space_p, this accepts only space and tab, so skipping blanks never leaves the current
  // line.
  return c == ' ' || c == '\t';
}

// Checks the length first and then exactly LENGTH bytes, so NAME need not end in a NUL. The first
// match from the front of the list wins.
static_spec_row *
find_named_spec (const char *name, size_t length)
{
  for (static_spec_row *row = spec_list_head; row; row = row->next)
    if ((size_t) row->name_length == length
        && memcmp (row->name, name, length) == 0)
      return row;
  return nullptr;
}

void
define_named_spec (const char *name, const char *value, bool user)
{
  // The built-in rows are linked in before the first lookup, so a definition replaces a built-in
  // spec's value rather than adding a second node.
  if (!spec_list_head)
    spec_list_head = link_static_spec_rows (nullptr);
  size_t length = strlen (name);
  static_spec_row *row = find_named_spec (name, length);
  if (!row)
    {
      row = static_cast<static_spec_row *> (calloc_or_exit (1, sizeof *row));
      row->name = strdup_or_exit (name);
      row->name_length = (int32_t) length;
      // Every read and write below goes through value_ref. For a new node that is its own
      // value_slot, which starts as the empty text a "+ " value appends to.
      row->value_slot = "";
      row->value_ref = &row->value_slot;
      row->next = spec_list_head;
      spec_list_head = row;
    }
  const char *old = *row->value_ref;
  char *fresh;
  // A value of '+' followed by white space appends to the old value and keeps the space: old "-lc"
  // and value "+ -lm" give "-lc -lm". Any other value replaces it with a copy, so the caller keeps
  // ownership of VALUE.
  if (value[0] == '+' && space_p (value[1]))
    fresh = join_strings (old ? old : "", value + 1, nullptr);
  else
    fresh = strdup_or_exit (value);
  // Only text allocated here is freed. A built-in value has allocated clear, and once it is set
  // below the row owns its text.
  if (row->allocated)
    free (const_cast<char *> (old));
  *row->value_ref = fresh;
  row->user_set = user;
  row->allocated = 1;
}

const char *
skip_spec_file_blanks (const char *p)
{
  for (;;)
    {
      // Three newlines in a row stop the skip at the second one, so "\n\n\nX" returns at "\n\nX"
      // rather than at X. One or two newlines are skipped as blanks.
      if (p[0] == '\n' && p[1] == '\n' && p[2] == '\n')
        return p + 1;
      if (*p == '\n' || *p == ' ' || *p == '\t')
        p++;
      else if (*p == '#')
        {
          // A '#' comment runs to the end of its line. That newline is consumed with it unless the
          // text ends first.
          while (*p && *p != '\n')
            p++;
          if (*p)
            p++;
        }
      else
        return p;
    }
}

/* The file's bytes with a terminating NUL, or null with errno set.  */
static char *
read_whole_file (const char *name)
{
  int fd = open (name, O_RDONLY);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (fstat (fd, &st) != 0)
    {
      // close may overwrite errno, and the caller reports the failure through %m.
      int saved = errno;
      close (fd);
      errno = saved;
      return nullptr;
    }
  size_t size = (size_t) st.st_size;
  // One extra byte holds the NUL, so an empty file gives an empty string.
  char *text = static_cast<char *> (malloc_or_exit (size + 1));
  size_t done = 0;
  while (done < size)
    {
      // Loops because read may return fewer bytes than asked. A zero return before st_size bytes
      // have arrived is reported as EIO, so errno still names a cause.
      ssize_t n = read (fd, text + done, size - done);
      if (n <= 0)
        {
          int saved = n < 0 ? errno : EIO;
          close (fd);
          free (text);
          errno = saved;
          return nullptr;
        }
      done += (size_t) n;
    }
  close (fd);
  text[size] = '\0';
  return text;
}

/* Every line end becomes one newline: CR-LF, LF-CR and a lone CR.  */
static char *
normalise_line_ends (const char *text)
{
  size_t length = strlen (text);
  char *out = static_cast<char *> (malloc_or_exit (length + 1));
  char *q = out;
  // A '\r' next to a '\n' on either side is dropped, and any other '\r' becomes '\n'. So "a\r\nb"
  // and "a\n\rb" give "a\nb", and "\r\r" gives two newlines. The output is never longer than the
  // input, and text[i + 1] at the last byte reads the NUL.
  for (size_t i = 0; i < length; i++)
    {
      if (text[i] != '\r')
        *q++ = text[i];
      else if (!((i > 0 && text[i - 1] == '\n') || text[i + 1] == '\n'))
        *q++ = '\n';
    }
  *q = '\0';
  return out;
}

/* Copies a body without its line continuations and comments.  */
static char *
clean_body (const char *start, const char *end)
{
  char *out = static_cast<char *> (malloc_or_exit ((size_t) (end - start) + 1));
  char *q = out;
  // A backslash-newline pair disappears and joins the lines. A '#' anywhere drops the rest of its
  // line but keeps the newline: "a \\\nb # c\nd" becomes "a b \nd".
  for (const char *p = start; p < end;)
    if (p[0] == '\\' && p + 1 < end && p[1] == '\n')
      p += 2;
    else if (*p == '#')
      while (p < end && *p != '\n')
        p++;
    else
      *q++ = *p++;
  *q = '\0';
  return out;
}

// Takes ownership of VALUE, which a later call frees.
static void
set_link_command (char *value)
{
  /* Any link command but the built-in one came from a specs file.  */
  if (spec_link_command != builtin_link_command)
    free (const_cast<char *> (spec_link_command));
  spec_link_command = value;
}

static void
append_compiler_row (const char *key, size_t key_length, char *spec)
{
  // Rows from specs files are added after a copy of the built-in rows.
  if (!compilers)
    copy_builtin_compilers ();
  // Makes room for the new row plus the zeroed row that the memset below writes after it, so the
  // table stays terminated.
  compilers = static_cast<compiler_row *> (realloc_or_exit (
    compilers, (size_t) (compiler_count + 2) * sizeof (compiler_row)));
  compiler_row &row = compilers[compiler_count++];
  // The row owns a copy of the key and takes SPEC itself.
  row.key = strndup_or_exit (key, key_length);
  row.spec = spec;
  row.cpp_spec = nullptr;
  row.combinable = 0;
  memset (&compilers[compiler_count], 0, sizeof (compiler_row));
}

// Handed to every reader step so that errors can name the file and measure offsets from text. The
// user flag is passed on to each spec defined and to each included file.
struct specs_reader
{
  const char *file_name;
  const char *text;
  bool user;
};

[[noreturn]] static void
malformed (const char *what, const specs_reader *reader, const char *at)
{
  // The %td in WHAT receives AT's byte offset from the start of the text.
  fatal_error (0, what, (ptrdiff_t) (at - reader->text));
}

static const char *
skip_blanks (const char *p)
{
  while (blank_p (*p))
    p++;
  return p;
}

/* "%include <NAME>" and "%include_noerr <NAME>" from P (after the command
   word) to LINE_END.  */
static void
include_specs_file (const specs_reader *reader, const char *p,
                    const char *line_end, bool must_exist)
{
  p = skip_blanks (p);
  // The name sits between '<' and a '>' that must be the last character of the line: "%include
  // <x.specs>" reads "x.specs".
  if (*p != '<' || line_end[-1] != '>')
    malformed ("specs %%include syntax malformed after %td characters",
               reader, p + 2);
  char *name = strndup_or_exit (p + 1, (size_t) (line_end - 1 - (p + 1)));
  // Looks for a readable file on the library search list. If none is found, %include still loads
  // the bare name, so reading it fails fatally and names it; %include_noerr only reports the miss
  // under -v. Included files are never main, so their '%' lines are commands.
  char *found = search_prefix_list (&library_search_list, name, R_OK, true);
  if (found)
    load_specs_file (found, false, reader->user);
  else if (must_exist)
    load_specs_file (name, false, reader->user);
  else if (verbose_p ())
    fprintf (stderr, "could not find specs file %s\n", name);
  free (found);
  free (name);
}

/* A spec name of a %rename line at P: it begins with a letter and runs to
   the next white space, which must be a character that FOLLOWER accepts.
   Gives the name's end.  */
static const char *
rename_operand (const specs_reader *reader, const char *p,
                bool (*follower) (const char *, const char *),
                const char *line_end)
{
  const char *end = p;
  // A name must begin with a letter and runs up to the next white space. Otherwise END stays at P
  // and the line is malformed.
  if (letter_p (*p))
    while (*end && !space_p (*end))
      end++;
  if (end == p || !follower (end, line_end))
    malformed ("specs %%rename syntax malformed after %td characters", reader,
               end);
  return end;
}

static bool
followed_by_blank (const char *end, const char *)
{
  // The old name must be followed by a blank before the new one.
  return blank_p (*end);
}

static bool
ends_the_line (const char *end, const char *line_end)
{
  // The new name must end exactly at the line end, so trailing blanks make the line malformed.
  return end == line_end;
}

static void
rename_spec (const specs_reader *reader, const char *p, const char *line_end)
{
  const char *old_name = skip_blanks (p);
  const char *old_end
    = rename_operand (reader, old_name, followed_by_blank, line_end);
  const char *new_name = skip_blanks (old_end);
  const char *new_end
    = rename_operand (reader, new_name, ends_the_line, line_end);

  char *old_text = strndup_or_exit (old_name, (size_t) (old_end - old_name));
  char *new_text = strndup_or_exit (new_name, (size_t) (new_end - new_name));
  // The old spec must exist. Renaming a spec to its own name changes nothing.
  static_spec_row *old_row = find_named_spec (old_text, strlen (old_text));
  if (!old_row)
    fatal_error (0, "specs %s spec was not found to be renamed", old_text);
  if (strcmp (old_text, new_text) != 0)
    {
      if (find_named_spec (new_text, strlen (new_text)))
        fatal_error (0, "%s: attempt to rename spec %qs to already defined "
                        "spec %qs",
                     reader->file_name, old_text, new_text);
      if (verbose_p ())
        fprintf (stderr, "rename spec %s to %s\n", old_text, new_text);
      // define_named_spec copies the old value before it is freed below. The old node stays in the
      // list with empty text.
      define_named_spec (new_text, *old_row->value_ref, reader->user);
      if (old_row->allocated)
        free (const_cast<char *> (*old_row->value_ref));
      *old_row->value_ref = "";
      old_row->allocated = 0;
    }
  free (old_text);
  free (new_text);
}

/* A '%' line at P; gives where scanning goes on.  */
static const char *
read_specs_command (const specs_reader *reader, const char *p)
{
  const char *line_end = strchr (p, '\n');
  if (!line_end)
    line_end = p + strlen (p);
  // "%include" needs a blank right after it, so "%include_noerr" fails this test and reaches the
  // next one.
  if (strncmp (p, "%include", 8) == 0 && blank_p (p[8]))
    include_specs_file (reader, p + 9, line_end, true);
  else if (strncmp (p, "%include_noerr", 14) == 0 && blank_p (p[14]))
    include_specs_file (reader, p + 15, line_end, false);
  else if (strncmp (p, "%rename", 7) == 0 && blank_p (p[7]))
    rename_spec (reader, p + 8, line_end);
  else
    malformed ("specs unknown %% command after %td characters", reader, p);
  return line_end;
}

/* An entry at P; gives where scanning goes on.  */
static const char *
read_specs_entry (const specs_reader *reader, const char *p)
{
  const char *colon = p;
  // The key is the text before the first ':' on the line, with trailing blanks cut: "*cpp_options
  // :" gives "*cpp_options". A line with no ':' is malformed.
  while (*colon && *colon != '\n' && *colon != ':')
    colon++;
  if (*colon != ':')
    malformed ("specs file malformed after %td characters", reader, colon);
  const char *key_end = colon;
  while (key_end > p && blank_p (key_end[-1]))
    key_end--;
  size_t key_length = (size_t) (key_end - p);

  const char *body = skip_spec_file_blanks (colon + 1);
  const char *body_end = body;
  // The body ends at a newline followed by another newline or by the end of text. A body may
  // therefore span several lines, up to the next blank line.
  while (*body_end && !(body_end[0] == '\n'
                        && (body_end[1] == '\n' || body_end[1] == '\0')))
    body_end++;
  // Rejects an empty body, and also a body that is the single last character of the text.
  if (body_end == body || body[1] == '\0')
    malformed ("specs file malformed after %td characters", reader, body);
  char *value = clean_body (body, body_end);

  // The key "*link_command" hands the cleaned body to the link command. "*NAME" defines NAME from
  // a copy, so the body is freed here. Any other key adds a compiler row that keeps the body, and
  // an empty key also sets the link command to a copy.
  if (key_length == 13 && strncmp (p, "*link_command", 13) == 0)
    set_link_command (value);
  else if (key_length > 0 && p[0] == '*')
    {
      char *name = strndup_or_exit (p + 1, key_length - 1);
      define_named_spec (name, value, reader->user);
      free (name);
      free (value);
    }
  else
    {
      if (key_length == 0)
        set_link_command (strdup_or_exit (value));
      append_compiler_row (p, key_length, value);
    }
  return body_end;
}

void
load_specs_file (const char *name, bool main, bool user)
{
  if (verbose_p ())
    fprintf (stderr, "Reading specs from %s\n", name);
  // specs_file_depth counts files still being read, so a chain of %include lines, even a file that
  // includes itself, stops after max_specs_file_depth levels.
  if (specs_file_depth >= max_specs_file_depth)
    fatal_error (0, "specs file %qs is included more than %d files deep",
                 name, max_specs_file_depth);
  char *raw = read_whole_file (name);
  if (!raw)
    fatal_error (0, "cannot read spec file %qs: %m", name);
  char *text = normalise_line_ends (raw);
  free (raw);

  specs_file_depth++;
  specs_reader reader = { name, text, user };
  for (const char *p = text;;)
    {
      p = skip_spec_file_blanks (p);
      if (!*p)
        break;
      // In the main specs file a '%' line is read as an entry, with a key that begins with '%'.
      if (!main && *p == '%')
        p = read_specs_command (&reader, p);
      else
        p = read_specs_entry (&reader, p);
    }
  specs_file_depth--;
  free (text);
  // This check runs after every file, included ones as well. By then the built-in command or some
  // file must have set a link command.
  if (!spec_link_command)
    fatal_error (0, "spec file has no spec for linking");
}

void
dump_spec_list (void)
{
  // The list is built from the built-in specs if nothing has defined a spec yet. Each node prints
  // in the entry form "*name:\nvalue\n\n", with a null value printed as empty.
  if (!spec_list_head)
    load_builtin_specs ();
  for (static_spec_row *row = spec_list_head; row; row = row->next)
    printf ("*%s:\n%s\n\n", row->name,
            *row->value_ref ? *row->value_ref : "");
  if (spec_link_command)
    printf ("*link_command:\n%s\n\n", spec_link_command);
}
