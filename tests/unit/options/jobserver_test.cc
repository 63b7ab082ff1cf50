// The jobserver client: what it makes of MAKEFLAGS, the cleaned MAKEFLAGS
// of an unreachable jobserver, and tokens through real pipes and fifos.
#include "options/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every error_text starts with this prefix; the cases below hold only what follows it.
const char unavailable[] = "jobserver is not available: ";
// Kept with its %< %> marks, as error_text holds the message before any formatting.
const char no_access[]
  = "cannot access %<--jobserver-auth=%> file descriptors";

// Maps null to "(null)" so that nullable C strings can be compared and printed by EXPECT_EQ.
std::string
text (const char *owned)
{
  return owned ? owned : "(null)";
}

// Each test sets MAKEFLAGS itself and leaves the variable as it found it.
class Jobserver : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // had_makeflags tells an unset variable from an empty one, so TearDown can restore either
    // state exactly.
    const char *value = getenv ("MAKEFLAGS");
    had_makeflags = value != nullptr;
    if (value)
      saved = value;
  }

  void
  TearDown () override
  {
    if (had_makeflags)
      setenv ("MAKEFLAGS", saved.c_str (), 1);
    else
      unsetenv ("MAKEFLAGS");
    // Only ends still open are closed; close_write_end sets its slot to -1 so the same descriptor
    // is not closed twice.
    for (int fd : fds)
      if (fd >= 0)
        close (fd);
  }

  static void
  set_makeflags (const std::string &value)
  {
    setenv ("MAKEFLAGS", value.c_str (), 1);
  }

  // A pipe whose ends the fixture closes; "R,W" names it in MAKEFLAGS.
  std::string
  make_pipe (int flags = 0)
  {
    // pipe2 fills fds, so the fixture owns both ends; tests pass O_NONBLOCK so that reading an
    // empty pipe returns at once.
    EXPECT_EQ (pipe2 (fds, flags), 0);
    return std::to_string (fds[0]) + "," + std::to_string (fds[1]);
  }

  void
  close_write_end ()
  {
    close (fds[1]);
    fds[1] = -1;
  }

  bool had_makeflags = false;
  std::string saved;
  int fds[2] = { -1, -1 };
};

struct makeflags_case
{
  const char *makeflags; // null: unset
  bool active;
  const char *error;     // after the common prefix; null: none
  const char *cleaned;   // null: none
  // The descriptors the client should have parsed, -1 where none were given.
  int read_fd;
  int write_fd;
  const char *fifo_path; // null: none
};

TEST_F (Jobserver, MakeflagsWithoutUsableDescriptors)
{
  // Unusable descriptors remove just that --jobserver-auth= word from MAKEFLAGS and keep the
  // spaces around it: "-j4 --jobserver-auth=-2,5 -k --x" becomes "MAKEFLAGS=-j4  -k --x" with two
  // spaces. The last auth word wins: two fifos give /tmp/b, while a pair after a fifo keeps the
  // fifo word and drops only the pair. A fifo path is accepted without being opened.
  const makeflags_case cases[] = {
    { nullptr, false, "%<MAKEFLAGS%> environment variable is unset", nullptr,
      -1, -1, nullptr },
    { "-j4 -k", false, "%<--jobserver-auth=%> is not present in %<MAKEFLAGS%>",
      nullptr, -1, -1, nullptr },
    { "", false, "%<--jobserver-auth=%> is not present in %<MAKEFLAGS%>",
      nullptr, -1, -1, nullptr },
    { "-j4 --jobserver-auth=0,4", false, no_access, "MAKEFLAGS=-j4 ", 0, 4,
      nullptr },
    { "-j4 --jobserver-auth=-2,5 -k --x", false, no_access,
      "MAKEFLAGS=-j4  -k --x", -2, 5, nullptr },
    { "--jobserver-auth=3 -j2", false, no_access, "MAKEFLAGS= -j2", 3, -1,
      nullptr },
    { "--jobserver-auth=", false, no_access, "MAKEFLAGS=", -1, -1, nullptr },
    { "-k --jobserver-auth=x,y", false, no_access, "MAKEFLAGS=-k ", -1, -1,
      nullptr },
    { "--jobserver-auth=fifo:/tmp/js -j8", true, nullptr, nullptr, -1, -1,
      "/tmp/js" },
    { "-j8 --jobserver-auth=fifo:/tmp/js", true, nullptr, nullptr, -1, -1,
      "/tmp/js" },
    { "--jobserver-auth=fifo:/tmp/a --jobserver-auth=fifo:/tmp/b -j3", true,
      nullptr, nullptr, -1, -1, "/tmp/b" },
    { "--jobserver-auth=fifo:/tmp/a --jobserver-auth=0,0", false, no_access,
      "MAKEFLAGS=--jobserver-auth=fifo:/tmp/a ", 0, 0, nullptr },
  };
  for (const makeflags_case &c : cases)
    {
      if (c.makeflags)
        set_makeflags (c.makeflags);
      else
        unsetenv ("MAKEFLAGS");
      // Built only after MAKEFLAGS is set, since every field checked here comes out of that
      // construction.
      jobserver_client client;
      SCOPED_TRACE (c.makeflags ? c.makeflags : "(unset)");
      EXPECT_EQ (client.is_active, c.active);
      EXPECT_EQ (text (client.error_text),
                 c.error ? std::string (unavailable) + c.error : "(null)");
      EXPECT_EQ (text (client.cleaned_makeflags), text (c.cleaned));
      EXPECT_EQ (client.read_fd, c.read_fd);
      EXPECT_EQ (client.write_fd, c.write_fd);
      EXPECT_EQ (text (client.fifo_path), text (c.fifo_path));
      // Construction never opens a fifo or connects; that waits for connect.
      EXPECT_EQ (client.fifo_fd, -1);
      EXPECT_FALSE (client.is_connected);
    }
}

TEST_F (Jobserver, OpenPipeIsActive)
{
  // Both ends are really open, so the client takes the pair as it is and keeps no cleaned
  // MAKEFLAGS.
  set_makeflags ("-j4 --jobserver-auth=" + make_pipe () + " -k");
  jobserver_client client;
  EXPECT_TRUE (client.is_active);
  EXPECT_EQ (client.error_text, nullptr);
  EXPECT_EQ (client.cleaned_makeflags, nullptr);
  EXPECT_EQ (client.read_fd, fds[0]);
  EXPECT_EQ (client.write_fd, fds[1]);
  EXPECT_EQ (client.fifo_path, nullptr);
}

TEST_F (Jobserver, ClosedDescriptorIsDroppedFromMakeflags)
{
  const std::string pair = make_pipe ();
  // With one end closed the pair fails just like descriptors that were never open, giving the same
  // error and the same cleaned text.
  close_write_end ();
  const struct
  {
    std::string makeflags;
    std::string cleaned;
  } cases[] = {
    { "-j4 --jobserver-auth=" + pair, "MAKEFLAGS=-j4 " },
    { "-j4 --jobserver-auth=" + pair + " -k --foo=1",
      "MAKEFLAGS=-j4  -k --foo=1" },
    { "--jobserver-auth=fifo:/x --jobserver-auth=" + pair,
      "MAKEFLAGS=--jobserver-auth=fifo:/x " },
  };
  for (const auto &c : cases)
    {
      set_makeflags (c.makeflags);
      jobserver_client client;
      SCOPED_TRACE (c.makeflags);
      EXPECT_FALSE (client.is_active);
      EXPECT_EQ (text (client.error_text), std::string (unavailable) + no_access);
      EXPECT_EQ (text (client.cleaned_makeflags), c.cleaned);
      // fifo_path stays null even in the third case, because the last auth word is the pair, not
      // the fifo.
      EXPECT_EQ (client.fifo_path, nullptr);
    }
}

// A number beyond int must not wrap round to an open descriptor.
TEST_F (Jobserver, OversizedDescriptorIsRefused)
{
  make_pipe ();
  // 2^32 plus an open descriptor would equal that descriptor if cut down to 32 bits; the client
  // must refuse it and drop the whole word, leaving "MAKEFLAGS=".
  const long long wrap = 1LL << 32;
  set_makeflags ("--jobserver-auth=" + std::to_string (wrap + fds[0]) + ","
                 + std::to_string (wrap + fds[1]));
  jobserver_client client;
  EXPECT_FALSE (client.is_active);
  EXPECT_EQ (text (client.cleaned_makeflags), "MAKEFLAGS=");
}

TEST_F (Jobserver, EmptyNonBlockingPipeHasNoToken)
{
  set_makeflags ("--jobserver-auth=" + make_pipe (O_NONBLOCK));
  jobserver_client client;
  ASSERT_TRUE (client.is_active);
  // For a pipe connect marks the client connected but opens no fifo, so fifo_fd stays -1.
  client.connect ();
  EXPECT_TRUE (client.is_connected);
  EXPECT_EQ (client.fifo_fd, -1);
  // The pipe is empty and non-blocking, so get_token returns false at once instead of waiting.
  EXPECT_FALSE (client.get_token ());
}

TEST_F (Jobserver, TokenRoundTripThroughPipe)
{
  set_makeflags ("--jobserver-auth=" + make_pipe (O_NONBLOCK));
  jobserver_client client;
  ASSERT_TRUE (client.is_active);
  client.connect ();
  // A returned token is the byte 'G' written to the write end; reading fds[0] directly takes it
  // back out of the pipe.
  client.return_token ();
  char byte = 0;
  ASSERT_EQ (read (fds[0], &byte, 1), 1);
  EXPECT_EQ (byte, 'G');
  client.return_token ();
  // The second returned token is read by get_token; the next call finds the pipe empty again.
  EXPECT_TRUE (client.get_token ());
  EXPECT_FALSE (client.get_token ());
  client.disconnect ();
}

TEST_F (Jobserver, TokenRoundTripThroughFifo)
{
  // The fifo lives in a fresh directory, so the test can remove both afterwards.
  char dir[] = "/tmp/jobserver-test-XXXXXX";
  ASSERT_NE (mkdtemp (dir), nullptr);
  const std::string path = std::string (dir) + "/fifo";
  ASSERT_EQ (mkfifo (path.c_str (), 0600), 0);
  set_makeflags ("-j2 --jobserver-auth=fifo:" + path + " -k");
  {
    jobserver_client client;
    ASSERT_TRUE (client.is_active);
    EXPECT_EQ (text (client.fifo_path), path);
    // Here connect opens the fifo itself, so fifo_fd becomes a real descriptor.
    client.connect ();
    EXPECT_TRUE (client.is_connected);
    ASSERT_GE (client.fifo_fd, 0);
    // An empty fifo gives false rather than waiting; two returned tokens then allow two reads, and
    // a third finds nothing.
    EXPECT_FALSE (client.get_token ());
    client.return_token ();
    client.return_token ();
    EXPECT_TRUE (client.get_token ());
    EXPECT_TRUE (client.get_token ());
    EXPECT_FALSE (client.get_token ());
    client.disconnect ();
    EXPECT_EQ (client.fifo_fd, -1);
  }
  // The inner block has already destroyed the client before the fifo and its directory are
  // removed.
  unlink (path.c_str ());
  rmdir (dir);
}

using JobserverDeathTest = Jobserver;

TEST_F (JobserverDeathTest, UnexpectedSystemCallResultsAreInternal)
{
  set_makeflags ("--jobserver-auth=fifo:/nonexistent/fifo");
  // disconnect on a client whose fifo path cannot exist ends the process with an internal error
  // naming disconnect and its location.
  EXPECT_DEATH (
    {
      jobserver_client client;
      client.disconnect ();
    },
    "in disconnect, at opts-common:2151");
  set_makeflags ("--jobserver-auth=" + make_pipe ());
  jobserver_client client;
  ASSERT_TRUE (client.is_active);
  // Crossed ends fail with EBADF; closed descriptors would be reused by the
  // death test's own pipe.
  std::swap (client.read_fd, client.write_fd);
  // Each call on the crossed ends must end in an internal error naming that method; the death
  // tests run in a child, so the parent's client stays as it is.
  EXPECT_DEATH (client.get_token (), "in get_token, at opts-common:2164");
  EXPECT_DEATH (client.return_token (), "in return_token, at opts-common:2177");
}

} // namespace
