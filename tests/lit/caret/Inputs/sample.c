/* Computes foo as bar plus one and returns it from main. */
int main (void)
{
  int foo = bar + 1;
  return foo;
}
