/*
 * Both functions update one global record, which a test resets before the call and reads after it.
 */
#include "probe_heap.h"

#include <cstdlib>

#include "export/scratch_heap.h"

namespace probe_heap {
Record g_record;
}  // namespace probe_heap

namespace qhzarn::detail {

void* AllocateScratch(std::size_t size) noexcept {
    ++probe_heap::g_record.allocations;
    probe_heap::g_record.last_size = size;
    return probe_heap::g_record.fail ? nullptr : std::malloc(size);
}

void ReleaseScratch(void* block) noexcept {
    // A null block counts as a release too, though free ignores it.
    ++probe_heap::g_record.releases;
    std::free(block);
}

}  // namespace qhzarn::detail
