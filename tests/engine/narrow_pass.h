// The pass with the 32-byte blocks of 32-bit targets, built on a 64-bit host as well so that the
// suite checks that form here too: once for the baseline and, where the engine has it, for AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/pass.h"

namespace qhzarn_test {

std::size_t ConvertRunNarrowBaseline(const std::uint8_t* src, std::size_t n, bool text_ends,
                                     const qhzarn::detail::Lookbehind& before, std::uint8_t* out,
                                     qhzarn::detail::OutputCursor& cursor);

std::size_t ConvertRunNarrowAvx2(const std::uint8_t* src, std::size_t n, bool text_ends,
                                 const qhzarn::detail::Lookbehind& before, std::uint8_t* out,
                                 qhzarn::detail::OutputCursor& cursor);

}  // namespace qhzarn_test
