/* The driver's main sequence.  */
#include "driver/driver.h"

int
run_driver (int argc, char **argv)
{
  (void) argc;
  (void) argv;
  return 0;
}
