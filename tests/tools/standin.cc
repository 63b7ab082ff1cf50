/* Stand-in for the sibling programs that the drivers and wrappers run
   (compilers proper, assembler, linker, archive tools).  It is installed under
   every sibling name; what it does is chosen per name through the environment,
   with KEY being the program's base name with every character other than a
   letter or digit turned into '_':

     STANDIN_LOG            append "name arg..." as one line to this file
     STANDIN_OUTPUT_KEY     contents written into every file named by -o
     STANDIN_OUTPUT         the same for every program without its own
     STANDIN_STDOUT_KEY     text written to standard output
     STANDIN_CAT_KEY        when set, copy standard input to standard output
     STANDIN_EXIT_KEY       exit status (default 0)
     STANDIN_EXIT_ONCE_KEY  a file name: STANDIN_EXIT_KEY holds only while
                            this file does not exist yet, and the run that
                            uses it creates the file (later runs exit 0)
     STANDIN_EXIT_E_KEY     exit status of a run given -E, in place of the
                            others
     STANDIN_SIGNAL_KEY     signal number to die by, after everything else
     STANDIN_DUMP_KEY       contents written into the file named by
                            -fdump-final-insns=FILE (empty by default)
     STANDIN_DUMP_SECOND_KEY
                            the same for a run given -fcompare-debug-second,
                            in place of STANDIN_DUMP_KEY
     STANDIN_EXIT_SECOND_KEY
                            exit status of a run given -fcompare-debug-second,
                            in place of the others  */
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static std::string program_key;

static const char *
setting (const char *what)
{
  std::string name = std::string ("STANDIN_") + what + "_" + program_key;
  return getenv (name.c_str ());
}

static void
write_all (int fd, const std::string &text)
{
  size_t done = 0;
  while (done < text.size ())
    {
      ssize_t n = write (fd, text.data () + done, text.size () - done);
      if (n <= 0)
        exit (125);
      done += (size_t) n;
    }
}

static void
write_file (const char *path, const char *contents)
{
  int fd = open (path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0)
    {
      perror (path);
      exit (125);
    }
  if (contents)
    write_all (fd, contents);
  close (fd);
}

static void
make_output (const char *path)
{
  if (strcmp (path, "-") == 0)
    return;
  const char *contents = setting ("OUTPUT");
  if (!contents)
    contents = getenv ("STANDIN_OUTPUT");
  write_file (path, contents);
}

static void
make_dump (const char *path, bool second_run)
{
  const char *contents = second_run ? setting ("DUMP_SECOND") : nullptr;
  if (!contents)
    contents = setting ("DUMP");
  write_file (path, contents ? contents : "");
}

int
main (int argc, char **argv)
{
  const char *slash = strrchr (argv[0], '/');
  std::string name = slash ? slash + 1 : argv[0];
  program_key = name;
  for (char &c : program_key)
    if (!isalnum ((unsigned char) c))
      c = '_';

  if (const char *log = getenv ("STANDIN_LOG"))
    {
      std::string line = name;
      for (int i = 1; i < argc; i++)
        line += std::string (" ") + argv[i];
      line += "\n";
      /* One write to an O_APPEND descriptor keeps the lines of programs that
         run together in a pipeline whole.  */
      int fd = open (log, O_WRONLY | O_CREAT | O_APPEND, 0666);
      if (fd >= 0)
        {
          write_all (fd, line);
          close (fd);
        }
    }

  bool second_run = false;
  for (int i = 1; i < argc; i++)
    second_run |= strcmp (argv[i], "-fcompare-debug-second") == 0;
  const char *dump_option = "-fdump-final-insns=";
  for (int i = 1; i < argc; i++)
    if (strcmp (argv[i], "-o") == 0 && i + 1 < argc)
      make_output (argv[++i]);
    else if (strncmp (argv[i], "-o", 2) == 0 && argv[i][2])
      make_output (argv[i] + 2);
    else if (strncmp (argv[i], dump_option, strlen (dump_option)) == 0)
      make_dump (argv[i] + strlen (dump_option), second_run);

  if (const char *text = setting ("STDOUT"))
    write_all (1, text);
  if (setting ("CAT"))
    {
      char buffer[4096];
      ssize_t n;
      while ((n = read (0, buffer, sizeof buffer)) > 0)
        write_all (1, std::string (buffer, (size_t) n));
    }

  if (const char *sig = setting ("SIGNAL"))
    {
      signal (atoi (sig), SIG_DFL);
      raise (atoi (sig));
    }
  const char *second_status = setting ("EXIT_SECOND");
  if (second_status && second_run)
    return atoi (second_status);
  const char *e_status = setting ("EXIT_E");
  if (e_status)
    for (int i = 1; i < argc; i++)
      if (strcmp (argv[i], "-E") == 0)
        return atoi (e_status);
  const char *status = setting ("EXIT");
  if (const char *once = setting ("EXIT_ONCE"))
    {
      int fd = open (once, O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0)
        return 0;
      close (fd);
    }
  return status ? atoi (status) : 0;
}
