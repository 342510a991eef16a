// The vector backend for AVX2: registers of 32 bytes. Included through simd.h, in a build compiled
// for AVX2.
#pragma once

#include <immintrin.h>

#include "engine/simd/vector_extension.h"

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "avx2";
inline constexpr std::size_t kRegisterBytes = 32;

struct Avx2 {
    using Native = NativeBytes<kRegisterBytes>;

    [[gnu::always_inline]] static std::uint32_t ToBitMask(Native v) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(v)));
    }

    [[gnu::always_inline]] static Native Select(Native where, Native yes, Native no) {
        return reinterpret_cast<Native>(_mm256_blendv_epi8(
            reinterpret_cast<__m256i>(no), reinterpret_cast<__m256i>(yes), reinterpret_cast<__m256i>(where)));
    }
};

using Vector = NativeBytes<kRegisterBytes>;
using Isa = Avx2;

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail

#include "engine/simd/vector_operations.h"
