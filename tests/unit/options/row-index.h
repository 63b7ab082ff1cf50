// The table row of an option text, found by a plain scan so that the tests
// do not depend on the lookup they check.
#ifndef TAV_TESTS_UNIT_OPTIONS_ROW_INDEX_H
#define TAV_TESTS_UNIT_OPTIONS_ROW_INDEX_H

#include "options/options.h"

#include <cstring>

inline size_t
row (const char *text)
{
  for (size_t i = 0; i < option_row_count; i++)
    if (strcmp (option_table[i].text (), text) == 0)
      return i;
  return option_index_unknown;
}

#endif
