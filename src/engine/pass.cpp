// The pass's entry: the build for the processor it runs on.
#include "engine/pass.h"

#include <cstring>

#include "engine/pass_builds.h"

namespace qhzarn::detail {

#if defined(QHZARN_PASS_AVX2)
bool AvxPassRuns() noexcept {
    // Reads what the run-time's start-up found out about the processor; no CPUID per call.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}
#endif

std::size_t ConvertRun(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                       std::uint8_t* out, OutputCursor& cursor) {
#if defined(QHZARN_PASS_AVX2)
    if (AvxPassRuns()) return ConvertRunAvx2(src, n, text_ends, before, out, cursor);
#endif
    return ConvertRunBaseline(src, n, text_ends, before, out, cursor);
}

Lookbehind AdvanceLookbehind(const Lookbehind& before, const std::uint8_t* src, std::size_t n) {
    Lookbehind after{};
    if (n >= kLookbehindBytes) {
        std::memcpy(after.bytes, src + n - kLookbehindBytes, kLookbehindBytes);
        return after;
    }
    std::memcpy(after.bytes, before.bytes + n, kLookbehindBytes - n);
    std::memcpy(after.bytes + kLookbehindBytes - n, src, n);
    return after;
}

}  // namespace qhzarn::detail
