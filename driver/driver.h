/* Public header of the driver core.  */
#ifndef TAV_DRIVER_DRIVER_H
#define TAV_DRIVER_DRIVER_H

#include "driver/driver-aarch64.h"

/* Runs one driver invocation and gives the process exit status.  */
int run_driver (int argc, char **argv);

#endif
