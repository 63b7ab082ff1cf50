/* Process pipelines: chains of child processes connected by pipes or by
   temporary files, with their wait statuses and times.  Nothing here prints
   or exits; a failed step comes back as a short step name and an error
   number (0 for a misuse).  Every contact with the system goes through one
   table of host operations.  */
#ifndef TAV_UTILITY_PEX_H
#define TAV_UTILITY_PEX_H

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

/* Pipeline flags, given to `pex_create`.  */
enum : int
{
  PEX_TIME_CHILDREN = 0x1,
  PEX_VIA_PIPES = 0x2,
  PEX_KEEP_TEMPS = 0x4
};

/* Run flags, given to each stage.  */
enum : int
{
  PEX_FINAL_STAGE = 0x1,
  PEX_USE_PATH = 0x2,
  PEX_NAME_IS_SUFFIX = 0x4,
  PEX_ERR_TO_OUT = 0x8,
  PEX_BIN_STDIN = 0x10,
  PEX_BIN_STDOUT = 0x20,
  PEX_STDERR_TO_PIPE = 0x40,
  PEX_BIN_STDERR = 0x80,
  PEX_APPEND_STDOUT = 0x100,
  PEX_APPEND_STDERR = 0x200
};

/* How open_output treats the name it is given.  */
enum pex_output_kind : int
{
  /* A file the caller named: created or truncated.  */
  PEX_OUTPUT_PLAIN = 0,
  /* A temporary name made here and not yet on disk: it must be created new,
     so that a file or link planted under the name is never written.  */
  PEX_OUTPUT_FRESH = 1,
  /* A temporary file this process has just created exclusively: reopened
     without following a link.  */
  PEX_OUTPUT_OWN_TEMP = 2
};

/* User time then system time, each as seconds and microseconds.  */
struct pex_child_time
{
  int64_t user_seconds;
  int64_t user_microseconds;
  int64_t system_seconds;
  int64_t system_microseconds;
};

struct pex_pipeline;

struct pex_operations
{
  int (*open_input) (pex_pipeline *, const char *name, int binary);
  int (*open_output) (pex_pipeline *, const char *name, int binary,
                      int append, pex_output_kind kind);
  pid_t (*spawn_child) (pex_pipeline *, int flags, const char *executable,
                        char *const *argv, char *const *env, int in, int out,
                        int err, int close_in_child, const char **step,
                        int *errnum);
  int (*close_fd) (pex_pipeline *, int fd);
  pid_t (*wait_child) (pex_pipeline *, pid_t pid, int *status,
                       pex_child_time *time, int abandon, const char **step,
                       int *errnum);
  int (*make_pipe) (pex_pipeline *, int *fds, int binary);
  FILE *(*reader_from_fd) (pex_pipeline *, int fd, int binary);
  FILE *(*writer_from_fd) (pex_pipeline *, int fd, int binary);
  void (*cleanup) (pex_pipeline *);
};

struct pex_pipeline
{
  int flags;
  const char *program_name;
  const char *temp_base;
  int next_input;
  char *next_input_name;
  int next_input_name_owned;
  int stderr_pipe;
  int child_count;
  pid_t *children;
  int *statuses;
  pex_child_time *times;
  int waited_count;
  FILE *input_stream;
  FILE *output_reader;
  FILE *error_reader;
  int remove_count;
  char **remove_names;
  const pex_operations *ops;
  void *backend_data;
};

extern const pex_operations pex_os_operations;

pex_pipeline *pex_create (int flags, const char *program_name,
                          const char *temp_base);
pex_pipeline *pex_create_with_ops (int flags, const char *program_name,
                                   const char *temp_base,
                                   const pex_operations *ops);
const char *pex_run_stage (pex_pipeline *pex, int flags,
                           const char *executable, char *const *argv,
                           const char *out_name, const char *err_name,
                           int *errnum);
const char *pex_run_stage_env (pex_pipeline *pex, int flags,
                               const char *executable, char *const *argv,
                               char *const *env, const char *out_name,
                               const char *err_name, int *errnum);
int pex_get_status (pex_pipeline *pex, int count, int *statuses);
int pex_child_times (pex_pipeline *pex, int count, pex_child_time *times);
FILE *pex_open_input_file (pex_pipeline *pex, int flags, const char *name);
FILE *pex_open_input_pipe (pex_pipeline *pex, int binary);
FILE *pex_open_output_reader (pex_pipeline *pex, int binary);
FILE *pex_open_error_reader (pex_pipeline *pex, int binary);
void pex_release (pex_pipeline *pex);

#endif
