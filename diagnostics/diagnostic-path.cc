/* Recorded event paths, the event-meaning texts and the two path
   queries.  */
#include "diagnostics/diagnostic-path.h"

#include "diagnostics/pretty-print.h"
#include "locations/input.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"

#include <cstdarg>
#include <cstdlib>

/* Meaning texts.  A code beyond its table is a caller's mistake, reported
   at the line that names the table.  */

static const char *const verb_texts[]
  = { nullptr,  "acquire", "release", "enter", "exit",
      "call",   "return",  "branch",  "danger" };
static const char *const noun_texts[]
  = { nullptr, "taint", "sensitive", "function", "lock", "memory",
      "resource" };
static const char *const property_texts[] = { nullptr, "true", "false" };

// N is deduced from the table itself, so the bounds check always matches the table's size, and
// code 0 selects the leading null entry that callers read as "absent". For example, noun_texts has
// 7 entries: noun 6 gives "resource", and noun 7 reaches report_internal_assertion_failure.
template <size_t N>
static const char *
meaning_text (const char *const (&texts)[N], uint32_t code, int line,
              const char *function)
{
  if (code >= N)
    report_internal_assertion_failure ("diagnostic", line, function);
  return texts[code];
}

const char *
maybe_get_verb_str (uint32_t verb)
{
  return meaning_text (verb_texts, verb, 960, "maybe_get_verb_str");
}

const char *
maybe_get_noun_str (uint32_t noun)
{
  return meaning_text (noun_texts, noun, 991, "maybe_get_noun_str");
}

const char *
maybe_get_property_str (uint32_t property)
{
  return meaning_text (property_texts, property, 1018,
                       "maybe_get_property_str");
}

void
print_event_meaning (const event_meaning &meaning, text_formatter *f)
{
  struct part
  {
    const char *format;
    const char *text;
  };
  // Each format is paired with its text, so the parts always print in the order verb, noun,
  // property.
  const part parts[] = {
    { "verb: %qs", maybe_get_verb_str (meaning.verb) },
    { "noun: %qs", maybe_get_noun_str (meaning.noun) },
    { "property: %qs", maybe_get_property_str (meaning.property) },
  };
  pp_put_char (f, '{');
  // The separator is empty until a part has been printed, so only the parts that exist are joined
  // by ", ". All three codes zero print just "{}".
  const char *separator = "";
  for (const part &p : parts)
    if (p.text)
      {
        pp_put_string (f, separator);
        pp_print_formatted (f, p.format, p.text);
        separator = ", ";
      }
  pp_put_char (f, '}');
}

/* Events and threads.  */

recorded_event::recorded_event (location_id location, const void *function,
                                int stack_depth, char *description,
                                int thread_id)
  : location (location), function (function), stack_depth (stack_depth),
    description (description), thread_id (thread_id)
{
}

// The description came from strdup_or_exit in add_event and belongs to the event.
recorded_event::~recorded_event ()
{
  free (description);
}

event_label
recorded_event::description_of () const
{
  // Not owned: the caller must not free the text, which lives only as long as the event.
  return { description, false };
}

event_label
path_thread::thread_name () const
{
  // The cast only fits the char * field of event_label; owned is false, so the borrowed name is
  // never freed.
  return { const_cast<char *> (name), false };
}

/* Recorded paths.  */

recorded_event_path::recorded_event_path (text_formatter *formatter)
  : threads (nullptr), events (nullptr), formatter (formatter)
{
  // Thread 0 must exist before any event is added, because record_event files every event under
  // thread 0.
  record_thread ("main");
}

recorded_event_path::~recorded_event_path ()
{
  // The vectors hold raw pointers, so each element is deleted before its vector is freed;
  // vec_safe_length gives 0 when no vector was ever made.
  for (unsigned i = 0; i < vec_safe_length (events); i++)
    delete (*events)[i];
  for (unsigned i = 0; i < vec_safe_length (threads); i++)
    delete (*threads)[i];
  vec_free (events);
  vec_free (threads);
}

const path_event *
recorded_event_path::event_at (unsigned index) const
{
  // INDEX must be below event_count ().
  return (*events)[index];
}

const event_thread *
recorded_event_path::thread_at (unsigned index) const
{
  return (*threads)[index];
}

int
recorded_event_path::record_thread (const char *name)
{
  vec_safe_push (threads, new path_thread (name));
  // The index is the length after the push, less one: the constructor's "main" gets 0, and the
  // first later call gets 1.
  return (int) threads->length () - 1;
}

int
recorded_event_path::add_event (int thread_id, location_id location,
                                const void *function, int stack_depth,
                                const char *format, va_list *args)
{
  // Resetting first keeps earlier text out of this description; the reset after the copy leaves
  // the borrowed formatter empty for its owner.
  pp_reset_output_area (formatter);
  ranged_location rl;
  // pp_format takes a ranged location in its call, so a temporary one is made here and released
  // once the text is output.
  ranged_location_init (&rl, current_line_map_set, 0, nullptr);
  format_call call = { format, args, 0, nullptr, &rl };
  pp_format (formatter, &call, nullptr);
  pp_output_formatted_text (formatter, nullptr);
  ranged_location_release (&rl);
  // The text is copied before the reset below clears the formatter's buffer; the copy passes to
  // the new event.
  char *description = strdup_or_exit (pp_text_so_far (formatter));
  vec_safe_push (events, new recorded_event (location, function, stack_depth,
                                             description, thread_id));
  pp_reset_output_area (formatter);
  return (int) events->length () - 1;
}

int
recorded_event_path::record_event (location_id location, const void *function,
                                   int stack_depth, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  // Every event recorded this way belongs to thread 0.
  int index = add_event (0, location, function, stack_depth, format, &ap);
  va_end (ap);
  return index;
}

int
recorded_event_path::record_thread_event (int thread_id, location_id location,
                                          const void *function,
                                          int stack_depth, const char *format,
                                          ...)
{
  va_list ap;
  va_start (ap, format);
  int index
    = add_event (thread_id, location, function, stack_depth, format, &ap);
  va_end (ap);
  return index;
}

/* Queries.  */

bool
first_event_in_function (const event_path *path, unsigned *index)
{
  // The first event with a non-null function or a non-zero depth wins. For events (null, 0), (f,
  // 1), (g, 2), *INDEX becomes 1.
  for (unsigned i = 0; i < path->event_count (); i++)
    {
      const path_event *event = path->event_at (i);
      if (event->function_of () || event->stack_depth_of () != 0)
        {
          *index = i;
          return true;
        }
    }
  return false;
}

bool
path_is_interprocedural (const event_path *path)
{
  unsigned first;
  // A path with no event inside a function is not interprocedural.
  if (!first_event_in_function (path, &first))
    return false;
  const path_event *start = path->event_at (first);
  // Events before FIRST are ignored. Any later change of function or depth is enough: (f, 1), (f,
  // 1), (g, 2) returns true at the third event.
  for (unsigned i = first + 1; i < path->event_count (); i++)
    {
      const path_event *event = path->event_at (i);
      if (event->function_of () != start->function_of ()
          || event->stack_depth_of () != start->stack_depth_of ())
        return true;
    }
  return false;
}
