/* Fuzz target of the JSON writer on arbitrary strings.  The input's bytes
   become a string value, a key and a list element; each document must come
   out as JSON: no raw control character, only valid UTF-8, no stray quote
   and only known escapes.  A violation aborts.  */
#include "diagnostics/json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* Length of the UTF-8 sequence at P, or 0 when it is not valid.  */
size_t
utf8_length (const unsigned char *p, const unsigned char *end)
{
  unsigned c = p[0];
  size_t n;
  unsigned min;
  if (c < 0x80)
    return 1;
  if (c >= 0xc2 && c <= 0xdf)
    n = 2, min = 0x80;
  else if (c >= 0xe0 && c <= 0xef)
    n = 3, min = 0x800;
  else if (c >= 0xf0 && c <= 0xf4)
    n = 4, min = 0x10000;
  else
    return 0;
  if ((size_t) (end - p) < n)
    return 0;
  unsigned value = c & (0x3f >> (n - 1));
  for (size_t i = 1; i < n; i++)
    {
      if ((p[i] & 0xc0) != 0x80)
        return 0;
      value = value << 6 | (p[i] & 0x3f);
    }
  if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
    return 0;
  return n;
}

/* Checks the string token that starts at *P and moves *P past it.  */
bool
check_string (const unsigned char **p, const unsigned char *end)
{
  if (*p >= end || **p != '"')
    return false;
  for (const unsigned char *q = *p + 1; q < end;)
    {
      if (*q == '"')
        {
          *p = q + 1;
          return true;
        }
      if (*q < 0x20)
        return false;
      if (*q == '\\')
        {
          if (q + 1 >= end || !strchr ("\"\\/bfnrtu", q[1]))
            return false;
          q += q[1] == 'u' ? 6 : 2;
          continue;
        }
      size_t n = utf8_length (q, end);
      if (n == 0)
        return false;
      q += n;
    }
  return false;
}

bool
check_document (const std::string &text)
{
  const unsigned char *p = (const unsigned char *) text.data ();
  const unsigned char *end = p + text.size ();
  while (p < end)
    {
      if (*p == '"')
        {
          if (!check_string (&p, end))
            return false;
          continue;
        }
      if (*p < 0x20 && *p != '\n')
        return false;
      if (*p >= 0x80)
        return false;
      ++p;
    }
  return true;
}

std::string
write (const json_node *value, bool formatted)
{
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream (&buffer, &size);
  if (!stream)
    abort ();
  json_write_to_stream (value, stream, formatted);
  fclose (stream);
  std::string text (buffer, size);
  free (buffer);
  return text;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  const char *bytes = reinterpret_cast<const char *> (data);
  std::string key (bytes, size);
  key = key.c_str ();

  json_map *document = new json_map;
  document->set (key.c_str (), new ::string (bytes, size));
  json_list *list = new json_list;
  list->append (new ::string (bytes, size));
  list->append (new ::string (key.c_str ()));
  document->set ("list", list);
  for (bool formatted : { false, true })
    {
      std::string text = write (document, formatted);
      if (!check_document (text))
        {
          fprintf (stderr, "not JSON: %s\n", text.c_str ());
          abort ();
        }
    }
  delete document;
  return 0;
}
