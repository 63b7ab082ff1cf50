/* Fuzz target of the demangler: the first byte picks option bits, the rest
   is the mangled name, given to every entry point.  */
#include "utility/demangle.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Only the lengths are summed; the text itself is ignored.
void
count_output (const char *, uint64_t length, void *opaque)
{
  *static_cast<uint64_t *> (opaque) += length;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  // An empty input has no option byte.
  if (size < 1)
    return 0;
  static const unsigned option_sets[]
      = { 0, DEMANGLE_PARAMETERS, DEMANGLE_PARAMETERS | 0x2,
          DEMANGLE_PARAMETERS | DEMANGLE_BARE_TYPES,
          DEMANGLE_PARAMETERS | DEMANGLE_RETURN_AFTER,
          DEMANGLE_PARAMETERS | DEMANGLE_RETURN_OMIT,
          DEMANGLE_PARAMETERS | DEMANGLE_LONG_SUBSTITUTIONS | 0x2,
          DEMANGLE_PARAMETERS | DEMANGLE_UNLIMITED };
  // The low three bits pick one of the eight sets.
  unsigned options = option_sets[data[0] & 7];
  std::string name (reinterpret_cast<const char *> (data + 1), size - 1);
  // Cuts the name at its first NUL, matching what the C entry points read.
  name = name.c_str ();
  free (demangle_to_text (name.c_str (), options));
  uint64_t total = 0;
  demangle_to_sink (name.c_str (), options, count_output, &total);
  // Bit 0x8 adds the Java-style calls.
  if (data[0] & 0x8)
    {
      free (demangle_to_text (name.c_str (), options | DEMANGLE_JAVA_STYLE));
      free (demangle_java_to_text (name.c_str ()));
    }
  int ctor, dtor;
  // The kinds found are discarded; only the call runs.
  demangle_ctor_dtor_kind (name.c_str (), &ctor, &dtor);
  return 0;
}
