/* Public header of the utility library: allocation that exits on failure,
   formatted strings, object stacks, argument vectors, paths and temporary
   files, hash tables, vectors, merge sort, MD5, the C++ demangler and
   character classes.  */
#ifndef TAV_UTILITY_UTILITY_H
#define TAV_UTILITY_UTILITY_H

#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"
#include "utility/obstack.h"
#include "utility/tgc.h"
#include "utility/md5.h"
#include "utility/argvec.h"
#include "utility/paths.h"
#include "utility/hash-common.h"
#include "utility/open-hash.h"
#include "utility/hash-table.h"
#include "utility/vec.h"
#include "utility/merge-sort.h"
#include "utility/alloc-stats.h"
#include "utility/pex.h"
#include "utility/regex.h"
#include "utility/demangle.h"

#endif
