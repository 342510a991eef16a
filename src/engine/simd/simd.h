// The vector backend of this build: one register type, simd::Vector, of simd::kRegisterBytes
// bytes, chosen by the instruction sets that the translation unit is compiled for (see README.md).
// A build can ask for the portable backend with QHZARN_SIMD_PORTABLE. AVX-512 is taken where a
// block is one of its registers.
#pragma once

#include "engine/simd/block_mask.h"

#if defined(QHZARN_SIMD_PORTABLE)
#include "engine/simd/portable.h"
#elif defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512VBMI__) && defined(__AVX512VBMI2__) && \
    QHZARN_BLOCK_BYTES == 64
#include "engine/simd/avx512.h"
#elif defined(__AVX2__)
#include "engine/simd/avx2.h"
#elif defined(__SSE2__)
#include "engine/simd/sse2.h"
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include "engine/simd/neon.h"
#elif defined(__wasm_simd128__)
#include "engine/simd/simd128.h"
#else
#include "engine/simd/portable.h"
#endif
