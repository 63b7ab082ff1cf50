// Dependency output: the record, quoting for make, the make rules (also
// read back by make itself), module lines, the module-dependency JSON
// (also parsed back by python) and the binary dependency list.
#include "host.h"
#include "libvesk/directives.h"
#include "libvesk/mkdeps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Everything a writer puts on a stream, as one string.
template <typename F>
std::string
captured (F write)
{
  // open_memstream fills a malloc'd buffer that is only complete after fclose flushes it, so the
  // string is copied out after fclose and the buffer is then freed.
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream (&text, &size);
  write (stream);
  fclose (stream);
  std::string result (text, size);
  free (text);
  return result;
}

// Gives each test its own fresh record and releases it on scope exit, including when an ASSERT
// returns early from the test body.
struct record_owner
{
  dependency_record *record = deps_create ();
  ~record_owner () { deps_release (record); }
};

// Copies the list's C strings into std::string so whole lists compare with EXPECT_EQ and print
// readably on a mismatch.
std::vector<std::string>
names (const deps_list<char *> &list)
{
  return std::vector<std::string> (list.items, list.items + list.count);
}

TEST (DependencyRecord, VpathAndDotSlashAreStripped)
{
  record_owner r;
  deps_push_vpath (r.record, "inc:lib");
  // A vpath directory is stripped only when a '/' follows it: "library/x.h" keeps "lib" because
  // 'r' follows, and bare "lib" stays. Runs of "./" and doubled slashes go, but "lib/../x.h" and
  // absolute names are left whole.
  struct { const char *name, *stripped; } cases[] = {
    { "lib/x.h", "x.h" },         { "inc/y.h", "y.h" },
    { "lib/../x.h", "lib/../x.h" }, { "./././y.h", "y.h" },
    { ".//.//z.h", "z.h" },       { "library/x.h", "library/x.h" },
    { "lib", "lib" },             { "/abs/lib/x.h", "/abs/lib/x.h" },
  };
  for (auto &k : cases)
    EXPECT_STREQ (deps_strip_vpath (r.record, k.name), k.stripped) << k.name;
}

TEST (DependencyRecord, VpathPiecesKeepTheirOrderAndTheNewestWins)
{
  record_owner r;
  // Pieces split at ':' keep their order. "a::a/b:" gives three pieces, "a", an empty one and
  // "a/b", and the trailing colon adds none.
  deps_push_vpath (r.record, "a::a/b:");
  ASSERT_EQ (r.record->vpath.count, 3u);
  EXPECT_STREQ (r.record->vpath.items[0].directory, "a");
  EXPECT_EQ (r.record->vpath.items[1].length, 0u);
  EXPECT_STREQ (r.record->vpath.items[2].directory, "a/b");
  // "a/b/c.h" becomes "c.h" rather than "b/c.h", so the newer piece "a/b" is tried before "a".
  EXPECT_STREQ (deps_strip_vpath (r.record, "a/b/c.h"), "c.h");
  EXPECT_STREQ (deps_strip_vpath (r.record, "a/c.h"), "c.h");
}

// An empty piece would otherwise take the '/' off every absolute name.
TEST (DependencyRecord, EmptyVpathPieceMatchesNothing)
{
  record_owner r;
  deps_push_vpath (r.record, ":");
  // Pushing a dependency applies vpath stripping. This test expects the absolute name to come back
  // unchanged, leading '/' included.
  deps_push_dependency (r.record, "/usr/include/stdio.h");
  EXPECT_EQ (names (r.record->dependencies),
             std::vector<std::string>{ "/usr/include/stdio.h" });
}

TEST (DependencyRecord, DefaultTargetFromTheSource)
{
  // Only the last extension of the base name is replaced: "dir/x.tar.c" gives "x.tar.o". A dot in
  // a directory is not an extension, so "a.b/c" gives "c.o". An empty source gives "-".
  struct { const char *source, *target; } cases[] = {
    { "dir/x.tar.c", "x.tar.o" }, { "noext", "noext.o" },
    { "", "-" },                  { "a.b/c", "c.o" },
  };
  for (auto &k : cases)
    {
      record_owner r;
      deps_target_from_source (r.record, k.source);
      EXPECT_EQ (names (r.record->targets), std::vector<std::string>{ k.target })
          << k.source;
    }
  record_owner r;
  // Once a target is already present, deriving one from the source adds nothing.
  deps_push_target (r.record, "given.o", 1);
  deps_target_from_source (r.record, "main.c");
  EXPECT_EQ (names (r.record->targets), std::vector<std::string>{ "given.o" });
}

TEST (DependencyRecord, QuotedTargetsFormTheFrontSection)
{
  record_owner r;
  // The second argument is the quoting flag. Afterwards the flag-0 targets come first and the
  // flag-1 targets follow, each group in push order, and quoted_target_count counts the flag-1
  // group.
  deps_push_target (r.record, "q1", 1);
  deps_push_target (r.record, "q2", 1);
  deps_push_target (r.record, "t1", 0);
  deps_push_target (r.record, "t2", 0);
  EXPECT_EQ (names (r.record->targets),
             (std::vector<std::string>{ "t1", "t2", "q1", "q2" }));
  EXPECT_EQ (r.record->quoted_target_count, 2u);
}

TEST (DependencyRecord, PrimaryOutputMovesAsideForANewOne)
{
  record_owner r;
  // A primary push (flag 1) moves any previous primary into outputs: b.o is moved aside when c.o
  // arrives. The new primary loses its "./", so "./c.o" is stored as "c.o".
  deps_push_output (r.record, "a.o", 0);
  deps_push_output (r.record, "b.o", 1);
  deps_push_output (r.record, "./c.o", 1);
  EXPECT_STREQ (r.record->primary_output, "c.o");
  EXPECT_EQ (names (r.record->outputs),
             (std::vector<std::string>{ "a.o", "b.o" }));
}

TEST (DependencyRecord, ListsGrowPastTheirFirstCapacity)
{
  record_owner r;
  // Forty pushes must grow the list beyond its first capacity; afterwards capacity is 64 and the
  // items keep their push order.
  for (int i = 0; i < 40; i++)
    deps_push_dependency (r.record, std::to_string (i).c_str ());
  EXPECT_EQ (r.record->dependencies.count, 40u);
  EXPECT_EQ (r.record->dependencies.capacity, 64u);
  EXPECT_STREQ (r.record->dependencies.items[39], "39");
}

TEST (DependencyRecord, UnnamedMainFileGivesEveryDependencyAPhonyRule)
{
  record_owner r;
  // An empty name is not stored. Instead first_phony_index is set to the count at that moment: 0
  // on a fresh record, 1 after "a.c". Dependencies from that index onward get phony rules.
  deps_push_dependency (r.record, "");
  EXPECT_EQ (r.record->first_phony_index, 0u);
  EXPECT_EQ (r.record->dependencies.count, 0u);
  record_owner named;
  deps_push_dependency (named.record, "a.c");
  deps_push_dependency (named.record, "");
  EXPECT_EQ (named.record->first_phony_index, 1u);
}

TEST (DependencyRecordDeathTest, SecondModuleTargetIsAnInternalError)
{
  record_owner r;
  deps_add_module_target (r.record, "m", "m.gcm", 0, 1);
  // A record holds at most one module target. EXPECT_DEATH runs the second call in a child process
  // and matches the internal-error text, allowing any number after the colon.
  EXPECT_DEATH (deps_add_module_target (r.record, "n", "n.gcm", 0, 1),
                "internal compiler error: in deps_add_module_target, at "
                "libvesk/mkdeps:[0-9]+");
}

TEST (MakeQuote, SpecialCharacters)
{
  // Space, tab and '#' get a backslash, and '$' is doubled. A backslash is doubled only when it
  // precedes a space or tab: "a\\\\\tb" (two backslashes, then a tab) becomes five backslashes and
  // the tab. "dir\\x.h" is unchanged.
  struct { const char *text, *quoted; } cases[] = {
    { "my file#1$.h", "my\\ file\\#1$$.h" },
    { "a\\ b", "a\\\\\\ b" },
    { "a\\\\\tb", "a\\\\\\\\\\\tb" },
    { "dir\\x.h", "dir\\x.h" },
    { "$$", "$$$$" },
    { "", "" },
  };
  record_owner r;
  for (auto &k : cases)
    EXPECT_STREQ (make_quote (r.record, k.text, nullptr), k.quoted) << k.text;
  // A null text quotes to the empty string. The suffix argument is appended after the quoted text.
  EXPECT_STREQ (make_quote (r.record, nullptr, nullptr), "");
  EXPECT_STREQ (make_quote (r.record, "a b", ".c++m"), "a\\ b.c++m");
  // Each '$' doubles, so 1000 of them must come back as 2000. The result therefore has to hold
  // twice the input length.
  std::string long_name (1000, '$');
  EXPECT_EQ (std::string (make_quote (r.record, long_name.c_str (), nullptr)),
             std::string (2000, '$'));
}

// The state's record exists only while dependency output is on, and is
// made once.
using StateDependencyRecord = PreprocessorHost;

TEST_F (StateDependencyRecord, OnlyWhileDependencyOutputIsOn)
{
  create (lang_c17);
  preprocessor_settings *settings = get_preprocessor_settings (state);
  // No record exists until either deps_output_format or deps_kind is nonzero. Later calls return
  // the same record rather than making a new one.
  EXPECT_EQ (dependency_record_of (state), nullptr);
  settings->deps_output_format = 1;
  dependency_record *json = dependency_record_of (state);
  EXPECT_NE (json, nullptr);
  // create builds a new state, so the settings pointer has to be fetched again before it is
  // written.
  create (lang_c17);
  settings = get_preprocessor_settings (state);
  settings->deps_kind = 1;
  dependency_record *record = dependency_record_of (state);
  EXPECT_NE (record, nullptr);
  EXPECT_EQ (dependency_record_of (state), record);
}

// Setting deps_kind to 2 turns dependency output on, so the record exists for every test.
// settings() lets a test change options after SetUp, and rules() captures the make text at the
// given width.
class MakeRules : public PreprocessorHost
{
protected:
  dependency_record *record;
  void SetUp () override
  {
    PreprocessorHost::SetUp ();
    create (lang_c17);
    get_preprocessor_settings (state)->deps_kind = 2;
    record = dependency_record_of (state);
  }
  preprocessor_settings &settings () { return state->settings; }
  void push (std::initializer_list<const char *> dependencies)
  {
    for (const char *name : dependencies)
      deps_push_dependency (record, name);
  }
  std::string rules (unsigned width = 0)
  {
    return captured (
        [&] (FILE *f) { deps_emit_make_rules (state, f, width); });
  }
};

TEST_F (MakeRules, TargetsColonDependencies)
{
  deps_target_from_source (record, "src/main.c");
  // The first dependency is the main file. It appears in the rule but never gets a phony rule;
  // each later header does, with the same make quoting.
  push ({ "src/main.c", "my file#1$.h", "plain.h" });
  EXPECT_EQ (rules (), "main.o: src/main.c my\\ file\\#1$$.h plain.h\n");
  settings ().deps_phony_rules = true;
  EXPECT_EQ (rules (), "main.o: src/main.c my\\ file\\#1$$.h plain.h\n"
                       "my\\ file\\#1$$.h:\n"
                       "plain.h:\n");
}

TEST_F (MakeRules, NoDependenciesNoRule)
{
  // A target with no dependencies yields no rule at all, in make mode and in JSON mode alike.
  deps_target_from_source (record, "main.c");
  EXPECT_EQ (rules (), "");
  settings ().deps_output_format = 1;
  EXPECT_EQ (rules (), "");
}

TEST_F (MakeRules, LongRulesWrapBeforeTheWordThatWouldPassTheWidth)
{
  deps_push_target (record, "target.o", 1);
  push ({ "aaaaaaaaaa.h", "bbbbbbbbbb.h", "cccccccccc.h", "dddddddddd.h",
          "eeeeeeeeee.h", "ffffffffff.h" });
  // "target.o:" is 9 columns and each " xxxxxxxxxx.h" adds 13. After four headers the line is at
  // 61, and a fifth would pass 72, so " \\" ends the line. The continuation line starts with one
  // space.
  EXPECT_EQ (rules (72), "target.o: aaaaaaaaaa.h bbbbbbbbbb.h cccccccccc.h "
                         "dddddddddd.h \\\n"
                         " eeeeeeeeee.h ffffffffff.h\n");
  // Widths below 34 are raised to 34.
  EXPECT_EQ (rules (5), "target.o: aaaaaaaaaa.h bbbbbbbbbb.h \\\n"
                        " cccccccccc.h dddddddddd.h \\\n"
                        " eeeeeeeeee.h ffffffffff.h\n");
  EXPECT_EQ (rules (5), rules (34));
}

TEST_F (MakeRules, ModuleLines)
{
  settings ().deps_module_lines = true;
  deps_push_target (record, "x.o", 1);
  // The third argument marks a header unit and the fourth an interface, as the JSON tests show.
  deps_add_module_target (record, "foo:part", "gcm cache/foo.gcm", 0, 1);
  deps_push_module_import (record, "bar");
  deps_push_module_import (record, "b z");
  push ({ "x.cc" });
  // The gcm file joins the targets. The imports become ".c++m" prerequisites, and the module's own
  // ".c++m" name is phony and depends on the gcm. The gcm gets an order-only prerequisite on x.o,
  // and CXX_IMPORTS lists the imports. ':' in "foo:part" is not quoted.
  EXPECT_EQ (rules (), "x.o gcm\\ cache/foo.gcm: x.cc\n"
                       "x.o gcm\\ cache/foo.gcm: bar.c++m b\\ z.c++m\n"
                       "foo:part.c++m: gcm\\ cache/foo.gcm\n"
                       ".PHONY: foo:part.c++m\n"
                       "gcm\\ cache/foo.gcm:| x.o\n"
                       "CXX_IMPORTS += bar.c++m b\\ z.c++m\n");
}

TEST_F (MakeRules, HeaderUnitHasNoOrderOnlyRule)
{
  settings ().deps_module_lines = true;
  deps_push_target (record, "h.o", 1);
  deps_add_module_target (record, "./h.h", "h.gcm", 1, 0);
  // This header unit has no dependencies, so only its ".c++m" and .PHONY lines appear: no target
  // rule, no order-only line and no CXX_IMPORTS.
  EXPECT_EQ (rules (), "./h.h.c++m: h.gcm\n"
                       ".PHONY: ./h.h.c++m\n");
}

// Beside the module JSON the rules always carry their phony rules.
TEST_F (MakeRules, JsonModeWritesPhonyRulesAndNoModuleLines)
{
  // deps_module_lines is ignored in JSON mode. The phony rule for y.h appears even though
  // deps_phony_rules is left off here, while TargetsColonDependencies needs it set.
  settings ().deps_module_lines = true;
  settings ().deps_output_format = 1;
  deps_push_target (record, "x.o", 1);
  deps_add_module_target (record, "foo", "foo.gcm", 0, 1);
  deps_push_module_import (record, "bar");
  push ({ "x.cc", "y.h" });
  EXPECT_EQ (rules (), "x.o: x.cc y.h\ny.h:\n");
}

// The fixture tree on disk, with names that make would misread unquoted,
// and GNU make run over each rule file in it.
class MakeReadsRules : public MakeRules
{
protected:
  std::string dir;
  void SetUp () override
  {
    MakeRules::SetUp ();
    // GTEST_SKIP in SetUp skips the test body, but TearDown still runs with dir empty. That is why
    // TearDown runs its rm only when dir was set.
    if (system ("make --version 2>/dev/null | grep -q '^GNU Make'") != 0)
      GTEST_SKIP () << "GNU make is not available";
    char pattern[] = "/tmp/tav-mkdeps-XXXXXX";
    // mkdtemp rewrites the X's in pattern in place, so pattern holds the real directory name
    // afterwards.
    ASSERT_NE (mkdtemp (pattern), nullptr);
    dir = pattern;
    mkdir ((dir + "/inc").c_str (), 0700);
    for (const char *name : { "main.c", "inc/my file#1$.h", "sp ace.h",
                              "hash#.h", "plain.h" })
      touch (name);
  }
  void TearDown () override
  {
    std::string command = "rm -rf '" + dir + "'";
    if (!dir.empty ())
      EXPECT_EQ (system (command.c_str ()), 0);
    MakeRules::TearDown ();
  }
  void touch (const std::string &name)
  {
    // Writing an empty string through a temporary ofstream creates or truncates the file and
    // closes it at the end of the statement.
    std::ofstream (dir + "/" + name) << "";
  }
  // Writes the rules and CHECK (the recipes) and runs make -n on GOALS;
  // returns make's output and its exit status.
  std::pair<std::string, int> run_make (const std::string &check,
                                        const std::string &goals)
  {
    // Rules are written at width 72, so make also has to read the wrapped continuation lines.
    // Under -n make prints recipes instead of running them, even those marked '@'.
    std::ofstream (dir + "/rules.mk") << rules (72);
    std::ofstream (dir + "/check.mk") << check;
    std::string command = "cd '" + dir
                          + "' && make -n -f rules.mk -f check.mk " + goals
                          + " 2>&1";
    FILE *pipe = popen (command.c_str (), "r");
    std::string output;
    char chunk[256];
    size_t n;
    while ((n = fread (chunk, 1, sizeof chunk, pipe)) > 0)
      output.append (chunk, n);
    int status = pclose (pipe);
    return { output, WIFEXITED (status) ? WEXITSTATUS (status) : -1 };
  }
  void push_fixture ()
  {
    push ({ "main.c", "inc/my file#1$.h", "sp ace.h", "hash#.h", "plain.h" });
  }
};

// Matches any .o goal and prints its name and $^. Under -n the echoed command itself appears,
// which is why expected output starts with "echo". Matching names in $^ shows that make undid the
// quoting.
const char build_recipe[] = "%.o:\n\t@echo 'build [$@] from [$^]'\n";
const char fixture_prerequisites[]
    = "main.c inc/my file#1$.h sp ace.h hash#.h plain.h";

TEST_F (MakeReadsRules, DefaultTarget)
{
  deps_target_from_source (record, "main.c");
  push_fixture ();
  auto [output, status] = run_make (build_recipe, "main.o");
  EXPECT_EQ (status, 0) << output;
  EXPECT_EQ (output, std::string ("echo 'build [main.o] from [")
                         + fixture_prerequisites + "]'\n");
}

// -MT takes the target as written for make, -MQ quotes it.
TEST_F (MakeReadsRules, GivenAndQuotedTargets)
{
  // "$(OBJ)t.o" is written as given, so make expands it to "out/t.o". The quoted "$(OBJ)q.o" keeps
  // its literal '$', which is why the shell passes it as a goal inside single quotes.
  deps_push_target (record, "$(OBJ)q.o", 1);
  deps_push_target (record, "$(OBJ)t.o", 0);
  deps_push_target (record, "out dir/s.o", 1);
  push_fixture ();
  auto [output, status]
      = run_make (build_recipe, "OBJ=out/ out/t.o '$(OBJ)q.o' 'out dir/s.o'");
  EXPECT_EQ (status, 0) << output;
  std::string from = std::string (" from [") + fixture_prerequisites + "]'\n";
  EXPECT_EQ (output, "echo 'build [out/t.o]" + from + "echo 'build [$(OBJ)q.o]"
                         + from + "echo 'build [out dir/s.o]" + from);
}

// Without phony rules a header that went away stops make; with them the
// rule file still works.
TEST_F (MakeReadsRules, PhonyRulesSurviveARemovedHeader)
{
  deps_target_from_source (record, "main.c");
  push_fixture ();
  // With the header gone and no phony rules, make has no rule for it and fails. The second run
  // adds empty phony rules, so the same goal succeeds and $^ still lists the removed name.
  unlink ((dir + "/inc/my file#1$.h").c_str ());
  auto [output, status] = run_make (build_recipe, "main.o");
  EXPECT_NE (status, 0);
  EXPECT_NE (output.find ("No rule to make target 'inc/my file#1$.h'"),
             std::string::npos)
      << output;

  settings ().deps_phony_rules = true;
  std::tie (output, status) = run_make (build_recipe, "main.o");
  EXPECT_EQ (status, 0) << output;
  EXPECT_EQ (output, std::string ("echo 'build [main.o] from [")
                         + fixture_prerequisites + "]'\n");
}

// A missing header recorded as a dependency is something make can build.
TEST_F (MakeReadsRules, MissingHeaderBecomesAPrerequisite)
{
  deps_target_from_source (record, "main.c");
  push ({ "main.c", "gen $#.h" });
  // The %.h rule lets make build the missing header. It runs before main.o's recipe because the
  // header is a prerequisite.
  auto [output, status] = run_make (
      std::string (build_recipe) + "%.h:\n\t@echo 'generate [$@]'\n",
      "main.o");
  EXPECT_EQ (status, 0) << output;
  EXPECT_EQ (output, "echo 'generate [gen $#.h]'\n"
                     "echo 'build [main.o] from [main.c gen $#.h]'\n");
}

TEST_F (MakeReadsRules, ModuleLines)
{
  settings ().deps_module_lines = true;
  deps_push_target (record, "x.o", 1);
  deps_add_module_target (record, "foo", "cache dir/foo$.gcm", 0, 1);
  deps_push_module_import (record, "b#r");
  push_fixture ();
  // The import "b#r.c++m" is built first. x.o and the gcm both list the fixture files plus the
  // import, and the show goal prints CXX_IMPORTS with '#' read back unquoted.
  auto [output, status] = run_make (
      "%.o:\n\t@echo 'build [$@] from [$^]'\n"
      "%.gcm:\n\t@echo 'module [$@] from [$^]'\n"
      "%.c++m:\n\t@echo 'import [$@]'\n"
      "show:\n\t@echo 'imports [$(CXX_IMPORTS)]'\n",
      "x.o 'cache dir/foo$.gcm' show");
  EXPECT_EQ (status, 0) << output;
  std::string from = std::string (fixture_prerequisites) + " b#r.c++m]'\n";
  EXPECT_EQ (output, "echo 'import [b#r.c++m]'\n"
                     "echo 'build [x.o] from ["
                         + from + "echo 'module [cache dir/foo$.gcm] from ["
                         + from + "echo 'imports [b#r.c++m]'\n");
}

TEST_F (MakeReadsRules, JsonModeRules)
{
  // The rules written in JSON mode must also be readable by make.
  settings ().deps_output_format = 1;
  deps_target_from_source (record, "main.c");
  push_fixture ();
  auto [output, status] = run_make (build_recipe, "main.o");
  EXPECT_EQ (status, 0) << output;
  EXPECT_EQ (output, std::string ("echo 'build [main.o] from [")
                         + fixture_prerequisites + "]'\n");
}

// Module-dependency JSON.

std::string
module_json (const dependency_record *record)
{
  return captured ([&] (FILE *f) { deps_emit_module_json (record, f); });
}

TEST (ModuleJson, EmptyRecord)
{
  record_owner r;
  // The requires array is always written, even when empty. primary-output, outputs and provides
  // are left out when there is nothing to put in them.
  EXPECT_EQ (module_json (r.record), "{\n\"rules\": [\n{\n"
                                     "\"requires\": [\n]\n}\n],\n"
                                     "\"version\": 0,\n\"revision\": 0\n}\n");
}

TEST (ModuleJson, EveryMember)
{
  record_owner r;
  deps_push_output (r.record, "x.o", 1);
  deps_push_output (r.record, "x.ddi", 0);
  deps_push_output (r.record, "x.gcm", 0);
  deps_add_module_target (r.record, "foo", "x.gcm", 0, 1);
  deps_push_module_import (r.record, "bar");
  deps_push_module_import (r.record, "baz");
  // Members appear in a fixed order, and the fourth argument of 1 becomes "is-interface": true.
  // Entries in requires are separated by "}\n,\n".
  EXPECT_EQ (module_json (r.record), "{\n"
                                     "\"rules\": [\n"
                                     "{\n"
                                     "\"primary-output\": \"x.o\",\n"
                                     "\"outputs\": [\n"
                                     "\"x.ddi\",\n"
                                     "\"x.gcm\"\n"
                                     "],\n"
                                     "\"provides\": [\n"
                                     "{\n"
                                     "\"logical-name\": \"foo\",\n"
                                     "\"is-interface\": true\n"
                                     "}\n"
                                     "],\n"
                                     "\"requires\": [\n"
                                     "{\n"
                                     "\"logical-name\": \"bar\"\n"
                                     "}\n,\n"
                                     "{\n"
                                     "\"logical-name\": \"baz\"\n"
                                     "}\n"
                                     "]\n"
                                     "}\n"
                                     "],\n"
                                     "\"version\": 0,\n"
                                     "\"revision\": 0\n"
                                     "}\n");
}

// Awkward names, including bytes that are not UTF-8, come back through
// python's json reader exactly (the stray bytes as code points of their
// value).
TEST (ModuleJson, PythonReadsItBack)
{
  record_owner r;
  // The names include a quote, a backslash, a tab, a control byte, valid multibyte UTF-8, bytes
  // that are not valid UTF-8 and DEL. The script below gives the exact text expected for each.
  deps_push_output (r.record, "q\"b\\s\tc\x01.o", 1);
  deps_push_output (r.record, "caf\xc3\xa9 \xf0\x9f\x98\x80.o", 0);
  deps_add_module_target (r.record, "bad\xff\xc3(\xed\xa0\x80", "m.gcm", 0,
                          0);
  deps_push_module_import (r.record, "imp\x7f");
  char path[] = "/tmp/tav-mkdeps-json-XXXXXX";
  int fd = mkstemp (path);
  ASSERT_GE (fd, 0);
  // fdopen takes over the descriptor, so the single fclose both flushes the JSON and closes the
  // descriptor from mkstemp.
  FILE *f = fdopen (fd, "w");
  deps_emit_module_json (r.record, f);
  fclose (f);
  std::string script
      = "import json,sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "rule = d['rules'][0]\n"
        "ok = (rule['primary-output'] == 'q\"b\\\\s\\tc\\x01.o'\n"
        "      and rule['outputs'] == ['caf\\u00e9 \\U0001f600.o']\n"
        "      and rule['provides'] == [{'logical-name':\n"
        "          'bad\\u00ff\\u00c3(\\u00ed\\u00a0\\u0080',\n"
        "          'is-interface': False}]\n"
        "      and rule['requires'] == [{'logical-name': 'imp\\x7f'}]\n"
        "      and d['version'] == 0 and d['revision'] == 0)\n"
        "sys.exit(0 if ok else 1)\n";
  std::string script_path = std::string (path) + ".py";
  std::ofstream (script_path) << script;
  // TAV_PYTHON names the interpreter. The script exits 0 only if every field matches, so system's
  // status carries the result.
  std::string command = std::string (TAV_PYTHON) + " '" + script_path + "' '"
                        + path + "'";
  EXPECT_EQ (system (command.c_str ()), 0);
  unlink (path);
  unlink (script_path.c_str ());
}

// The binary dependency list.

std::string
u64 (uint64_t value)
{
  // The eight bytes are copied in host byte order, which is the layout the list is expected to use
  // for every count and length.
  return std::string (reinterpret_cast<const char *> (&value), 8);
}

TEST (DependencyList, WrittenAsCountsAndBytes)
{
  record_owner r;
  deps_push_dependency (r.record, "a.h");
  deps_push_dependency (r.record, "bc.h");
  int result = 1;
  std::string bytes = captured (
      [&] (FILE *f) { result = deps_write_list (r.record, f); });
  EXPECT_EQ (result, 0);
  // The list is the name count followed, for each name, by its length and its bytes with no
  // terminator: 2, then 3 "a.h", then 4 "bc.h". A return of 0 means success.
  EXPECT_EQ (bytes, u64 (2) + u64 (3) + "a.h" + u64 (4) + "bc.h");
}

int
read_list (dependency_record *record, const std::string &bytes,
           const char *self)
{
  // The stream is opened read-only, so const_cast only satisfies fmemopen's signature and the
  // string is never written.
  FILE *f = fmemopen (const_cast<char *> (bytes.data ()), bytes.size (), "r");
  int result = deps_read_list (record, f, self);
  fclose (f);
  return result;
}

TEST (DependencyList, ReadBackWithoutTheFileItself)
{
  std::string long_name (700, 'n');
  // The count of 4 covers a.h, the file itself, a 700-byte name and an empty name.
  std::string bytes = u64 (4) + u64 (3) + "a.h" + u64 (5) + "pch.h"
                      + u64 (long_name.size ()) + long_name + u64 (0);
  record_owner r;
  // The entry equal to self ("pch.h") and the empty entry are dropped, leaving two.
  EXPECT_EQ (read_list (r.record, bytes, "pch.h"), 0);
  EXPECT_EQ (names (r.record->dependencies),
             (std::vector<std::string>{ "a.h", long_name }));
  record_owner anonymous;
  // With no self name the read still succeeds but stores no dependency at all.
  EXPECT_EQ (read_list (anonymous.record, bytes, nullptr), 0);
  EXPECT_EQ (anonymous.record->dependencies.count, 0u);
}

TEST (DependencyList, ShortOrCorruptInputFails)
{
  // Cases that must fail: empty input, a count cut to 5 bytes, fewer entries than counted, a
  // length past the remaining bytes, and lengths at or near UINT64_MAX or 2^40 with one byte
  // behind them.
  const std::string cases[] = {
    "",
    u64 (1).substr (0, 5),
    u64 (2) + u64 (3) + "a.h",
    u64 (1) + u64 (10) + "short",
    u64 (1) + u64 (UINT64_MAX) + "x",
    u64 (1) + u64 (UINT64_MAX - 100) + "x",
    u64 (1) + u64 (uint64_t (1) << 40) + "x",
  };
  for (auto &bytes : cases)
    {
      record_owner r;
      EXPECT_EQ (read_list (r.record, bytes, "self.h"), -1) << bytes.size ();
    }
}

TEST (DependencyList, ShortWriteFails)
{
  record_owner r;
  deps_push_dependency (r.record, "a.h");
  char room[12];
  FILE *f = fmemopen (room, sizeof room, "w");
  // One entry needs 8 + 8 + 3 = 19 bytes but only 12 fit. With buffering off, the failure shows up
  // inside deps_write_list rather than at fclose.
  setvbuf (f, nullptr, _IONBF, 0);
  EXPECT_EQ (deps_write_list (r.record, f), -1);
  fclose (f);
}

// The end-of-run outputs go only where they are wanted.
TEST_F (MakeRules, OutputsAtTheEndOfARun)
{
  deps_target_from_source (record, "main.c");
  push ({ "main.c" });
  // The second and third arguments are the make and JSON streams, and a null stream is skipped.
  // JSON comes out only when deps_output_format is 1, and make rules stop once deps_kind is 0.
  std::string json = captured (
      [&] (FILE *f) { write_dependency_outputs (state, nullptr, f); });
  EXPECT_EQ (json, "");
  settings ().deps_output_format = 1;
  json = captured (
      [&] (FILE *f) { write_dependency_outputs (state, nullptr, f); });
  EXPECT_EQ (json, module_json (record));
  std::string make = captured (
      [&] (FILE *f) { write_dependency_outputs (state, f, nullptr); });
  EXPECT_EQ (make, "main.o: main.c\n");
  settings ().deps_kind = 0;
  make = captured (
      [&] (FILE *f) { write_dependency_outputs (state, f, nullptr); });
  EXPECT_EQ (make, "");
}

} // namespace
