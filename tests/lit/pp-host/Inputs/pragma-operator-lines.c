#define ID(x) x
#define P _Pragma("unknown macro") int p;
#define F(x) x _Pragma("unknown in definition") x
#define NEST(x) ID(ID(x))
int a;



int b0;







_Pragma("unknown thing") int b;
int b2;










ID(_Pragma("unknown argument")) int c;
int c2;
ID(
  _Pragma("unknown later argument line")
) int d;
int d2;
P
int p2;
F(1)
int f2;
  _Pragma("unknown indented") int g; _Pragma("unknown second") int h;
int i;
NEST(_Pragma("unknown nested") int n;) int n2;
#include "pragma-operator-lines.h"
H int h2;
int e;
#line 100
int j;
_Pragma("unknown after line") int k;
int l;
#line 200 "renamed.c"
ID(int m;
   _Pragma("unknown renamed"))
int o;
