/* The one assertion handler of the program.  The typed containers of this
   library report internal consistency failures to it; the diagnostics
   library defines it.  It never returns.  */
#ifndef TAV_UTILITY_ASSERT_HANDLER_H
#define TAV_UTILITY_ASSERT_HANDLER_H

[[noreturn]] void report_internal_assertion_failure (const char *source_name,
                                                     int line,
                                                     const char *function_name);

/* A consistency check of the file SOURCE_NAME: when CONDITION fails, the
   internal error names FUNCTION at LINE.  A macro, not a helper function,
   so that the report is raised by the function that made the check and
   its backtrace starts there, whatever the compiler inlines.  */
#define check_internal_consistency(condition, source_name, line, function)   \
  ((condition) ? (void) 0                                                     \
               : report_internal_assertion_failure (source_name, line,       \
                                                    function))

#endif
