/* From the command line to settings, switches and inputs: @file expansion,
   decoding, and `process_command`, which applies every option with the
   driver's handler set and derives the prefixes and names that depend on
   the options as a whole.  */
#ifndef TAV_DRIVER_COMMAND_LINE_H
#define TAV_DRIVER_COMMAND_LINE_H

struct driver_session;
struct parsed_option;

void expand_response_files_in_argv (driver_session *session, int *argc,
                                    char ***argv);
void decode_command_line (driver_session *session, int argc, char **argv);
void process_command (unsigned option_count, parsed_option *options);
bool keep_unknown_option (const parsed_option *decoded);
void keep_other_language_option (const parsed_option *decoded,
                                 unsigned language_mask);
void report_unused_switches (driver_session *session);

/* Spec set-up: the command line, the compilers table and the specs
   files, then the switch validation.  */
void setup_specs (driver_session *session);
void validate_switches_from_specs (void);

#endif
