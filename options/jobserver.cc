/* The make jobserver client.  The drivers only ask whether the announced
   jobserver can be reached from here, so that an unreachable one can be
   dropped from MAKEFLAGS before the link-time programs see it; the token
   operations serve programs that take part in the jobserver.  */
#include "options/jobserver.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/assert-handler.h"
#include "utility/paths.h"

namespace {

const char jobserver_word[] = "--jobserver-auth=";
const size_t jobserver_word_length = sizeof jobserver_word - 1;
const char fifo_prefix[] = "fifo:";
const size_t fifo_prefix_length = sizeof fifo_prefix - 1;
const char token_byte = 'G';

const char *
last_occurrence (const char *text, const char *word)
{
  const char *last = nullptr;
  for (const char *p = strstr (text, word); p; p = strstr (p + 1, word))
    last = p;
  return last;
}

/* Reads a decimal int as a %d conversion would, but refuses a number that
   does not fit rather than storing a truncated descriptor.  */
bool
read_int (const char *text, int *value, const char **end)
{
  char *stop;
  errno = 0;
  long number = strtol (text, &stop, 10);
  if (stop == text || errno == ERANGE || number < INT_MIN || number > INT_MAX)
    return false;
  *value = static_cast<int> (number);
  *end = stop;
  return true;
}

/* The "R,W" descriptor pair; true when both numbers were read.  */
bool
read_descriptor_pair (const char *text, int *read_fd, int *write_fd)
{
  const char *p;
  if (!read_int (text, read_fd, &p) || *p != ',')
    return false;
  return read_int (p + 1, write_fd, &p);
}

/* Whether the announcement after the jobserver word names a jobserver that
   this process can reach; fills the client's descriptors or fifo path.  */
bool
read_announcement (jobserver_client *client, const char *rest)
{
  if (strncmp (rest, fifo_prefix, fifo_prefix_length) == 0)
    {
      const char *path = rest + fifo_prefix_length;
      client->fifo_path = strndup_or_exit (path, strcspn (path, " "));
      return true;
    }
  return (read_descriptor_pair (rest, &client->read_fd, &client->write_fd)
          && client->read_fd > 0 && client->write_fd > 0
          && fd_is_open (client->read_fd) && fd_is_open (client->write_fd));
}

/* MAKEFLAGS without the jobserver word at WORD, up to the next blank.  */
char *
makeflags_without_word (const char *value, const char *word)
{
  const char *blank = strchr (word, ' ');
  return alloc_printf ("MAKEFLAGS=%.*s%s", static_cast<int> (word - value),
                       value, blank ? blank : "");
}

} // namespace

jobserver_client::jobserver_client ()
{
  const char *value = getenv ("MAKEFLAGS");
  const char *problem = nullptr;
  if (!value)
    problem = "%<MAKEFLAGS%> environment variable is unset";
  else if (const char *word = last_occurrence (value, jobserver_word))
    {
      is_active = read_announcement (this, word + jobserver_word_length);
      if (!is_active)
        {
          cleaned_makeflags = makeflags_without_word (value, word);
          problem = "cannot access %<--jobserver-auth=%> file descriptors";
        }
    }
  else
    problem = "%<--jobserver-auth=%> is not present in %<MAKEFLAGS%>";
  if (problem)
    error_text = join_strings ("jobserver is not available: ", problem,
                               static_cast<const char *> (nullptr));
}

jobserver_client::~jobserver_client ()
{
  free (error_text);
  free (cleaned_makeflags);
  free (fifo_path);
}

/* An empty fifo path after "fifo:" leaves the client in the pipe form.  */
static bool
fifo_form_p (const jobserver_client *client)
{
  return client->fifo_path && client->fifo_path[0];
}

void
jobserver_client::connect ()
{
  if (fifo_form_p (this))
    fifo_fd = open (fifo_path, O_RDWR | O_NONBLOCK);
  is_connected = true;
}

void
jobserver_client::disconnect ()
{
  if (!fifo_form_p (this))
    return;
  if (close (fifo_fd) != 0)
    report_internal_assertion_failure ("opts-common", 2151, __func__);
  fifo_fd = -1;
}

bool
jobserver_client::get_token ()
{
  char token;
  /* A read that ends the file leaves errno alone; clearing it first keeps
     an earlier EAGAIN from passing for "no token free".  */
  errno = 0;
  if (read (fifo_form_p (this) ? fifo_fd : read_fd, &token, 1) == 1)
    return true;
  if (errno == EAGAIN)
    return false;
  report_internal_assertion_failure ("opts-common", 2164, __func__);
}

void
jobserver_client::return_token ()
{
  if (write (fifo_form_p (this) ? fifo_fd : write_fd, &token_byte, 1) != 1)
    report_internal_assertion_failure ("opts-common", 2177, __func__);
}
