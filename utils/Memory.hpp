// Hints to the system about large buffers.
#pragma once

#include <cstddef>

namespace utils {

// Asks that the whole 2 MB pages inside [p, p + n) be backed by huge pages when first written:
// one page fault per 2 MB instead of one per 4 kB, which is most of the cost of filling a buffer
// of tens of megabytes. Call it before the buffer is written. Buffers under 8 MB and systems
// without transparent huge pages are left alone; nothing about the buffer's contents changes.
void adviseHugePages(void* p, std::size_t n);

}  // namespace utils
