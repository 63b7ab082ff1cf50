/* The host's settings of one preprocessing run.  A state embeds one copy;
   hosts adjust it before set-up completes, and the option library keeps
   the warning members in step with its own option variables.  Members
   without a fixed default are filled from the language table.  */
#ifndef TAV_LIBVESK_PREPROCESSOR_SETTINGS_H
#define TAV_LIBVESK_PREPROCESSOR_SETTINGS_H

#include <cstddef>

struct preprocessor_settings
{
  int language = 0;
  bool is_cxx = false;
  bool is_objc = false;
  bool drop_comments = true;
  bool drop_comments_in_macros = true;
  bool accept_trigraphs = false;
  bool accept_digraphs = false;
  bool extra_number_forms = false;
  bool prefixed_unicode_literals = false;
  bool u8_char_literals = false;
  bool raw_string_literals = false;
  bool list_include_names = false;
  bool warn_deprecated_forms = true;
  bool warn_comment_nesting = false;
  bool warn_time_macros = false;
  /* 0 off, 1 on, 2 decided once the options are final.  */
  unsigned char warn_trigraph_use = 2;
  bool warn_multichar_constants = true;
  bool warn_traditional_diffs = false;
  bool warn_long_long_constants = false;
  bool warn_directive_trailing_tokens = true;
  bool warn_sign_change_in_if = false;
  bool warn_variadic_forms = true;
  bool warn_builtin_redefinition = true;
  unsigned char fallthrough_comment_level = 0;
  bool use_header_maps = false;
  bool dollar_in_identifiers = true;
  bool ucn_identifiers = false;
  bool warn_dollar_use = true;
  bool warn_undefined_in_if = false;
  bool warn_defined_from_macro = false;
  bool warn_unused_macro_defs = false;
  bool c99_features = false;
  bool strict_iso = false;
  bool pedantic = false;
  bool input_preprocessed = false;
  unsigned char macro_expansion_tracking = 2;
  bool cxx_operator_words = true;
  bool warn_cxx_operator_words = false;
  bool traditional_mode = false;
  bool user_defined_literals = false;
  bool warn_literal_suffix_spacing = true;
  bool numeric_literal_extensions = true;
  bool c11_identifier_chars = false;
  bool xid_identifier_chars = false;
  bool binary_literals = false;
  bool quote_digit_separators = false;
  bool decimal_float_constants = false;
  bool va_opt_support = false;
  bool scope_token = false;
  bool elifdef_directives = false;
  bool standard_warning_directive = false;
  bool cxx_modules = false;
  bool size_t_suffixes = false;
  bool delimited_escapes = false;
  bool true_false_in_if = false;
  const char *narrow_charset_name = "UTF-8";
  const char *wide_charset_name = nullptr;
  const char *input_charset_name = "UTF-8";
  /* Source files of at least this many bytes in UTF-8 are mapped rather
     than read.  A read copies the file into a block the allocator reuses
     from file to file, where a mapping costs its set-up and tear-down and
     a copying fault on each page that line cleaning writes to, again each
     time the file is included: a run that includes a header of 450 KB
     with many spliced lines 27 times took 1 to 2 % more processor time
     with the header mapped than read on a quiet machine, and 6 % more on
     a busy one.  A file of several MiB, too large for a reused block,
     costs more read: 6 % more for a run on one of 6 MB.  */
  size_t map_files_from = 1024 * 1024;
  int normalization_check = 1;
  /* -1 unset, 0 off, above 0 on.  */
  signed char compat_c90_warnings = -1;
  signed char compat_c23_warnings = -1;
  unsigned char compat_cxx11_warnings = 0;
  unsigned char bidi_warning_mode = 1;
  unsigned char warn_bad_utf8 = 0;
  int deps_kind = 0;
  int deps_output_format = 0;
  bool deps_missing_headers = false;
  bool deps_phony_rules = false;
  bool deps_module_lines = false;
  bool deps_skip_main_file = false;
  bool deps_with_output = false;
  size_t if_precision = 64;
  size_t char_bits = 8;
  size_t int_bits = 32;
  size_t wchar_bits = 32;
  bool char_is_unsigned = false;
  bool wchar_is_unsigned = true;
  bool u8char_is_unsigned = true;
  bool big_endian_units = true;
  bool stdc_zero_in_system_headers = false;
  bool directives_only_mode = false;
  bool shorten_system_header_paths = true;
  int include_depth_limit = 200;
  /* How many contexts deep traditional mode looks for a function-like
     macro's own expansion before calling its use recursive.  */
  int traditional_recursion_depth = 20;
  /* A host's bound on the work of one run: the tokens (in traditional
     mode, the bytes of text) that macro expansions may produce, each
     expansion counting at least one.  Once spent, every further macro
     expands to nothing.  0 sets no bound.  */
  size_t expansion_budget = 0;
  /* Whether the argument gatherer may take the tokens the expanded stream
     would hand over untouched straight from the innermost context, and
     let arguments share that context's arrays.  Off, every token goes
     through the stream and every argument is copied: the same tokens at
     the same locations, more slowly, which is how the shortcuts are
     checked.  */
  bool stream_shortcuts = true;
  /* Whether the lines of a skipped group that ask for nothing but their
     names and their places in the line map are passed by a scan of their
     bytes.  Off, every skipped line is lexed token by token: the same
     reports at the same places, the same line map and the same state,
     more slowly, which is how the scan is checked.  */
  bool skipped_line_scan = true;
  /* Whether the names in skipped groups go into the identifier table, as
     every name the lexer reads does.  Only a walk of the table can tell
     the difference: the order it finds the nodes in depends on every name
     ever put in.  A host that walks the table (a dump of the macros) keeps
     this on; off, the lines of a skipped group are passed without reading
     their names, in half the instructions.  The report of unused macros,
     which walks the table too, keeps the names whatever this says.  */
  bool intern_skipped_names = true;
  unsigned char main_file_search = 0;

  /* Warnings the option library pairs with its variables that no part of
     the lexer or the directives reads directly.  */
  bool warn_cxx20_compat = false;
  bool warn_invalid_pch = false;
  bool warn_missing_include_dirs = false;
  bool warn_unicode = true;
};

#endif
