/* The fix-it edit context: the hints of successive reports applied to
   in-memory copies of the source lines they touch, given back as a unified
   diff or as the edited text of a file.  Columns of later hints refer to
   the original source, so every edited line remembers how its edits moved
   them.  One hint that cannot be applied spoils the whole context: a
   partial edit is never proposed.  */
#ifndef TAV_DIAGNOSTICS_EDIT_CONTEXT_H
#define TAV_DIAGNOSTICS_EDIT_CONTEXT_H

#include "diagnostics/splay-map.h"

struct source_cache;
struct ranged_location;

class fixit_workspace
{
public:
  source_cache *cache;
  bool valid;
  /* File name -> workspace_file.  */
  splay_map files;
};

void fixit_workspace_init (fixit_workspace *workspace, source_cache *cache);
void fixit_workspace_fini (fixit_workspace *workspace);
/* A workspace of its own on the heap, as the diagnostics state keeps it;
   destroying null does nothing.  */
fixit_workspace *fixit_workspace_create (source_cache *cache);
void fixit_workspace_destroy (fixit_workspace *workspace);

void fixit_workspace_add_hints (fixit_workspace *workspace,
                                ranged_location *location);
/* New texts the caller frees, or null.  */
char *fixit_workspace_diff (fixit_workspace *workspace, bool show_file_names);
char *fixit_workspace_content (fixit_workspace *workspace,
                               const char *file_name);
int fixit_workspace_effective_column (fixit_workspace *workspace,
                                      const char *file_name, int line,
                                      int column);

#endif
