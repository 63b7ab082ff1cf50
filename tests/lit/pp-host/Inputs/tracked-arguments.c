/* Nests ID around sums, and WRAP pastes '/' onto its argument's end. */
#define CAT(a, b) a ## b
#define WRAP(x) CAT(x, /)
#define ID(x) x
#define TWICE(x) ID(ID(x))
int a = ID(ID(1 + 2 + 3 + WRAP(4 + 5 /)));
#if TWICE(1 + 2 + 3 4 + 5)
#endif
