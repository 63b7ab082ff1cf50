// The argument parsers: debug formats and levels, struct-debug levels,
// sanitizer lists with their suggestions, -fzero-call-used-regs=, alignment
// values and patch areas; the path texts and the recorded command line.
#include "options/options.h"
#include "apply-fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Parsers = OptionsTest;

// One set_debug_level call: a format bit and the level text after it. Format 0 is the plain -g
// form, and the bits 2, 8 and 16 are dwarf-2, ctf and btf, as DebugFormatNames prints them.
struct debug_step
{
  uint32_t format;
  const char *level;
};

struct debug_case
{
  std::vector<debug_step> steps;
  // Expected debug_format_set in the global record after every step has run.
  uint32_t set;
  // Expected debug_format_set in the explicit record, which holds only the formats that were named
  // on purpose.
  uint32_t explicit_set;
  const char *reports;
};

TEST_F (Parsers, DebugFormatCombinations)
{
  // Traces: ctf (8) followed by -g adds dwarf-2 (2), giving 10 = 8 | 2, and dwarf-2 followed by
  // btf gives the legal mix 18 = 2 | 16. In both conflict cases the later format still replaces
  // the earlier one, giving 8 and 4. Conflicts are judged against the explicit record. A lone -g
  // puts 2 only in the global record and leaves the explicit record at 0, so a vms that follows
  // replaces it without a report.
  const debug_case cases[] = {
    // -gctf then -g: ctf with dwarf-2, in both records.
    { { { 8, "" }, { 0, "" } }, 10, 10, "" },
    // -gbtf then -gctf: btf and ctf may not be combined.
    { { { 16, "" }, { 8, "" } },
      8,
      8,
      "tav: error: debug format 'ctf' conflicts with prior selection\n" },
    // -gdwarf then -gvms.
    { { { 2, "" }, { 4, "" } },
      4,
      4,
      "tav: error: debug format 'vms' conflicts with prior selection\n" },
    // A plain -g leaves the twin alone, so -gvms after it is no conflict.
    { { { 0, "" }, { 4, "" } }, 4, 4, "" },
    { { { 2, "" }, { 16, "" } }, 18, 18, "" },
    { { { 0, "" } }, 2, 0, "" },
  };
  for (const debug_case &c : cases)
    {
      init_options_struct (&global_option_settings,
                           &explicit_option_settings);
      // Cleared after init so that each expected set comes from the steps alone, whatever default
      // init supplies.
      global_option_settings.debug_format_set = 0;
      for (const debug_step &s : c.steps)
        set_debug_level (s.format, s.level, &global_option_settings,
                         &explicit_option_settings, 0);
      EXPECT_EQ (global_option_settings.debug_format_set, c.set);
      EXPECT_EQ (explicit_option_settings.debug_format_set, c.explicit_set);
      EXPECT_EQ (output (), c.reports);
    }
}

TEST_F (Parsers, DebugLevels)
{
  // Levels: an empty text means level 2, for debug_level or for ctf_level. A ctf level lands only
  // in ctf_level. "4" is past the limit of 3 and "x" is not a number, and both leave debug_level
  // at 0. btf accepts no numeric level and reports it in its own wording.
  const struct
  {
    uint32_t format;
    const char *level;
    int debug_level, ctf_level;
    const char *reports;
  } cases[] = {
    { 0, "3", 3, 0, "" },
    { 0, "", 2, 0, "" },
    { 0, "4", 0, 0, "tav: error: debug output level '4' is too high\n" },
    { 0, "x", 0, 0, "tav: error: unrecognized debug output level 'x'\n" },
    { 16, "1", 0, 0,
      "tav: error: unrecognized btf debug output level '1'\n" },
    { 8, "", 0, 2, "" },
    { 8, "1", 0, 1, "" },
  };
  for (const auto &c : cases)
    {
      init_options_struct (&global_option_settings,
                           &explicit_option_settings);
      // Both levels are zeroed so that a rejected level shows up as 0 rather than as an earlier or
      // default value.
      global_option_settings.debug_level = 0;
      global_option_settings.ctf_level = 0;
      set_debug_level (c.format, c.level, &global_option_settings,
                       &explicit_option_settings, 0);
      // The level text is streamed on failure so the case can be identified.
      EXPECT_EQ (global_option_settings.debug_level, c.debug_level)
        << c.level;
      EXPECT_EQ (global_option_settings.ctf_level, c.ctf_level) << c.level;
      EXPECT_EQ (output (), c.reports);
    }
}

TEST (DebugFormatNames, Texts)
{
  // An empty set prints "none". A non-empty set prints its names separated by spaces in rising bit
  // order, here 2, 8 and 16.
  EXPECT_STREQ (debug_format_names_text (0), "none");
  EXPECT_STREQ (debug_format_names_text (2 | 8 | 16), "dwarf-2 ctf btf");
  // 16 is 1 << 4, so the btf bit maps to 4, its bit position. The set 10 = 8 | 2 holds two
  // formats.
  EXPECT_EQ (debug_set_to_format (16), 4);
  EXPECT_EQ (count_debug_formats (10), 2);
}

TEST_F (Parsers, StructDebugDetailed)
{
  // "any" is applied first. After both calls ordinary[0] reads 2 while ordinary[1] and generic[0]
  // read 3, and nothing is reported.
  parse_struct_debug_detailed (&global_option_settings, 0, "any");
  parse_struct_debug_detailed (&global_option_settings, 0, "dfn:ord:sys");
  EXPECT_EQ (global_option_settings.struct_debug_level_ordinary[0], 2);
  EXPECT_EQ (global_option_settings.struct_debug_level_ordinary[1], 3);
  EXPECT_EQ (global_option_settings.struct_debug_level_generic[0], 3);
  EXPECT_EQ (output (), "");

  // Here the dir part allows less than the ind part, which breaks the rule that dir must allow at
  // least as much, so an error is reported.
  parse_struct_debug_detailed (&global_option_settings, 0,
                               "ind:base,dir:none");
  EXPECT_EQ (output (),
             "tav: error: '-femit-struct-debug-detailed=dir:...' must allow "
             "at least as much as '-femit-struct-debug-detailed=ind:...'\n");

  // An unreadable word is reported once and ends the reading.
  parse_struct_debug_detailed (&global_option_settings, 0, "any,bogus,none");
  EXPECT_EQ (output (),
             "tav: error: argument 'bogus,none' to "
             "'-femit-struct-debug-detailed' not recognized\n"
             "tav: error: argument 'bogus,none' to "
             "'-femit-struct-debug-detailed' unknown\n");
  // The trailing "none" after the bad word is never applied, so ordinary[2] still holds the 3 set
  // by the leading "any".
  EXPECT_EQ (global_option_settings.struct_debug_level_ordinary[2], 3);
}

// One parse_sanitizer_list call: the option family, the list text, whether the -f or the -fno-
// form is parsed, the flags before the call and the flags expected after it.
struct sanitizer_case
{
  size_t option;
  const char *text;
  // True for the -fsanitize...= form. False for the -fno- form, which clears bits instead of
  // setting them.
  bool positive;
  uint32_t bits;
  uint32_t expected;
  const char *reports;
};

TEST_F (Parsers, SanitizerLists)
{
  // Traces: the empty item between the commas is skipped without a report. Clearing address from
  // 0x7 drops its 0x2 bit and leaves 0x5, while clearing kernel-address from 0x3 leaves 0x3
  // untouched. A bad word does not stop the list: after "adress" is reported, thread still sets
  // 0x8, and after vptr is rejected for trapping, null still sets 0x400. Matching is
  // case-sensitive, so "Address" is unknown but still gets a suggestion. For -fsanitize=, "all"
  // may only be negated, while recover and trap accept it.
  const sanitizer_case cases[] = {
    { OPT_fsanitize_, "address,,undefined", true, 0, 0x37e7fe3, "" },
    { OPT_fsanitize_, "kernel-address", false, 0x3, 0x3, "" },
    { OPT_fsanitize_, "address", false, 0x7, 0x5, "" },
    { OPT_fsanitize_, "all", true, 0x8, 0x8,
      "tav: error: '-fsanitize=all' option is not valid\n" },
    { OPT_fsanitize_, "all", false, 0x37e7fe3, 0, "" },
    { OPT_fsanitize_recover_, "all", true, 0, 0x7ffff6e7, "" },
    { OPT_fsanitize_recover_, "undefined", true, 0, 0x37e76e0, "" },
    { OPT_fsanitize_trap_, "all", true, 0, 0x3ffffe0, "" },
    { OPT_fsanitize_trap_, "vptr,null", true, 0, 0x400,
      "tav: error: '-fsanitize-trap=vptr' is not supported\n" },
    { OPT_fsanitize_, "adress,thread", true, 0, 0x8,
      "tav: error: unrecognized argument to '-fsanitize=' option: 'adress'; "
      "did you mean 'address'?\n" },
    { OPT_fsanitize_, "Address", false, 0x3, 0x3,
      "tav: error: unrecognized argument to '-fno-sanitize=' option: "
      "'Address'; did you mean 'address'?\n" },
    { OPT_fsanitize_recover_, "xyzzy", true, 0, 0,
      "tav: error: unrecognized argument to '-fsanitize-recover=' option: "
      "'xyzzy'\n" },
    // Only names that may recover are offered for -fsanitize-recover=.
    { OPT_fsanitize_recover_, "threat", true, 0, 0,
      "tav: error: unrecognized argument to '-fsanitize-recover=' option: "
      "'threat'\n" },
    { OPT_fsanitize_trap_, "shft", true, 0, 0,
      "tav: error: unrecognized argument to '-fsanitize-trap=' option: "
      "'shft'; did you mean 'shift'?\n" },
  };
  for (const sanitizer_case &c : cases)
    {
      EXPECT_EQ (parse_sanitizer_list (c.text, 0, c.option, c.bits,
                                       c.positive, true),
                 c.expected)
        << c.text;
      EXPECT_EQ (output (), c.reports) << c.text;
    }
  // With the last argument false, the unknown "bogus" is dropped without a report and "leak" still
  // adds 0x10.
  EXPECT_EQ (parse_sanitizer_list ("bogus,leak", 0, OPT_fsanitize_, 0, true,
                                   false),
             0x10u);
  EXPECT_EQ (output (), "");
}

TEST_F (Parsers, SanitizerNamesAndConflicts)
{
  // sanitizer_name_for_flags maps a flag back to a name, 0x2 to "address", and gives null for 0x10
  // under these settings.
  global_option_settings.sanitize_flags = 0x3 | 0x8;
  EXPECT_STREQ (sanitizer_name_for_flags (&global_option_settings, 0x2),
                "address");
  EXPECT_EQ (sanitizer_name_for_flags (&global_option_settings, 0x10),
             nullptr);
  // The pair 0x3 and 0x8 is reported as address against thread. The pair 0x3 and 0x10 is allowed
  // and reports nothing.
  report_conflicting_sanitizer_options (&global_option_settings, 0, 0x3,
                                        0x8);
  EXPECT_EQ (output (), "tav: error: '-fsanitize=address' is incompatible "
                        "with '-fsanitize=thread'\n");
  report_conflicting_sanitizer_options (&global_option_settings, 0, 0x3,
                                        0x10);
  EXPECT_EQ (output (), "");

  // The warning belongs to an option, which a host's state classifies.
  restart (option_index_count);
  // A writable array, because parse_sanitize_attribute_list takes a non-const char pointer.
  char text[] = "address,undefined,bogus";
  // In an attribute list an unknown word draws only a warning, and the known words are still
  // combined into the result.
  EXPECT_EQ (parse_sanitize_attribute_list (text), 0x3u | 0x3ffffe0u);
  EXPECT_EQ (output (), "tav: warning: 'bogus' attribute directive "
                        "ignored\n");
}

TEST_F (Parsers, ZeroCallUsedRegs)
{
  // Known names map to fixed masks without a report: "leafy-gpr" to 0x34 and "skip" to 0x1. An
  // unknown name gives 0 and an error that quotes it.
  EXPECT_EQ (parse_zero_call_used_regs ("leafy-gpr"), 0x34u);
  EXPECT_EQ (parse_zero_call_used_regs ("skip"), 0x1u);
  EXPECT_EQ (output (), "");
  EXPECT_EQ (parse_zero_call_used_regs ("some"), 0u);
  EXPECT_EQ (output (), "tav: error: unrecognized argument to "
                        "'-fzero-call-used-regs=': 'some'\n");
}

TEST_F (Parsers, AlignValues)
{
  // Cases: up to four colon-separated values parse. A fifth value makes the call fail, yet all
  // five are already stored, and 65537 is stored before the range check rejects it. A negative or
  // non-numeric value fails with nothing stored.
  const struct
  {
    const char *text;
    bool valid;
    unsigned count;
    const char *reports;
  } cases[] = {
    { "16:11:8:4", true, 4, "" },
    { "0", true, 1, "" },
    { "1:2:3:4:5", false, 5,
      "tav: error: invalid number of arguments for '-falign-loops' option: "
      "'1:2:3:4:5'\n" },
    { "65537", false, 1,
      "tav: error: '-falign-loops' is not between 0 and 65536\n" },
    { "-1", false, 0,
      "tav: error: invalid arguments for '-falign-loops' option: '-1'\n" },
    { "8x", false, 0,
      "tav: error: invalid arguments for '-falign-loops' option: '8x'\n" },
  };
  for (const auto &c : cases)
    {
      // Starts null for each case; vec_safe_length treats a vector that is still null as empty.
      vec<int> *values = nullptr;
      EXPECT_EQ (parse_align_values (c.text, "loops", values, true, 0),
                 c.valid)
        << c.text;
      EXPECT_EQ (vec_safe_length (values), c.count) << c.text;
      EXPECT_EQ (output (), c.reports);
      // Freed every round so the next case starts from an empty vector.
      vec_free (values);
    }
}

TEST_F (Parsers, AlignmentOffByZero)
{
  // A zero alignment is stored as 1 in the -falign-loops field, while the string field of the
  // joined -falign-loops= row stays null.
  apply ({ "-falign-loops=0" }, c_mask);
  EXPECT_EQ (field ("-falign-loops"), 1);
  EXPECT_EQ (*static_cast<const char **> (option_field_address (
               row ("-falign-loops="), &global_option_settings)),
             nullptr);
}

TEST_F (Parsers, PatchArea)
{
  const struct
  {
    // Cases: a single number sets first and zeroes second. "5,5" is accepted but "5,6" is not,
    // though both numbers are still stored. 65536 is stored and reported. A non-number stores
    // (uint64_t) -1 in first and 0 in second.
    const char *text;
    uint64_t first, second;
    bool valid;
  } cases[] = {
    { "3", 3, 0, true },      { "5,6", 5, 6, false },
    { "65536", 65536, 0, false }, { "5,5", 5, 5, true },
    { "x", (uint64_t) -1, 0, false },
  };
  for (const auto &c : cases)
    {
      // Both outputs are preset to 7, so each check proves the call overwrote them, even on error.
      uint64_t first = 7, second = 7;
      parse_patch_area (c.text, true, &first, &second);
      EXPECT_EQ (first, c.first) << c.text;
      EXPECT_EQ (second, c.second) << c.text;
      EXPECT_EQ (output (),
                 c.valid ? "" : "tav: error: invalid arguments for "
                                "'-fpatchable-function-entry'\n")
        << c.text;
    }
  uint64_t first = 7, second = 7;
  // A null text zeroes both outputs.
  parse_patch_area (nullptr, true, &first, &second);
  EXPECT_EQ (first + second, 0u);
}

TEST (PathTexts, ShortSuffixAndBase)
{
  const struct
  {
    // Traces: the part after the last dot is cut when it has at most three characters, so ".tar"
    // and ".cpp" go but ".tarz" stays. "ab.c.d" loses only ".d", ".c" becomes empty, and a name
    // with no dot is kept.
    const char *name;
    const char *cut;
  } cuts[] = { { "a.c", "a" },       { "file.cpp", "file" },
               { "x.tar", "x" },     { "ab.c.d", "ab.c" },
               { "xy.tarz", "xy.tarz" },
               { ".c", "" },         { "c", "c" } };
  for (const auto &c : cuts)
    {
      std::string name = c.name;
      cut_short_suffix (name.data (), name.size ());
      EXPECT_STREQ (name.c_str (), c.cut) << c.name;
    }
  const char *base;
  // The base starts after the last slash, and the returned length stops before its last dot, so
  // "file.tar" gives 8 bytes. With no dot the whole base counts. An empty path gives 0 and an
  // empty base.
  EXPECT_EQ (path_base_length ("dir/sub/file.tar.gz", &base), 8u);
  EXPECT_STREQ (base, "file.tar.gz");
  EXPECT_EQ (path_base_length ("noext", &base), 5u);
  EXPECT_EQ (path_base_length ("", &base), 0u);
  EXPECT_STREQ (base, "");
}

class RecordedCommandLine : public ::testing::Test
{
protected:
  // A static flag guards the call so prepare_option_obstack runs once per process, even if suite
  // set-up runs again.
  static void SetUpTestSuite ()
  {
    static bool prepared;
    if (!prepared)
      prepare_option_obstack ();
    prepared = true;
  }

  // Builds an argv with "tav" as the program name, decodes it with the driver and common classes
  // plus bit 3, and returns the recorded command line. As a side effect it stores the producer
  // text in producer_result.
  std::string recorded (std::vector<std::string> words)
  {
    words.insert (words.begin (), "tav");
    std::vector<char *> pointers;
    for (std::string &w : words)
      pointers.push_back (strdup_or_exit (w.c_str ()));
    // The array is null-terminated like a real argv; the count passed excludes this entry.
    pointers.push_back (nullptr);
    parsed_option *options;
    unsigned count;
    decode_argument_vector ((int) words.size (), pointers.data (),
                            option_class_driver | option_class_common
                              | (1u << 3),
                            &options, &count);
    // recorded_command_line returns a malloc'd string, which is copied here and then freed.
    char *text = recorded_command_line (options, count);
    std::string result = text;
    free (text);
    char *producer = producer_text ("C17", options, count);
    producer_result = producer;
    free (producer);
    return result;
  }

  // Holds the producer text of the latest recorded() call, so it must be read after that call.
  std::string producer_result;
};

TEST_F (RecordedCommandLine, LeavesOutWhatDoesNotChangeTheCode)
{
  // The warning, output-file, dump and preprocessor options are left out of the record, and only
  // -O2 and -g stay.
  EXPECT_EQ (recorded ({ "-O2", "-g", "-Wall", "-o", "x.o", "-fdump-tree-all",
                         "-DX" }),
             "-O2 -g");
  // The producer is the language name, then the version text, then the recorded options.
  EXPECT_EQ (producer_result, "C17 14.3.1 20260618 -O2 -g");
  // -flto=auto is recorded as plain -flto, and the color option, the input file, -v and -MD are
  // dropped.
  EXPECT_EQ (recorded ({ "-flto=auto", "-fdiagnostics-color=never", "in.c",
                         "-v", "-MD" }),
             "-flto");
  EXPECT_EQ (recorded ({}), "");
  // With no options the producer still ends with its separating space.
  EXPECT_EQ (producer_result, "C17 14.3.1 20260618 ");
}

} // namespace
