// Runs the personality a test program links on a decoded command line and
// gives back the texts of the records it leaves, as the driver would apply
// them.
#ifndef TAV_TESTS_PERSONALITY_TEST_SUPPORT_H
#define TAV_TESTS_PERSONALITY_TEST_SUPPORT_H

#include "options/options.h"
#include "personality/personality.h"

#include <cstdlib>
#include <string>
#include <vector>

struct hook_result
{
  // The given text of every record, the program name first.
  std::vector<std::string> texts;
  int added_libraries;
  // Whether the hook handed back another array than the one decoded.
  bool replaced;
};

// WORDS follow the program name; the decoded array stays the caller's, as
// in the driver, and both arrays are freed here.
inline hook_result
run_personality_hook (const char *program, std::vector<std::string> words)
{
  static bool prepared;
  if (!prepared)
    prepare_option_obstack ();
  prepared = true;

  words.insert (words.begin (), program);
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back (w.data ());
  argv.push_back (nullptr);
  parsed_option *options;
  unsigned count;
  decode_argument_vector ((int) words.size (), argv.data (),
                          option_class_driver, &options, &count);
  parsed_option *decoded = options;
  hook_result result = { {}, 0, false };
  lang_specific_driver (&options, &count, &result.added_libraries);
  for (unsigned i = 0; i < count; i++)
    result.texts.push_back (options[i].given_text);
  result.replaced = options != decoded;
  if (result.replaced)
    free (options);
  free (decoded);
  return result;
}

// The words of a case as one line, for failure messages.
inline std::string
joined (const std::vector<std::string> &words)
{
  std::string line;
  for (const std::string &w : words)
    line += (line.empty () ? "" : " ") + w;
  return line;
}

struct rewrite_case
{
  std::vector<std::string> words;
  std::vector<std::string> expected;
  int added_libraries;
};

#endif
