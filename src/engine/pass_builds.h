// The builds of the conversion pass, one for each instruction set, and the choice between them.
#pragma once

#include "engine/pass.h"

namespace qhzarn::detail {

// The pass built for the target's baseline: SSE2 on x86, plain code elsewhere.
std::size_t ConvertRunBaseline(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                               std::uint8_t* out, OutputCursor& cursor);

#if defined(QHZARN_PASS_AVX2)
// The pass built for AVX2 with BMI1, BMI2 and POPCNT; call it only where AvxPassRuns() is true.
std::size_t ConvertRunAvx2(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                           std::uint8_t* out, OutputCursor& cursor);

bool AvxPassRuns() noexcept;
#endif

}  // namespace qhzarn::detail
