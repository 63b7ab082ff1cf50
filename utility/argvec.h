/* Argument vectors (null-terminated arrays of heap strings), their shell-like
   text form, in-place expansion of @file arguments, and joining strings into
   one new allocation.  */
#ifndef TAV_UTILITY_ARGVEC_H
#define TAV_UTILITY_ARGVEC_H

#include <cstddef>
#include <cstdio>

char **argvec_copy (char *const *argv);
void argvec_free (char **argv);
int argvec_count (char *const *argv);
char **argvec_parse (const char *text);
int argvec_write (char *const *argv, FILE *stream);
void argvec_expand_at_files (int *argc, char ***argv);

/* The join functions take strings up to a null sentinel.  Where the first
   string may itself be the sentinel the compiler cannot check the call.  */
char *join_strings (const char *first, ...);
char *join_strings_replacing (char *old, ...) __attribute__ ((sentinel));
size_t join_strings_length (const char *first, ...);
char *join_strings_into (char *buffer, ...) __attribute__ ((sentinel));
char *join_strings_into_static (const char *first, ...);

/* Where `join_strings_into_static` writes; the caller sets it first and
   makes it large enough.  */
extern char *join_strings_static_buffer;

#endif
