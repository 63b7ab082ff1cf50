/* pp-host's command line: the input's language and dialect, and the
   preprocessor options the host applies to the state as a compiler proper
   would.  */
#ifndef TAV_TESTS_TOOLS_PP_HOST_HOST_OPTIONS_H
#define TAV_TESTS_TOOLS_PP_HOST_HOST_OPTIONS_H

#include "options/options.h"

#include <string>
#include <vector>

struct preprocessor_state;

struct source_language
{
  const char *name;
  uint32_t mask;
  int default_row;
  bool objc;
};

/* A -D, -U or -A in command-line order.  */
struct command_line_directive
{
  char kind;
  std::string text;
};

/* A target of -MT (written as given) or -MQ (quoted for make).  */
struct host_deps_target
{
  std::string name;
  bool quote;
};

struct host_command_line
{
  int mode;
  const char *file;
  const char *output;
  const char *x_language;
  const source_language *language;

  std::vector<std::string> quote_dirs, bracket_dirs, system_dirs, after_dirs;
  std::vector<std::string> includes, imacros;
  std::vector<command_line_directive> directives;
  bool nostdinc, undef;
  bool traditional;
  bool accept_trigraphs;
  bool no_line_markers, keep_comments, keep_comments_in_macros;
  bool list_headers;
  /* The last of -dM, -dD, -dN, -dI, or 0.  */
  char dump_letter;
  /* --no-skipped-line-scan: every line of a skipped group is lexed.  */
  bool no_skipped_line_scan;

  int deps_kind;
  bool deps_only, deps_with_output, deps_missing_headers, deps_phony;
  std::string deps_file;
  std::vector<host_deps_target> deps_targets;
  const char *deps_format, *deps_json_file, *deps_json_target;
};

/* The language bits of the four languages the host reads.  */
extern const uint32_t host_language_masks;

const source_language *choose_language (const char *x_language,
                                        const char *file);
int choose_language_row (host_command_line *line,
                         const parsed_option *decoded, unsigned count);
void init_host_handler_set (option_handler_set *handlers,
                            host_command_line *line);
void note_dump_letters (host_command_line *line,
                        const parsed_option *decoded);
void apply_host_settings (host_command_line *line,
                          preprocessor_state *state);

#endif
