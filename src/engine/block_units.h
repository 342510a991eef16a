// What every path of the pass shares: the run it converts, reading a unit and writing its code,
// and the masks of a block's units. Everything here has internal linkage, so that each build of
// the pass gets its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/pass.h"
#include "engine/simd/block.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

using simd::Block;
using simd::BlockMask;
using simd::CopyBlock;
using simd::CountBits;
using simd::kBlockBytes;
using simd::LowestBitOrEnd;

// One run's source, its lookbehind and the start of its output, where back-steps stop.
struct Run {
    const std::uint8_t* src;
    Lookbehind before;
    std::uint8_t* base;
    std::size_t zeros_end;

    // The raw source byte k places before position p (k <= 4); 0x00 before the text starts.
    std::uint8_t ByteBefore(std::size_t p, std::size_t k) const {
        return p >= k ? src[p - k] : before.bytes[kLookbehindBytes - k + p];
    }
};

[[gnu::always_inline]] inline std::uint32_t ReadUnit(const std::uint8_t* s) {
    static_assert(std::endian::native == std::endian::little, "a unit is read as a little-endian word");
    std::uint16_t unit;
    std::memcpy(&unit, s, sizeof unit);
    return unit;
}

[[gnu::always_inline]] inline std::uint64_t Word(const std::uint8_t (&bytes)[kCodeBytes]) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The source bytes of the unit read as the little-endian word `unit`: two from a lead byte on.
[[gnu::always_inline]] inline std::size_t UnitSpan(std::uint32_t unit) {
    static_assert(kFirstLeadByte == 0x80, "a lead byte is one with its top bit set");
    return 1 + ((unit >> 7) & 1);
}

// Writes a unit's code, with the unit's own bytes (read as a little-endian word) where the code
// copies them.
[[gnu::always_inline]] inline std::uint8_t* WriteUnit(std::uint8_t* d, const UnitCode& code, std::uint32_t own) {
    const std::uint64_t bytes = Word(code.bytes) | (own & code.own_mask);
    std::memcpy(d, &bytes, kCodeBytes);
    return d + code.length;
}

// The code index of the unit read as the little-endian word `unit`, and its code. The key is
// the word with its bytes swapped, lead first.
[[gnu::always_inline]] inline std::uint8_t IndexOf(std::uint32_t unit) {
    static_assert(table_build::UnitKey(0x12, 0x34) == 0x1234, "a unit's key is its lead and trail in that order");
    return kUnits.index[__builtin_bswap16(static_cast<std::uint16_t>(unit))];
}

[[gnu::always_inline]] inline const UnitCode& CodeOf(std::uint32_t unit) { return kUnits.codes[IndexOf(unit)]; }

constexpr BlockMask Bit(std::size_t k) { return BlockMask{1} << k; }

// The bits below n, for n from 0 to kBlockBytes: below a unit's position, or through it.
constexpr BlockMask LowBits(std::size_t n) { return n >= kBlockBytes ? ~BlockMask{0} : (BlockMask{1} << n) - 1; }

// LowBits(end) without a branch, for the end of the units that a block converts: in a run's
// last block that is whatever is left of the run, and a branch on it mispredicts in short calls.
// (Written so for the units' positions too, it made the block loop 1 % slower.)
constexpr BlockMask BitsBeforeEnd(std::size_t end) {
    return ((BlockMask{1} << (end % kBlockBytes)) - 1) | (BlockMask{0} - static_cast<BlockMask>(end / kBlockBytes));
}

// The position of the lowest set bit of a mask that is not 0.
[[gnu::always_inline]] inline std::size_t LowestBit(BlockMask m) { return LowestBitOrEnd(m) & (kBlockBytes - 1); }

// Copies n unchanged bytes (n <= kBlockBytes) as one copy of a block's length, which needs no
// branch on n.
[[gnu::always_inline]] inline std::uint8_t* CopyPlain(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    CopyBlock(d, s);
    return d + n;
}

}  // namespace
}  // namespace qhzarn::detail
