#define id(x) x
#define f() one
f( )
id(1, 2)
#define bad(a b) a
#undef
__LINE__
id(open
