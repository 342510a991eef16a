// The vocabulary over a backend's `Vector` of vector_extension.h, for its `Isa`:
//   static std::uint32_t ToBitMask(Vector);        bit k: the top bit of byte k
//   static Vector Select(Vector where, yes, no);   yes where `where` is 0xFF, else no
// Included at the end of such a backend's header; | & ^ ~ + are the extensions' own.
#pragma once

#include <cstdint>

#include "engine/simd/vector_extension.h"

namespace qhzarn::detail {
namespace {
namespace simd {

using VectorTypes = NativeTypes<kRegisterBytes>;
static_assert(sizeof(Vector) == kRegisterBytes, "a backend's Vector is NativeBytes of its register width");

[[gnu::always_inline]] inline Vector Load(const std::uint8_t* p) {
    return *reinterpret_cast<const VectorTypes::UnalignedBytes*>(p);
}

// A vector type is aligned to its size, so this load may be an operand of the instruction that
// uses it.
[[gnu::always_inline]] inline Vector LoadAligned(const std::uint8_t* p) { return *reinterpret_cast<const Vector*>(p); }

[[gnu::always_inline]] inline void Store(Vector v, std::uint8_t* p) {
    *reinterpret_cast<VectorTypes::UnalignedBytes*>(p) = v;
}

[[gnu::always_inline]] inline Vector Equal(Vector a, Vector b) { return reinterpret_cast<Vector>(a == b); }

[[gnu::always_inline]] inline Vector SignedGreater(Vector a, Vector b) {
    using Signed = VectorTypes::SignedBytes;
    return reinterpret_cast<Vector>(reinterpret_cast<Signed>(a) > reinterpret_cast<Signed>(b));
}

[[gnu::always_inline]] inline Vector Select(Vector where, Vector yes, Vector no) { return Isa::Select(where, yes, no); }

[[gnu::always_inline]] inline std::uint32_t ToBitMask(Vector v) { return Isa::ToBitMask(v); }

// A compare's mask in the backend's own form (README.md): here the mask vector itself.
[[gnu::always_inline]] inline Vector EqualMask(Vector a, Vector b) { return Equal(a, b); }
[[gnu::always_inline]] inline std::uint32_t Bits(Vector mask) { return ToBitMask(mask); }
[[gnu::always_inline]] inline Vector MaskBytes(Vector mask) { return mask; }

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
