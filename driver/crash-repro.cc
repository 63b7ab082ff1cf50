/* Crash reproduction under -freport-bug: reruns a compiler proper that
   ended with an internal error to tell a repeatable fault from a hardware
   or system one, and turns a repeatable one into a reproducer file.  */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/driver.h"
#include "utility/alloc.h"
#include "utility/paths.h"
#include "utility/pex.h"

enum
{
  ATTEMPTS = 3,
  /* Two files for each attempt: standard output, then standard error.  */
  REPRO_FILES = ATTEMPTS * 2
};

static const char not_reproducible[]
    = "The bug is not reproducible, so it is likely a hardware or OS "
      "problem.\n";

/* Runs ARGV once with its output and errors in the two files; the wait
   status, or -1 when it cannot be had.  */
static int
run_repro_command (const char **argv, bool use_path, const char *out_name,
                   const char *err_name, bool write_banner, bool append)
{
  if (write_banner)
    {
      FILE *err = fopen (err_name, "a");
      if (err)
        {
          print_configuration_banner (err);
          fputc ('\n', err);
          fclose (err);
        }
    }
  pex_pipeline *pex = pex_create (PEX_VIA_PIPES, argv[0], nullptr);
  int flags = PEX_FINAL_STAGE | (use_path ? PEX_USE_PATH : 0);
  if (append)
    flags |= PEX_APPEND_STDOUT | PEX_APPEND_STDERR;
  int errnum;
  const char *step = pex_run_stage (pex, flags, argv[0], (char *const *) argv,
                                    out_name, err_name, &errnum);
  if (step)
    {
      errno = errnum;
      if (errnum)
        fatal_error (0, "cannot execute %qs: %s: %m", argv[0], step);
      fatal_error (0, "cannot execute %qs: %s", argv[0], step);
    }
  int status;
  if (!pex_get_status (pex, 1, &status))
    status = -1;
  pex_release (pex);
  return status;
}

/* 0: no status or an exit other than 0 and 4; 1: exit 0 or a signal;
   2: exit 4.  */
int
run_repro_attempt (const char **argv, bool use_path, const char *out_name,
                   const char *err_name, bool write_banner, bool append)
{
  int status = run_repro_command (argv, use_path, out_name, err_name,
                                  write_banner, append);
  if (status == -1)
    return 0;
  if ((status >> 8) == 0)
    return 1;
  return (status >> 8) == 4 ? 2 : 0;
}

/* Length of the run of address digits after "0x" at the start of PIECE
   when a blank follows it, else 0.  */
static size_t
address_length (const char *piece)
{
  if (piece[0] != '0' || piece[1] != 'x')
    return 0;
  size_t n = 0;
  while (n < 16
         && ((piece[2 + n] >= '0' && piece[2 + n] <= '9')
             || (piece[2 + n] >= 'a' && piece[2 + n] <= 'f')))
    n++;
  return n;
}

bool
repro_outputs_equal (const char *name_a, const char *name_b)
{
  FILE *a = fopen (name_a, "rb");
  FILE *b = fopen (name_b, "rb");
  bool equal = a && b;
  if (equal)
    {
      char piece_a[256], piece_b[256];
      bool line_start = true;
      for (;;)
        {
          if (!fgets (piece_a, sizeof piece_a, a))
            {
              equal = !fgets (piece_b, sizeof piece_b, b);
              break;
            }
          if (!fgets (piece_b, sizeof piece_b, b))
            {
              equal = false;
              break;
            }
          const char *from_a = piece_a;
          const char *from_b = piece_b;
          if (line_start)
            {
              size_t na = address_length (piece_a);
              size_t nb = address_length (piece_b);
              if (na && nb && piece_a[2 + na] == ' ' && piece_b[2 + nb] == ' ')
                {
                  from_a = piece_a + 3 + na;
                  from_b = piece_b + 3 + nb;
                }
            }
          if (strcmp (from_a, from_b) != 0)
            {
              equal = false;
              break;
            }
          line_start = strchr (piece_a, '\n') != nullptr;
        }
    }
  if (a)
    fclose (a);
  if (b)
    fclose (b);
  return equal;
}

/* Copies the error output into the reproducer as comment lines.  */
static bool
copy_commented (const char *err_name, const char *repro_name)
{
  FILE *in = fopen (err_name, "r");
  if (!in)
    return false;
  FILE *out = fopen (repro_name, "w");
  if (!out)
    {
      fclose (in);
      return false;
    }
  char piece[256];
  bool line_start = true;
  while (fgets (piece, sizeof piece, in))
    {
      if (line_start)
        fputs ("// ", out);
      fputs (piece, out);
      line_start = strchr (piece, '\n') != nullptr;
    }
  fclose (in);
  return fclose (out) == 0;
}

/* Whether ARGV may be rerun; *OUTPUT gets the index of its -o argument.  */
static bool
repro_eligible (const char **argv, int *output)
{
  if (!current_input_name || strcmp (current_input_name, "-") == 0)
    return false;
  *output = -1;
  bool quiet = false;
  for (int i = 1; argv[i]; i++)
    {
      if (strcmp (argv[i], "-E") == 0 || strcmp (argv[i], "-ftime-report") == 0)
        return false;
      if (strncmp (argv[i], "-o", 2) == 0)
        {
          if (*output >= 0)
            return false;
          *output = i;
        }
      if (strcmp (argv[i], "-quiet") == 0)
        quiet = true;
    }
  return *output >= 0 && quiet;
}

/* Writes the attempt command as a comment line, then a blank line.  */
static bool
append_command_line (const char *repro_name, const char **argv)
{
  FILE *out = fopen (repro_name, "a+");
  if (!out)
    return false;
  fputs ("\n//", out);
  for (int i = 0; argv[i]; i++)
    {
      fputc (' ', out);
      fputs (argv[i], out);
    }
  fputs ("\n\n", out);
  return fclose (out) == 0;
}

void
try_crash_reproduction (const char **argv, bool use_path)
{
  int output;
  if (!repro_eligible (argv, &output))
    return;

  /* The rerun is the crashed command itself, with room for the two
     deterministic options, -E and the terminator.  */
  int argc = 0;
  while (argv[argc])
    argc++;
  const char **cmd
      = (const char **) calloc_or_exit ((size_t) argc + 4, sizeof (char *));
  memcpy (cmd, argv, (size_t) argc * sizeof (char *));
  if (strcmp (cmd[output], "-o") == 0 && cmd[output + 1])
    cmd[output + 1] = "-";
  else
    cmd[output] = "-o-";
  cmd[argc] = "-frandom-seed=0";
  cmd[argc + 1] = "-fdump-noaddr";

  char *files[REPRO_FILES] = {};
  bool reproduced = true;
  for (int k = 0; k < ATTEMPTS && reproduced; k++)
    {
      files[2 * k] = temp_file_create (".out");
      files[2 * k + 1] = temp_file_create (".err");
      bool last = k == ATTEMPTS - 1;
      if (!files[2 * k] || !files[2 * k + 1]
          || run_repro_attempt (cmd, use_path, files[2 * k], files[2 * k + 1],
                                last, last)
                 != 2)
        reproduced = false;
    }
  if (reproduced
      && (!repro_outputs_equal (files[0], files[2])
          || !repro_outputs_equal (files[1], files[3])))
    reproduced = false;
  if (!reproduced)
    print_notice (stderr, "%s", not_reproducible);
  else
    {
      char *repro = files[4];
      const char *err = files[5];
      if (copy_commented (err, repro) && append_command_line (repro, cmd))
        {
          cmd[argc + 2] = "-E";
          /* Only a clean exit gives a whole preprocessed source; after
             a signal or a failure the half-written reproducer goes with
             the other files.  */
          if (run_repro_command (cmd, use_path, repro, err, false, true) == 0)
            {
              files[4] = nullptr;
              print_notice (stderr,
                            "Preprocessed source stored into %s file, please "
                            "attach this to your bugreport.\n",
                            repro);
              free (repro);
            }
        }
    }
  for (int i = 0; i < REPRO_FILES; i++)
    if (files[i])
      {
        unlink (files[i]);
        free (files[i]);
      }
  free (cmd);
}
