/* JSON values: ownership, member order and printing.  */
#include "diagnostics/json.h"

#include "diagnostics/pretty-print.h"
#include "libvesk/charset.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Reports an internal consistency failure under the name "json", with the caller's line and
// function, when CONDITION is false.
#define json_check(condition, line, function) \
  check_internal_consistency (condition, "json", line, function)

/* Layout.  */

/* A new line, then the formatter's indentation in blanks.  */
static void
put_indented_newline (text_formatter *f)
{
  // Callers keep the nesting depth in the formatter's indentation, so each new line starts lined
  // up with the enclosing contents.
  pp_put_newline (f);
  for (int i = 0; i < f->indentation; i++)
    pp_put_char (f, ' ');
}

// Separates members or elements. Formatted output gets a comma and then a new indented line;
// compact output gets a comma and one blank, as in [1, 2].
static void
put_separator (text_formatter *f, bool formatted)
{
  pp_put_char (f, ',');
  if (formatted)
    put_indented_newline (f);
  else
    pp_put_char (f, ' ');
}

/* The length of the valid UTF-8 sequence at P, or 0 when the bytes there
   are not one.  */
static size_t
valid_sequence_length (const unsigned char *p, const unsigned char *end)
{
  // The sequence counts only when the reader accepts it and the validator agrees on the bytes it
  // consumed. If either fails the result is 0, and the caller escapes the single lead byte.
  const unsigned char *next = p;
  uint32_t code_point;
  if (!utf8_read_code_point (&next, end - p, &code_point))
    return 0;
  return utf8_text_is_valid (p, next - p) ? next - p : 0;
}

/* BYTES as a JSON string.  A byte that is not part of valid UTF-8 is
   written as the code point of its value, so the document stays valid
   JSON whatever the text holds.  */
static void
put_json_string (text_formatter *f, const char *bytes, size_t length)
{
  const unsigned char *p = (const unsigned char *) bytes;
  const unsigned char *end = p + length;
  char escape[8];
  pp_put_char (f, '"');
  while (p < end)
    {
      unsigned char c = *p;
      switch (c)
        {
        case '\b':
          pp_put_string (f, "\\b");
          break;
        case '\t':
          pp_put_string (f, "\\t");
          break;
        case '\n':
          pp_put_string (f, "\\n");
          break;
        case '\f':
          pp_put_string (f, "\\f");
          break;
        case '\r':
          pp_put_string (f, "\\r");
          break;
        case '"':
          pp_put_string (f, "\\\"");
          break;
        case '\\':
          pp_put_string (f, "\\\\");
          break;
        default:
          if (c < 0x20)
            {
              snprintf (escape, sizeof escape, "\\u%04x", c);
              pp_put_string (f, escape);
            }
          else if (c < 0x80)
            pp_put_char (f, c);
          else if (size_t n = valid_sequence_length (p, end))
            {
              for (size_t i = 0; i < n; i++)
                pp_put_char (f, p[i]);
              // A whole valid sequence is copied and skipped at once, bypassing the p++ below.
              p += n;
              continue;
            }
          else
            {
              snprintf (escape, sizeof escape, "\\u%04x", c);
              pp_put_string (f, escape);
            }
        }
      p++;
    }
  pp_put_char (f, '"');
}

/* Objects.  */

json_map::~json_map ()
{
  // The map owns each member's value and its copied key. order holds the same key pointers, so
  // only its vector is freed.
  for (auto &member : members)
    {
      delete member.value;
      free (const_cast<char *> (member.key));
    }
  vec_free (order);
}

void
json_map::set (const char *key, json_node *value)
{
  json_check (key != nullptr, __LINE__, "set");
  json_check (value != nullptr, __LINE__, "set");
  typedef hash_map<text_key_hash, json_node *>::descriptor descriptor;
  // find_slot with INSERT returns the slot already holding KEY, or an empty one to fill.
  auto *entry = members.table.find_slot (key, INSERT);
  if (!descriptor::is_empty (*entry))
    {
      // Replacing keeps the existing key copy and its place in order, so members still print in
      // the order they were first set.
      delete entry->value;
      entry->value = value;
      return;
    }
  // A new key is copied, so the caller's string may be freed. order gets the same pointer, not
  // another copy.
  char *copy = strdup_or_exit (key);
  entry->key = copy;
  entry->value = value;
  vec_safe_push (order, (const char *) copy);
}

json_node *
json_map::get (const char *key) const
{
  json_check (key != nullptr, __LINE__, "get");
  json_node **value = members.get (key);
  return value ? *value : nullptr;
}

void
json_map::print (text_formatter *f, bool formatted) const
{
  pp_put_char (f, '{');
  if (formatted)
    f->indentation++;
  // Members print in first-set order, and each value is looked up by its key.
  for (unsigned i = 0; i < vec_safe_length (order); i++)
    {
      const char *key = (*order)[i];
      if (i > 0)
        put_separator (f, formatted);
      put_json_string (f, key, strlen (key));
      pp_put_string (f, ": ");
      json_node *value = get (key);
      if (formatted)
        {
          // The nested value is lined up after its key: the key's length plus two quotes, the
          // colon and the blank. For the key "kind" the extra is 8.
          int extra = (int) strlen (key) + 4;
          f->indentation += extra;
          value->print (f, true);
          f->indentation -= extra;
        }
      else
        value->print (f, false);
    }
  if (formatted)
    f->indentation--;
  pp_put_char (f, '}');
}

void
json_map_put_text (json_map *object, const char *key, const char *text)
{
  // Each helper wraps the value in a new node, which set then owns.
  object->set (key, new string (text));
}

void
json_map_put_int (json_map *object, const char *key, int64_t value)
{
  object->set (key, new json_int (value));
}

void
json_map_put_real (json_map *object, const char *key, double value)
{
  object->set (key, new json_real (value));
}

void
json_map_put_flag (json_map *object, const char *key, bool value)
{
  object->set (key, new json_constant (value ? JSON_TRUE : JSON_FALSE));
}

/* Arrays.  */

json_list::~json_list ()
{
  // Each element is owned by the list. elements stays null until the first append, and
  // vec_safe_length treats null as zero.
  for (unsigned i = 0; i < vec_safe_length (elements); i++)
    delete (*elements)[i];
  vec_free (elements);
}

void
json_list::append (json_node *value)
{
  json_check (value != nullptr, __LINE__, "append");
  vec_safe_push (elements, value);
}

void
json_list::print (text_formatter *f, bool formatted) const
{
  pp_put_char (f, '[');
  if (formatted)
    f->indentation++;
  for (unsigned i = 0; i < vec_safe_length (elements); i++)
    {
      if (i > 0)
        put_separator (f, formatted);
      (*elements)[i]->print (f, formatted);
    }
  if (formatted)
    f->indentation--;
  pp_put_char (f, ']');
}

/* Numbers.  */

void
json_int::print (text_formatter *f, bool) const
{
  char buffer[1024];
  snprintf (buffer, sizeof buffer, "%" PRId64, value);
  pp_put_string (f, buffer);
}

/* JSON has no NaN or infinities; they print as null so that the document
   stays readable.  */
void
json_real::print (text_formatter *f, bool) const
{
  if (!std::isfinite (value))
    {
      pp_put_string (f, "null");
      return;
    }
  char buffer[1024];
  // %g keeps six significant digits, so 3.14159265 prints as 3.14159 and 1e20 as 1e+20.
  snprintf (buffer, sizeof buffer, "%g", value);
  pp_put_string (f, buffer);
}

/* Strings.  */

string::string (const char *text)
{
  json_check (text != nullptr, __LINE__, "string");
  length = strlen (text);
  buffer = strdup_or_exit (text);
}

string::string (const char *bytes, size_t length) : length (length)
{
  json_check (bytes != nullptr, __LINE__, "string");
  // The copy holds exactly LENGTH bytes with no terminator, so printing goes by the stored length
  // and not by strlen.
  buffer = (char *) malloc_or_exit (length);
  memcpy (buffer, bytes, length);
}

string::~string ()
{
  free (buffer);
}

void
string::print (text_formatter *f, bool) const
{
  put_json_string (f, buffer, length);
}

/* Literals.  */

void
json_constant::print (text_formatter *f, bool) const
{
  switch (kind)
    {
    case JSON_TRUE:
      pp_put_string (f, "true");
      break;
    case JSON_FALSE:
      pp_put_string (f, "false");
      break;
    case JSON_NULL:
      pp_put_string (f, "null");
      break;
    default:
      // A json_constant made with any other kind is reported as an internal failure.
      report_internal_assertion_failure ("json", __LINE__, "print");
    }
}

/* Documents.  */

void
json_write_to_stream (const json_node *value, FILE *stream, bool formatted)
{
  // A cut-off of 0 turns wrapping off, so long strings are never broken across lines. The stream
  // is set after construction because init points it at standard error.
  text_formatter f (0);
  f.output->stream = stream;
  value->print (&f, formatted);
  // The formatter starts with flush_on_output set, so this writes the text and flushes the stream.
  pp_flush_if_enabled (&f);
}
