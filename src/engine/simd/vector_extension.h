// A register of bytes through the vector extensions of GCC and Clang, which give every byte-wise
// operation on any target; an instruction set's backend adds the two that the extensions do not
// name: the mask of the bytes' top bits and a select. Included by backend headers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qhzarn::detail {
namespace {
namespace simd {

// Declared as typedefs of a class: GCC drops the attribute from an alias template.
template <std::size_t kBytes>
struct NativeTypes {
    typedef std::uint8_t Bytes __attribute__((vector_size(kBytes)));
    typedef std::int8_t SignedBytes __attribute__((vector_size(kBytes)));
};

template <std::size_t kBytes>
using NativeBytes = typename NativeTypes<kBytes>::Bytes;

// `Isa` provides, over NativeBytes<kBytes>:
//   static std::uint32_t ToBitMask(NativeBytes<kBytes>);  bit k: the top bit of byte k
//   static NativeBytes<kBytes> Select(where, yes, no);     yes where `where` is 0xFF, else no
template <std::size_t kBytes, class Isa>
class ExtensionVector {
    using Native = NativeBytes<kBytes>;
    using Signed = typename NativeTypes<kBytes>::SignedBytes;

public:
    ExtensionVector() = default;

    [[gnu::always_inline]] static ExtensionVector Load(const std::uint8_t* p) {
        Native v;
        std::memcpy(&v, p, sizeof v);
        return ExtensionVector(v);
    }

    // A vector type is aligned to its size, so this load may be an operand of the instruction
    // that uses it.
    [[gnu::always_inline]] static ExtensionVector LoadAligned(const std::uint8_t* p) {
        return ExtensionVector(*reinterpret_cast<const Native*>(p));
    }

    [[gnu::always_inline]] void Store(std::uint8_t* p) const { std::memcpy(p, &v_, sizeof v_); }

    [[gnu::always_inline]] friend ExtensionVector operator|(ExtensionVector a, ExtensionVector b) {
        return ExtensionVector(a.v_ | b.v_);
    }
    [[gnu::always_inline]] friend ExtensionVector operator&(ExtensionVector a, ExtensionVector b) {
        return ExtensionVector(a.v_ & b.v_);
    }
    [[gnu::always_inline]] friend ExtensionVector operator^(ExtensionVector a, ExtensionVector b) {
        return ExtensionVector(a.v_ ^ b.v_);
    }
    [[gnu::always_inline]] friend ExtensionVector operator~(ExtensionVector a) { return ExtensionVector(~a.v_); }
    [[gnu::always_inline]] friend ExtensionVector operator+(ExtensionVector a, ExtensionVector b) {
        return ExtensionVector(a.v_ + b.v_);
    }
    [[gnu::always_inline]] ExtensionVector& operator|=(ExtensionVector b) { return *this = *this | b; }
    [[gnu::always_inline]] ExtensionVector& operator&=(ExtensionVector b) { return *this = *this & b; }

    [[gnu::always_inline]] friend ExtensionVector Equal(ExtensionVector a, ExtensionVector b) {
        return ExtensionVector(reinterpret_cast<Native>(a.v_ == b.v_));
    }

    [[gnu::always_inline]] friend ExtensionVector SignedGreater(ExtensionVector a, ExtensionVector b) {
        return ExtensionVector(
            reinterpret_cast<Native>(reinterpret_cast<Signed>(a.v_) > reinterpret_cast<Signed>(b.v_)));
    }

    [[gnu::always_inline]] friend ExtensionVector Select(ExtensionVector where, ExtensionVector yes,
                                                         ExtensionVector no) {
        return ExtensionVector(Isa::Select(where.v_, yes.v_, no.v_));
    }

    [[gnu::always_inline]] friend std::uint32_t ToBitMask(ExtensionVector a) { return Isa::ToBitMask(a.v_); }

    // A compare's mask in the backend's own form (README.md): here the mask vector itself.
    [[gnu::always_inline]] friend ExtensionVector EqualMask(ExtensionVector a, ExtensionVector b) { return Equal(a, b); }
    [[gnu::always_inline]] friend std::uint32_t Bits(ExtensionVector mask) { return ToBitMask(mask); }
    [[gnu::always_inline]] friend ExtensionVector MaskBytes(ExtensionVector mask) { return mask; }

private:
    explicit ExtensionVector(Native v) : v_(v) {}

    Native v_;
};

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
