/* Stand-ins for the neighbours of the macro stage that other stages
   provide (traditional mode, include search, the pragma operator); each
   goes when its real implementation arrives.  */
#include "libvesk/macro.h"

macro_def *
trad_parse_definition (preprocessor_state *, ident_node *)
{
  return nullptr;
}

bool
trad_definitions_differ (const macro_def *, const macro_def *)
{
  return true;
}

bool
trad_fetch_line (preprocessor_state *)
{
  return false;
}

char *
read_header_name_tokens (preprocessor_state *)
{
  return nullptr;
}

bool
header_would_be_found (preprocessor_state *, const char *, bool, int)
{
  return false;
}

include_file *
main_include_file (preprocessor_state *)
{
  return nullptr;
}

const char *
include_file_name (const include_file *)
{
  return nullptr;
}

const struct stat *
include_file_status (const include_file *)
{
  return nullptr;
}

int
pragma_operator (preprocessor_state *, location_id)
{
  return 0;
}
