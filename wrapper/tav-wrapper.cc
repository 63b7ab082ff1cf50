/* Archive-tool wrapper; the tool it wraps is fixed at build time.  */
int
main (int argc, char **argv)
{
  (void) argc;
  (void) argv;
  return 0;
}
