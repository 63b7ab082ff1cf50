/* Returns foo plus one from main, foo being declared nowhere here. */
int main (void)
{
  return foo + 1;
}
