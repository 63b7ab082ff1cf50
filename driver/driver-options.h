/* The driver's own option handler, first of its handler set: what each
   driver option does before the specs see it, and the option vectors that
   -Wp, -Wa and their -X forms fill.  */
#ifndef TAV_DRIVER_DRIVER_OPTIONS_H
#define TAV_DRIVER_DRIVER_OPTIONS_H

#include <cstddef>

#include "options/opts-common.h"
#include "utility/vec.h"

extern vec<char *> *preprocessor_options;
extern vec<char *> *assembler_options;
extern vec<char *> *linker_options;

option_handler_type driver_handle_option;

void push_preprocessor_option (const char *text, size_t length);
void push_assembler_option (const char *text, size_t length);
void push_linker_option (const char *text, size_t length);
bool validate_offload_target (const char *name, size_t length);

#endif
