// qhzarn_bench: the speed of the export and the streaming API against memcpy, the reference
// form and iconv, on generated corpora, with a summary of the figures and their targets.
//
//   qhzarn_bench            full run: corpora of 16 MiB, about a minute
//   qhzarn_bench --quick    corpora of 1 MiB and short timings; keeps the benchmark working
//
// Every other argument goes to Google Benchmark (--benchmark_filter=..., --benchmark_repetitions=...).
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <vector>

#include "measure.h"
#include "suite.h"
#include "summary.h"

namespace {

using qhzarn_bench::kKiB;
using qhzarn_bench::kMiB;

struct RunSize {
    std::size_t corpus;
    std::size_t reference;
};

// The reference converts tens of megabytes a second, so it gets a slice.
constexpr RunSize kFullRun = {16 * kMiB, 256 * kKiB};
constexpr RunSize kQuickRun = {1 * kMiB, 16 * kKiB};

constexpr const char* kQuickFlag = "--quick";
char kQuickMinTime[] = "--benchmark_min_time=0.01";

// Removes --quick from the arguments; true when it was there.
bool TakeQuickFlag(std::vector<char*>& arguments) {
    const auto before = arguments.size();
    std::erase_if(arguments, [](const char* argument) { return std::strcmp(argument, kQuickFlag) == 0; });
    return arguments.size() != before;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    const bool quick = TakeQuickFlag(arguments);
    // Given first, so that a --benchmark_min_time of the caller's own still wins.
    if (quick) arguments.insert(arguments.begin() + 1, kQuickMinTime);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

    const RunSize size = quick ? kQuickRun : kFullRun;
    qhzarn_bench::Suite suite = qhzarn_bench::MakeSuite(size.corpus, size.reference);
    std::vector<char> target(qhzarn_bench::HostTargetSize(qhzarn_bench::LargestText(suite)), 0);
    qhzarn_bench::RegisterBenchmarks(suite, target);

    qhzarn_bench::Measurements measurements;
    qhzarn_bench::CollectingReporter reporter(measurements);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    qhzarn_bench::PrintSummary(suite, measurements, std::cout);
    return measurements.Failed() ? 1 : 0;
}
