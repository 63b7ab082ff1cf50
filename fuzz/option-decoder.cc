/* Fuzz target of the option decoder over whole argument vectors: the first
   byte picks the language mask, the rest are the words after the program
   name, separated by NUL bytes.  Decoding is followed by the pruning of
   options that later ones cancel.  */
#include "fuzz/fuzz-support.h"
#include "options/decode.h"
#include "options/option-table.h"
#include "utility/obstack.h"

#include <cstdlib>

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static void *base;
  if (!base)
    {
      prepare_option_obstack ();
      base = obstack_allocate (&option_obstack, 1);
    }
  if (size < 1)
    return 0;
  /* The driver's own mask, and the languages the drivers pass on.  */
  static const uint32_t masks[]
      = { option_class_driver, option_class_driver | 1u << 3,
          option_class_driver | 1u << 4, option_class_driver | 1u << 6,
          1u << 3, 1u << 4, 1u << 6, 0 };
  uint32_t mask = masks[data[0] & 7];
  std::vector<std::string> words
      = fuzz_split (data + 1, size - 1, '\0', 256);
  words.insert (words.begin (), "tav");
  std::vector<char *> pointers;
  for (std::string &word : words)
    pointers.push_back (word.data ());
  pointers.push_back (nullptr);

  parsed_option *decoded = nullptr;
  unsigned count = 0;
  decode_argument_vector ((int) words.size (), pointers.data (), mask,
                          &decoded, &count);
  prune_options (&decoded, &count);
  free (decoded);
  /* Decoding makes its texts on the option obstack, which a run never
     frees; give them back so that millions of inputs fit.  */
  obstack_release_to (&option_obstack, base);
  base = obstack_allocate (&option_obstack, 1);
  return 0;
}
