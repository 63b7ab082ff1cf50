/* The stack walk, its skip and stop rules, and the lazy search for the
   running executable.  */
#include "stacktrace/elf-reader.h"
#include "stacktrace/stacktrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// Collects what one walk reports: each frame's function name in order, each error as its message
// and number, and a frame count after which record_frame asks the walk to stop.
struct walk_log
{
  std::vector<std::string> names;
  std::vector<std::pair<std::string, int>> errors;
  // Zero means the walk is never stopped by the callback; otherwise the callback returns 42 once
  // this many names are stored.
  int stop_after = 0;
};

// Frame callback: stores the function name, or an empty string for a frame without one. It returns
// 42 once stop_after is reached and 0 otherwise, and NonZeroFrameResultStopsTheWalk expects that
// 42 back from stackscan_walk.
int
record_frame (void *data, uint64_t, const char *, int, const char *function)
{
  auto *log = static_cast<walk_log *> (data);
  log->names.push_back (function ? function : "");
  return log->stop_after && (int) log->names.size () >= log->stop_after
             ? 42
             : 0;
}

// Error callback for both stackscan_state_create and stackscan_walk; it appends the message with
// its number, so tests can check errors in the order they came.
void
record_error (void *data, const char *message, int errnum)
{
  static_cast<walk_log *> (data)->errors.emplace_back (message, errnum);
}

// Passes 0 as the second argument, where ThreadedStateServesSeveralThreadsAtOnce passes 1. Errors
// raised during creation go to LOG. EXPECT_NE is used rather than ASSERT_NE because gtest's ASSERT
// macros only work in functions returning void.
stackscan_state *
new_state (walk_log &log, const char *file_name = nullptr)
{
  stackscan_state *state
      = stackscan_state_create (file_name, 0, record_error, &log);
  EXPECT_NE (state, nullptr);
  return state;
}

/* Reading the program and its libraries (with their separate debug files)
   is slow in a sanitized build: the tests that only walk share one state,
   which reads them once.  */
stackscan_state *
shared_state ()
{
  // The log is static because the state keeps a pointer to it for the error callback. A
  // function-local static is initialised once, so every test calling shared_state gets the same
  // state.
  static walk_log creation_log;
  static stackscan_state *state = new_state (creation_log);
  return state;
}

} // namespace

// extern "C" keeps the symbol unmangled, so the reported name matches "walk_test_caller" exactly.
// noinline keeps this a frame of its own. The empty asm after the call makes the call not the last
// action, so the call cannot become a jump that drops this frame.
extern "C" [[gnu::noinline]] int
walk_test_caller (stackscan_state *state, int skip, walk_log *log)
{
  int result = stackscan_walk (state, skip, record_frame, record_error, log);
  asm volatile ("" ::: "memory");
  return result;
}

TEST (StackscanWalk, FirstFrameIsTheCallerOfTheWalk)
{
  walk_log log;
  stackscan_state *state = shared_state ();
  // With skip 0 the first frame is the function that called stackscan_walk. A walk that the
  // callback never stops returns 0.
  EXPECT_EQ (walk_test_caller (state, 0, &log), 0);
  ASSERT_FALSE (log.names.empty ());
  EXPECT_EQ (log.names[0], "walk_test_caller");
  EXPECT_TRUE (log.errors.empty ());
}

TEST (StackscanWalk, SkipBeyondTheStackReportsNothing)
{
  walk_log log;
  stackscan_state *state = shared_state ();
  // A skip larger than any real stack depth yields no frames, and the result is still 0 rather
  // than an error.
  EXPECT_EQ (walk_test_caller (state, 100000, &log), 0);
  EXPECT_TRUE (log.names.empty ());
}

TEST (StackscanWalk, NonZeroFrameResultStopsTheWalk)
{
  walk_log log;
  log.stop_after = 1;
  stackscan_state *state = shared_state ();
  // The callback's non-zero value becomes the walk's result, and no later frame is reported.
  EXPECT_EQ (walk_test_caller (state, 0, &log), 42);
  EXPECT_EQ (log.names.size (), 1u);
}

TEST (StackscanWalk, SkipDropsTheInnermostFrames)
{
  walk_log all, skipped;
  stackscan_state *state = shared_state ();
  walk_test_caller (state, 0, &all);
  walk_test_caller (state, 1, &skipped);
  // Both walks start from the same call site, so their outer frames match. If the full walk has N
  // names, the walk with skip 1 has N-1 of them and starts at the full walk's second name.
  ASSERT_EQ (skipped.names.size () + 1, all.names.size ());
  EXPECT_EQ (skipped.names[0], all.names[1]);
}

TEST (StackscanWalk, ThreadedStateServesSeveralThreadsAtOnce)
{
  walk_log creation;
  // Four threads walk through this one state at the same time, each with its own log. Each log
  // must start with walk_test_caller and hold no errors.
  stackscan_state *state
      = stackscan_state_create (nullptr, 1, record_error, &creation);
  ASSERT_NE (state, nullptr);
  walk_log logs[4];
  std::vector<std::thread> threads;
  // Each log is captured by reference; the array outlives the threads because all of them are
  // joined before the checks.
  for (walk_log &log : logs)
    threads.emplace_back (
        [state, &log] { walk_test_caller (state, 0, &log); });
  for (std::thread &thread : threads)
    thread.join ();
  for (const walk_log &log : logs)
    {
      ASSERT_FALSE (log.names.empty ());
      EXPECT_EQ (log.names[0], "walk_test_caller");
      EXPECT_TRUE (log.errors.empty ());
    }
}

TEST (StackscanFindExecutable, MissingGivenNameFallsBackSilently)
{
  walk_log log;
  // The given file does not exist, yet stackscan_find_executable returns 1 and reports no error.
  stackscan_state *state = new_state (log, "/nonexistent/program");
  EXPECT_EQ (stackscan_find_executable (state, record_error, &log), 1);
  EXPECT_TRUE (log.errors.empty ());
}

TEST (StackscanFindExecutable, UnreadableProgramFailsForGood)
{
  // mkstemp replaces the Xs in place, so path then names the created file.
  char path[] = "/tmp/walk-test-XXXXXX";
  int descriptor = mkstemp (path);
  ASSERT_GE (descriptor, 0);
  // 100 bytes of 'x' make a file that can be read but is not ELF.
  std::string text (100, 'x');
  ASSERT_EQ (write (descriptor, text.data (), text.size ()),
             (ssize_t) text.size ());
  close (descriptor);

  walk_log log;
  stackscan_state *state = new_state (log, path);
  // The walk triggers the search for the executable, which fails. The walk reports no frame and
  // returns 0.
  EXPECT_EQ (walk_test_caller (state, 0, &log), 0);
  unlink (path);
  EXPECT_TRUE (log.names.empty ());
  // The first error comes from the ELF check, with number 0. Any later errors, at least one, must
  // be the general read failure with -1.
  ASSERT_GE (log.errors.size (), 2u);
  EXPECT_EQ (log.errors[0],
             std::make_pair (std::string ("executable file is not ELF"), 0));
  for (size_t i = 1; i < log.errors.size (); ++i)
    EXPECT_EQ (log.errors[i],
               std::make_pair (
                   std::string ("failed to read executable information"), -1));
  // The file is gone by now. The lookup still returns 0, and a null callback is passed, so the
  // callback is not expected to run.
  EXPECT_EQ (stackscan_lookup_symbol (state, 0, nullptr, record_error, &log),
             0);
}

namespace {

// Holds what record_symbol was last given, and how many times it was called, so a test can demand
// exactly one answer.
struct symbol_answer
{
  std::string name;
  uint64_t value = 0;
  int calls = 0;
};

void
record_symbol (void *data, uint64_t, const char *name, uint64_t value,
               uint64_t)
{
  auto *answer = static_cast<symbol_answer *> (data);
  answer->name = name ? name : "";
  answer->value = value;
  ++answer->calls;
}

} // namespace

TEST (StackscanLookupSymbol, NamesAFunctionOfThisProgram)
{
  walk_log log;
  stackscan_state *state = shared_state ();
  symbol_answer answer;
  // Looking up one byte past the function's start must report the function and its start address,
  // so value equals address.
  uint64_t address = (uint64_t) (uintptr_t) &walk_test_caller;
  EXPECT_EQ (stackscan_lookup_symbol (state, address + 1, record_symbol,
                                      record_error, &answer),
             1);
  EXPECT_EQ (answer.calls, 1);
  EXPECT_EQ (answer.name, "walk_test_caller");
  EXPECT_EQ (answer.value, address);
}

TEST (StackscanNodebugLookup, WithoutSymbolsReportsMissingDebugInfo)
{
  walk_log log;
  stackscan_state *state = new_state (log);
  // The state's creation errors go to the same log, so exactly one error in total must appear,
  // with number -1, and no frame is reported.
  EXPECT_EQ (stackscan_nodebug_lookup (state, 0x1234, record_frame,
                                       record_error, &log),
             0);
  ASSERT_EQ (log.errors.size (), 1u);
  EXPECT_EQ (log.errors[0],
             std::make_pair (std::string ("no debug info in ELF executable"),
                             -1));
  EXPECT_TRUE (log.names.empty ());
}
