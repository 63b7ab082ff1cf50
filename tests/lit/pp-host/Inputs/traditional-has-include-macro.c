/* Puts __has_include in object-like and function-like macro bodies, then expands each. */
#define H __has_include("traditional-inc.h") z
H
#define G(x) __has_include(x) x
G(<none.h>)
