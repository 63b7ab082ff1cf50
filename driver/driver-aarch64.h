/* Host processor detection for -march=native, -mcpu=native and
   -mtune=native: the host's processor description is matched against the
   target's processor table and turned back into an option text.  */
#ifndef TAV_DRIVER_DRIVER_AARCH64_H
#define TAV_DRIVER_DRIVER_AARCH64_H

#include "utility/vec.h"

/* An ordered set of texts, each an allocated copy.  */
struct cpuinfo_word_set
{
  vec<char *> *words = nullptr;
};

const char *find_cpuinfo_field (const char *line, const char *field);
void split_cpuinfo_features (const char *text, cpuinfo_word_set *set);
bool cpuinfo_word_set_contains (const cpuinfo_word_set *set,
                                const char *word);
void release_cpuinfo_word_set (cpuinfo_word_set *set);

/* The spec function "local_cpu_detect": ARGV[0] is "arch", "cpu" or
   "tune".  Returns an allocated option text, or null when the host cannot
   be described.  */
const char *host_detect_local_cpu (int argc, const char **argv);

#endif
