/* Fuzz target of the regular-expression compiler and matcher.  The first
   byte picks the entry (POSIX-style flags or a raw syntax word of the next
   four bytes); the rest is the pattern, a NUL, and the text it is matched
   against and searched in.  */
#include "fuzz/fuzz-support.h"
#include "utility/regex.h"

#include <cstdlib>
#include <cstring>

namespace {

// A reported group never ends before it starts.
void
check_span (long start, long end)
{
  if (start >= 0 && end >= 0 && end < start)
    abort ();
}

void
run_posix (int flags, const std::string &pattern, const std::string &text)
{
  compiled_pattern compiled;
  memset (&compiled, 0, sizeof compiled);
  int code = pattern_compile (&compiled, pattern.c_str (), flags);
  char message[64];
  pattern_error_message (code, &compiled, message, sizeof message);
  if (code != PATTERN_OK)
    return;
  // Spans the call leaves alone (no subexpressions wanted) stay unset.
  pattern_match_span spans[10];
  for (pattern_match_span &span : spans)
    span = { -1, -1 };
  if (pattern_execute (&compiled, text.c_str (), 10, spans, flags >> 4 & 3)
      == PATTERN_OK)
    for (const pattern_match_span &span : spans)
      check_span (span.start, span.end);
  pattern_release (&compiled);
}

void
run_syntax (uint64_t syntax, const std::string &pattern,
            const std::string &text)
{
  compiled_pattern compiled;
  memset (&compiled, 0, sizeof compiled);
  uint64_t old = pattern_set_syntax (syntax);
  const char *error
      = pattern_compile_with_syntax (pattern.data (), pattern.size (), &compiled);
  pattern_set_syntax (old);
  if (error)
    return;
  compiled.fastmap = static_cast<unsigned char *> (malloc (256));
  pattern_compile_fastmap (&compiled);
  int size = (int) text.size ();
  pattern_registers registers = { 0, nullptr, nullptr };
  auto check = [&registers] (int found) {
    for (uint32_t i = 0; found >= 0 && i < registers.count; i++)
      check_span (registers.start[i], registers.end[i]);
  };
  check (pattern_match (&compiled, text.data (), size, 0, &registers));
  check (pattern_search (&compiled, text.data (), size, 0, size, &registers));
  int half = size / 2;
  check (pattern_search_two (&compiled, text.data (), half,
                             text.data () + half, size - half, size, -size,
                             &registers, size));
  free (registers.start);
  free (registers.end);
  pattern_release (&compiled);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 5)
    return 0;
  uint8_t mode = data[0];
  uint64_t syntax = (uint64_t) data[1] | (uint64_t) data[2] << 8
                    | (uint64_t) data[3] << 16 | (uint64_t) data[4] << 24;
  std::vector<std::string> parts = fuzz_split (data + 5, size - 5, '\0', 2);
  const std::string &pattern = parts[0];
  const std::string &text = parts.size () > 1 ? parts[1] : parts[0];
  if (mode & 0x80)
    run_syntax (syntax, pattern, text);
  else
    run_posix (mode & 0x3f, pattern, text);
  return 0;
}
