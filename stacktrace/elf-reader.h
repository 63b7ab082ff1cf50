/* Inside the stack trace library: the ELF object reader, the search for
   separate debug information, and what they hand to the DWARF reader.
   Kept apart from the public header because only the library's own
   sources read objects.  */
#ifndef TAV_STACKTRACE_ELF_READER_H
#define TAV_STACKTRACE_ELF_READER_H

#include "stacktrace/stacktrace.h"

#include <cstddef>
#include <cstdint>

struct dl_phdr_info;

/* A view on part of an object: mapped from its file (RELEASE 1, unmapped
   when given back) or pointing into an in-memory image (RELEASE 0).  */
struct stackscan_elf_view
{
  stackscan_view view;
  int release;
};

struct stackscan_elf_symbol
{
  const char *name;
  uint64_t address;
  uint64_t size;
};

/* One object's function and object symbols, sorted by address.  */
struct stackscan_symbol_table
{
  stackscan_symbol_table *next;
  stackscan_elf_symbol *symbols;
  size_t count;
};

/* The function descriptors of big-endian 64-bit Power objects, through
   which their symbol values lead to code.  */
struct stackscan_opd_data
{
  uint64_t address;
  const unsigned char *data;
  size_t size;
};

/* The nine DWARF sections, in the fixed slot order of the reader.  */
enum
{
  DEBUG_INFO,
  DEBUG_LINE,
  DEBUG_ABBREV,
  DEBUG_RANGES,
  DEBUG_STR,
  DEBUG_ADDR,
  DEBUG_STR_OFFSETS,
  DEBUG_LINE_STR,
  DEBUG_RNGLISTS,
  DEBUG_MAX
};

struct stackscan_dwarf_sections
{
  const unsigned char *data[DEBUG_MAX];
  size_t size[DEBUG_MAX];
};

/* Fields that several threads may read and write at once: atomic only
   in a threaded state.  */
template <typename T>
inline T
stackscan_load (const stackscan_state *state, T *field)
{
  return state->threaded ? __atomic_load_n (field, __ATOMIC_ACQUIRE) : *field;
}

template <typename T>
inline void
stackscan_store (stackscan_state *state, T *field, T value)
{
  if (state->threaded)
    __atomic_store_n (field, value, __ATOMIC_RELEASE);
  else
    *field = value;
}

struct stackscan_dwarf_record;

/* Reads the DWARF data of one object and sets *PC_LOOKUP to the DWARF
   lookup; 1 on success.  */
int stackscan_dwarf_add (stackscan_state *state, uintptr_t base_address,
                         const stackscan_dwarf_sections *sections,
                         int big_endian, stackscan_dwarf_record *alternate,
                         stackscan_error_fn error_callback, void *data,
                         stackscan_pc_lookup_fn *pc_lookup,
                         stackscan_dwarf_record **record);

int stackscan_open_file (const char *file_name,
                         stackscan_error_fn error_callback, void *data,
                         int *does_not_exist);
int stackscan_close_file (int descriptor, stackscan_error_fn error_callback,
                          void *data);

int stackscan_read_executable (stackscan_state *state, const char *file_name,
                               int descriptor,
                               stackscan_error_fn error_callback, void *data,
                               stackscan_pc_lookup_fn *pc_lookup);

/* 1 read, 0 failed, -1 when EXECUTABLE is set and the file is a shared
   object, whose DESCRIPTOR then stays open for the caller.  */
int stackscan_elf_add (stackscan_state *state, const char *file_name,
                       int descriptor, const unsigned char *image,
                       size_t image_size, uintptr_t base_address,
                       stackscan_opd_data *caller_opd,
                       stackscan_error_fn error_callback, void *data,
                       stackscan_pc_lookup_fn *pc_lookup, int *found_symbols,
                       int *found_dwarf, stackscan_dwarf_record **dwarf_record,
                       int executable, int debug_file,
                       const unsigned char *expected_build_id,
                       size_t expected_build_id_size);

struct loaded_object_record;
int stackscan_add_loaded_object (dl_phdr_info *info, size_t size,
                                 void *record);

/* OBJECT_SIZE is the size of IMAGE, or of the file when there is no
   image: no view may reach past it.  */
int stackscan_elf_get_view (stackscan_state *state, int descriptor,
                            const unsigned char *image, uint64_t object_size,
                            uint64_t offset, uint64_t size,
                            stackscan_error_fn error_callback, void *data,
                            stackscan_elf_view *view);
void stackscan_elf_release_view (stackscan_state *state,
                                 stackscan_elf_view *view,
                                 stackscan_error_fn error_callback,
                                 void *data);

void stackscan_elf_symbol_lookup (stackscan_state *state, uint64_t address,
                                  stackscan_symbol_fn symbol_callback,
                                  stackscan_error_fn error_callback,
                                  void *data);
void stackscan_nosyms_lookup (stackscan_state *state, uint64_t address,
                              stackscan_symbol_fn symbol_callback,
                              stackscan_error_fn error_callback, void *data);
int stackscan_nodebug_lookup (stackscan_state *state, uint64_t pc,
                              stackscan_frame_fn frame_callback,
                              stackscan_error_fn error_callback, void *data);

/* What one object's section scan found that points to separate debug
   information, with the views that hold it.  */
struct separate_debug_links
{
  stackscan_elf_view build_id_view;
  const unsigned char *build_id;
  size_t build_id_size;
  stackscan_elf_view debuglink_view;
  const char *debuglink_name;
  size_t debuglink_name_size;
  uint32_t debuglink_crc;
  stackscan_elf_view altlink_view;
  const char *altlink_name;
  size_t altlink_name_size;
  const unsigned char *altlink_build_id;
  size_t altlink_build_id_size;
  stackscan_elf_view debugdata_view;
  const unsigned char *debugdata;
  size_t debugdata_size;
};

/* The object being read, as the separate-debug steps need it.  */
struct separate_debug_request
{
  stackscan_state *state;
  const char *file_name;
  int descriptor;
  uintptr_t base_address;
  stackscan_opd_data *opd;
  stackscan_error_fn error_callback;
  void *data;
  stackscan_pc_lookup_fn *pc_lookup;
  int *found_symbols;
  int *found_dwarf;
  separate_debug_links *links;
};

/* Follows the object's links in their fixed order.  Returns 1 when a
   separate file decided the object's result (stored in *RESULT); 0 when
   the object goes on with its own DWARF sections, with *ALTERNATE set to
   the supplementary file's DWARF record when there is one.  */
int stackscan_follow_debug_links (separate_debug_request *request,
                                  stackscan_dwarf_record **alternate,
                                  int *result);
void stackscan_release_debug_links (stackscan_state *state,
                                    separate_debug_links *links,
                                    stackscan_error_fn error_callback,
                                    void *data);

/* "/usr/lib/debug/.build-id/xx/yyyy.debug" for a build id of SIZE >= 1
   bytes, into OUT, which holds 33 + 2 * SIZE bytes.  */
void stackscan_build_id_path (char *out, const unsigned char *build_id,
                              size_t size);

int stackscan_find_debuglink_file (stackscan_state *state,
                                   const char *file_name,
                                   const char *link_name, size_t link_size,
                                   stackscan_error_fn error_callback,
                                   void *data);
int stackscan_open_debug_candidate (stackscan_state *state, const char *first,
                                    size_t first_size, const char *second,
                                    size_t second_size, const char *link_name,
                                    size_t link_size,
                                    stackscan_error_fn error_callback,
                                    void *data);

#endif
