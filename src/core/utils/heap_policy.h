#pragma once

namespace ravlo {

// Keeps memory the program frees for its next allocations instead of handing it back to the
// system at once. A large document's tree (several megabytes) is built and dropped on every edit;
// with the C library's default policy every build then faults its pages in afresh, which made the
// time per line at 3,000 lines twice that at 300. Where the C library has no such policy, or
// another allocator stands in (a sanitizer's), nothing changes and false is returned.
bool keepFreedHeapForReuse();

} // namespace ravlo
