#include "stacktrace/stacktrace.h"
int stackscan_xz_decode (stackscan_state *, const unsigned char *, size_t, stackscan_error_fn, void *, unsigned char **, size_t *) { return 0; }
int stackscan_decode_xz (stackscan_state *, const unsigned char *, size_t, stackscan_error_fn, void *, unsigned char **, size_t *) { return 0; }
uint32_t stackscan_crc32 (uint32_t, const unsigned char *, size_t) { return 0; }
