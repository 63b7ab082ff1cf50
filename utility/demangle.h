/* C++ symbol demangler: turns names mangled after the Itanium C++ ABI
   scheme (with the usual vendor extensions) into readable C++ text.  No
   heap memory is used while a name is parsed or printed; only result
   strings are handed to the caller, who frees them with free.  */
#ifndef TAV_UTILITY_DEMANGLE_H
#define TAV_UTILITY_DEMANGLE_H

#include <cstdint>

/* Option bits; every other bit is accepted and ignored.  */
enum : unsigned int
{
  DEMANGLE_PARAMETERS = 0x1,
  DEMANGLE_JAVA_STYLE = 0x4,
  DEMANGLE_LONG_SUBSTITUTIONS = 0x8,
  DEMANGLE_BARE_TYPES = 0x10,
  DEMANGLE_RETURN_AFTER = 0x20,
  DEMANGLE_RETURN_OMIT = 0x40,
  DEMANGLE_UNLIMITED = 0x40000,
};

/* Receives the output in NUL-terminated pieces of LENGTH characters.  */
typedef void (*demangle_sink_fn) (const char *text, uint64_t length,
                                  void *opaque);

/* Growable result text of the string-returning entries.  */
struct demangle_growable_text
{
  char *buffer;
  uint64_t length;
  uint64_t capacity;
  int failed;
};

char *demangle_to_text (const char *mangled, unsigned int options);
int demangle_to_sink (const char *mangled, unsigned int options,
                      demangle_sink_fn sink, void *opaque);
char *demangle_java_to_text (const char *mangled);
int demangle_java_to_sink (const char *mangled, demangle_sink_fn sink,
                           void *opaque);

/* Constructor or destructor variant 1 to 5 of a mangled name, else 0.  */
int demangle_ctor_kind (const char *mangled);
int demangle_dtor_kind (const char *mangled);
int demangle_ctor_dtor_kind (const char *mangled, int *ctor, int *dtor);

void demangle_append_growable (const char *text, uint64_t length,
                               void *growable);

#endif
