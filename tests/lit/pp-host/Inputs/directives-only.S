# not a directive
#define X 1
#ifdef X
defined
#endif
#ifdef not
wrong
#endif
X end
