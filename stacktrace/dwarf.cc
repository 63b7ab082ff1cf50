/* DWARF units, functions and the pc lookup.  At initialisation only the
   unit headers, abbreviations and unit ranges are read; a unit's line
   table and function entries are read on the first lookup that lands in
   it, and kept.  A lookup reports each inlined call around the pc,
   innermost first, and then the function that holds them.  */
#include "stacktrace/dwarf.h"

#include <cstring>

/* Chains of abstract-origin and specification references are followed
   this deep at most, so that a loop in corrupt data ends.  */
static const int max_reference_depth = 16;

/* The walks over a unit's DIEs take one call per level of children; no
   compiler nests anywhere near this deep, and crafted data nested far
   deeper would otherwise run the stack out.  */
static const int max_die_depth = 1024;

// Marks the closing entry of every range table. A pc equal to it is never looked up, since
// find_range and report_inlined_calls both refuse it.
static const uint64_t all_ones = ~(uint64_t) 0;

// Decodes one attribute of a DIE in UNIT. It passes the unit's offset size, version and address
// size, and the record's sections and alternate record, because the size of offset and address
// forms depends on them.
static int
decode_unit_attribute (const stackscan_dwarf_record *record,
                       const stackscan_unit *unit,
                       stackscan_dwarf_cursor *cursor,
                       const stackscan_abbrev_attr *attr,
                       attribute_value *value)
{
  return decode_attribute_value (attr->form, attr->implicit_value, cursor,
                                 unit->is_64, unit->version,
                                 unit->address_size, &record->sections,
                                 record->alternate, value);
}

// Turns a string-form attribute into text through the record's sections, passing the unit's
// string_offsets_base along with it.
static int
unit_string (const stackscan_dwarf_record *record, const stackscan_unit *unit,
             const attribute_value *value, stackscan_error_fn error_callback,
             void *data, const char **string)
{
  return string_form_text (&record->sections, unit->is_64, record->big_endian,
                           unit->string_offsets_base, value, error_callback,
                           data, string);
}

/* Reads the next DIE's code and abbreviation: 1 with *ABBREV set, 2 at a
   code of 0 (the end of a level), 0 on failure.  */
static int
next_die (stackscan_dwarf_cursor *cursor, const stackscan_unit *unit,
          const stackscan_abbrev **abbrev)
{
  // The code indexes the unit's abbreviation table. underflow_reported is checked first because a
  // short read leaves the code meaningless.
  uint64_t code = read_uleb128 (cursor);
  if (cursor->underflow_reported)
    return 0;
  if (code == 0)
    return 2;
  *abbrev = find_abbreviation (&unit->abbrevs, code, cursor->error_callback,
                               cursor->data);
  // An unknown code fails the walk, since without its abbreviation the DIE's attributes cannot be
  // passed over to reach the next DIE.
  return *abbrev != nullptr;
}

/* 1 when LEVEL is within max_die_depth; otherwise reports it and gives
   0.  */
static int
die_depth_allowed (stackscan_dwarf_cursor *cursor, int level)
{
  // LEVEL is 0 at the unit's top DIEs. Levels 0 through 1023 are walked, and a DIE opening level
  // 1024 fails the scan.
  if (level < max_die_depth)
    return 1;
  cursor_error (cursor, "DWARF DIE nesting too deep", -1);
  return 0;
}

static int
is_section_offset (const attribute_value *value)
{
  return value->kind == attr_unsigned || value->kind == attr_section_ref;
}

/* The attributes of a unit DIE that the reader keeps in the unit.  */
static void
note_unit_attribute (stackscan_unit *unit, int name,
                     const attribute_value *value,
                     attribute_value *unit_name, attribute_value *comp_dir)
{
  // The name and comp_dir are kept as raw values and turned into strings only after the whole DIE
  // is read. By then DW_AT_str_offsets_base, which may come later in the same DIE, is known.
  switch (name)
    {
    case DW_AT_name:
      *unit_name = *value;
      break;
    case DW_AT_comp_dir:
      *comp_dir = *value;
      break;
    // The line program offset is taken from either unsigned or section-reference values. The three
    // bases below accept only attr_section_ref, and any other kind leaves them at new_unit's zero.
    case DW_AT_stmt_list:
      if (is_section_offset (value))
        unit->line_offset = value->u.uint;
      break;
    case DW_AT_str_offsets_base:
      if (value->kind == attr_section_ref)
        unit->string_offsets_base = value->u.uint;
      break;
    case DW_AT_addr_base:
      if (value->kind == attr_section_ref)
        unit->address_base = value->u.uint;
      break;
    case DW_AT_rnglists_base:
      if (value->kind == attr_section_ref)
        unit->rnglists_base = value->u.uint;
      break;
    }
}

/* The low pc of a unit DIE, the base of the ranges below it.  */
static int
unit_base_address (const stackscan_dwarf_record *record,
                   const stackscan_unit *unit, const pc_range *range,
                   stackscan_error_fn error_callback, void *data,
                   uint64_t *base)
{
  // With no low pc the base keeps whatever the caller passed in, which is 0 for a scan started by
  // find_unit_ranges.
  if (!range->have_low)
    return 1;
  if (!range->low_is_address_index)
    {
      *base = range->low;
      return 1;
    }
  // A low pc given as an address-table index is resolved through the unit's address base and
  // address size.
  return address_from_index (&record->sections, unit->address_base,
                             unit->address_size, record->big_endian,
                             range->low, error_callback, data, base);
}

/* Everything find_unit_ranges carries from level to level.  */
struct unit_scan
{
  stackscan_state *state;
  const stackscan_dwarf_record *record;
  stackscan_unit *unit;
  stackscan_error_fn error_callback;
  void *data;
  // The unit map that ranges are appended to, shared by all units of the object.
  range_vector *vector;
};

// Converts the raw name and comp_dir values into the unit's strings. Either conversion failing
// fails the unit.
static int
read_unit_die_names (unit_scan *scan, const attribute_value *unit_name,
                     const attribute_value *comp_dir)
{
  return unit_string (scan->record, scan->unit, unit_name,
                      scan->error_callback, scan->data, &scan->unit->name)
         && unit_string (scan->record, scan->unit, comp_dir,
                         scan->error_callback, scan->data,
                         &scan->unit->comp_dir);
}

static int
find_unit_ranges_at (unit_scan *scan, stackscan_dwarf_cursor *cursor,
                     uint64_t unit_base, int level)
{
  if (!die_depth_allowed (cursor, level))
    return 0;
  while (cursor->left)
    {
      const stackscan_abbrev *abbrev;
      int r = next_die (cursor, scan->unit, &abbrev);
      if (r != 1)
        return r == 2;
      // Only a compile or skeleton unit tag at level 0 counts as the unit DIE. Only its attributes
      // reach note_unit_attribute and set the base for the DIEs below.
      int unit_die = level == 0
                     && (abbrev->tag == DW_TAG_compile_unit
                         || abbrev->tag == DW_TAG_skeleton_unit);
      // The range starts zeroed so that note_pc_attribute sets flags only for attributes this DIE
      // actually has.
      pc_range range;
      memset (&range, 0, sizeof range);
      attribute_value unit_name = { attr_none, { 0 } };
      attribute_value comp_dir = unit_name;
      for (size_t i = 0; i < abbrev->attr_count; ++i)
        {
          attribute_value value;
          if (!decode_unit_attribute (scan->record, scan->unit, cursor,
                                      &abbrev->attrs[i], &value))
            return 0;
          note_pc_attribute (abbrev->attrs[i].name, &value, &range);
          if (unit_die)
            note_unit_attribute (scan->unit, abbrev->attrs[i].name, &value,
                                 &unit_name, &comp_dir);
        }
      // unit_base is a by-value parameter. A base set here reaches this level's later DIEs and
      // their children, but not the caller's level.
      if (unit_die
          && (!read_unit_die_names (scan, &unit_name, &comp_dir)
              || !unit_base_address (scan->record, scan->unit, &range,
                                     scan->error_callback, scan->data,
                                     &unit_base)))
        return 0;
      // Subprogram ranges go into the map too, with this unit as add_unit_range's data. A unit
      // whose DIE has no pc range can still be found through its functions.
      if (unit_die || abbrev->tag == DW_TAG_subprogram)
        {
          if (!gather_address_ranges (
                  scan->state, &scan->record->sections,
                  scan->record->base_address, scan->record->big_endian,
                  scan->unit, unit_base, &range, add_unit_range, scan->unit,
                  scan->error_callback, scan->data, scan->vector))
            return 0;
          // When the unit DIE itself covers addresses, its ranges stand for the whole unit. The
          // scan then stops without reading the unit's other DIEs.
          if (unit_die
              && (range.have_ranges || (range.have_low && range.have_high)))
            return 1;
        }
      // Children are read even for DIEs that add nothing, because the cursor must pass over them
      // to reach the next sibling. The child level ends at its code 0.
      if (abbrev->has_children
          && !find_unit_ranges_at (scan, cursor, unit_base, level + 1))
        return 0;
    }
  return 1;
}

// Scans one unit's DIEs from CURSOR for the pc ranges they cover and appends them to VECTOR. It
// gives 1 on success and 0 after an error was reported.
int
find_unit_ranges (stackscan_state *state, const stackscan_dwarf_record *record,
                  stackscan_unit *unit, stackscan_dwarf_cursor *cursor,
                  stackscan_error_fn error_callback, void *data,
                  range_vector *vector)
{
  unit_scan scan = { state, record, unit, error_callback, data, vector };
  return find_unit_ranges_at (&scan, cursor, 0, 0);
}

/* Names of functions.  */

static const char *name_at_offset (const stackscan_dwarf_record *record,
                                   const stackscan_unit *unit, uint64_t offset,
                                   stackscan_error_fn error_callback,
                                   void *data, int depth);

/* The unit of RECORD whose part of .debug_info holds OFFSET.  */
static const stackscan_unit *
unit_at_offset (const stackscan_dwarf_record *record, uint64_t offset)
{
  // read_unit appends units in section order, each ending where the next header starts. Their
  // offset intervals are therefore sorted and disjoint, which this binary search needs.
  size_t low = 0, high = record->unit_count;
  while (low < high)
    {
      // Writing low + (high - low) / 2 avoids the overflow that low + high could reach.
      size_t middle = low + (high - low) / 2;
      const stackscan_unit *unit = record->units[middle];
      if (offset < unit->start_offset)
        high = middle;
      else if (offset >= unit->end_offset)
        low = middle + 1;
      else
        return unit;
    }
  return nullptr;
}

static const char *
name_in_record (const stackscan_dwarf_record *record, uint64_t offset,
                stackscan_error_fn error_callback, void *data, int depth)
{
  // A reference into an alternate record finds no name when no alternate was given.
  if (!record)
    return nullptr;
  const stackscan_unit *unit = unit_at_offset (record, offset);
  if (!unit)
    return nullptr;
  // name_at_offset takes offsets relative to the unit's start, the same form that unit-relative
  // references carry.
  return name_at_offset (record, unit, offset - unit->start_offset,
                         error_callback, data, depth);
}

static const char *
referenced_name_at (const stackscan_dwarf_record *record,
                    const stackscan_unit *unit, const attribute_value *value,
                    stackscan_error_fn error_callback, void *data, int depth)
{
  // Each hop through a DW_AT_specification in name_at_offset raises depth by one. A chain of 16
  // references, or a cycle, therefore ends with no name.
  if (depth >= max_reference_depth)
    return nullptr;
  switch (value->kind)
    {
    // attr_info_ref is an offset into the whole .debug_info, so the unit that holds it is located
    // first.
    case attr_info_ref:
      return name_in_record (record, value->u.uint, error_callback, data,
                             depth + 1);
    case attr_unsigned:
    case attr_unit_ref:
      return name_at_offset (record, unit, value->u.uint, error_callback, data,
                             depth + 1);
    // References into a supplementary object resolve in the alternate record.
    case attr_alt_info_ref:
      return name_in_record (record->alternate, value->u.uint, error_callback,
                             data, depth + 1);
    default:
      return nullptr;
    }
}

const char *
referenced_name (const stackscan_dwarf_record *record,
                 const stackscan_unit *unit, int attribute,
                 const attribute_value *value,
                 stackscan_error_fn error_callback, void *data)
{
  // Only these two attributes lead to a DIE whose name is borrowed. Any other attribute gives
  // null.
  if (attribute != DW_AT_abstract_origin && attribute != DW_AT_specification)
    return nullptr;
  return referenced_name_at (record, unit, value, error_callback, data, 0);
}

static int
is_linkage_name (int attribute)
{
  return attribute == DW_AT_linkage_name
         || attribute == DW_AT_MIPS_linkage_name;
}

static const char *
name_at_offset (const stackscan_dwarf_record *record,
                const stackscan_unit *unit, uint64_t offset,
                stackscan_error_fn error_callback, void *data, int depth)
{
  // The offset must land inside the unit's DIE area, past the header and within die_length.
  // Writing the check as a subtraction keeps it free of overflow.
  if (offset < unit->die_offset
      || offset - unit->die_offset >= unit->die_length)
    {
      error_callback (data, "abstract origin or specification out of range",
                      0);
      return nullptr;
    }
  stackscan_dwarf_cursor cursor;
  // The cursor starts at the referenced DIE and may read only to the end of its unit.
  cursor_init (&cursor, ".debug_info", record->sections.data[DEBUG_INFO],
               unit->start_offset + offset,
               unit->start_offset + unit->die_offset + unit->die_length,
               record->big_endian, error_callback, data);
  uint64_t code = read_uleb128 (&cursor);
  if (cursor.underflow_reported)
    return nullptr;
  // A code of 0 closes a level of children rather than starting a DIE, so the reference is
  // rejected.
  if (code == 0)
    {
      cursor_error (&cursor, "invalid abstract origin or specification", 0);
      return nullptr;
    }
  const stackscan_abbrev *abbrev
      = find_abbreviation (&unit->abbrevs, code, error_callback, data);
  if (!abbrev)
    return nullptr;
  // Priority within the DIE works as follows. A non-null linkage name returns at once. A name
  // reached through DW_AT_specification replaces any answer so far. DW_AT_name is used only while
  // nothing else has answered. So a DIE with DW_AT_name followed by DW_AT_specification yields the
  // specification's name.
  const char *answer = nullptr;
  for (size_t i = 0; i < abbrev->attr_count; ++i)
    {
      const stackscan_abbrev_attr *attr = &abbrev->attrs[i];
      attribute_value value;
      if (!decode_unit_attribute (record, unit, &cursor, attr, &value))
        return nullptr;
      if (is_linkage_name (attr->name))
        {
          const char *linkage = nullptr;
          if (!unit_string (record, unit, &value, error_callback, data,
                            &linkage))
            return nullptr;
          if (linkage)
            return linkage;
        }
      else if (attr->name == DW_AT_specification)
        {
          const char *name = referenced_name_at (record, unit, &value,
                                                 error_callback, data, depth);
          if (name)
            answer = name;
        }
      else if (attr->name == DW_AT_name && !answer
               && !unit_string (record, unit, &value, error_callback, data,
                                &answer))
        return nullptr;
    }
  return answer;
}

/* Function entries.  */

struct function_scan
{
  stackscan_state *state;
  const stackscan_dwarf_record *record;
  const stackscan_unit *unit;
  // The unit's line program header. Its file table resolves DW_AT_call_file numbers.
  const line_program_header *header;
  stackscan_error_fn error_callback;
  void *data;
};

// Subprograms, inlined calls and entry points each become a stackscan_function. Other DIEs only
// pass their children through.
static int
is_function_tag (int tag)
{
  return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine
         || tag == DW_TAG_entry_point;
}

/* What a function DIE's attributes say about its name and call site.  */
struct function_attributes
{
  // Set once a non-null linkage name is stored. After that, DW_AT_abstract_origin and
  // DW_AT_specification no longer replace the name.
  int have_linkage_name;
};

static int
note_function_attribute (function_scan *scan, stackscan_function *function,
                         function_attributes *seen, int name,
                         const attribute_value *value)
{
  // Name priority follows from the cases. A linkage name always replaces the name. An origin or
  // specification replaces it unless a linkage name came first. DW_AT_name only fills an empty
  // name. So DW_AT_name followed by DW_AT_abstract_origin ends with the origin's name, when one is
  // found.
  switch (name)
    {
    case DW_AT_call_file:
      if (value->kind != attr_unsigned)
        return 1;
      // File numbers index header->files directly, so with 5 files only 0 to 4 pass. Any number
      // past that fails the whole function scan.
      if (value->u.uint >= scan->header->file_count)
        {
          scan->error_callback (
              scan->data, "invalid file number in DW_AT_call_file attribute",
              0);
          return 0;
        }
      function->call_file = scan->header->files[value->u.uint];
      return 1;
    case DW_AT_call_line:
      if (value->kind == attr_unsigned)
        function->call_line = (int) value->u.uint;
      return 1;
    case DW_AT_linkage_name:
    case DW_AT_MIPS_linkage_name:
      {
        const char *linkage = nullptr;
        if (!unit_string (scan->record, scan->unit, value,
                          scan->error_callback, scan->data, &linkage))
          return 0;
        // A linkage attribute that gives no string leaves both the name and the flag untouched.
        if (linkage)
          {
            function->name = linkage;
            seen->have_linkage_name = 1;
          }
        return 1;
      }
    case DW_AT_abstract_origin:
    case DW_AT_specification:
      if (!seen->have_linkage_name)
        {
          const char *origin = referenced_name (scan->record, scan->unit, name,
                                                value, scan->error_callback,
                                                scan->data);
          if (origin)
            function->name = origin;
        }
      return 1;
    case DW_AT_name:
      if (function->name)
        return 1;
      return unit_string (scan->record, scan->unit, value,
                          scan->error_callback, scan->data, &function->name);
    default:
      return 1;
    }
}

// Orders function ranges by start, then puts the wider range first, so find_range can step back
// from a narrow entry to a wider one with the same start. Names only break full ties, to keep the
// order fixed.
static int
compare_function_ranges (const void *left, const void *right)
{
  const function_range *a = (const function_range *) left;
  const function_range *b = (const function_range *) right;
  if (a->low != b->low)
    return a->low < b->low ? -1 : 1;
  if (a->high != b->high)
    return a->high > b->high ? -1 : 1;
  // The name is never null here. read_function_die drops nameless functions, and the closing entry
  // lies beyond the counted entries that are sorted.
  return strcmp (a->function->name, b->function->name);
}

/* Appends the closing entry, gives the spare bytes back when asked, and
   sorts the counted entries.  */
static int
close_function_table (stackscan_state *state, range_vector *vector,
                      int release, stackscan_error_fn error_callback,
                      void *data)
{
  // The all-ones entry is written past the counted entries without raising count, so the sort
  // below leaves it last.
  function_range *closing = (function_range *) stackscan_buffer_grow (
      state, sizeof (function_range), error_callback, data, &vector->buffer);
  if (!closing)
    return 0;
  closing->low = all_ones;
  closing->high = all_ones;
  closing->function = nullptr;
  // release gives back the buffer's spare bytes. read_unit_functions asks for it only in a
  // threaded state, while inlined tables always ask.
  if (release)
    stackscan_buffer_release (state, &vector->buffer, error_callback, data);
  stackscan_sort (vector->buffer.base, vector->count, sizeof (function_range),
                  compare_function_ranges);
  return 1;
}

// Frees the vector's whole block, used and spare bytes alike, then zeroes the vector so that a
// second call frees nothing.
static void
give_back_vector (stackscan_state *state, range_vector *vector,
                  stackscan_error_fn error_callback, void *data)
{
  if (vector->buffer.base)
    stackscan_free (state, vector->buffer.base,
                    vector->buffer.size + vector->buffer.spare,
                    error_callback, data);
  memset (vector, 0, sizeof *vector);
}

static int load_function_level (function_scan *scan,
                                stackscan_dwarf_cursor *cursor, uint64_t base,
                                int level, range_vector *outer,
                                range_vector *inlined);

/* The children of a function, with a table of inlined calls of their
   own.  */
static int
load_function_children (function_scan *scan, stackscan_dwarf_cursor *cursor,
                        uint64_t base, int level,
                        stackscan_function *function, range_vector *outer)
{
  range_vector inlined;
  memset (&inlined, 0, sizeof inlined);
  // Nested non-inlined functions still go to OUTER, while inlined calls go to a table owned by
  // FUNCTION. Each function thus holds the calls inlined directly into it.
  if (!load_function_level (scan, cursor, base, level, outer, &inlined))
    {
      give_back_vector (scan->state, &inlined, scan->error_callback,
                        scan->data);
      return 0;
    }
  // A function without inlined calls keeps a null table, which report_inlined_calls tests first.
  if (inlined.count == 0)
    return 1;
  if (!close_function_table (scan->state, &inlined, 1, scan->error_callback,
                             scan->data))
    {
      give_back_vector (scan->state, &inlined, scan->error_callback,
                        scan->data);
      return 0;
    }
  // The function takes over the sorted table, which is closed by its all-ones entry.
  function->inlined = (function_range *) inlined.buffer.base;
  function->inlined_count = inlined.count;
  return 1;
}

/* Reads one DIE whose abbreviation is known; *FUNCTION is the new function
   or null when the DIE is none.  */
static int
read_function_die (function_scan *scan, stackscan_dwarf_cursor *cursor,
                   const stackscan_abbrev *abbrev, int unit_die,
                   uint64_t *base, stackscan_function **function,
                   pc_range *range)
{
  stackscan_function *made = nullptr;
  // Only function DIEs get an allocation. Other DIEs are still decoded, to move the cursor and to
  // pick up a unit DIE's base.
  if (is_function_tag (abbrev->tag))
    {
      made = (stackscan_function *) stackscan_alloc (
          scan->state, sizeof (stackscan_function), scan->error_callback,
          scan->data);
      if (!made)
        return 0;
      memset (made, 0, sizeof *made);
    }
  function_attributes seen = { 0 };
  // The range is always reset, so the caller sees only this DIE's pc attributes, even when the DIE
  // is not a function.
  memset (range, 0, sizeof *range);
  for (size_t i = 0; i < abbrev->attr_count; ++i)
    {
      attribute_value value;
      int name = abbrev->attrs[i].name;
      if (!decode_unit_attribute (scan->record, scan->unit, cursor,
                                  &abbrev->attrs[i], &value)
          || (made
              && !note_function_attribute (scan, made, &seen, name, &value)))
        {
          if (made)
            stackscan_free (scan->state, made, sizeof *made,
                            scan->error_callback, scan->data);
          return 0;
        }
      note_pc_attribute (name, &value, range);
    }
  // The unit DIE's low pc becomes the base for the ranges of the DIEs below it. It is written into
  // the caller's child_base.
  if (unit_die
      && !unit_base_address (scan->record, scan->unit, range,
                             scan->error_callback, scan->data, base))
    return 0;
  // A function with no name or no addresses could never be reported, so it is freed and the DIE is
  // handled like any other.
  if (made
      && (!made->name
          || !(range->have_ranges || (range->have_low && range->have_high))))
    {
      stackscan_free (scan->state, made, sizeof *made, scan->error_callback,
                      scan->data);
      made = nullptr;
    }
  *function = made;
  return 1;
}

static int
load_function_level (function_scan *scan, stackscan_dwarf_cursor *cursor,
                     uint64_t base, int level, range_vector *outer,
                     range_vector *inlined)
{
  if (!die_depth_allowed (cursor, level))
    return 0;
  while (cursor->left)
    {
      // The position before the code identifies the unit DIE, which is the one starting at the
      // unit's die_data.
      const unsigned char *die_start = cursor->position;
      const stackscan_abbrev *abbrev;
      int r = next_die (cursor, scan->unit, &abbrev);
      if (r != 1)
        return r == 2;
      int unit_die = level == 0 && die_start == scan->unit->die_data;
      // child_base may be replaced by the unit DIE's low pc. The DIE's own ranges still use the
      // base inherited from above.
      uint64_t child_base = base;
      stackscan_function *function;
      pc_range range;
      if (!read_function_die (scan, cursor, abbrev, unit_die, &child_base,
                              &function, &range))
        return 0;
      if (function)
        {
          // Inlined calls go to the enclosing function's table. Subprograms and entry points go to
          // the outer table.
          range_vector *vector = abbrev->tag == DW_TAG_inlined_subroutine
                                     ? inlined
                                     : outer;
          if (!gather_address_ranges (
                  scan->state, &scan->record->sections,
                  scan->record->base_address, scan->record->big_endian,
                  scan->unit, base, &range, push_function_range, function,
                  scan->error_callback, scan->data, vector))
            return 0;
        }
      if (!abbrev->has_children)
        continue;
      // A function's children fill its own inlined table. Any other DIE's children share the
      // current tables, so calls inlined inside a lexical block still belong to the enclosing
      // function.
      int ok = function ? load_function_children (scan, cursor, child_base,
                                                  level + 1, function, outer)
                        : load_function_level (scan, cursor, child_base,
                                               level + 1, outer, inlined);
      if (!ok)
        return 0;
    }
  return 1;
}

int
load_function_entries (stackscan_state *state,
                       const stackscan_dwarf_record *record,
                       const stackscan_unit *unit, uint64_t base,
                       stackscan_dwarf_cursor *cursor,
                       const line_program_header *header,
                       stackscan_error_fn error_callback, void *data,
                       range_vector *outer, range_vector *inlined)
{
  // Reads function entries from CURSOR's level and below into OUTER and INLINED, stopping at the
  // end of that level. It gives 1 on success and 0 after an error.
  function_scan scan = { state, record, unit, header, error_callback, data };
  return load_function_level (&scan, cursor, base, 0, outer, inlined);
}

/* Reading the units.  */

static int
compare_unit_ranges (const void *left, const void *right)
{
  // Orders unit ranges by start, wider range first, and breaks ties with the unit's line offset.
  const unit_range *a = (const unit_range *) left;
  const unit_range *b = (const unit_range *) right;
  if (a->low != b->low)
    return a->low < b->low ? -1 : 1;
  if (a->high != b->high)
    return a->high > b->high ? -1 : 1;
  int64_t la = (int64_t) a->unit->line_offset;
  int64_t lb = (int64_t) b->unit->line_offset;
  return la < lb ? -1 : la > lb ? 1 : 0;
}

/* What the units of one object are gathered into before the record
   exists.  */
struct unit_gathering
{
  stackscan_state *state;
  stackscan_dwarf_record *record;
  stackscan_error_fn error_callback;
  void *data;
  // An array of unit pointers in read order. unit_count says how many are filled.
  stackscan_buffer units;
  size_t unit_count;
  // The unit map. find_unit_ranges fills it, and close_unit_map closes and sorts it.
  range_vector map;
};

// DWARF 5 unit type codes from the header. Type units are skipped, and skeleton and split compile
// units carry an extra 8-byte field.
enum
{
  DW_UT_type = 2,
  DW_UT_skeleton = 4,
  DW_UT_split_compile = 5,
  DW_UT_split_type = 6
};

static stackscan_unit *
new_unit (unit_gathering *gathering)
{
  // The pointer slot is grown before the unit is allocated. If the allocation fails the slot goes
  // back to spare, keeping units.size at exactly unit_count pointers for give_back_units and
  // close_unit_map.
  stackscan_unit **slot = (stackscan_unit **) stackscan_buffer_grow (
      gathering->state, sizeof (stackscan_unit *), gathering->error_callback,
      gathering->data, &gathering->units);
  if (!slot)
    return nullptr;
  stackscan_unit *unit = (stackscan_unit *) stackscan_alloc (
      gathering->state, sizeof (stackscan_unit), gathering->error_callback,
      gathering->data);
  if (!unit)
    {
      gathering->units.size -= sizeof (stackscan_unit *);
      gathering->units.spare += sizeof (stackscan_unit *);
      return nullptr;
    }
  memset (unit, 0, sizeof *unit);
  *slot = unit;
  ++gathering->unit_count;
  return unit;
}

/* The header of the unit at the cursor; its DIEs are then scanned for the
   ranges they cover.  */
static int
read_unit (unit_gathering *gathering, stackscan_dwarf_cursor *info)
{
  const stackscan_dwarf_record *record = gathering->record;
  uint64_t start = cursor_offset (info);
  // An initial length of 0xffffffff marks 64-bit DWARF, and the real length follows in the next 8
  // bytes.
  uint64_t length = read_uint32 (info);
  int is_64 = length == 0xffffffff;
  if (is_64)
    length = read_uint64 (info);
  if (info->underflow_reported)
    return 0;
  // A length beyond what the section holds ends reading: the outer cursor is moved past its end
  // and the unit fails.
  if (length > info->left)
    {
      advance (info, info->left + 1);
      return 0;
    }
  // The unit is read through a copy limited to its own length, while the outer cursor jumps to the
  // next unit. A unit whose DIEs stop early therefore does not shift the next one.
  stackscan_dwarf_cursor cursor = *info;
  cursor.left = length;
  advance (info, length);

  int version = read_uint16 (&cursor);
  if (cursor.underflow_reported)
    return 0;
  if (version < 2 || version > 5)
    {
      cursor_error (&cursor, "unrecognized DWARF version", -1);
      return 0;
    }
  int unit_type = 0, address_size = 0;
  // DWARF 5 puts the unit type and address size before the abbreviation offset. Versions 2 to 4
  // put the address size after it, and it is read below.
  if (version == 5)
    {
      unit_type = read_byte (&cursor);
      // Type units are skipped without making a unit; the outer cursor has already moved past
      // them.
      if (unit_type == DW_UT_type || unit_type == DW_UT_split_type)
        return !cursor.underflow_reported;
      address_size = read_byte (&cursor);
    }
  uint64_t abbrev_offset = read_offset (&cursor, is_64);
  if (cursor.underflow_reported)
    return 0;
  stackscan_unit *unit = new_unit (gathering);
  if (!unit
      || !load_abbreviation_table (
          gathering->state, abbrev_offset, record->sections.data[DEBUG_ABBREV],
          record->sections.size[DEBUG_ABBREV], record->big_endian,
          gathering->error_callback, gathering->data, &unit->abbrevs))
    return 0;
  if (version < 5)
    address_size = read_byte (&cursor);
  // Skeleton and split compile headers carry an 8-byte id, which is read only to pass over it.
  if (unit_type == DW_UT_skeleton || unit_type == DW_UT_split_compile)
    read_uint64 (&cursor);
  if (cursor.underflow_reported)
    return 0;

  unit->die_data = cursor.position;
  unit->die_length = cursor.left;
  // die_offset is the header size. A 32-bit version 4 unit has 4 bytes of length, 2 of version, 4
  // of abbreviation offset and 1 of address size, giving 11.
  unit->die_offset = cursor_offset (&cursor) - start;
  unit->start_offset = start;
  // The end counts the initial length field as well: 4 bytes, or 12 with the 64-bit marker. A
  // 32-bit unit at 0 with length 100 ends at 104, where the next unit starts.
  unit->end_offset = start + length + (is_64 ? 12 : 4);
  unit->version = version;
  unit->is_64 = is_64;
  unit->address_size = address_size;
  return find_unit_ranges (gathering->state, record, unit, &cursor,
                           gathering->error_callback, gathering->data,
                           &gathering->map)
         && !cursor.underflow_reported;
}

static void
give_back_units (unit_gathering *gathering)
{
  // Frees the units made so far, each with its abbreviation table, then the pointer array and the
  // unit map.
  stackscan_unit **units = (stackscan_unit **) gathering->units.base;
  for (size_t i = 0; i < gathering->unit_count; ++i)
    {
      release_abbreviation_table (gathering->state, &units[i]->abbrevs,
                                  gathering->error_callback, gathering->data);
      stackscan_free (gathering->state, units[i], sizeof (stackscan_unit),
                      gathering->error_callback, gathering->data);
    }
  if (gathering->units.base)
    stackscan_free (gathering->state, gathering->units.base,
                    gathering->units.size + gathering->units.spare,
                    gathering->error_callback, gathering->data);
  give_back_vector (gathering->state, &gathering->map,
                    gathering->error_callback, gathering->data);
}

/* Appends RECORD to the state's list; in a threaded state another thread
   may be appending at the same time.  */
static void
append_record (stackscan_state *state, stackscan_dwarf_record *record)
{
  // The list head lives in state->pc_lookup_data. Records are appended at the tail, and the lookup
  // walks them from the head.
  stackscan_dwarf_record **link
      = (stackscan_dwarf_record **) &state->pc_lookup_data;
  if (!state->threaded)
    {
      while (*link)
        link = &(*link)->next;
      *link = record;
      return;
    }
  for (;;)
    {
      stackscan_dwarf_record *next;
      // The walk to the tail uses acquire loads, pairing with the release exchange below, so any
      // record reached here is fully written.
      while ((next = __atomic_load_n (link, __ATOMIC_ACQUIRE)) != nullptr)
        link = &next->next;
      stackscan_dwarf_record *expected = nullptr;
      // The release exchange publishes the record's contents together with the link. If another
      // thread linked a record first, the exchange fails and the walk resumes from that link.
      if (__atomic_compare_exchange_n (link, &expected, record, false,
                                       __ATOMIC_RELEASE, __ATOMIC_RELAXED))
        return;
    }
}

static int
close_unit_map (unit_gathering *gathering)
{
  // The all-ones entry is not counted in map.count. Both buffers then give back their spare bytes
  // before the counted ranges are sorted.
  unit_range *closing = (unit_range *) stackscan_buffer_grow (
      gathering->state, sizeof (unit_range), gathering->error_callback,
      gathering->data, &gathering->map.buffer);
  if (!closing)
    return 0;
  closing->low = all_ones;
  closing->high = all_ones;
  closing->unit = nullptr;
  stackscan_buffer_release (gathering->state, &gathering->units,
                            gathering->error_callback, gathering->data);
  stackscan_buffer_release (gathering->state, &gathering->map.buffer,
                            gathering->error_callback, gathering->data);
  stackscan_sort (gathering->map.buffer.base, gathering->map.count,
                  sizeof (unit_range), compare_unit_ranges);
  return 1;
}

int
stackscan_dwarf_add (stackscan_state *state, uintptr_t base_address,
                     const stackscan_dwarf_sections *sections, int big_endian,
                     stackscan_dwarf_record *alternate,
                     stackscan_error_fn error_callback, void *data,
                     stackscan_pc_lookup_fn *pc_lookup,
                     stackscan_dwarf_record **out_record)
{
  /* The units read the record's sections while it is still on the
     stack.  */
  stackscan_dwarf_record staged;
  // Every field not set below starts at zero, including the unit map, unit list and list link.
  memset (&staged, 0, sizeof staged);
  staged.alternate = alternate;
  staged.base_address = base_address;
  staged.sections = *sections;
  staged.big_endian = big_endian;
  unit_gathering gathering;
  memset (&gathering, 0, sizeof gathering);
  gathering.state = state;
  gathering.record = &staged;
  gathering.error_callback = error_callback;
  gathering.data = data;

  stackscan_dwarf_cursor info;
  // Units are read back to back until the section is used up. Any unit failing discards everything
  // gathered so far.
  cursor_init (&info, ".debug_info", sections->data[DEBUG_INFO], 0,
               sections->size[DEBUG_INFO], big_endian, error_callback, data);
  while (info.left)
    if (!read_unit (&gathering, &info))
      {
        give_back_units (&gathering);
        return 0;
      }
  stackscan_dwarf_record *record = nullptr;
  // The record is allocated only after the map is closed. If either step fails, the units and the
  // map are freed.
  if (close_unit_map (&gathering))
    record = (stackscan_dwarf_record *) stackscan_alloc (
        state, sizeof (stackscan_dwarf_record), error_callback, data);
  if (!record)
    {
      give_back_units (&gathering);
      return 0;
    }
  *record = staged;
  // The heap record takes the staged fields and the gathered arrays. The units were read through
  // the staged copy, which has the same sections.
  record->unit_map = (unit_range *) gathering.map.buffer.base;
  record->unit_map_count = gathering.map.count;
  record->units = (stackscan_unit **) gathering.units.base;
  record->unit_count = gathering.unit_count;
  if (out_record)
    *out_record = record;
  // Once linked, the record is visible to lookups, so every field is filled before it is appended.
  append_record (state, record);
  *pc_lookup = stackscan_dwarf_pc_lookup;
  return 1;
}

/* The lookup.  */

/* The entry of a sorted range table (closed by an all-ones entry) that
   holds PC: the last entry starting at or below it, or an earlier one with
   the same start that reaches further.  */
template <typename Entry>
static Entry *
find_range (Entry *table, size_t count, uint64_t pc)
{
  // A pc of all_ones is refused because it is the closing entry's marker.
  if (count == 0 || pc == all_ones)
    return nullptr;
  size_t below = entries_at_or_below (table, count, &Entry::low, pc);
  if (below == 0)
    return nullptr;
  // For example, take entries [0x100,0x200) and [0x100,0x150) with pc 0x180. below is 2; entry 1
  // ends at 0x150, so the loop steps back to entry 0, which holds the pc. Stepping stops when the
  // start changes.
  Entry *entry = &table[below - 1];
  while (pc >= entry->high)
    {
      if (entry == table || (entry - 1)->low != entry->low)
        return nullptr;
      --entry;
    }
  return entry;
}

/* Reads the unit's function entries with the file table of its line
   program; on failure the unit has no function table.  */
static void
read_unit_functions (stackscan_state *state, stackscan_dwarf_record *record,
                     stackscan_unit *unit, const line_program_header *header,
                     stackscan_error_fn error_callback, void *data,
                     function_range **functions, size_t *count)
{
  range_vector fresh;
  memset (&fresh, 0, sizeof fresh);
  // In a threaded state each call builds in its own vector. Otherwise the record's vector and its
  // block are reused from unit to unit.
  range_vector *vector = state->threaded ? &fresh : &record->functions;
  vector->count = 0;
  stackscan_dwarf_cursor cursor;
  cursor_init (&cursor, ".debug_info", record->sections.data[DEBUG_INFO],
               unit->start_offset + unit->die_offset,
               unit->start_offset + unit->die_offset + unit->die_length,
               record->big_endian, error_callback, data);
  int ok = 1;
  // Each call reads one level-0 run of DIEs up to its closing code 0. The loop repeats while bytes
  // of the unit remain.
  while (ok && cursor.left)
    ok = load_function_entries (state, record, unit, 0, &cursor, header,
                                error_callback, data, vector, vector);
  *functions = nullptr;
  *count = 0;
  // Top-level functions and stray inlined calls share one table here. A non-threaded table is
  // taken out of the reused block by stackscan_buffer_finish. A threaded one gives back its spare
  // bytes and keeps its own block.
  if (ok && vector->count
      && close_function_table (state, vector, state->threaded,
                               error_callback, data))
    {
      *count = vector->count;
      *functions = (function_range *) (state->threaded
                                           ? vector->buffer.base
                                           : stackscan_buffer_finish (
                                               state, &vector->buffer));
      vector->count = 0;
      return;
    }
  // With no entries, or after a failure, the unit has no function table. Lookups in it then report
  // only file and line.
  if (state->threaded)
    give_back_vector (state, vector, error_callback, data);
  else
    {
      /* Keep the block for the next unit; drop what this one gathered.  */
      vector->buffer.spare += vector->buffer.size;
      vector->buffer.size = 0;
      vector->count = 0;
    }
}

/* Reads the unit's line table and function entries on its first lookup
   and publishes them, the rows last.  */
static void
load_unit_tables (stackscan_state *state, stackscan_dwarf_record *record,
                  stackscan_unit *unit, stackscan_error_fn error_callback,
                  void *data)
{
  // The line table comes first because function entries need its header's file table for their
  // call files.
  line_program_header header;
  line_row *rows;
  size_t row_count;
  if (!load_unit_line_table (state, record, error_callback, data, unit,
                             &header, &rows, &row_count))
    {
      // A unit whose line table fails is marked with unusable_line_rows. It is not read again, and
      // lookups in it report no file, line or name.
      stackscan_store (state, &unit->functions, (function_range *) nullptr);
      stackscan_store (state, &unit->rows, unusable_line_rows ());
      return;
    }
  function_range *functions;
  size_t function_count;
  read_unit_functions (state, record, unit, &header, error_callback, data,
                       &functions, &function_count);
  release_line_program_header (state, &header, error_callback, data);
  // The counts and the functions are stored before the rows, because a lookup treats non-null rows
  // as meaning everything is ready.
  stackscan_store (state, &unit->row_count, row_count);
  stackscan_store (state, &unit->functions, functions);
  stackscan_store (state, &unit->function_count, function_count);
  stackscan_store (state, &unit->rows, rows);
}

/* The unit's name made absolute with its compilation directory, once.  */
static const char *
unit_absolute_name (stackscan_state *state, stackscan_unit *unit,
                    stackscan_error_fn error_callback, void *data, int *ok)
{
  *ok = 1;
  // The joined name is cached in the unit. With no unit name the result is null and ok stays 1.
  const char *name = stackscan_load (state, &unit->absolute_name);
  if (name || !unit->name)
    return name;
  name = unit->name;
  // A name starting with '/' is used as it is; a relative name is joined to comp_dir when there is
  // one.
  if (name[0] != '/' && unit->comp_dir)
    {
      name = join_path (state, unit->comp_dir, name, error_callback, data);
      if (!name)
        {
          *ok = 0;
          return nullptr;
        }
    }
  stackscan_store (state, &unit->absolute_name, name);
  return name;
}

int
report_inlined_calls (uint64_t pc, const stackscan_function *function,
                      stackscan_frame_fn frame_callback, void *data,
                      const char **file, int *line)
{
  // Reports FUNCTION's inlined calls that hold PC, innermost first, returning the first non-zero
  // callback result. After each report FILE and LINE become that call's call site. With f inlining
  // g and g inlining h, and pc in h, h is reported at the row's line and g at h's call line. The
  // caller then reports f at g's call line.
  if (!function->inlined || pc == all_ones)
    return 0;
  const function_range *call
      = find_range (function->inlined, function->inlined_count, pc);
  if (!call)
    return 0;
  // The recursion reaches the innermost call before any frame is reported.
  int r = report_inlined_calls (pc, call->function, frame_callback, data,
                                file, line);
  if (r)
    return r;
  r = frame_callback (data, pc, *file, *line, call->function->name);
  if (r)
    return r;
  *file = call->function->call_file;
  *line = call->function->call_line;
  return 0;
}

/* The unit entry of the map for PC, stepping back over units whose line
   information cannot be read when an earlier entry also holds the pc.  */
static unit_range *
find_unit (stackscan_state *state, stackscan_dwarf_record *record,
           uint64_t pc)
{
  unit_range *entry = find_range (record->unit_map, record->unit_map_count,
                                  pc);
  if (!entry)
    return nullptr;
  // Only units already marked unusable are stepped over. A unit not yet loaded keeps its entry, so
  // stepping back happens only after a failed load.
  while (entry != record->unit_map && (entry - 1)->low <= pc
         && pc < (entry - 1)->high
         && stackscan_load (state, &entry->unit->rows)
                == unusable_line_rows ())
    --entry;
  return entry;
}

int
stackscan_dwarf_lookup (stackscan_state *state,
                        stackscan_dwarf_record *record, uint64_t pc,
                        stackscan_frame_fn frame_callback,
                        stackscan_error_fn error_callback, void *data,
                        int *found)
{
  *found = 1;
  // found tells stackscan_dwarf_pc_lookup whether this record covered the pc. The return value is
  // the frame callback's result, or 0.
  unit_range *entry = find_unit (state, record, pc);
  if (!entry)
    {
      *found = 0;
      return 0;
    }
  stackscan_unit *unit = entry->unit;
  // Null rows mean the unit's tables were never loaded, and the first lookup that lands in the
  // unit loads them.
  if (!stackscan_load (state, &unit->rows))
    load_unit_tables (state, record, unit, error_callback, data);
  line_row *rows = stackscan_load (state, &unit->rows);
  if (rows == unusable_line_rows ())
    return frame_callback (data, pc, nullptr, 0, nullptr);

  const line_row *row = find_line_row (rows, unit->row_count, pc);
  if (!row)
    {
      int ok;
      const char *name = unit_absolute_name (state, unit, error_callback,
                                             data, &ok);
      // A failed path join counts as not found, so the next record is tried.
      if (!ok)
        {
          *found = 0;
          return 0;
        }
      return frame_callback (data, pc, name, 0, nullptr);
    }
  function_range *functions = stackscan_load (state, &unit->functions);
  const function_range *function
      = functions ? find_range (functions, unit->function_count, pc)
                  : nullptr;
  // Without a function entry, the frame carries the row's file and line but no name.
  if (!function)
    return frame_callback (data, pc, row->file_name, row->line, nullptr);
  const char *file = row->file_name;
  int line = row->line;
  int r = report_inlined_calls (pc, function->function, frame_callback, data,
                                &file, &line);
  if (r)
    return r;
  // The outermost function comes last, at the call site of its outermost inlined call, or at the
  // row when nothing is inlined.
  return frame_callback (data, pc, file, line, function->function->name);
}

int
stackscan_dwarf_pc_lookup (stackscan_state *state, uint64_t pc,
                           stackscan_frame_fn frame_callback,
                           stackscan_error_fn error_callback, void *data)
{
  stackscan_dwarf_record **link
      = (stackscan_dwarf_record **) &state->pc_lookup_data;
  // Records are tried in list order, and the first whose unit map covers the pc answers.
  for (stackscan_dwarf_record *record = stackscan_load (state, link); record;
       record = stackscan_load (state, &record->next))
    {
      int found;
      int r = stackscan_dwarf_lookup (state, record, pc, frame_callback,
                                      error_callback, data, &found);
      // A non-zero callback result stops the walk and is returned.
      if (r)
        return r;
      if (found)
        return 0;
    }
  /* An object without DWARF data (a program stripped of it, while the C
     library has its own) still names its frames from its symbols.  */
  stackscan_symbol_lookup_fn symbols
      = stackscan_load (state, &state->symbol_lookup);
  // When no record covered the pc and a symbol lookup other than stackscan_nosyms_lookup is
  // installed, the frame is named from symbols. Otherwise the frame is reported with no file, line
  // or name.
  if (symbols && symbols != stackscan_nosyms_lookup)
    return stackscan_nodebug_lookup (state, pc, frame_callback,
                                     error_callback, data);
  return frame_callback (data, pc, nullptr, 0, nullptr);
}
