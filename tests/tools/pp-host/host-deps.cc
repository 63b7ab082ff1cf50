/* pp-host's dependency output: targets and outputs before the run, the
   rule and JSON files after it.  */
#include "host-deps.h"

#include "diagnostics/diagnostics.h"
#include "libvesk/directives.h"
#include "libvesk/internal.h"
#include "libvesk/mkdeps.h"
#include "utility/alloc.h"

#include "host-options.h"
#include "host-reports.h"

#include <cerrno>

namespace {

// Opens NAME for writing, truncating any existing file; a failure is fatal, so the caller never
// gets a null stream.
FILE *
open_for_writing (const char *name)
{
  FILE *stream = fopen (name, "w");
  if (!stream)
    host_fatal_error ("opening dependency file %s: %s", name,
                      errno_text (errno));
  return stream;
}

void
close_written (FILE *stream, const char *name)
{
  // Standard output is only flushed and left open, while a named file is closed; a failure is
  // reported as an error and the run goes on.
  if ((stream == stdout ? fflush (stream) : fclose (stream)) != 0)
    host_error (0, "closing dependency file %s: %s", name,
                errno_text (errno));
}

/* -MF wins; -MD and -MMD name their own file; -M and -MM write to the
   output.  */
const char *
rules_file_name (const host_command_line &line)
{
  // Whichever of -MF and the file of -MD or -MMD came last is kept in deps_file; for -M or -MM
  // without it, the -o name is used, and a null result means standard output.
  if (!line.deps_file.empty ())
    return line.deps_file.c_str ();
  if (line.deps_only)
    return line.output;
  return nullptr;
}

} // namespace

bool
dependencies_only (const host_command_line &line)
{
  // deps_only is set only by -M and -MM, but deps_kind is checked too, so a line without any
  // dependency option never drops the text.
  return line.deps_kind != 0 && line.deps_only;
}

void
start_dependency_output (preprocessor_state *state,
                         const host_command_line &line)
{
  // With neither rules nor a JSON format requested there is nothing to record.
  if (line.deps_kind == 0 && !line.deps_format)
    return;
  dependency_record *record = dependency_record_of (state);
  if (!record)
    return;
  // Targets are pushed in command-line order; quote is true only for -MQ.
  for (const host_deps_target &target : line.deps_targets)
    deps_push_target (record, target.name.c_str (), target.quote);
  if (line.deps_json_target)
    deps_push_output (record, line.deps_json_target, 1);
}

void
finish_dependency_output (preprocessor_state *state,
                          const host_command_line &line)
{
  // The rules file is opened only when rules were requested, and the JSON file only when its name
  // was given and apply_host_settings accepted the format; either stream may stay null for
  // finish_preprocessing.
  const char *rules_name = rules_file_name (line);
  FILE *rules = nullptr;
  if (line.deps_kind != 0)
    rules = rules_name ? open_for_writing (rules_name) : stdout;
  FILE *json = nullptr;
  if (line.deps_json_file
      && get_preprocessor_settings (state)->deps_output_format)
    json = open_for_writing (line.deps_json_file);
  finish_preprocessing (state, rules, json);
  if (rules)
    close_written (rules, rules_name ? rules_name : "stdout");
  if (json)
    close_written (json, line.deps_json_file);
}
