/* Exiting allocation and formatted strings.  This is the bottom layer of every
   program: nothing here reports through the diagnostics, because allocation
   failure must be reportable even when nothing else can be trusted.  */
#include "utility/alloc.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

// An empty name means the message has no prefix; report_alloc_failure tests its first character.
const char *alloc_failure_name = "";
void (*exit_cleanup_hook) (void) = nullptr;

void
set_alloc_failure_name (const char *name)
{
  alloc_failure_name = name;
}

void
exit_with_cleanup (int status)
{
  // The hook runs before exit, and so before the handlers registered with atexit.
  if (exit_cleanup_hook)
    exit_cleanup_hook ();
  exit (status);
}

void
report_alloc_failure (size_t size)
{
  fprintf (stderr, "\n%s%sout of memory allocating %lu bytes\n",
           alloc_failure_name, *alloc_failure_name ? ": " : "",
           (unsigned long) size);
  exit_with_cleanup (1);
}

void *
malloc_or_exit (size_t size)
{
  // Raising 0 to 1 means a null from malloc can only be a failure, never a valid empty result.
  if (size == 0)
    size = 1;
  void *block = malloc (size);
  if (!block)
    report_alloc_failure (size);
  return block;
}

void *
calloc_or_exit (size_t count, size_t size)
{
  if (count == 0 || size == 0)
    count = size = 1;
  void *block = calloc (count, size);
  if (!block)
    report_alloc_failure (count * size);
  return block;
}

void *
realloc_or_exit (void *block, size_t size)
{
  if (size == 0)
    size = 1;
  // A null block is allocated fresh, so callers can grow from nothing with this one call.
  void *result = block ? realloc (block, size) : malloc (size);
  if (!result)
    report_alloc_failure (size);
  return result;
}

void *
memdup_padded_or_exit (const void *source, size_t copy_count,
                       size_t alloc_size)
{
  // The bytes past copy_count stay zero; copy_count must not exceed alloc_size.
  void *block = calloc_or_exit (alloc_size, 1);
  memcpy (block, source, copy_count);
  return block;
}

char *
strdup_or_exit (const char *text)
{
  size_t length = strlen (text) + 1;
  return static_cast<char *> (memcpy (malloc_or_exit (length), text, length));
}

char *
strndup_or_exit (const char *text, size_t n)
{
  // strnlen stops at n, and the copy is always terminated: ("abcdef", 3) gives "abc".
  size_t length = strnlen (text, n);
  char *copy = static_cast<char *> (malloc_or_exit (length + 1));
  memcpy (copy, text, length);
  copy[length] = '\0';
  return copy;
}

/* Adds B to *TOTAL, saturating: a bound that would wrap is a bound that
   would under-allocate.  */
static void
add_bound (size_t *total, size_t b)
{
  *total = (*total > SIZE_MAX - b) ? SIZE_MAX : *total + b;
}

static size_t
read_decimal (const char **p)
{
  size_t value = 0;
  // Digits are read with no overflow check, and *p is left on the first character that is not a
  // digit.
  while (**p >= '0' && **p <= '9')
    {
      value = value * 10 + (size_t) (**p - '0');
      ++*p;
    }
  return value;
}

/* A width or precision: '*' takes it from the next int argument.  */
static size_t
read_field_size (const char **p, va_list *ap)
{
  if (**p != '*')
    return read_decimal (p);
  ++*p;
  int value = va_arg (*ap, int);
  // A negative '*' value counts by its size, as printf takes a negative width as left alignment;
  // casting through long keeps INT_MIN from overflowing.
  return value < 0 ? (size_t) 0 - (size_t) (long) value : (size_t) value;
}

size_t
printf_size_bound (const char *format, va_list args)
{
  va_list ap;
  va_copy (ap, args);
  // The format's own length plus one covers the literal text and the terminator; each conversion
  // then adds its widths and a margin.
  size_t total = strlen (format) + 1;
  for (const char *p = strchr (format, '%'); p; p = strchr (p, '%'))
    {
      ++p;
      while (*p && strchr ("-+ #0", *p))
        ++p;
      add_bound (&total, read_field_size (&p, &ap));
      if (*p == '.')
        {
          ++p;
          add_bound (&total, read_field_size (&p, &ap));
        }
      // size_count counts the l and L letters; z and t set it above zero, so those integers are
      // read as 64-bit; h is skipped.
      int size_count = 0;
      bool long_double = false;
      for (;; ++p)
        {
          if (*p == 'h')
            continue;
          if (*p == 'l' || *p == 'L')
            {
              if (*p == 'L')
                long_double = true;
              ++size_count;
              continue;
            }
          if (*p == 'z')
            {
              size_count = 3;
              continue;
            }
          if (*p == 't')
            {
              size_count = 4;
              continue;
            }
          break;
        }
      // 30 characters per conversion covers a 64-bit integer in octal with its sign or prefix, and
      // any pointer or char.
      add_bound (&total, 30);
      switch (*p)
        {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
          // Each argument must be consumed in order, or a later '*' or %s would read the wrong
          // argument.
          if (size_count == 0)
            (void) va_arg (ap, int);
          else
            (void) va_arg (ap, int64_t);
          break;
        case 'c':
          (void) va_arg (ap, int);
          break;
        case 'e': case 'E': case 'f': case 'g': case 'G':
          if (long_double)
            (void) va_arg (ap, long double);
          else
            (void) va_arg (ap, double);
          // Extra room for the integer digits that %f prints for a very large value.
          add_bound (&total, size_count ? 4932 : 308);
          break;
        case 's':
          // A %s adds the whole string's length even when a precision would cut it, so the bound
          // only overestimates.
          add_bound (&total, strlen (va_arg (ap, const char *)));
          break;
        case 'p': case 'n':
          (void) va_arg (ap, void *);
          break;
        default:
          break;
        }
      // Stepping past the conversion letter keeps the second '%' of "%%" from being read as a new
      // conversion.
      if (*p)
        ++p;
    }
  va_end (ap);
  return total;
}

char *
alloc_vprintf (const char *format, va_list args)
{
  // The bound walks its own copy of args, and vsnprintf gets a fresh copy, so the caller's list is
  // never consumed.
  size_t bound = printf_size_bound (format, args);
  // A saturated bound means the total could not be counted within size_t.
  if (bound == SIZE_MAX)
    report_alloc_failure (bound);
  char *result = static_cast<char *> (malloc_or_exit (bound));
  va_list ap;
  va_copy (ap, args);
  vsnprintf (result, bound, format, ap);
  va_end (ap);
  return result;
}

char *
alloc_printf (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  char *result = alloc_vprintf (format, args);
  va_end (args);
  return result;
}

const char *
errno_text (int errnum)
{
  // Sized for the prefix and the digits of any int; being static, the text stays valid after
  // return but is overwritten by the next fallback.
  static char fallback[sizeof "undocumented error #" + 3 * sizeof (int) + 2];
  const char *text = strerror (errnum);
  if (text)
    return text;
  snprintf (fallback, sizeof fallback, "undocumented error #%d", errnum);
  return fallback;
}

void
raise_stack_limit (unsigned long wanted)
{
  struct rlimit limit;
  if (getrlimit (RLIMIT_STACK, &limit) != 0)
    return;
  rlim_t want = wanted;
  // Nothing changes when the soft limit is unlimited, already large enough, or already at the hard
  // limit; the request is capped at the hard limit.
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= want)
    return;
  if (limit.rlim_max != RLIM_INFINITY)
    {
      if (limit.rlim_cur >= limit.rlim_max)
        return;
      if (want > limit.rlim_max)
        want = limit.rlim_max;
    }
  limit.rlim_cur = want;
  (void) setrlimit (RLIMIT_STACK, &limit);
}

size_t
system_page_size (void)
{
  return (size_t) sysconf (_SC_PAGESIZE);
}
