/* Public header of the driver core: the main sequence and the parts of
   the driver that the personalities and the tests reach.  */
#ifndef TAV_DRIVER_DRIVER_H
#define TAV_DRIVER_DRIVER_H

#include "driver/command-line.h"
#include "driver/driver-aarch64.h"
#include "driver/driver-options.h"
#include "driver/driver-state.h"
#include "driver/dump-names.h"
#include "driver/env-manager.h"
#include "driver/search-paths.h"
#include "driver/spec-interp.h"
#include "driver/temporaries.h"
#include "driver/builtin-specs.h"
#include "driver/spec-list.h"
#include "driver/multilib.h"
#include "driver/setup-specs.h"
#include "driver/spec-functions.h"
#include "driver/crash-repro.h"

/* Runs one driver invocation and gives the process exit status.  */
int run_driver (driver_session *session, int argc, char **argv);
void init_driver_globals (driver_session *session);
bool prepare_inputs (driver_session *session);
void final_cleanup (void);
int compute_exit_code (void);
int handle_print_options (void);
void print_configuration_banner (FILE *stream);
void do_spec_on_infiles (driver_session *session);
void maybe_run_linker (driver_session *session, const char *argv0);
/* Exports MAKEFLAGS without a jobserver word that names descriptors this
   process cannot reach, so the link-time programs do not try them.  */
void drop_stale_jobserver (void);

#endif
