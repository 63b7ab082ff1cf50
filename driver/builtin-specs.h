/* The specs compiled into the driver: the static spec rows with their value
   variables, the link command, the compilers table that maps suffixes and
   languages to the spec that compiles them, and how an input finds its
   row.  */
#ifndef TAV_DRIVER_BUILTIN_SPECS_H
#define TAV_DRIVER_BUILTIN_SPECS_H

#include <cstddef>
#include <cstdint>

/* A named spec.  The static rows are a fixed table; nodes that specs files
   add at run time keep their value in their own slot.  */
struct static_spec_row
{
  const char *name;
  const char *value_slot;
  const char **value_ref;
  static_spec_row *next;
  int32_t name_length;
  unsigned char user_set;
  /* The value is a heap text owned by the row.  */
  unsigned char allocated;
  const char *default_value;
};

struct compiler_row
{
  /* A suffix, "-" for standard input, or "@" and a language.  */
  const char *key;
  /* "@LANGUAGE" redirects; "#LANGUAGE" names a compiler not installed.  */
  const char *spec;
  const char *cpp_spec;
  int32_t combinable;
};

/* The value variable of every static spec: spec_asm, spec_cpp, ...  */
#define SPEC(NAME, VALUE) extern const char *spec_##NAME;
#define SPEC_VERSION(NAME)
#define SPEC_MULTILIB(NAME, VALUE) extern const char *spec_##NAME;
#define LINK_COMMAND(VALUE)
#define ASM_CPU_SPEC(VALUE)
#include "driver/builtin-specs.def"
#undef SPEC
#undef SPEC_VERSION
#undef SPEC_MULTILIB
#undef LINK_COMMAND
#undef ASM_CPU_SPEC

enum
{
  static_spec_count = 45,
  builtin_compiler_count = 100
};

extern static_spec_row static_spec_rows[static_spec_count];
extern const char *spec_link_command;
extern const char builtin_link_command[];
/* A built-in row of the compilers table.  It holds its key and the offset
   of its spec in one read-only array instead of pointers, so that the table
   needs no relocation at the start of a static position-independent driver;
   the run's table is made of pointer rows when it is copied.  */
struct builtin_compiler_row
{
  char key_text[24];
  uint32_t spec_offset;
  bool has_cpp_spec;
  int32_t combinable;

  const char *key () const { return key_text; }
  const char *spec () const;
  /* The cpp spec when the row runs the preprocessor with it, else null.  */
  const char *cpp_spec () const;
};

extern const builtin_compiler_row builtin_compilers[builtin_compiler_count];
/* The run's table: the built-in rows, then those of specs files, then an
   all-zero row.  */
extern compiler_row *compilers;
extern int compiler_count;

/* Links the static rows in table order; the last one's next is NEXT.  */
static_spec_row *link_static_spec_rows (static_spec_row *next);
void load_builtin_specs (void);
/* Replaces the value of the static row whose variable VALUE_REF is.  */
void set_static_spec (const char **value_ref, const char *value,
                      bool allocated);
void copy_builtin_compilers (void);
const compiler_row *find_compiler_row (const char *name, size_t length,
                                       const char *language);

#endif
