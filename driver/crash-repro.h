/* Crash reproduction: reruns a compiler proper that failed internally
   under -freport-bug and writes a reproducer when the fault repeats.  */
#ifndef TAV_DRIVER_CRASH_REPRO_H
#define TAV_DRIVER_CRASH_REPRO_H

/* ARGV is the crashed command as it ran; USE_PATH says whether its
   program was looked up on PATH, as the first run did.  */
void try_crash_reproduction (const char **argv, bool use_path);
int run_repro_attempt (const char **argv, bool use_path, const char *out_name,
                       const char *err_name, bool write_banner, bool append);
bool repro_outputs_equal (const char *name_a, const char *name_b);

#endif
