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

struct Simd128 {
    using Native = NativeBytes<kRegisterBytes>;

    [[gnu::always_inline]] static std::uint32_t ToBitMask(Native v) {
        return wasm_i8x16_bitmask(reinterpret_cast<v128_t>(v));
    }

    [[gnu::always_inline]] static Native Select(Native where, Native yes, Native no) {
        return reinterpret_cast<Native>(
            wasm_v128_bitselect(reinterpret_cast<v128_t>(yes), reinterpret_cast<v128_t>(no), reinterpret_cast<v128_t>(where)));
    }
};

using Vector = ExtensionVector<kRegisterBytes, Simd128>;

}  // namespace simd
}  // namespace
}  // namespace qhzarn::detail
