// Decoding of single options and whole argument vectors: joined, separate,
// negative, alias and enum forms with their error bits, generated records,
// and pruning by negation rings.
#include "options/options.h"
#include "row-index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t driver = option_class_driver;
// The target class is included so that target options such as -mstrict-align decode without a
// language error.
const uint32_t common = option_class_common | option_class_target;
const uint32_t lang_c = 1u << 3;

class Decode : public ::testing::Test
{
protected:
  // Vector derives from Decode, so this hook runs once for each suite; the static flag runs
  // prepare_option_obstack only once per process.
  static void SetUpTestSuite ()
  {
    static bool prepared;
    if (!prepared)
      prepare_option_obstack ();
    prepared = true;
  }

  // Decodes WORDS (null-terminated copy) from the first word on.
  size_t decode (std::vector<std::string> w, uint32_t mask)
  {
    // The words and the pointer array are kept in members, so they stay alive while the test reads
    // p after decode returns.
    storage = std::move (w);
    pointers.clear ();
    for (std::string &s : storage)
      pointers.push_back (s.data ());
    // The pointer array ends in a null pointer, as argv does.
    pointers.push_back (nullptr);
    // The result is the number of words consumed, which each case checks as used.
    return decode_cmdline_option (pointers.data (), mask, &p);
  }

  std::vector<std::string> storage;
  std::vector<char *> pointers;
  parsed_option p;
};

// One expected decoding. option is the row text, or null for unknown, or 'removed' or 'ignored'
// for those special indexes; used is the number of words consumed.
struct decode_case
{
  std::vector<std::string> words;
  uint32_t mask;
  const char *option;  // null: unrecognised
  const char *argument;
  int64_t value;
  int errors;
  size_t used;
};

TEST_F (Decode, SingleOptions)
{
  // An unknown option keeps its whole text as the argument. A wrong-language record consumes one
  // word and takes no separate argument. A bad integer gives value -1, while an out-of-range one
  // keeps its number. '3kB' is read as 3000, but lower-case '3kb' is refused.
  const decode_case cases[] = {
    // Joined and separate arguments.
    { { "-o" }, driver, "-o", nullptr, 1, OPTION_ERROR_MISSING_ARGUMENT, 1 },
    { { "-ofoo" }, driver, "-o", "foo", 1, 0, 1 },
    { { "-o", "foo" }, driver, "-o", "foo", 1, 0, 2 },
    { { "-o", "" }, driver, "-o", "", 1, 0, 2 },
    { { "-Xlinker" }, driver, "-Xlinker", nullptr, 1, OPTION_ERROR_MISSING_ARGUMENT, 1 },
    { { "-Xlinker", "-z" }, driver, "-Xlinker", "-z", 1, 0, 2 },
    { { "-g" }, driver, "-g", "", 1, 0, 1 },
    { { "-MD", "x" }, driver, "-MD", nullptr, 1, OPTION_ERROR_WRONG_LANGUAGE, 1 },
    { { "-MD", "x" }, lang_c, "-MD", "x", 1, 0, 2 },
    // Negative forms and prefix rules.
    { { "-fno-common" }, common, "-fcommon", nullptr, 0, 0, 1 },
    { { "-fno-common" }, driver, "-fcommon", nullptr, 0, OPTION_ERROR_WRONG_LANGUAGE, 1 },
    { { "-fno-diagnostics-color=never" }, driver, nullptr, "-fno-diagnostics-color=never", 0, OPTION_ERROR_NEGATIVE, 1 },
    { { "--machine", "no-strict-align" }, common, "-mstrict-align", nullptr, 0, 0, 2 },
    { { "--machine", "strict-align" }, common, "-mstrict-align", nullptr, 1, 0, 2 },
    { { "--machine", "arch=ARMv8-A" }, common, "-march=", "armv8-a", 1, 0, 2 },
    { { "--machine=arch=x" }, common, "-march=", "x", 1, 0, 1 },
    { { "--machine-tune=x" }, common, "-mtune=", "x", 1, 0, 1 },
    { { "--machine-" }, common, nullptr, "--machine-", 1, 0, 1 },
    { { "--optimize=2" }, common, "-O", "2", 1, 0, 1 },
    { { "--debug=" }, driver, "-g", "", 1, 0, 1 },
    { { "--std=c99" }, lang_c, "-std=c99", nullptr, 1, 0, 1 },
    { { "--std", "c99" }, lang_c, "-std=c99", nullptr, 1, 0, 2 },
    { { "--warn-all" }, lang_c, "-Wall", nullptr, 1, 0, 1 },
    { { "--no-common" }, common, "-fcommon", nullptr, 0, 0, 1 },
    { { "-gno-split-dwarf" }, driver, "-gsplit-dwarf", nullptr, 0, 0, 1 },
    // -gno-foo is tried as the "no-" form of "-g", which has none.
    { { "-gno-foo" }, driver, nullptr, "-gno-foo", 0, OPTION_ERROR_NEGATIVE, 1 },
    { { "-fnonexistent" }, driver, nullptr, "-fnonexistent", 1, 0, 1 },
    // Aliases.
    { { "--verb" }, driver, "-v", nullptr, 1, 0, 1 },
    { { "--output=x" }, driver, "-o", "x", 1, 0, 1 },
    { { "--output", "x" }, driver, "-o", "x", 1, 0, 2 },
    { { "-Wformat" }, lang_c, "-Wformat=", "1", 1, 0, 1 },
    { { "-Wno-format" }, lang_c, "-Wformat=", "0", 0, 0, 1 },
    { { "-fdiagnostics-color" }, driver, "-fdiagnostics-color=", "always", 1, 0, 1 },
    { { "-fno-diagnostics-color" }, driver, "-fdiagnostics-color=", "never", 0, 0, 1 },
    { { "-Wno-stack-usage" }, common, "-Wstack-usage=", "18446744073709551615EiB", -1, 0, 1 },
    { { "-gstabs" }, driver, "removed", nullptr, 1, 0, 1 },
    { { "-fargument-alias" }, common, "ignored", nullptr, 1, 0, 1 },
    { { "-fcf-protection" }, common, "-fcf-protection=", "full", 3, 0, 1 },
    // Positive-only aliases and aliases of options without a "no-" form
    // refuse the negative form as a user error.
    { { "-fno-cf-protection" }, common, nullptr, "-fno-cf-protection", 0, OPTION_ERROR_NEGATIVE, 1 },
    { { "-fno-live-patching" }, common, nullptr, "-fno-live-patching", 0, OPTION_ERROR_NEGATIVE, 1 },
    { { "-fno-help" }, driver, nullptr, "-fno-help", 0, OPTION_ERROR_NEGATIVE, 1 },
    { { "-fno-version" }, driver, nullptr, "-fno-version", 0, OPTION_ERROR_NEGATIVE, 1 },
    // Integer arguments.
    { { "-ftabstop=4" }, common, "-ftabstop=", "4", 4, 0, 1 },
    { { "-ftabstop=" }, common, "-ftabstop=", nullptr, 1, OPTION_ERROR_MISSING_ARGUMENT, 1 },
    { { "-ftabstop=3kB" }, common, "-ftabstop=", "3kB", -1, OPTION_ERROR_BAD_INTEGER, 1 },
    { { "-ftabstop=99999999999999999999" }, common, "-ftabstop=", "99999999999999999999", -1, OPTION_ERROR_BAD_INTEGER, 1 },
    { { "-flto-compression-level=3kB" }, common, "-flto-compression-level=", "3kB", -1, OPTION_ERROR_BAD_INTEGER | OPTION_ERROR_OUT_OF_RANGE, 1 },
    { { "-flto-compression-level=20" }, common, "-flto-compression-level=", "20", 20, OPTION_ERROR_OUT_OF_RANGE, 1 },
    { { "-flto-compression-level=19" }, common, "-flto-compression-level=", "19", 19, 0, 1 },
    { { "-Wstack-usage=3kB" }, common, "-Wstack-usage=", "3kB", 3000, 0, 1 },
    { { "-Wstack-usage=3kb" }, common, "-Wstack-usage=", "3kb", -1, OPTION_ERROR_BAD_INTEGER, 1 },
    { { "--param=max-combine-insns=3" }, common, "--param=max-combine-insns=", "3", 3, 0, 1 },
    { { "--param=max-combine-insns=5" }, common, "--param=max-combine-insns=", "5", 5, OPTION_ERROR_OUT_OF_RANGE, 1 },
    // Enum arguments and enum sets; a set that stops early keeps the sum
    // of the elements before the fault.
    { { "-fdiagnostics-color=auto" }, driver, "-fdiagnostics-color=", "auto", 2, 0, 1 },
    { { "-fdiagnostics-color=sometimes" }, driver, "-fdiagnostics-color=", "sometimes", 1, OPTION_ERROR_BAD_ENUM, 1 },
    { { "-fdiagnostics-format=json-stderr" }, common, "-fdiagnostics-format=", "json-stderr", 1, 0, 1 },
    { { "-fcf-protection=branch,return" }, common, "-fcf-protection=", "branch,return", 3, 0, 1 },
    { { "-fcf-protection=full,none" }, common, "-fcf-protection=", "full,none", 3, OPTION_ERROR_BAD_ENUM_SET, 1 },
    { { "-fcf-protection=,full" }, common, "-fcf-protection=", ",full", 0, OPTION_ERROR_BAD_ENUM_SET, 1 },
    { { "-fcf-protection=full," }, common, "-fcf-protection=", "full,", 3, OPTION_ERROR_BAD_ENUM_SET, 1 },
    { { "-fcf-protection=bogus" }, common, "-fcf-protection=", "bogus", 0, OPTION_ERROR_BAD_ENUM_SET, 1 },
    { { "-fsanitize-coverage=trace-pc,trace-cmp" }, common, "-fsanitize-coverage=", "trace-pc,trace-cmp", 3, 0, 1 },
    { { "-fno-inline-stringops=memcpy" }, common, "-finline-stringops=", "memcpy", 0, 0, 1 },
    // Lower-casing, disabled rows, language checks.
    { { "-march=ARMv8-A" }, common, "-march=", "armv8-a", 1, 0, 1 },
    { { "-fkeep-inline-dllexport" }, common, "-fkeep-inline-dllexport", nullptr, 1, OPTION_ERROR_DISABLED, 1 },
    { { "-Wall" }, driver, "-Wall", nullptr, 1, OPTION_ERROR_WRONG_LANGUAGE, 1 },
    { { "-mstrict-align" }, driver, "-mstrict-align", nullptr, 1, OPTION_ERROR_WRONG_LANGUAGE, 1 },
    { { "-Werror=ampersand" }, common | lang_c, "-Werror=", "ampersand", 1, OPTION_ERROR_WRONG_LANGUAGE, 1 },
    { { "-Werror=ampersand,tabs" }, common | lang_c, "-Werror=", "ampersand,tabs", 1, 0, 1 },
    { { "-Werror=pointer-sign" }, common | lang_c, "-Werror=", "pointer-sign", 1, 0, 1 },
    // The check looks up the rewritten option, whatever its spelling.
    { { "--warn-error=ampersand" }, common | lang_c, "-Werror=", "ampersand", 1, OPTION_ERROR_WRONG_LANGUAGE, 1 },
    // A renamed option keeps its warning through the alias.
    { { "-fhandle-exceptions" }, common, "-fexceptions", nullptr, 1, 0, 1 },
  };
  for (const decode_case &c : cases)
    {
      // The label holds the first two words, so a failing case can be found in the table.
      std::string label = c.words[0] + (c.words.size () > 1 ? " " + c.words[1] : "");
      size_t used = decode (c.words, c.mask);
      size_t want;
      // The two sentinel texts map to the special indexes, and any other text maps to its table
      // row.
      if (!c.option)
        want = option_index_unknown;
      else if (strcmp (c.option, "removed") == 0)
        want = option_index_removed;
      else if (strcmp (c.option, "ignored") == 0)
        want = option_index_ignored;
      else
        want = row (c.option);
      EXPECT_EQ (p.option_index, want) << label;
      // A null expected argument means the record holds none, which is not the same as an empty
      // text; '-g' alone yields "".
      if (c.argument)
        EXPECT_STREQ (p.argument, c.argument) << label;
      else
        EXPECT_EQ (p.argument, nullptr) << label;
      EXPECT_EQ (p.value, c.value) << label;
      EXPECT_EQ (p.error_bits, c.errors) << label;
      // used must match as well, so a separate argument counts only when it was taken.
      EXPECT_EQ (used, c.used) << label;
    }
}

TEST_F (Decode, CanonicalWordsAndGivenText)
{
  // Joined -ofoo is split into two canonical words, while given_text keeps the spelling that was
  // used.
  decode ({ "-ofoo" }, driver);
  EXPECT_EQ (p.canonical_count, 2u);
  EXPECT_STREQ (p.canonical_words[0], "-o");
  EXPECT_STREQ (p.canonical_words[1], "foo");
  EXPECT_STREQ (p.given_text, "-ofoo");

  decode ({ "-o", "" }, driver);
  // An empty separate argument shows as a quoted pair in given_text.
  EXPECT_STREQ (p.given_text, "-o \"\"");

  decode ({ "-fno-common" }, common);
  EXPECT_EQ (p.canonical_count, 1u);
  EXPECT_STREQ (p.canonical_words[0], "-fno-common");

  // --machine with a separate word is rewritten to the -m spelling and keeps its no- prefix.
  decode ({ "--machine", "no-strict-align" }, common);
  EXPECT_STREQ (p.given_text, "--machine no-strict-align");
  EXPECT_STREQ (p.canonical_words[0], "-mno-strict-align");

  // A refused negative form keeps its single word, and the slot after it is null.
  decode ({ "-fno-diagnostics-color=never" }, driver);
  EXPECT_EQ (p.canonical_count, 1u);
  EXPECT_STREQ (p.canonical_words[0], "-fno-diagnostics-color=never");
  EXPECT_EQ (p.canonical_words[1], nullptr);

  // A removed option has a count of one but no word.
  decode ({ "-gstabs" }, driver);
  EXPECT_EQ (p.canonical_count, 1u);
  EXPECT_EQ (p.canonical_words[0], nullptr);

  decode ({ "-fdiagnostics-color=always" }, driver);
  EXPECT_STREQ (p.canonical_words[0], "-fdiagnostics-color=always");

  // For an enum set the mask gathers the elements named: 3 for branch,return. A single element
  // gives matching value and mask: 8 for check.
  decode ({ "-fcf-protection=branch,return" }, common);
  EXPECT_EQ (p.mask, 3);
  decode ({ "-fcf-protection=check" }, common);
  EXPECT_EQ (p.value, 8);
  EXPECT_EQ (p.mask, 8);
  // A renamed option carries the warning text from its alias record.
  decode ({ "-fhandle-exceptions" }, common);
  EXPECT_STREQ (p.warning_message,
                "%<-fhandle-exceptions%> has been renamed %<-fexceptions%> "
                "(and is now on by default)");
}

TEST_F (Decode, GeneratedRecords)
{
  parsed_option g;
  // generate_option returns the text it built. Value 0 on a -f row gives the no- spelling.
  EXPECT_STREQ (generate_option (row ("-fcommon"), nullptr, 0, common, &g),
                "-fno-common");
  EXPECT_EQ (g.error_bits, 0);
  EXPECT_STREQ (generate_option (row ("-o"), "out", 1, driver, &g), "-o out");
  EXPECT_EQ (g.canonical_count, 2u);
  EXPECT_STREQ (generate_option (row ("-Wall"), nullptr, 1, driver, &g), "-Wall");
  // The language check also runs on generated records, so -Wall is flagged under the driver mask.
  EXPECT_EQ (g.error_bits, OPTION_ERROR_WRONG_LANGUAGE);
  EXPECT_STREQ (generate_option (row ("-std=c99"), nullptr, 1, lang_c, &g),
                "-std=c99");
  EXPECT_STREQ (generate_option (row ("-fdiagnostics-color="), "never", 0,
                                 driver, &g),
                "-fdiagnostics-color=never");
  // No "no-" spelling for rows outside -W, -f and -m.
  EXPECT_STREQ (generate_option (row ("-gsplit-dwarf"), nullptr, 0, driver, &g),
                "-gsplit-dwarf");

  // An input file becomes a record with the input-file index and its name as the given text.
  make_input_file_record ("a.c", &g);
  EXPECT_EQ (g.option_index, (uint64_t) option_index_input_file);
  EXPECT_STREQ (g.given_text, "a.c");
}

class Vector : public Decode
{
protected:
  std::vector<std::string> run (std::vector<std::string> w, uint32_t mask)
  {
    storage = std::move (w);
    pointers.clear ();
    for (std::string &s : storage)
      pointers.push_back (s.data ());
    pointers.push_back (nullptr);
    parsed_option *decoded = nullptr;
    unsigned count = 0;
    // decode_argument_vector hands back a record array and its count. The array is released with
    // free after copying.
    decode_argument_vector ((int) storage.size (), pointers.data (), mask,
                            &decoded, &count);
    std::vector<std::string> out;
    for (unsigned i = 0; i < count; i++)
      out.push_back (decoded[i].given_text);
    // The records are copied before the array is freed, so tests can read index and value after
    // run returns.
    records.assign (decoded, decoded + count);
    free (decoded);
    return out;
  }
  std::vector<parsed_option> records;
};

using list = std::vector<std::string>;

TEST_F (Vector, InputsProgramNameAndParam)
{
  // The first word becomes the program-name record, and '-' decodes as an input file.
  EXPECT_EQ (run ({ "tav" }, driver), list { "tav" });
  EXPECT_EQ (records[0].option_index, (uint64_t) option_index_program_name);
  EXPECT_EQ (run ({ "tav", "-", "a.c" }, driver), (list { "tav", "-", "a.c" }));
  EXPECT_EQ (records[1].option_index, (uint64_t) option_index_input_file);

  // --param with a separate word is joined into one '--param=' text. An unknown parameter or a
  // lone --param decodes to the unknown index.
  EXPECT_EQ (run ({ "tav", "--param", "max-combine-insns=3" }, common),
             (list { "tav", "--param=max-combine-insns=3" }));
  EXPECT_EQ (records[1].option_index, row ("--param=max-combine-insns="));
  EXPECT_EQ (records[1].value, 3);
  EXPECT_EQ (run ({ "tav", "--param", "foo=1" }, common),
             (list { "tav", "--param=foo=1" }));
  EXPECT_EQ (records[1].option_index, (uint64_t) option_index_unknown);
  EXPECT_EQ (run ({ "tav", "--param" }, common), (list { "tav", "--param" }));
  EXPECT_EQ (records[1].option_index, (uint64_t) option_index_unknown);
  // -o and its separate argument form one record, so four words give three texts.
  EXPECT_EQ (run ({ "tav", "-o", "x", "y.c" }, driver),
             (list { "tav", "-o x", "y.c" }));
}

TEST_F (Vector, PlainOutputExpandsAndMovesToFront)
{
  // The plain-output option is replaced by its six settings. Colour and URL settings move to just
  // after the program name, while the rest take the option's place between the inputs.
  EXPECT_EQ (run ({ "tav", "a.c", "-fdiagnostics-plain-output", "b.c" }, driver),
             (list { "tav", "-fdiagnostics-color=never", "-fdiagnostics-urls=never",
                     "a.c", "-fno-diagnostics-show-caret",
                     "-fno-diagnostics-show-line-numbers",
                     "-fdiagnostics-path-format=separate-events",
                     "-fdiagnostics-text-art-charset=none", "b.c" }));
  // The user's later colour choice is what ends at index 1.
  EXPECT_EQ (run ({ "tav", "--diagnostics-plain-output", "-fdiagnostics-color=always" }, driver)[1],
             "-fdiagnostics-color=always");
  // -Wcomplain-wrong-lang, colour and URLs all move ahead of the inputs in that order, colour
  // before URLs even though they were given the other way round.
  EXPECT_EQ (run ({ "tav", "a.c", "-Wcomplain-wrong-lang", "-fdiagnostics-urls=auto",
                    "-fdiagnostics-color=auto" }, driver),
             (list { "tav", "-Wcomplain-wrong-lang", "-fdiagnostics-color=auto",
                     "-fdiagnostics-urls=auto", "a.c" }));
}

TEST_F (Vector, PruningByNegationRings)
{
  struct prune_case { list words; uint32_t mask; list kept; };
  // A later option removes an earlier one in its negation ring, itself included, so duplicates
  // keep only the last. -pie and -shared each remove the other, and -fuse-ld= keeps the last
  // choice. -O levels, -I and -o are all kept. A record with a non-language error stays and does
  // not stop -fPIC from removing an earlier -fpic.
  const prune_case cases[] = {
    { { "tav", "-Wall", "-Wno-all" }, lang_c, { "tav", "-Wno-all" } },
    { { "tav", "-Wno-all", "-Wall" }, lang_c, { "tav", "-Wall" } },
    { { "tav", "-fpic", "-fPIC" }, common, { "tav", "-fPIC" } },
    { { "tav", "-fpic", "-fpic" }, common, { "tav", "-fpic" } },
    { { "tav", "-O1", "-O2" }, common, { "tav", "-O1", "-O2" } },
    { { "tav", "-I", "a", "-Ib" }, lang_c, { "tav", "-I a", "-Ib" } },
    { { "tav", "-pie", "-shared" }, driver, { "tav", "-shared" } },
    { { "tav", "-shared", "-pie" }, driver, { "tav", "-pie" } },
    { { "tav", "-pipe", "-pipe" }, driver, { "tav", "-pipe" } },
    { { "tav", "-fuse-ld=ploc", "-fuse-ld=frell" }, driver, { "tav", "-fuse-ld=frell" } },
    // Records with errors other than the language stay.
    { { "tav", "-fpic", "-fno-diagnostics-color=x", "-fPIC" }, common,
      { "tav", "-fno-diagnostics-color=x", "-fPIC" } },
    { { "tav", "-o" , "a", "-o", "b" }, driver, { "tav", "-o a", "-o b" } },
  };
  for (const prune_case &c : cases)
    EXPECT_EQ (run (c.words, c.mask), c.kept) << c.words[1];
}

}  // namespace
