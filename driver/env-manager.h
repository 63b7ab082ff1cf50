/* The one way the driver reads and exports environment variables, and the
   routines that build the variables its sub-programs read.  Exported texts
   are finished objects of `env_text_obstack` and stay valid until exit,
   because putenv keeps the text itself.  */
#ifndef TAV_DRIVER_ENV_MANAGER_H
#define TAV_DRIVER_ENV_MANAGER_H

#include "utility/obstack.h"
#include "utility/vec.h"

struct env_manager
{
  struct saved_value
  {
    char *name;
    char *value;
  };

  unsigned char can_restore;
  unsigned char debug;
  vec<saved_value> *saved;

  void set_modes (bool can_restore_flag, bool debug_flag);
  const char *getenv (const char *name);
  int xput (const char *text);
  void restore (void);
};

extern env_manager env;
extern obstack env_text_obstack;

/* A fresh start of `env_text_obstack`; texts already finished stay.  */
void setup_env_text_obstack (void);
/* Appends TEXT in single quotes, each quote inside it written '\''.  */
void append_shell_quoted (obstack *o, const char *text);

void export_switches_to_env (void);
void export_driver_name (const char *argv0);
void export_weldrun_path (void);
/* A new copy of PATH with a backslash before each blank and tab, for paths
   that reach linker plug-in options unquoted.  */
char *escape_blanks (const char *path);
void export_offload_targets (void);
/* WEAVER_AS_OPTIONS, when the assembler-option vector holds words.  */
void export_assembler_options (void);

#endif
