/* Entry point shared by the three compiler-driver programs.  */
#include "driver/driver.h"

int
main (int argc, char **argv)
{
  driver_session session (false, false);
  return run_driver (&session, argc, argv);
}
