const char *r = R"a b(x)a b";
const char *l = R"0123456789abcdefg(x)0123456789abcdefg";
int x; /* never closed
#define NOT_A_DIRECTIVE
