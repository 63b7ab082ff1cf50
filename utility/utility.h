/* Public header of the utility library: allocation that exits on failure,
   formatted strings, object stacks, argument vectors, paths and temporary
   files, hash tables, vectors, merge sort, MD5 and character classes.  */
#ifndef TAV_UTILITY_UTILITY_H
#define TAV_UTILITY_UTILITY_H

#include "utility/assert-handler.h"
#include "utility/obstack.h"
#include "utility/tgc.h"
#include "utility/md5.h"
#include "utility/argvec.h"
#include "utility/paths.h"

#endif
