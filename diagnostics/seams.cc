/* Stand-ins for the interfaces of seams.h until their implementations
   arrive: no text-art theme and no alternative text of a diagram.  */
#include "diagnostics/seams.h"

#include <cstddef>

drawing_theme *
drawing_theme_create (int)
{
  return nullptr;
}

void
drawing_theme_destroy (drawing_theme *)
{
}

void
print_diagram_canvas (text_formatter *, const text_art_diagram *, int)
{
}

const char *
diagram_alternative_text (const text_art_diagram *)
{
  return "";
}
