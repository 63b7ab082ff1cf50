/* The preprocessor's public face: the languages it knows, the severities and
   warning causes of its reports, the callbacks a host installs, and the
   life cycle of a preprocessing run.  */
#ifndef TAV_LIBVESK_PREPROCESSOR_H
#define TAV_LIBVESK_PREPROCESSOR_H

#include "libvesk/preprocessor-settings.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct preprocessor_state;
struct preprocessing_token;
struct ident_node;
struct ident_table;
struct line_map_set;
struct file_line_map;
struct ranged_location;
struct macro_def;
typedef uint32_t location_id;

/* Rows of the language table; the _ext rows are the dialects with
   extensions.  */
enum language_row
{
  lang_c89_ext,
  lang_c99_ext,
  lang_c11_ext,
  lang_c17_ext,
  lang_c23_ext,
  lang_c89,
  lang_c94,
  lang_c99,
  lang_c11,
  lang_c17,
  lang_c23,
  lang_cxx98_ext,
  lang_cxx98,
  lang_cxx11_ext,
  lang_cxx11,
  lang_cxx14_ext,
  lang_cxx14,
  lang_cxx17_ext,
  lang_cxx17,
  lang_cxx20_ext,
  lang_cxx20,
  lang_cxx23_ext,
  lang_cxx23,
  lang_cxx26_ext,
  lang_cxx26,
  lang_asm,
  LANGUAGE_ROW_COUNT
};

enum
{
  LANGUAGE_COLUMN_COUNT = 23
};

/* The severity of a report.  */
enum diag_level
{
  DL_WARNING = 0,
  /* Shown even inside system headers.  */
  DL_WARNING_SYSHDR = 1,
  DL_PEDWARN = 2,
  DL_ERROR = 3,
  DL_ICE = 4,
  DL_NOTE = 5,
  DL_FATAL = 6
};

/* The warning switch that governs a report; the host maps each to an
   option of its own.  */
enum warning_cause
{
  WC_NONE = 0,
  WC_DEPRECATED = 1,
  WC_COMMENT = 2,
  WC_TRIGRAPHS = 4,
  WC_MULTICHAR = 5,
  WC_TRADITIONAL = 6,
  WC_LONG_LONG = 7,
  WC_ENDIF_LABELS = 8,
  WC_VARIADIC_MACROS = 10,
  WC_BUILTIN_MACRO_REDEFINED = 11,
  WC_UNDEF = 13,
  WC_UNUSED_MACROS = 14,
  WC_NORMALIZE = 16,
  WC_WARNING_DIRECTIVE = 18,
  WC_LITERAL_SUFFIX = 19,
  WC_SIZE_T_LITERALS = 20,
  WC_DATE_TIME = 21,
  WC_PEDANTIC = 22,
  WC_C90_C99_COMPAT = 23,
  WC_C11_C23_COMPAT = 24,
  WC_CXX11_COMPAT = 25,
  WC_EXPANSION_TO_DEFINED = 27,
  WC_BIDIRECTIONAL = 28,
  WC_INVALID_UTF8 = 29,
  WC_UNICODE = 30
};

/* The host's callbacks.  A null entry means the host does not want that
   notice or, for a query, that the feature is absent; only
   emit_diagnostic is required.  */
struct preprocessor_hooks
{
  void (*on_new_line) (preprocessor_state *, const preprocessing_token *,
                       int reading_arguments);
  void (*on_enter_file) (preprocessor_state *, const file_line_map *);
  void (*on_working_dir) (preprocessor_state *, const char *);
  void (*on_include_directive) (preprocessor_state *, location_id,
                                const unsigned char *directive,
                                const char *header, int angled,
                                const preprocessing_token **comments);
  void (*on_macro_defined) (preprocessor_state *, location_id, ident_node *);
  void (*on_macro_undefined) (preprocessor_state *, location_id,
                              ident_node *);
  void (*on_ident_directive) (preprocessor_state *, location_id,
                              const unsigned char *text);
  void (*on_deferred_pragma) (preprocessor_state *, location_id);
  int (*pch_is_valid) (preprocessor_state *, const char *name, int fd);
  void (*pch_read) (preprocessor_state *, const char *name, int fd,
                    const char *header);
  const char *(*find_missing_header) (preprocessor_state *,
                                      const char *header,
                                      void **directory_slot);
  ident_node *(*expand_conditional_macro) (preprocessor_state *,
                                           const preprocessing_token *);
  bool (*emit_diagnostic) (preprocessor_state *, int level, int cause,
                           ranged_location *, const char *format,
                           va_list *args);
  void (*on_defined_macro_use) (preprocessor_state *, location_id,
                                ident_node *);
  void (*on_undefined_macro_use) (preprocessor_state *, location_id,
                                  ident_node *);
  void (*on_before_define) (preprocessor_state *);
  void (*on_macro_tested) (preprocessor_state *, location_id, ident_node *);
  int (*query_attribute) (preprocessor_state *, int standard_syntax);
  int (*query_builtin) (preprocessor_state *);
  int (*query_feature) (preprocessor_state *, int feature);
  void (*complete_lazy_macro) (preprocessor_state *, ident_node *,
                               unsigned index);
  macro_def *(*fetch_deferred_macro) (preprocessor_state *, location_id,
                                      ident_node *);
  int64_t (*query_build_epoch) (preprocessor_state *);
  const char *(*suggest_directive) (preprocessor_state *, const char *name,
                                    const char *const *candidates);
  void (*on_comment) (preprocessor_state *, location_id,
                      const unsigned char *text, size_t length);
  const char *(*rewrite_file_name) (const char *name);
  char *(*include_translation) (preprocessor_state *, line_map_set *,
                                location_id, const char *path);
};

/* Life cycle.  */
preprocessor_state *create_preprocessor (int language,
                                         ident_table *host_identifiers,
                                         line_map_set *maps,
                                         ident_table *host_poison_table);
void destroy_preprocessor (preprocessor_state *state);
void finish_preprocessing (preprocessor_state *state, FILE *make_stream,
                           FILE *module_stream);
void select_language (preprocessor_state *state, int language);
preprocessor_settings *get_preprocessor_settings (preprocessor_state *state);
preprocessor_hooks *get_preprocessor_hooks (preprocessor_state *state);
void set_preprocessor_hooks (preprocessor_state *state,
                             const preprocessor_hooks *hooks);
void set_line_map_set (preprocessor_state *state, line_map_set *maps);
line_map_set *get_line_map_set (preprocessor_state *state);
void finish_option_setup (preprocessor_state *state);
void define_standard_macros (preprocessor_state *state, bool hosted);
void register_builtin_names (preprocessor_state *state);
void reinstate_builtin_node (preprocessor_state *state, const char *name);
const char *cxx_operator_word (int token_kind);
location_id main_file_start (preprocessor_state *state);

/* The language table as data: row LANGUAGE's byte for COLUMN.  */
unsigned char language_table_byte (int language, int column);

/* Identifiers.  */
ident_node *lookup_identifier (preprocessor_state *state,
                               const unsigned char *text, size_t length);
bool identifier_is_macro (preprocessor_state *state,
                          const unsigned char *text, size_t length);
typedef int (*identifier_walk_fn) (void *state, ident_node *node,
                                   void *argument);
void walk_identifiers (preprocessor_state *state, identifier_walk_fn callback,
                       void *argument);

/* The converting file reader: a whole file in a named character set as
   UTF-8.  All zero on failure; the caller frees the allocation.  */
struct decoded_file_text
{
  void *allocation;
  const char *text;
  size_t length;
};

decoded_file_text read_file_as_utf8 (const char *path, const char *charset);

#endif
