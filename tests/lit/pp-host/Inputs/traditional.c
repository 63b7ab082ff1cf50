/* Expands macros in traditional style: parameters inside quotes, split arguments, self reference,
   #include by macro and kept spacing. */
#define str(x) "x"
#define id(x) x
#define f() one
#define self self + 1
#define HDR "traditional-inc.h"
str(a"b\c") str(plain) id(a"b\c")
id(q
   r)
f() self
#include HDR
#if defined id && defined(str) && __has_include("traditional-inc.h")
"str id(x)" /* gone */ __LINE__
#endif
#define spaced(a)  a  +  " a  b "
spaced(1)
