// The vector backend for AVX-512 (BW, VL, VBMI, VBMI2): registers of 64 bytes, so that a block of
// 64 bytes is one register. Included through simd.h, in a build compiled for those instruction
// sets. Beside every backend's vocabulary it has what the dense path's own kernel
// (engine/dense_block_avx512.h) is written over: compares into mask registers (Mask), selects
// and compresses under a mask, byte permutes (BytesFrom also for the copy path's last block) and
// interleaves.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "avx512";
inline constexpr std::size_t kRegisterBytes = 64;

// A mask register: bit k stands for byte k of a register (or for 8-byte lane k).
class Mask {
public:
    Mask() = default;
    [[gnu::always_inline]] explicit Mask(std::uint64_t bits) : bits_(bits) {}

    [[gnu::always_inline]] friend std::uint64_t Bits(Mask m) { return m.bits_; }

    [[gnu::always_inline]] friend Mask operator|(Mask a, Mask b) { return Mask(a.bits_ | b.bits_); }
    [[gnu::always_inline]] friend Mask operator&(Mask a, Mask b) { return Mask(a.bits_ & b.bits_); }
    [[gnu::always_inline]] friend Mask operator~(Mask a) { return Mask(~a.bits_); }
    [[gnu::always_inline]] Mask& operator|=(Mask b) { return *this = *this | b; }
    [[gnu::always_inline]] Mask& operator&=(Mask b) { return *this = *this & b; }

private:
    std::uint64_t bits_ = 0;
};

// Byte k of this register: k.
struct alignas(kRegisterBytes) ByteOrder {
    std::uint8_t byte[kRegisterBytes];
};
inline constexpr ByteOrder kByteOrder = [] {
    ByteOrder order{};
    for (std::size_t k = 0; k < kRegisterBytes; ++k) order.byte[k] = static_cast<std::uint8_t>(k);
    return order;
}();

class Vector {
public:
    Vector() = default;

    [[gnu::always_inline]] static Vector Load(const std::uint8_t* p) { return Vector(_mm512_loadu_si512(p)); }
    [[gnu::always_inline]] static Vector LoadAligned(const std::uint8_t* p) { return Vector(_mm512_load_si512(p)); }
    [[gnu::always_inline]] void Store(std::uint8_t* p) const { _mm512_storeu_si512(p, v_); }

    [[gnu::always_inline]] friend Vector operator|(Vector a, Vector b) { return Vector(_mm512_or_si512(a.v_, b.v_)); }
    [[gnu::always_inline]] friend Vector operator&(Vector a, Vector b) { return Vector(_mm512_and_si512(a.v_, b.v_)); }
    [[gnu::always_inline]] friend Vector operator^(Vector a, Vector b) { return Vector(_mm512_xor_si512(a.v_, b.v_)); }
    [[gnu::always_inline]] friend Vector operator~(Vector a) {
        return Vector(_mm512_ternarylogic_epi64(a.v_, a.v_, a.v_, 0x55));
    }
    [[gnu::always_inline]] friend Vector operator+(Vector a, Vector b) { return Vector(_mm512_add_epi8(a.v_, b.v_)); }
    [[gnu::always_inline]] Vector& operator|=(Vector b) { return *this = *this | b; }
    [[gnu::always_inline]] Vector& operator&=(Vector b) { return *this = *this & b; }

    // The vocabulary of every backend: masks as vectors of 0xFF and 0x00.
    [[gnu::always_inline]] friend Vector Equal(Vector a, Vector b) { return FromMask(EqualMask(a, b)); }
    [[gnu::always_inline]] friend Vector SignedGreater(Vector a, Vector b) {
        return FromMask(Mask(_mm512_cmpgt_epi8_mask(a.v_, b.v_)));
    }
    [[gnu::always_inline]] friend Vector Select(Vector where, Vector yes, Vector no) {
        return Select(Mask(_mm512_movepi8_mask(where.v_)), yes, no);
    }
    [[gnu::always_inline]] friend std::uint64_t ToBitMask(Vector a) { return _mm512_movepi8_mask(a.v_); }

    friend Vector MaskBytes(Mask m);

    // Compares into a mask register.
    [[gnu::always_inline]] friend Mask EqualMask(Vector a, Vector b) { return Mask(_mm512_cmpeq_epi8_mask(a.v_, b.v_)); }
    // The bytes of a that are at most those of b, both read as unsigned.
    [[gnu::always_inline]] friend Mask AtMost(Vector a, Vector b) { return Mask(_mm512_cmple_epu8_mask(a.v_, b.v_)); }
    // The bytes where a and b have a bit in common.
    [[gnu::always_inline]] friend Mask AnyCommonBit(Vector a, Vector b) {
        return Mask(_mm512_test_epi8_mask(a.v_, b.v_));
    }
    // The bytes of 0x80 and above.
    [[gnu::always_inline]] friend Mask TopBits(Vector a) { return Mask(_mm512_movepi8_mask(a.v_)); }

    // The bytes of `yes` where `where` has a bit, else those of `no`.
    [[gnu::always_inline]] friend Vector Select(Mask where, Vector yes, Vector no) {
        return Vector(_mm512_mask_blend_epi8(Bits(where), no.v_, yes.v_));
    }
    // The bytes of v where `where` has a bit, else 0.
    [[gnu::always_inline]] friend Vector ZeroUnless(Mask where, Vector v) {
        return Vector(_mm512_maskz_mov_epi8(Bits(where), v.v_));
    }
    // The bytes of v where `where` has a bit, moved together to the start in their order; 0 after.
    [[gnu::always_inline]] friend Vector Compress(Mask where, Vector v) {
        return Vector(_mm512_maskz_compress_epi8(Bits(where), v.v_));
    }
    // The same, with the bytes of `fill` after them.
    [[gnu::always_inline]] friend Vector Compress(Mask where, Vector v, Vector fill) {
        return Vector(_mm512_mask_compress_epi8(fill.v_, Bits(where), v.v_));
    }
    // Byte k of the result: byte indexes[k] % 64 of table.
    [[gnu::always_inline]] friend Vector Permute(Vector indexes, Vector table) {
        // The zero-masked form, all bytes kept: GCC's plain one reads an unset register.
        return Vector(_mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, indexes.v_, table.v_));
    }
    // Byte k of the result: byte indexes[k] % 128 of the 128 bytes of low, then high.
    [[gnu::always_inline]] friend Vector Permute(Vector indexes, Vector low, Vector high) {
        return Vector(_mm512_permutex2var_epi8(low.v_, indexes.v_, high.v_));
    }
    // The same, or 0 where `where` has no bit k.
    [[gnu::always_inline]] friend Vector Permute(Mask where, Vector indexes, Vector low, Vector high) {
        return Vector(_mm512_maskz_permutex2var_epi8(Bits(where), low.v_, indexes.v_, high.v_));
    }
    // The kRegisterBytes bytes from byte n (0 to kRegisterBytes) on of the bytes of low, then high.
    [[gnu::always_inline]] friend Vector BytesFrom(Vector low, Vector high, std::uint8_t n) {
        const __m512i from = _mm512_add_epi8(_mm512_load_si512(kByteOrder.byte), _mm512_set1_epi8(static_cast<char>(n)));
        return Vector(_mm512_permutex2var_epi8(low.v_, from, high.v_));
    }
    // Within each 16-byte lane, the elements of `kBytes` bytes of the lane's low half (or high
    // half) of a and b in turn: a0 b0 a1 b1 ...
    template <std::size_t kBytes>
    [[gnu::always_inline]] friend Vector InterleaveLow(Vector a, Vector b) {
        if constexpr (kBytes == 1) return Vector(_mm512_unpacklo_epi8(a.v_, b.v_));
        if constexpr (kBytes == 2) return Vector(_mm512_unpacklo_epi16(a.v_, b.v_));
        // The zero-masked form of the 4-byte one: GCC's plain one reads an unset register.
        if constexpr (kBytes == 4) return Vector(_mm512_maskz_unpacklo_epi32(0xFFFF, a.v_, b.v_));
    }
    template <std::size_t kBytes>
    [[gnu::always_inline]] friend Vector InterleaveHigh(Vector a, Vector b) {
        if constexpr (kBytes == 1) return Vector(_mm512_unpackhi_epi8(a.v_, b.v_));
        if constexpr (kBytes == 2) return Vector(_mm512_unpackhi_epi16(a.v_, b.v_));
        if constexpr (kBytes == 4) return Vector(_mm512_maskz_unpackhi_epi32(0xFFFF, a.v_, b.v_));
    }

private:
    [[gnu::always_inline]] explicit Vector(__m512i v) : v_(v) {}
    [[gnu::always_inline]] static Vector FromMask(Mask m) { return Vector(_mm512_movm_epi8(Bits(m))); }

    __m512i v_;
};

// A compare's mask in the backend's own form (README.md) is a mask register; as a mask vector:
[[gnu::always_inline]] inline Vector MaskBytes(Mask m) { return Vector::FromMask(m); }

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
