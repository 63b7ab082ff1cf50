/* The spec interpreter's scanner: words, command lines, response files and
   the %-directives other than selectors, temporary names and directory
   words, which have files of their own.  */
#include "driver/spec-interp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/builtin-specs.h"
#include "driver/driver-options.h"
#include "driver/driver-state.h"
#include "driver/env-manager.h"
#include "driver/search-paths.h"
#include "driver/spec-list.h"
#include "driver/temporaries.h"
#include "options/options.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/paths.h"

// Finished words of the command being built. While a response file is open they go to
// response_words instead.
vec<const char *> *command_words;
vec<const char *> *response_words;
bool response_file_open;
// Numbers the ".args.N" names of kept response files, starting at 0.
int response_file_counter;

// Nonzero while the obstack holds a word that must still be finished. A blank, a newline, a bar or
// the end of a call's text closes it.
int arg_pending;
// %d sets it to 2. Any nonzero value asks for the next finished word to be deleted in every case.
int arg_delete_mark;
// Set by %w. The next finished word becomes the current input's output and is deleted if the run
// fails.
int arg_is_output;
int arg_is_library;
int arg_is_linker_script;
// Set by %.SUFFIX, and reset to null at the start of each expand_spec_text.
const char *suffix_override;
int spec_function_depth;

const char *current_input_name;
size_t input_name_length;
const char *input_base_name;
size_t input_full_base_length;
// Length of the base name up to its last dot, leaving out a leading dot. input_full_base_length is
// the whole base name.
size_t input_base_length;
const char *input_suffix = "";
// Reset to 0 by set_current_input for each new input.
int input_stat_state;

// One slot per input. It stays null until the table exists, which rules out any edit during self
// specs.
const char **compiled_outputs;
// An index outside 0 to input_count - 1 means no input is current.
int current_input_index;
// When set, %i pushes every input of current_compiler_row instead of the one current input.
bool combine_all_inputs;
const compiler_row *current_compiler_row;

/* Every %.SUFFIX text; a saved interpreter context may still point to
   one after it was replaced.  */
static vec<char *> *suffix_texts;

/* Depth of named specs being expanded, against self-reference.  */
static int named_spec_depth;

/* What a directive tells the scanner.  */
enum directive_result
{
  DIRECTIVE_GO_ON,
  DIRECTIVE_FAILED,
  /* %x{OPT} seen before: the rest of this text is not expanded.  */
  DIRECTIVE_STOP_TEXT
};

void
spec_append_text (const char *text, size_t length)
{
  // Adds bytes to the open word without marking it pending; callers that start a word call
  // spec_mark_pending themselves.
  obstack_append (&driver_text_obstack, text, length);
}

void
spec_mark_pending (void)
{
  arg_pending = 1;
}

static void
clear_word_marks (void)
{
  // These marks cover one word. They are cleared at each blank, at each command end and at the
  // start of an expansion.
  arg_delete_mark = 0;
  arg_is_output = 0;
  arg_is_library = 0;
  arg_is_linker_script = 0;
}

static void
clear_words (void)
{
  // Only the lengths drop to zero; the vec_safe calls also accept a vector that was never made.
  vec_safe_truncate (command_words, 0);
  vec_safe_truncate (response_words, 0);
}

void
push_spec_argument (const char *word, bool delete_always,
                    bool delete_on_failure)
{
  // While a response file is open, words are collected for the file instead of the command.
  if (response_file_open)
    vec_safe_push (response_words, word);
  else
    vec_safe_push (command_words, word);
  if (!delete_always && !delete_on_failure)
    return;
  /* An option such as -fdump-final-insns=FILE names its file after the
     last "=".  */
  const char *name = word;
  // For "-fdump-final-insns=x.gkd" the file "x.gkd" is recorded. A word without a leading '-' or
  // without '=' is recorded whole.
  if (word[0] == '-')
    {
      const char *equals = strrchr (word, '=');
      if (equals)
        name = equals + 1;
    }
  remember_temp_file (name, delete_always, delete_on_failure);
}

/* A new text naming WORD along the library list, or null.  */
static char *
find_library_file (const char *word)
{
  return search_prefix_list (&library_search_list, word, R_OK, true);
}

/* The output slot of the input being compiled, or null: self specs run
   before the slots exist, and no input is current in the link step.  */
static const char **
current_output_slot (void)
{
  // A negative index or one at or past input_count gives null, as does a missing table.
  if (!compiled_outputs || current_input_index < 0
      || current_input_index >= input_count)
    return nullptr;
  return &compiled_outputs[current_input_index];
}

void
finish_spec_argument (void)
{
  obstack_append_byte (&driver_text_obstack, '\0');
  const char *word
    = static_cast<const char *> (obstack_close_object (&driver_text_obstack));
  if (arg_is_library)
    {
      // With %s the word becomes its path along the library list when one is found; otherwise it
      // stays as written.
      char *found = find_library_file (word);
      if (found)
        word = found;
    }
  if (arg_is_linker_script)
    {
      char *found = find_library_file (word);
      if (!found)
        {
          // With %T a missing script is an error, and the word is never pushed. A found script is
          // pushed after a separate "--script" word.
          error_at_loc (0, "unable to locate default linker script %qs in "
                           "the library search paths",
                        word);
          arg_pending = 0;
          return;
        }
      push_spec_argument ("--script", false, false);
      word = found;
    }
  // %d makes the word deleted always, and %w makes it deleted on failure. The marks stay set until
  // the next blank.
  push_spec_argument (word, arg_delete_mark != 0, arg_is_output != 0);
  const char **slot = current_output_slot ();
  // The word stored is the one that was pushed, so a path found by %s or %T is what the output
  // slot holds.
  if (arg_is_output && slot)
    *slot = word;
  arg_pending = 0;
}

static void
finish_pending_argument (void)
{
  if (arg_pending)
    finish_spec_argument ();
}

/* Words of %o, a combined %i and %@{...} go into a file named on the
   command line when the driver itself was given an @file.  */
static void
open_response_file (void)
{
  // Only a flag: push_spec_argument reads it to route words. A second open before a close stops
  // the driver.
  if (response_file_open)
    fatal_error (0, "cannot open nested response file");
  response_file_open = true;
}

static char *
response_file_name (void)
{
  // Without -save-temps the file is a fresh temporary. With it the name is kept: dump base "foo"
  // and counter 0 give "foo.args.0".
  if (save_temps_mode == SAVE_TEMPS_NONE)
    return temp_file_create ("");
  const char *base = "a";
  bool after_dash = false;
  if (dump_base && dump_base[0])
    base = dump_base;
  else if (dump_dir && dump_dir[0])
    {
      base = dump_dir;
      // When the dump directory already ends in an added dash, the dot of the extension is
      // skipped: "out-" gives "out-args.0".
      after_dash = dump_dir_dash_added;
    }
  char *extension = alloc_printf (".args.%d", response_file_counter++);
  char *name = join_strings (base, extension + (after_dash ? 1 : 0), nullptr);
  free (extension);
  return name;
}

void
close_response_file (void)
{
  if (!response_file_open)
    fatal_error (0, "cannot close nonexistent response file");
  // Cleared before the "@" word is pushed, so that word goes to the command and not back into the
  // file.
  response_file_open = false;
  // No words means no file and no "@" word.
  if (vec_safe_is_empty (response_words))
    return;
  char *name = response_file_name ();
  unsigned count = response_words->length ();
  char **words
    = static_cast<char **> (malloc_or_exit ((count + 1) * sizeof (char *)));
  for (unsigned i = 0; i < count; i++)
    words[i] = const_cast<char *> ((*response_words)[i]);
  words[count] = nullptr;
  // Emptied so that the next response file starts fresh. The words themselves live on in the array
  // that is written.
  response_words->truncate (0);
  /* Recorded before it is written, so that a failed write leaves nothing
     behind.  */
  bool delete_it = save_temps_mode == SAVE_TEMPS_NONE;
  remember_temp_file (name, delete_it, delete_it);
  FILE *stream = fopen (name, "w");
  if (!stream)
    fatal_error (0, "could not open temporary response file %s", name);
  if (argvec_write (words, stream) != 0)
    fatal_error (0, "could not write to temporary response file %s", name);
  if (fclose (stream) != 0)
    fatal_error (0, "could not close temporary response file %s", name);
  free (words);
  push_spec_argument (join_strings ("@", name, nullptr), false, false);
  free (name);
}

void
set_current_input (const char *name)
{
  current_input_name = name;
  input_name_length = strlen (name);
  input_base_name = path_basename (name);
  input_full_base_length = input_base_length = strlen (input_base_name);
  input_suffix = "";
  // Scans down to index 1 only, so a leading dot is never a suffix. "dir/foo.tar.gz" gives base
  // "foo.tar.gz" (10 characters), base length 7 ("foo.tar") and suffix "gz".
  for (size_t p = input_full_base_length; p-- > 1;)
    if (input_base_name[p] == '.')
      {
        input_base_length = p;
        input_suffix = input_base_name + p + 1;
        break;
      }
  input_stat_state = 0;
}

void
expand_spec_vector (vec<char *> *words)
{
  for (unsigned i = 0; i < vec_safe_length (words); i++)
    {
      // Each entry is added verbatim as one word, with no directives. The blank that follows
      // finishes it.
      do_spec_1 ((*words)[i], 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
    }
}

int
expand_spec_text (const char *spec, const char *matched)
{
  // Starts from no words, no marks and no pending word. Returns -1 when the spec fails.
  clear_words ();
  clear_word_marks ();
  arg_pending = 0;
  suffix_override = nullptr;
  int value = do_spec_1 (spec, 0, matched);
  finish_pending_argument ();
  return value;
}

static bool
last_word_is_bar (void)
{
  return !vec_safe_is_empty (command_words)
         && strcmp (command_words->last (), "|") == 0;
}

int
run_spec (const char *spec)
{
  int value = expand_spec_text (spec, nullptr);
  if (value != 0)
    return value;
  // A trailing bar with no stage after it is dropped before the command runs. An empty command
  // runs nothing and gives 0.
  if (last_word_is_bar ())
    command_words->pop ();
  export_switches_to_env ();
  if (!vec_safe_is_empty (command_words))
    return execute ();
  return 0;
}

/* A newline ends a command; with -pipe a line that ends in "|" goes on
   with the next one as the next stage.  */
static int
end_command_line (void)
{
  finish_pending_argument ();
  if (last_word_is_bar ())
    {
      // With -pipe the words are kept, so the next line's words join the same pipeline.
      if (global_option_settings.opt_pipe)
        return 0;
      command_words->pop ();
    }
  export_switches_to_env ();
  // A failed command returns -1 before the words are cleared.
  if (!vec_safe_is_empty (command_words) && execute () != 0)
    return -1;
  clear_words ();
  arg_pending = 0;
  clear_word_marks ();
  return 0;
}

static int
expand_named_spec (const char *name, const char *value)
{
  // Counts nested named specs, so a spec that names itself stops at the limit instead of recursing
  // forever.
  if (++named_spec_depth > SPEC_NESTING_LIMIT)
    fatal_error (0, "spec %qs is nested more than %d levels deep", name,
                 (int) SPEC_NESTING_LIMIT);
  int result = do_spec_1 (value ? value : "", 0, nullptr);
  named_spec_depth--;
  return result;
}

static int
expand_list_spec (const char *name, size_t length)
{
  // value_ref is read at use time, so the spec's current value is expanded. An unknown name adds
  // nothing and counts as success.
  for (static_spec_row *row = spec_list_head; row; row = row->next)
    if ((size_t) row->name_length == length
        && memcmp (row->name, name, length) == 0)
      return expand_named_spec (row->name, *row->value_ref);
  return 0;
}

/* The text up to the next newline or the end, as a new string.  */
static char *
rest_of_line (const char *&p)
{
  // P is left on the newline: %n skips it, while %e fails anyway.
  const char *start = p;
  while (*p && *p != '\n')
    p++;
  return strndup_or_exit (start, p - start);
}

/* %b and %B.  */
static void
append_base_name (bool with_suffix)
{
  // With input "foo.c", no dump directory and no output base, %b gives "foo" and %B gives "foo.c".
  // In the second -fcompare-debug compilation %B gives "foo.gk.c".
  driver_check (input_full_base_length != 0, __LINE__, __func__);
  // A word marked with %w takes neither the dump directory nor the output base; it always uses the
  // input's own base name.
  if (!arg_is_output && dump_dir_length > 0)
    spec_append_text (dump_dir, dump_dir_length);
  if (arg_is_output || output_base_length == 0)
    spec_append_text (input_base_name, input_base_length);
  else
    spec_append_text (output_base, output_base_length);
  if (compare_debug_state < 0)
    spec_append_text (".gk", 3);
  if (with_suffix)
    spec_append_text (input_base_name + input_base_length,
                      input_full_base_length - input_base_length);
  spec_mark_pending ();
}

/* %i.  */
static void
expand_input_words (void)
{
  if (!combine_all_inputs)
    {
      // A single input joins the open word and is not pushed, so text after %i in the same word
      // attaches to it.
      if (!current_input_name)
        return;
      spec_append_text (current_input_name, input_name_length);
      spec_mark_pending ();
      return;
    }
  if (response_file_given)
    open_response_file ();
  for (int i = 0; i < input_count; i++)
    {
      input_file_record &input = input_files[i];
      // Inputs whose language begins with '*', and inputs of other compiler rows, are skipped. The
      // others are pushed and marked compiled.
      if ((input.language && input.language[0] == '*')
          || input.row != current_compiler_row)
        continue;
      push_spec_argument (input.name, false, false);
      input.compiled = 1;
    }
  if (response_file_given)
    close_response_file ();
}

/* %o.  */
static void
expand_output_words (void)
{
  if (response_file_given)
    open_response_file ();
  /* Self specs are expanded before the inputs have output slots.  */
  for (int i = 0; compiled_outputs && i < input_count; i++)
    if (compiled_outputs[i])
      push_spec_argument (compiled_outputs[i], false, false);
  if (response_file_given)
    close_response_file ();
}

/* %<S and %>S.  */
static const char *
remove_switches (const char *p, int bits)
{
  const char *start = p;
  while (*p && *p != ' ' && *p != '\t')
    p++;
  size_t length = p - start;
  // A trailing '*' makes the text a prefix: "%<MF*" matches "MF" and "MFfoo", while "%<o" matches
  // only "o".
  bool prefix = length > 0 && start[length - 1] == '*';
  if (prefix)
    length--;
  for (int i = 0; i < switch_count; i++)
    {
      switch_record &sw = switch_table[i];
      bool match = prefix ? strncmp (sw.text, start, length) == 0
                          : strlen (sw.text) == length
                              && memcmp (sw.text, start, length) == 0;
      if (!match)
        continue;
      // The bits are added to the switch's state, and any known switch that matches is also marked
      // validated.
      sw.state |= bits;
      if (sw.known)
        sw.validated = 1;
    }
  return p;
}

/* %W{...}: the last word the braces add is deleted when the input fails.  */
static const char *
expand_output_braces (const char *p)
{
  // Only a word added inside the braces is marked. The pending word is finished first, so a word
  // still open at the closing brace counts too.
  unsigned before = vec_safe_length (command_words);
  p = expand_braced_spec (p);
  if (!p)
    return nullptr;
  finish_pending_argument ();
  if (vec_safe_length (command_words) > before)
    remember_temp_file (command_words->last (), false, true);
  return p;
}

/* %x{OPT}.  */
static directive_result
add_linker_option (const char *&p)
{
  // An unterminated option takes the rest of the text.
  const char *start = p;
  while (*p && *p != '}')
    p++;
  size_t length = p - start;
  if (*p)
    p++;
  for (unsigned i = 0; i < vec_safe_length (linker_options); i++)
    {
      const char *option = (*linker_options)[i];
      // An option already recorded ends the rest of this text: do_spec_1 returns 0 without
      // expanding the rest.
      if (strlen (option) == length && memcmp (option, start, length) == 0)
        return DIRECTIVE_STOP_TEXT;
    }
  push_linker_option (start, length);
  return DIRECTIVE_GO_ON;
}

static const char *
checked_brace (const char *spec, const char *p, char letter)
{
  if (*p != '{')
    {
      if (letter == '@')
        fatal_error (0, "spec %qs has invalid %<%%@%c%>", spec, *p);
      if (letter == 'x')
        fatal_error (0, "spec %qs has invalid %<%%x%c%>", spec, *p);
      fatal_error (0, "spec %qs has invalid %<%%W%c%>", spec, *p);
    }
  return p + 1;
}

static directive_result
result_of (int value)
{
  return value < 0 ? DIRECTIVE_FAILED : DIRECTIVE_GO_ON;
}

/* Carries out the directive at P (just after the "%"); P moves past it.  */
static directive_result
do_directive (const char *spec, const char *&p, const char *matched)
{
  char c = *p++;
  switch (c)
    {
    case '\0':
      // A "%" at the very end of a spec stops the driver.
      fatal_error (0, "spec %qs invalid", spec);
    case '%':
      spec_append_text ("%", 1);
      return DIRECTIVE_GO_ON;
    case '"':
      // Finishes any open word and then forces an empty one: the word is marked pending with
      // nothing in it.
      finish_pending_argument ();
      arg_pending = 1;
      finish_spec_argument ();
      return DIRECTIVE_GO_ON;
    case '(':
      {
        const char *name = p;
        while (*p && *p != ')')
          p++;
        int value = expand_list_spec (name, p - name);
        if (*p)
          p++;
        return result_of (value);
      }
    case '*':
      if (!matched)
        {
          error_at_loc (0, "spec failure: %<%%*%> has not been initialized "
                           "by pattern match");
          return DIRECTIVE_GO_ON;
        }
      // The matched text is added as one verbatim word. A blank follows only where %* ends the
      // braces or the text, so that the word is finished there.
      if (*matched)
        do_spec_1 (matched, 1, nullptr);
      if (*p == '}' || *p == '\0')
        do_spec_1 (" ", 0, nullptr);
      return DIRECTIVE_GO_ON;
    case '.':
      {
        // The suffix is stored with its leading dot, so "%.o" gives ".o"; it ends at the next '%'
        // or blank.
        const char *start = p;
        while (*p && *p != '%' && *p != ' ')
          p++;
        char *text = static_cast<char *> (malloc_or_exit (p - start + 2));
        text[0] = '.';
        memcpy (text + 1, start, p - start);
        text[p - start + 1] = '\0';
        vec_safe_push (suffix_texts, text);
        suffix_override = text;
        return DIRECTIVE_GO_ON;
      }
    case ':':
      p = call_spec_function (p, nullptr, matched);
      return p ? DIRECTIVE_GO_ON : DIRECTIVE_FAILED;
    case '<':
      p = remove_switches (p, SWITCH_REMOVED);
      return DIRECTIVE_GO_ON;
    case '>':
      p = remove_switches (p, SWITCH_REMOVED | SWITCH_STILL_EXPORTED);
      return DIRECTIVE_GO_ON;
    case '@':
      {
        p = checked_brace (spec, p, '@');
        if (response_file_given)
          open_response_file ();
        p = expand_braced_spec (p);
        if (response_file_given)
          close_response_file ();
        return p ? DIRECTIVE_GO_ON : DIRECTIVE_FAILED;
      }
    case '1':
      return result_of (expand_named_spec ("kiln", spec_kiln));
    case '2':
      return result_of (expand_named_spec ("kilnxx", spec_kilnxx));
    case 'a':
      return result_of (expand_named_spec ("asm", spec_asm));
    case 'A':
      return result_of (expand_named_spec ("asm_final", spec_asm_final));
    case 'b':
    case 'B':
      append_base_name (c == 'B');
      return DIRECTIVE_GO_ON;
    case 'C':
      // The compiler row's own preprocessor spec is used when there is one; otherwise the default
      // spec is expanded.
      if (current_compiler_row && current_compiler_row->cpp_spec)
        return result_of (
          expand_named_spec ("cpp", current_compiler_row->cpp_spec));
      return result_of (expand_named_spec ("cpp", spec_cpp));
    case 'd':
      arg_delete_mark = 2;
      return DIRECTIVE_GO_ON;
    case 'D':
      emit_library_dirs (false);
      return DIRECTIVE_GO_ON;
    case 'e':
      {
        char *message = rest_of_line (p);
        error_at_loc (0, "%s", message);
        free (message);
        return DIRECTIVE_FAILED;
      }
    // %e reports the rest of the line as an error and fails the spec.
    case 'E':
      return result_of (expand_named_spec ("endfile", spec_endfile));
    case 'g':
    case 'u':
    case 'U':
    case 'j':
    case 'm':
    case '|':
      p = expand_temp_name (c, p, spec);
      return DIRECTIVE_GO_ON;
    case 'G':
      return result_of (expand_named_spec ("libtav", spec_libtav));
    case 'i':
      expand_input_words ();
      return DIRECTIVE_GO_ON;
    case 'I':
      emit_include_options ();
      return DIRECTIVE_GO_ON;
    case 'l':
      return result_of (expand_named_spec ("link", spec_link));
    case 'L':
      return result_of (expand_named_spec ("lib", spec_lib));
    case 'M':
      // Without a multilib subdirectory the word gets ".".
      if (os_multilib_subdir)
        spec_append_text (os_multilib_subdir, strlen (os_multilib_subdir));
      else
        spec_append_text (".", 1);
      return DIRECTIVE_GO_ON;
    case 'n':
      {
        char *message = rest_of_line (p);
        if (*p)
          p++;
        inform_at_loc (0, "%s", message);
        free (message);
        return DIRECTIVE_GO_ON;
      }
    case 'o':
      expand_output_words ();
      return DIRECTIVE_GO_ON;
    // Adds ".o" to the open word and marks it pending.
    case 'O':
      spec_append_text (".o", 2);
      spec_mark_pending ();
      return DIRECTIVE_GO_ON;
    case 'P':
      emit_library_dirs (true);
      return DIRECTIVE_GO_ON;
    case 'R':
      if (target_sysroot)
        {
          spec_append_text (target_sysroot, strlen (target_sysroot));
          if (sysroot_suffix)
            spec_append_text (sysroot_suffix, strlen (sysroot_suffix));
        }
      return DIRECTIVE_GO_ON;
    case 's':
      arg_is_library = 1;
      return DIRECTIVE_GO_ON;
    case 'S':
      return result_of (expand_named_spec ("startfile", spec_startfile));
    case 'T':
      arg_is_linker_script = 1;
      return DIRECTIVE_GO_ON;
    case 'V':
      // Clears the current input's output slot, so %o leaves that input out.
      if (const char **slot = current_output_slot ())
        *slot = nullptr;
      return DIRECTIVE_GO_ON;
    case 'w':
      arg_is_output = 1;
      return DIRECTIVE_GO_ON;
    case 'W':
      p = expand_output_braces (checked_brace (spec, p, 'W'));
      return p ? DIRECTIVE_GO_ON : DIRECTIVE_FAILED;
    case 'x':
      p = checked_brace (spec, p, 'x');
      return add_linker_option (p);
    case 'X':
      expand_spec_vector (linker_options);
      return DIRECTIVE_GO_ON;
    case 'Y':
      expand_spec_vector (assembler_options);
      return DIRECTIVE_GO_ON;
    case 'Z':
      expand_spec_vector (preprocessor_options);
      return DIRECTIVE_GO_ON;
    case '{':
      p = expand_braced_spec (p);
      return p ? DIRECTIVE_GO_ON : DIRECTIVE_FAILED;
    // An unknown letter is reported but expansion goes on.
    default:
      error_at_loc (0, "spec failure: unrecognized spec option %qc", c);
      return DIRECTIVE_GO_ON;
    }
}

int
do_spec_1 (const char *spec, int switch_text, const char *matched)
{
  const char *p = spec;
  // Switch text is added whole as one word, without scanning for directives or blanks.
  if (switch_text)
    {
      spec_append_text (spec, strlen (spec));
      arg_pending = 1;
    }
  else
    while (*p)
      {
        char c = *p++;
        switch (c)
          {
          case '\n':
            if (end_command_line () != 0)
              return -1;
            break;
          case ' ':
          case '\t':
            finish_pending_argument ();
            clear_word_marks ();
            break;
          case '|':
            // A bar ends the previous word and starts one of its own. The next blank finishes it,
            // which end_command_line and run_spec look for.
            finish_pending_argument ();
            spec_append_text ("|", 1);
            arg_pending = 1;
            break;
          case '\\':
            /* A lone backslash at the end of a spec escapes nothing.  */
            if (*p)
              {
                spec_append_text (p++, 1);
                arg_pending = 1;
              }
            break;
          case '%':
            switch (do_directive (spec, p, matched))
              {
              case DIRECTIVE_GO_ON:
                break;
              case DIRECTIVE_FAILED:
                return -1;
              case DIRECTIVE_STOP_TEXT:
                return 0;
              }
            break;
          default:
            spec_append_text (&c, 1);
            arg_pending = 1;
            break;
          }
      }
  // Inside a spec function call, each text closes its last word: the handler gets whole arguments,
  // and the result does not run on into later caller text.
  if (spec_function_depth > 0)
    finish_pending_argument ();
  return 0;
}
