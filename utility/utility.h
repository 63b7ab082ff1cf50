/* Public header of the utility library: allocation that exits on failure,
   formatted strings, object stacks, argument vectors, paths and temporary
   files, hash tables, vectors, merge sort, MD5, the C++ demangler and
   character classes.

   Which allocator serves which job:
   - An object stack (obstack.h) holds many small objects that are built
     piece by piece or live and die together, and frees them in stack
     order or all at once: option and driver texts, the formatter's
     buffers, the expansion maps' location store.
   - The chunk pool (obstack.h) feeds the object stacks that are set up
     and released over and over with 64 KiB chunks kept for reuse, so
     they stop going to the heap.
   - Big blocks (big-block.h) hold the large stores that grow with the
     input and live for the whole run (the identifier table's slots,
     nodes and spellings), mapped directly and laid out for huge pages;
     an object stack can sit on them.
   - A vector (vec.h) holds an array that must stay contiguous and be
     indexed, grown at its end, or sorted; it moves when it grows, so
     nothing may keep a pointer into it across a push.  */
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
