#define A 1
/* c
 # not a directive */ int a = A; // x \
 # still the comment
/* before */ #define B 2
int b; #define C 3
#include "directives-only-inc.h"
const char *s = "a\
#b";
const char *r = R"x(
#c )" )x";
int n = 1'000 + 0x1'f; char q = '#';
#ifdef A
kept B A
#else
dropped
#endif
last