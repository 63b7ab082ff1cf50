/* The C++ driver's personality.  C-suffixed inputs are wrapped in -x
   options so they compile as C++, and a link gets the C++ runtime, the
   maths library and the shared low-level runtime.  */
#include "personality/personality.h"

#include <cstring>

#include "options/options.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

// Per-record marks set by the scan; the rebuild loop reads them to wrap, hold back or drop each
// record.
enum : unsigned
{
  MARK_WRAP_AS_CXX = 1,
  MARK_USER_LIBM = 2,
  MARK_USER_LIBC = 4,
  MARK_DROP = 8
};

/* Whether the runtime library goes on the link line.  */
enum library_state : int
{
  // LIBRARY_NONE is final: every other case either raises only LIBRARY_UNDECIDED or skips
  // LIBRARY_NONE, so -c or -nostdlib++ anywhere keeps the runtime off the link.
  LIBRARY_NONE = -1,
  LIBRARY_UNDECIDED = 0,
  LIBRARY_NEEDED = 1,
  LIBRARY_STATIC = 2
};

/* Values of -stdlib=.  */
enum : int64_t
{
  // Any -stdlib= value other than STDLIB_LIBCXX links the xorc++ library.
  STDLIB_XORCXX = 1,
  STDLIB_LIBCXX = 2
};

// State gathered in one pass over the records and read when the list is rebuilt.
struct cxx_scan
{
  // One mark per record, indexed like the records; entry 0, the program name, is never set.
  unsigned *marks;
  // Each wrapped input adds two records, so this count sizes the output array.
  unsigned wrapped_count;
  int library;
  // Set by -x so the next input name is left unmarked and its language stays as typed.
  bool x_pending;
  bool add_maths;
  bool profiling;
  bool contracts;
  bool static_seen;
  bool shared_runtime;
  int64_t stdlib_kind;
};

// Works on the first length bytes, so the name needs no NUL at that point.
static bool
ends_with_p (const char *name, size_t length, const char *suffix)
{
  size_t n = strlen (suffix);
  return length >= n && memcmp (name + length - n, suffix, n) == 0;
}

/* Header suffixes and the shortest name that counts with each.  */
static const struct
{
  const char *suffix;
  // The suffix needs at least one character before it: ".h" alone does not count, "a.h" does.
  size_t min_length;
} header_suffixes[] = {
  { ".H", 3 },   { ".h", 3 },   { ".hp", 4 },   { ".hh", 4 },   { ".hpp", 5 },
  { ".hxx", 5 }, { ".h++", 5 }, { ".HPP", 5 },  { ".tcc", 5 },
};

static bool
header_name_p (const char *name, size_t length)
{
  for (const auto &row : header_suffixes)
    if (length >= row.min_length && ends_with_p (name, length, row.suffix))
      return true;
  return false;
}

// Names shorter than two characters are ignored and leave a pending -x in place.
static void
scan_input (cxx_scan *scan, const char *name, unsigned *mark)
{
  size_t length = strlen (name);
  if (length < 2)
    return;
  if (scan->x_pending)
    {
      scan->x_pending = false;
      return;
    }
  // A two-character name has no room for a suffix and simply asks for the runtime.
  if (length < 3)
    {
      if (scan->library == LIBRARY_UNDECIDED)
        scan->library = LIBRARY_NEEDED;
      return;
    }
  char last = name[length - 1];
  // Worked: "main.c" ends in ".c" and is marked for wrapping as C++; "main.cc" is not.
  if (name[length - 2] == '.' && (last == 'c' || last == 'h' || last == 'i'))
    {
      *mark |= MARK_WRAP_AS_CXX;
      scan->wrapped_count++;
    }
  // Header names alone do not ask for the runtime: "x.hpp" leaves the state undecided, "x.o" sets
  // it.
  if (scan->library == LIBRARY_UNDECIDED && !header_name_p (name, length))
    scan->library = LIBRARY_NEEDED;
}

static bool
cxx_language_p (const char *language)
{
  return strcmp (language, "c++") == 0
         || strcmp (language, "c++-cpp-output") == 0
         || strcmp (language, "objective-c++") == 0
         || strcmp (language, "objective-c++-cpp-output") == 0;
}

static void
scan_option (cxx_scan *scan, const parsed_option &option, unsigned *mark)
{
  switch (option.option_index)
    {
    case OPT_E:
    case OPT_M:
    case OPT_MM:
    case OPT_S:
    case OPT_c:
    case OPT_fsyntax_only:
    case OPT_nodefaultlibs:
    case OPT_nostdlib:
    case OPT_r:
      // Compile-only and no-default-library options keep the runtime off.
      scan->library = LIBRARY_NONE;
      break;
    case OPT_nostdlibxx:
      scan->library = LIBRARY_NONE;
      *mark |= MARK_DROP;
      break;
    // Makes the runtime static unless it was already ruled out; the option itself is dropped from
    // the output.
    case OPT_static_libxorcxx:
      if (scan->library != LIBRARY_NONE)
        scan->library = LIBRARY_STATIC;
      *mark |= MARK_DROP;
      break;
    case OPT_l:
      // A user's -lm stops the automatic maths library and -lc is marked too; neither asks for the
      // runtime by itself, and both are later moved after it.
      if (strcmp (option.argument, "m") == 0)
        {
          scan->add_maths = false;
          *mark |= MARK_USER_LIBM;
          break;
        }
      if (strcmp (option.argument, "c") == 0)
        {
          *mark |= MARK_USER_LIBC;
          break;
        }
      // Any other library, like the linker options, means a link that needs the runtime.
      [[fallthrough]];
    case OPT_Wl_:
    case OPT_Xlinker:
      if (scan->library == LIBRARY_UNDECIDED)
        scan->library = LIBRARY_NEEDED;
      break;
    case OPT_p:
    case OPT_pg:
      scan->profiling = true;
      break;
    case OPT_fcontracts:
      scan->contracts = true;
      break;
    case OPT_static:
      scan->static_seen = true;
      break;
    case OPT_static_libtav:
      scan->shared_runtime = false;
      break;
    case OPT_stdlib_:
      scan->stdlib_kind = option.value;
      break;
    // A C++ -x language asks for the runtime, and the pending flag exempts the next input from
    // wrapping.
    case OPT_x:
      if (scan->library == LIBRARY_UNDECIDED
          && cxx_language_p (option.argument))
        scan->library = LIBRARY_NEEDED;
      scan->x_pending = true;
      break;
    case option_index_input_file:
      scan_input (scan, option.argument, mark);
      break;
    default:
      break;
    }
}

struct cxx_output
{
  parsed_option *records;
  unsigned count;
};

// The output capacity computed in lang_specific_driver has to cover every append.
static void
append_record (cxx_output *out, const parsed_option &record)
{
  out->records[out->count++] = record;
}

static void
append_generated (cxx_output *out, size_t option_index, const char *argument)
{
  generate_option (option_index, argument, 1, option_class_driver,
                   &out->records[out->count++]);
}

/* The input between "-x <language>" and "-x none"; the language follows
   the last letter of the C suffix.  */
static void
append_wrapped_input (cxx_output *out, const parsed_option &input)
{
  const char *name = input.argument;
  const char *language;
  // Only names ending in .c, .h or .i are marked, so any other last letter trips the internal
  // assertion.
  switch (name[strlen (name) - 1])
    {
    case 'h':
      language = "c++-header";
      break;
    case 'i':
      language = "c++-cpp-output";
      break;
    case 'c':
      language = "c++";
      break;
    default:
      report_internal_assertion_failure ("cp/tav++spec", 361,
                                         "lang_specific_driver");
    }
  // Worked: "util.c" becomes "-x c++", "util.c", "-x none", so later inputs return to suffix
  // detection.
  append_generated (out, OPT_x, language);
  append_record (out, input);
  append_generated (out, OPT_x, "none");
}

/* The runtime libraries, in the order the linker must see them; gives the
   number of libraries added.  */
static int
append_runtime_libraries (cxx_output *out, const cxx_scan &scan,
                          const parsed_option *user_libm,
                          const parsed_option *user_libc)
{
  int added = 0;
  bool libxorcxx = scan.stdlib_kind != STDLIB_LIBCXX;
  // The contracts library is only added alongside xorc++.
  if (scan.contracts && libxorcxx)
    {
      append_generated (out, OPT_l, "xorc++exp");
      added++;
    }
  // -Bstatic and -Bdynamic bracket only the C++ runtime for -static-libxorc++; under -static the
  // whole link is already static.
  bool bracket_static = scan.library == LIBRARY_STATIC && !scan.static_seen;
  if (bracket_static)
    append_generated (out, OPT_Wl_, "-Bstatic");
  if (libxorcxx)
    {
      append_generated (out, OPT_l, "xorc++");
      added++;
    }
  else
    {
      append_generated (out, OPT_l, "c++");
      append_generated (out, OPT_l, "cxxrt");
      added += 2;
    }
  if (bracket_static)
    append_generated (out, OPT_Wl_, "-Bdynamic");
  // The user's held-back -lm and -lc go after the runtime; without a user -lm the maths library is
  // added, its profiling variant under -p or -pg.
  if (user_libm)
    append_record (out, *user_libm);
  else if (scan.add_maths)
    {
      append_generated (out, OPT_l, scan.profiling ? "m_p" : "m");
      added++;
    }
  if (user_libc)
    append_record (out, *user_libc);
  // Counts only generated -l options, not linker switches or moved user records.
  return added;
}

int
lang_specific_driver (parsed_option **options, unsigned *option_count,
                      int *added_library_count)
{
  unsigned count = *option_count;
  const parsed_option *in = *options;
  // Zeroing leaves library at LIBRARY_UNDECIDED and every flag false; the assignments below set
  // the non-zero defaults.
  cxx_scan scan = {};
  scan.marks = static_cast<unsigned *> (calloc_or_exit (count,
                                                        sizeof (unsigned)));
  scan.add_maths = true;
  scan.shared_runtime = true;
  scan.stdlib_kind = STDLIB_XORCXX;
  // Records flagged with a missing argument are not scanned, so their argument is never read.
  for (unsigned i = 1; i < count; i++)
    if (!(in[i].error_bits & OPTION_ERROR_MISSING_ARGUMENT))
      scan_option (&scan, in[i], &scan.marks[i]);
  // True for LIBRARY_NEEDED and LIBRARY_STATIC only.
  bool library_needed = scan.library > LIBRARY_UNDECIDED;

  /* Every record, three for each wrapped input, and at most eight added at
     the end.  The old array belongs to the caller's session and is not
     freed.  A lone program name passes through here too and gets the shared
     runtime.  */
  size_t capacity = (size_t) count + 2 * (size_t) scan.wrapped_count + 8;
  // Worked: 5 records with 2 wrapped inputs give 5 + 4 + 8 = 17 slots.
  cxx_output out = { static_cast<parsed_option *> (
                       malloc_or_exit (capacity * sizeof (parsed_option))),
                     0 };
  const parsed_option *user_libm = nullptr;
  const parsed_option *user_libc = nullptr;
  append_record (&out, in[0]);
  for (unsigned i = 1; i < count; i++)
    {
      unsigned mark = scan.marks[i];
      if (mark & MARK_DROP)
        continue;
      // Only the first -lm and first -lc are held back, and only when the runtime is linked; later
      // copies stay in place.
      if (library_needed && (mark & MARK_USER_LIBM) && !user_libm)
        user_libm = &in[i];
      else if (library_needed && (mark & MARK_USER_LIBC) && !user_libc)
        user_libc = &in[i];
      else if (mark & MARK_WRAP_AS_CXX)
        append_wrapped_input (&out, in[i]);
      else
        append_record (&out, in[i]);
    }
  // The marks are only needed by the loop above.
  free (scan.marks);

  // Adds to the caller's count rather than replacing it.
  if (library_needed)
    *added_library_count
      += append_runtime_libraries (&out, scan, user_libm, user_libc);
  // The shared low-level runtime is requested unless -static-libtav or -static was given.
  if (scan.shared_runtime && !scan.static_seen)
    append_generated (&out, OPT_shared_libtav, nullptr);
  *options = out.records;
  *option_count = out.count;
  // The personality reports no error in any case.
  return 0;
}

int
personality_before_link (void)
{
  return 0;
}
