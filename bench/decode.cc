// Decoding speed: a long, realistic driver command line decoded and pruned
// as a whole, reported per option word.
#include "options/options.h"

#include "utility/obstack.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The first word is the program name and is not counted as an option; the rest mix separate and
// joined arguments ("-I" "include" beside "-Isrc", "--param" beside "--param=").
const char *const command_line[] = {
  "tav", "-c", "-o", "build/obj/src/parser.o", "-MD", "-MF",
  "build/obj/src/parser.d", "-MT", "build/obj/src/parser.o",
  "-O2", "-g", "-gsplit-dwarf", "-pipe", "-fPIC", "-fno-common",
  "-fstack-protector-strong", "-fcf-protection=full",
  "-fdiagnostics-color=always", "-fno-omit-frame-pointer",
  "-ffunction-sections", "-fdata-sections", "-fvisibility=hidden",
  "-Wall", "-Wextra", "-Wno-unused-parameter", "-Wshadow",
  "-Wformat=2", "-Werror=implicit-function-declaration",
  "-Wframe-larger-than=64KiB", "-Wno-missing-field-initializers",
  "-std=c11", "-march=armv8.2-a+crc", "-mtune=cortex-a76",
  "-DNDEBUG", "-D_FORTIFY_SOURCE=2", "-DVERSION=\"1.2.3\"",
  "-I", "include", "-Isrc", "-isystem", "/usr/local/include",
  "--param", "max-inline-insns-single=400", "--param=ssp-buffer-size=4",
  "-fsanitize=address,undefined", "-fno-sanitize-recover=all",
  "-Xlinker", "--gc-sections", "-Wl,-z,relro,-z,now",
  "-L/usr/local/lib", "-lm", "-lpthread", "--verbose",
  "-ffile-prefix-map=/home/build=.", "-fdebug-prefix-map=/src=.",
  "-flto=auto", "-ffat-lto-objects", "-fuse-ld=ploc",
  "-fno-diagnostics-show-caret", "-fdiagnostics-urls=never",
  "src/parser.c",
};

void
decode_long_command_line (benchmark::State &state)
{
  // Google Benchmark may call this function several times, so the flag keeps
  // prepare_option_obstack to one call per process.
  static bool prepared;
  if (!prepared)
    prepare_option_obstack ();
  prepared = true;
  // Here count is 61, so each iteration reports 60 option words.
  const int count = sizeof command_line / sizeof command_line[0];
  std::vector<std::string> storage (command_line, command_line + count);
  // One entry more than the words, left null at the end as an argv array ends.
  std::vector<char *> words (count + 1, nullptr);
  for (auto _ : state)
    {
      // Decoding may rewrite words in place ("--param" joining).
      for (int i = 0; i < count; i++)
        words[i] = storage[i].data ();
      // The texts decoding makes live on the option obstack; give them back
      // so that the run measures decoding, not memory growth.
      void *mark = obstack_allocate (&option_obstack, 1);
      parsed_option *decoded;
      unsigned decoded_count;
      decode_argument_vector (count, words.data (), option_class_driver,
                              &decoded, &decoded_count);
      benchmark::DoNotOptimize (decoded);
      // The decoded array is freed every iteration, before the obstack is rolled back to the mark.
      free (decoded);
      obstack_release_to (&option_obstack, mark);
    }
  state.SetItemsProcessed (state.iterations () * (count - 1));
  // kIsRate divides the word count by the time and kInvert turns that over, so the counter reads
  // as time per option word.
  state.counters["per_option"] = benchmark::Counter (
    (double) state.iterations () * (count - 1),
    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (decode_long_command_line);

}  // namespace
