first __LINE__
#if 0
plain code (a, b) + c; "str" 'c' x = 1.5e+3f; // comment
/* a block comment */ int y; /* another */
#define IGNORED 1
  /* a comment before */ # if 1
  nested;
  #endif
/* a comment
   over lines */ #else
kept __LINE__
#endif
#ifdef NOTDEFINED
a line with a xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx long tail
/* this comment hides
#endif
   the directive */
%:else
digraph __LINE__
#endif
#if 0
a line continued \
#endif is not a directive
// a line comment continued \
#endif is hidden too
don't stop at the apostrophe
"a string that does not end
#endif
after __LINE__ __COUNTER__
