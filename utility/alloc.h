/* Allocation that never returns null, copies of strings and blocks,
   printf-style formatting into fresh allocations, errno texts, the
   process exit with its clean-up hook, and the page size.  */
#ifndef TAV_UTILITY_ALLOC_H
#define TAV_UTILITY_ALLOC_H

#include <cstdarg>
#include <cstddef>
#include <cstdlib>

/* Program name that starts the out-of-memory message; only the pointer is
   kept, so the text must live until exit.  */
extern const char *alloc_failure_name;
/* Run just before `exit_with_cleanup` exits; null when unset.  */
extern void (*exit_cleanup_hook) (void);

void *malloc_or_exit (size_t size);
void *calloc_or_exit (size_t count, size_t size);
void *realloc_or_exit (void *block, size_t size);
void *memdup_padded_or_exit (const void *source, size_t copy_count,
                             size_t alloc_size);
char *strdup_or_exit (const char *text);
char *strndup_or_exit (const char *text, size_t n);

char *alloc_printf (const char *format, ...)
  __attribute__ ((format (printf, 1, 2)));
char *alloc_vprintf (const char *format, va_list args)
  __attribute__ ((format (printf, 1, 0)));
size_t printf_size_bound (const char *format, va_list args);

const char *errno_text (int errnum);

void set_alloc_failure_name (const char *name);
[[noreturn]] void report_alloc_failure (size_t size);
[[noreturn]] void exit_with_cleanup (int status);
void raise_stack_limit (unsigned long wanted);

/* The system's page size, in which every mapping is measured: asked for
   here alone, so that no file assumes 4 KiB or picks its own call.  */
size_t system_page_size (void);

/* A base of classes whose objects live on the exiting allocation like
   everything else.  */
struct exit_allocated
{
  static void *operator new (size_t size) { return malloc_or_exit (size); }
  static void operator delete (void *block) { free (block); }
};

#endif
