// The reporting entry points: level, cause and location reach the host's
// hook; the anchor location follows the token run or, in traditional mode,
// the directive.
#include "host.h"

#include <cerrno>

namespace {

class Reports : public PreprocessorHost
{
protected:
  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    create (lang_c17_ext);
    // The map is entered first so that last_file_map has a file map to build at_3_4 from.
    line_map_set_add (&maps, LC_ENTER, 0, "main.c", 1);
    at_3_4 = line_map_set_line_column_location (&maps, last_file_map (&maps),
                                                3, 4);
  }
  location_id at_3_4 = 0;
};

TEST_F (Reports, EachFamilyPassesItsLevelAndCause)
{
  // Setting the location and then advancing the cursor makes at_3_4 the most recent token's
  // location, the anchor for entries without an explicit location.
  state->current_token->location = at_3_4;
  state->current_token++;
  issue_diagnostic (state, DL_ERROR, "e %d", 1);
  issue_warning (state, WC_UNDEF, "w %s", "x");
  issue_pedwarn (state, WC_PEDANTIC, "p");
  issue_warning_syshdr (state, WC_WARNING_DIRECTIVE, "s");
  issue_diagnostic_at_location (state, DL_NOTE, 0, "n");
  issue_warning_with_line (state, WC_COMMENT, at_3_4, 9, "c");
  issue_pedwarn_with_line (state, WC_LONG_LONG, at_3_4, 0, "l");
  issue_diagnostic_with_line (state, DL_FATAL, at_3_4, 0, "f");
  issue_warning_syshdr_with_line (state, WC_WARNING_DIRECTIVE, at_3_4, 0,
                                  "#warning");
  const struct
  {
    int level, cause;
    location_id location;
    uint32_t column;
    const char *message;
  } expected[] = {
    { DL_ERROR, WC_NONE, at_3_4, 0, "e 1" },
    { DL_WARNING, WC_UNDEF, at_3_4, 0, "w x" },
    { DL_PEDWARN, WC_PEDANTIC, at_3_4, 0, "p" },
    { DL_WARNING_SYSHDR, WC_WARNING_DIRECTIVE, at_3_4, 0, "s" },
    { DL_NOTE, WC_NONE, 0, 0, "n" },
    { DL_WARNING, WC_COMMENT, at_3_4, 9, "c" },
    { DL_PEDWARN, WC_LONG_LONG, at_3_4, 0, "l" },
    { DL_FATAL, WC_NONE, at_3_4, 0, "f" },
    { DL_WARNING_SYSHDR, WC_WARNING_DIRECTIVE, at_3_4, 0, "#warning" },
  };
  ASSERT_EQ (reports ().size (), std::size (expected));
  for (size_t i = 0; i < std::size (expected); i++)
    {
      EXPECT_EQ (reports ()[i].level, expected[i].level) << i;
      EXPECT_EQ (reports ()[i].cause, expected[i].cause) << i;
      EXPECT_EQ (reports ()[i].location, expected[i].location) << i;
      EXPECT_EQ (reports ()[i].column_override, expected[i].column) << i;
      EXPECT_EQ (reports ()[i].message, expected[i].message) << i;
    }
}

TEST_F (Reports, RangedLocationsPassThrough)
{
  ranged_location rl;
  // The ranged location is initialised with at_3_4 and released once all three calls are done.
  ranged_location_init (&rl, &maps, at_3_4, nullptr);
  issue_warning_at (state, WC_MULTICHAR, &rl, "m");
  issue_pedwarn_at (state, WC_SIZE_T_LITERALS, &rl, "z");
  issue_diagnostic_at_rich (state, DL_ERROR, &rl, "r");
  ranged_location_release (&rl);
  ASSERT_EQ (reports ().size (), 3u);
  EXPECT_EQ (reports ()[0].level, DL_WARNING);
  EXPECT_EQ (reports ()[1].cause, WC_SIZE_T_LITERALS);
  EXPECT_EQ (reports ()[2].location, at_3_4);
}

TEST_F (Reports, AnchorIsZeroAtTheStartOfARun)
{
  // No token has been consumed yet, so the anchor is location 0.
  issue_pedwarn (state, WC_PEDANTIC, "first");
  ASSERT_EQ (reports ().size (), 1u);
  EXPECT_EQ (reports ()[0].location, 0u);
}

// In traditional mode the anchor inside a directive is directive_location whatever the token
// cursor says; once directive_mode is off it is the map set's highest_line.
TEST_F (Reports, TraditionalModeAnchorsToTheDirective)
{
  get_preprocessor_settings (state)->traditional_mode = true;
  set_slot_holder (state, &state->directive_mode, 1);
  state->directive_location = at_3_4;
  state->current_token += 3;
  issue_warning (state, WC_TRADITIONAL, "in directive");
  set_slot_holder (state, &state->directive_mode, 0);
  issue_warning (state, WC_TRADITIONAL, "outside");
  ASSERT_EQ (reports ().size (), 2u);
  EXPECT_EQ (reports ()[0].location, at_3_4);
  EXPECT_EQ (reports ()[1].location, maps.highest_line);
}

TEST_F (Reports, ErrnoTexts)
{
  errno = ENOENT;
  // An empty file name is reported as "stdout"; either way the message is the name, ": " and
  // strerror of the current errno.
  issue_errno_for_file (state, DL_ERROR, "", at_3_4);
  errno = EACCES;
  issue_errno (state, DL_WARNING, "iconv_open");
  ASSERT_EQ (reports ().size (), 2u);
  EXPECT_EQ (reports ()[0].message,
             std::string ("stdout: ") + strerror (ENOENT));
  EXPECT_EQ (reports ()[0].location, at_3_4);
  EXPECT_EQ (reports ()[1].message,
             std::string ("iconv_open: ") + strerror (EACCES));
}

TEST_F (Reports, HookReturnValueIsPassedBack)
{
  get_preprocessor_hooks (state)->emit_diagnostic
    = [] (preprocessor_state *, int, int, ranged_location *, const char *,
          va_list *) { return false; };
  // Whatever the hook returns is passed back to the caller, so false here means the warning was
  // dropped.
  EXPECT_FALSE (issue_warning (state, WC_UNDEF, "dropped"));
}

TEST_F (Reports, AMissingHookIsAnInternalError)
{
  get_preprocessor_hooks (state)->emit_diagnostic = nullptr;
  // Without an emit_diagnostic hook, reporting aborts with an internal compiler error.
  EXPECT_DEATH (issue_diagnostic (state, DL_ERROR, "x"),
                "internal compiler error");
}

} // namespace
