// The heap behind the scratch copy that the export takes in stripping mode. Defined in its own
// translation unit so that a test can link a heap that fails instead.
#pragma once

#include <cstddef>

namespace qhzarn::detail {

// A block of `size` bytes, or null when none can be had.
void* AllocateScratch(std::size_t size) noexcept;
void ReleaseScratch(void* block) noexcept;

}  // namespace qhzarn::detail
