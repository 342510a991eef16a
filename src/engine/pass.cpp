// The pass's entry: the build for the processor it runs on.
#include "engine/pass.h"

#include <bit>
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
    // Shifted through one word: byte writes into the struct followed by a word read of it would
    // stall the store forwarding. bytes[3], the nearest, is the word's high byte.
    static_assert(std::endian::native == std::endian::little, "the lookbehind is shifted as a little-endian word");
    std::uint32_t word;
    if (n >= kLookbehindBytes) {
        std::memcpy(&word, src + n - kLookbehindBytes, sizeof word);
    } else {
        std::memcpy(&word, before.bytes, sizeof word);
        for (std::size_t k = 0; k < n; ++k) word = (word >> 8) | std::uint32_t{src[k]} << 24;
    }
    Lookbehind after;
    std::memcpy(after.bytes, &word, sizeof word);
    return after;
}

}  // namespace qhzarn::detail
