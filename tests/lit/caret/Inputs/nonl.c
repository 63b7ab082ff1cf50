/* Defines two global ints, both zero-initialized by static storage. */
int a;
int b;
