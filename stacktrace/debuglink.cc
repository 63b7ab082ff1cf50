/* Separate debug information: the build-id file, the debug link with its
   CRC-32, the supplementary file of the alternate link, and the
   xz-compressed mini debug information, followed in that order while an
   object is read.  A separate file that is found but cannot be read
   leaves the object with its own sections rather than without any.  */
#include "stacktrace/elf-reader.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// With its trailing slash the root is 25 characters. A build-id path adds two hex digits per byte,
// one slash, ".debug" and the NUL, which gives the 33 + 2 * size bytes of open_build_id_file.
static const char build_id_root[] = "/usr/lib/debug/.build-id/";
static const char debug_root[] = "/usr/lib/debug/";
static const char debug_subdirectory[] = ".debug/";

/* Symbolic links followed at most, as the kernel does, so that a chain
   that changed under us cannot keep the search going for ever.  */
static const int symbolic_link_limit = 40;

// The first byte names a subdirectory: bytes ab cd ef give
// "/usr/lib/debug/.build-id/ab/cdef.debug". OUT must hold 33 + 2 * SIZE bytes.
void
stackscan_build_id_path (char *out, const unsigned char *build_id,
                         size_t size)
{
  static const char digits[] = "0123456789abcdef";
  char *p = out;
  memcpy (p, build_id_root, sizeof build_id_root - 1);
  p += sizeof build_id_root - 1;
  for (size_t i = 0; i < size; ++i)
    {
      *p++ = digits[build_id[i] >> 4];
      *p++ = digits[build_id[i] & 0xf];
      if (i == 0)
        *p++ = '/';
    }
  // The copy takes the NUL with it, which ends the string.
  memcpy (p, ".debug", sizeof ".debug");
}

void
stackscan_release_debug_links (stackscan_state *state,
                               separate_debug_links *links,
                               stackscan_error_fn error_callback, void *data)
{
  stackscan_elf_release_view (state, &links->build_id_view, error_callback,
                              data);
  stackscan_elf_release_view (state, &links->debuglink_view, error_callback,
                              data);
  stackscan_elf_release_view (state, &links->altlink_view, error_callback,
                              data);
  stackscan_elf_release_view (state, &links->debugdata_view, error_callback,
                              data);
}

int
stackscan_open_debug_candidate (stackscan_state *state, const char *first,
                                size_t first_size, const char *second,
                                size_t second_size, const char *link_name,
                                size_t link_size,
                                stackscan_error_fn error_callback, void *data)
{
  // One byte beyond the three parts holds the NUL written at the end, so the parts need not be
  // terminated themselves.
  size_t size = first_size + second_size + link_size + 1;
  char *path = static_cast<char *> (
      stackscan_alloc (state, size, error_callback, data));
  if (!path)
    return -1;
  memcpy (path, first, first_size);
  memcpy (path + first_size, second, second_size);
  memcpy (path + first_size + second_size, link_name, link_size);
  path[size - 1] = '\0';
  // does_not_exist is not looked at; callers only test the returned descriptor for a negative
  // value.
  int does_not_exist;
  int descriptor = stackscan_open_file (path, error_callback, data,
                                        &does_not_exist);
  // The path is freed whether or not the open succeeded.
  stackscan_free (state, path, size, error_callback, data);
  return descriptor;
}

/* A name held in a block of the library's memory (or in the caller's
   text, with SIZE 0).  */
struct held_name
{
  char *text;
  // A size of 0 marks text the name does not own, which drop_name then leaves alone.
  size_t size;
};

static void
drop_name (stackscan_state *state, held_name *name,
           stackscan_error_fn error_callback, void *data)
{
  if (name->size)
    stackscan_free (state, name->text, name->size, error_callback, data);
  *name = { nullptr, 0 };
}

/* The text of the symbolic link NAME, NUL-terminated, in a new block.  */
static int
read_link_text (stackscan_state *state, const char *name,
                stackscan_error_fn error_callback, void *data,
                held_name *text)
{
  // readlink neither terminates its text nor reports truncation, so the block doubles until the
  // text fits with room to spare. A 127-byte text in a 128-byte block retries with 256.
  size_t size = 128;
  for (;;)
    {
      char *block = static_cast<char *> (
          stackscan_alloc (state, size, error_callback, data));
      if (!block)
        return 0;
      // A failed readlink gives 0, and resolve_links then keeps the name it had.
      ssize_t length = readlink (name, block, size);
      if (length < 0)
        {
          stackscan_free (state, block, size, error_callback, data);
          return 0;
        }
      /* A text that reaches the block's last byte but one may have been
         cut off.  */
      if ((size_t) length < size - 1)
        {
          // The whole block size is kept with the text, so drop_name frees exactly what was
          // allocated.
          block[length] = '\0';
          *text = { block, size };
          return 1;
        }
      stackscan_free (state, block, size, error_callback, data);
      size *= 2;
    }
}

static size_t
directory_length (const char *name)
{
  const char *slash = strrchr (name, '/');
  // The length includes the slash: "a/b/c" gives 4, and a name without a slash gives 0.
  return slash ? (size_t) (slash - name + 1) : 0;
}

/* Follows the symbolic links of FILE_NAME into *RESOLVED.  0 when joining
   a relative link text ran out of memory.  */
static int
resolve_links (stackscan_state *state, const char *file_name,
               stackscan_error_fn error_callback, void *data,
               held_name *resolved)
{
  *resolved = { const_cast<char *> (file_name), 0 };
  struct stat info;
  // The loop also ends on the first name that lstat fails on or that is no symbolic link, and
  // after 40 links. The name reached then is the result.
  for (int followed = 0;
       followed < symbolic_link_limit && lstat (resolved->text, &info) == 0
       && S_ISLNK (info.st_mode);
       ++followed)
    {
      held_name text;
      if (!read_link_text (state, resolved->text, error_callback, data,
                           &text))
        break;
      size_t directory = directory_length (resolved->text);
      // A relative text is taken from the link's directory: "/usr/bin/x" pointing at "../lib/y"
      // becomes "/usr/bin/../lib/y". Absolute texts, and relative ones from a name without a
      // directory, stand as they are.
      if (text.text[0] != '/' && directory > 0)
        {
          size_t length = strlen (text.text);
          size_t size = directory + length + 1;
          char *joined = static_cast<char *> (
              stackscan_alloc (state, size, error_callback, data));
          if (!joined)
            {
              drop_name (state, &text, error_callback, data);
              // On failure both names are dropped, so RESOLVED is left empty and the caller has
              // nothing to free.
              drop_name (state, resolved, error_callback, data);
              return 0;
            }
          memcpy (joined, resolved->text, directory);
          memcpy (joined + directory, text.text, length + 1);
          drop_name (state, &text, error_callback, data);
          text = { joined, size };
        }
      // The old name is released only after its directory has been copied out of it.
      drop_name (state, resolved, error_callback, data);
      *resolved = text;
    }
  return 1;
}

// The directory comes from the name reached after following links, so a symbolic link finds the
// debug file beside its target.
int
stackscan_find_debuglink_file (stackscan_state *state, const char *file_name,
                               const char *link_name, size_t link_size,
                               stackscan_error_fn error_callback, void *data)
{
  held_name resolved;
  if (!resolve_links (state, file_name, error_callback, data, &resolved))
    return -1;
  const char *directory = resolved.text;
  size_t length = directory_length (directory);

  // Candidates are tried in order: DIR/LINK, DIR/.debug/LINK, then /usr/lib/debug/DIR/LINK. For
  // /usr/bin/prog and prog.debug the last one is "/usr/lib/debug//usr/bin/prog.debug".
  int descriptor = stackscan_open_debug_candidate (
      state, directory, length, "", 0, link_name, link_size, error_callback,
      data);
  if (descriptor < 0)
    descriptor = stackscan_open_debug_candidate (
        state, directory, length, debug_subdirectory,
        sizeof debug_subdirectory - 1, link_name, link_size, error_callback,
        data);
  if (descriptor < 0)
    descriptor = stackscan_open_debug_candidate (
        state, debug_root, sizeof debug_root - 1, directory, length,
        link_name, link_size, error_callback, data);
  // This is dropped only now, because DIRECTORY points into it.
  drop_name (state, &resolved, error_callback, data);
  return descriptor;
}

/* The whole file behind DESCRIPTOR has the CRC-32 that the link names.  */
static bool
debuglink_crc_matches (stackscan_state *state, int descriptor, uint32_t crc,
                       stackscan_error_fn error_callback, void *data)
{
  struct stat info;
  if (fstat (descriptor, &info) < 0)
    {
      error_callback (data, "fstat", errno);
      return false;
    }
  // An empty file is not mapped. Its CRC-32 works out to 0, so only a link naming 0 matches it.
  if (info.st_size == 0)
    return crc == 0;
  stackscan_view view;
  if (!stackscan_map_view (state, descriptor, 0, (uint64_t) info.st_size,
                           error_callback, data, &view))
    return false;
  // The whole file is mapped and summed in one pass, then unmapped before the comparison.
  uint32_t computed = stackscan_crc32 (
      0, static_cast<const unsigned char *> (view.data),
      (size_t) info.st_size);
  stackscan_unmap_view (state, &view, error_callback, data);
  return computed == crc;
}

/* Reads the separate file behind DESCRIPTOR in place of the object.  */
static int
read_separate_file (separate_debug_request *request, int descriptor)
{
  // The separate file is read with no alternate record and with the request's found flags, so its
  // findings count for the object.
  return stackscan_elf_add (
      request->state, "", descriptor, nullptr, 0, request->base_address,
      request->opd, request->error_callback, request->data,
      request->pc_lookup, request->found_symbols, request->found_dwarf,
      nullptr, 0, 1, nullptr, 0);
}

/* The separate file has been read: the object itself is done.  */
static int
object_replaced (separate_debug_request *request, int result, int *out)
{
  // The object's link views and descriptor are no longer needed. The 1 returned tells the caller
  // to use *OUT.
  stackscan_release_debug_links (request->state, request->links,
                                 request->error_callback, request->data);
  if (request->descriptor >= 0)
    stackscan_close_file (request->descriptor, request->error_callback,
                          request->data);
  *out = result;
  return 1;
}

static int
open_build_id_file (separate_debug_request *request)
{
  const separate_debug_links *links = request->links;
  // A 20-byte build id needs 73 bytes.
  size_t size = 33 + 2 * links->build_id_size;
  char *path = static_cast<char *> (stackscan_alloc (
      request->state, size, request->error_callback, request->data));
  if (!path)
    return -1;
  stackscan_build_id_path (path, links->build_id, links->build_id_size);
  int does_not_exist;
  int descriptor = stackscan_open_file (path, request->error_callback,
                                        request->data, &does_not_exist);
  stackscan_free (request->state, path, size, request->error_callback,
                  request->data);
  return descriptor;
}

static int
open_debuglink_file (separate_debug_request *request)
{
  const separate_debug_links *links = request->links;
  int descriptor = stackscan_find_debuglink_file (
      request->state, request->file_name, links->debuglink_name,
      links->debuglink_name_size, request->error_callback, request->data);
  if (descriptor < 0 || links->debuglink_crc == 0)
    return descriptor;
  // A file whose CRC-32 differs from the link's is closed and counts as not found.
  if (debuglink_crc_matches (request->state, descriptor, links->debuglink_crc,
                             request->error_callback, request->data))
    return descriptor;
  stackscan_close_file (descriptor, request->error_callback, request->data);
  return -1;
}

static void
read_alternate_file (separate_debug_request *request,
                     stackscan_dwarf_record **alternate)
{
  separate_debug_links *links = request->links;
  int descriptor = stackscan_find_debuglink_file (
      request->state, request->file_name, links->altlink_name,
      links->altlink_name_size, request->error_callback, request->data);
  // When no file is found, *ALTERNATE is left as it was and the object is read without it.
  if (descriptor < 0)
    return;
  // A build id to check the alternate file against is passed only when the link carries one.
  const unsigned char *expected
      = links->altlink_build_id_size ? links->altlink_build_id : nullptr;
  stackscan_elf_add (request->state, request->file_name, descriptor, nullptr,
                     0, request->base_address, request->opd,
                     request->error_callback, request->data,
                     request->pc_lookup, request->found_symbols,
                     request->found_dwarf, alternate, 0, 1, expected,
                     links->altlink_build_id_size);
  stackscan_elf_release_view (request->state, &links->altlink_view,
                              request->error_callback, request->data);
}

/* Reads the decoded mini debug information in place of the object; 0 when
   it does not decode.  */
static int
read_mini_debug_info (separate_debug_request *request, int *out)
{
  separate_debug_links *links = request->links;
  unsigned char *image = nullptr;
  size_t image_size = 0;
  int decoded = stackscan_xz_decode (
      request->state, links->debugdata, links->debugdata_size,
      request->error_callback, request->data, &image, &image_size);
  // The compressed data is released whether or not it decodes.
  stackscan_elf_release_view (request->state, &links->debugdata_view,
                              request->error_callback, request->data);
  // When nothing decodes, the caller goes on to read the object's own sections.
  if (!decoded || !image)
    return 0;
  /* The image is read as an object of its own, which clears its flags
     first: the object's own table found before must still count.  */
  int found_symbols = 0, found_dwarf = 0;
  int result = stackscan_elf_add (
      request->state, request->file_name, -1, image, image_size,
      request->base_address, request->opd, request->error_callback,
      request->data, request->pc_lookup, &found_symbols, &found_dwarf,
      nullptr, 0, 0, nullptr, 0);
  *request->found_symbols |= found_symbols;
  *request->found_dwarf |= found_dwarf;
  // Once the image has been read, the object counts as replaced, whatever stackscan_elf_add
  // returned.
  return object_replaced (request, result, out);
}

int
stackscan_follow_debug_links (separate_debug_request *request,
                              stackscan_dwarf_record **alternate, int *result)
{
  separate_debug_links *links = request->links;
  /* A build-id file, then a debug-link file, takes the object's place.  */
  const bool present[] = { links->build_id != nullptr,
                           links->debuglink_name != nullptr };
  // PRESENT and OPEN_FILE pair up by index, so the build-id file is tried before the debug-link
  // file.
  int (*const open_file[]) (separate_debug_request *)
      = { open_build_id_file, open_debuglink_file };
  for (int i = 0; i < 2; ++i)
    {
      int descriptor = present[i] ? open_file[i] (request) : -1;
      // A missing file gives 0, and so does a file that stackscan_elf_add returns 0 for. Either
      // way the next candidate is tried.
      int r = descriptor >= 0 ? read_separate_file (request, descriptor) : 0;
      if (r != 0)
        return object_replaced (request, r, result);
    }
  // The alternate file is read only when no separate file replaced the object, and before the mini
  // debug information.
  if (links->altlink_name)
    read_alternate_file (request, alternate);
  if (links->debugdata && read_mini_debug_info (request, result))
    return 1;
  // The 0 returned tells the caller to read the object's own sections; the link views are released
  // first.
  stackscan_release_debug_links (request->state, links,
                                 request->error_callback, request->data);
  return 0;
}
