/* The client side of make's jobserver: what MAKEFLAGS announces, whether it
   can be used from this process, and taking and giving back job tokens.  */
#ifndef TAV_OPTIONS_JOBSERVER_H
#define TAV_OPTIONS_JOBSERVER_H

/* The texts are owned heap strings; a null text is an empty one.  */
class jobserver_client
{
public:
  jobserver_client ();
  ~jobserver_client ();
  jobserver_client (const jobserver_client &) = delete;
  jobserver_client &operator= (const jobserver_client &) = delete;

  void connect ();
  void disconnect ();
  bool get_token ();
  void return_token ();

  /* A diagnostic format saying why no jobserver is usable.  */
  char *error_text = nullptr;
  /* "MAKEFLAGS=" and the value without its unusable jobserver word.  */
  char *cleaned_makeflags = nullptr;
  int read_fd = -1;
  int write_fd = -1;
  char *fifo_path = nullptr;
  int fifo_fd = -1;
  bool is_active = false;
  bool is_connected = false;
};

#endif
