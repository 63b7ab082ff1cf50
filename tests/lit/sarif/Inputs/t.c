/* Sets x from foo on a tab-indented line and returns x + y over two lines. */
int main (void)
{
	int x = foo;
  return x +
         y;
}
