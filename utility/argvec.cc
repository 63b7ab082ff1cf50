/* Argument vectors and @files.  The text form written here is the one that
   parsing reads back, so that response files hand words to other programs
   unchanged whatever characters they hold.  */
#include "utility/argvec.h"

#include "utility/alloc.h"
#include "utility/char-class.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

/* The @-argument at which expansion gives up: a file that names itself
   would otherwise expand for ever.  */
static const int at_file_limit = 2000;

static bool
space_p (char c)
{
  // Writing and parsing both use this one class, so a character escaped by argvec_write is exactly
  // one that take_word would treat as a word break.
  return char_class_p ((unsigned char) c, CC_SPACE);
}

static const char *
skip_space (const char *p)
{
  while (space_p (*p))
    p++;
  return p;
}

char **
argvec_copy (char *const *argv)
{
  // A null vector copies to null; otherwise each string is duplicated, so the copy owns all of its
  // memory.
  if (!argv)
    return nullptr;
  int count = argvec_count (argv);
  char **copy
    = static_cast<char **> (malloc_or_exit ((count + 1) * sizeof (char *)));
  for (int i = 0; i < count; i++)
    copy[i] = strdup_or_exit (argv[i]);
  copy[count] = nullptr;
  return copy;
}

void
argvec_free (char **argv)
{
  // The vector must be null-terminated and own every string it holds.
  if (!argv)
    return;
  for (char **p = argv; *p; p++)
    free (*p);
  free (argv);
}

int
argvec_count (char *const *argv)
{
  int count = 0;
  if (argv)
    while (argv[count])
      count++;
  return count;
}

/* Reads one word from *P into WORD, dropping the quotes and backslashes that
   only shape it, and leaves *P on the character that ended it.  */
static void
take_word (const char **p, char *word)
{
  bool escaped = false, in_single = false, in_double = false;
  const char *s = *p;
  for (; *s; s++)
    {
      char c = *s;
      if (!escaped && !in_single && !in_double && space_p (c))
        break;
      if (escaped)
        {
          *word++ = c;
          escaped = false;
        }
      else if (c == '\\')
        escaped = true;
      else if (in_single)
        {
          if (c == '\'')
            in_single = false;
          else
            *word++ = c;
        }
      else if (in_double)
        {
          if (c == '"')
            in_double = false;
          else
            *word++ = c;
        }
      else if (c == '\'')
        in_single = true;
      else if (c == '"')
        in_double = true;
      else
        *word++ = c;
    }
  *word = '\0';
  *p = s;
}

char **
argvec_parse (const char *text)
{
  if (!text)
    return nullptr;
  // One scratch buffer serves every word, since no word can be longer than the whole text.
  char *word = static_cast<char *> (malloc_or_exit (strlen (text) + 1));
  int slots = 8, count = 0;
  char **argv = static_cast<char **> (malloc_or_exit (slots * sizeof (char *)));
  const char *p = text;
  // The do-while runs at least once, so empty or all-space text still yields one empty word.
  do
    {
      p = skip_space (p);
      take_word (&p, word);
      // Keeps one slot free for the null terminator, and doubles the array when only that slot is
      // left.
      if (count + 1 >= slots)
        {
          slots *= 2;
          argv = static_cast<char **> (
            realloc_or_exit (argv, slots * sizeof (char *)));
        }
      argv[count++] = strdup_or_exit (word);
      argv[count] = nullptr;
      p = skip_space (p);
    }
  while (*p);
  free (word);
  return argv;
}

int
argvec_write (char *const *argv, FILE *stream)
{
  // Returns 1 on any write failure and 0 on success; an empty word is written as "" so that
  // parsing reads it back as an empty word.
  if (!stream)
    return 1;
  for (; argv && *argv; argv++)
    {
      const char *arg = *argv;
      if (!*arg && fputs ("\"\"", stream) == EOF)
        return 1;
      for (; *arg; arg++)
        {
          char c = *arg;
          if ((space_p (c) || c == '"' || c == '\'' || c == '\\')
              && fputc ('\\', stream) == EOF)
            return 1;
          if (fputc (c, stream) == EOF)
            return 1;
        }
      // One word per line; the newline is white space, so parsing breaks the words there.
      if (fputc ('\n', stream) == EOF)
        return 1;
    }
  return 0;
}

[[noreturn]] static void
at_file_fatal (char *const *argv, const char *message)
{
  // MESSAGE is itself the format, with one %s for the program name.
  fprintf (stderr, message, argv[0]);
  exit_with_cleanup (1);
}

/* The whole contents of NAME as a NUL-terminated text, or null when the file
   cannot be opened, measured or read; a short read without a stream error
   keeps what was read.  */
static char *
read_at_file (const char *name)
{
  FILE *f = fopen (name, "r");
  if (!f)
    return nullptr;
  char *buffer = nullptr;
  long size;
  // The size comes from seeking to the end, then the file is read from the start in one call.
  if (fseek (f, 0, SEEK_END) == 0 && (size = ftell (f)) >= 0
      && fseek (f, 0, SEEK_SET) == 0)
    {
      buffer = static_cast<char *> (malloc_or_exit ((size_t) size + 1));
      size_t got = fread (buffer, 1, (size_t) size, f);
      if (got != (size_t) size && ferror (f))
        {
          free (buffer);
          buffer = nullptr;
        }
      else
        buffer[got] = '\0';
    }
  fclose (f);
  return buffer;
}

/* The words of an @file's contents; a file of only white space has none.  */
static char **
at_file_words (const char *contents)
{
  // An all-space file gives an empty, null-terminated vector, where argvec_parse would give one
  // empty word.
  if (!*skip_space (contents))
    return static_cast<char **> (calloc_or_exit (1, sizeof (char *)));
  return argvec_parse (contents);
}

void
argvec_expand_at_files (int *argcp, char ***argvp)
{
  // The caller's original vector is never changed or freed; the first expansion works on a copy,
  // and later ones reallocate that copy.
  char **const callers = *argvp;
  int at_files_met = 0;
  // i does not move past an expanded argument, so the words put in its place are scanned too;
  // nested @files expand until the limit stops them.
  for (int i = 1; i < *argcp;)
    {
      char **argv = *argvp;
      const char *arg = argv[i];
      if (arg[0] != '@')
        {
          i++;
          continue;
        }
      if (++at_files_met == at_file_limit)
        at_file_fatal (argv, "%s: error: too many @-files encountered\n");
      struct stat st;
      // An @-argument that names no file stays as an ordinary argument.
      if (stat (arg + 1, &st) != 0)
        {
          i++;
          continue;
        }
      if (S_ISDIR (st.st_mode))
        at_file_fatal (argv, "%s: error: @-file refers to a directory\n");
      char *contents = read_at_file (arg + 1);
      if (!contents)
        {
          i++;
          continue;
        }
      char **words = at_file_words (contents);
      int word_count = argvec_count (words);
      if (argv == callers)
        argv = argvec_copy (argv);
      int argc = *argcp;
      // The @-argument's string belongs to the copy, so it is freed before its slot is
      // overwritten.
      free (argv[i]);
      argv = static_cast<char **> (
        realloc_or_exit (argv, (argc + word_count + 1) * sizeof (char *)));
      // Moves the tail and its null terminator up: with argc 3, i 1 and 2 words, argv[2..3] moves
      // to argv[3..4], and argc becomes 4.
      memmove (&argv[i + word_count], &argv[i + 1],
               (argc - i) * sizeof (char *));
      memcpy (&argv[i], words, word_count * sizeof (char *));
      *argcp = argc + word_count - 1;
      *argvp = argv;
      // Only the array is freed; its strings now belong to argv.
      free (words);
      free (contents);
    }
}

/* The join functions walk their arguments twice; each walk reads FIRST and
   then the rest of AP up to the null sentinel.  */
static size_t
join_length_va (const char *first, va_list ap)
{
  size_t length = 0;
  // The list ends at the first null, so a null FIRST gives length 0.
  for (const char *s = first; s; s = va_arg (ap, const char *))
    length += strlen (s);
  return length;
}

static char *
join_copy_va (char *buffer, const char *first, va_list ap)
{
  char *end = buffer;
  for (const char *s = first; s; s = va_arg (ap, const char *))
    {
      size_t length = strlen (s);
      memcpy (end, s, length);
      end += length;
    }
  *end = '\0';
  return buffer;
}

static char *
join_alloc_va (const char *first, va_list ap)
{
  va_list counting;
  // The count walks a copy, so AP is still at its start for the copying walk.
  va_copy (counting, ap);
  size_t length = join_length_va (first, counting);
  va_end (counting);
  return join_copy_va (static_cast<char *> (malloc_or_exit (length + 1)),
                       first, ap);
}

// Must point at a buffer set up by the caller before join_strings_into_static is used.
char *join_strings_static_buffer;

char *
join_strings (const char *first, ...)
{
  va_list ap;
  va_start (ap, first);
  char *result = join_alloc_va (first, ap);
  va_end (ap);
  return result;
}

char *
join_strings_replacing (char *old, ...)
{
  va_list ap;
  va_start (ap, old);
  // The strings to join follow OLD, and OLD is freed only after the join, so it may be one of
  // them: s = join_strings_replacing (s, s, ".o", nullptr).
  const char *first = va_arg (ap, const char *);
  char *result = join_alloc_va (first, ap);
  va_end (ap);
  free (old);
  return result;
}

size_t
join_strings_length (const char *first, ...)
{
  va_list ap;
  va_start (ap, first);
  size_t length = join_length_va (first, ap);
  va_end (ap);
  return length;
}

char *
join_strings_into (char *buffer, ...)
{
  va_list ap;
  va_start (ap, buffer);
  // BUFFER needs join_strings_length of the same strings plus one byte for the terminator.
  const char *first = va_arg (ap, const char *);
  join_copy_va (buffer, first, ap);
  va_end (ap);
  return buffer;
}

char *
join_strings_into_static (const char *first, ...)
{
  va_list ap;
  va_start (ap, first);
  join_copy_va (join_strings_static_buffer, first, ap);
  va_end (ap);
  return join_strings_static_buffer;
}
