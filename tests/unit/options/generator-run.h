// Runs the option-table generator the way the build does, in a scratch
// directory of its own, so that tests can feed it broken input.
#ifndef TAV_TESTS_OPTIONS_GENERATOR_RUN_H
#define TAV_TESTS_OPTIONS_GENERATOR_RUN_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

inline const std::string options_dir = TAV_TEST_SOURCE_DIR "/../../../options";

inline std::string
read_file (const std::string &path)
{
  std::ifstream in (path);
  std::stringstream s;
  s << in.rdbuf ();
  return s.str ();
}

// Runs the generator on DEFINITIONS (the real definitions file when null)
// and, when URLS is given, that page list; returns its exit status and puts
// its messages in *MESSAGES.
inline int
run_generator (const std::string *definitions, const std::string *urls,
               std::string *messages)
{
  char dir[] = "/tmp/tav-gen-XXXXXX";
  if (!mkdtemp (dir))
    return -1;
  std::string base = dir;
  std::string definitions_path = options_dir + "/options.def";
  if (definitions)
    {
      definitions_path = base + "/options.def";
      std::ofstream (definitions_path) << *definitions;
    }
  std::string command = std::string (TAV_PYTHON) + " " + options_dir
                        + "/gen-options.py " + definitions_path + " " + base
                        + "/out.h " + base + "/out.cc";
  if (urls)
    {
      std::ofstream (base + "/urls.def") << *urls;
      command += " " + base + "/urls.def";
    }
  command += " 2> " + base + "/messages";
  int status = std::system (command.c_str ());
  *messages = read_file (base + "/messages");
  std::system (("rm -rf " + base).c_str ());
  return status;
}

#endif
