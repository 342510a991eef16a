// A block of source bytes and its masks: bit k of a BlockMask stands for byte k of the block.
// The scalar half of the vector layer: counting and finding the bits of a mask, with the
// instructions the build has for it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__BMI__)
#include <immintrin.h>
#endif

namespace qhzarn::detail {
namespace {
namespace simd {

// A block is as many bytes as the target's registers have bits: 64 on 64-bit targets, 32 on
// 32-bit ones, where a mask of 64 bits would take two registers and every step on it two or more
// instructions. The tests also build the pass with 32-byte blocks on 64-bit hosts, through
// QHZARN_BLOCK_BYTES.
#if !defined(QHZARN_BLOCK_BYTES)
#define QHZARN_BLOCK_BYTES (UINTPTR_MAX > 0xFFFFFFFFu ? 64 : 32)
#endif
inline constexpr std::size_t kBlockBytes = QHZARN_BLOCK_BYTES;
static_assert(kBlockBytes == 32 || kBlockBytes == 64, "a block is 32 or 64 bytes");
using BlockMask = std::conditional_t<kBlockBytes == 64, std::uint64_t, std::uint32_t>;

// Set bits of a mask; without a popcount instruction, by adding them up in parallel.
constexpr int CountBits(BlockMask m) {
#if defined(__POPCNT__)
    return std::popcount(m);
#else
    constexpr BlockMask kAll = ~BlockMask{0};
    m = m - ((m >> 1) & (kAll / 3));
    m = (m & (kAll / 5)) + ((m >> 2) & (kAll / 5));
    m = (m + (m >> 4)) & (kAll / 17);
    return static_cast<int>(static_cast<BlockMask>(m * (kAll / 255)) >> (8 * sizeof m - 8));
#endif
}

#if defined(__BMI__)
inline std::size_t TrailingZeros(std::uint32_t m) { return _tzcnt_u32(m); }
#if defined(__x86_64__)
inline std::size_t TrailingZeros(std::uint64_t m) { return _tzcnt_u64(m); }
#endif
#endif

// The position of the lowest set bit of m, kBlockBytes when there is none. With tzcnt where the
// build has it: std::countr_zero tests for 0, and the compiler makes the test a branch.
inline std::size_t LowestBitOrEnd(BlockMask m) {
#if defined(__BMI__)
    return TrailingZeros(m);
#else
    return static_cast<std::size_t>(std::countr_zero(m));
#endif
}

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
