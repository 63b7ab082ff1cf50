// Spawning a three-stage pipeline of small programs through the pipeline
// library, beside the same pipeline run by /bin/sh, in one run: the shell
// figure is the reference for what starting the processes costs anyway.
#include "utility/pex.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/wait.h>

namespace {

// Each argv array ends with a null pointer, and the casts give string literals the char * type the
// library takes.
char *echo_argv[] = { (char *) "echo", (char *) "pipeline", nullptr };
char *tr_argv[] = { (char *) "tr", (char *) "a-z", (char *) "A-Z", nullptr };
char *cat_argv[] = { (char *) "cat", nullptr };
// The same three programs as one shell command, as the reference run.
char *sh_argv[] = { (char *) "sh", (char *) "-c",
                    (char *) "echo pipeline | tr a-z A-Z | cat", nullptr };

struct stage
{
  const char *executable;
  char **argv;
};

void
run_pipeline (benchmark::State &state, const stage *stages, int count)
{
  for (auto _ : state)
    {
      // A new pipeline each iteration, so creating and releasing it counts in the time.
      pex_pipeline *pex = pex_create (PEX_VIA_PIPES, "bench", nullptr);
      int errnum;
      for (int i = 0; i < count; i++)
        {
          // Only the last stage is marked final and writes to /dev/null; earlier stages name no
          // output file.
          int flags = i == count - 1 ? PEX_FINAL_STAGE : 0;
          const char *out = i == count - 1 ? "/dev/null" : nullptr;
          if (pex_run_stage (pex, flags, stages[i].executable, stages[i].argv,
                             out, nullptr, &errnum))
            {
              state.SkipWithError ("stage failed to start");
              break;
            }
        }
      // Three entries, the most stages any caller here passes.
      int statuses[3];
      if (!pex_get_status (pex, count, statuses))
        state.SkipWithError ("wait failed");
      // A stage killed by a signal fails WIFEXITED, and one that exits nonzero fails the status
      // test; either marks the run as an error.
      for (int i = 0; i < count; i++)
        if (!WIFEXITED (statuses[i]) || WEXITSTATUS (statuses[i]) != 0)
          state.SkipWithError ("stage failed");
      pex_release (pex);
    }
}

void
BM_pipeline_three_stages (benchmark::State &state)
{
  static const stage stages[] = {
    { "/bin/echo", echo_argv },
    { "/usr/bin/tr", tr_argv },
    { "/bin/cat", cat_argv },
  };
  run_pipeline (state, stages, 3);
}
// The work happens in child processes, so the benchmark process's own CPU time would miss it; wall
// time is measured instead.
BENCHMARK (BM_pipeline_three_stages)->UseRealTime ();

void
BM_pipeline_three_stages_by_sh (benchmark::State &state)
{
  // A single stage, so the shell is both the first and the final stage and its output goes to
  // /dev/null.
  static const stage stages[] = { { "/bin/sh", sh_argv } };
  run_pipeline (state, stages, 1);
}
BENCHMARK (BM_pipeline_three_stages_by_sh)->UseRealTime ();

} // namespace
