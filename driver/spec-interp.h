/* The spec language interpreter: expanding a spec text into the words of
   commands, the per-word and per-input state its directives read, the
   brace selectors and switch liveness, and the temporary-name and
   directory directives.  */
#ifndef TAV_DRIVER_SPEC_INTERP_H
#define TAV_DRIVER_SPEC_INTERP_H

#include <cstddef>

#include "utility/char-class.h"
#include "utility/obstack.h"
#include "utility/vec.h"

struct compiler_row;

extern obstack driver_text_obstack;

/* Words of the command being built; "|" words separate pipeline stages.  */
extern vec<const char *> *command_words;
extern vec<const char *> *response_words;
extern bool response_file_open;
extern int response_file_counter;

extern int arg_pending;
extern int arg_delete_mark;
extern int arg_is_output;
extern int arg_is_library;
extern int arg_is_linker_script;
extern const char *suffix_override;
extern int spec_function_depth;

extern const char *current_input_name;
extern size_t input_name_length;
extern const char *input_base_name;
extern size_t input_full_base_length;
extern size_t input_base_length;
extern const char *input_suffix;
extern int input_stat_state;

/* One entry per input: what the input gives the linker, or null.  */
extern const char **compiled_outputs;
extern int current_input_index;
extern bool combine_all_inputs;
extern const compiler_row *current_compiler_row;

extern const char *last_temp_name;
/* Put after the sysroot for header directories, or null.  */
extern const char *sysroot_headers_suffix;

/* Nested named specs deeper than this are taken for a spec that expands
   itself.  */
enum
{
  SPEC_NESTING_LIMIT = 1000
};

int do_spec_1 (const char *spec, int switch_text, const char *matched);
int expand_spec_text (const char *spec, const char *matched);
int run_spec (const char *spec);
void set_current_input (const char *name);
void push_spec_argument (const char *word, bool delete_always,
                         bool delete_on_failure);
void finish_spec_argument (void);
void close_response_file (void);
void expand_spec_vector (vec<char *> *words);

inline bool
spec_alnum_p (char c)
{
  return char_class_p ((unsigned char) c, CC_UPPER | CC_LOWER | CC_DIGIT);
}

/* Word building shared by the directive families.  */
void spec_append_text (const char *text, size_t length);
void spec_mark_pending (void);

/* Brace selectors and switch liveness.  */
const char *expand_braced_spec (const char *p);
void emit_switch (int index, bool omit_first_word);
bool switch_is_live (int index, int prefix_length);
/* The test of a %{ATOM...} selector: whether a live switch is ATOM (of
   LENGTH bytes), or begins with it when STARRED.  */
bool switch_test_matches (const char *atom, size_t length, bool starred);
const char *mark_switches_used_by_spec (const char *p, bool user,
                                        bool braced);
/* Marks every switch that some selector or %< of SPEC names.  */
void mark_switches_used_in_spec (const char *spec, bool user);
/* The scan of every compiler row, named spec and the link command.  */
void mark_switches_used_by_all_specs (void);

/* Temporary names (%g %u %U %j %m %|) and directory words (%D %P %I).
   P is just after the directive letter; the result is where scanning goes
   on.  */
const char *expand_temp_name (char letter, const char *p, const char *spec);
void emit_library_dirs (bool as_rpath);
void emit_include_options (void);

/* Spec functions: P is just after "%:".  */
const char *call_spec_function (const char *p, bool *returned,
                                const char *matched);

/* Runs (or under -### prints) the command in `command_words`.  */
int execute (void);
/* Puts the comma-separated words of a -wrapper text in front of the
   command.  */
void insert_wrapper (const char *wrapper);
extern int commands_run;

#endif
