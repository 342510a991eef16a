// A block of source bytes classified at once: which are special (start a unit the pass must look
// at) and which are 0x80 or above. AVX2 in the pass built for it, SSE2 where the target has it
// (every x86-64 build and the 32-bit Windows DLL), a plain loop elsewhere. Everything here has
// internal linkage: each build of the pass gets its own.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/unit_codes.h"

#if defined(__AVX2__) || defined(__BMI__)
#include <immintrin.h>
#endif
#if defined(__SSE2__) && !defined(__AVX2__)
#include <emmintrin.h>
#endif

namespace qhzarn::detail {
namespace {

// A block is as many bytes as the target's registers have bits: 64 on 64-bit targets, 32 on
// 32-bit ones, where a mask of 64 bits would take two registers and every step on it two or more
// instructions. The tests also build the pass with 32-byte blocks on 64-bit hosts, through
// QHZARN_BLOCK_BYTES.
#if !defined(QHZARN_BLOCK_BYTES)
#define QHZARN_BLOCK_BYTES (UINTPTR_MAX > 0xFFFFFFFFu ? 64 : 32)
#endif
inline constexpr std::size_t kBlockBytes = QHZARN_BLOCK_BYTES;
static_assert(kBlockBytes == 32 || kBlockBytes == 64, "a block is 32 or 64 bytes");
using BlockMask = std::conditional_t<kBlockBytes == 64, std::uint64_t, std::uint32_t>;  // bit k: byte k

// A register's width of bytes: 32 with AVX2, else 16.
#if defined(__AVX2__)
inline constexpr std::size_t kLaneLength = 32;
#else
inline constexpr std::size_t kLaneLength = 16;
#endif

// Registers' worth of one repeated byte, read from a table. The compiler would build each in a
// register from an immediate, again in every block once registers run out; read from memory, a
// constant is one operand of the instruction that uses it. The table's address is hidden from
// the optimizer so that it cannot fold the reads back into immediates.
class Splats {
public:
    Splats() : rows_(kTable.rows) { asm("" : "+r"(rows_)); }

    // A table address of its own for the lane at `lane`, which the compiler cannot merge with
    // another lane's: lanes sharing one get the constants they have in common held in registers
    // across them, and the registers of the block loop run out.
    explicit Splats(std::size_t lane) : rows_(kTable.rows) { asm volatile("" : "+r"(rows_) : "r"(lane)); }

    // kLaneLength bytes b.
    [[gnu::always_inline]] const std::uint8_t* operator()(std::uint8_t b) const { return rows_[b]; }

private:
    struct Table {
        alignas(kLaneLength) std::uint8_t rows[256][kLaneLength];
    };
    static constexpr Table kTable = [] {
        Table table{};
        for (std::size_t b = 0; b < 256; ++b) {
            for (std::uint8_t& byte : table.rows[b]) byte = static_cast<std::uint8_t>(b);
        }
        return table;
    }();

    const std::uint8_t (*rows_)[kLaneLength];
};

// A set of bytes as compares: a byte matches a compare when it equals `byte | fold` after `fold`
// is set in it. Bytes that differ in one bit share a compare.
struct FoldedByte {
    std::uint8_t byte;
    std::uint8_t fold;
};

template <std::size_t N>
struct ByteCompares {
    FoldedByte compares[N];
    std::size_t count;
    constexpr const FoldedByte* begin() const { return compares; }
    constexpr const FoldedByte* end() const { return compares + count; }
};

template <std::size_t N>
constexpr ByteCompares<N> FoldedCompares(const std::array<std::uint8_t, N>& bytes) {
    ByteCompares<N> result{};
    bool used[N] = {};
    for (std::size_t a = 0; a < N; ++a) {
        if (used[a]) continue;
        FoldedByte compare{bytes[a], 0};
        for (std::size_t b = a + 1; b < N; ++b) {
            const auto diff = static_cast<std::uint8_t>(bytes[a] ^ bytes[b]);
            if (!used[b] && (diff & (diff - 1)) == 0) {
                compare = {static_cast<std::uint8_t>(bytes[a] & ~diff), diff};
                used[b] = true;
                break;
            }
        }
        result.compares[result.count++] = compare;
    }
    return result;
}

template <std::size_t A, std::size_t B>
constexpr std::array<std::uint8_t, A + B> Joined(const std::array<std::uint8_t, A>& a,
                                                 const std::array<std::uint8_t, B>& b) {
    std::array<std::uint8_t, A + B> joined{};
    for (std::size_t k = 0; k < A; ++k) joined[k] = a[k];
    for (std::size_t k = 0; k < B; ++k) joined[A + k] = b[k];
    return joined;
}

inline constexpr auto kParenBytes = [] {
    std::array<std::uint8_t, std::size(kParenCodes)> bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = kParenCodes[k].byte;
    return bytes;
}();

inline constexpr auto kOtherCodedLeads = [] {
    std::array<std::uint8_t, kCodedLeadCount - 1> leads{};
    std::size_t n = 0;
    for (const std::uint8_t lead : kCodedLeads) {
        if (lead != kGlyphLead) leads[n++] = lead;
    }
    return leads;
}();

inline constexpr auto kMarkerTrails = [] {
    std::array<std::uint8_t, table_build::kMarkers.count> trails{};
    for (std::size_t k = 0; k < trails.size(); ++k) trails[k] = table_build::kMarkers.trail[k];
    return trails;
}();

inline constexpr std::size_t kLineBreakCodeCount = [] {
    std::size_t count = 0;
    for (const FixedCode& fixed : kFixedCodes) count += table_build::IsLineBreak(fixed);
    return count;
}();

inline constexpr auto kLineBreakTrails = [] {
    std::array<std::uint8_t, kLineBreakCodeCount> trails{};
    std::size_t n = 0;
    for (const FixedCode& fixed : kFixedCodes) {
        if (table_build::IsLineBreak(fixed)) trails[n++] = fixed.trail;
    }
    return trails;
}();

inline constexpr std::uint8_t kLineBreakLead = [] {
    for (const FixedCode& fixed : kFixedCodes) {
        if (table_build::IsLineBreak(fixed)) return fixed.lead;
    }
    return std::uint8_t{0};
}();
static_assert(
    [] {
        for (const FixedCode& fixed : kFixedCodes) {
            if (table_build::IsLineBreak(fixed) && fixed.lead != kLineBreakLead) return false;
        }
        return true;
    }(),
    "the line-break codes must share one lead");

// The trails that make a unit of the glyph lead a marked glyph, and a unit of kLineBreakLead a
// line break.
inline constexpr auto kMarkerTrailCompares = FoldedCompares(kMarkerTrails);
inline constexpr auto kLineBreakTrailCompares = FoldedCompares(kLineBreakTrails);

// The special bytes are the dropped bytes, the parentheses and the coded leads (unit_codes.h).
// Blocks with high bytes compare the glyph lead and the parentheses on their own.
inline constexpr auto kDroppedOrOtherLeadCompares =
    FoldedCompares(Joined(std::to_array(kDroppedBytes), kOtherCodedLeads));
inline constexpr auto kDroppedCompares = FoldedCompares(std::to_array(kDroppedBytes));
inline constexpr auto kParenCompares = FoldedCompares(kParenBytes);

#if defined(__AVX2__)

inline constexpr std::size_t kRegisterBytes = 32;

class Block {
public:
    static Block Load(const std::uint8_t* p) {
        Block block;
        for (std::size_t k = 0; k < kRegisters; ++k) block.v_[k] = LoadRegister(p + k * kRegisterBytes);
        return block;
    }

    BlockMask HighBytes() const {
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kRegisters; ++k) mask |= RegisterMask(v_[k]) << (k * kRegisterBytes);
        return mask;
    }

    // Nonzero when a byte is 0x80 or above.
    std::uint32_t AnyHighBytes() const {
        __m256i any = v_[0];
        for (std::size_t k = 1; k < kRegisters; ++k) any = _mm256_or_si256(any, v_[k]);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
    }

    BlockMask BytesEqualTo(std::uint8_t b) const {
        const __m256i splat = Splat(Splats()(b));
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kRegisters; ++k) {
            mask |= RegisterMask(_mm256_cmpeq_epi8(v_[k], splat)) << (k * kRegisterBytes);
        }
        return mask;
    }

    // Bit k is set when byte k is one of the bytes of `compares`.
    template <const auto& compares>
    BlockMask BytesAmong() const {
        const Splats c;
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kRegisters; ++k) {
            mask |= RegisterMask(Among<compares>(c, v_[k])) << (k * kRegisterBytes);
        }
        return mask;
    }

private:
    static constexpr std::size_t kRegisters = kBlockBytes / kRegisterBytes;

    static __m256i LoadRegister(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    static __m256i Splat(const std::uint8_t* row) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(row)); }

    static BlockMask RegisterMask(__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

    template <const auto& compares>
    static __m256i Among(const Splats& c, __m256i v) {
        __m256i hits = _mm256_setzero_si256();
        for (const FoldedByte& compare : compares) {
            const __m256i folded = compare.fold == 0 ? v : _mm256_or_si256(v, Splat(c(compare.fold)));
            hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(folded, Splat(c(compare.byte | compare.fold))));
        }
        return hits;
    }

    __m256i v_[kRegisters];
};

// Copies a block's length of bytes.
inline void CopyBlock(std::uint8_t* d, const std::uint8_t* s) {
    for (std::size_t k = 0; k < kBlockBytes; k += kRegisterBytes) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k)));
    }
}

#elif defined(__SSE2__)

inline constexpr std::size_t kLaneBytes = 16;

class Block {
public:
    static Block Load(const std::uint8_t* p) {
        Block block;
        for (std::size_t k = 0; k < kLanes; ++k) {
            block.v_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * kLaneBytes));
        }
        return block;
    }

    BlockMask HighBytes() const {
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kLanes; ++k) mask |= LaneMask(v_[k]) << (k * kLaneBytes);
        return mask;
    }

    // Nonzero when a byte is 0x80 or above.
    std::uint32_t AnyHighBytes() const {
        __m128i any = v_[0];
        for (std::size_t k = 1; k < kLanes; ++k) any = _mm_or_si128(any, v_[k]);
        return static_cast<std::uint32_t>(_mm_movemask_epi8(any));
    }

    BlockMask BytesEqualTo(std::uint8_t b) const {
        const __m128i splat = Splat(Splats()(b));
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kLanes; ++k) mask |= LaneMask(_mm_cmpeq_epi8(v_[k], splat)) << (k * kLaneBytes);
        return mask;
    }

    // Bit k is set when byte k is one of the bytes of `compares`.
    template <const auto& compares>
    BlockMask BytesAmong() const {
        const Splats c;
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kLanes; ++k) mask |= LaneMask(Among<compares>(c, v_[k])) << (k * kLaneBytes);
        return mask;
    }

private:
    static constexpr std::size_t kLanes = kBlockBytes / kLaneBytes;

    static BlockMask LaneMask(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

    static __m128i Splat(const std::uint8_t* row) { return _mm_load_si128(reinterpret_cast<const __m128i*>(row)); }

    template <const auto& compares>
    static __m128i Among(const Splats& c, __m128i v) {
        __m128i hits = _mm_setzero_si128();
        for (const FoldedByte& compare : compares) {
            const __m128i folded = compare.fold == 0 ? v : _mm_or_si128(v, Splat(c(compare.fold)));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(folded, Splat(c(compare.byte | compare.fold))));
        }
        return hits;
    }

    __m128i v_[kLanes];
};

// Copies a block's length of bytes.
inline void CopyBlock(std::uint8_t* d, const std::uint8_t* s) {
    for (std::size_t k = 0; k < kBlockBytes; k += kLaneBytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
    }
}

#else

class Block {
public:
    static Block Load(const std::uint8_t* p) {
        Block block;
        std::memcpy(block.bytes_, p, kBlockBytes);
        return block;
    }

    BlockMask HighBytes() const {
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kBlockBytes; ++k) mask |= BlockMask{bytes_[k] >= kFirstLeadByte} << k;
        return mask;
    }

    // Nonzero when a byte is 0x80 or above.
    BlockMask AnyHighBytes() const { return HighBytes(); }

    BlockMask BytesEqualTo(std::uint8_t b) const {
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kBlockBytes; ++k) mask |= BlockMask{bytes_[k] == b} << k;
        return mask;
    }

    template <const auto& compares>
    BlockMask BytesAmong() const {
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kBlockBytes; ++k) {
            for (const FoldedByte& compare : compares) {
                mask |= BlockMask{(bytes_[k] | compare.fold) == (compare.byte | compare.fold)} << k;
            }
        }
        return mask;
    }

private:
    std::uint8_t bytes_[kBlockBytes];
};

// Copies a block's length of bytes.
inline void CopyBlock(std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, kBlockBytes); }

#endif

// The bytes of a block that are the second byte of a two-byte unit, given its high-byte mask
// and whether byte 0 is the second byte of a unit that began in the block before (after_lead,
// 0 or 1). A second byte is one preceded by an odd number of consecutive high bytes counted
// from a unit start. Every run of high bytes starts a unit, except a run at byte 0 after a
// lead, which started one byte earlier. Within a run starting at an even position the odd
// positions are second bytes, and the byte after an odd-length run is one; the other way round
// for runs starting at odd positions.
constexpr BlockMask SecondBytes(BlockMask high, BlockMask after_lead) {
    constexpr BlockMask kEvenBits = ~BlockMask{0} / 3;  // 0x55...
    constexpr BlockMask kOddBits = ~kEvenBits;
    const BlockMask even_starts = high & ~(high << 1) & kEvenBits & ~after_lead;
    // Adding a run's first bit clears the run when it carries through it.
    const BlockMask even_runs = high & ~(high + even_starts);
    const BlockMask odd_runs = high ^ even_runs;
    return ((even_runs << 1) & kOddBits) | ((odd_runs << 1) & kEvenBits) | after_lead;
}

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

}  // namespace
}  // namespace qhzarn::detail
