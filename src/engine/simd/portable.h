// The portable vector backend: a register of 16 bytes held in memory, each operation a loop over
// its bytes. Any C++ target builds it; it is what a build without a backend of its own runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "portable";
inline constexpr std::size_t kRegisterBytes = 16;
inline constexpr bool kMemoryOperands = true;  // the registers are memory: constants are read as they stand

struct Vector {
    std::uint8_t bytes[kRegisterBytes];
};

template <class Op>
Vector Map(Vector a, Vector b, Op op) {
    Vector v;
    for (std::size_t k = 0; k < kRegisterBytes; ++k) v.bytes[k] = static_cast<std::uint8_t>(op(a.bytes[k], b.bytes[k]));
    return v;
}

inline Vector Load(const std::uint8_t* p) {
    Vector v;
    std::memcpy(v.bytes, p, kRegisterBytes);
    return v;
}

inline Vector LoadAligned(const std::uint8_t* p) { return Load(p); }

inline void Store(Vector v, std::uint8_t* p) { std::memcpy(p, v.bytes, kRegisterBytes); }

inline Vector operator|(Vector a, Vector b) {
    return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x | y; });
}
inline Vector operator&(Vector a, Vector b) {
    return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x & y; });
}
inline Vector operator^(Vector a, Vector b) {
    return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x ^ y; });
}
inline Vector operator~(Vector a) {
    return Map(a, a, [](std::uint8_t x, std::uint8_t) { return ~x; });
}
inline Vector operator+(Vector a, Vector b) {
    return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x + y; });
}

inline Vector Equal(Vector a, Vector b) {
    return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x == y ? 0xFF : 0x00; });
}

inline Vector SignedGreater(Vector a, Vector b) {
    return Map(a, b, [](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::int8_t>(x) > static_cast<std::int8_t>(y) ? 0xFF : 0x00;
    });
}

inline Vector Select(Vector where, Vector yes, Vector no) { return no ^ ((yes ^ no) & where); }

inline std::uint32_t ToBitMask(Vector a) {
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < kRegisterBytes; ++k) mask |= static_cast<std::uint32_t>(a.bytes[k] >> 7) << k;
    return mask;
}

// A compare's mask in the backend's own form (README.md): here the mask vector itself.
inline Vector EqualMask(Vector a, Vector b) { return Equal(a, b); }
inline std::uint32_t Bits(Vector mask) { return ToBitMask(mask); }
inline Vector MaskBytes(Vector mask) { return mask; }

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
