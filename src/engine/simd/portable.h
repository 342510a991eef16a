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

class Vector {
public:
    Vector() = default;

    static Vector Load(const std::uint8_t* p) {
        Vector v;
        std::memcpy(v.bytes_, p, kRegisterBytes);
        return v;
    }

    static Vector LoadAligned(const std::uint8_t* p) { return Load(p); }

    void Store(std::uint8_t* p) const { std::memcpy(p, bytes_, kRegisterBytes); }

    friend Vector operator|(Vector a, Vector b) {
        return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x | y; });
    }
    friend Vector operator&(Vector a, Vector b) {
        return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x & y; });
    }
    friend Vector operator^(Vector a, Vector b) {
        return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x ^ y; });
    }
    friend Vector operator~(Vector a) {
        return Map(a, a, [](std::uint8_t x, std::uint8_t) { return ~x; });
    }
    friend Vector operator+(Vector a, Vector b) {
        return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x + y; });
    }
    Vector& operator|=(Vector b) { return *this = *this | b; }
    Vector& operator&=(Vector b) { return *this = *this & b; }

    friend Vector Equal(Vector a, Vector b) {
        return Map(a, b, [](std::uint8_t x, std::uint8_t y) { return x == y ? 0xFF : 0x00; });
    }

    friend Vector SignedGreater(Vector a, Vector b) {
        return Map(a, b, [](std::uint8_t x, std::uint8_t y) {
            return static_cast<std::int8_t>(x) > static_cast<std::int8_t>(y) ? 0xFF : 0x00;
        });
    }

    friend Vector Select(Vector where, Vector yes, Vector no) { return no ^ ((yes ^ no) & where); }

    friend std::uint32_t ToBitMask(Vector a) {
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < kRegisterBytes; ++k) mask |= static_cast<std::uint32_t>(a.bytes_[k] >> 7) << k;
        return mask;
    }

    // A compare's mask in the backend's own form (README.md): here the mask vector itself.
    friend Vector EqualMask(Vector a, Vector b) { return Equal(a, b); }
    friend std::uint32_t Bits(Vector mask) { return ToBitMask(mask); }
    friend Vector MaskBytes(Vector mask) { return mask; }

private:
    template <class Op>
    static Vector Map(Vector a, Vector b, Op op) {
        Vector v;
        for (std::size_t k = 0; k < kRegisterBytes; ++k)
            v.bytes_[k] = static_cast<std::uint8_t>(op(a.bytes_[k], b.bytes_[k]));
        return v;
    }

    std::uint8_t bytes_[kRegisterBytes];
};

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
