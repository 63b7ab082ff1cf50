// Documentation links of quoted options and pragmas: the pages the option
// table gives under each language mask, the prefix remapping of negative
// forms, the pragma table's exact-match search and the Fortran fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../diagnostics/diagnostics-fixture.h"
#include "diagnostics/diagnostic-color.h"
#include "options/options.h"
#include "options/tav-urlifier.h"
#include "tav-config.h"

namespace {

// Documentation root taken from the build configuration. Full URLs are this root followed by a
// table suffix, so the root must end in '/'.
const std::string root = TAV_DOCUMENTATION_ROOT;

// The URL of the first LENGTH bytes of TEXT, or "(none)".
std::string
url_of (const char *text, size_t length, uint32_t mask = 0)
{
  // A fresh urlifier per call, owned by unique_ptr, so no lookup state carries over between
  // checks. The mask selects which language's pages are used.
  std::unique_ptr<quoted_text_urlifier> u (create_quoted_text_urlifier (mask));
  // Only the first length bytes are read, so the text need not end there.
  char *url = u->quoted_text_url (text, length);
  std::string result = url ? url : "(none)";
  // The URL is a heap string that the caller frees. free on a null pointer does nothing, so the
  // no-page case needs no branch.
  free (url);
  return result;
}

std::string
url_of (const char *text, uint32_t mask = 0)
{
  // The whole-string form takes its length from strlen, so the text must be NUL-terminated.
  return url_of (text, strlen (text), mask);
}

std::string
span_url (const char *text, size_t length)
{
  // An explicit span with the language mask fixed at 0, for texts cut out of a longer buffer.
  return url_of (text, length, 0);
}

// Finds an option's row through the public lookup, then checks that the row is in range and holds
// exactly the given text before the URL checks use it.
size_t
row_of (const char *text)
{
  // text + 1 skips the leading dash; the lookup searches only under the language mask.
  size_t index = lookup_option_text (text + 1, option_language_mask);
  EXPECT_LT (index, (size_t) option_index_count) << text;
  EXPECT_STREQ (option_table[index].text (), text);
  return index;
}

TEST (Urlifier, RootEndsInSlash)
{
  // ASSERT stops the test before back() could be called on an empty string.
  ASSERT_FALSE (root.empty ());
  EXPECT_EQ (root.back (), '/');
}

TEST (Urlifier, OptionsWhosePageDependsOnTheLanguage)
{
  // One option with its expected suffix under each mask; null means the option has no page under
  // that mask.
  struct row { const char *option, *plain, *d, *fortran; };
  // Without a language bit, with the D bit, with the Fortran bit.
  const row rows[] = {
    { "-B", "tav/Directory-Options.html#index-B",
      "tavdc/Directory-Options.html#index-B",
      "tav/Directory-Options.html#index-B" },
    { "-H", "tav/Preprocessor-Options.html#index-H",
      "tavdc/Code-Generation.html#index-H",
      "tav/Preprocessor-Options.html#index-H" },
    { "-Hd", nullptr,
      "tavdc/Code-Generation.html#index-Hd",
      nullptr },
    { "-Hf", nullptr,
      "tavdc/Code-Generation.html#index-Hf",
      nullptr },
    { "-I", "tav/Directory-Options.html#index-I",
      "tavdc/Directory-Options.html#index-I",
      "tav/Directory-Options.html#index-I" },
    { "-J", nullptr,
      "tavdc/Directory-Options.html#index-J",
      nullptr },
    { "-L", "tav/Directory-Options.html#index-L",
      "tavdc/Directory-Options.html#index-L",
      "tav/Directory-Options.html#index-L" },
    { "-M", "tav/Preprocessor-Options.html#index-M",
      "tavdc/Code-Generation.html#index-M",
      "tav/Preprocessor-Options.html#index-M" },
    { "-MD", "tav/Preprocessor-Options.html#index-MD",
      "tavdc/Code-Generation.html#index-MD",
      "tav/Preprocessor-Options.html#index-MD" },
    { "-MF", "tav/Preprocessor-Options.html#index-MF",
      "tavdc/Code-Generation.html#index-MF",
      "tav/Preprocessor-Options.html#index-MF" },
    { "-MG", "tav/Preprocessor-Options.html#index-MG",
      "tavdc/Code-Generation.html#index-MG",
      "tav/Preprocessor-Options.html#index-MG" },
    { "-MM", "tav/Preprocessor-Options.html#index-MM",
      "tavdc/Code-Generation.html#index-MM",
      "tav/Preprocessor-Options.html#index-MM" },
    { "-MMD", "tav/Preprocessor-Options.html#index-MMD",
      "tavdc/Code-Generation.html#index-MMD",
      "tav/Preprocessor-Options.html#index-MMD" },
    { "-MP", "tav/Preprocessor-Options.html#index-MP",
      "tavdc/Code-Generation.html#index-MP",
      "tav/Preprocessor-Options.html#index-MP" },
    { "-MQ", "tav/Preprocessor-Options.html#index-MQ",
      "tavdc/Code-Generation.html#index-MQ",
      "tav/Preprocessor-Options.html#index-MQ" },
    { "-MT", "tav/Preprocessor-Options.html#index-MT",
      "tavdc/Code-Generation.html#index-MT",
      "tav/Preprocessor-Options.html#index-MT" },
    { "-Wall", nullptr,
      "tavdc/Warnings.html#index-Wall",
      nullptr },
    { "-Walloca", "tav/Warning-Options.html#index-Walloca",
      "tavdc/Warnings.html#index-Walloca",
      "tav/Warning-Options.html#index-Walloca" },
    { "-Walloca-larger-than=", "tav/Warning-Options.html#index-Walloca-larger-than_003d",
      "tavdc/Warnings.html#index-Walloca-larger-than",
      "tav/Warning-Options.html#index-Walloca-larger-than_003d" },
    { "-Wbuiltin-declaration-mismatch", "tav/Warning-Options.html#index-Wbuiltin-declaration-mismatch",
      "tavdc/Warnings.html#index-Wbuiltin-declaration-mismatch",
      "tav/Warning-Options.html#index-Wbuiltin-declaration-mismatch" },
    { "-Wcast-result", nullptr,
      "tavdc/Warnings.html#index-Wcast-result",
      nullptr },
    { "-Wdeprecated", "tav/Warning-Options.html#index-Wdeprecated",
      "tavdc/Warnings.html#index-Wdeprecated",
      "tav/Warning-Options.html#index-Wdeprecated" },
    { "-Werror", "tav/Warning-Options.html#index-Werror",
      "tavdc/Warnings.html#index-Werror",
      "tav/Warning-Options.html#index-Werror" },
    { "-Werror=", "tav/Warning-Options.html#index-Werror",
      "tavdc/Warnings.html#index-Werror",
      "tav/Warning-Options.html#index-Werror" },
    { "-Wextra", "tav/Warning-Options.html#index-Wextra",
      "tavdc/Warnings.html#index-Wextra",
      "tav/Warning-Options.html#index-Wextra" },
    { "-Wmismatched-special-enum", nullptr,
      "tavdc/Warnings.html#index-Wmismatched-special-enum",
      nullptr },
    { "-Wspeculative", nullptr,
      "tavdc/Warnings.html#index-Wno-speculative",
      nullptr },
    { "-Wunknown-pragmas", "tav/Warning-Options.html#index-Wno-unknown-pragmas",
      "tavdc/Warnings.html#index-Wno-unknown-pragmas",
      "tav/Warning-Options.html#index-Wno-unknown-pragmas" },
    { "-Wvarargs", "tav/Warning-Options.html#index-Wno-varargs",
      "tavdc/Warnings.html#index-Wno-varargs",
      "tav/Warning-Options.html#index-Wno-varargs" },
    { "-X", nullptr,
      "tavdc/Code-Generation.html#index-X",
      nullptr },
    { "-Xf", nullptr,
      "tavdc/Code-Generation.html#index-Xf",
      nullptr },
    { "-debuglib=", nullptr,
      "tavdc/Linking.html#index-debuglib_003d",
      nullptr },
    { "-defaultlib=", nullptr,
      "tavdc/Linking.html#index-defaultlib_003d",
      nullptr },
    { "-fall-instantiations", nullptr,
      "tavdc/Runtime-Options.html#index-fall-instantiations",
      nullptr },
    { "-fassert", nullptr,
      "tavdc/Runtime-Options.html#index-fassert",
      nullptr },
    { "-fbounds-check", nullptr,
      "tavdc/Runtime-Options.html#index-fbounds-check",
      nullptr },
    { "-fbounds-check=", nullptr,
      "tavdc/Runtime-Options.html#index-fbounds-check",
      nullptr },
    { "-fcheckaction=", nullptr,
      "tavdc/Runtime-Options.html#index-fcheckaction",
      nullptr },
    { "-fdebug", nullptr,
      "tavdc/Runtime-Options.html#index-fdebug",
      nullptr },
    { "-fdebug=", nullptr,
      "tavdc/Runtime-Options.html#index-fdebug",
      nullptr },
    { "-fdoc", nullptr,
      "tavdc/Code-Generation.html#index-fdoc",
      nullptr },
    { "-fdoc-dir=", nullptr,
      "tavdc/Code-Generation.html#index-fdoc-dir",
      nullptr },
    { "-fdoc-file=", nullptr,
      "tavdc/Code-Generation.html#index-fdoc-file",
      nullptr },
    { "-fdoc-inc=", nullptr,
      "tavdc/Code-Generation.html#index-fdoc-inc",
      nullptr },
    { "-fdruntime", nullptr,
      "tavdc/Runtime-Options.html#index-fdruntime",
      nullptr },
    { "-fdump-d-original", nullptr,
      "tavdc/Developer-Options.html#index-fdump-d-original",
      nullptr },
    { "-fextern-std=", nullptr,
      "tavdc/Runtime-Options.html#index-fextern-std",
      nullptr },
    { "-ff2c", nullptr,
      nullptr,
      "tavfortran/Code-Gen-Options.html#index-ff2c" },
    { "-fignore-unknown-pragmas", nullptr,
      "tavdc/Warnings.html#index-fignore-unknown-pragmas",
      nullptr },
    { "-finvariants", nullptr,
      "tavdc/Runtime-Options.html#index-finvariants",
      nullptr },
    { "-fmain", nullptr,
      "tavdc/Runtime-Options.html#index-fmain",
      nullptr },
    { "-fmax-errors=", "tav/Warning-Options.html#index-fmax-errors",
      "tavdc/Warnings.html#index-fmax-errors",
      "tav/Warning-Options.html#index-fmax-errors" },
    { "-fmodule-file=", nullptr,
      "tavdc/Directory-Options.html#index-fmodule-file",
      nullptr },
    { "-fmoduleinfo", nullptr,
      "tavdc/Runtime-Options.html#index-fmoduleinfo",
      nullptr },
    { "-fonly=", nullptr,
      "tavdc/Runtime-Options.html#index-fonly",
      nullptr },
    { "-fopenacc", "tav/C-Dialect-Options.html#index-fopenacc",
      "tav/C-Dialect-Options.html#index-fopenacc",
      "tavfortran/Fortran-Dialect-Options.html#index-fopenacc" },
    { "-fopenmp", "tav/C-Dialect-Options.html#index-fopenmp",
      "tav/C-Dialect-Options.html#index-fopenmp",
      "tavfortran/Fortran-Dialect-Options.html#index-fopenmp" },
    { "-fopenmp-allocators", nullptr,
      nullptr,
      "tavfortran/Fortran-Dialect-Options.html#index-fopenmp-allocators" },
    { "-fopenmp-simd", "tav/C-Dialect-Options.html#index-fopenmp-simd",
      "tav/C-Dialect-Options.html#index-fopenmp-simd",
      "tavfortran/Fortran-Dialect-Options.html#index-fopenmp-simd" },
    { "-fpostconditions", nullptr,
      "tavdc/Runtime-Options.html#index-fno-postconditions",
      nullptr },
    { "-fpreconditions", nullptr,
      "tavdc/Runtime-Options.html#index-fno-preconditions",
      nullptr },
    { "-frelease", nullptr,
      "tavdc/Runtime-Options.html#index-fno-release",
      nullptr },
    { "-frtti", "tav/C_002b_002b-Dialect-Options.html#index-fno-rtti",
      "tavdc/Runtime-Options.html#index-fno-rtti",
      "tav/C_002b_002b-Dialect-Options.html#index-fno-rtti" },
    { "-fsave-mixins=", nullptr,
      "tavdc/Code-Generation.html#index-fsave-mixins",
      nullptr },
    { "-fswitch-errors", nullptr,
      "tavdc/Runtime-Options.html#index-fno-switch-errors",
      nullptr },
    { "-fsyntax-only", "tav/Warning-Options.html#index-fsyntax-only",
      "tavdc/Warnings.html#index-fno-syntax-only",
      "tav/Warning-Options.html#index-fsyntax-only" },
    { "-funittest", nullptr,
      "tavdc/Runtime-Options.html#index-fno-unittest",
      nullptr },
    { "-fversion=", nullptr,
      "tavdc/Runtime-Options.html#index-fversion",
      nullptr },
    { "-fweak-templates", nullptr,
      "tavdc/Runtime-Options.html#index-fno-weak-templates",
      nullptr },
    { "-imultilib", "tav/Directory-Options.html#index-imultilib",
      "tavdc/Directory-Options.html#index-imultilib",
      "tav/Directory-Options.html#index-imultilib" },
    { "-iprefix", "tav/Directory-Options.html#index-iprefix",
      "tavdc/Directory-Options.html#index-iprefix",
      "tav/Directory-Options.html#index-iprefix" },
    { "-nophoboslib", nullptr,
      "tavdc/Linking.html#index-nophoboslib",
      nullptr },
    { "-nostdinc", "tav/Directory-Options.html#index-nostdinc",
      "tavdc/Directory-Options.html#index-nostdinc",
      "tav/Directory-Options.html#index-nostdinc" },
    { "-shared-libphobos", nullptr,
      "tavdc/Linking.html#index-shared-libphobos",
      nullptr },
    { "-static-libphobos", nullptr,
      "tavdc/Linking.html#index-static-libphobos",
      nullptr },
    { "-v", "tav/Overall-Options.html#index-v",
      "tavdc/Developer-Options.html#index-v",
      "tav/Overall-Options.html#index-v" },
  };
  // Traces from the table: the D mask moves most shared options to the D manual, yet -fopenacc,
  // -fopenmp and -fopenmp-simd keep the C page there. The Fortran mask leaves shared options on
  // the general pages, except those that Fortran documents itself. Some anchors name the negative
  // form, such as "index-fno-rtti" or "index-Wno-speculative", and -Werror= shares the anchor of
  // -Werror.
  for (const row &r : rows)
    {
      size_t index = row_of (r.option);
      // Mask 0 and the C bit must agree, since both expect the plain column.
      const struct { uint32_t mask; const char *want; } masks[] = {
        { 0, r.plain }, { URL_LANGUAGE_C, r.plain },
        { URL_LANGUAGE_D, r.d }, { URL_LANGUAGE_FORTRAN, r.fortran } };
      for (const auto &m : masks)
        {
          // Returns only the suffix, without the root. STREQ treats two null pointers as equal, so
          // the no-page cases pass when both are null.
          const char *got = option_manual_url_suffix (index, m.mask);
          EXPECT_STREQ (got, m.want) << r.option << " mask " << m.mask;
        }
    }
}

TEST (Urlifier, QuotedOptions)
{
  // A quoted text, the mask passed to the urlifier, and the suffix expected after the root.
  struct row { const char *quoted; uint32_t mask; const char *suffix; };
  const row rows[] = {
    { "-###", 0, "tav/Overall-Options.html#index-_0023_0023_0023" },
    { "-O", 0, "tav/Optimize-Options.html#index-O" },
    { "-Wabi=", 0, "tav/Warning-Options.html#index-Wabi" },
    { "-Wnoexcept", 0, "tav/C_002b_002b-Dialect-Options.html#index-Wno-noexcept" },
    { "-dumpmachine", 0, "tav/Developer-Options.html#index-dumpmachine" },
    { "-mharden-sls=", 0, "tav/AArch64-Options.html#index-mharden-sls" },
    // Negative forms are documented with their positive option.
    { "-Wno-format", 0, "tav/Warning-Options.html#index-Wformat" },
    { "-Wno-noexcept", 0, "tav/C_002b_002b-Dialect-Options.html#index-Wno-noexcept" },
    // A joined argument leads to the joined option's page.
    { "-Wformat=2", 0, "tav/Warning-Options.html#index-Wformat" },
    { "-Werror", 0, "tav/Warning-Options.html#index-Werror" },
    { "-Werror", URL_LANGUAGE_D, "tavdc/Warnings.html#index-Werror" },
    { "-fopenacc", URL_LANGUAGE_FORTRAN,
      "tavfortran/Fortran-Dialect-Options.html#index-fopenacc" },
    // Fortran-only options without a page of their own share one.
    { "-Waliasing", 0, "tavfortran/Error-and-Warning-Options.html#index-Waliasing" },
    { "-Wno-aliasing", 0, "tavfortran/Error-and-Warning-Options.html#index-Waliasing" },
  };
  // Traces: "-Wno-format" is looked up through its positive option and lands on index-Wformat.
  // "-Wnoexcept" and "-Wno-noexcept" both land on the anchor the table gives, index-Wno-noexcept.
  // "-Wformat=2" matches the joined -Wformat= row. With mask 0, -Waliasing and its negative still
  // reach the Fortran page, and the D mask moves -Werror to the D manual.
  for (const row &r : rows)
    EXPECT_EQ (url_of (r.quoted, r.mask), root + r.suffix) << r.quoted;
}

TEST (Urlifier, TextsWithoutAPage)
{
  const char *const texts[] = {
    "", "-fnonexistent", "--help", "--version", "-n", "-", "hello",
    "#pragma", "#pragma pac", "#pragma packed", "#pragma TAV", "#pragma zzz",
    "#pragma TAV visibility popped",
  };
  for (const char *text : texts)
    EXPECT_EQ (url_of (text), "(none)") << text;
}

TEST (Urlifier, PragmaTexts)
{
  struct row { const char *quoted, *suffix; };
  const row rows[] = {
    { "#pragma TAV diagnostic", "tav/Diagnostic-Pragmas.html" },
    { "#pragma TAV diagnostic ignored_attributes", "tav/Diagnostic-Pragmas.html" },
    { "#pragma TAV ivdep", "tav/Loop-Specific-Pragmas.html#index-pragma-TAV-ivdep" },
    { "#pragma TAV novector", "tav/Loop-Specific-Pragmas.html#index-pragma-TAV-novector" },
    { "#pragma TAV optimize",
      "tav/Function-Specific-Option-Pragmas.html#index-pragma-TAV-optimize" },
    { "#pragma TAV pop_options", "tav/Push_002fPop-Macro-Pragmas.html" },
    { "#pragma TAV push_options", "tav/Push_002fPop-Macro-Pragmas.html" },
    { "#pragma TAV reset_options",
      "tav/Function-Specific-Option-Pragmas.html#index-pragma-TAV-reset_005foptions" },
    { "#pragma TAV target",
      "tav/Function-Specific-Option-Pragmas.html#index-pragma-TAV-target" },
    { "#pragma TAV unroll", "tav/Loop-Specific-Pragmas.html#index-pragma-TAV-unroll-n" },
    { "#pragma TAV visibility", "tav/Visibility-Pragmas.html" },
    { "#pragma TAV visibility pop", "tav/Visibility-Pragmas.html" },
    { "#pragma message", "tav/Diagnostic-Pragmas.html" },
    { "#pragma pack", "tav/Structure-Layout-Pragmas.html" },
    { "#pragma redefine_extname", "tav/Symbol-Renaming-Pragmas.html" },
    { "#pragma scalar_storage_order", "tav/Structure-Layout-Pragmas.html" },
    { "#pragma weak", "tav/Weak-Pragmas.html" },
  };
  for (const row &r : rows)
    {
      EXPECT_EQ (url_of (r.quoted), root + r.suffix) << r.quoted;
      EXPECT_STREQ (get_url_suffix_for_quoted_text (r.quoted, strlen (r.quoted)),
                    r.suffix);
    }
}

TEST (Urlifier, SpanIsNotNulTerminated)
{
  // Only the given bytes count; what follows them in memory does not.
  const char text[] = "#pragma packing -Wno-formatting";
  EXPECT_EQ (span_url (text, 12), root + "tav/Structure-Layout-Pragmas.html");
  // At offset 16, the 11 bytes are "-Wno-format", which maps to the anchor of its positive option.
  EXPECT_EQ (span_url (text + 16, 11), root + "tav/Warning-Options.html#index-Wformat");
  EXPECT_EQ (span_url (text, 10), "(none)");
}

TEST (Urlifier, OptionCallback)
{
  // Index 0 and the one-past-end index option_index_count both give null, with a null first
  // argument.
  EXPECT_EQ (option_documentation_url (nullptr, 0, 0), nullptr);
  EXPECT_EQ (option_documentation_url (nullptr, option_index_count, 0), nullptr);
  // --help has a row but no page, so it also gives null.
  EXPECT_EQ (option_documentation_url (nullptr, row_of ("--help"), 0), nullptr);
  // With the D mask the callback returns the full URL, root included, as a heap string that the
  // caller frees.
  char *url = option_documentation_url (nullptr, row_of ("-v"), URL_LANGUAGE_D);
  EXPECT_EQ (std::string (url), root + "tavdc/Developer-Options.html#index-v");
  free (url);
  // owned tells the caller whether the suffix text must be freed. The Fortran suffix for
  // -Waliasing comes back owned, while the table suffix for -B does not.
  url_suffix owned = documentation_suffix_for_option (row_of ("-Waliasing"), 0);
  EXPECT_TRUE (owned.owned);
  free ((char *) owned.text);
  EXPECT_FALSE (documentation_suffix_for_option (row_of ("-B"), 0).owned);
}

}  // namespace

namespace {

// Installed in the diagnostics state, the urlifier turns quoted options and
// pragmas of a report into hyperlinks and leaves other quoted text alone.
class UrlifierInReports : public DiagnosticsTest
{
};

TEST_F (UrlifierInReports, QuotedTextBecomesALink)
{
  // The urlifier is handed to the diagnostics state, and the BEL URL format writes each link as an
  // escape sequence ended by '\a'.
  install_url_provider (state (), create_quoted_text_urlifier (0));
  state ()->formatter->url_format = URL_FORMAT_BEL;
  // Both the %qs arguments and the %<...%> quotes pass through the urlifier. "-fnone" has no page
  // and stays plain text inside its quotes.
  error_at_loc (0, "%qs, %<#pragma pack%> and %qs", "-Wno-format", "-fnone");
  // Each link opens with escape, "]8;;" and the URL, then '\a' and the link text. "\033]8;;\a"
  // closes the link inside the quotes.
  const std::string link = "\033]8;;" + root;
  EXPECT_EQ (output (),
             "tav: error: '" + link + "tav/Warning-Options.html#index-Wformat"
             "\a-Wno-format\033]8;;\a', '" + link
             + "tav/Structure-Layout-Pragmas.html\a#pragma pack\033]8;;\a' "
             "and '-fnone'\n");
}

}  // namespace
