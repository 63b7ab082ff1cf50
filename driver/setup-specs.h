/* Spec set-up: everything the specs need between the command line and the
   first compilation, in the order each step relies on.  */
#ifndef TAV_DRIVER_SETUP_SPECS_H
#define TAV_DRIVER_SETUP_SPECS_H

struct driver_session;

void setup_specs (driver_session *session);
/* Expands SPEC and applies its words as further command-line options.  */
void apply_self_spec (const char *spec);

#endif
