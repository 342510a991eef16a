// The vector backend for WebAssembly SIMD (simd128): registers of 16 bytes. Included through
// simd.h, in a build compiled with -msimd128 (the wasm preset; every current browser and Node
// from 16 on run it).
#pragma once

#include <wasm_simd128.h>

#include "engine/simd/vector_extension.h"

namespace qhzarn::detail {
namespace {
namespace simd {

inline constexpr char kBackendName[] = "simd128";
inline constexpr std::size_t kRegisterBytes = 16;
// Constants are read from the table of splats: built from immediates instead, glyph-dense and
// ascii text ran 25 to 40 % slower in two rounds of three.
inline constexpr bool kMemoryOperands = true;

using Vector = NativeBytes<kRegisterBytes>;

struct Simd128 {
    [[gnu::always_inline]] static std::uint32_t ToBitMask(Vector v) {
        return wasm_i8x16_bitmask(reinterpret_cast<v128_t>(v));
    }

    [[gnu::always_inline]] static Vector Select(Vector where, Vector yes, Vector no) {
        return reinterpret_cast<Vector>(
            wasm_v128_bitselect(reinterpret_cast<v128_t>(yes), reinterpret_cast<v128_t>(no), reinterpret_cast<v128_t>(where)));
    }
};

using Isa = Simd128;

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail

#include "engine/simd/vector_operations.h"
