/* The ELF object reader: reads the executable and every loaded object at
   first use, keeps their symbol tables sorted for name lookup, and maps
   (decompressing where needed) the DWARF sections it hands to the DWARF
   reader.  Every offset and size read from a file is checked against the
   file before it is used, so a damaged object is an error report and
   never a fault inside the internal-error road.  */
#include "stacktrace/elf-reader.h"

#include <cerrno>
#include <cstring>
#include <link.h>
#include <sys/stat.h>

namespace {

/* The ELF64 records the reader needs, read by copying bytes so that no
   alignment of the file or image is assumed.  */
struct elf64_header
{
  // Bytes 0 to 3 hold the "\177ELF" magic; check_header reads the class, data-encoding and version
  // bytes at the elf_ei_class, elf_ei_data and elf_ei_version indexes.
  unsigned char e_ident[16];
  uint16_t e_type;
  uint16_t e_machine;
  uint32_t e_version;
  uint64_t e_entry;
  uint64_t e_phoff;
  uint64_t e_shoff;
  uint32_t e_flags;
  uint16_t e_ehsize;
  uint16_t e_phentsize;
  uint16_t e_phnum;
  uint16_t e_shentsize;
  // When e_shnum is 0 or e_shstrndx is elf_shn_xindex, read_section_counts takes the real values
  // from section 0 instead of these fields.
  uint16_t e_shnum;
  uint16_t e_shstrndx;
};

// Read through section_header, which counts from 1 because the mapped table skips entry 0.
struct elf64_section
{
  uint32_t sh_name;
  uint32_t sh_type;
  uint64_t sh_flags;
  uint64_t sh_addr;
  uint64_t sh_offset;
  uint64_t sh_size;
  uint32_t sh_link;
  uint32_t sh_info;
  uint64_t sh_addralign;
  uint64_t sh_entsize;
};

struct elf64_symbol
{
  uint32_t st_name;
  unsigned char st_info;
  unsigned char st_other;
  uint16_t st_shndx;
  uint64_t st_value;
  uint64_t st_size;
};

// Each record is filled by one memcpy of this many bytes. These are the ELF64 on-disk sizes, so
// any padding or reordering in a struct would misread every field after it.
static_assert (sizeof (elf64_header) == 64);
static_assert (sizeof (elf64_section) == 64);
static_assert (sizeof (elf64_symbol) == 24);

enum : unsigned
{
  elf_ei_class = 4,
  elf_ei_data = 5,
  elf_ei_version = 6,
  elf_class64 = 2,
  elf_et_dyn = 3,
  elf_em_ppc64 = 21,
  elf_shn_undef = 0,
  elf_shn_xindex = 0xffff,
  elf_sht_progbits = 1,
  elf_sht_symtab = 2,
  elf_sht_dynsym = 11,
  elf_shf_compressed = 0x800,
  elf_stt_object = 1,
  elf_stt_func = 2,
  elf_nt_gnu_build_id = 3,
  elf_compress_zlib = 1,
  elf_compress_zstd = 2,
};

// The ELF64 compression header: the type in bytes 0-3 and the decoded size in bytes 8-15. The
// compressed stream starts right after it.
const size_t compression_header_size = 24;

// Indexed by the DEBUG_ slot numbers, so entry i names the section that record_debug_slot stores
// in slot i.
const char *const debug_section_names[DEBUG_MAX] = {
  ".debug_info",   ".debug_line",        ".debug_abbrev",
  ".debug_ranges", ".debug_str",         ".debug_addr",
  ".debug_str_offsets", ".debug_line_str", ".debug_rnglists",
};

/* One DWARF section slot with its old-style ".zdebug_" form.  */
struct debug_slot
{
  // Offset and size come from the ".debug_" section header. A size of 0 means the object has no
  // such section.
  uint64_t offset;
  uint64_t size;
  // Points into debug_view, into this slot's own view, or into a decoded block. It is null when
  // the slot has no data.
  const unsigned char *data;
  int compressed;
  // Holds a mapping only when map_debug_sections maps the slot on its own. Otherwise it stays
  // zeroed, and drop_slot_view treats the data as a user of debug_view.
  stackscan_elf_view view;
  // The ".zdebug_" form. It is decoded only when the slot has no standard section.
  uint64_t old_offset;
  uint64_t old_size;
  const unsigned char *old_data;
  stackscan_elf_view old_view;
};

/* Everything one call of stackscan_elf_add holds while it reads.  */
struct elf_object
{
  stackscan_state *state;
  const char *file_name;
  int descriptor;
  const unsigned char *image;
  // Every view is checked against this bound: the image size, or the file size from fstat.
  uint64_t object_size;
  uintptr_t base_address;
  stackscan_error_fn error_callback;
  void *data;

  elf64_header header;
  // Taken from the header, or from section 0 when the header field overflows. It counts entry 0,
  // which is never scanned.
  unsigned section_count;
  unsigned names_index;
  stackscan_elf_view section_view;
  // Starts at section entry 1, not 0.
  const unsigned char *sections;
  stackscan_elf_view names_view;
  const char *names;
  size_t names_size;

  // Index 0 means no such table was seen. When several exist, the last one scanned wins.
  unsigned symtab_index;
  unsigned dynsym_index;
  stackscan_elf_view symbols_view;
  stackscan_elf_view strings_view;

  // The views held here outlive the section scan, because stackscan_follow_debug_links reads them
  // after the section table is released.
  separate_debug_links links;
  // Set as soon as a build-id section has been viewed, even if its note does not parse. Only the
  // first such section is examined.
  int have_build_id_section;
  int have_debuglink;
  int have_altlink;
  int have_debugdata;

  stackscan_elf_view opd_view;
  stackscan_opd_data own_opd;
  int have_own_opd;

  debug_slot slots[DEBUG_MAX];
  // One view covering all debug sections when they lie close together. debug_view_users counts the
  // standard slots whose data still points into it; once that count reaches 0 the view can be
  // given back.
  stackscan_elf_view debug_view;
  int debug_view_users;
};

} // namespace

/* What dl_iterate_phdr hands to each loaded object.  */
struct loaded_object_record
{
  stackscan_state *state;
  stackscan_error_fn error_callback;
  void *data;
  stackscan_pc_lookup_fn *pc_lookup;
  int *found_symbols;
  int *found_dwarf;
  // Name and descriptor of the main program when it is a shared object. The descriptor is used
  // once for the unnamed dl_iterate_phdr entry and is -1 once used or closed.
  const char *executable_name;
  int executable_descriptor;
};

/* A view of nothing, for empty sections: mapping zero bytes would fail.  */
static const unsigned char empty_section[1] = { 0 };

// The range test avoids computing offset + size, which could overflow. Example: with object_size
// 100, offset 90 and size 20, the test 90 > 100 - 20 rejects the view. Image views and empty views
// have release 0; only file mappings have release 1.
int
stackscan_elf_get_view (stackscan_state *state, int descriptor,
                        const unsigned char *image, uint64_t object_size,
                        uint64_t offset, uint64_t size,
                        stackscan_error_fn error_callback, void *data,
                        stackscan_elf_view *view)
{
  // Zeroing first means a failed call leaves a view that stackscan_elf_release_view treats as
  // empty.
  memset (view, 0, sizeof *view);
  if (size > object_size || offset > object_size - size)
    {
      error_callback (data,
                      image ? "out of range for in-memory file"
                            : "section out of range for file",
                      0);
      return 0;
    }
  if (image || size == 0)
    {
      view->view.data = image ? image + offset : empty_section;
      return 1;
    }
  if (!stackscan_map_view (state, descriptor, (off_t) offset, size,
                           error_callback, data, &view->view))
    return 0;
  view->release = 1;
  return 1;
}

// Unmaps only file mappings, then zeroes the view. A second release of the same view, or a release
// of one never filled, therefore does nothing.
void
stackscan_elf_release_view (stackscan_state *state, stackscan_elf_view *view,
                            stackscan_error_fn error_callback, void *data)
{
  if (view->release)
    stackscan_unmap_view (state, &view->view, error_callback, data);
  memset (view, 0, sizeof *view);
}

static const unsigned char *
view_bytes (const stackscan_elf_view &view)
{
  return static_cast<const unsigned char *> (view.view.data);
}

static int
object_view (elf_object *object, uint64_t offset, uint64_t size,
             stackscan_elf_view *view)
{
  return stackscan_elf_get_view (object->state, object->descriptor,
                                 object->image, object->object_size, offset,
                                 size, object->error_callback, object->data,
                                 view);
}

static void
release (elf_object *object, stackscan_elf_view *view)
{
  stackscan_elf_release_view (object->state, view, object->error_callback,
                              object->data);
}

static void
close_descriptor (elf_object *object)
{
  // The descriptor is set to -1 afterwards so that fail_object or a later step never closes it
  // twice.
  if (object->descriptor >= 0)
    stackscan_close_file (object->descriptor, object->error_callback,
                          object->data);
  object->descriptor = -1;
}

/* Gives back the views of the DWARF sections.  */
static void
release_debug_sections (elf_object *object)
{
  // Slots that were never mapped hold zeroed views, so releasing them does nothing. Decoded blocks
  // in slot.data are not views and are not given back here.
  for (debug_slot &slot : object->slots)
    {
      release (object, &slot.view);
      release (object, &slot.old_view);
    }
  release (object, &object->debug_view);
}

/* Gives back everything the object still holds and fails it.  */
static int
fail_object (elf_object *object)
{
  release_debug_sections (object);
  stackscan_release_debug_links (object->state, &object->links,
                                 object->error_callback, object->data);
  release (object, &object->opd_view);
  release (object, &object->symbols_view);
  release (object, &object->strings_view);
  release (object, &object->section_view);
  release (object, &object->names_view);
  close_descriptor (object);
  return 0;
}

static int
find_object_size (elf_object *object, size_t image_size)
{
  // An in-memory image supplies its own size. A file's size comes from fstat on its descriptor.
  if (object->image)
    {
      object->object_size = image_size;
      return 1;
    }
  struct stat info;
  if (fstat (object->descriptor, &info) < 0)
    {
      object->error_callback (object->data, "fstat", errno);
      return 0;
    }
  object->object_size = (uint64_t) info.st_size;
  return 1;
}

static int
read_header (elf_object *object)
{
  stackscan_elf_view view;
  // The header is copied into object->header and its view given back at once. All later fields are
  // read from the copy.
  if (!object_view (object, 0, sizeof object->header, &view))
    return 0;
  memcpy (&object->header, view_bytes (view), sizeof object->header);
  release (object, &view);
  return 1;
}

// The tests run in order and the first failing one chooses the message. Only 64-bit objects are
// accepted, with data byte 1 or 2; add_dwarf later treats 2 as big-endian. The header fields
// themselves are used as copied, without byte swapping.
static int
check_header (elf_object *object)
{
  const unsigned char *ident = object->header.e_ident;
  const char *problem = nullptr;
  if (memcmp (ident, "\177ELF", 4) != 0)
    problem = "executable file is not ELF";
  else if (ident[elf_ei_version] != 1)
    problem = "executable file is unrecognized ELF version";
  else if (ident[elf_ei_class] != elf_class64)
    problem = "executable file is unexpected ELF class";
  else if (ident[elf_ei_data] != 1 && ident[elf_ei_data] != 2)
    problem = "executable file has unknown endianness";
  if (!problem)
    return 1;
  object->error_callback (object->data, problem, 0);
  return 0;
}

/* Counts and indexes too large for the header are kept in section 0.  */
static int
read_section_counts (elf_object *object)
{
  const elf64_header &header = object->header;
  object->section_count = header.e_shnum;
  object->names_index = header.e_shstrndx;
  if ((object->section_count == 0 || object->names_index == elf_shn_xindex)
      && header.e_shoff != 0)
    {
      stackscan_elf_view view;
      if (!object_view (object, header.e_shoff, sizeof (elf64_section),
                        &view))
        return 0;
      elf64_section first;
      memcpy (&first, view_bytes (view), sizeof first);
      release (object, &view);
      if (object->section_count == 0)
        object->section_count = first.sh_size > 0xffffffffu
                                    ? 0xffffffffu
                                    : (unsigned) first.sh_size;
      if (object->names_index == elf_shn_xindex)
        {
          object->names_index = first.sh_link;
          // A name index above 0xffff that is not below the section count is lowered by 0x100. Any
          // index still out of range is then rejected by view_section_table.
          if (object->names_index > 0xffff
              && object->section_count <= object->names_index)
            object->names_index -= 0x100;
        }
    }
  return object->section_count != 0 && object->names_index != 0;
}

// Entry INDEX lies (INDEX - 1) * 64 bytes into the view, because the view skips entry 0. Callers
// pass 1 <= INDEX < section_count; each call site checks this first.
static elf64_section
section_header (const elf_object *object, unsigned index)
{
  elf64_section section;
  memcpy (&section,
          object->sections + (uint64_t) (index - 1) * sizeof section,
          sizeof section);
  return section;
}

static int
view_section_table (elf_object *object)
{
  // The table is mapped without entry 0. Example: e_shoff 0x1000 and 30 sections give a view at
  // 0x1040 of 29 * 64 = 1856 bytes.
  uint64_t count = object->section_count - 1;
  uint64_t start = object->header.e_shoff;
  // If skipping entry 0 would overflow, the start saturates to UINT64_MAX so the range check in
  // stackscan_elf_get_view rejects the view.
  if (start > UINT64_MAX - sizeof (elf64_section))
    start = UINT64_MAX;
  else
    start += sizeof (elf64_section);
  if (!object_view (object, start, count * sizeof (elf64_section),
                    &object->section_view))
    return 0;
  object->sections = view_bytes (object->section_view);
  // The index is checked only after the table is mapped, but before section_header reads it.
  if (object->names_index >= object->section_count)
    {
      object->error_callback (object->data, "ELF section name out of range",
                              0);
      return 0;
    }
  elf64_section names = section_header (object, object->names_index);
  if (!object_view (object, names.sh_offset, names.sh_size,
                    &object->names_view))
    return 0;
  object->names = reinterpret_cast<const char *> (
      view_bytes (object->names_view));
  object->names_size = names.sh_size;
  return 1;
}

/* The section name at OFFSET equals NAME (with its terminator inside the
   name table).  */
static bool
section_name_is (const elf_object *object, uint32_t offset, const char *name)
{
  // The caller must keep OFFSET within names_size. Requiring length < room keeps the terminator
  // byte inside the table. Example: names_size 100, offset 90 and ".debug_info" (length 11) give
  // room 10, so the result is false.
  size_t length = strlen (name);
  size_t room = object->names_size - offset;
  return length < room && memcmp (object->names + offset, name, length) == 0
         && object->names[offset + length] == '\0';
}

// A section name matches at most one slot. An exact name fills the standard fields; ".z" followed
// by the name without its dot fills the old fields. A later section of the same name replaces the
// earlier entry.
static void
record_debug_slot (elf_object *object, const elf64_section &section)
{
  for (int i = 0; i < DEBUG_MAX; ++i)
    {
      const char *name = debug_section_names[i];
      if (section_name_is (object, section.sh_name, name))
        {
          object->slots[i].offset = section.sh_offset;
          object->slots[i].size = section.sh_size;
          object->slots[i].compressed
              = (section.sh_flags & elf_shf_compressed) != 0;
          return;
        }
      /* ".zdebug_info" for ".debug_info".  */
      size_t room = object->names_size - section.sh_name;
      const char *text = object->names + section.sh_name;
      // room > 2 guarantees that sh_name + 2 is still below names_size, which section_name_is
      // requires.
      if (room > 2 && text[0] == '.' && text[1] == 'z'
          && section_name_is (object, section.sh_name + 2, name + 1))
        {
          object->slots[i].old_offset = section.sh_offset;
          object->slots[i].old_size = section.sh_size;
          return;
        }
    }
}

// Read in host byte order. memcpy allows any alignment.
static uint32_t
read_u32 (const unsigned char *p)
{
  uint32_t value;
  memcpy (&value, p, sizeof value);
  return value;
}

static uint64_t
read_u64 (const unsigned char *p)
{
  uint64_t value;
  memcpy (&value, p, sizeof value);
  return value;
}

/* A GNU build-id note: a 12-byte header, the name "GNU" in 4 bytes, then
   the whole descriptor inside the section.  */
static int
read_build_id_note (elf_object *object, const elf64_section &section,
                    const unsigned char *expected, size_t expected_size)
{
  // Note layout: name size at 0, descriptor size at 4, type at 8, the name at 12, and the build id
  // from byte 16. The build id is taken only when it fits wholly within sh_size - 16.
  separate_debug_links &links = object->links;
  if (!object_view (object, section.sh_offset, section.sh_size,
                    &links.build_id_view))
    return 0;
  object->have_build_id_section = 1;
  const unsigned char *note = view_bytes (links.build_id_view);
  if (section.sh_size >= 16)
    {
      uint32_t name_size = read_u32 (note);
      uint32_t descriptor_size = read_u32 (note + 4);
      uint32_t type = read_u32 (note + 8);
      if (type == elf_nt_gnu_build_id && name_size == 4
          && memcmp (note + 12, "GNU", 4) == 0
          && section.sh_size - 16 >= descriptor_size && descriptor_size > 0)
        {
          links.build_id = note + 16;
          links.build_id_size = descriptor_size;
        }
    }
  // When an id is expected, a note with a different size or different bytes, or with no parsable
  // id when the expected size is nonzero, returns 0. The caller then fails the object without any
  // error report.
  if (expected
      && (links.build_id_size != expected_size
          || memcmp (links.build_id, expected, expected_size) != 0))
    return 0;
  return 1;
}

/* Views a link section and gives its text up to the first NUL (at most
   the section's size).  */
static const char *
view_link_text (elf_object *object, const elf64_section &section,
                stackscan_elf_view *view, int *seen, size_t *length)
{
  // *SEEN is set only after the view succeeds. If the name has no NUL, *LENGTH is the whole
  // section size.
  if (!object_view (object, section.sh_offset, section.sh_size, view))
    return nullptr;
  *seen = 1;
  const char *text = reinterpret_cast<const char *> (view_bytes (*view));
  *length = strnlen (text, section.sh_size);
  return text;
}

static int
read_debuglink (elf_object *object, const elf64_section &section)
{
  separate_debug_links &links = object->links;
  links.debuglink_name
      = view_link_text (object, section, &links.debuglink_view,
                        &object->have_debuglink, &links.debuglink_name_size);
  if (!links.debuglink_name)
    return 0;
  // The CRC follows the name's NUL, padded to a multiple of 4. Example: a name of length 7 has its
  // NUL at byte 7, so the CRC is read at byte 8. If the section is too short, the CRC stays 0 from
  // the initial memset.
  size_t crc_offset = (links.debuglink_name_size + 3) & ~(size_t) 3;
  if (crc_offset + 4 <= section.sh_size)
    links.debuglink_crc = read_u32 (view_bytes (links.debuglink_view)
                                    + crc_offset);
  return 1;
}

static int
read_altlink (elf_object *object, const elf64_section &section)
{
  separate_debug_links &links = object->links;
  links.altlink_name
      = view_link_text (object, section, &links.altlink_view,
                        &object->have_altlink, &links.altlink_name_size);
  if (!links.altlink_name)
    return 0;
  // The alternate build id is everything after the name's NUL. Example: a 30-byte section with a
  // name of length 9 gives an id at byte 10 of 20 bytes. A name without a NUL gives no id.
  size_t length = links.altlink_name_size;
  if (length < section.sh_size)
    {
      links.altlink_build_id = view_bytes (links.altlink_view) + length + 1;
      links.altlink_build_id_size = section.sh_size - length - 1;
    }
  return 1;
}

static int
read_debugdata (elf_object *object, const elf64_section &section)
{
  separate_debug_links &links = object->links;
  // The whole section is viewed and handed on untouched; stackscan_follow_debug_links decides what
  // to do with it.
  if (!object_view (object, section.sh_offset, section.sh_size,
                    &links.debugdata_view))
    return 0;
  object->have_debugdata = 1;
  links.debugdata = view_bytes (links.debugdata_view);
  links.debugdata_size = section.sh_size;
  return 1;
}

static int
read_opd (elf_object *object, const elf64_section &section)
{
  if (!object_view (object, section.sh_offset, section.sh_size,
                    &object->opd_view))
    return 0;
  object->have_own_opd = 1;
  // sh_addr is the unrelocated address that symbol_address compares symbol values against.
  object->own_opd.address = section.sh_addr;
  object->own_opd.data = view_bytes (object->opd_view);
  object->own_opd.size = section.sh_size;
  return 1;
}

/* A supplementary file read for an alternate link (SUPPLEMENTARY) has no
   supplementary file of its own; following one there could lead back to
   the file itself without end.  */
static int
scan_sections (elf_object *object, int debug_file, bool supplementary,
               const unsigned char *expected_build_id,
               size_t expected_build_id_size)
{
  // Each section is checked for symbol tables and debug slots. It is then checked against at most
  // one link kind, because the else-if chain stops at the first match. Any failing read fails the
  // whole scan.
  for (unsigned i = 1; i < object->section_count; ++i)
    {
      elf64_section section = section_header (object, i);
      if (section.sh_type == elf_sht_symtab)
        object->symtab_index = i;
      else if (section.sh_type == elf_sht_dynsym)
        object->dynsym_index = i;
      // Checked before any name comparison, because section_name_is assumes the offset lies inside
      // the name table.
      if (section.sh_name >= object->names_size)
        {
          object->error_callback (object->data,
                                  "ELF section name out of range", 0);
          return 0;
        }
      record_debug_slot (object, section);
      uint32_t name = section.sh_name;
      // A separate debug file reads its build id only when there is an expected id to compare
      // against. Only the original object reads .gnu_debuglink.
      if ((!debug_file || expected_build_id) && !object->have_build_id_section
          && section_name_is (object, name, ".note.gnu.build-id"))
        {
          if (!read_build_id_note (object, section, expected_build_id,
                                   expected_build_id_size))
            return 0;
        }
      else if (!debug_file && !object->have_debuglink
               && section_name_is (object, name, ".gnu_debuglink"))
        {
          if (!read_debuglink (object, section))
            return 0;
        }
      else if (!supplementary && !object->have_altlink
               && section_name_is (object, name, ".gnu_debugaltlink"))
        {
          if (!read_altlink (object, section))
            return 0;
        }
      else if (!object->have_debugdata
               && section_name_is (object, name, ".gnu_debugdata"))
        {
          if (!read_debugdata (object, section))
            return 0;
        }
      else if (object->header.e_machine == elf_em_ppc64
               && (object->header.e_flags & 2) == 0
               && section.sh_type == elf_sht_progbits && !object->have_own_opd
               && section_name_is (object, name, ".opd"))
        {
          if (!read_opd (object, section))
            return 0;
        }
    }
  return 1;
}

// Compares addresses only. Symbols at the same address compare equal, so their order is left to
// stackscan_sort.
static int
compare_symbols (const void *a, const void *b)
{
  const stackscan_elf_symbol *left
      = static_cast<const stackscan_elf_symbol *> (a);
  const stackscan_elf_symbol *right
      = static_cast<const stackscan_elf_symbol *> (b);
  if (left->address < right->address)
    return -1;
  return left->address > right->address ? 1 : 0;
}

static bool
keeps_symbol (const elf64_symbol &symbol)
{
  // The low four bits of st_info hold the symbol type. Undefined symbols have no address in this
  // object and are dropped.
  unsigned type = symbol.st_info & 0xf;
  return (type == elf_stt_object || type == elf_stt_func)
         && symbol.st_shndx != elf_shn_undef;
}

static elf64_symbol
symbol_entry (const unsigned char *table, size_t index)
{
  elf64_symbol symbol;
  // The caller keeps INDEX below sh_size / 24, so the entry lies inside the view.
  memcpy (&symbol, table + index * sizeof symbol, sizeof symbol);
  return symbol;
}

// Appends at the tail, so lookups search objects in the order they were read. The list head is
// state->symbol_lookup_data.
static void
append_symbol_table (stackscan_state *state, stackscan_symbol_table *table)
{
  stackscan_symbol_table **link
      = reinterpret_cast<stackscan_symbol_table **> (
          &state->symbol_lookup_data);
  if (!state->threaded)
    {
      while (*link)
        link = &(*link)->next;
      *link = table;
      return;
    }
  // If another thread appends first, the compare-exchange fails. The next pass then loads the new
  // non-null link and moves past it.
  for (;;)
    {
      stackscan_symbol_table *next
          = __atomic_load_n (link, __ATOMIC_ACQUIRE);
      if (next)
        {
          link = &next->next;
          continue;
        }
      stackscan_symbol_table *expected = nullptr;
      if (__atomic_compare_exchange_n (link, &expected, table, false,
                                       __ATOMIC_RELEASE, __ATOMIC_ACQUIRE))
        return;
    }
}

/* The address a symbol value stands for: through the function
   descriptors where the object has them.  */
static uint64_t
symbol_address (const stackscan_opd_data *opd, uint64_t value)
{
  // Example: with .opd at 0x10000 and size 0x30, value 0x10018 reads the eight bytes at offset
  // 0x18. A value outside .opd, or with fewer than 8 bytes left, is used unchanged.
  if (opd && value >= opd->address && value - opd->address < opd->size
      && opd->size - (value - opd->address) >= 8)
    return read_u64 (opd->data + (value - opd->address));
  return value;
}

static int
read_symbol_table (elf_object *object, const stackscan_opd_data *opd,
                   int *found_symbols)
{
  // .symtab is preferred; .dynsym is used only when there is no .symtab.
  unsigned index
      = object->symtab_index ? object->symtab_index : object->dynsym_index;
  elf64_section symbols = section_header (object, index);
  // sh_link names the string table. Index 0 or any index past the table cannot be passed to
  // section_header.
  if (symbols.sh_link == 0 || symbols.sh_link >= object->section_count)
    {
      object->error_callback (object->data,
                              "ELF symbol table strtab link out of range", 0);
      return 0;
    }
  elf64_section strings = section_header (object, symbols.sh_link);
  if (!object_view (object, symbols.sh_offset, symbols.sh_size,
                    &object->symbols_view)
      || !object_view (object, strings.sh_offset, strings.sh_size,
                       &object->strings_view))
    return 0;

  const unsigned char *table = view_bytes (object->symbols_view);
  const char *names
      = reinterpret_cast<const char *> (view_bytes (object->strings_view));
  // Two passes over the table: the first counts the kept entries so the array can be allocated at
  // exactly that size, and the second fills it in the same order.
  size_t entries = symbols.sh_size / sizeof (elf64_symbol);
  size_t count = 0;
  for (size_t i = 0; i < entries; ++i)
    if (keeps_symbol (symbol_entry (table, i)))
      ++count;

  stackscan_state *state = object->state;
  size_t bytes = count * sizeof (stackscan_elf_symbol);
  stackscan_elf_symbol *kept = nullptr;
  if (count)
    {
      kept = static_cast<stackscan_elf_symbol *> (stackscan_alloc (
          state, bytes, object->error_callback, object->data));
      if (!kept)
        return 0;
    }
  size_t filled = 0;
  for (size_t i = 0; i < entries; ++i)
    {
      elf64_symbol symbol = symbol_entry (table, i);
      if (!keeps_symbol (symbol))
        continue;
      /* The name must end inside the string table: lookups hand it on
         as a C string.  */
      if (symbol.st_name >= strings.sh_size
          || !memchr (names + symbol.st_name, '\0',
                      strings.sh_size - symbol.st_name))
        {
          object->error_callback (object->data,
                                  "symbol string index out of range", 0);
          stackscan_free (state, kept, bytes, object->error_callback,
                          object->data);
          return 0;
        }
      kept[filled].name = names + symbol.st_name;
      // The .opd translation happens before the load bias, because .opd entries hold unrelocated
      // addresses.
      kept[filled].address
          = symbol_address (opd, symbol.st_value) + object->base_address;
      kept[filled].size = symbol.st_size;
      ++filled;
    }
  // Sorting is required by search_table's binary search.
  stackscan_sort (kept, count, sizeof *kept, compare_symbols);

  // A table with no kept symbols is still appended, with count 0, and still sets *FOUND_SYMBOLS.
  stackscan_symbol_table *list = static_cast<stackscan_symbol_table *> (
      stackscan_alloc (state, sizeof *list, object->error_callback,
                       object->data));
  if (!list)
    {
      stackscan_free (state, kept, bytes, object->error_callback,
                      object->data);
      return 0;
    }
  list->next = nullptr;
  list->symbols = kept;
  list->count = count;
  // The entries have been copied, so the symbol view can go. The string view is forgotten rather
  // than released, so fail_object and later steps never unmap the names that symbols point to.
  release (object, &object->symbols_view);
  /* The names point into the string table, which stays for good.  */
  memset (&object->strings_view, 0, sizeof object->strings_view);
  *found_symbols = 1;
  append_symbol_table (state, list);
  return 1;
}

/* Maps the sections of the nine slots, in one view when they lie close
   together.  Returns 0 on failure, else 1 with *ANY telling whether the
   object has any debug section.  */
static int
map_debug_sections (elf_object *object, int *any)
{
  // The first loop range-checks every standard and old section against the object size before
  // anything is mapped, and finds the lowest start, the highest end and the total size of all
  // sections.
  uint64_t lowest = UINT64_MAX, highest = 0, total = 0;
  for (const debug_slot &slot : object->slots)
    {
      const uint64_t offsets[2] = { slot.offset, slot.old_offset };
      const uint64_t sizes[2] = { slot.size, slot.old_size };
      for (int k = 0; k < 2; ++k)
        {
          if (sizes[k] == 0)
            continue;
          if (sizes[k] > object->object_size
              || offsets[k] > object->object_size - sizes[k])
            {
              object->error_callback (object->data,
                                      object->image
                                          ? "out of range for in-memory file"
                                          : "section out of range for file",
                                      0);
              return 0;
            }
          lowest = offsets[k] < lowest ? offsets[k] : lowest;
          highest = offsets[k] + sizes[k] > highest ? offsets[k] + sizes[k]
                                                    : highest;
          total += sizes[k];
        }
    }
  *any = total != 0;
  if (!*any)
    return 1;

  uint64_t span = highest - lowest;
  // One view is used when the span is under 0x20000000 bytes or wastes at most 0xffff bytes on
  // gaps. Example: sections at 0x1000 (0x100 bytes) and 0x5000 (0x200 bytes) give one view of
  // 0x4200 bytes from 0x1000.
  if (span < 0x20000000 || span <= total + 0xffff)
    {
      if (!object_view (object, lowest, span, &object->debug_view))
        return 0;
      const unsigned char *start = view_bytes (object->debug_view);
      for (debug_slot &slot : object->slots)
        {
          if (slot.size)
            {
              slot.data = start + (slot.offset - lowest);
              // Only standard slots count as users. Old-style data is decoded into new blocks
              // before the count is checked.
              ++object->debug_view_users;
            }
          if (slot.old_size)
            slot.old_data = start + (slot.old_offset - lowest);
        }
      return 1;
    }
  // When mapped separately, a slot maps its standard section, or its old form only when it has no
  // standard section.
  for (debug_slot &slot : object->slots)
    {
      if (slot.size)
        {
          if (!object_view (object, slot.offset, slot.size, &slot.view))
            return 0;
          slot.data = view_bytes (slot.view);
        }
      else if (slot.old_size)
        {
          if (!object_view (object, slot.old_offset, slot.old_size,
                            &slot.old_view))
            return 0;
          slot.old_data = view_bytes (slot.old_view);
        }
    }
  return 1;
}

/* The slot's data no longer comes from its mapping.  */
static void
drop_slot_view (elf_object *object, debug_slot *slot)
{
  if (slot->view.view.data)
    release (object, &slot->view);
  else if (object->debug_view_users > 0)
    --object->debug_view_users;
}

// Only slots with an old ".zdebug_" section and no standard one are decoded. The scratch block is
// allocated on first need and shared by every slot.
static int
decode_old_style_sections (elf_object *object)
{
  stackscan_state *state = object->state;
  void *scratch = nullptr;
  int ok = 1;
  for (debug_slot &slot : object->slots)
    {
      if (slot.size || !slot.old_size)
        continue;
      if (!scratch)
        {
          scratch = stackscan_alloc (state, STACKSCAN_INFLATE_SCRATCH_SIZE,
                                     object->error_callback, object->data);
          if (!scratch)
            return 0;
        }
      unsigned char *decoded = nullptr;
      size_t decoded_size = 0;
      if (!stackscan_zlib_section_decode (
              state, slot.old_data, slot.old_size,
              static_cast<uint16_t *> (scratch), object->error_callback,
              object->data, &decoded, &decoded_size))
        {
          ok = 0;
          break;
        }
      // The old bytes are no longer needed. If they lay in debug_view, this release does nothing
      // and the shared view stays.
      release (object, &slot.old_view);
      slot.old_data = nullptr;
      // When the decoder hands back no block, the slot stays without data.
      if (decoded)
        {
          slot.data = decoded;
          slot.size = decoded_size;
          slot.compressed = 0;
        }
    }
  if (scratch)
    stackscan_free (state, scratch, STACKSCAN_INFLATE_SCRATCH_SIZE,
                    object->error_callback, object->data);
  return ok;
}

/* Decodes one compressed (SHF_COMPRESSED) section into a new block; null
   when its compression type is unknown or its data does not decode.  Sets
   *FAILED when the block cannot be allocated.  */
static unsigned char *
decode_compressed_section (elf_object *object, const debug_slot &slot,
                           void *scratch, uint64_t *size, int *failed)
{
  // A section too short for its header, with an unknown type, or with a declared size of 0 decodes
  // to null without setting *FAILED. The caller then treats the slot as empty.
  if (slot.size < compression_header_size)
    return nullptr;
  uint32_t type = read_u32 (slot.data);
  uint64_t decoded_size = read_u64 (slot.data + 8);
  if ((type != elf_compress_zlib && type != elf_compress_zstd)
      || decoded_size == 0)
    return nullptr;
  // The decoded size from the header sets the block size, and the decoder writes at most that many
  // bytes.
  unsigned char *block = static_cast<unsigned char *> (stackscan_alloc (
      object->state, decoded_size, object->error_callback, object->data));
  if (!block)
    {
      *failed = 1;
      return nullptr;
    }
  const unsigned char *input = slot.data + compression_header_size;
  size_t input_size = slot.size - compression_header_size;
  bool decoded;
  /* The zlib decoder checks every stream's own Adler-32 trailer, so a
     section of several streams decodes too.  */
  if (type == elf_compress_zlib)
    decoded = stackscan_inflate (input, input_size,
                                 static_cast<uint16_t *> (scratch), block,
                                 decoded_size);
  else
    decoded = stackscan_zstd_decode (input, input_size,
                                     static_cast<uint16_t *> (scratch), block,
                                     decoded_size);
  if (!decoded)
    {
      stackscan_free (object->state, block, decoded_size,
                      object->error_callback, object->data);
      return nullptr;
    }
  *size = decoded_size;
  return block;
}

static int
decode_compressed_sections (elf_object *object)
{
  void *scratch = nullptr;
  int failed = 0;
  for (debug_slot &slot : object->slots)
    {
      // Only slots still holding mapped compressed data are decoded. Decoded old-style slots were
      // already marked uncompressed.
      if (!slot.data || !slot.compressed)
        continue;
      if (!scratch)
        {
          scratch = stackscan_alloc (object->state,
                                     STACKSCAN_DECODE_SCRATCH_SIZE,
                                     object->error_callback, object->data);
          if (!scratch)
            return 0;
        }
      uint64_t size = 0;
      unsigned char *block
          = decode_compressed_section (object, slot, scratch, &size, &failed);
      // The source view is given up only after decoding, because decoding reads slot.data from it.
      drop_slot_view (object, &slot);
      slot.data = block;
      // A null block leaves the slot empty, so add_dwarf passes size 0 for it. Only a failed
      // allocation stops the loop.
      slot.size = block ? size : 0;
      slot.compressed = 0;
      if (failed)
        break;
    }
  if (scratch)
    stackscan_free (object->state, scratch, STACKSCAN_DECODE_SCRATCH_SIZE,
                    object->error_callback, object->data);
  return !failed;
}

static int
add_dwarf (elf_object *object, stackscan_dwarf_record *alternate,
           stackscan_pc_lookup_fn *pc_lookup, int *found_dwarf,
           stackscan_dwarf_record **dwarf_record)
{
  stackscan_dwarf_sections sections;
  for (int i = 0; i < DEBUG_MAX; ++i)
    {
      sections.data[i] = object->slots[i].data;
      // Slots without data pass size 0 even when a size was recorded, for instance after a failed
      // decode.
      sections.size[i] = object->slots[i].data ? object->slots[i].size : 0;
    }
  int big_endian = object->header.e_ident[elf_ei_data] == 2;
  if (!stackscan_dwarf_add (object->state, object->base_address, &sections,
                            big_endian, alternate, object->error_callback,
                            object->data, pc_lookup, dwarf_record))
    return 0;
  *found_dwarf = 1;
  return 1;
}

int
stackscan_elf_add (stackscan_state *state, const char *file_name,
                   int descriptor, const unsigned char *image,
                   size_t image_size, uintptr_t base_address,
                   stackscan_opd_data *caller_opd,
                   stackscan_error_fn error_callback, void *data,
                   stackscan_pc_lookup_fn *pc_lookup, int *found_symbols,
                   int *found_dwarf, stackscan_dwarf_record **dwarf_record,
                   int executable, int debug_file,
                   const unsigned char *expected_build_id,
                   size_t expected_build_id_size)
{
  // A separate debug file adds to its object's flags instead of clearing them.
  if (!debug_file)
    {
      *found_symbols = 0;
      *found_dwarf = 0;
    }
  elf_object object;
  memset (&object, 0, sizeof object);
  object.state = state;
  object.file_name = file_name;
  object.descriptor = descriptor;
  object.image = image;
  object.base_address = base_address;
  object.error_callback = error_callback;
  object.data = data;

  if (!find_object_size (&object, image_size) || !read_header (&object)
      || !check_header (&object))
    return fail_object (&object);
  // For the main program that is a shared object, the reader stops before looking at sections. The
  // descriptor stays open so the caller can read the object again at its load address.
  if (executable && object.header.e_type == elf_et_dyn)
    return -1;
  if (!read_section_counts (&object) || !view_section_table (&object))
    return fail_object (&object);
  // Scanning needs at least one section beyond entry 0. Callers that ask for the DWARF record get
  // supplementary scanning, which skips .gnu_debugaltlink.
  if (object.section_count >= 2
      && !scan_sections (&object, debug_file, dwarf_record != nullptr,
                         expected_build_id, expected_build_id_size))
    return fail_object (&object);
  // The object's own .opd takes precedence over the one handed down by the caller.
  stackscan_opd_data *opd = object.have_own_opd ? &object.own_opd
                                                : caller_opd;
  if ((object.symtab_index || object.dynsym_index)
      && !read_symbol_table (&object, opd, found_symbols))
    return fail_object (&object);
  // Symbols no longer need the section table or its names. Link views and the .opd view stay,
  // because the separate-debug steps below read them.
  release (&object, &object.section_view);
  release (&object, &object.names_view);

  separate_debug_request request
      = { state,         file_name,     object.descriptor, base_address,
          opd,           error_callback, data,             pc_lookup,
          found_symbols, found_dwarf,   &object.links };
  stackscan_dwarf_record *alternate = nullptr;
  int result;
  // The separate-debug steps get the object's descriptor and links. When they return 1, the result
  // of reading the separate file stands for the whole object.
  if (stackscan_follow_debug_links (&request, &alternate, &result))
    {
      /* The separate file has taken the object's place; its descriptor
         was closed by the separate-debug steps.  */
      object.descriptor = -1;
      release (&object, &object.opd_view);
      return result;
    }
  release (&object, &object.opd_view);

  int any = 0;
  if (!map_debug_sections (&object, &any))
    return fail_object (&object);
  // With no debug sections, the object is done after closing its descriptor. Its symbols alone
  // count as success.
  if (!any)
    {
      if (object.descriptor >= 0
          && !stackscan_close_file (object.descriptor, error_callback, data))
        {
          object.descriptor = -1;
          return fail_object (&object);
        }
      return 1;
    }
  // The descriptor is closed before decoding. Decoding reads only views already made, not the
  // descriptor.
  if (object.descriptor >= 0)
    {
      int closed = stackscan_close_file (object.descriptor, error_callback,
                                         data);
      object.descriptor = -1;
      if (!closed)
        return fail_object (&object);
    }
  if (!decode_old_style_sections (&object)
      || !decode_compressed_sections (&object))
    return fail_object (&object);
  // The shared view is given back once every standard slot in it has been decoded into its own
  // block, or when only old-style data used it.
  if (object.debug_view.view.data && object.debug_view_users == 0)
    release (&object, &object.debug_view);
  /* Damaged DWARF data was reported; the object keeps its symbols and
     counts as having none.  */
  if (!add_dwarf (&object, alternate, pc_lookup, found_dwarf, dwarf_record))
    release_debug_sections (&object);
  return 1;
}

// dl_iterate_phdr calls this for each loaded object. It always returns 0 so the walk goes on
// through every object. An unnamed entry stands for the main program.
int
stackscan_add_loaded_object (dl_phdr_info *info, size_t, void *argument)
{
  loaded_object_record *record
      = static_cast<loaded_object_record *> (argument);
  const char *name = info->dlpi_name;
  int descriptor;
  if (!name || !*name)
    {
      // An unnamed entry is read only while the main program's descriptor is still held, which
      // happens when the first read found it to be a shared object.
      if (record->executable_descriptor < 0)
        return 0;
      name = record->executable_name;
      descriptor = record->executable_descriptor;
      record->executable_descriptor = -1;
    }
  else
    {
      // A named object arriving while the main program's descriptor is still held closes it, so
      // the main program is not read later.
      if (record->executable_descriptor >= 0)
        {
          stackscan_close_file (record->executable_descriptor,
                                record->error_callback, record->data);
          record->executable_descriptor = -1;
        }
      int does_not_exist;
      descriptor = stackscan_open_file (name, record->error_callback,
                                        record->data, &does_not_exist);
      if (descriptor < 0)
        return 0;
    }
  // Works on a copy, so the caller's lookup changes only when this object gives DWARF data.
  stackscan_pc_lookup_fn pc_lookup = *record->pc_lookup;
  /* Each object has flags of its own: "any object gave a table" must
     survive objects read later that have none.  */
  int found_symbols = 0, found_dwarf = 0;
  // Read at its load bias dlpi_addr, with executable set to 0, so stackscan_elf_add never returns
  // -1 here and always takes care of the descriptor.
  if (stackscan_elf_add (record->state, name, descriptor, nullptr, 0,
                         info->dlpi_addr, nullptr, record->error_callback,
                         record->data, &pc_lookup, &found_symbols,
                         &found_dwarf, nullptr, 0, 0, nullptr, 0))
    {
      if (found_symbols)
        *record->found_symbols = 1;
      if (found_dwarf)
        {
          *record->found_dwarf = 1;
          *record->pc_lookup = pc_lookup;
        }
    }
  return 0;
}

int
stackscan_read_executable (stackscan_state *state, const char *file_name,
                           int descriptor, stackscan_error_fn error_callback,
                           void *data, stackscan_pc_lookup_fn *pc_lookup)
{
  stackscan_pc_lookup_fn local_lookup = stackscan_nodebug_lookup;
  int found_symbols = 0, found_dwarf = 0;
  // First read with executable set to 1. A return of -1 means the file is a shared object: nothing
  // was read and its descriptor stays open for the loaded-object walk.
  int r = stackscan_elf_add (state, file_name, descriptor, nullptr, 0, 0,
                             nullptr, error_callback, data, &local_lookup,
                             &found_symbols, &found_dwarf, nullptr, 1, 0,
                             nullptr, 0);
  if (r == 0)
    return 0;

  loaded_object_record record
      = { state,         error_callback, data,      &local_lookup,
          &found_symbols, &found_dwarf,  file_name, r < 0 ? descriptor : -1 };
  dl_iterate_phdr (stackscan_add_loaded_object, &record);
  // A descriptor never handed to an object is closed here.
  if (record.executable_descriptor >= 0)
    stackscan_close_file (record.executable_descriptor, error_callback, data);

  // The symbol lookup is set to nosyms only when no lookup has been installed yet. In a threaded
  // state this uses a compare-exchange, so an earlier installed lookup is never overwritten.
  if (found_symbols)
    stackscan_store (state, &state->symbol_lookup,
                     stackscan_symbol_lookup_fn (stackscan_elf_symbol_lookup));
  else if (state->threaded)
    {
      stackscan_symbol_lookup_fn expected = nullptr;
      __atomic_compare_exchange_n (&state->symbol_lookup, &expected,
                                   stackscan_nosyms_lookup, false,
                                   __ATOMIC_RELEASE, __ATOMIC_RELAXED);
    }
  else if (!state->symbol_lookup)
    state->symbol_lookup = stackscan_nosyms_lookup;

  stackscan_pc_lookup_fn current = stackscan_load (state, &state->pc_lookup);
  // A DWARF lookup already in the state is kept. Otherwise the lookup found by this read is used,
  // which is the nodebug lookup when no object gave DWARF.
  if (current && current != stackscan_nodebug_lookup)
    *pc_lookup = current;
  else
    *pc_lookup = local_lookup;
  return 1;
}

/* The symbol of TABLE whose range holds ADDRESS, or null.  */
static const stackscan_elf_symbol *
search_table (const stackscan_symbol_table *table, uint64_t address)
{
  // A symbol holds ADDRESS when address lies in [symbol.address, symbol.address + size). Testing
  // address - symbol.address >= size avoids overflow, and a size of 0 never matches. Example: for
  // [0x1000, 0x20] and [0x1040, 0x10], address 0x1030 ends with null.
  size_t low = 0, high = table->count;
  while (low < high)
    {
      size_t middle = low + (high - low) / 2;
      const stackscan_elf_symbol &symbol = table->symbols[middle];
      if (address < symbol.address)
        high = middle;
      else if (address - symbol.address >= symbol.size)
        low = middle + 1;
      else
        return &symbol;
    }
  return nullptr;
}

void
stackscan_elf_symbol_lookup (stackscan_state *state, uint64_t address,
                             stackscan_symbol_fn symbol_callback,
                             stackscan_error_fn, void *data)
{
  // Tables are searched in the order they were appended, and the first table with a match answers.
  stackscan_symbol_table *table = static_cast<stackscan_symbol_table *> (
      stackscan_load (state, &state->symbol_lookup_data));
  while (table)
    {
      if (const stackscan_elf_symbol *symbol = search_table (table, address))
        {
          symbol_callback (data, address, symbol->name, symbol->address,
                           symbol->size);
          return;
        }
      table = stackscan_load (state, &table->next);
    }
  // With no match, the callback still runs, with a null name and zero address and size.
  symbol_callback (data, address, nullptr, 0, 0);
}

void
stackscan_nosyms_lookup (stackscan_state *, uint64_t, stackscan_symbol_fn,
                         stackscan_error_fn error_callback, void *data)
{
  // Installed when no object gave symbols. It reports an error with errnum -1 instead of calling
  // the symbol callback.
  error_callback (data, "no symbol table in ELF executable", -1);
}

/* Carries a symbol lookup's answer over to a frame report.  */
struct symbol_to_frame_record
{
  stackscan_frame_fn frame_callback;
  stackscan_error_fn error_callback;
  void *data;
  int result;
};

static void
symbol_to_frame (void *argument, uint64_t pc, const char *name, uint64_t,
                 uint64_t)
{
  symbol_to_frame_record *record
      = static_cast<symbol_to_frame_record *> (argument);
  record->result = record->frame_callback (record->data, pc, nullptr, 0, name);
}

static void
error_to_caller (void *argument, const char *message, int errnum)
{
  symbol_to_frame_record *record
      = static_cast<symbol_to_frame_record *> (argument);
  record->error_callback (record->data, message, errnum);
}

int
stackscan_nodebug_lookup (stackscan_state *state, uint64_t pc,
                          stackscan_frame_fn frame_callback,
                          stackscan_error_fn error_callback, void *data)
{
  stackscan_symbol_lookup_fn lookup
      = stackscan_load (state, &state->symbol_lookup);
  // The symbol tables answer when a real symbol lookup is installed. The frame callback's return
  // value becomes this lookup's result.
  if (lookup && lookup != stackscan_nosyms_lookup)
    {
      symbol_to_frame_record record
          = { frame_callback, error_callback, data, 0 };
      lookup (state, pc, symbol_to_frame, error_to_caller, &record);
      return record.result;
    }
  // Without symbols there is nothing to report, so the error is given with errnum -1 and 0 is
  // returned.
  error_callback (data, "no debug info in ELF executable", -1);
  return 0;
}
