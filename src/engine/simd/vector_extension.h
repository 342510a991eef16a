// The register type of the backends built on the vector extensions of GCC and Clang, which give
// every byte-wise operation on any target. Such a backend defines `Vector` as NativeBytes of its
// register width and `Isa`, its two operations that the extensions do not name, then includes
// vector_operations.h for the rest of the vocabulary.
//
// The register is the extension's vector type itself, no class around it: the compiler keeps such
// a value in a register from the start, where a local of class type stays in memory under
// AddressSanitizer (which guards it while it is in scope), and the engine's sanitizer builds ran
// three times slower so.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qhzarn::detail {
namespace {
namespace simd {

// Declared as typedefs of a class: GCC drops the attribute from an alias template. UnalignedBytes
// reads and writes a register's bytes at any address, as the intrinsics' unaligned loads do.
template <std::size_t kBytes>
struct NativeTypes {
    typedef std::uint8_t Bytes __attribute__((vector_size(kBytes)));
    typedef std::int8_t SignedBytes __attribute__((vector_size(kBytes)));
    typedef Bytes UnalignedBytes __attribute__((aligned(1), may_alias));
};

template <std::size_t kBytes>
using NativeBytes = typename NativeTypes<kBytes>::Bytes;

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
