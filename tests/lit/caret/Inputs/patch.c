/*
 * Prints a counter's current value plus a doubled argument.
 */
#include <stdio.h>
static int count = 0;

int
next (void)
{
  return count++;
}

int
twice (int x)
{
  return x + x;
}

int
main (void)
{
  /* Prints 2, since next() yields 0 and twice(1) yields 2. */
  printf ("%d\n", next () + twice (1));
  return 0;
}
