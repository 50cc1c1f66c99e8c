#include "core/utils/heap_policy.h"

// Any C library header tells whether it is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ravlo {

bool keepFreedHeapForReuse()
{
#if defined(__GLIBC__)
    // Up to 64 MB of free space at the heap's top stays with the process (it is what the program
    // had in use a moment before); blocks from 16 MB up still get mappings of their own, returned
    // as soon as they are freed. Setting either turns off the library's own moving thresholds,
    // which never raise the trim point for a tree of many small blocks.
    constexpr int kTrimThreshold = 64 * 1024 * 1024;
    constexpr int kMmapThreshold = 16 * 1024 * 1024;
    return mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
#else
    return false;
#endif
}

} // namespace ravlo
