// The builds of the conversion pass, one for each vector backend the library carries, and the one
// that ConvertRun uses: chosen once, on first use, the first that this processor runs; tests can
// name another.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "engine/pass.h"

namespace qhzarn::detail {

using RunFunction = std::size_t (*)(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                                    std::uint8_t* out, OutputCursor& cursor);

// The pass compiled for one vector backend (simd/README.md).
struct PassBuild {
    std::string_view backend;  // the backend's name: "avx2", "sse2", "portable", ...
    std::size_t block_bytes;   // the width of its blocks
    RunFunction run;           // ConvertRun in this build
    bool (*runs_here)() noexcept;
};

// Whether a build runs on this processor and system.
bool AlwaysRuns() noexcept;
bool Avx2Runs() noexcept;  // AVX2 with BMI1, BMI2 and POPCNT, and the system saves the AVX registers
bool Avx512Runs() noexcept;  // AVX-512 BW, VL, VBMI and VBMI2 with BMI1, BMI2 and POPCNT, and the system saves the AVX-512 registers

// The build for the target's baseline (SSE2 on x86): it runs wherever the library runs.
extern const PassBuild kBaselinePass;
#if defined(QHZARN_PASS_AVX2)
extern const PassBuild kAvx2Pass;
#endif
#if defined(QHZARN_PASS_AVX512)
extern const PassBuild kAvx512Pass;
#endif

// The library's builds, the preferred first.
std::span<const PassBuild* const> PassBuilds() noexcept;

// The build that ConvertRun uses.
const PassBuild& ActivePassBuild() noexcept;

// Makes ConvertRun use the build of the library whose backend is `backend`; false, and nothing
// changed, when the library has no such build or this processor does not run it.
bool UsePassBuild(std::string_view backend) noexcept;

}  // namespace qhzarn::detail
