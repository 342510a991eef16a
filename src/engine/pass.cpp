// The pass's entry: the build for the processor it runs on, chosen on first use.
#include "engine/pass.h"

#include <atomic>

#include "engine/pass_builds.h"

namespace qhzarn::detail {
namespace {

constexpr const PassBuild* kBuilds[] = {
#if defined(QHZARN_PASS_AVX512)
    &kAvx512Pass,
#endif
#if defined(QHZARN_PASS_AVX2)
    &kAvx2Pass,
#endif
    &kBaselinePass,
};

const PassBuild& PreferredBuild() noexcept {
    for (const PassBuild* build : kBuilds) {
        if (build->runs_here()) return *build;
    }
    return kBaselinePass;
}

std::size_t ResolveAndRun(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                          std::uint8_t* out, OutputCursor& cursor);

// The run of the chosen build; until the first run, the choice itself. Every thread that races
// to the first run makes the same choice.
constinit std::atomic<RunFunction> g_run{ResolveAndRun};

std::size_t ResolveAndRun(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                          std::uint8_t* out, OutputCursor& cursor) {
    const RunFunction run = PreferredBuild().run;
    g_run.store(run, std::memory_order_relaxed);
    return run(src, n, text_ends, before, out, cursor);
}

}  // namespace

bool AlwaysRuns() noexcept { return true; }

bool Avx2Runs() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    // Reads what the run-time's start-up found out about the processor; no CPUID per call.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

bool Avx512Runs() noexcept {
#if defined(__x86_64__)
    // GCC's and Clang's run-times report the AVX-512 sets only where the system also saves the
    // mask and 512-bit registers (XCR0).
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

std::span<const PassBuild* const> PassBuilds() noexcept { return kBuilds; }

const PassBuild& ActivePassBuild() noexcept {
    RunFunction run = g_run.load(std::memory_order_relaxed);
    if (run == ResolveAndRun) {
        run = PreferredBuild().run;
        g_run.store(run, std::memory_order_relaxed);
    }
    for (const PassBuild* build : kBuilds) {
        if (build->run == run) return *build;
    }
    return kBaselinePass;
}

bool UsePassBuild(std::string_view backend) noexcept {
    for (const PassBuild* build : kBuilds) {
        if (build->backend != backend || !build->runs_here()) continue;
        g_run.store(build->run, std::memory_order_relaxed);
        return true;
    }
    return false;
}

std::size_t ConvertRun(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                       std::uint8_t* out, OutputCursor& cursor) {
    return g_run.load(std::memory_order_relaxed)(src, n, text_ends, before, out, cursor);
}

}  // namespace qhzarn::detail
