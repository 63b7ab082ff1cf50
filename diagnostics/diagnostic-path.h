/* Event paths: the sequence of events, each with a location, a function,
   a stack depth, a description and a thread, that explains how a problem
   arises.  A report carries one through its ranged location; the JSON and
   SARIF outputs read it through the abstract interfaces below.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTIC_PATH_H
#define TAV_DIAGNOSTICS_DIAGNOSTIC_PATH_H

#include "locations/line-map.h"
#include "utility/alloc.h"
#include "utility/vec.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class text_formatter;
class json_map;
class logical_entity;

/* A text handed out by a path; the caller frees it when OWNED.  */
struct event_label
{
  char *text;
  bool owned;
};

/* What an event means, as three codes into the meaning tables.  */
struct event_meaning
{
  uint32_t verb;
  uint32_t noun;
  uint32_t property;
};

/* The texts of the codes, or null for code 0.  */
const char *maybe_get_verb_str (uint32_t verb);
const char *maybe_get_noun_str (uint32_t noun);
const char *maybe_get_property_str (uint32_t property);
/* "{verb: 'v', noun: 'n', property: 'p'}" with only the parts that
   exist.  */
void print_event_meaning (const event_meaning &meaning, text_formatter *f);

class path_event : public exit_allocated
{
public:
  virtual ~path_event () {}
  virtual location_id location_of () const = 0;
  /* An opaque handle of the function the event is in, or null.  */
  virtual const void *function_of () const = 0;
  virtual int stack_depth_of () const = 0;
  virtual event_label description_of () const = 0;
  /* The entity (a function, say) the event is in, or null.  */
  virtual const logical_entity *logical_location_of () const = 0;
  virtual event_meaning meaning_of () const = 0;
  virtual int thread_id_of () const = 0;
  virtual void add_sarif_properties (json_map *properties) const = 0;
};

class event_thread : public exit_allocated
{
public:
  virtual ~event_thread () {}
  virtual event_label thread_name () const = 0;
};

class event_path : public exit_allocated
{
public:
  virtual ~event_path () {}
  virtual unsigned event_count () const = 0;
  virtual const path_event *event_at (unsigned index) const = 0;
  virtual unsigned thread_count () const = 0;
  virtual const event_thread *thread_at (unsigned index) const = 0;
};

/* One event of a recorded path; owns its description.  */
class recorded_event : public path_event
{
public:
  recorded_event (location_id location, const void *function,
                  int stack_depth, char *description, int thread_id);
  ~recorded_event () override;
  location_id location_of () const override { return location; }
  const void *function_of () const override { return function; }
  int stack_depth_of () const override { return stack_depth; }
  event_label description_of () const override;
  const logical_entity *logical_location_of () const override
  {
    return nullptr;
  }
  event_meaning meaning_of () const override { return { 0, 0, 0 }; }
  int thread_id_of () const override { return thread_id; }
  void add_sarif_properties (json_map *) const override {}

private:
  location_id location;
  const void *function;
  int stack_depth;
  char *description;
  int thread_id;
};

/* A thread of a recorded path; the name is borrowed.  */
class path_thread : public event_thread
{
public:
  explicit path_thread (const char *name) : name (name) {}
  event_label thread_name () const override;

private:
  const char *name;
};

/* A path built by its client one event at a time; each description is
   formatted with the borrowed formatter.  Thread 0 is "main".  */
class recorded_event_path : public event_path
{
public:
  explicit recorded_event_path (text_formatter *formatter);
  ~recorded_event_path () override;
  recorded_event_path (const recorded_event_path &) = delete;
  recorded_event_path &operator= (const recorded_event_path &) = delete;

  unsigned event_count () const override { return vec_safe_length (events); }
  const path_event *event_at (unsigned index) const override;
  unsigned thread_count () const override
  {
    return vec_safe_length (threads);
  }
  const event_thread *thread_at (unsigned index) const override;

  /* NAME is borrowed; the result is the new thread's index.  */
  int record_thread (const char *name);
  /* The result is the new event's index.  */
  int record_event (location_id location, const void *function,
                    int stack_depth, const char *format, ...);
  int record_thread_event (int thread_id, location_id location,
                           const void *function, int stack_depth,
                           const char *format, ...);

private:
  int add_event (int thread_id, location_id location, const void *function,
                 int stack_depth, const char *format, va_list *args);

  vec<path_thread *> *threads;
  vec<recorded_event *> *events;
  text_formatter *formatter;
};

/* The first event that is inside a function (a function or a non-zero
   depth); false when there is none.  */
bool first_event_in_function (const event_path *path, unsigned *index);
/* Whether a later event leaves the function or depth of that first
   one.  */
bool path_is_interprocedural (const event_path *path);

#endif
