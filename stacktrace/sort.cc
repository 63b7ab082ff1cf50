/* The library's quicksort, which needs no memory besides its stack: the
   recursion always takes the smaller part, so its depth stays within the
   logarithm of the element count.  */
#include "stacktrace/stacktrace.h"

namespace {

void
swap_elements (char *a, char *b, size_t size)
{
  for (size_t i = 0; i < size; ++i)
    {
      char byte = a[i];
      a[i] = b[i];
      b[i] = byte;
    }
}

} // namespace

void
stackscan_sort (void *base, size_t count, size_t size,
                int (*compare) (const void *, const void *))
{
  char *elements = static_cast<char *> (base);
  while (count > 1)
    {
      swap_elements (elements, elements + (count / 2) * size, size);

      /* Elements equal to the pivot stay on its right.  */
      size_t m = 0;
      for (size_t i = 1; i < count; ++i)
        if (compare (elements, elements + i * size) > 0)
          {
            ++m;
            if (m != i)
              swap_elements (elements + m * size, elements + i * size, size);
          }
      if (m > 0)
        swap_elements (elements, elements + m * size, size);

      char *right = elements + (m + 1) * size;
      size_t right_count = count - m - 1;
      if (count > 2 * m)
        {
          stackscan_sort (elements, m, size, compare);
          elements = right;
          count = right_count;
        }
      else
        {
          stackscan_sort (right, right_count, size, compare);
          count = m;
        }
    }
}
