// A mapping made where memory was just given back to the system, as the
// next included file or big block mapped there would be.
#ifndef TAV_TESTS_UTILITY_FRESH_MAPPING_H
#define TAV_TESTS_UTILITY_FRESH_MAPPING_H

#include <cstddef>
#include <sys/mman.h>

// Maps LENGTH bytes exactly at START and reads every one of them: under
// AddressSanitizer a kept-memory mark left there by what lay there before
// is reported as the read meets it.  False when the place is taken.
inline bool
read_fresh_mapping_at (void *start, size_t length)
{
  void *mapping
    = mmap (start, length, PROT_READ,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapping == MAP_FAILED)
    return false;
  // A kernel that does not know the flag takes the address as a hint.
  if (mapping != start)
    {
      munmap (mapping, length);
      return false;
    }
  const volatile unsigned char *bytes
    = static_cast<const unsigned char *> (mapping);
  unsigned char any = 0;
  for (size_t i = 0; i < length; i++)
    any |= bytes[i];
  munmap (mapping, length);
  return any == 0;
}

#endif
