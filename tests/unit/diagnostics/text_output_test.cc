// Text output: the exact bytes of reports with and without colour, the
// settings read from the environment, and the small printers.
#include "diagnostics-fixture.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

using TextOutput = DiagnosticsTest;

TEST_F (TextOutput, ColouredKinds)
{
  // Colour mode 1 turns colour on. The "tav:" prefix is bold, error is 01;31, warning is 01;35 and
  // note is 01;36. A %qs argument is quoted and set in bold.
  choose_color_mode (state (), 1);
  error_here ("e");
  warning_here (0, "w %qs", "q");
  inform_at_loc (0, "n");
  EXPECT_EQ (output (),
             "\033[01m\033[Ktav:\033[m\033[K \033[01;31m\033[Kerror: "
             "\033[m\033[Ke\n"
             "\033[01m\033[Ktav:\033[m\033[K \033[01;35m\033[Kwarning: "
             "\033[m\033[Kw '\033[01m\033[Kq\033[m\033[K'\n"
             "\033[01m\033[Ktav:\033[m\033[K \033[01;36m\033[Knote: "
             "\033[m\033[Kn\n");
}

TEST_F (TextOutput, ColourOverriddenFromTheEnvironment)
{
  // TAV_COLORS is read when choose_color_mode runs, so unsetting it afterwards still leaves error
  // at 01;33.
  setenv ("TAV_COLORS", "error=01;33", 1);
  choose_color_mode (state (), 1);
  unsetenv ("TAV_COLORS");
  error_here ("e");
  EXPECT_EQ (output (), "\033[01m\033[Ktav:\033[m\033[K \033[01;33m\033[K"
                        "error: \033[m\033[Ke\n");
}

TEST_F (TextOutput, BuiltinLocationHasNoLine)
{
  // A built-in location prints as "<built-in>:" with no line or column.
  error_at_loc (BUILTIN_LOCATION, "redefined");
  EXPECT_EQ (output (), "<built-in>: error: redefined\n");
}

TEST_F (TextOutput, UnadornedTextHasNoPrefix)
{
  // %m expands to strerror of errno. Unadorned text gets no prefix and is not counted as a note.
  errno = 2;
  print_unadorned ("%s: %m", "file");
  EXPECT_EQ (output (), std::string ("file: ") + strerror (2) + "\n");
  EXPECT_EQ (state ()->counts[REPORT_NOTE], 0);
}

TEST_F (TextOutput, InlineNoteKeepsTheReportPrefix)
{
  text_formatter *f = state ()->formatter;
  // The inline note prints with its own "tav: note:" prefix and restores the installed "outer: "
  // prefix afterwards. It does not count as a note, and inhibit_notes suppresses it entirely.
  pp_install_prefix (f, strdup_or_exit ("outer: "));
  print_inline_note (state (), 0, "extra %d", 1);
  EXPECT_STREQ (f->prefix, "outer: ");
  pp_flush_always (f);
  EXPECT_EQ (output (), "tav: note: extra 1\n");
  EXPECT_EQ (state ()->counts[REPORT_NOTE], 0);
  state ()->inhibit_notes = true;
  print_inline_note (state (), 0, "hidden");
  pp_flush_always (f);
  EXPECT_EQ (output (), "");
}

TEST_F (TextOutput, DebugPathGoesToThePathPrinter)
{
  static int printed;
  static const event_path *seen;
  printed = 0;
  // The lambda captures nothing, so it reports through static variables. The pointer made below is
  // only recorded and compared.
  state ()->path_printer = [] (diagnostics_state *, const event_path *path) {
    printed++;
    seen = path;
  };
  int stand_in = 0;
  const event_path *path = reinterpret_cast<const event_path *> (&stand_in);
  // inform_debug_path writes its note and hands the path to path_printer. A plain note does not
  // call the printer.
  inform_debug_path (path);
  EXPECT_EQ (output (), "tav: note: debug path\n");
  EXPECT_EQ (printed, 1);
  EXPECT_EQ (seen, path);
  inform_at_loc (0, "no path");
  EXPECT_EQ (printed, 1);
}

TEST_F (TextOutput, EscapedString)
{
  text_formatter *f = state ()->formatter;
  // Control bytes and non-ASCII bytes come out as three-digit octal escapes. Tab, newline, quote
  // and backslash get their short escapes, and the whole string is quoted.
  print_escaped_string (f, "a\x01\xc3\xa9\t\n\"\\");
  pp_flush_always (f);
  EXPECT_EQ (output (), "\"a\\001\\303\\251\\t\\n\\\"\\\\\"");
}

TEST (TextOutputPrinters, NumDigits)
{
  const struct
  {
    int n;
    int digits;
  } cases[] = { { 0, 1 }, { 9, 1 }, { 10, 2 }, { 2147483647, 10 } };
  for (const auto &c : cases)
    EXPECT_EQ (num_digits (c.n), c.digits) << c.n;
}

TEST (TextOutputPrinters, NegativeDigitCountIsInternalError)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    num_digits (-1);
  });
  EXPECT_TRUE (r.exited_with (4));
  const std::string head
    = "tav: internal compiler error: in num_digits, at diagnostic:1661\n";
  EXPECT_EQ (r.err.substr (0, head.size ()), head);
}

TEST (TextOutputSettings, ColumnsFromEnvironment)
{
  const struct
  {
    const char *value;
    int columns;
  } cases[] = {
    { nullptr, INT_MAX },   { "80", 80 },          { "0", INT_MAX },
    { "-5", INT_MAX },      { "abc", INT_MAX },    { "120x", 120 },
    { "2147483647", INT_MAX }, { "2147483648", INT_MAX },
    { "99999999999999999999999", INT_MAX },
  };
  for (const auto &c : cases)
    {
      if (c.value)
        setenv ("COLUMNS", c.value, 1);
      else
        unsetenv ("COLUMNS");
      EXPECT_EQ (columns_from_environment (), c.columns)
        << (c.value ? c.value : "unset");
    }
  unsetenv ("COLUMNS");
}

TEST_F (TextOutput, CaretWidth)
{
  const struct
  {
    int width;
    int caret_width;
  } cases[] = { { 81, 80 }, { 1, INT_MAX }, { -5, INT_MAX },
                { INT_MIN, INT_MAX }, { 0, INT_MAX } };
  // Width 0 measures the terminal, and the captured output is none.
  for (const auto &c : cases)
    {
      choose_caret_width (state (), c.width);
      EXPECT_EQ (state ()->caret.caret_width, c.caret_width) << c.width;
    }
}

TEST (TextOutputSettings, ExtraOutputFromEnvironment)
{
  const struct
  {
    const char *value;
    int extra;
  } cases[] = { { "fixits-v1", 1 }, { "fixits-v2", 2 }, { "fixits-v1x", 0 },
                { "", 0 }, { "fixits-v3", 0 } };
  for (const auto &c : cases)
    {
      // Each case starts from a cleared environment and a freshly initialised global state. Only
      // the exact names "fixits-v1" and "fixits-v2" are accepted.
      clear_diagnostics_environment ();
      setenv ("TAV_EXTRA_DIAGNOSTIC_OUTPUT", c.value, 1);
      init_diagnostics_state (global_diagnostics, 0);
      EXPECT_EQ (global_diagnostics->extra_output, c.extra) << c.value;
      shutdown_diagnostics (global_diagnostics);
    }
  unsetenv ("TAV_EXTRA_DIAGNOSTIC_OUTPUT");
}

TEST_F (TextOutput, InitialSettings)
{
  EXPECT_EQ (state ()->column_origin, 1);
  EXPECT_EQ (state ()->tab_stop, 8);
  EXPECT_EQ (state ()->column_unit, 0);
  EXPECT_EQ (std::string (state ()->caret.caret_chars, 3), "^^^");
  EXPECT_EQ (state ()->text_starter, begin_text_report);
  EXPECT_EQ (state ()->text_finaliser, finish_text_report);
  EXPECT_FALSE (state ()->sink->owns_stderr ());
}

TEST (TextOutputSettings, UnknownOutputFormatIsInternalError)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    // Output format 7 is unknown, so the child stops with exit code 4 and an internal-error
    // header.
    diagnostic_output_format_init (global_diagnostics, "a", 7, false);
  });
  EXPECT_TRUE (r.exited_with (4));
  const std::string head
    = "tav: internal compiler error: in "
      "diagnostic_output_format_init, at diagnostic:2455\n";
  EXPECT_EQ (r.err.substr (0, head.size ()), head);
}

TEST (TextOutputSettings, UnknownCharsetIsInternalError)
{
  child_result r = run_in_child ([] {
    start_diagnostics ();
    // Charset 4 lies past the 0–3 range that the themes use, and is an internal error.
    set_text_art_charset (global_diagnostics, 4);
  });
  EXPECT_TRUE (r.exited_with (4));
  const std::string head = "tav: internal compiler error: in "
                           "set_text_art_charset, at diagnostic:2496\n";
  EXPECT_EQ (r.err.substr (0, head.size ()), head);
}

} // namespace
