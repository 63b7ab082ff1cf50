/* Public interface of the stack trace library: the state every call
   carries, its callbacks, the library's own memory (it never touches the
   general heap), growable buffers, file views, its sort, and the decoders
   of compressed debug data.  Every operation that can fail returns 1 for
   success and 0 for failure and reports only through the caller's error
   callback.  */
#ifndef TAV_STACKTRACE_STACKTRACE_H
#define TAV_STACKTRACE_STACKTRACE_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct stackscan_state;

/* errnum above 0: MESSAGE names a file or system call that failed with
   that errno; 0: MESSAGE is complete; -1: information is missing or the
   debug data uses something the reader does not support.  */
typedef int (*stackscan_frame_fn) (void *data, uint64_t pc,
                                   const char *file_name, int line,
                                   const char *function_name);
typedef void (*stackscan_error_fn) (void *data, const char *message,
                                    int errnum);
typedef void (*stackscan_symbol_fn) (void *data, uint64_t pc,
                                     const char *symbol_name,
                                     uint64_t symbol_value,
                                     uint64_t symbol_size);
typedef int (*stackscan_pc_lookup_fn) (stackscan_state *state, uint64_t pc,
                                       stackscan_frame_fn frame_callback,
                                       stackscan_error_fn error_callback,
                                       void *data);
typedef void (*stackscan_symbol_lookup_fn) (stackscan_state *state,
                                            uint64_t address,
                                            stackscan_symbol_fn symbol_callback,
                                            stackscan_error_fn error_callback,
                                            void *data);

struct stackscan_state
{
  const char *file_name;
  int threaded;
  stackscan_pc_lookup_fn pc_lookup;
  void *pc_lookup_data;
  stackscan_symbol_lookup_fn symbol_lookup;
  void *symbol_lookup_data;
  int init_failed;
  int alloc_lock;
  void *free_list;
};

/* Creating a state and walking the stack.  The state is never freed.  A
   walk reports every frame of the calling thread, innermost first, behind
   stackscan_walk's own frame and SKIP more; the frame callback's first
   non-zero result stops it and is its result.  */
stackscan_state *stackscan_state_create (const char *file_name, int threaded,
                                         stackscan_error_fn error_callback,
                                         void *data);
int stackscan_walk (stackscan_state *state, int skip,
                    stackscan_frame_fn frame_callback,
                    stackscan_error_fn error_callback, void *data);
int stackscan_lookup_pc (stackscan_state *state, uint64_t pc,
                         stackscan_frame_fn frame_callback,
                         stackscan_error_fn error_callback, void *data);
int stackscan_lookup_symbol (stackscan_state *state, uint64_t address,
                             stackscan_symbol_fn symbol_callback,
                             stackscan_error_fn error_callback, void *data);
int stackscan_find_executable (stackscan_state *state,
                               stackscan_error_fn error_callback, void *data);

/* Memory.  Blocks come from anonymous mappings and go back to a free list
   of at most 16 entries held in the state; the caller always gives back
   the size it allocated (or a part of a block).  */
void *stackscan_alloc (stackscan_state *state, size_t size,
                       stackscan_error_fn error_callback, void *data);
void stackscan_free (stackscan_state *state, void *block, size_t size,
                     stackscan_error_fn error_callback, void *data);

/* A growable byte buffer: the block behind BASE holds SIZE + SPARE
   bytes.  */
struct stackscan_buffer
{
  void *base;
  size_t size;
  size_t spare;
};

void *stackscan_buffer_grow (stackscan_state *state, size_t count,
                             stackscan_error_fn error_callback, void *data,
                             stackscan_buffer *buffer);
void *stackscan_buffer_finish (stackscan_state *state,
                               stackscan_buffer *buffer);
int stackscan_buffer_release (stackscan_state *state, stackscan_buffer *buffer,
                              stackscan_error_fn error_callback, void *data);

/* A read-only window on a range of a file; BASE and LENGTH describe the
   whole mapping, DATA the first byte of the range.  */
struct stackscan_view
{
  const void *data;
  void *base;
  size_t length;
};

int stackscan_map_view (stackscan_state *state, int descriptor, off_t offset,
                        uint64_t size, stackscan_error_fn error_callback,
                        void *data, stackscan_view *view);
void stackscan_unmap_view (stackscan_state *state, stackscan_view *view,
                           stackscan_error_fn error_callback, void *data);

/* In-place quicksort; not stable.  */
void stackscan_sort (void *base, size_t count, size_t size,
                     int (*compare) (const void *, const void *));

/* Decoders of compressed debug data.  They report nothing themselves:
   malformed or unsupported data is a plain failure, and only allocation
   failures reach the error callback.  */

/* Size of the scratch area shared by the zlib and Zstandard decoders; the
   zlib decoder alone needs STACKSCAN_INFLATE_SCRATCH_SIZE bytes.  */
const size_t STACKSCAN_DECODE_SCRATCH_SIZE = 16384;
const size_t STACKSCAN_INFLATE_SCRATCH_SIZE = 5044;

/* The reflected CRC-32 of zlib, gzip and xz: pass 0 to start.  */
uint32_t stackscan_crc32 (uint32_t crc, const unsigned char *data,
                          size_t length);

/* zlib streams (one or several in a row, each with its Adler-32 trailer)
   decoded into exactly OUTPUT_SIZE bytes.  */
bool stackscan_inflate (const unsigned char *input, size_t input_length,
                        uint16_t *scratch, unsigned char *output,
                        size_t output_size);
bool stackscan_adler32_matches (const unsigned char *stored,
                                const unsigned char *data, size_t length);
bool stackscan_huffman_table_build (const unsigned char *lengths,
                                    size_t count, uint16_t *links,
                                    uint16_t *table);
/* The old section form: "ZLIB", the decoded size as 8 big-endian bytes,
   a zlib stream.  0 only when the output cannot be allocated; otherwise 1,
   with *OUT null when nothing was decoded.  */
int stackscan_zlib_section_decode (stackscan_state *state,
                                   const unsigned char *data, size_t length,
                                   uint16_t *scratch,
                                   stackscan_error_fn error_callback,
                                   void *callback_data, unsigned char **out,
                                   size_t *out_size);
int stackscan_decode_zlib_section (stackscan_state *state,
                                   const unsigned char *data, size_t length,
                                   stackscan_error_fn error_callback,
                                   void *callback_data, unsigned char **out,
                                   size_t *out_size);

/* One Zstandard frame decoded into exactly OUTPUT_SIZE bytes.  */
bool stackscan_zstd_decode (const unsigned char *input, size_t input_length,
                            uint16_t *scratch, unsigned char *output,
                            size_t output_size);
int stackscan_decode_zstd (stackscan_state *state, const unsigned char *input,
                           size_t input_length,
                           stackscan_error_fn error_callback,
                           void *callback_data, unsigned char *output,
                           size_t output_size);

/* An xz stream with one LZMA2 block, decoded into a new block whose size
   comes from the stream's index.  On failure *OUT must be ignored.  */
int stackscan_xz_decode (stackscan_state *state, const unsigned char *input,
                         size_t input_length,
                         stackscan_error_fn error_callback,
                         void *callback_data, unsigned char **out,
                         size_t *out_size);
int stackscan_decode_xz (stackscan_state *state, const unsigned char *input,
                         size_t input_length,
                         stackscan_error_fn error_callback,
                         void *callback_data, unsigned char **out,
                         size_t *out_size);

#endif
