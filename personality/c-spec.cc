/* The C driver's personality.  Objective-C inputs linked without a static
   low-level runtime ask for the shared one explicitly.  */
#include "personality/personality.h"

#include <cstring>

#include "options/options.h"
#include "utility/alloc.h"

static bool
objective_c_input_p (const char *name)
{
  size_t n = strlen (name);
  return (n >= 3 && strcmp (name + n - 2, ".m") == 0)
         || (n >= 4 && strcmp (name + n - 3, ".mi") == 0);
}

int
lang_specific_driver (parsed_option **options, unsigned *option_count,
                      int *added_library_count)
{
  (void) added_library_count;
  unsigned count = *option_count;
  if (count < 2)
    return 0;
  bool objective_c = false;
  for (unsigned i = 1; i < count; i++)
    {
      const parsed_option &option = (*options)[i];
      if (option.option_index == OPT_static
          || option.option_index == OPT_static_libtav)
        return 0;
      if (option.option_index == option_index_input_file
          && objective_c_input_p (option.argument))
        objective_c = true;
    }
  if (!objective_c)
    return 0;
  /* The old array belongs to the caller's session; it is not freed.  */
  parsed_option *rebuilt = static_cast<parsed_option *> (
    malloc_or_exit ((count + 1) * sizeof (parsed_option)));
  memcpy (rebuilt, *options, count * sizeof (parsed_option));
  generate_option (OPT_shared_libtav, nullptr, 1, option_class_driver,
                   &rebuilt[count]);
  *options = rebuilt;
  *option_count = count + 1;
  return 0;
}

int
personality_before_link (void)
{
  return 0;
}
