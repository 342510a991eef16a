// The vector backend for NEON on 64-bit ARM: registers of 16 bytes. NEON is part of every ARMv8-A
// processor, so this is the baseline of every aarch64 build and needs no run-time check.
// Included through simd.h.
#pragma once

#include <arm_neon.h>

#include "engine/simd/vector_extension.h"

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "neon";
inline constexpr std::size_t kRegisterBytes = 16;
// Loads are instructions of their own; a repeated byte is one movi, and 32 registers hold the
// constants of a block.
inline constexpr bool kMemoryOperands = false;

using Vector = NativeBytes<kRegisterBytes>;

struct Neon {
    // NEON has no instruction that gathers the bytes' top bits: each byte's sign, spread over it,
    // keeps the bit of its place in its half (1, 2, 4, ... 128), and three pairwise adds sum each
    // half's eight bytes into one byte, the low half's first.
    [[gnu::always_inline]] static std::uint32_t ToBitMask(Vector v) {
        constexpr Vector kPlaceBits = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        uint8x16_t sums = vandq_u8(vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(v), 7)), kPlaceBits);
        sums = vpaddq_u8(sums, sums);
        sums = vpaddq_u8(sums, sums);
        sums = vpaddq_u8(sums, sums);
        return vgetq_lane_u16(vreinterpretq_u16_u8(sums), 0);
    }

    [[gnu::always_inline]] static Vector Select(Vector where, Vector yes, Vector no) { return vbslq_u8(where, yes, no); }
};

using Isa = Neon;

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail

#include "engine/simd/vector_operations.h"
