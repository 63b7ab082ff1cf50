/* Stand-ins for the neighbours of the macro stage that other stages
   provide (traditional mode); each goes when its
   real implementation arrives.  */
#include "libvesk/macro.h"

macro_def *
trad_parse_definition (preprocessor_state *, ident_node *)
{
  return nullptr;
}

bool
trad_fetch_line (preprocessor_state *)
{
  return false;
}
