#include "core/utils/heap_policy.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <vector>

using namespace ravlo;

// A tree of many small blocks, freed, leaves its memory at the heap's top for the next build
// instead of being handed back (and faulted in again, page by page).
TEST(HeapPolicy, FreedSmallBlocksStayForTheNextAllocations)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the C library has no such policy";
#else
    if (!keepFreedHeapForReuse())
        GTEST_SKIP() << "another allocator stands in";
    constexpr std::size_t kBytes = 8 * 1024 * 1024;
    constexpr std::size_t kBlock = 200;
    std::vector<void *> blocks;
    blocks.reserve(kBytes / kBlock);
    for (std::size_t i = 0; i < kBytes / kBlock; ++i)
        blocks.push_back(std::malloc(kBlock));
    for (void *block : blocks)
        std::free(block);
    // Free but kept: at the heap's top, or in its bins when something else was placed above.
    EXPECT_GE(mallinfo2().fordblks, kBytes / 2);
#endif
}
