/* Spec functions: the %:NAME(ARGS) call, which expands the arguments into
   words with the interpreter's context set aside, runs the handler and
   expands what it returns, and the table of handlers.  */
#include "driver/spec-interp.h"
#include "driver/spec-functions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "driver/driver-state.h"
#include "options/options.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/char-class.h"

/* The name is held in the row, not pointed at: the handlers are the only
   addresses the table leaves to relocate at start-up.  */
struct spec_function_row
{
  // Held inline with its terminator: the longest name, "fortran-preinclude-file", has 23
  // characters and fills all 24 bytes.
  char name[24];
  spec_function_handler *handler;
};

// Only a name that begins with '/' can pass, and a relative name is rejected before access is
// called. An absolute name also needs read permission for the driver's process.
bool
readable_absolute_path_p (const char *path)
{
  return path[0] == '/' && access (path, R_OK) == 0;
}

// Hands back the argument itself, so the caller expands the file name in place. Any other argument
// count, or a file that cannot be read, gives null, which counts as nothing returned.
static const char *
spec_fn_if_exists (int argc, const char **argv)
{
  if (argc == 1 && readable_absolute_path_p (argv[0]))
    return argv[0];
  return nullptr;
}

// Exactly two arguments: the first if it is a readable absolute file, otherwise the second,
// whether or not that one exists.
static const char *
spec_fn_if_exists_else (int argc, const char **argv)
{
  if (argc != 2)
    return nullptr;
  return readable_absolute_path_p (argv[0]) ? argv[0] : argv[1];
}

// A single word is returned as it stands. Otherwise the words are run together with no separator,
// so join(a b c) gives "abc", and zero words give the empty text, which still counts as a result.
static const char *
spec_fn_join (int argc, const char **argv)
{
  if (argc == 1)
    return argv[0];
  for (int i = 0; i < argc; i++)
    append_spec_text (argv[i]);
  return finish_spec_text ();
}

/* The words of the "gt" family must be decimal integers.  */
static long
decimal_word (const char *word)
{
  char *end;
  long value = strtol (word, &end, 10);
  // The whole word must be digits after an optional sign and must not be empty: "12" passes, while
  // "12x" and "" stop the driver.
  driver_check (*word && !*end, __LINE__, __func__);
  return value;
}

static const char *
truth (bool value)
{
  // The empty text stands for true: it is not null, so the caller sees a result, yet expanding it
  // adds no words.
  return value ? "" : nullptr;
}

static const char *
spec_fn_sanitize (int argc, const char **argv)
{
  if (argc != 1)
    return nullptr;
  // Each kind tests fixed bits of the option settings. "undefined" holds when any bit of its mask
  // is set that is not also a trap flag. "leak" holds only when bit 0x10 is set and bits 0x1 and
  // 0x8 are both clear.
  uint32_t flags = global_option_settings.sanitize_flags;
  const char *kind = argv[0];
  if (strcmp (kind, "address") == 0)
    return truth (flags & 0x2);
  if (strcmp (kind, "hwaddress") == 0)
    return truth (flags & 0x20000000);
  if (strcmp (kind, "kernel-address") == 0)
    return truth (flags & 0x4);
  if (strcmp (kind, "kernel-hwaddress") == 0)
    return truth (flags & 0x40000000);
  if (strcmp (kind, "thread") == 0)
    return truth (flags & 0x8);
  if (strcmp (kind, "undefined") == 0)
    return truth (flags & 0x3ffffe0
                  & ~global_option_settings.sanitize_trap_flags);
  if (strcmp (kind, "leak") == 0)
    return truth ((flags & 0x19) == 0x10);
  return nullptr;
}

static const char *
spec_fn_print_asm_header (int, const char **)
{
  printf ("%s\n%s\n", "Assembler options\n=================\n",
          "Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n");
  // Flushed so the heading leaves the stdio buffer before anything the driver runs later writes to
  // the same output.
  fflush (stdout);
  return nullptr;
}

void
append_spec_text (const char *text)
{
  // Grows the object currently open on the obstack and adds no terminator. Several calls build one
  // text until finish_spec_text closes it.
  obstack_append (&driver_text_obstack, text, strlen (text));
}

const char *
finish_spec_text (void)
{
  // The terminator goes in before the object is closed, so the returned pointer is a C string. The
  // next append starts a new object.
  obstack_append_byte (&driver_text_obstack, '\0');
  return static_cast<const char *> (
    obstack_close_object (&driver_text_obstack));
}

// Keeps only libraries. "-lm" and the pair "-l", "z" give "-plugin-opt=-pass-through=-lm" and
// "...=-lz", "libx.a" gives "-plugin-opt=-pass-through=libx.a", and any other word, such as "-O2",
// is dropped. Each entry is followed by a blank, and the text also begins with one.
static const char *
spec_fn_pass_through_libs (int argc, const char **argv)
{
  append_spec_text (" ");
  for (int i = 0; i < argc; i++)
    {
      const char *word = argv[i];
      size_t length = strlen (word);
      if (strncmp (word, "-l", 2) == 0)
        {
          const char *name = word + 2;
          if (!*name)
            {
              // A final "-l" with no word after it adds nothing.
              if (++i == argc)
                break;
              name = argv[i];
            }
          append_spec_text ("-plugin-opt=-pass-through=-l");
          append_spec_text (name);
          append_spec_text (" ");
        }
      else if (length >= 2 && strcmp (word + length - 2, ".a") == 0)
        {
          append_spec_text ("-plugin-opt=-pass-through=");
          append_spec_text (word);
          append_spec_text (" ");
        }
    }
  return finish_spec_text ();
}

static const char *
spec_fn_gt (int argc, const char **argv)
{
  driver_check (argc != 0, __LINE__, __func__);
  if (argc < 2)
    return nullptr;
  // Only the last two words are compared; earlier ones are ignored. gt(3 5 2) compares 5 with 2
  // and so holds.
  return truth (decimal_word (argv[argc - 2]) > decimal_word (argv[argc - 1]));
}

static const char *
spec_fn_debug_level_gt (int argc, const char **argv)
{
  if (argc != 1)
    fatal_error (0, "wrong number of arguments to %%:debug-level-gt");
  return truth (global_option_settings.debug_level > decimal_word (argv[0]));
}

static const char *
spec_fn_dwarf_version_gt (int argc, const char **argv)
{
  if (argc != 1)
    fatal_error (0, "wrong number of arguments to %%:dwarf-version-gt");
  return truth (global_option_settings.debug_opt_dwarf
                > decimal_word (argv[0]));
}

void
append_quoted_spec_text (const char *text)
{
  // An empty text still has to make a word, so it is written as %", which finishes an empty
  // argument.
  if (!*text)
    append_spec_text ("%\"");
  for (const char *p = text; *p; p++)
    {
      if (strchr (" \t\n|%\\", *p))
        obstack_append_byte (&driver_text_obstack, '\\');
      obstack_append_byte (&driver_text_obstack, *p);
    }
}

// Emits -dumpdir, -dumpbase and -dumpbase-ext. Take input "foo.c" with no dump base, no output
// base and no argument: the extension is ".c" and the base "foo.c" already ends in it, so the base
// stays "foo.c". In the second -fcompare-debug compilation it becomes "foo.gk.c". An output base
// "out" has no tail and gives "out.c".
static const char *
spec_fn_dumps (int argc, const char **argv)
{
  if (argc > 1)
    fatal_error (0, "too many arguments for %%:dumps");
  bool named_by_base = dump_base && *dump_base;
  const char *ext = dump_base_ext;
  if (named_by_base && !ext)
    ext = "";
  if (argc == 1 && !ext)
    ext = argv[0];
  if (dump_dir)
    {
      append_spec_text (" -dumpdir ");
      append_quoted_spec_text (dump_dir);
    }
  /* Names taken from the input where none is current (a self spec, say)
     are a fault of the specs, as %b is there.  */
  if (!ext || (!named_by_base && output_base_length == 0))
    driver_check (input_base_name != nullptr, __LINE__, __func__);
  if (!ext)
    ext = input_base_name + input_base_length;
  char *base;
  const char *tail = nullptr;
  if (named_by_base)
    {
      base = strdup_or_exit (dump_base);
      // The tail of a given dump base is cut at its own length or at output_base_length, whichever
      // is shorter.
      tail = base + (strlen (base) < output_base_length ? strlen (base)
                                                         : output_base_length);
    }
  else if (output_base_length > 0)
    base = strndup_or_exit (output_base, output_base_length);
  else
    {
      base = strdup_or_exit (input_base_name);
      tail = base + input_base_length;
    }
  // The base is cut at its tail and rebuilt only when the tail is missing or differs from the
  // extension, or when ".gk" has to be inserted.
  if (compare_debug_state < 0 || !tail || strcmp (tail, ext) != 0)
    {
      if (tail)
        *const_cast<char *> (tail) = '\0';
      base = join_strings_replacing (base, base,
                                     compare_debug_state < 0 ? ".gk" : "",
                                     ext, nullptr);
    }
  append_spec_text (" -dumpbase ");
  append_quoted_spec_text (base);
  free (base);
  // An empty extension adds no -dumpbase-ext.
  if (*ext)
    {
      append_spec_text (" -dumpbase-ext ");
      append_quoted_spec_text (ext);
    }
  return finish_spec_text ();
}

// Names are matched exactly. The row with the empty name ends the table for find_spec_function.
static const spec_function_row spec_functions[] = {
  { "getenv", spec_fn_getenv },
  { "if-exists", spec_fn_if_exists },
  { "if-exists-else", spec_fn_if_exists_else },
  { "if-exists-then-else", spec_fn_if_exists_then_else },
  { "sanitize", spec_fn_sanitize },
  { "replace-outfile", replace_outfile_spec_function },
  { "remove-outfile", remove_outfile_spec_function },
  { "version-compare", version_compare_spec_function },
  { "include", include_spec_function },
  { "find-file", find_file_spec_function },
  { "find-plugindir", find_plugindir_spec_function },
  { "print-asm-header", spec_fn_print_asm_header },
  { "compare-debug-dump-opt", compare_debug_dump_opt_spec_function },
  { "compare-debug-self-opt", spec_fn_compare_debug_self_opt },
  { "pass-through-libs", spec_fn_pass_through_libs },
  { "dumps", spec_fn_dumps },
  { "gt", spec_fn_gt },
  { "debug-level-gt", spec_fn_debug_level_gt },
  { "dwarf-version-gt", spec_fn_dwarf_version_gt },
  { "fortran-preinclude-file", spec_fn_fortran_preinclude_file },
  { "join", spec_fn_join },
  { "local_cpu_detect", local_cpu_detect_spec_function },
  { "rewrite_mcpu", rewrite_mcpu_spec_function },
  { "", nullptr },
};

static const spec_function_row *
find_spec_function (const char *name, size_t length)
{
  // NAME is a slice of spec text with no terminator, so the lengths are compared first and then
  // memcmp checks the bytes.
  for (const spec_function_row *row = spec_functions; row->name[0]; row++)
    if (strlen (row->name) == length && memcmp (row->name, name, length) == 0)
      return row;
  return nullptr;
}

/* The interpreter's context that a call sets aside.  */
struct spec_call_context
{
  // The word vectors of the expansion in progress. The call gives the handler fresh vectors and
  // puts these back afterwards.
  vec<const char *> *command_words;
  vec<const char *> *response_words;
  bool response_file_open;
  int arg_pending;
  int arg_delete_mark;
  int arg_is_output;
  int arg_is_library;
  int arg_is_linker_script;
  const char *suffix_override;
  // A copy of the bytes of a word left unfinished on the obstack when the call began.
  char *partial_word;
  size_t partial_length;
};

static void
save_context (spec_call_context &saved)
{
  saved.command_words = command_words;
  saved.response_words = response_words;
  saved.response_file_open = response_file_open;
  saved.arg_pending = arg_pending;
  saved.arg_delete_mark = arg_delete_mark;
  saved.arg_is_output = arg_is_output;
  saved.arg_is_library = arg_is_library;
  saved.arg_is_linker_script = arg_is_linker_script;
  saved.suffix_override = suffix_override;
  /* A word in the middle of being built goes on after the call.  */
  saved.partial_length = obstack_object_size (&driver_text_obstack);
  saved.partial_word = nullptr;
  if (saved.partial_length)
    {
      saved.partial_word = static_cast<char *> (memdup_padded_or_exit (
        driver_text_obstack.object_base, saved.partial_length,
        saved.partial_length));
      obstack_close_object (&driver_text_obstack);
    }
  /* The arguments are words for the function, not for a response file
     being gathered around the call.  */
  response_file_open = false;
  // Set to null and then reserved, so both vectors exist: call_spec_function reads
  // command_words->length () even when the arguments give no words.
  command_words = nullptr;
  response_words = nullptr;
  vec_safe_reserve (command_words, 10);
  vec_safe_reserve (response_words, 10);
}

static void
restore_context (const spec_call_context &saved)
{
  // Only the call's own vectors are released. The saved pointers then become current again, before
  // the result is expanded.
  free (command_words);
  free (response_words);
  command_words = saved.command_words;
  response_words = saved.response_words;
  response_file_open = saved.response_file_open;
  arg_pending = saved.arg_pending;
  arg_delete_mark = saved.arg_delete_mark;
  arg_is_output = saved.arg_is_output;
  arg_is_library = saved.arg_is_library;
  arg_is_linker_script = saved.arg_is_linker_script;
  suffix_override = saved.suffix_override;
  if (saved.partial_word)
    {
      // The unfinished word is rebuilt on a new object, so text that the result expands continues
      // that same word.
      obstack_append (&driver_text_obstack, saved.partial_word,
                      saved.partial_length);
      free (saved.partial_word);
    }
}

// Returns the position just past the closing parenthesis, or null if expanding the result fails.
// Parentheses nest: in "join(a(b)c)" the argument text is "a(b)c".
const char *
call_spec_function (const char *p, bool *returned, const char *matched)
{
  // While the depth is above zero, do_spec_1 finishes the pending word at the end of each text.
  // The arguments therefore arrive as complete words, and so does the result, which is still
  // expanded before the depth drops.
  spec_function_depth++;
  const char *name = p;
  while (*p && *p != '(')
    {
      if (!spec_alnum_p (*p) && *p != '-' && *p != '_')
        fatal_error (0, "malformed spec function name");
      p++;
    }
  if (*p != '(')
    fatal_error (0, "no arguments for spec function");
  size_t name_length = p - name;
  const char *arguments = ++p;
  int depth = 1;
  for (; *p; p++)
    if (*p == '(')
      depth++;
    else if (*p == ')' && --depth == 0)
      break;
  if (*p != ')')
    fatal_error (0, "malformed spec function arguments");
  char *argument_text = strndup_or_exit (arguments, p - arguments);
  p++;
  char *function_name = strndup_or_exit (name, name_length);
  const spec_function_row *row = find_spec_function (name, name_length);
  if (!row)
    fatal_error (0, "unknown spec function %qs", function_name);

  spec_call_context saved;
  save_context (saved);
  if (expand_spec_text (argument_text, matched) < 0)
    fatal_error (0, "error in arguments to spec function %qs",
                 function_name);
  // expand_spec_text filled command_words with the argument words, so the handler sees them as
  // argc and argv.
  const char *result
    = row->handler ((int) command_words->length (), command_words->address ());
  restore_context (saved);
  free (argument_text);
  free (function_name);

  // The result is expanded as spec text in the caller's restored context. A null result adds
  // nothing and only clears *returned.
  if (result && do_spec_1 (result, 0, nullptr) < 0)
    p = nullptr;
  if (returned)
    *returned = result != nullptr;
  spec_function_depth--;
  return p;
}
