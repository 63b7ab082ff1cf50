/* Declares ints on either side of an unknown _Pragma, then defines H as one. */
int in_header;
_Pragma("unknown header") int after;
#define H _Pragma("unknown from header")
