// Converting a whole text into a caller's buffer so that the buffer afterwards holds exactly what
// the plain pass leaves there: the converted text, the pass's own zero bytes after it, and
// every other byte untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/pass.h"

namespace qhzarn::detail {

// Source bytes measured and converted at a time, and converted through the local buffer at a time.
// While a chunk is converted the pass prefetches the next one.
inline constexpr std::size_t kChunkBytes = kSourcePrefetchDistance;
inline constexpr std::size_t kPieceBytes = 1024;

// Converts the zero-terminated text at src into target, which must hold 4 x strlen(src) bytes.
// Reads no byte after the terminating zero, and writes no byte at or after the end of what the
// pass writes (the converted text and the zeros that follow it).
void ConvertZeroTerminated(const std::uint8_t* src, std::uint8_t* target);

// Converts src[0, n), a whole text of known length with no zero byte in it, into target as
// ConvertZeroTerminated converts the same text: without measuring it again. Returns the end of
// what it wrote; it reads no byte of target that it did not write.
std::size_t ConvertMeasuredText(const std::uint8_t* src, std::size_t n, std::uint8_t* target);

}  // namespace qhzarn::detail
