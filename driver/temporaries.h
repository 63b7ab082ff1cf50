/* The driver's temporary files: the list deleted at the end of every run
   and the list deleted only when a compilation fails, and the handler that
   clears both when the driver is killed.  */
#ifndef TAV_DRIVER_TEMPORARIES_H
#define TAV_DRIVER_TEMPORARIES_H

struct temp_file_node
{
  const char *name;
  temp_file_node *next;
};

/* Newest first.  A fatal signal may walk them at any moment, so a list only
   ever gains complete nodes at its front or is emptied.  */
extern temp_file_node *volatile always_delete_list;
extern temp_file_node *volatile failure_delete_list;

void remember_temp_file (const char *name, bool always, bool on_failure);
void unlink_regular_file (const char *name);
void delete_always_temps (void);
/* Deletes the failure list's files; the list stays.  */
void delete_failure_temps (void);
/* Empties the failure list and leaves its files alone.  */
void forget_failure_temps (void);
void on_fatal_signal (int signal_number);
/* Handlers for SIGINT, SIGHUP, SIGTERM and SIGPIPE, except for those the
   parent left ignored.  */
void install_fatal_signal_handlers (void);

#endif
