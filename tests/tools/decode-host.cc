/* Test host of the stack trace library's decoders: decodes one compressed
   input with the library and writes the result, so that the tests can
   compare it with what the reference encoders were given.

     decode-host FORMAT SIZE [IN [OUT]]

   FORMAT is zlib, zlib-gnu, zstd or xz; SIZE is the decoded size that a
   section header would declare, or "-" for the forms that carry their own
   size (zlib-gnu, xz).  Exit status 0 on success; 1 after printing the
   failure on standard error, with nothing written; 2 for a bad command
   line.  */
#include "stacktrace/stacktrace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *program = "decode-host";

struct failure
{
  std::string text;
};

void
record_error (void *data, const char *message, int errnum)
{
  auto *f = static_cast<failure *> (data);
  if (!f->text.empty ())
    f->text += '\n';
  f->text += std::string (program) + ": " + message;
  if (errnum > 0)
    f->text += std::string (": ") + strerror (errnum);
}

int
usage ()
{
  fprintf (stderr, "usage: %s zlib|zlib-gnu|zstd|xz SIZE|- [IN [OUT]]\n",
           program);
  return 2;
}

bool
parse_size (const char *text, size_t *size)
{
  if (!*text)
    return false;
  unsigned long long value = 0;
  for (const char *p = text; *p; ++p)
    {
      unsigned digit = static_cast<unsigned> (*p - '0');
      if (*p < '0' || *p > '9' || value > (~0ull - digit) / 10)
        return false;
      value = value * 10 + digit;
    }
  if (value > SIZE_MAX)
    return false;
  *size = static_cast<size_t> (value);
  return true;
}

bool
read_input (const char *name, std::vector<unsigned char> &bytes)
{
  FILE *in = name ? fopen (name, "rb") : stdin;
  if (!in)
    {
      fprintf (stderr, "%s: %s: %s\n", program, name, strerror (errno));
      return false;
    }
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread (chunk, 1, sizeof chunk, in)) > 0)
    bytes.insert (bytes.end (), chunk, chunk + got);
  bool ok = !ferror (in);
  if (!ok)
    fprintf (stderr, "%s: %s: %s\n", program, name ? name : "<stdin>",
             strerror (errno));
  if (name)
    fclose (in);
  return ok;
}

bool
write_output (const char *name, const unsigned char *data, size_t size)
{
  FILE *out = name ? fopen (name, "wb") : stdout;
  if (!out)
    {
      fprintf (stderr, "%s: %s: %s\n", program, name, strerror (errno));
      return false;
    }
  bool ok = fwrite (data, 1, size, out) == size;
  ok = (name ? fclose (out) : fflush (out)) == 0 && ok;
  if (!ok)
    {
      fprintf (stderr, "%s: %s: %s\n", program, name ? name : "<stdout>",
               strerror (errno));
      if (name)
        remove (name);
    }
  return ok;
}

/* Decodes INPUT as FORMAT; false with F filled on failure.  */
bool
decode (stackscan_state *state, const std::string &format, size_t size,
        const std::vector<unsigned char> &input,
        unsigned char **out, size_t *out_size, failure &f)
{
  const unsigned char *data = input.data ();
  size_t length = input.size ();
  if (format == "zlib" || format == "zstd")
    {
      *out = static_cast<unsigned char *> (
          stackscan_alloc (state, size, record_error, &f));
      *out_size = size;
      if (!*out)
        return false;
      if (format == "zstd")
        return stackscan_decode_zstd (state, data, length, record_error, &f,
                                      *out, size);
      auto *scratch = static_cast<uint16_t *> (stackscan_alloc (
          state, STACKSCAN_DECODE_SCRATCH_SIZE, record_error, &f));
      return scratch && stackscan_inflate (data, length, scratch, *out, size);
    }
  if (format == "zlib-gnu")
    return stackscan_decode_zlib_section (state, data, length, record_error,
                                          &f, out, out_size)
           && *out;
  return stackscan_decode_xz (state, data, length, record_error, &f, out,
                              out_size);
}

} // namespace

int
main (int argc, char **argv)
{
  if (argc < 3 || argc > 5)
    return usage ();
  std::string format = argv[1];
  bool sized = format == "zlib" || format == "zstd";
  if (!sized && format != "zlib-gnu" && format != "xz")
    return usage ();
  size_t size = 0;
  if (sized ? !parse_size (argv[2], &size) : strcmp (argv[2], "-") != 0)
    return usage ();

  std::vector<unsigned char> input;
  if (!read_input (argc > 3 ? argv[3] : nullptr, input))
    return 1;

  stackscan_state state {};
  failure f;
  unsigned char *out = nullptr;
  size_t out_size = 0;
  if (!decode (&state, format, size, input, &out, &out_size, f))
    {
      if (f.text.empty ())
        f.text = std::string (program) + ": cannot decode " + format
                 + " data";
      fprintf (stderr, "%s\n", f.text.c_str ());
      return 1;
    }
  return write_output (argc > 4 ? argv[4] : nullptr, out, out_size) ? 0 : 1;
}
