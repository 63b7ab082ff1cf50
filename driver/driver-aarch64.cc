/* Host processor detection: reads the host's processor description (the
   file TAV_CPUINFO names, else /proc/cpuinfo), finds the processor in the
   target's processor table and gives back the -mcpu=, -march= or -mtune=
   text that stands for "native".  It never reports: a description it
   cannot read or understand yields no text, and the option is dropped.  */
#include "driver/driver-aarch64.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "options/aarch64-common.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/paths.h"

namespace {

constexpr const char *source_name = "config/aarch64/driver-aarch64";
constexpr uint32_t no_value = 0xffffffff;
constexpr uint8_t no_implementer = 255;

enum detect_mode
{
  DETECT_ARCH,
  DETECT_CPU,
  DETECT_TUNE
};

struct detection_state
{
  detect_mode mode;
  uint8_t implementer = no_implementer;
  uint32_t parts[2] = { no_value, no_value };
  unsigned part_count = 0;
  uint32_t variants[2] = { no_value, no_value };
  unsigned variant_count = 0;
  bool extensions_processed = false;
  isa_flags detected = 0;
  isa_flags undetectable = 0;
};

/* Position of the first word of SET not below WORD.  */
unsigned
word_position (const cpuinfo_word_set *set, const char *word)
{
  unsigned low = 0, high = vec_safe_length (set->words);
  while (low < high)
    {
      unsigned middle = low + (high - low) / 2;
      if (strcmp ((*set->words)[middle], word) < 0)
        low = middle + 1;
      else
        high = middle;
    }
  return low;
}

void
add_word (cpuinfo_word_set *set, const char *word, size_t length)
{
  char *copy = strndup_or_exit (word, length);
  unsigned position = word_position (set, copy);
  if (position < vec_safe_length (set->words)
      && strcmp ((*set->words)[position], copy) == 0)
    {
      free (copy);
      return;
    }
  vec_safe_insert (set->words, position, copy);
}

/* Reads one line, up to its newline or the end of the file.  Nothing looks
   past a NUL, so the bytes after one are read but not kept: a file of
   NULs costs no memory, yet every byte moves the reading on.  False at
   the end of the file or on a read error, which both end the reading.  */
bool
read_cpuinfo_line (FILE *file, char **buffer, size_t *size)
{
  size_t used = 0;
  bool any = false, keep = true;
  for (int c; (c = getc (file)) != EOF;)
    {
      any = true;
      if (keep)
        {
          if (*size - used < 2)
            {
              *size += 128;
              *buffer = (char *) realloc_or_exit (*buffer, *size);
            }
          (*buffer)[used++] = (char) c;
          keep = c != '\0';
        }
      if (c == '\n')
        break;
    }
  if (!*buffer)
    *buffer = (char *) malloc_or_exit (*size = 128);
  (*buffer)[used] = '\0';
  return any;
}

/* The number after the line's first ":".  */
bool
parse_cpuinfo_number (const char *line, uint32_t *value)
{
  const char *colon = strchr (line, ':');
  if (!colon)
    return false;
  char *end;
  long number = strtol (colon + 1, &end, 16);
  if (end == colon + 1)
    return false;
  *value = (uint32_t) number;
  return true;
}

/* Records VALUE unless already recorded; false for a third distinct
   value.  A value that failed to parse never counts as recorded.  */
bool
record_value (uint32_t *values, unsigned *count, uint32_t value)
{
  for (unsigned i = 0; i < *count; i++)
    if (value != no_value && values[i] == value)
      return true;
  if (*count == 2)
    return false;
  values[(*count)++] = value;
  return true;
}

bool
note_implementer (detection_state *state, const char *line)
{
  uint32_t value;
  if (!parse_cpuinfo_number (line, &value))
    return state->implementer == no_implementer;
  if (value == no_implementer)
    return false;
  /* Processors of different makers in one host are not supported.  */
  if (state->implementer == no_implementer)
    state->implementer = (uint8_t) value;
  else if (state->implementer != (uint8_t) value)
    return false;
  return true;
}

bool
note_identity_number (uint32_t *values, unsigned *count, const char *line)
{
  uint32_t value;
  if (!parse_cpuinfo_number (line, &value))
    value = no_value;
  return record_value (values, count, value);
}

bool
all_words_present (const char *words, const cpuinfo_word_set *host)
{
  cpuinfo_word_set wanted;
  split_cpuinfo_features (words, &wanted);
  bool present = true;
  for (char *word : *wanted.words)
    if (!cpuinfo_word_set_contains (host, word))
      present = false;
  release_cpuinfo_word_set (&wanted);
  return present;
}

void
note_features (detection_state *state, const char *text)
{
  cpuinfo_word_set host;
  split_cpuinfo_features (text, &host);
  for (const target_extension_row *row = target_extension_table; row->name[0];
       row++)
    {
      if (!row->cpuinfo_words[0])
        state->undetectable |= row->canonical;
      else if (all_words_present (row->cpuinfo_words, &host))
        state->detected |= row->canonical;
      else
        state->detected &= ~row->canonical;
    }
  release_cpuinfo_word_set (&host);
  state->extensions_processed = true;
}

/* The names are looked for anywhere in the line, so that a field name
   after a processor label matches too.  False when detection fails.  */
bool
note_line (detection_state *state, const char *line)
{
  const char *colon;
  if (find_cpuinfo_field (line, "implementer"))
    return note_implementer (state, line);
  if (find_cpuinfo_field (line, "variant"))
    return note_identity_number (state->variants, &state->variant_count,
                                 line);
  if (find_cpuinfo_field (line, "part"))
    return note_identity_number (state->parts, &state->part_count, line);
  if (state->mode != DETECT_TUNE && !state->extensions_processed
      && (colon = find_cpuinfo_field (line, "Features")))
    note_features (state, colon + 1);
  return true;
}

bool
read_cpuinfo (detection_state *state)
{
  /* Only a file that ends is read: a device or a FIFO named here could
     give bytes without end, or block.  */
  const char *name = getenv ("TAV_CPUINFO");
  struct stat status;
  int fd = open_regular_file (name ? name : "/proc/cpuinfo", &status,
                              OPEN_REGULAR_ONLY);
  if (fd < 0)
    return false;
  FILE *file = stream_from_fd_unlocked (fd, "r");
  if (!file)
    {
      close (fd);
      return false;
    }
  char *buffer = nullptr;
  size_t size = 0;
  bool ok = true;
  while (ok && read_cpuinfo_line (file, &buffer, &size))
    ok = note_line (state, buffer);
  free (buffer);
  fclose (file);
  return ok;
}

bool
description_complete_p (const detection_state *state)
{
  if (state->part_count == 0)
    return false;
  if (state->part_count == 1 && state->variant_count != 1)
    return false;
  if (state->implementer == no_implementer)
    return false;
  return state->mode == DETECT_TUNE || state->extensions_processed;
}

const target_core_row *
find_big_little_row (const detection_state *state)
{
  uint32_t a = state->parts[0] & 0xfff, b = state->parts[1] & 0xfff;
  for (const target_core_row *row = target_core_table; row->name[0]; row++)
    if (row->has_identity && row->implementer == state->implementer
        && (row->part == ((a << 12) | b) || row->part == ((b << 12) | a)))
      return row;
  return nullptr;
}

const target_core_row *
find_single_row (const detection_state *state)
{
  for (const target_core_row *row = target_core_table; row->name[0]; row++)
    if (row->has_identity && row->implementer == state->implementer
        && row->part == state->parts[0]
        && (row->variant == CORE_VARIANT_ANY
            || row->variant == state->variants[0]))
      return row;
  return nullptr;
}

/* The generic processor of the base architecture stands in for an
   unknown one; with -mtune= there is nothing to stand in.  */
bool
choose_result (const detection_state *state, char **result,
               isa_flags *defaults)
{
  const char *mode_name = state->mode == DETECT_TUNE ? "tune" : "cpu";
  const target_core_row *core;
  if (state->part_count == 2 && state->mode != DETECT_ARCH)
    core = find_big_little_row (state);
  else
    core = find_single_row (state);

  if (core && state->mode == DETECT_ARCH)
    {
      const target_arch_row *arch = find_arch_row (core->arch_index);
      *result = alloc_printf ("-march=%s", arch->name);
      *defaults = arch->flags;
    }
  else if (core)
    {
      *result = alloc_printf ("-m%s=%s", mode_name, core->name);
      *defaults = core->flags;
    }
  else if (state->mode == DETECT_ARCH)
    {
      const target_arch_row *arch = find_arch_row (ARCH_ARMV8_A);
      *result = alloc_printf ("-march=%s", arch->name);
      *defaults = arch->flags;
    }
  else if (state->mode == DETECT_CPU)
    {
      const char *generic = "generic-armv8-a";
      *result = alloc_printf ("-mcpu=%s", generic);
      *defaults = find_core_row (generic, strlen (generic))->flags;
    }
  else
    return false;
  return true;
}

} // namespace

const char *
find_cpuinfo_field (const char *line, const char *field)
{
  const char *name = strstr (line, field);
  return name ? strchr (name, ':') : nullptr;
}

/* A tab belongs to the word it touches; the text after the last
   separator is a word even when empty.  */
void
split_cpuinfo_features (const char *text, cpuinfo_word_set *set)
{
  const char *start = text;
  for (const char *p = text; *p; p++)
    if (*p == ' ' || *p == '\n')
      {
        add_word (set, start, (size_t) (p - start));
        start = p + 1;
      }
  add_word (set, start, strlen (start));
}

bool
cpuinfo_word_set_contains (const cpuinfo_word_set *set, const char *word)
{
  unsigned position = word_position (set, word);
  return position < vec_safe_length (set->words)
         && strcmp ((*set->words)[position], word) == 0;
}

void
release_cpuinfo_word_set (cpuinfo_word_set *set)
{
  for (unsigned i = 0; i < vec_safe_length (set->words); i++)
    free ((*set->words)[i]);
  vec_free (set->words);
}

const char *
host_detect_local_cpu (int argc, const char **argv)
{
  if (argc == 0)
    report_internal_assertion_failure (source_name, __LINE__, __func__);
  const char *argument = argv[0];
  if (!argument)
    return nullptr;

  detection_state state;
  if (strcmp (argument, "arch") == 0)
    state.mode = DETECT_ARCH;
  else if (strcmp (argument, "cpu") == 0)
    state.mode = DETECT_CPU;
  else if (strcmp (argument, "tune") == 0)
    state.mode = DETECT_TUNE;
  else
    return nullptr;

  char *result;
  isa_flags defaults;
  if (!read_cpuinfo (&state) || !description_complete_p (&state)
      || !choose_result (&state, &result, &defaults))
    return nullptr;
  if (state.mode == DETECT_TUNE)
    return result;

  isa_flags wanted = state.detected | (state.undetectable & defaults);
  char *suffix = extension_suffix_for_isa_flags (wanted, defaults);
  char *full = alloc_printf ("%s%s", result, suffix);
  free (result);
  free (suffix);
  return full;
}
