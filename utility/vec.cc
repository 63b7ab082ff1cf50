/* The growth rule of heap vectors: double while small, then grow by half,
   so that pushes stay amortised constant without overshooting much.  */
#include "utility/vec.h"

#include "utility/assert-handler.h"

unsigned
calculate_allocation_1 (unsigned allocated, unsigned desired)
{
  if (allocated >= desired)
    report_internal_assertion_failure ("vec", 153, "calculate_allocation_1");
  unsigned slots;
  if (allocated == 0)
    slots = 4;
  else if (allocated <= 15)
    slots = allocated * 2;
  else
    slots = allocated * 3 / 2;
  return slots < desired ? desired : slots;
}
