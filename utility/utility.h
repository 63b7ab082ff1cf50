/* Public header of the utility library: allocation that exits on failure,
   formatted strings, object stacks, argument vectors, paths and temporary
   files, hash tables, vectors, merge sort, MD5, the C++ demangler and
   character classes.

   The memory map: which allocator serves which job, and every private
   scheme that keeps memory for its own reuse.  The comments at each
   scheme point here rather than repeat it.

   The allocators:
   - An object stack (obstack.h) holds many small objects that are built
     piece by piece or live and die together, and frees them in stack
     order or all at once: option and driver texts, the formatter's
     buffers.
   - The chunk pool (obstack.h, chunk-block-pool.cc) feeds the object
     stacks that are set up and released over and over with 64 KiB chunks
     kept for reuse, so they stop going to the heap.
   - Big blocks (big-block.h) hold the large stores that grow with the
     input and live as long as their owner, mapped directly in small
     pages (big-block.h says why not huge ones): the identifier table's
     slots, and object stacks on big blocks for its spellings
     (libvesk/symtab.cc), its nodes (libvesk/identifiers.cc), the token
     runs after the first (libvesk/lex-fetch.cc) and the expansion maps'
     packed locations (locations/line-map-expansion.cc).  A host may make
     them a line-map set's allocator too, as pp-host and the fuzz target
     do.  Their mappings, like every other, are measured in
     `system_page_size` (alloc.h).
   - A vector (vec.h) holds an array that must stay contiguous and be
     indexed, grown at its end, or sorted; it moves when it grows, so
     nothing may keep a pointer into it across a push.

   Kept memory.  Memory waiting for reuse is marked with `memory_kept`
   and handed out again with `memory_reused` (kept-memory.h), so that
   under AddressSanitizer a stale pointer into it is reported.  The
   schemes that do so:
   - Pool blocks (libvesk/memory-block.cc): blocks of 8,000 bytes or more
     from malloc on the state's free list, which `pool_block_release`
     keeps and `pool_block_get` reuses.  The definition pool and the
     scratch chain are carved from them; `scratch_reserve` reuses the
     room it hands out.
   - Context blocks (libvesk/memory-block.cc): the expansion contexts'
     token buffers, from malloc, on a free list per power of two up to
     4 KiB (larger ones are pool blocks).  `context_block_get` keeps the
     whole block and reuses the bytes asked for; `context_block_release`
     keeps it.
   - Argument blocks (libvesk/macro-arguments.cc): an invocation's
     argument records and first tokens take a context block, all of which
     `start_gathering` reuses, as the arguments grow up to its limit; the
     pre-expansions carved from the last block of the arguments go back
     with it.
   - Token slots and runs (libvesk/lex-fetch.cc, libvesk/lex.cc): the
     slots made under a popped expansion context are kept (`keep_slots`)
     and reused by `take_token_slot` and `insert_token_slot`; the runs
     after the first are carved from big blocks.
   - The scratch rewind (libvesk/lex.cc): the text of a token dropped in
     a skipped group is kept until `scratch_reserve` reuses its room.
   - Context spares (libvesk/macro-expansion.cc): a popped expansion
     context, from calloc, stays on the chain kept but for its link
     (`_cpp_pop_context`), and `push_context` reuses it.
   - The expansion stage (locations/line-map-expansion.cc): the pairs of
     the expansion maps still open, in chunks from the line-map set's
     reallocator; `pop_stage_chunk` keeps the spare chunk and
     `unstage_locations` the room above the maps still open, which
     `stage_locations` reuses.  The store the maps are packed into keeps
     nothing.
   The marks must be gone before memory goes back to the system, or they
   fall on whatever is mapped there next.  `free` forgets them with the
   rest of what the sanitizer knows of a block, and `big_block_put` and
   `big_block_resize` clear every range a mapping leaves, so the schemes
   above clear nothing themselves; anything else that unmaps memory which
   may carry marks must clear them first.  */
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
