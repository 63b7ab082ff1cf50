X Y Z W M
#assert machine(arm)
#assert machine(arm)
#if #machine(arm) && #machine && !#machine(x86) && #cpu(a64)
yes
#endif
#unassert machine
#if #machine
no
#endif
#assert
#assert 3
#assert p(
#assert p()
#assert p x
#define f(a, b) a b
f(1) f(1,2,3)
f(1,
