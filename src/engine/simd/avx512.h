// The vector backend for AVX-512 (BW, VL, VBMI, VBMI2): registers of 64 bytes, so that a block of
// 64 bytes is one register. Included through simd.h, in a build compiled for those instruction
// sets.
#pragma once

#include <immintrin.h>

#include "engine/simd/vector_extension.h"

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "avx512";
inline constexpr std::size_t kRegisterBytes = 64;

struct Avx512 {
    using Native = NativeBytes<kRegisterBytes>;

    [[gnu::always_inline]] static std::uint64_t ToBitMask(Native v) {
        return _mm512_movepi8_mask(reinterpret_cast<__m512i>(v));
    }

    [[gnu::always_inline]] static Native Select(Native where, Native yes, Native no) {
        return reinterpret_cast<Native>(_mm512_mask_blend_epi8(_mm512_movepi8_mask(reinterpret_cast<__m512i>(where)),
                                                               reinterpret_cast<__m512i>(no),
                                                               reinterpret_cast<__m512i>(yes)));
    }
};

using Vector = ExtensionVector<kRegisterBytes, Avx512>;

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
