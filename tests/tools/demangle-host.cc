// Test host of the C++ demangler: demangles each NAME argument, or each
// line of standard input, and prints the text, or the input unchanged when
// it does not demangle, one line per input.
//
//   demangle-host [--options=N] [--types] [NAME...]
#include "utility/demangle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void
print_one (const char *name, unsigned int options)
{
  char *text = demangle_to_text (name, options);
  fputs (text ? text : name, stdout);
  fputc ('\n', stdout);
  free (text);
}

// Decimal or 0x-hexadecimal; false on anything else.
bool
parse_options (const char *text, unsigned int *options)
{
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
      base = 16;
      text += 2;
    }
  if (!*text)
    return false;
  char *end;
  unsigned long value = strtoul (text, &end, base);
  if (*end || value > 0xffffffffUL || text[0] == '-')
    return false;
  *options = (unsigned int) value;
  return true;
}

} // namespace

int
main (int argc, char **argv)
{
  unsigned int options = 3; // parameters and qualifiers
  bool types = false;
  int first = 1;
  for (; first < argc; first++)
    {
      const char *arg = argv[first];
      if (strncmp (arg, "--options=", 10) == 0)
        {
          if (!parse_options (arg + 10, &options))
            {
              fprintf (stderr, "demangle-host: bad option word '%s'\n",
                       arg + 10);
              return 2;
            }
        }
      else if (strcmp (arg, "--types") == 0)
        types = true;
      else if (strcmp (arg, "--") == 0)
        {
          first++;
          break;
        }
      else
        break;
    }
  if (types)
    options |= DEMANGLE_BARE_TYPES;
  if (first < argc)
    {
      for (int i = first; i < argc; i++)
        print_one (argv[i], options);
      return 0;
    }
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline (&line, &capacity, stdin)) >= 0)
    {
      if (length > 0 && line[length - 1] == '\n')
        line[--length] = 0;
      print_one (line, options);
    }
  free (line);
  return ferror (stdout) ? 1 : 0;
}
