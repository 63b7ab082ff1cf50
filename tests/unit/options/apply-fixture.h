// A fresh diagnostics state and settings record for each test, with a
// handler set of the common handler, and helpers that decode and apply
// words and read the settings and their explicitly-set twin.
#ifndef TAV_TESTS_UNIT_OPTIONS_APPLY_FIXTURE_H
#define TAV_TESTS_UNIT_OPTIONS_APPLY_FIXTURE_H

#include "options/options.h"
#include "row-index.h"
#include "../diagnostics/diagnostics-fixture.h"

#include <string>
#include <vector>

namespace {

const uint32_t driver = option_class_driver;
const uint32_t lang_c = 1u << 3;
const uint32_t c_mask = lang_c | option_class_common | option_class_target;

int wrong_language_calls;
int unknown_calls;

bool
report_unknown (const parsed_option *)
{
  unknown_calls++;
  return true;
}

void
count_wrong_language (const parsed_option *, uint32_t)
{
  wrong_language_calls++;
}

class OptionsTest : public DiagnosticsTest
{
protected:
  option_handler_set handlers = {};

  void SetUp () override
  {
    DiagnosticsTest::SetUp ();
    static bool prepared;
    if (!prepared)
      prepare_option_obstack ();
    prepared = true;
    init_options_struct (&global_option_settings, &explicit_option_settings);
    handlers.unknown_option_callback = report_unknown;
    handlers.wrong_language_callback = count_wrong_language;
    handlers.entry_count = 1;
    handlers.entries[0] = { common_handle_option, option_class_common };
    wrong_language_calls = 0;
    unknown_calls = 0;
  }

  // Decodes WORDS with MASK and applies the first record; the reports.
  std::string apply (std::vector<std::string> words, uint32_t mask)
  {
    parsed_option decoded = decode (std::move (words), mask);
    read_cmdline_option (&global_option_settings, &explicit_option_settings,
                         &decoded, 0, mask, &handlers, state ());
    return output ();
  }

  // Decodes the first option of WORDS, which live as long as the test.
  parsed_option decode (std::vector<std::string> words, uint32_t mask)
  {
    std::vector<char *> pointers;
    storage.push_back (std::move (words));
    for (std::string &w : storage.back ())
      pointers.push_back (w.data ());
    pointers.push_back (nullptr);
    parsed_option decoded;
    decode_cmdline_option (pointers.data (), mask, &decoded);
    return decoded;
  }

  // Applies a record made by hand with the given error bits.
  std::string apply_record (const char *text, const char *given,
                            const char *argument, int error_bits,
                            uint32_t mask)
  {
    parsed_option p = {};
    p.option_index = row (text);
    p.given_text = given;
    p.argument = argument;
    p.value = 1;
    p.error_bits = error_bits;
    read_cmdline_option (&global_option_settings, &explicit_option_settings,
                         &p, 0, mask, &handlers, state ());
    return output ();
  }

  int64_t field (const char *text)
  {
    return option_field_value (&global_option_settings, row (text));
  }
  int64_t twin (const char *text)
  {
    return option_field_value (&explicit_option_settings, row (text));
  }

  std::vector<std::vector<std::string>> storage;
};

} // namespace

#endif
