/* What the fuzz targets share: a scratch directory of their own, a way back
   from a library's exit on bad input, confinement of what a target may
   open, delete or run, and the sweep of the stack trace library's
   anonymous mappings after each input.  */
#ifndef TAV_FUZZ_FUZZ_SUPPORT_H
#define TAV_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* A new directory under the temporary directory ($TMPDIR, else /dev/shm
   where it may be written, else /tmp), made on the first call and removed
   with its contents when the process ends; ends in "/".  */
const std::string &fuzz_scratch_dir ();

/* Whether PATH names something inside the scratch directory: it starts
   with the directory's name and has no ".." component.  */
bool fuzz_path_in_scratch (const char *path);

/* Removes every file the scratch directory holds (not the directory).  */
void fuzz_clear_scratch ();

/* Runs BODY (ARG); a call of exit with status 1 inside it (how the
   libraries end on bad input) comes back here instead and gives true.  Any
   other status is a fault and aborts.  With FREE_LEFTOVERS, the blocks that
   BODY allocated and had not freed when it exited are freed: only for
   code that keeps nothing of a call that ends that way.  */
bool fuzz_run_catching_exit (void (*body) (void *), void *arg,
                             bool free_leftovers);

/* While on, files may be opened and deleted only inside the scratch
   directory ("/dev/null" and "/dev/urandom" may be read, and the engine
   may write the input of a crash or timeout where its -artifact_prefix= or
   -exact_artifact_path= says) and no program may be started: a start
   aborts, since nothing under test should try.  */
void fuzz_confine (bool on);

/* Records every anonymous mapping made from now on, until the sweep
   unmaps them all; mappings of the fuzzing engine itself stay unseen.  */
void fuzz_watch_mappings ();
void fuzz_sweep_mappings ();

/* Splits DATA at every byte SEPARATOR into at most LIMIT pieces (the last
   one takes the rest).  */
std::vector<std::string> fuzz_split (const uint8_t *data, size_t size,
                                     char separator, size_t limit);

#endif
