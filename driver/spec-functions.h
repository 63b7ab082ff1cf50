/* The spec functions that %:NAME(ARGS) reaches besides the small ones kept
   next to the call itself, and the state they leave for the compile step.  */
#ifndef TAV_DRIVER_SPEC_FUNCTIONS_H
#define TAV_DRIVER_SPEC_FUNCTIONS_H

#include "driver/driver-aarch64.h"
#include "options/aarch64-common.h"

/* The dump files of the first and the second compilation that
   -fcompare-debug compares; heap texts or null.  */
extern char *compare_dump_names[2];

/* A function receives the words of its expanded arguments and returns spec
   text to expand in place, or null.  */
typedef const char *spec_function_handler (int argc, const char **argv);

/* Spec text that functions build on `driver_text_obstack`; a finished
   text lives as long as the spec text it is expanded into.  */
void append_spec_text (const char *text);
/* TEXT as one spec word: its blanks, bars, percents and backslashes
   escaped, an empty text written %".  */
void append_quoted_spec_text (const char *text);
const char *finish_spec_text (void);

bool readable_absolute_path_p (const char *path);
/* strverscmp of A and B, each of which must be a dotted version number.  */
int compare_version_strings (const char *a, const char *b);

const char *spec_fn_getenv (int argc, const char **argv);
const char *spec_fn_if_exists_then_else (int argc, const char **argv);
const char *replace_outfile_spec_function (int argc, const char **argv);
const char *remove_outfile_spec_function (int argc, const char **argv);
const char *version_compare_spec_function (int argc, const char **argv);
const char *include_spec_function (int argc, const char **argv);
const char *find_file_spec_function (int argc, const char **argv);
const char *find_plugindir_spec_function (int argc, const char **argv);
const char *compare_debug_dump_opt_spec_function (int argc,
                                                  const char **argv);
const char *spec_fn_compare_debug_self_opt (int argc, const char **argv);
const char *spec_fn_fortran_preinclude_file (int argc, const char **argv);
/* host_detect_local_cpu and aarch64_rewrite_mcpu with results the caller
   need not free.  */
const char *local_cpu_detect_spec_function (int argc, const char **argv);
const char *rewrite_mcpu_spec_function (int argc, const char **argv);

#endif
