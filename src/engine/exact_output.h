// Converting a whole text into a caller's buffer so that the buffer afterwards holds exactly what
// the plain pass leaves there: the converted text, the pass's own zero bytes after it, and
// every other byte untouched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qhzarn::detail {

// Converts src[0, n) into target, which must hold 4 n bytes. Writes no byte at or after the
// end of what the pass writes (the converted text and the zeros that follow it).
void ConvertExact(const std::uint8_t* src, std::size_t n, std::uint8_t* target);

}  // namespace qhzarn::detail
