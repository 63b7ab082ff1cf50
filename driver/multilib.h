/* Multilib selection: the texts that describe the library variants, the
   choice of the variant that fits the command line and the listing of
   -print-multi-lib.  */
#ifndef TAV_DRIVER_MULTILIB_H
#define TAV_DRIVER_MULTILIB_H

#include <cstddef>

/* Makes the select, matches, exclusions, reuse and defaults texts from
   their configured pieces; runs once, before any specs file is read.  */
void build_multilib_strings (void);
/* 1 when the option word TEXT of LENGTH characters (no leading '-') is
   given, through the matches text or as an implied default.  */
int match_multilib_option (const char *text, size_t length);
/* Sets `multilib_subdir`, `os_multilib_subdir` and `multiarch_subdir`.  */
void select_multilib (void);
void print_multilib_list (void);

#endif
