// The vector backend for AVX-512 (BW, VL, VBMI, VBMI2): registers of 64 bytes, so that a block of
// 64 bytes is one register. Included through simd.h, in a build compiled for those instruction
// sets. Beside every backend's vocabulary it has what the dense path's own kernel
// (engine/dense_block_avx512.h) is written over: compares into mask registers (Mask), selects
// and compresses under a mask, byte permutes (BytesFrom also for the copy path's last block) and
// interleaves.
//
// As on the backends over the vector extensions, the register is the extensions' vector type and
// a mask register an integer, no class around either (a local of class type stays in memory under
// AddressSanitizer); the operations are free functions over the intrinsics.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/simd/vector_extension.h"

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "avx512";
inline constexpr std::size_t kRegisterBytes = 64;
inline constexpr bool kMemoryOperands = true;

// | & ^ ~ + are the vector extensions' own.
using Vector = NativeBytes<kRegisterBytes>;

// A mask register: bit k stands for byte k of a register (or for 8-byte lane k).
using Mask = std::uint64_t;

// Byte k of this register: k.
struct alignas(kRegisterBytes) ByteOrder {
    std::uint8_t byte[kRegisterBytes];
};
inline constexpr ByteOrder kByteOrder = [] {
    ByteOrder order{};
    for (std::size_t k = 0; k < kRegisterBytes; ++k) order.byte[k] = static_cast<std::uint8_t>(k);
    return order;
}();

// The register as the intrinsics take it, and back.
[[gnu::always_inline]] inline __m512i Native(Vector v) { return reinterpret_cast<__m512i>(v); }
[[gnu::always_inline]] inline Vector Bytes(__m512i v) { return reinterpret_cast<Vector>(v); }

[[gnu::always_inline]] inline Vector Load(const std::uint8_t* p) { return Bytes(_mm512_loadu_si512(p)); }
[[gnu::always_inline]] inline Vector LoadAligned(const std::uint8_t* p) { return Bytes(_mm512_load_si512(p)); }
[[gnu::always_inline]] inline void Store(Vector v, std::uint8_t* p) { _mm512_storeu_si512(p, Native(v)); }

// A compare's mask in the backend's own form (README.md) is a mask register.
[[gnu::always_inline]] inline Mask Bits(Mask m) { return m; }
// The mask register as a mask vector.
[[gnu::always_inline]] inline Vector MaskBytes(Mask m) { return Bytes(_mm512_movm_epi8(m)); }

// Compares into a mask register.
[[gnu::always_inline]] inline Mask EqualMask(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(Native(a), Native(b)); }
// The bytes of a that are at most those of b, both read as unsigned.
[[gnu::always_inline]] inline Mask AtMost(Vector a, Vector b) { return _mm512_cmple_epu8_mask(Native(a), Native(b)); }
// The bytes where a and b have a bit in common.
[[gnu::always_inline]] inline Mask AnyCommonBit(Vector a, Vector b) {
    return _mm512_test_epi8_mask(Native(a), Native(b));
}
// The bytes of 0x80 and above.
[[gnu::always_inline]] inline Mask TopBits(Vector a) { return _mm512_movepi8_mask(Native(a)); }

// The vocabulary of every backend: masks as vectors of 0xFF and 0x00.
[[gnu::always_inline]] inline Vector Equal(Vector a, Vector b) { return MaskBytes(EqualMask(a, b)); }
[[gnu::always_inline]] inline Vector SignedGreater(Vector a, Vector b) {
    return MaskBytes(_mm512_cmpgt_epi8_mask(Native(a), Native(b)));
}
[[gnu::always_inline]] inline std::uint64_t ToBitMask(Vector a) { return TopBits(a); }

// The bytes of `yes` where `where` has a bit, else those of `no`.
[[gnu::always_inline]] inline Vector Select(Mask where, Vector yes, Vector no) {
    return Bytes(_mm512_mask_blend_epi8(where, Native(no), Native(yes)));
}
// The same under a mask vector.
[[gnu::always_inline]] inline Vector Select(Vector where, Vector yes, Vector no) { return Select(TopBits(where), yes, no); }

// The bytes of v where `where` has a bit, else 0.
[[gnu::always_inline]] inline Vector ZeroUnless(Mask where, Vector v) {
    return Bytes(_mm512_maskz_mov_epi8(where, Native(v)));
}
// The bytes of v where `where` has a bit, moved together to the start in their order; 0 after.
[[gnu::always_inline]] inline Vector Compress(Mask where, Vector v) {
    return Bytes(_mm512_maskz_compress_epi8(where, Native(v)));
}
// The same, with the bytes of `fill` after them.
[[gnu::always_inline]] inline Vector Compress(Mask where, Vector v, Vector fill) {
    return Bytes(_mm512_mask_compress_epi8(Native(fill), where, Native(v)));
}
// Byte k of the result: byte indexes[k] % 64 of table.
[[gnu::always_inline]] inline Vector Permute(Vector indexes, Vector table) {
    // The zero-masked form, all bytes kept: GCC's plain one reads an unset register.
    return Bytes(_mm512_maskz_permutexvar_epi8(~Mask{0}, Native(indexes), Native(table)));
}
// Byte k of the result: byte indexes[k] % 128 of the 128 bytes of low, then high.
[[gnu::always_inline]] inline Vector Permute(Vector indexes, Vector low, Vector high) {
    return Bytes(_mm512_permutex2var_epi8(Native(low), Native(indexes), Native(high)));
}
// The same, or 0 where `where` has no bit k.
[[gnu::always_inline]] inline Vector Permute(Mask where, Vector indexes, Vector low, Vector high) {
    return Bytes(_mm512_maskz_permutex2var_epi8(where, Native(low), Native(indexes), Native(high)));
}
// The kRegisterBytes bytes from byte n (0 to kRegisterBytes) on of the bytes of low, then high.
[[gnu::always_inline]] inline Vector BytesFrom(Vector low, Vector high, std::uint8_t n) {
    const __m512i from = _mm512_add_epi8(_mm512_load_si512(kByteOrder.byte), _mm512_set1_epi8(static_cast<char>(n)));
    return Bytes(_mm512_permutex2var_epi8(Native(low), from, Native(high)));
}
// Within each 16-byte lane, the elements of `kBytes` bytes of the lane's low half (or high half)
// of a and b in turn: a0 b0 a1 b1 ...
template <std::size_t kBytes>
[[gnu::always_inline]] inline Vector InterleaveLow(Vector a, Vector b) {
    if constexpr (kBytes == 1) return Bytes(_mm512_unpacklo_epi8(Native(a), Native(b)));
    if constexpr (kBytes == 2) return Bytes(_mm512_unpacklo_epi16(Native(a), Native(b)));
    // The zero-masked form of the 4-byte one: GCC's plain one reads an unset register.
    if constexpr (kBytes == 4) return Bytes(_mm512_maskz_unpacklo_epi32(0xFFFF, Native(a), Native(b)));
}
template <std::size_t kBytes>
[[gnu::always_inline]] inline Vector InterleaveHigh(Vector a, Vector b) {
    if constexpr (kBytes == 1) return Bytes(_mm512_unpackhi_epi8(Native(a), Native(b)));
    if constexpr (kBytes == 2) return Bytes(_mm512_unpackhi_epi16(Native(a), Native(b)));
    if constexpr (kBytes == 4) return Bytes(_mm512_maskz_unpackhi_epi32(0xFFFF, Native(a), Native(b)));
}

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
