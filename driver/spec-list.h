/* The list of named specs that %(name) expands, and the reader of specs
   files, the driver's configuration language.  */
#ifndef TAV_DRIVER_SPEC_LIST_H
#define TAV_DRIVER_SPEC_LIST_H

#include "driver/builtin-specs.h"

/* Null until the list is first built; run-time nodes go to its front.  */
extern static_spec_row *spec_list_head;

void define_named_spec (const char *name, const char *value, bool user);
/* The node named NAME, or null.  */
static_spec_row *find_named_spec (const char *name, size_t length);
/* MAIN: the driver's own specs file, whose '%' lines are not commands.
   USER: a -specs= file, or one it includes.  */
void load_specs_file (const char *name, bool main, bool user);
const char *skip_spec_file_blanks (const char *p);
/* Prints the spec list for -dumpspecs.  */
void dump_spec_list (void);

#endif
