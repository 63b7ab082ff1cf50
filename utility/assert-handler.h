/* The one assertion handler of the program.  The typed containers of this
   library report internal consistency failures to it; the diagnostics
   library defines it.  It never returns.  */
#ifndef TAV_UTILITY_ASSERT_HANDLER_H
#define TAV_UTILITY_ASSERT_HANDLER_H

[[noreturn]] void report_internal_assertion_failure (const char *source_name,
                                                     int line,
                                                     const char *function_name);

#endif
