/* Entry point shared by the three compiler-driver programs.  */
#include "driver/driver.h"

int
main (int argc, char **argv)
{
  return run_driver (argc, argv);
}
