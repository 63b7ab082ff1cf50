/* Interim command execution: prints the command groups the specs build, as
   -### and -v show them, and runs nothing; every group counts as run and
   successful.  The process pipelines that really run them take this
   file's place.  */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver-state.h"
#include "driver/search-paths.h"
#include "driver/spec-interp.h"
#include "options/options.h"
#include "utility/char-class.h"

// Counts command groups handled; each call of `execute` adds one.
int commands_run;

static bool
plain_word_p (const char *word)
{
  // Nonempty words of letters, digits, '_', '-', '.' and '/' need no quotes.
  if (!*word)
    return false;
  for (const char *p = word; *p; p++)
    if (!spec_alnum_p (*p) && *p != '_' && *p != '-' && *p != '.' && *p != '/')
      return false;
  return true;
}

static void
echo_word (const char *word, bool quote)
{
  // An empty word is shown as "" even when quoting is off.
  if (!*word)
    {
      fputs (" \"\"", stderr);
      return;
    }
  if (!quote || plain_word_p (word))
    {
      fprintf (stderr, " %s", word);
      return;
    }
  fputs (" \"", stderr);
  for (const char *p = word; *p; p++)
    {
      if (*p == '"' || *p == '\\' || *p == '$')
        fputc ('\\', stderr);
      fputc (*p, stderr);
    }
  fputc ('"', stderr);
}

int
execute (void)
{
  driver_check (spec_function_depth == 0, __LINE__, __func__);
  // The pushed null ends the vector; COUNT leaves it out.
  vec_safe_push (command_words, (const char *) nullptr);
  unsigned count = command_words->length () - 1;
  const char **words = command_words->address ();
  char **found = static_cast<char **> (calloc (count + 1, sizeof (char *)));
  bool start = true;
  for (unsigned i = 0; i < count; i++)
    {
      // Each "|" becomes a null that ends one group in place, and the next word is a program name
      // to look up.
      if (strcmp (words[i], "|") == 0)
        {
          words[i] = nullptr;
          start = true;
          continue;
        }
      // A found path replaces the word; FOUND owns it until the frees below.
      if (start && (found[i] = locate_program (words[i])))
        words[i] = found[i];
      start = false;
    }

  // -### quotes words that need it, while -v alone prints them as they are.
  bool echo_only = echo_only_count != 0;
  if (global_option_settings.opt_v || echo_only)
    {
      if (help_requested)
        fputc ('\n', stderr);
      for (unsigned i = 0; i < count; i++)
        {
          if (!words[i])
            {
              fputs (" |\n", stderr);
              continue;
            }
          echo_word (words[i], echo_only);
        }
      fputc ('\n', stderr);
      fflush (stderr);
    }
  for (unsigned i = 0; i < count; i++)
    free (found[i]);
  free (found);
  // Nothing runs, so every group counts as run and successful.
  commands_run++;
  return 0;
}
