/* The ELF object reader on small objects built in memory, and the names
   it tries for separate debug files.  */
#include "dwarf_bytes.h"
#include "stacktrace/elf-reader.h"
#include "stacktrace/stacktrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

typedef std::vector<unsigned char> bytes;

// Describes one section for build_object: its name, its ELF section type, its contents, and its
// link and flags fields.
struct section_spec
{
  std::string name;
  uint32_t type;
  std::string data;
  uint32_t link = 0;
  uint64_t flags = 0;
};

// Writes SIZE bytes of VALUE at AT in the machine's byte order. OUT is grown first when the write
// would end past it.
void
put (bytes &out, size_t at, const void *value, size_t size)
{
  if (out.size () < at + size)
    out.resize (at + size);
  memcpy (out.data () + at, value, size);
}

template <typename T>
void
put_value (bytes &out, size_t at, T value)
{
  put (out, at, &value, sizeof value);
}

/* An ELF64 object of the machine's byte order: header, the sections'
   contents, the section-name table and the section headers, with the
   name table last.  */
bytes
build_object (const std::vector<section_spec> &sections)
{
  // The 64-byte ELF64 header starts zeroed. Byte 4 set to 2 marks the 64-bit class, and byte 6
  // holds ELF version 1.
  bytes out (64, 0);
  memcpy (out.data (), "\177ELF", 4);
  out[4] = 2;
  out[5] = 1;
  out[6] = 1;
  // e_type 3 marks a shared object.
  put_value<uint16_t> (out, 16, 3);
  // The name table starts with a NUL, so name offset 0 is the empty name used by the null section.
  std::string names (1, '\0');
  std::vector<std::pair<uint64_t, uint32_t>> placed;
  for (const section_spec &section : sections)
    {
      // Records where each section's contents start and where its name starts in the name table.
      placed.emplace_back (out.size (), (uint32_t) names.size ());
      names += section.name + '\0';
      out.insert (out.end (), section.data.begin (), section.data.end ());
    }
  uint32_t names_name = (uint32_t) names.size ();
  names += std::string (".shstrtab") + '\0';
  uint64_t names_offset = out.size ();
  out.insert (out.end (), names.begin (), names.end ());
  // Rounds up to a multiple of eight so the section headers start aligned.
  out.resize ((out.size () + 7) & ~(size_t) 7);
  uint64_t headers = out.size ();
  // Section 0 is the null header and the name table comes last, hence two more headers than
  // requested.
  uint16_t count = (uint16_t) (sections.size () + 2);
  out.resize (headers + 64 * count, 0);
  for (size_t i = 0; i < sections.size (); ++i)
    {
      // Header i + 1 is used because header 0 stays all zero. The fields at 0, 4, 8, 24, 32 and 40
      // are the ELF64 name, type, flags, offset, size and link.
      size_t at = headers + 64 * (i + 1);
      put_value<uint32_t> (out, at, placed[i].second);
      put_value<uint32_t> (out, at + 4, sections[i].type);
      put_value<uint64_t> (out, at + 8, sections[i].flags);
      put_value<uint64_t> (out, at + 24, placed[i].first);
      put_value<uint64_t> (out, at + 32, sections[i].data.size ());
      put_value<uint32_t> (out, at + 40, sections[i].link);
    }
  // The last header describes .shstrtab, with type 3, a string table.
  size_t at = headers + 64 * (count - 1);
  put_value<uint32_t> (out, at, names_name);
  put_value<uint32_t> (out, at + 4, 3);
  put_value<uint64_t> (out, at + 24, names_offset);
  put_value<uint64_t> (out, at + 32, names.size ());
  // e_shoff sits at 40, and e_shentsize, e_shnum and e_shstrndx at 58, 60 and 62. Later tests
  // patch these offsets directly.
  put_value<uint64_t> (out, 40, headers);
  put_value<uint16_t> (out, 58, 64);
  put_value<uint16_t> (out, 60, count);
  put_value<uint16_t> (out, 62, (uint16_t) (count - 1));
  return out;
}

struct symbol_spec
{
  std::string name;
  unsigned char info;
  uint16_t section;
  uint64_t value;
  uint64_t size;
};

/* A symbol table and its string table, as sections 1 and 2.  */
std::vector<section_spec>
symbol_sections (const std::vector<symbol_spec> &symbols)
{
  // The table opens with the all-zero entry ELF reserves as symbol 0. Each later entry is 24
  // bytes.
  std::string table (24, '\0');
  std::string strings (1, '\0');
  for (const symbol_spec &symbol : symbols)
    {
      bytes entry (24, 0);
      // The fields are the name offset, info at 4, section index at 6, value at 8 and size at 16.
      // The name offset is taken before the name is appended.
      put_value<uint32_t> (entry, 0, (uint32_t) strings.size ());
      entry[4] = symbol.info;
      put_value<uint16_t> (entry, 6, symbol.section);
      put_value<uint64_t> (entry, 8, symbol.value);
      put_value<uint64_t> (entry, 16, symbol.size);
      table.append (entry.begin (), entry.end ());
      strings += symbol.name + '\0';
    }
  // Type 2 is a symbol table, and its link 2 names .strtab as its string table. That holds only
  // when these two are the first sections passed to build_object.
  return { { ".symtab", 2, table, 2 }, { ".strtab", 3, strings } };
}

// Symbol types for the low bits of st_info. The binding bits are left zero.
const unsigned char stt_func = 2, stt_object = 1, stt_notype = 0;

struct read_log
{
  std::vector<std::pair<std::string, int>> errors;
};

// Callback for the reader and the state: appends the message and its error number to the read_log
// in DATA.
void
record_error (void *data, const char *message, int errnum)
{
  static_cast<read_log *> (data)->errors.emplace_back (message, errnum);
}

/* Reads IMAGE as a loaded object at BASE.  */
int
read_image (stackscan_state *state, const bytes &image, read_log &log,
            uintptr_t base = 0, const bytes *expected_build_id = nullptr)
{
  // The lookup function pointer and the found flags are filled by the reader but not checked by
  // this helper.
  stackscan_pc_lookup_fn pc_lookup = stackscan_nodebug_lookup;
  int found_symbols = 0, found_dwarf = 0;
  // The image is handed over as memory with descriptor -1. The expected build id is switched on
  // only when one is passed. The result is 1 when the object was added and 0 when it was refused.
  return stackscan_elf_add (
      state, "image", -1, image.data (), image.size (), base, nullptr,
      record_error, &log, &pc_lookup, &found_symbols, &found_dwarf, nullptr,
      0, expected_build_id ? 1 : 0,
      expected_build_id ? expected_build_id->data () : nullptr,
      expected_build_id ? expected_build_id->size () : 0);
}

stackscan_state *
new_state (read_log &log)
{
  return stackscan_state_create (nullptr, 0, record_error, &log);
}

std::pair<std::string, int>
message (const char *text, int errnum = 0)
{
  return { text, errnum };
}

struct symbol_answer
{
  std::string name;
  uint64_t value = 0;
};

void
record_symbol (void *data, uint64_t, const char *name, uint64_t value,
               uint64_t)
{
  auto *answer = static_cast<symbol_answer *> (data);
  // A null name is recorded as "(none)" so tests can compare strings.
  answer->name = name ? name : "(none)";
  answer->value = value;
}

symbol_answer
lookup (stackscan_state *state, uint64_t address)
{
  // name starts empty, so "(none)" in a result means record_symbol was called with a null name.
  symbol_answer answer;
  stackscan_elf_symbol_lookup (state, address, record_symbol, nullptr,
                               &answer);
  return answer;
}

} // namespace

TEST (StackscanElfAdd, BadHeadersAreReported)
{
  struct case_row
  {
    size_t offset;
    unsigned char value;
    const char *text;
  } const rows[] = {
    { 1, 'e', "executable file is not ELF" },
    { 6, 2, "executable file is unrecognized ELF version" },
    { 4, 1, "executable file is unexpected ELF class" },
    { 5, 3, "executable file has unknown endianness" },
  };
  // Each row corrupts one identification byte of an otherwise valid object. Offset 1 breaks the
  // magic, 6 sets an unknown version, 4 selects the 32-bit class and 5 sets an unknown data
  // encoding. Each row gets its own state and log.
  for (const case_row &row : rows)
    {
      read_log log;
      stackscan_state *state = new_state (log);
      bytes image = build_object ({});
      image[row.offset] = row.value;
      EXPECT_EQ (read_image (state, image, log), 0) << row.text;
      EXPECT_EQ (log.errors, std::vector{ message (row.text) });
    }
}

TEST (StackscanElfAdd, ShortImageIsOutOfRange)
{
  read_log log;
  stackscan_state *state = new_state (log);
  bytes image = build_object ({});
  // 40 bytes do not even cover the 64-byte header.
  image.resize (40);
  EXPECT_EQ (read_image (state, image, log), 0);
  EXPECT_EQ (log.errors,
             std::vector{ message ("out of range for in-memory file") });
}

TEST (StackscanElfAdd, SymbolsAreKeptSortedWithTheBaseAddress)
{
  read_log log;
  stackscan_state *state = new_state (log);
  // "import" has section 0, so it is undefined, and "label" has no type. Of the five, only the
  // three defined function and object symbols are expected to be kept.
  bytes image = build_object (symbol_sections ({
      { "late", stt_func, 1, 0x2000, 0x10 },
      { "early", stt_func, 1, 0x1000, 0x20 },
      { "datum", stt_object, 1, 0x3000, 8 },
      { "import", stt_func, 0, 0x4000, 8 },
      { "label", stt_notype, 1, 0x5000, 8 },
  }));
  // Loaded at base 0x100000, so every symbol's address moves by that amount.
  ASSERT_EQ (read_image (state, image, log, 0x100000), 1);
  EXPECT_TRUE (log.errors.empty ());

  // The table is reached through the state's symbol lookup data and must be sorted by address, not
  // by input order.
  auto *table = static_cast<stackscan_symbol_table *> (
      state->symbol_lookup_data);
  ASSERT_NE (table, nullptr);
  ASSERT_EQ (table->count, 3u);
  EXPECT_STREQ (table->symbols[0].name, "early");
  EXPECT_STREQ (table->symbols[1].name, "late");
  EXPECT_STREQ (table->symbols[2].name, "datum");

  // 0x10101f is the last byte of early's 0x20 bytes at 0x101000, and the value reported includes
  // the base.
  EXPECT_EQ (lookup (state, 0x10101f).name, "early");
  EXPECT_EQ (lookup (state, 0x10101f).value, 0x101000u);
  // One past early's end falls in no symbol.
  EXPECT_EQ (lookup (state, 0x101020).name, "(none)");
  EXPECT_EQ (lookup (state, 0x102000).name, "late");
  // Nothing is found where the undefined "import" would be.
  EXPECT_EQ (lookup (state, 0x104000).name, "(none)");
}

TEST (StackscanElfAdd, DwarfNestedTooDeepLeavesTheSymbols)
{
  read_log log;
  stackscan_state *state = new_state (log);
  std::vector<section_spec> sections
      = symbol_sections ({ { "named", stt_func, 1, 0x1000, 0x80 } });
  /* A unit DIE and lexical blocks (0x0b), each with children.  */
  dwarf_bytes abbrev;
  // Abbreviation 1 is a compile unit with children and no attributes.
  abbrev.uleb (1).uleb (DW_TAG_compile_unit).u8 (1).uleb (0).uleb (0);
  // Abbreviation 2 is a lexical block with children. The extra zero ends the table.
  abbrev.uleb (2).uleb (0x0b).u8 (1).uleb (0).uleb (0).uleb (0);
  dwarf_bytes body;
  // A unit header of version 4, abbreviation offset 0 and address size 8, followed by the unit
  // DIE.
  body.u16 (4).u32 (0).u8 (8).uleb (1);
  // Each of the 100000 blocks opens a new child level and none is closed, so the nesting grows
  // with every DIE.
  for (int i = 0; i < 100000; ++i)
    body.uleb (2);
  dwarf_bytes info;
  info.unit (body);
  sections.push_back ({ ".debug_abbrev", 1,
                        std::string (abbrev.data.begin (),
                                     abbrev.data.end ()) });
  sections.push_back ({ ".debug_info", 1,
                        std::string (info.data.begin (), info.data.end ()) });
  bytes image = build_object (sections);

  stackscan_pc_lookup_fn pc_lookup = stackscan_nodebug_lookup;
  int found_symbols = 0, found_dwarf = 0;
  // Adding the object still succeeds. The DWARF failure only leaves it without debug information.
  ASSERT_EQ (stackscan_elf_add (state, "image", -1, image.data (),
                                image.size (), 0, nullptr, record_error, &log,
                                &pc_lookup, &found_symbols, &found_dwarf,
                                nullptr, 0, 0, nullptr, 0),
             1);
  EXPECT_EQ (found_symbols, 1);
  EXPECT_EQ (found_dwarf, 0);
  // The lookup function stays the no-debug one, since no DWARF was installed.
  EXPECT_EQ (pc_lookup, stackscan_nodebug_lookup);
  ASSERT_EQ (log.errors.size (), 1u);
  // rfind from position 0 is a prefix test, so only the start of the message is fixed.
  EXPECT_EQ (log.errors[0].first.rfind ("DWARF DIE nesting too deep", 0), 0u);
  EXPECT_EQ (log.errors[0].second, -1);
  // Symbols still resolve, here an address inside named's 0x80 bytes at base 0.
  EXPECT_EQ (lookup (state, 0x1012).name, "named");
}

TEST (StackscanElfAdd, SymbolNameOutsideItsTableFailsTheObject)
{
  read_log log;
  stackscan_state *state = new_state (log);
  std::vector<section_spec> sections
      = symbol_sections ({ { "name", stt_func, 1, 0x1000, 8 } });
  /* The string table loses the name's terminator.  */
  sections[1].data.pop_back ();
  // The name now runs to the end of the table with no NUL. This fails the whole object, and no
  // symbol table is installed.
  EXPECT_EQ (read_image (state, build_object (sections), log), 0);
  EXPECT_EQ (log.errors,
             std::vector{ message ("symbol string index out of range") });
  EXPECT_EQ (state->symbol_lookup_data, nullptr);
}

TEST (StackscanElfAdd, StringTableLinkOutOfRangeFailsTheObject)
{
  read_log log;
  stackscan_state *state = new_state (log);
  std::vector<section_spec> sections = symbol_sections ({});
  // Section 9 does not exist among the four built.
  sections[0].link = 9;
  EXPECT_EQ (read_image (state, build_object (sections), log), 0);
  EXPECT_EQ (log.errors, std::vector{ message (
                             "ELF symbol table strtab link out of range") });
}

TEST (StackscanElfAdd, SectionNameOutOfRangeFailsTheObject)
{
  read_log log;
  stackscan_state *state = new_state (log);
  bytes image = build_object (symbol_sections ({}));
  uint64_t headers;
  memcpy (&headers, image.data () + 40, 8);
  // headers + 64 is section 1's name field, and 0x10000 is far past the name table.
  put_value<uint32_t> (image, headers + 64, 0x10000);
  EXPECT_EQ (read_image (state, image, log), 0);
  EXPECT_EQ (log.errors,
             std::vector{ message ("ELF section name out of range") });
}

TEST (StackscanElfAdd, SectionContentsPastTheImageAreOutOfRange)
{
  read_log log;
  stackscan_state *state = new_state (log);
  bytes image = build_object (symbol_sections ({}));
  uint64_t headers;
  memcpy (&headers, image.data () + 40, 8);
  // headers + 64 + 32 is section 1's size field, now set to 2^62 bytes.
  put_value<uint64_t> (image, headers + 64 + 32, 1ull << 62);
  EXPECT_EQ (read_image (state, image, log), 0);
  EXPECT_EQ (log.errors,
             std::vector{ message ("out of range for in-memory file") });
}

TEST (StackscanElfAdd, CountsInSectionZeroAreUsed)
{
  read_log log;
  stackscan_state *state = new_state (log);
  bytes image = build_object (
      symbol_sections ({ { "only", stt_func, 1, 0x1000, 8 } }));
  uint64_t headers;
  memcpy (&headers, image.data () + 40, 8);
  uint16_t count, names;
  // ELF extended numbering: e_shnum 0 moves the section count into section 0's size field, and
  // e_shstrndx 0xffff moves the name table's index into its link field. The real values are read
  // here before the header fields are overwritten.
  memcpy (&count, image.data () + 60, 2);
  memcpy (&names, image.data () + 62, 2);
  put_value<uint16_t> (image, 60, 0);
  put_value<uint16_t> (image, 62, 0xffff);
  put_value<uint64_t> (image, headers + 32, count);
  put_value<uint32_t> (image, headers + 40, names);
  ASSERT_EQ (read_image (state, image, log), 1);
  EXPECT_TRUE (log.errors.empty ());
  EXPECT_EQ (lookup (state, 0x1004).name, "only");
}

namespace {

/* A GNU build-id note whose descriptor claims DECLARED bytes and holds
   ID.  */
section_spec
build_id_note (const bytes &id, uint32_t declared)
{
  // namesz is 4, descsz is DECLARED and type 3 marks a GNU build id. The name "GNU" with its NUL
  // is already a multiple of four, and the descriptor follows it.
  bytes note (16, 0);
  put_value<uint32_t> (note, 0, 4);
  put_value<uint32_t> (note, 4, declared);
  put_value<uint32_t> (note, 8, 3);
  memcpy (note.data () + 12, "GNU", 4);
  note.insert (note.end (), id.begin (), id.end ());
  // Type 7 is a note section.
  return { ".note.gnu.build-id", 7, std::string (note.begin (), note.end ()) };
}

} // namespace

TEST (StackscanElfAdd, ExpectedBuildIdMustMatchTheWholeNote)
{
  const bytes id = { 1, 2, 3, 4, 5, 6, 7, 8 };
  const bytes other = { 1, 2, 3, 4, 5, 6, 7, 9 };
  struct case_row
  {
    const char *what;
    bytes held;
    uint32_t declared;
    int result;
  } const rows[] = {
    { "matching", id, 8, 1 },
    { "different", other, 8, 0 },
    /* The note claims more than the section holds: no build id at all,
       and nothing is read past the section.  */
    { "truncated", bytes (id.begin (), id.begin () + 4), 8, 0 },
  };
  // Every row leaves the log empty. A missing or different build id refuses the object silently,
  // with result 0.
  for (const case_row &row : rows)
    {
      read_log log;
      stackscan_state *state = new_state (log);
      bytes image = build_object ({ build_id_note (row.held, row.declared) });
      EXPECT_EQ (read_image (state, image, log, 0, &id), row.result)
          << row.what;
      EXPECT_TRUE (log.errors.empty ()) << row.what;
    }
}

TEST (StackscanBuildIdPath, FirstByteNamesTheDirectory)
{
  const unsigned char id[] = { 0x01, 0xab, 0xcd };
  // The 25 bytes of "/usr/lib/debug/.build-id/", two hex digits, a slash, two more digits per
  // remaining byte, ".debug" and a NUL come to 33 + 2 × size. The length check below confirms this
  // exact fit.
  char path[33 + 2 * sizeof id];
  stackscan_build_id_path (path, id, sizeof id);
  EXPECT_STREQ (path, "/usr/lib/debug/.build-id/01/abcd.debug");
  EXPECT_EQ (strlen (path) + 1, sizeof path);
}

namespace {

/* A scratch directory tree removed at the end of the test.  */
struct scratch_tree
{
  std::string root;

  scratch_tree ()
  {
    // mkdtemp replaces the X's in this stack buffer, and the result is copied into root before the
    // buffer goes away.
    char path[] = "/tmp/elf-test-XXXXXX";
    root = mkdtemp (path);
  }

  // Removes the whole tree, including any files and links a test made.
  ~scratch_tree () { std::filesystem::remove_all (root); }

  std::string
  path (const std::string &name) const
  {
    return root + "/" + name;
  }

  void
  make_file (const std::string &name) const
  {
    // The file's contents are its own name. Only its existence and its inode matter.
    FILE *file = fopen (path (name).c_str (), "w");
    // An ASSERT in a void helper returns from the helper only, and the test goes on.
    ASSERT_NE (file, nullptr);
    fputs (name.c_str (), file);
    fclose (file);
  }
};

/* The name under which DESCRIPTOR is found in TREE, by inode.  */
std::string
opened_name (const scratch_tree &tree, int descriptor,
             const std::vector<std::string> &names)
{
  struct stat opened;
  // A negative descriptor means no file was found.
  if (descriptor < 0 || fstat (descriptor, &opened) < 0)
    return "(none)";
  // Closed here so that repeated searches do not leave descriptors open.
  close (descriptor);
  for (const std::string &name : names)
    {
      struct stat info;
      // Matched by inode number, so the name found is the file actually opened, whatever path the
      // reader used.
      if (stat (tree.path (name).c_str (), &info) == 0
          && info.st_ino == opened.st_ino)
        return name;
    }
  return "(unknown)";
}

} // namespace

TEST (StackscanFindDebuglinkFile, RelativeLinkIsSearchedInItsTarget)
{
  scratch_tree tree;
  ASSERT_EQ (mkdir (tree.path ("bin").c_str (), 0755), 0);
  ASSERT_EQ (mkdir (tree.path ("libexec").c_str (), 0755), 0);
  ASSERT_EQ (mkdir (tree.path ("libexec/.debug").c_str (), 0755), 0);
  tree.make_file ("libexec/tool");
  // bin/tool is a relative link into libexec, so the program's own directory and its link target's
  // directory differ.
  ASSERT_EQ (symlink ("../libexec/tool", tree.path ("bin/tool").c_str ()), 0);
  const std::vector<std::string> names
      = { "bin/tool.debug", "libexec/tool.debug",
          "libexec/.debug/tool.debug" };

  read_log log;
  stackscan_state *state = new_state (log);
  std::string program = tree.path ("bin/tool");
  // 10 is the length of "tool.debug".
  auto find = [&] {
    return opened_name (tree,
                        stackscan_find_debuglink_file (
                            state, program.c_str (), "tool.debug", 10,
                            record_error, &log),
                        names);
  };
  // No candidate exists yet.
  EXPECT_EQ (find (), "(none)");
  tree.make_file ("bin/tool.debug");
  tree.make_file ("libexec/.debug/tool.debug");
  // The file beside the link is not chosen. The one under the target's .debug directory is found
  // instead.
  EXPECT_EQ (find (), "libexec/.debug/tool.debug");
  tree.make_file ("libexec/tool.debug");
  // A file beside the target is preferred over the one in the .debug directory.
  EXPECT_EQ (find (), "libexec/tool.debug");
  EXPECT_TRUE (log.errors.empty ());
}

TEST (StackscanElfAdd, TruncatedFileIsAnErrorNotAFault)
{
  scratch_tree tree;
  bytes image = build_object (
      symbol_sections ({ { "only", stt_func, 1, 0x1000, 8 } }));
  std::string path = tree.path ("object");
  // The last 64 bytes, which hold the .shstrtab header, are left out of the file written below.
  int descriptor = open (path.c_str (), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE (descriptor, 0);
  /* The section headers are cut off.  */
  ASSERT_EQ (write (descriptor, image.data (), image.size () - 64),
             (ssize_t) image.size () - 64);
  close (descriptor);

  read_log log;
  stackscan_state *state = new_state (log);
  descriptor = open (path.c_str (), O_RDONLY);
  ASSERT_GE (descriptor, 0);
  stackscan_pc_lookup_fn pc_lookup = stackscan_nodebug_lookup;
  int found_symbols = 0, found_dwarf = 0;
  // The descriptor is given with no memory image, so the reader works from the file. It fails
  // because a section header lies past the file's end.
  EXPECT_EQ (stackscan_elf_add (state, path.c_str (), descriptor, nullptr, 0,
                                0, nullptr, record_error, &log, &pc_lookup,
                                &found_symbols, &found_dwarf, nullptr, 0, 0,
                                nullptr, 0),
             0);
  EXPECT_EQ (log.errors,
             std::vector{ message ("section out of range for file") });
  /* The reader closed the descriptor.  */
  EXPECT_EQ (fcntl (descriptor, F_GETFD), -1);
}
