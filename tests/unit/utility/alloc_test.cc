// Exiting allocation, formatted strings and the stack limit.
#include "utility/alloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

// printf_size_bound takes a va_list, so this wrapper packs its variadic arguments into one.
size_t
bound (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  size_t result = printf_size_bound (format, args);
  va_end (args);
  return result;
}

TEST (Alloc, ZeroSizesGiveUsableBlocks)
{
  // Two zero-byte requests must return distinct blocks, each with at least one writable byte.
  char *a = static_cast<char *> (malloc_or_exit (0));
  char *b = static_cast<char *> (malloc_or_exit (0));
  EXPECT_NE (a, b);
  a[0] = 'x';
  // A zero count still returns a block whose first byte is zero. realloc_or_exit from null with
  // size 0 also returns a writable block.
  char *c = static_cast<char *> (calloc_or_exit (0, 8));
  EXPECT_EQ (c[0], 0);
  char *d = static_cast<char *> (realloc_or_exit (nullptr, 0));
  d[0] = 'y';
  free (a);
  free (b);
  free (c);
  free (d);
}

TEST (Alloc, CopiesOfBlocksAndStrings)
{
  // Copies 3 bytes and zero-fills the rest, up to 8 bytes in all.
  char *m = static_cast<char *> (memdup_padded_or_exit ("abc", 3, 8));
  EXPECT_EQ (memcmp (m, "abc\0\0\0\0\0", 8), 0);
  free (m);
  char *s = strndup_or_exit ("abcdef", 3);
  EXPECT_STREQ (s, "abc");
  free (s);
  // Only the bytes up to the terminator may be read.
  static const char two[] = { 'a', 'b', '\0' };
  s = strndup_or_exit (two, 10);
  EXPECT_STREQ (s, "ab");
  free (s);
  s = strdup_or_exit ("hello");
  EXPECT_STREQ (s, "hello");
  free (s);
}

TEST (Alloc, SizeBound)
{
  // These exact values pin how each conversion, width and precision adds to the bound, including a
  // width taken from the arguments.
  EXPECT_EQ (bound ("%s: %d", "ab", 5), 69u);
  EXPECT_EQ (bound ("%%"), 3u + 30u);
  EXPECT_EQ (bound ("%*d", -7, 1), 4u + 7u + 30u);
  EXPECT_EQ (bound ("%Lg", (long double) 1.0), 4u + 4962u);
  EXPECT_EQ (bound ("%5.3f", 1.0), 6u + 5u + 3u + 30u + 308u);
  EXPECT_EQ (bound ("%zu %c", (size_t) 1, 'x'), 7u + 30u + 30u);
}

TEST (Alloc, FormattedStringsFitTheirBound)
{
  // The output must match printf formatting, and a 5000-byte argument must fit in the string that
  // is allocated.
  char *s = alloc_printf ("%s-%d-%lu-%.2f", "x", -12, 1234567890123ul, 2.5);
  EXPECT_STREQ (s, "x--12-1234567890123-2.50");
  free (s);
  std::string long_text (5000, 'q');
  s = alloc_printf ("[%s]", long_text.c_str ());
  EXPECT_EQ (std::string (s), "[" + long_text + "]");
  free (s);
}

TEST (Alloc, ErrnoText)
{
  EXPECT_STREQ (errno_text (ENOENT), strerror (ENOENT));
}

struct failure_case
{
  const char *name;
  const char *expected;
};

void
fail_allocation (const char *name)
{
  // The name is printed as a prefix of the message. An empty name leaves no prefix, as the
  // expected messages show.
  set_alloc_failure_name (name);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_TEST_ASAN 1
#endif
#endif
#ifdef TAV_TEST_ASAN
  // The sanitizer's own address-space reservations leave no room for a
  // lowered limit; a request beyond its largest block fails the same way.
  size_t size = (size_t) 1 << 45;
#else
  // A 256 MiB address-space cap makes the 1 GiB request fail. This runs in EXPECT_EXIT's child
  // process, so the cap does not reach the test process.
  struct rlimit limit = { 256u << 20, 256u << 20 };
  setrlimit (RLIMIT_AS, &limit);
  size_t size = (size_t) 1 << 30;
#endif
  (void) malloc_or_exit (size);
}

TEST (AllocDeathTest, OutOfMemoryMessageAndStatus)
{
#ifdef TAV_TEST_ASAN
  // The sanitizer announces its own failed reservation first.
  const char *start = "(^|\n)";
  const char *size_text = "35184372088832";
#else
  const char *start = "^";
  const char *size_text = "1073741824";
#endif
  // The process must exit with status 1, and the message must be the last text written to stderr.
  EXPECT_EXIT (fail_allocation (""), testing::ExitedWithCode (1),
               std::string (start) + "\nout of memory allocating " + size_text
                   + " bytes\n$");
  EXPECT_EXIT (fail_allocation ("tav"), testing::ExitedWithCode (1),
               std::string (start) + "\ntav: out of memory allocating "
                   + size_text + " bytes\n$");
}

TEST (Alloc, RaiseStackLimitStaysWithinHardLimit)
{
  struct rlimit saved;
  ASSERT_EQ (getrlimit (RLIMIT_STACK, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < (32u << 20))
    GTEST_SKIP () << "hard stack limit too low for the test";
  // The soft limit is 8 MiB and the hard limit 32 MiB. A request for 64 MiB can only raise the
  // soft limit to the hard one, and the hard limit stays where it was.
  struct rlimit limit = { 8u << 20, 32u << 20 };
  ASSERT_EQ (setrlimit (RLIMIT_STACK, &limit), 0);
  raise_stack_limit (64u << 20);
  struct rlimit now;
  getrlimit (RLIMIT_STACK, &now);
  EXPECT_EQ (now.rlim_cur, 32u << 20);
  EXPECT_EQ (now.rlim_max, 32u << 20);

  // Here the hard limit is 8 MiB, so the soft limit cannot move. An unprivileged process cannot
  // raise a lowered hard limit again.
  limit = { 8u << 20, 8u << 20 };
  ASSERT_EQ (setrlimit (RLIMIT_STACK, &limit), 0);
  raise_stack_limit (64u << 20);
  getrlimit (RLIMIT_STACK, &now);
  EXPECT_EQ (now.rlim_cur, 8u << 20);
  // The hard limit has been lowered for good in this process; run the test
  // in its own process when adding cases that need more.
}

} // namespace
