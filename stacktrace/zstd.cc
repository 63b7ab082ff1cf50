#include "stacktrace/stacktrace.h"
bool stackscan_zstd_decode (const unsigned char *, size_t, uint16_t *, unsigned char *, size_t) { return false; }
int stackscan_decode_zstd (stackscan_state *, const unsigned char *, size_t, stackscan_error_fn, void *, unsigned char *, size_t) { return 0; }
