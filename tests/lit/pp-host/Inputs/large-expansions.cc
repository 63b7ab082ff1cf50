// G copies its argument 4096 times through twelve doubling D layers, and V yields x.
#define D(x) x x
#define G(x) D(D(D(D(D(D(D(D(D(D(D(D(x))))))))))))
#define V(...) __VA_OPT__(x)
V(G(a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a))
V(G(a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a))
#include "comment.h"
