#define X 1
#pragma push_macro("X")
#undef X
/* X is undefined here, so it stays X; after pop_macro it reads 1. */
X
#pragma pop_macro("X")
X
#pragma push_macro("Y")
#define Y 2
Y
#pragma pop_macro("Y")
Y
#pragma pop_macro("Z")
#pragma push_macro(X)
#define P(a) [a]
#pragma push_macro("P")
#define P 0
#pragma push_macro("P")
#undef P
#pragma pop_macro("P")
P(1)
#pragma pop_macro("P")
P(1)
#pragma TAV poison Q R 3
#pragma TAV warning "careful %s"
#pragma TAV error "stop"
#pragma TAV warning x
#pragma unknown thing(1)
_Pragma("unknown two") _Pragma(once)
#pragma TAV system_header
#pragma once
#pragma push_macro("__LINE__")
#undef __LINE__
#pragma pop_macro("__LINE__")
__LINE__
