// Helpers shared by the formatter tests: the accumulated text as a string,
// one-call formatting, and a URL provider with a fixed page list.
#ifndef TAV_TESTS_DIAGNOSTICS_FORMATTER_SUPPORT_H
#define TAV_TESTS_DIAGNOSTICS_FORMATTER_SUPPORT_H

#include "diagnostics/diagnostics.h"
#include "utility/alloc.h"

#include <cerrno>
#include <cstring>
#include <string>

inline std::string
text_of (text_formatter *f)
{
  return pp_text_so_far (f);
}

// Knows the pages of "-Wall" and "-Werror".
class test_url_provider : public url_provider
{
public:
  char *quoted_text_url (const char *text, size_t length) override
  {
    asked++;
    std::string key (text, length);
    if (key == "-Wall" || key == "-Werror")
      return strdup_or_exit (("https://doc.invalid/" + key.substr (1)).c_str ());
    return nullptr;
  }
  int asked = 0;
};

// Formats FORMAT with the arguments through a fresh formatter set up as
// given, and returns the output.
struct format_settings
{
  bool show_color = false;
  int url_format = URL_FORMAT_NONE;
  url_provider *urls = nullptr;
  int cutoff = 0;
  pp_directive_decoder decoder = nullptr;
};

inline std::string
vformatted (const format_settings &s, const char *format, va_list *args)
{
  text_formatter f (s.cutoff);
  f.show_color = s.show_color;
  f.url_format = s.url_format;
  f.decoder = s.decoder;
  format_call call = { format, args, errno, nullptr, nullptr };
  pp_format (&f, &call, s.urls);
  pp_output_formatted_text (&f, s.urls);
  return text_of (&f);
}

inline std::string
formatted_with (format_settings s, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  std::string result = vformatted (s, format, &args);
  va_end (args);
  return result;
}

inline std::string
formatted (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  std::string result = vformatted (format_settings (), format, &args);
  va_end (args);
  return result;
}

// The message of an internal consistency failure, as a death-test pattern.
inline std::string
ice (const char *function, const char *source, int line)
{
  return "^internal compiler error: in " + std::string (function) + ", at "
         + source + ":" + std::to_string (line) + "\n";
}

#endif
