/* Whether this build runs under AddressSanitizer, as the tests' and the
   fuzzer's builds do.  Such a build also checks what a fast path trusts
   without looking (a copy of a field kept in step by hand, a bound that
   spares a test), so that a copy gone stale is an internal error where
   tests and fuzzing run rather than a wrong answer somewhere later; other
   builds compile those checks away.  */
#ifndef TAV_UTILITY_SANITIZED_BUILD_H
#define TAV_UTILITY_SANITIZED_BUILD_H

#include "utility/assert-handler.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAV_SANITIZED_BUILD 1
#endif

/* `check_internal_consistency` in a sanitized build; elsewhere CONDITION
   is not even evaluated.  */
#ifdef TAV_SANITIZED_BUILD
#define check_in_sanitized_build(condition, source_name, line, function)     \
  check_internal_consistency (condition, source_name, line, function)
#else
#define check_in_sanitized_build(condition, source_name, line, function)     \
  ((void) 0)
#endif

#endif
