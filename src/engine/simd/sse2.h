// The vector backend for SSE2: registers of 16 bytes. Included through simd.h, in a build compiled
// for SSE2 (every x86-64 target, and the 32-bit DLL's baseline).
#pragma once

#include <emmintrin.h>

#include "engine/simd/vector_extension.h"

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "sse2";
inline constexpr std::size_t kRegisterBytes = 16;

struct Sse2 {
    using Native = NativeBytes<kRegisterBytes>;

    [[gnu::always_inline]] static std::uint32_t ToBitMask(Native v) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
    }

    // No blend instruction: the bits of `yes` where `where` has them, else those of `no`.
    [[gnu::always_inline]] static Native Select(Native where, Native yes, Native no) {
        return no ^ ((yes ^ no) & where);
    }
};

using Vector = NativeBytes<kRegisterBytes>;
using Isa = Sse2;

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail

#include "engine/simd/vector_operations.h"
