// A minimal preprocessor host for the library's unit tests: a state with a
// line-map set and an emit_diagnostic hook that records every report.
#ifndef TAV_TESTS_UNIT_LIBVESK_HOST_H
#define TAV_TESTS_UNIT_LIBVESK_HOST_H

#include "libvesk/buffer.h"
#include "libvesk/charset-conversion.h"
#include "libvesk/errors.h"
#include "libvesk/internal.h"
#include "libvesk/macro.h"
#include "locations/line-map.h"
#include "locations/ranged-location.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct recorded_report
{
  int level;
  int cause;
  location_id location;
  uint32_t column_override;
  std::string message;
};

inline std::vector<recorded_report> &
recorded_reports ()
{
  static std::vector<recorded_report> reports;
  return reports;
}

inline bool
record_report (preprocessor_state *, int level, int cause,
               ranged_location *location, const char *format, va_list *args)
{
  char text[512];
  va_list copy;
  va_copy (copy, *args);
  vsnprintf (text, sizeof text, format, copy);
  va_end (copy);
  recorded_reports ().push_back ({ level, cause,
                                   ranged_location_loc_at (location, 0),
                                   location->column_override, text });
  return true;
}

class PreprocessorHost : public ::testing::Test
{
protected:
  line_map_set maps;
  preprocessor_state *state = nullptr;

  void SetUp () override
  {
    line_map_set_init (&maps, 1);
    recorded_reports ().clear ();
  }
  void TearDown () override
  {
    if (state)
      destroy_preprocessor (state);
    line_map_set_free (&maps);
  }
  preprocessor_state *create (int language)
  {
    if (state)
      destroy_preprocessor (state);
    state = create_preprocessor (language, nullptr, &maps, nullptr);
    get_preprocessor_hooks (state)->emit_diagnostic = record_report;
    return state;
  }
  const std::vector<recorded_report> &reports () { return recorded_reports (); }
  // Every report so far as "level:message" lines.
  std::string messages ()
  {
    std::string all;
    for (auto &r : reports ())
      all += std::to_string (r.level) + ":" + r.message + "\n";
    return all;
  }
};

// A host reading a text as the main file "t.c" of a fresh state.
class SourceHost : public PreprocessorHost
{
protected:
  // The range bits of the line maps' layouts; a compiler proper gives 5.
  unsigned range_bits = 0;
  // A state for LANGUAGE, adjusted by TWEAK before the option set-up
  // finishes, reading TEXT as a main file.
  void start (int language, const std::string &text,
              const std::function<void (preprocessor_settings &)> &tweak
              = nullptr)
  {
    create (language);
    line_map_set_free (&maps);
    line_map_set_init (&maps, 1);
    maps.default_range_bits = range_bits;
    recorded_reports ().clear ();
    if (tweak)
      tweak (*get_preprocessor_settings (state));
    finish_option_setup (state);
    init_converters (state);
    line_map_set_add (&maps, LC_ENTER, 0, "t.c", 1);
    line_map_set_start_line (&maps, 1, 0);
    push (text);
  }
  void push (const std::string &text)
  {
    unsigned char *copy = padded_copy (text.data (), text.size ());
    open_buffer (state, copy, text.size (), false)->text_to_free = copy;
  }
  // Calls SEEN with every token the expanded stream gives until the main
  // file ends, padding and the ends of included files too, and its
  // virtual location.
  void each_stream_token (
    const std::function<void (const preprocessing_token *, location_id)>
      &seen)
  {
    for (;;)
      {
        location_id location = 0;
        const preprocessing_token *token
          = next_expanded_token_at (state, &location);
        if (token->kind == TOKEN_EOF && !state->current_buffer)
          return;
        seen (token, location);
      }
  }
};

// TOKEN's spelling as written.
inline std::string
token_text (preprocessor_state *state, const preprocessing_token *token)
{
  std::string text (token_spelling_length (token), '\0');
  unsigned char *start = reinterpret_cast<unsigned char *> (&text[0]);
  text.resize ((size_t) (token_spell_into (state, token, start, true)
                         - start));
  return text;
}

// As token_text, with the tokens a deferred pragma becomes, which have no
// spelling, named.
inline std::string
stream_token_text (preprocessor_state *state, const preprocessing_token *token)
{
  if (token->kind == TOKEN_PRAGMA)
    return "<pragma " + std::to_string (token->value.pragma_id) + ">";
  if (token->kind == TOKEN_PRAGMA_EOL)
    return "<eol>";
  return token_text (state, token);
}

inline const unsigned char *
ubytes (const std::string &s)
{
  return reinterpret_cast<const unsigned char *> (s.data ());
}

// Nodes of a host's own identifier table, on the heap.
inline ident_node *
heap_node (ident_table *)
{
  return static_cast<ident_node *> (calloc (1, sizeof (ident_node)));
}

inline int
free_heap_node (void *, ident_node *node, void *)
{
  free (node);
  return 1;
}

#endif
