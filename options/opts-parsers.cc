/* Parsers of the option arguments that carry their own small syntax, and
   the producer string.  Each reports its own errors and leaves the
   settings as far as it got.  */
#include "options/opts.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostic.h"
#include "options/spellcheck.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

#define opts_assert(condition, line, function) \
  check_internal_consistency (condition, "opts", line, function)

// Indexed by a bit position taken from debug_set_to_format; debug_format_names_text also uses
// entry 0 for the empty set and loops over all five entries.
const char *const debug_format_names[5]
  = { "none", "dwarf-2", "vms", "ctf", "btf" };

// Each row keeps its name length, computed at compile time by sizeof minus the terminating NUL, so
// lookups can compare lengths before bytes. The empty-name row ends the table, and every loop over
// it stops at name[0] == '\0'. Row order matters: parse_sanitizer_list takes the first exact
// match, and sanitizer_name_for_flags returns the first row that fits.
const sanitizer_name_row sanitizer_names[] = {
#define SANITIZER(name, flags, recover, trap)                                 \
  { name, flags, sizeof (name) - 1, recover, trap }
  SANITIZER ("address", 0x3, true, false),
  SANITIZER ("hwaddress", 0x30000000, true, false),
  SANITIZER ("kernel-address", 0x5, true, false),
  SANITIZER ("kernel-hwaddress", 0x50000000, true, false),
  SANITIZER ("pointer-compare", 0x4000000, true, false),
  SANITIZER ("pointer-subtract", 0x8000000, true, false),
  SANITIZER ("thread", 0x8, false, false),
  SANITIZER ("leak", 0x10, false, false),
  SANITIZER ("shift", 0x60, true, true),
  SANITIZER ("shift-base", 0x20, true, true),
  SANITIZER ("shift-exponent", 0x40, true, true),
  SANITIZER ("integer-divide-by-zero", 0x80, true, true),
  SANITIZER ("undefined", 0x37e7fe0, true, true),
  SANITIZER ("unreachable", 0x100, false, true),
  SANITIZER ("vla-bound", 0x200, true, true),
  SANITIZER ("return", 0x800, false, true),
  SANITIZER ("null", 0x400, true, true),
  SANITIZER ("signed-integer-overflow", 0x1000, true, true),
  SANITIZER ("bool", 0x2000, true, true),
  SANITIZER ("enum", 0x4000, true, true),
  SANITIZER ("float-divide-by-zero", 0x8000, true, true),
  SANITIZER ("float-cast-overflow", 0x10000, true, true),
  SANITIZER ("bounds", 0x20000, true, true),
  SANITIZER ("bounds-strict", 0x820000, true, true),
  SANITIZER ("alignment", 0x40000, true, true),
  SANITIZER ("nonnull-attribute", 0x80000, true, true),
  SANITIZER ("returns-nonnull-attribute", 0x100000, true, true),
  SANITIZER ("object-size", 0x200000, true, true),
  SANITIZER ("vptr", 0x400000, true, false),
  SANITIZER ("pointer-overflow", 0x1000000, true, true),
  SANITIZER ("builtin", 0x2000000, true, true),
  SANITIZER ("shadow-call-stack", 0x80000000, false, false),
  SANITIZER ("all", 0xffffffff, true, true),
#undef SANITIZER
  { "", 0, 0, false, false }
};

// Searched linearly by parse_zero_call_used_regs until the empty-text row; every real row has a
// nonzero value, so the 0 returned for unknown text matches none of them.
const zero_call_used_regs_row zero_call_used_regs_options[] = {
  { "skip", 0x1 },        { "used-gpr-arg", 0x1e }, { "used-gpr", 0x16 },
  { "used-arg", 0x1a },   { "used", 0x12 },         { "all-gpr-arg", 0x1c },
  { "all-gpr", 0x14 },    { "all-arg", 0x18 },      { "all", 0x10 },
  { "leafy-gpr-arg", 0x3c }, { "leafy-gpr", 0x34 }, { "leafy-arg", 0x38 },
  { "leafy", 0x30 },      { "", 0 }
};

/* Debug formats and levels.  */

int
debug_set_to_format (uint32_t set)
{
  // The empty set maps to 0 before any check, because __builtin_ctz is undefined for zero.
  if (set == 0)
    return 0;
  // Precondition of exactly one bit: set & (set - 1) clears the lowest bit, so 4 & 3 == 0 passes
  // while 6 & 5 == 4 fails.
  opts_assert ((set & (set - 1)) == 0, 87, __func__);
  // The count of trailing zeros is the bit's position, e.g. 8 gives 3, which indexes
  // debug_format_names.
  int bit = __builtin_ctz (set);
  opts_assert (bit < 6, 89, __func__);
  return bit;
}

int
count_debug_formats (uint32_t set)
{
  // Counts the formats in a set, e.g. 0b101 gives 2; select_debug_format requires a count of 1.
  return __builtin_popcount (set);
}

const char *
debug_format_names_text (uint32_t set)
{
  // Static storage: each call overwrites the text returned by the previous one. 25 bytes fit the
  // longest join, "none dwarf-2 vms ctf btf", which is 24 characters plus the NUL.
  static char buffer[25];
  // Reset on every call so the strcat calls below start from an empty text.
  buffer[0] = '\0';
  if (set == 0)
    {
      strcpy (buffer, debug_format_names[0]);
      return buffer;
    }
  // Only bits 0-4 have names; any higher bit fails the check.
  opts_assert ((set & ~(uint32_t) 0x1f) == 0, 0, __func__);
  for (int bit = 0; bit < 5; bit++)
    if (set & (1u << bit))
      {
        // A space goes before every name but the first, so set 0x18 gives "ctf btf".
        if (buffer[0])
          strcat (buffer, " ");
        strcat (buffer, debug_format_names[bit]);
      }
  return buffer;
}

bool
debug_format_has_btf (void)
{
  return global_option_settings.debug_format_set & DEBUG_FORMAT_BTF;
}

bool
debug_format_bit32_set (void)
{
  // Tests bit 5, which debug_set_to_format accepts (bit < 6) but which has no entry in
  // debug_format_names.
  return global_option_settings.debug_format_set & 32;
}

bool
debug_format_has_ctf (void)
{
  return global_option_settings.debug_format_set & DEBUG_FORMAT_CTF;
}

bool
debug_format_has_ctf_or_btf (void)
{
  return global_option_settings.debug_format_set
         & (DEBUG_FORMAT_CTF | DEBUG_FORMAT_BTF);
}

bool
debug_format_has_dwarf (const option_settings *settings)
{
  return settings->debug_format_set & DEBUG_FORMAT_DWARF2;
}

static bool
set_is_one_of (uint32_t set, uint32_t a, uint32_t b)
{
  // True when SET is A, B or both, e.g. with A = 1 and B = 2, sets 1, 2 and 3 pass and 0 fails.
  return set == a || set == b || set == (a | b);
}

/* Steps 1-4: the format joins the set, combines with it or replaces it.  */
static void
select_debug_format (uint32_t format, option_settings *s,
                     option_settings *t, location_id location)
{
  // A request with no format keeps any prior choice: an empty set becomes DWARF2, a set holding
  // CTF or BTF gains DWARF2, and any other set is left as it is.
  if (format == DEBUG_FORMAT_NONE)
    {
      if (s->debug_format_set == DEBUG_FORMAT_NONE)
        s->debug_format_set = DEBUG_FORMAT_DWARF2;
      else if (s->debug_format_set & (DEBUG_FORMAT_CTF | DEBUG_FORMAT_BTF))
        {
          s->debug_format_set |= DEBUG_FORMAT_DWARF2;
          t->debug_format_set |= DEBUG_FORMAT_DWARF2;
        }
      return;
    }
  // DWARF2 can join CTF or BTF, but CTF and BTF never join each other: with the set at CTF, asking
  // for BTF makes set_is_one_of (CTF, DWARF2, BTF) false, so BTF replaces CTF below.
  bool dwarf_or_ctf
    = format == DEBUG_FORMAT_DWARF2 || format == DEBUG_FORMAT_CTF;
  bool dwarf_or_btf
    = format == DEBUG_FORMAT_DWARF2 || format == DEBUG_FORMAT_BTF;
  if ((dwarf_or_ctf
       && set_is_one_of (s->debug_format_set, DEBUG_FORMAT_DWARF2,
                         DEBUG_FORMAT_CTF))
      || (dwarf_or_btf
          && set_is_one_of (s->debug_format_set, DEBUG_FORMAT_DWARF2,
                            DEBUG_FORMAT_BTF)))
    {
      s->debug_format_set |= format;
      t->debug_format_set |= format;
      return;
    }
  // A conflict is reported only when both settings already hold a format and the new one differs;
  // the replacement below still happens after the error.
  if (t->debug_format_set && s->debug_format_set
      && format != s->debug_format_set)
    {
      // The message names the format through debug_set_to_format, which needs a single bit.
      opts_assert (count_debug_formats (format) == 1, 3517, "set_debug_level");
      error_at_loc (location, "debug format %qs conflicts with prior selection",
                    debug_format_names[debug_set_to_format (format)]);
    }
  // Both settings take the new format so the explicit copy records what the user chose.
  s->debug_format_set = format;
  t->debug_format_set = format;
}

void
set_debug_level (uint32_t format, const char *level_text,
                 option_settings *settings,
                 option_settings *explicit_settings, location_id location)
{
  // The format is settled before the level text is read, even when the level text turns out to be
  // invalid.
  select_debug_format (format, settings, explicit_settings, location);
  // BTF takes no level: any level text is an error and nothing is stored.
  if (format == DEBUG_FORMAT_BTF)
    {
      if (*level_text)
        error_at_loc (location, "unrecognized btf debug output level %qs",
                      level_text);
      return;
    }
  // CTF keeps its own level; every other format, the empty request included, writes debug_level.
  int *level = format == DEBUG_FORMAT_CTF ? &settings->ctf_level
                                          : &settings->debug_level;
  // With no level text, the CTF level is set to 2 outright, while debug_level is only raised to 2:
  // a prior 3 stays 3, a prior 1 becomes 2.
  if (*level_text == '\0')
    {
      if (format == DEBUG_FORMAT_CTF)
        *level = 2;
      else if (*level < 2)
        *level = 2;
      return;
    }
  int error;
  int64_t value = parse_integer_argument (level_text, &error, false);
  // On a parse error or a value above 3 the level keeps its old value; "0" through "3" are stored
  // as given.
  if (error)
    error_at_loc (location, "unrecognized debug output level %qs", level_text);
  else if (value > 3)
    error_at_loc (location, "debug output level %qs is too high", level_text);
  else
    *level = (int) value;
}

static bool
skip_word (const char **p, const char *word)
{
  // Matches WORD as a prefix and advances *P only on success; strncmp stops at the NUL, so a
  // shorter remainder never matches.
  size_t length = strlen (word);
  if (strncmp (*p, word, length) != 0)
    return false;
  *p += length;
  return true;
}

void
parse_struct_debug_detailed (option_settings *settings, location_id location,
                             const char *spec)
{
  // Each comma-separated item is an optional use prefix, an optional kind prefix and a level, read
  // in that order.
  const char *p = spec;
  for (;;)
    {
      // With no use prefix the range 0..2 covers all three uses.
      int first_use = 0, last_use = 2;
      if (skip_word (&p, "dfn:"))
        first_use = last_use = 0;
      else if (skip_word (&p, "dir:"))
        first_use = last_use = 1;
      else if (skip_word (&p, "ind:"))
        first_use = last_use = 2;
      // Both kinds are set unless "ord:" or "gen:" narrows the item to one.
      bool ordinary = true, generic = true;
      if (skip_word (&p, "ord:"))
        generic = false;
      else if (skip_word (&p, "gen:"))
        ordinary = false;
      int level;
      if (skip_word (&p, "none"))
        level = 0;
      else if (skip_word (&p, "any"))
        level = 3;
      else if (skip_word (&p, "sys"))
        level = 2;
      else if (skip_word (&p, "base"))
        level = 1;
      else
        {
          // The error quotes the rest of the text from P, and level 3 is used so the item still
          // applies.
          error_at_loc (location,
                        "argument %qs to %<-femit-struct-debug-detailed%> "
                        "not recognized",
                        p);
          level = 3;
        }
      // "dir:gen:sys" sets only generic[1] to 2, while a bare "base" sets ordinary and generic at
      // 0, 1 and 2 to 1.
      for (int use = first_use; use <= last_use; use++)
        {
          if (ordinary)
            settings->struct_debug_level_ordinary[use] = level;
          if (generic)
            settings->struct_debug_level_generic[use] = level;
        }
      // Another item follows; the loop reads it with fresh defaults.
      if (*p == ',')
        {
          p++;
          continue;
        }
      if (*p != '\0')
        /* The rest cannot be read as items: stop rather than report the
           same text again.  */
        error_at_loc (location,
                      "argument %qs to %<-femit-struct-debug-detailed%> "
                      "unknown",
                      p);
      break;
    }
  // Checked once after all items, against the settings as they now stand: "dir:none,ind:any"
  // leaves dir at 0 and ind at 3, so it is reported, though the levels stay written.
  if (settings->struct_debug_level_ordinary[1]
        < settings->struct_debug_level_ordinary[2]
      || settings->struct_debug_level_generic[1]
           < settings->struct_debug_level_generic[2])
    error_at_loc (location,
                  "%<-femit-struct-debug-detailed=dir:...%> must allow at "
                  "least as much as "
                  "%<-femit-struct-debug-detailed=ind:...%>");
}

/* Sanitizers.  */

static bool
ends_with_equals (const char *text, size_t length)
{
  // The length test keeps text[length - 1] from reading before the start of the text.
  return length > 0 && text[length - 1] == '=';
}

static bool
sanitizer_offered_p (const sanitizer_name_row *row, size_t option_index,
                     bool positive)
{
  // Every row is offered for a negative option; for a positive one -fsanitize= offers all rows but
  // "all", the recover option offers rows with can_recover, and any other option offers rows with
  // can_trap.
  if (!positive)
    return true;
  if (option_index == OPT_fsanitize_)
    return row->flags != SANITIZE_ALL;
  if (option_index == OPT_fsanitize_recover_)
    return row->can_recover;
  return row->can_trap;
}

static const char *
closest_sanitizer_name (const char *word, size_t length, size_t option_index,
                        bool positive)
{
  const sanitizer_name_row *best = nullptr;
  unsigned best_distance = UINT_MAX;
  for (const sanitizer_name_row *row = sanitizer_names; row->name[0]; row++)
    {
      if (!sanitizer_offered_p (row, option_index, positive))
        continue;
      // The length difference is checked before the costlier weighted_edit_distance call, skipping
      // rows that cannot beat the best so far or lie past the cutoff.
      size_t difference = row->name_length > length
                            ? row->name_length - length
                            : length - row->name_length;
      if (difference >= best_distance
          || difference > get_edit_distance_cutoff (length, row->name_length))
        continue;
      unsigned distance = weighted_edit_distance (
        word, (int) length, row->name, (int) row->name_length);
      if (distance < best_distance
          || (distance == best_distance
              && ends_with_equals (row->name, row->name_length)
              && !ends_with_equals (word, length)))
        {
          best = row;
          best_distance = distance;
        }
    }
  // No hint when nothing qualified, when the word is an exact match, or when the best distance
  // exceeds the cutoff for the chosen name.
  if (!best || best_distance == 0
      || best_distance > get_edit_distance_cutoff (length, best->name_length))
    return nullptr;
  return best->name;
}

static void
report_unknown_sanitizer (const char *word, size_t length,
                          location_id location, size_t option_index,
                          bool positive)
{
  // Builds the option spelling for the message, e.g. a negative recover option prints
  // "-fno-sanitize-recover=".
  const char *negative = positive ? "" : "no-";
  const char *kind = option_index == OPT_fsanitize_recover_ ? "-recover"
                     : option_index == OPT_fsanitize_trap_  ? "-trap"
                                                            : "";
  const char *hint
    = closest_sanitizer_name (word, length, option_index, positive);
  // %q.*s prints only LENGTH characters, since WORD runs on past the comma into the rest of the
  // list.
  if (hint)
    error_at_loc (location,
                  "unrecognized argument to %<-f%ssanitize%s=%> option: "
                  "%q.*s; did you mean %qs?",
                  negative, kind, (int) length, word, hint);
  else
    error_at_loc (location,
                  "unrecognized argument to %<-f%ssanitize%s=%> option: "
                  "%q.*s",
                  negative, kind, (int) length, word);
}

static uint32_t
apply_sanitizer (const sanitizer_name_row *row, location_id location,
                 size_t option_index, uint32_t bits, bool positive,
                 bool complain)
{
  // A negative option clears the row's bits, then sets SANITIZE_ADDRESS_ON again whenever a user
  // or kernel address bit is still set.
  if (!positive)
    {
      bits &= ~row->flags;
      if (bits & (SANITIZE_USER_ADDRESS | SANITIZE_KERNEL_ADDRESS))
        bits |= SANITIZE_ADDRESS_ON;
      return bits;
    }
  // "all" cannot be enabled through -fsanitize=: the bits come back unchanged, with an error only
  // when COMPLAIN is set; the recover and trap options OR in their own fixed masks instead.
  if (row->flags == SANITIZE_ALL)
    {
      if (option_index == OPT_fsanitize_)
        {
          if (complain)
            error_at_loc (location, "%<-fsanitize=all%> option is not valid");
          return bits;
        }
      if (option_index == OPT_fsanitize_recover_)
        return bits | 0x7ffff6e7;
      return bits | 0x3ffffe0;
    }
  // "undefined" under the recover option leaves out unreachable and return, which rows show cannot
  // recover.
  if (row->flags == SANITIZE_UNDEFINED
      && option_index == OPT_fsanitize_recover_)
    return bits
           | (SANITIZE_UNDEFINED & ~(SANITIZE_UNREACHABLE | SANITIZE_RETURN));
  // vptr under the trap option is always reported, whatever COMPLAIN says, and adds no bits.
  if (row->flags == SANITIZE_VPTR && option_index == OPT_fsanitize_trap_)
    {
      error_at_loc (location, "%<-fsanitize-trap=%s%> is not supported",
                    row->name);
      return bits;
    }
  return bits | row->flags;
}

uint32_t
parse_sanitizer_list (const char *text, location_id location,
                      size_t option_index, uint32_t bits, bool positive,
                      bool complain)
{
  const char *p = text;
  // Works through the comma-separated words starting from the caller's BITS; empty words, as in
  // "address,,leak" or a trailing comma, are skipped.
  while (*p)
    {
      const char *comma = strchr (p, ',');
      size_t length = comma ? (size_t) (comma - p) : strlen (p);
      if (length > 0)
        {
          const sanitizer_name_row *row = sanitizer_names;
          // An exact match needs equal length and bytes, so "shift" does not match "shift-base".
          while (row->name[0]
                 && !(row->name_length == length
                      && memcmp (row->name, p, length) == 0))
            row++;
          if (row->name[0])
            bits = apply_sanitizer (row, location, option_index, bits,
                                    positive, complain);
          else if (complain)
            report_unknown_sanitizer (p, length, location, option_index,
                                      positive);
        }
      if (!comma)
        break;
      p = comma + 1;
    }
  return bits;
}

const char *
sanitizer_name_for_flags (const option_settings *settings, uint32_t bits)
{
  // Returns the first row whose bits are all enabled and which covers every bit in BITS, so table
  // order decides between rows that both fit.
  uint32_t enabled = settings->sanitize_flags;
  for (const sanitizer_name_row *row = sanitizer_names; row->name[0]; row++)
    if ((row->flags & ~enabled) == 0 && (bits & ~row->flags) == 0)
      return row->name;
  return nullptr;
}

void
report_conflicting_sanitizer_options (const option_settings *settings,
                                      location_id location, uint32_t first,
                                      uint32_t second)
{
  uint32_t enabled = settings->sanitize_flags;
  // Nothing is reported unless both groups have at least one enabled bit.
  if (!(first & enabled) || !(second & enabled))
    return;
  const char *first_name = sanitizer_name_for_flags (settings, first & enabled);
  const char *second_name
    = sanitizer_name_for_flags (settings, second & enabled);
  // Each group has enabled bits here, so a fitting row is expected for both.
  opts_assert (first_name && second_name, 1021, __func__);
  error_at_loc (location,
                "%<-fsanitize=%s%> is incompatible with %<-fsanitize=%s%>",
                first_name, second_name);
}

// Writes into TEXT: each comma is replaced by a NUL so every word can be compared with strcmp.
uint32_t
parse_sanitize_attribute_list (char *text)
{
  uint32_t bits = 0;
  char *word = text;
  for (;;)
    {
      char *comma = strchr (word, ',');
      if (comma)
        *comma = '\0';
      const sanitizer_name_row *row = sanitizer_names;
      while (row->name[0] && strcmp (row->name, word) != 0)
        row++;
      // Unknown words only warn under OPT_Wattributes; the remaining words are still read.
      if (row->name[0])
        {
          bits |= row->flags;
          // Unlike parse_sanitizer_list, "undefined" here also brings in
          // SANITIZE_UNDEFINED_NONDEFAULT.
          if (row->flags == SANITIZE_UNDEFINED)
            bits |= SANITIZE_UNDEFINED_NONDEFAULT;
        }
      else
        warning_here (OPT_Wattributes, "%qs attribute directive ignored",
                      word);
      if (!comma)
        break;
      word = comma + 1;
    }
  return bits;
}

/* Code-generation arguments.  */

uint32_t
parse_zero_call_used_regs (const char *text)
{
  // Exact, case-sensitive match; unknown text is reported and 0 is returned.
  for (const zero_call_used_regs_row *row = zero_call_used_regs_options;
       row->text[0]; row++)
    if (strcmp (row->text, text) == 0)
      return row->value;
  error_here ("unrecognized argument to %<-fzero-call-used-regs=%>: %qs",
              text);
  return 0;
}

/* Reads the ':'-separated values of TEXT into VALUES; false at the first
   part that is not a non-negative decimal number.  */
static bool
read_align_parts (const char *text, vec<int> *&values)
{
  // A copy is needed because each colon is overwritten with a NUL.
  char *copy = strdup_or_exit (text);
  bool ok = true;
  // Stops at the first bad part; numbers pushed before it stay in VALUES for the caller to free.
  // Empty parts, as in "8::4", are skipped.
  for (char *part = copy; *part && ok;)
    {
      char *colon = strchr (part, ':');
      if (colon)
        *colon = '\0';
      if (*part)
        {
          char *end;
          // A nonzero *end means trailing characters, so "8x" fails, as does any negative value.
          long value = strtol (part, &end, 10);
          if (*end || value < 0)
            ok = false;
          else
            /* Anything this large is out of range either way.  */
            vec_safe_push (values, value > INT_MAX ? INT_MAX : (int) value);
        }
      if (!colon)
        break;
      part = colon + 1;
    }
  free (copy);
  return ok;
}

bool
parse_align_values (const char *text, const char *name, vec<int> *&values,
                    bool complain, location_id location)
{
  // Parts are read into a separate vector so a read failure leaves the caller's VALUES untouched.
  vec<int> *read = nullptr;
  if (!read_align_parts (text, read))
    {
      if (complain)
        error_at_loc (location,
                      "invalid arguments for %<-falign-%s%> option: %qs",
                      name, text);
      vec_free (read);
      return false;
    }
  // The values are appended before the count and range checks, so the caller's vector also grows
  // when those checks return false.
  vec_safe_splice (values, read);
  unsigned count = vec_safe_length (read);
  bool too_large = false;
  for (unsigned i = 0; i < count; i++)
    too_large |= (*read)[i] > 65536;
  vec_free (read);
  // One to four values are allowed: "16:8:4:2" passes, "1:2:3:4:5" fails, and text with no numbers
  // gives a count of 0 and fails.
  if (count == 0 || count > 4)
    {
      if (complain)
        error_at_loc (location,
                      "invalid number of arguments for %<-falign-%s%> "
                      "option: %qs",
                      name, text);
      return false;
    }
  // Any value above 65536, e.g. "70000", fails; the error text states the allowed range.
  if (too_large)
    {
      if (complain)
        error_at_loc (location, "%<-falign-%s%> is not between 0 and %d",
                      name, 65536);
      return false;
    }
  return true;
}

void
check_align_argument (location_id location, const char *text,
                      const char *name, int *flag_field,
                      const char **text_field)
{
  // The boolean result is ignored; only the values matter. A first value of 0, as in "0:8", sets
  // *FLAG_FIELD to 1 and clears *TEXT_FIELD, and a read failure appends nothing, so both fields
  // stay as they were.
  vec<int> *values = nullptr;
  parse_align_values (text, name, values, true, location);
  if (vec_safe_length (values) > 0 && (*values)[0] == 0)
    {
      *flag_field = 1;
      *text_field = nullptr;
    }
  vec_free (values);
}

static uint64_t
patch_area_number (const char *text)
{
  int error;
  // A parse error becomes the largest uint64_t, which the > 65535 check in parse_patch_area then
  // reports.
  int64_t value = parse_integer_argument (text, &error, false);
  return error ? (uint64_t) -1 : (uint64_t) value;
}

void
parse_patch_area (const char *text, bool complain, uint64_t *first,
                  uint64_t *second)
{
  *first = 0;
  *second = 0;
  // Both results are already zero, so a null text gives 0, 0 with no error.
  if (!text)
    return;
  char *copy = strdup_or_exit (text);
  char *comma = strchr (copy, ',');
  if (comma)
    *comma = '\0';
  *first = patch_area_number (copy);
  if (comma)
    *second = patch_area_number (comma + 1);
  free (copy);
  // The first number must not exceed 65535 and the second must not exceed the first: "10,4"
  // passes, "4,10" is reported. The numbers stay stored either way.
  if ((*first > 65535 || *second > *first) && complain)
    error_here ("invalid arguments for %<-fpatchable-function-entry%>");
}

/* Path texts.  */

void
cut_short_suffix (char *name, size_t length)
{
  // Cuts at a '.' two to four characters from the end, nearest first: "foo.c" and "foo.cpp" become
  // "foo", while "a.html" stays unchanged because its dot is five back.
  for (size_t back = 2; back <= 4 && back <= length; back++)
    if (name[length - back] == '.')
      {
        name[length - back] = '\0';
        return;
      }
}

size_t
path_base_length (const char *path, const char **base)
{
  // Only '/' separates directories; the length runs up to the last dot of the base, so "dir/a.b.c"
  // gives base "a.b.c" and length 3, and a base with no dot gives its full length.
  const char *slash = strrchr (path, '/');
  *base = slash ? slash + 1 : path;
  const char *dot = strrchr (*base, '.');
  return dot ? (size_t) (dot - *base) : strlen (*base);
}

/* The recorded command line.  */

static bool
unrecorded_index_p (size_t index)
{
  static const unsigned left_out[] = {
    OPT____, OPT__output_pch, OPT__sysroot_, OPT_D, OPT_I, OPT_L, OPT_U,
    OPT_d, OPT_dumpbase, OPT_dumpbase_ext, OPT_dumpdir,
    OPT_fcanon_prefix_map, OPT_fchecking, OPT_fchecking_,
    OPT_fcompare_debug, OPT_fdebug_prefix_map_, OPT_fdiagnostics_color_,
    OPT_fdiagnostics_format_, OPT_fdiagnostics_show_caret,
    OPT_fdiagnostics_show_labels, OPT_fdiagnostics_show_line_numbers,
    OPT_fdiagnostics_show_location_, OPT_fdiagnostics_show_option,
    OPT_ffile_prefix_map_, OPT_fltrans_output_list_, OPT_fmacro_prefix_map_,
    OPT_fpreprocessed, OPT_fprofile_prefix_map_, OPT_frecord_tav_switches,
    OPT_fresolution_, OPT_fverbose_asm, OPT_grecord_tav_switches,
    OPT_nostdinc, OPT_nostdincxx, OPT_o, OPT_quiet, OPT_v, OPT_version,
    OPT_w,
  };
  // Indexes past the table count as unrecorded, which keeps the option_table lookup in recorded_p
  // in range.
  if (index >= option_index_count)
    return true;
  for (unsigned left : left_out)
    if (index == left)
      return true;
  return false;
}

static bool
recorded_p (const parsed_option *option)
{
  if (unrecorded_index_p (option->option_index))
    return false;
  if (option_table[option->option_index].flags & option_not_recorded)
    return false;
  // Uses the first canonical word when there is one. The word[0] test keeps word[1] inside the
  // text, and words whose second character is 'M', 'W' or 'i', such as -Wall, -MD or -isystem, are
  // left out, as is every -fdump option.
  const char *word = option->canonical_count ? option->canonical_words[0]
                                             : option->given_text;
  if (word[0] && (word[1] == 'M' || word[1] == 'W' || word[1] == 'i'))
    return false;
  return strncmp (word, "-fdump", 6) != 0;
}

char *
recorded_command_line (const parsed_option *options, unsigned count)
{
  // Two passes with the same predicate: the first sizes the text as each recorded option's length
  // plus one for its separator, and the +1 below holds the final NUL.
  size_t length = 0;
  for (unsigned i = 0; i < count; i++)
    if (recorded_p (&options[i]))
      length += strlen (options[i].given_text) + 1;
  char *text = static_cast<char *> (malloc_or_exit (length + 1));
  char *out = text;
  for (unsigned i = 0; i < count; i++)
    {
      if (!recorded_p (&options[i]))
        continue;
      // Any -flto= option is recorded as plain "-flto", e.g. "-flto=auto" becomes "-flto".
      const char *given = options[i].option_index == OPT_flto_
                            ? "-flto"
                            : options[i].given_text;
      // A space goes before every entry but the first, so the text has no trailing space.
      if (out != text)
        *out++ = ' ';
      size_t n = strlen (given);
      memcpy (out, given, n);
      out += n;
    }
  *out = '\0';
  return text;
}

char *
producer_text (const char *language, const parsed_option *options,
               unsigned count)
{
  // The caller owns the returned text; the recorded line is freed here. With nothing recorded, the
  // text ends in a space after the version.
  char *recorded = recorded_command_line (options, count);
  char *text = alloc_printf ("%s %s %s", language, TAV_VERSION, recorded);
  free (recorded);
  return text;
}
