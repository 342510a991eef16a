// A block of source bytes in registers, and the compares that classify its bytes at once: written
// once over the backend's Vector (simd.h), for every build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/simd/block_mask.h"
#include "engine/simd/simd.h"

namespace qhzarn::detail {
namespace {
namespace simd {

static_assert(kBlockBytes % kRegisterBytes == 0, "a block is a whole number of registers");

// A register's bit mask (ToBitMask): bit k stands for byte k.
using RegisterMask = decltype(ToBitMask(Vector{}));
static_assert(8 * sizeof(RegisterMask) >= kRegisterBytes, "a register's bit mask has a bit for each byte");

// Registers' worth of one repeated byte, read from a table. Where the instructions take memory
// operands (kMemoryOperands), the compiler would build each in a register from an immediate,
// again in every block once registers run out; read from memory, a constant is one operand of
// the instruction that uses it, so the table's address is hidden from the optimizer, which then
// cannot fold the reads back into immediates. Elsewhere a load is an instruction of its own, and
// the compiler builds the constants from immediates and keeps them in registers.
class Splats {
public:
    Splats() : rows_(kTable.rows) {
        if constexpr (kMemoryOperands) asm("" : "+r"(rows_));
    }

    // A table address of its own for the register at `offset`, which the compiler cannot merge
    // with another register's: registers sharing one get the constants they have in common held
    // in registers across them, and the registers of the block loop run out.
    explicit Splats([[maybe_unused]] std::size_t offset) : rows_(kTable.rows) {
        if constexpr (kMemoryOperands) asm volatile("" : "+r"(rows_) : "r"(offset));
    }

    // A register of bytes b.
    [[gnu::always_inline]] Vector operator()(std::uint8_t b) const { return LoadAligned(rows_[b]); }

private:
    struct Table {
        alignas(kRegisterBytes) std::uint8_t rows[256][kRegisterBytes];
    };
    static constexpr Table kTable = [] {
        Table table{};
        for (std::size_t b = 0; b < 256; ++b) {
            for (std::uint8_t& byte : table.rows[b]) byte = static_cast<std::uint8_t>(b);
        }
        return table;
    }();

    const std::uint8_t (*rows_)[kRegisterBytes];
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

// Whether the backend moves a pair of registers down by some bytes (BytesFrom, a permute of two
// registers on AVX-512): the blocks of a run's zero-padded tail, copied just before they are read,
// then take the bytes one on from the block's register and the next, as loads that span the copy's
// stores wait for them to reach the cache.
template <class V>
inline constexpr bool kMovesBytesDown = requires(V v) { BytesFrom(v, v, std::uint8_t{1}); };
inline constexpr bool kBytesFromRegisters = kMovesBytesDown<Vector>;

// A compare's mask in the backend's own form (EqualMask): a mask vector, or a mask register.
using CompareMask = decltype(EqualMask(Vector{}, Vector{}));

// The bytes of v that are one of the bytes of `compares` (FoldedCompares), as a compare's mask.
template <const auto& compares>
[[gnu::always_inline]] inline CompareMask AnyOf(const Splats& c, Vector v) {
    CompareMask hits{};
    for (const FoldedByte& compare : compares) {
        const Vector folded = compare.fold == 0 ? v : v | c(compare.fold);
        hits = hits | EqualMask(folded, c(compare.byte | compare.fold));
    }
    return hits;
}

// Whether a compare's mask is a mask register of its own (AVX-512) rather than a mask vector.
inline constexpr bool kMaskRegisters = !std::is_same_v<CompareMask, Vector>;

// 0xFF in each byte of v that is one of the bytes of `compares` (FoldedCompares).
template <const auto& compares>
[[gnu::always_inline]] inline Vector EqualsAny(const Splats& c, Vector v) {
    return MaskBytes(AnyOf<compares>(c, v));
}

// 0xFF in each byte of v from first to last, with one signed compare: the range is moved to
// start at -128.
[[gnu::always_inline]] inline Vector Within(const Splats& c, Vector v, std::uint8_t first, std::uint8_t last) {
    const Vector moved = v + c(static_cast<std::uint8_t>(0x80 - first));
    return ~SignedGreater(moved, c(static_cast<std::uint8_t>(last - first - 0x80)));
}

// 0xFF in each byte of v that is 0x80 or above.
[[gnu::always_inline]] inline Vector HighBytes(Vector v) { return SignedGreater(Vector{}, v); }

class Block {
public:
    static Block Load(const std::uint8_t* p) {
        Block block;
        for (std::size_t k = 0; k < kRegisters; ++k) block.v_[k] = simd::Load(p + k * kRegisterBytes);
        return block;
    }

    // The block of the bytes from p + n on (n at most kRegisterBytes), taken from the registers at
    // p and p + kRegisterBytes: for backends whose register is a block and that move bytes down
    // (kBytesFromRegisters).
    template <class V = Vector>
        requires(kBlockBytes == kRegisterBytes && kMovesBytesDown<V>)
    static Block FromRegisters(const std::uint8_t* p, std::uint8_t n) {
        const V low = simd::Load(p);
        const V high = simd::Load(p + kRegisterBytes);
        Block block;
        block.v_[0] = BytesFrom(low, high, n);
        return block;
    }

    // The bytes of 0x80 and above.
    BlockMask HighBytes() const {
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kRegisters; ++k) mask |= BlockMask{ToBitMask(v_[k])} << (k * kRegisterBytes);
        return mask;
    }

    // Nonzero when a byte is 0x80 or above.
    RegisterMask AnyHighBytes() const {
        Vector any = v_[0];
        for (std::size_t k = 1; k < kRegisters; ++k) any = any | v_[k];
        return ToBitMask(any);
    }

    BlockMask BytesEqualTo(std::uint8_t b) const {
        const Vector splat = Splats()(b);
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kRegisters; ++k) {
            mask |= BlockMask{Bits(EqualMask(v_[k], splat))} << (k * kRegisterBytes);
        }
        return mask;
    }

    // The bytes that are one of the bytes of `compares`.
    template <const auto& compares>
    BlockMask BytesAmong() const {
        const Splats c;
        BlockMask mask = 0;
        for (std::size_t k = 0; k < kRegisters; ++k) {
            // With mask vectors, their bits as they stand: the other form moves the code that GCC
            // makes for the whole block loop, to no gain.
            if constexpr (kMaskRegisters) {
                mask |= BlockMask{Bits(AnyOf<compares>(c, v_[k]))} << (k * kRegisterBytes);
            } else {
                mask |= BlockMask{ToBitMask(EqualsAny<compares>(c, v_[k]))} << (k * kRegisterBytes);
            }
        }
        return mask;
    }

private:
    static constexpr std::size_t kRegisters = kBlockBytes / kRegisterBytes;

    Vector v_[kRegisters];
};

// Copies a block's length of bytes.
inline void CopyBlock(std::uint8_t* d, const std::uint8_t* s) {
    for (std::size_t k = 0; k < kBlockBytes; k += kRegisterBytes) Store(Load(s + k), d + k);
}

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
