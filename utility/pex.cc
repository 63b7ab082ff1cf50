/* The host-independent half of process pipelines: which descriptor each
   stage reads, writes and reports to, the temporary files between stages,
   and the bookkeeping of children, statuses and times.  The host half is
   the operations table in pex-posix.cc.  */
#include "utility/pex.h"

#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

pex_pipeline *
pex_create_with_ops (int flags, const char *program_name,
                     const char *temp_base, const pex_operations *ops)
{
  // calloc leaves every count, pointer and flag at zero. next_input 0 makes the first stage read
  // standard input, and stderr_pipe -1 means no error pipe exists yet.
  pex_pipeline *pex = (pex_pipeline *) calloc_or_exit (1, sizeof *pex);
  pex->flags = flags;
  pex->program_name = program_name;
  pex->temp_base = temp_base;
  pex->next_input = 0;
  pex->stderr_pipe = -1;
  pex->ops = ops;
  return pex;
}

pex_pipeline *
pex_create (int flags, const char *program_name, const char *temp_base)
{
  return pex_create_with_ops (flags, program_name, temp_base,
                              &pex_os_operations);
}

static void
add_removal (pex_pipeline *pex, char *name)
{
  // The array grows by one slot each time. The pipeline owns every name in it and pex_release
  // removes the file and frees the name.
  pex->remove_names = (char **) realloc_or_exit (
      pex->remove_names, (size_t) (pex->remove_count + 1) * sizeof (char *));
  pex->remove_names[pex->remove_count++] = name;
}

/* The base followed by six letters that mkstemps replaces, unless the base
   already ends in them.  */
static char *
unique_name_from_base (const char *base)
{
  size_t length = strlen (base);
  // For example, base "/tmp/cc" becomes "/tmp/ccXXXXXX", while "/tmp/ccXXXXXX" is used as it is.
  // With a suffix length of 0, mkstemps replaces the last six letters and creates the file.
  bool has_template = length >= 6 && strcmp (base + length - 6, "XXXXXX") == 0;
  char *name = join_strings (base, has_template ? "" : "XXXXXX", nullptr);
  int fd = mkstemps (name, 0);
  if (fd < 0)
    {
      free (name);
      return nullptr;
    }
  // Only the name is kept. Later the file is opened again by name as OWN_TEMP, which requires it
  // to exist.
  close (fd);
  return name;
}

/* The file name of a stage's output in temporary-file mode (or of the file
   that feeds the first stage), with how it must be opened.  */
static char *
pex_stage_temp_name (pex_pipeline *pex, int flags, const char *name,
                     pex_output_kind *kind)
{
  *kind = PEX_OUTPUT_OWN_TEMP;
  // There are four cases. A name without PEX_NAME_IS_SUFFIX is the caller's own string, returned
  // uncopied and opened as PLAIN. A suffix with a base, such as "/tmp/x" and ".s", gives
  // "/tmp/x.s", which must be FRESH. A suffix without a base goes to temp_file_create. No name at
  // all yields a unique name. A null result means no temporary file could be made.
  if (name && !(flags & PEX_NAME_IS_SUFFIX))
    {
      *kind = PEX_OUTPUT_PLAIN;
      return (char *) name;
    }
  if (name)
    {
      if (pex->temp_base)
        {
          *kind = PEX_OUTPUT_FRESH;
          return join_strings (pex->temp_base, name, nullptr);
        }
      return temp_file_create (name);
    }
  if (!pex->temp_base)
    return temp_file_create (nullptr);
  return unique_name_from_base (pex->temp_base);
}

/* Waits for every child not yet waited for; 0 when a wait failed.  */
static int
pex_reap_children (pex_pipeline *pex, int abandon, const char **step,
                   int *errnum)
{
  // When every child has already been waited for, nothing is waited for twice and the call
  // succeeds.
  if (pex->waited_count >= pex->child_count)
    return 1;
  // Both arrays are sized to the full child count. realloc keeps the entries before waited_count,
  // so statuses already collected survive.
  size_t count = (size_t) pex->child_count;
  pex->statuses
      = (int *) realloc_or_exit (pex->statuses, count * sizeof (int));
  if (pex->flags & PEX_TIME_CHILDREN)
    pex->times = (pex_child_time *) realloc_or_exit (
        pex->times, count * sizeof (pex_child_time));
  int result = 1;
  for (int i = pex->waited_count; i < pex->child_count; i++)
    {
      pex_child_time *time = pex->times ? &pex->times[i] : nullptr;
      if (time)
        memset (time, 0, sizeof *time);
      pex->statuses[i] = 0;
      // A failed wait does not stop the loop; every remaining child is still waited for, and STEP
      // and ERRNUM hold the last failure.
      if (pex->ops->wait_child (pex, pex->children[i], &pex->statuses[i],
                                time, abandon, step, errnum)
          < 0)
        result = 0;
    }
  // Failed children count as waited too, so a later call never waits for them again.
  pex->waited_count = pex->child_count;
  return result;
}

/* Waits for every child; a failed wait leaves its error number in errno.  */
static bool
reap_setting_errno (pex_pipeline *pex)
{
  const char *step;
  int errnum;
  if (pex_reap_children (pex, 0, &step, &errnum))
    return true;
  errno = errnum;
  return false;
}

static void
forget_next_input_name (pex_pipeline *pex)
{
  // The name is freed only when this pipeline allocated it and no removal entry holds it;
  // otherwise it is the caller's string or an entry in remove_names.
  if (pex->next_input_name_owned)
    free (pex->next_input_name);
  pex->next_input_name = nullptr;
  pex->next_input_name_owned = 0;
}

/* Closes the descriptors a failed stage still owns.  */
static void
close_stage_fds (pex_pipeline *pex, int in, int out, int err)
{
  // A descriptor is closed only when it is neither -1 (never made) nor the standard descriptor it
  // would inherit: 0 for input, 1 for output and 2 for errors.
  if (in > 0)
    pex->ops->close_fd (pex, in);
  if (out > 1)
    pex->ops->close_fd (pex, out);
  if (err > 2)
    pex->ops->close_fd (pex, err);
}

/* Steps 1 and 2 of a stage: the descriptor it reads.  */
static const char *
stage_input (pex_pipeline *pex, int flags, int *in, int *errnum)
{
  // The stream from pex_open_input_file is closed first, so its buffered data is in the file
  // before the stage opens that file by name.
  if (pex->input_stream)
    {
      FILE *stream = pex->input_stream;
      pex->input_stream = nullptr;
      if (fclose (stream) == EOF)
        {
          *errnum = errno;
          return "closing pipeline input file";
        }
    }
  // In temporary-file mode, the previous stage's output is complete only once every earlier child
  // has ended, so they are reaped before the file is opened.
  if (pex->next_input_name)
    {
      const char *step = nullptr;
      if (!pex_reap_children (pex, 0, &step, errnum))
        return step;
      *in = pex->ops->open_input (pex, pex->next_input_name,
                                  (flags & PEX_BIN_STDIN) != 0);
      if (*in < 0)
        {
          *errnum = errno;
          return "open temporary file";
        }
      forget_next_input_name (pex);
      return nullptr;
    }
  *in = pex->next_input;
  if (*in < 0)
    {
      *errnum = 0;
      return "pipeline already complete";
    }
  return nullptr;
}

/* Step 3: the descriptor the stage writes.  */
static const char *
stage_output (pex_pipeline *pex, int flags, const char *out_name, int *out,
              int *errnum)
{
  int binary = (flags & PEX_BIN_STDOUT) != 0;
  int append = (flags & PEX_APPEND_STDOUT) != 0;
  if (flags & PEX_FINAL_STAGE)
    {
      // Setting -1 makes any later stage fail with "pipeline already complete".
      pex->next_input = -1;
      if (!out_name)
        {
          *out = 1;
          return nullptr;
        }
      pex_output_kind kind = PEX_OUTPUT_PLAIN;
      char *made = nullptr;
      const char *name = out_name;
      if (flags & PEX_NAME_IS_SUFFIX)
        {
          made = join_strings (pex->temp_base ? pex->temp_base : "",
                               pex->temp_base ? out_name : "", nullptr);
          name = made;
          // An appended file may already exist, so only a non-appending name built from a base is
          // required to be FRESH.
          if (pex->temp_base && !append)
            kind = PEX_OUTPUT_FRESH;
        }
      *out = pex->ops->open_output (pex, name, binary, append, kind);
      // errno is saved before free, so the error reported is the one from the open.
      int saved = errno;
      free (made);
      if (*out < 0)
        {
          *errnum = saved;
          return "open temporary output file";
        }
      return nullptr;
    }
  if (pex->flags & PEX_VIA_PIPES)
    {
      int fds[2];
      if (pex->ops->make_pipe (pex, fds, binary) < 0)
        {
          *errnum = errno;
          return "pipe";
        }
      // The read end becomes the next stage's input, so this pipe links this stage to the
      // following one.
      pex->next_input = fds[0];
      *out = fds[1];
      return nullptr;
    }
  pex_output_kind kind;
  char *name = pex_stage_temp_name (pex, flags, out_name, &kind);
  if (!name)
    {
      *errnum = 0;
      return "could not create temporary file";
    }
  // Appending to an existing file cannot demand a fresh one, so O_EXCL is dropped.
  if (append && kind == PEX_OUTPUT_FRESH)
    kind = PEX_OUTPUT_PLAIN;
  // Without PEX_KEEP_TEMPS, the removal list owns the name (a copy when it is the caller's), so
  // next_input_name is not owned. With PEX_KEEP_TEMPS, the file stays and the name is owned only
  // when it was made here.
  if (!(pex->flags & PEX_KEEP_TEMPS))
    {
      add_removal (pex, name == out_name ? strdup_or_exit (name) : name);
      pex->next_input_name_owned = 0;
    }
  else
    pex->next_input_name_owned = name != out_name;
  pex->next_input_name = name;
  *out = pex->ops->open_output (pex, name, binary, append, kind);
  if (*out < 0)
    {
      *errnum = errno;
      return "open temporary output file";
    }
  return nullptr;
}

/* Step 4: the descriptor the stage reports errors to.  */
static const char *
stage_error (pex_pipeline *pex, int flags, const char *err_name, int *err,
             int *errnum)
{
  if (err_name && (flags & PEX_STDERR_TO_PIPE))
    {
      *errnum = 0;
      return "both ERRNAME and PEX_STDERR_TO_PIPE specified.";
    }
  // Once a stage has taken the error pipe, every later stage is refused, so that stage must be the
  // last one run.
  if (pex->stderr_pipe >= 0)
    {
      *errnum = 0;
      return "PEX_STDERR_TO_PIPE used in the middle of pipeline";
    }
  if (err_name)
    {
      *err = pex->ops->open_output (pex, err_name,
                                    (flags & PEX_BIN_STDERR) != 0,
                                    (flags & PEX_APPEND_STDERR) != 0,
                                    PEX_OUTPUT_PLAIN);
      if (*err < 0)
        {
          *errnum = errno;
          return "open error file";
        }
      return nullptr;
    }
  if (flags & PEX_STDERR_TO_PIPE)
    {
      int fds[2];
      if (pex->ops->make_pipe (pex, fds, (flags & PEX_BIN_STDERR) != 0) < 0)
        {
          *errnum = errno;
          return "pipe";
        }
      // The read end is kept for pex_open_error_reader.
      pex->stderr_pipe = fds[0];
      *err = fds[1];
      return nullptr;
    }
  *err = 2;
  return nullptr;
}

const char *
pex_run_stage_env (pex_pipeline *pex, int flags, const char *executable,
                   char *const *argv, char *const *env, const char *out_name,
                   const char *err_name, int *errnum)
{
  // The -1 values let close_stage_fds skip descriptors not yet made.
  int in = -1, out = -1, err = -1;
  *errnum = 0;
  // Input must come before output. stage_input takes the previous temp name or read end, and
  // stage_output then replaces next_input_name or next_input with the ones for the following
  // stage.
  const char *step = stage_input (pex, flags, &in, errnum);
  if (!step)
    step = stage_output (pex, flags, out_name, &out, errnum);
  if (!step)
    step = stage_error (pex, flags, err_name, &err, errnum);
  if (!step)
    {
      // In pipe mode, the read end just made for the next stage is also closed in this child.
      int close_in_child = (pex->flags & PEX_VIA_PIPES) ? pex->next_input : -1;
      pid_t pid
          = pex->ops->spawn_child (pex, flags, executable, argv, env, in, out,
                                   err, close_in_child, &step, errnum);
      if (pid >= 0)
        {
          // Children are recorded in spawn order, and that index is the one used for their
          // statuses and times.
          pex->children = (pid_t *) realloc_or_exit (
              pex->children,
              (size_t) (pex->child_count + 1) * sizeof (pid_t));
          pex->children[pex->child_count++] = pid;
          return nullptr;
        }
      /* The back end has closed its copies when only the close failed;
         otherwise the descriptors are still the stage's own.  */
      if (strcmp (step, "close") == 0)
        return step;
    }
  // After any earlier failure, the descriptors this stage opened are closed here.
  close_stage_fds (pex, in, out, err);
  return step;
}

const char *
pex_run_stage (pex_pipeline *pex, int flags, const char *executable,
               char *const *argv, const char *out_name, const char *err_name,
               int *errnum)
{
  return pex_run_stage_env (pex, flags, executable, argv, nullptr, out_name,
                            err_name, errnum);
}

int
pex_get_status (pex_pipeline *pex, int count, int *statuses)
{
  if (!reap_setting_errno (pex))
    return 0;
  // Slots past the number of children are set to 0; with 2 children and COUNT 3, the third is 0.
  for (int i = 0; i < count; i++)
    statuses[i] = i < pex->child_count ? pex->statuses[i] : 0;
  return 1;
}

int
pex_child_times (pex_pipeline *pex, int count, pex_child_time *times)
{
  // Without PEX_TIME_CHILDREN no times are kept, and the call returns 0 without waiting.
  if (!(pex->flags & PEX_TIME_CHILDREN))
    return 0;
  if (!reap_setting_errno (pex))
    return 0;
  for (int i = 0; i < count; i++)
    if (i < pex->child_count)
      times[i] = pex->times[i];
    else
      memset (&times[i], 0, sizeof times[i]);
  return 1;
}

FILE *
pex_open_input_file (pex_pipeline *pex, int flags, const char *name)
{
  // An input file is allowed only on a fresh pipeline, before any stage has run and before any
  // other input has been set up.
  if (pex->child_count > 0 || pex->next_input != 0 || pex->next_input_name
      || pex->input_stream)
    {
      errno = EINVAL;
      return nullptr;
    }
  pex_output_kind kind;
  // The name is chosen as for a temporary-file stage's output. The caller writes through the
  // stream, and the first stage's stage_input closes it and then opens the same name.
  char *made = pex_stage_temp_name (pex, flags, name, &kind);
  if (!made)
    return nullptr;
  int binary = (flags & PEX_BIN_STDOUT) != 0;
  int fd = pex->ops->open_output (pex, made, binary, 0, kind);
  FILE *stream = fd >= 0 ? fdopen (fd, binary ? "wb" : "w") : nullptr;
  if (!stream)
    {
      int saved = errno;
      if (fd >= 0)
        close (fd);
      // A name different from NAME was allocated here and must be freed.
      if (made != name)
        free (made);
      errno = saved;
      return nullptr;
    }
  pex->input_stream = stream;
  pex->next_input_name = made;
  pex->next_input_name_owned = made != name;
  return stream;
}

FILE *
pex_open_input_pipe (pex_pipeline *pex, int binary)
{
  if (pex->child_count > 0 || pex->next_input != 0 || pex->next_input_name
      || pex->input_stream || !(pex->flags & PEX_VIA_PIPES))
    {
      errno = EINVAL;
      return nullptr;
    }
  int fds[2];
  if (pex->ops->make_pipe (pex, fds, binary) < 0)
    return nullptr;
  // The caller writes to this stream, and the read end becomes the first stage's standard input.
  FILE *stream = pex->ops->writer_from_fd (pex, fds[1], binary);
  if (!stream)
    {
      int saved = errno;
      pex->ops->close_fd (pex, fds[0]);
      pex->ops->close_fd (pex, fds[1]);
      errno = saved;
      return nullptr;
    }
  pex->next_input = fds[0];
  return stream;
}

FILE *
pex_open_output_reader (pex_pipeline *pex, int binary)
{
  if (pex->next_input_name)
    {
      // All children are waited for, so the last stage's output file is complete before it is
      // opened by name.
      if (!reap_setting_errno (pex))
        return nullptr;
      pex->output_reader = fopen (pex->next_input_name, binary ? "rb" : "r");
      forget_next_input_name (pex);
      return pex->output_reader;
    }
  // 0 (no stage has run) and -1 (the final stage wrote elsewhere) both give no reader.
  if (pex->next_input <= 0)
    return nullptr;
  pex->output_reader = pex->ops->reader_from_fd (pex, pex->next_input, binary);
  // The FILE now owns the descriptor, so -1 stops pex_release from closing it a second time.
  pex->next_input = -1;
  return pex->output_reader;
}

FILE *
pex_open_error_reader (pex_pipeline *pex, int binary)
{
  if (pex->stderr_pipe < 0)
    return nullptr;
  pex->error_reader = pex->ops->reader_from_fd (pex, pex->stderr_pipe, binary);
  // As with the output reader, the FILE now owns this descriptor.
  pex->stderr_pipe = -1;
  return pex->error_reader;
}

void
pex_release (pex_pipeline *pex)
{
  if (pex->next_input > 0)
    pex->ops->close_fd (pex, pex->next_input);
  if (pex->stderr_pipe > 0)
    pex->ops->close_fd (pex, pex->stderr_pipe);
  if (pex->input_stream)
    fclose (pex->input_stream);
  if (pex->output_reader)
    fclose (pex->output_reader);
  if (pex->error_reader)
    fclose (pex->error_reader);
  // Children that were never waited for are abandoned, receiving SIGTERM and then a wait. Clearing
  // PEX_TIME_CHILDREN means no times array is allocated during teardown.
  if (pex->waited_count == 0 && pex->child_count > 0)
    {
      const char *step;
      int errnum;
      pex->flags &= ~PEX_TIME_CHILDREN;
      pex_reap_children (pex, 1, &step, &errnum);
    }
  if (pex->next_input_name_owned)
    free (pex->next_input_name);
  free (pex->children);
  free (pex->statuses);
  free (pex->times);
  // The temporary files are removed only after the children have been reaped and the readers
  // closed.
  for (int i = 0; i < pex->remove_count; i++)
    {
      remove (pex->remove_names[i]);
      free (pex->remove_names[i]);
    }
  free (pex->remove_names);
  if (pex->ops->cleanup)
    pex->ops->cleanup (pex);
  free (pex);
}
