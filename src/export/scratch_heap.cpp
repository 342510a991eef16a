/*
 * Blocks come uninitialised from malloc and go back through free, which accepts null.
 */
#include "export/scratch_heap.h"

#include <cstdlib>

namespace qhzarn::detail {

void* AllocateScratch(std::size_t size) noexcept { return std::malloc(size); }

void ReleaseScratch(void* block) noexcept { std::free(block); }

}  // namespace qhzarn::detail
