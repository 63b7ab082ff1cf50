/* Pragmas, assertions and command-line directives: the registry hosts
   enter their pragmas in, and the entry points that run -D, -U and -A
   texts as directive lines.  */
#ifndef TAV_LIBVESK_PRAGMAS_H
#define TAV_LIBVESK_PRAGMAS_H

#include "libvesk/internal.h"

#include <cstdint>

typedef void (*pragma_handler) (preprocessor_state *state);

pragma_entry *pragma_registry_insert (preprocessor_state *state,
                                      const char *space, const char *name,
                                      bool allow_name_expansion);
void add_pragma_handler (preprocessor_state *state, const char *space,
                         const char *name, pragma_handler handler,
                         bool allow_expansion);
void add_deferred_pragma (preprocessor_state *state, const char *space,
                          const char *name, uint32_t identifier,
                          bool allow_expansion, bool allow_name_expansion);
void register_builtin_pragmas (preprocessor_state *state);
/* Copies of every registered name, for a host that replaces the
   identifier table, and their re-interning afterwards (which frees
   them).  */
char **snapshot_pragma_names (preprocessor_state *state);
void reinstate_pragma_names (preprocessor_state *state, char **names);
/* Definitions pushed by push_macro and never popped, freed with the
   state.  */
void release_pushed_macros (preprocessor_state *state);

void define_from_option (preprocessor_state *state, const char *text);
void define_from_option_quiet (preprocessor_state *state, const char *text);
void define_from_format (preprocessor_state *state, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));
void define_from_format_quiet (preprocessor_state *state, const char *format,
                               ...) __attribute__ ((format (printf, 2, 3)));
void define_predefined_text (preprocessor_state *state, const char *text);
void undefine_from_option (preprocessor_state *state, const char *name);
void assert_from_option (preprocessor_state *state, const char *text);
void unassert_from_option (preprocessor_state *state, const char *text);

#endif
