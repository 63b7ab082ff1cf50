/* The driver's answers about itself: search places, multilib directories,
   sysroot, usage, version and the -v configuration banner.  */
#include "driver/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/diagnostic.h"
#include "options/options.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/utility.h"

// The non-verbose listing adds a hint about '-v --help'.
static void
print_usage (bool verbose)
{
  printf ("Usage: %s [options] file...\n", program_name);
  fputs ("Options:\n", stdout);
  fputs ("  -pass-exit-codes         Exit with highest error code from a phase.\n"
         "  --help                   Display this information.\n"
         "  --target-help            Display target specific command line options (including assembler and linker options).\n"
         "  --help={common|optimizers|params|target|warnings|[^]{joined|separate|undocumented}}[,...].\n"
         "                           Display specific types of command line options.\n",
         stdout);
  if (!verbose)
    fputs ("  (Use '-v --help' to display command line options of sub-processes).\n",
           stdout);
  fputs ("  --version                Display compiler version information.\n"
         "  -dumpspecs               Display all of the built in spec strings.\n"
         "  -dumpversion             Display the version of the compiler.\n"
         "  -dumpmachine             Display the compiler's target processor.\n"
         "  -foffload=<targets>      Specify offloading targets.\n"
         "  -print-search-dirs       Display the directories in the compiler's search path.\n"
         "  -print-libtav-file-name  Display the name of the compiler's companion library.\n"
         "  -print-file-name=<lib>   Display the full path to library <lib>.\n"
         "  -print-prog-name=<prog>  Display the full path to compiler component <prog>.\n"
         "  -print-multiarch         Display the target's normalized ZIL triplet, used as\n"
         "                           a component in the library path.\n"
         "  -print-multi-directory   Display the root directory for versions of libtav.\n"
         "  -print-multi-lib         Display the mapping between command line options and\n"
         "                           multiple library search directories.\n"
         "  -print-multi-os-directory Display the relative path to OS libraries.\n"
         "  -print-sysroot           Display the target libraries directory.\n"
         "  -print-sysroot-headers-suffix Display the sysroot suffix used to find headers.\n"
         "  -Wa,<options>            Pass comma-separated <options> on to the assembler.\n"
         "  -Wp,<options>            Pass comma-separated <options> on to the preprocessor.\n"
         "  -Wl,<options>            Pass comma-separated <options> on to the linker.\n"
         "  -Xassembler <arg>        Pass <arg> on to the assembler.\n"
         "  -Xpreprocessor <arg>     Pass <arg> on to the preprocessor.\n"
         "  -Xlinker <arg>           Pass <arg> on to the linker.\n"
         "  -save-temps              Do not delete intermediate files.\n"
         "  -save-temps=<arg>        Do not delete intermediate files.\n"
         "  -no-canonical-prefixes   Do not canonicalize paths when building relative\n"
         "                           prefixes to other tav components.\n"
         "  -pipe                    Use pipes rather than intermediate files.\n"
         "  -time                    Time the execution of each subprocess.\n"
         "  -specs=<file>            Override built-in specs with the contents of <file>.\n"
         "  -std=<standard>          Assume that the input sources are for <standard>.\n"
         "  --sysroot=<directory>    Use <directory> as the root directory for headers\n"
         "                           and libraries.\n"
         "  -B <directory>           Add <directory> to the compiler's search paths.\n"
         "  -v                       Display the programs invoked by the compiler.\n"
         "  -###                     Like -v but options quoted and commands not executed.\n"
         "  -E                       Preprocess only; do not compile, assemble or link.\n"
         "  -S                       Compile only; do not assemble or link.\n"
         "  -c                       Compile and assemble, but do not link.\n"
         "  -o <file>                Place the output into <file>.\n"
         "  -pie                     Create a dynamically linked position independent\n"
         "                           executable.\n"
         "  -shared                  Create a shared library.\n"
         "  -x <language>            Specify the language of the following input files.\n"
         "                           Permissible languages include: c c++ assembler none\n"
         "                           'none' means revert to the default behavior of\n"
         "                           guessing the language based on the file's extension.\n",
         stdout);
  // Names the program so the hint matches the command the user typed.
  printf ("\nOptions starting with -g, -f, -m, -O, -W, or --param are automatically\n"
          " passed on to the various sub-processes invoked by %s.  In order to pass\n"
          " other options on to these processes the -W<letter> options must be used.\n",
          program_name);
}

void
print_configuration_banner (FILE *stream)
{
  /* One call, so that an unbuffered standard error gets one write.  */
  print_notice (stream,
                "Target: %s\nConfigured with: %s\nThread model: %s\n"
                "Supported LTO compression algorithms: zlib\n",
                TAV_TARGET, TAV_CONFIGURE_LINE, "posix");
  /* The driver and the compiler it reports may differ in version when the
     running number was changed at run time.  */
  const char *version = TAV_VERSION;
  // Only the version text up to the first blank after its first two characters is compared: a
  // version "1.2 build" compares "1.2", and a text of two or fewer characters is compared whole.
  size_t length = strlen (version);
  size_t n = length;
  if (length > 2)
    if (const char *blank = strchr (version + 2, ' '))
      n = blank - version;
  // Matching versions give one line; otherwise both the driver's and the reported version are
  // shown.
  if (strlen (version_number) == n && strncmp (version_number, version, n) == 0)
    print_notice (stream, "tav version %s %s\n", version, TAV_PKGVERSION);
  else
    print_notice (stream, "tav driver version %s %sexecuting tav version %s\n",
                  version, TAV_PKGVERSION, version_number);
}

/* Prints FOUND (taking it) or else NAME, then a newline.  */
static void
print_found_or_name (char *found, const char *name)
{
  // FOUND is freed after printing; a null FOUND prints NAME.
  printf ("%s\n", found ? found : name);
  free (found);
}

static void
print_prog_name (const char *name)
{
  // OWNED holds the suffixed name that NAME may point at, so it is freed only after printing.
  char *owned = nullptr;
  if (linker_suffix)
    if (strcmp (name, "ld") == 0)
      {
        // With a linker suffix, "ld" first tries the configured linker plus suffix and prints it
        // when executable; otherwise it searches for "ld" plus the suffix.
        char *configured = join_strings (TAV_LINKER, linker_suffix, nullptr);
        if (access (configured, X_OK) == 0)
          {
            // Passed as FOUND so the joined text is freed.
            print_found_or_name (configured, nullptr);
            return;
          }
        free (configured);
        owned = join_strings (name, linker_suffix, nullptr);
        name = owned;
      }
  print_found_or_name (locate_program (name), name);
  free (owned);
}

static void
print_directory_or_dot (const char *directory)
{
  printf ("%s\n", directory ? directory : ".");
}

int
handle_print_options (void)
{
  // At most one print option is answered, in this order, and each answer returns 0.
  option_settings &settings = global_option_settings;
  bool verbose = settings.opt_v != 0;
  if (settings.opt_print_search_dirs)
    {
      if (exec_prefix)
        printf ("install: %s%s\n", exec_prefix, "");
      else
        printf ("install: %s%s\n", TAV_LIB_DIR, target_version_subdir);
      printf ("programs: %s\n", prefix_list_to_path_variable (
                                  &program_search_list, "", false, false));
      printf ("libraries: %s\n", prefix_list_to_path_variable (
                                   &library_search_list, "", false, true));
      return 0;
    }
  if (settings.opt_print_file_name)
    {
      const char *name = settings.opt_print_file_name;
      // The library search requires read access; a name not found is printed unchanged.
      print_found_or_name (
        search_prefix_list (&library_search_list, name, R_OK, true), name);
      return 0;
    }
  if (settings.opt_print_prog_name)
    {
      print_prog_name (settings.opt_print_prog_name);
      return 0;
    }
  if (settings.opt_print_multi_lib)
    {
      print_multilib_list ();
      return 0;
    }
  if (settings.opt_print_multi_directory)
    {
      // A null subdirectory prints ".".
      print_directory_or_dot (multilib_subdir);
      return 0;
    }
  if (settings.opt_print_multiarch)
    {
      printf ("%s\n", multiarch_subdir ? multiarch_subdir : "");
      return 0;
    }
  if (settings.opt_print_sysroot)
    {
      // With no sysroot nothing is printed, yet the request still counts as answered.
      if (target_sysroot)
        printf ("%s%s\n", target_sysroot, sysroot_suffix ? sysroot_suffix : "");
      return 0;
    }
  if (settings.opt_print_multi_os_directory)
    {
      print_directory_or_dot (os_multilib_subdir);
      return 0;
    }
  if (settings.opt_print_sysroot_headers_suffix)
    {
      // Asking for the headers suffix is an error when its spec is empty.
      if (!spec_sysroot_hdrs_suffix_spec[0])
        fatal_error (0, "not configured with sysroot headers suffix");
      printf ("%s\n", sysroot_headers_suffix ? sysroot_headers_suffix : "");
      return 0;
    }
  if (help_requested)
    {
      print_usage (verbose);
      // Without -v, help ends after the bug-report URL; with -v it falls through to version and
      // banner.
      if (!verbose)
        {
          fputs ("\nFor bug reporting instructions, please see:\n", stdout);
          printf ("%s.\n", TAV_BUGURL);
          return 0;
        }
      putchar ('\n');
      fflush (stdout);
    }
  if (version_requested)
    {
      printf ("%s %s%s\n", program_name, TAV_PKGVERSION, TAV_VERSION);
      printf ("Copyright (C) %s %s\n", "2024", TAV_COPYRIGHT_HOLDER);
      fputs (TAV_WARRANTY_TEXT "\n", stdout);
      // Without -v the version text ends the run's output.
      if (!verbose)
        return 0;
      putchar ('\n');
      fflush (stdout);
    }
  if (verbose)
    {
      print_configuration_banner (stderr);
      // With -v the banner goes to stderr; the result is 1 only when there are inputs, so a bare
      // -v returns 0.
      return input_count != 0;
    }
  // Returns 1 when no print request was answered.
  return 1;
}
