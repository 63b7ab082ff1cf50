/* Stand-ins for the interfaces of seams.h until their implementations
   arrive: no backtrace frames, no caret display, no edit context, no
   text-art theme and no alternative text of a diagram.  */
#include "diagnostics/seams.h"

#include <cstddef>

stackscan_state *
stackscan_state_create (const char *, int, stackscan_error_fn, void *)
{
  return nullptr;
}

int
stackscan_walk (stackscan_state *, int, stackscan_frame_fn,
                stackscan_error_fn, void *)
{
  return 0;
}

void
print_source_excerpt (diagnostics_state *, ranged_location *, int,
                      text_formatter *)
{
}

fixit_workspace *
fixit_workspace_create (source_cache *)
{
  return nullptr;
}

void
fixit_workspace_destroy (fixit_workspace *)
{
}

void
fixit_workspace_add_hints (fixit_workspace *, ranged_location *)
{
}

char *
fixit_workspace_diff (fixit_workspace *, bool)
{
  return nullptr;
}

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
